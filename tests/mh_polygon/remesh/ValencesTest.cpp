#include "mh_polygon/remesh/Valences.h"

#include <gtest/gtest.h>

#include "support/Mesh.h"

namespace {

using namespace mhtest;
using namespace mhns::quality;

constexpr double kFlat = 0.9;

int Irregularity(const Mesh& mesh) {
  int sum = 0;
  for (const MhwVertexP vertex : mesh.vertices()) {
    const int excess = vertex.valence() - (vertex.OnBoundary() ? 4 : 6);
    sum += excess * excess;
  }
  return sum;
}

/// Turns the diagonal of about every other cell.
void Scramble(Mesh& mesh, double cellWidth) {
  Random random;
  for (const MhwEdgeP& edge : mesh.edges().ToVector()) {
    if (edge.length() > 1.2 * cellWidth && random.Index(2) == 0) mesh.SwapEdgeSimple(edge);
  }
}

TEST(EqualizeValences, EvensOutABoxAndKeepsItsEdges) {
  Mesh mesh(Box({8, 8, 8}, 8));
  Scramble(mesh, 1);
  const int before = Irregularity(mesh);
  MhPDQ quality(mesh);
  ASSERT_TRUE(SwapTowardsIdealValences(quality, kFlat, nullptr, nullptr));
  EXPECT_LT(Irregularity(mesh), before / 2);
  EXPECT_SOLID(mesh.shape());
  EXPECT_NEAR(Volume(mesh.shape()), 512, 1e-6);
  EXPECT_NEAR(Area(mesh.shape()), 384, 1e-6);
  EXPECT_GT(CornerAngles(mesh.shape()).min, 3);
}

TEST(EqualizeValences, RespectsRegionLabelsAndDeviations) {
  Mesh mesh(Mapped(Grid(16, 16), [](const Vec3& p) { return Vec3{p.x, p.y, p.x * p.y * p.y / 500}; }));
  Scramble(mesh, 1);
  mhns::TriangleLabels labels(mesh);
  const auto lowerHalf = [&] {
    Region half;
    for (const MhwTriangleP triangle : mesh.triangles()) {
      if (triangle.centre().y < 8) half.insert(triangle);
    }
    return half;
  };
  for (const MhwTriangleP triangle : mesh.triangles()) labels.Set(triangle, triangle.centre().x < 8);
  MhPDQ quality(mesh);
  const MhThreshold2Double limit(0.008, 0.008);
  quality.AddRepairParam(MhPDQ::MH_CAT_SLIVER_TRIANGLE, &limit);
  const Shape before = mesh.shape();
  const int firstNew = mesh.TriangleIndexLimit();

  Region region = lowerHalf();
  ASSERT_TRUE(SwapTowardsIdealValences(quality, kFlat, &labels, &region));
  EXPECT_GT(mesh.TriangleIndexLimit(), firstNew);
  EXPECT_EQ(region, lowerHalf());
  for (const MhwTriangleP triangle : mesh.triangles()) {
    EXPECT_EQ(labels.Find(triangle), triangle.centre().x < 8);
    EXPECT_TRUE(triangle.index() < firstNew || region.contains(triangle));
    EXPECT_LT(quality.GetTriangleDeviation(triangle), 0.008);
    EXPECT_LE(DistanceTo(before, triangle.centre()), quality.GetTriangleDeviation(triangle) + 1e-5);
  }
}

TEST(RemoveLowValenceVertex, TakesAFlatVertexOrASpikeButNoFeature) {
  const struct {
    const char* name;
    double height, limit;
    bool mixedLabels, removed;
  } cases[] = {{"flat", 0.01, 1, false, true},
               {"spike", 3, 9, false, true},
               {"too far", 0.01, 0.005, false, false},
               {"label border", 0, 1, true, false}};
  for (const auto& [name, height, limit, mixedLabels, removed] : cases) {
    for (const int valence : {3, 4}) {
      SCOPED_TRACE(testing::Message() << name << ' ' << valence);
      // Sheared to equilateral triangles.
      Mesh mesh(Mapped(Grid(6, 6), [](const Vec3& p) { return Vec3{p.x - p.y / 2, p.y * 0.866, 0}; }));
      const MhwEdgeP edge = mesh.vertex(24).EdgeTo(mesh.vertex(25));
      MhwVertexP vertex;
      ASSERT_TRUE(valence == 3 ? mesh.Tripartition(edge.triangles()[0], &vertex) : mesh.SplitEdge(edge, &vertex));
      vertex.SetPoint(vertex.point() + Vec3{0, 0, height});

      const std::vector<MhwTriangleP> fan = vertex.triangles().ToVector();
      Region region(fan.begin(), fan.end());
      mhns::TriangleLabels labels(mesh);
      for (const MhwTriangleP& triangle : fan) labels.Set(triangle, mixedLabels && triangle == fan[0] ? 1 : 2);
      MhPDQ quality(mesh);
      const auto remove = valence == 3 ? st_RemoveValence3Vertex : st_RemoveValence4Vertex;
      ASSERT_EQ(remove(mesh, vertex, fan, kFlat, limit, &quality, &region, &labels), removed);

      EXPECT_SOUND(mesh.shape());
      EXPECT_EQ(vertex.IsNull(), removed);
      EXPECT_EQ(std::ssize(region), removed ? valence - 2 : valence);
      for (const MhwTriangleP& triangle : region) {
        EXPECT_GT(triangle.normal().z, 0);
        EXPECT_TRUE(labels.Has(triangle));
        EXPECT_EQ(quality.GetTriangleDeviation(triangle) > 0, removed);
      }
    }
  }
}

TEST(RemoveLowValenceVertex, KeepsTheCornerOfABox) {
  Mesh mesh(Box({3, 3, 3}, 3));
  MhPDQ quality(mesh);
  for (const MhwVertexP vertex : mesh.vertices()) {
    if (vertex.valence() > 4) continue;
    const auto remove = vertex.valence() == 3 ? st_RemoveValence3Vertex : st_RemoveValence4Vertex;
    remove(mesh, vertex, vertex.triangles().ToVector(), kFlat, 9, &quality, nullptr, nullptr);
  }
  EXPECT_NEAR(Volume(mesh.shape()), 27, 1e-6);
}

}  // namespace
