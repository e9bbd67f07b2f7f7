#include <gtest/gtest.h>

#include <algorithm>
#include <numbers>

#include "mh_polygon/partition/Fields.h"

namespace {

using namespace mhtest;
using Complex = MhwPartition::MorseComplex;
using Minimum = MhwPartition::MCNodeMin;
using Maximum = MhwPartition::MCNodeMax;
using Saddle = MhwPartition::MCNodeSaddle;
using Path = MhwPartition::MCPath;

template <class Kind>
int Count(const Complex& complex) {
  return static_cast<int>(complex.CollectNodes<Kind>().size());
}

/// Every path is an unbroken chain from a saddle to an extremum of its direction, and both know it.
void ExpectSound(const Field& field, const Complex& complex, bool isMonotone) {
  EXPECT_EQ(Count<MhwPartition::MCNodeJoint>(complex), 0);
  std::size_t listed = 0, paths = 0;
  for (const MhwPartition::MCNode* node : complex.GetNodeList()) listed += node->GetPathList().size();
  for (const Saddle* saddle : complex.CollectNodes<Saddle>()) {
    const MhwVertexP start = field.mesh.vertex(saddle->GetVertexIndex());
    ASSERT_LE(saddle->GetPathList().size(), 4u);
    ASSERT_TRUE(start.OnBoundary() || saddle->GetPathList().size() == 4);
    bool previousAscends = saddle->GetPathList().back()->IsAscend();
    for (const Path* path : saddle->GetPathList()) {
      ++paths;
      ASSERT_TRUE(start.OnBoundary() || std::exchange(previousAscends, path->IsAscend()) != path->IsAscend());
      ASSERT_EQ(path->GetFirstNode(), saddle);
      MhwVertexP at = start;
      for (const int edge : path->GetEdgeArray()) {
        const MhwVertexP next = field.mesh.edge(edge).GetAnotherVertex(at);
        ASSERT_TRUE(next.IsValid());
        ASSERT_TRUE(!isMonotone || (field.values.Get(next) > field.values.Get(at)) == path->IsAscend());
        at = next;
      }
      const MhwPartition::MCNode* end = path->GetLastNode();
      ASSERT_TRUE(path->IsAscend() ? !!dynamic_cast<const Maximum*>(end) : !!dynamic_cast<const Minimum*>(end));
      ASSERT_EQ(end->GetVertexIndex(), at.index());
      ASSERT_EQ(std::ranges::count(end->GetPathList(), path), 1);
    }
  }
  EXPECT_EQ(listed, 2 * paths);
}

/// Vertex 0 with the value 0, amid a ring of the given values.
struct Wheel : Field {
  Wheel(const std::vector<double>& ring, bool isClosed)
      : Field(ShapeOf(static_cast<int>(ring.size()), isClosed),
              [&, next = -1](const Vec3&) mutable { return ++next == 0 ? 0 : ring[next - 1]; }) {}

  static Shape ShapeOf(int spokes, bool isClosed) {
    Shape shape{{{0, 0, 0}}, {}};
    for (int k = 0; k < spokes; ++k) {
      const double angle = 2 * std::numbers::pi * k / spokes;
      shape.points.push_back({std::cos(angle), std::sin(angle), 0});
      if (isClosed || k + 1 < spokes) shape.triangles.push_back({0, k + 1, (k + 1) % spokes + 1});
    }
    return shape;
  }
};

TEST(Wedges, GiveTheTypeOfAVertex) {
  const struct {
    std::vector<double> ring;
    bool isClosed;
    MhwPartition::VTX_TYPE type;
    std::size_t wedges;
  } cases[] = {
      {{1, 2, 0, 1}, true, MhwPartition::VTX_MINIMUM, 1},         {{-1, NAN, -3}, true, MhwPartition::VTX_MAXIMUM, 1},
      {{1, 3, -1, 2}, true, MhwPartition::VTX_REGULAR, 2},        {{1, 3, -1, 2}, false, MhwPartition::VTX_SADDLE, 3},
      {{1, -1, 1, -1}, true, MhwPartition::VTX_SADDLE, 4},        {{0, 0, 0}, true, MhwPartition::VTX_FLAT, 0},
      {{1, -1, 1, -1, 1, -1}, true, MhwPartition::VTX_SADDLE, 6},
  };
  for (const auto& [ring, isClosed, type, count] : cases) {
    Wheel wheel(ring, isClosed);
    std::list<MhwPartition::Wedge> wedges;
    EXPECT_EQ(Complex(wheel.mesh).GetWedgeListAroundVertex(wheel.mesh.vertex(0), wheel.slot(), wedges), type);
    EXPECT_EQ(wedges.size(), count);
    for (const MhwPartition::Wedge& wedge : wedges) {
      for (const auto& [rise, edge] : wedge.elements) {
        EXPECT_EQ(rise > 0, wedge.isUpper);
        EXPECT_LE(std::abs(rise), std::abs(wedge.elements[wedge.extremeIndex].first));
      }
    }
  }
}

TEST(MorseComplex, SplitsJoinsAndCopiesPaths) {
  Mesh mesh(Grid(3, 1));
  Complex complex(mesh);
  Path* path = complex.CreatePath(true);
  for (int vertex = 0; vertex < 3; ++vertex) {
    ASSERT_TRUE(complex.AttachVertexInfo(vertex));
    path->AddEdge(mesh.vertex(vertex).EdgeTo(mesh.vertex(vertex + 1)).index());
  }
  EXPECT_FALSE(complex.AttachVertexInfo(0));
  EXPECT_FALSE(complex.GetVertexInfo(3));
  const std::vector<int> edges = path->GetEdgeArray();
  path->SetFirstNode(complex.CreateNodeSaddle(0));
  path->SetLastNode(complex.CreateNodeMax(3));
  path->GetLastNode()->AddPath(path);

  MhwPartition::MCNodeJoint* joint = nullptr;
  Path *rest = nullptr, *back = nullptr;
  for (const int vertex : {0, 3, 5}) EXPECT_FALSE(complex.SplitPath(vertex, path, joint, rest));
  ASSERT_TRUE(complex.SplitPath(1, path, joint, rest));
  EXPECT_EQ(joint->GetPathList(), (std::list{path, rest}));
  EXPECT_EQ(complex.GetVertexInfo(2)->path, rest);

  ASSERT_TRUE(complex.DuplicatePath(rest, true, back));
  EXPECT_EQ(back->GetEdgeArray(), (std::vector{edges[2], edges[1]}));
  EXPECT_FALSE(complex.ConnectPath(rest, back));
  ASSERT_TRUE(complex.ConnectPath(path, rest));
  EXPECT_EQ(path->GetEdgeArray(), edges);
  EXPECT_EQ(path->GetLastNode()->GetPathList(), (std::list{path, back}));
  complex.DeleteAllInvalidPath();
  EXPECT_EQ(complex.GetPathList(), (std::list{path, back}));
  EXPECT_FALSE(complex.DeleteAllNodeJoint());
  EXPECT_EQ(complex.GetNodeList().size(), 2u);
}

TEST(MorseComplex, OfATiltedTorusHasFourCriticalPoints) {
  Field height(Turned(Torus(), {1, 0.3, 0.1}, 1.1), [](const Vec3& p) { return p.z; });
  Complex complex(height.mesh);
  ASSERT_TRUE(height.partition.CreateMorseComplex(height.slot(), complex));
  ASSERT_TRUE(height.partition.SimplifyMorseComplex(height.slot(), complex, 0.05, height.noCurvatures));
  ExpectSound(height, complex, false);
  EXPECT_EQ(Count<Minimum>(complex), 1);
  EXPECT_EQ(Count<Saddle>(complex), 2);
  EXPECT_EQ(Count<Maximum>(complex), 1);
}

TEST(MorseComplex, OfNoiseKeepsTheEulerNumberDownToTheLastPair) {
  for (const Shape& shape : {Sphere(), Torus(), Joined(Torus(), Moved(Torus(), {0, 0, 9})), Grid(25, 25)}) {
    const Topology topology = TopologyOf(shape);
    for (std::uint64_t seed = 1; seed <= 5; ++seed) {
      Field noise(shape, WhiteNoise(seed));
      Complex complex(noise.mesh);
      ASSERT_TRUE(noise.partition.CreateMorseComplex(noise.slot(), complex));
      ExpectSound(noise, complex, true);
      const auto euler = [&] { return Count<Minimum>(complex) - Count<Saddle>(complex) + Count<Maximum>(complex); };
      const int before = euler();
      EXPECT_TRUE(!topology.closed() || before == topology.euler());

      ASSERT_TRUE(noise.partition.SimplifyMorseComplex(noise.slot(), complex, 0.5, noise.noCurvatures));
      ExpectSound(noise, complex, false);
      EXPECT_TRUE(!topology.closed() || euler() == before);
      ASSERT_TRUE(noise.partition.SimplifyMorseComplex(noise.slot(), complex, 1, noise.noCurvatures));
      ExpectSound(noise, complex, false);
      EXPECT_TRUE(!topology.closed() || Count<Saddle>(complex) == 2 * topology.shells - topology.euler());
    }
  }
}

TEST(MorseComplex, PairsThePassWithTheShallowerBasinAndCancelsAtItsDepth) {
  Field field(Sphere(1, 4), TwoBasins);
  Complex complex(field.mesh);
  ASSERT_TRUE(field.partition.CreateMorseComplex(field.slot(), complex));
  ASSERT_TRUE(field.partition.SimplifyMorseComplex(field.slot(), complex, 0.1, field.noCurvatures));
  ASSERT_EQ(complex.GetNodeList().size(), 4u);

  Complex::NodeValues nodes;
  for (auto* node : complex.GetNodeList()) nodes.emplace_back(field.values.Get(node->GetVertexIndex()), node);
  std::ranges::sort(nodes);
  Complex::Pairs pairs;
  ASSERT_TRUE(complex.MakeSaddleMinMaxPair(&field.mesh.set, nodes, true, field.slot(), pairs));
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_EQ(pairs[0].second.second, nodes[1].second);
  const float depth = nodes[2].first - nodes[1].first;
  EXPECT_EQ(pairs[0].first, depth);

  std::swap(nodes[1], nodes[2]);
  EXPECT_FALSE(complex.MakeSaddleMinMaxPair(&field.mesh.set, nodes, true, field.slot(), pairs));

  ASSERT_TRUE(field.partition.SimplifyMorseComplex(field.slot(), complex, 0.999 * depth, field.noCurvatures));
  EXPECT_EQ(Count<Saddle>(complex), 1);
  ASSERT_TRUE(field.partition.SimplifyMorseComplex(field.slot(), complex, depth, field.noCurvatures));
  EXPECT_EQ(Count<Saddle>(complex), 0);
}

TEST(MorseComplex, RefusesToPairABorderSaddleBeforeOneOfItsMinima) {
  Wheel wheel({-1, 1, -2}, false);
  Complex complex(wheel.mesh);
  ASSERT_TRUE(wheel.partition.CreateMorseComplex(wheel.slot(), complex));
  Saddle* saddle = complex.CollectNodes<Saddle>().at(0);
  const Complex::NodeValues nodes{{-1, saddle->GetPathList().front()->GetLastNode()}, {0, saddle}};
  Complex::Pairs pairs;
  EXPECT_FALSE(complex.MakeSaddleMinMaxPair(&wheel.mesh.set, nodes, true, wheel.slot(), pairs));
}

}  // namespace
