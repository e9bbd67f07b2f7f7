#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>
#include <vector>

#include "kernel/Editing.h"
#include "kernel/ProcessMeter.h"
#include "kernel/Queries.h"
#include "mh_util/MhScopeExit.h"
#include "nurbs/Project.h"
#include "support/Breps.h"
#include "support/Environment.h"
#include "support/Measures.h"

namespace {

using namespace mhtest;

using FaceBreaking = BrepTest;

/// The loop of new edges along the lines of the surface's parameters round a box of them, counter-clockwise in them.
Sides ParameterRectangle(const _nf_surf& surface, nurbs::Interval u, nurbs::Interval v) {
  const Vec2 corners[] = {{u.first, v.first}, {u.last, v.first}, {u.last, v.last}, {u.first, v.last}};
  std::vector<_YX_VERTEX*> vertices;
  for (const Vec2& uv : corners) vertices.push_back(NewVertex(surface.PointAt(uv)));
  const auto side = [&](nurbs::Direction fixed, double at, nurbs::Interval span, int from, int to, bool reversed) {
    _nw_curv curve = nurbs::Trimmed(nurbs::IsoCurve(surface, fixed, at), span);
    if (reversed) curve = nurbs::Reversed(curve);
    return Side{NewEdge(curve, vertices[from], vertices[to])};
  };
  return {side(nurbs::kV, v.first, u, 0, 1, false), side(nurbs::kU, u.last, v, 1, 2, false),
          side(nurbs::kV, v.last, u, 2, 3, true), side(nurbs::kU, u.first, v, 3, 0, true)};
}

TEST_F(FaceBreaking, LinesOfBothParametersCutASquareIntoItsCells) {
  // The plane's parameters run along x and y from -10 to 10, so u 0.25 is x = -5 and v 0.6 is y = 2.
  _YX_FACE* face = NewFace(PlaneThrough({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 10),
                           {NewPolygon({{-10, -10, 0}, {10, -10, 0}, {10, 10, 0}, {-10, 10, 0}})});
  const double u[] = {0.25}, v[] = {0.6};
  KernelArray<_YX_FACE*> pieces;
  ASSERT_EQ(yx_BreakFace2(face, 1, u, 1, v, pieces.countOut(), pieces.out()), 0);
  ASSERT_EQ(pieces.size(), 4u);
  EXPECT_EQ(pieces[0], face);
  const std::vector<_YX_FACE*> faces(pieces.begin(), pieces.end());
  EXPECT_NEAR(Area(Tessellated(faces, 0.01, 10)), 400, 1e-6);
  std::vector<double> areas;
  for (_YX_FACE* piece : faces) {
    const std::vector<_YX_LOOP*> loops = List(yx_GetFaceAllLoop, piece);
    ASSERT_EQ(loops.size(), 1u);
    EXPECT_TRUE(IsClosedChain(loops[0]));
    areas.push_back(Area(Tessellated({piece}, 0.01, 10)));
  }
  std::ranges::sort(areas);
  const double expected[] = {5 * 8, 5 * 12, 15 * 8, 15 * 12};
  for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(areas[k], expected[k], 1e-6);
  // Every inner edge lies on two pieces, the border on one.
  long inner = 0;
  for (_YX_EDGE* edge : List(yx_GetAllEdgeInBody, m_body)) inner += List(yx_GetEdgeAllFace, edge).size() == 2;
  EXPECT_EQ(inner, 4);
}

// The host is polled before each line and before each piece gets its surface: a cancel at any poll stops the call
// with whole pieces, which still cover the square once, and after the meter is reset the lines cut all of them.
TEST_F(FaceBreaking, ACancelStopsTheCutsWithWholePieces) {
  // A new model for each run, with the square alone in it.
  const auto square = [&] {
    yx_clrall();
    yx_addbdy(1, -1, -1, &m_body);
    return NewFace(PlaneThrough({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 10),
                   {NewPolygon({{-10, -10, 0}, {10, -10, 0}, {10, 10, 0}, {-10, 10, 0}})});
  };
  const double u[] = {0.25, 0.5, 0.75}, v[] = {0.3, 0.6};
  const auto pieceCount = [&] { return List(yx_GetAllFaceInBody, m_body).size(); };
  const std::vector<long> cancelAt = PollsToCancelAt([&] {
    KernelArray<_YX_FACE*> pieces;
    EXPECT_EQ(yx_BreakFace2(square(), 3, u, 2, v, pieces.countOut(), pieces.out()), 0);
    EXPECT_EQ(pieces.size(), 12u);
  });
  ASSERT_EQ(cancelAt.size(), 3u);
  for (const long poll : cancelAt) {
    SCOPED_TRACE(poll);
    _YX_FACE* face = square();
    {
      const Host host(poll);
      KernelArray<_YX_FACE*> pieces;
      EXPECT_EQ(yx_BreakFace2(face, 3, u, 2, v, pieces.countOut(), pieces.out()), 5);
      EXPECT_EQ(pieces.size(), 0u);
      EXPECT_EQ(yx_GetCancelStatus(), YX_CANCEL_ACKNOWLEDGED);
      EXPECT_EQ(host.polls(), poll + 1);
    }
    const std::vector<_YX_FACE*> faces = List(yx_GetAllFaceInBody, m_body);
    EXPECT_LE(faces.size(), 12u);
    for (_YX_FACE* piece : faces) {
      for (_YX_LOOP* loop : List(yx_GetFaceAllLoop, piece)) EXPECT_TRUE(IsClosedChain(loop));
    }
    EXPECT_NEAR(Area(Tessellated(faces, 0.01, 10)), 400, 1e-6);
  }
  KernelArray<_YX_FACE*> pieces;
  ASSERT_EQ(yx_BreakFace2(square(), 3, u, 2, v, pieces.countOut(), pieces.out()), 0);
  EXPECT_EQ(pieces.size(), 12u);
  EXPECT_EQ(pieceCount(), 12u);
}

TEST_F(FaceBreaking, ALineThatMissesTheFaceOrRunsAlongItsEdgeChangesNothing) {
  _YX_FACE* face = NewFace(PlaneThrough({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 20),
                           {NewPolygon({{-10, -10, 0}, {10, -10, 0}, {10, 10, 0}, {-10, 10, 0}})});
  // u 0.1 is x = -16, outside; u 0.25 is x = -10, the left edge.
  const double u[] = {0.1, 0.25};
  KernelArray<_YX_FACE*> pieces;
  ASSERT_EQ(yx_BreakFace2(face, 2, u, 0, nullptr, pieces.countOut(), pieces.out()), 0);
  EXPECT_EQ(pieces.size(), 1u);
  EXPECT_EQ(List(yx_GetAllEdgeInBody, m_body).size(), 4u);
  EXPECT_EQ(yx_BreakFace2(face, 1, nullptr, 0, nullptr, pieces.countOut(), pieces.out()), 2);
}

// A hole goes with the piece on its side of the line; a line through a hole would cut across it and divides nothing.
TEST_F(FaceBreaking, HolesGoWithThePieceRoundThemAndALineThroughOneCutsNothing) {
  const Vec3 centres[] = {{-5, 0, 0}, {5, 0, 0}};
  _YX_FACE* face = NewFace(PlaneThrough({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 10),
                           {NewPolygon({{-10, -10, 0}, {10, -10, 0}, {10, 10, 0}, {-10, 10, 0}}),
                            {{NewCircle(centres[0], 2), YX_DIR_AGAINST}},
                            {{NewCircle(centres[1], 2), YX_DIR_AGAINST}}});
  const double throughHole[] = {0.75};  // x = 5
  KernelArray<_YX_FACE*> pieces;
  ASSERT_EQ(yx_BreakFace2(face, 1, throughHole, 0, nullptr, pieces.countOut(), pieces.out()), 0);
  EXPECT_EQ(pieces.size(), 1u);
  EXPECT_EQ(List(yx_GetFaceAllLoop, face).size(), 3u);

  const double between[] = {0.5};  // x = 0
  ASSERT_EQ(yx_BreakFace2(face, 1, between, 0, nullptr, pieces.countOut(), pieces.out()), 0);
  ASSERT_EQ(pieces.size(), 2u);
  const double pieceArea = 200 - 4 * std::numbers::pi;
  for (_YX_FACE* piece : std::vector<_YX_FACE*>(pieces.begin(), pieces.end())) {
    const std::vector<_YX_LOOP*> loops = List(yx_GetFaceAllLoop, piece);
    ASSERT_EQ(loops.size(), 2u) << "each piece keeps the hole inside it";
    EXPECT_NEAR(Area(Tessellated({piece}, 0.01, 10)), pieceArea, 0.01 * pieceArea);
  }
}

// Lines of both parameters through a plate with holes in each of its thirds: each piece keeps the holes round which it
// lies, several on one side included, and a line through a hole leaves the piece that holds it whole.
TEST_F(FaceBreaking, HolesAreSharedOutAmongThePiecesOfLinesInBothDirections) {
  const double pi = std::numbers::pi;
  _YX_FACE* face = NewFace(PlaneThrough({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 15),
                           {NewPolygon({{-15, -10, 0}, {15, -10, 0}, {15, 10, 0}, {-15, 10, 0}}),
                            {{NewCircle({-10, 5, 0}, 2), YX_DIR_AGAINST}},
                            {{NewCircle({-10, -5, 0}, 2), YX_DIR_AGAINST}},
                            {{NewCircle({0, 0, 0}, 2), YX_DIR_AGAINST}},
                            {{NewCircle({10, 5, 0}, 1), YX_DIR_AGAINST}},
                            {{NewCircle({10, -5, 0}, 1), YX_DIR_AGAINST}},
                            {{NewCircle({12, 0, 0}, 1), YX_DIR_AGAINST}}});
  const double u[] = {1.0 / 3, 2.0 / 3};  // x = -5 and 5
  const double v[] = {0.5};               // y = 0, through the middle hole and one of the right third's
  KernelArray<_YX_FACE*> pieces;
  ASSERT_EQ(yx_BreakFace2(face, 2, u, 1, v, pieces.countOut(), pieces.out()), 0);
  // The left third halved, one hole in each half; the middle and the right third whole.
  std::vector<std::pair<double, std::size_t>> found;
  for (_YX_FACE* piece : std::vector<_YX_FACE*>(pieces.begin(), pieces.end()))
    found.emplace_back(Area(Tessellated({piece}, 0.01, 10)), List(yx_GetFaceAllLoop, piece).size());
  std::ranges::sort(found);
  const std::pair<double, std::size_t> expected[] = {
      {100 - 4 * pi, 2}, {100 - 4 * pi, 2}, {200 - 4 * pi, 2}, {200 - 3 * pi, 4}};
  ASSERT_EQ(found.size(), std::size(expected));
  for (std::size_t k = 0; k < found.size(); ++k) {
    EXPECT_NEAR(found[k].first, expected[k].first, 0.002 * expected[k].first) << k;
    EXPECT_EQ(found[k].second, expected[k].second) << k;
  }
}

// A hole that touches the line, along a side or at a vertex, leaves the face as it was: a cut along the line would run
// along the hole's loop or through its vertex.
TEST_F(FaceBreaking, AHoleTouchingTheLineLeavesTheFaceAsItWas) {
  // Each on a plate of its own, 30 above the last.
  const std::vector<Vec3> holes[] = {{{0, -2, 0}, {0, 2, 0}, {4, 2, 0}, {4, -2, 0}},
                                     {{0, 0, 0}, {3, 2, 0}, {3, -2, 0}}};
  for (std::size_t k = 0; k < std::size(holes); ++k) {
    const Vec3 up = {0, 0, 30.0 * static_cast<double>(k)};
    std::vector<Vec3> hole;
    for (const Vec3& corner : holes[k]) hole.push_back(corner + up);
    _YX_FACE* face =
        NewFace(PlaneThrough(up, {1, 0, 0}, {0, 1, 0}, 10),
                {NewPolygon({{-10, -10, up.z}, {10, -10, up.z}, {10, 10, up.z}, {-10, 10, up.z}}), NewPolygon(hole)});
    const std::size_t edgesBefore = List(yx_GetAllEdgeInBody, m_body).size();
    const double through[] = {0.5};  // x = 0
    KernelArray<_YX_FACE*> pieces;
    ASSERT_EQ(yx_BreakFace2(face, 1, through, 0, nullptr, pieces.countOut(), pieces.out()), 0) << k;
    EXPECT_EQ(pieces.size(), 1u) << k;
    EXPECT_EQ(List(yx_GetFaceAllLoop, face).size(), 2u) << k;
    EXPECT_EQ(List(yx_GetAllEdgeInBody, m_body).size(), edgesBefore) << k;
  }
}

// A line that meets the loop within 15 degrees of an edge, inside the edge or at its vertex, would leave a needle on
// one side and a piece without a corner on the other, and leaves the face as it was; a line square to the loop cuts.
TEST_F(FaceBreaking, ALineThatMeetsTheLoopNearlyAlongAnEdgeLeavesTheFaceAsItWas) {
  // A plate whose right edge leans 11.3 degrees from the lines of u, which run along y: u 0.9 is x = 8, which meets
  // that edge at y = 0, u 0.8 is x = 6, through its lower vertex, and u 0.5 is x = 0.
  struct Case {
    double u;
    std::vector<double> areas;
  };
  const Case cases[] = {{0.9, {360}}, {0.8, {360}}, {0.5, {160, 200}}};
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    SCOPED_TRACE(cases[k].u);
    const double z = 30.0 * static_cast<double>(k);
    _YX_FACE* face = NewFace(PlaneThrough({0, 0, z}, {1, 0, 0}, {0, 1, 0}, 10),
                             {NewPolygon({{-10, -10, z}, {6, -10, z}, {10, 10, z}, {-10, 10, z}})});
    const std::size_t edgesBefore = List(yx_GetAllEdgeInBody, m_body).size();
    KernelArray<_YX_FACE*> pieces;
    ASSERT_EQ(yx_BreakFace2(face, 1, &cases[k].u, 0, nullptr, pieces.countOut(), pieces.out()), 0);
    ASSERT_EQ(pieces.size(), cases[k].areas.size());
    if (pieces.size() == 1) {
      EXPECT_EQ(List(yx_GetAllEdgeInBody, m_body).size(), edgesBefore);
    }
    std::vector<double> areas;
    for (_YX_FACE* piece : std::vector<_YX_FACE*>(pieces.begin(), pieces.end())) {
      const std::vector<_YX_LOOP*> loops = List(yx_GetFaceAllLoop, piece);
      ASSERT_EQ(loops.size(), 1u);
      EXPECT_TRUE(IsClosedChain(loops[0]));
      areas.push_back(Area(Tessellated({piece}, 0.01, 10)));
    }
    std::ranges::sort(areas);
    for (std::size_t a = 0; a < areas.size(); ++a) EXPECT_NEAR(areas[a], cases[k].areas[a], 1e-6);
  }
}

// A wall bent round 300 degrees, its face short of the wall's ends: from the foot of one side the search for the foot
// of the other runs the short way round, over the end of the wall, and stops there; the cut must still end at the
// other side, as its edge does.
TEST_F(FaceBreaking, ACutAcrossAWallBentRoundMostOfATurnEndsAtTheFarSide) {
  constexpr int kAround = 14;
  constexpr double kRadius = 10, kHeight = 10, kTurn = 300 * std::numbers::pi / 180;
  std::vector<double> knots = {0, 0, 0};
  for (int k = 0; k <= kAround - 3; ++k) knots.push_back(static_cast<double>(k) / (kAround - 3));
  knots.insert(knots.end(), {1, 1, 1});
  const nurbs::Basis around(4, knots), up(2, {0, 0, 1, 1});
  std::vector<nurbs::Weighted> net;
  for (int i = 0; i < kAround; ++i) {
    const double angle = kTurn * i / (kAround - 1);
    for (const double z : {0.0, kHeight})
      net.push_back(nurbs::Weighted::From({kRadius * std::cos(angle), kRadius * std::sin(angle), z}));
  }
  const _nf_surf wall(around, up, net);
  constexpr double kFirst = 0.05, kLast = 0.95;
  _YX_FACE* face = NewFace(wall, {ParameterRectangle(wall, {kFirst, kLast}, {0, 1})});
  const double area = Area(Tessellated({face}, 0.01, 5));
  const double half[] = {0.5};
  KernelArray<_YX_FACE*> pieces;
  ASSERT_EQ(yx_BreakFace2(face, 0, nullptr, 1, half, pieces.countOut(), pieces.out()), 0);
  ASSERT_EQ(pieces.size(), 2u);
  for (_YX_FACE* piece : pieces) {
    const std::vector<_YX_LOOP*> loops = List(yx_GetFaceAllLoop, piece);
    ASSERT_EQ(loops.size(), 1u);
    for (_YX_EDGE* edge : List(yx_GetLoopAllEdge, loops[0])) {
      const _nw_curv& curve = *Get(yx_GetEdgeGeometryPtr, edge);
      EXPECT_LT(Distance(curve.start(), PointOf(Get(yx_GetEdgeStartVertex, edge))), 1e-6);
      EXPECT_LT(Distance(curve.end(), PointOf(Get(yx_GetEdgeEndVertex, edge))), 1e-6);
    }
    EXPECT_NEAR(Area(Tessellated({piece}, 0.01, 5)), area / 2, 1e-3 * area);
  }
}

// A wall fitted round a whole turn, whose first and last borders meet in space but whose surface is not closed, with a
// hole on its far side, cut along a line beside one of those borders: a point of the edge along that border has its
// foot on either, and the hole must still go with the piece round it, not with the strip beside the border.
TEST_F(FaceBreaking, AHoleGoesWithThePieceRoundItWhereTheSurfaceMeetsItselfBesideTheCut) {
  // Facets round the axis, the last of which lies on the first, so that each border of the wall lies on it twice.
  constexpr int kFacets = 12;
  constexpr double kRadius = 8, kHeight = 18;
  std::vector<double> knots = {0};
  for (int k = 0; k <= kFacets; ++k) knots.push_back(static_cast<double>(k) / kFacets);
  knots.push_back(1);
  const nurbs::Basis around(2, knots), up(2, {0, 0, 1, 1});
  std::vector<nurbs::Weighted> net;
  for (int i = 0; i <= kFacets; ++i) {
    const double angle = 2 * std::numbers::pi * i / (kFacets - 1);
    for (const double z : {0.0, kHeight})
      net.push_back(nurbs::Weighted::From({kRadius * std::cos(angle), kRadius * std::sin(angle), z}));
  }
  const _nf_surf wall(around, up, net);
  constexpr double kLastFacet = static_cast<double>(kFacets - 1) / kFacets;
  ASSERT_LT(Distance(wall.PointAt({0, 0.5}), wall.PointAt({kLastFacet, 0.5})), 1e-9);
  ASSERT_LT(Distance(wall.PointAt({1, 0.5}), wall.PointAt({1.0 / kFacets, 0.5})), 1e-9);
  // The face runs from the border that the cut lies beside to short of the other one; the hole lies across the wall.
  struct Case {
    double first, last, cut, holeFirst, holeLast;
  };
  const Case cases[] = {{0, 0.9, 0.05, 0.6, 0.7}, {0.1, 1, 0.95, 0.3, 0.4}};
  for (const Case& c : cases) {
    yx_clrall();
    yx_addbdy(1, -1, -1, &m_body);
    Sides hole = ParameterRectangle(wall, {c.holeFirst, c.holeLast}, {0.3, 0.7});
    std::ranges::reverse(hole);
    for (Side& side : hole) side.direction = YX_DIR_AGAINST;
    _YX_FACE* face = NewFace(wall, {ParameterRectangle(wall, {c.first, c.last}, {0, 1}), hole});
    // In facets of the wall's full height: the face is 10.8 wide and the hole 1.2 wide and 0.4 high, the strip 0.6.
    const double facet = 2 * kRadius * std::sin(std::numbers::pi / (kFacets - 1)) * kHeight;
    ASSERT_NEAR(Area(Tessellated({face}, 0.01, 5)), (10.8 - 0.48) * facet, 0.01 * facet);
    KernelArray<_YX_FACE*> pieces;
    ASSERT_EQ(yx_BreakFace2(face, 1, &c.cut, 0, nullptr, pieces.countOut(), pieces.out()), 0) << c.cut;
    ASSERT_EQ(pieces.size(), 2u) << c.cut;
    // The strip has no hole; the piece round the hole has it, and the area of the face but the strip's. The strip
    // itself is not measured: its border lies on the wall twice, and the tessellation's trace of it may take either.
    std::vector<std::size_t> loops;
    for (_YX_FACE* piece : pieces) loops.push_back(List(yx_GetFaceAllLoop, piece).size());
    const std::size_t round = std::ranges::max_element(loops) - loops.begin();
    EXPECT_EQ(loops[round], 2u) << c.cut;
    EXPECT_EQ(loops[1 - round], 1u) << c.cut;
    EXPECT_NEAR(Area(Tessellated({pieces[round]}, 0.01, 5)), (10.2 - 0.48) * facet, 0.01 * facet) << c.cut;
  }
}

// A cylinder wall closed on a seam, cut round its middle and along a line across: the line round cannot divide it
// until the line across has opened it, whichever of the surface's parameters runs up the wall.
class SeamWallBreaking : public BrepTest, public ::testing::WithParamInterface<bool> {};

INSTANTIATE_TEST_SUITE_P(HeightInVOrInU, SeamWallBreaking, ::testing::Bool());

TEST_P(SeamWallBreaking, IsCutRoundAndAcrossIntoFourQuarters) {
  constexpr double kRadius = 10, kHeight = 20;
  // The wall with a knot half way up, where each piece can take its own part of the surface; with the height along u
  // the lines round the wall come before those across it.
  const bool heightInU = GetParam();
  const _nf_surf cylinder = AboutZ(nurbs::kCylinder, {}, kRadius, {0, kHeight});
  ASSERT_EQ(cylinder.basis(nurbs::kV).order(), 2);
  ASSERT_EQ(cylinder.count(nurbs::kV), 2);
  const nurbs::Interval up = cylinder.basis(nurbs::kV).range();
  const double middle = 0.5 * (up.first + up.last);
  const nurbs::Basis height(2, {up.first, up.first, middle, up.last, up.last});
  const auto row = [&](int i, int j) {
    const std::vector<nurbs::Weighted>& net = cylinder.controlPoints();
    return j == 1 ? 0.5 * (net[2 * i] + net[2 * i + 1]) : net[2 * i + j / 2];
  };
  const int around = cylinder.count(nurbs::kU);
  std::vector<nurbs::Weighted> net;
  for (int outer = 0; outer < (heightInU ? 3 : around); ++outer) {
    for (int inner = 0; inner < (heightInU ? around : 3); ++inner)
      net.push_back(heightInU ? row(inner, outer) : row(outer, inner));
  }
  const _nf_surf surface =
      heightInU ? _nf_surf(height, cylinder.basis(nurbs::kU), net) : _nf_surf(cylinder.basis(nurbs::kU), height, net);
  _YX_EDGE* bottom = NewCircle({}, kRadius);
  _YX_EDGE* top = NewCircle({0, 0, kHeight}, kRadius);
  _YX_VERTEX* low = nullptr;
  _YX_VERTEX* high = nullptr;
  ASSERT_EQ(yx_GetEdgeStartVertex(bottom, &low), 0);
  ASSERT_EQ(yx_GetEdgeStartVertex(top, &high), 0);
  _YX_EDGE* seam = NewLine(low, high);
  Sides loop = {{bottom}, {seam}, {top, YX_DIR_AGAINST}, {seam, YX_DIR_AGAINST}};
  if (heightInU) {
    std::ranges::reverse(loop);
    for (Side& side : loop) side.direction = side.direction == YX_DIR_AGAINST ? YX_DIR_FORWARD : YX_DIR_AGAINST;
  }
  _YX_FACE* face = NewFace(surface, {loop});

  const nurbs::Interval turn = cylinder.basis(nurbs::kU).range();
  const double half = 0.5 * (turn.first + turn.last);
  const double atU = heightInU ? middle : half, atV = heightInU ? half : middle;
  KernelArray<_YX_FACE*> pieces;
  ASSERT_EQ(yx_BreakFace2(face, 1, &atU, 1, &atV, pieces.countOut(), pieces.out()), 0);
  ASSERT_EQ(pieces.size(), 4u);
  const std::vector<_YX_FACE*> faces(pieces.begin(), pieces.end());
  EXPECT_NEAR(Area(Tessellated(faces, 0.01, 5)), 2 * std::numbers::pi * kRadius * kHeight, 0.5);
  for (_YX_FACE* piece : faces) {
    const std::vector<_YX_LOOP*> loops = List(yx_GetFaceAllLoop, piece);
    ASSERT_EQ(loops.size(), 1u);
    EXPECT_TRUE(IsClosedChain(loops[0]));
    EXPECT_EQ(List(yx_GetLoopAllEdge, loops[0]).size(), 4u);
    // Its own quarter of the wall: the loop lies on the piece's surface, whose corners are its vertices, and it spans
    // half the height, so that it does not run round the wall.
    const _nf_surf& own = *Get(yx_GetFaceSurfGeometryPtr, piece);
    std::vector<Vec3> vertices;
    for (_YX_EDGE* edge : List(yx_GetLoopAllEdge, loops[0])) {
      const _nw_curv& curve = *Get(yx_GetEdgeGeometryPtr, edge);
      for (int k = 0; k <= 8; ++k) {
        const Vec3 point = curve.PointAt(curve.range().first + k / 8.0 * curve.range().length());
        EXPECT_LT(nurbs::Project(own, point).distance, 1e-6);
      }
      for (auto end : {yx_GetEdgeStartVertex, yx_GetEdgeEndVertex}) vertices.push_back(PointOf(Get(end, edge)));
    }
    for (const Vec2& uv : {Vec2{0, 0}, Vec2{1, 0}, Vec2{0, 1}, Vec2{1, 1}}) {
      const Vec3 corner = own.PointAt(uv);
      EXPECT_TRUE(std::ranges::any_of(vertices, [&](const Vec3& point) { return Distance(point, corner) < 1e-6; }));
    }
    const auto [lowest, highest] = std::ranges::minmax(vertices, {}, [](const Vec3& point) { return point.z; });
    EXPECT_NEAR(highest.z - lowest.z, kHeight / 2, 1e-6);
  }
}

}  // namespace

namespace {

using namespace mhtest;

using FaceBreakingAtKnots = BrepTest;

TEST_F(FaceBreakingAtKnots, PiecesBetweenFullKnotsGetTheirOwnSubNets) {
  // Bicubic, with u = 0.5 a knot of multiplicity 3: the surface falls apart there into two Bezier-like halves.
  const nurbs::Basis u(4, {0, 0, 0, 0, 0.5, 0.5, 0.5, 1, 1, 1, 1}), v(4, {0, 0, 0, 0, 1, 1, 1, 1});
  std::vector<nurbs::Weighted> net;
  for (int i = 0; i < 7; ++i) {
    for (int j = 0; j < 4; ++j) net.push_back(nurbs::Weighted::From({3.0 * i, 4.0 * j, std::sin(i + 2.0 * j)}));
  }
  const _nf_surf surface(u, v, net);
  const Vec3 corners[] = {surface.PointAt({0, 0}), surface.PointAt({1, 0}), surface.PointAt({1, 1}),
                          surface.PointAt({0, 1})};
  std::vector<_YX_VERTEX*> vertices;
  for (const Vec3& corner : corners) vertices.push_back(NewVertex(corner));
  const auto side = [&](nurbs::Direction direction, double value, int from, int to, bool reversed) {
    _nw_curv curve = nurbs::IsoCurve(surface, direction, value);
    if (reversed) curve = nurbs::Reversed(curve);
    return Side{NewEdge(curve, vertices[from], vertices[to])};
  };
  _YX_FACE* face = NewFace(surface, {{side(nurbs::kV, 0, 0, 1, false), side(nurbs::kU, 1, 1, 2, false),
                                      side(nurbs::kV, 1, 2, 3, true), side(nurbs::kU, 0, 3, 0, true)}});
  const double at[] = {0.5};
  KernelArray<_YX_FACE*> pieces;
  ASSERT_EQ(yx_BreakFace2(face, 1, at, 0, nullptr, pieces.countOut(), pieces.out()), 0);
  ASSERT_EQ(pieces.size(), 2u);

  std::vector<const _nf_surf*> own;
  for (_YX_FACE* piece : pieces) {
    _nf_surf* geometry = nullptr;
    ASSERT_EQ(yx_GetFaceSurfGeometryPtr(piece, &geometry), 0);
    own.push_back(geometry);
  }
  ASSERT_NE(own[0], own[1]);
  for (const _nf_surf* piece : own) {
    EXPECT_EQ(piece->basis(nurbs::kU).range(), (nurbs::Interval{0, 1}));
    EXPECT_EQ(piece->basis(nurbs::kV).range(), (nurbs::Interval{0, 1}));
    EXPECT_EQ(piece->count(nurbs::kU), 4);
    EXPECT_EQ(piece->count(nurbs::kV), 4);
  }
  // Which half is which: the one that starts where the whole starts.
  const bool firstIsLow = Distance(own[0]->PointAt({0, 0}), corners[0]) < 1e-9;
  const _nf_surf& low = *own[firstIsLow ? 0 : 1];
  const _nf_surf& high = *own[firstIsLow ? 1 : 0];
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      EXPECT_LT(Distance(low.controlPoints()[i * 4 + j].point(), net[i * 4 + j].point()), 1e-12) << i << j;
      EXPECT_LT(Distance(high.controlPoints()[i * 4 + j].point(), net[(i + 3) * 4 + j].point()), 1e-12) << i << j;
    }
  }
  for (int i = 0; i <= 10; ++i) {
    for (int j = 0; j <= 10; ++j) {
      const double s = i / 10.0, t = j / 10.0;
      EXPECT_LT(Distance(low.PointAt({s, t}), surface.PointAt({0.5 * s, t})), 1e-9);
      EXPECT_LT(Distance(high.PointAt({s, t}), surface.PointAt({0.5 + 0.5 * s, t})), 1e-9);
    }
  }
}

}  // namespace

namespace {

using namespace mhtest;

TEST_F(FaceBreakingAtKnots, PiecesAtACornerWhereTheBorderRunsStraightOnGetTheirOwnSubNetsToo) {
  // Bicubic, with full knots at 0.5 both ways, over the bottom of a stadium: the side v = 0 runs straight along x,
  // and the sides u = 0 and u = 1 leave its ends along it, backwards, before they turn up. Such corners come where a
  // smooth loop is given four corners, and the surfaces filled in them bulge out past the side next to the corner and
  // fold back, so that a point of the loop there has more than one foot on the surface.
  const nurbs::Basis basis(4, {0, 0, 0, 0, 0.5, 0.5, 0.5, 1, 1, 1, 1});
  constexpr double kBulge = -0.1;
  const double at[] = {0, 1.0 / 6, 1.0 / 3, 0.5, 2.0 / 3, 5.0 / 6, 1};
  std::vector<nurbs::Weighted> net;
  for (int i = 0; i < 7; ++i) {
    for (int j = 0; j < 7; ++j) {
      const double turn = std::numbers::pi / 2 * at[j], u = at[i];
      const Vec3 left{-5 * std::sin(turn), 5 - 5 * std::cos(turn), 0}, right{10 + 5 * std::sin(turn), left.y, 0};
      Vec3 point = (1 - u) * left + u * right;
      if (j == 1) point.y = 0;                             // straight on at the corners
      if (j == 1 && (i == 1 || i == 5)) point.y = kBulge;  // out past the side
      point.z = 0.1 * std::sin(3 * u + at[j]);
      net.push_back(nurbs::Weighted::From(point));
    }
  }
  const _nf_surf surface(basis, basis, net);
  const Vec3 corners[] = {surface.PointAt({0, 0}), surface.PointAt({1, 0}), surface.PointAt({1, 1}),
                          surface.PointAt({0, 1})};
  std::vector<_YX_VERTEX*> vertices;
  for (const Vec3& corner : corners) vertices.push_back(NewVertex(corner));
  const auto side = [&](nurbs::Direction direction, double value, int from, int to, bool reversed) {
    _nw_curv curve = nurbs::IsoCurve(surface, direction, value);
    if (reversed) curve = nurbs::Reversed(curve);
    return Side{NewEdge(curve, vertices[from], vertices[to])};
  };
  _YX_FACE* face = NewFace(surface, {{side(nurbs::kV, 0, 0, 1, false), side(nurbs::kU, 1, 1, 2, false),
                                      side(nurbs::kV, 1, 2, 3, true), side(nurbs::kU, 0, 3, 0, true)}});
  const double area = Area(Tessellated({face}, 0.01, 5));
  const double half[] = {0.5};
  KernelArray<_YX_FACE*> pieces;
  ASSERT_EQ(yx_BreakFace2(face, 1, half, 1, half, pieces.countOut(), pieces.out()), 0);
  ASSERT_EQ(pieces.size(), 4u);
  for (_YX_FACE* piece : pieces) {
    _nf_surf* own = nullptr;
    ASSERT_EQ(yx_GetFaceSurfGeometryPtr(piece, &own), 0);
    EXPECT_EQ(own->count(nurbs::kU), 4);
    EXPECT_EQ(own->count(nurbs::kV), 4);
  }
  EXPECT_NEAR(Area(Tessellated(std::vector<_YX_FACE*>(pieces.begin(), pieces.end()), 0.01, 5)), area, 1e-3 * area);
}

}  // namespace

namespace {

using namespace mhtest;

// The pieces of a large net seek their own surfaces on all cores, more of them than are sought at once, and get
// them in order: on one thread and on several, each piece gets the same sub-net, to the bit.
TEST_F(FaceBreakingAtKnots, PiecesOfALargeNetGetTheSameSubNetsOnAnyNumberOfThreads) {
  constexpr int kCells = 17;
  std::vector<double> knots(4, 0.0);
  for (int k = 1; k < kCells; ++k) knots.insert(knots.end(), 3, static_cast<double>(k) / kCells);
  knots.insert(knots.end(), 4, 1.0);
  const nurbs::Basis basis(4, knots);
  const int count = 3 * kCells + 1;
  std::vector<nurbs::Weighted> net;
  for (int i = 0; i < count; ++i) {
    for (int j = 0; j < count; ++j)
      net.push_back(nurbs::Weighted::From({1.0 * i, 1.0 * j, std::sin(0.3 * i + 0.2 * j)}));
  }
  const _nf_surf surface(basis, basis, net);
  std::vector<double> lines;
  for (int k = 1; k < kCells; ++k) lines.push_back(static_cast<double>(k) / kCells);

  const mhns::ScopeExit restore([threads = omp_get_max_threads()] { omp_set_num_threads(threads); });
  std::vector<std::vector<std::vector<nurbs::Weighted>>> runs;
  for (const int threads : {1, 3}) {
    SCOPED_TRACE(threads);
    omp_set_num_threads(threads);
    yx_clrall();
    yx_addbdy(1, -1, -1, &m_body);
    _YX_FACE* face = NewFace(surface, {ParameterRectangle(surface, {0, 1}, {0, 1})});
    KernelArray<_YX_FACE*> pieces;
    ASSERT_EQ(yx_BreakFace2(face, kCells - 1, lines.data(), kCells - 1, lines.data(), pieces.countOut(), pieces.out()),
              0);
    ASSERT_EQ(pieces.size(), static_cast<std::size_t>(kCells * kCells));
    std::vector<std::vector<nurbs::Weighted>> nets;
    for (_YX_FACE* piece : pieces) {
      _nf_surf* own = nullptr;
      ASSERT_EQ(yx_GetFaceSurfGeometryPtr(piece, &own), 0);
      ASSERT_EQ(own->count(nurbs::kU), 4);
      ASSERT_EQ(own->count(nurbs::kV), 4);
      nets.push_back(own->controlPoints());
    }
    runs.push_back(std::move(nets));
  }
  ASSERT_EQ(runs[0].size(), runs[1].size());
  for (std::size_t p = 0; p < runs[0].size(); ++p) {
    ASSERT_EQ(runs[0][p].size(), runs[1][p].size()) << p;
    EXPECT_TRUE(runs[0][p] == runs[1][p]) << p;
  }
}

}  // namespace
