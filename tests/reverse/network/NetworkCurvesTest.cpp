#include <gtest/gtest.h>

#include <array>
#include <set>
#include <vector>

#include "foundation/TbmTriangleSet.h"
#include "kernel/Queries.h"
#include "kernel/Tolerance.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/MhwNearestPointFinder.h"
#include "nurbs/Curve.h"
#include "nurbs/CurveCalls.h"
#include "reverse/MhwReverseData.h"
#include "reverse/MhwReverseUtil.h"
#include "support/Breps.h"
#include "support/Meshes.h"
#include "support/Near.h"
#include "support/Network.h"
#include "support/PlateNetwork.h"
#include "vector/hx.h"

using namespace mhtest;
using BoundaryEdge = MhwReverseData::BoundaryEdge;

namespace {

constexpr double kDegrees = 57.29577951308232;

/// A 4 by 4 plate of unit cells.
class NetworkCurves : public PlateNetwork {
 protected:
  NetworkCurves() : PlateNetwork(4) {}

  /// A boundary edge carried by the given kernel edges, without polyline or vertices.
  long Carrying(const std::vector<ZarEdgeDir>& edges) {
    const long id = m_model.CreateBoundaryEdge(BoundaryEdge::Rterminal);
    m_model.ModifyBoundaryEdge(static_cast<int>(id)).SetZarEdgeArray(edges);
    return id;
  }
};

const _nw_curv* CurveOf(const _YX_EDGE* edge) { return Get(yx_GetEdgeGeometryPtr, edge); }

/// The angle between the direction of travel at the joint's two sides, in degrees.
double TurnAt(const double* tolerances, const ZarEdgeDir& arriving, const ZarEdgeDir& leaving) {
  Vec3 start, end, startDerivative, endDerivative;
  EXPECT_EQ(gm_GetNbcTerminals(tolerances, CurveOf(arriving.GetEdge()), 1, start, end, startDerivative, endDerivative),
            0);
  const Vec3 in = arriving.m_dir == YX_DIR_FORWARD ? endDerivative : -startDerivative;
  EXPECT_EQ(gm_GetNbcTerminals(tolerances, CurveOf(leaving.GetEdge()), 1, start, end, startDerivative, endDerivative),
            0);
  const Vec3 out = leaving.m_dir == YX_DIR_FORWARD ? startDerivative : -endDerivative;
  return hxVecAng(tolerances[1], in, out) * kDegrees;
}

// ---- Continuity at joints ----

TEST_F(NetworkCurves, GentleJointsBecomeSmoothAndCornersStay) {
  _YX_VERTEX* a = NewVertex({0, 0, 0});
  _YX_VERTEX* b = NewVertex({5, 0, 0});
  _YX_VERTEX* c = NewVertex({10, 1, 0});
  _YX_VERTEX* d = NewVertex({10, 6, 0});
  _YX_EDGE* first = NewLine(a, b);
  // The second runs backwards from its joint, the third turns by 90 degrees after it.
  _YX_EDGE* second = NewLine(c, b);
  _YX_EDGE* third = NewLine(c, d);
  const ZarEdgeDir joint1[2] = {{first, YX_DIR_FORWARD}, {second, YX_DIR_AGAINST}};
  const ZarEdgeDir joint2[2] = {{second, YX_DIR_AGAINST}, {third, YX_DIR_FORWARD}};
  Carrying({joint1[0], joint1[1], joint2[1]});
  ASSERT_NEAR(TurnAt(m_tolerances.data(), joint1[0], joint1[1]), 11.3, 0.1);
  const double corner = TurnAt(m_tolerances.data(), joint2[0], joint2[1]);

  ASSERT_EQ(MhwReverseUtil::MaintainNbcBoundaryContinuityOnBoundaryEdge(m_tolerances.data(), m_model), 0);
  EXPECT_NETWORK_SOUND(m_model);
  EXPECT_NEAR(TurnAt(m_tolerances.data(), joint1[0], joint1[1]), 0.0, 1e-6);
  // The corner keeps its angle but the third curve, a line, was raised to a cubic.
  EXPECT_NEAR(TurnAt(m_tolerances.data(), joint2[0], joint2[1]), corner, 1.0);
  EXPECT_EQ(CurveOf(third)->order(), 4);
  // The smoothed curve still runs between its vertices.
  EXPECT_TRUE(IsNear(CurveOf(second)->start(), Vec3{10, 1, 0}, 1e-9));
  EXPECT_TRUE(IsNear(CurveOf(second)->end(), Vec3{5, 0, 0}, 1e-9));
}

TEST_F(NetworkCurves, RimsOfAFilletAreSmoothedAcrossTheirEdges) {
  _YX_VERTEX* a = NewVertex({0, 0, 0});
  _YX_VERTEX* b = NewVertex({5, 0, 0});
  _YX_VERTEX* c = NewVertex({10, -1, 0});
  const long previous = Carrying({{NewLine(b, a), YX_DIR_FORWARD}});
  _YX_EDGE* leaving = NewLine(b, c);
  const long next = Carrying({{leaving, YX_DIR_FORWARD}});
  MhwFillet fillet;
  fillet.SetID(0);
  fillet.SetRTerminalEdgeIDPairArray(0, {{previous, false}, {next, true}});
  m_model.ModifyFilletArray().push_back(fillet);

  ASSERT_EQ(MhwReverseUtil::MaintainNbcBoundaryContinuityOnBoundaryEdge(m_tolerances.data(), m_model), 0);
  const ZarEdgeDir arriving(m_model.GetBoundaryEdge(static_cast<int>(previous)).GetZarEdgeArray()[0].GetEdge(),
                            YX_DIR_AGAINST);
  EXPECT_NEAR(TurnAt(m_tolerances.data(), arriving, {leaving, YX_DIR_FORWARD}), 0.0, 1e-6);
}

// ---- Smoothing and shortcuts ----

TEST_F(NetworkCurves, AnEdgeIsFairedWithinItsNarrowestNeighbour) {
  // A zigzag along the mesh.
  const long id = Create(Through({{0, 0}, {1, 1}, {2, 0}, {3, 1}, {4, 0}}));
  ASSERT_GE(id, 0);
  MhwFillet fillet;
  fillet.SetID(0);
  m_model.ModifyFilletArray().push_back(fillet);
  m_model.ModifyBoundaryEdge(static_cast<int>(id)).SetRegion(0, MhwReverseDataDef::RegionType_Fillet, 0);
  _YX_EDGE* kernelEdge = m_model.GetBoundaryEdge(static_cast<int>(id)).GetZarEdgeArray()[0].GetEdge();
  const Vec3 start = CurveOf(kernelEdge)->start();
  const Vec3 end = CurveOf(kernelEdge)->end();

  ASSERT_EQ(MhwReverseUtil::SmoothingBoundaryEdge(m_tolerances.data(), 0.3, m_model), 0);
  EXPECT_NETWORK_SOUND(m_model);
  // Without faces the curve is faired but not pinned: it stays within the fairing distance of where it was.
  const _nw_curv* faired = CurveOf(kernelEdge);
  EXPECT_LT(Distance(faired->start(), start), 0.3 + 1e-6);
  EXPECT_LT(Distance(faired->end(), end), 0.3 + 1e-6);
}

TEST_F(NetworkCurves, TwoChainsAreJoinedAtTheirClosestVerticesWhenThatIsClearlyShorter) {
  // Two chains leave the corners (0, 0) and (0, 4) and run towards each other along x = 2.
  const long a = Create(Through({{0, 0}, {1, 0}, {2, 0}}));
  const long b = Create(Through({{2, 0}, {2, 1}}), BoundaryEdge::Rterminal, kNoRegions, kNoIds, EndOf(a));
  const long c = Create(Through({{0, 4}, {1, 4}, {2, 4}}));
  const long d = Create(Through({{2, 3}, {2, 4}}), BoundaryEdge::Rterminal, kNoRegions, kNoIds, -1, EndOf(c));
  const RvBoundaryVertex first = m_model.GetBoundaryVertex(static_cast<int>(StartOf(a)));
  const RvBoundaryVertex second = m_model.GetBoundaryVertex(static_cast<int>(StartOf(c)));
  const std::vector<std::pair<long, bool>> firstChain = {{a, true}, {b, true}};
  const std::vector<std::pair<long, bool>> secondChain = {{c, true}, {d, false}};

  bool connected = false;
  long newEdge = -1;
  std::vector<std::pair<long, bool>> chain;
  ASSERT_EQ(
      MhwReverseUtil::ConnectNearestBVBetweenBEArrays(m_tolerances.data(), m_model, first, second, firstChain,
                                                      secondChain, BoundaryEdge::Spring, &connected, &newEdge, chain),
      0);
  EXPECT_NETWORK_SOUND(m_model);
  ASSERT_TRUE(connected);
  // (2, 1) and (2, 3) are 2 apart against the starts' 4.
  EXPECT_EQ(StartOf(newEdge), EndOf(b));
  EXPECT_EQ(EndOf(newEdge), StartOf(d));
  EXPECT_EQ(m_model.GetBoundaryEdge(static_cast<int>(newEdge)).GetType(), BoundaryEdge::Spring);
  EXPECT_EQ(chain, (std::vector<std::pair<long, bool>>{{a, true}, {b, true}, {newEdge, true}, {d, true}, {c, false}}));

  // Chains that only diverge are left alone.
  chain.clear();
  ASSERT_EQ(
      MhwReverseUtil::ConnectNearestBVBetweenBEArrays(m_tolerances.data(), m_model, first, second, {{a, true}},
                                                      {{c, true}}, BoundaryEdge::Spring, &connected, &newEdge, chain),
      0);
  EXPECT_FALSE(connected);
  EXPECT_EQ(newEdge, -1);
  EXPECT_TRUE(chain.empty());
}

// ---- The mesh of a vertex blend ----

TEST_F(NetworkCurves, ABlendOfTwoEdgesGetsTheTrianglesInsideItsLoop) {
  // The square (1, 1) to (3, 3) in two halves that meet at both ends.
  const long first = Create(Through({{1, 1}, {2, 1}, {3, 1}, {3, 2}, {3, 3}}));
  const long ends[2] = {EndOf(first), StartOf(first)};
  const long second = Create(Through({{3, 3}, {2, 3}, {1, 3}, {1, 2}, {1, 1}}), BoundaryEdge::Rterminal, kNoRegions,
                             kNoIds, ends[0], ends[1]);
  MhwVertexBlend blend;
  blend.SetID(0);
  blend.SetBoundaryEdgeIDArray(blend.AddBoundaryEdgeLoop(), {{first, true}, {second, true}});
  m_model.InsertVertexBlend(0, blend);
  MhwVertexBlend composite;
  composite.SetID(1);
  composite.SetComposite(true);
  m_model.InsertVertexBlend(1, composite);
  MhwVertexBlend loopless;
  loopless.SetID(2);
  m_model.InsertVertexBlend(2, loopless);

  MhwNearestPointFinder finder;
  finder.SetTarget(&m_container);
  std::vector<long> errors = {7, 1, 7};
  ASSERT_EQ(MhwReverseUtil::CollectVertexBlendTriangle(m_tolerances.data(), &m_container, m_model, finder, errors), 0);
  EXPECT_NETWORK_SOUND(m_model);
  EXPECT_EQ(errors, (std::vector<long>{1, 7}));
  tbx::TbmTriangleSet* piece = m_model.GetVertexBlendMap().at(0).GetWDMT();
  ASSERT_NE(piece, nullptr);
  double area = 0.0;
  for (const MhwTriangleP triangle : mhns::TrianglesOf(piece)) area += triangle.area();
  // The kernel edges are curves fitted through the polylines, which round the square's corners a little.
  EXPECT_NEAR(area, 4.0, 0.5);
  EXPECT_EQ(m_model.GetVertexBlendMap().at(1).GetWDMT(), nullptr);
  EXPECT_EQ(m_model.GetVertexBlendMap().at(2).GetWDMT(), nullptr);

  // A blend that has its piece keeps it.
  ASSERT_EQ(MhwReverseUtil::CollectVertexBlendTriangle(m_tolerances.data(), &m_container, m_model, finder, errors), 0);
  EXPECT_EQ(m_model.GetVertexBlendMap().at(0).GetWDMT(), piece);
}

// ---- Connection information of the target trace ----

TEST_F(NetworkCurves, RangesOfOldSectionIdsNameTheirFilletsAndFreeTerminals) {
  // The target trace was extended by one section at its start: old ids -1, 0, 1, ..., 5.
  MhwReverseData::Trace trace;
  for (long index = 0; index < 7; ++index) {
    MhwReverseData::Section section;
    section.SetOldId(index - 1);
    section.SetFilletVertexBlendID({0, index < 4 ? 0 : 1});
    trace.AddSectionForward(section);
  }
  m_model.ModifyTraceArray().push_back(trace);
  for (long id = 0; id < 2; ++id) {
    MhwFillet fillet;
    fillet.SetID(id);
    fillet.SetTraceID(0);
    for (long index = id == 0 ? 0 : 4; index < (id == 0 ? 4 : 7); ++index) fillet.AddSectionIDInTrace(index);
    const long blends[2] = {-1, id == 0 ? 5 : -1};
    fillet.SetConnectedVertexBlendID(blends);
    m_model.ModifyFilletArray().push_back(fillet);
  }

  std::set<long> fillets;
  std::set<long> blends;
  ASSERT_EQ(MhwReverseUtil::CollectConnectionInfo(m_model, fillets, blends), 0);
  EXPECT_EQ(fillets, (std::set<long>{0, 1}));
  EXPECT_TRUE(blends.empty());
  std::vector<RvTraceSectionRangeInfo> ranges;
  std::vector<std::pair<bool, bool>> flags;
  std::vector<long> first;
  std::vector<long> last;
  m_model.GetConnectInfo(ranges, flags, first, last);
  ASSERT_EQ(ranges.size(), 1U);
  EXPECT_EQ(ranges[0].GetTraceID(), 0);
  EXPECT_EQ(ranges[0].GetBeginSectionIndex(), 0);
  EXPECT_EQ(ranges[0].GetEndSectionIndex(), 5);
  // Old id 0 is the second section of fillet 0; the extension before it does not count.
  EXPECT_EQ(first, std::vector<long>{0});
  EXPECT_EQ(last, std::vector<long>{1});
  EXPECT_EQ(flags, (std::vector<std::pair<bool, bool>>{{true, true}}));
  // Fillet 0 ends in vertex blend 5 at its far end, which is not related: both its terminals are free.
  EXPECT_EQ(m_model.GetTerminalFilletArray(), (std::vector<std::pair<long, int>>{{0, 0}, {0, 1}, {1, 0}, {1, 1}}));

  blends.insert(3);
  EXPECT_EQ(MhwReverseUtil::MarkRelatedFilletAndVertexBlend(m_model, fillets, blends), 0);
  EXPECT_TRUE(m_model.GetFilletArray()[0].IsRelated());
  EXPECT_TRUE(m_model.GetFilletArray()[1].IsRelated());
}

}  // namespace
