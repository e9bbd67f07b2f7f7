#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "kernel/Editing.h"
#include "kernel/Queries.h"
#include "kernel/Tolerance.h"
#include "kernel/UvCurves.h"
#include "mh_polygon/MhwTriangleP.h"
#include "mh_polygon/MhwVertexP.h"
#include "nurbs/ProjectCalls.h"
#include "nurbs/SurfaceCalls.h"
#include "reverse/MhwBaseSurface.h"
#include "reverse/MhwRecoverPatch.h"
#include "reverse/base_surface/BasePatches.h"
#include "reverse/base_surface/BaseSurfaceStages.h"
#include "support/Breps.h"
#include "support/Environment.h"
#include "support/Mesh.h"
#include "support/Shapes.h"

using namespace mhtest;

namespace {

ZarEdgeSequence SequenceOf(const Sides& sides) {
  ZarEdgeSequence sequence;
  for (const Side& side : sides) sequence.AddEdge({side.edge, side.direction});
  return sequence;
}

using CrossFieldDriver = BrepTest;

/// Two waves along x and one along y, flat along the border of the 40 x 30 patch and round the hole about (20, 15)
/// of radius 5 when there is one, so that lines and a circle bound it.
Vec3 Wavy(const Vec3& p, bool hole) {
  const double d2 = (p.x - 20) * (p.x - 20) + (p.y - 15) * (p.y - 15);
  const double damping = hole ? (d2 - 25) / (d2 + 25) : 1.0;
  return {p.x, p.y, 3.0 * std::sin(p.x / 40.0 * 2 * M_PI) * std::sin(p.y / 30.0 * M_PI) * damping};
}

/// The 40 x 30 patch with the hole: rings from 56 even steps round the hole to 56 even steps of 2.5 round the border.
Shape PatchWithRoundHole() {
  constexpr int kAround = 56, kRings = 10;
  const auto onBorder = [](int k) {
    const double along = 2.5 * ((k - 6 + kAround) % kAround);  // From the corner (40, 30), counter-clockwise.
    const double lengths[4] = {40, 30, 40, 30};
    const Vec3 corners[4] = {{40, 30, 0}, {0, 30, 0}, {0, 0, 0}, {40, 0, 0}};
    const Vec3 directions[4] = {{-1, 0, 0}, {0, -1, 0}, {1, 0, 0}, {0, 1, 0}};
    double t = along;
    int side = 0;
    while (side < 3 && t >= lengths[side]) t -= lengths[side++];
    return corners[side] + t * directions[side];
  };
  Shape shape;
  for (int ring = 0; ring <= kRings; ++ring) {
    const double s = static_cast<double>(ring) / kRings;
    for (int k = 0; k < kAround; ++k) {
      const double angle = 2 * M_PI * k / kAround;
      const Vec3 onCircle = Vec3{20, 15, 0} + 5 * Vec3{std::cos(angle), std::sin(angle), 0};
      shape.points.push_back(Wavy((1 - s) * onCircle + s * onBorder(k), true));
    }
  }
  for (int ring = 0; ring < kRings; ++ring) {
    for (int k = 0; k < kAround; ++k) {
      const int a = ring * kAround + k, b = a + kAround, c = ring * kAround + (k + 1) % kAround + kAround,
                d = ring * kAround + (k + 1) % kAround;
      shape.triangles.push_back({a, b, c});
      shape.triangles.push_back({a, c, d});
    }
  }
  return shape;
}

/// Builds the region's face by the general path, without analytic kinds and without constraints.
_YX_FACE* OneGeneralFace(Mesh& mesh, std::vector<std::vector<ZarEdgeSequence>>& loops) {
  MhwBaseSurface builder(&mesh.set, loops, 7, {}, {}, 1.0, 1e12, 6, 2, 2.5, false, false, true, true, false, {}, 0.05,
                         0.05, false);
  EXPECT_TRUE(builder.DoExecute());
  EXPECT_EQ(builder.GetFailedFaceCount(), 0u);
  return builder.GetZarFaceArray().size() == 1 ? builder.GetZarFaceArray().front() : nullptr;
}

/// The largest distance from the triangle centres to the surface, and the triangles whose normal it opposes.
void MeasureAgainstMesh(const _nf_surf* surface, Mesh& mesh, double* largest, int* disagreeing) {
  *largest = 0.0;
  *disagreeing = 0;
  for (const MhwTriangleP triangle : mesh.triangles()) {
    MhwVertexP corners[3];
    ASSERT_TRUE(triangle.GetVertices(corners));
    const Vec3 a = corners[0].point(), b = corners[1].point(), c = corners[2].point();
    const Vec3 centre{(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3, (a.z + b.z + c.z) / 3};
    const Vec3 meshNormal = triangle.normal();
    Vec3 foot{}, point{}, du{}, dv{};
    double uv[2] = {}, distance = 0.0;
    ASSERT_EQ(gm_ProjectPntOntoSrf(kKernelTolerances.data(), 1e9, surface, centre, 0, foot, uv, &distance, nullptr), 0);
    *largest = std::max(*largest, distance);
    ASSERT_EQ(yx_sfvect(kKernelTolerances.data(), 3, uv[0], uv[1], surface, point, du, dv), 0);
    const Vec3 normal{du.y * dv.z - du.z * dv.y, du.z * dv.x - du.x * dv.z, du.x * dv.y - du.y * dv.x};
    if (normal.x * meshNormal.x + normal.y * meshNormal.y + normal.z * meshNormal.z <= 0.0) ++*disagreeing;
  }
}

void MeasureAgainstMesh(_YX_FACE* face, Mesh& mesh, double* largest, int* disagreeing) {
  _nf_surf* surface = nullptr;
  ASSERT_EQ(yx_GetFaceSurfGeometryPtr(face, &surface), 0);
  MeasureAgainstMesh(surface, mesh, largest, disagreeing);
}

TEST_F(CrossFieldDriver, FitsOneFaceToAWavyPatchThatFollowsTheMeshAndFacesItsWay) {
  Mesh mesh(Mapped(Grid(40, 30, 1.0), [](const Vec3& p) { return Wavy(p, false); }));
  const Sides outer = NewPolygon({{0, 0, 0}, {40, 0, 0}, {40, 30, 0}, {0, 30, 0}});
  std::vector<std::vector<ZarEdgeSequence>> loops = {{SequenceOf(outer)}};
  _YX_FACE* face = OneGeneralFace(mesh, loops);
  ASSERT_NE(face, nullptr);
  double largest = 0.0;
  int disagreeing = 0;
  MeasureAgainstMesh(face, mesh, &largest, &disagreeing);
  EXPECT_LT(largest, 0.5);
  EXPECT_EQ(disagreeing, 0);
}

TEST_F(CrossFieldDriver, InSurfaceOnlyModeKeepsTheWavyPatchSurfaceWithoutLoopsOrFaces) {
  Mesh mesh(Mapped(Grid(40, 30, 1.0), [](const Vec3& p) { return Wavy(p, false); }));
  std::vector<std::vector<ZarEdgeSequence>> none;
  MhwBaseSurface builder(&mesh.set, none, 7, {}, {}, 1.0, 1e12, 6, 2, 2.5, false, false, true, true, false, {}, 0.05,
                         0.05, true);
  ASSERT_TRUE(builder.DoExecute());
  EXPECT_TRUE(builder.GetZarFaceArray().empty());
  EXPECT_TRUE(AllBelow(m_body, 12).empty());
  const _nf_surf* surface = MhwBaseSurfaceAccess::Surface(builder);
  ASSERT_NE(surface, nullptr);
  double largest = 0.0;
  int disagreeing = 0;
  MeasureAgainstMesh(surface, mesh, &largest, &disagreeing);
  EXPECT_LT(largest, 0.5);
  EXPECT_EQ(disagreeing, 0);
}

TEST_F(CrossFieldDriver, KeepsAWavyPatchWithAHoleFacingItsWayWithTheOuterLoopFirst) {
  const Sides outer = NewPolygon({{0, 0, 0}, {40, 0, 0}, {40, 30, 0}, {0, 30, 0}});
  const Sides hole = {{NewCircle({20, 15, 0}, 5), YX_DIR_AGAINST}};
  Mesh mesh(PatchWithRoundHole());
  std::vector<std::vector<ZarEdgeSequence>> loops = {{SequenceOf(outer)}, {SequenceOf(hole)}};
  _YX_FACE* face = OneGeneralFace(mesh, loops);
  ASSERT_NE(face, nullptr);
  const std::vector<_YX_LOOP*> faceLoops = List(yx_GetFaceAllLoop, face);
  ASSERT_EQ(faceLoops.size(), 2u);
  EXPECT_EQ(Get(yx_GetLoopType, faceLoops[0]), YX_LOOP_OUTER);
  EXPECT_EQ(List(yx_GetLoopAllEdge, faceLoops[0]).size(), 4u);
  double largest = 0.0;
  int disagreeing = 0;
  MeasureAgainstMesh(face, mesh, &largest, &disagreeing);
  EXPECT_LT(largest, 0.5);
  EXPECT_EQ(disagreeing, 0);
}

TEST_F(CrossFieldDriver, TurnsTheSurfaceBackWhenAHoleWasTakenAsTheOuterLoop) {
  const Sides outer = NewPolygon({{0, 0, 0}, {40, 0, 0}, {40, 30, 0}, {0, 30, 0}});
  const Sides hole = {{NewCircle({20, 15, 0}, 5), YX_DIR_AGAINST}};
  // The hole alone bounds the face at first, so the surface was turned to run round it.
  std::vector<_YX_FACE*> faces;
  const _nf_surf plane = PlaneThrough({20, 15, 0}, {1, 0, 0}, {0, 1, 0}, 40);
  ASSERT_EQ(mhns::base_surface::CreateSurfaceWithBoundaryLoop(&plane, {SequenceOf(hole)}, faces), 0);
  ASSERT_EQ(faces.size(), 1u);
  EXPECT_EQ(mhns::base_surface::AddAdditionalInnerLoop2Face(faces[0], {}), 2);
  ASSERT_EQ(mhns::base_surface::AddAdditionalInnerLoop2Face(faces[0], {SequenceOf(outer)}), 0);
  const std::vector<_YX_LOOP*> faceLoops = List(yx_GetFaceAllLoop, faces[0]);
  ASSERT_EQ(faceLoops.size(), 2u);
  EXPECT_EQ(Get(yx_GetLoopType, faceLoops[0]), YX_LOOP_OUTER);
  EXPECT_EQ(List(yx_GetLoopAllEdge, faceLoops[0]).size(), 4u);
  double outerArea = 0.0, holeArea = 0.0;
  ASSERT_EQ(yx_cllpar(2, faceLoops[0], &outerArea), 0);
  ASSERT_EQ(yx_cllpar(2, faceLoops[1], &holeArea), 0);
  EXPECT_GT(outerArea, 0.0);
  EXPECT_LT(holeArea, 0.0);
  // The face looks up again, as the region did, with its outer loop running the way it was given.
  _nf_surf* surface = nullptr;
  ASSERT_EQ(yx_GetFaceSurfGeometryPtr(faces[0], &surface), 0);
  Vec3 point{}, du{}, dv{};
  ASSERT_EQ(yx_sfvect(kKernelTolerances.data(), 3, 0.5, 0.5, surface, point, du, dv), 0);
  EXPECT_GT(du.x * dv.y - du.y * dv.x, 0.0);
}

TEST_F(CrossFieldDriver, ASliverBesideTheFaceJoinsItsOuterLoopAndAHoleDoesNot) {
  // A square whose lower side was cut straight from a to b, while the region's border runs through m just below the
  // cut: the sliver between them came back as a loop of its own, which may run either way round.
  for (const bool turned : {false, true}) {
    SCOPED_TRACE(turned ? "sliver given the way the face runs" : "sliver given against the face");
    const double x = turned ? 20.0 : 0.0;
    _YX_VERTEX* a = NewVertex({x, 0, 0});
    _YX_VERTEX* b = NewVertex({x + 10, 0, 0});
    _YX_VERTEX* c = NewVertex({x + 10, 10, 0});
    _YX_VERTEX* d = NewVertex({x, 10, 0});
    _YX_VERTEX* m = NewVertex({x + 5, -0.02, 0});
    _YX_EDGE* cut = NewLine(a, b);
    _YX_EDGE* am = NewLine(a, m);
    _YX_EDGE* mb = NewLine(m, b);
    const Sides outer = {{cut}, {NewLine(b, c)}, {NewLine(c, d)}, {NewLine(d, a)}};
    const Sides sliver =
        turned ? Sides{{cut}, {mb, YX_DIR_AGAINST}, {am, YX_DIR_AGAINST}} : Sides{{am}, {mb}, {cut, YX_DIR_AGAINST}};
    const Sides hole = {{NewCircle({x + 5, 5, 0}, 2), YX_DIR_AGAINST}};
    const _nf_surf plane = PlaneThrough({x + 5, 5, 0}, {1, 0, 0}, {0, 1, 0}, 20);
    std::vector<_YX_FACE*> faces;
    ASSERT_EQ(mhns::base_surface::CreateSurfaceWithBoundaryLoop(&plane, {SequenceOf(outer)}, faces), 0);
    ASSERT_EQ(faces.size(), 1u);
    _YX_FACE* face = faces[0];
    double squareArea = 0.0;
    ASSERT_EQ(yx_cllpar(2, List(yx_GetFaceAllLoop, face).front(), &squareArea), 0);

    ZarEdgeSequence joined;
    std::vector<_YX_EDGE*> freed;
    EXPECT_EQ(mhns::base_surface::JoinLoopAlongSharedEdges(face, SequenceOf(hole), &joined, &freed), 1);
    EXPECT_EQ(mhns::base_surface::JoinLoopAlongSharedEdges(face, SequenceOf(outer), &joined, &freed), 1);
    EXPECT_TRUE(freed.empty());
    if (!turned) {
      // A use that the kernel refuses part way through, here for a direction it does not know, leaves the face as it
      // was, where the face kept in its loop the uses made before the refusal.
      const Sides refused = {{am}, {mb, 5}, {cut, YX_DIR_AGAINST}};
      EXPECT_NE(mhns::base_surface::JoinLoopAlongSharedEdges(face, SequenceOf(refused), &joined, &freed), 0);
      EXPECT_TRUE(freed.empty());
      const std::vector<_YX_LOOP*> kept = List(yx_GetFaceAllLoop, face);
      ASSERT_EQ(kept.size(), 1u);
      EXPECT_EQ(List(yx_GetLoopAllEdge, kept[0]).size(), 4u);
      long amUses = -1;
      ASSERT_EQ(yx_GetEdgeAllUvc(am, &amUses, nullptr), 0);
      EXPECT_EQ(amUses, 0);
    }
    ASSERT_EQ(mhns::base_surface::JoinLoopAlongSharedEdges(face, SequenceOf(sliver), &joined, &freed), 0);
    EXPECT_EQ(freed, std::vector<_YX_EDGE*>{cut});
    EXPECT_EQ(joined.EdgeHandles(), (std::vector<_YX_EDGE*>{am, mb}));
    ASSERT_EQ(yx_deledg(&freed[0]), 0);

    // One loop, now round the sliver through m, each edge once, and larger than the square by the sliver's area.
    const std::vector<_YX_LOOP*> loops = List(yx_GetFaceAllLoop, face);
    ASSERT_EQ(loops.size(), 1u);
    EXPECT_TRUE(IsClosedChain(loops[0]));
    std::vector<_YX_EDGE*> edges = List(yx_GetLoopAllEdge, loops[0]);
    EXPECT_EQ(edges.size(), 5u);
    std::sort(edges.begin(), edges.end());
    EXPECT_EQ(std::adjacent_find(edges.begin(), edges.end()), edges.end());
    EXPECT_TRUE(std::binary_search(edges.begin(), edges.end(), am));
    EXPECT_TRUE(std::binary_search(edges.begin(), edges.end(), mb));
    double area = 0.0;
    ASSERT_EQ(yx_cllpar(2, loops[0], &area), 0);
    EXPECT_NEAR(area / squareArea, 1.001, 1e-4);

    // The hole is added as before, inside the joined loop.
    ASSERT_EQ(mhns::base_surface::AddAdditionalInnerLoop2Face(face, {SequenceOf(hole)}), 0);
    EXPECT_EQ(List(yx_GetFaceAllLoop, face).size(), 2u);
    EXPECT_EQ(List(yx_GetFaceAllLoop, face).front(), loops[0]);
  }
}

TEST_F(CrossFieldDriver, ALoopLeftOverBesideAPatchFaceWidensItsLoopAndNoHoleOfNoAreaIsLeft) {
  // The square's patch has a face on the loop along its cut a -> b; the sliver between the cut and the border through
  // m just below it is left over, as where no patch takes it. It was given to the face as a hole over the cut.
  Mesh mesh(Mapped(Grid(10, 10, 1.0), [](const Vec3& p) { return p; }));
  _YX_VERTEX* a = NewVertex({0, 0, 0});
  _YX_VERTEX* b = NewVertex({10, 0, 0});
  _YX_VERTEX* c = NewVertex({10, 10, 0});
  _YX_VERTEX* d = NewVertex({0, 10, 0});
  _YX_VERTEX* m = NewVertex({5, -0.02, 0});
  _YX_EDGE* cut = NewLine(a, b);
  long cutId = 0;
  ASSERT_EQ(yx_getidx(cut, &cutId), 0);
  const Sides square = {{cut}, {NewLine(b, c)}, {NewLine(c, d)}, {NewLine(d, a)}};
  const Sides sliver = {{NewLine(a, m)}, {NewLine(m, b)}, {cut, YX_DIR_AGAINST}};
  std::vector<st_BasePatch> patches(1);
  st_BasePatch& patch = patches[0];
  patch.m_bRoot = true;
  patch.m_vpCutEdge = {cut};
  for (const MhwTriangleP triangle : mesh.triangles()) patch.m_viTriangleId.push_back(triangle.index());
  const _nf_surf plane = PlaneThrough({5, 5, 0}, {1, 0, 0}, {0, 1, 0}, 20);
  for (mhns::RvSharedNfSurf* holder : {&patch.m_pzNbfOrg, &patch.m_zNbf}) {
    _nf_surf* copy = nullptr;
    ASSERT_EQ(nfCpyNbf(&plane, &copy), 0);
    holder->SetData(copy);
  }
  std::vector<std::vector<ZarEdgeSequence>> loops = {{SequenceOf(square)}, {SequenceOf(sliver)}};
  std::vector<st_BoundaryConstraint> constraints;
  MapZarEdgeToPolygonFreeEdge freeEdges;
  std::vector<tbx::TbuRefCountPtr<MhwRecoverPatch>> recovered;
  std::vector<std::vector<ZarEdgeSequence>> leftOver;
  ASSERT_EQ(
      mhns::base_surface::CreateFacesFromBasePatches(kKernelTolerances.data(), &mesh.set, true, false, 1.0, {0}, {},
                                                     patches, constraints, loops, freeEdges, recovered, leftOver),
      0);
  mhns::base_surface::ReleaseBasePatchSurfaces(patches);
  ASSERT_NE(patch.m_pFace, nullptr);
  // One loop round the square and the sliver, larger than the square by the sliver's area; the cut is gone.
  const std::vector<_YX_LOOP*> faceLoops = List(yx_GetFaceAllLoop, patch.m_pFace);
  ASSERT_EQ(faceLoops.size(), 1u);
  EXPECT_TRUE(IsClosedChain(faceLoops[0]));
  EXPECT_EQ(List(yx_GetLoopAllEdge, faceLoops[0]).size(), 5u);
  double area = 0.0;
  ASSERT_EQ(yx_cllpar(2, faceLoops[0], &area), 0);
  EXPECT_NEAR(std::abs(area), 100.1, 1e-3);
  EXPECT_TRUE(patch.m_vpCutEdge.empty());
  _YX_EDGE* found = nullptr;
  EXPECT_TRUE(yx_ckegid(cutId, &found) != 0 || found == nullptr);
}

TEST_F(CrossFieldDriver, TheRecoveryFaceTakesTheLoopsOnItsSurfaceAndLeavesNoFaceWhenItFails) {
  Mesh mesh(Mapped(Grid(40, 30, 1.0), [](const Vec3& p) { return Wavy(p, false); }));
  MhwPartition partition(mesh);
  mhns::VertexWorkDataManager<float> measures{mesh};
  mhns::VertexWorkDataManager<MhwPartition::CurvatureInfo> curvature{mesh};
  mhns::VertexWorkDataManager<int> types{mesh};
  double radius = 0.0, meanBendRadius = 100000.0;
  ASSERT_TRUE(partition.CalcCurvatureInfo(measures.slot(), 6, curvature, types, 1.5, mhns::JudgeEdgeBorder(), radius,
                                          false, meanBendRadius, false));
  const auto recover = [&](std::vector<std::vector<ZarEdgeSequence>> loops, std::int32_t cuttingMode,
                           std::vector<st_BasePatch>& patches) {
    std::vector<st_BoundaryConstraint> constraints;
    return mhns::base_surface::CreateOneFaceForRecovery(kKernelTolerances.data(), &mesh.set, curvature, {}, cuttingMode,
                                                        false, 0.1, 1.0, -1.0, 1.0, loops, constraints, patches);
  };
  const Sides border = NewPolygon({{0, 0, 0}, {40, 0, 0}, {40, 30, 0}, {0, 30, 0}});
  struct Case {
    const char* name;
    std::vector<std::vector<ZarEdgeSequence>> loops;
    std::int32_t cuttingMode;
    long result;
    const char* message;
  };
  const Case failures[] = {
      // A closed region would need a cut to become a tree of patches.
      {"closed", {{SequenceOf(border)}}, 2, 1, "retry : st_CreateBasePatchTree"},
      // A loop five above the patch lies on no surface of it.
      {"far", {{SequenceOf(NewPolygon({{0, 0, 5}, {40, 0, 5}, {40, 30, 5}, {0, 30, 5}}))}}, 1, 32, "small/gap surface"},
  };
  for (const Case& c : failures) {
    SCOPED_TRACE(c.name);
    std::vector<st_BasePatch> patches;
    const CapturedLog log;
    EXPECT_EQ(recover(c.loops, c.cuttingMode, patches), c.result);
    EXPECT_TRUE(log.Contains(c.message));
    EXPECT_TRUE(patches.empty());
    EXPECT_TRUE(AllBelow(m_body, 12).empty());
  }
  // The border, given as two sequences of which the second runs backwards, is chained into one loop of the face.
  ZarEdgeSequence first, second;
  for (std::size_t i = 0; i < border.size(); ++i)
    (i < 2 ? first : second).AddEdge({border[i].edge, border[i].direction});
  second.Reverse();
  std::vector<st_BasePatch> patches;
  ASSERT_EQ(recover({{first, second}}, 1, patches), 0);
  ASSERT_EQ(patches.size(), 1u);
  ASSERT_NE(patches[0].m_pFace, nullptr);
  EXPECT_EQ(patches[0].m_viTriangleId.size(), 40u * 30 * 2);
  const std::vector<_YX_LOOP*> faceLoops = List(yx_GetFaceAllLoop, patches[0].m_pFace);
  ASSERT_EQ(faceLoops.size(), 1u);
  EXPECT_TRUE(IsClosedChain(faceLoops[0]));
  double largest = 0.0;
  int disagreeing = 0;
  MeasureAgainstMesh(patches[0].m_pFace, mesh, &largest, &disagreeing);
  EXPECT_LT(largest, 0.5);
  EXPECT_EQ(disagreeing, 0);
}

TEST_F(CrossFieldDriver, ARecoverPatchKeepsItsLoopWithoutTheSlitAndAMeshOfItsTriangles) {
  Mesh mesh(Mapped(Grid(10, 10, 1.0), [](const Vec3& p) { return p; }));
  const Sides square = NewPolygon({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}});
  ZarEdgeSequence loop = SequenceOf(square);
  _YX_VERTEX* corner = loop.GetStartVertex();
  _YX_EDGE* slit = NewLine(corner, NewVertex({5, 5, 0}));
  loop.AddEdge({slit, YX_DIR_FORWARD});
  loop.AddEdge({slit, YX_DIR_AGAINST});
  long slitId = 0;
  ASSERT_EQ(yx_getidx(slit, &slitId), 0);
  std::vector<std::int32_t> triangles;
  for (const MhwTriangleP triangle : mesh.triangles())
    if (triangle.index() % 2 == 0) triangles.push_back(triangle.index());
  MhwRecoverPatch::Ptr patch;
  ASSERT_EQ(mhns::base_surface::CreateRecoverPatch(3, {loop}, &mesh.set, triangles, &patch), 0);
  ASSERT_TRUE(patch);
  EXPECT_EQ(patch->m_nPatchID, 3);
  std::vector<ZarEdgeSequence> kept;
  ASSERT_EQ(patch->GetLoops(kept), 0);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].size(), 4u);
  _YX_EDGE* found = nullptr;
  EXPECT_TRUE(yx_ckegid(slitId, &found) != 0 || found == nullptr);
  ASSERT_NE(patch->m_triangleSet.GetData(), nullptr);
  EXPECT_EQ(patch->m_triangleSet.GetData()->GetValidTriangleCount(), static_cast<long long>(triangles.size()));
}

}  // namespace
