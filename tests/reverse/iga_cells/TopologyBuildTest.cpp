#include <gtest/gtest.h>

#include <Eigen/Core>
#include <algorithm>
#include <set>
#include <vector>

#include "kernel/Tolerance.h"
#include "mh_util/MhRandom.h"
#include "reverse/IgaVolumeNurbsUtil.h"
#include "support/VolumeCells.h"

class IgaVolumeNurbsUtilTest : public testing::Test {
 protected:
  long Build(const std::vector<_nv_volume>& volumes) {
    cells.clear();
    for (const _nv_volume& volume : volumes) cells.push_back(const_cast<_nv_volume*>(&volume));
    return BuildCells();
  }
  long BuildCells() {
    return IgaVolumeNurbsUtil::BuildVolumeTopology(kKernelTolerances.data(), cells, vertices, cellCorners, faceCorners,
                                                   faceNeighbours);
  }

  std::vector<_nv_volume*> cells;
  mhns::IgaVertexMatrix vertices;
  mhns::IgaIndexMatrix cellCorners, faceCorners;
  mhns::IgaIndexVector faceNeighbours;
};

namespace {

constexpr double kTol0 = kKernelTolerances[0];

TEST_F(IgaVolumeNurbsUtilTest, OneCellHasEightVerticesAndNoNeighbours) {
  ASSERT_EQ(Build({mhtest::BoxCell({0, 0, 0}, {1, 2, 3})}), 0);
  EXPECT_EQ(vertices.cols(), 8);
  std::vector<std::uint32_t> column(cellCorners.data(), cellCorners.data() + 8);
  std::ranges::sort(column);
  EXPECT_EQ(column, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
  for (int k = 0; k < 8; ++k) {
    // Vertices follow the sorted order of the points, x first: corners at x = 0 come first.
    const double x = vertices(0, cellCorners(k, 0));
    EXPECT_EQ(x < 0.5, cellCorners(k, 0) < 4) << k;
  }
  EXPECT_EQ((faceNeighbours.array() == mhns::kIgaNoNeighbour).count(), 6);
}

TEST_F(IgaVolumeNurbsUtilTest, CellsSideBySideShareAFace) {
  ASSERT_EQ(Build({mhtest::BoxCell({0, 0, 0}, {1, 1, 1}), mhtest::BoxCell({1, 0, 0}, {2, 1, 1}, {2, 2, 2}, {2, 2, 2})}),
            0);
  EXPECT_EQ(vertices.cols(), 12);
  std::set<std::uint32_t> used(cellCorners.data(), cellCorners.data() + cellCorners.size());
  EXPECT_EQ(used.size(), 12u);
  // Face 1 (u = 1) of the first cell lies on face 0 (u = 0) of the second, global face 6.
  EXPECT_EQ(faceNeighbours(1), 6u);
  EXPECT_EQ(faceNeighbours(6), 1u);
  EXPECT_EQ((faceNeighbours.array() == mhns::kIgaNoNeighbour).count(), 10);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(faceCorners(k, 1), faceCorners(k, 6));
  EXPECT_TRUE(std::is_sorted(faceCorners.col(7).data(), faceCorners.col(7).data() + 4));
}

TEST_F(IgaVolumeNurbsUtilTest, CornersMergeWithinTheToleranceInEachCoordinate) {
  // Corners merge coordinate by coordinate; faces pair by the distance of their centres.
  struct Case {
    Vec3 offset;
    int vertexCount;
    bool paired;
  };
  const double in = 0.9 * kTol0, out = 1.5 * kTol0;
  for (const Case& shifted : std::vector<Case>{
           {{in, 0, 0}, 12, true}, {{in, -in, in}, 12, false}, {{0, out, 0}, 16, false}, {{in, in, out}, 16, false}}) {
    ASSERT_EQ(Build({mhtest::BoxCell({0, 0, 0}, {1, 1, 1}),
                     mhtest::BoxCell(Vec3{1, 0, 0} + shifted.offset, Vec3{2, 1, 1} + shifted.offset)}),
              0);
    EXPECT_EQ(vertices.cols(), shifted.vertexCount) << shifted.offset.x << " " << shifted.offset.z;
    EXPECT_EQ(faceNeighbours(1), shifted.paired ? 6u : mhns::kIgaNoNeighbour) << shifted.offset.x;
  }
}

// The second cell's face at u = 0 bulges away: same four corners, but another face.
TEST_F(IgaVolumeNurbsUtilTest, FacesWithTheSameCornersButApartAreNotPaired) {
  const _nv_volume bulging = mhtest::MappedCell(
      [](const Vec3& uvw) {
        const double bulge = 0.2 * (1 - uvw.x) * 16 * uvw.y * (1 - uvw.y) * uvw.z * (1 - uvw.z);
        return Vec3{1 + uvw.x + bulge, uvw.y, uvw.z};
      },
      {3, 3, 3}, {3, 3, 3});
  EXPECT_GT(mhtest::MeasureJacobian(bulging).leastScaled, 0.5);
  ASSERT_EQ(Build({mhtest::BoxCell({0, 0, 0}, {1, 1, 1}), bulging}), 0);
  EXPECT_EQ(vertices.cols(), 12);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(faceCorners(k, 1), faceCorners(k, 6));
  EXPECT_EQ(faceNeighbours(1), mhns::kIgaNoNeighbour);
}

TEST_F(IgaVolumeNurbsUtilTest, EmptyListAndFailure) {
  EXPECT_EQ(Build({}), 0);
  EXPECT_EQ(vertices.cols(), 1);
  EXPECT_EQ(cellCorners.cols(), 0);
  EXPECT_EQ(faceNeighbours.size(), 0);

  cells = {nullptr};
  EXPECT_EQ(BuildCells(), 99);
}

// Corners that lie within the tolerance of each other in chains make the tolerant order intransitive; the build must
// still number every corner, and a grid of cells shares its inner faces.
TEST_F(IgaVolumeNurbsUtilTest, ChainsOfNearCornersInAGrid) {
  mhns::LocalRandom random(7);
  std::vector<_nv_volume> grid;
  const int side = 4;
  const auto jitter = [&] { return (random.Next() / double(mhns::LocalRandom::kMax) - 0.5) * 0.9 * kTol0; };
  for (int i = 0; i < side; ++i) {
    for (int j = 0; j < side; ++j) {
      for (int k = 0; k < side; ++k) {
        const Vec3 low = {i + jitter(), j + jitter(), k + jitter()};
        grid.push_back(mhtest::BoxCell(low, low + Vec3{1, 1, 1}, {2, 2, 2}, {2, 2, 2}));
      }
    }
  }
  ASSERT_EQ(Build(grid), 0);
  EXPECT_LE(vertices.cols(), 8 * side * side * side);
  EXPECT_GE(vertices.cols(), (side + 1) * (side + 1) * (side + 1));
  const long paired = (faceNeighbours.array() != mhns::kIgaNoNeighbour).count();
  EXPECT_LE(paired, 2 * 3 * side * side * (side - 1));
  for (Eigen::Index g = 0; g < faceNeighbours.size(); ++g) {
    if (faceNeighbours(g) != mhns::kIgaNoNeighbour) {
      EXPECT_EQ(faceNeighbours(faceNeighbours(g)), g);
    }
  }
}

}  // namespace
