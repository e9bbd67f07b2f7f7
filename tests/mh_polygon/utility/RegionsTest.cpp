#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ranges>
#include <set>

#include "mh_polygon/MhwUtil.h"
#include "mh_polygon/mh_polygon_utility.h"
#include "support/Environment.h"
#include "support/Measures.h"
#include "support/Meshes.h"

namespace mhns {
namespace {

using namespace mhtest;
using Groups = std::vector<std::vector<int>>;

constexpr double kTolerances[2] = {1e-5, 1e-12};

/// Five by five unit cells; cell c holds the triangles 2 c and 2 c + 1.
class Regions : public testing::Test {
 protected:
  template <class Container>
  static Container Cells(const std::vector<int>& cells) {
    Container triangles;
    for (const int cell : cells) {
      for (const int half : {0, 1}) triangles.insert(triangles.end(), 2 * cell + half);
    }
    return triangles;
  }

  tbx::TbmTriangleSet grid = MeshOf(Grid(5, 5));
};

bool IsChain(const std::vector<MhwEdgeP>& loop) {
  for (size_t i = 0; i < loop.size(); ++i) {
    const auto [a, b] = loop[i].vertices();
    const MhwEdgeP& next = loop[(i + 1) % loop.size()];
    if (next.Contains(a) == next.Contains(b)) return false;
  }
  return true;
}

TEST_F(Regions, BoundariesComeAsLoops) {
  const struct {
    std::vector<int> cells;
    long euler;
    std::multiset<double> lengths;
    std::set<int> pinches;
  } cases[] = {{{6, 7, 11, 12}, 1, {8}, {}},
               {{0, 1, 2, 5, 7, 10, 11, 12}, 0, {4, 12}, {}},
               {{6, 12}, 2, {4, 4}, {14}},
               {{0, 1, 2, 5, 7, 10, 11}, 1, {16}, {14}}};
  for (const auto& expected : cases) {
    const auto region = Cells<std::set<int>>(expected.cells);
    long euler = -1, loopCount = -1;
    ASSERT_EQ(g_CalcEulerAndFreeLoopNumOfOneRegion(&grid, region, euler, loopCount), 0);
    EXPECT_EQ(euler, expected.euler);
    EXPECT_EQ(loopCount, std::ssize(expected.lengths));

    std::set<int> pinches;
    std::vector<_MH_EDGE_LOOP> grouped, oriented;
    ASSERT_TRUE(g_CollectSurroundingEdgeLoops2(&grid, region, pinches, grouped));
    EXPECT_EQ(pinches, expected.pinches);
    ASSERT_TRUE(g_CollectSurroundingEdgeLoops(&grid, {region.begin(), region.end()}, oriented));
    std::multiset<double> lengths;
    for (const _MH_EDGE_LOOP& loop : grouped) {
      lengths.insert(loop.length);
      EXPECT_TRUE(IsChain(loop.edges));
    }
    EXPECT_EQ(lengths, expected.lengths);

    // Loops that keep the region on their left enclose its area, holes counting against it.
    double area = 0;
    for (const auto& [edges, length] : oriented) {
      ASSERT_TRUE(IsChain(edges));
      MhwVertexP vertex = edges[0].vertices()[edges[1].Contains(edges[0].vertices()[0])];
      for (const MhwEdgeP& edge : edges) {
        const Vec3 from = std::exchange(vertex, edge.GetAnotherVertex(vertex)).point();
        area += Cross(from, vertex.point()).z / 2;
      }
    }
    EXPECT_EQ(area, expected.cells.size());
  }
}

TEST(ClosedRegion, HasAnEulerNumberButNoLoops) {
  tbx::TbmTriangleSet torus = MeshOf(Torus(3, 1, 8, 6));
  const std::set<int> all(torus.GetBeginTriangle(), torus.GetEndTriangle());
  long euler = -1, loopCount = -1;
  ASSERT_EQ(g_CalcEulerAndFreeLoopNumOfOneRegion(&torus, all, euler, loopCount), 0);
  EXPECT_EQ(std::pair(euler, loopCount), std::pair(0L, 0L));
  std::set<int> pinches;
  std::vector<_MH_EDGE_LOOP> loops;
  std::list<MhSimplex> boundary;
  EXPECT_FALSE(g_CollectSurroundingEdgeLoops2(&torus, all, pinches, loops));
  EXPECT_EQ(g_GetSortedSimplexListOfPartialPolygon(&torus, {all.begin(), all.end()}, boundary), 1);
}

TEST_F(Regions, OnlyADiscHasASortedBoundary) {
  using List = std::vector<unsigned long>;
  std::list<MhSimplex> boundary;
  for (const std::vector<int>& cells : Groups{{6, 12}, {0, 1, 2, 5, 7, 10, 11, 12}, {0, 25}}) {
    EXPECT_EQ(g_GetSortedSimplexListOfPartialPolygon(&grid, Cells<List>(cells), boundary), 1);
  }
  ASSERT_EQ(g_GetSortedSimplexListOfPartialPolygon(&grid, Cells<List>({7, 6}), boundary), 0);
  std::list<MhSimplex> expected;
  for (const auto& [from, to] : {std::pair{7, 8}, {8, 9}, {9, 15}, {15, 14}, {14, 13}, {13, 7}}) {
    expected.insert(expected.end(), {MhwVertexP(&grid, from), MhwEdgeP(&grid, grid.FindEdge(from, to))});
  }
  EXPECT_EQ(boundary, expected);
}

TEST_F(Regions, GroupsFollowTheirKindOfConnection) {
  const std::vector triangles{25, 13, 99, 24, 12, 13};
  Groups groups;
  g_GroupingTriangles(&grid, triangles, groups);
  EXPECT_EQ(groups, (Groups{{12, 13}, {24, 25}}));
  g_GroupingPolygon(&grid, triangles, groups);
  EXPECT_EQ(groups, (Groups{{12, 13}, {24, 25}, {99}}));
  g_GroupingVertices(&grid, {0, 7, 3, 4, -1, 35}, groups);
  EXPECT_EQ(groups, (Groups{{3, 4}, {0, 7}, {35}}));

  std::set<int> allButOne(grid.GetBeginTriangle(), grid.GetEndTriangle());
  allButOne.erase(12);
  g_GroupingTrianglesRefferingCutTri(&grid, {0, 24, 48}, allButOne, groups);
  EXPECT_EQ(groups, (Groups{{0, 12, 24}, {48}}));
  // Rings given beforehand stand for the mesh's; a triangle beyond them asks the mesh.
  std::vector<std::vector<long long>> rings(25);
  for (const int triangle : {0, 24}) ASSERT_TRUE(grid.GetNeighborTriangleN(triangle, rings[triangle], 1));
  groups.clear();
  g_GroupingTrianglesRefferingCutTri(&grid, {0, 24, 48}, allButOne, groups, &rings);
  EXPECT_EQ(groups, (Groups{{0, 12, 24}, {48}}));
  rings[24] = {};
  g_GroupingTrianglesRefferingCutTri(&grid, {0, 24, 48}, allButOne, groups, &rings);
  EXPECT_EQ(groups, (Groups{{0, 12}, {24}, {48}}));

  const std::set cellRim{grid.FindEdge(7, 8), grid.FindEdge(8, 14), grid.FindEdge(14, 13), grid.FindEdge(13, 7)};
  g_GroupingTriangles2(&grid, cellRim, groups);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[groups[0].size() > 2], (std::vector{12, 13}));

  EXPECT_TRUE(g_IsConnectedPolygon(&grid));
  for (const int triangle : Cells<std::vector<int>>({1, 5})) grid.RemoveTriangle(triangle);
  EXPECT_FALSE(g_IsConnectedPolygon(&grid));
}

TEST_F(Regions, VertexSetsGrowUpToBarriers) {
  std::vector<int> vertices;
  const std::set<int> wall{2, 8, 14, 13, 12};
  EXPECT_EQ(g_ExpandVertexSetFromSeed(&grid, {0}, {}, wall, vertices, 3), 1);
  EXPECT_EQ(g_ExpandVertexSetFromSeed(&grid, {0}, {}, wall, vertices, 4), 0);
  EXPECT_EQ(g_ExpandVertexSetFromSeed(&grid, {5}, {grid.FindEdge(4, 5), grid.FindEdge(5, 11)}, {}, vertices, 0), 0);
  EXPECT_EQ(vertices, (std::vector{0, 1, 6, 7, 5}));
}

TEST_F(Regions, TriangleSetsGrowOneRingBeyondTheRadius) {
  const auto grown = [&](double radius, const std::set<int>& excluded, bool avoidFreeEdges) {
    std::set<int> triangles;
    g_CollectSurroundingTriangles(&grid, 24, {2, 2, 0}, radius, triangles, excluded, avoidFreeEdges);
    return triangles.size();
  };
  EXPECT_EQ(grown(0, {}, false), 1u);
  EXPECT_EQ(grown(0.5, {}, false), 12u);
  EXPECT_EQ(grown(99, {0, 1}, false), 48u);
  EXPECT_EQ(grown(99, {}, true), 30u);  // Two more are fenced in by boundary triangles.
}

TEST_F(Regions, CollectsByPlaneAndByCorner) {
  std::set<int> triangles{-1};
  g_CollectCrossingTri(kTolerances, &grid, Vec3{0, 1, 0}.data(), Vec3{0, 1, 0}.data(), triangles);
  EXPECT_EQ(triangles, Cells<std::set<int>>({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  g_CollectTrianglesFromVertex(&grid, {35, 99}, triangles);
  EXPECT_EQ(triangles.size(), 22u);

  std::vector<long> vertices{9}, edges;
  g_CollectVertexAndEdge<long>(&grid, {1, 0, 1, -4}, vertices, edges);
  EXPECT_EQ(vertices, (std::vector<long>{9, 0, 1, 6, 7}));
  EXPECT_EQ(edges.size(), 5u);
}

TEST(CollectVertexAndEdge, GivesTheSameForTheWholeMeshInAnyForm) {
  // Twelve by twelve cells, enough that the marks are set on several threads. The corner cell is removed, with its
  // corner point and three edges, and a point without triangles is added: neither may be listed.
  tbx::TbmTriangleSet mesh = MeshOf(Grid(12, 12));
  ASSERT_TRUE(mesh.RemoveTriangle(0) && mesh.RemoveTriangle(1));
  const float loose[3] = {20, 20, 0};
  tbx::TbmIndex unused = -1;
  ASSERT_TRUE(mesh.AddVertex(loose, &unused));

  const std::vector<long> live(mesh.Triangles().begin(), mesh.Triangles().end());
  std::vector<long> scrambled(live.rbegin(), live.rend());  // With a dead index and a repeat too.
  scrambled.insert(scrambled.begin() + 7, {0, live[40], 9999});
  std::vector<long> firstVertices, firstEdges;
  for (const std::vector<long>& triangles : {live, scrambled}) {
    std::vector<long> vertices{-7}, edges{-7};  // What the lists held before stays in front.
    g_CollectVertexAndEdge(&mesh, triangles, vertices, edges);
    if (firstVertices.empty()) {
      firstVertices = vertices;
      firstEdges = edges;
    }
    EXPECT_EQ(vertices, firstVertices);
    EXPECT_EQ(edges, firstEdges);
    ASSERT_EQ(vertices.size(), 1 + 13 * 13 - 1u);
    ASSERT_EQ(edges.size(), 1 + 2 * 12 * 13 + 12 * 12 - 3u);
    EXPECT_EQ(vertices.front(), -7);
    EXPECT_EQ(edges.front(), -7);
    EXPECT_TRUE(std::ranges::is_sorted(vertices) && std::ranges::adjacent_find(vertices) == vertices.end());
    EXPECT_TRUE(std::ranges::is_sorted(edges) && std::ranges::adjacent_find(edges) == edges.end());
    EXPECT_EQ(std::ranges::count(vertices, unused), 0);
    for (const long edge : edges | std::views::drop(1)) EXPECT_FALSE(mesh.TrianglesOfEdge(edge).empty());
  }
}

TEST(SharesIndex, AnswersAlikeWhateverTheSizesAndTheirOrder) {
  // The thousand even numbers against small sets: the small one is looked up in the large, in either place, and two
  // sets of like size are walked together. The shared index sits at either end of the large set, or in its middle.
  std::set<int> evens;
  for (int i = 0; i < 2000; i += 2) evens.insert(i);
  const struct {
    std::set<int> other;
    bool shares;
  } cases[] = {
      {{}, false},          {{1, 3, 1999}, false}, {{-5, 0}, true},          {{1, 1000}, true},
      {{1998, 2001}, true}, {{-3, 2003}, false},   {{1, 3, 5, 7, 9}, false}, {{1997, 1998, 1999}, true},
  };
  for (const auto& [other, shares] : cases) {
    EXPECT_EQ(SharesIndex(evens, other), shares) << other.size();
    EXPECT_EQ(SharesIndex(other, evens), shares) << other.size();
  }
  std::set<int> odds;
  for (int i = 1; i < 2000; i += 2) odds.insert(i);
  EXPECT_FALSE(SharesIndex(evens, odds));
  odds.insert(1000);
  EXPECT_TRUE(SharesIndex(odds, evens));
}

TEST_F(Regions, APartialMeshKeepsWindingAndUnusedPoints) {
  tbx::TbmTriangleSet* part = nullptr;
  std::map<int, int> triangleMap, vertexMap;
  EXPECT_EQ(g_CreatePartialMultiTriangle2(&grid, {13, 12}, {7, 8, 14}, &part, triangleMap, vertexMap), 1);
  EXPECT_TRUE(!part && vertexMap.empty());

  ASSERT_EQ(g_CreatePartialMultiTriangle2(&grid, {13, 12}, {14, 30, 7, 8, 13}, &part, triangleMap, vertexMap), 0);
  const std::unique_ptr<tbx::TbmTriangleSet> owner(part);
  EXPECT_TRUE(part->IsVertexNotUsed(vertexMap.at(30)));
  for (const int triangle : {12, 13}) {
    EXPECT_EQ(MhwTriangleP(part, triangleMap.at(triangle)).points(), MhwTriangleP(&grid, triangle).points());
  }
}

TEST(Subdivision, KeepsTheSolidOrChangesNothing) {
  tbx::TbmTriangleSet box = MeshOf(Box({3, 3, 3}));
  std::vector<int> centroids;
  std::map<int, std::vector<int>> replacements;
  EXPECT_EQ(g_SubdivideTriangles(&box, {0, 12}, centroids, replacements), 1);
  EXPECT_EQ(g_SubdivideTriangles(&box, {0, 0}, centroids, replacements), 1);
  ASSERT_EQ(g_SubdivideTriangles(&box, {5, 4}, centroids, replacements), 0);
  EXPECT_EQ(centroids, (std::vector{8, 9}));
  EXPECT_EQ(replacements.at(4), (std::vector{15, 16, 17}));
  EXPECT_SOLID(ShapeOf(box));
  EXPECT_DOUBLE_EQ(Volume(ShapeOf(box)), 27);
}

TEST(TriangleData, ListsVerticesEdgesAndTriangles) {
  tbx::TbmTriangleSet mesh = MeshOf({{{0, 0, 0}, {1.5, 0, 0}, {0, 2, 0}}, {{0, 1, 2}}});
  const ScratchFolder folder;
  g_WriteTriData((folder / "data.txt").c_str(), &mesh, {0});
  EXPECT_EQ(ReadFile(folder / "data.txt"),
            "v 0  0.000000, 0.000000, 0.000000\nv 1  1.500000, 0.000000, 0.000000\nv 2  0.000000, 2.000000, 0.000000\n"
            "e 0  0, 1\ne 1  1, 2\ne 2  2, 0\nt 0  0, 1, 2\n");
}

TEST(Noise, IsFoundByHeightAndByKinks) {
  const auto noiseOf = [](const Shape& shape, double maxHeight) {
    tbx::TbmTriangleSet mesh = MeshOf(shape);
    std::set<int> noise;
    g_DetectNoise(kTolerances, maxHeight, &mesh, {}, noise);
    return noise;
  };
  Shape bumpy = Grid(8, 8);
  bumpy.points[40].z = 0.1;
  EXPECT_TRUE(noiseOf(bumpy, 0.2).empty());
  EXPECT_TRUE(noiseOf(bumpy, 0.09).contains(40));

  // All but the vertex in the middle of each face lie on or next to an edge of the box.
  const Shape box = Box({4, 4, 4}, 4);
  EXPECT_EQ(noiseOf(box, 100).size(), box.points.size() - 6);
}

}  // namespace
}  // namespace mhns
