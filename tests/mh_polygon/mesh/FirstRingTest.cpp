#include "SmallShapes.h"
#include "mh_polygon/MhSimplex.h"

namespace {

using namespace mhtest;

/// Whether vertices and edges alternate, each edge joining its neighbours in the ring.
bool IsChain(const std::vector<MhSimplex>& ring) {
  for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
    const auto [vertex, edge] = ring[i].IsVertex() ? std::pair(ring[i], ring[i + 1]) : std::pair(ring[i + 1], ring[i]);
    if (!vertex.IsVertex() || !edge.IsEdge() || !edge.GetEdge().Contains(vertex.GetVertex())) return false;
  }
  return true;
}

TEST(FirstRings, RunCounterClockwiseRoundTheirSimplex) {
  Mesh grid(Grid(2, 2));
  struct Case {
    const char* name;
    MhSimplex simplex;
    Vec3 inside;
    std::size_t size;
  };
  const auto ringSizeAt = [&](int vertex) { return 2u * grid.vertex(vertex).valence(); };
  const Case cases[] = {
      {"inner vertex", grid.vertex(4), {1, 1, 0}, ringSizeAt(4)},
      {"boundary vertex", grid.vertex(1), {1, 0, 0}, ringSizeAt(1) - 1},
      {"inner edge", EdgeBetween(grid, 1, 4), {1, 0.5, 0}, 8},
      {"free edge", EdgeBetween(grid, 0, 1), {0.5, 0.01, 0}, 5},
      {"triangle", grid.triangle(3), grid.triangle(3).centre(), 6},
  };
  for (const auto& [name, simplex, inside, size] : cases) {
    SCOPED_TRACE(name);
    std::vector<std::vector<MhSimplex>> rings;
    ASSERT_EQ(simplex.GetSortedFirstRing(&grid.set, rings), 0);
    ASSERT_EQ(rings.size(), 1u);
    EXPECT_EQ(rings[0].size(), size);
    EXPECT_TRUE(IsChain(rings[0]));

    std::vector<Vec3> spokes;
    for (const MhSimplex& member : rings[0]) {
      if (member.IsVertex()) spokes.push_back(member.GetVertex().point() - inside);
    }
    for (std::size_t i = 0; i + 1 < spokes.size(); ++i) EXPECT_GT(Cross(spokes[i], spokes[i + 1]).z, 0);
  }
}

TEST(FirstRings, APinchedVertexHasOneForEachFan) {
  Mesh pinched(WithPinchedTetrahedron(Grid(2, 2), 4, {0, 0, 1}));
  std::vector<std::vector<MhSimplex>> rings;
  ASSERT_EQ(pinched.vertex(4).GetSortedFirstRing(&pinched.set, rings), 0);
  ASSERT_EQ(rings.size(), 2u);
  EXPECT_EQ(rings[0].size(), 6u);
  EXPECT_TRUE(IsChain(rings[0]) && IsChain(rings[1]));
}

}  // namespace
