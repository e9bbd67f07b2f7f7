#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "FillingFixtures.h"
#include "mh_util/MhException.h"
#include "reverse/filling/LoopFaces.h"
#include "support/Meshes.h"
#include "support/Shapes.h"

namespace {

using namespace filltest;
using namespace mhns::filling;

/// A grid of 10 x 10 unit cells whose lower border bends down to (5, -0.5) in its middle: a turn of 11.4 degrees.
tbx::TbmTriangleSet BentGrid() {
  return mhtest::MeshOf(mhtest::Mapped(mhtest::Grid(10, 10, 1.0), [](const Vec3& p) {
    return Vec3{p.x, p.y - 0.1 * (5 - std::abs(p.x - 5)) * (1 - p.y / 10), 0};
  }));
}

CurvePtr Line(const Vec3& from, const Vec3& to) {
  return CubicThrough([&](double t) { return (1 - t) * from + t * to; }, 1);
}

class BoundaryOverFreeEdges : public testing::Test {
 protected:
  BoundaryOverFreeEdges() {
    const std::vector<Vec3> corners = {{0, 0, 0}, {5, -0.5, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
    std::vector<_nw_curv*> loop;
    std::vector<GR_DIR> directions;
    for (std::size_t i = 0; i < corners.size(); ++i) {
      // The second curve runs the other way, and is used against its direction.
      const bool against = i == 1;
      const Vec3& from = corners[i];
      const Vec3& to = corners[(i + 1) % corners.size()];
      m_curves.push_back(against ? Line(to, from) : Line(from, to));
      loop.push_back(m_curves.back().get());
      directions.push_back(against ? YX_DIR_AGAINST : YX_DIR_FORWARD);
    }
    m_boundary.lCreateMethod = 1;
    m_boundary.vvBndCurve = {loop};
    m_boundary.vvBndCurveDir = {directions};
  }

  tbx::TbmTriangleSet m_mesh = BentGrid();
  std::vector<CurvePtr> m_curves;
  MhQuadFaceGenerator::InputBoundary m_boundary;
};

TEST_F(BoundaryOverFreeEdges, KeepsTheCornersAtJointsAndFindsTheSlightTurns) {
  // Vertex 60 lies inside; 5 is the bend of the lower border, which is no corner of the layout.
  std::vector<int> corners = {0, 10, 60, 120, 110};
  std::vector<int> pseudoTangents = {99};
  st_CollectPseudoTangentVertices(Tolerances(), 5 * M_PI / 180, &m_mesh, &m_boundary, &corners, &pseudoTangents);
  EXPECT_EQ(corners, (std::vector<int>{0, 10, 120, 110}));
  EXPECT_EQ(pseudoTangents, std::vector<int>{5});

  // A turn below the angle is none; without a list the joints are not looked at, but the corners are still sorted out.
  corners = {0, 60, 10};
  st_CollectPseudoTangentVertices(Tolerances(), 12 * M_PI / 180, &m_mesh, &m_boundary, &corners, &pseudoTangents);
  EXPECT_TRUE(pseudoTangents.empty());
  corners = {0, 60, 10};
  st_CollectPseudoTangentVertices(Tolerances(), 5 * M_PI / 180, &m_mesh, &m_boundary, &corners, nullptr);
  EXPECT_EQ(corners, (std::vector<int>{0, 10}));
}

TEST_F(BoundaryOverFreeEdges, LeavesABoundaryOfAnotherKindAloneAndRefusesOneOfMoreLoops) {
  std::vector<int> corners = {0, 60};
  std::vector<int> pseudoTangents = {99};
  m_boundary.lCreateMethod = 0;
  st_CollectPseudoTangentVertices(Tolerances(), 0.1, &m_mesh, &m_boundary, &corners, &pseudoTangents);
  EXPECT_EQ(corners, (std::vector<int>{0, 60}));
  EXPECT_TRUE(pseudoTangents.empty());

  m_boundary.lCreateMethod = 1;
  m_boundary.vvBndCurve.push_back(m_boundary.vvBndCurve[0]);
  m_boundary.vvBndCurveDir.push_back(m_boundary.vvBndCurveDir[0]);
  EXPECT_THROW(st_CollectPseudoTangentVertices(Tolerances(), 0.1, &m_mesh, &m_boundary, &corners, &pseudoTangents),
               MhException);
}

TEST(DirectedTerminals, RunTheWayTheLoopUsesTheCurve) {
  const CurvePtr line = Line({0, 0, 0}, {2, 0, 0});
  double start[3], end[3];
  ASSERT_EQ(st_CalcDirectedNbcTermianlDirections(Tolerances(), line.get(), YX_DIR_AGAINST, start, end), 0);
  EXPECT_LT(start[0], 0);
  EXPECT_LT(end[0], 0);
  ASSERT_EQ(st_CalcDirectedNbcTermianlDirections(Tolerances(), line.get(), YX_DIR_FORWARD, start, nullptr), 0);
  EXPECT_GT(start[0], 0);
}

}  // namespace
