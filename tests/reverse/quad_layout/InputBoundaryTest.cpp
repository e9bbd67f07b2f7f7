#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "nurbs/CurveCalls.h"
#include "reverse/MhQuadFaceGenerator.h"
#include "support/Environment.h"

namespace {

using Boundary = MhQuadFaceGenerator::InputBoundary;

/// The curves of a loaded boundary, freed at the end.
struct OwnedCurves {
  ~OwnedCurves() {
    for (auto& loop : boundary.vvBndCurve) {
      for (_nw_curv*& curve : loop) nwFreNbs(&curve);
    }
  }
  Boundary boundary;
};

TEST(InputBoundary, WritesThePolygonAsOneLineAndReadsItBack) {
  const mhtest::ScratchFolder folder;
  const std::string path = folder / "boundary.txt";
  ASSERT_EQ(Boundary().Save(path.c_str()), 0);
  EXPECT_EQ(mhtest::ReadFile(path), "CreateMethod: 0\n");
  Boundary loaded;
  loaded.lCreateMethod = 5;
  EXPECT_EQ(loaded.Load(path.c_str()), 0);
  EXPECT_EQ(loaded.lCreateMethod, 0);
}

TEST(InputBoundary, KeepsPolylinesToSixDigitsWithTheirIds) {
  Boundary boundary;
  boundary.lCreateMethod = 2;
  boundary.vvzBndPoly = {{{{0, 0, 0}, {1.23456789, 2, 3}, {4, 5, 6}}, {{4, 5, 6}, {0, 0, 0}}}};
  boundary.vvBndID = {{7, -3}};
  const mhtest::ScratchFolder folder;
  const std::string path = folder / "boundary.txt";
  ASSERT_EQ(boundary.Save(path.c_str()), 0);
  EXPECT_EQ(mhtest::ReadFile(path),
            "CreateMethod: 2\nnLoop: 1\nnPoly:  2\nnPnt:  3 2\n0 0 0\n1.23457 2 3\n4 5 6\n4 5 6\n0 0 0\n7\n-3\n");

  Boundary loaded;
  ASSERT_EQ(loaded.Load(path.c_str()), 0);
  EXPECT_EQ(loaded.lCreateMethod, 2);
  ASSERT_EQ(loaded.vvzBndPoly.size(), 1u);
  ASSERT_EQ(loaded.vvzBndPoly[0].size(), 2u);
  EXPECT_EQ(loaded.vvzBndPoly[0][0].size(), 3u);
  EXPECT_EQ(loaded.vvzBndPoly[0][1].size(), 2u);
  EXPECT_DOUBLE_EQ(loaded.vvzBndPoly[0][0][1].x, 1.23457);
  EXPECT_EQ(loaded.vvBndID, boundary.vvBndID);
}

TEST(InputBoundary, KeepsCurvesInFilesBesideTheText) {
  Boundary boundary;
  boundary.lCreateMethod = 1;
  _nw_curv* lines[3] = {};
  ASSERT_EQ(gm_CreateLineNbc(Vec3{0, 0, 0}, Vec3{1, 0, 0}, &lines[0]), 0);
  ASSERT_EQ(gm_CreateLineNbc(Vec3{1, 0, 0}, Vec3{0, 1, 0}, &lines[1]), 0);
  ASSERT_EQ(gm_CreateLineNbc(Vec3{5, 5, 5}, Vec3{5, 6, 5}, &lines[2]), 0);
  boundary.vvBndCurve = {{lines[0], lines[1]}, {lines[2]}};
  boundary.vvBndCurveDir = {{YX_DIR_FORWARD, YX_DIR_AGAINST}, {YX_DIR_FORWARD}};
  boundary.vvBndID = {{4, 5}, {6}};
  const mhtest::ScratchFolder folder;
  const std::string path = folder / "boundary.txt";
  ASSERT_EQ(boundary.Save(path.c_str()), 0);
  EXPECT_EQ(mhtest::ReadFile(path), "CreateMethod: 1\nnLoop: 2\nnCrv:  2 1\nDir:  1 -1 1\n4\n5\n6\n");
  for (const char* name : {"boundary.txt_0_0.nbc", "boundary.txt_0_1.nbc", "boundary.txt_1_0.nbc"}) {
    EXPECT_TRUE(std::filesystem::exists(folder / name)) << name;
  }

  {
    OwnedCurves loaded;
    ASSERT_EQ(loaded.boundary.Load(path.c_str()), 0);
    EXPECT_EQ(loaded.boundary.vvBndCurveDir, boundary.vvBndCurveDir);
    ASSERT_EQ(loaded.boundary.vvBndCurve.size(), 2u);
    ASSERT_EQ(loaded.boundary.vvBndCurve[1].size(), 1u);
    // The ids are not read back, so that the edges take their own.
    EXPECT_TRUE(loaded.boundary.vvBndID.empty());
    double start = 0, end = 0;
    ASSERT_EQ(gm_GetCurveParamRange(loaded.boundary.vvBndCurve[1][0], &start, &end), 0);
    Vec3 point;
    ASSERT_EQ(yc_GetNbcCptOrd(0, loaded.boundary.vvBndCurve[1][0], 1, point), 0);
    EXPECT_EQ(point, (Vec3{5, 6, 5}));
  }

  std::filesystem::remove(folder / "boundary.txt_0_1.nbc");
  Boundary missing;
  EXPECT_EQ(missing.Load(path.c_str()), 2);
  EXPECT_TRUE(missing.vvBndCurve.empty() && missing.vvBndCurveDir.empty());
  for (_nw_curv*& line : lines) nwFreNbs(&line);
}

TEST(InputBoundary, RefusesFilesThatDoNotHoldTogether) {
  const mhtest::ScratchFolder folder;
  const char* broken[] = {
      "",
      "Method: 2\n",
      "CreateMethod: x\n",
      "CreateMethod: 2\n",
      "CreateMethod: 2\nnLoop: -1\n",
      "CreateMethod: 2\nnLoop: 1\nnPoly:  1\nnPnt:  2\n0 0 0\n1 1\n",
      "CreateMethod: 2\nnLoop: 1\nnPoly:  1\nnPnt:  1\n0 0 0\n",
      "CreateMethod: 2\nnLoop: 1\nnPoly:  99999999\n",
      "CreateMethod: 2\nnLoop: 1\nnPoly:  1\nnPnt:  -2\n",
      "CreateMethod: 1\nnLoop: 1\nnCrv:  1\nDir:  3\n",
  };
  for (const char* text : broken) {
    Boundary boundary;
    EXPECT_EQ(boundary.Load(folder.Write("broken.txt", text).c_str()), 1) << text;
    EXPECT_TRUE(boundary.vvzBndPoly.empty() && boundary.vvBndID.empty() && boundary.vvBndCurve.empty()) << text;
  }
  Boundary boundary;
  EXPECT_EQ(boundary.Load((folder / "missing.txt").c_str()), 1);
  EXPECT_EQ(boundary.Save((folder / "missing/boundary.txt").c_str()), 1);
}

}  // namespace
