#include <algorithm>
#include <cfloat>
#include <thread>
#include <unordered_set>

#include "SmallShapes.h"
#include "mh_polygon/MhEdgeAngleContainer.h"
#include "mh_polygon/MhSimplex.h"
#include "mh_util/MhException.h"
#include "support/Environment.h"

namespace {

using namespace mhtest;

static_assert(std::is_trivially_copyable_v<MhwVertexP> && sizeof(MhwVertexP) == 16);
static_assert(std::ranges::forward_range<mhns::EdgeRange> && std::ranges::forward_range<mhns::MeshRange<MhwEdgeP>>);

TEST(Handles, AreKeyedByIndexAndMesh) {
  const Mesh first(Box()), second(Box());
  const std::vector<MhwVertexP> handles{first.vertex(3), second.vertex(3), MhwVertexP(), first.vertex(1),
                                        first.vertex(3)};
  const std::set<MhwVertexP> ordered(handles.begin(), handles.end());
  std::vector<int> indices;
  for (const MhwVertexP& vertex : ordered) indices.push_back(vertex->GetIndex());
  EXPECT_EQ(indices, (std::vector{-1, 1, 3, 3}));
  EXPECT_EQ(std::unordered_set<MhwVertexP>(handles.begin(), handles.end()).size(), 4u);
  EXPECT_FALSE(first.vertex(0).EdgeTo(second.vertex(1)));
}

TEST(Handles, LoopsSkipTheDeletedAndReachTheAdded) {
  Mesh mesh(Grid(2, 1));
  std::vector<int> visited;
  for (const MhwTriangleP triangle : mesh.triangles()) {
    visited.push_back(triangle.index());
    if (triangle.index() == 0) mesh.DeleteTriangle(1);
    if (triangle.index() == 2) mesh.Tripartition(triangle);
  }
  EXPECT_EQ(visited, (std::vector{0, 2, 3, 4, 5, 6}));

  visited.clear();
  for (MhwTriangleP triangle = mesh.t_begin(); triangle != mesh.t_end(); ++triangle)
    visited.push_back(triangle.index());
  EXPECT_EQ(visited, (std::vector{0, 3, 4, 5, 6}));
}

TEST(Handles, NullHandlesFailWithoutHarm) {
  Mesh mesh(OneTriangle({1, 1, 1}, {2, 1, 1}, {1, 2, 1}));
  mesh.DeleteTriangle(0);
  const CapturedLog log;
  Vec3 out{7, 7, 7};
  for (const MhwVertexP& vertex : {MhwVertexP(), mesh.vertex(0), mesh.vertex(mhns::kUnsetIndex)}) {
    EXPECT_TRUE(vertex.point() == Vec3{} && vertex.normal() == Vec3{} && vertex.neighbours().empty());
    EXPECT_TRUE(vertex.triangles().back().IsNull());
  }
  EXPECT_TRUE(log.lines().empty());

  for (const MhwVertexP& vertex : {MhwVertexP(), mesh.vertex(0)}) {
    std::vector<MhwTriangleP> triangles;
    float curvature = 0;
    EXPECT_FALSE(vertex.GetPoint(out.data()) || vertex.SetPoint(out) || vertex.GetNormal(out.data(), false) ||
                 vertex.GetTrianglesInOrder(triangles) || vertex.OnBoundary() || vertex.IsNonManifold() ||
                 vertex.CalcMeanCurvature(&curvature) || mesh.DeleteVertex(vertex));
  }
  for (const MhwEdgeP& edge : {MhwEdgeP(), mesh.edge(0)}) {
    EXPECT_FALSE(edge.IsFree() || edge.IsInnerNormal() || edge.GetVertices().first || edge.CalcAngle(&out.x, false) ||
                 edge.IsConvex(false) || mesh.SplitEdge(edge, nullptr) || mesh.SwapEdgeSimple(edge) ||
                 MhwMultiTriangle::IncreaseMinAng(edge, false) || MhwMultiTriangle::ConnectSmoothly(edge, false));
    EXPECT_THROW(edge.CalcLength(), MhException);
  }
  for (const MhwTriangleP& triangle : {MhwTriangleP(), mesh.triangle(0)}) {
    EXPECT_FALSE(triangle.GetNormal(out.data(), false) || triangle.GetCenter(out.data()) || triangle.GetEdgeP(0) ||
                 triangle.GetHalfEdgeP(0).GetEdge() || triangle.IsSliver(0) || mesh.Tripartition(triangle));
    EXPECT_EQ(triangle.CalcParam(0, out.data(), out.x, out.y), 1);
  }
  EXPECT_EQ(out, (Vec3{7, 7, 7}));
  EXPECT_TRUE(log.Contains("MH_ASSERT"));
}

TEST(Wrapper, MeasuresTheMesh) {
  Mesh box(Box({1, 2, 3})), copy(Box({1, 2, 3})), empty(Shape{});
  const Vec3 farAway{10, -20, 30};
  EXPECT_NEAR(box.CalcPseudoVolume(), 6, 1e-12);
  EXPECT_NEAR(box.CalcPseudoVolume(farAway.data()), 6, 1e-12);
  EXPECT_NEAR(box.CalcAverageEdgeLength(), (24 + 2 * (std::sqrt(5) + std::sqrt(10) + std::sqrt(13))) / 18, 1e-12);
  EXPECT_EQ(empty.CalcAverageEdgeLength(), 0);

  double bounds[2][3];
  ASSERT_TRUE(box.GetMinMaxBox(bounds));
  EXPECT_VEC_NEAR(Vec3::From(bounds[1]), 1, 2, 3);
  EXPECT_FALSE(empty.GetMinMaxBox(bounds));
  EXPECT_EQ(bounds[1][0], -DBL_MAX);

  EXPECT_TRUE(box.IsSameData(copy));
  copy.ReverseTriangle(copy.triangle(5));
  EXPECT_FALSE(box.IsSameData(copy));
}

TEST(Wrapper, FindsATriangleByItsCornersInAnyOrder) {
  const Mesh sphere(WithDuplicate(Sphere(1, 1), 7));
  std::array<MhwVertexP, 3> corners = sphere.triangle(7).vertices();
  std::ranges::sort(corners);
  do {
    EXPECT_EQ(sphere.GetTriangleP(corners.data()).index(), 7);
  } while (std::next_permutation(corners.begin(), corners.end()));
  EXPECT_FALSE(sphere.GetTriangleP(corners[0], corners[1], corners[1]));
  EXPECT_FALSE(sphere.GetTriangleP(nullptr));
}

TEST(Normals, MovingAVertexDropsExactlyThoseOfItsRing) {
  struct Case {
    bool keepVertexNormals, keepAllNormals;
  };
  for (const auto [keepVertexNormals, keepAllNormals] : {Case{false, false}, {true, false}, {false, true}}) {
    Mesh sphere(Sphere(1, 2));
    ASSERT_TRUE(sphere.AttachVertexNormalData());
    for (const MhwVertexP vertex : sphere.vertices()) EXPECT_GT(Dot(vertex.normal(), vertex.point()), 0.999);

    const MhwVertexP moved = sphere.vertex(20);
    ASSERT_TRUE(moved.SetPoint(1.1 * moved.point(), keepVertexNormals, keepAllNormals));
    float stored[3];
    for (const MhwTriangleP triangle : sphere.triangles()) {
      EXPECT_EQ(triangle.GetNormalData(stored), keepAllNormals || !triangle.Contains(moved));
    }
    for (const MhwVertexP vertex : sphere.vertices()) {
      const bool isInRing = vertex == moved || vertex.EdgeTo(moved);
      EXPECT_EQ(vertex.GetNormalData(stored), keepAllNormals || keepVertexNormals || !isInRing);
    }
  }
}

TEST(Normals, AVertexGivesTheSameNormalBeforeAndAfterItIsKept) {
  Mesh sphere(Sphere(1, 2));
  ASSERT_TRUE(sphere.AttachVertexNormalData());
  for (const MhwVertexP vertex : sphere.vertices()) {
    Vec3 first{}, again{}, kept{};
    ASSERT_TRUE(vertex.GetNormal(first.data(), false));
    ASSERT_TRUE(vertex.GetNormal(again.data(), false) && vertex.GetNormalData(kept.data()));
    EXPECT_EQ(first, again) << vertex.index();
    EXPECT_EQ(first, kept) << vertex.index();
  }
  // With nothing to keep it in, each call works the normal out afresh, in doubles.
  const Mesh bare(Sphere(1, 2));
  Vec3 given{}, computed{};
  ASSERT_TRUE(bare.vertex(5).GetNormal(given.data(), false) && bare.vertex(5).CalcNormal(computed.data(), false));
  EXPECT_EQ(given, computed);
}

TEST(Normals, AStoredNormalHoldsUntilRecomputedOrUnwrapped) {
  Mesh grid(Grid(1, 1));
  const MhwTriangleP triangle = grid.triangle(0);
  EXPECT_FALSE(triangle.SetNormal(Vec3{1, 0, 0}));
  {
    MhwMultiTriangle nested(grid.set);
    nested.AttachTriangleNormalData();
    ASSERT_TRUE(triangle.SetNormal(Vec3{1, 0, 0}));
    EXPECT_VEC_NEAR(triangle.normal(), 1, 0, 0);
    EXPECT_VEC_NEAR(triangle.ComputedNormal(), 0, 0, 1);
    Vec3 normal{};
    triangle.GetNormal(normal.data(), true);
    EXPECT_VEC_NEAR(triangle.normal(), 0, 0, 1);
  }
  EXPECT_FALSE(grid.HasTriangleNormalData());
}

TEST(Normals, AreWeightedByAngleNotByTriangulation) {
  const Mesh box(Box({1, 2, 3}));
  for (const MhwVertexP corner : box.vertices()) {
    for (int axis = 0; axis < 3; ++axis) EXPECT_NEAR(std::abs(corner.normal()[axis]), std::sqrt(1.0 / 3), 1e-6);
  }
  const Mesh lamina({{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 1}}});
  Vec3 normal{1, 1, 1};
  EXPECT_FALSE(lamina.vertex(0).CalcNormal(normal.data(), true));
  EXPECT_EQ(normal, Vec3{});
}

TEST(Normals, ThreadsMayFillTheCacheTogether) {
  Mesh sphere(Sphere(1, 5));
  sphere.AttachTriangleNormalData();
  const auto readAll = [&] {
    for (const MhwTriangleP triangle : sphere.triangles()) {
      ASSERT_LT(Distance(triangle.normal(), triangle.ComputedNormal()), 1e-6);
    }
  };
  const std::jthread threads[] = {std::jthread(readAll), std::jthread(readAll), std::jthread(readAll)};
}

TEST(Edges, MeasureTheirFold) {
  struct Case {
    Vec3 right;
    double degrees;
    bool isConvex;
  };
  for (const auto& [right, degrees, isConvex] :
       {Case{{1, -1, 0}, 0, false}, {{1, -1, -1}, 45, true}, {{1, 0, 1}, 90, false}, {{1, 2, 0}, 180, false}}) {
    Mesh hinge(Hinge({1, 1, 0}, right));
    mhns::MhEdgeAngleContainer angles(&hinge.set);
    angles.Calc();
    double measured = -1;
    bool convex = !isConvex;
    ASSERT_TRUE(angles.GetAngle(EdgeBetween(hinge, 0, 1).index(), &measured, &convex));
    EXPECT_NEAR(measured, degrees, 1e-9);
    EXPECT_EQ(convex, isConvex) << degrees;
    for (const int without : {EdgeBetween(hinge, 0, 2).index(), -1, 99}) {
      EXPECT_FALSE(angles.GetAngle(without, &measured, nullptr));
    }
  }
}

TEST(Edges, KnowHowTheirTrianglesRun) {
  Mesh hinge(Hinge({1, 1, 0}, {1, -1, 0}));
  const MhwEdgeP edge = EdgeBetween(hinge, 0, 1);
  for (const bool isReversed : {false, true}) {
    if (isReversed) hinge.ReverseTriangle(hinge.triangle(1));
    std::vector<MhwHalfEdgeP> sides;
    ASSERT_TRUE(edge.GetAllHalfEdge(sides));
    ASSERT_EQ(sides.size(), 2u);
    EXPECT_TRUE(sides[0].GetOrientation());
    EXPECT_EQ(sides[1].GetOrientation(), isReversed);
    EXPECT_EQ(sides[1].GetVertices().first.index(), isReversed ? 0 : 1);
    EXPECT_EQ(sides[1].GetEdge(), edge);
    EXPECT_EQ(edge.IsInconsistentNormalEdge(), isReversed);
    bool isPositive = !isReversed;
    EXPECT_EQ(edge.IsPositiveRelTriangle(sides[1].GetTriangle(), &isPositive), 0);
    EXPECT_EQ(isPositive, isReversed);
  }
  bool isPositive = false;
  EXPECT_EQ(EdgeBetween(hinge, 1, 2).IsPositiveRelTriangle(hinge.triangle(1), &isPositive), 2);
  EXPECT_EQ(EdgeBetween(hinge, 2, 0).IsPositiveRelTriangle(hinge.triangle(1), &isPositive), 3);
  EXPECT_FALSE(MhwHalfEdgeP(&hinge.set, 0, 3).GetEdge());
}

TEST(Edges, FindSharpCornersOpposite) {
  struct Case {
    double height, limit;
    bool exists;
  };
  // The heights make corners of 22.6 and 126.9 degrees.
  for (const auto [height, limit, expected] :
       {Case{5, 23, true}, {5, 22, false}, {5, 170, true}, {0.5, 127, true}, {0.5, 126, false}, {0.5, 10, false}}) {
    const Mesh single(OneTriangle({0, 0, 0}, {2, 0, 0}, {1, height, 0}));
    bool exists = !expected;
    EXPECT_TRUE(EdgeBetween(single, 0, 1).JudgeExistOppositeSharpCorner(limit, &exists));
    EXPECT_EQ(exists, expected) << height << ' ' << limit;
    EXPECT_FALSE(EdgeBetween(single, 0, 1).JudgeExistOppositeSharpCorner(200, &exists));
  }
}

TEST(Simplices, ParametersLeadBackToThePoint) {
  const Mesh sphere(Sphere(3, 1));
  const double tolerances[] = {1e-6, 1e-12};
  const std::pair<MhSimplex, Vec2> cases[] = {
      {sphere.vertex(4), {0, 0}}, {sphere.edge(4), {0.3, 0}}, {sphere.triangle(4), {0.2, 0.5}}};
  for (const auto& [simplex, parameters] : cases) {
    Vec3 point{}, normal{};
    Vec2 found{9, 9};
    ASSERT_EQ(simplex.CalcParamPoint(parameters.x, parameters.y, point.data()), 0);
    ASSERT_EQ(simplex.CalcPointParam(tolerances, point.data(), found.data()), 0);
    EXPECT_LT(Distance(found, parameters), 1e-9);
    ASSERT_EQ(simplex.GetNormal(normal.data()), 0);
    EXPECT_GT(Dot(normal, Normalized(point)), 0.9);
    std::vector<int> vertices;
    simplex.CollectRelatedVertices(vertices);
    EXPECT_EQ(std::ssize(vertices), simplex.dimension() + 1);
  }
  EXPECT_FALSE(MhSimplex(MhwVertexP()).IsValid());
}

TEST(Simplices, ConvertToARenumberedCopy) {
  Mesh source(Hinge({1, 1, 0}, {1, -1, 0})), copy(OneTriangle({1, -1, 0}, {2, 0, 0}, {0, 0, 0}));
  const auto convert = [&](const MhSimplex& simplex) {
    MhSimplex converted;
    simplex.ConvertIndex(&source.set, &copy.set, {{1, 0}}, {{3, 0}, {1, 1}, {0, 2}}, converted);
    return converted;
  };
  EXPECT_EQ(convert(source.vertex(3)), copy.vertex(0));
  EXPECT_EQ(convert(EdgeBetween(source, 0, 1)), EdgeBetween(copy, 1, 2));
  EXPECT_EQ(convert(source.triangle(1)), copy.triangle(0));
  EXPECT_FALSE(convert(EdgeBetween(source, 0, 2)).IsValid() || convert(source.triangle(0)).IsValid());
}

}  // namespace
