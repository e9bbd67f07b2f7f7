#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <stdexcept>

#include "kernel/Brep.h"
#include "nurbs/Analytic.h"
#include "nurbs/CurveCalls.h"
#include "reverse/RvCreateFillet.h"
#include "support/Breps.h"
#include "support/Environment.h"
#include "support/Near.h"

using namespace mhtest;

namespace {

constexpr double kRadius = 5.0;
constexpr double kLength = 50.0;
const double kTolerances[3] = {1e-5, 1e-12, 0.005};

/// Hands out copies of one surface, and asks for a refit when told to.
class FixedSurfaceCreator : public RvCreateFillet::FilletSurfaceCreator {
 public:
  explicit FixedSurfaceCreator(const _nf_surf& surface, bool fit = false) : m_surface(surface), m_fit(fit) {}
  int calls = 0;

 protected:
  _nf_surf* OnCreateNbf() override {
    ++calls;
    m_bFitSurfaceToEdges = m_fit;
    return new _nf_surf(m_surface);
  }

 private:
  _nf_surf m_surface;
  bool m_fit;
};

/// Throws after asking for a refit, which the next call must forget.
class ThrowingCreator : public RvCreateFillet::FilletSurfaceCreator {
 protected:
  _nf_surf* OnCreateNbf() override {
    m_bFitSurfaceToEdges = true;
    throw std::runtime_error("no surface here");
  }
};

class NullSurfaceCreator : public RvCreateFillet::FilletSurfaceCreator {
 protected:
  _nf_surf* OnCreateNbf() override { return nullptr; }
};

/// The quarter cylinder of radius 5 about y through (0, 0, -5), from the top plane z = 0 to the side plane x = 5.
_nf_surf TrueFillet() {
  return nurbs::ToSurface({nurbs::kCylinder,
                           {0, 0, -kRadius},
                           {0, 0, 1},
                           {1, 0, 0},
                           {0, 1, 0},
                           kRadius,
                           {0, std::numbers::pi / 2},
                           {0, kLength}});
}

double DistanceFromAxis(const Vec3& point) { return std::hypot(point.x, point.z + kRadius); }

/// Two planar faces at right angles with a gap for a fillet of radius 5 along y: the top (z = 0, x <= 0) and the side
/// (x = 5, z <= -5). The fillet's sides are their edges along the gap, its ends chords across it.
class FilletGap : public BrepTest {
 protected:
  FilletGap() {
    _YX_VERTEX* a0 = NewVertex({0, 0, 0});
    _YX_VERTEX* a1 = NewVertex({0, kLength, 0});
    _YX_VERTEX* b0 = NewVertex({kRadius, 0, -kRadius});
    _YX_VERTEX* b1 = NewVertex({kRadius, kLength, -kRadius});
    m_side[0] = NewLine(a0, a1);
    m_side[1] = NewLine(b0, b1);
    m_end[0] = NewLine(a0, b0);
    m_end[1] = NewLine(a1, b1);

    _YX_VERTEX* t0 = NewVertex({-20, 0, 0});
    _YX_VERTEX* t1 = NewVertex({-20, kLength, 0});
    m_top = NewFace(PlaneThrough({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 100),
                    {{{m_side[0]}, {NewLine(a1, t1)}, {NewLine(t1, t0)}, {NewLine(t0, a0)}}});
    _YX_VERTEX* s0 = NewVertex({kRadius, 0, -25});
    _YX_VERTEX* s1 = NewVertex({kRadius, kLength, -25});
    m_wall = NewFace(PlaneThrough({kRadius, 0, 0}, {0, 1, 0}, {0, 0, 1}, 100),
                     {{{m_side[1], YX_DIR_AGAINST}, {NewLine(b0, s0)}, {NewLine(s0, s1)}, {NewLine(s1, b1)}}});

    for (int i = 0; i < 2; ++i) {
      m_rim[i].zZarEdgeSequence.AddEdge(ZarEdgeDir(m_side[i], YX_DIR_FORWARD));
      m_rim[i].veBoundaryEdgeType = {RvCreateFillet::BoundaryEdgeType_Network};
      m_front[i].zZarEdgeSequence.AddEdge(ZarEdgeDir(m_end[i], YX_DIR_FORWARD));
      m_front[i].veBoundaryEdgeType = {RvCreateFillet::BoundaryEdgeType_Network};
      m_front[i].veNeighborRegionType = {MhwReverseData::RegionType_BaseRegion};
      m_front[i].vbIsFreeEdge = {false};
    }
  }

  bool Build(RvCreateFillet::FilletSurfaceCreator& creator, _YX_BODY* body = nullptr) {
    m_faces = {reinterpret_cast<_YX_FACE*>(this)};
    m_failed = 7;
    return RvCreateFillet::CreateZarFilletFace(kTolerances, false, 3, creator, m_rim, m_front, body, &m_faces,
                                               &m_failed);
  }

  /// Within the tolerance of projections: the largest distance of points along the edge's curve from the true fillet's
  /// radius.
  static double LargestRadiusError(_YX_EDGE* edge) {
    const _nw_curv* curve = nullptr;
    EXPECT_EQ(yx_GetEdgeGeometryPtr(edge, const_cast<_nw_curv**>(&curve)), 0);
    double largest = 0;
    for (int i = 0; i <= 20; ++i)
      largest = std::max(largest, std::abs(DistanceFromAxis(curve->PointAt(i / 20.0)) - kRadius));
    return largest;
  }

  _YX_EDGE* m_side[2] = {};
  _YX_EDGE* m_end[2] = {};
  _YX_FACE* m_top = nullptr;
  _YX_FACE* m_wall = nullptr;
  RvCreateFillet::RTermBoundaryInfo m_rim[2];
  RvCreateFillet::FTermBoundaryInfo m_front[2];
  std::vector<_YX_FACE*> m_faces;
  std::uint64_t m_failed = 0;
};

/// The directions of the uses of an edge, one per face that has it.
std::vector<long> UseDirections(_YX_EDGE* edge) {
  std::vector<long> directions;
  for (_YX_UVC* use : List(yx_GetEdgeAllUvc, edge)) directions.push_back(Get(yx_GetUvcDirectionFlag, use));
  return directions;
}

TEST_F(FilletGap, TheFaceClosesItsLoopOverTheSidesAndLaysItsEndsOnTheSurface) {
  FixedSurfaceCreator creator(TrueFillet());
  ASSERT_TRUE(Build(creator));
  ASSERT_EQ(m_faces.size(), 1U);
  EXPECT_EQ(m_failed, 0U);
  _YX_FACE* face = m_faces[0];

  const std::vector<_YX_LOOP*> loops = List(yx_GetFaceAllLoop, face);
  ASSERT_EQ(loops.size(), 1U);
  EXPECT_TRUE(IsClosedChain(loops[0]));
  EXPECT_EQ(List(yx_GetLoopAllUVc, loops[0]).size(), 4U);

  // Each side now has the plane and the fillet, which run along it in opposite directions.
  for (_YX_EDGE* side : m_side) {
    EXPECT_EQ(List(yx_GetEdgeAllFace, side).size(), 2U);
    const std::vector<long> directions = UseDirections(side);
    ASSERT_EQ(directions.size(), 2U);
    EXPECT_EQ(directions[0], -directions[1]);
  }

  // The chords across the ends were projected onto the cylinder and still meet the corners.
  for (int end = 0; end < 2; ++end) {
    EXPECT_LT(LargestRadiusError(m_end[end]), kTolerances[2]);
    const _nw_curv* curve = nullptr;
    ASSERT_EQ(yx_GetEdgeGeometryPtr(m_end[end], const_cast<_nw_curv**>(&curve)), 0);
    EXPECT_TRUE(IsNear(curve->start(), {0, end * kLength, 0}));
    EXPECT_TRUE(IsNear(curve->end(), {kRadius, end * kLength, -kRadius}));
  }
  _YX_BODY* current = nullptr;
  yx_GetCurrentBody(&current);
  EXPECT_EQ(current, m_body);
}

TEST_F(FilletGap, AnEndOnAnOpenBorderBecomesTheImageOfAStraightParameterSegment) {
  m_front[1].vbIsFreeEdge = {true};
  FixedSurfaceCreator creator(TrueFillet());
  ASSERT_TRUE(Build(creator));
  // On the cylinder, a straight segment across the parameters at one end is the end's arc itself.
  EXPECT_LT(LargestRadiusError(m_end[1]), kTolerances[2]);
  const _nw_curv* curve = nullptr;
  ASSERT_EQ(yx_GetEdgeGeometryPtr(m_end[1], const_cast<_nw_curv**>(&curve)), 0);
  for (int i = 0; i <= 10; ++i) EXPECT_NEAR(curve->PointAt(i / 10.0).y, kLength, 1e-6);
}

TEST_F(FilletGap, TheGivenBodyReceivesTheFaceAndTheCurrentOneIsRestored) {
  _YX_BODY* other = nullptr;
  ASSERT_EQ(yx_addbdy(0, 0, 0, &other), 0);
  FixedSurfaceCreator creator(TrueFillet());
  ASSERT_TRUE(Build(creator, m_body));
  _YX_BODY* current = nullptr;
  yx_GetCurrentBody(&current);
  EXPECT_EQ(current, other);
  EXPECT_EQ(AllBelow(other, YX_ALL_FACE).size(), 0U);
  EXPECT_EQ(AllBelow(m_body, YX_ALL_FACE).size(), 3U);
  yx_SetCurrentBody(m_body);
}

TEST_F(FilletGap, AnEndThatAFaceUsesKeepsItsShapeAndTheSurfaceIsRefitted) {
  // A face on the far side of terminal 0 already holds its chord.
  NewFace(PlaneThrough({0, 0, 0}, {1, 0, 0}, {0, 0, 1}, 100),
          {{{m_end[0], YX_DIR_AGAINST}, {NewLine(NewVertex({0, 0, 0}), NewVertex({kRadius, 0, -kRadius}))}}});
  CapturedLog log;
  FixedSurfaceCreator creator(TrueFillet());
  ASSERT_TRUE(Build(creator));
  EXPECT_TRUE(log.Contains("Fit a fillet surface to edges."));
  const _nw_curv* curve = nullptr;
  ASSERT_EQ(yx_GetEdgeGeometryPtr(m_end[0], const_cast<_nw_curv**>(&curve)), 0);
  EXPECT_NEAR(curve->PointAt(0.5).x, kRadius / 2, 1e-9);
  EXPECT_NEAR(curve->PointAt(0.5).z, -kRadius / 2, 1e-9);
}

TEST_F(FilletGap, NothingIsMadeWithoutSidesOrWithoutASurface) {
  const std::size_t facesBefore = AllBelow(m_body, YX_ALL_FACE).size();
  {
    CapturedLog log;
    RvCreateFillet::RTermBoundaryInfo empty[2];
    FixedSurfaceCreator creator(TrueFillet());
    EXPECT_FALSE(RvCreateFillet::CreateZarFilletFace(kTolerances, false, 3, creator, empty, m_front, nullptr, &m_faces,
                                                     &m_failed));
    EXPECT_EQ(creator.calls, 0);
    const std::vector<std::string> lines = log.lines();
    const auto first =
        std::ranges::find_if(lines, [](const std::string& l) { return l.find("R-terminal [0]") != l.npos; });
    const auto second =
        std::ranges::find_if(lines, [](const std::string& l) { return l.find("R-terminal [1]") != l.npos; });
    EXPECT_TRUE(first != lines.end() && second != lines.end() && first < second);
    EXPECT_TRUE(log.Contains("FilletID=3  Degenerated R-terminal [0]"));
  }
  NullSurfaceCreator none;
  EXPECT_FALSE(Build(none));
  EXPECT_EQ(m_faces, std::vector<_YX_FACE*>{reinterpret_cast<_YX_FACE*>(this)});
  EXPECT_EQ(m_failed, 7U);
  EXPECT_EQ(AllBelow(m_body, YX_ALL_FACE).size(), facesBefore);
}

TEST_F(FilletGap, AFaceThatTheKernelWouldNotFinishIsDeletedAgain) {
  const std::size_t facesBefore = AllBelow(m_body, YX_ALL_FACE).size();
  // An edge that is deleted under the record cannot be used in the loop.
  ASSERT_EQ(yx_dlegal(m_end[1]), 0);
  FixedSurfaceCreator creator(TrueFillet());
  EXPECT_FALSE(Build(creator));
  EXPECT_EQ(AllBelow(m_body, YX_ALL_FACE).size(), facesBefore);
  EXPECT_EQ(List(yx_GetEdgeAllFace, m_side[0]).size(), 1U);
}

TEST_F(FilletGap, ABrokenRecordIsReportedAsAFailure) {
  m_front[0].vbIsFreeEdge.clear();
  FixedSurfaceCreator creator(TrueFillet());
  CapturedLog log;
  EXPECT_FALSE(Build(creator));
  EXPECT_TRUE(log.Contains("Verification failed: !zInfo.vbIsFreeEdge.size() == nEdge"));
}

TEST(FilletSurfaceCreator, AThrowReportsOnceAndGivesNoSurface) {
  ThrowingCreator throwing;
  CapturedLog log;
  EXPECT_EQ(throwing.CreateNbf(), nullptr);
  ASSERT_EQ(log.lines().size(), 1U);
  EXPECT_TRUE(log.Contains("no surface here"));

  FixedSurfaceCreator fitting(TrueFillet(), true);
  delete fitting.CreateNbf();
  EXPECT_TRUE(fitting.IsRequireHealNbf());
  FixedSurfaceCreator plain(TrueFillet(), false);
  plain = FixedSurfaceCreator(TrueFillet(), false);
  delete plain.CreateNbf();
  EXPECT_FALSE(plain.IsRequireHealNbf());
}

}  // namespace
