#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "mh_polygon/MhSections.h"
#include "mh_polygon/MhwPartition.h"
#include "reverse/MhwFillet.h"
#include "reverse/MhwReverse.h"
#include "reverse/features/TraceFixtures.h"
#include "reverse/model/WalkMesh.h"
#include "support/Meshes.h"
#include "support/Shapes.h"

using namespace mhtest;

/// Reaches the steps of the pipeline that run on the sections of the traces.
struct MhwReverseStageAccess {
  static bool JudgeFilletOrSharpEdge(MhwReverse& reverse, double radius) {
    return reverse.JudgeFilletOrSharpEdge(radius);
  }
  static bool CalcAndSmoothControlPoint(MhwReverse& reverse, const MhwReverseData::TriangleAreaIndex& index,
                                        const MhwReverseData::TriangleAreaLists& areas) {
    return reverse.CalcAndSmoothControlPoint(index, areas);
  }

  /// One walk from a vertex along a direction, as the fillet judgement starts it.
  struct Walk {
    bool ok = false, looped = false, reversal = false, border = false;
    Vec3 end{};
    double length = 0.0;
    int steps = 0;
  };
  static Walk TraceToMaxCurvatureDirection(MhwReverse& reverse, const MhwReverse::CurvatureMap& curvature,
                                           const MhwVertexP& start, const Vec3& axis, const Vec3& direction,
                                           const std::set<long long>& borderVertices = {},
                                           const std::set<long long>& borderEdges = {}) {
    MhwMultiTriangle& mesh = reverse.GetMultiTriangle();
    const MhwReverseData& data = reverse.GetReverseData();
    const Vec3 point = start.point();
    std::vector<MhwTriangleP> around;
    start.GetAllTriangle(around);
    const int triangle = static_cast<int>(around.front().index());
    mhns::DisplacedPoints cache;
    int edge = -1;
    double ratio = 0.0;
    Vec3 crossing;
    Walk walk;
    if (!mhns::g_FindCrossEdgeForRefDir(mesh, point.data(), axis.data(), triangle, direction.data(), data.GetZeroTol(),
                                        data.GetShiftDist(), edge, ratio, crossing.data(), cache))
      return walk;
    long long endTriangle = -1;
    const mhns::WalkMesh walkMesh(mesh, curvature, borderVertices, borderEdges);
    walk.ok = reverse.TraceToMaxCurvatureDirection(
        walkMesh, axis.data(), point.data(), curvature.at(start.index()).GetMaxCurvature(), nullptr, triangle, edge,
        ratio, crossing.data(), 0.866, cache, endTriangle, walk.end.data(), walk.steps, walk.length, walk.looped,
        walk.reversal, walk.border);
    return walk;
  }
  static double DecideRThresholdAndGetStartPoint(MhwReverse& reverse,
                                                 mhns::VertexWorkDataManager<MhwPartition::CurvatureInfo>& curvature,
                                                 mhns::VertexWorkDataManager<int>& areaType,
                                                 const std::vector<double>& parameters, std::set<long>& starts,
                                                 double& minRadius, double& maxRadius) {
    return reverse.DecideRThresholdAndGetStartPoint(curvature, areaType, parameters, starts, minRadius, maxRadius);
  }
  static bool JudgeFilletRegion(MhwReverse& reverse, const MhwReverse::CurvatureMap& curvature,
                                const MhwVertexP& vertex, bool& start, bool& reject) {
    std::vector<MhwTriangleP> around;
    vertex.GetAllTriangle(around);
    double normal[3];
    around.front().CalcNormal(normal);
    int steps = 0;
    const std::set<long long> none;
    const mhns::WalkMesh walkMesh(reverse.GetMultiTriangle(), curvature, none, none);
    return reverse.JudgeFilletRegion(walkMesh, vertex.point().data(), normal, static_cast<int>(around.front().index()),
                                     0.866, 10.0, steps, start, reject);
  }
};

namespace {

constexpr double kRadius = 5.0, kFlat = 4.0, kLength = 8.0, kEdge = 0.5;

/// The traces of a quarter round between two flats, handed to a driver on the same mesh, one fillet a trace.
struct TracedRound {
  explicit TracedRound(ProfileStrip profile = MakeRoundedEdge(kRadius, kLength, kFlat, kEdge, false))
      : strip(std::move(profile)) {
    EXPECT_TRUE(stage.Run());
    MhwReverseData& data = reverse.ModifyReverseData();
    data.SetTraceStep(stage.data.GetTraceStep());
    data.SetShiftDist(stage.data.GetShiftDist());
    data.ModifyTraceArray() = stage.data.GetTraceArray();
    for (std::size_t t = 0; t < data.GetTraceArray().size(); ++t) {
      MhwFillet fillet;
      fillet.SetID(static_cast<long>(t));
      fillet.SetTraceID(static_cast<long>(t));
      for (int k = 0; k < data.GetTrace(static_cast<int>(t)).GetSectionNum(); ++k) fillet.AddSectionIDInTrace(k);
      data.ModifyFilletArray().push_back(fillet);
    }
  }

  ProfileStrip strip;
  TraceStage stage{strip, -1.0};
  MhwPartition partition{stage.mesh};
  MhwReverse reverse{partition, false};

  /// The distance of a point from the axis of the round.
  static double FromAxis(const Vec3& p) { return std::hypot(p.y - kFlat, p.z + kRadius); }
};

TEST(SectionSteps, ARoundIsNoSharpEdgeAndItsReferencePointsLieWhereItsFlatsMeet) {
  TracedRound round;
  const MhwReverseData& data = round.reverse.GetReverseData();
  ASSERT_FALSE(data.GetFilletArray().empty());
  ASSERT_GE(data.GetTrace(0).GetSectionNum(), 10);
  EXPECT_TRUE(MhwReverseStageAccess::JudgeFilletOrSharpEdge(round.reverse, 0.0));
  for (const MhwFillet& fillet : data.GetFilletArray()) {
    EXPECT_FALSE(fillet.IsSharpEdge());
    for (const auto& section : data.GetTrace(static_cast<int>(fillet.GetTraceID())).GetSectionArray()) {
      EXPECT_NEAR(section.GetRadius(), kRadius, 0.05 * kRadius);
      Vec3 ref, centre;
      section.GetRefPoint(ref.data());
      section.GetCenter(centre.data());
      // The flats meet at y = kFlat + kRadius, z = 0, right across the section.
      EXPECT_NEAR(ref.y, kFlat + kRadius, 0.1 * kRadius);
      EXPECT_NEAR(ref.z, 0.0, 0.1 * kRadius);
      EXPECT_NEAR(ref.x, centre.x, 0.05);
    }
  }
  // A threshold above the radius makes every fillet a sharp edge, but one without sections, which names no trace.
  MhwFillet empty;
  empty.SetSharpEdge(true);
  round.reverse.ModifyReverseData().ModifyFilletArray().push_back(empty);
  EXPECT_TRUE(MhwReverseStageAccess::JudgeFilletOrSharpEdge(round.reverse, 2 * kRadius));
  for (const MhwFillet& fillet : data.GetFilletArray())
    EXPECT_EQ(fillet.IsSharpEdge(), !fillet.GetSectionIDInTrace().empty());
}

/// The median radius that the sections of an R 2 round, crossed by some four edges, get once they are judged, with
/// every vertex moved along its normal by up to `noise` edges, from `seed`; `noisy` receives whether the scan was
/// measured as noisy.
double JudgedRadiusOfARound(double noise, std::uint64_t seed, bool& noisy) {
  constexpr double kRoundEdge = 0.7;
  ProfileStrip strip = MakeRoundedEdge(2.0, 24.0, 3.0, kRoundEdge, false);
  Random random(seed);
  for (std::size_t i = 0; i < strip.shape.points.size(); ++i) {
    const Vec3 normal = Cross(Vec3{1, 0, 0}, strip.across[i]);
    strip.shape.points[i] = strip.shape.points[i] + random.Uniform(-noise, noise) * kRoundEdge * normal;
  }
  TracedRound round(strip);
  MhwReverseData& data = round.reverse.ModifyReverseData();
  data.CalcScanNoise();
  noisy = data.IsNoisyScan();
  EXPECT_GE(data.GetTrace(0).GetSectionNum(), 20);
  EXPECT_TRUE(MhwReverseStageAccess::JudgeFilletOrSharpEdge(round.reverse, 0.0));
  std::vector<double> radii;
  for (const MhwFillet& fillet : data.GetFilletArray()) {
    for (const long id : fillet.GetSectionIDInTrace())
      radii.push_back(
          data.GetTrace(static_cast<int>(fillet.GetTraceID())).GetSection(static_cast<int>(id)).GetRadius());
  }
  if (radii.empty()) return 0.0;
  std::nth_element(radii.begin(), radii.begin() + static_cast<long>(radii.size() / 2), radii.end());
  return radii[radii.size() / 2];
}

TEST(SectionSteps, ANoisyScansSectionsGetTheRadiusOfTheCircleNearestTheirPoints) {
  // With noise of a tenth of an edge the median of a round's sections swings by a per cent or so from one draw of the
  // noise to the next, so the mean over draws is judged: within 0.8 % of the radius, where the fit of the circle's
  // equation alone reads it 1.5 % short (and 1.2 % short on the same round without noise, whose points lie on chords).
  double sum = 0.0;
  constexpr int kDraws = 6;
  for (int seed = 1; seed <= kDraws; ++seed) {
    bool noisy = false;
    sum += JudgedRadiusOfARound(0.1, seed, noisy);
    ASSERT_TRUE(noisy);
  }
  EXPECT_NEAR(sum / kDraws, 2.0, 0.008 * 2.0);
}

TEST(SectionSteps, EverySectionGetsItsControlPointsOnTheRound) {
  TracedRound round;
  MhwReverseData& data = round.reverse.ModifyReverseData();
  ASSERT_FALSE(data.GetTraceArray().empty());
  data.SetSectionControlPoint(2);
  EXPECT_FALSE(
      MhwReverseStageAccess::CalcAndSmoothControlPoint(round.reverse, round.stage.areaIndex, round.stage.areaTable));
  for (const int count : {3, 5}) {
    data.SetSectionControlPoint(count);
    ASSERT_TRUE(
        MhwReverseStageAccess::CalcAndSmoothControlPoint(round.reverse, round.stage.areaIndex, round.stage.areaTable));
    for (const auto& trace : data.GetTraceArray()) {
      for (const auto& section : trace.GetSectionArray()) {
        const std::vector<_fw_vec>& points = section.GetControlPoint();
        ASSERT_EQ(points.size(), static_cast<std::size_t>(count));
        Vec3 t0, t1;
        section.GetPassedPoints(0).GetTerminalPoint(t0.data());
        section.GetPassedPoints(1).GetTerminalPoint(t1.data());
        EXPECT_EQ(Distance(points.front(), t0), 0.0);
        EXPECT_EQ(Distance(points.back(), t1), 0.0);
        for (std::size_t i = 1; i + 1 < points.size(); ++i) {
          EXPECT_NEAR(TracedRound::FromAxis(points[i]), kRadius, 0.05 * kRadius) << i;
          // In order across the section.
          EXPECT_GT(Distance(points[i], t0), Distance(points[i - 1], t0));
        }
      }
    }
  }
}

/// A driver on a strip of mesh with the curvature of its pieces, before any tracing: by default the quarter round
/// between two flats.
struct JudgedRound {
  explicit JudgedRound(ProfileStrip profile = MakeRoundedEdge(kRadius, kLength, kFlat, kEdge, false))
      : strip(std::move(profile)) {
    MhwReverseData& data = reverse.ModifyReverseData();
    data.SetTraceStep(0.4 * kEdge);
    data.SetShiftDist(1e-4 * kEdge);
    data.SetRadiusToCalcCurvature(2.5 * kEdge);
    for (const MhwVertexP vertex : stage.mesh.vertices())
      curvature.emplace(vertex.index(), *stage.curvature.Find(vertex));
  }

  ProfileStrip strip;
  TraceStage stage{strip, -1.0};
  MhwPartition partition{stage.mesh};
  MhwReverse reverse{partition, false};
  MhwReverse::CurvatureMap curvature;

  /// The vertex of the middle column nearest to the point of the profile.
  MhwVertexP Near(double y, double z) const {
    MhwVertexP nearest;
    for (const MhwVertexP vertex : stage.mesh.vertices()) {
      if (std::abs(vertex.point().x - kLength / 2) > 1e-9) continue;
      if (!nearest.IsValid() ||
          Distance(vertex.point(), {kLength / 2, y, z}) < Distance(nearest.point(), {kLength / 2, y, z}))
        nearest = vertex;
    }
    return nearest;
  }
};

TEST(FilletJudgement, WalksFromTheMiddleOfARoundEndHalfAnEdgeBeyondItsTangentLines) {
  JudgedRound round;
  // The round runs from the top flat at (y, z) = (kFlat, 0) down to the side flat at (kFlat + kRadius, -kRadius).
  const double half = std::sqrt(0.5) * kRadius;
  const MhwVertexP middle = round.Near(kFlat + half, -kRadius + half);
  const Vec3 axis{-1, 0, 0}, down = Normalized(Vec3{0, 1, -1});
  // The curvature falls to half its value halfway to the first vertex of a flat, half an edge past the tangent line.
  const struct {
    Vec3 direction, end;
  } sides[] = {{down, {kLength / 2, kFlat + kRadius, -kRadius - 0.5 * kEdge}},
               {-down, {kLength / 2, kFlat - 0.5 * kEdge, 0}}};
  for (const auto& side : sides) {
    const auto walk = MhwReverseStageAccess::TraceToMaxCurvatureDirection(round.reverse, round.curvature, middle, axis,
                                                                          side.direction);
    ASSERT_TRUE(walk.ok);
    EXPECT_FALSE(walk.looped || walk.reversal || walk.border);
    EXPECT_LT(Distance(walk.end, side.end), 0.01);
    // An eighth of the circle and the half edge, along the chords of the mesh.
    EXPECT_NEAR(walk.length, kRadius * 3.14159265358979 / 4 + 0.5 * kEdge, 0.01);
  }
  bool start = false, reject = true;
  EXPECT_TRUE(MhwReverseStageAccess::JudgeFilletRegion(round.reverse, round.curvature, middle, start, reject));
  EXPECT_TRUE(start);
  EXPECT_FALSE(reject);

  // From a flat, the first curvature met is more than twice the flat's, which is none.
  const MhwVertexP flat = round.Near(kFlat / 2, 0);
  const auto walk =
      MhwReverseStageAccess::TraceToMaxCurvatureDirection(round.reverse, round.curvature, flat, axis, {0, 1, 0});
  EXPECT_FALSE(walk.ok);
  EXPECT_FALSE(MhwReverseStageAccess::JudgeFilletRegion(round.reverse, round.curvature, flat, start, reject));
}

TEST(FilletJudgement, AWalkStopsOnTheFirstBorderEdgeOrPairOfBorderVerticesItCrossesBeforeTheRoundEnds) {
  JudgedRound round;
  const double half = std::sqrt(0.5) * kRadius;
  const MhwVertexP middle = round.Near(kFlat + half, -kRadius + half);
  const Vec3 axis{-1, 0, 0}, down = Normalized(Vec3{0, 1, -1});
  // Every vertex of the lowest tenth of the round and of the side flat below it, and every edge between two of them.
  constexpr double kMarkedBelow = -0.9 * kRadius;
  MhwMultiTriangle& mesh = round.reverse.GetMultiTriangle();
  std::set<long long> low, lowEdges;
  for (const MhwVertexP vertex : mesh.vertices()) {
    if (vertex.point().z < kMarkedBelow) low.insert(vertex.index());
  }
  for (const MhwEdgeP edge : mesh.edges()) {
    const auto [a, b] = edge.vertices();
    if (low.contains(a.index()) && low.contains(b.index())) lowEdges.insert(edge.index());
  }
  const auto unmarked =
      MhwReverseStageAccess::TraceToMaxCurvatureDirection(round.reverse, round.curvature, middle, axis, down);
  ASSERT_TRUE(unmarked.ok);
  ASSERT_FALSE(unmarked.border);
  const struct {
    const char* marked;
    std::set<long long> vertices, edges;
  } cases[] = {{"edges", {}, lowEdges}, {"vertices", low, {}}};
  for (const auto& test : cases) {
    const auto walk = MhwReverseStageAccess::TraceToMaxCurvatureDirection(round.reverse, round.curvature, middle, axis,
                                                                          down, test.vertices, test.edges);
    ASSERT_TRUE(walk.ok) << test.marked;
    EXPECT_TRUE(walk.border) << test.marked;
    EXPECT_FALSE(walk.looped || walk.reversal) << test.marked;
    // It ends where it crosses the first marked edge, on the round within an edge of the marks, short of its own end.
    EXPECT_LT(walk.end.z, kMarkedBelow) << test.marked;
    EXPECT_GT(walk.end.z, kMarkedBelow - kEdge) << test.marked;
    EXPECT_NEAR(TracedRound::FromAxis(walk.end), kRadius, 0.05) << test.marked;
    EXPECT_LT(walk.length, unmarked.length - 0.2 * kEdge) << test.marked;
  }
}

TEST(FilletJudgement, AWalkRoundATubeEndsOnTheEdgeItBeganWithAndTheNextWalkForgetsTheEdgesOfTheLast) {
  // A tube about z, curved alike everywhere, so that a walk round it never finds the curvature fall and ends where it
  // comes back to an edge it crossed. The tilted plane crosses the rings and runs through the start and the vertex
  // opposite it, which the walk must move off the plane to go on. The level plane's first crossing lies a shift under
  // the start's ring, since the start counts as moved off the plane, so that this walk runs just under the ring: it
  // moves each vertex of the ring further off as it meets it, but none of them would stop it.
  constexpr double kTube = 2.0;
  constexpr int kAround = 32;
  tbx::TbmTriangleSet container = MeshOf(Cylinder(kTube, 4.0, kAround, 8, false));
  MhwMultiTriangle mesh(container);
  MhwPartition partition(mesh);
  MhwReverse reverse(partition, false);
  MhwReverseData& data = reverse.ModifyReverseData();
  data.SetTraceStep(0.2);
  data.SetShiftDist(2e-5);
  data.SetRadiusToCalcCurvature(1.0);
  MhwReverse::CurvatureMap curvature;
  MhwVertexP start;
  for (const MhwVertexP vertex : mesh.vertices()) {
    const Vec3 p = vertex.point();
    const Vec3 around = Normalized(Vec3{-p.y, p.x, 0}), along{0, 0, 1};
    curvature.emplace(vertex.index(), MhwPartition::CurvatureInfo(1.0 / kTube, 0.0, around.data(), along.data()));
    if (Distance(p, {kTube, 0, 2.0}) < 1e-9) start = vertex;
  }
  ASSERT_TRUE(start.IsValid());
  const double circle = 2 * 3.14159265358979 * kTube;
  const struct {
    const char* plane;
    Vec3 axis;
  } cases[] = {{"level", {0, 0, 1}}, {"tilted", Normalized(Vec3{0, 0.05, 1})}};
  std::vector<MhwReverseStageAccess::Walk> first;
  for (const auto& test : cases) {
    const auto walk =
        MhwReverseStageAccess::TraceToMaxCurvatureDirection(reverse, curvature, start, test.axis, {0, 1, 0});
    ASSERT_TRUE(walk.ok) << test.plane;
    EXPECT_TRUE(walk.looped) << test.plane;
    EXPECT_FALSE(walk.reversal || walk.border) << test.plane;
    // Once round the 32 chords of the circle, which are 0.16 % shorter than its arcs.
    EXPECT_NEAR(walk.length, circle, 0.005 * circle) << test.plane;
    EXPECT_GE(walk.steps, kAround) << test.plane;
    first.push_back(walk);
  }
  // Each walk again, after the other: the same steps, with none of the edges that the walk before crossed.
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    const auto again =
        MhwReverseStageAccess::TraceToMaxCurvatureDirection(reverse, curvature, start, cases[k].axis, {0, 1, 0});
    EXPECT_TRUE(again.ok && again.looped) << cases[k].plane;
    EXPECT_EQ(again.steps, first[k].steps) << cases[k].plane;
    EXPECT_EQ(again.length, first[k].length) << cases[k].plane;
    EXPECT_EQ(Distance(again.end, first[k].end), 0.0) << cases[k].plane;
  }
}

TEST(FilletJudgement, TheThresholdAndTheRadiiAreWeightedQuantilesOfTheCurvatureOfTheFilletVertices) {
  // Two quarter rounds of radii 5 and 2 between flats. In the order of curvature the vertices of the larger round
  // come first and hold more than a tenth of the weight; those of the smaller hold more than the last hundredth.
  JudgedRound rounds(MakeProfileStrip({{kFlat, 0.0},
                                       {kRadius * 3.14159265358979 / 2, -1.0 / kRadius},
                                       {kFlat, 0.0},
                                       {3.14159265358979, -0.5},
                                       {kFlat, 0.0}},
                                      kLength, kEdge, false));
  std::set<long> starts = {-7};
  double minRadius = -1.0, maxRadius = -1.0;
  EXPECT_EQ(
      MhwReverseStageAccess::DecideRThresholdAndGetStartPoint(
          rounds.reverse, rounds.stage.curvature, rounds.stage.areaType, {0.866, 0.0}, starts, minRadius, maxRadius),
      1e6);
  EXPECT_EQ(starts, std::set<long>{-7});
  EXPECT_EQ(minRadius, -1.0);

  const double threshold = MhwReverseStageAccess::DecideRThresholdAndGetStartPoint(
      rounds.reverse, rounds.stage.curvature, rounds.stage.areaType, {0.866, 0.0, 10.0}, starts, minRadius, maxRadius);
  EXPECT_NEAR(threshold, 1.2 * kRadius, 1e-6);
  EXPECT_NEAR(maxRadius, kRadius, 1e-6);
  EXPECT_NEAR(minRadius, 2.0, 1e-6);
  // Starts on both rounds and nowhere else; the one given before stays.
  starts.erase(-7);
  std::set<double> radii;
  for (const long vertex : starts) {
    ASSERT_NE(rounds.strip.curvature[vertex], 0.0) << vertex;
    radii.insert(1.0 / rounds.strip.curvature[vertex]);
  }
  EXPECT_EQ(radii.size(), 2U);
  for (const MhwVertexP vertex : rounds.stage.mesh.vertices()) EXPECT_NE(*rounds.stage.areaType.Find(vertex), 3);
}

}  // namespace
