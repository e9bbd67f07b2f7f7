#include <gtest/gtest.h>

#include <algorithm>

#include "mh_polygon/MhOctreeForFreeEdge.h"
#include "mh_util/MhDistance.h"
#include "support/Environment.h"
#include "support/Mesh.h"

namespace mhtest {
namespace {

using Groups = std::vector<std::vector<MhwEdgeP>>;

TEST(OctreeForFreeEdge, EdgesWithinTheToleranceShareAGroup) {
  constexpr double kTolerance = 0.3;
  Random random;
  Shape scattered;
  for (int first = 0; first < 900; first += 3) {
    const Vec3 centre = random.InCube(6);
    for (int corner = 0; corner < 3; ++corner) scattered.points.push_back(centre + random.InCube(1));
    scattered.triangles.push_back({first, first + 1, first + 2});
  }
  Mesh mesh(scattered);
  MhOctreeForFreeEdge octree(mesh, kTolerance);
  ASSERT_TRUE(octree.BuildAdaptiveOctree(0.5, 10));
  Groups groups;
  octree.GetFreeEdgeInAllNode(groups);

  std::set<std::pair<MhwEdgeP, MhwEdgeP>> together;
  for (const std::vector<MhwEdgeP>& group : groups) {
    EXPECT_LT(group.size(), 40u);
    for (const MhwEdgeP& a : group) {
      for (const MhwEdgeP& b : group) together.emplace(a, b);
    }
  }
  for (const MhwEdgeP a : mesh.edges()) {
    for (const MhwEdgeP b : mesh.edges()) {
      Vec3 nearest[2];
      const double gap =
          mhns::g_MhCalcDistanceBetweenTwoSegments(a.points().data(), b.points().data(), nearest, nullptr);
      ASSERT_TRUE(gap > kTolerance || together.contains({a, b}));
    }
  }
}

TEST(OctreeForFreeEdge, SplitsAtTheLimitAndRefusesBadSizes) {
  Mesh mesh(Grid(8, 8));
  const auto groupCount = [&](double tolerance, double cellSize, int nodeLimit) {
    MhOctreeForFreeEdge octree(mesh, tolerance);
    Groups groups;
    if (octree.BuildAdaptiveOctree(cellSize, nodeLimit)) octree.GetFreeEdgeInAllNode(groups);
    return groups.size();
  };
  EXPECT_EQ(groupCount(0.1, 1, 32), 8u);
  EXPECT_EQ(groupCount(0.1, 1, 33), 1u);
  EXPECT_EQ(groupCount(0.1, 1, -1), 1u);
  EXPECT_EQ(groupCount(0.1, 5, 1), 1u);
  EXPECT_EQ(groupCount(0, 1, 32), 0u);
  EXPECT_EQ(groupCount(0.1, 0, 32), 0u);
  const Host cancels(0);
  EXPECT_EQ(groupCount(0.1, 1, 32), 0u);
}

}  // namespace
}  // namespace mhtest
