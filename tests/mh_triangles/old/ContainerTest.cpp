#include "LegacyMesh.h"
#include "support/Environment.h"

using namespace mhtest;

namespace {

TEST(LegacyContainer, SharesEdgesAndKeepsThemAfterDeletion) {
  LegacyMesh mesh(Grid(1, 1));
  EXPECT_EQ(mesh.GetEdgeNum(), 5u);
  EXPECT_EQ(mesh.GetHalfEdgeNum(), 6u);

  MhTriangle* first = *mesh.t_begin();
  mesh.ReserveDeleteTriangle(first);
  EXPECT_EQ(first->GetId(), 0u);
  EXPECT_EQ(mesh.GetTriangleNum(), 1u);
  EXPECT_EQ(mesh.GetEdgeNum(), 5u);
  EXPECT_EQ(FreeEdgeCount(mesh), 3u);

  mesh.Clear();
  EXPECT_EQ(mesh.GetMinUnusedTriangleId(), 1u);
  EXPECT_EQ(mesh.GetPseudoVolume(), 0.0);
}

TEST(LegacyContainer, LogsBadArgumentsAndCarriesOn) {
  const CapturedLog log;
  LegacyMesh mesh(Grid(1, 1));
  EXPECT_EQ(mesh.AddTriangle({mesh.vertices()[0], nullptr, mesh.vertices()[1]}), nullptr);
  EXPECT_EQ((*mesh.t_begin())->GetVertexP(3), nullptr);
  mesh.DeleteTriangle(nullptr);
  EXPECT_EQ(mesh.GetTriangleNum(), 2u);
  EXPECT_EQ(log.lines().size(), 3u);
  EXPECT_TRUE(log.Contains("MH_ASSERT"));
}

TEST(LegacyContainer, CollapseKeepsTheSurfaceClosedForLaterEdits) {
  for (const long side : {0, 1}) {
    LegacyMesh mesh(Sphere(1, 1));
    MhEdge* edge = mesh.edges()[7];
    const MhVertex* kept = side == 1 ? edge->GetEndVertex() : edge->GetStartVertex();
    const MhVertex* merged = edge->OtherEnd(kept);
    mesh.CollapseEdge(edge, side);
    EXPECT_TRUE(merged->edges().empty());

    for (MhTriangle* triangle : g_TrianglesAround(kept)) mesh.Tripartition(triangle, nullptr);
    EXPECT_SOLID(ShapeOf(mesh.triangles()));
    EXPECT_EQ(TopologyOf(ShapeOf(mesh.triangles())).euler(), 2);
    EXPECT_EQ(FreeEdgeCount(mesh), 0u);
  }
}

TEST(LegacyContainer, WalksTheFanOfAVertex) {
  const LegacyMesh mesh(Grid(2, 2));
  std::vector<MhEdge*> fan;
  for (const MhVertex* vertex : mesh.vertices()) {
    vertex->CollectEdgeAroundVertexInConnectedOrder(fan);
    ASSERT_TRUE(std::ranges::is_permutation(fan, vertex->edges()));
    EXPECT_EQ(fan.front()->IsFree() && fan.back()->IsFree(), vertex->IsOnBoundary());
    for (std::size_t i = 1; i < fan.size(); ++i) {
      EXPECT_TRUE(fan[i]->OtherEnd(vertex)->IsJoinedTo(fan[i - 1]->OtherEnd(vertex)));
    }
  }
}

TEST(LegacyContainer, FanWalkEndsAtANonManifoldEdge) {
  const LegacyMesh mesh(WithFin(Sphere(1, 0), 0));
  std::vector<MhEdge*> fan;
  for (const MhVertex* vertex : mesh.vertices()) {
    vertex->CollectEdgeAroundVertexInConnectedOrder(fan);
    EXPECT_LE(fan.size(), vertex->edges().size());
  }
}

TEST(LegacyContainer, FindLoopFailsWhereItStraysIntoAnotherLoop) {
  // Two triangles that touch at vertex 0, where the edges of the first are always met first.
  const LegacyMesh mesh({{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}}, {{0, 1, 2}, {0, 3, 4}}});
  std::vector<MhEdge*> edges;
  std::vector<MhVertex*> vertices;
  std::vector<MhTriangle*> triangles;
  EXPECT_TRUE(mesh.FindLoop(mesh.edge(1, 2), edges, vertices, triangles));
  EXPECT_EQ(vertices, (std::vector{mesh.vertices()[1], mesh.vertices()[2], mesh.vertices()[0]}));
  EXPECT_EQ(triangles, std::vector(3, *mesh.t_begin()));
  EXPECT_FALSE(mesh.FindLoop(mesh.edge(3, 4), edges, vertices, triangles));
}

TEST(LegacyContainer, ConnectedTrianglesStayInTheirShellAndLimit) {
  const LegacyMesh mesh(Joined(Box(), Sphere(1, 0)));
  std::vector<const MhTriangle*> reached;
  for (const auto& [limit, expected] : {std::pair(1u, 1u), {2, 4}, {1000, 12}}) {
    mesh.GetAllConnectedTriangle(*mesh.t_begin(), reached, limit);
    EXPECT_EQ(reached.size(), expected);
  }
}

TEST(LegacyGeometry, CubeHasTwelveFeatureEdges) {
  for (const bool outwards : {true, false}) {
    const LegacyMesh cube(outwards ? Box({2, 2, 2}) : Flipped(Box({2, 2, 2})));
    EXPECT_NEAR(cube.GetPseudoVolume(), outwards ? 8 : -8, 1e-12);

    MhIdSet<MhEdge> features;
    cube.DetectFeatures(features, 45);
    EXPECT_EQ(features.size(), 12u);
    for (MhEdge* edge : cube.edges()) {
      const ST_EDGE_CONVEXITY crease = outwards ? ST_EDGE_CONVEX : ST_EDGE_CONCAVE;
      EXPECT_EQ(cube.GetEdgeConvexity(edge, 22.2), features.contains(edge) ? crease : ST_EDGE_FLAT);
      EXPECT_EQ(cube.IsConvexEdge(edge), outwards || !features.contains(edge));
      EXPECT_EQ(cube.IsBetweenConvexEdges(edge, 22.2), outwards);
    }
  }
}

/// Four edges along y = 1 between two slopes.
Shape Roof(double height) {
  return Mapped(Grid(4, 2), [=](const Vec3& p) { return Vec3{p.x, p.y, p.y == 1 ? height : 0}; });
}

TEST(LegacyGeometry, FeaturesDropTheLooseEndsOfAChain) {
  const LegacyMesh roof(Roof(1));
  MhIdSet<MhEdge> expected{roof.edge(6, 7), roof.edge(7, 8)};
  roof.GetAllFreeEdge(expected);
  MhIdSet<MhEdge> features;
  roof.DetectFeatures(features, 45);
  EXPECT_EQ(features, expected);

  EXPECT_EQ(roof.GetEdgeConvexity(roof.edge(0, 1), 10), ST_EDGE_UNDETERMINED);
  const LegacyMesh slit(Roof(-100));
  EXPECT_EQ(slit.GetEdgeConvexity(slit.edge(6, 7), 10), ST_EDGE_FOLDED);
}

TEST(LegacyGeometry, SharpestStringLooksPastABetterFirstStep) {
  const LegacyMesh mesh(Roof(1));
  const std::map<MhEdge*, double> sharpness{{mesh.edge(5, 6), 1}, {mesh.edge(6, 1), 2}, {mesh.edge(7, 8), 5}};
  MhEdge* first = mesh.edge(5, 6);
  MhHalfEdge* start = first->GetHalfEdge(first->GetHalfEdge(0)->GetEndVertex() == mesh.vertices()[6] ? 0 : 1);
  MhIdSet<MhEdge> visited{first};

  const auto [score, step] = (mesh.*MhLegacyTestAccess::FindSharpestString)(start, 3, sharpness, visited);
  EXPECT_EQ(score, 6);
  EXPECT_EQ(step->GetEdge(), mesh.edge(6, 7));
  EXPECT_EQ(visited.size(), 1u);
}

TEST(LegacyGeometry, CollinearTrianglesHaveAnAreaButNoNormal) {
  for (int k = 2; k < 60; ++k) {
    const LegacyMesh mesh({{{0, 0, 0}, {1, 1, 1}, Vec3{1, 1, 1} * k}, {{0, 1, 2}}});
    EXPECT_NEAR(mesh.GetTriangleArea(*mesh.t_begin()), 0, 1e-4);
    Vec3 normal{1, 1, 1};
    EXPECT_FALSE(mesh.GetTriangleNormal(*mesh.t_begin(), normal.data()));
    EXPECT_FALSE(mesh.GetVertexNormal(mesh.vertices()[0], normal.data()));
    EXPECT_EQ(normal, Vec3{});
  }
}

}  // namespace
