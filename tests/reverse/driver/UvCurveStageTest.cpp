// After the uv curves of the model are laid, a face whose loops enclose nothing on its surface is taken out, and so are
// the inner loops of a face that are cracks rather than holes.

#include <gtest/gtest.h>

#include <algorithm>

#include "kernel/Checker.h"
#include "kernel/Queries.h"
#include "kernel/UvCurves.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "reverse/MhwBaseRegion.h"
#include "reverse/MhwReverseData.h"
#include "reverse/driver/DriverStages.h"
#include "support/Breps.h"
#include "support/Meshes.h"

using namespace mhtest;
using mhns::driver_stages::st_RemoveFacesThatEncloseNothing;
using mhns::driver_stages::st_RemoveSlitsFromFaces;

namespace {

constexpr Vec3 kX = {1, 0, 0}, kZ = {0, 0, 1};

class UvCurveStage : public BrepTest {};

TEST_F(UvCurveStage, AWallBoundedByOneRimIsRemovedFromTheBodyAndItsRegionAndItsCapKeepsTheRimAsAFreeEdge) {
  // A closed cylinder, and beside it a cup upside down whose wall has only its upper rim: below it the wall runs on
  // to the open side of its surface, where no edge bounds it.
  const Faces cylinder = CylinderBody(1, 2);
  _YX_EDGE* rim = NewCircle(10 * kX + 2 * kZ, 1);
  _YX_FACE* wall = NewFace(AboutZ(nurbs::kCylinder, 10 * kX, 1, {0, 2}), {{{rim}}});
  _YX_FACE* cap = NewFace(PlaneThrough(10 * kX + 2 * kZ, kX, {0, 1, 0}), {{{rim}}});
  ASSERT_EQ(yx_cluval2(2, 0), 0);
  EXPECT_EQ(CountErrors(m_body, YX_CHECK_INVALID_FACE), 1) << "a reader cannot take the wall for a face";
  // The regions of the model that made the faces: the cup's wall and cap, and the cylinder.
  tbx::TbmTriangleSet container = MeshOf(Grid(2, 2));
  MhwMultiTriangle mesh(container);
  MhwReverseData model(mesh, false);
  model.CreateBaseRegion().SetZarFaceArray({wall}, 0);
  model.CreateBaseRegion().SetZarFaceArray({cap}, 0);
  model.CreateBaseRegion().SetZarFaceArray(cylinder, 0);

  EXPECT_EQ(st_RemoveFacesThatEncloseNothing(m_body, model), 1);
  std::vector<_YX_FACE*> left = List(yx_GetAllFaceInBody, m_body);
  Faces kept = cylinder;
  kept.push_back(cap);
  std::ranges::sort(left);
  std::ranges::sort(kept);
  EXPECT_EQ(left, kept);
  // The rim stays with the cap, as the body's only free edge.
  EXPECT_EQ(List(yx_GetEdgeAllFace, rim), std::vector<_YX_FACE*>{cap});
  EXPECT_EQ(CountErrors(m_body, YX_CHECK_FREE_EDGE), 1);
  EXPECT_EQ(CountErrors(m_body, YX_CHECK_INVALID_FACE), 0);
  // The wall's region is left without a face, as one whose face failed; the others keep theirs.
  EXPECT_TRUE(model.GetBaseRegion(0).GetZarFaceArray().empty());
  EXPECT_EQ(model.GetBaseRegion(0).GetFailedFaceCount(), 1u);
  EXPECT_EQ(model.GetBaseRegion(1).GetZarFaceArray(), std::vector<_YX_FACE*>{cap});
  EXPECT_EQ(model.GetBaseRegion(2).GetZarFaceArray(), cylinder);
  EXPECT_EQ(model.GetBaseRegion(2).GetFailedFaceCount(), 0u);

  EXPECT_EQ(st_RemoveFacesThatEncloseNothing(m_body, model), 0);
}

// A plate whose mesh had two cracks: the sides of each lie on each other, so their loop in the face encloses nothing.
// The face covers them, and their edges go; a hole, a slot as narrow as a fifth of an edge, a crack along which
// another face runs, and the rims of an open tube, stay.
TEST_F(UvCurveStage, ACrackInsideAFaceIsClosedAndAHoleOrASlotStays) {
  constexpr double kMeanEdge = 1.0;
  const auto crack = [](const Vec3& from, const Vec3& to) {
    _YX_VERTEX* start = NewVertex(from);
    _YX_VERTEX* end = NewVertex(to);
    return Sides{{NewLine(start, end)}, {NewLine(end, start)}};
  };
  const Sides first = crack({-20, -20, 0}, {-10, -20, 0});
  const Sides second = crack({-20, 20, 0}, {-20, 10, 0});
  const Sides hole = NewPolygon({{10, 10, 0}, {10, 11, 0}, {11, 11, 0}, {11, 10, 0}});
  const Sides slot = NewPolygon({{10, -20, 0}, {10, -19.8, 0}, {20, -19.8, 0}, {20, -20, 0}});
  _YX_VERTEX* near = NewVertex({0, 30, 0});
  _YX_VERTEX* far = NewVertex({0, 40, 0});
  _YX_VERTEX* top = NewVertex({0, 35, 10});
  const Sides shared = {{NewLine(near, far)}, {NewLine(far, near)}};
  _YX_FACE* plate = NewFace(
      PlaneThrough({}, kX, {0, 1, 0}),
      {NewPolygon({{-45, -45, 0}, {45, -45, 0}, {45, 45, 0}, {-45, 45, 0}}), first, second, hole, slot, shared});
  NewFace(PlaneThrough({0, 35, 5}, {0, 1, 0}, kZ, 10), {{{shared[0].edge}, {NewLine(far, top)}, {NewLine(top, near)}}});
  // An open tube, whose free rims go round its surface: the lower one lies where the surface's parameters begin.
  NewFace(AboutZ(nurbs::kCylinder, 100 * kX, 1, {0, 2}),
          {{{NewCircle(100 * kX + 2 * kZ, 1)}}, {{NewCircle(100 * kX, 1)}}});
  ASSERT_EQ(yx_cluval2(2, 0), 0);
  EXPECT_EQ(CountErrors(m_body, YX_CHECK_INVALID_FACE), 1) << "a reader cannot tell how the cracks run round";
  std::vector<_YX_EDGE*> kept = List(yx_GetAllEdgeInBody, m_body);
  for (const Sides* gone : {&first, &second}) {
    for (const Side& side : *gone) std::erase(kept, side.edge);
  }
  std::ranges::sort(kept);

  EXPECT_EQ(st_RemoveSlitsFromFaces(m_body, kMeanEdge), 1);
  EXPECT_EQ(List(yx_GetFaceAllLoop, plate).size(), 4u);
  std::vector<_YX_EDGE*> left = List(yx_GetAllEdgeInBody, m_body);
  std::ranges::sort(left);
  EXPECT_EQ(left, kept);
  EXPECT_EQ(CountErrors(m_body, YX_CHECK_INVALID_FACE), 0);
  EXPECT_EQ(st_RemoveSlitsFromFaces(m_body, kMeanEdge), 0);
}

}  // namespace
