#include "mh_polygon/MhMeshParameterizer.h"

#include <gtest/gtest.h>

#include <numbers>

#include "support/Environment.h"
#include "support/Mesh.h"

namespace {

using namespace mhtest;

/// The field over the whole mesh that equals `value` on the border.
MhMeshParameterizer FieldFromBorder(Mesh& mesh, const std::function<double(const Vec3&)>& value) {
  MhMeshParameterizer field;
  field.SetTarget(&mesh.set, std::vector<int>(mesh.set.Triangles().begin(), mesh.set.Triangles().end()));
  for (const MhwVertexP vertex : mesh.vertices()) {
    if (vertex.OnBoundary()) field.AddConstraint(vertex.index(), value(vertex.point()));
  }
  return field;
}

TEST(MeshParameterizer, ReproducesALinearFieldAndItsOpenContour) {
  Mesh mesh(Mapped(Noisy(Grid(10, 8), 0.2), [](const Vec3& p) { return Vec3{p.x, p.y, 0}; }));
  MhMeshParameterizer field = FieldFromBorder(mesh, [](const Vec3& p) { return p.x; });
  std::vector<MhwPolyline> lines;
  EXPECT_EQ(field.GetContourLines(1e-10, 4.5, lines), 1);
  ASSERT_TRUE(field.Parameterize());

  ASSERT_EQ(field.GetContourLines(1e-10, 4.5, lines), 0);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].IsAjusted() && lines[0].front().OnBoundary() && lines[0].back().OnBoundary());
  for (const MhwPolygonPoint& point : lines[0]) EXPECT_NEAR(point.point().x, 4.5, 1e-6);
}

TEST(MeshParameterizer, RingsATubeAcrossEdgesAndThroughVertices) {
  Mesh mesh(Cylinder(1, 2, 64, 8, false));
  MhMeshParameterizer field = FieldFromBorder(mesh, [](const Vec3& p) { return p.z / 2; });
  ASSERT_TRUE(field.Parameterize());
  for (const double level : {0.3, 0.5}) {
    std::vector<MhwPolyline> lines;
    ASSERT_EQ(field.GetContourLines(1e-4, level, lines), 0);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].front().point(), lines[0].back().point());
    EXPECT_NEAR(lines[0].length(), 2 * std::numbers::pi, 0.01);
  }

  const ScratchFolder folder;
  double written = 0, read = 1;
  field.WriteParameter((folder / "field").c_str(), false);
  field.GetParameter(200, &written);
  field.ReadParameter((folder / "field").c_str());
  EXPECT_TRUE(field.GetParameter(200, &read));
  EXPECT_NEAR(read, written, 1e-15);
}

TEST(MeshParameterizer, RefusesAVertexThatNothingPullsAt) {
  Mesh mesh(Grid(1, 1));
  MhMeshParameterizer field;
  field.SetTarget(&mesh.set, std::vector{0, 1});
  field.AddConstraint(0, 1);
  EXPECT_FALSE(field.Parameterize());
}

}  // namespace
