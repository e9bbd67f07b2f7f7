#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/MhwWorkData.h"
#include "reverse/RvMakeTrace.h"
#include "reverse/features/TraceSteps.h"
#include "support/Meshes.h"
#include "support/Shapes.h"

using namespace mhtest;

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kEdge = 0.5;
const std::vector<double> kTolerances = {2e-5, 0, 0.866, 0, 0.2, 0.1, 0.1, 0.001, 3000, 0, 100, 20, 10};

/// A quarter round of `radius` along x between a flat top (z = 0, y < 0) and a flat side (y = radius, z < -radius),
/// each `flat` wide, with edges of about kEdge; convex unless `concave`, which turns the triangles over.
struct RoundedEdge {
  Shape shape;
  std::vector<bool> onRound;
  std::vector<Vec3> across;  // The unit tangent of the profile at each vertex.
  int columns = 0, rows = 0;
};

RoundedEdge MakeRoundedEdge(double radius, double length, double flat, bool concave) {
  RoundedEdge edge;
  const int flatRows = static_cast<int>(std::round(flat / kEdge));
  const double arc = radius * kPi / 2;
  const int roundRows = static_cast<int>(std::round(arc / kEdge));
  edge.rows = 2 * flatRows + roundRows + 1;
  edge.columns = static_cast<int>(std::round(length / kEdge)) + 1;
  for (int i = 0; i < edge.columns; ++i) {
    const double x = length * i / (edge.columns - 1);
    for (int j = 0; j < edge.rows; ++j) {
      Vec3 point, tangent;
      bool round = false;
      if (j <= flatRows) {
        point = {x, -flat + flat * j / flatRows, 0};
        tangent = {0, 1, 0};
        round = j == flatRows;
      } else if (j <= flatRows + roundRows) {
        const double theta = (kPi / 2) * (j - flatRows) / roundRows;
        point = {x, radius * std::sin(theta), -radius + radius * std::cos(theta)};
        tangent = {0, std::cos(theta), -std::sin(theta)};
        round = true;
      } else {
        const int k = j - flatRows - roundRows;
        point = {x, radius, -radius - flat * k / flatRows};
        tangent = {0, 0, -1};
      }
      edge.shape.points.push_back(point);
      edge.onRound.push_back(round);
      edge.across.push_back(tangent);
    }
  }
  for (int i = 0; i + 1 < edge.columns; ++i) {
    for (int j = 0; j + 1 < edge.rows; ++j) {
      const int a = i * edge.rows + j, b = (i + 1) * edge.rows + j, c = b + 1, d = a + 1;
      if (concave) {
        edge.shape.triangles.push_back({a, c, b});
        edge.shape.triangles.push_back({a, d, c});
      } else {
        edge.shape.triangles.push_back({a, b, c});
        edge.shape.triangles.push_back({a, c, d});
      }
    }
  }
  return edge;
}

struct TraceStage {
  tbx::TbmTriangleSet container;
  MhwMultiTriangle mesh;
  MhwReverseData data;
  mhns::VertexWorkDataManager<MhwPartition::CurvatureInfo> curvature;
  mhns::VertexWorkDataManager<int> areaType;
  RvMakeTrace::SectionLabels labels;
  RvMakeTrace::TriangleFlags traced, cylinderFlags;
  RvMakeTrace::AreaIndex areaIndex;
  RvMakeTrace::AreaTable areaTable;
  std::set<long> starts;

  TraceStage(const RoundedEdge& edge, double roundCurvature, bool concave)
      : container(MeshOf(edge.shape)),
        mesh(container),
        data(mesh, false),
        curvature(mesh),
        areaType(mesh),
        labels(mesh),
        traced(mesh),
        cylinderFlags(mesh),
        areaIndex(mesh) {
    data.SetTraceStep(0.2);
    data.SetShiftDist(2e-5);
    // The minimum-curvature direction is chosen so that max x min is the outer normal.
    const double axis[3] = {concave ? 1.0 : -1.0, 0, 0};
    for (const MhwVertexP vertex : mesh.vertices()) {
      const int i = vertex.index();
      const double kmax = edge.onRound[i] ? roundCurvature : 0.0;
      curvature.Set(vertex, MhwPartition::CurvatureInfo(kmax, 0.0, edge.across[i].data(), axis));
      areaType.Set(vertex, edge.onRound[i] ? 1 : 0);
      // Start vertices on the round, in the middle of its length.
      const Vec3 p = vertex.point();
      if (edge.onRound[i] && std::abs(p.x - 30.0) < 1e-9) starts.insert(i);
    }
  }

  bool Run(const std::vector<double>& tolerances = kTolerances) {
    return mhns::trace::RunTraceStage(data, mesh, curvature, labels, traced, cylinderFlags, areaIndex, areaType,
                                      areaTable, starts, tolerances,
                                      [](const auto&, const auto&, const auto&) { return true; });
  }
};

double MedianRadius(const MhwReverseData::Trace& trace) {
  std::vector<double> radii;
  for (const auto& section : trace.GetSectionArray()) radii.push_back(section.GetRadius());
  std::sort(radii.begin(), radii.end());
  return radii[radii.size() / 2];
}

TEST(TraceStage, AQuarterRoundIsOneConvexTraceOfItsRadius) {
  const RoundedEdge edge = MakeRoundedEdge(5.0, 60.0, 10.0, false);
  TraceStage stage(edge, -0.2, false);
  ASSERT_TRUE(stage.Run());
  EXPECT_TRUE(stage.starts.empty());
  ASSERT_EQ(stage.data.GetTraceArray().size(), 1U);
  const MhwReverseData::Trace& trace = stage.data.GetTraceArray()[0];
  EXPECT_TRUE(trace.IsConvex());
  EXPECT_NEAR(trace.GetSectionNum(), 300, 30);
  EXPECT_NEAR(MedianRadius(trace), 5.0, 0.25);
  double meanAngle = 0;
  for (const auto& section : trace.GetSectionArray()) meanAngle += section.GetAngle();
  meanAngle /= trace.GetSectionNum();
  EXPECT_NEAR(meanAngle, 90.0, 10.0);
  // Terminals lie near the tangent lines: (y, z) = (0, 0) on the top and (5, -5) on the side.
  double worst = 0;
  for (const auto& section : trace.GetSectionArray()) {
    for (int side = 0; side < 2; ++side) {
      double t[3];
      section.GetPassedPoints(side).GetTerminalPoint(t);
      const double toTop = std::hypot(t[1], t[2]), toSide = std::hypot(t[1] - 5.0, t[2] + 5.0);
      worst = std::max(worst, std::min(toTop, toSide));
    }
  }
  EXPECT_LT(worst, 2 * kEdge);
  EXPECT_EQ(stage.data.GetSavedTrace().size(), 1U);
}

TEST(TraceStage, TheConcaveCopyIsNotConvex) {
  const RoundedEdge edge = MakeRoundedEdge(5.0, 60.0, 10.0, true);
  TraceStage stage(edge, 0.2, true);
  ASSERT_TRUE(stage.Run());
  ASSERT_EQ(stage.data.GetTraceArray().size(), 1U);
  EXPECT_FALSE(stage.data.GetTraceArray()[0].IsConvex());
  EXPECT_NEAR(MedianRadius(stage.data.GetTraceArray()[0]), 5.0, 0.25);
}

TEST(TraceStage, TooLargeOrTooShortRoundsGiveNoTrace) {
  {
    const RoundedEdge edge = MakeRoundedEdge(5.0, 60.0, 10.0, false);
    TraceStage stage(edge, -0.2, false);
    std::vector<double> tolerances = kTolerances;
    tolerances[11] = 3;
    ASSERT_TRUE(stage.Run(tolerances));
    EXPECT_TRUE(stage.data.GetTraceArray().empty());
  }
  {
    const RoundedEdge edge = MakeRoundedEdge(5.0, 4.0, 10.0, false);
    TraceStage stage(edge, -0.2, false);
    for (const MhwVertexP vertex : stage.mesh.vertices()) {
      if (edge.onRound[vertex.index()] && std::abs(vertex.point().x - 2.0) < 1e-9) stage.starts.insert(vertex.index());
    }
    ASSERT_TRUE(stage.Run());
    EXPECT_TRUE(stage.data.GetTraceArray().empty());
  }
}

TEST(TraceStage, ATubeIsOneCylinderRoundItsAxis) {
  RoundedEdge tube;
  tube.shape = Cylinder(5.0, 60.0, 64, 120, false);
  for (const Vec3& p : tube.shape.points) {
    tube.onRound.push_back(true);
    tube.across.push_back(Normalized(Vec3{-p.y, p.x, 0}));
  }
  TraceStage stage(tube, -0.2, false);
  // With z as the axis, max x min is the outer normal when min points along +z.
  const double axis[3] = {0, 0, 1};
  stage.starts.clear();
  for (const MhwVertexP vertex : stage.mesh.vertices()) {
    const Vec3 p = vertex.point();
    stage.curvature.Set(vertex, MhwPartition::CurvatureInfo(-0.2, 0.0, tube.across[vertex.index()].data(), axis));
    if (std::abs(p.z - 30.0) < 1e-9) stage.starts.insert(vertex.index());
  }
  ASSERT_TRUE(stage.Run());
  EXPECT_TRUE(stage.data.GetTraceArray().empty());
  ASSERT_EQ(stage.data.ModifyCylinderArray().size(), 1U);
  const MhwReverseData::Cylinder& cylinder = stage.data.ModifyCylinderArray()[0];
  ASSERT_GT(cylinder.GetSectionNum(), 10);
  const double round = cylinder.GetSection(cylinder.GetSectionNum() / 2).GetLengthRound();
  EXPECT_NEAR(round, 2 * kPi * 5.0, 0.5);
}

TEST(TraceStage, BadStepsAndShortToleranceArraysAreRefused) {
  const RoundedEdge edge = MakeRoundedEdge(5.0, 4.0, 2.0, false);
  TraceStage stage(edge, -0.2, false);
  EXPECT_FALSE(stage.Run(std::vector<double>(kTolerances.begin(), kTolerances.begin() + 12)));
  for (const double step : {0.0, -0.2, std::nan("")}) {
    stage.data.SetTraceStep(step);
    EXPECT_FALSE(stage.Run());
  }
}

}  // namespace
