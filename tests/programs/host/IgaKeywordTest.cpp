#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "RunHost.h"
#include "kernel/Brep.h"
#include "kernel/Memory.h"
#include "kernel/ModelFile.h"
#include "nurbs/Nurbs.h"
#include "reverse/IgaLSFileReader.h"
#include "support/Breps.h"

namespace mhtest {
namespace {

using IgaKeyword = BrepTest;

// The prepared body goes out once as STEP and once as a keyword file; the patches read back lie on its faces'
// surfaces.
TEST_F(IgaKeyword, WritesTheFacesAsShellPatchesOnTheirSurfaces) {
  const ScratchFolder folder;
  RoundedCubeBody(40, 6);
  _YX_BODY* const bodies[] = {m_body};
  ASSERT_EQ(yx_WriteEntitiesToWNF(1, bodies, (folder / "cube.step").c_str()), 0);

  const HostResult asStep = RunHost({"iga", folder / "cube.step", folder / "prepared.step"});
  ASSERT_EQ(asStep.exitCode, 0) << asStep.errors;
  for (const char* step :
       {"seconds_read", "seconds_old_faces", "seconds_join_edges", "seconds_layout", "seconds_check", "seconds_modify",
        "seconds_t_joints", "seconds_deviation", "seconds_write", "seconds_read_back"}) {
    EXPECT_GE(asStep.values.at(step), 0) << step;
  }
  const HostResult asKeyword = RunHost({"iga", folder / "cube.step", folder / "prepared.k"});
  ASSERT_EQ(asKeyword.exitCode, 0) << asKeyword.errors;
  EXPECT_EQ(asKeyword.values.at("faces"), asStep.values.at("faces"));
  EXPECT_EQ(asKeyword.values.at("faces_not_written"), 0);

  yx_clrall();
  IgaLSFileReader::Result result;
  ASSERT_EQ(IgaLSFileReader::Read(folder / "prepared.k", {}, &result), 0);
  EXPECT_EQ(result.patchCount, asStep.values.at("faces"));
  EXPECT_GE(result.patchCount, 7);
  _YX_BODY* read = nullptr;
  ASSERT_EQ(yx_ckbdid(1, &read), 0);
  _YX_BODY* prepared = nullptr;
  ASSERT_EQ(yx_ReadEntitiesFromWNF((folder / "prepared.step").c_str(), &prepared), 0);
  const std::vector<_YX_FACE*> patches = List(yx_GetAllFaceInBody, read), faces = List(yx_GetAllFaceInBody, prepared);
  ASSERT_EQ(patches.size(), faces.size());
  double largest = 0, knots = 0, nodes = 0;
  for (std::size_t f = 0; f < faces.size(); ++f) {
    _nf_surf *patch = nullptr, *surface = nullptr;
    ASSERT_EQ(yx_GetFaceSurfGeometryPtr(patches[f], &patch), 0);
    ASSERT_EQ(yx_GetFaceSurfGeometryPtr(faces[f], &surface), 0);
    // The patch is the surface as it was written, knot for knot and node for control point: a surface may lie on
    // another whose knots are elsewhere.
    for (const nurbs::Direction direction : {nurbs::kU, nurbs::kV}) {
      ASSERT_EQ(patch->order(direction), surface->order(direction));
      ASSERT_EQ(patch->count(direction), surface->count(direction));
      const std::vector<double>&read = patch->basis(direction).knots(), &written = surface->basis(direction).knots();
      for (std::size_t k = 0; k < written.size(); ++k) knots = std::max(knots, std::abs(read[k] - written[k]));
    }
    for (std::size_t k = 0; k < surface->controlPoints().size(); ++k)
      nodes = std::max(nodes, Distance(patch->controlPoints()[k].point(), surface->controlPoints()[k].point()));
    for (int i = 0; i < 10; ++i) {
      for (int j = 0; j < 10; ++j) {
        Vec3 foot;
        double u = i / 9.0, v = j / 9.0, distance = 0;
        ASSERT_EQ(nfSfPrp0(surface, patch->PointAt({u, v}), foot, &u, &v, &distance), 0);
        largest = std::max(largest, distance);
      }
    }
  }
  EXPECT_LT(largest, 1e-6);
  EXPECT_LT(knots, 1e-6);
  EXPECT_LT(nodes, 1e-6);

  const HostResult wrongName = RunHost({"iga", folder / "cube.step", folder / "prepared.key"});
  EXPECT_EQ(wrongName.exitCode, 2);
}

// A flat sheet of one face 10 x 20 beside two of 10 x 10: the tall face is cut at the end of the edge between the
// two small ones, so that every face meets its neighbours corner to corner.
TEST_F(IgaKeyword, CutsAFaceWhereANeighboursSideEnds) {
  const ScratchFolder folder;
  _YX_VERTEX* a = NewVertex({0, 0, 0});
  _YX_VERTEX* b = NewVertex({10, 0, 0});
  _YX_VERTEX* c = NewVertex({20, 0, 0});
  _YX_VERTEX* d = NewVertex({20, 10, 0});
  _YX_VERTEX* e = NewVertex({20, 20, 0});
  _YX_VERTEX* f = NewVertex({10, 20, 0});
  _YX_VERTEX* g = NewVertex({0, 20, 0});
  _YX_VERTEX* m = NewVertex({10, 10, 0});
  _YX_EDGE *bm = NewLine(b, m), *mf = NewLine(m, f), *md = NewLine(m, d);
  const _nf_surf plane = PlaneThrough({10, 10, 0}, {1, 0, 0}, {0, 1, 0});
  NewFace(plane, {{{NewLine(a, b)}, {bm}, {mf}, {NewLine(f, g)}, {NewLine(g, a)}}});
  NewFace(plane, {{{NewLine(b, c)}, {NewLine(c, d)}, {md, YX_DIR_AGAINST}, {bm, YX_DIR_AGAINST}}});
  NewFace(plane, {{{md}, {NewLine(d, e)}, {NewLine(e, f)}, {mf, YX_DIR_AGAINST}}});
  _YX_BODY* const bodies[] = {m_body};
  ASSERT_EQ(yx_WriteEntitiesToWNF(1, bodies, (folder / "sheet.step").c_str()), 0);

  const HostResult result = RunHost({"iga", folder / "sheet.step", folder / "prepared.step", "--width", "5"});
  ASSERT_EQ(result.exitCode, 0) << result.errors;
  EXPECT_EQ(result.values.at("faces_before"), 3);
  EXPECT_EQ(result.values.at("faces"), 4);
  EXPECT_EQ(result.values.at("faces_four_sided"), 4);
  EXPECT_LT(result.values.at("deviation_max"), 1e-6);
}

// A prism 8 high over a triangle whose side along y = 0 bends 2 degrees into it at its middle: each cap's loop has
// three corners and, at that bend, a smooth vertex where the cap takes a little more than a half turn, which the layout
// marks as the cap's fourth corner. A fill of four sides takes its corners' directions from the edges, and one that
// met at more than a half turn folded over itself beside the corner, its normal there turned into the solid. The
// solid is star-shaped about its middle, so every patch written faces away from there at every sample, edges and
// corners included.
TEST_F(IgaKeyword, PatchesFaceOutOfTheSolidAtACornerMarkedWhereTheLoopTurnsAway) {
  constexpr double height = 8;
  const double bend = 20 * std::tan(std::numbers::pi / 180);
  PrismBody({{0, 0, 0}, {20, bend, 0}, {40, 0, 0}, {20, 30, 0}}, height);
  const ScratchFolder folder;
  _YX_BODY* const bodies[] = {m_body};
  ASSERT_EQ(yx_WriteEntitiesToWNF(1, bodies, (folder / "prism.step").c_str()), 0);
  const HostResult result = RunHost({"iga", folder / "prism.step", folder / "prism.k"});
  ASSERT_EQ(result.exitCode, 0) << result.errors;
  EXPECT_GE(result.values.at("corners_marked"), 2);
  EXPECT_EQ(result.values.at("faces_four_sided"), result.values.at("faces"));
  // The turned ends belong to edges that both their faces use, and the vertex stays where it was.
  EXPECT_EQ(result.values.at("free_edges"), 0);
  EXPECT_EQ(result.values.at("loops_open"), 0);
  EXPECT_LT(result.values.at("loop_gap_max"), 1e-6);

  yx_clrall();
  IgaLSFileReader::Result read;
  ASSERT_EQ(IgaLSFileReader::Read(folder / "prism.k", {}, &read), 0);
  _YX_BODY* body = nullptr;
  ASSERT_EQ(yx_ckbdid(1, &body), 0);
  const Vec3 middle{20, 10, height / 2};
  constexpr int samples = 40;
  for (_YX_FACE* face : List(yx_GetAllFaceInBody, body)) {
    const _nf_surf* patch = Get(yx_GetFaceSurfGeometryPtr, face);
    ASSERT_NE(patch, nullptr);
    const nurbs::Interval u = patch->range(nurbs::kU), v = patch->range(nurbs::kV);
    int inward = 0;
    Vec3 first{};
    for (int i = 0; i <= samples; ++i) {
      for (int j = 0; j <= samples; ++j) {
        const nurbs::SurfacePoint at = patch->Evaluate({u.At(double(i) / samples), v.At(double(j) / samples)}, 1);
        if (Dot(Cross(at.du, at.dv), at.point - middle) <= 0 && inward++ == 0) first = at.point;
      }
    }
    EXPECT_EQ(inward, 0) << "first at " << first.x << " " << first.y << " " << first.z;
  }
}

}  // namespace
}  // namespace mhtest
