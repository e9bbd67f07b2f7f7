#include <gtest/gtest.h>

#include "kernel/Tolerance.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/MhDebugFile.h"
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
constexpr RegionType kBase = MhwReverseDataDef::RegionType_BaseRegion;

/// A 4 by 4 plate of unit cells with one border edge.
class Regions : public PlateNetwork {
 protected:
  Regions() : PlateNetwork(4) { m_model.ModifyBorderEdgeArray().emplace_back(); }

  RegionType TypeOn(long edge, long side) const { return Edge(edge).GetRegionType(side); }

  /// The square (1, 1)-(3, 3) as a fillet 0 on side 0 of four edges that run round it counter-clockwise: rims at the
  /// bottom and the top, fronts at the right and the left. Base regions 1 to 4 lie outside them.
  void MakeFilletRing() {
    const RegionType regions[2] = {kFillet, kBase};
    m_ring[0] = Create(Through({{1, 1}, {2, 1}, {3, 1}}), BoundaryEdge::Rterminal, regions, {0, 1});
    m_ring[1] = Create(Through({{3, 1}, {3, 2}, {3, 3}}), BoundaryEdge::Fterminal, regions, {0, 2}, EndOf(m_ring[0]));
    m_ring[2] = Create(Through({{3, 3}, {2, 3}, {1, 3}}), BoundaryEdge::Rterminal, regions, {0, 3}, EndOf(m_ring[1]));
    m_ring[3] = Create(Through({{1, 3}, {1, 2}, {1, 1}}), BoundaryEdge::Fterminal, regions, {0, 4}, EndOf(m_ring[2]),
                       StartOf(m_ring[0]));
    MhwFillet fillet;
    fillet.SetID(0);
    fillet.SetRTerminalEdgeIDPairArray(0, {{m_ring[0], true}});
    fillet.SetRTerminalEdgeIDPairArray(1, {{m_ring[2], false}});
    fillet.SetFTerminalEdgeIDPairArray(0, {{m_ring[3], false}});
    fillet.SetFTerminalEdgeIDPairArray(1, {{m_ring[1], true}});
    m_model.ModifyFilletArray().push_back(fillet);
  }

  long m_ring[4] = {-1, -1, -1, -1};
};

TEST_F(Regions, AClosedFreeBorderGetsABaseRegionOnTheSideOfTheMeshOnly) {
  // The border of the plate, counter-clockwise and then clockwise, each closed at one boundary vertex.
  const std::vector<std::pair<int, int>> rim = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {4, 1}, {4, 2}, {4, 3}, {4, 4},
                                                {3, 4}, {2, 4}, {1, 4}, {0, 4}, {0, 3}, {0, 2}, {0, 1}, {0, 0}};
  const long closedVertex = m_model.CreateBoundaryVertex(RvBoundaryVertex::Type_Divided);
  const long anticlockwise = Create(Through(rim), BoundaryEdge::Border, kNoRegions, kNoIds, closedVertex, closedVertex);
  ASSERT_GE(anticlockwise, 0);
  EXPECT_NETWORK_SOUND(m_model);
  EXPECT_EQ(StartOf(anticlockwise), EndOf(anticlockwise));
  EXPECT_EQ(m_model.GetBoundaryVertex(static_cast<int>(closedVertex)).GetAroundBoundaryEdgeIDList().size(), 2U);
  // An edge inside the plate between undefined regions.
  const long inside = Create(Through({{1, 2}, {2, 2}, {3, 2}}), BoundaryEdge::Spring);

  // The closed edge becomes two halves that meet at its vertex and at a new one of the divided kind.
  const std::size_t vertexCount = m_model.GetBoundaryVertexArray().size();
  ASSERT_EQ(MhwReverseUtil::DivideClosedBoundaryEdge(m_tolerances.data(), m_model), 0);
  EXPECT_NETWORK_SOUND(m_model);
  EXPECT_TRUE(m_model.GetBoundaryEdge(static_cast<int>(anticlockwise)).IsInvalid());
  std::vector<long> halves;
  for (const BoundaryEdge& edge : m_model.GetBoundaryEdgeArray()) {
    if (edge.GetType() == BoundaryEdge::Border) halves.push_back(edge.GetID());
  }
  ASSERT_EQ(halves.size(), 2U);
  ASSERT_EQ(m_model.GetBoundaryVertexArray().size(), vertexCount + 1);
  const long middle = static_cast<long>(vertexCount);
  EXPECT_EQ(m_model.GetBoundaryVertex(static_cast<int>(middle)).GetType(), RvBoundaryVertex::Type_Divided);
  EXPECT_EQ(m_model.GetBoundaryVertex(static_cast<int>(middle)).GetAroundBoundaryEdgeIDList().size(), 2U);
  EXPECT_EQ(m_model.GetBoundaryVertex(static_cast<int>(closedVertex)).GetAroundBoundaryEdgeIDList().size(), 2U);
  double length = 0.0;
  for (const long half : halves) {
    double part = 0.0;
    m_model.GetBoundaryEdge(static_cast<int>(half)).GetPolyline().CalcLength(part);
    EXPECT_GT(part, 0.0);
    length += part;
  }
  EXPECT_NEAR(length, 16.0, 1e-9);

  ASSERT_EQ(MhwReverseUtil::MaintenanceRegionType(m_tolerances.data(), m_mesh.container(), m_model), 0);
  EXPECT_NETWORK_SOUND(m_model);
  for (const long half : halves) {
    EXPECT_EQ((TypeOn(half, 0) == kBase) + (TypeOn(half, 1) == kBase), 1);
    EXPECT_EQ((TypeOn(half, 0) == kNotDefined) + (TypeOn(half, 1) == kNotDefined), 1);
  }
  // Both halves run the same way round, so the mesh lies on the same side of each.
  EXPECT_EQ(TypeOn(halves[0], 0), TypeOn(halves[1], 0));
  EXPECT_EQ(TypeOn(inside, 0), kBase);
  EXPECT_EQ(TypeOn(inside, 1), kBase);

  // Run the other way round, the mesh lies on the other side.
  std::vector<std::pair<int, int>> reversed(rim.rbegin(), rim.rend());
  const long clockwise = Create(Through(reversed), BoundaryEdge::Border);
  ASSERT_EQ(MhwReverseUtil::MaintenanceRegionType(m_tolerances.data(), m_mesh.container(), m_model), 0);
  EXPECT_NETWORK_SOUND(m_model);
  for (long side = 0; side < 2; ++side) EXPECT_NE(TypeOn(clockwise, side) == kBase, TypeOn(halves[0], side) == kBase);
}

TEST_F(Regions, AFilletWithoutBothRimsIsDissolvedIntoBaseRegions) {
  MakeFilletRing();
  m_model.ModifyFilletArray()[0].SetRTerminalEdgeIDPairArray(1, {});
  ASSERT_EQ(MhwReverseUtil::MaintenanceRegionType(m_tolerances.data(), m_mesh.container(), m_model), 0);
  EXPECT_NETWORK_SOUND(m_model);
  EXPECT_TRUE(m_model.GetFillet(0).IsDeleted());
  // The top rim left the fillet's lists first and keeps the fillet on its side; the others are freed.
  for (const long edge : {m_ring[0], m_ring[1], m_ring[3]}) {
    EXPECT_EQ(TypeOn(edge, 0), kBase);
    EXPECT_EQ(m_model.GetBoundaryEdge(static_cast<int>(edge)).GetRegionID(0), -1);
  }
  EXPECT_EQ(TypeOn(m_ring[2], 0), kFillet);
}

TEST_F(Regions, AClosedFilletRingHasNoErrorsAndLosesItsFilletWhenBroken) {
  MakeFilletRing();
  EXPECT_NETWORK_SOUND(m_model);
  const ScratchFolder folder;
  mhns::DebugFileOpen::SetDebugLogDir(folder.path());
  std::vector<long> fillets;
  std::vector<long> blends;
  ASSERT_EQ(MhwReverseUtil::DetectTopologicalError(m_model, 2088, fillets, blends), 0);
  EXPECT_TRUE(fillets.empty());
  EXPECT_TRUE(blends.empty());
  const std::string clean = ReadFile(folder / "TopologicalError_2088.txt");
  EXPECT_NE(clean.find("----- Fillet -----\n----- VertexBlend -----\n"), std::string::npos) << clean;

  // Without its right front the ring is open at two vertices.
  m_model.RemoveBoundaryEdge(static_cast<int>(m_ring[1]), false);
  ASSERT_EQ(MhwReverseUtil::MaintenanceBoundaryEdgeID(m_model, m_ring[1], {}, {}), 0);
  EXPECT_NETWORK_SOUND(m_model);
  ASSERT_EQ(MhwReverseUtil::DetectTopologicalError(m_model, 7, fillets, blends), 0);
  mhns::DebugFileOpen::SetDebugLogDir("");
  EXPECT_EQ(fillets, std::vector<long>{0});
  EXPECT_NE(ReadFile(folder / "TopologicalError_7.txt").find("ConnectionError : RegionType = 1, ID = 0"),
            std::string::npos);

  ASSERT_EQ(MhwReverseUtil::ChangeErrorRegion2BaseRegion(m_mesh.container(), m_model, fillets, blends), 0);
  EXPECT_NETWORK_SOUND(m_model);
  EXPECT_TRUE(m_model.GetFillet(0).IsDeleted());
  EXPECT_TRUE(m_model.GetFillet(0).GetRTerminalEdgeIDPairArray(0).empty());
  for (const long edge : {m_ring[0], m_ring[2], m_ring[3]}) {
    EXPECT_EQ(TypeOn(edge, 0), kBase);
    EXPECT_EQ(TypeOn(edge, 1), kBase);
    EXPECT_EQ(m_model.GetBoundaryEdge(static_cast<int>(edge)).GetRegionID(0), -1);
    EXPECT_TRUE(m_model.IsErrorRegionBESide(edge, 0));
    EXPECT_FALSE(m_model.IsErrorRegionBESide(edge, 1));
  }
  fillets.clear();
  ASSERT_EQ(MhwReverseUtil::DetectTopologicalError(m_model, 8, fillets, blends), 0);
  EXPECT_TRUE(fillets.empty());

  // A vertex blend that the model does not hold is named and skipped.
  const CapturedLog log;
  EXPECT_EQ(MhwReverseUtil::ChangeErrorRegion2BaseRegion(m_mesh.container(), m_model, {}, {5}), 0);
  EXPECT_TRUE(log.Contains("invalid input"));
}

TEST_F(Regions, RingErrorsNameTheFilletWithoutReadingPastTheVertices) {
  MakeFilletRing();
  // The same fillet on both sides of the bottom rim.
  m_model.ModifyBoundaryEdge(static_cast<int>(m_ring[0])).SetRegion(1, kFillet, 0);
  std::vector<long> fillets;
  std::vector<long> blends;
  ASSERT_EQ(MhwReverseUtil::DetectTopologicalError(m_model, 1, fillets, blends), 0);
  EXPECT_EQ(fillets, std::vector<long>{0});
  m_model.ModifyBoundaryEdge(static_cast<int>(m_ring[0])).SetRegion(1, kBase, -1);

  // A front without boundary vertices.
  const long bare = m_model.CreateBoundaryEdge(BoundaryEdge::Fterminal);
  m_model.ModifyBoundaryEdge(static_cast<int>(bare)).SetRegion(0, kFillet, 0);
  m_model.ModifyFilletArray()[0].SetFTerminalEdgeIDPairArray(1, {{m_ring[1], true}, {bare, true}});
  fillets.clear();
  ASSERT_EQ(MhwReverseUtil::DetectTopologicalError(m_model, 1, fillets, blends), 0);
  EXPECT_EQ(fillets, std::vector<long>{0});
}

TEST_F(Regions, AnIsolatedFilletLeavesTheNetworkAndATiedOneStays) {
  MakeFilletRing();
  const long spoke = Create(Through({{3, 3}, {4, 4}}), BoundaryEdge::Spring, kNoRegions, kNoIds, EndOf(m_ring[1]));
  ASSERT_EQ(MhwReverseUtil::RemoveIsolatedFillet(m_model), 0);
  EXPECT_NETWORK_SOUND(m_model);
  for (const long edge : m_ring) EXPECT_FALSE(m_model.GetBoundaryEdge(static_cast<int>(edge)).IsInvalid());

  m_model.RemoveBoundaryEdge(static_cast<int>(spoke), false);
  ASSERT_EQ(MhwReverseUtil::RemoveIsolatedFillet(m_model), 0);
  EXPECT_NETWORK_SOUND(m_model);
  for (const long edge : m_ring) EXPECT_TRUE(m_model.GetBoundaryEdge(static_cast<int>(edge)).IsInvalid());
  EXPECT_TRUE(m_model.GetFillet(0).GetRTerminalEdgeIDPairArray(0).empty());
  EXPECT_TRUE(m_model.GetFillet(0).GetFTerminalEdgeIDPairArray(1).empty());
}

TEST_F(Regions, ARimAndAFrontInTheWrongOrderAreSwapped) {
  MakeFilletRing();
  // At the bottom left corner, counter-clockwise: the bottom rim, the left front and an edge between the base regions
  // below and left of the fillet. The rim and the front stand the wrong way round.
  const long corner = StartOf(m_ring[0]);
  const long spoke = Create(Through({{1, 1}, {0, 0}}), BoundaryEdge::Spring, {kBase, kBase}, {1, 4}, corner);
  std::list<long>& around = m_model.ModifyBoundaryVertex(static_cast<int>(corner)).ModifyAroundBoundaryEdgeIDList();
  around = {m_ring[3], m_ring[0], spoke};
  const CapturedLog log;
  ASSERT_EQ(MhwReverseUtil::CorrectSortOrderInFillet(m_model), 0);
  EXPECT_NETWORK_SOUND(m_model);
  EXPECT_TRUE(log.Contains("Wrong order between BoundaryEdges"));
  EXPECT_TRUE(log.Contains("Changed BE order around BV"));
  EXPECT_EQ(std::vector<long>(around.begin(), around.end()), (std::vector<long>{m_ring[0], m_ring[3], spoke}));
  // In order, nothing changes.
  ASSERT_EQ(MhwReverseUtil::CorrectSortOrderInFillet(m_model), 0);
  EXPECT_EQ(std::vector<long>(around.begin(), around.end()), (std::vector<long>{m_ring[0], m_ring[3], spoke}));
  std::vector<long> fillets;
  std::vector<long> blends;
  ASSERT_EQ(MhwReverseUtil::DetectTopologicalError(m_model, 1, fillets, blends), 0);
  EXPECT_TRUE(fillets.empty());
}

TEST_F(Regions, ChainsOfOrientedEdgesGiveTheirVerticesAndParts) {
  MakeFilletRing();
  const Pairs chain = {{m_ring[0], true}, {m_ring[1], true}, {m_ring[2], true}};
  EXPECT_EQ(MhwReverseUtil::GetBVInBESeq(m_model, 0, chain), StartOf(m_ring[0]));
  EXPECT_EQ(MhwReverseUtil::GetBVInBESeq(m_model, 2, chain), StartOf(m_ring[2]));
  EXPECT_EQ(MhwReverseUtil::GetBVInBESeq(m_model, 3, chain), EndOf(m_ring[2]));
  EXPECT_EQ(MhwReverseUtil::GetBVInBESeq(m_model, 4, chain), -1);
  EXPECT_EQ(MhwReverseUtil::GetBVInBESeq(m_model, 0, Pairs{{m_ring[0], false}}), EndOf(m_ring[0]));

  Pairs part;
  MhwReverseUtil::ExtractBEDirSeq(chain, 3, 1, part);
  EXPECT_EQ(part, (Pairs{{m_ring[2], false}, {m_ring[1], false}}));
  MhwReverseUtil::ExtractBEDirSeq(chain, 0, 2, part);
  EXPECT_EQ(part.size(), 4U);
  MhwReverseUtil::ExtractBEDirSeq(chain, 2, 2, part);
  EXPECT_EQ(part.size(), 4U);

  int common[2] = {-1, -1};
  int count = -1;
  ASSERT_TRUE(MhwReverseUtil::GetCommonVertexBetweenEdges(m_model, m_ring[0], m_ring[1], common, &count));
  EXPECT_EQ(count, 1);
  EXPECT_EQ(common[0], EndOf(m_ring[0]));
  EXPECT_FALSE(MhwReverseUtil::GetCommonVertexBetweenEdges(m_model, m_ring[0], m_ring[1], nullptr, &count));
  ASSERT_TRUE(MhwReverseUtil::GetCommonVertexBetweenEdges(m_model, m_ring[0], m_ring[2], common, &count));
  EXPECT_EQ(count, 0);

  // Sharpness follows the border edge's flag; an edge on a border edge out of range is not sharp.
  const long border = Create(Through({{0, 0}, {1, 0}}), BoundaryEdge::Border);
  EXPECT_TRUE(MhwReverseUtil::IsBoundarySharpBorderEdge(m_model, m_model.GetBoundaryEdge(static_cast<int>(border))));
  m_model.ModifyBorderEdgeArray()[0].SetSharpEdge(false);
  EXPECT_FALSE(MhwReverseUtil::IsBoundarySharpBorderEdge(m_model, m_model.GetBoundaryEdge(static_cast<int>(border))));
  m_model.ModifyBoundaryEdge(static_cast<int>(border)).SetBorderEdgeID(3);
  EXPECT_FALSE(MhwReverseUtil::IsBoundarySharpBorderEdge(m_model, m_model.GetBoundaryEdge(static_cast<int>(border))));
}

}  // namespace
