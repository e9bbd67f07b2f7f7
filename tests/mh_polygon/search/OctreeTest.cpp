#include "mh_polygon/MhOctree.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <numbers>

#include "support/Environment.h"
#include "support/Mesh.h"

namespace {

using namespace mhtest;
using NodeBase = MhOctree::NodeBase;

constexpr double kTolerance = 1e-5;

std::vector<NodeBase*> NodesOf(const MhOctree& tree, bool leavesOnly = true) {
  std::vector<NodeBase*> nodes;
  tree.for_each_node(
      [](const MhOctree&, NodeBase& node, void* data) { static_cast<std::vector<NodeBase*>*>(data)->push_back(&node); },
      leavesOnly, &nodes);
  return nodes;
}

MH_OCTREE_NODE_TYPE TypeAt(const MhOctree& tree, const Vec3& point) {
  return tree.GetNodeFromCoord(point.data(), -1)->GetNodeType();
}

struct Tree : MhOctree {
  Tree(const Mesh& mesh, double halfWidth, double offset = 0, MH_OCTREE_BUILD_WAY way = MH_OCTREE_BUILD_ADAPTIVE)
      : MhOctree(mesh, halfWidth, offset, std::min(kTolerance, 0.01 * halfWidth)) {
    EXPECT_TRUE(AutoSetDepth() && BuildOctree(way, nullptr));
  }
};

Shape SkinOf(const Shape& shape, double halfWidth, double offset = 0) {
  const Mesh mesh(shape);
  Tree tree(mesh, halfWidth, offset);
  EXPECT_TRUE(tree.ClassifyNodeType(0.9, 0.1 * halfWidth));
  tree.CollectPinEdge();
  tbx::TbmTriangleSet skin;
  unsigned long uncertainSlot = 0;
  EXPECT_TRUE(tree.CreateMultiTriangle(skin, &uncertainSlot, 0.9, 0.1 * halfWidth));
  return ShapeOf(skin);
}

Shape TiltedBox(int divisions = 1) { return Turned(Box({10, 8, 6}, divisions), {1, 2, 3}, 0.7); }

TEST(Octree, EveryWayKeepsEachTriangleInJustTheLeavesThatItMeets) {
  const Mesh mesh(Joined(Sphere(4, 1), Box({5, 5, 5})));
  for (const auto way : {MH_OCTREE_BUILD_UNIFORM, MH_OCTREE_BUILD_ADAPTIVE, MH_OCTREE_BUILD_COARSE_OUTSIDE}) {
    const Tree tree(mesh, 0.3, 0, way);
    EXPECT_TRUE(tree.GetMinNodeWidth() > 0.3 && tree.GetMinNodeWidth() <= 0.6);
    for (const NodeBase* leaf : NodesOf(tree)) {
      std::vector<int> meeting;
      for (const MhwTriangleP triangle : mesh.triangles()) {
        if (leaf->IsIntersectingPolygon(triangle)) meeting.push_back(triangle.index());
      }
      ASSERT_EQ(*leaf->AsNode()->GetAllPolygon(), meeting);
      ASSERT_EQ(leaf->GetNodeType() == MH_OCTREE_NODE_FULL, !meeting.empty());
    }
    if (way == MH_OCTREE_BUILD_UNIFORM) {
      EXPECT_EQ(NodesOf(tree).size(), 16u * 16 * 16);
    } else if (way == MH_OCTREE_BUILD_COARSE_OUTSIDE) {
      EXPECT_EQ(TypeAt(tree, {0, -1, -1}), MH_OCTREE_NODE_INSIDE);
      EXPECT_EQ(TypeAt(tree, {-3.9, -3.9, -3.9}), MH_OCTREE_NODE_OUTSIDE);
    }
  }

  Tree simple(mesh, 0.3, 0, MH_OCTREE_BUILD_SIMPLE);
  EXPECT_TRUE(std::ranges::none_of(NodesOf(simple, false), [](NodeBase* node) { return node->AsNode(); }));
  EXPECT_TRUE(simple.ClassifyNodeType(0.9, 0.03));
  EXPECT_EQ(TypeAt(simple, {0, -1, -1}), MH_OCTREE_NODE_INSIDE);
  EXPECT_EQ(TypeAt(simple, {5, 5, 5}), MH_OCTREE_NODE_FULL);
}

TEST(Octree, RefinesAtCreasesButNotOnPlanes) {
  const Mesh sheet(Grid(150, 150));
  EXPECT_TRUE(Tree(sheet, 0.5).root()->IsLeaf());

  const Mesh box(Box({16, 16, 16}, 8));
  const Tree tree(box, 0.1);
  EXPECT_EQ(tree.GetNodeDepth(*tree.GetNodeFromCoord(WCoord3(7, 0, 0), -1)), tree.GetDepth());
  EXPECT_GT(tree.GetNodeFromCoord(WCoord3(7, 7, 0), -1)->halfWidth(), 1);
}

TEST(Octree, RefusesWhatCannotBeBuilt) {
  const Mesh mesh(Sphere()), empty;
  EXPECT_FALSE(MhOctree(empty, 1, 0, kTolerance).AutoSetDepth());
  for (const double halfWidth : {0.0, -1.0, std::nan("")}) {
    EXPECT_FALSE(MhOctree(mesh, halfWidth, 0, kTolerance).AutoSetDepth());
  }
  EXPECT_FALSE(MhOctree(mesh, 1, 0, 1e-13).BuildOctree(MH_OCTREE_BUILD_ADAPTIVE, nullptr));
  EXPECT_FALSE(Tree(mesh, 0.5).BuildOctree(MH_OCTREE_BUILD_ADAPTIVE, nullptr));
  EXPECT_THROW(Tree(mesh, 1e-9), std::bad_alloc);
  const Mesh box(Box({1, 1, 1}));
  EXPECT_THROW(Tree(box, 0.1, 1e5).ClassifyNodeType(0.9, 0.01), std::bad_alloc);

  MhOctree tree(mesh, 0.1, 0, kTolerance);
  const Host host(1);
  EXPECT_FALSE(tree.AutoSetDepth() && tree.BuildOctree(MH_OCTREE_BUILD_ADAPTIVE, nullptr));
  EXPECT_EQ(NodesOf(tree).size(), 8u);
}

TEST(Octree, WalksAndNeighboursAgreeWithTheBoxes) {
  const Mesh mesh(TiltedBox());
  const Tree tree(mesh, 0.6);
  const std::vector<NodeBase*> leaves = NodesOf(tree);
  const auto sharedAxes = [](const std::vector<NodeBase*>& nodes) {
    Box3 common = nodes[0]->box();
    for (const NodeBase* node : nodes) common = {Max(common.min, node->box().min), Min(common.max, node->box().max)};
    const Vec3 extent = common.max - common.min;
    if (std::min({extent.x, extent.y, extent.z}) < -1e-9) return -1;
    return (extent.x > 1e-9) + (extent.y > 1e-9) + (extent.z > 1e-9);
  };

  std::multiset<std::pair<NodeBase*, NodeBase*>> touching, walked, neighbours;
  for (NodeBase* a : leaves) {
    for (NodeBase* b : leaves) {
      long axis = 0;
      bool positive = false;
      a->GetRelativeDirection(*b, &axis, &positive);
      if (positive && sharedAxes({a, b}) == 2) touching.emplace(a, b);
    }
    std::deque<NodeBase*> beyond;
    for (long axis = 0; axis < 3; ++axis) {
      tree.GetNodeNeighborLeafNodes(*a, axis, 1, &beyond, MH_OCTREE_NODE_FULL);
      tree.GetNodeNeighborLeafNodes(*a, axis, 1, &beyond, MH_OCTREE_NODE_EMPTY);
    }
    for (NodeBase* b : beyond) neighbours.emplace(a, b);
  }
  tree.for_each_face([](NodeBase* a, NodeBase* b, void* data) { static_cast<decltype(walked)*>(data)->emplace(a, b); },
                     &walked);
  EXPECT_EQ(walked, touching);
  EXPECT_EQ(neighbours, touching);

  std::vector<std::vector<NodeBase*>> rings;
  tree.for_each_edge(
      [](NodeBase* a, NodeBase* b, NodeBase* c, NodeBase* d, void* data) {
        static_cast<decltype(rings)*>(data)->push_back({a, b, c, d});
      },
      &rings);
  EXPECT_GT(rings.size(), leaves.size());
  for (const auto& ring : rings) {
    ASSERT_EQ(sharedAxes(ring), 1);
    for (int i = 0; i < 4; ++i) ASSERT_GE(sharedAxes({ring[i], ring[(i + 1) % 4]}), 2);
  }
}

TEST(Octree, NodeMeasuresHoldOnEverySide) {
  const MhOctree::Node node(nullptr, Vec3{0.5, 9.5, 0.5}.data(), 0.5);
  EXPECT_TRUE(node.IsIntersectingSegment({0, 10, 0.5}, {10, 0, 0.5}));
  EXPECT_FALSE(node.IsIntersectingSegment({0, 0, 0.5}, {10, 10, 0.5}));
  for (const double x : {3.5, -2.5}) EXPECT_EQ(node.CalcMinMaxDistSq(Vec3{x, 9.5, 0.5}.data()), std::pair(6.25, 12.75));
  EXPECT_DOUBLE_EQ(node.Evaluate(Vec3{0.25, 9.5, 1}.data(), {0, 1, 10, 11, 100, 101, 110, 111}), 31);
}

TEST(Octree, CandidatesHoldTheNearestSurface) {
  const Shape torus = Torus();
  const Mesh mesh(torus);
  const Tree tree(mesh, 0.2);
  Random random;
  for (int i = 0; i < 50; ++i) {
    const Vec3 point = random.InCube(6);
    std::vector<NodeBase*> leaves;
    tree.CollectNearestCandNode(point.data(), leaves);
    Shape near{torus.points, {}};
    for (const NodeBase* leaf : leaves) {
      for (const int triangle : *leaf->AsNode()->GetAllPolygon()) near.triangles.push_back(torus.triangles[triangle]);
    }
    ASSERT_NEAR(DistanceTo(near, point), DistanceTo(torus, point), 1e-9);
  }
}

TEST(Octree, DilatesAndReducesForInterferenceTests) {
  const Mesh mesh(Sphere(5));
  MhOctree tree(mesh, 0, 0, kTolerance);
  const double margin = 5;
  tree.SetDepth(7);
  ASSERT_TRUE(tree.BuildOctree(MH_OCTREE_BUILD_SIMPLE, &margin) && tree.ClassifyNodeType(0.9, 0.01));
  tree.ChangeSpecificNodeTypeFarFromOutsideNode(MH_OCTREE_NODE_INSIDE, MH_OCTREE_NODE_FULL, 0.5);
  EXPECT_EQ(TypeAt(tree, {2.7, 0.1, 0.1}), MH_OCTREE_NODE_FULL);
  EXPECT_EQ(TypeAt(tree, {4.6, 0.1, 0.1}), MH_OCTREE_NODE_INSIDE);

  tree.UpdateNonLeafNodeType();
  tree.DilateFullNodes(2, 3);
  const std::size_t nodeCount = NodesOf(tree).size();
  tree.ReduceNodesForInterferenceTest();
  EXPECT_LT(NodesOf(tree).size(), nodeCount);

  const double axes[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, halfExtents[3] = {0.1, 0.1, 0.1};
  Random random;
  for (int i = 0; i < 100; ++i) {
    const Vec3 direction = random.Direction();
    ASSERT_EQ(TypeAt(tree, random.Uniform(0, 6.4) * direction), MH_OCTREE_NODE_SOLID);
    ASSERT_EQ(TypeAt(tree, 8 * direction), MH_OCTREE_NODE_OUTSIDE);
    ASSERT_FALSE(tree.IsBoxOutsideApprox(axes, (6.4 * direction).data(), halfExtents));
    ASSERT_TRUE(tree.IsBoxOutsideApprox(axes, (9.5 * direction).data(), halfExtents));
  }
}

TEST(Octree, SkinIsClosedAndNearAtAnyScaleAndPlace) {
  const struct {
    const char* name;
    Shape shape;
    double halfWidth, volumeError;
  } cases[] = {
      {"sphere", Sphere(10), 0.5, 0.01},           {"turned inside out", Flipped(Torus()), 0.1, 0.02},
      {"upright box", Box({10, 8, 6}), 0.2, 1e-4}, {"tilted box", TiltedBox(3), 0.2, 0.005},
      {"tiny", Sphere(0.001, 2), 3e-5, 0.02},      {"far away", Moved(Sphere(10), {3e4, -2e4, 1e4}), 0.5, 0.01},
  };
  for (const auto& [name, shape, halfWidth, volumeError] : cases) {
    SCOPED_TRACE(name);
    const Shape skin = SkinOf(shape, halfWidth);
    const Topology topology = TopologyOf(skin);
    EXPECT_TRUE(topology.closed() && topology.oriented()) << topology;
    EXPECT_NEAR(Volume(skin) / std::abs(Volume(shape)), 1, volumeError);
    EXPECT_LT(Distances(skin, shape).max, 2 * std::numbers::sqrt3 * halfWidth);
  }
}

TEST(Octree, OffsetClosesHolesWithoutSwellingTheSkin) {
  const Shape holed = Without(Sphere(10, 4), Near({0, 0, 10}, 2));
  EXPECT_LT(std::abs(Volume(SkinOf(holed, 0.4))), 0.1 * Volume(Sphere(10)));
  const Shape skin = SkinOf(holed, 0.4, 2);
  EXPECT_TRUE(TopologyOf(skin).closed());
  EXPECT_NEAR(Volume(skin) / Volume(Sphere(10, 4)), 1, 0.01);
}

TEST(Octree, SkinIsTheSameForAnyNumberOfThreads) {
  const Shape shape = Without(Joined(Torus(), TiltedBox()), Near({-4, 0, 0}, 0.5));
  const int threads = omp_get_max_threads();
  omp_set_num_threads(1);
  const Shape serial = SkinOf(shape, 0.15, 0.6);
  omp_set_num_threads(5);
  const Shape parallel = SkinOf(shape, 0.15, 0.6);
  omp_set_num_threads(threads);
  EXPECT_TRUE(serial.points == parallel.points && serial.triangles == parallel.triangles);
}

}  // namespace
