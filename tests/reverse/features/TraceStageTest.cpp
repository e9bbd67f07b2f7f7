#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <numeric>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/MhwWorkData.h"
#include "mh_util/MhDebugFile.h"
#include "mh_util/MhLog.h"
#include "mh_util/MhScopeExit.h"
#include "reverse/RvMakeTrace.h"
#include "reverse/features/TraceFixtures.h"
#include "reverse/features/TraceSteps.h"
#include "support/Environment.h"
#include "support/Meshes.h"
#include "support/Shapes.h"

using namespace mhtest;

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kEdge = 0.5;

double MedianRadius(const MhwReverseData::Trace& trace) {
  std::vector<double> radii;
  for (const auto& section : trace.GetSectionArray()) radii.push_back(section.GetRadius());
  std::sort(radii.begin(), radii.end());
  return radii[radii.size() / 2];
}

TEST(TraceStage, AQuarterRoundIsOneConvexTraceOfItsRadius) {
  const ProfileStrip edge = MakeRoundedEdge(5.0, 60.0, 10.0, kEdge, false);
  TraceStage stage(edge, 30.0);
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
  // Terminals lie near the tangent lines: (y, z) = (10, 0) on the top and (15, -5) on the side.
  double worst = 0;
  for (const auto& section : trace.GetSectionArray()) {
    for (int side = 0; side < 2; ++side) {
      double t[3];
      section.GetPassedPoints(side).GetTerminalPoint(t);
      const double toTop = std::hypot(t[1] - 10.0, t[2]), toSide = std::hypot(t[1] - 15.0, t[2] + 5.0);
      worst = std::max(worst, std::min(toTop, toSide));
    }
  }
  EXPECT_LT(worst, 2 * kEdge);
  EXPECT_EQ(stage.data.GetSavedTrace().size(), 1U);

  // The round's triangles are marked and labelled with the trace; the rims cross triangles at the tangent lines.
  int roundTriangles = 0, labelled = 0, rimTriangles = 0;
  for (const MhwTriangleP triangle : stage.mesh.triangles()) {
    const Vec3 c = triangle.centre();
    const bool onRound = c.y > 10.0 && c.z > -5.0 && c.x > 5.0 && c.x < 55.0;
    if (onRound) {
      ++roundTriangles;
      const auto label = stage.labels.Find(triangle);
      if (stage.traced.Has(triangle) && label && (*label)[0] == 0) ++labelled;
    }
    // Away from the two end sections, whose arms cross the round.
    if (stage.areaIndex.Has(triangle) && c.x > 2.0 && c.x < 58.0) {
      ++rimTriangles;
      EXPECT_LT(std::min(std::hypot(c.y - 10.0, c.z), std::hypot(c.y - 15.0, c.z + 5.0)), 2 * kEdge) << c.x;
    }
  }
  EXPECT_EQ(labelled, roundTriangles);
  EXPECT_GT(rimTriangles, 2 * 120);
  EXPECT_FALSE(stage.cylinderFlags.Has(0));
}

// One trace of some hundred sections: a request to cancel, wherever it comes in the trace, stops the stage within a
// few more polls, and nothing is filed.
TEST(TraceStage, ACancelDuringATraceStopsItAtOnceAndFilesNothing) {
  const ProfileStrip edge = MakeRoundedEdge(5.0, 60.0, 10.0, kEdge, false);
  const std::vector<long> cancelAt = PollsToCancelAt([&] {
    TraceStage stage(edge, 30.0);
    ASSERT_TRUE(stage.Run());
    ASSERT_EQ(stage.data.GetTraceArray().size(), 1U);
  });
  ASSERT_FALSE(cancelAt.empty());
  // The poll that the trace's first section passes, one in the middle of the trace, and the last.
  for (const long at : cancelAt) {
    SCOPED_TRACE(at);
    TraceStage stage(edge, 30.0);
    const Host host(at);
    EXPECT_FALSE(stage.Run());
    EXPECT_EQ(yx_GetCancelStatus(), YX_CANCEL_ACKNOWLEDGED);
    EXPECT_LE(host.polls(), at + 4);
    EXPECT_TRUE(stage.data.GetTraceArray().empty());
    EXPECT_TRUE(stage.data.GetSavedTrace().empty());
  }
}

TEST(TraceStage, TheConcaveCopyIsNotConvex) {
  const ProfileStrip edge = MakeRoundedEdge(5.0, 60.0, 10.0, kEdge, true);
  TraceStage stage(edge, 30.0);
  ASSERT_TRUE(stage.Run());
  ASSERT_EQ(stage.data.GetTraceArray().size(), 1U);
  EXPECT_FALSE(stage.data.GetTraceArray()[0].IsConvex());
  EXPECT_NEAR(MedianRadius(stage.data.GetTraceArray()[0]), 5.0, 0.25);
}

TEST(TraceStage, APartialRunRestoresTheSavedTracesWithTheirBookkeeping) {
  const ProfileStrip edge = MakeRoundedEdge(5.0, 20.0, 10.0, kEdge, false);
  TraceStage stage(edge, 10.0);
  ASSERT_TRUE(stage.Run());
  ASSERT_EQ(stage.data.GetSavedTrace().size(), 1U);
  const std::size_t records = stage.areaTable.size();
  ASSERT_GT(records, 0U);
  stage.data.ModifyTraceArray().clear();
  stage.data.SetPartialReverseMode(true);
  ASSERT_TRUE(stage.Run());
  ASSERT_EQ(stage.data.GetTraceArray().size(), 1U);
  const MhwReverseData::Trace& target = stage.data.GetTraceArray()[0];
  EXPECT_TRUE(target.IsTarget());
  EXPECT_EQ(target.GetSectionNum(), stage.data.GetSavedTrace()[0].GetSectionNum());
  for (int i = 0; i < target.GetSectionNum(); ++i) EXPECT_EQ(target.GetSection(i).GetOrgId(), i);
  // The same rims and ends are recorded again, on emptied bookkeeping.
  EXPECT_EQ(stage.areaTable.size(), records);

  // A target that runs wholly over the trace before it cannot be trimmed to a part of its own.
  std::vector<MhwReverseData::Trace> twice = stage.data.GetSavedTrace();
  twice.push_back(twice.front());
  twice.back().SetID(1);
  stage.data.SetSavedTrace(twice);
  EXPECT_FALSE(stage.Run());

  // No saved trace: nothing to restore.
  stage.data.SetSavedTrace({});
  EXPECT_FALSE(stage.Run());
}

// A concave round of radius 3 over 60 degrees from a flat into a wall, past a flat land of the given width, with the
// curvature that a curvature stage's fit gives: each vertex has the mean of the true curvature within 1 of it along
// the profile, the curvature's reach. The medians of how far inside the round its rims lie, on the flat's side and on
// the wall's.
void RimsInsideARound(double land, double wallBend, double& flatSideMedian, double& wallSideMedian) {
  constexpr double kRadius = 3.0, kFlat = 6.0, kBlur = 1.0, kFineEdge = 0.125;
  const double arc = kRadius * kPi / 3;
  std::vector<std::pair<double, double>> pieces = {{kFlat, 0.0}, {arc, 1.0 / kRadius}};
  if (land > 0.0) pieces.push_back({land, 0.0});
  pieces.push_back({kFlat, wallBend});
  ProfileStrip strip = MakeProfileStrip(pieces, 20.0, kFineEdge, false);
  const int rows = static_cast<int>(strip.shape.points.size()) / (static_cast<int>(20.0 / kFineEdge) + 1);
  // The profile's rows by their length along it, and the blurred curvature.
  std::vector<double> along(rows, 0.0);
  for (int j = 1; j < rows; ++j) along[j] = along[j - 1] + Distance(strip.shape.points[j], strip.shape.points[j - 1]);
  const auto trueCurvature = [&](double place) {
    return place < kFlat ? 0.0 : place < kFlat + arc ? -1.0 / kRadius : place < kFlat + arc + land ? 0.0 : -wallBend;
  };
  std::vector<double> blurred(rows, 0.0);
  for (int j = 0; j < rows; ++j) {
    constexpr int kSteps = 400;
    for (int m = 0; m < kSteps; ++m) blurred[j] += trueCurvature(along[j] + kBlur * (2.0 * (m + 0.5) / kSteps - 1.0));
    blurred[j] /= kSteps;
  }
  for (std::size_t i = 0; i < strip.curvature.size(); ++i) {
    const int j = static_cast<int>(i) % rows;
    strip.areaTypes.push_back(along[j] > kFlat + 1e-9 && along[j] < kFlat + arc - 1e-9 ? 1 : 0);
    strip.curvature[i] = blurred[j];
  }
  TraceStage stage(strip, 10.0);
  stage.data.SetRadiusToCalcCurvature(kBlur);
  ASSERT_TRUE(stage.Run());
  ASSERT_EQ(stage.data.GetTraceArray().size(), 1U);
  // Each terminal's place along the profile, against the tangent line near it.
  const auto placeOf = [&](const Vec3& p) {
    double best = 1e9, place = 0.0;
    for (int j = 0; j + 1 < rows; ++j) {
      const Vec3 a{0, strip.shape.points[j].y, strip.shape.points[j].z};
      const Vec3 b{0, strip.shape.points[j + 1].y, strip.shape.points[j + 1].z};
      const Vec3 q{0, p.y, p.z};
      const double t = std::clamp(Dot(q - a, b - a) / SquaredLength(b - a), 0.0, 1.0);
      const double d = Distance(q, a + t * (b - a));
      if (d < best) {
        best = d;
        place = along[j] + t * (along[j + 1] - along[j]);
      }
    }
    return place;
  };
  std::vector<double> flatSide, wallSide;
  for (const auto& section : stage.data.GetTraceArray()[0].GetSectionArray()) {
    for (int side = 0; side < 2; ++side) {
      Vec3 t;
      section.GetPassedPoints(side).GetTerminalPoint(t.data());
      if (t.x < 3.0 || t.x > 17.0) continue;
      const double place = placeOf(t);
      if (place < kFlat + arc / 2) {
        flatSide.push_back(place - kFlat);
      } else {
        wallSide.push_back(kFlat + arc - place);
      }
    }
  }
  ASSERT_GT(flatSide.size(), 40U);
  ASSERT_EQ(flatSide.size(), wallSide.size());
  std::sort(flatSide.begin(), flatSide.end());
  std::sort(wallSide.begin(), wallSide.end());
  flatSideMedian = flatSide[flatSide.size() / 2];
  wallSideMedian = wallSide[wallSide.size() / 2];
}

// Half the round's curvature is met at the tangent line beside a flat, but inside the round beside a wall that bends
// the other way, where it lies half way to the wall's curvature instead; beside a flat wall the rims stay where they
// were.
TEST(TraceStage, TheRimsOfARoundLieOnItsTangentLinesBesideAWallThatBendsTheOtherWay) {
  // The bend of the wall beyond the round, as MakeProfileStrip takes it: the other way, and none.
  for (const double wallBend : {-1.0 / 12.0, 0.0}) {
    SCOPED_TRACE(wallBend);
    double flatSide = 1e9, wallSide = 1e9;
    ASSERT_NO_FATAL_FAILURE(RimsInsideARound(0.0, wallBend, flatSide, wallSide));
    EXPECT_NEAR(flatSide, 0.0, 0.02);
    EXPECT_NEAR(wallSide, 0.0, 0.02);
  }
}

// A flat land between the round and the wall keeps the wall's curvature out of the blur at the tangent line, so the
// rim is not carried out towards the wall's curvature read beyond the land: it never lies outside the tangent line.
// A narrow land leaves the rim where half the round's curvature is met, a little inside.
TEST(TraceStage, TheRimOfARoundBesideALandBeforeAWallThatBendsTheOtherWayStaysInsideTheTangentLine) {
  struct Case {
    double land, insideAtMost;
  };
  for (const Case& c : {Case{0.5, 0.12}, Case{1.0, 0.02}, Case{1.5, 0.02}, Case{2.0, 0.02}}) {
    SCOPED_TRACE(c.land);
    double flatSide = 1e9, wallSide = 1e9;
    ASSERT_NO_FATAL_FAILURE(RimsInsideARound(c.land, -1.0 / 12.0, flatSide, wallSide));
    EXPECT_NEAR(flatSide, 0.0, 0.02);
    EXPECT_GT(wallSide, -0.02);
    EXPECT_LT(wallSide, c.insideAtMost);
  }
}

TEST(TraceStage, TooLargeOrTooShortRoundsGiveNoTrace) {
  {
    const ProfileStrip edge = MakeRoundedEdge(5.0, 60.0, 10.0, kEdge, false);
    TraceStage stage(edge, 30.0);
    std::vector<double> tolerances = kTraceTolerances;
    tolerances[11] = 3;
    ASSERT_TRUE(stage.Run(tolerances));
    EXPECT_TRUE(stage.data.GetTraceArray().empty());
  }
  {
    const ProfileStrip edge = MakeRoundedEdge(5.0, 4.0, 10.0, kEdge, false);
    TraceStage stage(edge, 2.0);
    ASSERT_TRUE(stage.Run());
    EXPECT_TRUE(stage.data.GetTraceArray().empty());
  }
}

// A quarter round of radius 5 that runs only 4 along x, as a thin part leaves at a rounded corner: wider than long, so
// too short by its shape, and whole only where one end meets a border edge of the part, here a rim of the strip, and
// the other one too or a filed trace, here a band of triangles marked as traced across that end.
TEST(TraceStage, AShortRoundIsFiledOnlyFromABorderEdgeToABorderOrATrace) {
  enum class End { kOpen, kBorder, kTraced };
  struct Case {
    const char* name;
    End start, end;
    double bend;
    bool filed;
  };
  const Case cases[] = {
      {"both ends on a border", End::kBorder, End::kBorder, 0.5, true},
      {"from a border to a trace", End::kBorder, End::kTraced, 0.5, true},
      {"from a trace to a border", End::kTraced, End::kBorder, 0.5, true},
      {"one end on a border", End::kBorder, End::kOpen, 0.5, false},
      {"between two traces, where their corner blend lies", End::kTraced, End::kTraced, 0.5, false},
      {"from a trace to where the scan ends", End::kTraced, End::kOpen, 0.5, false},
      {"ends where the scan ends", End::kOpen, End::kOpen, 0.5, false},
      {"more than a half turn", End::kBorder, End::kBorder, 1.1, false},
  };
  constexpr double kRadius = 5.0, kLength = 4.0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProfileStrip edge =
        MakeProfileStrip({{10.0, 0.0}, {kRadius * kPi * c.bend, -1.0 / kRadius}, {10.0, 0.0}}, kLength, kEdge, false);
    TraceStage stage(edge, 2.0);
    stage.data.SetRadiusToCalcCurvature(2 * kEdge);
    const auto atStart = [](double x) { return x < kEdge; };
    const auto atEnd = [](double x) { return x > kLength - kEdge; };
    MhwReverseData::JudgeEdgeBorder& judge = stage.data.ModifyJudgeEdgeBorder();
    ASSERT_TRUE(judge.AttachWorkData());
    for (const MhwEdgeP edgeHandle : stage.mesh.edges()) {
      const auto [a, b] = edgeHandle.vertices();
      const double x = a.point().x;
      if (std::abs(b.point().x - x) > 1e-9) continue;
      if ((c.start == End::kBorder && std::abs(x) < 1e-9) || (c.end == End::kBorder && std::abs(x - kLength) < 1e-9)) {
        judge.SetBorderEdgeType(edgeHandle.index(), MhwReverseDataDef::BorderEdgeType_Border);
      }
    }
    for (const MhwTriangleP triangle : stage.mesh.triangles()) {
      const double x = triangle.centre().x;
      if ((c.start == End::kTraced && atStart(x)) || (c.end == End::kTraced && atEnd(x))) {
        stage.traced.Set(triangle, true);
      }
    }
    ASSERT_TRUE(stage.Run());
    ASSERT_EQ(stage.data.GetTraceArray().size(), c.filed ? 1U : 0U);
    if (!c.filed) continue;
    const MhwReverseData::Trace& trace = stage.data.GetTraceArray()[0];
    EXPECT_NEAR(MedianRadius(trace), kRadius, 0.25);
    // It runs from rim to rim, or to the band of the trace.
    double first = kLength, last = 0;
    for (const auto& section : trace.GetSectionArray()) {
      first = std::min(first, section.centre().x);
      last = std::max(last, section.centre().x);
    }
    EXPECT_LT(first, (c.start == End::kTraced ? 1 : 0) * kEdge + 2 * kEdge);
    EXPECT_GT(last, kLength - (c.end == End::kTraced ? 1 : 0) * kEdge - 2 * kEdge);
  }
}

TEST(TraceStage, ATubeIsOneCylinderRoundItsAxis) {
  ProfileStrip tube;
  tube.shape = Cylinder(5.0, 60.0, 64, 120, false);
  for (const Vec3& p : tube.shape.points) {
    tube.curvature.push_back(0.2);
    tube.across.push_back(Normalized(Vec3{-p.y, p.x, 0}));
  }
  TraceStage stage(tube, 1e9);
  // With z as the axis, max x min is the outer normal when min points along +z.
  const double axis[3] = {0, 0, 1};
  stage.starts.clear();
  for (const MhwVertexP vertex : stage.mesh.vertices()) {
    const Vec3 p = vertex.point();
    stage.curvature.Set(vertex, MhwPartition::CurvatureInfo(0.2, 0.0, tube.across[vertex.index()].data(), axis));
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

TEST(TraceStage, EveryEdgeOfARoundedBoxIsTracedAtItsRadius) {
  const ProfileStrip box = MakeRoundedBox(40.0, 5.0, 80);
  TraceStage stage(box, -1.0);
  ASSERT_TRUE(stage.Run());
  EXPECT_TRUE(stage.starts.empty());
  // The corners curve alike every way, so a trace may go round one onto the next edge; between 6 and 12 traces.
  const auto& traces = stage.data.GetTraceArray();
  EXPECT_GE(traces.size(), 6U);
  EXPECT_LE(traces.size(), 12U);
  for (const MhwReverseData::Trace& trace : traces) {
    EXPECT_TRUE(trace.IsConvex());
    EXPECT_NEAR(MedianRadius(trace), 5.0, 0.25);
  }
  // Every edge's round has a section across it half way along the edge.
  for (int axis = 0; axis < 3; ++axis) {
    for (const double u : {-1.0, 1.0}) {
      for (const double v : {-1.0, 1.0}) {
        bool crossed = false;
        for (const MhwReverseData::Trace& trace : traces) {
          for (const auto& section : trace.GetSectionArray()) {
            Vec3 c;
            section.GetCenter(c.data());
            crossed =
                crossed || (std::abs(c[axis]) < 0.2 && u * c[(axis + 1) % 3] > 15.0 && v * c[(axis + 2) % 3] > 15.0);
          }
        }
        EXPECT_TRUE(crossed) << axis << " " << u << " " << v;
      }
    }
  }
}

/// What the stage filed, number by number: the sections of each trace and cylinder, and the bookkeeping of every
/// triangle.
std::vector<double> Filed(TraceStage& stage) {
  std::vector<double> values;
  const auto addSections = [&](const auto& run) {
    values.push_back(run.GetSectionNum());
    for (const MhwReverseData::Section& section : run.GetSectionArray()) {
      const Vec3 centre = section.centre(), end0 = section.terminalPoint(0), end1 = section.terminalPoint(1);
      for (const Vec3& point : {centre, end0, end1}) values.insert(values.end(), {point.x, point.y, point.z});
      values.insert(values.end(), {section.GetRadius(), section.GetAngle()});
      for (const long long triangle : section.GetPassedTriangle()) values.push_back(static_cast<double>(triangle));
    }
  };
  for (const MhwReverseData::Trace& trace : stage.data.GetTraceArray()) {
    values.push_back(trace.IsConvex());
    addSections(trace);
  }
  for (const MhwReverseData::Cylinder& cylinder : stage.data.ModifyCylinderArray()) addSections(cylinder);
  for (const MhwTriangleP triangle : stage.mesh.triangles()) {
    const auto label = stage.labels.Find(triangle);
    const auto area = stage.areaIndex.Find(triangle);
    values.insert(values.end(), {static_cast<double>(stage.traced.Has(triangle)), label ? (*label)[0] + 0.0 : -2.0,
                                 label ? (*label)[1] + 0.0 : -2.0, area ? *area + 0.0 : -2.0});
  }
  values.push_back(static_cast<double>(stage.areaTable.size()));
  return values;
}

// Every curved vertex of the box starts a trace, and the traces of later starts are made ahead of their turns on
// several threads. `decoys` flat vertices, given a strong curvature, start first and come to nothing, so that the
// rounds made ahead grow long before the first trace is filed; the curvatures of the others differ a little from vertex
// to vertex, so that the starts go from edge to edge and a trace made ahead may run into one filed before its turn.
void StartFromEdgeToEdge(TraceStage& stage, int decoys = 64) {
  for (const MhwVertexP vertex : stage.mesh.vertices()) {
    const auto record = stage.curvature.Find(vertex);
    if (!record) continue;
    const Vec3 across = record->maxDirection(), along = record->minDirection();
    double curvature = record->GetMaxCurvature();
    if (curvature != 0.0) {
      curvature *= 1.0 + 1e-4 * static_cast<double>(vertex.index() * 7919 % 101);
    } else if (decoys > 0 && vertex.index() % 7 == 0) {
      --decoys;
      curvature = 1.0;
      stage.starts.insert(vertex.index());
    }
    stage.curvature.Set(vertex,
                        MhwPartition::CurvatureInfo(curvature, record->GetMinCurvature(), across.data(), along.data()));
  }
}

// What is filed is the same as on one thread, though traces made ahead were taken and others thrown away or given up
// on the way, and a request to cancel that a trace made ahead sees fails the stage.
TEST(TraceStage, TheTracesAreTheSameOnAnyNumberOfThreads) {
  if (mhns::g_IsLogOn()) GTEST_SKIP() << "the environment gave the log a path, and no trace is made ahead then";
  const mhns::ScopeExit restore([threads = omp_get_max_threads()] { omp_set_num_threads(threads); });
  const ProfileStrip box = MakeRoundedBox(40.0, 5.0, 80);
  mhns::trace::AheadCounts ahead;
  const auto filed = [&](int threads, int decoys) {
    omp_set_num_threads(threads);
    TraceStage stage(box, -1.0);
    StartFromEdgeToEdge(stage, decoys);
    EXPECT_TRUE(stage.Run());
    EXPECT_TRUE(stage.starts.empty());
    EXPECT_GE(stage.data.GetTraceArray().size(), 6U);
    ahead = stage.ahead;
    return Filed(stage);
  };
  const std::vector<double> one = filed(1, 64);
  EXPECT_EQ(ahead.made, 0U);
  // Where a round ends depends on how many starts past its own its threads took, so that with many decoys what is
  // thrown away depends on the threads: only the first round of more than one start is the same whatever they do.
  EXPECT_EQ(filed(4, 64), one);
  EXPECT_GT(ahead.taken, 0U);
  EXPECT_LE(ahead.taken + ahead.thrownAway, ahead.made);
  // Eight unfiled starts are made one at a time, and the round after them has a start for each thread and one more:
  // with eleven decoys it holds the last three, then the first two starts on the edges, so that the first trace filed
  // is taken at its turn while the one after it, always made, is thrown away.
  const std::vector<double> fewer = filed(1, 11);
  EXPECT_EQ(filed(4, 11), fewer);
  EXPECT_GT(ahead.taken, 0U);
  EXPECT_GT(ahead.thrownAway, 0U);
  EXPECT_LE(ahead.taken + ahead.thrownAway, ahead.made);

  // How far a trace given up goes before it sees so depends on the threads, and so does the number of polls on four;
  // it is never below that on one thread, which makes every trace that four take at their turns and no other.
  const std::vector<long> cancelAt = PollsToCancelAt([&] { filed(1, 64); });
  for (const long at : cancelAt) {
    SCOPED_TRACE(at);
    omp_set_num_threads(4);
    TraceStage stage(box, -1.0);
    StartFromEdgeToEdge(stage);
    const Host host(at);
    EXPECT_FALSE(stage.Run());
    EXPECT_EQ(yx_GetCancelStatus(), YX_CANCEL_ACKNOWLEDGED);
  }
}

// A round flags exactly the traces that the turns would throw away, in whatever order the threads make them: those
// whose starts a trace taken before them covers, which cover nothing themselves, and all after one that ends the
// round; one that was not made covers nothing and the round goes on. None is flagged before its fate is known, and the
// first in line never is.
TEST(TraceStage, ARoundGivesUpTheTracesWithoutTurnsInAnyOrderOfMaking) {
  struct Trace {
    bool endsRound = false;
    std::optional<std::set<long long>> covered;
  };
  struct Round {
    std::vector<Trace> traces;
    std::vector<bool> withoutTurn;
  };
  const std::vector<long> line{10, 11, 12, 13, 14, 15, 16};
  const std::set<long long> none;
  const std::vector<Round> rounds = {
      // 10 covers 12 and a start outside the round; 11 was not made; 12 would end the round and cover 13, but has no
      // turn; 13 covers 15 and 11, which had its turn; 14 and 16 are taken.
      {{{false, std::set<long long>{12, 99}},
        {},
        {true, std::set<long long>{13}},
        {false, std::set<long long>{15, 11}},
        {false, none},
        {false, none},
        {false, none}},
       {false, false, true, false, false, true, false}},
      // 11 ends the round after 10 covered 12 and 14.
      {{{false, std::set<long long>{12, 14}},
        {true, none},
        {false, none},
        {false, none},
        {},
        {false, none},
        {true, none}},
       {false, false, true, true, true, true, true}},
      // The first ends the round.
      {{{true, none}, {false, none}, {}, {false, none}, {false, none}, {false, none}, {false, none}},
       {false, true, true, true, true, true, true}},
      // None ends it or covers another: all have their turns.
      {{{false, none}, {}, {false, std::set<long long>{10}}, {false, none}, {}, {false, none}, {false, none}},
       {false, false, false, false, false, false, false}},
  };
  for (std::size_t r = 0; r < rounds.size(); ++r) {
    SCOPED_TRACE(r);
    const Round& round = rounds[r];
    std::vector<std::size_t> order(line.size());
    std::iota(order.begin(), order.end(), 0);
    std::size_t misses = 0;
    do {
      mhns::trace::RoundFates fates(line);
      for (const std::size_t i : order) {
        const Trace& trace = round.traces[i];
        fates.Take(i);
        fates.Made(i, trace.endsRound, trace.covered ? &*trace.covered : nullptr);
        for (std::size_t j = 0; j < line.size(); ++j) misses += fates.GivenUp(j) && !round.withoutTurn[j] ? 1 : 0;
      }
      for (std::size_t j = 0; j < line.size(); ++j) misses += fates.GivenUp(j) != round.withoutTurn[j] ? 1 : 0;
    } while (std::next_permutation(order.begin(), order.end()));
    EXPECT_EQ(misses, 0U);
  }

  // Once the first is made, the trace whose start it covers is flagged, though the one between them is not made yet,
  // whether that start was taken before the first was made or after; a watch of the flag tells the trace on its
  // thread, and only while the watch lives.
  mhns::trace::RoundFates fates(line);
  fates.Take(0);
  fates.Take(1);
  fates.Take(2);
  fates.Made(0, false, &*rounds[0].traces[0].covered);
  EXPECT_TRUE(fates.GivenUp(2));
  EXPECT_FALSE(fates.GivenUp(1));
  mhns::trace::RoundFates later(line);
  later.Take(0);
  later.Take(1);
  later.Made(0, false, &*rounds[0].traces[0].covered);
  EXPECT_FALSE(later.GivenUp(2));
  later.Take(2);
  EXPECT_TRUE(later.GivenUp(2));
  EXPECT_FALSE(later.GivenUp(1));
  EXPECT_FALSE(mhns::trace::GivenUp());
  {
    const mhns::trace::GiveUpWatch watch(fates.Flag(2));
    EXPECT_TRUE(mhns::trace::GivenUp());
    {
      const mhns::trace::GiveUpWatch inner(fates.Flag(1));
      EXPECT_FALSE(mhns::trace::GivenUp());
    }
    EXPECT_TRUE(mhns::trace::GivenUp());
  }
  EXPECT_FALSE(mhns::trace::GivenUp());

  // A round of one has no other to give up.
  mhns::trace::RoundFates alone({10});
  alone.Take(0);
  alone.Made(0, true, nullptr);
  EXPECT_FALSE(alone.GivenUp(0));
}

// A round makes its own traces, and past them, while one of its own is still being made, the next ones in line for the
// threads that would wait for it: those made are the first of the line, each once. On one thread none past its own is
// begun, and what a trace throws comes back once all have ended.
TEST(TraceStage, ARoundKeepsItsThreadsBusyWhileOneOfItsOwnTracesRuns) {
  const mhns::ScopeExit restore([threads = omp_get_max_threads()] { omp_set_num_threads(threads); });
  const std::vector<long> line{10, 11, 12, 13, 14, 15, 16, 17};
  std::vector<std::atomic<int>> calls(line.size());
  const auto counted = [&](std::size_t made) {
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < line.size(); ++i) wrong += calls[i].exchange(0) != (i < made ? 1 : 0) ? 1 : 0;
    return wrong;
  };

  // The first waits until a trace past the round's two is made, which only the other threads can make meanwhile. Those
  // take long enough that the round ends before its threads have taken the whole line, so that a round that took them
  // out of order would leave a gap.
  omp_set_num_threads(4);
  std::atomic<bool> beyond{false};
  const std::size_t made = mhns::trace::MakeRound(line, 2, [&](mhns::trace::RoundFates&, std::size_t i) {
    ++calls[i];
    if (i >= 2) {
      beyond = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (i != 0) return;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!beyond && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  });
  EXPECT_TRUE(beyond);
  EXPECT_GE(made, 3U);
  EXPECT_LE(made, line.size());
  EXPECT_EQ(counted(made), 0U);

  // On one thread the round's own are made one after another and none runs when they are done.
  omp_set_num_threads(1);
  EXPECT_EQ(mhns::trace::MakeRound(line, 3, [&](mhns::trace::RoundFates&, std::size_t i) { ++calls[i]; }), 3U);
  EXPECT_EQ(counted(3), 0U);

  omp_set_num_threads(4);
  EXPECT_THROW(mhns::trace::MakeRound(line, line.size(),
                                      [&](mhns::trace::RoundFates&, std::size_t i) {
                                        ++calls[i];
                                        if (i == 5) throw std::runtime_error("trace");
                                      }),
               std::runtime_error);
  EXPECT_EQ(counted(line.size()), 0U);
}

// With a folder for the dumps no trace is made ahead, so each is judged at its turn: it files what the threads file
// when they judge the traces that they made ahead, and a trace that is not filed keeps its sections for the file of its
// reason, two ends and a centre a section.
TEST(TraceStage, ADumpFolderFilesTheSameTracesAndWritesThoseNotFiled) {
  if (mhns::g_IsLogOn()) GTEST_SKIP() << "the environment gave the log a path, and no trace is made ahead then";
  const mhns::ScopeExit restore([threads = omp_get_max_threads()] { omp_set_num_threads(threads); });
  omp_set_num_threads(4);
  const ProfileStrip box = MakeRoundedBox(40.0, 5.0, 80);
  mhns::trace::AheadCounts ahead;
  const auto filed = [&](const std::vector<double>& tolerances) {
    TraceStage stage(box, -1.0);
    StartFromEdgeToEdge(stage);
    EXPECT_TRUE(stage.Run(tolerances));
    ahead = stage.ahead;
    return Filed(stage);
  };
  const std::vector<double> judgedAhead = filed(kTraceTolerances);
  ASSERT_GT(ahead.taken, 0U);

  const ScratchFolder folder;
  mhns::DebugFileOpen::SetDebugLogDir(folder.path());
  const mhns::ScopeExit unset([] { mhns::DebugFileOpen::SetDebugLogDir(""); });
  EXPECT_EQ(filed(kTraceTolerances), judgedAhead);
  EXPECT_EQ(ahead.made, 0U);
  // The quarter rounds sweep less than this, and are not filed for their small angles.
  std::vector<double> largerAngle = kTraceTolerances;
  largerAngle[12] = 120.0;
  filed(largerAngle);
  std::size_t points = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with("NotTrace_SmallAngle")) continue;
    const std::string text = ReadFile(entry.path().string());
    const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    EXPECT_EQ(lines % 3, 0U) << name;
    points += lines;
  }
  EXPECT_GT(points, 0U);
}

// A run ends after 10,000 steps, far from the ends of a long round: at a step of 0.0025 each run from the middle
// goes 25 of the 30 to its end, and the table keeps the steps of both runs, up to 10,000 on either side of the start,
// without stopping either where it passed before.
TEST(TraceStage, ARunEndsAfterTenThousandSteps) {
  const ProfileStrip edge = MakeRoundedEdge(2.0, 60.0, 4.0, kEdge, false);
  TraceStage stage(edge, 30.0);
  constexpr double kStep = 0.0025;
  stage.data.SetTraceStep(kStep);
  ASSERT_TRUE(stage.Run());
  ASSERT_EQ(stage.data.GetTraceArray().size(), 1U);
  const MhwReverseData::Trace& trace = stage.data.GetTraceArray()[0];
  double low = 1e9, high = -1e9;
  for (const auto& section : trace.GetSectionArray()) {
    low = std::min(low, section.centre().x);
    high = std::max(high, section.centre().x);
  }
  // Each run makes the start's section and one for each step after it; the two share the first.
  EXPECT_EQ(trace.GetSectionNum(), 2 * 10000 + 1);
  EXPECT_NEAR(high - low, 2 * 10000 * kStep, 2 * kStep);
  EXPECT_GT(low, 4.0);
  EXPECT_LT(high, 56.0);
  EXPECT_NEAR(MedianRadius(trace), 2.0, 0.2);
}

TEST(TraceStage, BadStepsAndShortToleranceArraysAreRefused) {
  const ProfileStrip edge = MakeRoundedEdge(5.0, 4.0, 2.0, kEdge, false);
  TraceStage stage(edge, 2.0);
  EXPECT_FALSE(stage.Run(std::vector<double>(kTraceTolerances.begin(), kTraceTolerances.begin() + 12)));
  for (const double step : {0.0, -0.2, std::nan("")}) {
    stage.data.SetTraceStep(step);
    EXPECT_FALSE(stage.Run());
  }
}

}  // namespace
