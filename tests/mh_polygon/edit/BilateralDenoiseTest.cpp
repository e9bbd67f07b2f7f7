#include <gtest/gtest.h>

#include "support/Environment.h"
#include "support/Mesh.h"

namespace {

using namespace mhtest;

const Shape kNoisyPlane = Noisy(Grid(20, 20), 0.1);

double InnerRoughness(const Mesh& mesh) {
  double total = 0;
  for (const MhwVertexP vertex : mesh.vertices()) total += vertex.OnBoundary() ? 0 : std::pow(vertex.point().z, 2);
  return std::sqrt(total);
}

std::set<MhwVertexP> MovedVertices(const Mesh& mesh) {
  std::set<MhwVertexP> moved;
  for (const MhwVertexP vertex : mesh.vertices()) {
    if (vertex.point() != RoundedToFloat(kNoisyPlane.points[vertex.index()])) moved.insert(vertex);
  }
  return moved;
}

TEST(BilateralDenoise, FlattensANoisyPlaneWithinItsBorder) {
  for (const bool preserveFeatures : {false, true}) {
    Mesh mesh(kNoisyPlane);
    const double before = InnerRoughness(mesh);
    EXPECT_TRUE(mesh.Denoise(3, 0.6, preserveFeatures, preserveFeatures, nullptr, nullptr));
    EXPECT_LT(InnerRoughness(mesh), (preserveFeatures ? 0.9 : 0.5) * before);
    for (const MhwVertexP& vertex : MovedVertices(mesh)) EXPECT_FALSE(vertex.OnBoundary());
  }
}

TEST(BilateralDenoise, MovesOnlyTheChosenVertices) {
  Mesh mesh(kNoisyPlane);
  const MhwVertexP centre = mesh.vertex(220), other = mesh.vertex(110);
  const std::set<MhwTriangleP> region(centre.triangles().begin(), centre.triangles().end());
  EXPECT_TRUE(mesh.Denoise(1, 1, false, false, &region, nullptr));
  EXPECT_EQ(MovedVertices(mesh), std::set{centre});
  const std::set<MhwVertexP> movable{other};
  EXPECT_TRUE(mesh.Denoise(1, 1, false, false, &region, &movable));
  EXPECT_EQ(MovedVertices(mesh), (std::set{centre, other}));
}

TEST(BilateralDenoise, LeavesNoStaleNormalWhenCancelled) {
  Mesh mesh(kNoisyPlane);
  const Host host(2 * mesh.GetPointNum() + 10);
  EXPECT_FALSE(mesh.Denoise(3, 1, false, false, nullptr, nullptr));
  EXPECT_FALSE(MovedVertices(mesh).empty());
  for (const MhwTriangleP t : mesh.triangles()) ASSERT_LT(Distance(t.normal(), t.ComputedNormal()), 1e-6);
}

}  // namespace
