#include <gtest/gtest.h>

#include <numbers>

#include "kernel/Tolerance.h"
#include "reverse/MhDividedPolygon.h"
#include "support/Breps.h"
#include "support/Mesh.h"

using namespace mhtest;
using namespace mhns;

namespace {

const double* const kTol = kKernelTolerances.data();

ZarEdgeSequence Polygon(const std::vector<Vec3>& corners) {
  ZarEdgeSequence loop;
  for (const Side& side : NewPolygon(corners)) loop.AddEdge({side.edge, side.direction});
  return loop;
}

class DividedPolygon : public BrepTest {
 protected:
  DividedPolygon() { m_finder.SetTarget(&m_grid); }
  ~DividedPolygon() override { delete m_piece; }

  long CutOut(const ZarEdgeSequence& loop, long vertexLimit = 0, bool untangle = false) {
    return g_PrepareDividedPolygonFromZarEdgeSequence(kTol, loop, m_finder, &m_grid, vertexLimit, untangle, &m_piece,
                                                      &m_deviation);
  }

  void ExpectPiece(double area, int euler, double tolerance = 1e-4) const {
    const Shape piece = ShapeOf(*m_piece);
    EXPECT_SOUND(piece);
    EXPECT_EQ(TopologyOf(piece).shells, 1);
    EXPECT_EQ(TopologyOf(piece).euler(), euler);
    EXPECT_NEAR(Area(piece), area, tolerance);
  }

  tbx::TbmTriangleSet m_grid = MeshOf(Grid(16, 16));
  MhwNearestPointFinder m_finder;
  tbx::TbmTriangleSet* m_piece = nullptr;
  double m_deviation = 0;
};

TEST_F(DividedPolygon, IsWhatLiesToTheLeftOfTheLoop) {
  constexpr double kDisc = 25 * std::numbers::pi;
  ZarEdgeSequence circle({ZarEdgeDir(NewCircle({8.2, 7.9, 0.5}, 5), YX_DIR_FORWARD)});
  ASSERT_EQ(CutOut(circle), 0);
  ExpectPiece(kDisc, 1, 0.02 * kDisc);
  EXPECT_NEAR(m_deviation, 0.5, 0.02);
  EXPECT_EQ(CutOut(circle, 20), 3);

  circle.Reverse();
  ASSERT_EQ(CutOut(circle), 0);
  ExpectPiece(256 - kDisc, 0, 0.02 * kDisc);
  EXPECT_EQ(m_grid.TriangleIndexLimit(), 512);
  EXPECT_EQ(CutOut(Polygon({{1, 1, 0}, {5, 1, 0}, {5, 5, 0}}).Trim(0, 2)), 2);
}

TEST_F(DividedPolygon, FollowsEdgesAndMayHoldNoVertex) {
  ASSERT_EQ(CutOut(Polygon({{2, 2, 0}, {6, 2, 0}, {6, 5, 0}, {2, 5, 0}})), 0);
  ExpectPiece(12, 1);
  ASSERT_EQ(CutOut(Polygon({{3.1, 3.2, 0}, {3.9, 3.2, 0}, {3.9, 3.7, 0}, {3.1, 3.7, 0}})), 0);
  ExpectPiece(0.4, 1);
}

TEST_F(DividedPolygon, UntanglingDropsACurl) {
  const ZarEdgeSequence curled =
      Polygon({{2.3, 2.4, 0}, {12.6, 2.4, 0}, {12.6, 1.3, 0}, {10.8, 1.3, 0}, {10.8, 10.4, 0}, {2.3, 10.4, 0}});
  ASSERT_EQ(CutOut(curled, 0, true), 0);
  ExpectPiece(8.5 * 8, 1);
}

TEST_F(DividedPolygon, ABarrierBoundsTheRegion) {
  const ZarEdgeSequence square = Polygon({{2.5, 2.3, 0}, {12.5, 2.3, 0}, {12.5, 12.3, 0}, {2.5, 12.3, 0}});
  const auto indexOf = [](int x, int y) { return 17 * y + x; };
  std::set<int> block;
  for (const int x : {6, 7}) block.insert({indexOf(x, 6), indexOf(x, 7)});
  for (const bool isInside : {false, true}) {
    std::vector<unsigned long> triangles;
    bool isBoundedElsewhere = !isInside;
    ASSERT_EQ(
        g_PrepareDividedPolygonFromZarEdgeSequence(kTol, square, m_finder, &m_grid, {}, isInside ? block : std::set{0},
                                                   0, triangles, isBoundedElsewhere, &m_piece),
        0);
    EXPECT_EQ(isBoundedElsewhere, isInside);
    ExpectPiece(isInside ? 99 : 100, isInside ? 0 : 1);
  }
}

}  // namespace
