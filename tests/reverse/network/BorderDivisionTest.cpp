#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "kernel/Tolerance.h"
#include "mh_polygon/MhPolylineTools.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "reverse/MhwReverseData.h"
#include "reverse/MhwReverseUtil.h"
#include "support/Environment.h"
#include "support/Meshes.h"
#include "support/Network.h"
#include "support/PlateNetwork.h"

using namespace mhtest;

namespace {

using BoundaryEdge = MhwReverseData::BoundaryEdge;
using RegionType = MhwReverseDataDef::RegionType;
using Pairs = std::vector<std::pair<long, bool>>;
constexpr RegionType kNotDefined = MhwReverseDataDef::RegionType_NotDefined;
constexpr RegionType kFillet = MhwReverseDataDef::RegionType_Fillet;
constexpr int kColumns = 8;

/// An 8 by 8 plate with a sharp border edge up its middle, x = 4, laid as a Border edge.
class Division : public PlateNetwork {
 protected:
  Division() : PlateNetwork(kColumns) {
    m_model.ModifyBorderEdgeArray().emplace_back();
    m_model.ModifyJudgeEdgeBorder().AttachWorkData();
    std::vector<std::pair<int, int>> line;
    for (int j = 0; j <= kColumns; ++j) {
      line.emplace_back(4, j);
      m_model.ModifyJudgeEdgeBorder().SetVertexOnBorderEdge(Vertex(4, j).index(), true);
    }
    for (int j = 0; j < kColumns; ++j) {
      const int edge = Vertex(4, j).EdgeTo(Vertex(4, j + 1)).index();
      m_model.ModifyJudgeEdgeBorder().SetBorderEdgeType(edge, MhwReverseDataDef::BorderEdgeType_Border);
    }
    m_border = Create(Through(line), BoundaryEdge::Border, {kNotDefined, kNotDefined}, {-1, -1});
  }

  std::vector<long> LiveOfType(BoundaryEdge::Type type) const {
    std::vector<long> ids;
    for (const long id : LiveEdges()) {
      if (Edge(id).GetType() == type) ids.push_back(id);
    }
    return ids;
  }

  long m_border = -1;
};

TEST_F(Division, ARimAcrossABorderEdgeMeetsItAtAVertexOfFourEdges) {
  ASSERT_EQ(m_border, 0);
  const long rim = Create(Through({{1, 4}, {2, 4}, {3, 4}, {4, 4}, {5, 4}, {6, 4}, {7, 4}}), BoundaryEdge::Rterminal,
                          {kFillet, kNotDefined}, {0, -1});
  ASSERT_GE(rim, 0);
  MhwFillet fillet;
  fillet.SetRTerminalEdgeIDPairArray(0, {{rim, true}});
  m_model.ModifyFilletArray().push_back(fillet);
  EXPECT_NETWORK_SOUND(m_model);
  const double rimLength = LengthOf(rim);
  const double borderLength = LengthOf(m_border);

  std::set<long> fillets;
  std::set<long> blends;
  ASSERT_EQ(MhwReverseUtil::DivideIntersectingBoundaryEdgesWithBorder(m_tolerances.data(), m_model,
                                                                      BoundaryEdge::Rterminal, fillets, blends),
            0);
  EXPECT_NETWORK_SOUND(m_model);
  EXPECT_EQ(fillets, std::set<long>{0});
  EXPECT_TRUE(blends.empty());
  EXPECT_TRUE(m_model.GetBoundaryEdge(static_cast<int>(rim)).IsInvalid());
  EXPECT_TRUE(m_model.GetBoundaryEdge(static_cast<int>(m_border)).IsInvalid());

  const std::vector<long> rims = LiveOfType(BoundaryEdge::Rterminal);
  const std::vector<long> borders = LiveOfType(BoundaryEdge::Border);
  ASSERT_EQ(rims.size(), 2U);
  ASSERT_EQ(borders.size(), 2U);
  EXPECT_NEAR(LengthOf(rims[0]) + LengthOf(rims[1]), rimLength, 1e-9);
  EXPECT_NEAR(LengthOf(borders[0]) + LengthOf(borders[1]), borderLength, 1e-9);
  for (const long piece : rims) {
    EXPECT_EQ(m_model.GetBoundaryEdge(static_cast<int>(piece)).GetRegionType(0), kFillet);
    EXPECT_EQ(m_model.GetBoundaryEdge(static_cast<int>(piece)).GetRegionID(0), 0);
  }
  EXPECT_EQ(m_model.GetFillet(0).GetRTerminalEdgeIDPairArray(0), (Pairs{{rims[0], true}, {rims[1], true}}));

  // All four meet at the one vertex at (4, 4), where the first rim piece ends, and stand round it in the order of
  // their directions: rim, border, rim, border.
  const long centre = m_model.GetBoundaryEdge(static_cast<int>(rims[0])).GetConnectedBoundaryVertexID(1);
  const std::list<long>& around = m_model.GetBoundaryVertex(static_cast<int>(centre)).GetAroundBoundaryEdgeIDList();
  ASSERT_EQ(around.size(), 4U);
  std::vector<double> angles;
  for (const long id : around) {
    const BoundaryEdge& edge = m_model.GetBoundaryEdge(static_cast<int>(id));
    const MhwPolyline& polyline = edge.GetPolyline();
    const bool starts = edge.GetConnectedBoundaryVertexID(0) == centre;
    EXPECT_TRUE(starts || edge.GetConnectedBoundaryVertexID(1) == centre);
    const Vec3 from = starts ? polyline.front().point() : polyline.back().point();
    const Vec3 towards = starts ? polyline[1].point() : polyline[polyline.size() - 2].point();
    EXPECT_NEAR(from[0], 4.0, 1e-12);
    EXPECT_NEAR(from[1], 4.0, 1e-12);
    angles.push_back(std::atan2(towards[1] - from[1], towards[0] - from[0]));
  }
  // Rotated to start at the smallest angle, the order is monotonic one way or the other.
  std::rotate(angles.begin(), std::min_element(angles.begin(), angles.end()), angles.end());
  const bool anticlockwise = std::is_sorted(angles.begin(), angles.end());
  std::vector<double> turned(angles.begin() + 1, angles.end());
  EXPECT_TRUE(anticlockwise || std::is_sorted(turned.rbegin(), turned.rend())) << angles[0] << angles[1];

  // The fillet's rim is walked again: its two pieces already meet round the vertex, so it stays.
  ASSERT_EQ(MhwReverseUtil::RepairBoundaryEdgeInterfereBorderAndR(m_tolerances.data(), m_model), 0);
  EXPECT_NETWORK_SOUND(m_model);
  EXPECT_EQ(m_model.GetFillet(0).GetRTerminalEdgeIDPairArray(0), (Pairs{{rims[0], true}, {rims[1], true}}));
}

TEST_F(Division, ARimThatRunsUpTheBorderIsCutWhereItReachesIt) {
  // The rim comes along y = 2, reaches the border x = 4 at y = 2.3, 0.002 beside it inside a triangle, and first
  // touches a border vertex at (4, 3); it runs up the border to (4, 5) and leaves it. It met the border at y = 2.3:
  // cut at (4, 3), its piece before would run side by side with the border's piece below for 0.7.
  MhwPolygonPoint beside;
  ASSERT_TRUE(m_model.GetNearestPointFinder().FindNearestPoint(1e-6, {3.998, 2.3, 0}, beside, nullptr));
  MhwPolyline through = Through({{1, 2}, {2, 2}, {3, 2}, {4, 3}, {4, 4}, {4, 5}, {5, 6}, {6, 6}});
  ASSERT_EQ(through.InsertAt(3, beside), 0);
  MhwPolyline laid;
  ASSERT_EQ(through.AdjustOnPolygon(m_tolerances.data(), m_mesh.container(), laid, nullptr), 0);
  const long rim = Create(laid, BoundaryEdge::Rterminal, {kFillet, kNotDefined}, {0, -1});
  ASSERT_GE(rim, 0);
  MhwFillet fillet;
  fillet.SetRTerminalEdgeIDPairArray(0, {{rim, true}});
  m_model.ModifyFilletArray().push_back(fillet);

  std::set<long> fillets;
  std::set<long> blends;
  ASSERT_EQ(MhwReverseUtil::DivideIntersectingBoundaryEdgesWithBorder(m_tolerances.data(), m_model,
                                                                      BoundaryEdge::Rterminal, fillets, blends),
            0);
  EXPECT_NETWORK_SOUND(m_model);
  // The rim's pieces off the border leave it at once: none of their sides lies along it.
  const std::vector<long> rims = LiveOfType(BoundaryEdge::Rterminal);
  ASSERT_EQ(rims.size(), 2U);
  constexpr double kNear = 0.01;
  for (const long piece : rims) {
    const MhwPolyline& polyline = Edge(piece).GetPolyline();
    for (std::size_t k = 1; k < polyline.size(); ++k) {
      const bool along = std::abs(polyline[k - 1].point().x - 4) < kNear && std::abs(polyline[k].point().x - 4) < kNear;
      EXPECT_FALSE(along) << "piece " << piece << ", side " << k << " at y = " << polyline[k].point().y;
    }
  }
  // The border is divided where the rim reaches and leaves it, and its middle piece takes the rim's place.
  std::vector<double> cuts;
  for (const long piece : LiveOfType(BoundaryEdge::Border)) {
    const MhwPolyline& polyline = Edge(piece).GetPolyline();
    for (const MhwPolygonPoint* end : {&polyline.front(), &polyline.back()}) {
      if (end->point().y > 0 && end->point().y < kColumns) cuts.push_back(end->point().y);
    }
  }
  std::ranges::sort(cuts);
  ASSERT_EQ(cuts.size(), 4U);
  EXPECT_NEAR(cuts[0], 2.3, 1e-9);
  EXPECT_NEAR(cuts[3], 5.0, 1e-9);
  const Pairs chain = m_model.GetFillet(0).GetRTerminalEdgeIDPairArray(0);
  ASSERT_EQ(chain.size(), 3U);
  EXPECT_EQ(Edge(chain[1].first).GetType(), BoundaryEdge::Border);
  EXPECT_NEAR(LengthOf(chain[1].first), 2.7, 1e-6);
}

TEST_F(Division, AnEdgeAwayFromTheBorderIsLeftAlone) {
  const long rim = Create(Through({{1, 4}, {2, 4}, {3, 4}}), BoundaryEdge::Rterminal, {kFillet, kNotDefined}, {0, -1});
  std::set<long> fillets;
  std::set<long> blends;
  const std::size_t edges = m_model.GetBoundaryEdgeArray().size();
  ASSERT_EQ(MhwReverseUtil::DivideIntersectingBoundaryEdgesWithBorder(m_tolerances.data(), m_model,
                                                                      BoundaryEdge::Rterminal, fillets, blends),
            0);
  EXPECT_NETWORK_SOUND(m_model);
  EXPECT_EQ(m_model.GetBoundaryEdgeArray().size(), edges);
  EXPECT_FALSE(m_model.GetBoundaryEdge(static_cast<int>(rim)).IsInvalid());
  EXPECT_TRUE(fillets.empty());
}

TEST_F(Division, SidesThatNameRegionsTheModelDoesNotHoldAreDividedButNotWalked) {
  // A rim beside fillet 5 and a cross curve beside vertex blend 7 cross the border edge; the model holds neither.
  const RegionType blendSide[2] = {MhwReverseDataDef::RegionType_VertexBlend, kNotDefined};
  const long rim = Create(Through({{2, 2}, {3, 2}, {4, 2}, {5, 2}, {6, 2}}), BoundaryEdge::Rterminal,
                          {kFillet, kNotDefined}, {5, -1});
  const long spring =
      Create(Through({{2, 6}, {3, 6}, {4, 6}, {5, 6}, {6, 6}}), BoundaryEdge::Spring, blendSide, {7, -1});
  ASSERT_GE(rim, 0);
  ASSERT_GE(spring, 0);

  ASSERT_EQ(MhwReverseUtil::RepairBoundaryEdgeInterfereBorderAndR(m_tolerances.data(), m_model), 0);
  ASSERT_EQ(MhwReverseUtil::RepairBoundaryEdgeInterfereBorderAndSpring(m_tolerances.data(), m_model), 0);
  EXPECT_NETWORK_SOUND(m_model);
  EXPECT_TRUE(Edge(rim).IsInvalid());
  EXPECT_TRUE(Edge(spring).IsInvalid());
  EXPECT_EQ(LiveOfType(BoundaryEdge::Rterminal).size(), 2U);
  EXPECT_EQ(LiveOfType(BoundaryEdge::Spring).size(), 2U);
  EXPECT_EQ(LiveOfType(BoundaryEdge::Border).size(), 3U);
  EXPECT_TRUE(m_model.GetFilletArray().empty());
  EXPECT_TRUE(m_model.GetVertexBlendMap().empty());
}

TEST_F(Division, AWalkRoundAClosedEdgeOfNoLengthEnds) {
  const long first = Create(Through({{1, 1}, {2, 1}}), BoundaryEdge::Rterminal, {kFillet, kNotDefined}, {0, -1});
  const long corner = m_model.GetBoundaryEdge(static_cast<int>(first)).GetConnectedBoundaryVertexID(1);
  const long second =
      Create(Through({{2, 1}, {2, 2}}), BoundaryEdge::Rterminal, {kFillet, kNotDefined}, {0, -1}, corner, -1);
  // A closed edge of no length at the corner, standing twice in its list, is its own next edge.
  const long loop = m_model.CreateBoundaryEdge(BoundaryEdge::Spring);
  m_model.ModifyBoundaryEdge(static_cast<int>(loop)).SetConnectedBoundaryVertexID(0, corner, m_model);
  m_model.ModifyBoundaryEdge(static_cast<int>(loop)).SetConnectedBoundaryVertexID(1, corner, m_model);
  std::list<long>& around = m_model.ModifyBoundaryVertex(static_cast<int>(corner)).ModifyAroundBoundaryEdgeIDList();
  around = {first, loop, loop, second};
  EXPECT_NETWORK_SOUND(m_model);

  const Pairs rim = {{first, true}, {second, true}};
  bool changed = true;
  Pairs walked;
  ASSERT_EQ(MhwReverseUtil::TraverseInsideBEArray(m_model, rim, 0, &changed, walked), 0);
  EXPECT_FALSE(changed);
  EXPECT_EQ(walked, rim);

  // An edge without a vertex at its end gives no way on: the walk stops there and reports no change.
  const long bare = m_model.CreateBoundaryEdge(BoundaryEdge::Rterminal);
  walked.clear();
  changed = true;
  ASSERT_EQ(MhwReverseUtil::TraverseInsideBEArray(m_model, {{bare, true}, {second, true}}, 0, &changed, walked), 0);
  EXPECT_FALSE(changed);
  EXPECT_EQ(walked, (Pairs{{bare, true}}));

  // Turning the other way the next edge is already the array's.
  walked.clear();
  around = {second, first, loop, loop};
  ASSERT_EQ(MhwReverseUtil::TraverseInsideBEArray(m_model, rim, 0, &changed, walked), 0);
  EXPECT_FALSE(changed);
  EXPECT_EQ(walked, rim);
}

TEST_F(Division, AWalkReplacesADetourByTheEdgesRoundTheRegion) {
  // A rim from (1, 1) over (3, 1) and (3, 3) to (5, 3), and a shortcut from (3, 1) to (5, 3) on the fillet side.
  const long a = Create(Through({{1, 1}, {2, 1}, {3, 1}}), BoundaryEdge::Rterminal, {kFillet, kNotDefined}, {0, -1});
  const long turn = m_model.GetBoundaryEdge(static_cast<int>(a)).GetConnectedBoundaryVertexID(1);
  const long b = Create(Through({{3, 1}, {3, 2}, {3, 3}}), BoundaryEdge::Border, {kFillet, kNotDefined}, {0, -1}, turn);
  const long top = m_model.GetBoundaryEdge(static_cast<int>(b)).GetConnectedBoundaryVertexID(1);
  const long c =
      Create(Through({{3, 3}, {4, 3}, {5, 3}}), BoundaryEdge::Rterminal, {kFillet, kNotDefined}, {0, -1}, top);
  const long far = m_model.GetBoundaryEdge(static_cast<int>(c)).GetConnectedBoundaryVertexID(1);
  const long shortcut = Create(Through({{3, 1}, {4, 1}, {5, 2}, {5, 3}}), BoundaryEdge::Spring,
                               {kNotDefined, kNotDefined}, {-1, -1}, turn, far);
  // Round the turn the next edge after a is the shortcut.
  m_model.ModifyBoundaryVertex(static_cast<int>(turn)).ModifyAroundBoundaryEdgeIDList() = {a, shortcut, b};
  MhwFillet fillet;
  fillet.SetRTerminalEdgeIDPairArray(0, {{a, true}, {b, true}, {c, true}});
  m_model.ModifyFilletArray().push_back(fillet);
  EXPECT_NETWORK_SOUND(m_model);

  bool changed = false;
  Pairs walked;
  const Pairs rim = m_model.GetFillet(0).GetRTerminalEdgeIDPairArray(0);
  ASSERT_EQ(MhwReverseUtil::TraverseInsideBEArray(m_model, rim, 0, &changed, walked), 0);
  EXPECT_TRUE(changed);
  EXPECT_EQ(walked, (Pairs{{a, true}, {shortcut, true}}));
}

}  // namespace

namespace {

TEST_F(Division, CrossingsAreRecordedAsTheyAreAndCornersWithoutCrossingsStay) {
  const long rim = Create(Through({{2, 2}, {3, 2}, {4, 2}, {5, 2}, {6, 2}}), BoundaryEdge::Rterminal,
                          {kFillet, kNotDefined}, {0, -1});
  const long corner = m_model.GetBoundaryEdge(static_cast<int>(rim)).GetConnectedBoundaryVertexID(0);
  const long other =
      Create(Through({{2, 2}, {2, 3}, {2, 4}}), BoundaryEdge::Rterminal, {kNotDefined, kFillet}, {-1, 0}, corner);
  EXPECT_NETWORK_SOUND(m_model);
  {
    const CapturedLog log;
    ASSERT_EQ(MhwReverseUtil::ValidateInterferenceFlag(m_tolerances.data(), m_mesh.container(), m_model), 0);
    EXPECT_TRUE(log.Contains("ValidateInterferenceFlag ok!"));
    EXPECT_FALSE(log.Contains("error type"));
  }
  // Recorded as interfering although the two only meet at their shared vertex: logged and left alone.
  m_model.ModifyBoundaryEdge(static_cast<int>(rim)).AddInterferenceBoundaryEdge(other);
  m_model.ModifyBoundaryEdge(static_cast<int>(other)).AddInterferenceBoundaryEdge(rim);
  m_model.ModifyBoundaryEdge(static_cast<int>(other)).SetInterference(true);
  const MhwPolyline before = m_model.GetBoundaryEdge(static_cast<int>(other)).GetPolyline();
  {
    const CapturedLog log;
    ASSERT_EQ(MhwReverseUtil::RepairBoundaryEdgeInterfereAtFilletCorner(m_tolerances.data(), m_model), 0);
    EXPECT_NETWORK_SOUND(m_model);
    EXPECT_TRUE(log.Contains("invalid input"));
    EXPECT_EQ(m_model.GetBoundaryEdge(static_cast<int>(other)).GetPolyline().size(), before.size());
    ASSERT_EQ(MhwReverseUtil::ValidateInterferenceFlag(m_tolerances.data(), m_mesh.container(), m_model), 0);
    EXPECT_TRUE(log.Contains("ValidateInterferenceFlag error type 5"));
  }
  // Without a loop of its own no polyline is touched.
  const std::size_t points = m_model.GetBoundaryEdge(static_cast<int>(rim)).GetPolyline().size();
  ASSERT_EQ(MhwReverseUtil::RepairBoundaryEdgeSelfInterference(m_tolerances.data(), m_mesh.container(), m_model), 0);
  EXPECT_NETWORK_SOUND(m_model);
  EXPECT_EQ(m_model.GetBoundaryEdge(static_cast<int>(rim)).GetPolyline().size(), points);
}

/// A 12 by 12 plate without border edges.
class Corner : public PlateNetwork {
 protected:
  Corner() : PlateNetwork(12) {}

  /// Through the points, joined over the mesh.
  MhwPolyline Over(const std::vector<std::pair<int, int>>& points) {
    MhwPolyline adjusted;
    EXPECT_EQ(Through(points).AdjustOnPolygon(m_tolerances.data(), m_mesh.container(), adjusted, nullptr), 0);
    return adjusted;
  }

  std::vector<MhwPolygonPoint> CrossingsOf(long first, long second) {
    std::vector<MhwPolygonPoint> points;
    std::vector<unsigned long long> indices[2];
    std::vector<bool> onSegment[2];
    EXPECT_EQ(mhns::g_CheckPolylinesInterference(m_tolerances.data(), m_mesh.container(),
                                                 m_model.GetBoundaryEdge(static_cast<int>(first)).GetPolyline(),
                                                 m_model.GetBoundaryEdge(static_cast<int>(second)).GetPolyline(),
                                                 points, indices, onSegment),
              0);
    return points;
  }
};

TEST_F(Corner, TwoEdgesThatCrossNearTheirSharedVertexAreLaidStraightFromItToPastTheCrossing) {
  // Both leave (2, 2): one rises to (4, 3) and runs on along y = 3; the other runs along y = 2 to (4, 2) and then
  // climbs across the first at (4.5, 3) to (5, 4) and on up x = 5.
  const long along = Create(Over({{2, 2}, {4, 3}, {8, 3}}), BoundaryEdge::Rterminal, {kFillet, kNotDefined}, {0, -1});
  ASSERT_GE(along, 0);
  const long shared = m_model.GetBoundaryEdge(static_cast<int>(along)).GetConnectedBoundaryVertexID(0);
  const long up =
      Create(Over({{2, 2}, {4, 2}, {5, 4}, {5, 8}}), BoundaryEdge::Rterminal, {kNotDefined, kFillet}, {-1, 0}, shared);
  ASSERT_GE(up, 0);
  EXPECT_NETWORK_SOUND(m_model);
  ASSERT_EQ(m_model.GetBoundaryEdge(static_cast<int>(along)).GetInterferenceBoundaryEdge(), std::set<long>{up});
  ASSERT_EQ(CrossingsOf(along, up).size(), 1U);
  const MhwPolyline before[2] = {m_model.GetBoundaryEdge(static_cast<int>(along)).GetPolyline(),
                                 m_model.GetBoundaryEdge(static_cast<int>(up)).GetPolyline()};

  ASSERT_EQ(MhwReverseUtil::RepairBoundaryEdgeInterfereAtFilletCorner(m_tolerances.data(), m_model), 0);
  EXPECT_NETWORK_SOUND(m_model);
  EXPECT_TRUE(CrossingsOf(along, up).empty());
  // The edge laid again last finds no crossing and drops its flag; the first keeps its flag, as an edge does whose
  // partner's polyline was set anew, but lists nothing.
  EXPECT_TRUE(m_model.GetBoundaryEdge(static_cast<int>(along)).GetInterferenceBoundaryEdge().empty());
  EXPECT_FALSE(m_model.GetBoundaryEdge(static_cast<int>(up)).IsInterfere());

  // Each still leaves the shared vertex and keeps its far part; its first stretch now runs straight from (2, 2) to a
  // point that it passed through beyond the crossing, (5, 3) on the first edge.
  const Vec3 start{2, 2, 0};
  const long ids[2] = {along, up};
  for (int j = 0; j < 2; ++j) {
    SCOPED_TRACE(j);
    const MhwPolyline& after = m_model.GetBoundaryEdge(static_cast<int>(ids[j])).GetPolyline();
    EXPECT_EQ(m_model.GetBoundaryEdge(static_cast<int>(ids[j])).GetConnectedBoundaryVertexID(0), shared);
    ASSERT_GE(after.size(), 3U);
    EXPECT_LT(Distance(after[0].point(), start), 1e-9);
    EXPECT_LT(Distance(after[after.size() - 1].point(), before[j][before[j].size() - 1].point()), 1e-9);
    // The cut is the first point of the old polyline met again; up to it the new polyline is straight.
    std::size_t cut = 1;
    const auto isOld = [&](const Vec3& point) {
      for (std::size_t k = 1; k < before[j].size(); ++k) {
        if (Distance(before[j][k].point(), point) < 1e-9) return true;
      }
      return false;
    };
    while (cut < after.size() && !isOld(after[cut].point())) ++cut;
    ASSERT_LT(cut, after.size());
    const Vec3 direction = Normalized(after[cut].point() - start);
    for (std::size_t k = 1; k < cut; ++k) {
      EXPECT_LT(Length(Cross(after[k].point() - start, direction)), 1e-6) << "point " << k;
    }
    double length[2] = {0.0, 0.0};
    before[j].CalcLength(length[0]);
    after.CalcLength(length[1]);
    EXPECT_LE(length[1], length[0] + 1e-9);
  }
  EXPECT_LT(Distance(m_model.GetBoundaryEdge(static_cast<int>(along)).GetPolyline()[0].point(), start), 1e-9);
  bool passesCut = false;
  for (const MhwPolygonPoint& point : m_model.GetBoundaryEdge(static_cast<int>(along)).GetPolyline()) {
    passesCut = passesCut || Distance(point.point(), Vec3{5, 3, 0}) < 1e-9;
  }
  EXPECT_TRUE(passesCut);
}

}  // namespace

namespace {

TEST_F(Division, APlanThatCrossesABorderEdgeTwiceIsRoutedAlongIt) {
  // The front of fillet 0 is planned from (3, 2) over (5, 2) and (5, 4) back to (3, 4), across the border edge twice.
  const MhwPolyline planned = Through({{3, 2}, {4, 2}, {5, 2}, {5, 3}, {5, 4}, {4, 4}, {3, 4}});
  const long target = Create(planned, BoundaryEdge::Fterminal, {kFillet, kNotDefined}, {0, -1});
  ASSERT_GE(target, 0);
  const long start = m_model.GetBoundaryEdge(static_cast<int>(target)).GetConnectedBoundaryVertexID(0);
  const long end = m_model.GetBoundaryEdge(static_cast<int>(target)).GetConnectedBoundaryVertexID(1);
  EXPECT_NETWORK_SOUND(m_model);

  std::vector<long> path;
  ASSERT_EQ(MhwReverseUtil::RepairInterference(m_tolerances.data(), m_mesh.container(), m_model, kFillet, 0, target,
                                               planned, {m_border}, path),
            0);
  EXPECT_NETWORK_SOUND(m_model);
  EXPECT_TRUE(m_model.GetBoundaryEdge(static_cast<int>(target)).IsInvalid());
  EXPECT_TRUE(m_model.GetBoundaryEdge(static_cast<int>(m_border)).IsInvalid());
  ASSERT_EQ(path.size(), 3U);
  const BoundaryEdge& into = m_model.GetBoundaryEdge(static_cast<int>(path[0]));
  const BoundaryEdge& along = m_model.GetBoundaryEdge(static_cast<int>(path[1]));
  const BoundaryEdge& back = m_model.GetBoundaryEdge(static_cast<int>(path[2]));
  EXPECT_EQ(into.GetType(), BoundaryEdge::Fterminal);
  EXPECT_EQ(along.GetType(), BoundaryEdge::Border);
  EXPECT_EQ(back.GetType(), BoundaryEdge::Fterminal);
  EXPECT_EQ(into.GetConnectedBoundaryVertexID(0), start);
  EXPECT_EQ(back.GetConnectedBoundaryVertexID(1), end);
  EXPECT_EQ(into.GetConnectedBoundaryVertexID(1), along.GetConnectedBoundaryVertexID(0));
  EXPECT_EQ(along.GetConnectedBoundaryVertexID(1), back.GetConnectedBoundaryVertexID(0));
  EXPECT_NEAR(LengthOf(path[0]) + LengthOf(path[1]) + LengthOf(path[2]), 4.0, 1e-9);
  for (const long edge : path) {
    EXPECT_EQ(m_model.GetBoundaryEdge(static_cast<int>(edge)).GetRegionType(0), kFillet);
    EXPECT_EQ(m_model.GetBoundaryEdge(static_cast<int>(edge)).GetRegionID(0), 0);
  }
  // The border edge's outer pieces stay out of the route with what they had.
  const std::vector<long> borders = LiveOfType(BoundaryEdge::Border);
  ASSERT_EQ(borders.size(), 3U);
  double outside = 0.0;
  for (const long piece : borders) {
    if (piece == path[1]) continue;
    EXPECT_EQ(m_model.GetBoundaryEdge(static_cast<int>(piece)).GetRegionType(0), kNotDefined);
    outside += LengthOf(piece);
  }
  EXPECT_NEAR(outside, 6.0, 1e-9);

  // A plan that meets nothing twice is refused with the model as it was.
  const long lone = Create(Through({{6, 6}, {7, 6}}), BoundaryEdge::Fterminal, {kFillet, kNotDefined}, {0, -1});
  path.clear();
  const CapturedLog log;
  EXPECT_EQ(MhwReverseUtil::RepairInterference(m_tolerances.data(), m_mesh.container(), m_model, kFillet, 0, lone,
                                               m_model.GetBoundaryEdge(static_cast<int>(lone)).GetPolyline(),
                                               {borders[0]}, path),
            1);
  EXPECT_TRUE(log.Contains("invalid intersection"));
  EXPECT_FALSE(m_model.GetBoundaryEdge(static_cast<int>(lone)).IsInvalid());
  EXPECT_EQ(MhwReverseUtil::RepairInterference(m_tolerances.data(), m_mesh.container(), m_model,
                                               MhwReverseDataDef::RegionType_VertexBlend, 0, lone,
                                               m_model.GetBoundaryEdge(static_cast<int>(lone)).GetPolyline(), {}, path),
            1);
  EXPECT_TRUE(log.Contains("invalid input"));
}

}  // namespace
