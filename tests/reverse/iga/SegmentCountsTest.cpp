#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Sheets.h"
#include "kernel/Bodies.h"
#include "kernel/Queries.h"
#include "reverse/IgaReplace4SidedFaceSurface.h"
#include "reverse/ZarEdgeSequence.h"
#include "reverse/ZarGeomUtil.h"
#include "support/Breps.h"
#include "support/Environment.h"

namespace {

using namespace mhtest;

struct Rounding {
  double value, rounded, remainder;
};

TEST(RoundToNearestInteger, RoundsHalvesUpAndGivesTheRemainder) {
  for (const Rounding& row : {Rounding{2.5, 3, -0.5}, Rounding{-2.5, -2, -0.5}, Rounding{-0.7, -1, 0.3},
                              Rounding{-0.5, 0, -0.5}, Rounding{0.0, 0, 0}, Rounding{3.49, 3, 0.49}}) {
    double remainder = 9;
    EXPECT_EQ(mhns::g_RoundToNearestInteger(row.value, &remainder), row.rounded) << row.value;
    EXPECT_NEAR(remainder, row.remainder, 1e-12) << row.value;
  }
}

using SegmentCounts = BrepTest;

TEST_F(SegmentCounts, BoxEdgesGetTheirLengthOverTheWidthAndStayBalanced) {
  Faces faces = BoxBody({100, 60, 40});
  std::map<long, double> lengths;
  std::map<long, long> numSeg;
  ASSERT_EQ(IgaReplace4SidedFaceSurface::Init4SideFacesNumSeg(static_cast<long>(faces.size()), faces.data(), 10,
                                                              lengths, numSeg),
            0);
  ASSERT_EQ(numSeg.size(), 12u);
  std::multiset<long> counts;
  for (const auto& [edge, count] : numSeg) {
    counts.insert(count);
    EXPECT_NEAR(lengths[edge], 10.0 * count, 1e-6);
  }
  EXPECT_EQ(counts, (std::multiset<long>{4, 4, 4, 4, 6, 6, 6, 6, 10, 10, 10, 10}));

  std::set<long> errors;
  const std::map<long, long> before = numSeg;
  ASSERT_EQ(IgaReplace4SidedFaceSurface::Adjust4SideFaceNumSeg(static_cast<long>(faces.size()), faces.data(), lengths,
                                                               numSeg, true, errors),
            0);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(numSeg, before);

  for (const double width : {0.0, -10.0}) {
    std::map<long, long> untouched;
    EXPECT_EQ(IgaReplace4SidedFaceSurface::Init4SideFacesNumSeg(static_cast<long>(faces.size()), faces.data(), width,
                                                                lengths, untouched),
              1);
    EXPECT_TRUE(untouched.empty());
  }
}

TEST_F(TJointSheet, IncreasingCarriesTheChangeOnToTheNeighbour) {
  ASSERT_EQ(Init(3), 0);
  EXPECT_EQ(Count(ga), 7);  // 20 / 3 rounds to 7, against 3 + 3 across
  ASSERT_EQ(Adjust(true), 0);
  EXPECT_TRUE(errors.empty());
  ExpectBalanced();
  // The first of two equal edges takes the segment, and the face below follows with its far side.
  EXPECT_EQ(Count(bm), 4);
  EXPECT_EQ(Count(mf), 3);
  EXPECT_EQ(Count(cd), 4);
  EXPECT_EQ(Count(ga), 7);
  for (_YX_EDGE* edge : {ab, bc, de, ef, fg, md}) EXPECT_EQ(Count(edge), 3);
}

TEST_F(TJointSheet, OnlyFourSidedNeighboursOfAChangedEdgeAreTouched) {
  ASSERT_EQ(Init(3), 0);
  std::map<long, long> start = numSeg;
  std::set<long> touched{42};
  std::set<long> withoutLow{IndexOf(tall), IndexOf(high)};
  ASSERT_EQ(IgaReplace4SidedFaceSurface::AdjustPassPntInFace(tall, withoutLow, lengths, numSeg, true, touched), 0);
  EXPECT_TRUE(touched.empty());  // bm changed, and only the face below lies on it

  numSeg = start;
  std::set<long> all{IndexOf(tall), IndexOf(low), IndexOf(high)};
  ASSERT_EQ(IgaReplace4SidedFaceSurface::AdjustPassPntInFace(tall, all, lengths, numSeg, true, touched), 0);
  EXPECT_EQ(touched, std::set<long>{IndexOf(low)});
}

TEST_F(TJointSheet, DecreasingTakesFromTheLongerSide) {
  ASSERT_EQ(Init(3), 0);
  ASSERT_EQ(Adjust(false), 0);
  EXPECT_TRUE(errors.empty());
  ExpectBalanced();
  EXPECT_EQ(Count(ga), 6);
  for (_YX_EDGE* edge : {ab, bc, cd, de, ef, fg, bm, mf, md}) EXPECT_EQ(Count(edge), 3);
}

TEST_F(TJointSheet, AFaceThatCannotLoseASegmentIsRecordedAndTheRestGoOn) {
  // At width 20 every edge has one segment, so the side of two edges cannot come down to the single one opposite.
  ASSERT_EQ(Init(20), 0);
  for (const auto& [edge, count] : numSeg) EXPECT_EQ(count, 1);
  ASSERT_EQ(Adjust(false), 0);
  EXPECT_EQ(errors, std::set<long>{IndexOf(tall)});
  for (const auto& [edge, count] : numSeg) EXPECT_EQ(count, 1);
}

TEST_F(TJointSheet, RefusesToRefineBelowTheModelToleranceOrBeyondTheLimit) {
  ASSERT_EQ(Init(3), 0);
  std::set<long> fourSided{IndexOf(tall), IndexOf(low), IndexOf(high)};
  std::set<long> touched{42};
  // The long side alone is short: it gains segments until they are shorter than the tolerance of 0.01.
  Count(ga) = 1;
  Count(bm) = Count(mf) = IgaReplace4SidedFaceSurface::kMaxNumSeg;
  EXPECT_EQ(IgaReplace4SidedFaceSurface::AdjustPassPntInFace(tall, fourSided, lengths, numSeg, true, touched), 6);
  EXPECT_EQ(Count(ga), 2001);
  EXPECT_EQ(touched, std::set<long>{42});

  // Long segments, but the count reaches its limit first.
  Count(ga) = 1;
  lengths[IndexOf(ga)] = 1e6;
  EXPECT_EQ(IgaReplace4SidedFaceSurface::AdjustPassPntInFace(tall, fourSided, lengths, numSeg, true, touched), 6);
  EXPECT_EQ(Count(ga), IgaReplace4SidedFaceSurface::kMaxNumSeg);
}

TEST_F(TJointSheet, KeptSidesBalanceAsSidesSplitAfreshAndStayUntilTheFaceIsForgotten) {
  IgaReplace4SidedFaceSurface::FaceSides sides;
  ASSERT_EQ(Init(3), 0);
  std::map<long, long> keptCounts = numSeg;
  std::set<long> keptErrors;
  ASSERT_EQ(IgaReplace4SidedFaceSurface::Adjust4SideFaceNumSeg(3, faces.data(), lengths, keptCounts, true, keptErrors,
                                                               &sides),
            0);
  ASSERT_EQ(Adjust(true), 0);
  EXPECT_EQ(keptCounts, numSeg);
  EXPECT_EQ(keptErrors, errors);

  // The tall face's right side runs straight on through m; a mark there splits it, once the face is forgotten.
  _YX_VERTEX *b = nullptr, *m = nullptr;
  ASSERT_EQ(yx_GetEdgeVertices(bm, &b, &m), 0);
  ASSERT_NE(sides.Of(tall), nullptr);
  EXPECT_EQ(sides.Of(tall)->size(), 4u);
  ZarGeomUtil::SetVertexSeparateFlag(m, true);
  EXPECT_EQ(sides.Of(tall)->size(), 4u);
  sides.Forget(tall);
  EXPECT_EQ(sides.Of(tall)->size(), 5u);
}

// A trapezoid whose bottom side of 9.9 has a joint 0.25 from its start, one segment short of its top side of 10 at a
// width of 0.2. The short edge's one segment is longer than the long edge's 48, so it takes the segment that the side
// lacks, and the joint moves to 2 of 50 segments, where its share of the side's length is 1.26 of them. Given in
// proportion, the segment goes to the long edge, whose segments it lengthens least, and the joint stays at 1.
TEST_F(SegmentCounts, InProportionTheSegmentThatASideLacksKeepsItsJointAtItsShare) {
  _YX_VERTEX* a = NewVertex({0, 0, 0});
  _YX_VERTEX* j = NewVertex({0.25, 0, 0});
  _YX_VERTEX* b = NewVertex({9.9, 0, 0});
  _YX_VERTEX* c = NewVertex({10, 5, 0});
  _YX_VERTEX* d = NewVertex({0, 5, 0});
  _YX_EDGE* shortEdge = NewLine(a, j);
  _YX_EDGE* longEdge = NewLine(j, b);
  _YX_FACE* face = NewFace(PlaneThrough({5, 2.5, 0}, {1, 0, 0}, {0, 1, 0}, 10),
                           {{{shortEdge}, {longEdge}, {NewLine(b, c)}, {NewLine(c, d)}, {NewLine(d, a)}}});
  struct Case {
    bool inProportion;
    long shortCount, longCount;
  };
  for (const Case& c : {Case{false, 2, 48}, Case{true, 1, 49}}) {
    SCOPED_TRACE(c.inProportion);
    std::map<long, double> lengths;
    std::map<long, long> numSeg;
    std::set<long> errors;
    ASSERT_EQ(IgaReplace4SidedFaceSurface::Init4SideFacesNumSeg(1, &face, 0.2, lengths, numSeg), 0);
    ASSERT_EQ(numSeg[IndexOf(shortEdge)] + numSeg[IndexOf(longEdge)], 49);
    ASSERT_EQ(IgaReplace4SidedFaceSurface::Adjust4SideFaceNumSeg(1, &face, lengths, numSeg, true, errors, nullptr,
                                                                 c.inProportion),
              0);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(SideTotals(face, numSeg), (std::vector<long>{50, 25, 50, 25}));
    EXPECT_EQ(numSeg[IndexOf(shortEdge)], c.shortCount);
    EXPECT_EQ(numSeg[IndexOf(longEdge)], c.longCount);
  }
}

TEST_F(TJointSheet, WritesThePassPointsOfEachEdge) {
  ASSERT_EQ(Init(5), 0);
  const ScratchFolder scratch;
  const std::string path = scratch / "pass_points.txt";
  std::map<long, long> one{{IndexOf(ga), Count(ga)}};
  IgaReplace4SidedFaceSurface::DebugPassPnt(path.c_str(), one);
  std::ifstream in(path);
  std::vector<Vec3> points;
  for (Vec3 point; in >> point.x >> point.y >> point.z;) points.push_back(point);
  ASSERT_EQ(points.size(), 5u);  // four segments of 5
  for (std::size_t i = 0; i < points.size(); ++i)
    EXPECT_LT(Distance(points[i], Vec3{0, 20 - 5.0 * static_cast<double>(i), 0}), 1e-6);
}

}  // namespace
