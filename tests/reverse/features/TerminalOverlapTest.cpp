#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <numbers>

#include "mh_polygon/MhwMultiTriangle.h"
#include "reverse/RvMakeTrace.h"
#include "support/Meshes.h"
#include "support/Shapes.h"

using namespace mhtest;

namespace {

using Section = MhwReverseData::Section;

/// Sections along x, 0.2 apart, planes normal to x, side 0 reaching to y = 1 and side 1 to y = -1.
std::deque<Section> Straight(int count) {
  std::deque<Section> sections(count);
  for (int i = 0; i < count; ++i) {
    const double x = 0.2 * i;
    const double centre[3] = {x, 0, 0}, normal[3] = {1, 0, 0};
    sections[i].SetCenter(centre);
    sections[i].SetPlaneNormal(normal);
    for (int side = 0; side < 2; ++side) {
      const double sign = side == 0 ? 1.0 : -1.0;
      const double middle[3] = {x, 0.5 * sign, 0}, terminal[3] = {x, sign, 0};
      MhwReverseData::PassedPointsOnSection& arm = sections[i].ModifyPassedPoints(side);
      arm.AddPoint(i, middle, true);
      arm.SetTerminalPoint(terminal);
      arm.SetTerminalTriangle(100 * side + i);
    }
  }
  return sections;
}

void MoveTerminal(Section& section, int side, double x) {
  double terminal[3];
  section.GetPassedPoints(side).GetTerminalPoint(terminal);
  terminal[0] = x;
  section.ModifyPassedPoints(side).SetTerminalPoint(terminal);
}

/// Turns the plane of a section 65 degrees about z, as where a trace runs on into a corner sphere, and lays its arms in
/// the new plane: side 0 reaching 1 ahead, side 1 reaching 2 back along the trace and `lift` up off the round's
/// terminal line.
void Swing(Section& section, double lift) {
  const double angle = -65.0 * std::numbers::pi / 180.0;
  const Vec3 normal{std::cos(angle), std::sin(angle), 0}, along{-normal[1], normal[0], 0};
  const Vec3 ahead = section.centre() + along, back = section.centre() - 2.0 * along + Vec3{0, 0, lift};
  section.SetPlaneNormal(normal.data());
  section.ModifyPassedPoints(0).SetTerminalPoint(ahead.data());
  section.ModifyPassedPoints(1).SetTerminalPoint(back.data());
}

struct OverlapFixture : ::testing::Test {
  tbx::TbmTriangleSet container = MeshOf(Grid(1, 1));
  MhwMultiTriangle mesh{container};
  MhwReverseData data{mesh, false};
  OverlapFixture() { data.SetTraceStep(0.2); }
};

TEST_F(OverlapFixture, AFoldedTerminalIsCollapsedOntoTheClosestEarlierOne) {
  std::deque<Section> sections = Straight(12);
  // Side 0 of section 5 reaches back behind the planes of sections 4 and 3.
  MoveTerminal(sections[5], 0, 0.5);
  RvMakeTrace::SolveRTerminalOverlapAndMakeFakeSection(data, sections);
  ASSERT_EQ(sections.size(), 12U);
  for (int i = 0; i < 12; ++i) {
    const bool marked = i == 4 || i == 5;
    EXPECT_EQ(sections[i].IsFake(), marked) << i;
    EXPECT_EQ(sections[i].GetPassedPoints(0).IsOverlap(), marked) << i;
    EXPECT_FALSE(sections[i].GetPassedPoints(1).IsOverlap()) << i;
  }
  // Section 4 now ends on section 3's terminal; its centre slid half as far, and side 1 stayed.
  double terminal[3], centre[3], other[3], normal[3];
  sections[4].GetPassedPoints(0).GetTerminalPoint(terminal);
  EXPECT_NEAR(terminal[0], 0.6, 1e-12);
  EXPECT_EQ(sections[4].GetPassedPoints(0).GetTerminalTriangle(), 3);
  sections[4].GetCenter(centre);
  EXPECT_NEAR(centre[0], 0.7, 1e-12);
  sections[4].GetPassedPoints(1).GetTerminalPoint(other);
  EXPECT_NEAR(other[0], 0.8, 1e-12);
  // The plane now holds both new terminals.
  sections[4].GetPlaneNormal(normal);
  EXPECT_NEAR(normal[0] * (0.6 - 0.8) + normal[1] * 2.0, 0.0, 1e-12);
  EXPECT_GT(normal[0], 0.0);
}

TEST_F(OverlapFixture, FarApartTerminalsMarkNothingAndEndsAreDropped) {
  std::deque<Section> unchanged = Straight(8);
  RvMakeTrace::SolveRTerminalOverlapAndMakeFakeSection(data, unchanged);
  EXPECT_EQ(unchanged.size(), 8U);
  for (const Section& section : unchanged) EXPECT_FALSE(section.IsFake());

  // One crossing pair whose terminals stay a step apart: the anchors only.
  std::deque<Section> pair = Straight(8);
  MoveTerminal(pair[4], 0, 0.55);  // Behind the plane of section 3, at 0.6, but not of section 2.
  MoveTerminal(pair[3], 0, 0.78);  // Short of section 4's plane, and 0.23 from section 4's terminal.
  RvMakeTrace::SolveRTerminalOverlapAndMakeFakeSection(data, pair);
  ASSERT_EQ(pair.size(), 8U);
  for (const Section& section : pair) EXPECT_FALSE(section.IsFake());

  // A fold at the last section: it is marked and trimmed away.
  std::deque<Section> tail = Straight(8);
  MoveTerminal(tail[7], 1, 1.1);  // Behind the plane of section 6.
  RvMakeTrace::SolveRTerminalOverlapAndMakeFakeSection(data, tail);
  EXPECT_EQ(tail.size(), 7U);

  std::deque<Section> one = Straight(1);
  RvMakeTrace::SolveRTerminalOverlapAndMakeFakeSection(data, one);
  EXPECT_EQ(one.size(), 1U);
}

TEST_F(OverlapFixture, SectionsSwungRoundAtAnEndPinNoGoodSection) {
  // A scan whose points stray from the surface by up to a tenth of an edge: there a plane that turned tells too little.
  const double radius = 10.0;
  Shape sphere = Sphere(radius, 4);
  tbx::TbmTriangleSet cleanSphere = MeshOf(sphere);
  const double edge = MhwMultiTriangle(cleanSphere).CalcAverageEdgeLength();
  Random random(3);
  for (Vec3& point : sphere.points) point = (1.0 + random.Uniform(-0.1, 0.1) * edge / radius) * point;
  tbx::TbmTriangleSet noisyContainer = MeshOf(sphere);
  MhwMultiTriangle noisyMesh(noisyContainer);
  MhwReverseData noisy(noisyMesh, false);
  noisy.SetTraceStep(0.2);
  noisy.CalcScanNoise();
  ASSERT_TRUE(noisy.IsNoisyScan());

  struct Case {
    const char* what;
    bool atStart, onNoisyScan;
    double lift;
    int firstFake, lastFake;  // Sections marked fake, counted from the good end (-1: none).
  };
  const Case cases[] = {
      // The swung arms end 2 from the nearest good terminal, ten steps: no fold, and every section stays as it was.
      {"far, at the end", false, false, 2.0, -1, -1},
      {"far, at the start", true, false, 2.0, -1, -1},
      // 0.34 from it: a fold of the terminal line, whose sections between are pinned as before.
      {"near, at the end", false, false, 0.3, 29, 37},
      // On a noisy scan every run is repaired as the fold it may be.
      {"far, at the end of a noisy scan", false, true, 2.0, 29, 37},
  };
  for (const Case& c : cases) {
    std::deque<Section> sections = Straight(40);
    for (int i = 37; i < 40; ++i) Swing(sections[i], c.lift);
    if (c.atStart) std::reverse(sections.begin(), sections.end());
    RvMakeTrace::SolveRTerminalOverlapAndMakeFakeSection(c.onNoisyScan ? noisy : data, sections);
    ASSERT_EQ(sections.size(), 40U) << c.what;
    if (c.atStart) std::reverse(sections.begin(), sections.end());
    for (int i = 0; i < 40; ++i) {
      const bool fake = i >= c.firstFake && i <= c.lastFake;
      EXPECT_EQ(sections[i].IsFake(), fake) << c.what << " " << i;
      double terminal[3];
      sections[i].GetPassedPoints(1).GetTerminalPoint(terminal);
      if (!fake && i < 37) {
        EXPECT_NEAR(terminal[0], 0.2 * i, 1e-12) << c.what << " " << i;
      }
    }
  }
}

}  // namespace
