#include <gtest/gtest.h>

#include <algorithm>

#include "mh_polygon/MhPDQ.h"
#include "support/Environment.h"
#include "support/Mesh.h"

namespace {

using namespace mhtest;

constexpr double kSmoothCos = 0.95;

Shape Wrapped(const Shape& shape, double halfWidth, double closingDistance = 0, bool decimateFlat = false) {
  Mesh mesh(shape);
  const Shape before = mesh.shape();
  tbx::TbmTriangleSet skin;
  EXPECT_TRUE(MhPDQ(mesh).Wrap(skin, decimateFlat, halfWidth, closingDistance, kSmoothCos));
  EXPECT_TRUE(mesh.shape().points == before.points && mesh.shape().triangles == before.triangles);
  return ShapeOf(skin);
}

Shape Tilted(const Shape& shape) { return Turned(shape, {1, 2, 3}, 0.7); }

TEST(Wrap, KeepsOnlyTheOutsideOfADirtyMesh) {
  const double sphere = Volume(Sphere(10, 4));
  const struct {
    const char* name;
    Shape shape;
    double closingDistance, volume;
  } cases[] = {
      {"overlapping", Joined(Sphere(10, 4), Moved(Sphere(10, 4), {6, 8, 0})), 0, sphere * 27 / 16},
      {"nested and turned over", Joined(Flipped(Sphere(10, 4), Near({0, 0, 10}, 9)), Sphere(5)), 0, sphere},
      {"holed", Without(Sphere(10, 4), Near({0, 0, 10}, 1.5)), 2, sphere},
      {"cracked", Tilted(Without(Box({12, 12, 12}, 12), Near({6.5, 6.5, 12}, 0.5))), 1, 1728},
  };
  for (const auto& [name, shape, closingDistance, volume] : cases) {
    SCOPED_TRACE(name);
    const Shape skin = Wrapped(shape, 0.5, closingDistance);
    const Topology topology = TopologyOf(skin);
    EXPECT_TRUE(topology.solid() && topology.shells == 1 && topology.euler() == 2) << topology;
    EXPECT_NEAR(Volume(skin) / volume, 1, 0.01);
    EXPECT_LT(Distances(skin, shape).max, std::max(closingDistance, 0.5));
  }
}

TEST(Wrap, IsSolidWhateverTheSoup) {
  for (std::uint64_t seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE(seed);
    const Shape crumpled = Noisy(Joined(Torus(), Box({4, 4, 4}, 4)), 0.1 * static_cast<double>(seed), seed);
    EXPECT_SOLID(Wrapped(crumpled, 0.15, seed % 2 == 0 ? 0.3 : 0));
  }
}

TEST(Wrap, KeepsCreasesAndCanThinOutPlanes) {
  const Shape box = Tilted(Box({10, 8, 6}));
  const Shape skin = Wrapped(box, 0.2), thinned = Wrapped(box, 0.2, 0, true);
  EXPECT_LT(thinned.triangles.size(), skin.triangles.size() / 4);
  for (const Shape& result : {skin, thinned}) {
    EXPECT_SOLID(result);
    EXPECT_NEAR(Volume(result), 480, 0.5);
    EXPECT_LT(Distances(box, result).max, 0.05);
  }
}

TEST(Wrap, ReportsProgressAndStopsWhenCancelled) {
  Mesh mesh(Sphere(1, 2));
  const auto wrap = [&](double halfWidth = 0.2, double closingDistance = 0) {
    tbx::TbmTriangleSet skin;
    return MhPDQ(mesh).Wrap(skin, true, halfWidth, closingDistance, kSmoothCos);
  };
  EXPECT_FALSE(wrap(0));
  EXPECT_FALSE(wrap(0.2, -0.1));
  EXPECT_FALSE(MhPDQ(mesh).Wrap(mesh.set, false, 0.2, 0, kSmoothCos));

  long polls = 0;
  {
    const Host host;
    ASSERT_TRUE(wrap());
    EXPECT_TRUE(std::ranges::is_sorted(host.percentages()));
    EXPECT_EQ(host.percentages().back(), 100);
    polls = host.polls();
  }
  for (long poll = 0; poll < polls; poll += 1 + poll / 4) {
    const Host host(poll);
    EXPECT_FALSE(wrap()) << poll;
    // A stage that sees the cancel stops, and so does the wrap at its next poll.
    EXPECT_LE(host.polls(), poll + 2) << poll;
  }
}

TEST(Wrap, RebuildsUncertainVerticesFromTheirSurroundings) {
  const Mesh reference(Sphere(10));
  Mesh mesh(Sphere(10));
  mhns::VertexWorkDataManager<bool> isUncertain(mesh);
  for (const MhwVertexP& vertex : {mesh.vertex(0), mesh.vertex(0).neighbours().front(), mesh.vertex(7)}) {
    vertex.SetPoint(1.1 * vertex.point());
    isUncertain.Set(vertex, true);
  }
  EXPECT_FALSE(MhPDQ(mesh).RepairWrappedMeshByVoxel(reference, mhns::kNoSlot, false, kSmoothCos, 0.1, 0, 0));
  ASSERT_TRUE(MhPDQ(mesh).RepairWrappedMeshByVoxel(reference, isUncertain.slot(), false, kSmoothCos, 0.1, 0, 0));
  EXPECT_SOLID(mesh.shape());
  EXPECT_LT(Distances(mesh.shape(), reference.shape()).max, 1e-3);
}

TEST(SharpenWrappedMesh, RestoresNotchedCreasesAndACutOffCorner) {
  const Mesh reference(Box({8, 8, 8}));
  Mesh mesh(Box({8, 8, 8}, 8));
  const auto vertexAt = [&](const Vec3& point) {
    return *std::ranges::find(mesh.vertices(), point, &MhwVertexP::point);
  };
  for (const auto& [from, to] : {std::pair<Vec3, Vec3>{{0, 0, 3}, {0, 0, 4}}, {{4, 8, 8}, {5, 8, 8}}}) {
    ASSERT_TRUE(mesh.SwapEdgeSimple(vertexAt(from).EdgeTo(vertexAt(to))));
  }
  const MhwVertexP corner = vertexAt({8, 0, 8});
  for (const MhwEdgeP& edge : corner.edges().ToVector()) {
    if (edge.length() > 1.1) mesh.SwapEdgeSimple(edge);
  }
  mesh.AddTriangle(vertexAt({7, 0, 8}), vertexAt({8, 0, 7}), vertexAt({8, 1, 8}));
  mesh.DeleteVertex(corner);
  EXPECT_SOLID(mesh.shape());
  ASSERT_NEAR(Volume(mesh.shape()), 512 - 3.0 / 6, 1e-9);

  EXPECT_FALSE(MhPDQ(mesh).SharpenEdge(1.5, 0.01, &reference));
  ASSERT_TRUE(MhPDQ(mesh).SharpenEdge(kSmoothCos, 0.01, &reference));
  EXPECT_SOLID(mesh.shape());
  EXPECT_NEAR(Volume(mesh.shape()), 512, 1e-6);
}

TEST(Wrap, CancelledAtItsFirstAMiddleOrItsLastPollLeavesTheMeshAndASoundSkin) {
  const Shape sphere = Sphere(1, 2);
  const auto wrap = [](Mesh& mesh, tbx::TbmTriangleSet& skin) {
    return MhPDQ(mesh).Wrap(skin, true, 0.1, 0, kSmoothCos);
  };
  const std::vector<long> polls = PollsToCancelAt([&] {
    Mesh mesh(sphere);
    tbx::TbmTriangleSet skin;
    wrap(mesh, skin);
  });
  ASSERT_EQ(polls.size(), 3u);
  for (const long poll : polls) {
    SCOPED_TRACE(poll);
    Mesh mesh(sphere);
    tbx::TbmTriangleSet skin;
    const Host host(poll);
    EXPECT_FALSE(wrap(mesh, skin));
    EXPECT_EQ(mesh.shape().triangles, sphere.triangles);
    EXPECT_EQ(mesh.set.GetWorkDataCount(), 0u);
    EXPECT_SOUND(ShapeOf(skin));
    // The skin's one slot marks its vertices.
    EXPECT_LE(skin.GetWorkDataCount(), 1u);
  }
}

}  // namespace
