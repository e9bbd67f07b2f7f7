#include <gtest/gtest.h>

#include <memory>

#include "foundation/TbmTriangleSet.h"
#include "kernel/Tolerance.h"
#include "mh_polygon/MhImplicitSurface.h"
#include "mh_polygon/MhMeshMeasures.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/MhRandom.h"
#include "mh_util/MhVector.h"
#include "nurbs/Holders.h"
#include "nurbs/Nurbs.h"
#include "reverse/ZarGeomUtil.h"
#include "reverse/iga_nside/GroupFixture.h"
#include "reverse/iga_nside/NSideSteps.h"
#include "support/Measures.h"
#include "support/Meshes.h"

namespace mhtest {
namespace {

using namespace mhns::nside;

/// The group's mesh as the merge makes it, with its mean edge length.
class MergeSteps : public FaceGroupTest {
 protected:
  MergeSteps() {
    tbx::TbmTriangleSet* mesh = nullptr;
    EXPECT_TRUE(ZarGeomUtil::TessellateFaces(0.1, 30, m_faces, &mesh, true, nullptr, false, false, nullptr));
    m_mesh.reset(mesh);
    mhns::g_CalcMeanEdgeLength(m_mesh.get(), &m_meanEdge);
  }

  std::unique_ptr<tbx::TbmTriangleSet> m_mesh;
  double m_meanEdge = 1.0;
};

// The box holds every vertex with a margin of two mean edge lengths, and its frame is a rigid motion: points come
// back where they were, and a mesh carried into it keeps its area and the turn of its triangles.
TEST_F(MergeSteps, BoxFrameHoldsTheMeshAndMovesItRigidly) {
  _fw_obb box;
  ASSERT_EQ(CreateOBB(kKernelTolerances.data(), m_mesh.get(), m_meanEdge, box, 0, nullptr), 0);
  double slack = HUGE_VAL;
  for (const MhwVertexP vertex : mhns::VerticesOf(m_mesh.get())) {
    const Vec3 local = TransformPointToOBB(box, vertex.point());
    EXPECT_LT(Distance(TransformPointFromOBB(box, local), vertex.point()), 1e-9);
    for (int k = 0; k < 3; ++k) slack = std::min(slack, box.halfExtent[k] - std::abs(local[k]));
  }
  EXPECT_NEAR(slack, 2 * m_meanEdge, 1e-9);
  // The group is nearly flat, so its normal is the last axis.
  EXPECT_GT(std::abs(box.axis[2].z), 0.99);

  tbx::TbmTriangleSet local, back;
  TransformMeshByOBB(box, false, m_mesh.get(), &local);
  TransformMeshByOBB(box, true, &local, &back);
  const Shape before = ShapeOf(*m_mesh), inFrame = ShapeOf(local), after = ShapeOf(back);
  ASSERT_EQ(inFrame.triangles, before.triangles);
  EXPECT_NEAR(Area(inFrame), Area(before), 1e-4 * Area(before));
  for (std::size_t k = 0; k < before.points.size(); ++k) EXPECT_LT(Distance(after.points[k], before.points[k]), 1e-4);
  for (std::size_t t = 0; t < before.triangles.size(); ++t) {
    const auto [a, b, c] = before.corners(t);
    const auto [p, q, r] = inFrame.corners(t);
    const Vec3 turned = Cross(b - a, c - a);
    const Vec3 local = Cross(q - p, r - p);
    EXPECT_GT(Dot(local, {Dot(turned, box.axis[0]), Dot(turned, box.axis[1]), Dot(turned, box.axis[2])}), 0);
  }
}

TEST_F(MergeSteps, BoundaryVerticesAreTheOutline) {
  std::vector<int> boundary;
  ASSERT_EQ(GetBoundaryVtx(kKernelTolerances.data(), m_mesh.get(), boundary), 0);
  ASSERT_TRUE(std::ranges::is_sorted(boundary));
  for (const int index : boundary) {
    const Vec3 p = MhwVertexP(m_mesh.get(), index).point();
    // On one of the outline's lines in the plane, the cut corner's included.
    const double toLine = std::min(
        {std::abs(std::abs(p.x) - 40), std::abs(std::abs(p.y) - 30), std::abs(p.x + p.y - 55) / std::sqrt(2.0)});
    EXPECT_LT(toLine, 1e-3) << p.x << " " << p.y;
  }
}

// The implicit surface follows the faces: every vertex of its mesh that lies over the group lies on the saddle.
TEST_F(MergeSteps, ImplicitSurfaceFollowsTheFacesOverTheGroup) {
  const unsigned long key = 5489;
  mhns::g_InitRandomizer(&key, 1);
  _fw_obb box;
  ASSERT_EQ(CreateOBB(kKernelTolerances.data(), m_mesh.get(), m_meanEdge, box, 0, nullptr), 0);
  VariationalRBF function;
  tbx::TbmTriangleSet implicitMesh;
  ASSERT_EQ(CreateImplicitSurface(kKernelTolerances.data(), m_mesh.get(), m_meanEdge, box, function, &implicitMesh, 0,
                                  nullptr),
            0);
  ASSERT_TRUE(function.IsSolved());
  int over = 0;
  double largest = 0;
  for (const MhwVertexP vertex : mhns::VerticesOf(&implicitMesh)) {
    const Vec3 world = TransformPointFromOBB(box, vertex.point());
    if (std::abs(world.x) > 38 || std::abs(world.y) > 28 || world.x + world.y > 53) continue;
    ++over;
    largest = std::max(largest, OffSaddle(world));
  }
  RecordProperty("largest_off_saddle", std::to_string(largest));
  EXPECT_GT(over, 100);
  EXPECT_LT(largest, 0.25);
}

// Four sides that go round once, opposite ones sampled alike, and the part of the implicit mesh between them, which
// holds the whole group. A sampling step that gives no sample between the corners fails instead of counting on.
TEST_F(MergeSteps, FourSidesGoRoundTheGroupOnTheImplicitMesh) {
  const unsigned long key = 5489;
  mhns::g_InitRandomizer(&key, 1);
  const double* tolerances = kKernelTolerances.data();
  _fw_obb box;
  ASSERT_EQ(CreateOBB(tolerances, m_mesh.get(), m_meanEdge, box, 0, nullptr), 0);
  VariationalRBF function;
  tbx::TbmTriangleSet local;
  TransformMeshByOBB(box, false, m_mesh.get(), &local);
  const Vec3 seed = TransformPointToOBB(box, {0, 0, 0});

  for (const double step : {0.0, -3.0, 1e9, 10.0}) {
    tbx::TbmTriangleSet implicitMesh;
    ASSERT_EQ(CreateImplicitSurface(tolerances, m_mesh.get(), m_meanEdge, box, function, &implicitMesh, 0, nullptr), 0);
    tbx::TbmTriangleSet* polygon = nullptr;
    _nw_curv* curves[4] = {};
    const long result = CalculatePolygonAnd4Curves(tolerances, m_meanEdge, &local, &implicitMesh, seed, &polygon, step,
                                                   curves, 0, nullptr);
    const std::unique_ptr<tbx::TbmTriangleSet> owned(polygon);
    std::vector<tbx::TbmAutoNwCurvPtr> held;
    for (_nw_curv* curve : curves) held.emplace_back(curve);
    if (step != 10.0) {
      EXPECT_EQ(result, 99) << step;
      continue;
    }
    ASSERT_EQ(result, 0);
    for (int i : {0, 3, 2, 1}) {
      const int next = i == 0 ? 3 : i - 1;
      EXPECT_LT(Distance(curves[i]->end(), curves[next]->start()), 1e-3) << i;
    }
    EXPECT_EQ(curves[0]->count(), curves[2]->count());
    EXPECT_EQ(curves[1]->count(), curves[3]->count());
    const double groupArea = Area(ShapeOf(*m_mesh));
    EXPECT_GT(Area(ShapeOf(*polygon)), groupArea);
    EXPECT_LT(Distances(ShapeOf(local), ShapeOf(*polygon)).max, 0.25);
  }
}

TEST(PolygonizerBound, FollowsTheQuotientOfTheExtentAndTheCell) {
  for (const auto& [extent, bound] : {std::pair{1.0, 40}, {2.0, 40}, {3.0, 38}, {10.0, 40}}) {
    EXPECT_EQ(PolygonizerBound(extent), bound) << extent;
  }
}

TEST_F(MergeSteps, FittingEdgeLengthIsHalfTheWidthOrAShortEdgeWithinItsLimits) {
  const double tolerance = kKernelTolerances[1];
  double shortEdge = 0;
  ASSERT_TRUE(mhns::g_CalcEdgeLengthQuantile(m_mesh.get(), 0.2, &shortEdge));
  struct Case {
    double gap, width, length;
  };
  for (const Case& c : {Case{0.1, 10, 5}, Case{0.1, tolerance, std::clamp(shortEdge, 0.5, 7.5)},
                        Case{10 * shortEdge, 0, 50 * shortEdge}, Case{shortEdge / 100, 0, 0.75 * shortEdge}}) {
    EXPECT_DOUBLE_EQ(FittingEdgeLength({c.gap, c.width}, tolerance, m_mesh.get()), c.length) << c.gap << " " << c.width;
  }
}

// A bicubic surface that bulges away from a flat face is pulled back onto it at its inner knots, while its border
// control points stay; one that is not cubic is left alone.
using Refit = BrepTest;

TEST_F(Refit, PullsTheInsideOntoTheFacesAndKeepsTheBorder) {
  _YX_FACE* face = NewFace(PlaneThrough({}, {1, 0, 0}, {0, 1, 0}, 50),
                           {NewPolygon({{-40, -40, 0}, {40, -40, 0}, {40, 40, 0}, {-40, 40, 0}})});
  const nurbs::Basis basis = nurbs::Basis::FromBreaks(4, std::vector<double>{0, 0.25, 0.5, 0.75, 1});
  std::vector<nurbs::Weighted> net;
  for (int i = 0; i < basis.count(); ++i) {
    for (int j = 0; j < basis.count(); ++j) {
      const double x = -30 + 60.0 * i / (basis.count() - 1), y = -30 + 60.0 * j / (basis.count() - 1);
      const bool inner = i > 0 && j > 0 && i + 1 < basis.count() && j + 1 < basis.count();
      net.push_back(nurbs::Weighted::From({x, y, inner ? 5.0 : 0.0}));
    }
  }
  const _nf_surf bulge(basis, basis, net);

  std::vector<_YX_FACE*> faces = {face};
  std::vector<tbx::TbuMinMaxBoxN<3>> boxes(1);
  mhns::g_ExtendBoundingBox3D(boxes[0].data(), Vec3{-40, -40, 0});
  mhns::g_ExtendBoundingBox3D(boxes[0].data(), Vec3{40, 40, 0});
  std::vector<ZarGeomUtil::FacePolyData> prepared(1);
  ASSERT_EQ(prepared[0].Prepare(kKernelTolerances.data(), face), 0);
  tbx::TbmAutoNfSurfPtr refitted;
  ASSERT_EQ(
      RefitSurfaceByProjection(kKernelTolerances.data(), &bulge, faces, boxes, prepared, refitted.Out(), 0, nullptr),
      0);
  const std::vector<double> knots = {0, 0.25, 0.5, 0.75, 1};
  for (std::size_t i = 1; i + 1 < knots.size(); ++i) {
    for (std::size_t j = 1; j + 1 < knots.size(); ++j) {
      EXPECT_NEAR(refitted->PointAt({knots[i], knots[j]}).z, 0, 1e-6) << i << " " << j;
    }
  }
  for (int k = 0; k < basis.count(); ++k) {
    EXPECT_EQ(refitted->controlPoint(0, k), bulge.controlPoint(0, k));
    EXPECT_EQ(refitted->controlPoint(basis.count() - 1, k), bulge.controlPoint(basis.count() - 1, k));
    EXPECT_LT(Distance(refitted->controlPoint(k, 0).point(), bulge.controlPoint(k, 0).point()), 1e-9);
  }

  const nurbs::Basis quadratic = nurbs::Basis::FromBreaks(3, std::vector<double>{0, 0.5, 1});
  std::vector<nurbs::Weighted> small(static_cast<std::size_t>(quadratic.count() * basis.count()),
                                     nurbs::Weighted::From({}));
  for (std::size_t k = 0; k < small.size(); ++k) small[k] = nurbs::Weighted::From({double(k), double(k % 7), 0});
  const _nf_surf notCubic(quadratic, basis, small);
  tbx::TbmAutoNfSurfPtr none;
  EXPECT_EQ(
      RefitSurfaceByProjection(kKernelTolerances.data(), &notCubic, faces, boxes, prepared, none.Out(), 0, nullptr),
      -1);
  EXPECT_FALSE(none);
  prepared[0].Free();
}

}  // namespace
}  // namespace mhtest
