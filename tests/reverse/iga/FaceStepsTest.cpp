#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numbers>
#include <set>
#include <vector>

#include "Sheets.h"
#include "kernel/ProcessMeter.h"
#include "kernel/Queries.h"
#include "kernel/Tolerance.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/Holders.h"
#include "nurbs/ProjectCalls.h"
#include "nurbs/SurfaceCalls.h"
#include "reverse/IgaGeomUtil.h"
#include "reverse/IgaReplace4SidedFaceSurface.h"
#include "reverse/iga/FourSidedSteps.h"
#include "support/Breps.h"

namespace {

using namespace mhtest;

const double* Tolerances() { return kKernelTolerances.data(); }

long Multiplicity(const std::vector<double>& knots, double t) {
  return std::ranges::count_if(knots, [&](double knot) { return std::abs(knot - t) < 1e-9; });
}

using EdgeCurve = BrepTest;

TEST_F(EdgeCurve, PassesThroughTheDivisionPointsWithRaisedKnotsAtTheInsertPoints) {
  // A quarter circle of radius 10: the new cubic keeps its points i / 8 and its end directions.
  const _nw_curv arc = nurbs::Arc({}, {0, 0, 1}, {1, 0, 0}, 10, {0, std::acos(-1.0) / 2});
  _YX_EDGE* edge = NewEdge(arc, NewVertex(arc.start()), NewVertex(arc.end()));
  std::vector<Vec3> before;
  for (int i = 0; i <= 8; ++i) {
    Vec3 point{};
    ASSERT_EQ(yx_gtptvc(Tolerances(), 0, i / 8.0, &arc, point), 0);
    before.push_back(point);
  }
  std::vector<long> insertPoints = {2, 5};
  ASSERT_EQ(IgaReplace4SidedFaceSurface::ReplaceEdgeCurve(Tolerances(), edge, 8, insertPoints), 0);
  _nw_curv* curve = Get(yx_GetEdgeGeometryPtr, edge);
  const std::vector<double> knots = KnotsOf(curve);
  for (int i = 1; i < 8; ++i) EXPECT_EQ(Multiplicity(knots, i / 8.0), i == 2 || i == 5 ? 3 : 1) << i;
  for (int i = 0; i <= 8; ++i) {
    Vec3 point{};
    ASSERT_EQ(yx_gtptvc(Tolerances(), 0, i / 8.0, curve, point), 0);
    EXPECT_LT(Distance(point, before[i]), 1e-9) << i;
    EXPECT_NEAR(Length(point), 10, 2e-3) << i;
  }
  Vec3 start{}, end{}, startTangent{}, endTangent{}, arcStart{}, arcEnd{};
  ASSERT_EQ(gm_GetNbcTerminals(Tolerances(), curve, 1, start, end, startTangent, endTangent), 0);
  ASSERT_EQ(gm_GetNbcTerminals(Tolerances(), &arc, 1, start, end, arcStart, arcEnd), 0);
  EXPECT_LT(Length(Normalized(startTangent) - Normalized(arcStart)), 1e-9);
  EXPECT_LT(Length(Normalized(endTangent) - Normalized(arcEnd)), 1e-9);

  std::vector<long> none;
  EXPECT_EQ(IgaReplace4SidedFaceSurface::ReplaceEdgeCurve(Tolerances(), edge, 0, none), 1);
}

TEST_F(EdgeCurve, KeepsGoingWhereTheOldCurveEndsInAHookBackwards) {
  // A straight edge of 30 fitted from a scan: its last control points overshoot the end by a few microns, so that its
  // end derivative points back along it. The new spans of 10 must not take that direction over and run past the end.
  const std::vector<double> knots = {0, 0, 0, 0, 1.0 / 3, 2.0 / 3, 0.999, 1, 1, 1, 1};
  std::vector<nurbs::Weighted> points;
  for (const double x : {0.0, 10.0 / 3, 10.0, 20.0, 29.99, 30.004, 30.0})
    points.push_back(nurbs::Weighted::From({x, 0, 0}));
  const _nw_curv hooked(nurbs::Basis(4, knots), points);
  _YX_EDGE* edge = NewEdge(hooked, NewVertex(hooked.start()), NewVertex(hooked.end()));
  std::vector<long> none;
  ASSERT_EQ(IgaReplace4SidedFaceSurface::ReplaceEdgeCurve(Tolerances(), edge, 3, none), 0);
  const _nw_curv* curve = Get(yx_GetEdgeGeometryPtr, edge);
  double farthest = 0;
  for (int i = 0; i <= 300; ++i) farthest = std::max(farthest, curve->PointAt(i / 300.0).x);
  EXPECT_LT(farthest, 30.001);  // 30.63 with the hook's direction
  Vec3 start{}, end{}, startTangent{}, endTangent{};
  ASSERT_EQ(gm_GetNbcTerminals(Tolerances(), curve, 1, start, end, startTangent, endTangent), 0);
  EXPECT_GT(startTangent.x, 0);
  EXPECT_GT(endTangent.x, 0);
}

// A square of 10 whose right side ends 8 micrometres short of its corners, as an edge that the division of a scanned
// body made may end: within the distance at which points coincide, so the vertex is both sides' end. The new edge
// curves all end at their vertices, and the surface of the face built from them has its corners there, so that the
// faces round a vertex meet at one point.
TEST_F(EdgeCurve, EndsAtItsVerticesWhereTheOldCurveEndsApart) {
  _YX_VERTEX *a = NewVertex({0, 0, 0}), *b = NewVertex({10, 0, 0}), *c = NewVertex({10, 10, 0}),
             *d = NewVertex({0, 10, 0});
  _YX_EDGE* right = NewEdge(nurbs::Line({10, 8e-6, 0}, {10, 10 - 8e-6, 0}), b, c);
  const Sides square = {{NewLine(a, b)}, {right}, {NewLine(c, d)}, {NewLine(d, a)}};
  _YX_FACE* face = NewFace(PlaneThrough({5, 5, 0}, {1, 0, 0}, {0, 1, 0}), {square});
  std::map<long, long> numSeg;
  for (const Side& side : square) {
    numSeg[IndexOf(side.edge)] = 3;
    std::vector<long> none;
    ASSERT_EQ(IgaReplace4SidedFaceSurface::ReplaceEdgeCurve(Tolerances(), side.edge, 3, none), 0);
  }
  const _nw_curv* curve = Get(yx_GetEdgeGeometryPtr, right);
  EXPECT_EQ(Distance(curve->start(), {10, 0, 0}), 0);
  EXPECT_EQ(Distance(curve->end(), {10, 10, 0}), 0);
  // Along the side as before.
  for (int i = 0; i <= 30; ++i) EXPECT_LT(std::abs(curve->PointAt(i / 30.0).x - 10), 1e-12) << i;

  std::map<long, std::vector<long>> insertPoints;
  ASSERT_EQ(IgaReplace4SidedFaceSurface::ReplaceFaceSurface(Tolerances(), 0, face, numSeg, insertPoints, 0, ""), 0);
  const _nf_surf* surface = Get(yx_GetFaceSurfGeometryPtr, face);
  for (const Vec3& corner : {Vec3{0, 0, 0}, Vec3{10, 0, 0}, Vec3{10, 10, 0}, Vec3{0, 10, 0}}) {
    double nearest = HUGE_VAL;
    for (const Vec2 uv : {Vec2{0, 0}, Vec2{1, 0}, Vec2{1, 1}, Vec2{0, 1}})
      nearest = std::min(nearest, Distance(surface->PointAt(uv), corner));
    EXPECT_LT(nearest, 1e-12) << corner.x << " " << corner.y;
  }
}

// A closed circle of radius 5 whose vertex lies 6 micrometres off the point where the curve closes, and a line of 10
// whose vertices lie five times the model's gap beyond its ends. The circle's new curve starts and ends at its vertex,
// and elsewhere lies within that distance of the new curve of a circle whose vertex is its closing point; the line's
// keeps its own ends and stays on the line, since the model takes no vertex that far off for the curve's end.
TEST_F(EdgeCurve, EndsAtItsVertexOnlyWithinTheModelsGap) {
  double gap = 0;
  ASSERT_EQ(yx_GetTolByIndex(YX_MODEL_TOL_GAP, &gap), 0);
  const _nw_curv circle = nurbs::Arc({}, {1, 0, 0}, {0, 1, 0}, 5, {0, 2 * std::numbers::pi});
  _YX_VERTEX *offCircle = NewVertex({5 + 6e-6, 0, 0}), *onCircle = NewVertex({5, 0, 0});
  _YX_EDGE* moved = NewEdge(circle, offCircle, offCircle);
  _YX_EDGE* kept = NewEdge(circle, onCircle, onCircle);
  const _nw_curv line = nurbs::Line({0, 0, 0}, {10, 0, 0});
  _YX_EDGE* straight = NewEdge(line, NewVertex({-5 * gap, 0, 0}), NewVertex({10 + 5 * gap, 0, 0}));
  for (_YX_EDGE* edge : {moved, kept, straight}) {
    std::vector<long> none;
    ASSERT_EQ(IgaReplace4SidedFaceSurface::ReplaceEdgeCurve(Tolerances(), edge, 8, none), 0);
  }
  const _nw_curv *round = Get(yx_GetEdgeGeometryPtr, moved), *reference = Get(yx_GetEdgeGeometryPtr, kept);
  EXPECT_EQ(Distance(round->start(), {5 + 6e-6, 0, 0}), 0);
  EXPECT_EQ(Distance(round->end(), {5 + 6e-6, 0, 0}), 0);
  for (int i = 0; i <= 80; ++i)
    EXPECT_LE(Distance(round->PointAt(i / 80.0), reference->PointAt(i / 80.0)), 6e-6 + 1e-12) << i;
  const _nw_curv* along = Get(yx_GetEdgeGeometryPtr, straight);
  EXPECT_LT(Distance(along->start(), line.start()), 1e-12);
  EXPECT_LT(Distance(along->end(), line.end()), 1e-12);
  for (int i = 0; i <= 80; ++i) EXPECT_LT(std::abs(along->PointAt(i / 80.0).y), 1e-12) << i;
}

using InsertPoints = TJointSheet;

TEST_F(InsertPoints, AJointOppositeBecomesAnInsertPointAndTheNeighbourIsTouched) {
  // The tall face's left side is one edge of 4 segments; opposite, its right side breaks after 2.
  for (_YX_EDGE* edge : {ab, bc, cd, de, ef, fg, bm, mf, md}) Count(edge) = 2;
  Count(ga) = 4;
  std::map<long, std::vector<long>> insertPoints;
  std::set<long> touched;
  ASSERT_EQ(IgaReplace4SidedFaceSurface::AdjustInsertPntInFace(tall, numSeg, insertPoints, touched), 0);
  // ga runs from g down to a against the loop's reading of the right side, so 2 from either end.
  EXPECT_EQ(insertPoints[IndexOf(ga)], std::vector<long>{2});
  EXPECT_TRUE(insertPoints[IndexOf(bm)].empty());
  EXPECT_TRUE(touched.empty());  // ga has no other face

  // A second visit finds both sides alike and changes nothing.
  ASSERT_EQ(IgaReplace4SidedFaceSurface::AdjustInsertPntInFace(tall, numSeg, insertPoints, touched), 0);
  EXPECT_EQ(insertPoints[IndexOf(ga)], std::vector<long>{2});

  // Unequal totals are refused without a change.
  Count(ga) = 5;
  EXPECT_EQ(IgaReplace4SidedFaceSurface::AdjustInsertPntInFace(tall, numSeg, insertPoints, touched), 6);
}

TEST_F(InsertPoints, AnInsertPointOnASharedEdgeTouchesTheFaceAcross) {
  for (_YX_EDGE* edge : {ab, bc, cd, de, ef, fg, ga, bm, mf, md}) Count(edge) = 2;
  Count(ga) = 4;
  Count(bc) = 1;
  Count(cd) = 3;  // the low face: bottom 1, right 3, top 2, left 2
  Count(md) = 1;
  Count(bm) = 3;
  std::map<long, std::vector<long>> insertPoints;
  std::set<long> touched;
  // Low: bc (1) faces md (1); cd (3) faces bm (3). Nothing to carry.
  ASSERT_EQ(IgaReplace4SidedFaceSurface::AdjustInsertPntInFace(low, numSeg, insertPoints, touched), 0);
  EXPECT_TRUE(touched.empty());
  // Tall: right side bm (3) + mf (2) against ga (4 + 1): the joint at 3 lands on ga, opposite no new point.
  Count(ga) = 5;
  ASSERT_EQ(IgaReplace4SidedFaceSurface::AdjustInsertPntInFace(tall, numSeg, insertPoints, touched), 0);
  EXPECT_EQ(insertPoints[IndexOf(ga)], std::vector<long>{2});  // 5 - 3, counted from g
  // Now ga gets a break position at 2 from g; carrying an insert point onto bm touches the low face.
  insertPoints[IndexOf(ga)].push_back(4);
  ASSERT_EQ(IgaReplace4SidedFaceSurface::AdjustInsertPntInFace(tall, numSeg, insertPoints, touched), 0);
  EXPECT_EQ(insertPoints[IndexOf(bm)], std::vector<long>{1});
  EXPECT_EQ(touched, std::set<long>{IndexOf(low)});
}

TEST_F(InsertPoints, BreaksCarriedOntoAnEdgeRunningAgainstItsSideKeepOrderAndAreNotRepeated) {
  // The tall face's right side is bm (3, breaking at 1 and 2) and mf (2); its left side is ga (5), which runs from g
  // down to a, against the side's reading from a. ga already breaks where the right side does: at 2 from a only, or
  // at 2 and at 3, the joint of bm and mf.
  struct Case {
    const char* name;
    std::vector<long> ga;
  };
  for (const Case& c : {Case{"at a break", {3}}, Case{"at a break and the joint", {2, 3}}}) {
    SCOPED_TRACE(c.name);
    for (_YX_EDGE* edge : {ab, bc, cd, de, ef, fg, mf, md}) Count(edge) = 2;
    Count(bm) = 3;
    Count(ga) = 5;
    std::map<long, std::vector<long>> insertPoints;
    insertPoints[IndexOf(bm)] = {1, 2};
    insertPoints[IndexOf(ga)] = c.ga;
    std::set<long> touched;
    for (int visit = 0; visit < 2; ++visit) {
      ASSERT_EQ(IgaReplace4SidedFaceSurface::AdjustInsertPntInFace(tall, numSeg, insertPoints, touched), 0);
      // 1 from a is 4 from g; the joint at 3 from a, where ga lacks it, is 2 from g and goes in front.
      EXPECT_EQ(insertPoints[IndexOf(ga)], (std::vector<long>{2, 3, 4})) << visit;
      // What ga had lies on the right side already, so nothing comes back, not even at the joint.
      EXPECT_EQ(insertPoints[IndexOf(bm)], (std::vector<long>{1, 2})) << visit;
      EXPECT_TRUE(insertPoints[IndexOf(mf)].empty()) << visit;
      EXPECT_TRUE(touched.empty()) << visit;
    }
  }
}

/// A bicubic over 4 x 4 spans on the square of 60, with a bump of this height inside and its boundary flat, raised by
/// `lift` all over.
tbx::TbmAutoNfSurfPtr Bump(double height, double lift = 0) {
  constexpr int kCount = 7;
  const double knots[] = {0, 0, 0, 0, 0.25, 0.5, 0.75, 1, 1, 1, 1};
  std::vector<double> net;
  for (int i = 0; i < kCount; ++i) {
    for (int j = 0; j < kCount; ++j) {
      const double z = height * std::sin(std::acos(-1.0) * i / 6) * std::sin(std::acos(-1.0) * j / 6);
      net.insert(net.end(), {10.0 * i, 10.0 * j, lift + z, 1.0});
    }
  }
  tbx::TbmAutoNfSurfPtr surface;
  EXPECT_EQ(nfStNURB(4, 4, kCount, kCount, net.data(), knots, knots, surface.Out()), 0);
  return surface;
}

double DistanceTo(const _nf_surf* surface, const Vec3& point) {
  Vec3 foot{};
  double u = 0.5, v = 0.5, distance = 0;
  EXPECT_LE(nfSfPrp0(surface, point, foot, &u, &v, &distance), 0);
  return distance;
}

/// The rebuilt surface has the knots and the boundary control points of the one it was built from, which the faces
/// beside it share.
void ExpectBoundaryKept(const _nf_surf& before, const _nf_surf& after) {
  for (const nurbs::Direction direction : {nurbs::kU, nurbs::kV})
    EXPECT_EQ(after.basis(direction).knots(), before.basis(direction).knots());
  const std::vector<nurbs::Weighted> was = before.controlPoints(), is = after.controlPoints();
  ASSERT_EQ(is.size(), was.size());
  const int nU = before.count(nurbs::kU), nV = before.count(nurbs::kV);
  for (int i = 0; i < nU; ++i) {
    for (int j = 0; j < nV; ++j) {
      if (i != 0 && i != nU - 1 && j != 0 && j != nV - 1) continue;
      EXPECT_LT(Distance(is[nV * i + j].point(), was[nV * i + j].point()), 1e-12) << i << " " << j;
    }
  }
}

/// An outline that is the whole parameter square, each side in five points.
mhns::iga::SideParameters WholeSquare() {
  mhns::iga::SideParameters outline;
  for (int k = 0; k <= 4; ++k) {
    const double t = k / 4.0;
    outline[0].push_back({t, 0});
    outline[1].push_back({1, t});
    outline[2].push_back({1 - t, 1});
    outline[3].push_back({0, 1 - t});
  }
  return outline;
}

using SurfaceRefit = BrepTest;

// A flat surface within the boundary of a bumped one is pulled onto it inside, through the nearest points at the
// breakpoints and near it between them, also in the corners, where the bump rises away from both sides; and it keeps
// its boundary. With the tangents and twists estimated from the spacing of the grid it missed by 0.018 at the
// breakpoints and by 0.17 in the corners' spans.
TEST_F(SurfaceRefit, PullsTheInsideOntoTheOldSurfaceAndKeepsTheBoundary) {
  const tbx::TbmAutoNfSurfPtr flat = Bump(0), bumped = Bump(8);
  tbx::TbmAutoNfSurfPtr fitted;
  ASSERT_EQ(mhns::iga::st_FitToFaceSurface(Tolerances(), 0.2, flat.Get(), bumped.Get(), fitted.Out()), 0);
  ExpectBoundaryKept(*flat, *fitted);
  constexpr int kSteps = 24;
  double largestBefore = 0, atBreakpoints = 0, anywhere = 0;
  for (int i = 0; i <= kSteps; ++i) {
    for (int j = 0; j <= kSteps; ++j) {
      Vec3 point{};
      ASSERT_EQ(yx_sfvect(Tolerances(), 0, static_cast<double>(i) / kSteps, static_cast<double>(j) / kSteps, flat.Get(),
                          point),
                0);
      largestBefore = std::max(largestBefore, DistanceTo(bumped.Get(), point));
      ASSERT_EQ(yx_sfvect(Tolerances(), 0, static_cast<double>(i) / kSteps, static_cast<double>(j) / kSteps,
                          fitted.Get(), point),
                0);
      const double gap = DistanceTo(bumped.Get(), point);
      anywhere = std::max(anywhere, gap);
      if (i % (kSteps / 4) == 0 && j % (kSteps / 4) == 0) atBreakpoints = std::max(atBreakpoints, gap);
    }
  }
  EXPECT_GT(largestBefore, 3);
  EXPECT_LT(atBreakpoints, 1e-6);
  EXPECT_LT(anywhere, 0.05) << anywhere;
}

// A corner line inside, a knot three times at u = 0.5 as a side broken at a joint gives, stays, and the parts on
// either side and the line itself are pulled onto the bump, or laid on it by the outline's parameters.
TEST_F(SurfaceRefit, FitsThePartsOnEitherSideOfACornerLineAndTheLineItself) {
  const tbx::TbmAutoNfSurfPtr flat = Bump(0), bumped = Bump(8);
  const double half = 0.5;
  const int three = 3;
  tbx::TbmAutoNfSurfPtr cornered, fitted, laid;
  ASSERT_EQ(nfInsNts(Tolerances(), 0, 1, &half, &three, flat.Get(), cornered.Out()), 0);
  const mhns::iga::SideParameters outline = WholeSquare();
  ASSERT_EQ(mhns::iga::st_FitToFaceSurface(Tolerances(), 0.2, cornered.Get(), bumped.Get(), fitted.Out()), 0);
  ASSERT_EQ(mhns::iga::st_LayOnFaceSurface(Tolerances(), cornered.Get(), bumped.Get(), outline, laid.Out()), 0);
  // The fit comes within 0.028, where that of the surface without the line comes within 0.035, and the laying to
  // rounding; with the line left on the flat surface both missed by 7.3, and by 0.63 and 0.44 with the parts'
  // parameters taken as the whole's.
  for (const auto& [made, within] : {std::pair{fitted.Get(), 0.05}, std::pair{laid.Get(), 1e-6}}) {
    ExpectBoundaryKept(*cornered, *made);
    double largest = 0;
    for (const double u : {0.25, 0.375, 0.5, 0.625, 0.75}) {
      for (const double v : {0.25, 0.5, 0.75}) {
        Vec3 point{};
        ASSERT_EQ(yx_sfvect(Tolerances(), 0, u, v, made, point), 0);
        largest = std::max(largest, DistanceTo(bumped.Get(), point));
      }
    }
    EXPECT_LT(largest, within) << largest;
  }
}

// Corner lines both ways, as two sides broken at joints give, or two in one direction: each line is moved onto the
// bump in its pieces between the lines across, and the parts between all of them are fitted or laid.
TEST_F(SurfaceRefit, FitsThePartsBetweenCornerLinesInBothDirectionsOrTwoInOne) {
  const tbx::TbmAutoNfSurfPtr flat = Bump(0), bumped = Bump(8);
  const int three = 3;
  struct Layout {
    std::vector<double> u, v;
  };
  // The first is fitted within 0.045 and laid within 0.010, where both missed by 7.3 with the line at u = 0.5 left
  // where it was; the second within 0.028 and 0.035.
  for (const Layout& layout : {Layout{{0.5}, {0.5}}, Layout{{0.25, 0.75}, {}}}) {
    tbx::TbmAutoNfSurfPtr cornered;
    ASSERT_EQ(nfCpyNbf(flat.Get(), cornered.Out()), 0);
    for (int direction = 0; direction < 2; ++direction) {
      for (const double at : direction == 0 ? layout.u : layout.v) {
        tbx::TbmAutoNfSurfPtr next;
        ASSERT_EQ(nfInsNts(Tolerances(), direction, 1, &at, &three, cornered.Get(), next.Out()), 0);
        cornered = std::move(next);
      }
    }
    tbx::TbmAutoNfSurfPtr fitted, laid;
    ASSERT_EQ(mhns::iga::st_FitToFaceSurface(Tolerances(), 0.2, cornered.Get(), bumped.Get(), fitted.Out()), 0);
    ASSERT_EQ(mhns::iga::st_LayOnFaceSurface(Tolerances(), cornered.Get(), bumped.Get(), WholeSquare(), laid.Out()), 0);
    for (const _nf_surf* made : {fitted.Get(), laid.Get()}) {
      ExpectBoundaryKept(*cornered, *made);
      double largest = 0;
      for (int i = 4; i <= 12; ++i) {
        for (int j = 4; j <= 12; ++j) {
          Vec3 point{};
          ASSERT_EQ(yx_sfvect(Tolerances(), 0, i / 16.0, j / 16.0, made, point), 0);
          largest = std::max(largest, DistanceTo(bumped.Get(), point));
        }
      }
      EXPECT_LT(largest, 0.06) << layout.u.size() << " " << largest;
    }
  }
}

TEST_F(SurfaceRefit, RefusesASurfaceThatIsNotBicubic) {
  const double net[] = {0, 0, 0, 1, 0, 10, 0, 1, 10, 0, 0, 1, 10, 10, 0, 1}, knots[] = {0, 0, 1, 1};
  tbx::TbmAutoNfSurfPtr bilinear, fitted;
  ASSERT_EQ(nfStNURB(2, 2, 2, 2, net, knots, knots, bilinear.Out()), 0);
  const tbx::TbmAutoNfSurfPtr bumped = Bump(8);
  EXPECT_EQ(mhns::iga::st_FitToFaceSurface(Tolerances(), 0.2, bilinear.Get(), bumped.Get(), fitted.Out()), -1);
  EXPECT_FALSE(fitted);
}

// Laid on the bumped surface by an outline that is its whole parameter square, a flat surface with the same boundary
// and knots becomes the bump, to the finite differences of its corner twists (with Bessel's twists instead it missed
// by 0.13); an outline whose sides do not meet is refused.
TEST_F(SurfaceRefit, LaysTheInsideOnTheOldSurfaceByTheOutlinesParameters) {
  const tbx::TbmAutoNfSurfPtr flat = Bump(0), bumped = Bump(8);
  mhns::iga::SideParameters outline = WholeSquare();
  tbx::TbmAutoNfSurfPtr laid;
  ASSERT_EQ(mhns::iga::st_LayOnFaceSurface(Tolerances(), flat.Get(), bumped.Get(), outline, laid.Out()), 0);
  double largest = 0;
  for (int i = 0; i <= 12; ++i) {
    for (int j = 0; j <= 12; ++j) {
      Vec3 point{}, old{};
      ASSERT_EQ(yx_sfvect(Tolerances(), 0, i / 12.0, j / 12.0, laid.Get(), point), 0);
      ASSERT_EQ(yx_sfvect(Tolerances(), 0, i / 12.0, j / 12.0, bumped.Get(), old), 0);
      largest = std::max(largest, Distance(point, old));
    }
  }
  EXPECT_LT(largest, 1e-4) << largest;
  ExpectBoundaryKept(*flat, *laid);

  // Where the old surface lies off the boundary, the boundary still stays: it is what the neighbours share.
  const tbx::TbmAutoNfSurfPtr raised = Bump(8, 0.5);
  tbx::TbmAutoNfSurfPtr offBoundary;
  ASSERT_EQ(mhns::iga::st_LayOnFaceSurface(Tolerances(), flat.Get(), raised.Get(), outline, offBoundary.Out()), 0);
  ExpectBoundaryKept(*flat, *offBoundary);

  outline[1] = {{1, 0.1}, {1, 1}};
  tbx::TbmAutoNfSurfPtr refused;
  EXPECT_EQ(mhns::iga::st_LayOnFaceSurface(Tolerances(), flat.Get(), bumped.Get(), outline, refused.Out()), 5);
  EXPECT_FALSE(refused);
}

/// Samples along each parameter when a refit is searched for folds.
constexpr int kTurnSamples = 120;

/// The fill of a narrow wedge of a scanned torus ring, about 4 long and 0.26 and 0.63 across its short sides, with a
/// tip of about 35 degrees: two spans along u against eight along v. `lift` moves the control points inside its border
/// along a fixed direction near the wedge's normal, which raises its inside by up to that much and keeps its border.
tbx::TbmAutoNfSurfPtr Wedge(double lift = 0) {
  const Vec3 net[] = {
      {0.4614, 0.1136, 0.3777},   {0.4667, 0.1059, 0.3532},   {0.4773, 0.0905, 0.3041},   {0.4930, 0.0672, 0.2305},
      {0.5088, 0.0440, 0.1569},   {0.5246, 0.0208, 0.0832},   {0.5406, -0.0023, 0.0096},  {0.5569, -0.0253, -0.0640},
      {0.5735, -0.0480, -0.1376}, {0.5849, -0.0630, -0.1866}, {0.5906, -0.0705, -0.2111}, {0.1008, 0.7132, -0.0116},
      {0.1152, 0.6924, -0.0295},  {0.1445, 0.6498, -0.0642},  {0.1898, 0.5824, -0.1128},  {0.2359, 0.5132, -0.1596},
      {0.2835, 0.4413, -0.2036},  {0.3292, 0.3741, -0.2516},  {0.3841, 0.2879, -0.2826},  {0.4056, 0.2755, -0.3786},
      {0.5031, 0.0887, -0.2844},  {0.5741, -0.0402, -0.2366}, {-0.5305, 1.7868, -0.6673}, {-0.5015, 1.7451, -0.6770},
      {-0.4425, 1.6588, -0.6934}, {-0.3493, 1.5188, -0.7077}, {-0.2536, 1.3734, -0.7162}, {-0.1538, 1.2196, -0.7166},
      {-0.0599, 1.0799, -0.7289}, {0.0611, 0.8831, -0.6901},  {0.0811, 0.9070, -0.8466},  {0.3432, 0.3871, -0.4763},
      {0.5411, 0.0207, -0.2891},  {-0.8807, 2.7331, -1.8410}, {-0.8490, 2.6757, -1.8211}, {-0.7835, 2.5563, -1.7763},
      {-0.6776, 2.3597, -1.6918}, {-0.5674, 2.1540, -1.5978}, {-0.4505, 1.9344, -1.4901}, {-0.3436, 1.7381, -1.4023},
      {-0.1915, 1.4466, -1.2294}, {-0.2081, 1.5229, -1.3820}, {0.1952, 0.6805, -0.6927},  {0.5082, 0.0818, -0.3446},
      {-0.8015, 2.9183, -2.5706}, {-0.7789, 2.8652, -2.5300}, {-0.7314, 2.7532, -2.4427}, {-0.6509, 2.5642, -2.2911},
      {-0.5654, 2.3644, -2.1280}, {-0.4716, 2.1479, -1.9486}, {-0.3900, 1.9593, -1.7930}, {-0.2542, 1.6564, -1.5354},
      {-0.3209, 1.7949, -1.6682}, {0.1318, 0.8153, -0.8076},  {0.4918, 0.1124, -0.3732},
  };
  const double knotsU[] = {0, 0, 0, 0, 0.5, 1, 1, 1, 1};
  const double knotsV[] = {0, 0, 0, 0, 0.125, 0.25, 0.375, 0.5, 0.625, 0.75, 0.875, 1, 1, 1, 1};
  constexpr int kColumns = 11;
  const Vec3 up = Normalized(Cross(net[2 * kColumns + 10] - net[2 * kColumns], net[4 * kColumns + 5] - net[5]));
  std::vector<double> weighted;
  for (int k = 0; k < 5 * kColumns; ++k) {
    const int row = k / kColumns, column = k % kColumns;
    const bool inside = row > 0 && row < 4 && column > 0 && column < kColumns - 1;
    const Vec3 point = net[k] + (inside ? lift : 0.0) * up;
    weighted.insert(weighted.end(), {point.x, point.y, point.z, 1.0});
  }
  tbx::TbmAutoNfSurfPtr surface;
  EXPECT_EQ(nfStNURB(4, 4, 5, kColumns, weighted.data(), knotsU, knotsV, surface.Out()), 0);
  return surface;
}

/// The largest distance between two surfaces at the same parameters.
double LargestApart(const _nf_surf* one, const _nf_surf* other) {
  constexpr int kSteps = 40;
  double largest = 0;
  for (int i = 0; i <= kSteps; ++i) {
    for (int j = 0; j <= kSteps; ++j) {
      const double u = static_cast<double>(i) / kSteps, v = static_cast<double>(j) / kSteps;
      Vec3 a{}, b{};
      EXPECT_EQ(yx_sfvect(Tolerances(), 0, u, v, one, a), 0);
      EXPECT_EQ(yx_sfvect(Tolerances(), 0, u, v, other, b), 0);
      largest = std::max(largest, Distance(a, b));
    }
  }
  return largest;
}

// Refitted onto itself, the wedge comes back as it is, and so does the wedge with a corner line across its long
// spans, whose line is moved and whose parts are fitted apart; the guard takes the refit. With the tangents estimated
// from the spacing of the grid both turned over beside the long side and strayed by 0.081 and 0.054.
TEST_F(SurfaceRefit, GivesBackASurfaceThatLiesOnTheOldOneAlready) {
  const tbx::TbmAutoNfSurfPtr wedge = Wedge();
  const double at = 0.375;
  const int three = 3;
  tbx::TbmAutoNfSurfPtr cornered;
  ASSERT_EQ(nfInsNts(Tolerances(), 1, 1, &at, &three, wedge.Get(), cornered.Out()), 0);
  for (const _nf_surf* surface : {wedge.Get(), cornered.Get()}) {
    ASSERT_FALSE(Folds(*surface, kTurnSamples));
    tbx::TbmAutoNfSurfPtr refit, kept;
    ASSERT_EQ(mhns::iga::st_FitToFaceSurface(Tolerances(), 0.2, surface, surface, refit.Out()), 0);
    EXPECT_FALSE(Folds(*refit, kTurnSamples));
    EXPECT_LT(LargestApart(refit.Get(), surface), 1e-8);
    ASSERT_EQ(mhns::iga::FitUnlessItFolds(Tolerances(), 0.2, surface, surface, kept.Out()), 0);
    EXPECT_TRUE(kept);
  }
}

// Refitted onto a copy of it whose inside stands off, the wedge follows the copy without turning over, where with the
// tangents from the spacing of the grid it turned over and kept 0.006, 0.0065 and 0.017 off it. Lifted by 0.2 the
// copy turns the refit over beside the wedge's narrow end, and the refit is taken all the same, the wedge lying
// farther off than it: a fold is no reason to keep a surface off the face.
TEST_F(SurfaceRefit, FollowsACopyWhoseInsideStandsOffWithoutTurningOver) {
  const tbx::TbmAutoNfSurfPtr wedge = Wedge();
  const struct { double lift, within; } cases[] = {{0.002, 1e-4}, {-0.004, 3e-4}, {-0.03, 0.008}};
  for (const auto& [lift, within] : cases) {
    const tbx::TbmAutoNfSurfPtr old = Wedge(lift);
    tbx::TbmAutoNfSurfPtr refit;
    ASSERT_EQ(mhns::iga::st_FitToFaceSurface(Tolerances(), 0.2, wedge.Get(), old.Get(), refit.Out()), 0) << lift;
    EXPECT_FALSE(Folds(*refit, kTurnSamples)) << lift;
    double largest = 0;
    for (int i = 0; i <= 40; ++i) {
      for (int j = 0; j <= 40; ++j) {
        Vec3 point{};
        ASSERT_EQ(yx_sfvect(Tolerances(), 0, i / 40.0, j / 40.0, refit.Get(), point), 0);
        largest = std::max(largest, DistanceTo(old.Get(), point));
      }
    }
    EXPECT_LT(largest, within) << lift;
  }
  const tbx::TbmAutoNfSurfPtr raised = Wedge(0.2);
  tbx::TbmAutoNfSurfPtr refit, taken;
  ASSERT_EQ(mhns::iga::st_FitToFaceSurface(Tolerances(), 0.2, wedge.Get(), raised.Get(), refit.Out()), 0);
  EXPECT_TRUE(Folds(*refit, kTurnSamples));
  EXPECT_EQ(mhns::iga::FitUnlessItFolds(Tolerances(), 0.2, wedge.Get(), raised.Get(), taken.Out()), 0);
  EXPECT_TRUE(taken);
}

/// The bump with a zigzag of this height laid over its corner at u = v = 1, at eight times the finer spans.
tbx::TbmAutoNfSurfPtr WrinkledBump(double height) {
  const tbx::TbmAutoNfSurfPtr bumped = Bump(8);
  std::vector<double> at;
  for (int k = 1; k < 8; ++k) at.push_back(0.75 + 0.25 * k / 8);
  const std::vector<int> once(at.size(), 1);
  tbx::TbmAutoNfSurfPtr alongU, both;
  EXPECT_EQ(nfInsNts(Tolerances(), 0, std::ssize(at), at.data(), once.data(), bumped.Get(), alongU.Out()), 0);
  EXPECT_EQ(nfInsNts(Tolerances(), 1, std::ssize(at), at.data(), once.data(), alongU.Get(), both.Out()), 0);
  int orderU = 0, orderV = 0, nU = 0, nV = 0, knotCountU = 0, knotCountV = 0;
  EXPECT_EQ(nfGetInt(both.Get(), &orderU, &orderV, &nU, &nV, &knotCountU, &knotCountV), 0);
  std::vector<double> net(4 * nU * nV), knotsU(knotCountU), knotsV(knotCountV);
  EXPECT_EQ(nfGetDbl(both.Get(), net.data(), knotsU.data(), knotsV.data()), 0);
  for (int i = nU - 8; i + 1 < nU; ++i)
    for (int j = nV - 8; j < nV; ++j) net[4 * (i * nV + j) + 2] += (i + j) % 2 ? height : -height;
  tbx::TbmAutoNfSurfPtr wrinkled;
  EXPECT_EQ(nfStNURB(4, 4, nU, nV, net.data(), knotsU.data(), knotsV.data(), wrinkled.Out()), 0);
  return wrinkled;
}

/// The largest distance from a surface to another, from a grid of 9 x 9 of its parameters.
double LargestGapTo(const _nf_surf* surface, const _nf_surf* other) {
  double largest = 0;
  for (int i = 0; i <= 8; ++i) {
    for (int j = 0; j <= 8; ++j) {
      Vec3 point{};
      EXPECT_EQ(yx_sfvect(Tolerances(), 0, i / 8.0, j / 8.0, surface, point), 0);
      largest = std::max(largest, DistanceTo(other, point));
    }
  }
  return largest;
}

// Where the old surface wrinkles in a corner at a finer scale than the spans of the flat surface fitted onto it, the
// fill's derivatives laid into its tilting tangent planes take the corner 0.65 off it, and the refit with the tangents
// and twists from the grid's spacing alone, 0.15 off, is taken instead.
TEST_F(SurfaceRefit, IsTakenWithTheGridsEstimatesWhereTheOldSurfaceWrinklesFinerThanItsSpans) {
  const tbx::TbmAutoNfSurfPtr flat = Bump(0), wrinkled = WrinkledBump(0.2);
  tbx::TbmAutoNfSurfPtr own, spaced, taken;
  ASSERT_EQ(mhns::iga::st_FitToFaceSurface(Tolerances(), 0.2, flat.Get(), wrinkled.Get(), own.Out()), 0);
  ASSERT_EQ(mhns::iga::FitByGridSpacing(Tolerances(), 0.2, flat.Get(), wrinkled.Get(), spaced.Out()), 0);
  const double ownGap = LargestGapTo(own.Get(), wrinkled.Get()), spacedGap = LargestGapTo(spaced.Get(), wrinkled.Get());
  ASSERT_LT(spacedGap, 0.5 * ownGap) << spacedGap << " " << ownGap;
  ASSERT_EQ(mhns::iga::FitUnlessItFolds(Tolerances(), 0.2, flat.Get(), wrinkled.Get(), taken.Out()), 0);
  ASSERT_TRUE(taken);
  EXPECT_FALSE(Folds(*taken, kTurnSamples));
  EXPECT_LT(LargestGapTo(taken.Get(), wrinkled.Get()), 0.2);
  ExpectBoundaryKept(*flat, *taken);
}

using FaceSurface = BrepTest;

TEST_F(FaceSurface, AFaceOfThreeSidesIsRefusedAndKept) {
  const Sides triangle = NewPolygon({{0, 0, 0}, {10, 0, 0}, {0, 10, 0}});
  _YX_FACE* face = NewFace(PlaneThrough({0, 0, 0}, {1, 0, 0}, {0, 1, 0}), {triangle});
  _nf_surf* before = Get(yx_GetFaceSurfGeometryPtr, face);
  const int countBefore = before->controlPoints().size();
  std::map<long, long> numSeg;
  std::map<long, std::vector<long>> insertPoints;
  EXPECT_EQ(IgaReplace4SidedFaceSurface::ReplaceFaceSurface(Tolerances(), 0, face, numSeg, insertPoints, 0, ""), 10);
  EXPECT_EQ(static_cast<int>(Get(yx_GetFaceSurfGeometryPtr, face)->controlPoints().size()), countBefore);
  // Nothing of the work copy stays behind in the body.
  EXPECT_EQ(List(yx_GetAllFaceInBody, m_body).size(), 1u);
  EXPECT_EQ(List(yx_GetAllEdgeInBody, m_body).size(), 3u);
}

// A flat sliver 1 km long and half a millimetre wide, as the faces beside a point dragged far out of a scan are. The
// length to which the mesh of the face is remeshed followed the root of its area alone, 141 where the face is 1e6
// long, and cut it into hundreds of thousands of triangles along it; 9 km long, it took eleven million. The new
// surface lies in the plane and spans the face.
TEST_F(FaceSurface, ASliverFarLongerThanWideGetsItsSurfaceFromAFewTriangles) {
  constexpr double kLength = 1e6, kWidth = 0.5;
  const Sides sliver = NewPolygon({{0, 0, 0}, {kLength, 0, 0}, {kLength, kWidth, 0}, {0, kWidth, 0}});
  _YX_FACE* face = NewFace(PlaneThrough({kLength / 2, kWidth / 2, 0}, {1, 0, 0}, {0, 1, 0}, kLength), {sliver});
  std::map<long, long> numSeg;
  for (std::size_t k = 0; k < sliver.size(); ++k) numSeg[IndexOf(sliver[k].edge)] = k % 2 == 0 ? 8 : 1;
  std::map<long, std::vector<long>> insertPoints;
  ASSERT_EQ(IgaReplace4SidedFaceSurface::ReplaceFaceSurface(Tolerances(), 0, face, numSeg, insertPoints, 0, ""), 0);
  const _nf_surf* surface = Get(yx_GetFaceSurfGeometryPtr, face);
  Box3 box;
  for (const nurbs::Weighted& weighted : surface->controlPoints()) box.Add(weighted.point());
  EXPECT_LT(std::max(std::abs(box.min.z), std::abs(box.max.z)), 1e-6);
  EXPECT_NEAR(box.min.x, 0, 1e-6);
  EXPECT_NEAR(box.max.x, kLength, 1e-6 * kLength);
  EXPECT_NEAR(box.max.y - box.min.y, kWidth, 1e-6);
}

// A side of two arcs that run on into each other: the surface's boundary control points along it become those of the
// two edge curves, so that a neighbour on either edge meets the face control point for control point.
TEST_F(FaceSurface, TheBoundaryOfASideOfTwoEdgesTakesTheirControlPoints) {
  const double half = std::atan(0.5), radius = std::sqrt(500.0);
  const _nw_curv lower = nurbs::Arc({0, 10, 0}, {1, 0, 0}, {0, 1, 0}, radius, {-half, 0});
  const _nw_curv upper = nurbs::Arc({0, 10, 0}, {1, 0, 0}, {0, 1, 0}, radius, {0, half});
  _YX_VERTEX *a = NewVertex({0, 0, 0}), *b = NewVertex(lower.start()), *m = NewVertex(lower.end());
  _YX_VERTEX *c = NewVertex(upper.end()), *d = NewVertex({0, 20, 0});
  _YX_EDGE *ab = NewLine(a, b), *bm = NewEdge(lower, b, m), *mc = NewEdge(upper, m, c);
  _YX_EDGE *cd = NewLine(c, d), *da = NewLine(d, a);
  _YX_FACE* face = NewFace(PlaneThrough({10, 10, 0}, {1, 0, 0}, {0, 1, 0}), {{{ab}, {bm}, {mc}, {cd}, {da}}});
  std::map<long, long> numSeg{{IndexOf(ab), 4}, {IndexOf(bm), 2}, {IndexOf(mc), 2}, {IndexOf(cd), 4}, {IndexOf(da), 4}};
  // The edges first get their cubics in their segments, as the driver gives them.
  for (_YX_EDGE* edge : {bm, mc}) {
    std::vector<long> none;
    ASSERT_EQ(IgaReplace4SidedFaceSurface::ReplaceEdgeCurve(Tolerances(), edge, 2, none), 0);
  }
  std::map<long, std::vector<long>> insertPoints;
  ASSERT_EQ(IgaReplace4SidedFaceSurface::ReplaceFaceSurface(Tolerances(), 0, face, numSeg, insertPoints, 0, ""), 0);

  const _nf_surf* surface = Get(yx_GetFaceSurfGeometryPtr, face);
  std::vector<Vec3> boundary;
  for (const nurbs::Weighted& weighted : surface->controlPoints())
    if (weighted.point().x > 19.9) boundary.push_back(weighted.point());
  for (_YX_EDGE* edge : {bm, mc}) {
    for (const nurbs::Weighted& weighted : Get(yx_GetEdgeGeometryPtr, edge)->controlPoints()) {
      const Vec3 point = weighted.point();
      double nearest = HUGE_VAL;
      for (const Vec3& candidate : boundary) nearest = std::min(nearest, Distance(point, candidate));
      EXPECT_LT(nearest, 1e-9) << point.x << " " << point.y;
    }
  }
}

// The hole plays no part in the new surface: the face keeps it as its second loop, and the surface spans the whole
// square in the segments of its sides, in its plane.
TEST_F(FaceSurface, AFaceWithAHoleKeepsItAndGetsTheSurfaceOfItsOuterSides) {
  const Sides square = NewPolygon({{0, 0, 0}, {40, 0, 0}, {40, 40, 0}, {0, 40, 0}});
  _YX_FACE* face =
      NewFace(PlaneThrough({20, 20, 0}, {1, 0, 0}, {0, 1, 0}), {square, {{NewCircle({20, 20, 0}, 8), YX_DIR_AGAINST}}});
  std::map<long, long> numSeg;
  for (const Side& side : square) numSeg[IndexOf(side.edge)] = 4;
  std::map<long, std::vector<long>> insertPoints;
  ASSERT_EQ(IgaReplace4SidedFaceSurface::ReplaceFaceSurface(Tolerances(), 0, face, numSeg, insertPoints, 0, ""), 0);
  EXPECT_EQ(List(yx_GetFaceAllLoop, face).size(), 2u);
  EXPECT_EQ(List(yx_GetAllFaceInBody, m_body).size(), 1u);

  const _nf_surf* surface = Get(yx_GetFaceSurfGeometryPtr, face);
  int countU = 0, countV = 0;
  ASSERT_EQ(nfGetInt(surface, nullptr, nullptr, &countU, &countV), 0);
  EXPECT_EQ(countU, 7);
  EXPECT_EQ(countV, 7);
  double low = HUGE_VAL, high = -HUGE_VAL;
  for (int i = 0; i <= 8; ++i) {
    for (int j = 0; j <= 8; ++j) {
      Vec3 point{};
      ASSERT_EQ(yx_sfvect(Tolerances(), 0, i / 8.0, j / 8.0, surface, point), 0);
      EXPECT_LT(std::abs(point.z), 1e-6);
      low = std::min({low, point.x, point.y});
      high = std::max({high, point.x, point.y});
    }
  }
  EXPECT_NEAR(low, 0, 1e-6);
  EXPECT_NEAR(high, 40, 1e-6);
}

/// What a grid of 361 by 361 over the parameters of a surface in the plane z = 0 shows: the least and the most of the
/// z component of du x dv, which keeps its sign unless the surface turns over, and the box of its points.
struct PlanarSweep {
  double lowest = HUGE_VAL, highest = -HUGE_VAL;
  Vec3 least{HUGE_VAL, HUGE_VAL, HUGE_VAL}, most{-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  /// How far the points lie off the plane.
  double Lifted() const { return std::max(std::abs(least.z), std::abs(most.z)); }
};

PlanarSweep SweepOfPlanar(const _nf_surf* surface) {
  PlanarSweep sweep;
  for (int i = 0; i <= 360; ++i) {
    for (int j = 0; j <= 360; ++j) {
      Vec3 point{}, du{}, dv{};
      if (yx_sfvect(Tolerances(), 3, i / 360.0, j / 360.0, surface, point, du, dv) != 0) {
        ADD_FAILURE() << "no point at " << i / 360.0 << " " << j / 360.0;
        return sweep;
      }
      sweep.lowest = std::min(sweep.lowest, Cross(du, dv).z);
      sweep.highest = std::max(sweep.highest, Cross(du, dv).z);
      sweep.least = {std::min(sweep.least.x, point.x), std::min(sweep.least.y, point.y),
                     std::min(sweep.least.z, point.z)};
      sweep.most = {std::max(sweep.most.x, point.x), std::max(sweep.most.y, point.y), std::max(sweep.most.z, point.z)};
    }
  }
  return sweep;
}

// A strip 6.6 long and 0.2 wide whose lower side is a short edge of 12 segments of 0.05 followed by a long one of 6
// segments of 1, as the balancing of the segment counts leaves a short edge beside a long one on a scanned part.
// Through its 19 division points at equal parameters a cubic smooth across the joint overshoots it and runs back along
// itself, and the fill turns the strip over beside the joint; the side curve has to run one way, and the surface has to
// stay unfolded and hold its loop.
class UnevenSide : public BrepTest {
 protected:
  UnevenSide() {
    _YX_VERTEX *a = NewVertex({0, 0, 0}), *b = NewVertex({0.6, 0, 0}), *c = NewVertex({6.6, 0, 0});
    _YX_VERTEX *d = NewVertex({6.6, 0.2, 0}), *e = NewVertex({0, 0.2, 0});
    _YX_EDGE *ab = NewLine(a, b), *bc = NewLine(b, c), *cd = NewLine(c, d), *de = NewLine(d, e), *ea = NewLine(e, a);
    face = NewFace(PlaneThrough({3.3, 0.1, 0}, {1, 0, 0}, {0, 1, 0}), {{{ab}, {bc}, {cd}, {de}, {ea}}});
    numSeg = {{IndexOf(ab), 12}, {IndexOf(bc), 6}, {IndexOf(cd), 2}, {IndexOf(de), 18}, {IndexOf(ea), 2}};
    // The edges first get their cubics in their segments, as the driver gives them.
    for (_YX_EDGE* edge : {ab, bc, cd, de, ea}) {
      std::vector<long> none;
      EXPECT_EQ(IgaReplace4SidedFaceSurface::ReplaceEdgeCurve(Tolerances(), edge, numSeg[IndexOf(edge)], none), 0);
    }
  }

  _YX_FACE* face = nullptr;
  std::map<long, long> numSeg;
};

// An edge of no segments at the start of a side puts its joint at the side's start, where the curve gets no corner;
// a curve that runs back all along, the side's own one turned, has no joint inside to break at.
TEST_F(UnevenSide, AnEdgeWithoutSegmentsGivesNoCornerAtTheSidesEnd) {
  std::vector<ZarEdgeSequence> sides;
  ASSERT_EQ(ZarGeomUtil::ExtractBoundaryFromLoop(Get(yx_GetFaceFirstLoop, face), &sides), 0);
  const auto lower = std::ranges::find_if(sides, [](const ZarEdgeSequence& side) { return side.CountEdge() == 2; });
  ASSERT_NE(lower, sides.end());
  tbx::TbmAutoNwCurvPtr curve, turned, broken;
  ASSERT_EQ(mhns::iga::st_GetBoundaryCurve(Tolerances(), *lower, numSeg, curve.Out()), 0);
  ASSERT_EQ(nwRevNbs(curve.Get(), turned.Out()), 0);
  numSeg[IndexOf((*lower)[0].GetEdge())] = 0;
  EXPECT_EQ(mhns::iga::st_GetBrokenSideCurve(Tolerances(), *lower, numSeg, turned.Get(), broken.Out()), 0);
  EXPECT_FALSE(broken);
}

TEST_F(UnevenSide, TheSideCurveRunsOneWayAndMeetsTheJointAtItsKnot) {
  _YX_LOOP* loop = Get(yx_GetFaceFirstLoop, face);
  std::vector<ZarEdgeSequence> sides;
  ASSERT_EQ(ZarGeomUtil::ExtractBoundaryFromLoop(loop, &sides), 0);
  ASSERT_EQ(sides.size(), 4u);
  const auto lower = std::ranges::find_if(sides, [](const ZarEdgeSequence& side) { return side.CountEdge() == 2; });
  ASSERT_NE(lower, sides.end());
  tbx::TbmAutoNwCurvPtr curve;
  ASSERT_EQ(mhns::iga::st_GetBoundaryCurve(Tolerances(), *lower, numSeg, curve.Out()), 0);

  // Still one span a segment, with simple knots, as the fill and the refit need.
  const std::vector<double> knots = KnotsOf(curve.Get());
  for (int k = 1; k < 18; ++k) EXPECT_EQ(Multiplicity(knots, k / 18.0), 1) << k;
  EXPECT_EQ(curve->controlPoints().size(), 21u);
  // The joint and the ends stay where the surface's knot lines meet them; the curve stays on the side.
  EXPECT_LT(Distance(curve->PointAt(0), Vec3{0, 0, 0}), 1e-9);
  EXPECT_LT(Distance(curve->PointAt(12 / 18.0), Vec3{0.6, 0, 0}), 1e-9);
  EXPECT_LT(Distance(curve->PointAt(1), Vec3{6.6, 0, 0}), 1e-9);
  double slowest = HUGE_VAL, off = 0;
  for (int i = 0; i <= 1800; ++i) {
    const nurbs::CurvePoint point = curve->Evaluate(i / 1800.0, 1);
    slowest = std::min(slowest, point.first.x);
    off = std::max({off, std::abs(point.point.y), std::abs(point.point.z)});
  }
  EXPECT_GT(slowest, 0);  // -2.2 through the points as they lie
  EXPECT_LT(off, 1e-9);
}

TEST_F(UnevenSide, TheSurfaceDoesNotTurnOverAndHoldsItsLoop) {
  std::map<long, std::vector<long>> insertPoints;
  ASSERT_EQ(IgaReplace4SidedFaceSurface::ReplaceFaceSurface(Tolerances(), 0, face, numSeg, insertPoints, 0, ""), 0);
  // A strip that does not turn over keeps the sign of du x dv everywhere.
  const PlanarSweep sweep = SweepOfPlanar(Get(yx_GetFaceSurfGeometryPtr, face));
  // Down to -0.012 and up to 3.6 without.
  EXPECT_GT(sweep.lowest * sweep.highest, 0) << sweep.lowest << " " << sweep.highest;
  const double outside = std::max({-sweep.least.x, sweep.most.x - 6.6, -sweep.least.y, sweep.most.y - 0.2});
  EXPECT_LT(outside, 1e-6) << outside;
  EXPECT_LT(sweep.Lifted(), 1e-6);
  EXPECT_LT(IgaGeomUtil::CurveGapMax(face), 1e-6);
}

// The same spacing round a bend: a strip 0.2 wide whose inner side is an arc of 12 segments of 0.05 followed by one of
// 6 segments of 1, both of the given radius, with their cubics in their segments as the driver gives them.
class UnevenBend : public BrepTest {
 protected:
  void Build(double radius) {
    const double scale = 1 + 0.2 / radius;
    const _nw_curv shortArc = nurbs::Arc({}, {1, 0, 0}, {0, 1, 0}, radius, {0, 0.6 / radius});
    const _nw_curv longArc = nurbs::Arc({}, {1, 0, 0}, {0, 1, 0}, radius, {0.6 / radius, 6.6 / radius});
    for (int k = 0; k <= 18; ++k)
      divisions.push_back(k <= 12 ? shortArc.PointAt(k / 12.0) : longArc.PointAt((k - 12) / 6.0));
    _YX_VERTEX *a = NewVertex(shortArc.start()), *b = NewVertex(shortArc.end()), *c = NewVertex(longArc.end());
    _YX_VERTEX *d = NewVertex(longArc.end() * scale), *e = NewVertex(shortArc.start() * scale);
    ab = NewEdge(shortArc, a, b);
    bc = NewEdge(longArc, b, c);
    _YX_EDGE *cd = NewLine(c, d), *de = NewLine(d, e), *ea = NewLine(e, a);
    face = NewFace(PlaneThrough(shortArc.start(), {1, 0, 0}, {0, 1, 0}), {{{ab}, {bc}, {cd}, {de}, {ea}}});
    numSeg = {{IndexOf(ab), 12}, {IndexOf(bc), 6}, {IndexOf(cd), 2}, {IndexOf(de), 18}, {IndexOf(ea), 2}};
    for (_YX_EDGE* edge : {ab, bc, cd, de, ea}) {
      std::vector<long> none;
      EXPECT_EQ(IgaReplace4SidedFaceSurface::ReplaceEdgeCurve(Tolerances(), edge, numSeg[IndexOf(edge)], none), 0);
    }
    std::vector<ZarEdgeSequence> sides;
    ASSERT_EQ(ZarGeomUtil::ExtractBoundaryFromLoop(Get(yx_GetFaceFirstLoop, face), &sides), 0);
    const auto bend = std::ranges::find_if(sides, [](const ZarEdgeSequence& side) { return side.CountEdge() == 2; });
    ASSERT_NE(bend, sides.end());
    ASSERT_EQ(mhns::iga::st_GetBoundaryCurve(Tolerances(), *bend, numSeg, curve.Out()), 0);
  }

  /// How far the side curve passes its k-th knot from the k-th division point, at most, for k from `first` to `last`.
  double Moved(int first = 0, int last = 18) const {
    double moved = 0;
    for (int k = first; k <= last; ++k) moved = std::max(moved, Distance(curve->PointAt(k / 18.0), divisions[k]));
    return moved;
  }

  /// The least speed of the side curve along the arc, negative where it runs back.
  double Slowest() const {
    double slowest = HUGE_VAL;
    for (int i = 0; i <= 1800; ++i) {
      const nurbs::CurvePoint point = curve->Evaluate(i / 1800.0, 1);
      const double angle = std::atan2(point.point.y, point.point.x);
      slowest = std::min(slowest, Dot(point.first, Vec3{-std::sin(angle), std::cos(angle), 0}));
    }
    return slowest;
  }

  std::vector<Vec3> divisions;
  _YX_EDGE *ab = nullptr, *bc = nullptr;
  _YX_FACE* face = nullptr;
  std::map<long, long> numSeg;
  tbx::TbmAutoNwCurvPtr curve;
};

// Round a radius of 2 the points of the long edge would have to move so far that the surface, whose boundary takes the
// edges' own control points, would sink across the bend between them and its first inner row, so they stay as they
// lie, and those of the short edge grade alone towards the long edge's segments until the curve runs one way.
TEST_F(UnevenBend, ATightBendKeepsThePointsOfTheLongEdgeAndGradesTheShortOne) {
  ASSERT_NO_FATAL_FAILURE(Build(2));
  EXPECT_LT(Moved(12, 18), 1e-9);
  EXPECT_GT(Moved(0, 12), 0.01);
  EXPECT_GT(Slowest(), 0);  // -2.1 through the points as they lie
}

// Round a radius of 200, which the surface can follow, the side curve takes moved points and runs one way, and the
// surface's boundary is still the edges' own control points, so that a face across the edges, whose side moves its
// points otherwise or not at all, meets it there.
TEST_F(UnevenBend, AWideBendMovesThePointsAndTheSurfaceKeepsItsEdges) {
  ASSERT_NO_FATAL_FAILURE(Build(200));
  EXPECT_GT(Moved(), 0.01);
  double off = 0;
  for (int i = 0; i <= 1800; ++i) off = std::max(off, std::abs(Length(curve->PointAt(i / 1800.0)) - 200));
  EXPECT_GT(Slowest(), 0);
  // Between the moved points the curve swings off the arc a little, far less than an approximation may stray.
  EXPECT_LT(off, 1e-3);

  std::map<long, std::vector<long>> insertPoints;
  ASSERT_EQ(IgaReplace4SidedFaceSurface::ReplaceFaceSurface(Tolerances(), 0, face, numSeg, insertPoints, 0, ""), 0);
  const _nf_surf* surface = Get(yx_GetFaceSurfGeometryPtr, face);
  for (_YX_EDGE* edge : {ab, bc}) {
    for (const nurbs::Weighted& own : Get(yx_GetEdgeGeometryPtr, edge)->controlPoints()) {
      double nearest = HUGE_VAL;
      for (const nurbs::Weighted& held : surface->controlPoints())
        nearest = std::min(nearest, Distance(held.point(), own.point()));
      EXPECT_LT(nearest, 1e-9);
    }
  }
  EXPECT_LT(IgaGeomUtil::CurveGapMax(face), 1e-6);
}

// A strip 0.2 wide whose sides each run straight for 12 segments of 0.05 and then turn left by 2.4 radians round an arc
// of radius 2 (1.8 inside) in 6 segments about sixteen times as long, as a short straight edge of many segments meets
// a long one that bends on a scanned ring. The arcs keep their points, which could not move far enough without the
// surface sinking across the bend, and the straight edges grade alone; through the points as they lie, the side curves
// run back beside the joints and the surface turns over there.
TEST_F(FaceSurface, AStripThatTurnsBeyondAShortEdgeOfManySegmentsDoesNotTurnOver) {
  constexpr double kRadius = 2, kTurn = 2.4;
  const Vec3 centre{0.6, kRadius, 0}, x{0, -1, 0}, y{1, 0, 0};
  const _nw_curv lowerArc = nurbs::Arc(centre, x, y, kRadius, {0, kTurn});
  const _nw_curv upperArc = nurbs::Arc(centre, x, y, kRadius - 0.2, {0, kTurn});
  _YX_VERTEX *a = NewVertex({0, 0, 0}), *b = NewVertex(lowerArc.start()), *c = NewVertex(lowerArc.end());
  _YX_VERTEX *d = NewVertex(upperArc.end()), *e = NewVertex(upperArc.start()), *f = NewVertex({0, 0.2, 0});
  _YX_EDGE *ab = NewLine(a, b), *bc = NewEdge(lowerArc, b, c), *cd = NewLine(c, d);
  _YX_EDGE *ed = NewEdge(upperArc, e, d), *ef = NewLine(e, f), *fa = NewLine(f, a);
  _YX_FACE* face = NewFace(PlaneThrough({0.6, 0.1, 0}, {1, 0, 0}, {0, 1, 0}),
                           {{{ab}, {bc}, {cd}, {ed, YX_DIR_AGAINST}, {ef}, {fa}}});
  std::map<long, long> numSeg = {{IndexOf(ab), 12}, {IndexOf(bc), 6},  {IndexOf(cd), 2},
                                 {IndexOf(ed), 6},  {IndexOf(ef), 12}, {IndexOf(fa), 2}};
  for (_YX_EDGE* edge : {ab, bc, cd, ed, ef, fa}) {
    std::vector<long> none;
    ASSERT_EQ(IgaReplace4SidedFaceSurface::ReplaceEdgeCurve(Tolerances(), edge, numSeg[IndexOf(edge)], none), 0);
  }
  std::map<long, std::vector<long>> insertPoints;
  ASSERT_EQ(IgaReplace4SidedFaceSurface::ReplaceFaceSurface(Tolerances(), 0, face, numSeg, insertPoints, 0, ""), 0);

  // Turned over, du x dv would point down through the plane somewhere on the grid.
  const PlanarSweep sweep = SweepOfPlanar(Get(yx_GetFaceSurfGeometryPtr, face));
  // Down to -0.28 and up to 4.4 without.
  EXPECT_GT(sweep.lowest * sweep.highest, 0) << sweep.lowest << " " << sweep.highest;
  EXPECT_LT(IgaGeomUtil::CurveGapMax(face), 1e-6);
}

// A planar face of one span from its left side to its right, as a corner blend of a scanned box comes out between
// sides of many short segments: its upper side, a single cubic span, leaves its right corner 67 degrees off its chord,
// bending into the face. Laid through the old surface, each line across the span leaves the sides in the plane and
// the row beside the upper side crosses it near that corner, so that the surface folds over there; the fill follows
// the side and does not.
TEST_F(FaceSurface, AFaceOfOneSpanAcrossKeepsItsFillWhereTheRefitWouldFoldBesideABentSide) {
  const Vec3 a{0, 0, 0}, b{2, 0, 0}, c{2, 0.8, 0}, d{1.2, 1.7, 0};
  const double chord = std::atan2(d.y - c.y, d.x - c.x), degree = std::numbers::pi / 180;
  const Vec3 leaving{std::cos(chord + 67 * degree), std::sin(chord + 67 * degree), 0};
  const Vec3 arriving{std::cos(chord - 15 * degree), std::sin(chord - 15 * degree), 0};
  const _nw_curv bent(nurbs::Basis(4, {0, 0, 0, 0, 1, 1, 1, 1}),
                      {nurbs::Weighted::From(c), nurbs::Weighted::From(c + 0.45 * leaving),
                       nurbs::Weighted::From(d - 0.4 * arriving), nurbs::Weighted::From(d)});
  _YX_VERTEX *va = NewVertex(a), *vb = NewVertex(b), *vc = NewVertex(c), *vd = NewVertex(d);
  _YX_EDGE *ab = NewLine(va, vb), *bc = NewLine(vb, vc), *cd = NewEdge(bent, vc, vd), *da = NewLine(vd, va);
  _YX_FACE* face = NewFace(PlaneThrough({1, 0.6, 0}, {1, 0, 0}, {0, 1, 0}), {{{ab}, {bc}, {cd}, {da}}});
  std::map<long, long> numSeg = {{IndexOf(ab), 1}, {IndexOf(bc), 8}, {IndexOf(cd), 1}, {IndexOf(da), 8}};
  for (_YX_EDGE* edge : {ab, bc, cd, da}) {
    std::vector<long> none;
    ASSERT_EQ(IgaReplace4SidedFaceSurface::ReplaceEdgeCurve(Tolerances(), edge, numSeg[IndexOf(edge)], none), 0);
  }
  std::map<long, std::vector<long>> insertPoints;
  ASSERT_EQ(IgaReplace4SidedFaceSurface::ReplaceFaceSurface(Tolerances(), 0, face, numSeg, insertPoints, 0, ""), 0);

  const PlanarSweep sweep = SweepOfPlanar(Get(yx_GetFaceSurfGeometryPtr, face));
  // Down to -3.0 and up to 3.4 with the refit.
  EXPECT_GT(sweep.lowest * sweep.highest, 0) << sweep.lowest << " " << sweep.highest;
  EXPECT_LT(sweep.Lifted(), 1e-6);
  EXPECT_LT(IgaGeomUtil::CurveGapMax(face), 1e-6);
}

// A sheet on a cylinder of radius 10 like a face of a scanned part whose sharpest corner, of 11.5 degrees, ends a
// straight side of three segments of 1.7 in an edge of one segment of 0.057, thirty times shorter, as a tiny edge
// between two vertices of three faces each does. The short edge has no inner point to move, and no grading of the long
// one reaches it: the side's curve through the points runs back beside the joint, and the surface filled along it and
// fitted to the cylinder turns over there.
TEST_F(FaceSurface, ASideThatEndsInATinyEdgeOfOneSegmentDoesNotTurnOver) {
  constexpr double kRadius = 10;
  // From lengths along the axis and round it.
  const auto on = [&](double along, double round) {
    return Vec3{kRadius * std::cos(round / kRadius), kRadius * std::sin(round / kRadius), along};
  };
  _YX_VERTEX *a = NewVertex(on(0, 0)), *b = NewVertex(on(5.1, 0)), *c = NewVertex(on(5.157, 0));
  _YX_VERTEX *d = NewVertex(on(0.218, 1.005)), *e = NewVertex(on(-1.581, 0.727));
  _YX_EDGE *ab = NewLine(a, b), *bc = NewLine(b, c), *cd = NewLine(c, d), *de = NewLine(d, e), *ea = NewLine(e, a);
  _YX_FACE* face = NewFace(AboutZ(nurbs::kCylinder, {}, kRadius, {-3, 7}), {{{ab}, {bc}, {cd}, {de}, {ea}}});
  std::map<long, long> numSeg = {
      {IndexOf(ab), 3}, {IndexOf(bc), 1}, {IndexOf(cd), 3}, {IndexOf(de), 4}, {IndexOf(ea), 3}};
  for (_YX_EDGE* edge : {ab, bc, cd, de, ea}) {
    std::vector<long> none;
    ASSERT_EQ(IgaReplace4SidedFaceSurface::ReplaceEdgeCurve(Tolerances(), edge, numSeg[IndexOf(edge)], none), 0);
  }
  std::map<long, std::vector<long>> insertPoints;
  ASSERT_EQ(IgaReplace4SidedFaceSurface::ReplaceFaceSurface(Tolerances(), 0, face, numSeg, insertPoints, 0, ""), 0);

  const _nf_surf* surface = Get(yx_GetFaceSurfGeometryPtr, face);
  double lowest = HUGE_VAL, highest = -HUGE_VAL, offCylinder = 0;
  for (int i = 0; i <= 400; ++i) {
    for (int j = 0; j <= 400; ++j) {
      Vec3 point{}, du{}, dv{};
      ASSERT_EQ(yx_sfvect(Tolerances(), 3, i / 400.0, j / 400.0, surface, point, du, dv), 0);
      // Along the cylinder's normal.
      const double across = Dot(Cross(du, dv), Vec3{point.x, point.y, 0});
      offCylinder = std::max(offCylinder, std::abs(std::hypot(point.x, point.y) - kRadius));
      lowest = std::min(lowest, across);
      highest = std::max(highest, across);
    }
  }
  EXPECT_GT(lowest * highest, 0) << lowest << " " << highest;  // from -63.5 to 16.2 without
  // The straight edges round the cylinder stray from it by 0.0126; the inside lies on it.
  EXPECT_LT(offCylinder, 0.015) << offCylinder;
  EXPECT_LT(IgaGeomUtil::CurveGapMax(face), 1e-6);
}

// A plane strip of 200 spans along u whose control points step back once in the middle, so that du x dv turns over
// within two of its spans, far between the samples of an even grid of 33: both counts of folds find it; and a surface
// whose sides run on into each other at a corner, as a face's that ends in a round, where du x dv vanishes at that
// point alone, down to a rounding error's worth below zero: it turns over nowhere else.
TEST(FoldsAcrossSpans, FindsAFoldWithinASpanOfManyAndPassesAFlatCorner) {
  std::vector<double> breaks;
  for (int k = 0; k <= 200; ++k) breaks.push_back(k / 200.0);
  const nurbs::Basis along = nurbs::Basis::FromBreaks(4, breaks), across = nurbs::Basis::FromBreaks(4, {{0.0, 1.0}});
  const auto strip = [&](double back) {
    std::vector<nurbs::Weighted> points;
    for (int i = 0; i < along.count(); ++i) {
      const double x = i == 101 ? 101 - back : i;
      for (int j = 0; j < across.count(); ++j) points.push_back(nurbs::Weighted::From({x, 2.0 * j, 0}));
    }
    return _nf_surf(along, across, points);
  };
  const _nf_surf even = strip(0);
  EXPECT_FALSE(mhns::iga::FoldsAcrossSpans(Tolerances(), &even));
  const _nf_surf folded = strip(2.5);
  EXPECT_TRUE(mhns::iga::FoldsAcrossSpans(Tolerances(), &folded));
  // Each of the 33 or more samples across sees du x dv turn over where the strip goes into the fold and back out.
  EXPECT_EQ(mhns::iga::FlippedNormals(Tolerances(), &even), 0);
  EXPECT_GE(mhns::iga::FlippedNormals(Tolerances(), &folded), 2 * 33);

  // A single span whose lines along u run back in its middle alone, x' = (u - 1/2)^2 - 1/100 below zero for u within
  // 1/10 of it: the steps inside the span, at thirds, pass it by, and the even steps do not.
  const auto x = [](double u) { return 100 * (std::pow(u - 0.5, 3) / 3 - 0.01 * u); };
  const double slope = 100 * (0.25 - 0.01) / 3;
  const std::array<double, 4> bezier = {x(0), x(0) + slope, x(1) - slope, x(1)};
  std::vector<nurbs::Weighted> points;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) points.push_back(nurbs::Weighted::From({bezier[i], j / 3.0, 0}));
  const nurbs::Basis single = nurbs::Basis::FromBreaks(4, {{0.0, 1.0}});
  const _nf_surf doubledBack(single, single, points);
  ASSERT_LT(doubledBack.Evaluate({0.5, 0.5}, 1).du.x, 0);
  EXPECT_FALSE(mhns::iga::FoldsAcrossSpans(Tolerances(), &doubledBack));
  EXPECT_GT(mhns::iga::FlippedNormals(Tolerances(), &doubledBack), 0);

  // (u - v, uv - e (u + v)) on a single bicubic span: du x dv = u + v - 2e, zero at (e, e) and opposite at the corner.
  const nurbs::Basis span = nurbs::Basis::FromBreaks(4, {{0.0, 1.0}});
  const auto corner = [&](double e) {
    std::vector<nurbs::Weighted> points;
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) {
        const double u = i / 3.0, v = j / 3.0;
        points.push_back(nurbs::Weighted::From({u - v, u * v - e * (u + v), 0}));
      }
    return _nf_surf(span, span, points);
  };
  const _nf_surf flat = corner(1e-13);
  ASSERT_LT(Cross(flat.Evaluate({0, 0}, 1).du, flat.Evaluate({0, 0}, 1).dv).z, 0);
  EXPECT_FALSE(mhns::iga::FoldsAcrossSpans(Tolerances(), &flat));
  // Turned over as far as the first samples in from the corner, it folds.
  const _nf_surf turned = corner(0.25);
  EXPECT_TRUE(mhns::iga::FoldsAcrossSpans(Tolerances(), &turned));
}

// Plane strips of 40 spans along x and one across, 6 wide, sheared along x by `shear` times the height, so that du and
// dv stand 45 degrees apart at a shear of 1, their control points along x stepping back by 2.5 at `folds` places, so
// that du x dv turns over there, and lifted `lift` off their plane. In place of one folded twice at a shear of 1, the
// first offered that does not fold and keeps to the plane is taken; where none does, the one that folds less with its
// lines wider apart; one that folds less but closes its lines up more, folds as often, or stands off the plane is not,
// also where it stands off by less than the distance allowed but more than an approximation may stray.
TEST(TakeLeastFolded, TakesTheFirstWithoutFoldsElseOneThatFoldsLessAndLessSharply) {
  std::vector<double> breaks;
  for (int k = 0; k <= 40; ++k) breaks.push_back(k / 40.0);
  const nurbs::Basis along = nurbs::Basis::FromBreaks(4, breaks), across = nurbs::Basis::FromBreaks(4, {{0.0, 1.0}});
  struct Strip {
    int folds;
    double shear, lift;
  };
  const auto strip = [&](const Strip& made) {
    std::vector<nurbs::Weighted> points;
    for (int i = 0; i < along.count(); ++i) {
      const double x = (made.folds > 0 && i == 11) || (made.folds > 1 && i == 31) ? i - 2.5 : i;
      for (int j = 0; j < across.count(); ++j)
        points.push_back(nurbs::Weighted::From({x + made.shear * 2.0 * j, 2.0 * j, made.lift}));
    }
    tbx::TbmAutoNfSurfPtr surface;
    EXPECT_EQ(nfCpyNbf(std::make_unique<_nf_surf>(along, across, points).get(), surface.Out()), 0);
    return surface;
  };
  const std::vector<nurbs::Weighted> corners = {
      nurbs::Weighted::From({-10, -10, 0}), nurbs::Weighted::From({-10, 20, 0}), nurbs::Weighted::From({60, -10, 0}),
      nurbs::Weighted::From({60, 20, 0})};
  const _nf_surf plane(nurbs::Basis::FromBreaks(2, {{0.0, 1.0}}), nurbs::Basis::FromBreaks(2, {{0.0, 1.0}}), corners);
  const Strip folded{2, 1.0, 0.0}, farOff{0, 1.0, 1.0}, lessFolded{1, 0.5, 0.0}, even{0, 1.0, 0.0};
  const Strip lessButSharper{1, 2.0, 0.0}, asFoldedButWider{2, 0.0, 0.0}, lessButOff{1, 0.5, 0.008};
  {
    tbx::TbmAutoNfSurfPtr sample = strip(folded);
    ASSERT_TRUE(mhns::iga::FoldsAcrossSpans(Tolerances(), sample.Get()));
    ASSERT_NEAR(mhns::iga::LeastCrossingDegrees(Tolerances(), sample.Get()), 45.0, 1e-6);
  }
  struct Case {
    std::vector<Strip> offered;
    int taken;
  };
  const Case cases[] = {
      {{farOff, lessFolded, even}, 2}, {{farOff, lessFolded}, 1}, {{lessFolded, asFoldedButWider}, 0},
      {{lessButSharper}, -1},          {{asFoldedButWider}, -1},  {{farOff}, -1},
      {{lessButOff, lessFolded}, 1},
  };
  for (const Case& c : cases) {
    tbx::TbmAutoNfSurfPtr result = strip(folded);
    const auto make = [&](int k, tbx::TbmAutoNfSurfPtr& candidate) {
      candidate = strip(c.offered[k]);
      return 0L;
    };
    int taken = -2;
    ASSERT_EQ(mhns::iga::TakeLeastFolded(Tolerances(), &plane, nullptr, 0.01, static_cast<int>(c.offered.size()), make,
                                         result, &taken),
              0);
    EXPECT_EQ(taken, c.taken);
    const Strip& expected = c.taken < 0 ? folded : c.offered[c.taken];
    EXPECT_EQ(mhns::iga::FoldsAcrossSpans(Tolerances(), result.Get()), expected.folds > 0) << c.taken;
    EXPECT_NEAR(mhns::iga::LeastCrossingDegrees(Tolerances(), result.Get()),
                std::atan(1 / expected.shear) * 180 / std::numbers::pi, 1e-6)
        << c.taken;
  }

  // A surface that cannot be made is passed over, and a cancel stops the search with the surface as it was, also after
  // one that folds less was found.
  tbx::TbmAutoNfSurfPtr result = strip(folded);
  int taken = -2;
  const auto failing = [&](int k, tbx::TbmAutoNfSurfPtr& candidate) {
    if (k == 0) return 23L;
    candidate = strip(lessFolded);
    return 0L;
  };
  ASSERT_EQ(mhns::iga::TakeLeastFolded(Tolerances(), &plane, nullptr, 0.01, 2, failing, result, &taken), 0);
  EXPECT_EQ(taken, 1);
  result = strip(folded);
  const auto cancelled = [&](int k, tbx::TbmAutoNfSurfPtr& candidate) {
    if (k == 1) return 7L;
    candidate = strip(lessFolded);
    return 0L;
  };
  EXPECT_EQ(mhns::iga::TakeLeastFolded(Tolerances(), &plane, nullptr, 0.01, 2, cancelled, result, &taken), 7);
  EXPECT_EQ(taken, -1);
  EXPECT_NEAR(mhns::iga::LeastCrossingDegrees(Tolerances(), result.Get()), 45.0, 1e-6);
}

// A ridge along u, its height 8 sin(pi j / 6) at row j of its net, with the inner points of its middle column moved
// back by 25 along u behind the column before them, so that du x dv turns over inside while its sides stay straight
// and the surface still lies on the ridge: the rounds untangle it with the sides kept, and each point moves only along
// the ridge's tangent plane, so that the surface stays on the ridge at its crest, where a mean of the points around
// would pull it down; a surface that the check refuses, or one that does not fold, gives none.
TEST(UnfoldNet, UntanglesAFoldInsideTheNetAlongTheFacesSurfaceAndKeepsTheSides) {
  const tbx::TbmAutoNfSurfPtr bump = Bump(0);
  constexpr int kCount = 7;
  std::vector<nurbs::Weighted> points;
  for (int i = 0; i < kCount; ++i)
    for (int j = 0; j < kCount; ++j)
      points.push_back(nurbs::Weighted::From({10.0 * i, 10.0 * j, 8 * std::sin(std::numbers::pi * j / 6)}));
  const _nf_surf ridge(bump.Get()->basis(nurbs::kU), bump.Get()->basis(nurbs::kV), points);
  for (int j = 1; j + 1 < kCount; ++j) points[3 * kCount + j].x -= 25;
  const _nf_surf tangled(ridge.basis(nurbs::kU), ridge.basis(nurbs::kV), points);
  ASSERT_TRUE(mhns::iga::FoldsAcrossSpans(Tolerances(), &tangled));

  const auto always = [](const _nf_surf&) { return true; };
  const auto largestGap = [&](const _nf_surf* surface) {
    double largest = 0;
    for (int i = 0; i <= 20; ++i)
      for (int j = 0; j <= 20; ++j)
        largest = std::max(largest, DistanceTo(&ridge, surface->PointAt({i / 20.0, j / 20.0})));
    return largest;
  };
  tbx::TbmAutoNfSurfPtr along, plain;
  ASSERT_EQ(mhns::iga::UnfoldNet(tangled, &ridge, always, along), 0);
  ASSERT_EQ(mhns::iga::UnfoldNet(tangled, nullptr, always, plain), 0);
  for (const _nf_surf* unfolded : {along.Get(), plain.Get()}) {
    EXPECT_FALSE(mhns::iga::FoldsAcrossSpans(Tolerances(), unfolded));
    EXPECT_EQ(mhns::iga::FlippedNormals(Tolerances(), unfolded), 0);
    ExpectBoundaryKept(tangled, *unfolded);
  }
  // 0.006 off the ridge where the plain mean pulls the crest 0.5 down.
  EXPECT_LT(largestGap(along.Get()), 0.02);
  EXPECT_GT(largestGap(plain.Get()), 0.2);

  // Refused rounds leave the surface given as it was; so does a surface without folds.
  tbx::TbmAutoNfSurfPtr kept;
  ASSERT_EQ(nfCpyNbf(&tangled, kept.Out()), 0);
  const _nf_surf* before = kept.Get();
  int asked = 0;
  const auto never = [&](const _nf_surf&) { return ++asked, false; };
  EXPECT_EQ(mhns::iga::UnfoldNet(tangled, &ridge, never, kept), 1);
  EXPECT_GT(asked, 0);
  EXPECT_EQ(kept.Get(), before);
  asked = 0;
  EXPECT_EQ(mhns::iga::UnfoldNet(ridge, &ridge, never, kept), 1);
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(kept.Get(), before);
}

// The same ridge tangled only in the middle three points of its middle column: kept two rows from each side, the rows
// next to the sides, which carry the tangent across them, stay as they were while the tangle inside comes undone; a
// net too small to keep them is left alone.
TEST(UnfoldNet, KeepsTheRowsNextToTheSidesWhereAsked) {
  const tbx::TbmAutoNfSurfPtr bump = Bump(0);
  constexpr int kCount = 7;
  std::vector<nurbs::Weighted> points;
  for (int i = 0; i < kCount; ++i)
    for (int j = 0; j < kCount; ++j)
      points.push_back(nurbs::Weighted::From({10.0 * i, 10.0 * j, 8 * std::sin(std::numbers::pi * j / 6)}));
  const _nf_surf ridge(bump.Get()->basis(nurbs::kU), bump.Get()->basis(nurbs::kV), points);
  for (int j = 2; j + 2 < kCount; ++j) points[3 * kCount + j].x -= 25;
  const _nf_surf tangled(ridge.basis(nurbs::kU), ridge.basis(nurbs::kV), points);
  ASSERT_TRUE(mhns::iga::FoldsAcrossSpans(Tolerances(), &tangled));

  const auto always = [](const _nf_surf&) { return true; };
  tbx::TbmAutoNfSurfPtr unfolded;
  ASSERT_EQ(mhns::iga::UnfoldNet(tangled, &ridge, always, unfolded, 2), 0);
  EXPECT_LT(mhns::iga::FlippedNormals(Tolerances(), unfolded.Get()), mhns::iga::FlippedNormals(Tolerances(), &tangled));
  const std::vector<nurbs::Weighted> was = tangled.controlPoints(), is = unfolded.Get()->controlPoints();
  int moved = 0;
  for (int i = 0; i < kCount; ++i) {
    for (int j = 0; j < kCount; ++j) {
      const double step = Distance(is[kCount * i + j].point(), was[kCount * i + j].point());
      if (i < 2 || i >= kCount - 2 || j < 2 || j >= kCount - 2)
        EXPECT_LT(step, 1e-12) << i << " " << j;
      else if (step > 1e-9)
        ++moved;
    }
  }
  EXPECT_GT(moved, 0);

  tbx::TbmAutoNfSurfPtr none;
  EXPECT_EQ(mhns::iga::UnfoldNet(tangled, &ridge, always, none, 4), 1);
  EXPECT_EQ(none.Get(), nullptr);
}

// The control net of the bilinearly blended fill of the four sides that `on` lays the parameter square's sides on, one
// span a segment: what a plain fill lays across them. Along side k (v = 0, u = 1, v = 1, u = 0) the first quarter of
// its control points covers the share `firstQuarter[k]` of it, the rest the rest, as where a side is made of two edges
// divided at different lengths.
template <typename Map>
_nf_surf BlendedFill(const Map& on, const std::array<double, 4>& firstQuarter, int spansU, int spansV) {
  std::vector<double> breaksU, breaksV;
  for (int k = 0; k <= spansU; ++k) breaksU.push_back(static_cast<double>(k) / spansU);
  for (int k = 0; k <= spansV; ++k) breaksV.push_back(static_cast<double>(k) / spansV);
  const nurbs::Basis basisU = nurbs::Basis::FromBreaks(4, breaksU), basisV = nurbs::Basis::FromBreaks(4, breaksV);
  const auto share = [&](int k, double t) {
    return t < 0.25 ? 4 * t * firstQuarter[k] : firstQuarter[k] + (t - 0.25) * (1 - firstQuarter[k]) / 0.75;
  };
  std::vector<nurbs::Weighted> points;
  for (int i = 0; i < basisU.count(); ++i) {
    const double u = basisU.Greville(i);
    for (int j = 0; j < basisV.count(); ++j) {
      const double v = basisV.Greville(j);
      const Vec3 blend =
          (1 - v) * on(share(0, u), 0) + v * on(share(2, u), 1) + (1 - u) * on(0, share(3, v)) +
          u * on(1, share(1, v)) -
          ((1 - u) * (1 - v) * on(0, 0) + u * (1 - v) * on(1, 0) + u * v * on(1, 1) + (1 - u) * v * on(0, 1));
      points.push_back(nurbs::Weighted::From(blend));
    }
  }
  return {basisU, basisV, points};
}

// The same with straight sides between `corners`, at (0, 0), (1, 0), (1, 1) and (0, 1) of the parameters.
_nf_surf BlendedFill(const std::array<Vec3, 4>& corners, const std::array<double, 4>& firstQuarter, int spansU,
                     int spansV) {
  const auto bilinear = [&](double u, double v) {
    return (1 - u) * (1 - v) * corners[0] + u * (1 - v) * corners[1] + u * v * corners[2] + (1 - u) * v * corners[3];
  };
  return BlendedFill(bilinear, firstQuarter, spansU, spansV);
}

// A triangle 8.5 long and 6 across its base, taken as four-sided with a corner of 179° in the middle of its base: its
// two long sides from the tip cover a twentieth of their length with their first quarter of segments, their halves of
// the base run evenly. The plain fill carries those speeds across and its lines cross at under 3° beside the tip; laid
// harmonically, freely or held on the triangle's plane, they cross at half as wide again, the boundary stays to the
// bit and the net in the plane. A fill of evenly divided straight sides is harmonic already and comes back as it is.
TEST(RelaxInside, SpreadsTheLinesOfAnUnevenFillAndKeepsAnEvenOne) {
  const _nf_surf uneven = BlendedFill({Vec3{0, -3, 0}, Vec3{8.5, 0, 0}, Vec3{0, 3, 0}, Vec3{-0.033, 0, 0}},
                                      {0.05, 0.05, 0.25, 0.25}, 16, 16);
  const double before = mhns::iga::LeastCrossingDegrees(Tolerances(), &uneven);
  EXPECT_LT(before, 3.0);
  const std::vector<nurbs::Weighted> plane = {nurbs::Weighted::From({-20, -20, 0}), nurbs::Weighted::From({-20, 20, 0}),
                                              nurbs::Weighted::From({20, -20, 0}), nurbs::Weighted::From({20, 20, 0})};
  const _nf_surf flat(nurbs::Basis::FromBreaks(2, {{0.0, 1.0}}), nurbs::Basis::FromBreaks(2, {{0.0, 1.0}}), plane);
  for (const _nf_surf* held : {static_cast<const _nf_surf*>(nullptr), &flat}) {
    tbx::TbmAutoNfSurfPtr relaxed;
    ASSERT_EQ(mhns::iga::RelaxInside(Tolerances(), &uneven, held, relaxed.Out()), 0);
    const double after = mhns::iga::LeastCrossingDegrees(Tolerances(), relaxed.Get());
    EXPECT_GT(after, 1.5 * before) << before << " " << after;
    EXPECT_FALSE(mhns::iga::FoldsAcrossSpans(Tolerances(), relaxed.Get()));
    const int nU = uneven.count(nurbs::kU), nV = uneven.count(nurbs::kV);
    for (int i = 0; i < nU; ++i) {
      for (int j = 0; j < nV; ++j) {
        const Vec3 point = relaxed->controlPoint(i, j).point();
        EXPECT_LT(std::abs(point.z), 1e-12);
        if (i == 0 || j == 0 || i == nU - 1 || j == nV - 1) {
          EXPECT_EQ(point, uneven.controlPoint(i, j).point());
        }
      }
    }
  }

  const _nf_surf even =
      BlendedFill({Vec3{0, 0, 0}, Vec3{6, 1, 0}, Vec3{7, 4, 0}, Vec3{1, 3, 0}}, {0.25, 0.25, 0.25, 0.25}, 5, 3);
  tbx::TbmAutoNfSurfPtr same;
  ASSERT_EQ(mhns::iga::RelaxInside(Tolerances(), &even, nullptr, same.Out()), 0);
  for (int i = 0; i < even.count(nurbs::kU); ++i)
    for (int j = 0; j < even.count(nurbs::kV); ++j)
      EXPECT_LT(Distance(same->controlPoint(i, j).point(), even.controlPoint(i, j).point()), 1e-8) << i << " " << j;
}

// The solves ask for a cancel as they go: a request stops the first one, which gives the cancel's code and no surface,
// and once the meter is reset the same fill is laid as before.
TEST(RelaxInside, ACancelRequestStopsTheSolves) {
  const _nf_surf uneven = BlendedFill({Vec3{0, -3, 0}, Vec3{8.5, 0, 0}, Vec3{0, 3, 0}, Vec3{-0.033, 0, 0}},
                                      {0.05, 0.05, 0.25, 0.25}, 16, 16);
  tbx::TbmAutoNfSurfPtr relaxed;
  yx_RequestCancel();
  EXPECT_EQ(mhns::iga::RelaxInside(Tolerances(), &uneven, nullptr, relaxed.Out()), mhns::iga::kRelaxCancelled);
  EXPECT_EQ(yx_GetCancelStatus(), YX_CANCEL_ACKNOWLEDGED);
  EXPECT_FALSE(relaxed);

  yx_ResetProcessMeter();
  ASSERT_EQ(mhns::iga::RelaxInside(Tolerances(), &uneven, nullptr, relaxed.Out()), 0);
  EXPECT_GT(mhns::iga::LeastCrossingDegrees(Tolerances(), relaxed.Get()),
            1.5 * mhns::iga::LeastCrossingDegrees(Tolerances(), &uneven));
}

// A sheet of a cylinder of radius 10, 1.2 radians round and 10 high, whose sides along the axis run unevenly as above:
// the blended fill stands off the cylinder by 0.083 inside. Laid harmonically in space the net sags towards the chord
// by most of a unit, as a soap film would; held on the cylinder it comes nearer than the fill, its boundary kept.
TEST(RelaxInside, HoldsTheNetOnACurvedFace) {
  constexpr double kRadius = 10;
  const auto on = [&](double u, double v) {
    return Vec3{kRadius * std::cos(1.2 * u), kRadius * std::sin(1.2 * u), 10 * v};
  };
  const _nf_surf fill = BlendedFill(on, {0.05, 0.05, 0.25, 0.25}, 12, 12);
  const _nf_surf cylinder = AboutZ(nurbs::kCylinder, {}, kRadius, {-3, 20});
  const auto offCylinder = [&](const _nf_surf* surface) {
    double largest = 0;
    for (int i = 0; i <= 40; ++i) {
      for (int j = 0; j <= 40; ++j) {
        Vec3 point{};
        EXPECT_EQ(nfGtPtVc(Tolerances(), 0, i / 40.0, j / 40.0, surface, point), 0);
        largest = std::max(largest, std::abs(std::hypot(point.x, point.y) - kRadius));
      }
    }
    return largest;
  };
  const double before = offCylinder(&fill);
  tbx::TbmAutoNfSurfPtr free, held;
  ASSERT_EQ(mhns::iga::RelaxInside(Tolerances(), &fill, nullptr, free.Out()), 0);
  ASSERT_EQ(mhns::iga::RelaxInside(Tolerances(), &fill, &cylinder, held.Out()), 0);
  EXPECT_GT(offCylinder(free.Get()), 0.5);
  EXPECT_LT(offCylinder(held.Get()), 0.5 * before) << before;
  EXPECT_FALSE(mhns::iga::FoldsAcrossSpans(Tolerances(), held.Get()));
  ExpectBoundaryKept(fill, *held);
}

}  // namespace
