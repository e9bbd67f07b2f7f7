#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "kernel/Editing.h"
#include "kernel/Queries.h"
#include "kernel/Tolerance.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/MhwNearestPointFinder.h"
#include "nurbs/Curve.h"
#include "nurbs/Surface.h"
#include "reverse/MhwReverseData.h"
#include "reverse/MhwReverseInternalSettings.h"
#include "reverse/MhwReverseUtil.h"
#include "reverse/MhwVertexBlend.h"
#include "reverse/RvExtractBorder.h"
#include "reverse/RvMakeFeature.h"
#include "reverse/ZarEdgeSequence.h"
#include "reverse/features/TraceFixtures.h"
#include "support/Breps.h"
#include "support/Environment.h"
#include "support/Meshes.h"
#include "support/Network.h"
#include "support/PlateNetwork.h"
#include "vector/Angle.h"

using namespace mhtest;

namespace {

using BoundaryEdge = MhwReverseData::BoundaryEdge;
using EdgeList = std::vector<MhwVertexBlend::EdgeIDPair>;

constexpr double kSize = 40.0;
constexpr double kRadius = 5.0;

/// A box of 40 with all edges rounded at 5, through the feature lines and the fillets' boundary edges, in the
/// driver's order, with a current body for the kernel edges.
class RoundedBoxBlends : public BrepTest {
 protected:
  explicit RoundedBoxBlends(const ProfileStrip& box = MakeRoundedBox(kSize, kRadius, 80)) : m_stage(box, -1.0) {
    m_stage.data.CalcAverageEdgeLength();
  }

  MhwReverseData& Data() { return m_stage.data; }

  void TraceAndBuildFilletEdges() {
    MhwReverseData& data = m_stage.data;
    ASSERT_TRUE(RvExtractBorder::ExtractBorderEdge(data, m_stage.mesh, false, {30.0, 1.0}));
    ASSERT_TRUE(m_stage.RunWhole());
    RvMakeFeature::MakeFillet(data, m_stage.mesh);
    RvMakeFeature::SetFilletVertexBlendFlagToSection(data);
    RvMakeFeature::MakeSharedRCurveFilletPairInfo(data);
    m_stage.GiveSectionsControlPoints();
    for (auto& [id, blend] : data.ModifyVertexBlendMap()) EXPECT_TRUE(blend.SetConnectedFilletInOrder(data)) << id;
    for (MhwFillet& fillet : data.ModifyFilletArray()) {
      if (fillet.IsDeleted()) continue;
      EXPECT_TRUE(fillet.CreateBoundaryEdgeInfoR(m_tolerances.data(), data));
    }
    EXPECT_TRUE(
        MhwReverseData::BorderEdge::CreateBoundaryEdgeInfoAll(m_tolerances.data(), data.ModifyBorderEdgeArray(), data));
    for (MhwFillet& fillet : data.ModifyFilletArray()) {
      if (fillet.IsDeleted()) continue;
      EXPECT_TRUE(fillet.CreateBoundaryEdgeInfoF(m_tolerances.data(), data));
    }
  }

  std::array<double, 3> m_tolerances = kKernelTolerances;
  TraceStage m_stage;
};

/// Boundary edges on kernel lines in a plane, for chaining them into a blend's loop.
class LoopChain : public BrepTest {
 protected:
  LoopChain() : m_container(MeshOf(Grid(2, 2))), m_mesh(m_container), m_model(m_mesh, false) {}

  /// A boundary edge on a new line between two kernel vertices.
  long Edge(_YX_VERTEX* start, _YX_VERTEX* end) {
    const long id = m_model.CreateBoundaryEdge(BoundaryEdge::Spring);
    m_model.ModifyBoundaryEdge(static_cast<int>(id)).SetZarOneEdge(ZarEdgeDir(NewLine(start, end), YX_DIR_FORWARD));
    return id;
  }
  _YX_EDGE* KernelEdge(long id) const {
    return m_model.GetBoundaryEdge(static_cast<int>(id)).GetZarEdgeArray().front().GetEdge();
  }

  MhwVertexBlend BlendOf(const EdgeList& list) const {
    MhwVertexBlend blend;
    blend.SetBoundaryEdgeIDArray(blend.AddBoundaryEdgeLoop(), list);
    return blend;
  }

  tbx::TbmTriangleSet m_container;
  MhwMultiTriangle m_mesh;
  MhwReverseData m_model;
  _YX_VERTEX* m_p = NewVertex({0, 0, 0});
  _YX_VERTEX* m_q = NewVertex({10, 0, 0});
  _YX_VERTEX* m_r = NewVertex({5, 8, 0});
  _YX_VERTEX* m_s = NewVertex({5, -8, 0});
};

TEST_F(LoopChain, EdgesJoinAtSharedVerticesWhateverTheirDirection) {
  const long pq = Edge(m_p, m_q), rq = Edge(m_r, m_q), rp = Edge(m_r, m_p);
  ZarEdgeSequence loop;
  ASSERT_TRUE(BlendOf({{pq, true}, {rq, true}, {rp, true}}).GetBoundaryLoop(m_model, loop));
  // R-Q is turned to follow P-Q, and R-P goes in front: R, P, Q, R.
  ASSERT_EQ(loop.size(), 3u);
  EXPECT_EQ(loop[0], ZarEdgeDir(KernelEdge(rp), YX_DIR_FORWARD));
  EXPECT_EQ(loop[1], ZarEdgeDir(KernelEdge(pq), YX_DIR_FORWARD));
  EXPECT_EQ(loop[2], ZarEdgeDir(KernelEdge(rq), YX_DIR_AGAINST));
  EXPECT_TRUE(loop.IsClosed());
}

TEST_F(LoopChain, TheLoopRunsAgainstTheFaceOnItsFirstUsedEdge) {
  for (const bool faceRunsForward : {true, false}) {
    const long pq = Edge(m_p, m_q), qr = Edge(m_q, m_r), rp = Edge(m_r, m_p);
    const Sides neighbour = faceRunsForward
                                ? Sides{{KernelEdge(pq), YX_DIR_FORWARD}, {NewLine(m_q, m_s)}, {NewLine(m_s, m_p)}}
                                : Sides{{NewLine(m_p, m_s)}, {NewLine(m_s, m_q)}, {KernelEdge(pq), YX_DIR_AGAINST}};
    ASSERT_NE(NewFace(PlaneThrough({0, 0, 0}, {1, 0, 0}, {0, 1, 0}), {neighbour}), nullptr);
    // The list starts on an edge no face uses; P-Q, which one does, decides.
    ZarEdgeSequence loop;
    ASSERT_TRUE(BlendOf({{qr, true}, {rp, true}, {pq, true}}).GetBoundaryLoop(m_model, loop));
    const auto along =
        std::ranges::find_if(loop, [&](const ZarEdgeDir& edge) { return edge.GetEdge() == KernelEdge(pq); });
    ASSERT_NE(along, loop.end());
    EXPECT_EQ(along->m_dir, faceRunsForward ? YX_DIR_AGAINST : YX_DIR_FORWARD) << faceRunsForward;
  }
}

TEST_F(LoopChain, RefusesWhatGivesNoClosedLoopAndLeavesTheLoopAlone) {
  const long pq = Edge(m_p, m_q), qr = Edge(m_q, m_r), rp = Edge(m_r, m_p);
  const long away = Edge(NewVertex({0, 20, 0}), NewVertex({10, 20, 0}));
  // An edge whose kernel edge is gone has no ends, which must not read as meeting.
  const long gone = Edge(NewVertex({0, 30, 0}), NewVertex({10, 30, 0}));
  ASSERT_EQ(yx_dlegal(KernelEdge(gone)), 0);
  MhwVertexBlend composite = BlendOf({{pq, true}, {qr, true}, {rp, true}});
  composite.SetComposite(true);
  MhwVertexBlend twoLists = BlendOf({{pq, true}, {qr, true}, {rp, true}});
  twoLists.SetBoundaryEdgeIDArray(twoLists.AddBoundaryEdgeLoop(), {{pq, false}});
  const std::vector<std::pair<const char*, MhwVertexBlend>> cases = {
      {"composite", composite},
      {"two lists", twoLists},
      {"no list", MhwVertexBlend()},
      {"last join missing", BlendOf({{pq, true}, {qr, true}})},
      {"an edge apart", BlendOf({{pq, true}, {qr, true}, {away, true}, {rp, true}})},
      {"a deleted edge", BlendOf({{gone, true}})},
  };
  const ZarEdgeSequence before({ZarEdgeDir(KernelEdge(away), YX_DIR_FORWARD)});
  for (const auto& [name, blend] : cases) {
    ZarEdgeSequence loop = before;
    EXPECT_FALSE(blend.GetBoundaryLoop(m_model, loop)) << name;
    EXPECT_EQ(loop.edges(), before.edges()) << name;
  }
}

TEST_F(LoopChain, FillingWithoutAMeshIsRefusedAndRecordsNothing) {
  const long pq = Edge(m_p, m_q), qr = Edge(m_q, m_r), rp = Edge(m_r, m_p);
  MhwVertexBlend blend = BlendOf({{pq, true}, {qr, true}, {rp, true}});
  ZarEdgeSequence loop;
  ASSERT_TRUE(blend.GetBoundaryLoop(m_model, loop));
  const std::array<double, 3> tolerances = kKernelTolerances;
  EXPECT_EQ(blend.FillVertexBlend(tolerances.data(), -1.0, loop, nullptr, {}, true, MhwReverseInternalSettings(),
                                  nullptr, nullptr),
            3);
  EXPECT_TRUE(blend.GetZarFaceArray().empty());
  EXPECT_EQ(blend.GetFailedFaceCount(), 0u);
}

/// Two fillets ending in one blend on a plate: the first's exit corner and the second's entry corner joined by a rim
/// edge, the second's exit corner at the very point of the first's entry corner but a vertex of its own.
class TwoFilletBlend : public PlateNetwork {
 protected:
  TwoFilletBlend() : PlateNetwork(6) {
    for (int k = 0; k < 2; ++k) {
      MhwReverseData::Trace trace;
      trace.SetID(k);
      trace.AddSectionForward(MhwReverseData::Section());
      trace.AddSectionForward(MhwReverseData::Section());
      m_model.ModifyTraceArray().push_back(trace);
    }
    // The first fillet reaches the blend with its last end, the second with its first.
    m_rim0 = Create(Through({{0, 1}, {2, 1}}));
    m_rim1 = Create(Through({{0, 3}, {2, 3}}));
    m_front =
        Create(Through({{2, 1}, {2, 3}}), BoundaryEdge::Fterminal, kNoRegions, kNoIds, EndOf(m_rim0), EndOf(m_rim1));
    m_shared = Create(Through({{2, 3}, {4, 3}}), BoundaryEdge::Rterminal, kNoRegions, kNoIds, EndOf(m_rim1));
    m_secondRim0 = Create(Through({{2, 1}, {2, 0}, {5, 0}}));
    m_secondRim1 = Create(Through({{4, 3}, {5, 3}}), BoundaryEdge::Rterminal, kNoRegions, kNoIds, EndOf(m_shared));
    m_secondFront = Create(Through({{2, 1}, {3, 2}, {4, 3}}), BoundaryEdge::Fterminal, kNoRegions, kNoIds,
                           StartOf(m_secondRim0), StartOf(m_secondRim1));

    AddFillet(0, {{m_rim0, true}}, {{m_rim1, true}}, 1, {{m_front, true}}, {{{2, 1}, {2, 3}}});
    AddFillet(1, {{m_secondRim0, true}}, {{m_secondRim1, true}}, 0, {{m_secondFront, true}}, {{{2, 1}, {4, 3}}});
    m_blend.SetID(0);
    m_blend.SetConnectedFilletID({{0, false}, {1, true}});
    m_blend.SetConnectedFilletInOrder({{{0, false}, {1, true}}});
  }

  /// A fillet of two sections whose end at `terminal` has the front edges and the corners (side 0, side 1) given.
  void AddFillet(long id, const EdgeList& rim0, const EdgeList& rim1, int terminal, const EdgeList& front,
                 const std::array<Point, 2>& corners) {
    MhwFillet fillet;
    fillet.SetID(id);
    fillet.SetTraceID(id);
    fillet.AddSectionIDInTrace(0);
    fillet.AddSectionIDInTrace(1);
    fillet.SetRTerminalEdgeIDPairArray(0, rim0);
    fillet.SetRTerminalEdgeIDPairArray(1, rim1);
    fillet.SetFTerminalEdgeIDPairArray(terminal, front);
    for (int side = 0; side < 2; ++side) {
      RvConnectPoint point;
      point.SetPoint(Vertex(corners[side].first, corners[side].second).point().data());
      fillet.SetConnectPointPair(terminal, side, point, false);
    }
    m_model.ModifyFilletArray().push_back(fillet);
  }

  long m_rim0, m_rim1, m_front, m_shared, m_secondRim0, m_secondRim1, m_secondFront;
  MhwVertexBlend m_blend;
};

TEST_F(TwoFilletBlend, CornersAtOnePointMergeAndASharedRimEdgeJoinsTheOthers) {
  const long firstEntry = EndOf(m_rim0), secondExit = StartOf(m_secondRim0);
  ASSERT_NE(firstEntry, secondExit);
  ASSERT_TRUE(m_blend.CreateBoundaryEdgeInfo(m_tolerances.data(), m_model));

  ASSERT_EQ(m_blend.GetBoundaryEdgeLoopNum(), 1);
  const EdgeList expected = {{m_front, true}, {m_shared, true}, {m_secondFront, false}};
  EXPECT_EQ(m_blend.GetBoundaryEdgeIDArray(0), expected);
  // The first fillet's entry corner went into the second's exit corner, and its edges with it.
  const RvBoundaryVertex& merged = m_model.GetBoundaryVertex(static_cast<int>(firstEntry));
  EXPECT_EQ(merged.GetType(), RvBoundaryVertex::Type_Invalid);
  EXPECT_EQ(merged.GetZarVertex(), nullptr);
  EXPECT_TRUE(merged.GetAroundBoundaryEdgeIDList().empty());
  EXPECT_EQ(StartOf(m_front), secondExit);
  EXPECT_EQ(EndOf(m_rim0), secondExit);
  EXPECT_EQ(Edge(m_front).GetZarStartVertex(), m_model.GetBoundaryVertex(static_cast<int>(secondExit)).GetZarVertex());
  EXPECT_EQ(Edge(m_front).GetRegionType(0), MhwReverseDataDef::RegionType_VertexBlend);
  EXPECT_EQ(Edge(m_secondFront).GetRegionType(1), MhwReverseDataDef::RegionType_VertexBlend);
  EXPECT_EQ(Edge(m_shared).GetRegionID(0), 0);
  EXPECT_NETWORK_SOUND(m_model);

  ZarEdgeSequence loop;
  ASSERT_TRUE(m_blend.GetBoundaryLoop(m_model, loop));
  EXPECT_TRUE(loop.IsClosed());
  EXPECT_EQ(loop.size(), 3u);
}

TEST_F(TwoFilletBlend, CornersThatAreOneVertexAlreadyAreLeftAsTheyAre) {
  // The second fillet's exit rim starts at the first one's entry corner, whose own rim edge has lost its kernel edge:
  // the two ends read different kernel vertices but are one boundary vertex.
  const long corner = EndOf(m_rim0);
  const long joined =
      Create(Through({{2, 1}, {2, 0}, {5, 0}}), BoundaryEdge::Rterminal, kNoRegions, kNoIds, corner, -1);
  m_model.ModifyFilletArray()[1].SetRTerminalEdgeIDPairArray(0, {{joined, true}});
  m_model.ModifyBoundaryEdge(static_cast<int>(m_rim0)).ClearZarEdgeArray();
  const RvBoundaryVertex before = m_model.GetBoundaryVertex(static_cast<int>(corner));
  ASSERT_NE(before.GetZarVertex(), nullptr);

  ASSERT_TRUE(m_blend.CreateBoundaryEdgeInfo(m_tolerances.data(), m_model));
  const RvBoundaryVertex& after = m_model.GetBoundaryVertex(static_cast<int>(corner));
  EXPECT_EQ(after.GetType(), before.GetType());
  EXPECT_EQ(after.GetZarVertex(), before.GetZarVertex());
  EXPECT_EQ(after.GetAroundBoundaryEdgeIDList(), before.GetAroundBoundaryEdgeIDList());
  EXPECT_EQ(StartOf(joined), corner);
  EXPECT_EQ(EndOf(m_rim0), corner);
}

TEST_F(TwoFilletBlend, AnEdgeRunAlongAndStraightBackLeavesTheLoop) {
  const long spur = Create(Through({{5, 5}, {6, 6}}), BoundaryEdge::Spring);
  MhwFillet& first = m_model.ModifyFilletArray()[0];
  MhwFillet& second = m_model.ModifyFilletArray()[1];
  const EdgeList expected = {{m_front, true}, {m_shared, true}, {m_secondFront, false}};
  // Next to each other within the list, and as its last and first pairs.
  for (const bool acrossTheEnd : {false, true}) {
    first.SetFTerminalEdgeIDPairArray(1, acrossTheEnd ? EdgeList{{spur, false}, {m_front, true}}
                                                      : EdgeList{{m_front, true}, {spur, true}, {spur, false}});
    second.SetFTerminalEdgeIDPairArray(
        0, acrossTheEnd ? EdgeList{{spur, false}, {m_secondFront, true}} : EdgeList{{m_secondFront, true}});
    ASSERT_TRUE(m_blend.CreateBoundaryEdgeInfo(m_tolerances.data(), m_model));
    EXPECT_EQ(m_blend.GetBoundaryEdgeIDArray(0), expected) << acrossTheEnd;
    EXPECT_EQ(Edge(spur).GetRegionType(0), MhwReverseDataDef::RegionType_NotDefined);
    EXPECT_EQ(Edge(spur).GetRegionType(1), MhwReverseDataDef::RegionType_NotDefined);
  }
}

TEST_F(TwoFilletBlend, AOneFilletBlendIsClosedByACopyOfItsFrontEdge) {
  m_blend.SetConnectedFilletID({{0, false}});
  m_blend.SetConnectedFilletInOrder({{{0, false}}});
  m_model.ModifyBoundaryEdge(static_cast<int>(m_front)).SetRegion(0, MhwReverseDataDef::RegionType_Fillet, 0);
  ASSERT_TRUE(m_blend.CreateBoundaryEdgeInfo(m_tolerances.data(), m_model));

  // The closing pair goes into a list of its own, beside the front edge alone.
  ASSERT_EQ(m_blend.GetBoundaryEdgeLoopNum(), 2);
  EXPECT_EQ(m_blend.GetBoundaryEdgeIDArray(0), (EdgeList{{m_front, true}}));
  const EdgeList& closing = m_blend.GetBoundaryEdgeIDArray(1);
  ASSERT_EQ(closing.size(), 2u);
  EXPECT_EQ(closing[0], (MhwVertexBlend::EdgeIDPair{m_front, true}));
  const long copy = closing[1].first;
  EXPECT_FALSE(closing[1].second);
  EXPECT_EQ(Edge(copy).GetType(), BoundaryEdge::Spring);
  EXPECT_EQ(StartOf(copy), StartOf(m_front));
  EXPECT_EQ(EndOf(copy), EndOf(m_front));
  ASSERT_EQ(Edge(copy).GetPolyline().size(), Edge(m_front).GetPolyline().size());
  for (std::size_t k = 0; k < Edge(copy).GetPolyline().size(); ++k)
    EXPECT_LT(Distance(Edge(copy).GetPolyline()[k].point(), Edge(m_front).GetPolyline()[k].point()), 1e-12);
  // The blend lies on the side of the copy that the fillet holds on the front edge.
  EXPECT_EQ(Edge(copy).GetRegionType(0), MhwReverseDataDef::RegionType_VertexBlend);
  EXPECT_EQ(Edge(copy).GetRegionID(0), 0);
  EXPECT_EQ(Edge(copy).GetRegionType(1), MhwReverseDataDef::RegionType_NotDefined);
  // Such a blend has no area and gets no loop.
  ZarEdgeSequence loop;
  EXPECT_FALSE(m_blend.GetBoundaryLoop(m_model, loop));
}

/// One short fillet on a plate whose two ends both meet one blend, the blend's only fillet loop: its sides run from
/// x = 2 to x = 4, side 0 through the points given from y = 1, side 1 straight along y = 3.
class BothEndsBlend : public PlateNetwork {
 protected:
  explicit BothEndsBlend(const std::vector<Point>& side0 = {{2, 1}, {4, 1}}) : PlateNetwork(6) {
    MhwReverseData::Trace trace;
    trace.SetID(0);
    trace.AddSectionForward(MhwReverseData::Section());
    trace.AddSectionForward(MhwReverseData::Section());
    m_model.ModifyTraceArray().push_back(trace);
    m_rim0 = Create(Through(side0));
    m_rim1 = Create(Through({{2, 3}, {4, 3}}));
    m_front0 = Create(Through({{2, 1}, {2, 3}}), BoundaryEdge::Fterminal, kNoRegions, kNoIds, StartOf(m_rim0),
                      StartOf(m_rim1));
    m_front1 =
        Create(Through({{4, 1}, {4, 3}}), BoundaryEdge::Fterminal, kNoRegions, kNoIds, EndOf(m_rim0), EndOf(m_rim1));

    MhwFillet fillet;
    fillet.SetID(0);
    fillet.SetTraceID(0);
    fillet.AddSectionIDInTrace(0);
    fillet.AddSectionIDInTrace(1);
    fillet.SetRTerminalEdgeIDPairArray(0, {{m_rim0, true}});
    fillet.SetRTerminalEdgeIDPairArray(1, {{m_rim1, true}});
    fillet.SetFTerminalEdgeIDPairArray(0, {{m_front0, true}});
    fillet.SetFTerminalEdgeIDPairArray(1, {{m_front1, true}});
    for (int terminal = 0; terminal < 2; ++terminal) {
      for (int side = 0; side < 2; ++side) {
        RvConnectPoint point;
        point.SetPoint(Vertex(2 + 2 * terminal, 1 + 2 * side).point().data());
        fillet.SetConnectPointPair(terminal, side, point, false);
      }
    }
    m_model.ModifyFilletArray().push_back(fillet);
    // The fillet lies on the inner side of every edge of its outline.
    for (const auto& [id, side] : {std::pair{m_rim0, 1}, {m_front1, 1}, {m_rim1, 0}, {m_front0, 0}})
      m_model.ModifyBoundaryEdge(static_cast<int>(id)).SetRegion(side, MhwReverseDataDef::RegionType_Fillet, 0);
    m_blend.SetID(0);
    m_blend.SetConnectedFilletID({{0, true}, {0, false}});
    m_blend.SetConnectedFilletInOrder({{{0, true}, {0, false}}});
  }

  long m_rim0, m_rim1, m_front0, m_front1;
  MhwVertexBlend m_blend;
};

TEST_F(BothEndsBlend, TheBlendMeetsTheFilletAlongItsOwnSidesAndNoSpringRunsBesideThem) {
  const std::vector<long> before = LiveEdges();
  ASSERT_TRUE(m_blend.CreateBoundaryEdgeInfo(m_tolerances.data(), m_model));

  // The loop goes round the fillet on its own four edges: nothing was made beside a side to bound a sliver.
  ASSERT_EQ(m_blend.GetBoundaryEdgeLoopNum(), 1);
  const EdgeList expected = {{m_front0, false}, {m_rim0, true}, {m_front1, true}, {m_rim1, false}};
  EXPECT_EQ(m_blend.GetBoundaryEdgeIDArray(0), expected);
  EXPECT_EQ(LiveEdges(), before);
  // Every edge of the outline bounds the fillet on one side and the blend on the other, and no two edges join one
  // pair of vertices.
  std::set<std::pair<long, long>> ends;
  for (const long id : {m_rim0, m_rim1, m_front0, m_front1}) {
    std::set<MhwReverseDataDef::RegionType> regions;
    for (int side = 0; side < 2; ++side) {
      regions.insert(Edge(id).GetRegionType(side));
      EXPECT_EQ(Edge(id).GetRegionID(side), 0) << id;
    }
    EXPECT_EQ(regions, (std::set{MhwReverseDataDef::RegionType_Fillet, MhwReverseDataDef::RegionType_VertexBlend}))
        << id;
    EXPECT_TRUE(ends.insert(std::minmax(StartOf(id), EndOf(id))).second) << id;
  }
  EXPECT_NETWORK_SOUND(m_model);

  ZarEdgeSequence loop;
  ASSERT_TRUE(m_blend.GetBoundaryLoop(m_model, loop));
  EXPECT_TRUE(loop.IsClosed());
  EXPECT_EQ(loop.size(), 4u);
}

/// The same, with side 0 bent down to the plate's edge and back: 6.8 long between corners 2 apart, as the side of a
/// ring of fillet is far longer than the gap that the blend bridges.
class RoundaboutSideBlend : public BothEndsBlend {
 protected:
  RoundaboutSideBlend() : BothEndsBlend({{2, 1}, {1, 0}, {5, 0}, {4, 1}}) {}
};

TEST_F(RoundaboutSideBlend, ASideThatGoesRoundIsNotTakenForTheJoin) {
  ASSERT_TRUE(m_blend.CreateBoundaryEdgeInfo(m_tolerances.data(), m_model));
  const EdgeList& list = m_blend.GetBoundaryEdgeIDArray(0);
  EXPECT_EQ(std::ranges::count(list, m_rim0, &MhwVertexBlend::EdgeIDPair::first), 0);
  EXPECT_EQ(std::ranges::count(list, m_rim1, &MhwVertexBlend::EdgeIDPair::first), 1);
}

/// Two fillets with a vertex blend between them on a plate of unit cells, laid by hand.
class HandLaidBlend : public PlateNetwork {
 protected:
  HandLaidBlend() : PlateNetwork(10) {}

  long TriangleAt(const Vec3& point) const {
    for (const MhwTriangleP triangle : m_mesh.triangles()) {
      const auto [a, b, c] = triangle.points();
      const double d1 = Cross(b - a, point - a).z, d2 = Cross(c - b, point - b).z, d3 = Cross(a - c, point - c).z;
      if ((d1 >= 0 && d2 >= 0 && d3 >= 0) || (d1 <= 0 && d2 <= 0 && d3 <= 0)) return triangle.index();
    }
    return -1;
  }

  /// A trace whose section k ends on side s at `ends(k, s)`.
  template <class Ends>
  void AddTrace(int sections, Ends ends) {
    MhwReverseData::Trace trace;
    trace.SetID(static_cast<long>(m_model.GetTraceArray().size()));
    for (int k = 0; k < sections; ++k) {
      MhwReverseData::Section section;
      for (int side = 0; side < 2; ++side) {
        const Vec3 end = ends(k, side);
        MhwReverseData::PassedPointsOnSection& passed = section.ModifyPassedPoints(side);
        passed.SetTerminalPoint(end.data());
        passed.SetTerminalTriangle(TriangleAt(end));
      }
      trace.AddSectionForward(section);
    }
    m_model.ModifyTraceArray().push_back(trace);
  }

  void AddFillet(long id, long traceId, const std::vector<long>& sections, long rim0, long rim1, int terminal,
                 long front, const std::array<Point, 2>& corners) {
    MhwFillet fillet;
    fillet.SetID(id);
    fillet.SetTraceID(traceId);
    for (const long section : sections) fillet.AddSectionIDInTrace(section);
    fillet.SetRTerminalEdgeIDPairArray(0, {{rim0, true}});
    fillet.SetRTerminalEdgeIDPairArray(1, {{rim1, true}});
    fillet.SetFTerminalEdgeIDPairArray(terminal, {{front, true}});
    for (int side = 0; side < 2; ++side) {
      RvConnectPoint point;
      const Vec3 at = Vertex(corners[side].first, corners[side].second).point();
      point.SetPoint(at.data());
      point.SetTriID(TriangleAt(at));
      fillet.SetConnectPointPair(terminal, side, point, false);
    }
    m_model.ModifyFilletArray().push_back(fillet);
  }

  /// The first fillet reaches the blend with its last end, the second with its first.
  void SetBlend(const std::vector<RvTraceSectionRangeInfo>& ranges) {
    m_blend.SetID(0);
    m_blend.SetConnectedFilletID({{0, false}, {1, true}});
    m_blend.SetConnectedFilletInOrder({{{0, false}, {1, true}}});
    std::vector<MhwVertexBlend::RangeEntry> entries;
    for (const RvTraceSectionRangeInfo& range : ranges) entries.emplace_back(range, MhwVertexBlend::ConnectInfo());
    m_blend.ModifyVertexBlendAreaInfo().SetRangeInfo(entries);
  }

  /// Two fillets of trace 0 with their sides along x at y = 1 and y = 3: the first over sections 0 to 2, whose last
  /// end meets the blend at x = 2, and the second over sections `first` to `last`, whose first end meets it at x =
  /// `first`.
  /// The blend covers the sections between.
  void AddFilletsAlongX(int first, int last) {
    const long a0 = Create(Through({{0, 1}, {2, 1}})), a1 = Create(Through({{0, 3}, {2, 3}}));
    m_frontA = Create(Through({{2, 1}, {2, 3}}), BoundaryEdge::Fterminal, kNoRegions, kNoIds, EndOf(a0), EndOf(a1));
    const long b0 = Create(Through({{first, 1}, {last, 1}})), b1 = Create(Through({{first, 3}, {last, 3}}));
    m_frontB = Create(Through({{first, 1}, {first, 3}}), BoundaryEdge::Fterminal, kNoRegions, kNoIds, StartOf(b0),
                      StartOf(b1));
    std::vector<long> sections;
    for (long k = first; k <= last; ++k) sections.push_back(k);
    AddFillet(0, 0, {0, 1, 2}, a0, a1, 1, m_frontA, {{{2, 1}, {2, 3}}});
    AddFillet(1, 0, sections, b0, b1, 0, m_frontB, {{{first, 1}, {first, 3}}});
    SetBlend({RvTraceSectionRangeInfo(0, 3, first - 1)});
  }

  long m_frontA = -1, m_frontB = -1;
  MhwVertexBlend m_blend;
};

/// Two fillets that are consecutive pieces of one trace of eight sections along x, with a blend over sections 3 and
/// 4 between them, whose sides bulge outwards there.
class OneTraceBlend : public HandLaidBlend {
 protected:
  static constexpr double kSide[2] = {1.0, 3.0};
  static constexpr double kBulge = 0.5;

  OneTraceBlend() {
    AddTrace(8, [](int k, int side) {
      const bool inBlend = k == 3 || k == 4;
      return Vec3{static_cast<double>(k), kSide[side] + (inBlend ? (side == 0 ? -kBulge : kBulge) : 0.0), 0};
    });

    AddFilletsAlongX(5, 7);
  }
};

TEST_F(OneTraceBlend, SpringEdgesFollowTheTraceSectionsThroughTheBlend) {
  ASSERT_TRUE(m_blend.CreateBoundaryEdgeInfo(m_tolerances.data(), m_model));
  ASSERT_EQ(m_blend.GetBoundaryEdgeLoopNum(), 1);
  const EdgeList& list = m_blend.GetBoundaryEdgeIDArray(0);
  // One spring edge along each side, uncut: the front of the first fillet, its side 1 across to the second, the
  // second's front backwards and its side 0 back.
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0], (MhwVertexBlend::EdgeIDPair{m_frontA, true}));
  EXPECT_EQ(list[2], (MhwVertexBlend::EdgeIDPair{m_frontB, false}));
  double worst = 0.0;
  for (const std::size_t k : {std::size_t{1}, std::size_t{3}}) {
    const BoundaryEdge& spring = Edge(list[k].first);
    EXPECT_EQ(spring.GetType(), BoundaryEdge::Spring);
    EXPECT_TRUE(list[k].second);
    EXPECT_TRUE(spring.GetUseTracePoint());
    // It passes the sides' ends on the blend's sections, which a straight edge would miss by the bulge.
    const int side = k == 1 ? 1 : 0;
    for (const int section : {3, 4}) {
      Vec3 end{0, 0, 0};
      m_model.GetTrace(0).GetSection(section).GetPassedPoints(side).GetTerminalPoint(end.data());
      double nearest = kBulge;
      for (const MhwPolygonPoint& point : spring.GetPolyline())
        nearest = std::min(nearest, Distance(point.point(), end));
      worst = std::max(worst, nearest);
    }
  }
  std::printf("spring edges pass the section ends within %.3f\n", worst);
  EXPECT_LT(worst, 0.1 * kBulge);
  ZarEdgeSequence loop;
  ASSERT_TRUE(m_blend.GetBoundaryLoop(m_model, loop));
  EXPECT_TRUE(loop.IsClosed());
  EXPECT_NETWORK_SOUND(m_model);
}

/// The side-1 ends of sections 3 to 5 of a trace of nine, over which the blend lies, where they turn back.
struct TurnBackCase {
  const char* name;
  std::array<Vec3, 3> ends;
  friend void PrintTo(const TurnBackCase& c, std::ostream* out) { *out << c.name; }
};

/// The same on a trace of nine sections, with a blend over sections 3 to 5 whose ends on side 1 turn back: folded
/// onto one point behind the first fillet's end, as the ends of sections that cross each other in a tight turn are,
/// or running out past the side and back, where the second of them turns back more sharply than the first.
class TurnBackTraceBlend : public HandLaidBlend, public ::testing::WithParamInterface<TurnBackCase> {
 protected:
  TurnBackTraceBlend() {
    m_model.SetTraceStep(0.5);
    AddTrace(9, [](int k, int side) {
      if (side == 1 && k >= 3 && k <= 5) return GetParam().ends[static_cast<std::size_t>(k - 3)];
      return Vec3{static_cast<double>(k), side == 0 ? 1.0 : 3.0, 0};
    });
    AddFilletsAlongX(6, 8);
  }
};

TEST_P(TurnBackTraceBlend, TheSpringEdgeDoesNotRunOutToTheEndsThatTurnBack) {
  ASSERT_TRUE(m_blend.CreateBoundaryEdgeInfo(m_tolerances.data(), m_model));
  const EdgeList& list = m_blend.GetBoundaryEdgeIDArray(0);
  ASSERT_EQ(list.size(), 4u);
  // The edge runs straight from the first fillet's side to the second's. Folded, it ran 0.5 behind the first
  // fillet's end and 0.6 off the side; run out, its peak stayed, 1 off the side, once the point after it went.
  const BoundaryEdge& spring = Edge(list[1].first);
  ASSERT_EQ(spring.GetType(), BoundaryEdge::Spring);
  double behind = 0.0, off = 0.0;
  for (const MhwPolygonPoint& point : spring.GetPolyline()) {
    behind = std::max(behind, 2.0 - point.point().x);
    off = std::max(off, std::abs(point.point().y - 3.0));
  }
  _nw_curv* curve = nullptr;
  ASSERT_EQ(spring.GetZarEdgeArray().size(), 1u);
  ASSERT_EQ(yx_GetEdgeGeometryPtr(spring.GetZarEdgeArray().front().GetEdge(), &curve), 0);
  for (int k = 0; k <= 32; ++k) {
    const Vec3 point = curve->PointAt(curve->range().At(k / 32.0));
    behind = std::max(behind, 2.0 - point.x);
    off = std::max(off, std::abs(point.y - 3.0));
  }
  EXPECT_LT(behind, 0.01);
  EXPECT_LT(off, 0.01);
  ZarEdgeSequence loop;
  ASSERT_TRUE(m_blend.GetBoundaryLoop(m_model, loop));
  EXPECT_TRUE(loop.IsClosed());
  EXPECT_NETWORK_SOUND(m_model);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, TurnBackTraceBlend,
    ::testing::Values(TurnBackCase{"Folded", {{{1.5, 3.6, 0}, {1.5, 3.6, 0}, {1.5, 3.6, 0}}}},
                      TurnBackCase{"RunOutAndBack", {{{2.5, 4.0, 0}, {2.7, 4.1, 0}, {3.5, 3.0, 0}}}}),
    [](const ::testing::TestParamInfo<TurnBackCase>& info) { return std::string(info.param.name); });

/// A fillet along x and one along y on traces of their own, meeting at a right-angled corner, with the sides of both
/// traces running on through the blend.
class CornerBlend : public HandLaidBlend {
 protected:
  CornerBlend() {
    m_model.SetTraceStep(0.5);
    AddTrace(10, [](int k, int side) { return Vec3{static_cast<double>(k), side == 0 ? 1.0 : 3.0, 0}; });
    AddTrace(10, [](int k, int side) { return Vec3{side == 0 ? 8.0 : 6.0, static_cast<double>(k), 0}; });
    const long a0 = Create(Through({{0, 1}, {2, 1}})), a1 = Create(Through({{0, 3}, {2, 3}}));
    m_frontA = Create(Through({{2, 1}, {2, 3}}), BoundaryEdge::Fterminal, kNoRegions, kNoIds, EndOf(a0), EndOf(a1));
    const long b0 = Create(Through({{8, 5}, {8, 9}})), b1 = Create(Through({{6, 5}, {6, 9}}));
    m_frontB = Create(Through({{8, 5}, {6, 5}}), BoundaryEdge::Fterminal, kNoRegions, kNoIds, StartOf(b0), StartOf(b1));
    AddFillet(0, 0, {0, 1, 2}, a0, a1, 1, m_frontA, {{{2, 1}, {2, 3}}});
    AddFillet(1, 1, {5, 6, 7, 8, 9}, b0, b1, 0, m_frontB, {{{8, 5}, {6, 5}}});
    SetBlend({RvTraceSectionRangeInfo(0, 3, 9), RvTraceSectionRangeInfo(1, 0, 4)});
  }
};

TEST_F(CornerBlend, SpringEdgesFollowBothSidesUntilTheyMeetAndAreCutAtTheirCorners) {
  const long vertexCount = static_cast<long>(m_model.GetBoundaryVertexArray().size());
  ASSERT_TRUE(m_blend.CreateBoundaryEdgeInfo(m_tolerances.data(), m_model));
  const EdgeList& list = m_blend.GetBoundaryEdgeIDArray(0);
  // Inside the corner the sides meet at (6, 3) and the route turns once; outside at (8, 1), where it turns twice.
  ASSERT_EQ(list.size(), 7u);
  EXPECT_EQ(list[0], (MhwVertexBlend::EdgeIDPair{m_frontA, true}));
  EXPECT_EQ(list[3], (MhwVertexBlend::EdgeIDPair{m_frontB, false}));
  std::vector<Vec3> cuts;
  for (std::size_t k = 0; k < list.size(); ++k) {
    const BoundaryEdge& edge = Edge(list[k].first);
    if (k == 0 || k == 3) continue;
    EXPECT_EQ(edge.GetType(), BoundaryEdge::Spring) << k;
    EXPECT_FALSE(edge.GetUseTracePoint());
    const long endId = EndOf(list[k].first);
    if (endId < vertexCount) continue;
    const RvBoundaryVertex& end = m_model.GetBoundaryVertex(static_cast<int>(endId));
    EXPECT_EQ(end.GetType(), RvBoundaryVertex::Type_Divided);
    cuts.push_back(end.GetPolyPnt().point());
  }
  // The two points of each side nearest to the meeting are left out, so the cuts lie two cells short of it.
  const std::vector<Vec3> expected = {{4, 3, 0}, {8, 3, 0}, {6, 1, 0}};
  ASSERT_EQ(cuts.size(), expected.size());
  for (std::size_t k = 0; k < cuts.size(); ++k) EXPECT_LT(Distance(cuts[k], expected[k]), 1e-6) << k;
  ZarEdgeSequence loop;
  ASSERT_TRUE(m_blend.GetBoundaryLoop(m_model, loop));
  EXPECT_TRUE(loop.IsClosed());
  EXPECT_EQ(loop.size(), 7u);
  EXPECT_NETWORK_SOUND(m_model);
}

/// The centre of the sphere that rounds the box's corner nearest to the point.
Vec3 CornerCentre(const Vec3& point) {
  const double inner = kSize / 2 - kRadius;
  return {std::copysign(inner, point.x), std::copysign(inner, point.y), std::copysign(inner, point.z)};
}

/// Where the rim of the blend leaves a fillet and where it enters it.
Vec3 ExitCorner(const MhwReverseData& data, const MhwVertexBlend::FilletEnd& end) {
  const int t = end.second ? 0 : 1;
  Vec3 point{0, 0, 0};
  data.GetFillet(static_cast<int>(end.first)).GetConnectPoint(t, t).GetPoint(point.data());
  return point;
}
Vec3 EntryCorner(const MhwReverseData& data, const MhwVertexBlend::FilletEnd& end) {
  const int t = end.second ? 0 : 1;
  Vec3 point{0, 0, 0};
  data.GetFillet(static_cast<int>(end.first)).GetConnectPoint(t, 1 - t).GetPoint(point.data());
  return point;
}

/// The flat face of the box that a point lies on or at the rim of, as axis and sign; -1 for a point on none.
int FlatFace(const Vec3& point) {
  int axis = 0;
  for (int k = 1; k < 3; ++k) {
    if (std::abs(point[k]) > std::abs(point[axis])) axis = k;
  }
  return std::abs(point[axis]) > kSize / 2 - 0.5 ? 2 * axis + (point[axis] > 0 ? 1 : 0) : -1;
}

/// How far a point lies off the surface of the rounded box, near its rounds.
double OffRoundedBox(const Vec3& point) {
  const double inner = kSize / 2 - kRadius;
  const Vec3 beyond{std::max(std::abs(point.x) - inner, 0.0), std::max(std::abs(point.y) - inner, 0.0),
                    std::max(std::abs(point.z) - inner, 0.0)};
  return std::abs(Length(beyond) - kRadius);
}

/// The points of the polylines of a blend's loop, each edge walked in the loop's direction.
std::vector<Vec3> LoopPoints(const MhwReverseData& data, const EdgeList& list) {
  std::vector<Vec3> points;
  for (const auto& [id, forward] : list) {
    const MhwPolyline& polyline = data.GetBoundaryEdge(static_cast<int>(id)).GetPolyline();
    std::vector<Vec3> edgePoints;
    for (const MhwPolygonPoint& point : polyline) edgePoints.push_back(point.point());
    if (!forward) std::ranges::reverse(edgePoints);
    points.insert(points.end(), edgePoints.begin(), edgePoints.end());
  }
  return points;
}

/// Twice the vector area enclosed by a closed polygon.
Vec3 VectorArea(const std::vector<Vec3>& points) {
  Vec3 area{0, 0, 0};
  for (std::size_t k = 0; k < points.size(); ++k) area += Cross(points[k], points[(k + 1) % points.size()]);
  return area;
}

/// The point of the polyline a given distance away from one end along it.
Vec3 AwayFromEnd(const MhwPolyline& polyline, bool fromStart, double distance) {
  const std::size_t count = polyline.size();
  const Vec3 end = polyline[fromStart ? 0 : count - 1].point();
  for (std::size_t k = 1; k < count; ++k) {
    const Vec3 point = polyline[fromStart ? k : count - 1 - k].point();
    if (Distance(point, end) >= distance) return point;
  }
  return polyline[fromStart ? count - 1 : 0].point();
}

/// Where a spring edge across a blend was cut in two, its route turns sharply and both parts are long enough.
void ExpectSpringsDividedAtSharpCorners(const MhwReverseData& data) {
  const double step = data.GetTraceStep();
  int divisions = 0;
  double gentlest = 180.0, shortest = 1e9;
  for (const auto& [id, blend] : data.GetVertexBlendMap()) {
    const EdgeList& list = blend.GetBoundaryEdgeIDArray(0);
    for (std::size_t k = 0; k < list.size(); ++k) {
      const auto [in, inForward] = list[k];
      const auto [out, outForward] = list[(k + 1) % list.size()];
      const BoundaryEdge& before = data.GetBoundaryEdge(static_cast<int>(in));
      const BoundaryEdge& after = data.GetBoundaryEdge(static_cast<int>(out));
      const long vertex = before.GetConnectedBoundaryVertexID(inForward ? 1 : 0);
      if (data.GetBoundaryVertex(static_cast<int>(vertex)).GetType() != RvBoundaryVertex::Type_Divided) continue;
      ASSERT_EQ(before.GetType(), BoundaryEdge::Spring);
      ASSERT_EQ(after.GetType(), BoundaryEdge::Spring);
      ++divisions;
      const Vec3 corner = after.GetPolyline()[outForward ? 0 : after.GetPolyline().size() - 1].point();
      const Vec3 incoming = corner - AwayFromEnd(before.GetPolyline(), !inForward, 2 * step);
      const Vec3 outgoing = AwayFromEnd(after.GetPolyline(), outForward, 2 * step) - corner;
      gentlest = std::min(gentlest,
                          ToDegrees(std::acos(std::clamp(Dot(Normalized(incoming), Normalized(outgoing)), -1.0, 1.0))));
      for (const BoundaryEdge* piece : {&before, &after}) {
        double length = 0.0;
        piece->GetPolyline().CalcLength(length);
        shortest = std::min(shortest, length);
      }
    }
  }
  std::printf("%d spring edges divided; gentlest turn there %.1f degrees, shortest part %.2f\n", divisions, gentlest,
              shortest);
  // The routes that follow both fillets' sides round the box's corners turn there.
  EXPECT_GT(divisions, 0);
  EXPECT_GT(gentlest, 30.0);
  EXPECT_GE(shortest, 2.5 * step - 1e-9);
}

TEST_F(RoundedBoxBlends, EachBlendGetsOneClosedLoopAroundItsCornerAndIsFilled) {
  TraceAndBuildFilletEdges();
  MhwReverseData& data = Data();
  ASSERT_EQ(data.GetFilletArray().size(), 12u);
  ASSERT_EQ(data.GetVertexBlendMap().size(), 8u);

  double worstJoin = 0.0;
  for (auto& [id, blend] : data.ModifyVertexBlendMap()) {
    // Three fillets meet at each corner, all on the one loop round the blend.
    ASSERT_EQ(blend.GetConnectedFilletLoopNum(), 1) << id;
    const std::vector<MhwVertexBlend::FilletEnd>& order = blend.GetConnectedFilletInOrder(0);
    ASSERT_EQ(order.size(), 3u) << id;
    // Along the loop, where one fillet's side leaves the blend the next fillet's side enters it, on the same flat
    // face of the box.
    for (std::size_t i = 0; i < 3; ++i) {
      const Vec3 exit = ExitCorner(data, order[i]), entry = EntryCorner(data, order[(i + 1) % 3]);
      worstJoin = std::max(worstJoin, Distance(exit, entry));
      EXPECT_EQ(FlatFace(exit), FlatFace(entry)) << id;
      EXPECT_GE(FlatFace(exit), 0) << id;
    }
    EXPECT_TRUE(blend.CreateBoundaryEdgeInfo(m_tolerances.data(), data));
    EXPECT_FALSE(blend.IsComposite());
  }
  EXPECT_NETWORK_SOUND(data);
  std::printf("from a fillet's exit corner to the next one's entry: %.3f at most\n", worstJoin);
  EXPECT_LT(worstJoin, 2 * kRadius);

  std::set<long> corners;
  std::map<long, Vec3> cornerOf;
  double nearest = kSize, farthest = 0.0, smallestTurn = 1.0, firstTurn = 0.0, worstVertexGap = 0.0;
  for (const auto& [id, blend] : data.GetVertexBlendMap()) {
    ASSERT_EQ(blend.GetBoundaryEdgeLoopNum(), 1) << id;
    const EdgeList& list = blend.GetBoundaryEdgeIDArray(0);
    int fronts = 0;
    for (std::size_t k = 0; k < list.size(); ++k) {
      const auto [edgeId, forward] = list[k];
      const BoundaryEdge& edge = data.GetBoundaryEdge(static_cast<int>(edgeId));
      // The list is a chain of boundary vertices, and the blend lies on the side it was marked for.
      const auto [nextId, nextForward] = list[(k + 1) % list.size()];
      EXPECT_EQ(edge.GetConnectedBoundaryVertexID(forward ? 1 : 0),
                data.GetBoundaryEdge(static_cast<int>(nextId)).GetConnectedBoundaryVertexID(nextForward ? 0 : 1));
      EXPECT_EQ(edge.GetRegionType(forward ? 0 : 1), MhwReverseDataDef::RegionType_VertexBlend) << edgeId;
      // Each edge's kernel edge ends at the kernel vertices of its boundary vertices, which lie at its polyline's
      // ends.
      for (long end = 0; end < 2; ++end) {
        const RvBoundaryVertex& vertex =
            data.GetBoundaryVertex(static_cast<int>(edge.GetConnectedBoundaryVertexID(end)));
        EXPECT_EQ(vertex.GetZarVertex(), end == 0 ? edge.GetZarStartVertex() : edge.GetZarEndVertex()) << edgeId;
        ASSERT_TRUE(vertex.GetPolyPnt().IsValid()) << edgeId;
        const MhwPolyline& polyline = edge.GetPolyline();
        ASSERT_FALSE(polyline.empty());
        const Vec3 polylineEnd = end == 0 ? polyline[0].point() : polyline[polyline.size() - 1].point();
        Vec3 kernelPoint{0, 0, 0};
        yx_GetVertexGeometry(vertex.GetZarVertex(), kernelPoint);
        worstVertexGap = std::max(
            {worstVertexGap, Distance(vertex.GetPolyPnt().point(), polylineEnd), Distance(kernelPoint, polylineEnd)});
      }
      EXPECT_EQ(edge.GetRegionID(forward ? 0 : 1), id);
      if (edge.GetType() == BoundaryEdge::Fterminal) {
        ++fronts;
        EXPECT_EQ(edge.GetRegionType(forward ? 1 : 0), MhwReverseDataDef::RegionType_Fillet) << edgeId;
      }
    }
    EXPECT_GE(fronts, 3) << id;

    ZarEdgeSequence loop;
    ASSERT_TRUE(blend.GetBoundaryLoop(data, loop)) << id;
    EXPECT_TRUE(loop.IsClosed());
    EXPECT_TRUE(loop.IsValidLoop());

    // Every point of the loop lies on the round of one corner, and the loop turns about that corner's outward
    // direction: the blend is what it encloses.
    const std::vector<Vec3> points = LoopPoints(data, list);
    ASSERT_FALSE(points.empty());
    const Vec3 centre = CornerCentre(points.front());
    cornerOf[id] = centre;
    corners.insert(static_cast<long>((centre.x > 0) + 2 * (centre.y > 0) + 4 * (centre.z > 0)));
    for (const Vec3& point : points) {
      EXPECT_EQ(CornerCentre(point), centre);
      nearest = std::min(nearest, Distance(point, centre));
      farthest = std::max(farthest, Distance(point, centre));
    }
    const Vec3 area = VectorArea(points);
    const double turn = Dot(Normalized(area), Normalized(centre));
    smallestTurn = std::min(smallestTurn, std::abs(turn));
    EXPECT_GT(std::abs(turn), 0.9) << id;
    // Every loop turns the same way about its corner, as the sides on which the blends were marked do.
    if (firstTurn == 0.0) firstTurn = turn;
    EXPECT_GT(turn * firstTurn, 0.0) << id;
  }
  EXPECT_EQ(corners.size(), 8u);
  ExpectSpringsDividedAtSharpCorners(data);
  std::printf("boundary vertices from their edges' polyline ends: %.2g\n", worstVertexGap);
  EXPECT_LT(worstVertexGap, 1e-3);
  // On the round, the loops keep within a few radii of their corner.
  std::printf("loop points from the corner centre: %.3f to %.3f; loop normal against the corner direction: %.3f\n",
              nearest, farthest, smallestTurn);
  EXPECT_GT(nearest, kRadius - 0.1);
  EXPECT_LT(farthest, 2 * kRadius);

  // The corner's pieces of mesh, cut out inside the loops, are filled with no face failing.
  MhwNearestPointFinder finder;
  finder.SetTarget(&m_stage.container);
  std::vector<long> errors;
  ASSERT_EQ(MhwReverseUtil::CollectVertexBlendTriangle(m_tolerances.data(), &m_stage.container, data, finder, errors),
            0);
  EXPECT_TRUE(errors.empty());
  const MhwReverseInternalSettings settings;
  double worstSurface = 0.0;
  std::size_t faceCount = 0;
  for (auto& [id, blend] : data.ModifyVertexBlendMap()) {
    ZarEdgeSequence loop;
    ASSERT_TRUE(blend.GetBoundaryLoop(data, loop));
    ASSERT_NE(blend.GetTargetWDMT(), nullptr) << id;
    EXPECT_EQ(blend.FillVertexBlend(m_tolerances.data(), -1.0, loop, blend.GetTargetWDMT(), {}, true, settings, nullptr,
                                    nullptr),
              0)
        << id;
    EXPECT_EQ(blend.GetFailedFaceCount(), 0u) << id;
    ASSERT_FALSE(blend.GetZarFaceArray().empty()) << id;
    faceCount += blend.GetZarFaceArray().size();
    const Vec3 centre = cornerOf.at(id);
    for (_YX_FACE* face : blend.GetZarFaceArray()) {
      _nf_surf* surface = nullptr;
      ASSERT_EQ(yx_GetFaceSurfGeometryPtr(face, &surface), 0);
      const nurbs::Interval u = surface->range(nurbs::kU), v = surface->range(nurbs::kV);
      for (int i = 0; i <= 10; ++i) {
        for (int j = 0; j <= 10; ++j) {
          const Vec3 point = surface->PointAt({u.At(i / 10.0), v.At(j / 10.0)});
          worstSurface = std::max(worstSurface, OffRoundedBox(point));
          EXPECT_EQ(CornerCentre(point), centre);
        }
      }
    }
  }
  std::printf("%zu blend faces, off the rounded box by %.4f at worst\n", faceCount, worstSurface);
  // The fillings are not fitted to the mesh alone; a flat or misplaced patch would lie a radius away.
  EXPECT_LT(worstSurface, 0.3);
}

TEST_F(RoundedBoxBlends, ABlendWhoseLastSpringEdgeFailsHasNoLoop) {
  TraceAndBuildFilletEdges();
  MhwReverseData& data = Data();
  ASSERT_FALSE(data.GetVertexBlendMap().empty());
  auto& [id, blend] = *data.ModifyVertexBlendMap().begin();
  ASSERT_EQ(blend.GetConnectedFilletLoopNum(), 1);
  const std::vector<MhwVertexBlend::FilletEnd> order = blend.GetConnectedFilletInOrder(0);
  ASSERT_EQ(order.size(), 3u);

  // The side by which the rim enters the first fillet loses its rim edges, so the join from the last fillet to it
  // cannot be made; the others are.
  const auto [firstId, atStart] = order.front();
  MhwFillet& first = data.ModifyFilletArray()[static_cast<std::size_t>(firstId)];
  const long entrySide = atStart ? 1 : 0;
  const std::vector<MhwFillet::EdgeIDPair> rims = first.GetRTerminalEdgeIDPairArray(entrySide);
  first.SetRTerminalEdgeIDPairArray(entrySide, {});
  EXPECT_TRUE(blend.CreateBoundaryEdgeInfo(m_tolerances.data(), data));
  first.SetRTerminalEdgeIDPairArray(entrySide, rims);

  ASSERT_EQ(blend.GetBoundaryEdgeLoopNum(), 1);
  const EdgeList& list = blend.GetBoundaryEdgeIDArray(0);
  ASSERT_FALSE(list.empty());
  const long start = MhwReverseUtil::GetBVInBESeq(data, 0, list);
  const long end = MhwReverseUtil::GetBVInBESeq(data, list.size(), list);
  EXPECT_NE(start, end);

  ZarEdgeSequence loop;
  EXPECT_FALSE(blend.GetBoundaryLoop(data, loop));
  EXPECT_TRUE(loop.IsEmpty());
}

TEST_F(RoundedBoxBlends, OrderingTakesAFilletOfAnotherCornerButRefusesOneThatIsNotThere) {
  TraceAndBuildFilletEdges();
  const MhwReverseData& data = Data();
  ASSERT_GE(data.GetVertexBlendMap().size(), 2u);
  const MhwVertexBlend& blend = data.GetVertexBlendMap().begin()->second;
  const MhwVertexBlend& other = std::next(data.GetVertexBlendMap().begin())->second;
  const std::vector<MhwVertexBlend::FilletEnd> order = blend.GetConnectedFilletInOrder(0);

  // A fillet that names another blend is only reported, and placed all the same.
  MhwVertexBlend broken = blend;
  const MhwVertexBlend::FilletEnd stranger = *other.GetConnectedFilletID().begin();
  ASSERT_EQ(blend.GetConnectedFilletID().count(stranger), 0u);
  broken.AddConnectedFilletID(stranger);
  ASSERT_TRUE(broken.SetConnectedFilletInOrder(Data()));
  std::size_t placed = 0;
  for (long loop = 0; loop < broken.GetConnectedFilletLoopNum(); ++loop)
    placed += broken.GetConnectedFilletInOrder(loop).size();
  EXPECT_EQ(placed, order.size() + 1);

  // A fillet that the model does not hold fails the ordering, which keeps what it had; so does none at all.
  for (const bool withUnknown : {true, false}) {
    MhwVertexBlend copy = blend;
    if (withUnknown) {
      copy.AddConnectedFilletID({static_cast<long>(data.GetFilletArray().size()), true});
    } else {
      copy.SetConnectedFilletID({});
    }
    EXPECT_EQ(copy.SetConnectedFilletInOrder(Data()), !withUnknown);
    ASSERT_EQ(copy.GetConnectedFilletLoopNum(), 1);
    EXPECT_EQ(copy.GetConnectedFilletInOrder(0), order);
  }
}

/// The rounded box without what lies above a height.
ProfileStrip CutBox(double top) {
  ProfileStrip box = MakeRoundedBox(kSize, kRadius, 80);
  std::vector<std::array<int, 3>> kept;
  for (std::size_t t = 0; t < box.shape.triangles.size(); ++t) {
    const auto corners = box.shape.corners(t);
    if ((corners[0].z + corners[1].z + corners[2].z) / 3 < top) kept.push_back(box.shape.triangles[t]);
  }
  box.shape.triangles = kept;
  return box;
}

/// The rounded box open above the rounds of its top, which cuts its top corners.
class OpenBox : public RoundedBoxBlends {
 protected:
  static constexpr double kTop = 16.5;
  OpenBox() : RoundedBoxBlends(CutBox(kTop)) {}
};

TEST_F(OpenBox, ABlendCutByTheBorderRunsAlongItAndCloses) {
  TraceAndBuildFilletEdges();
  MhwReverseData& data = Data();
  int alongBorder = 0;
  double worstOffRim = 0.0;
  for (auto& [id, blend] : data.ModifyVertexBlendMap()) {
    EXPECT_TRUE(blend.CreateBoundaryEdgeInfo(m_tolerances.data(), data));
    ASSERT_FALSE(blend.IsComposite()) << id;
    ZarEdgeSequence loop;
    ASSERT_TRUE(blend.GetBoundaryLoop(data, loop)) << id;
    EXPECT_TRUE(loop.IsClosed()) << id;

    const EdgeList& list = blend.GetBoundaryEdgeIDArray(0);
    bool onBorder = false;
    for (std::size_t k = 0; k < list.size(); ++k) {
      const BoundaryEdge& edge = data.GetBoundaryEdge(static_cast<int>(list[k].first));
      EXPECT_EQ(edge.GetRegionID(list[k].second ? 0 : 1), id);
      if (edge.GetType() != BoundaryEdge::Border) continue;
      onBorder = true;
      // The border part lies on the open rim, and spring edges lead to it from the fillets' corners.
      for (const MhwPolygonPoint& point : edge.GetPolyline()) {
        worstOffRim = std::max(worstOffRim, kTop - point.point().z);
      }
      const auto isSpringOrBorder = [&](std::size_t index) {
        const BoundaryEdge::Type type = data.GetBoundaryEdge(static_cast<int>(list[index].first)).GetType();
        return type == BoundaryEdge::Spring || type == BoundaryEdge::Border;
      };
      EXPECT_TRUE(isSpringOrBorder((k + 1) % list.size()));
      EXPECT_TRUE(isSpringOrBorder((k + list.size() - 1) % list.size()));
    }
    alongBorder += onBorder ? 1 : 0;
  }
  std::printf("%d blends run along the open border, which lies within %.3f below the cut\n", alongBorder, worstOffRim);
  EXPECT_GE(alongBorder, 1);
  EXPECT_LT(worstOffRim, 1.0);
  EXPECT_NETWORK_SOUND(data);
}

}  // namespace
