#include <gtest/gtest.h>

#include <memory>

#include "kernel/Tolerance.h"
#include "nurbs/FitCalls.h"
#include "nurbs/Holders.h"
#include "nurbs/SurfaceCalls.h"
#include "reverse/ZarGeomUtil.h"
#include "support/Breps.h"
#include "support/Shapes.h"

using namespace mhtest;

namespace {

constexpr int kSize = 7;
using Grid = std::vector<std::vector<double>>;
using SurfacePtr = std::unique_ptr<_nf_surf>;

/// Heights of a sheet over the grid 0 ... 6 squared, with noise inside.
Grid NoisySheet(double noise) {
  Random random(5);
  Grid grid(kSize);
  for (int j = 0; j < kSize; ++j) {
    for (int i = 0; i < kSize; ++i) {
      const bool inner = i > 0 && j > 0 && i < kSize - 1 && j < kSize - 1;
      grid[j].insert(grid[j].end(), {1.0 * i, 1.0 * j, 0.1 * i + (inner ? random.Uniform(-noise, noise) : 0), 1.0});
    }
  }
  return grid;
}

/// Those of the grid lines; interpolation brings the surface onto [0, 1] squared.
std::vector<double> Parameters() {
  std::vector<double> parameters;
  for (int i = 0; i < kSize; ++i) parameters.push_back(i / (kSize - 1.0));
  return parameters;
}

SurfacePtr Through(const Grid& grid) {
  const std::vector<double> parameters = Parameters();
  int count = 0;
  tbx::TbmAutoNwCurvArray rows(&count);
  rows.Alloc(kSize);
  for (int j = 0; j < kSize; ++j) {
    EXPECT_EQ(gm_InterpolatePointByCubicSpline(kSize, grid[j].data(), parameters.data(), &rows[j]), 0);
  }
  _nf_surf* surface = nullptr;
  EXPECT_EQ(gm_InterpolateCurvesByCubicSpline(kSize, rows.Get(), parameters.data(), &surface), 0);
  return SurfacePtr(surface);
}

Vec3 PointAt(const _nf_surf& surface, int i, int j) {
  Vec3 point;
  EXPECT_EQ(nfGtPtVc(kKernelTolerances.data(), 0, Parameters()[i], Parameters()[j], &surface, point), 0);
  return point;
}

/// The sum of the second differences of the surface's points at the grid, along both directions.
double Bending(const _nf_surf& surface) {
  double sum = 0;
  for (int j = 0; j < kSize; ++j) {
    for (int i = 0; i < kSize; ++i) {
      if (i > 0 && i < kSize - 1) {
        sum += Length(PointAt(surface, i - 1, j) - 2 * PointAt(surface, i, j) + PointAt(surface, i + 1, j));
      }
      if (j > 0 && j < kSize - 1) {
        sum += Length(PointAt(surface, i, j - 1) - 2 * PointAt(surface, i, j) + PointAt(surface, i, j + 1));
      }
    }
  }
  return sum;
}

double LargestMove(const _nf_surf& before, const _nf_surf& after) {
  double largest = 0;
  for (int j = 0; j < kSize; ++j) {
    for (int i = 0; i < kSize; ++i) largest = std::max(largest, Distance(PointAt(before, i, j), PointAt(after, i, j)));
  }
  return largest;
}

TEST(SurfaceFairing, ANoisySheetBendsLessWhileItsKnotPointsStayWithinTheOffsetAndItsBoundaryStays) {
  const SurfacePtr noisy = Through(NoisySheet(0.2));
  _nf_surf* made = nullptr;
  ASSERT_EQ(ZarGeomUtil::FairingCubicSplineSurface(kKernelTolerances.data(), 0.1, noisy.get(), 1, &made), 0);
  const SurfacePtr faired(made);
  EXPECT_LT(Bending(*faired), 0.7 * Bending(*noisy));
  EXPECT_LE(LargestMove(*noisy, *faired), 0.1 + 1e-9);
  for (int k = 0; k < kSize; ++k) {
    for (const auto& [i, j] : {std::pair(k, 0), std::pair(k, kSize - 1), std::pair(0, k), std::pair(kSize - 1, k)}) {
      EXPECT_LT(Distance(PointAt(*noisy, i, j), PointAt(*faired, i, j)), 1e-9) << i << " " << j;
    }
  }
}

TEST(SurfaceFairing, BoundaryFirstFairingKeepsTheCornersAndEveryPointWithinItsOffset) {
  const Grid grid = NoisySheet(0.2);
  // A noisy border too.
  Grid wavy = grid;
  for (int i = 1; i < kSize - 1; ++i) wavy[0][4 * i + 2] += (i % 2 ? 0.15 : -0.15);
  const SurfacePtr surface = Through(wavy);
  const Grid offsets(kSize, std::vector<double>(kSize, 0.05));
  _nf_surf* made = nullptr;
  ASSERT_EQ(ZarGeomUtil::FairingSurface(kKernelTolerances.data(), surface.get(), wavy, Parameters(), Parameters(),
                                        offsets, &made),
            0);
  const SurfacePtr faired(made);
  EXPECT_LT(Bending(*faired), Bending(*surface));
  EXPECT_LE(LargestMove(*surface, *faired), 0.05 + 1e-9);
  for (const auto& [i, j] :
       {std::pair(0, 0), std::pair(0, kSize - 1), std::pair(kSize - 1, 0), std::pair(kSize - 1, kSize - 1)}) {
    EXPECT_LT(Distance(PointAt(*surface, i, j), PointAt(*faired, i, j)), 1e-9);
  }

  // Limits of zero hold every point: the result is the surface as it was.
  made = nullptr;
  const Grid none(kSize, std::vector<double>(kSize, 0.0));
  ASSERT_EQ(ZarGeomUtil::FairingSurface(kKernelTolerances.data(), surface.get(), wavy, Parameters(), Parameters(), none,
                                        &made),
            0);
  const SurfacePtr same(made);
  EXPECT_LT(LargestMove(*surface, *same), 1e-9);
}

TEST(SurfaceFairing, SurfacesAndSettingsThatCannotBeFairedAreRefused) {
  const SurfacePtr cubic = Through(NoisySheet(0.2));
  _nf_surf* made = nullptr;
  EXPECT_EQ(ZarGeomUtil::FairingCubicSplineSurface(kKernelTolerances.data(), 0.1, cubic.get(), 3, &made), 50);
  EXPECT_EQ(ZarGeomUtil::FairingCubicSplineSurface(kKernelTolerances.data(), 0.1, cubic.get(), 1, nullptr), 1);
  const _nf_surf plane = PlaneThrough({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  EXPECT_EQ(ZarGeomUtil::FairingCubicSplineSurface(kKernelTolerances.data(), 0.1, &plane, 1, &made), 3);
  EXPECT_EQ(made, nullptr);
  EXPECT_EQ(
      ZarGeomUtil::FairingSurface(kKernelTolerances.data(), cubic.get(), {}, Parameters(), Parameters(), {}, &made), 2);
}

}  // namespace
