#include <gtest/gtest.h>

#include "kernel/Tolerance.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "nurbs/CurveCalls.h"
#include "reverse/MhwReverseUtil.h"
#include "support/Environment.h"
#include "support/Meshes.h"

using namespace mhtest;

namespace {

constexpr int kColumns = 12;

/// Candidate cuts across a 12 by 12 plate, each a straight run of grid vertices.
class Constraints : public testing::Test {
 protected:
  Constraints() : m_container(MeshOf(Grid(kColumns, kColumns))), m_mesh(m_container) {
    for (const MhwTriangleP triangle : m_mesh.triangles())
      m_region.push_back(static_cast<std::uint32_t>(triangle.index()));
  }
  ~Constraints() override {
    for (_nw_curv*& hole : m_holes) nwFreNbs(&hole);
  }

  int VertexAt(int i, int j) const { return j * (kColumns + 1) + i; }
  void Add(std::pair<int, int> from, std::pair<int, int> to, bool protectedCut = false) {
    MhwPolyline polyline;
    const int steps = std::max(std::abs(to.first - from.first), std::abs(to.second - from.second));
    std::set<int> triangles;
    for (int k = 0; k <= steps; ++k) {
      const int i = from.first + (to.first - from.first) * k / steps;
      const int j = from.second + (to.second - from.second) * k / steps;
      const MhwPolygonPoint point(m_mesh.vertex(VertexAt(i, j)));
      point.CollectRelatedTriangle(triangles);
      polyline.PushBack(point);
    }
    m_pairs.emplace_back(VertexAt(from.first, from.second), VertexAt(to.first, to.second));
    m_triangles.push_back(triangles);
    m_polylines.push_back(polyline);
    m_first.push_back(protectedCut);
    m_second.push_back(false);
  }
  long Run(double distance, long minimumPiece, std::vector<std::uint64_t>& kept) {
    return MhwReverseUtil::RemoveNeedlessBoundaryConstraint(m_tolerances.data(), &m_container, distance, minimumPiece,
                                                            m_region, m_pairs, m_triangles, m_polylines, m_first,
                                                            m_second, m_measure, m_holes, kept);
  }

  std::array<double, 3> m_tolerances = kKernelTolerances;
  tbx::TbmTriangleSet m_container;
  MhwMultiTriangle m_mesh;
  std::vector<std::uint32_t> m_region;
  std::vector<std::pair<int, int>> m_pairs;
  std::vector<std::set<int>> m_triangles;
  std::vector<MhwPolyline> m_polylines;
  std::vector<bool> m_first;
  std::vector<bool> m_second;
  std::map<int, double> m_measure;
  std::vector<_nw_curv*> m_holes;
};

TEST_F(Constraints, CutsNearAHoleGoUnlessProtected) {
  _nw_curv* hole = nullptr;
  gm_CreateLineNbc(Vec3{1.0, 6.5, 0.0}, Vec3{11.0, 6.5, 0.0}, &hole);
  m_holes.push_back(hole);
  Add({2, 1}, {2, 6});
  Add({6, 1}, {6, 6}, true);
  Add({10, 1}, {10, 4});
  std::vector<std::uint64_t> kept;
  const CapturedLog log;
  ASSERT_EQ(Run(1.0, 0, kept), 0);
  EXPECT_EQ(kept, (std::vector<std::uint64_t>{1, 2}));
  EXPECT_TRUE(log.Contains("Removed : passing hole at 0"));
}

TEST_F(Constraints, OfNearlyParallelNeighboursTheShortestStays) {
  Add({2, 1}, {2, 5});
  Add({4, 1}, {4, 4});
  Add({6, 1}, {6, 5});
  // Across them, at 90 degrees, far away: a group of its own.
  Add({1, 9}, {5, 9});
  std::vector<std::uint64_t> kept;
  ASSERT_EQ(Run(0.5, 0, kept), 0);
  EXPECT_EQ(kept, (std::vector<std::uint64_t>{1, 3}));
}

TEST_F(Constraints, OfTwoCloseOrCrossingCutsTheLongerGoes) {
  Add({1, 6}, {9, 6});
  Add({5, 2}, {5, 8});
  std::vector<std::uint64_t> kept;
  ASSERT_EQ(Run(0.5, 0, kept), 0);
  EXPECT_EQ(kept, (std::vector<std::uint64_t>{1}));
  // A protected cut wins, whichever is longer.
  m_first[1] = true;
  kept.clear();
  ASSERT_EQ(Run(0.5, 0, kept), 0);
  EXPECT_EQ(kept, (std::vector<std::uint64_t>{1}));
  m_first[1] = false;
  m_first[0] = true;
  kept.clear();
  ASSERT_EQ(Run(0.5, 0, kept), 0);
  EXPECT_EQ(kept, (std::vector<std::uint64_t>{0}));
}

TEST_F(Constraints, OfTwoCutsThatCrossInsideATriangleTheLongerGoes) {
  // Two paths that cross inside one triangle of the plate, away from its vertices and edges, between ends far apart:
  // no earlier pass finds them, and the second is the longer.
  const MhwTriangleP triangle = *m_mesh.triangles().begin();
  const std::array<MhwVertexP, 3> corners = triangle.vertices();
  const auto inside = [&](double a, double b, double c) {
    const Vec3 point = a * corners[0].point() + b * corners[1].point() + c * corners[2].point();
    return MhwPolygonPoint(MhSimplex(triangle), b, c, point);
  };
  const auto add = [&](std::pair<int, int> from, std::pair<int, int> to, const MhwPolygonPoint& start,
                       const MhwPolygonPoint& end) {
    MhwPolyline polyline;
    polyline.PushBack(start);
    polyline.PushBack(end);
    m_pairs.emplace_back(VertexAt(from.first, from.second), VertexAt(to.first, to.second));
    m_triangles.push_back({static_cast<int>(triangle.index())});
    m_polylines.push_back(polyline);
    m_first.push_back(false);
    m_second.push_back(false);
  };
  add({4, 4}, {4, 7}, inside(0.5, 0.25, 0.25), inside(0.2, 0.4, 0.4));
  add({8, 2}, {11, 2}, inside(0.1, 0.8, 0.1), inside(0.4, 0.05, 0.55));
  std::vector<std::uint64_t> kept;
  ASSERT_EQ(Run(0.5, 0, kept), 0);
  EXPECT_EQ(kept, (std::vector<std::uint64_t>{0}));
}

TEST_F(Constraints, ACutThatLeavesASmallPieceGoes) {
  // The triangles at a cut three cells in from the border part the plate into 48 and 192 triangles.
  Add({3, 0}, {3, 12});
  std::vector<std::uint64_t> kept;
  ASSERT_EQ(Run(0.1, 50, kept), 0);
  EXPECT_TRUE(kept.empty());
  kept.clear();
  ASSERT_EQ(Run(0.1, 48, kept), 0);
  EXPECT_EQ(kept, (std::vector<std::uint64_t>{0}));
  // A sharp vertex at an end lowers the least piece to a fifth.
  m_measure[m_pairs[0].first] = 331.0;
  kept.clear();
  ASSERT_EQ(Run(0.1, 50, kept), 0);
  EXPECT_EQ(kept, (std::vector<std::uint64_t>{0}));
}

TEST_F(Constraints, MismatchedInputIsRefusedAndNoCandidatesKeepNothing) {
  std::vector<std::uint64_t> kept;
  ASSERT_EQ(Run(1.0, 0, kept), 0);
  EXPECT_TRUE(kept.empty());
  Add({2, 1}, {2, 5});
  m_triangles.clear();
  const CapturedLog log;
  EXPECT_EQ(Run(1.0, 0, kept), 1);
  EXPECT_TRUE(log.Contains("invalid input"));
  EXPECT_TRUE(kept.empty());
}

}  // namespace
