#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "mh_polygon/MhwMultiTriangle.h"
#include "reverse/RvMakeTrace.h"
#include "reverse/features/ConnectionSteps.h"
#include "reverse/features/TraceFixtures.h"
#include "reverse/model/WalkMesh.h"

using namespace mhtest;
using mhns::connect::ConnectRangeRecord;
using Section = MhwReverseData::Section;

namespace {

constexpr double kEdge = 0.5;
/// Sections cut off each end of the traced quarter round, so that the trace can grow there again.
constexpr long kTrimmed = 40;

/// The quarter round, its points moved across the round by up to `noise` each way, as on a noisy scan, and by waves
/// `wave` high and eight edges long, as a cast surface bends.
ProfileStrip RoundedEdge(double noise, double wave = 0.0) {
  ProfileStrip edge = MakeRoundedEdge(5.0, 60.0, 10.0, kEdge, false);
  Random random(5);
  const double waveNumber = 2.0 * 3.14159265358979323846 / (8.0 * kEdge);
  for (Vec3& point : edge.shape.points) {
    const Vec3 at = point;
    point.y += random.Uniform(-noise, noise) + wave * std::sin(waveNumber * at.x) * std::cos(waveNumber * at.z);
    point.z += random.Uniform(-noise, noise) + wave * std::sin(waveNumber * at.x) * std::cos(waveNumber * at.y);
  }
  return edge;
}

/// The quarter round traced, then cut back at both ends and labelled again; `full` holds the full run of sections.
struct TrimmedRound {
  ProfileStrip edge;
  TraceStage stage{edge, 30.0};
  std::deque<Section> full;

  explicit TrimmedRound(double noise = 0.0, double wave = 0.0) : edge(RoundedEdge(noise, wave)) {
    EXPECT_TRUE(stage.Run());
    MhwReverseData::Trace& trace = stage.data.ModifyTraceArray().at(0);
    full = trace.GetSectionArray();
    std::deque<Section> kept(full.begin() + kTrimmed, full.end() - kTrimmed);
    trace.SetSection(kept);
    trace.SetOldId();
    for (const MhwTriangleP triangle : stage.mesh.triangles()) stage.labels.Erase(triangle);
    RvMakeTrace::AttachTraceSectionLabelToTriangle(stage.data, kept, stage.labels, 0);
  }

  const MhwReverseData::Trace& trace() const { return stage.data.GetTraceArray()[0]; }

  /// Sections of the full run going out of end `end` of the cut trace, made new.
  std::vector<Section> Beyond(int end, long count) const {
    std::vector<Section> sections;
    for (long i = 0; i < count; ++i) {
      Section section = full[end == 0 ? kTrimmed - 1 - i : full.size() - kTrimmed + i];
      section.SetOldId(-1);
      sections.push_back(section);
    }
    return sections;
  }

  std::map<int, std::array<long, 2>> Labels() const {
    std::map<int, std::array<long, 2>> labels;
    for (const MhwTriangleP triangle : stage.mesh.triangles()) {
      if (const auto label = stage.labels.Find(triangle)) labels[triangle.index()] = *label;
    }
    return labels;
  }

  void Extend(int end, std::vector<Section> sections, bool overlaps[3], ConnectRangeRecord records[3]) {
    MhwReverseData::Trace& trace = stage.data.ModifyTraceArray()[0];
    const std::deque<Section> snapshot = trace.GetSectionArray();
    const long n = static_cast<long>(snapshot.size());
    const Vec3 inner = Centre(snapshot[end == 0 ? 1 : n - 2]), outer = Centre(snapshot[end == 0 ? 0 : n - 1]);
    const Vec3 outward = Normalized(outer - inner);
    double t0[3], t1[3];
    snapshot[end == 0 ? 0 : n - 1].GetPassedPoints(0).GetTerminalPoint(t0);
    snapshot[end == 0 ? 0 : n - 1].GetPassedPoints(1).GetTerminalPoint(t1);
    mhns::connect::ExtendTraceByComplementarySection(
        stage.data, stage.mesh.container(), trace, 0, end, snapshot, outward.data(), t0, t1, stage.areaIndex, true,
        false, stage.data.GetTraceStep(), kTraceTolerances[11], stage.data.ModifyTraceArray(), sections, stage.labels,
        stage.areaTable, overlaps, records);
  }

  static Vec3 Centre(const Section& section) {
    Vec3 c;
    section.GetCenter(c.data());
    return c;
  }
};

/// Whether section k of the trace passes the triangle, by its set or by an arm.
bool Passes(const Section& section, long long triangle) {
  if (std::ranges::binary_search(section.GetPassedTriangle(), triangle)) return true;
  for (int side = 0; side < 2; ++side) {
    for (const long long t : section.GetPassedPoints(side).GetPassedTriangleArray()) {
      if (t == triangle) return true;
    }
  }
  return false;
}

class SectionExtension : public ::testing::TestWithParam<long> {};

TEST_P(SectionExtension, AtTheFirstEndEveryStoredIndexMovesWithItsSectionOnce) {
  TrimmedRound round;
  const long count = GetParam();
  const long n = round.trace().GetSectionNum();
  const auto before = round.Labels();
  ASSERT_GT(before.size(), 100U);
  // Triangles that old sections j and j + count both pass, labelled j: renumbered once, not twice.
  long shared = 0;
  for (const auto& [triangle, label] : before) {
    const long j = label[1];
    if (j + count >= n) continue;
    const auto& near = round.trace().GetSection(static_cast<int>(j)).GetPassedTriangle();
    const auto& far = round.trace().GetSection(static_cast<int>(j + count)).GetPassedTriangle();
    if (std::ranges::binary_search(near, triangle) && std::ranges::binary_search(far, triangle)) ++shared;
  }
  if (count == 2) {
    EXPECT_GT(shared, 0);
  }

  // Indices of the trace stored elsewhere: a record, a connect point, a touch list and two vertex-blend ranges.
  MhwReverseData& data = round.stage.data;
  MhwReverseData::Trace& trace = data.ModifyTraceArray()[0];
  RvConnectPoint point;
  point.SetConnectTraceID(0);
  point.SetConnectSectionID(100);
  trace.SetConnectPoint(1, 0, point);
  trace.SetSectionIDJustBeforeConnectPoint(0, 1, 3);
  MhwReverseData::TraceSectionInfo touch;
  touch.SetTraceID(0);
  touch.SetSectionID(7);
  trace.ModifySection(50).ModifyPassedPoints(1).SetTouchParallelTrace(true);
  trace.ModifySection(50).ModifyPassedPoints(1).ModifyTouchTraceSectionInfo().push_back(touch);
  MhwVertexBlend blend;
  blend.ModifyVertexBlendAreaInfo().ModifyRangeInfo().push_back({RvTraceSectionRangeInfo(0, 0, 4), {}});
  blend.ModifyVertexBlendAreaInfo().ModifyRangeInfo().push_back({RvTraceSectionRangeInfo(0, 50, 60), {}});
  blend.ModifyVertexBlendAreaInfo().ModifyRangeInfo()[1].second.ModifyInfo().push_back({1, 55});
  data.InsertVertexBlend(0, blend);
  std::vector<std::pair<long, bool>> entriesBefore;
  for (const auto& list : round.stage.areaTable) {
    for (const auto& entry : list) {
      entriesBefore.push_back({entry.GetTraceSectionInfo().GetSectionID(),
                               !entry.IsCylinder() && entry.GetTraceSectionInfo().GetTraceID() == 0});
    }
  }
  ASSERT_FALSE(entriesBefore.empty());
  ConnectRangeRecord records[3];
  records[0] = {0, 10, 12, 0, 5, 11, 1};
  bool overlaps[3] = {false, false, false};

  round.Extend(0, round.Beyond(0, count), overlaps, records);

  const MhwReverseData::Trace& grown = round.trace();
  ASSERT_EQ(grown.GetSectionNum(), n + count);
  for (long k = 0; k < n + count; ++k) {
    EXPECT_EQ(grown.GetSection(static_cast<int>(k)).GetOldId(), k < count ? -1 : k - count) << k;
  }
  // Old labels name their old section, once moved; new ones name a new section that passes the triangle.
  const auto after = round.Labels();
  long added = 0;
  for (const auto& [triangle, label] : after) {
    ASSERT_EQ(label[0], 0);
    const auto old = before.find(triangle);
    if (old != before.end()) {
      EXPECT_EQ(label[1], old->second[1] + count) << triangle;
    } else {
      ++added;
      ASSERT_LT(label[1], count) << triangle;
      EXPECT_TRUE(Passes(grown.GetSection(static_cast<int>(label[1])), triangle)) << triangle;
    }
  }
  // Two new sections find their arms' triangles labelled by the old end already.
  if (count > 5) {
    EXPECT_GT(added, 0);
  }
  std::size_t e = 0;
  for (const auto& list : round.stage.areaTable) {
    for (const auto& entry : list) {
      const auto [section, ours] = entriesBefore[e++];
      EXPECT_EQ(entry.GetTraceSectionInfo().GetSectionID(), ours ? section + count : section);
    }
  }
  EXPECT_EQ(records[0].ToBeginSection, 10 + count);
  EXPECT_EQ(records[0].ToEndSection, 12 + count);
  EXPECT_EQ(records[0].RefSection, 11 + count);
  EXPECT_EQ(records[0].FromBeginSection, 0);
  EXPECT_EQ(records[0].FromEndSection, 5 + count);
  EXPECT_EQ(grown.GetSectionIDJustBeforeConnectPoint(0, 1), 3 + count);
  EXPECT_EQ(grown.GetConnectPoint(1, 0).GetConnectSectionID(), 100 + count);
  EXPECT_EQ(
      grown.GetSection(static_cast<int>(50 + count)).GetPassedPoints(1).GetTouchTraceSectionInfo()[0].GetSectionID(),
      7 + count);
  const auto& ranges = data.GetVertexBlendMap().at(0).GetRangeInfo();
  EXPECT_EQ(ranges[0].first, RvTraceSectionRangeInfo(0, 0, 4 + count));
  EXPECT_EQ(ranges[1].first, RvTraceSectionRangeInfo(0, 50 + count, 60 + count));
  EXPECT_EQ(ranges[1].second.GetInfo()[0].second, 55 + count);
  EXPECT_FALSE(overlaps[0] || overlaps[1] || overlaps[2]);
}

// Two sections overlap with old sections that share triangles; twenty reach past the first radius check.
INSTANTIATE_TEST_SUITE_P(Counts, SectionExtension, ::testing::Values(2L, 20L));

TEST(SectionExtensionEnds, AtTheLastEndOldIndicesStayAndNewSectionsFollow) {
  TrimmedRound round;
  const long n = round.trace().GetSectionNum();
  const auto before = round.Labels();
  ConnectRangeRecord records[3];
  records[1] = {0, 10, 12, n - 4, n - 1, 11, 1};
  bool overlaps[3] = {false, false, false};
  round.Extend(1, round.Beyond(1, 15), overlaps, records);

  const MhwReverseData::Trace& grown = round.trace();
  ASSERT_EQ(grown.GetSectionNum(), n + 15);
  for (long k = 0; k < n + 15; ++k) {
    EXPECT_EQ(grown.GetSection(static_cast<int>(k)).GetOldId(), k < n ? k : -1) << k;
  }
  long added = 0;
  for (const auto& [triangle, label] : round.Labels()) {
    const auto old = before.find(triangle);
    if (old != before.end()) {
      EXPECT_EQ(label, old->second);
      continue;
    }
    ++added;
    ASSERT_GE(label[1], n);
    ASSERT_LT(label[1], n + 15);
    EXPECT_TRUE(Passes(grown.GetSection(static_cast<int>(label[1])), triangle));
  }
  EXPECT_GT(added, 0);
  EXPECT_EQ(records[1].ToBeginSection, 10);
  EXPECT_EQ(records[1].FromEndSection, n - 1 + 15);
}

TEST(SectionExtensionEnds, NothingIsAddedWithoutAnEdgeAheadOrWhenTheSidesSwap) {
  TrimmedRound round;
  const long n = round.trace().GetSectionNum();
  ConnectRangeRecord records[3];
  bool overlaps[3] = {true, false, false};
  round.Extend(0, round.Beyond(0, 5), overlaps, records);
  EXPECT_EQ(round.trace().GetSectionNum(), n);

  // Sides swapped from the first section on: the whole list goes.
  std::vector<Section> swapped = round.Beyond(1, 5);
  for (Section& section : swapped) {
    const auto side0 = section.GetPassedPoints(0);
    section.SetPassedPoints(0, section.GetPassedPoints(1));
    section.SetPassedPoints(1, side0);
  }
  overlaps[0] = false;
  round.Extend(1, swapped, overlaps, records);
  EXPECT_EQ(round.trace().GetSectionNum(), n);
}

TEST(SectionExtensionEnds, OnANoisyScanTheSectionsStopBeforeASideThatLeapsAway) {
  // The waves stray from the quadrics of the mesh's rings as far as the noise does (0.083 of the edge against 0.084),
  // but not as a scatter.
  struct Case {
    double noise, wave;
    long kept;
  };
  for (const Case c : {Case{0.0, 0.0, 12}, Case{0.1 * kEdge, 0.0, 6}, Case{0.0, 0.2 * kEdge, 12}}) {
    SCOPED_TRACE(testing::Message() << "noise " << c.noise << ", waves " << c.wave);
    TrimmedRound round(c.noise, c.wave);
    const MhwReverseData& data = round.stage.data;
    ASSERT_EQ(data.IsNoisyScan(), c.noise > 0.0 || c.wave > 0.0);
    ASSERT_EQ(data.GetScanStraysScatter(), c.noise > 0.0);
    const long n = round.trace().GetSectionNum();
    ASSERT_GT(n, 150);
    // The seventh section's side 1 comes out 20 mm back along the rim, as an arm that ran off on other ground does;
    // its own trace there is too far behind to count as a collision.
    std::vector<Section> sections = round.Beyond(1, 12);
    sections[6].SetPassedPoints(1, round.trace().GetSection(static_cast<int>(n - 100)).GetPassedPoints(1));
    ConnectRangeRecord records[3];
    bool overlaps[3] = {false, false, false};
    round.Extend(1, sections, overlaps, records);
    EXPECT_EQ(round.trace().GetSectionNum(), n + c.kept);
    EXPECT_FALSE(overlaps[0] || overlaps[1] || overlaps[2]);
  }

  // Left as they are, the sections of the noisy round all stay, their sides swaying with the noise.
  TrimmedRound round(0.1 * kEdge);
  const long n = round.trace().GetSectionNum();
  std::vector<Section> sections = round.Beyond(1, 12);
  ConnectRangeRecord records[3];
  bool overlaps[3] = {false, false, false};
  round.Extend(1, sections, overlaps, records);
  EXPECT_EQ(round.trace().GetSectionNum(), n + 12);
}

TEST(SectionExtensionEnds, RunningIntoAFarPartOfItselfStopsThereAndRecordsTheConnection) {
  TrimmedRound round;
  const long n = round.trace().GetSectionNum();
  // Sections of the trace's own middle, handed in as if the continuation of end 1 came back over it.
  std::vector<Section> sections = round.Beyond(1, 3);
  for (int k = 0; k < 4; ++k) {
    Section section = round.trace().GetSection(100 + k);
    section.SetOldId(-1);
    sections.push_back(section);
  }
  ConnectRangeRecord records[3];
  bool overlaps[3] = {false, false, false};
  round.Extend(1, sections, overlaps, records);
  EXPECT_EQ(round.trace().GetSectionNum(), n + 4);
  EXPECT_TRUE(overlaps[0]);
  EXPECT_EQ(records[0].ToTraceID, 0);
  // The section before the collision is a copy of section 102: the reference is found near it.
  EXPECT_NEAR(records[0].RefSection, 102, 3);
  EXPECT_LE(records[0].ToBeginSection, records[0].RefSection);
  EXPECT_GE(records[0].ToEndSection, records[0].RefSection);
  EXPECT_EQ(records[0].FromBeginSection, n + 2);
  EXPECT_EQ(records[0].FromEndSection, n + 3);
}

/// The complementary sections of end 1 along the centres of the sections cut off there.
struct Continuation {
  std::vector<double> points;
  std::vector<long> triangles;
  std::vector<double> lengths0, lengths1;
  Vec3 arm;
  RvMakeTrace::CurvatureMap curvature;

  Continuation(const TrimmedRound& round, long count) {
    const Section& end = round.trace().GetSection(round.trace().GetSectionNum() - 1);
    const Vec3 centre = TrimmedRound::Centre(end);
    for (long i = 0; i < count; ++i) {
      const Section& next = round.full[round.full.size() - kTrimmed + i];
      const Vec3 c = TrimmedRound::Centre(next);
      points.insert(points.end(), {c.x, c.y, c.z});
      triangles.push_back(static_cast<long>(next.GetCenterTri()));
      lengths0.push_back(end.GetPassedPoints(0).CalcTotalLength(centre.data()));
      lengths1.push_back(end.GetPassedPoints(1).CalcTotalLength(centre.data()));
    }
    end.GetPassedPoints(0).GetTerminalPoint(arm.data());
    arm = arm - centre;
    for (const MhwVertexP vertex : round.stage.mesh.vertices()) {
      curvature[vertex.index()] = round.stage.curvature.Get(vertex);
    }
  }

  bool Make(TrimmedRound& round, std::vector<Section>& sections, std::vector<double> tolerances = kTraceTolerances) {
    const Section& end = round.trace().GetSection(round.trace().GetSectionNum() - 1);
    const std::set<long long> none;
    const mhns::WalkMesh walkMesh(round.stage.mesh, curvature, none, none);
    return mhns::connect::MakeComplementarySection(round.stage.data, walkMesh, points, triangles, lengths0, lengths1,
                                                   arm.data(), end, round.stage.areaType, tolerances, sections,
                                                   round.stage.areaIndex, round.stage.areaTable);
  }
};

TEST(ComplementarySections, FollowTheRoundWithTheEndSectionsSidesAndWidth) {
  TrimmedRound round;
  Continuation path(round, 12);
  std::vector<Section> sections;
  ASSERT_TRUE(path.Make(round, sections));
  ASSERT_EQ(sections.size(), 12U);
  const Section& end = round.trace().GetSection(round.trace().GetSectionNum() - 1);
  double t0[3], t1[3];
  end.GetPassedPoints(0).GetTerminalPoint(t0);
  end.GetPassedPoints(1).GetTerminalPoint(t1);
  for (std::size_t i = 0; i < sections.size(); ++i) {
    const Section& section = sections[i];
    EXPECT_TRUE(section.IsExtended());
    EXPECT_EQ(TrimmedRound::Centre(section), Vec3::From(&path.points[3 * i]));
    // Cut with fixed arm lengths the section keeps no radius of its own: a circle through its points has the round's.
    std::deque<double> samples;
    bool complete = false;
    const Vec3 c = TrimmedRound::Centre(section);
    ASSERT_TRUE(RvMakeTrace::GetPointsArrayInSection(c.data(), round.stage.mesh.container(), 100, 0,
                                                     section.GetPassedPoints(0), section.GetPassedPoints(1), samples,
                                                     complete));
    Vec3 normal{1, 0, 0}, inPlane{0, 1, 0}, circleCentre;
    double radius = 0;
    ASSERT_TRUE(RvMakeTrace::CalcCircularApproximation(samples, normal.data(), inPlane.data(), c.data(), radius,
                                                       circleCentre.data()));
    EXPECT_NEAR(radius, 5.0, 0.25) << i;
    for (int side = 0; side < 2; ++side) {
      double t[3];
      section.GetPassedPoints(side).GetTerminalPoint(t);
      const double* same = side == 0 ? t0 : t1;
      // The same rim as the end section's side, at the same place across the round.
      EXPECT_NEAR(std::hypot(t[1] - same[1], t[2] - same[2]), 0.0, kEdge) << i << " " << side;
      EXPECT_FALSE(section.GetPassedPoints(side).IsLack());
    }
    // The strip to the predecessor covers the centre and reaches both rims.
    EXPECT_TRUE(std::ranges::binary_search(section.GetPassedTriangle(), section.GetCenterTri()));
    EXPECT_GT(section.GetPassedTriangle().size(), 10U);
  }
  double arm[3];
  sections.back().GetPassedPoints(0).GetTerminalPoint(arm);
  EXPECT_NEAR(path.arm.x, arm[0] - path.points[3 * 11], 1e-9);

  // Handed on, they lengthen the trace by as many sections.
  const long n = round.trace().GetSectionNum();
  ConnectRangeRecord records[3];
  bool overlaps[3] = {false, false, false};
  round.Extend(1, sections, overlaps, records);
  EXPECT_EQ(round.trace().GetSectionNum(), n + 12);
}

TEST(ComplementarySections, RefuseAShortToleranceArrayAndMismatchedSizes) {
  TrimmedRound round;
  Continuation path(round, 3);
  std::vector<Section> sections;
  std::vector<double> shortTolerances(kTraceTolerances.begin(), kTraceTolerances.end() - 1);
  EXPECT_FALSE(path.Make(round, sections, shortTolerances));
  path.lengths1.pop_back();
  EXPECT_FALSE(path.Make(round, sections));
  EXPECT_TRUE(sections.empty());
  Continuation none(round, 0);
  EXPECT_TRUE(none.Make(round, sections));
  EXPECT_TRUE(sections.empty());
}

}  // namespace
