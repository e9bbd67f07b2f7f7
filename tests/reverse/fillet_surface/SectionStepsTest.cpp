#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "FilletScenes.h"
#include "kernel/Queries.h"
#include "kernel/Tolerance.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/Holders.h"
#include "nurbs/ProjectCalls.h"
#include "nurbs/SurfaceCalls.h"
#include "reverse/fillet_surface/SectionSteps.h"
#include "support/Environment.h"
#include "vector/Angle.h"

namespace {

using namespace filletsurftest;
using namespace mhns::fillet;

constexpr double kTolerances[3] = {1e-5, 1e-12, 0.005};
constexpr double kGap = 0.01;

class SectionSteps : public mhtest::BrepTest {
 protected:
  /// The scene's sections at the given positions along x, placed on its sides.
  std::vector<SectionInfo> Placed(const std::vector<double>& positions) {
    std::vector<SectionInfo> placed;
    for (const double x : positions) {
      SectionInfo info;
      EXPECT_EQ(st_GetSectionInfo(kTolerances, kGap, ArcSection({x, 0, 0}, {0, 0, 5}, {0, 5, 0}, {1, 0, 0}),
                                  m_scene.sides[0], m_scene.sides[1], &info),
                0);
      info.m_bUse = false;
      placed.push_back(info);
    }
    return placed;
  }

  long Refine(const std::vector<SectionInfo>& placed, double averageWidth, double traceStep,
              const ZarEdgeSequence* frontEdges = nullptr, bool* fitToEdges = nullptr) {
    m_sections.clear();
    return st_RefineSectionInfo(kTolerances, kGap, traceStep, averageWidth, m_scene.sides[0], m_scene.sides[1],
                                m_scene.borderFlags[0], m_scene.borderFlags[1], frontEdges, placed, m_extensions,
                                &m_sections, fitToEdges);
  }

  /// The largest distance of the scene's side edges from a surface made from the refined sections.
  double SideGapOfSurface() {
    _nw_curv* const extensions[4] = {m_extensions[0].Get(), m_extensions[1].Get(), m_extensions[2].Get(),
                                     m_extensions[3].Get()};
    tbx::TbmAutoNfSurfPtr surface;
    EXPECT_EQ(st_CreateFilletSurface(kTolerances, kGap, kTraceStep, m_scene.sides[0], m_scene.sides[1],
                                     m_scene.borderFlags[0], m_scene.borderFlags[1], m_sections, true, extensions,
                                     surface.Out()),
              0);
    if (!surface) return 1e9;
    double largest = 0.0;
    for (const ZarEdgeSequence& side : m_scene.sides) {
      for (const ZarEdgeDir& directed : side) {
        _nw_curv* curve = nullptr;
        EXPECT_EQ(yx_GetEdgeGeometryPtr(directed.GetEdge(), &curve), 0);
        int exceeds = 0;
        double gap = 0.0, at = 0.0;
        EXPECT_EQ(gm_CheckCurveSurfMaxGap2(kTolerances, 0.0, curve, surface.Get(), &exceeds, &gap, &at), 0);
        largest = std::max(largest, gap);
      }
    }
    return largest;
  }

  std::vector<double> SideLengths(long side) const {
    std::vector<double> lengths;
    for (const SectionInfo& section : m_sections) lengths.push_back(section.m_azSidePoint[side].m_dLength);
    return lengths;
  }

  FilletScene m_scene = ConvexStraightFillet();
  ExtensionCurves m_extensions;
  SectionInfoQueue m_sections;
};

TEST_F(SectionSteps, ASectionIsPlacedOnlyWhereItsPlaneCutsBothSidesBesideItsEnds) {
  // A trace section at x = 5 whose plane meets the top beside its end and the wall at `wallCut`, as where a plane
  // misses a side beside the section and cuts another stretch of it across the part. The section is 7.07 wide, of
  // radius 5: a cut 6.5 from its end lies beyond its radius but within its width.
  struct Case {
    double wallCut;
    bool placed;
  };
  for (const Case& c : {Case{5.0, true}, Case{6.5, true}, Case{11.5, true}, Case{35.0, false}}) {
    SCOPED_TRACE(c.wallCut);
    MhwReverseData::Section section = ArcSection({5, 0, 0}, {0, 0, 5}, {0, 5, 0}, {1, 0, 0});
    Vec3 middle;
    section.GetCenter(middle.data());
    const Vec3 onTop{5, 0, 5}, onWall{c.wallCut, 5, 0};
    section.SetPlaneNormal(Cross(onTop - middle, onWall - middle).data());
    const mhtest::CapturedLog log;
    SectionInfo info;
    EXPECT_EQ(st_GetSectionInfo(kTolerances, kGap, section, m_scene.sides[0], m_scene.sides[1], &info),
              c.placed ? 0 : -1);
    EXPECT_EQ(log.Contains("No intersection point found for section"), !c.placed);
    if (!c.placed) continue;
    EXPECT_LT(Distance(Vec3::From(info.m_azSidePoint[0].m_adPoint), onTop), 1e-9);
    EXPECT_LT(Distance(Vec3::From(info.m_azSidePoint[1].m_adPoint), onWall), 1e-9);
    EXPECT_NEAR(info.m_azSidePoint[1].m_dLength, c.wallCut, 1e-9);
  }

  // A trace that ended 35 degrees short of either side is 1.74 wide, its ends 3.0 from the sides: within its radius.
  MhwReverseData::Section narrow = ArcSection({5, 0, 0}, {0, 0, 5}, {0, 5, 0}, {1, 0, 0});
  const auto onArc = [](double degrees) {
    return Vec3{5, 5 * std::sin(ToRadians(degrees)), 5 * std::cos(ToRadians(degrees))};
  };
  narrow.ModifyPassedPoints(0).SetTerminalPoint(onArc(35).data());
  narrow.ModifyPassedPoints(1).SetTerminalPoint(onArc(55).data());
  SectionInfo info;
  ASSERT_EQ(st_GetSectionInfo(kTolerances, kGap, narrow, m_scene.sides[0], m_scene.sides[1], &info), 0);
  EXPECT_LT(Distance(Vec3::From(info.m_azSidePoint[0].m_adPoint), {5, 0, 5}), 1e-9);
  EXPECT_LT(Distance(Vec3::From(info.m_azSidePoint[1].m_adPoint), {5, 5, 0}), 1e-9);
}

TEST_F(SectionSteps, RefinementDropsBackwardSectionsAndReachesBothEnds) {
  ASSERT_EQ(Refine(Placed({0, 5, 4, 9}), 7.65, kTraceStep), 0);
  // The section at 4 runs backwards; the one at 9 is moved onto the ends of the sides at 50.
  for (long side = 0; side < 2; ++side) {
    const std::vector<double> lengths = SideLengths(side);
    ASSERT_EQ(lengths.size(), 3u);
    EXPECT_NEAR(lengths[0], 0, 1e-9);
    EXPECT_NEAR(lengths[1], 5, 1e-9);
    EXPECT_NEAR(lengths[2], 50, 1e-9);
  }
  EXPECT_NEAR(m_sections[1].m_dLengthRatio, 0.1, 1e-9);
  EXPECT_EQ(m_sections[2].m_dLengthRatio, 1.0);
  EXPECT_TRUE(m_sections.front().m_bUse && m_sections.back().m_bUse);
  EXPECT_NEAR(m_sections.back().m_azSidePoint[1].m_adPoint[0], 50, 1e-9);
}

TEST_F(SectionSteps, ProlongsTheSideThatEndsFirst) {
  m_scene = ConvexStraightFillet(45);
  ASSERT_EQ(Refine(Placed({0, 10, 20, 30, 40}), 7.65, kTraceStep), 0);
  // A section at the end of the top at 45, and one beyond on the top's extension where the wall ends at 50.
  const SectionInfo& last = m_sections.back();
  EXPECT_EQ(last.m_azSidePoint[0].m_iEdgeId, -2);
  EXPECT_NEAR(last.m_azSidePoint[0].m_dLength, 50, 1e-9);
  EXPECT_NEAR(last.m_azSidePoint[1].m_adPoint[0], 50, 1e-9);
  EXPECT_NEAR(m_sections[m_sections.size() - 2].m_azSidePoint[0].m_adPoint[0], 45, 1e-9);
  ASSERT_TRUE(m_extensions[2]);
  EXPECT_FALSE(m_extensions[0] || m_extensions[1] || m_extensions[3]);
  EXPECT_LT(Distance(m_extensions[2]->start(), {45, 0, 5}), 1e-9);
  EXPECT_LT(Distance(m_extensions[2]->end(), {50, 0, 5}), 1e-9);
  EXPECT_LT(Distance(m_extensions[2]->PointAt(0.5), {47.5, 0, 5}), 1e-6);  // along the top, straight on
  EXPECT_LT(SideGapOfSurface(), 0.005);
}

TEST_F(SectionSteps, EndsInAPlaneThroughBothEndVerticesWhereItTurnsLittleForIt) {
  // The top ends past the wall, by 0.3 (the end plane turns 2.4 degrees to take in both ends) or by 1 (8 degrees,
  // too far: a second section ends the fillet, the wall prolonged to it).
  struct Case {
    double topLength;
    bool turned;
  };
  for (const Case& c : {Case{50.3, true}, Case{51.0, false}}) {
    SCOPED_TRACE(c.topLength);
    m_scene = ConvexStraightFillet(c.topLength);
    ASSERT_EQ(Refine(Placed({0, 10, 20, 30, 40}), 7.65, kTraceStep), 0);
    const SectionInfo& last = m_sections.back();
    EXPECT_LT(Distance(Vec3::From(last.m_azSidePoint[0].m_adPoint), {c.topLength, 0, 5}), 1e-6);
    const Vec3 normal = Vec3::From(last.m_adPlaneNormal);
    if (c.turned) {
      EXPECT_EQ(m_sections.size(), 5u);
      for (const SectionInfo::SidePoint& point : last.m_azSidePoint) EXPECT_GE(point.m_iEdgeId, 0);
      EXPECT_LT(Distance(Vec3::From(last.m_azSidePoint[1].m_adPoint), {50, 5, 0}), 1e-6);
      EXPECT_NEAR(Dot(normal, Vec3{c.topLength - 50, -5, 5}), 0.0, 1e-9);
      EXPECT_FALSE(m_extensions[2] || m_extensions[3]);
    } else {
      EXPECT_EQ(m_sections.size(), 6u);
      EXPECT_EQ(last.m_azSidePoint[1].m_iEdgeId, -2);
      EXPECT_LT(Distance(normal, {1, 0, 0}), 1e-9);
      EXPECT_TRUE(m_extensions[3]);
    }
    EXPECT_LT(SideGapOfSurface(), 0.005);
  }
}

TEST_F(SectionSteps, ReachesFrontEdgesThatBulgeBeyondTheLastSection) {
  // A bulge of 1 gets a section of its own beyond the end; one of 0.2, less than half a trace step, takes the end
  // section's place, where the two would lie too near for the skin between them.
  struct Case {
    double bulge;
    std::size_t sections;
  };
  for (const Case& c : {Case{1.0, 7}, Case{0.2, 6}}) {
    SCOPED_TRACE(c.bulge);
    ZarEdgeSequence fronts[2];
    _YX_VERTEX* corners[3] = {mhtest::NewVertex({50, 0, 5}), mhtest::NewVertex({50 + c.bulge, 2.5, 2.5}),
                              mhtest::NewVertex({50, 5, 0})};
    fronts[1].AddEdge({mhtest::NewLine(corners[0], corners[1]), YX_DIR_FORWARD});
    fronts[1].AddEdge({mhtest::NewLine(corners[1], corners[2]), YX_DIR_FORWARD});
    bool fitToEdges = false;
    ASSERT_EQ(Refine(Placed({0, 10, 20, 30, 40, 50}), 7.65, kTraceStep, fronts, &fitToEdges), 0);
    EXPECT_TRUE(fitToEdges);  // the end was grown towards a front of two edges
    ASSERT_EQ(m_sections.size(), c.sections);
    const SectionInfo& last = m_sections.back();
    for (long side = 0; side < 2; ++side) {
      EXPECT_EQ(last.m_azSidePoint[side].m_iEdgeId, -2);
      EXPECT_NEAR(last.m_azSidePoint[side].m_adPoint[0], 50 + c.bulge, 1e-9);
      EXPECT_NEAR(last.m_azSidePoint[side].m_dLength, 50 + c.bulge, 1e-9);
      ASSERT_TRUE(m_extensions[2 + side]);
    }
    EXPECT_NEAR(last.m_adCenter[0], 50 + c.bulge, 1e-9);
    EXPECT_NEAR(m_sections[m_sections.size() - 2].m_adCenter[0], c.sections == 7 ? 50 : 40, 1e-9);
    EXPECT_LT(SideGapOfSurface(), 0.005);
  }
}

TEST_F(SectionSteps, RefinementNeedsTwoSections) {
  const mhtest::CapturedLog log;
  EXPECT_EQ(Refine({}, 7.65, kTraceStep), 3);
  EXPECT_EQ(Refine(Placed({20}), 7.65, kTraceStep), 3);
  EXPECT_TRUE(log.Contains("Not enough section info"));
  for (const auto& extension : m_extensions) EXPECT_FALSE(extension);

  // Sides of no length leave the sections no positions along the fillet.
  const Vec3 point{0, 0, 5};
  _YX_VERTEX* vertex = mhtest::NewVertex(point);
  for (ZarEdgeSequence& side : m_scene.sides)
    side = std::vector<ZarEdgeDir>{{mhtest::NewLine(vertex, vertex), YX_DIR_FORWARD}};
  SectionInfo atPoint;
  for (SectionInfo::SidePoint& sidePoint : atPoint.m_azSidePoint) point.CopyTo(sidePoint.m_adPoint);
  atPoint.m_adPlaneNormal[0] = 1;
  EXPECT_EQ(Refine({atPoint, atPoint}, 7.65, kTraceStep), 3);
}

TEST_F(SectionSteps, ASectionThatStallsOnOneSideGivesWayAndTheSurfaceIsMade) {
  // A used section meets side 0 where its neighbour does, as where a trace folds over itself near a corner or a
  // noisy network ends the two sides of a fillet apart: the skin through both turns its rim back. The stalled one
  // gives way, whether it comes before its neighbour or after it, or the neighbour of an end section where that one
  // stalls against the end, and the surface is made.
  struct Case {
    std::size_t stalled, like, dropped;
  };
  for (const Case& c : {Case{3, 2, 3}, Case{2, 3, 2}, Case{1, 0, 1}, Case{3, 4, 3}}) {
    SCOPED_TRACE(c.stalled);
    ASSERT_EQ(Refine(Placed({0, 10, 20, 30, 40}), 7.65, kTraceStep), 0);
    ASSERT_EQ(m_sections.size(), 5u);
    for (SectionInfo& section : m_sections) section.m_bUse = true;
    m_sections[c.stalled].m_azSidePoint[0] = m_sections[c.like].m_azSidePoint[0];
    const mhtest::CapturedLog log;
    const double gap = SideGapOfSurface();
    EXPECT_TRUE(log.Contains("Bad Cpt"));
    EXPECT_FALSE(log.Contains("Invalid initial surface !!"));
    EXPECT_LT(gap, 0.005);
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(m_sections[i].m_bUse, i != c.dropped) << i;
  }
}

TEST_F(SectionSteps, RefinementUsesASectionForEachSixthOfTheWidth) {
  std::vector<double> positions;
  for (int i = 0; i <= 100; ++i) positions.push_back(0.5 * i);
  const std::vector<SectionInfo> placed = Placed(positions);
  struct Case {
    double width, step;
    std::size_t every;
  };
  for (const Case& c : {Case{3.0, 0.1, 5}, Case{57 * 0.5, 0.5, 10}, Case{8 * 0.5, 0.5, 1}, Case{0.0, 0.0, 1}}) {
    SCOPED_TRACE(c.width);
    ASSERT_EQ(Refine(placed, c.width, c.step), 0);
    ASSERT_EQ(m_sections.size(), placed.size());
    for (std::size_t i = 0; i < m_sections.size(); ++i) {
      EXPECT_EQ(m_sections[i].m_bUse, i % c.every == 0 || i + 1 == m_sections.size()) << i;
    }
  }
}

TEST_F(SectionSteps, InsertsHalfwaySectionsAroundAUsedOneAlsoOnAnEdgeThatRunsAgainstTheSide) {
  // Side 0 runs against its edge's curve, so its parameters fall as its lengths grow.
  ASSERT_EQ(Refine(Placed({0, 10, 20, 30}), 7.65, kTraceStep), 0);
  for (SectionInfo& section : m_sections) section.m_bUse = true;
  ASSERT_EQ(m_sections.size(), 4u);  // the last one moved to the ends of the sides at 50
  _nw_curv* curve = nullptr;
  ASSERT_EQ(yx_GetEdgeGeometryPtr(m_scene.sides[0][0].GetEdge(), &curve), 0);
  _nw_curv* const extensions[4] = {};

  // The point at 10 lies on a used section: halfway sections go in before and after it.
  ASSERT_EQ(st_InsertSectionInfo(kTolerances, kGap, m_scene.sides[0], m_scene.sides[1], extensions, curve, 0, 0, 0.8,
                                 &m_sections),
            0);
  for (long side = 0; side < 2; ++side) {
    const std::vector<double> lengths = SideLengths(side);
    ASSERT_EQ(lengths.size(), 6u);
    EXPECT_NEAR(lengths[1], 5, 1e-6);
    EXPECT_NEAR(lengths[3], 15, 1e-6);
  }
  EXPECT_NEAR(m_sections[1].m_azSidePoint[1].m_adPoint[0], 5, 1e-6);
  EXPECT_NEAR(m_sections[3].m_azSidePoint[0].m_adPoint[0], 15, 1e-6);

  // A point between two sections gets a section of its own; one within the gap tolerance of an unused section only
  // marks that one.
  const std::size_t before = m_sections.size();
  ASSERT_EQ(st_InsertSectionInfo(kTolerances, kGap, m_scene.sides[0], m_scene.sides[1], extensions, curve, 0, 0, 0.5,
                                 &m_sections),
            0);
  ASSERT_EQ(m_sections.size(), before + 1);
  m_sections[1].m_bUse = false;
  ASSERT_EQ(st_InsertSectionInfo(kTolerances, kGap, m_scene.sides[0], m_scene.sides[1], extensions, curve, 0, 0,
                                 0.9 - 0.001 / 50, &m_sections),
            0);
  EXPECT_EQ(m_sections.size(), before + 1);
  EXPECT_TRUE(m_sections[1].m_bUse);
}

TEST(SectionNormals, BlendOfNeighboursWithOppositeSensesKeepsTheirLine) {
  // Three sections off the sides' edges, so that no face gives a normal; the middle one blends its neighbours'.
  struct Case {
    double lengths[3];
    Vec3 before, after, expected;
  };
  const double diagonal = std::sqrt(0.5);
  for (const Case& c : {Case{{0, 1, 2}, {0, 0, 1}, {0, 0, -1}, {0, 0, 1}},
                        Case{{1, 1, 1}, {0, 0, 1}, {0, 1, 0}, {0, diagonal, diagonal}}}) {
    std::vector<SectionInfo> sections(3);
    for (int i = 0; i < 3; ++i) {
      for (SectionInfo::SidePoint& point : sections[i].m_azSidePoint) {
        point.m_iEdgeId = -1;
        point.m_dLength = c.lengths[i];
      }
      sections[i].m_azSidePoint[1].m_bHasNormal = true;
    }
    sections[0].m_azSidePoint[0].m_bHasNormal = sections[2].m_azSidePoint[0].m_bHasNormal = true;
    c.before.CopyTo(sections[0].m_azSidePoint[0].m_adNormal);
    c.after.CopyTo(sections[2].m_azSidePoint[0].m_adNormal);

    const ZarEdgeSequence none;
    Vec3 normals[2];
    bool has[2] = {false, false};
    ASSERT_EQ(st_PrepareSectionInfoTerminalNormals(kTolerances, none, none, {}, {}, sections, 1, true, normals, has),
              0);
    EXPECT_TRUE(has[0] && has[1]);
    EXPECT_NEAR(std::abs(Dot(normals[0], c.expected)), 1.0, 1e-12);
    EXPECT_TRUE(sections[1].m_azSidePoint[0].m_bHasNormal);
  }
}

TEST(SectionCurves, FollowTheArcOfTheirSidesAndNeedANormalAtEach) {
  // One section off the sides' edges and without neighbours, round the z axis: its normals are given, or else come
  // from its own three points.
  struct Case {
    const char* name;
    Vec3 points[2];
    double centreShare;  ///< of the way from the origin to the arc's middle
    bool givenNormals, smooth;
    long code;
    double distance, curvature;  ///< the largest relative departures from the circle
    double centreGap;            ///< how near the curve passes the centre point, or -1
  };
  const double r = 5.0, chord = r * std::sqrt(2.0), allowance = 0.03 * chord;
  const Case cases[] = {
      {"one cubic", {{r, 0, 0}, {0, r, 0}}, 1.0, false, false, 0, 3e-4, 0.025, -1},
      {"two halves", {{r, 0, 0}, {0, r, 0}}, 1.0, false, true, 0, 1e-5, 0.002, -1},
      // A centre point 1 % inside the arc, as a scan's points lie inside a convex round, does not bend the halves; one
      // far inside is passed within the scan's allowance.
      {"two halves by a stray centre", {{r, 0, 0}, {0, r, 0}}, 0.99, true, true, 0, 1e-5, 0.002, -1},
      {"two halves by a centre far inside", {{r, 0, 0}, {0, r, 0}}, 0.7, true, true, 0, 0.3, 10.0, allowance},
      {"flat", {{r, 0, 0}, {-r, 0, 0}}, 0.0, false, false, 1, 0, 0, -1},
  };
  const ZarEdgeSequence none;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<SectionInfo> sections(1);
    for (int s = 0; s < 2; ++s) {
      SectionInfo::SidePoint& side = sections[0].m_azSidePoint[s];
      side.m_iEdgeId = -1;
      c.points[s].CopyTo(side.m_adPoint);
      side.m_bHasNormal = c.givenNormals;
      Normalized(c.points[s]).CopyTo(side.m_adNormal);
    }
    const Vec3 centre = c.centreShare * r * Normalized(c.points[0] + c.points[1]);
    centre.CopyTo(sections[0].m_adCenter);
    sections[0].m_adPlaneNormal[2] = 1.0;
    const mhtest::CapturedLog log;
    tbx::TbmAutoNwCurvPtr curve;
    Vec3 tangents[2];
    ASSERT_EQ(st_CreateSectionCurve(kTolerances, none, none, {}, {}, sections, 0, 0.0, c.smooth, curve.Out(), tangents),
              c.code);
    if (c.code != 0) {
      EXPECT_FALSE(curve);
      EXPECT_TRUE(log.Contains("no terminal normal"));
      continue;
    }
    ASSERT_TRUE(curve);
    EXPECT_LT(Distance(curve->start(), c.points[0]), 1e-12);
    EXPECT_LT(Distance(curve->end(), c.points[1]), 1e-12);
    // Along the arc at both ends, in the curve's direction.
    EXPECT_LT(Distance(tangents[0], {0, 1, 0}), 1e-9);
    EXPECT_LT(Distance(tangents[1], {-1, 0, 0}), 1e-9);
    const CircleDeparture departure = DepartureFromCircle(curve.Get(), {}, r);
    EXPECT_LT(departure.distance, c.distance);
    EXPECT_LT(departure.curvature, c.curvature);
    if (c.centreGap >= 0) {
      double nearest = 1e9;
      for (int i = 0; i <= 2000; ++i) nearest = std::min(nearest, Distance(curve->PointAt(i / 2000.0), centre));
      EXPECT_NEAR(nearest, c.centreGap, 0.01 * r);
    }
  }
}

/// A section of a quarter round of radius `r` about the z axis between the faces x = r and y = r, whose sides lie on
/// the round short of each face by the angles `shortfall` (in radians), with the faces' normals.
SectionInfo QuarterRoundSection(double r, const double* shortfall) {
  const Vec3 points[2] = {{r * std::cos(shortfall[0]), r * std::sin(shortfall[0]), 0},
                          {r * std::sin(shortfall[1]), r * std::cos(shortfall[1]), 0}};
  const Vec3 faceNormals[2] = {{1, 0, 0}, {0, 1, 0}};
  SectionInfo section;
  for (int s = 0; s < 2; ++s) {
    SectionInfo::SidePoint& side = section.m_azSidePoint[s];
    side.m_iEdgeId = -1;
    points[s].CopyTo(side.m_adPoint);
    side.m_bHasNormal = true;
    faceNormals[s].CopyTo(side.m_adNormal);
  }
  (r * Normalized(points[0] + points[1])).CopyTo(section.m_adCenter);
  section.m_adPlaneNormal[2] = 1.0;
  return section;
}

TEST(SectionCurves, KeepTheTracedRadiusWhereTheSidesFallShortOfTheFaces) {
  // A quarter round of radius 5 about the z axis between the faces x = 5 and y = 5, whose sides a scan puts a little
  // inside it, where the faces' normals set an arc too small by as much as the sides fall short.
  struct Case {
    const char* name;
    double shortfall[2];  ///< degrees, at each side
    double tracedRadius;
    double curvature;       ///< bounds the largest relative departure of the curvature from 1 / 5
    double faceTangent[2];  ///< how far, in degrees, the tangent at each end turns off its face
    bool noisy = false;     ///< of a noisy scan
  };
  const double r = 5.0;
  const Case cases[] = {
      {"on the faces", {0.0, 0.0}, r, 0.005, {1e-6, 1e-6}},
      {"half a degree short", {0.5, 0.5}, r, 0.005, {0.5, 0.5}},
      // Sides on the circle past the faces' lines of contact set too wide an arc, and the tangents turn outwards.
      {"half a degree beyond", {-0.5, -0.5}, r, 0.005, {0.5, 0.5}},
      // Where only one side falls short, only its tangent turns; where one falls short and the other lies beyond, the
      // chord is that of a quarter turn, and yet the faces' directions are those of two circles, one on either side.
      {"one side short", {0.0, 0.5}, r, 0.005, {1e-6, 0.5}},
      {"one side short and one beyond", {0.5, -0.5}, r, 0.005, {0.5, 0.5}},
      // The tangents turn off their faces only as far as the check of tangency lets pass.
      {"two degrees short", {2.0, 2.0}, r, 0.03, {0.75, 0.75}},
      // A noisy scan's sides fall short by more, and the check of tangency lets more pass there.
      {"two degrees short on a noisy scan", {2.0, 2.0}, r, 0.005, {2.0, 2.0}, true},
      {"five and one degree short on a noisy scan", {5.0, 1.0}, r, 0.005, {5.0, 1.0}, true},
      // Beside a large boss a noisy scan's side may fall shorter than the check lets pass, and the tangent turns past
      // that by a quarter of it.
      {"nine degrees short on a noisy scan", {9.0, 9.0}, r, 0.005, {9.0, 9.0}, true},
      {"twelve degrees short on a noisy scan", {12.0, 12.0}, r, 0.06, {10.0, 10.0}, true},
      {"no traced radius", {0.5, 0.5}, 0.0, 0.012, {1e-6, 1e-6}},
  };
  const ZarEdgeSequence none;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScopedNoisyScan noisy(c.noisy);
    const double inside[2] = {ToRadians(c.shortfall[0]), ToRadians(c.shortfall[1])};
    std::vector<SectionInfo> sections(3, QuarterRoundSection(r, inside));
    const Vec3 points[2] = {Vec3::From(sections[0].m_azSidePoint[0].m_adPoint),
                            Vec3::From(sections[0].m_azSidePoint[1].m_adPoint)};
    for (SectionInfo& section : sections) {
      section.m_dRadius = c.tracedRadius;
      section.m_dAngle = 90.0 - c.shortfall[0] - c.shortfall[1];
    }
    // The middle one was added between the trace's own and has no radius of its own.
    sections[1].m_dRadius = sections[1].m_dAngle = 0.0;
    // A quarter turn is wide enough for two halves, whose own departure from the arc is small.
    tbx::TbmAutoNwCurvPtr curve;
    Vec3 tangents[2];
    ASSERT_EQ(st_CreateSectionCurve(kTolerances, none, none, {}, {}, sections, 1, 0.0, true, curve.Out(), tangents), 0);
    EXPECT_LT(Distance(curve->start(), points[0]), 1e-12);
    EXPECT_LT(Distance(curve->end(), points[1]), 1e-12);
    EXPECT_NEAR(ToDegrees(std::acos(tangents[0].y)), c.faceTangent[0], 0.01);
    EXPECT_NEAR(ToDegrees(std::acos(-tangents[1].x)), c.faceTangent[1], 0.01);
    const double departure = DepartureFromCircle(curve.Get(), {}, r).curvature;
    EXPECT_LT(departure, c.curvature);
    // Without a radius to follow, the half degree bends the section by most of a per cent.
    if (c.tracedRadius == 0.0) {
      EXPECT_GT(departure, 0.008);
    }
  }
}

TEST(SectionCurves, OnANoisyScanFollowTheRadiusOfTheWholeFilletWhereItsSectionsHoldOne) {
  // 41 sections whose radii a noisy trace reads up to 2 % off; the sides of the section built lie on the circle of the
  // radius that it should follow, a degree short of the faces x = r and y = r.
  struct Case {
    const char* name;
    double first, last;  ///< the true radius at the first section and at the last
    double drift;        ///< how much the sections after the 26th read it low, as a share
    long index;          ///< the section built
    double wanted;       ///< the radius that it should follow
    double cleanBound;   ///< how far the radius of the seven sections about it bends it off that
  };
  const Case cases[] = {
      // The sections near one end read it low, as near the floor of a noisy scan, though it is one radius: the end
      // section follows the radius of the whole fillet.
      {"one radius", 5.0, 5.0, 0.01, 40, 5.0, 0.01},
      // A radius that changes along the fillet is followed where it is, not at the median of the whole, 5.
      {"a radius that grows", 4.0, 6.0, 0.0, 30, 5.5, 0.0},
  };
  const ZarEdgeSequence none;
  constexpr long kCount = 41;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double r = c.wanted, shortfall[2] = {ToRadians(1.0), ToRadians(1.0)};
    std::vector<SectionInfo> sections(kCount, QuarterRoundSection(r, shortfall));
    for (long i = 0; i < kCount; ++i) {
      SectionInfo& section = sections[i];
      section.m_dAngle = 88.0;
      const double k = static_cast<double>(i), along = k / (kCount - 1);
      const double noise = 0.02 * std::sin(2.3 * k) * std::cos(0.7 * k);
      section.m_dRadius = (c.first + along * (c.last - c.first)) * (1.0 + noise) * (i > 25 ? 1.0 - c.drift : 1.0);
      section.m_dLengthRatio = along;
    }
    for (const bool noisy : {false, true}) {
      SCOPED_TRACE(noisy ? "noisy" : "clean");
      const ScopedNoisyScan scope(noisy);
      tbx::TbmAutoNwCurvPtr curve;
      Vec3 tangents[2];
      const double filletRadius = st_GetFilletTracedRadius(kTolerances, none, none, {}, {}, sections);
      ASSERT_EQ(st_CreateSectionCurve(kTolerances, none, none, {}, {}, sections, c.index, filletRadius, true,
                                      curve.Out(), tangents),
                0);
      const double departure = DepartureFromCircle(curve.Get(), {}, r).curvature;
      if (noisy) {
        EXPECT_LT(departure, 0.006);
      } else {
        EXPECT_GT(departure, c.cleanBound);
      }
    }
  }
}

TEST(SectionCurves, OnANoisyScanTakeTheRadiusOfAFilletWhoseSectionsFallInTwoClustersBetweenThem) {
  // 21 sections of an R 3 round whose noisy fits read its curvature 12 % high or 12 % low, in turn, the high one
  // more: the median radius is one of the low cluster's, 2.68; the radius of the whole lies between the clusters,
  // and the section built with it keeps to the round, where the median bent it 1.4 % of the radius off (its
  // curvature 11 %).
  constexpr long kCount = 21;
  constexpr double kRadius = 3.0, kMiss = 0.12;
  const double shortfall[2] = {0.0, 0.0};
  std::vector<SectionInfo> sections(kCount, QuarterRoundSection(kRadius, shortfall));
  for (long i = 0; i < kCount; ++i) {
    sections[i].m_dAngle = 45.0;
    sections[i].m_dRadius = kRadius / (1.0 + (i % 2 == 0 ? kMiss : -kMiss));
    sections[i].m_dLengthRatio = static_cast<double>(i) / (kCount - 1);
  }
  {
    const ScopedNoisyScan noisy(true);
    const double filletRadius = st_GetFilletTracedRadius(kTolerances, {}, {}, {}, {}, sections);
    EXPECT_NEAR(filletRadius, kRadius, 0.015 * kRadius);
    const ZarEdgeSequence none;
    tbx::TbmAutoNwCurvPtr curve;
    Vec3 tangents[2];
    ASSERT_EQ(st_CreateSectionCurve(kTolerances, none, none, {}, {}, sections, kCount / 2, filletRadius, true,
                                    curve.Out(), tangents),
              0);
    const CircleDeparture departure = DepartureFromCircle(curve.Get(), {}, kRadius);
    EXPECT_LT(departure.distance, 0.002 * kRadius);
    EXPECT_LT(departure.curvature, 0.015);
    // The radius of the whole round that the fillet is a piece of stands for its own sections' one.
    EXPECT_EQ(st_GetFilletTracedRadius(kTolerances, {}, {}, {}, {}, sections, 2.9), 2.9);
  }
  EXPECT_EQ(st_GetFilletTracedRadius(kTolerances, {}, {}, {}, {}, sections), 0.0);
  EXPECT_EQ(st_GetFilletTracedRadius(kTolerances, {}, {}, {}, {}, sections, 2.9), 0.0);
}

class SectionCurvesBesideFaces : public mhtest::BrepTest {};

TEST_F(SectionCurvesBesideFaces, OnANoisyScanLeaveTheirSideIntoTheFilletWhereTheSideEdgeCrossesTheirWay) {
  // On a noisy scan, the convex round about the x axis between the top z = 5, which ends at x = 50, and the wall y = 5.
  // A section's side on the top's edge along the round leaves it the way away from the top, even where the centre point
  // strays behind the side. A section near the top's end, in a plane turned 10 degrees about z, meets the top on its
  // end edge, which runs across the round: away from the top there is nearly along the plane's normal, and its small
  // part in the plane points back over the top; that section leaves towards its centre point. On a noisy lever the
  // second section of a fillet left the other way and the surface through its sections was refused.
  const mhtest::Sides top = mhtest::NewPolygon({{0, -20, 5}, {50, -20, 5}, {50, 0, 5}, {0, 0, 5}});
  mhtest::NewFace(mhtest::PlaneThrough({25, -10, 5}, {1, 0, 0}, {0, 1, 0}), {top});
  struct Case {
    const char* name;
    int edge;  ///< of the top: 2 runs along the round, 1 across its end
    Vec3 point, planeNormal, centre;
  };
  const double turn = ToRadians(10.0);
  const Vec3 turned{std::cos(turn), std::sin(turn), 0};
  const Case cases[] = {
      {"on the edge along the round", 2, {25, 0, 5}, {1, 0, 0}, {25, -1, 4}},
      {"on the edge across the round", 1, {50, -0.2, 5}, turned, {50 - std::tan(turn) * 3.74, 3.54, 3.54}},
  };
  const ScopedNoisyScan noisy(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZarEdgeSequence side0;
    side0.AddEdge({top[c.edge].edge, YX_DIR_FORWARD});
    _nw_curv* line = nullptr;
    ASSERT_EQ(yx_GetEdgeGeometryPtr(top[c.edge].edge, &line), 0);
    std::vector<SectionInfo> sections(1);
    SectionInfo& section = sections[0];
    SectionInfo::SidePoint& onTop = section.m_azSidePoint[0];
    onTop.m_iEdgeId = 0;
    ASSERT_EQ(yx_cvprp1(kTolerances, kTolerances[2], line, c.point.data(), 0.5, &onTop.m_dParam), 0);
    c.point.CopyTo(onTop.m_adPoint);
    onTop.m_bHasNormal = true;
    Vec3{0, 0, 1}.CopyTo(onTop.m_adNormal);
    SectionInfo::SidePoint& onWall = section.m_azSidePoint[1];
    onWall.m_iEdgeId = -1;
    // Where the plane through the side on the top meets the wall's top edge.
    const Vec3 wallPoint{c.point.x - c.planeNormal.y / c.planeNormal.x * (5 - c.point.y), 5, 0};
    wallPoint.CopyTo(onWall.m_adPoint);
    onWall.m_bHasNormal = true;
    Vec3{0, 1, 0}.CopyTo(onWall.m_adNormal);
    c.centre.CopyTo(section.m_adCenter);
    c.planeNormal.CopyTo(section.m_adPlaneNormal);
    tbx::TbmAutoNwCurvPtr curve;
    Vec3 tangents[2];
    ASSERT_EQ(st_CreateSectionCurve(kTolerances, side0, ZarEdgeSequence(), {false}, {}, sections, 0, 0.0, false,
                                    curve.Out(), tangents),
              0);
    // Off the top over the round, and down onto the wall.
    EXPECT_GT(tangents[0].y, 0.95);
    EXPECT_LT(tangents[1].z, -0.95);
  }
}

TEST(SectionCurves, ARoundThatTheSeamOfItsTraceCutsInTwoReadsItsRadiusOverBothPieces) {
  // An R 2 round of 80 sections, 0.5 apart, whose radii scatter by up to 12 % (by 6.5 % as a standard deviation) as
  // on an R 2 rim of a noisy scan; the 40 before the seam read it 3 % high and the 40 after it 3 % low.
  const auto round = [](double bias, double rise) {
    std::vector<MhwReverseData::Section> sections;
    for (int i = 0; i < 80; ++i) {
      const double k = static_cast<double>(i), noise = 0.12 * std::sin(2.3 * k) * std::cos(0.7 * k);
      MhwReverseData::Section section = ArcSection({0.5 * k, 0, 0}, {0, 0, 2}, {0, 2, 0}, {1, 0, 0});
      section.SetAngle(88.0);
      section.SetRadius((2.0 + rise * k / 79.0) * (1.0 + noise + (i < 40 ? bias : -bias)));
      sections.push_back(section);
    }
    return sections;
  };
  const std::vector<MhwReverseData::Section> cut = round(0.03, 0.0);
  EXPECT_NEAR(st_GetRoundTracedRadius(kTolerances, cut), 2.0, 0.01);
  // Each piece alone is some 2 % off.
  for (const bool before : {true, false}) {
    const auto from = before ? cut.begin() : cut.begin() + 40;
    const double piece = st_GetRoundTracedRadius(kTolerances, {from, from + 40});
    EXPECT_GT(std::abs(piece - 2.0), 0.035) << piece;
  }
  // A round whose radius grows from 2 to 3 along it holds no one radius; nor do two sections.
  EXPECT_EQ(st_GetRoundTracedRadius(kTolerances, round(0.0, 1.0)), 0.0);
  EXPECT_EQ(st_GetRoundTracedRadius(kTolerances, {cut.begin(), cut.begin() + 2}), 0.0);
}

TEST(TangentRadius, HoldsTheRoundTangentToTheFacesOfANoisyCornerWhereTheirFitsStandOff) {
  // A round of radius 1.5 in the corner of the faces y = 0 and x = 0, its centre at (1.5, 1.5), swept along z; a
  // section every 0.3, its side points 0.1 onto the faces. The vertices lie 0.4 apart on the round and on each face out
  // to a radius beyond its tangent point, each moved along its normal by up to 0.08, as a noisy scan's are.
  constexpr double kRadius = 1.5, kNoise = 0.08;
  struct Case {
    const char* name;
    double faceOff;  ///< how far the fitted face y = 0 stands off along its normal, towards the round
  };
  const Case cases[] = {
      {"faces as fitted", 0.0},
      // A plane fitted 0.02 off the scan moves the centre that it holds, and a quarter turn reads that some two and a
      // half times over in the radius, 3 %; the vertices of the face beside the round set its line back.
      {"a face fitted off", 0.02},
  };
  std::uint32_t state = 12345;
  const auto noise = [&] {
    state = state * 1664525u + 1013904223u;
    return kNoise * (2.0 * static_cast<double>(state >> 8) / static_cast<double>(1u << 24) - 1.0);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Vec3> vertices;
    for (double z = 0.0; z <= 12.0; z += 0.35) {
      for (double angle = 180.0; angle <= 270.0; angle += 15.0) {
        const double a = ToRadians(angle), r = kRadius + noise();
        vertices.push_back({kRadius + r * std::cos(a), kRadius + r * std::sin(a), z});
      }
      for (double along = 0.2; along <= kRadius; along += 0.4) {
        vertices.push_back({kRadius + along, noise(), z});
        vertices.push_back({noise(), kRadius + along, z});
      }
    }
    std::vector<TangentFrame> frames;
    for (double z = 0.0; z <= 12.0; z += 0.3) {
      TangentFrame frame;
      frame.plane = {0, 0, 1};
      frame.points[0] = {kRadius + 0.1, c.faceOff, z};
      frame.points[1] = {0.0, kRadius + 0.1, z};
      frame.normals[0] = {0, 1, 0};
      frame.normals[1] = {1, 0, 0};
      frames.push_back(frame);
    }
    const double radius = st_FitRadiusTangentToFaces(frames, vertices, 1.55);
    EXPECT_NEAR(radius, kRadius, 0.01 * kRadius);
  }
}

TEST(TangentRadius, NeedsVerticesOnTheRoundOfSeveralSectionsAndOnAFaceBesideIt) {
  TangentFrame frame;
  frame.plane = {0, 0, 1};
  frame.points[0] = {1.6, 0, 0};
  frame.points[1] = {0, 1.6, 0};
  frame.normals[0] = {0, 1, 0};
  frame.normals[1] = {1, 0, 0};
  const std::vector<TangentFrame> frames(5, frame);
  std::vector<Vec3> vertices;
  for (double angle = 190.0; angle <= 260.0; angle += 10.0) {
    vertices.push_back({1.5 + 1.5 * std::cos(ToRadians(angle)), 1.5 + 1.5 * std::sin(ToRadians(angle)), 0.0});
  }
  // Eight vertices of one section, and faces that do not bound a round between the side points.
  EXPECT_EQ(st_FitRadiusTangentToFaces(frames, vertices, 1.5), 0.0);
  EXPECT_EQ(st_FitRadiusTangentToFaces(frames, {}, 1.5), 0.0);
  std::vector<TangentFrame> apart(frames);
  for (TangentFrame& f : apart) f.normals[0] = {0, -1, 0};
  EXPECT_EQ(st_FitRadiusTangentToFaces(apart, vertices, 1.5), 0.0);

  // The same round over ten sections, without a vertex on either face: the faces as fitted are not checked.
  std::vector<TangentFrame> along;
  std::vector<Vec3> round;
  for (int k = 0; k < 10; ++k) {
    TangentFrame f = frame;
    f.points[0].z = f.points[1].z = 0.4 * k;
    along.push_back(f);
    for (const Vec3& v : vertices) round.push_back({v.x, v.y, 0.4 * k});
  }
  EXPECT_EQ(st_FitRadiusTangentToFaces(along, round, 1.5), 0.0);
  // Nor those of one face only.
  for (int k = 0; k < 10; ++k) round.insert(round.end(), {{1.8, 0.0, 0.4 * k}, {2.2, 0.0, 0.4 * k}});
  EXPECT_EQ(st_FitRadiusTangentToFaces(along, round, 1.55), 0.0);
  for (int k = 0; k < 10; ++k) round.insert(round.end(), {{0.0, 1.8, 0.4 * k}, {0.0, 2.2, 0.4 * k}});
  EXPECT_NEAR(st_FitRadiusTangentToFaces(along, round, 1.55), 1.5, 1e-6);
}

TEST(TangentRadius, RefusesFacesThatBoundNoRoundAndPassesOverAVertexOrASectionThatIsNotANumber) {
  // An R 1.5 round in the corner of y = 0 and x = 0 over ten sections 0.4 apart, with vertices on it and on both faces
  // beyond it: the fit reads it exactly.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<TangentFrame> frames;
  std::vector<Vec3> vertices;
  for (int k = 0; k < 10; ++k) {
    const double z = 0.4 * k;
    TangentFrame frame;
    frame.plane = {0, 0, 1};
    frame.points[0] = {1.6, 0, z};
    frame.points[1] = {0, 1.6, z};
    frame.normals[0] = {0, 1, 0};
    frame.normals[1] = {1, 0, 0};
    frames.push_back(frame);
    for (double angle = 190.0; angle <= 260.0; angle += 10.0) {
      vertices.push_back({1.5 + 1.5 * std::cos(ToRadians(angle)), 1.5 + 1.5 * std::sin(ToRadians(angle)), z});
    }
    vertices.insert(vertices.end(), {{1.8, 0.0, z}, {2.2, 0.0, z}, {0.0, 1.8, z}, {0.0, 2.2, z}});
  }
  ASSERT_NEAR(st_FitRadiusTangentToFaces(frames, vertices, 1.55), 1.5, 1e-6);

  // No radius to start from.
  for (const double start : {0.0, -1.5, nan}) EXPECT_EQ(st_FitRadiusTangentToFaces(frames, vertices, start), 0.0);
  // Faces whose normals agree, part by half a turn, vanish or are not numbers bound no round.
  struct Case {
    const char* name;
    Vec3 normal1, plane;
  };
  const Case refused[] = {
      {"parallel, facing alike", {0, 1, 0}, {0, 0, 1}},
      {"parallel, facing apart", {0, -1, 0}, {0, 0, 1}},
      {"a face's normal of zero", {0, 0, 0}, {0, 0, 1}},
      {"a face's normal in the section's plane's own direction", {0, 0, 1}, {0, 0, 1}},
      {"a section plane of zero", {1, 0, 0}, {0, 0, 0}},
      {"a face's normal not a number", {nan, 0, 0}, {0, 0, 1}},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    std::vector<TangentFrame> bad(frames);
    for (TangentFrame& f : bad) f.normals[1] = c.normal1, f.plane = c.plane;
    EXPECT_EQ(st_FitRadiusTangentToFaces(bad, vertices, 1.55), 0.0);
  }
  // A vertex that is not a number counts for no section, and a section whose side point is not one takes no part.
  std::vector<Vec3> spoilt(vertices);
  spoilt.insert(spoilt.begin() + 3, {nan, 0.0, 0.0});
  spoilt.push_back({0.5, nan, 0.4});
  EXPECT_NEAR(st_FitRadiusTangentToFaces(frames, spoilt, 1.55), 1.5, 1e-6);
  std::vector<TangentFrame> gap(frames);
  gap[4].points[0].x = nan;
  EXPECT_NEAR(st_FitRadiusTangentToFaces(gap, vertices, 1.55), 1.5, 1e-6);
}

TEST(SectionCurveSet, DropsACurveWhoseMiddleJumpsAgainstItsNeighbours) {
  // Straight section curves a tenth apart, the ones listed bulging by 1 in the middle.
  const auto choose = [](int count, const std::vector<int>& bulging) {
    std::vector<tbx::TbmAutoNwCurvPtr> curves(count);
    std::vector<_nw_curv*> pointers;
    std::vector<SectionInfo> sections(count);
    for (int i = 0; i < count; ++i) {
      const double y = 0.1 * i, lift = std::ranges::count(bulging, i) ? 1.0 : 0.0;
      const double points[16] = {0, y, 0, 1, 1, y, lift, 1, 2, y, lift, 1, 3, y, 0, 1};
      const double knots[8] = {0, 0, 0, 0, 1, 1, 1, 1};
      EXPECT_EQ(nwStNURB(4, 4, points, knots, curves[i].Out()), 0);
      pointers.push_back(curves[i].Get());
      sections[i].m_adCenter[1] = y;
    }
    tbx::TbuAutoCallocPtr<int> keep;
    EXPECT_EQ(st_ChooseContinuousSectionCurveSet(kTolerances, kTraceStep, false, count, pointers.data(), sections,
                                                 keep.Out()),
              0);
    return std::vector<int>(keep.Get(), keep.Get() + count);
  };
  EXPECT_EQ(choose(5, {2}), (std::vector<int>{1, 1, 0, 1, 1}));
  EXPECT_EQ(choose(5, {}), (std::vector<int>{1, 1, 1, 1, 1}));
  // The ends always stay: a bulging one costs each inner curve whose middle parts from it by more than five times
  // their ends do, here the two nearest.
  EXPECT_EQ(choose(5, {0}), (std::vector<int>{1, 0, 0, 1, 1}));
  EXPECT_EQ(choose(2, {1}), (std::vector<int>{1, 1}));
}

TEST(SkinnedSurface, IsRefusedWhereTheControlPolygonAlongASideTurnsBack) {
  // Two rows of three control points, the rows lying along the two sides.
  struct Case {
    const char* name;
    Vec3 rows[2][3];
    bool valid;
    const char* warning;
  };
  const double far = 1e150;
  const Case cases[] = {
      {"bent gently", {{{0, 0, 0}, {1, 0, 0.2}, {2, 0, 0}}, {{0, 1, 0}, {1, 1, 0.2}, {2, 1, 0}}}, true, nullptr},
      {"back on the first side",
       {{{0, 0, 0}, {1, 0, 0}, {0.2, 0, 0.1}}, {{0, 1, 0}, {1, 1, 0}, {2, 1, 0}}},
       false,
       "Bad Cpt at (1.000000, 0.000000, 0.000000)"},
      {"back on the last side",
       {{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{0, 1, 0}, {1, 1, 0}, {0.2, 1, 0.1}}},
       false,
       "Bad Cpt at (1.000000, 1.000000, 0.000000)"},
      // A point run away to where its coordinates take hundreds of digits is still reported, cut short.
      {"run away",
       {{{0, 0, 0}, {far, far, far}, {0, 0, 0}}, {{0, 1, 0}, {1, 1, 0}, {2, 1, 0}}},
       false,
       "Bad Cpt at (9999"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> net;
    for (const auto& row : c.rows) {
      for (const Vec3& point : row) net.insert(net.end(), {point.x, point.y, point.z, 1.0});
    }
    const double knotsU[] = {0, 0, 1, 1}, knotsV[] = {0, 0, 0.5, 1, 1};
    tbx::TbmAutoNfSurfPtr surface;
    ASSERT_EQ(nfStNURB(2, 2, 2, 3, net.data(), knotsU, knotsV, surface.Out()), 0);
    const mhtest::CapturedLog log;
    bool valid = true;
    ASSERT_EQ(st_ValidateSurface(kTolerances, surface.Get(), valid), 0);
    EXPECT_EQ(valid, c.valid);
    if (!c.warning) continue;
    const std::vector<std::string> lines = log.lines();
    const auto warned =
        std::ranges::find_if(lines, [&](const std::string& line) { return line.find(c.warning) != std::string::npos; });
    ASSERT_NE(warned, lines.end());
    EXPECT_LT(warned->size() - warned->find("--- fillet"), 256u);
  }
}

TEST(SectionLengths, RefusesAnExtensionThatIsNotThere) {
  const mhtest::CapturedLog log;
  double length = 0.0;
  EXPECT_EQ(st_GetLengthFromStart(kTolerances, ZarEdgeSequence(), {nullptr, nullptr}, -3, 0.5, &length), 10);
  EXPECT_TRUE(log.Contains("iExtCrv > nExtCrv-1"));
}

}  // namespace
