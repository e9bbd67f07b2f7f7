#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/MhException.h"
#include "reverse/MhwVertexBlend.h"
#include "reverse/RvCreateFillet.h"
#include "support/Breps.h"
#include "support/Meshes.h"
#include "support/Near.h"

using namespace mhtest;

namespace {

using Pairs = std::vector<RvCreateFillet::EdgeIDPair>;

/// A model whose boundary edges are chains of kernel lines between boundary vertices.
class FaceInputs : public BrepTest {
 protected:
  FaceInputs() : m_container(MeshOf(Grid(1, 1))), m_mesh(m_container), m_model(m_mesh, true) {}

  long AddVertex(const Vec3& point) {
    const long id = m_model.CreateBoundaryVertex(RvBoundaryVertex::Type_FilletRCurve);
    m_model.ModifyBoundaryVertex(static_cast<int>(id)).SetZarVertex(NewVertex(point));
    return id;
  }

  /// A boundary edge of lines through the points, between two new boundary vertices.
  long AddEdge(MhwReverseData::BoundaryEdge::Type type, const std::vector<Vec3>& points) {
    const long first = AddVertex(points.front());
    const long last = AddVertex(points.back());
    std::vector<_YX_VERTEX*> vertices{m_model.GetBoundaryVertex(static_cast<int>(first)).GetZarVertex()};
    for (std::size_t i = 1; i + 1 < points.size(); ++i) vertices.push_back(NewVertex(points[i]));
    vertices.push_back(m_model.GetBoundaryVertex(static_cast<int>(last)).GetZarVertex());
    std::vector<ZarEdgeDir> edges;
    for (std::size_t i = 0; i + 1 < vertices.size(); ++i) {
      edges.emplace_back(NewLine(vertices[i], vertices[i + 1]), YX_DIR_FORWARD);
    }
    const long id = m_model.CreateBoundaryEdge(type);
    MhwReverseData::BoundaryEdge& edge = m_model.ModifyBoundaryEdge(static_cast<int>(id));
    edge.SetZarEdgeArray(edges);
    edge.SetConnectedBoundaryVertexID(0, first, m_model);
    edge.SetConnectedBoundaryVertexID(1, last, m_model);
    edge.SetRegion(0, MhwReverseData::RegionType_Fillet, 0);
    edge.SetRegion(1, MhwReverseData::RegionType_VertexBlend, 3);
    return id;
  }

  tbx::TbmTriangleSet m_container;
  MhwMultiTriangle m_mesh;
  MhwReverseData m_model;
};

Vec3 StartOf(const ZarEdgeDir& edge) { return PointOf(edge.GetStartVertex()); }
Vec3 EndOf(const ZarEdgeDir& edge) { return PointOf(edge.GetEndVertex()); }

TEST_F(FaceInputs, AChainTakesEachEdgeInItsDirectionWithItsKindAndWhatLiesBeyond) {
  const long rim = AddEdge(MhwReverseData::BoundaryEdge::Rterminal, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
  const long border = AddEdge(MhwReverseData::BoundaryEdge::Border, {{3, 0, 0}, {2, 0, 0}});
  const Pairs lists[2] = {{{rim, true}, {border, false}}, {{rim, false}}};

  RvCreateFillet::FTermBoundaryInfo ends[2];
  RvCreateFillet::MakeFTermBoundaryInfo(m_model, lists, ends);

  // Terminal 0 runs 0 -> 2 along the rim and on to 3 against the border edge; its region beyond is side 1's.
  const ZarEdgeSequence& first = ends[0].zZarEdgeSequence;
  ASSERT_EQ(first.size(), 3U);
  EXPECT_TRUE(IsNear(StartOf(first[0]), {0, 0, 0}));
  EXPECT_TRUE(IsNear(StartOf(first[2]), {2, 0, 0}));
  EXPECT_TRUE(IsNear(EndOf(first[2]), {3, 0, 0}));
  using Kind = RvCreateFillet::BoundaryEdgeType;
  EXPECT_EQ(ends[0].veBoundaryEdgeType,
            (std::vector<Kind>{RvCreateFillet::BoundaryEdgeType_Network, RvCreateFillet::BoundaryEdgeType_Network,
                               RvCreateFillet::BoundaryEdgeType_Border}));
  // The border edge has no polyline on a free mesh edge.
  EXPECT_EQ(ends[0].vbIsFreeEdge, (std::vector<bool>{false, false, false}));
  EXPECT_EQ(ends[0].veNeighborRegionType[2], MhwReverseData::RegionType_VertexBlend);

  // Terminal 1 runs the rim backwards, from 2 to 0, and looks at side 0 of it.
  const ZarEdgeSequence& second = ends[1].zZarEdgeSequence;
  ASSERT_EQ(second.size(), 2U);
  EXPECT_TRUE(second.Validate());
  EXPECT_TRUE(IsNear(StartOf(second[0]), {2, 0, 0}));
  EXPECT_TRUE(IsNear(EndOf(second[1]), {0, 0, 0}));
  EXPECT_EQ(ends[1].veNeighborRegionType,
            (std::vector{MhwReverseData::RegionType_Fillet, MhwReverseData::RegionType_Fillet}));
}

TEST_F(FaceInputs, AnEmptyListGivesAnEmptyRecordAndTheOtherSideIsStillFilled) {
  const long rim = AddEdge(MhwReverseData::BoundaryEdge::Rterminal, {{0, 0, 0}, {5, 0, 0}});
  const Pairs lists[2] = {{}, {{rim, true}}};
  RvCreateFillet::RTermBoundaryInfo sides[2];
  sides[0].zZarEdgeSequence.AddEdge(ZarEdgeDir(NewLine(NewVertex({0, 0, 0}), NewVertex({0, 1, 0})), 1));
  RvCreateFillet::MakeRTermBoundaryInfo(m_model, lists, sides);
  EXPECT_TRUE(sides[0].zZarEdgeSequence.IsEmpty());
  EXPECT_TRUE(sides[0].veBoundaryEdgeType.empty());
  EXPECT_EQ(sides[1].zZarEdgeSequence.size(), 1U);

  const RvCreateFillet::BoundaryVertexInfo corners = RvCreateFillet::MakeBoundaryVertexInfo(m_model, lists);
  EXPECT_FALSE(corners.abIsValid[0][0]);
  EXPECT_FALSE(corners.abIsValid[0][1]);
  ASSERT_TRUE(corners.abIsValid[1][0] && corners.abIsValid[1][1]);
  EXPECT_TRUE(IsNear(Vec3::From(corners.adPosition[1][1]), {5, 0, 0}));
}

TEST_F(FaceInputs, CornersComeFromTheEndsOfTheChainAndAnUnsetVertexIsUnknown) {
  const long first = AddEdge(MhwReverseData::BoundaryEdge::Rterminal, {{1, 0, 0}, {0, 0, 0}});
  const long second = AddEdge(MhwReverseData::BoundaryEdge::Rterminal, {{1, 0, 0}, {2, 0, 0}});
  const long loose = AddEdge(MhwReverseData::BoundaryEdge::Rterminal, {{0, 1, 0}, {4, 1, 0}});
  m_model.ModifyBoundaryEdge(static_cast<int>(loose)).SetConnectedBoundaryVertexID(1, -30001, m_model);
  const Pairs lists[2] = {{{first, false}, {second, true}}, {{loose, true}}};

  const RvCreateFillet::BoundaryVertexInfo corners = RvCreateFillet::MakeBoundaryVertexInfo(m_model, lists);
  ASSERT_TRUE(corners.abIsValid[0][0] && corners.abIsValid[0][1]);
  EXPECT_TRUE(IsNear(Vec3::From(corners.adPosition[0][0]), {0, 0, 0}));
  EXPECT_TRUE(IsNear(Vec3::From(corners.adPosition[0][1]), {2, 0, 0}));
  EXPECT_TRUE(corners.abIsValid[1][0]);
  EXPECT_FALSE(corners.abIsValid[1][1]);
}

TEST_F(FaceInputs, AnIdOutsideTheModelIsRefusedRatherThanRead) {
  const long rim = AddEdge(MhwReverseData::BoundaryEdge::Rterminal, {{0, 0, 0}, {5, 0, 0}});
  const Pairs lists[2] = {{{rim, true}}, {{rim + 1, true}}};
  RvCreateFillet::RTermBoundaryInfo sides[2];
  EXPECT_THROW(RvCreateFillet::MakeRTermBoundaryInfo(m_model, lists, sides), MhException);
  EXPECT_THROW(RvCreateFillet::MakeBoundaryVertexInfo(m_model, lists), MhException);
  MhwReverseData::Trace trace;
  trace.AddSectionForward(MhwReverseData::Section());
  EXPECT_THROW(RvCreateFillet::MakeSectionArray(trace, {0, 1}), MhException);
}

TEST(FaceInputSections, TheCopiesFollowTheGivenIds) {
  MhwReverseData::Trace trace;
  for (int i = 0; i < 4; ++i) {
    MhwReverseData::Section section;
    section.SetRadius(i + 1.0);
    trace.AddSectionForward(section);
  }
  const std::vector<MhwReverseData::Section> sections = RvCreateFillet::MakeSectionArray(trace, {3, 1});
  ASSERT_EQ(sections.size(), 2U);
  EXPECT_EQ(sections[0].GetRadius(), 4.0);
  EXPECT_EQ(sections[1].GetRadius(), 2.0);
}

TEST_F(FaceInputs, ARoundCutByTheSeamOfItsOwnTraceIsReadAcrossTheSeamFromEitherPiece) {
  // A trace of 40 sections runs round and meets its own start: its ends, 0 to 2 and 36 to 39, make the seam's blend,
  // and a blend from 18 to 21 where another round ends on it cuts the rest into fillets 0 (3 to 17) and 1 (22 to 35).
  m_model.ModifyTraceArray().emplace_back();
  for (int i = 0; i < 40; ++i) {
    MhwReverseData::Section section;
    section.SetRadius(i);
    m_model.ModifyTrace(0).AddSectionForward(section);
  }
  const auto addFillet = [&](long first, long last, long before, long after) {
    MhwFillet fillet;
    fillet.SetID(static_cast<long>(m_model.GetFilletArray().size()));
    fillet.SetTraceID(0);
    const long blends[2] = {before, after};
    fillet.SetConnectedVertexBlendID(blends);
    for (long s = first; s <= last; ++s) fillet.AddSectionIDInTrace(s);
    m_model.ModifyFilletArray().push_back(fillet);
  };
  addFillet(3, 17, 0, 1);
  addFillet(22, 35, 1, 0);
  const auto addBlend = [&](long id, const std::vector<RvTraceSectionRangeInfo>& runs,
                            const std::set<MhwVertexBlend::FilletEnd>& ends) {
    MhwVertexBlend blend;
    for (const RvTraceSectionRangeInfo& run : runs) {
      blend.ModifyVertexBlendAreaInfo().ModifyRangeInfo().emplace_back(run, MhwVertexBlend::ConnectInfo());
    }
    for (const MhwVertexBlend::FilletEnd& end : ends) blend.AddConnectedFilletID(end);
    m_model.ModifyVertexBlendMap()[id] = blend;
  };
  addBlend(0, {{0, 0, 2}, {0, 36, 39}}, {{0, true}, {1, false}});
  addBlend(1, {{0, 18, 21}}, {{0, false}, {1, true}});

  // Fillet 1 runs on across the seam into fillet 0, and fillet 0 is reached back across it.
  std::vector<double> expected;
  for (int i = 22; i <= 35; ++i) expected.push_back(i);
  for (int i = 3; i <= 17; ++i) expected.push_back(i);
  for (const long id : {0L, 1L}) {
    SCOPED_TRACE(id);
    std::vector<double> radii;
    for (const MhwReverseData::Section& section :
         RvCreateFillet::MakeSectionArrayAcrossSeam(m_model, m_model.GetFilletArray()[id])) {
      radii.push_back(section.GetRadius());
    }
    EXPECT_EQ(radii, expected);
  }

  // Where another trace ends in the same blend, the blend is a real corner and no seam.
  m_model.ModifyVertexBlendMap()[0].ModifyVertexBlendAreaInfo().ModifyRangeInfo().emplace_back(
      RvTraceSectionRangeInfo(1, 0, 3), MhwVertexBlend::ConnectInfo());
  for (const MhwFillet& fillet : m_model.GetFilletArray()) {
    EXPECT_TRUE(RvCreateFillet::MakeSectionArrayAcrossSeam(m_model, fillet).empty());
  }

  // A second trace runs round as one fillet, 3 to 35, whose two ends meet in the seam's blend: it is the whole round,
  // and there is no other piece to read across the seam.
  m_model.ModifyTraceArray().emplace_back();
  for (int i = 0; i < 40; ++i) m_model.ModifyTrace(1).AddSectionForward(MhwReverseData::Section());
  addFillet(3, 35, 2, 2);
  m_model.ModifyFilletArray().back().SetTraceID(1);
  addBlend(2, {{1, 0, 2}, {1, 36, 39}}, {{2, true}, {2, false}});
  EXPECT_TRUE(RvCreateFillet::MakeSectionArrayAcrossSeam(m_model, m_model.GetFilletArray()[2]).empty());
}

}  // namespace
