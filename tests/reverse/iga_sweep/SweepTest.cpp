#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "kernel/Queries.h"
#include "nurbs/Curve.h"
#include "nurbs/SurfaceCalls.h"
#include "nurbs/VolumeCalls.h"
#include "reverse/iga_sweep/Sweep.h"
#include "support/Breps.h"
#include "support/Environment.h"
#include "support/Near.h"
#include "support/VolumeCells.h"

namespace {

using namespace mhtest;

constexpr double kPi = std::numbers::pi;

/// The volumes of a call, freed with the test.
struct Volumes {
  ~Volumes() {
    for (_nv_volume*& volume : list) nvFreNbv(&volume);
  }
  std::vector<_nv_volume*> list;
};

/// A face on the square [0, size]^2 of the plane z = 0 whose surface is a uniform bicubic of 4 x 4 control points.
_YX_FACE* BicubicSquareFace(double size) {
  std::vector<double> net;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) net.insert(net.end(), {size * i / 3.0, size * j / 3.0, 0.0, 1.0});
  }
  const double knots[8] = {0, 0, 0, 0, 1, 1, 1, 1};
  _nf_surf* surface = nullptr;
  EXPECT_EQ(nfStNURB(4, 4, 4, 4, net.data(), knots, knots, &surface), 0);
  _YX_FACE* face = NewFace(*surface, {NewPolygon({{0, 0, 0}, {size, 0, 0}, {size, size, 0}, {0, size, 0}})});
  nfFreNbf(&surface);
  return face;
}

std::array<int, 3> CountsOf(const _nv_volume* volume) {
  std::array<int, 3> counts{};
  EXPECT_EQ(nvGetInt(volume, nullptr, nullptr, nullptr, &counts[0], &counts[1], &counts[2]), 0);
  return counts;
}

/// Control point (i, j, k) of a volume.
Vec3 ControlPoint(const _nv_volume* volume, int i, int j, int k) {
  return volume->controlPoints()[(k * volume->count(1) + j) * volume->count(0) + i].point();
}

/// Checks the cell's parametrisation and logs how well shaped it is.
void ExpectValidCell(const _nv_volume* volume, const char* what) {
  const JacobianRecord record = MeasureJacobian(*volume);
  std::printf("least scaled Jacobian of %s: %.6f over %ld points\n", what, record.leastScaled, record.points);
  EXPECT_GT(record.leastDeterminant, 0.0) << what;
}

long Sweep(double segmentLength, bool useRailKnots, bool join, const std::vector<_YX_FACE*>& faces,
           const std::vector<_YX_EDGE*>& rail, Volumes& volumes) {
  return mhns::st_CreateSweptVolumeNurbs(segmentLength, useRailKnots, join, faces, rail, &volumes.list, 0, "");
}

using SweptVolumes = BrepTest;

TEST_F(SweptVolumes, StraightRailGivesTheExtrudedBox) {
  _YX_FACE* base = BicubicSquareFace(10);
  // Given from its far end: the sweep turns the rail round to start at the base.
  _YX_EDGE* rail = NewLine(NewVertex({0, 0, 30}), NewVertex({0, 0, 0}));
  for (const bool join : {false, true}) {
    Volumes volumes;
    ASSERT_EQ(Sweep(10, false, join, {base}, {rail}, volumes), 0);
    ASSERT_EQ(volumes.list.size(), 1u);
    const _nv_volume* volume = volumes.list[0];
    EXPECT_EQ(CountsOf(volume), (std::array<int, 3>{4, 4, 6}));
    EXPECT_NEAR(MeasureJacobian(*volume).volume, 3000.0, 1e-6);
    // The volume is the box itself: every point is where the linear map puts it.
    for (const Vec3& uvw : {Vec3{0.2, 0.7, 0.1}, Vec3{1, 1, 1}, Vec3{0.5, 0.25, 0.8}}) {
      EXPECT_TRUE(IsNear(volume->Evaluate(uvw)[0], Vec3{10 * uvw.x, 10 * uvw.y, 30 * uvw.z}, 1e-9));
    }
    ExpectValidCell(volume, "the straight sweep");
  }
}

TEST_F(SweptVolumes, BaseFacingAwayFromTheRailIsTurnedToKeepTheCellRightHanded) {
  _YX_FACE* base = BicubicSquareFace(10);
  _YX_EDGE* rail = NewLine(NewVertex({0, 0, 0}), NewVertex({0, 0, -30}));
  Volumes volumes;
  ASSERT_EQ(Sweep(10, false, false, {base}, {rail}, volumes), 0);
  ASSERT_EQ(volumes.list.size(), 1u);
  EXPECT_NEAR(MeasureJacobian(*volumes.list[0]).volume, 3000.0, 1e-6);
  EXPECT_NEAR(volumes.list[0]->Evaluate({0.3, 0.6, 1})[0].z, -30.0, 1e-9);
  ExpectValidCell(volumes.list[0], "the sweep of a turned base");
}

TEST_F(SweptVolumes, QuarterCircleTurnsTheEndFaceByARightAngle) {
  _YX_FACE* base = BicubicSquareFace(10);
  _YX_VERTEX* start = NewVertex({0, 0, 0});
  _YX_VERTEX* end = NewVertex({-20, 0, 20});
  _YX_EDGE* rail = NewEdge(nurbs::Arc({-20, 0, 0}, {1, 0, 0}, {0, 0, 1}, 20, {0, kPi / 2}), start, end);
  Volumes volumes;
  ASSERT_EQ(Sweep(10, false, false, {base}, {rail}, volumes), 0);
  ASSERT_EQ(volumes.list.size(), 1u);
  const _nv_volume* volume = volumes.list[0];
  // The arc is 31.4 long: three segments.
  ASSERT_EQ(CountsOf(volume), (std::array<int, 3>{4, 4, 6}));
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      // A quarter turn about the line through (-20, 0, 0) along y takes (x, y, 0) to (-20, y, 20 + x).
      const Vec3 basePoint = ControlPoint(volume, i, j, 0);
      const Vec3 turned = {-20, basePoint.y, 20 + basePoint.x};
      EXPECT_TRUE(IsNear(ControlPoint(volume, i, j, 5), turned, 1e-9)) << i << " " << j;
    }
  }
  // A quarter of the annulus from radius 20 to 30, 10 deep: within the interpolation's error.
  const double size = MeasureJacobian(*volume).volume;
  std::printf("size of the quarter-circle sweep: %.3f\n", size);
  EXPECT_NEAR(size, kPi / 4 * (30 * 30 - 20 * 20) * 10, 1.0);
  ExpectValidCell(volume, "the quarter-circle sweep");
}

TEST_F(SweptVolumes, SeparateRailEdgesStackOneVolumeEach) {
  _YX_FACE* base = BicubicSquareFace(10);
  _YX_VERTEX* middle = NewVertex({0, 0, 15});
  _YX_EDGE* lower = NewLine(NewVertex({0, 0, 0}), middle);
  _YX_EDGE* upper = NewLine(middle, NewVertex({0, 0, 30}));
  Volumes perEdge;
  ASSERT_EQ(Sweep(5, false, false, {base}, {upper, lower}, perEdge), 0);
  ASSERT_EQ(perEdge.list.size(), 2u);
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      EXPECT_TRUE(IsNear(ControlPoint(perEdge.list[0], i, j, 5), ControlPoint(perEdge.list[1], i, j, 0), 1e-12));
    }
  }
  EXPECT_TRUE(IsNear(ControlPoint(perEdge.list[0], 0, 0, 0), Vec3{0, 0, 0}, 1e-12));
  double total = 0;
  for (const _nv_volume* volume : perEdge.list) {
    EXPECT_EQ(CountsOf(volume), (std::array<int, 3>{4, 4, 6}));
    total += MeasureJacobian(*volume).volume;
    ExpectValidCell(volume, "a stacked sweep");
  }
  EXPECT_NEAR(total, 3000.0, 1e-6);

  Volumes joined;
  ASSERT_EQ(Sweep(5, false, true, {base}, {upper, lower}, joined), 0);
  ASSERT_EQ(joined.list.size(), 1u);
  EXPECT_EQ(CountsOf(joined.list[0]), (std::array<int, 3>{4, 4, 9}));
  EXPECT_NEAR(MeasureJacobian(*joined.list[0]).volume, 3000.0, 1e-6);
}

TEST_F(SweptVolumes, ShortRailGivesOneSegmentOfTwoPassPoints) {
  _YX_FACE* base = BicubicSquareFace(10);
  _YX_EDGE* rail = NewLine(NewVertex({0, 0, 0}), NewVertex({0, 0, 4}));
  Volumes volumes;
  ASSERT_EQ(Sweep(10, false, false, {base}, {rail}, volumes), 0);
  ASSERT_EQ(volumes.list.size(), 1u);
  EXPECT_EQ(CountsOf(volumes.list[0]), (std::array<int, 3>{4, 4, 4}));
  EXPECT_NEAR(MeasureJacobian(*volumes.list[0]).volume, 400.0, 1e-6);
  // The segment of even speed has its inner control points a third of the way along.
  EXPECT_TRUE(IsNear(ControlPoint(volumes.list[0], 3, 3, 1), Vec3{10, 10, 4.0 / 3}, 1e-9));
}

TEST_F(SweptVolumes, SegmentCountsComeFromTheRoundedLengthOrFromTheKnots) {
  _YX_FACE* base = BicubicSquareFace(10);
  // A cubic along z of length 30 with knots at thirds: three spans.
  std::vector<nurbs::Weighted> points;
  for (const double greville : {0.0, 1 / 9.0, 1 / 3.0, 2 / 3.0, 8 / 9.0, 1.0})
    points.push_back(nurbs::Weighted::From({0, 0, 30 * greville}));
  const _nw_curv spans(nurbs::Basis(4, {0, 0, 0, 0, 1 / 3.0, 2 / 3.0, 1, 1, 1, 1}), points);
  _YX_EDGE* knotted = NewEdge(spans, NewVertex({0, 0, 0}), NewVertex({0, 0, 30}));
  const struct {
    _YX_EDGE* rail;
    double segmentLength;
    bool useRailKnots;
    int countW;
  } cases[] = {{NewLine(NewVertex({0, 0, 0}), NewVertex({0, 0, 25})), 10, false, 6},
               {NewLine(NewVertex({0, 0, 0}), NewVertex({0, 0, 24.9})), 10, false, 5},
               {knotted, 5, false, 9},
               {knotted, 5, true, 6}};
  for (const auto& row : cases) {
    Volumes volumes;
    ASSERT_EQ(Sweep(row.segmentLength, row.useRailKnots, false, {base}, {row.rail}, volumes), 0);
    ASSERT_EQ(volumes.list.size(), 1u);
    EXPECT_EQ(CountsOf(volumes.list[0])[2], row.countW) << &row - cases;
  }
}

TEST_F(SweptVolumes, DebugFilesGoIntoADirectoryOfAnyLength) {
  _YX_FACE* base = BicubicSquareFace(10);
  _YX_EDGE* rail = NewLine(NewVertex({0, 0, 0}), NewVertex({0, 0, 30}));
  const ScratchFolder scratch;
  const std::string directory = scratch / (std::string(150, 'a') + "/" + std::string(150, 'b'));
  std::filesystem::create_directories(directory);
  Volumes volumes;
  ASSERT_EQ(mhns::st_CreateSweptVolumeNurbs(10, false, false, {base}, {rail}, &volumes.list, 2, directory), 0);
  EXPECT_TRUE(std::filesystem::exists(directory + "/input.wnf"));
  EXPECT_TRUE(std::filesystem::exists(directory + "/vol_0.nbv"));
}

TEST_F(SweptVolumes, RefusedSweepsLeaveTheOutputAlone) {
  _YX_FACE* base = BicubicSquareFace(10);
  // A bilinear plane has too few control points for a cubic cell.
  _YX_FACE* flat = NewFace(PlaneThrough({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 5),
                           {NewPolygon({{-5, -5, 0}, {5, -5, 0}, {5, 5, 0}, {-5, 5, 0}})});
  _YX_EDGE* first = NewLine(NewVertex({0, 0, 0}), NewVertex({0, 0, 10}));
  _YX_EDGE* second = NewLine(NewVertex({0, 0, 20}), NewVertex({0, 0, 30}));
  const struct {
    std::vector<_YX_FACE*> faces;
    std::vector<_YX_EDGE*> rail;
    long code;
  } cases[] = {{{base}, {first, second}, 8}, {{base}, {}, 8}, {{base, flat}, {first}, 40}};
  for (const auto& row : cases) {
    Volumes volumes;
    volumes.list.push_back(nullptr);
    EXPECT_EQ(Sweep(10, false, false, row.faces, row.rail, volumes), row.code);
    EXPECT_EQ(volumes.list, std::vector<_nv_volume*>{nullptr});
  }
}

TEST_F(SweptVolumes, SegmentLengthsThatGiveNoCountAreRefusedInBothModes) {
  _YX_FACE* base = BicubicSquareFace(10);
  _YX_EDGE* rail = NewLine(NewVertex({0, 0, 0}), NewVertex({0, 0, 30}));
  for (const double segmentLength : {0.0, std::nan(""), 1e-12}) {
    for (const bool join : {false, true}) {
      Volumes volumes;
      volumes.list.push_back(nullptr);
      EXPECT_EQ(Sweep(segmentLength, false, join, {base}, {rail}, volumes), 11) << segmentLength << join;
      EXPECT_EQ(volumes.list, std::vector<_nv_volume*>{nullptr});
    }
  }
}

}  // namespace
