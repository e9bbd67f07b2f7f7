#include "SmallShapes.h"
#include "mh_polygon/MhDeviationStore.h"
#include "support/Measures.h"

namespace {

using namespace mhtest;

double LabelBorderLength(const MhwMultiTriangle& mesh, const mhns::TriangleLabels& labels) {
  double length = 0;
  for (const MhwEdgeP edge : mesh.edges()) length += mhns::IsLabelBorder(&labels, edge) ? edge.length() : 0.0;
  return length;
}

TEST(LocalEdits, KeepAClosedMeshClosedWithItsLabels) {
  // The box is labelled by its faces, the sphere by octants. Swaps across a label border are not admissible, and a
  // split border stays on its line, so the border keeps its length as long as every half keeps its label.
  const auto faceOf = [](const MhwTriangleP& triangle) { return std::lround(Dot(triangle.normal(), {1, 2, 3})); };
  const auto octantOf = [](const MhwTriangleP& triangle) {
    const Vec3 centre = triangle.centre();
    return long{centre.x > 0} + 2 * long{centre.y > 0} + 4 * long{centre.z > 0};
  };
  const struct {
    Shape shape;
    std::function<long(const MhwTriangleP&)> labelOf;
    bool isFlat;
  } cases[] = {{Box({2, 2, 2}, 2), faceOf, true}, {Sphere(1, 2), octantOf, false}};

  for (const auto& [shape, labelOf, isFlat] : cases) {
    Mesh mesh(shape);
    mhns::TriangleLabels labels(mesh);
    for (const MhwTriangleP triangle : mesh.triangles()) labels.Set(triangle, labelOf(triangle));
    const auto relabelFrom = [&](int firstNew, long label) {
      for (int index = firstNew; index < mesh.TriangleIndexLimit(); ++index) labels.Set(index, label);
    };
    const double borderLength = LabelBorderLength(mesh, labels);
    const double area = Area(mesh.shape());

    Random random;
    int splits = 0, swaps = 0;
    for (int step = 0; step < 6000; ++step) {
      const MhwEdgeP edge = mesh.edge(random.Index(mesh.EdgeIndexLimit()));
      const MhwTriangleP triangle = edge.triangles().front();
      if (triangle.area() < 1e-3 || edge.triangles().back().area() < 1e-3) continue;
      const long label = labels.Get(triangle);
      const int firstNew = mesh.TriangleIndexLimit();
      if (step % 4 == 0) {
        ASSERT_TRUE(mesh.SplitEdge(edge, nullptr, nullptr, random.Uniform(0.3, 0.7), nullptr, &labels));
        ++splits;
      } else if (step % 4 == 1) {
        ASSERT_TRUE(mesh.Tripartition(triangle));
        relabelFrom(firstNew, label);
      } else if (!mhns::IsLabelBorder(&labels, edge) && Mesh::IncreaseMinAng(edge, false) &&
                 Mesh::ConnectNotSharply(edge, false)) {
        ASSERT_TRUE(mesh.SwapEdgeSimple(edge));
        relabelFrom(firstNew, label);
        ++swaps;
      } else {
        continue;
      }
      EXPECT_TRUE(triangle.IsNull());
      if (step % 4 != 1) {
        EXPECT_TRUE(edge.IsNull());
      }
    }

    EXPECT_GT(splits, 100);
    EXPECT_GT(swaps, 100);
    EXPECT_SOLID(mesh.shape());
    EXPECT_EQ(mesh.GetPointNum() - mesh.GetEdgeNum() + mesh.GetTriangleNum(), 2);
    EXPECT_NEAR(LabelBorderLength(mesh, labels), borderLength, 1e-5 * borderLength);
    for (const MhwTriangleP triangle : mesh.triangles()) ASSERT_TRUE(labels.Find(triangle).has_value());
    if (isFlat) {
      // A flat face keeps its area through every edit, and each triangle still faces the way its label says.
      EXPECT_NEAR(Area(mesh.shape()), area, 1e-5);
      for (const MhwTriangleP triangle : mesh.triangles()) ASSERT_EQ(labels.Find(triangle), faceOf(triangle));
    }
  }
}

TEST(SplitEdge, HandsEveryRecordOnAtAComplexEdge) {
  Mesh mesh(WithFin(Hinge({1, 1, 0}, {1, -1, 0}), 0));
  const MhwEdgeP edge = EdgeBetween(mesh, 0, 1);
  MhDeviationStore deviations(mesh);
  deviations.SetEdgeDeviation(edge, 0.25f);
  deviations.SetTriangleDeviation(mesh.triangle(0), 0.5f);
  mhns::TriangleWorkDataManager<Vec3> values(mesh);
  values.Set(1, {1, 2, 3});
  std::set<MhwTriangleP> tracked{mesh.triangle(0)};

  MhwVertexP middle;
  ASSERT_TRUE(mesh.SplitEdge(edge, &middle, &deviations, 0.25, &tracked, &values));
  EXPECT_VEC_NEAR(middle.point(), 0.5, 0, 0);
  EXPECT_EQ(mesh.GetTriangleNum(), 6);
  EXPECT_TRUE(std::ranges::equal(tracked, mesh.triangles()));
  for (const MhwTriangleP half : mesh.triangles()) {
    EXPECT_EQ(deviations.GetTriangleDeviation(half), half.Contains(mesh.vertex(2)) ? 0.5f : 0.0f);
    EXPECT_EQ((values.Find(half) == Vec3{1, 2, 3}), half.Contains(mesh.vertex(3)));
  }
  for (const MhwVertexP end : middle.neighbours()) {
    EXPECT_EQ(deviations.GetEdgeDeviation(middle.EdgeTo(end)), end.index() < 2 ? 0.25f : 0.0f);
  }
}

TEST(LocalEdits, ARefusalChangesNothing) {
  Mesh lamina(WithDuplicate(OneTriangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0}), 0));
  Mesh hinge(Hinge({1, 1, 0}, {1, -1, 0}));
  EXPECT_FALSE(lamina.SplitEdge(lamina.edge(0), nullptr));
  EXPECT_FALSE(lamina.SwapEdgeSimple(lamina.edge(0)));
  EXPECT_FALSE(hinge.SplitEdge(hinge.edge(0), nullptr, nullptr, NAN));
  EXPECT_FALSE(hinge.SwapEdgeSimple(EdgeBetween(hinge, 0, 2)));
  EXPECT_FALSE(hinge.MakeTriangleOnFreeEdge(hinge.vertex(0), hinge.vertex(1), hinge.vertex(2)));
  EXPECT_EQ(lamina.VertexIndexLimit() + lamina.TriangleIndexLimit(), 3 + 2);
  EXPECT_EQ(hinge.VertexIndexLimit() + hinge.TriangleIndexLimit(), 4 + 2);
}

TEST(LocalEdits, NewTrianglesWindLikeTheirNeighbours) {
  Mesh mesh(Hinge({1, 1, 0}, {1, -1, 0}));
  MhwEdgeP diagonal;
  ASSERT_TRUE(mesh.SwapEdgeSimple(EdgeBetween(mesh, 0, 1), &diagonal));
  EXPECT_EQ(diagonal, EdgeBetween(mesh, 2, 3));
  ASSERT_TRUE(mesh.MakeTriangleOnFreeEdge(mesh.vertex(0), mesh.vertex(2), mesh.AddPoint({0, 2, 0})));
  ASSERT_TRUE(mesh.MakeTriangleOnFreeEdge(mesh.vertex(0), mesh.vertex(3), mesh.AddPoint({0, -2, 0})));
  for (const MhwTriangleP triangle : mesh.triangles()) EXPECT_VEC_NEAR(triangle.normal(), 0, 0, 1);
}

TEST(SwapCriteria, JudgeTheQuadrilateral) {
  struct Case {
    const char* name;
    Shape shape;
    bool minAngle, smoothly, withAdjacent, notSharply;
  };
  const auto withWing = [](Shape hinge, const Vec3& tip) {
    hinge.points.push_back(tip);
    hinge.triangles.push_back({0, 2, 4});
    return hinge;
  };
  const Shape folded = Hinge({1, 1, 0}, {1, 0, 1});
  const Case cases[] = {
      {"long diagonal", Hinge({1, 0.58, 0}, {1, -0.58, 0}), true, false, true, true},
      {"short diagonal", Hinge({1, 1.73, 0}, {1, -1.73, 0}), false, false, true, true},
      {"square", Hinge({1, 1, 0}, {1, -1, 0}), false, false, true, true},
      {"no area afterwards", Hinge({0, 1, 0}, {0, -1, 0}), false, false, false, false},
      {"folded", folded, true, true, true, true},
      {"flat wing", withWing(folded, {0, 1, 0}), true, true, false, true},
      {"raised wing", withWing(folded, {0, 1, 1}), true, false, false, false},
      {"complex outer edge", withWing(withWing(folded, {0, 1, 0}), {0, 1, 0}), true, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Mesh quad(c.shape);
    const MhwEdgeP edge = EdgeBetween(quad, 0, 1);
    EXPECT_EQ(Mesh::IncreaseMinAng(edge, false), c.minAngle);
    EXPECT_EQ(Mesh::ConnectSmoothly(edge, false), c.smoothly);
    EXPECT_EQ(Mesh::ConnectSmoothlyWithAdjacentTriangle(edge, false), c.withAdjacent);
    EXPECT_EQ(Mesh::ConnectNotSharply(edge, false), c.notSharply);
  }
}

/// The merged point of two vertices, which must not depend on their order.
Vec3 MergedPoint(const Mesh& shape, int a, int b, const mhns::TriangleLabels* labels = nullptr) {
  const auto merge = [&](const MhwVertexP& from, const MhwVertexP& to) {
    const MhwEdgeP edge = from.EdgeTo(to);
    std::vector<MhwEdgeP> fromEdges, toEdges;
    Vec3 merged{};
    EXPECT_TRUE(shape.CalcNewPointAfterEdgeCollapse(
        edge, from, to, from.point().data(), to.point().data(), false, false, fromEdges, toEdges,
        from.triangles().ToVector(), to.triangles().ToVector(), edge.triangles().ToVector(), merged.data(), labels));
    return merged;
  };
  const Vec3 merged = merge(shape.vertex(a), shape.vertex(b));
  EXPECT_LT(Distance(merged, merge(shape.vertex(b), shape.vertex(a))), 1e-12);
  return merged;
}

TEST(CollapsePlacement, KeepsBordersCornersAndRidges) {
  const auto at = [](int column, int row) { return 5 * row + column; };
  const Mesh flat(Grid(4, 4));
  EXPECT_VEC_NEAR(MergedPoint(flat, at(1, 2), at(2, 2)), 1.5, 2, 0);
  EXPECT_VEC_NEAR(MergedPoint(flat, at(0, 2), at(1, 2)), 0, 2, 0);
  EXPECT_VEC_NEAR(MergedPoint(flat, at(1, 0), at(2, 0)), 1.5, 0, 0);
  EXPECT_VEC_NEAR(MergedPoint(flat, at(3, 0), at(4, 0)), 4, 0, 0);

  mhns::TriangleLabels labels(flat);
  for (const MhwTriangleP triangle : flat.triangles())
    labels.Set(triangle, triangle.centre().x < 2 && triangle.centre().y < 2);
  EXPECT_VEC_NEAR(MergedPoint(flat, at(2, 1), at(3, 1), &labels), 2, 1, 0);
  EXPECT_VEC_NEAR(MergedPoint(flat, at(1, 2), at(2, 2), &labels), 2, 2, 0);

  const Mesh roof(Mapped(Grid(4, 4), [](const Vec3& p) { return Vec3{p.x, p.y, -std::abs(p.x - 2)}; }));
  EXPECT_VEC_NEAR(MergedPoint(roof, at(1, 2), at(2, 2)), 2, 2, 0);
}

}  // namespace
