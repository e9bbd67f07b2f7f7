#include <gtest/gtest.h>

#include <limits>
#include <map>

#include "mh_polygon/MhOctreeForIntegerCod.h"
#include "support/Mesh.h"

namespace mhtest {
namespace {

/// A mesh of some units across, on a grid, with its lines.
struct Search {
  explicit Search(const Shape& shape) : mesh(shape), coordinates(mesh) {
    for (const MhwVertexP vertex : mesh.vertices()) {
      const auto along = [&](int axis) { return MhBigInteger(static_cast<long>(vertex.point()[axis] * (1 << 25))); };
      coordinates.Set(vertex, {along(0), along(1), along(2), MhBigInteger(1)});
    }
  }

  bool Run(int depth = 9, unsigned long* triangleSlot = nullptr,
           std::size_t maxCrossings = std::numeric_limits<std::size_t>::max()) {
    return octree.BuildAdaptiveOctree(depth, 10) &&
           octree.GetIntersectionLines(lines, pairs, coordinates.slot(), triangleSlot, maxCrossings);
  }

  /// Each segment has both ends in both of its triangles.
  void ExpectSegmentsOnTheirTriangles() const {
    const Shape& shape = original;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      auto point = lines[i].begin();
      for (const auto& [first, second] : pairs[i]) {
        const Shape triangles[] = {{shape.points, {shape.triangles[first]}}, {shape.points, {shape.triangles[second]}}};
        const int from = point->vertex;
        if (++point == lines[i].end()) point = lines[i].begin();
        for (const Shape& triangle : triangles) {
          EXPECT_LT(DistanceTo(triangle, mesh.vertex(from).point()), 1e-6);
          EXPECT_LT(DistanceTo(triangle, mesh.vertex(point->vertex).point()), 1e-6);
        }
      }
    }
  }

  Mesh mesh;
  Shape original = mesh.shape();
  mhns::ExactCoordinates coordinates;
  MhOctreeForIntegerCod octree{mesh, coordinates.slot()};
  std::deque<mhns::IntersectionLine> lines;
  std::deque<mhns::TrianglePairs> pairs;
};

Shape BallAt(const Vec3& centre) { return Moved(Turned(Sphere(1, 2), centre + Vec3{1, 2, 3}, 0.7), centre); }

Shape TwoBalls() { return Joined(BallAt({}), BallAt({1, 0.1, 0})); }

TEST(IntersectionLines, TwoSpheresMeetInOneClosedLineAtEveryDepthOfTheTree) {
  std::vector<mhns::TrianglePairs> found;
  for (const int depth : {0, 3, 9}) {
    Search search(TwoBalls());
    ASSERT_TRUE(search.Run(depth));
    ASSERT_EQ(search.lines.size(), 1u);
    EXPECT_EQ(search.pairs[0].size(), search.lines[0].size());
    EXPECT_EQ(static_cast<int>(search.pairs[0].size()), CrossingPairs(search.original));
    EXPECT_TRUE(search.octree.touchingVertices().empty());
    search.ExpectSegmentsOnTheirTriangles();
    found.push_back(search.pairs[0]);
    EXPECT_EQ(found.back(), found.front());
  }
}

TEST(IntersectionLines, ThreeSpheresShareTwoTriplePoints) {
  Search search(Joined(TwoBalls(), BallAt({0.5, 0.9, 0.1})));
  ASSERT_TRUE(search.Run());
  ASSERT_EQ(search.lines.size(), 3u);
  std::map<int, int> linesThrough;
  for (const mhns::IntersectionLine& line : search.lines) {
    for (const mhns::IntersectionPoint& point : line) {
      if (point.simplices[2].IsTriangle()) ++linesThrough[point.vertex];
    }
  }
  ASSERT_EQ(linesThrough.size(), 2u);
  for (const auto& [vertex, count] : linesThrough) EXPECT_EQ(count, 3);
  search.ExpectSegmentsOnTheirTriangles();
}

TEST(IntersectionLines, AFoldedSurfaceGivesLinesThatEndAtItsVertices) {
  Search search(Noisy(Sphere(1, 2), 0.3));
  ASSERT_TRUE(search.Run());
  int openLines = 0;
  for (std::size_t i = 0; i < search.lines.size(); ++i) {
    if (search.pairs[i].size() == search.lines[i].size()) continue;
    ++openLines;
    EXPECT_EQ(search.pairs[i].size() + 1, search.lines[i].size());
    EXPECT_FALSE(search.mesh.vertex(search.lines[i].front().vertex).triangles().empty());
    EXPECT_FALSE(search.mesh.vertex(search.lines[i].back().vertex).triangles().empty());
  }
  EXPECT_GT(openLines, 0);
  EXPECT_TRUE(search.octree.touchingVertices().empty());
  search.ExpectSegmentsOnTheirTriangles();
}

TEST(IntersectionLines, DropsALineOnMarkedTriangles) {
  Search search(Joined(TwoBalls(), BallAt({2.5, 0, 0})));
  mhns::TriangleWorkDataManager<int> marks(search.mesh);
  for (std::size_t i = 0; i < BallAt({}).triangles.size(); ++i) marks.Set(i, 0);
  unsigned long slot = marks.slot();
  ASSERT_TRUE(search.Run(9, &slot));
  ASSERT_EQ(search.lines.size(), 1u);
  EXPECT_GT(search.mesh.vertex(search.lines[0].front().vertex).point().x, 1.5);
}

TEST(IntersectionLines, FindTheSameInAMeshFlattenedToAPlaneALineOrAPoint) {
  // The axes that each flattening keeps: a plane, a line and a point.
  for (const Vec3& kept : {Vec3{1, 1, 0}, Vec3{1, 0, 0}, Vec3{0, 0, 0}}) {
    const Shape flat = Mapped(Sphere(1, 1), [&](const Vec3& p) {
      return Vec3{p.x * kept.x, p.y * kept.y, p.z * kept.z};
    });
    // Cells of no extent, or copies of one cell, must not be split down to the last level.
    Search inTree(flat), inRoot(flat);
    const bool found = inTree.Run(9);
    EXPECT_EQ(found, inRoot.Run(0)) << "dimension " << kept.x + kept.y + kept.z;
    EXPECT_EQ(inTree.pairs, inRoot.pairs) << "dimension " << kept.x + kept.y + kept.z;
  }
}

TEST(IntersectionLines, StopsBeforeAnyPointWhenTheCrossingsExceedTheirBound) {
  Search unbounded(TwoBalls());
  ASSERT_TRUE(unbounded.Run());
  // A closed line between two sheets has one point for each edge that passes through a triangle.
  const std::size_t crossings = unbounded.lines[0].size();

  Search bounded(TwoBalls());
  const int vertices = bounded.mesh.GetPointNum();
  EXPECT_FALSE(bounded.Run(9, nullptr, crossings - 1));
  EXPECT_TRUE(bounded.lines.empty());
  EXPECT_EQ(bounded.mesh.GetPointNum(), vertices);
  ASSERT_TRUE(bounded.Run(9, nullptr, crossings));
  EXPECT_EQ(bounded.pairs, unbounded.pairs);
}

TEST(IntersectionLines, FailsWithoutATreeOrCoordinatesAndAtAFreeEdge) {
  Search sound(BallAt({}));
  EXPECT_FALSE(sound.octree.GetIntersectionLines(sound.lines, sound.pairs, sound.coordinates.slot(), nullptr));
  EXPECT_TRUE(sound.Run());
  EXPECT_TRUE(sound.lines.empty());
  sound.coordinates.Erase(5);
  EXPECT_FALSE(sound.Run());

  EXPECT_FALSE(Search(Shape{}).Run());
  EXPECT_FALSE(Search(Joined(BallAt({}), Moved(Grid(2, 2), {0.1, 0.1, 0.1}))).Run());
}

}  // namespace
}  // namespace mhtest
