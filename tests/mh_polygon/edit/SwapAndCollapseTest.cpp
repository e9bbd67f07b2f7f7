#include <gtest/gtest.h>

#include <algorithm>

#include "mh_polygon/MhDeviationStore.h"
#include "support/Mesh.h"

namespace {

using namespace mhtest;

bool Always(const MhwEdgeP&, bool) { return true; }

/// Two triangles on the edge 0-1, with the apexes 2 and 3.
Shape Quad(const Vec3& left, const Vec3& right) {
  return {{{0, 0, 0}, {4, 0, 0}, left, right}, {{0, 1, 2}, {1, 0, 3}}};
}

const Shape kTetrahedron{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {2, 0, 3}}};

MhwEdgeP EdgeOf(const Mesh& mesh, int from, int to) { return mesh.vertex(from).EdgeTo(mesh.vertex(to)); }

std::set<MhwTriangleP> AllTriangles(const Mesh& mesh) { return {mesh.triangles().begin(), mesh.triangles().end()}; }

/// Offers the edges to `collapse` in random order, until the mesh is small enough or nothing more goes.
void Decimate(Mesh& mesh, int triangleCount, const std::function<bool(const MhwEdgeP&)>& collapse) {
  Random random;
  for (bool shrank = true; shrank;) {
    shrank = false;
    std::vector<MhwEdgeP> edges = mesh.edges().ToVector();
    for (std::size_t i = edges.size(); i > 1; --i) std::swap(edges[i - 1], edges[random.Index(i)]);
    for (const MhwEdgeP& edge : edges) shrank |= edge && mesh.GetTriangleNum() > triangleCount && collapse(edge);
  }
}

TEST(SwapEdge, MakesASkewedGridBetterAndKeepsItsArea) {
  const Shape skewed = Mapped(Grid(8, 8), [](const Vec3& p) { return Vec3{p.x + 2.3 * p.y, p.y, 0}; });
  Mesh mesh(skewed);
  std::set<MhwTriangleP> region = AllTriangles(mesh);
  std::vector<MhwEdgeP> diagonals;
  for (std::size_t before = 1; before != diagonals.size();) {
    before = diagonals.size();
    for (const MhwEdgeP edge : mesh.edges()) mesh.SwapEdge(edge, &diagonals, region, 0, nullptr, nullptr, nullptr);
  }
  EXPECT_EQ(TopologyOf(mesh.shape()), TopologyOf(skewed));
  EXPECT_NEAR(Area(mesh.shape()), 64, 1e-4);
  EXPECT_GT(CornerAngles(mesh.shape()).min, CornerAngles(skewed).min);
  EXPECT_EQ(region, AllTriangles(mesh));
  for (const MhwTriangleP triangle : mesh.triangles()) EXPECT_GT(triangle.normal().z, 0);
}

TEST(SwapEdge, RefusesWhatWouldHarmTheMesh) {
  const Shape convex = Quad({2, 1, 0}, {2, -1, 0});
  const std::pair<const char*, Shape> cases[] = {
      {"free", {convex.points, {{0, 1, 2}}}},
      {"complex", WithFin(convex, 0)},
      {"back to back", {convex.points, {{0, 1, 2}, {1, 0, 2}}}},
      {"diagonal exists", kTetrahedron},
      {"concave", Quad({6, 1, 0}, {6, -1, 0})},
  };
  for (const auto& [name, shape] : cases) {
    Mesh mesh(shape);
    EXPECT_FALSE(mesh.SwapEdge(EdgeOf(mesh, 0, 1), Always)) << name;
    EXPECT_EQ(mesh.shape().triangles, shape.triangles) << name;
  }
  Mesh mesh(convex);
  std::set<MhwTriangleP> half{mesh.triangle(0)};
  EXPECT_FALSE(mesh.SwapEdge(EdgeOf(mesh, 0, 1), nullptr, half, 0, nullptr, Always, nullptr));
  EXPECT_FALSE(mesh.SwapEdge(MhwEdgeP()));
}

TEST(SwapEdge, HandsOnLabelAndDeviationWithinTheLimit) {
  Mesh mesh(Quad({2, 1, 0.25}, {2, -1, 0.25}));
  const MhwEdgeP edge = EdgeOf(mesh, 0, 1);
  MhDeviationStore deviations(mesh);
  deviations.SetTriangleDeviation(mesh.triangle(0), 0.125f);
  deviations.SetTriangleDeviation(mesh.triangle(1), 0.5f);
  mhns::TriangleLabels labels(mesh);
  MhwEdgeP diagonal;
  const auto swap = [&](double limit) { return mesh.SwapEdge(edge, &diagonal, limit, &deviations, Always, &labels); };

  labels.Set(0, 5);
  EXPECT_FALSE(swap(1));
  labels.Set(1, 5);
  EXPECT_FALSE(swap(0.75));
  deviations.SetEdgeDeviation(edge, 1e-6f);
  EXPECT_FALSE(swap(1));
  deviations.ClearEdgeDeviation(edge);
  ASSERT_TRUE(swap(0.76));
  ASSERT_EQ(diagonal, EdgeOf(mesh, 2, 3));
  for (const MhwTriangleP triangle : diagonal.triangles()) {
    EXPECT_EQ(labels.Find(triangle), 5);
    EXPECT_EQ(deviations.GetTriangleDeviation(triangle), 0.75f);
  }
}

TEST(CollapseEdge, KeepsTheTopologyAndTheCallersSets) {
  for (const Shape& shape : {Sphere(1, 4), Torus(), Cylinder(1, 2, 32, 8, false)}) {
    Mesh mesh(shape);
    std::set<MhwTriangleP> triangles = AllTriangles(mesh);
    std::set<MhwEdgeP> edges(mesh.edges().begin(), mesh.edges().end());
    Decimate(mesh, 0, [&](const MhwEdgeP& edge) {
      return mesh.CollapseEdge(edge, DBL_MAX, DBL_MAX, DBL_MAX, nullptr, &triangles, &edges);
    });
    const Topology topology = TopologyOf(mesh.shape());
    EXPECT_SOUND(mesh.shape());
    EXPECT_LT(topology.triangles, 60);
    EXPECT_EQ(topology.euler(), TopologyOf(shape).euler());
    EXPECT_EQ(topology.vertices, mesh.GetPointNum());
    EXPECT_EQ(triangles, AllTriangles(mesh));
    EXPECT_TRUE(std::ranges::all_of(edges, &MhwEdgeP::IsValid));
  }
}

TEST(CollapseEdge, StaysWithinLengthAndDeviation) {
  const Shape sphere = Sphere(1, 4);
  Mesh mesh(sphere);
  MhDeviationStore deviations(mesh);
  Decimate(mesh, 0, [&](const MhwEdgeP& edge) { return mesh.CollapseEdge(edge, 0.3, 0.02, 0.02, &deviations); });
  EXPECT_LT(mesh.GetTriangleNum(), 1700);
  EXPECT_LT(Distances(sphere, mesh.shape()).max, 0.02);
  EXPECT_LT(EdgeLengths(mesh.shape()).max, 0.4);
  for (const MhwTriangleP triangle : mesh.triangles()) EXPECT_GT(Dot(triangle.normal(), triangle.centre()), 0);
}

TEST(CollapseEdge, KeepsTheCornersAndBordersOfRegionsAndSheets) {
  Mesh box(Box({1, 1, 1}, 6));
  mhns::TriangleLabels labels(box);
  const auto faceOf = [](const MhwTriangleP& t) { return std::lround(Dot(t.ComputedNormal(), {1, 2, 3})); };
  for (const MhwTriangleP triangle : box.triangles()) labels.Set(triangle, faceOf(triangle));
  Decimate(box, 0, [&](const MhwEdgeP& edge) {
    return box.CollapseEdge(edge, DBL_MAX, DBL_MAX, DBL_MAX, nullptr, nullptr, nullptr, nullptr, &labels);
  });
  EXPECT_EQ(box.GetTriangleNum(), 12);
  EXPECT_NEAR(Volume(box.shape()), 1, 1e-6);
  for (const MhwTriangleP triangle : box.triangles()) EXPECT_EQ(labels.Find(triangle), faceOf(triangle));

  Mesh sheet(Grid(8, 8));
  MhDeviationStore deviations(sheet);
  Decimate(sheet, 0, [&](const MhwEdgeP& edge) { return sheet.CollapseEdge(edge, DBL_MAX, 1e-4, 1e-4, &deviations); });
  EXPECT_LE(sheet.GetTriangleNum(), 4);
  EXPECT_NEAR(Area(sheet.shape()), 64, 1e-3);
}

TEST(CollapseEdge, NeverRemovesAVertexToKeep) {
  Mesh mesh(Sphere(1, 3));
  std::set<MhwVertexP> keep;
  for (int vertex = 0; vertex < mesh.GetPointNum(); vertex += 7) keep.insert(mesh.vertex(vertex));
  Decimate(mesh, 0, [&](const MhwEdgeP& edge) {
    return mesh.CollapseEdge(edge, DBL_MAX, DBL_MAX, DBL_MAX, nullptr, nullptr, nullptr, &keep);
  });
  EXPECT_TRUE(std::ranges::all_of(keep, &MhwVertexP::IsValid));
  EXPECT_LT(mesh.GetPointNum(), 2 * std::ssize(keep));
}

TEST(CollapseEdge, RefusesToPinchOrToSwallowTheMesh) {
  const Shape strip = Grid(3, 1);
  const std::tuple<const char*, Shape, int, int> cases[] = {
      {"lone triangle", {kTetrahedron.points, {{0, 1, 2}}}, 0, 1},
      {"back to back", {kTetrahedron.points, {{0, 1, 2}, {1, 0, 2}}}, 0, 1},
      {"tetrahedron", kTetrahedron, 0, 1},
      {"across a strip", strip, 1, 5},
      {"round a thin tube", Cylinder(1, 2, 3, 2, false), 3, 4},
  };
  for (const auto& [name, shape, from, to] : cases) {
    Mesh mesh(shape);
    ASSERT_TRUE(EdgeOf(mesh, from, to)) << name;
    EXPECT_FALSE(mesh.CollapseEdge(EdgeOf(mesh, from, to))) << name;
    EXPECT_EQ(mesh.shape().triangles, shape.triangles) << name;
  }
  EXPECT_FALSE(Mesh().CollapseEdge(MhwEdgeP()));
}

TEST(Replace3Triangles, RemovesApexesOfThreeTrianglesUnlessKeptLabelledOrTooFar) {
  Mesh mesh(Quad({2, 3, 0}, {2, -3, 0}));
  MhwVertexP left, right;
  mesh.Tripartition(mesh.triangle(0), &left);
  mesh.Tripartition(mesh.triangle(1), &right);
  left.SetPoint(Vec3{2, 1, 0.5});
  const MhwEdgeP edge = EdgeOf(mesh, 0, 1);
  MhDeviationStore deviations(mesh);
  bool replaced = true;

  for (const MhwVertexP& kept : {left, mesh.vertex(2)}) {
    const std::set<MhwVertexP> keep{kept};
    EXPECT_FALSE(mesh.Replace3Triangles(edge, &replaced, DBL_MAX, nullptr, nullptr, nullptr, &keep));
  }
  EXPECT_FALSE(mesh.Replace3Triangles(edge, &replaced, 0.49, &deviations));
  EXPECT_FALSE(replaced);
  EXPECT_EQ(mesh.GetTriangleNum(), 6);

  mhns::TriangleLabels labels(mesh);
  labels.Set(right.triangles().front(), 1);
  EXPECT_TRUE(mesh.Replace3Triangles(edge, &replaced, 0.5, &deviations, nullptr, nullptr, nullptr, &labels));
  EXPECT_TRUE(replaced && !left && right);
  EXPECT_EQ(deviations.GetTriangleDeviation(edge.triangles().back()), 0.5f);
  EXPECT_SOUND(mesh.shape());
}

TEST(Replace3Triangles, DoesNotTakeADuplicateForAFan) {
  Mesh mesh(WithDuplicate(Grid(3, 3), 8));
  for (const MhwEdgeP edge : mesh.edges()) EXPECT_TRUE(mesh.Replace3Triangles(edge, nullptr));
  EXPECT_EQ(mesh.GetTriangleNum(), 19);
}

}  // namespace
