#include <gtest/gtest.h>

#include <algorithm>

#include "mh_polygon/MhMeshFiles.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/MhwNearestPointFinder.h"
#include "mh_util/MhException.h"
#include "support/Environment.h"
#include "support/Measures.h"
#include "support/Meshes.h"

namespace {

using namespace mhtest;

/// The whole mesh is searched with the query in single precision.
constexpr double kAccuracy = 1e-5;

void ExpectLikeBruteForce(const MhwNearestPointFinder& finder, const Shape& surface, Random& random) {
  for (int i = 0; i < 150; ++i) {
    const Vec3 query = random.InCube(i % 10 == 0 ? 40 : 4);
    MhwPolygonPoint nearest;
    double distance = -1;
    ASSERT_TRUE(finder.FindNearestPoint(1e-7, query, nearest, &distance));
    EXPECT_NEAR(distance, DistanceTo(surface, query), kAccuracy);
    EXPECT_NEAR(distance, Distance(nearest.point(), query), kAccuracy);
    Vec3 fromParameters;
    nearest.simplex().CalcParamPoint(nearest.parameters()[0], nearest.parameters()[1], fromParameters.data());
    EXPECT_LT(Distance(fromParameters, nearest.point()), kAccuracy);

    double cornerDistance = Box3::kFar;
    for (size_t triangle = 0; triangle < surface.triangles.size(); ++triangle) {
      for (const Vec3& corner : surface.corners(triangle))
        cornerDistance = std::min(cornerDistance, Distance(corner, query));
    }
    int vertex = -1;
    ASSERT_TRUE(finder.FindNearestVertex(query, vertex, &distance));
    EXPECT_NEAR(distance, cornerDistance, kAccuracy);
    EXPECT_NEAR(distance, Distance(MhwVertexP(nearest.simplex().container(), vertex).point(), query), kAccuracy);
  }
}

TEST(NearestPointFinder, EqualsBruteForceBeforeAndAfterEdits) {
  tbx::TbmTriangleSet set = MeshOf(Noisy(Torus(3, 1, 24, 12), 0.1));
  MhwMultiTriangle mesh(set);
  MhwNearestPointFinder whole;
  whole.SetTarget(&set);
  Random random;
  for (int round = 0; round < 4; ++round) {
    const Shape surface = ShapeOf(set);
    ExpectLikeBruteForce(whole, surface, random);

    Shape part{surface.points, {}};
    std::vector<long long> chosen;
    size_t position = 0;
    for (const MhwTriangleP triangle : mesh.triangles()) {
      if (random.Index(3) == 0) {
        chosen.push_back(triangle.index());
        part.triangles.push_back(surface.triangles[position]);
      }
      ++position;
    }
    MhwNearestPointFinder subset;
    subset.SetTarget(&set, chosen);
    ExpectLikeBruteForce(subset, part, random);

    for (int edit = 0; edit < 60; ++edit) {
      const MhwTriangleP triangle = mesh.triangle(random.Index(set.TriangleIndexLimit()));
      if (!triangle) continue;
      const MhwVertexP corner = triangle.vertices()[0];
      corner.SetPoint(corner.point() + random.InCube(0.5));
      edit % 2 == 0 ? mesh.DeleteTriangle(triangle) : mesh.Tripartition(triangle);
    }
  }
}

TEST(NearestPointFinder, PrefersTheLowerDimensionWithinTheTolerance) {
  tbx::TbmTriangleSet grid = MeshOf(Grid(3, 3));
  MhwNearestPointFinder finder;
  finder.SetTarget(&grid);
  const struct {
    Vec3 query;
    int dimension;
  } cases[] = {{{1.004, 1.002, 0}, 0}, {{1.5, 1.004, 0}, 1}, {{1.5, 1.2, 0}, 2}, {{-5, 1.5, 2}, 1}, {{9, 9, 9}, 0}};
  for (const auto& [query, dimension] : cases) {
    MhwPolygonPoint nearest;
    ASSERT_TRUE(finder.FindNearestPoint(0.01, query, nearest, nullptr));
    EXPECT_EQ(nearest.simplex().dimension(), dimension);
  }
}

TEST(NearestPointFinder, MeasuresTrianglesWithoutArea) {
  const Shape shape{{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, {{0, 1, 2}, {3, 4, 5}}};
  tbx::TbmTriangleSet set = MeshOf(shape);
  MhwNearestPointFinder finders[2];
  finders[0].SetTarget(&set);
  finders[1].SetTarget(&set, {0, 1});
  for (const MhwNearestPointFinder& finder : finders) {
    for (const double x : {0.0, 2.5}) {
      MhwPolygonPoint nearest;
      ASSERT_TRUE(finder.FindNearestPoint(1e-5, {x, 1, 0}, nearest, nullptr));
      EXPECT_LT(Distance(nearest.point(), {x, 0, 0}), 1e-12);
    }
  }
}

TEST(NearestPointFinder, FindsNothingWithoutATarget) {
  tbx::TbmTriangleSet grid = MeshOf(Grid(2, 2));
  MhwNearestPointFinder finder;
  const auto finds = [&](const Vec3& query) {
    MhwPolygonPoint nearest;
    int vertex = -1;
    return finder.FindNearestPoint(0, query, nearest, nullptr) || finder.FindNearestVertex(query, vertex, nullptr);
  };
  EXPECT_FALSE(finds({}));
  finder.SetTarget(&grid);
  EXPECT_FALSE(finds({NAN, 0, 0}));
  finder.SetTarget(&grid, {});
  EXPECT_FALSE(finds({}));
  EXPECT_THROW(finder.SetTarget(&grid, {0, 8}), MhException);
  EXPECT_FALSE(finds({}));
  finder.SetTarget(&grid, {0});
  EXPECT_FALSE(finds({NAN, 0, 0}));
  grid.RemoveTriangle(0);
  EXPECT_FALSE(finds({}));
}

TEST(NearestPointFinder, ACopyTakesTheSubset) {
  tbx::TbmTriangleSet grid = MeshOf(Grid(2, 2));
  MhwNearestPointFinder source;
  source.SetTarget(&grid, {0});
  const MhwNearestPointFinder copy(source);
  int vertex = -1;
  EXPECT_TRUE(copy.FindNearestVertex({2, 2, 0}, vertex, nullptr) && vertex == 4);
  EXPECT_TRUE(source.FindNearestVertex({2, 2, 0}, vertex, nullptr) && vertex == 8);
}

TEST(NearestPointFinder, SavesItsInputUnderTheSameIndices) {
  tbx::TbmTriangleSet grid = MeshOf(Grid(2, 2));
  grid.RemoveTriangle(2);
  const ScratchFolder folder;
  MhwNearestPointFinder::WriteTestInputFiles(folder.path(), &grid, {7, 3});
  EXPECT_EQ(ReadFile(folder / "NearestPointFinder_tri.txt"), "7\n3\n");
  tbx::TbmTriangleSet loaded;
  ASSERT_TRUE(mhns::g_LoadMultiTriangle((folder / "NearestPointFinder.wdmt").c_str(), &loaded));
  EXPECT_EQ(MhwTriangleP(&loaded, 7).points(), MhwTriangleP(&grid, 7).points());
  EXPECT_THROW(MhwNearestPointFinder::WriteTestInputFiles(folder / "missing", &grid, {}), MhException);
}

}  // namespace
