#include <gtest/gtest.h>
#include <omp.h>

#include <numbers>

#include "kernel/Tolerance.h"
#include "mh_polygon/MhwPartition.h"
#include "nurbs/Holders.h"
#include "nurbs/Project.h"
#include "reverse/RvCreateSurfaceByCrossField.h"
#include "support/Environment.h"
#include "support/Mesh.h"
#include "support/Shapes.h"

using namespace mhtest;

namespace {

using CurvatureInfo = MhwPartition::CurvatureInfo;

constexpr double kFitTolerance = 0.05;

/// A mesh with the curvature of its vertices, and the fit of a surface to all its triangles as the polygon entry
/// points ask for one.
struct Region {
  explicit Region(const Shape& shape) : mesh(shape) {
    double radius = 0.0, meanBendRadius = -1.0;
    partition.CalcCurvatureInfo(measures.slot(), MhwPartition::kMaxCurvature, curvature, types, 1.5, {}, radius, true,
                                meanBendRadius, false);
    for (const MhwTriangleP triangle : mesh.triangles()) triangles.push_back(triangle.index());
    double sum = 0.0;
    int count = 0;
    for (const MhwEdgeP edge : mesh.edges()) {
      sum += edge.length();
      ++count;
    }
    meanEdgeLength = sum / count;
  }

  struct Fit {
    long result = -1;
    tbx::TbmAutoNfSurfPtr surface;
    double gap = -1.0;
  };

  Fit Run(bool smooth = false, bool checkDistortion = false, const MhDirectedVertex& reference = MhDirectedVertex()) {
    Fit fit;
    fit.result = RvCreateSurfaceByCrossField::CreateNbf(-1, 1, kKernelTolerances.data(), kFitTolerance, 0.0, -1.0,
                                                        meanEdgeLength, &mesh.set, triangles, {}, curvature, reference,
                                                        smooth, checkDistortion, fit.surface.Out(), &fit.gap);
    return fit;
  }

  /// The largest distance of a vertex from the whole surface, and whether every vertex has a foot inside it.
  std::pair<double, bool> Measure(const nurbs::Surface& surface) const {
    double largest = 0.0;
    bool inside = true;
    for (const MhwVertexP vertex : mesh.vertices()) {
      const nurbs::SurfaceFoot foot = nurbs::Project(surface, vertex.point());
      largest = std::max(largest, foot.distance);
      inside &= foot.clampedSide == nurbs::kNoSide;
    }
    return {largest, inside};
  }

  /// How many vertex normals lie on the side of the surface's normal at their foot.
  int AgreeingNormals(const nurbs::Surface& surface) const {
    int agreeing = 0;
    for (const MhwVertexP vertex : mesh.vertices()) {
      const nurbs::SurfaceFoot foot = nurbs::Project(surface, vertex.point());
      agreeing += Dot(surface.NormalAt(foot.uv), vertex.normal()) > 0.0 ? 1 : 0;
    }
    return agreeing;
  }

  Mesh mesh;
  MhwPartition partition{mesh};
  mhns::VertexWorkDataManager<float> measures{mesh};
  mhns::VertexWorkDataManager<CurvatureInfo> curvature{mesh};
  mhns::VertexWorkDataManager<int> types{mesh};
  std::vector<int> triangles;
  double meanEdgeLength = 0.0;
};

Shape WavyField(int columns = 67, int rows = 53, double cell = 1.5) {
  return Mapped(Grid(columns, rows, cell), [](const Vec3& p) {
    return Vec3{p.x, p.y, 3.0 * std::sin(p.x / 20.0) * std::cos(p.y / 25.0)};
  });
}

TEST(CrossField, FitsAWavyHeightFieldAndReportsItsTrueGap) {
  Region region(WavyField());
  const Region::Fit fit = region.Run();
  ASSERT_EQ(fit.result, 0);
  ASSERT_TRUE(fit.surface);
  const auto [measured, inside] = region.Measure(*fit.surface);
  EXPECT_NEAR(fit.gap, measured, 1e-6) << "the reported gap is that of the vertices";
  EXPECT_LT(fit.gap, 0.5 * region.meanEdgeLength);
  EXPECT_TRUE(inside);
  EXPECT_EQ(region.AgreeingNormals(*fit.surface), region.mesh.GetPointNum());
}

TEST(CrossField, FollowsAReferenceCrossAcrossTheWholeRegion) {
  Region region(WavyField(40, 32));
  // A cross turned by a third of a right angle from the grid, at a vertex in the middle.
  MhDirectedVertex reference(region.mesh.vertex(20 * 33 + 16));
  const Vec3 direction = Normalized(Vec3{1.0, 0.6, 0.0});
  reference.SetExtendDir(direction.data());
  const Region::Fit fit = region.Run(false, false, reference);
  ASSERT_EQ(fit.result, 0);
  ASSERT_TRUE(fit.surface);
  const nurbs::SurfaceFoot foot = nurbs::Project(*fit.surface, reference.point());
  const Vec3 along = Normalized(fit.surface->Evaluate(foot.uv, 1).du);
  EXPECT_GT(std::abs(Dot(along, direction)), 0.95) << "the lattice runs along the reference";
  EXPECT_LT(fit.gap, 0.5 * region.meanEdgeLength);
}

TEST(CrossField, CoversAnLShapedOutlineAndAHoleAndReachesBeyondThem) {
  const Shape field = WavyField(40, 32);
  const Shape shapes[] = {
      Without(field, [](const Vec3& centre) { return centre.x > 30.0 && centre.y > 24.0; }),
      Without(field,
              [](const Vec3& centre) {
                return Distance(centre, {30.0, 24.0, centre.z}) < 8.0;
              }),
  };
  for (const Shape& shape : shapes) {
    Region region(shape);
    const Region::Fit fit = region.Run();
    ASSERT_EQ(fit.result, 0);
    ASSERT_TRUE(fit.surface);
    const auto [measured, inside] = region.Measure(*fit.surface);
    EXPECT_TRUE(inside) << "every vertex has a foot inside the surface";
    EXPECT_NEAR(fit.gap, measured, 1e-6);
    EXPECT_LT(fit.gap, 0.5 * region.meanEdgeLength);
    EXPECT_EQ(region.AgreeingNormals(*fit.surface), region.mesh.GetPointNum());
  }
}

TEST(CrossField, FairsAQuarterCylinderToACubicWhoseNormalFollowsTheMesh) {
  const Shape quarter = Mapped(Grid(24, 30, 1.0), [](const Vec3& p) {
    const double angle = std::numbers::pi / 2.0 * p.x / 24.0;
    return Vec3{20.0 * std::cos(angle), 20.0 * std::sin(angle), p.y};
  });
  Region region(quarter);
  const Region::Fit fit = region.Run(true, true);
  ASSERT_EQ(fit.result, 0);
  ASSERT_TRUE(fit.surface);
  EXPECT_GE(fit.surface->order(nurbs::kU), 4);
  EXPECT_GE(fit.surface->order(nurbs::kV), 4);
  EXPECT_EQ(region.AgreeingNormals(*fit.surface), region.mesh.GetPointNum()) << "the normal follows the mesh";
  EXPECT_LT(region.Measure(*fit.surface).first, 0.5 * region.meanEdgeLength);
}

TEST(CrossField, AClosedSphereGivesNoSurfaceOrAFarOneWithoutCrashing) {
  Region region(Sphere(20.0, 4));
  const Region::Fit fit = region.Run();
  EXPECT_NE(fit.result, 99);
  if (fit.surface) {
    EXPECT_GT(region.Measure(*fit.surface).first, 10.0 * kFitTolerance);
  }
}

// The lattice ratio falls back to a line every unit of length where the one that the edges give is out of its range,
// which on this field made ten thousand times larger would be a lattice of 3 × 10^11 positions.
TEST(CrossField, ARegionManyMetresAcrossGivesNoSurfaceRatherThanALatticeBeyondMemory) {
  const Shape field = WavyField(40, 32);
  Region usual(field);
  ASSERT_TRUE(usual.Run().surface);
  Region huge(Mapped(field, [](const Vec3& p) { return p * 1e4; }));
  const Region::Fit fit = huge.Run();
  EXPECT_NE(fit.result, 99);
  EXPECT_FALSE(fit.surface);
}

TEST(CrossField, AnEmptyRegionHasNoCrossFieldAndNoSurface) {
  Region region(WavyField(10, 8));
  region.triangles.clear();
  const Region::Fit fit = region.Run();
  EXPECT_EQ(fit.result, 2);
  EXPECT_FALSE(fit.surface);
}

TEST(CrossField, GivesTheSameSurfaceOnAnyNumberOfThreads) {
  const int usual = omp_get_max_threads();
  std::vector<nurbs::Weighted> nets[2];
  for (const int threads : {1, 4}) {
    omp_set_num_threads(threads);
    Region region(WavyField(30, 24));
    const Region::Fit fit = region.Run();
    ASSERT_TRUE(fit.surface);
    nets[threads == 1 ? 0 : 1] = fit.surface->controlPoints();
  }
  omp_set_num_threads(usual);
  ASSERT_EQ(nets[0].size(), nets[1].size());
  for (std::size_t k = 0; k < nets[0].size(); ++k) {
    ASSERT_TRUE(nets[0][k].x == nets[1][k].x && nets[0][k].y == nets[1][k].y && nets[0][k].z == nets[1][k].z);
  }
}

// The fit polls between its steps: a request at the first, a middle or the last poll ends it there as cancelled, and
// once the request is forgotten the same region is fitted as before.
TEST(CrossField, ACancelEndsTheFitAtThePollThatSeesIt) {
  Region region(WavyField(30, 24));
  const Region::Fit before = region.Run();
  ASSERT_EQ(before.result, 0);
  ASSERT_TRUE(before.surface);
  const std::vector<long> polls = PollsToCancelAt([&] { EXPECT_EQ(region.Run().result, 0); });
  ASSERT_FALSE(polls.empty());
  for (const long poll : polls) {
    SCOPED_TRACE(poll);
    const Host host(poll);
    EXPECT_EQ(region.Run().result, -1);
    EXPECT_EQ(host.polls(), poll + 1);
  }
  const Region::Fit after = region.Run();
  ASSERT_TRUE(after.surface);
  EXPECT_EQ(after.surface->controlPoints().size(), before.surface->controlPoints().size());
  EXPECT_EQ(after.gap, before.gap);
}

// Out of its range, the lattice ratio falls back to a line every unit of length, and this field made 85 times larger
// gets a lattice of some three million positions, which its growth then spends all its steps on without a surface:
// seconds of work. A cancel at the first poll after the two before the lattice is answered within it, before the growth
// has run out of steps.
TEST(CrossField, ACancelIsAnsweredWithinALargeLattice) {
  Region region(Mapped(WavyField(40, 32), [](const Vec3& p) { return p * 85.0; }));
  const CapturedLog log;
  const Host host(2);
  EXPECT_EQ(region.Run().result, -1);
  EXPECT_EQ(host.polls(), 3);
  EXPECT_FALSE(log.Contains("Reach Max Iteration"));
}

TEST(CrossField, SolvesASparseSymmetricSystemGivenByCompressedRows) {
  // The second difference of a chain, pinned at both ends: tridiagonal (-1, 2, -1).
  constexpr int kOrder = 50;
  std::vector<double> values;
  std::vector<int> columns, rowStarts = {1};
  for (int row = 0; row < kOrder; ++row) {
    for (int column = std::max(row - 1, 0); column <= std::min(row + 1, kOrder - 1); ++column) {
      values.push_back(column == row ? 2.0 : -1.0);
      columns.push_back(column + 1);
    }
    rowStarts.push_back(static_cast<int>(values.size()) + 1);
  }
  std::vector<double> b(kOrder, 0.0), x(kOrder, 0.0);
  b.front() = b.back() = 1.0;  // the solution is all ones
  ASSERT_EQ(RvCreateSurfaceByCrossField::ClassForMhTests::SolveLinearEquation(
                kOrder, -7, values.data(), rowStarts.data(), columns.data(), b.data(), x.data()),
            0);
  for (const double value : x) EXPECT_NEAR(value, 1.0, 1e-8);
}

}  // namespace
