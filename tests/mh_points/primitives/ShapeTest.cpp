#include <algorithm>

#include "mh_points/MhPrimitiveMesh.h"
#include "support/Meshes.h"
#include "support/Near.h"

namespace {

using namespace mhns;
using mhtest::IsNear;

PlaneRecord Floor(float x, float y, float z, float size, Float3 normal = {0, 0, 1}) {
  return {normal, {{x, y, z}, {x + size, y, z}, {x + size, y + size, z}, {x, y + size, z}}};
}

TEST(PlaneShape, SamePlanesAreNearParallelAndOverlap) {
  const PlaneRecord diamond{{0, 0, 1}, {{9, 14, 0}, {14, 9, 0}, {19, 14, 0}, {14, 19, 0}}};
  const struct {
    PlaneRecord other;
    bool isSame;
  } cases[] = {{Floor(5, 5, 0.19f, 10), true},          {Floor(2, 2, 0, 1), true},
               {Floor(5, 5, 0.21f, 10), false},         {Floor(10.1f, 0, 0, 10), false},
               {Floor(0, 0, 0, 10, {0, 0, -1}), false}, {diamond, false}};
  for (const auto& [other, isSame] : cases) {
    for (const bool rectangles : {false, true}) {
      EXPECT_EQ(g_IsSamePlane(Floor(0, 0, 0, 10), other, 0.1f, rectangles), isSame) << other.outline[0][0];
      EXPECT_EQ(g_IsSamePlane(other, Floor(0, 0, 0, 10), 0.1f, rectangles), isSame) << other.outline[0][0];
    }
  }
}

TEST(PlaneShape, ASmallPlaneWidensTheMergedOutlineButDoesNotMoveIt) {
  PlaneRecord plane = Floor(9, 4, 0.5f, 2);
  g_MergePlane(plane, {Floor(0, 0, 0, 10), Floor(0, 0, 0.2f, 10)}, false);
  EXPECT_TRUE(IsNear(plane.normal, {0, 0, 1}, 1e-6));
  EXPECT_EQ(plane.outline.size(), 6u);
  for (const Float3& corner : plane.outline) EXPECT_NEAR(corner[2], 0.1, 1e-6);
}

TEST(PlaneShape, OfPlanesThatContainEachOtherOneStays) {
  std::vector planes = {Floor(0, 0, 0, 10), Floor(2, 2, 0, 1), Floor(0, 0, 0.05f, 10, {0, 0, -1}), Floor(0, 0, 5, 3)};
  g_MergePlaneAll(planes, 0.1f, false);
  ASSERT_EQ(planes.size(), 2u);
  EXPECT_EQ(planes[0].outline, Floor(0, 0, 0.05f, 10).outline);
}

TEST(PipeShape, SamePipesShareAStretchOfTheirAxes) {
  const Float3 bent = {0.98f, 0.199f, 0};
  const struct {
    const char* name;
    PipeAxisRecord other;
    bool isSame;
  } cases[] = {{"reversed", {{-1, 0, 0}, {700, 2, 0}, 11, 0, 220}, true},
               {"starts off its origin", {{1, 0, 0}, {-900, 0, 0}, 10, 1000, 1100}, true},
               {"tilted within", {bent, {200, -10, 0}, 10, 0, 100}, true},
               {"thicker", {{1, 0, 0}, {}, 13, 0, 500}, false},
               {"beside", {{1, 0, 0}, {0, 11, 0}, 10, 0, 500}, false},
               {"gap", {{1, 0, 0}, {505, 0, 0}, 10, 0, 500}, false},
               {"leg of a bend", {bent, {480, 0, 0}, 10, 0, 500}, false},
               {"across", {{0, 1, 0}, {250, -50, 0}, 10, 0, 100}, false}};
  const PipeAxisRecord pipe{{1, 0, 0}, {}, 10, 0, 500};
  for (const auto& [name, other, isSame] : cases) {
    EXPECT_EQ(g_IsSamePipe(pipe, other, 0.96f, 1.2f), isSame) << name;
    EXPECT_EQ(g_IsSamePipe(other, pipe, 0.96f, 1.2f), isSame) << name;
  }
}

TEST(PipeShape, MergedAxisIsFittedThroughTheEndsOfTheHeavyPipes) {
  WeightedPipeRecord pipe{{{1, 0, 0}, {0, 0, 0}, 10, 0, 100}, 100};
  const WeightedPipeRecord reversed{{{-1, 0, 0}, {200, 3, 0}, 12, 0, 100}, 100};
  const WeightedPipeRecord light{{{1, 0, 0}, {295, 4, 8}, 30, 0, 5}, 5};
  ASSERT_TRUE(g_MergePipe(pipe, {reversed, light}));
  EXPECT_FLOAT_EQ(pipe.radius, 11);
  EXPECT_TRUE(IsNear(pipe.PointAt(pipe.start), {0, 0, 0}, 0.01));
  EXPECT_TRUE(IsNear(pipe.PointAt(pipe.end), {300, 4.5, 0}, 0.02));

  WeightedPipeRecord weightless{reversed, 0};
  EXPECT_FALSE(g_MergePipe(weightless, {}));
}

TEST(PrimitiveMesh, PipesComeBackFromATransformedMesh) {
  const std::vector<PipeInfoRecord> pipes = {{{0, 0, 1}, {1, 2, 3}, 1, 1, 3}, {{0.6f, -0.8f, 0}, {9, 9, 9}, 4, 0, 20}};
  const Vec3 shift{10, 20, 30};
  tbx::TbmTriangleSet mesh, moved;
  ASSERT_TRUE(g_CreatePolygonFromPipeInfo(pipes, &mesh));
  ASSERT_TRUE(g_CreateNewPolygonWithMatrix(&mesh, WMatrix4().Translate(shift), &moved));
  EXPECT_EQ(moved.GetValidTriangleCount(), 48);

  std::vector<PipeInfoRecord> found;
  ASSERT_TRUE(g_GetPipeInfoFromPolygon(&moved, found));
  ASSERT_EQ(found.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    EXPECT_NEAR(found[i].radius, pipes[i].radius, 1e-4);
    EXPECT_TRUE(IsNear(found[i].origin, pipes[i].PointAt(pipes[i].start).ToVec3() + shift, 1e-4));
    EXPECT_TRUE(IsNear(found[i].PointAt(found[i].end), pipes[i].PointAt(pipes[i].end).ToVec3() + shift, 1e-4));
  }

  ASSERT_TRUE(g_GetPipeInfoFromPolygonEach(&mesh, 41, found[0]));
  EXPECT_NEAR(found[0].radius, 4, 1e-4);
  mesh.RemoveTriangle(30);
  EXPECT_FALSE(g_GetPipeInfoFromPolygonEach(&mesh, 41, found[0]));
}

TEST(PrimitiveMesh, PlanesComeBackFacingTheWayOfTheirTriangles) {
  const std::vector<std::vector<Float3>> outlines = {Floor(0, 0, 0, 2).outline, {{5, 0, 0}, {5, 1, 0}, {5, 0, 1}}};
  tbx::TbmTriangleSet mesh;
  ASSERT_TRUE(g_CreatePolygonFromPlaneInfo(outlines, &mesh));
  EXPECT_FALSE(g_CreatePolygonFromPlaneInfo({{{0, 0, 0}, {1, 0, 0}}}, &mesh));

  std::vector<std::vector<Float3>> found;
  std::vector<Float3> normals;
  ASSERT_TRUE(g_GetPlaneInfoFromPolygon(&mesh, found, normals));
  ASSERT_EQ(normals, (std::vector<Float3>{{0, 0, 1}, {1, 0, 0}}));
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(std::ranges::is_permutation(found[i], outlines[i]));

  mesh.ReverseTriangle(2);
  ASSERT_TRUE(g_GetPlaneInfoFromPolygonEach(&mesh, 2, found[0], normals[0]));
  EXPECT_TRUE(IsNear(normals[0], {-1, 0, 0}));
}

TEST(PrimitiveMesh, AWalkThatStraysAtAPinchEnds) {
  // From the second triangle the walk turns into the first one at their shared corner, and would circle it for ever.
  const tbx::TbmTriangleSet bowTie =
      mhtest::MeshOf({{{0, 0, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}, {-1, -1, 0}}, {{0, 1, 2}, {0, 3, 4}}});
  std::vector<Float3> outline;
  Float3 normal;
  EXPECT_FALSE(g_GetPlaneInfoFromPolygonEach(&bowTie, 1, outline, normal));
}

}  // namespace
