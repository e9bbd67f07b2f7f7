#include <gtest/gtest.h>

#include "mh_polygon/MhPDQ.h"
#include "support/Mesh.h"

namespace {

using namespace mhtest;

constexpr float kUp[3] = {0, 0, 3};

/// Two by two cells in the top of a box of six.
std::vector<MhwTriangleP> MiddleOfTop(const Mesh& mesh) {
  std::vector<MhwTriangleP> patch;
  for (const MhwTriangleP triangle : mesh.triangles()) {
    if (Box3{{2, 2, 5.9}, {4, 4, 6.1}}.Contains(triangle.centre())) patch.push_back(triangle);
  }
  return patch;
}

TEST(Extrude, RaisesWallsThatKeepTheSolidClosed) {
  Mesh mesh(Box({6, 6, 6}, 6));
  const int before = mesh.GetTriangleNum();
  std::vector<MhwTriangleP> patch = MiddleOfTop(mesh);
  patch.push_back(patch.front());
  ASSERT_TRUE(MhPDQ(mesh).Extrude(patch, kUp, MhPDQ::MH_EM_EXTRUDE));

  EXPECT_SOLID(mesh.shape());
  EXPECT_EQ(mesh.GetTriangleNum(), before + 2 * 8);
  EXPECT_NEAR(Volume(mesh.shape()), 216 + 4 * 3, 1e-9);
  for (const MhwTriangleP& triangle : patch) EXPECT_EQ(triangle.centre().z, 9);
}

TEST(Extrude, GivesASheetASkirt) {
  Mesh mesh(Grid(2, 1));
  std::vector<MhwTriangleP> all = mesh.triangles().ToVector();
  ASSERT_TRUE(MhPDQ(mesh).Extrude(all, kUp, MhPDQ::MH_EM_EXTRUDE));
  EXPECT_SOUND(mesh.shape());
  EXPECT_EQ(TopologyOf(mesh.shape()).freeEdges, 6);
  EXPECT_NEAR(Area(mesh.shape()), 2 + 6 * 3, 1e-9);
}

TEST(Extrude, TranslationLeavesNoStaleNormal) {
  Mesh mesh(Box({6, 6, 6}, 6));
  mesh.AttachTriangleNormalData();
  for (const MhwTriangleP triangle : mesh.triangles()) triangle.normal();
  std::vector<MhwTriangleP> patch = MiddleOfTop(mesh);
  EXPECT_FALSE(MhPDQ(mesh).Extrude(patch, kUp, MhPDQ::EXTRUDE_MODE(2)));
  ASSERT_TRUE(MhPDQ(mesh).Extrude(patch, kUp, MhPDQ::MH_EM_TRANSLATE));

  EXPECT_NEAR(Volume(mesh.shape()), 216 + 9 * 3, 1e-9);
  for (const MhwTriangleP triangle : mesh.triangles()) {
    ASSERT_LT(Distance(triangle.normal(), triangle.ComputedNormal()), 1e-6);
  }
}

}  // namespace
