#include <gtest/gtest.h>

#include <algorithm>
#include <numbers>

#include "mh_polygon/MhPDQ.h"
#include "mh_polygon/offset/SelfIntersection.h"
#include "support/Environment.h"
#include "support/Mesh.h"

namespace {

using namespace mhtest;
using std::numbers::pi;

constexpr auto kRounded = MhPDQ::MH_OFFSET_TRIANGLE_NORMAL;
constexpr auto kByVertices = MhPDQ::MH_OFFSET_VERTEX_NORMAL;

/// No face stays parallel to a coordinate plane.
Shape Oblique(const Shape& shape) { return Turned(shape, {1, 2, 3}, 0.4); }

/// A closed block of 10 x 10 x 10 with a V-shaped groove, 3 deep, along its top.
Shape GroovedBlock() {
  return Mapped(Box({10, 10, 10}, 4), [](const Vec3& p) {
    return Vec3{p.x, p.y, p.z * (0.7 + 0.06 * std::abs(p.x - 5))};
  });
}

/// Splits the first side of the first triangle at its middle, and fills the slit with a triangle without area.
Shape WithNeedle(Shape shape) {
  const auto [u, v, w] = shape.triangles[0];
  const int middle = static_cast<int>(shape.points.size());
  shape.points.push_back(Midpoint(shape.points[u], shape.points[v]));
  shape.triangles[0] = {u, middle, w};
  shape.triangles.insert(shape.triangles.end(), {{middle, v, w}, {u, v, middle}});
  return shape;
}

/// Empty when the offset fails.
Shape OffsetOf(const Shape& shape, MhPDQ::MH_OFFSET_WAY way, double distance, bool solid = false, double step = 0.05) {
  Mesh mesh(shape);
  tbx::TbmTriangleSet out;
  MhPDQ(mesh).ConstructOffsetSurfaceWithMultipleShells(out, way, distance, step, solid, nullptr, nullptr);
  EXPECT_EQ(mesh.set.GetWorkDataCount(), 0u);
  return ShapeOf(out);
}

TEST(Offset, GivesSolidsOfTheKnownVolume) {
  const Shape cube = Oblique(Box({10, 10, 10}));
  const Shape hollow = Joined(Sphere(10), Flipped(Sphere(5)));
  const struct {
    const char* name;
    Shape result;
    double volume;
  } cases[] = {
      {"rounded cube", OffsetOf(cube, kRounded, 1), 1600 + 30 * pi + 4 * pi / 3},
      {"shrunken cube", OffsetOf(cube, kRounded, -1), 512},
      {"rounded cube with a needle", OffsetOf(WithNeedle(cube), kRounded, 1), 1600 + 30 * pi + 4 * pi / 3},
      {"shrunken cube with a needle", OffsetOf(WithNeedle(cube), kRounded, -1), 512},
      {"hollow ball", OffsetOf(hollow, kRounded, 1, true, 0.3), Volume(Sphere(11)) - Volume(Sphere(4))},
      {"hollow ball by vertices", OffsetOf(hollow, kByVertices, 1), Volume(Sphere(11)) - Volume(Sphere(4))},
      {"sheet", OffsetOf(Oblique(Grid(10, 10)), kRounded, 1, true), 100},
      {"sheet downwards", OffsetOf(Oblique(Grid(10, 10)), kRounded, -1, true), 100},
      {"sheet by vertices", OffsetOf(Grid(10, 10), kByVertices, 1, true), 100},
      {"sheet downwards by vertices", OffsetOf(Grid(10, 10), kByVertices, -1, true), 100},
  };
  for (const auto& [name, result, volume] : cases) {
    SCOPED_TRACE(name);
    EXPECT_SOLID(result);
    EXPECT_NEAR(Volume(result), volume, 0.005 * volume);
  }
}

TEST(Offset, KeepsItsDistanceInAGroove) {
  const Shape block = Oblique(GroovedBlock());
  const Shape result = OffsetOf(block, kRounded, 1, false, 0.1);
  EXPECT_SOLID(result);
  EXPECT_NEAR(Distances(result, block).min, 1, 0.05);
  EXPECT_NEAR(Distances(result, block).max, 1, 0.01);
}

TEST(Offset, FailsWhenItsLayerCrossesItselfInMorePointsThanACutMayTake) {
  const Shape block = Oblique(GroovedBlock());
  const mhns::offset::ScopedMaxLinePoints bound(10);
  EXPECT_TRUE(OffsetOf(block, kRounded, 1, false, 0.1).triangles.empty());
}

TEST(Offset, OfASheetIsASheetThatFacesTheSameWay) {
  const Shape dome = Without(Sphere(5), [](const Vec3& centroid) { return centroid.z < 2; });
  const Shape result = OffsetOf(dome, kRounded, 1, false, 0.3);
  EXPECT_SOUND(result);
  EXPECT_NEAR(Volume(result) / Volume(dome), 1.2 * 1.2 * 1.2, 0.05);
}

/// An open tube with a waist at z = 6, whose crease is a closed line.
Shape WaistedTube() {
  return Mapped(Cylinder(1, 12, 48, 4, false), [](const Vec3& p) {
    const double radius = 10 + std::abs(p.z - 6);
    return Vec3{radius * p.x, radius * p.y, p.z};
  });
}

TEST(Offset, ByVerticesGivesAConcaveCreaseAMarginAndKeepsLabels) {
  Mesh mesh(WaistedTube()), out;
  mhns::TriangleLabels labels(mesh);
  for (const MhwTriangleP triangle : mesh.triangles()) labels.Set(triangle, triangle.centre().z > 6);
  unsigned long slot = mhns::kNoSlot;
  ASSERT_TRUE(
      MhPDQ(mesh).ConstructOffsetSurfaceWithMultipleShells(out.set, kByVertices, 0.5, 0, false, &labels, &slot));

  EXPECT_SOUND(out.shape());
  EXPECT_EQ(TopologyOf(out.shape()).freeEdges, 96);
  EXPECT_EQ(out.GetPointNum(), mesh.GetPointNum() + 4 * 48);
  EXPECT_EQ(CrossingPairs(out.shape()), 0);
  const mhns::TriangleLabels carried(out, slot);
  for (const MhwTriangleP triangle : out.triangles()) EXPECT_EQ(carried.Find(triangle), triangle.centre().z > 6);
}

TEST(Offset, ByVerticesNeedsTheLabelOfEveryTriangleAtACrease) {
  // At this distance no edge from the crease is long enough to take a margin, so the triangles there all stay.
  constexpr double kDistance = 5;
  for (const bool labelsAll : {true, false}) {
    SCOPED_TRACE(labelsAll);
    Mesh mesh(WaistedTube());
    const long points = mesh.GetPointNum();
    mhns::TriangleLabels labels(mesh);
    bool isLeftOut = labelsAll;
    for (const MhwTriangleP triangle : mesh.triangles()) {
      const bool atCrease = std::ranges::any_of(
          triangle.vertices(), [](const MhwVertexP& corner) { return std::abs(corner.point().z - 6) < 1e-9; });
      if (atCrease && !isLeftOut) {
        isLeftOut = true;
      } else {
        labels.Set(triangle, 1);
      }
    }
    unsigned long slot = labels.slot();
    EXPECT_EQ(MhPDQ(mesh).ConstructOffsetSurface(kByVertices, kDistance, 0, &slot, 0, 100, false, false), labelsAll);
    EXPECT_EQ(mesh.GetPointNum(), points);
  }
}

TEST(Offset, ByVerticesFindsItsOwnNormals) {
  // No call has prepared the normals; they must still be those of the sphere before anything moved.
  Mesh mesh(Sphere(10));
  ASSERT_TRUE(MhPDQ(mesh).ConstructOffsetSurface(kByVertices, 1, 0, nullptr, 0, 100, false, false));
  EXPECT_SOLID(mesh.shape());
  EXPECT_EQ(mesh.GetPointNum(), Mesh(Sphere(10)).GetPointNum());
  for (const MhwVertexP vertex : mesh.vertices()) EXPECT_NEAR(Length(vertex.point()), 11, 1e-4);
}

TEST(Offset, RoundedLeavesItsOwnTrianglesUnlabelled) {
  Mesh mesh(Oblique(Box({10, 10, 10}))), out;
  mhns::TriangleLabels labels(mesh);
  for (const MhwTriangleP triangle : mesh.triangles()) labels.Set(triangle, 7);
  unsigned long slot = mhns::kNoSlot;
  ASSERT_TRUE(MhPDQ(mesh).ConstructOffsetSurfaceWithMultipleShells(out.set, kRounded, 1, 0.2, false, &labels, &slot));
  EXPECT_SOLID(out.shape());
  EXPECT_NEAR(Volume(out.shape()), 1600 + 30 * pi + 4 * pi / 3, 0.01 * 1700);
  const mhns::TriangleLabels carried(out, slot);
  for (const MhwTriangleP triangle : out.triangles()) EXPECT_FALSE(carried.Find(triangle).has_value());
}

TEST(Offset, KeepsShellsApartThatMeetAtAVertex) {
  const Shape result = OffsetOf(WithPinchedTetrahedron(Box(), 0, {-1, -1, -1}), kByVertices, 0.01);
  EXPECT_SOLID(result);
  EXPECT_EQ(TopologyOf(result).shells, 2);
}

TEST(Offset, FailsWithoutAResult) {
  EXPECT_TRUE(OffsetOf(Box(), kRounded, std::nan("")).triangles.empty());
  EXPECT_TRUE(OffsetOf(Box(), kRounded, 1, false, 1e-9).triangles.empty());
  EXPECT_TRUE(OffsetOf(WithFin(Box(), 0), kRounded, 1).triangles.empty());
  const Host host(2);
  EXPECT_TRUE(OffsetOf(Sphere(), kRounded, 1).triangles.empty());
}

struct CancelledOffset {
  const char* name;
  Shape shape;
  MhPDQ::MH_OFFSET_WAY way;
  bool solid;
};

/// The offsets of closed and open shells that the tests of cancelling stop.
std::vector<CancelledOffset> CancelledOffsets() {
  return {{"rounded", Sphere(), kRounded, false},
          {"by vertices", Sphere(), kByVertices, false},
          {"thickened sheet", Grid(4, 4), kByVertices, true},
          {"rounded thickened sheet", Grid(4, 4), kRounded, true}};
}

TEST(Offset, CancelledAtItsFirstAMiddleOrItsLastPollLeavesBothMeshesAsTheyWere) {
  for (const auto& [name, shape, way, solid] : CancelledOffsets()) {
    SCOPED_TRACE(name);
    const auto offset = [&](Mesh& mesh, tbx::TbmTriangleSet& out) {
      return MhPDQ(mesh).ConstructOffsetSurfaceWithMultipleShells(out, way, 1, 0.2, solid, nullptr, nullptr);
    };
    const std::vector<long> polls = PollsToCancelAt([&] {
      Mesh mesh(shape);
      tbx::TbmTriangleSet out;
      ASSERT_TRUE(offset(mesh, out));
    });
    ASSERT_EQ(polls.size(), 3u);
    for (const long poll : polls) {
      SCOPED_TRACE(poll);
      Mesh mesh(shape);
      tbx::TbmTriangleSet out;
      const Host host(poll);
      EXPECT_FALSE(offset(mesh, out));
      EXPECT_EQ(yx_GetCancelStatus(), YX_CANCEL_ACKNOWLEDGED);
      EXPECT_LE(host.polls(), poll + 2) << "went on after the cancel";
      EXPECT_EQ(mesh.shape().points, Mesh(shape).shape().points);
      EXPECT_EQ(mesh.shape().triangles, shape.triangles);
      EXPECT_EQ(mesh.set.GetWorkDataCount(), 0u);
      EXPECT_EQ(out.GetValidTriangleCount(), 0);
      EXPECT_EQ(AttachmentsOf(out), Attachments{});
    }
  }
}

TEST(Offset, InPlaceCancelledAtItsFirstAMiddleOrItsLastPollKeepsNoSlot) {
  for (const auto& [name, shape, way, solid] : CancelledOffsets()) {
    SCOPED_TRACE(name);
    const auto offset = [&](Mesh& mesh) {
      return MhPDQ(mesh).ConstructOffsetSurface(way, 1, 0.2, nullptr, 0, 100, solid, solid);
    };
    Attachments left;
    const std::vector<long> polls = PollsToCancelAt([&] {
      Mesh mesh(shape);
      ASSERT_TRUE(offset(mesh));
      left = AttachmentsOf(mesh.set);
    });
    ASSERT_EQ(polls.size(), 3u);
    // Only normal data, which goes with the wrapper.
    EXPECT_EQ(left.slots, 0u);
    for (const long poll : polls) {
      SCOPED_TRACE(poll);
      Mesh mesh(shape);
      const Host host(poll);
      EXPECT_FALSE(offset(mesh));
      EXPECT_EQ(yx_GetCancelStatus(), YX_CANCEL_ACKNOWLEDGED);
      EXPECT_LE(host.polls(), poll + 2) << "went on after the cancel";
      // The mesh is half done: a thickening may leave copies of vertices that have no triangles yet.
      EXPECT_SOUND(mesh.shape());
      EXPECT_EQ(AttachmentsOf(mesh.set), left);
    }
  }
}

}  // namespace
