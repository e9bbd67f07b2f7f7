#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "mh_polygon/MhPDQ.h"
#include "mh_polygon/offset/SelfIntersection.h"
#include "support/Environment.h"
#include "support/Mesh.h"

namespace mhtest {
namespace {

bool RemoveIntersections(Mesh& mesh, double orientationHint = 1) {
  return MhPDQ(mesh).RemoveSelfIntersection(false, false, orientationHint, 0, nullptr, nullptr, nullptr, {}, 0, 100);
}

Shape SkinOf(const Shape& shape, double orientationHint = 1) {
  Mesh mesh(shape);
  EXPECT_TRUE(RemoveIntersections(mesh, orientationHint));
  EXPECT_EQ(mesh.set.GetWorkDataCount(), 0u);
  EXPECT_EQ(mesh.GetPointNum(), TopologyOf(mesh.shape()).vertices);
  return mesh.shape();
}

Shape Tilted(const Shape& shape) { return Turned(shape, {1, 2, 3}, 0.7); }

Shape TwoSpheres(int refinements) {
  return Joined(Sphere(10, refinements), Moved(Tilted(Sphere(10, refinements)), {10, 0, 0}));
}

TEST(SelfIntersection, TwoSpheresGiveTheirUnion) {
  const double unionVolume = 2250 * std::numbers::pi;
  const Shape spheres = TwoSpheres(4);
  const Shape skin = SkinOf(spheres);
  EXPECT_SOLID(skin);
  EXPECT_EQ(TopologyOf(skin).euler(), 2);
  EXPECT_NEAR(Volume(skin), unionVolume, 0.01 * unionVolume);

  const Shape coarse = SkinOf(TwoSpheres(2));
  EXPECT_EQ(CrossingPairs(coarse), 0);
  EXPECT_LT(Distances(coarse, TwoSpheres(2)).max, 1e-5);
}

TEST(SelfIntersection, TheHintChoosesTheSurface) {
  const Shape apart = Joined(Box({2, 2, 2}), Moved(Flipped(Box({3, 3, 3})), {5, 0, 0}));
  EXPECT_NEAR(Volume(SkinOf(apart, 1)), 8, 1e-9);
  EXPECT_NEAR(Volume(SkinOf(apart, -1)), -27, 1e-9);
  EXPECT_NEAR(Volume(SkinOf(apart, 0)), -27, 1e-9);
  EXPECT_NEAR(Volume(SkinOf(Flipped(TwoSpheres(2)), 0)), -Volume(SkinOf(TwoSpheres(2))), 1e-3);
}

TEST(SelfIntersection, CutsBoxesThatTouchExactly) {
  struct Case {
    const char* name;
    std::vector<Vec3> places;
    double volume;
  };
  const Case cases[] = {
      {"edges through diagonals", {{0, 0, 0}, {1, 1, 1}}, 15}, {"faces in one plane", {{0, 0, 0}, {1, 1, 0}}, 14},
      {"along one axis", {{0, 0, 0}, {1, 0, 0}}, 12},          {"three", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 16},
      {"the same twice", {{0, 0, 0}, {0, 0, 0}}, 8},
  };
  for (const auto& [name, places, volume] : cases) {
    for (const int divisions : {1, 2, 6}) {
      SCOPED_TRACE(testing::Message() << name << ", " << divisions);
      Shape boxes;
      for (const Vec3& place : places) boxes = Joined(boxes, Moved(Box({2, 2, 2}, divisions), place));
      const Shape skin = SkinOf(boxes);
      EXPECT_SOLID(skin);
      EXPECT_NEAR(Volume(skin), volume, 1e-4);
      EXPECT_LT(Distances(skin, boxes).max, 1e-5);
    }
  }
}

TEST(SelfIntersection, KeepsApartTheLinesOfSheetsThatAlmostCoincide) {
  // Three rods that cross at right angles, each of them twice.
  for (const int along : {1, 2, 3}) {
    const Shape rod = Moved(Cylinder(1, 6, 16, along), {0, 0, -3});
    const double rightAngle = std::numbers::pi / 2;
    const Shape cross = Joined(Joined(rod, Turned(rod, {1, 0, 0}, rightAngle)), Turned(rod, {0, 1, 0}, rightAngle));
    const Shape skin = SkinOf(Joined(cross, cross));
    EXPECT_SOLID(skin);
    EXPECT_NEAR(Volume(skin), Volume(SkinOf(cross)), 1e-4);
  }
}

/// How often a closed shape wraps a point.
double WindingNumber(const Shape& shape, const Vec3& point) {
  double solidAngle = 0;
  for (std::size_t i = 0; i < shape.triangles.size(); ++i) {
    const auto [p, q, r] = shape.corners(i);
    const Vec3 a = Normalized(p - point), b = Normalized(q - point), c = Normalized(r - point);
    solidAngle += 2 * std::atan2(Dot(a, Cross(b, c)), 1 + Dot(a, b) + Dot(b, c) + Dot(c, a));
  }
  return solidAngle / (4 * std::numbers::pi);
}

TEST(SelfIntersection, ManyBodiesThroughOneAnotherGiveTheirUnion) {
  Random random;
  for (int trial = 0; trial < 10; ++trial) {
    // All hold the origin and are convex, so the union is one body without voids.
    Shape bodies;
    for (int i = 0; i < 6; ++i) {
      const Shape body = i == 0 ? Sphere(1.2, 3) : Moved(Box({1, 2, 3}), {-0.5, -1, -1.5});
      bodies = Joined(bodies, Moved(Turned(body, random.Direction(), random.Uniform(0, 3)), random.InCube(0.2)));
    }
    const Shape skin = SkinOf(bodies);
    EXPECT_SOLID(skin);
    EXPECT_EQ(TopologyOf(skin).euler(), 2);
    for (int probe = 0; probe < 100; ++probe) {
      const Vec3 point = random.InCube(1.7);
      EXPECT_NEAR(WindingNumber(skin, point), WindingNumber(bodies, point) > 0.5 ? 1 : 0, 1e-3);
    }
  }
}

TEST(SelfIntersection, UnfoldsACrumpledSurface) {
  for (int seed = 1; seed <= 10; ++seed) {
    const Shape crumpled = Noisy(Sphere(1, 2), 0.3, seed);
    ASSERT_GT(CrossingPairs(crumpled), 0);
    const Shape skin = SkinOf(crumpled);
    EXPECT_SOLID(skin);
    EXPECT_NEAR(Volume(skin), Volume(crumpled), 0.05 * Volume(crumpled));
    EXPECT_LT(Distances(skin, crumpled).max, 1e-6);
  }
}

/// A sheet facing up, closed into a solid below by walls and an offset layer with a dent of the given depth.
struct Slab {
  static constexpr int kCells = 4;
  static constexpr int kSheetPoints = (kCells + 1) * (kCells + 1);

  explicit Slab(double dentDepth) : mesh(Layers(dentDepth)), sheetTriangles(mesh), layerVertices(mesh) {
    const int sheetCount = mesh.GetTriangleNum() / 2;
    for (int i = 0; i < sheetCount; ++i) {
      sheetTriangles.Set(i, 0);
      layerTriangles.insert(sheetCount + i);
    }
    for (int i = 0; i < kSheetPoints; ++i) layerVertices.Set(kSheetPoints + i, i);
    for (int i = 0; i < sheetCount; ++i) {
      for (int k = 0; k < 3; ++k) {
        const auto corners = mesh.triangle(i).vertices();
        const MhwVertexP from = corners[k], to = corners[(k + 1) % 3];
        if (!from.EdgeTo(to).IsFree()) continue;
        const auto below = [&](const MhwVertexP& vertex) { return mesh.vertex(vertex.index() + kSheetPoints); };
        walls.push_back(
            {{from.index(), to.index()},
             {mesh.AddTriangle(to, from, below(from)).index(), mesh.AddTriangle(to, below(from), below(to)).index()}});
      }
    }
    mesh.AttachTriangleNormalData();
    for (const MhwTriangleP triangle : mesh.triangles()) triangle.normal();
  }

  static Shape Layers(double dentDepth) {
    Shape layer = Moved(Flipped(Grid(kCells, kCells)), {0, 0, -1});
    layer.points[kSheetPoints / 2].z += dentDepth;
    return Joined(Grid(kCells, kCells), layer);
  }

  /// The sheet is shifted up by 1 meanwhile.
  bool Clean(bool restore) {
    unsigned long triangleSlot = sheetTriangles.slot(), vertexSlot = layerVertices.slot();
    return MhPDQ(mesh).RemoveSelfIntersection(true, restore, 1, -1, &triangleSlot, &vertexSlot, &walls, layerTriangles,
                                              0, 100);
  }

  void AddBall(const Vec3& centre) {
    const Shape ball = Moved(Tilted(Sphere(0.4, 1)), centre);
    std::vector<MhwVertexP> vertices;
    for (const Vec3& point : ball.points) layerVertices.Set(vertices.emplace_back(mesh.AddPoint(point)), 0);
    for (const auto& [a, b, c] : ball.triangles) {
      layerTriangles.insert(mesh.AddTriangle(vertices[a], vertices[b], vertices[c]).index());
    }
  }

  Mesh mesh;
  mhns::TriangleWorkDataManager<int> sheetTriangles;
  mhns::VertexWorkDataManager<int> layerVertices;
  std::set<int> layerTriangles;
  MhPDQ::WallPairs walls;
};

TEST(SelfIntersection, ShiftAndFilterLeavesTheOffsetLayer) {
  Slab slab(0);
  slab.AddBall({1.3, 1.6, -1});
  ASSERT_TRUE(slab.Clean(false));
  const Shape layer = slab.mesh.shape();
  EXPECT_SOUND(layer);
  EXPECT_EQ(TopologyOf(layer).euler(), 1);
  EXPECT_EQ(TopologyOf(layer).freeEdges, 4 * Slab::kCells);
  EXPECT_NEAR(BoundsOf(layer).max.z, -1, 1e-6);
  EXPECT_NEAR(BoundsOf(layer).min.z, -1.4, 0.05);
}

TEST(SelfIntersection, ShiftAndRestoreSparesTheSheetAndRebuildsTheWalls) {
  // The dent reaches through the sheet, but not through the shifted sheet; the ball cuts the foot of a wall.
  Slab slab(1.5);
  const double volume = Volume(slab.mesh.shape());
  slab.AddBall({1.45, 0.03, -1.1});
  ASSERT_TRUE(slab.Clean(true));
  const Shape solid = slab.mesh.shape();
  EXPECT_SOLID(solid);
  EXPECT_EQ(TopologyOf(solid).euler(), 2);
  EXPECT_NEAR(Volume(solid), volume + 0.2, 0.05);
  for (int i = 0; i < Slab::kSheetPoints; ++i) EXPECT_EQ(slab.mesh.vertex(i).point(), Grid(4, 4).points[i]);
  for (int i = 0; i < 2 * Slab::kCells * Slab::kCells; ++i) EXPECT_TRUE(slab.mesh.triangle(i));
}

TEST(SelfIntersection, RefusesWhatItCannotTake) {
  const Shape point = Mapped(Box(), [](const Vec3&) { return Vec3{1, 2, 3}; });
  for (const Shape& shape :
       {Shape{}, point, Grid(2, 2), WithFin(Sphere(), 0), Without(TwoSpheres(2), Near({5, 8.7, 0}, 3))}) {
    Mesh mesh(shape);
    EXPECT_FALSE(RemoveIntersections(mesh));
    EXPECT_EQ(mesh.set.GetWorkDataCount(), 0u);
  }

  Slab slab(0);
  const Shape before = slab.mesh.shape();
  unsigned long triangles = slab.sheetTriangles.slot(), vertices = slab.layerVertices.slot();
  MhPDQ quality(slab.mesh);
  EXPECT_FALSE(quality.RemoveSelfIntersection(true, false, 1, 1, nullptr, &vertices, nullptr, {}, 0, 100));
  EXPECT_FALSE(quality.RemoveSelfIntersection(true, false, 1, 1, &triangles, nullptr, nullptr, {}, 0, 100));
  EXPECT_FALSE(quality.RemoveSelfIntersection(true, true, 1, 1, &triangles, &vertices, nullptr, {}, 0, 100));
  EXPECT_EQ(slab.mesh.shape().points, before.points);
}

TEST(SelfIntersection, RefusesLinesWithMorePointsThanItMayCut) {
  Mesh mesh(TwoSpheres(2));
  const Shape before = mesh.shape();
  {
    const mhns::offset::ScopedMaxLinePoints bound(10);
    EXPECT_FALSE(RemoveIntersections(mesh));
  }
  EXPECT_EQ(mesh.shape().points, before.points);
  EXPECT_EQ(mesh.shape().triangles, before.triangles);
  EXPECT_EQ(mesh.set.GetWorkDataCount(), 0u);

  EXPECT_TRUE(RemoveIntersections(mesh));
  EXPECT_SOLID(mesh.shape());
  EXPECT_EQ(CrossingPairs(mesh.shape()), 0);
}

TEST(SelfIntersection, ACancelAtAnyPollLeavesAClosedMesh) {
  for (long poll = 0;; ++poll) {
    Mesh mesh(TwoSpheres(1));
    const Host host(poll);
    const bool finished = RemoveIntersections(mesh);
    const Topology topology = TopologyOf(mesh.shape());
    EXPECT_TRUE(topology.closed());
    EXPECT_EQ(mesh.GetPointNum(), topology.vertices);
    EXPECT_EQ(mesh.set.GetWorkDataCount(), 0u);
    EXPECT_TRUE(std::ranges::is_sorted(host.percentages()));
    if (!finished) continue;
    EXPECT_GE(poll, 4);
    EXPECT_EQ(topology.shells, 1);
    return;
  }
}

}  // namespace
}  // namespace mhtest
