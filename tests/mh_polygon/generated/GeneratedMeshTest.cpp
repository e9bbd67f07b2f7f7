#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "foundation/TbmPointCloud.h"
#include "mh_polygon/MhPDQ.h"
#include "mh_polygon/generated/UmbrellaLoops.h"
#include "support/Environment.h"
#include "support/Mesh.h"

struct MhGeneratedMeshSteps {
  static bool DefineBoundary(MhPDQ& quality, tbx::TbmPointCloud* cloud) { return quality.DefineBoundary(cloud); }
  static bool ExpandBeyondBoundary(MhPDQ& quality, unsigned long radiusSlot) {
    return quality.ExpandBeyondBoundary(radiusSlot);
  }
};

namespace {

using namespace mhtest;
using mhns::generated::EdgeLoop;

/// The neighbours of a point in the winding of its triangles.
std::vector<int> RingOf(const Shape& shape, int centre) {
  std::map<int, int> next;
  for (const auto& triangle : shape.triangles) {
    for (int k = 0; k < 3; ++k) {
      if (triangle[k] == centre) next[triangle[(k + 1) % 3]] = triangle[(k + 2) % 3];
    }
  }
  std::vector<int> ring{next.begin()->first};
  while (next.at(ring.back()) != ring.front()) ring.push_back(next.at(ring.back()));
  return ring;
}

/// A second, coarser fan over every other neighbour of the points, as a triangulation of balls leaves them.
Shape WithCoarseFans(Shape shape, const std::vector<int>& centres) {
  for (const int centre : centres) {
    const std::vector<int> ring = RingOf(shape, centre);
    for (std::size_t i = 0; i + 1 < ring.size(); i += 2) {
      shape.triangles.push_back({centre, ring[i], ring[(i + 2) % ring.size()]});
    }
  }
  return shape;
}

/// Points of the sphere far apart from each other that have six neighbours.
std::vector<int> SpreadHexagonalPoints(const Shape& sphere, double spacing) {
  std::vector<int> chosen;
  for (int point = 0; point < static_cast<int>(sphere.points.size()); ++point) {
    if (RingOf(sphere, point).size() != 6) continue;
    const bool farFromOthers = std::ranges::all_of(
        chosen, [&](int other) { return Distance(sphere.points[point], sphere.points[other]) > spacing; });
    if (farFromOthers) chosen.push_back(point);
  }
  return chosen;
}

tbx::TbmPointCloud CloudOn(const std::function<Vec3(Random&)>& sample, int count) {
  tbx::TbmPointCloud cloud;
  Random random(7);
  for (int i = 0; i < count; ++i) {
    float point[3];
    sample(random).CopyTo(point);
    cloud.AddPoint(point);
  }
  return cloud;
}

TEST(UmbrellaLoops, AreTheRimOfAnInnerVertexAndNoneOnTheBorder) {
  Mesh mesh(Grid(4, 4));
  std::vector<EdgeLoop> loops;
  ASSERT_TRUE(mhns::generated::CollectUmbrellaLoops(mesh.vertex(2 * 5 + 2), loops));
  ASSERT_EQ(loops.size(), 1u);
  std::set<MhwVertexP> rim;
  for (const MhwEdgeP& edge : loops.front()) {
    EXPECT_FALSE(edge.Contains(mesh.vertex(12)));
    for (const MhwVertexP& end : edge.vertices()) rim.insert(end);
  }
  EXPECT_EQ(rim.size(), loops.front().size());
  EXPECT_EQ(rim.size(), static_cast<std::size_t>(mesh.vertex(12).valence()));

  ASSERT_TRUE(mhns::generated::CollectUmbrellaLoops(mesh.vertex(2), loops));
  EXPECT_TRUE(loops.empty());
}

TEST(UmbrellaLoops, IncludeTheSumsOfCyclesThatShareARun) {
  const Shape sphere = Sphere(10, 2);
  const int centre = SpreadHexagonalPoints(sphere, 100).front();
  Mesh mesh(WithCoarseFans(sphere, {centre}));
  std::vector<EdgeLoop> loops;
  ASSERT_TRUE(mhns::generated::CollectUmbrellaLoops(mesh.vertex(centre), loops));
  // The hexagon of the rim with a triangle of chords over every other neighbour: three ears, the chords, and the ways
  // round that take one, two or all three ears in place of their chords.
  std::multiset<std::size_t> sizes;
  for (const EdgeLoop& loop : loops) sizes.insert(loop.size());
  EXPECT_EQ(sizes, (std::multiset<std::size_t>{3, 3, 3, 3, 4, 4, 4, 5, 5, 5, 6}));
}

TEST(UmbrellaLoops, AreNotSoughtAmongTooManyIndependentCycles) {
  // A disc of 24 triangles round point 0, with chords over every other rim point as further triangles.
  for (const int chords : {3, 21}) {
    Shape disc;
    disc.points.push_back({0, 0, 0});
    for (int i = 0; i < 24; ++i) disc.points.push_back({std::cos(i * M_PI / 12), std::sin(i * M_PI / 12), 0});
    for (int i = 0; i < 24; ++i) disc.triangles.push_back({0, 1 + i, 1 + (i + 1) % 24});
    for (int i = 0; i < chords; ++i) disc.triangles.push_back({0, 1 + i, 1 + (i + 2) % 24});
    Mesh mesh(disc);
    std::vector<EdgeLoop> loops;
    ASSERT_TRUE(mhns::generated::CollectUmbrellaLoops(mesh.vertex(0), loops));
    EXPECT_EQ(loops.empty(), chords > mhns::generated::kMaxIndependentCycles) << chords;
  }
}

TEST(UmbrellaLoops, CombineOnlyIntoOneSimpleLoop) {
  Mesh mesh(Grid(3, 1));
  const auto edge = [&](int a, int b) { return mesh.vertex(a).EdgeTo(mesh.vertex(b)); };
  // The two squares of cells 0 and 1 share a side; those of cells 0 and 2 share nothing.
  const EdgeLoop left{edge(0, 1), edge(1, 5), edge(5, 4), edge(4, 0)};
  const EdgeLoop middle{edge(1, 2), edge(2, 6), edge(6, 5), edge(5, 1)};
  const EdgeLoop right{edge(2, 3), edge(3, 7), edge(7, 6), edge(6, 2)};
  EdgeLoop combined;
  ASSERT_TRUE(mhns::generated::CombineEdgeLoops(left, middle, combined));
  EXPECT_EQ(combined.size(), 6u);
  ASSERT_TRUE(mhns::generated::CombineEdgeLoops(left, right, combined));
  EXPECT_TRUE(combined.empty());
  EXPECT_FALSE(mhns::generated::CombineEdgeLoops(left, {edge(0, 1)}, combined));
}

TEST(RemoveRedunduntTriangles, LeavesAManifoldMeshAlone) {
  Mesh mesh(Sphere(10, 2));
  ASSERT_TRUE(MhPDQ(mesh).RemoveRedunduntTriangles(0, 100, false, 0));
  EXPECT_EQ(mesh.shape().triangles, Sphere(10, 2).triangles);
}

TEST(RemoveRedunduntTriangles, KeepsTheFlattestFanOfEachVertex) {
  const Shape sphere = Sphere(10, 3);
  const std::vector<int> centres = SpreadHexagonalPoints(sphere, 4);
  ASSERT_GT(centres.size(), 10u);
  Mesh mesh(WithCoarseFans(sphere, centres));
  ASSERT_FALSE(TopologyOf(mesh.shape()).manifold());

  ASSERT_TRUE(MhPDQ(mesh).RemoveRedunduntTriangles(0, 100, false, 0));
  EXPECT_SOLID(mesh.shape());
  EXPECT_EQ(mesh.GetTriangleNum(), static_cast<int>(sphere.triangles.size()));
  EXPECT_NEAR(Volume(mesh.shape()), Volume(sphere), 1e-3);
}

TEST(RemoveRedunduntTriangles, RestoresAVertexThatLosesItsLastTriangle) {
  for (const bool restore : {false, true}) {
    Shape shape = Sphere(10, 2);
    const int centre = SpreadHexagonalPoints(shape, 100).front();
    shape.points.push_back(1.5 * shape.points[centre]);
    shape.triangles.push_back({centre, RingOf(shape, centre).front(), static_cast<int>(shape.points.size()) - 1});
    Mesh mesh(shape);
    mhns::VertexWorkDataManager<float> radii(mesh);
    for (const MhwVertexP vertex : mesh.vertices()) radii.Set(vertex, static_cast<float>(vertex.index()));
    const int before = mesh.GetPointNum();

    ASSERT_TRUE(MhPDQ(mesh).RemoveRedunduntTriangles(0, 100, restore, radii.slot()));
    EXPECT_SOLID(mesh.shape());
    EXPECT_EQ(mesh.GetPointNum(), restore ? before : before - 1);
    if (!restore) continue;
    const MhwVertexP lone =
        *std::ranges::find_if(mesh.vertices(), [](const MhwVertexP& v) { return v.valence() == 0; });
    EXPECT_LT(Distance(lone.point(), shape.points.back()), 1e-5);
    EXPECT_EQ(radii.Get(lone), static_cast<float>(before - 1));
  }
}

/// A plate of 10 by 10 with four notches of one cell along its lower border.
Shape NotchedPlate() {
  return Without(Grid(10, 10), [](const Vec3& centroid) {
    return centroid.y < 1 && centroid.x < 9 && static_cast<int>(centroid.x) % 2 == 1;
  });
}

TEST(DefineBoundary, ClosesTheNotchesIntoWhichTheCloudReaches) {
  struct Case {
    double cloudFrom;  ///< The lowest y of the cloud.
    double area;
  };
  for (const Case& test : {Case{0.0, 100.0}, Case{1.0, 96.0}}) {
    Mesh mesh(NotchedPlate());
    tbx::TbmPointCloud cloud = CloudOn(
        [&](Random& random) {
          return Vec3{random.Uniform(0, 10), random.Uniform(test.cloudFrom, 10), 0};
        },
        20000);
    MhPDQ quality(mesh);
    quality.DoCheck(MhPDQ::MH_CAT_FREE_EDGE, false);
    ASSERT_TRUE(MhGeneratedMeshSteps::DefineBoundary(quality, &cloud));
    EXPECT_SOUND(mesh.shape());
    EXPECT_NEAR(Area(mesh.shape()), test.area, 1e-9) << test.cloudFrom;
    EXPECT_FALSE(MhGeneratedMeshSteps::DefineBoundary(quality, nullptr));
  }
}

TEST(DefineBoundary, ClosesNarrowFlatNotchesWithoutTheCloud) {
  // Every other cell along the border has lost its lower triangle, which leaves a corner of 45 degrees.
  Mesh mesh(Without(Grid(10, 2), [](const Vec3& centroid) {
    return centroid.y < 0.5 && centroid.x < 9 && static_cast<int>(centroid.x) % 2 == 1;
  }));
  tbx::TbmPointCloud farAway = CloudOn([](Random& random) { return Vec3{random.Uniform(), 50, 0}; }, 10);
  MhPDQ quality(mesh);
  quality.DoCheck(MhPDQ::MH_CAT_FREE_EDGE, false);
  ASSERT_TRUE(MhGeneratedMeshSteps::DefineBoundary(quality, &farAway));
  EXPECT_SOUND(mesh.shape());
  EXPECT_NEAR(Area(mesh.shape()), 20, 1e-9);
}

TEST(DefineBoundary, FillsASmallLoopWhoseCornersItCannotClose) {
  // A hole of one cell inside a plate: its corners are right angles, and the cloud lies elsewhere.
  Mesh mesh(Without(Grid(5, 5), Near({2.5, 2.5, 0}, 0.6)));
  tbx::TbmPointCloud farAway = CloudOn([](Random& random) { return Vec3{random.Uniform(), 50, 0}; }, 10);
  MhPDQ quality(mesh);
  quality.DoCheck(MhPDQ::MH_CAT_FREE_EDGE, false);
  ASSERT_EQ(quality.errors<MhErrorFreeEdge>().size(), 2u);
  ASSERT_TRUE(MhGeneratedMeshSteps::DefineBoundary(quality, &farAway));
  EXPECT_SOUND(mesh.shape());
  EXPECT_EQ(TopologyOf(mesh.shape()).freeEdges, 20);
  EXPECT_NEAR(Area(mesh.shape()), 25, 1e-9);
}

TEST(DefineBoundary, LeavesAScrapOpenRatherThanLayingItsCopyOnIt) {
  // Beside the plate with its hole lie a lone triangle and a lone quad, which the cloud does not reach.
  Shape triangle = Grid(1, 1);
  triangle.triangles.pop_back();
  const Shape shape = Joined(Joined(Without(Grid(5, 5), Near({2.5, 2.5, 0}, 0.6)), Moved(triangle, {10, 0, 0})),
                             Moved(Grid(1, 1), {20, 0, 0}));
  Mesh mesh(shape);
  tbx::TbmPointCloud farAway = CloudOn([](Random& random) { return Vec3{random.Uniform(), 50, 0}; }, 10);
  MhPDQ quality(mesh);
  quality.DoCheck(MhPDQ::MH_CAT_FREE_EDGE, false);
  ASSERT_EQ(quality.errors<MhErrorFreeEdge>().size(), 4u);
  ASSERT_TRUE(MhGeneratedMeshSteps::DefineBoundary(quality, &farAway));
  const Topology topology = TopologyOf(mesh.shape());
  EXPECT_TRUE(topology.sound());
  EXPECT_EQ(topology.shells, 3);
  EXPECT_EQ(topology.freeEdges, 20 + 3 + 4);
  EXPECT_NEAR(Area(mesh.shape()), 25 + 0.5 + 1, 1e-9);
}

/// Gives every vertex the same radius in a new slot.
mhns::VertexWorkDataManager<float> Radii(Mesh& mesh, float radius) {
  mhns::VertexWorkDataManager<float> radii(mesh);
  for (const MhwVertexP vertex : mesh.vertices()) radii.Set(vertex, radius);
  return radii;
}

TEST(ExpandBeyondBoundary, ReachesLonePointsWithinTheBalls) {
  Shape shape = Grid(4, 4);
  for (int i = 0; i <= 4; ++i) shape.points.push_back({double(i), -1, 0});
  shape.points.push_back({2, -3, 0});  // Beyond every ball.
  Mesh mesh(shape);
  const mhns::VertexWorkDataManager<float> radii = Radii(mesh, 0.75f);
  MhPDQ quality(mesh);
  ASSERT_TRUE(MhGeneratedMeshSteps::ExpandBeyondBoundary(quality, radii.slot()));
  EXPECT_SOUND(mesh.shape());
  // Each lone point within reach gains triangles, which cover most of the strip and overlap nothing.
  EXPECT_EQ(std::ranges::count_if(mesh.vertices(), [](const MhwVertexP& v) { return v.valence() == 0; }), 1);
  EXPECT_GE(Area(mesh.shape()), 18);
  EXPECT_LE(Area(mesh.shape()), 20 + 1e-9);
}

TEST(ExpandBeyondBoundary, JoinsPartsAndTurnsOverTheSmallerOne) {
  // A plate, and beside it across a gap of one a narrower strip that faces the other way.
  const Shape strip = Flipped(Moved(Grid(1, 4), {5, 0, 0}));
  Mesh mesh(Joined(Grid(4, 4), strip));
  const mhns::VertexWorkDataManager<float> radii = Radii(mesh, 0.75f);
  MhPDQ quality(mesh);
  ASSERT_TRUE(MhGeneratedMeshSteps::ExpandBeyondBoundary(quality, radii.slot()));
  const Topology topology = TopologyOf(mesh.shape());
  EXPECT_TRUE(topology.sound()) << topology;
  EXPECT_EQ(topology.shells, 1) << topology;
  // The strip, the plate, and some of the gap between them, which the growth closes in places only.
  EXPECT_GT(Area(mesh.shape()), 20 + 1);
  EXPECT_LE(Area(mesh.shape()), 24 + 1e-9);
  for (const MhwTriangleP triangle : mesh.triangles()) EXPECT_GT(triangle.ComputedNormal().z, 0.99);
}

TEST(ExpandBeyondBoundary, LeavesAClosedMeshAlone) {
  Mesh mesh(Sphere(10, 1));
  const mhns::VertexWorkDataManager<float> radii = Radii(mesh, 5.0f);
  MhPDQ quality(mesh);
  ASSERT_TRUE(MhGeneratedMeshSteps::ExpandBeyondBoundary(quality, radii.slot()));
  EXPECT_EQ(mesh.shape().triangles, Sphere(10, 1).triangles);
}

TEST(RepairGeneratedMesh, MakesARaggedTriangulationOfACloudSolid) {
  const Shape sphere = Sphere(10, 3);
  Shape generated = WithCoarseFans(sphere, SpreadHexagonalPoints(sphere, 4));
  generated = WithDuplicate(WithFin(generated, 100), 300);
  generated = Noisy(generated, 0.05);
  ASSERT_FALSE(TopologyOf(generated).manifold());
  tbx::TbmPointCloud cloud = CloudOn([](Random& random) { return 10 * random.Direction(); }, 20000);

  struct Case {
    tbx::TbmPointCloud* cloud;
    bool restore;
  };
  for (const Case& test : {Case{&cloud, false}, Case{nullptr, false}, Case{&cloud, true}}) {
    Mesh copy(generated);
    mhns::VertexWorkDataManager<float> radii = Radii(copy, 0.5f);
    const int points = copy.GetPointNum();
    MhPDQ quality(copy);
    ASSERT_TRUE(quality.RepairGeneratedMesh(test.cloud, 99, 10.0, 41, 100, test.restore, radii.slot()));
    EXPECT_SOLID(copy.shape());
    EXPECT_NEAR(Volume(copy.shape()), Volume(sphere), 0.01 * Volume(sphere));
    EXPECT_EQ(quality.settings().complexEdgeRepairType, MhPDQ::COMPLEX_EDGE_REPAIR_TYPE::MH_RT_CUT_AND_STITCH);
    EXPECT_EQ(quality.settings().sharpEdgeAngle, 10.0);
    // With restoring, the points of deleted triangles stay, with their radii; hole filling may add some.
    if (test.restore) {
      EXPECT_GE(copy.GetPointNum(), points);
      EXPECT_GT(std::ranges::count_if(copy.vertices(), [](const MhwVertexP& v) { return v.valence() == 0; }), 0);
      for (const MhwVertexP vertex : copy.vertices()) {
        if (vertex.valence() == 0) {
          EXPECT_EQ(radii.Get(vertex), 0.5f);
        }
      }
    }
  }
}

TEST(RepairGeneratedMesh, StopsAtAnyPollWithWholeTrianglesAndNoSlot) {
  const Shape sphere = Sphere(10, 3);
  const Shape generated = WithDuplicate(WithFin(WithCoarseFans(sphere, SpreadHexagonalPoints(sphere, 4)), 100), 300);
  tbx::TbmPointCloud cloud = CloudOn([](Random& random) { return 10 * random.Direction(); }, 20000);
  const auto removeRedundant = [](MhPDQ& quality) { return quality.RemoveRedunduntTriangles(0, 100, false, 0); };
  const auto repair = [&](MhPDQ& quality) { return quality.RepairGeneratedMesh(&cloud, 99, 10.0, 41, 100, false, 0); };
  const auto pollsToCancelAt = [&](const std::function<bool(MhPDQ&)>& run) {
    return PollsToCancelAt([&] {
      Mesh mesh(generated);
      MhPDQ quality(mesh);
      ASSERT_TRUE(run(quality));
      // The check of the border leaves triangle normal data, which goes with the wrapper.
      EXPECT_EQ(mesh.set.GetWorkDataCount(), 0u);
    });
  };
  const auto expectStopped = [&](const std::function<bool(MhPDQ&)>& run, long poll) {
    SCOPED_TRACE(poll);
    Mesh mesh(generated);
    MhPDQ quality(mesh);
    const Host host(poll);
    EXPECT_FALSE(run(quality));
    EXPECT_EQ(yx_GetCancelStatus(), YX_CANCEL_ACKNOWLEDGED);
    // A repair that sees the request stops, and so does the caller at its next poll.
    EXPECT_LE(host.polls(), poll + 2) << "went on after the cancel";
    const Shape after = mesh.shape();
    const Topology topology = TopologyOf(after);
    EXPECT_EQ(topology.vertices, static_cast<int>(after.points.size())) << "a vertex without triangles";
    EXPECT_EQ(mesh.set.GetWorkDataCount(), 0u);
  };

  const std::vector<long> redundantPolls = pollsToCancelAt(removeRedundant);
  ASSERT_EQ(redundantPolls.size(), 3u);
  for (const long poll : redundantPolls) expectStopped(removeRedundant, poll);

  // The first and the middle poll fall in the removal of redundant triangles, the others in the repairs after it.
  std::vector<long> repairPolls = pollsToCancelAt(repair);
  ASSERT_EQ(repairPolls.size(), 3u);
  const long lastPoll = repairPolls.back();
  for (long poll = redundantPolls.back() + 1; poll < lastPoll; ++poll) repairPolls.push_back(poll);
  for (const long poll : repairPolls) expectStopped(repair, poll);
}

TEST(RepairGeneratedMesh, ClosesNotchesOfTheBorderOnlyWhereTheCloudGoesOn) {
  // The upper half of a sphere, with a border as ragged as its triangles.
  const Shape dome = Without(Sphere(10, 3), [](const Vec3& centroid) { return centroid.z < 0; });
  for (const bool wholeSphere : {false, true}) {
    tbx::TbmPointCloud cloud = CloudOn(
        [&](Random& random) {
          const Vec3 direction = random.Direction();
          return 10 * Vec3{direction.x, direction.y, wholeSphere ? direction.z : std::abs(direction.z)};
        },
        20000);
    Mesh mesh(dome);
    const auto borderLength = [&] {
      double length = 0;
      for (const MhwEdgeP edge : mesh.edges()) length += edge.IsFree() ? edge.length() : 0;
      return length;
    };
    const double before = borderLength();

    ASSERT_TRUE(MhPDQ(mesh).RepairGeneratedMesh(&cloud, 99, 10.0, 41, 100, false, 0));
    const Topology topology = TopologyOf(mesh.shape());
    EXPECT_TRUE(topology.sound()) << topology;
    EXPECT_GT(topology.freeEdges, 0);
    if (wholeSphere) {
      EXPECT_LT(borderLength(), before);
    } else {
      EXPECT_EQ(borderLength(), before);
    }
  }
}

}  // namespace
