#include <gtest/gtest.h>

#include "mh_util/MhException.h"
#include "mh_util/MhText.h"
#include "reverse/MhwReverseUtil.h"
#include "reverse/RvPbrepUtil.h"
#include "reverse/pbrep/PbrepFixtures.h"
#include "support/Environment.h"
#include "support/Mesh.h"
#include "support/MeshPoints.h"
#include "support/Near.h"
#include "support/Shapes.h"

using namespace mhtest;
using mhns::RvPbrepUtil;

namespace {

constexpr double kTolerances[3] = {1e-5, 1e-12, 0.005};

std::vector<Api::Edge*> EdgesOfLoop(const Api::Loop* loop) {
  std::vector<Api::TEdge*> uses;
  Api::GetLoopAllTEdge(loop, &uses);
  std::vector<Api::Edge*> edges;
  for (Api::TEdge* use : uses) edges.push_back(Api::GetTEdgeEdge(use));
  return edges;
}

// The diagonal is broken at a new vertex, and the two pieces joined again: every loop must chain throughout at each
// step, with the pieces where the diagonal was.
TEST(PbrepEdit, BreakingAndJoiningAnEdgeKeepsBothLoopsChained) {
  Mesh grid(Grid(2, 2));
  TwoFaces square;
  Api::UpdateEdgeGeometry(square.diagonal, PolylineOn(grid.set, {{0, 0}, {1, 1}, {2, 2}}));
  Api::SetEdgeUserID(square.diagonal, 42);
  Api::Vertex* middle = Api::CreateVertex(square.pbrep, PointOn(grid.set, 1, 1));
  Api::Edge* pieces[2] = {};
  RvPbrepUtil::BreakEdgeByVertex(square.pbrep, &square.diagonal, middle, PolylineOn(grid.set, {{0, 0}, {1, 1}}),
                                 PolylineOn(grid.set, {{1, 1}, {2, 2}}), {}, {}, &pieces[0], &pieces[1]);
  EXPECT_EQ(square.diagonal, nullptr);
  EXPECT_TRUE(ChainsThroughout(square.loops[0]));
  EXPECT_TRUE(ChainsThroughout(square.loops[1]));
  // Against in face 0: second piece, then first; forward in face 1: first, then second.
  EXPECT_EQ(EdgesOfLoop(square.loops[0]), (std::vector{square.sides[0], square.sides[1], pieces[1], pieces[0]}));
  EXPECT_EQ(EdgesOfLoop(square.loops[1]), (std::vector{pieces[0], pieces[1], square.sides[2], square.sides[3]}));
  EXPECT_EQ(Api::GetEdgeUserID(pieces[1]), 42U);
  EXPECT_TRUE(Api::GetEdgeZarEdges(pieces[0]).IsEmpty());

  Api::Vertex* joint = nullptr;
  ASSERT_TRUE(
      RvPbrepUtil::IsEdgeTopologicallyConnectable(pieces[1], YX_DIR_AGAINST, pieces[0], YX_DIR_AGAINST, &joint));
  EXPECT_EQ(joint, middle);
  EXPECT_FALSE(
      RvPbrepUtil::IsEdgeTopologicallyConnectable(pieces[0], YX_DIR_FORWARD, square.sides[2], YX_DIR_FORWARD, nullptr));

  // Joined against: the new edge runs from C to A, and its polyline with it.
  Api::Edge* joined = nullptr;
  RvPbrepUtil::Connect2Edges(square.pbrep, &pieces[1], YX_DIR_AGAINST, &pieces[0], YX_DIR_AGAINST, &joined);
  EXPECT_TRUE(ChainsThroughout(square.loops[0]));
  EXPECT_TRUE(ChainsThroughout(square.loops[1]));
  EXPECT_EQ(EdgesOfLoop(square.loops[0]), (std::vector{square.sides[0], square.sides[1], joined}));
  EXPECT_EQ(Api::GetPbrepAllVertex(square.pbrep, nullptr), 4U);
  Api::Vertex* ends[2] = {};
  Api::GetEdgeVertices(joined, &ends[0], &ends[1]);
  EXPECT_EQ(ends[0], square.corners[2]);
  EXPECT_EQ(ends[1], square.corners[0]);
  const MhwPolyline polyline = Api::GetEdgeGeometry(joined);
  ASSERT_EQ(polyline.size(), 3U);
  EXPECT_TRUE(IsNear(polyline[0].point(), {2, 2, 0}));
  EXPECT_TRUE(IsNear(polyline[2].point(), {0, 0, 0}));
  EXPECT_EQ(Api::GetEdgeUserID(joined), 42U);
  EXPECT_EQ(Api::GetEdgeID(joined), 8);  // after the five of the square and the two pieces
  ExpectConsistent(square.pbrep);
}

// The edits are logged from level 3 on, and only with a folder for debug files.
TEST(PbrepEdit, EditsAreLoggedOnlyAtTheDetailLevel) {
  const struct {
    std::int32_t level;
    const char* folder;
    bool logged;
  } cases[] = {{3, "debug", true}, {2, "debug", false}, {3, "", false}, {-2, "debug", false}};
  for (const auto& [level, folder, logged] : cases) {
    TwoFaces square;
    Api::SetDebugLog(square.pbrep, mhns::RvDebugLog(level, folder));
    EXPECT_GE(Api::GetDebugLog(square.diagonal).GetLevel(), 0);
    const CapturedLog log;
    Api::Vertex* middle = Api::CreateVertex(square.pbrep, {});
    RvPbrepUtil::BreakEdgeByVertex(square.pbrep, &square.diagonal, middle, {}, {}, {}, {}, nullptr, nullptr);
    EXPECT_EQ(log.Contains(mhns::Format("Break edge[5] at vertex[%ld].", Api::GetVertexID(middle))), logged)
        << level << " " << folder;
  }
}

TEST(PbrepEdit, MergingMovesUsesAndEnds) {
  TwoFaces square;
  // A second diagonal from C to A takes the first one's uses, reversed.
  Api::Edge* twin = Api::CreateEdge(square.pbrep, {}, square.corners[2], square.corners[0]);
  RvPbrepUtil::Merge2Edges(twin, &square.diagonal, true);
  EXPECT_TRUE(ChainsThroughout(square.loops[0]));
  EXPECT_TRUE(ChainsThroughout(square.loops[1]));
  std::vector<Api::TEdge*> forward;
  RvPbrepUtil::CollectEdgeTEdgeOfDirection(twin, YX_DIR_FORWARD, &forward);
  ASSERT_EQ(forward.size(), 1U);
  EXPECT_EQ(Api::GetTEdgeLoop(forward[0]), square.loops[0]);

  // B is merged into a new vertex: both sides at B move their ends there.
  Api::Vertex* kept = Api::CreateVertex(square.pbrep, {});
  RvPbrepUtil::MergeVertexTopologically(kept, &square.corners[1]);
  EXPECT_EQ(square.corners[1], nullptr);
  EXPECT_EQ(Api::GetVertexAllTVertex(kept, nullptr), 2U);
  EXPECT_TRUE(ChainsThroughout(square.loops[0]));
  EXPECT_EQ(RvPbrepUtil::FindEdgeTVertex(square.sides[1], kept), [&] {
    Api::TVertex* start = nullptr;
    Api::GetEdgeTVertices(square.sides[1], &start, nullptr);
    return start;
  }());
  EXPECT_THROW(RvPbrepUtil::MergeVertexTopologically(kept, nullptr), MhException);
  ExpectConsistent(square.pbrep);
}

TEST(PbrepEdit, OnlyShortClosedEdgesAreDegenerate) {
  Mesh grid(Grid(2, 2));
  Api::Pbrep* pbrep = Api::CreatePbrep(&grid.set);
  Api::Vertex* corner = Api::CreateVertex(pbrep, PointOn(grid.set, 0, 0));
  Api::Vertex* other = Api::CreateVertex(pbrep, PointOn(grid.set, 1, 0));
  // A closed edge of length 2 exactly, a longer one, and an open edge of length 1.
  Api::CreateEdge(pbrep, PolylineOn(grid.set, {{0, 0}, {1, 0}, {0, 0}}), corner, corner);
  Api::Edge* longer = Api::CreateEdge(pbrep, PolylineOn(grid.set, {{0, 0}, {1, 0}, {1, 1}, {0, 0}}), corner, corner);
  Api::Edge* open = Api::CreateEdge(pbrep, PolylineOn(grid.set, {{0, 0}, {1, 0}}), corner, other);
  RvPbrepUtil::DeleteDegeneratedEdgesAll(2.0, pbrep);
  std::vector<Api::Edge*> edges;
  Api::GetPbrepAllEdge(pbrep, &edges);
  EXPECT_EQ(edges, (std::vector{longer, open}));
  RvPbrepUtil::DeleteDegeneratedEdgesAll(100.0, pbrep);
  Api::GetPbrepAllEdge(pbrep, &edges);
  EXPECT_EQ(edges, (std::vector{open}));
  Api::DeletePbrep(&pbrep);
}

// Edges leave the centre of a grid in four directions; given in a shuffled order, they come back in their circular
// order, whichever one the order starts with.
TEST(PbrepEdit, EdgesAtAVertexAreSortedRoundIt) {
  Mesh grid(Grid(4, 4));
  Api::Pbrep* pbrep = Api::CreatePbrep(&grid.set);
  Api::Vertex* centre = Api::CreateVertex(pbrep, PointOn(grid.set, 2, 2));
  const Vec2 targets[4] = {{4, 2}, {2, 0}, {2, 4}, {0, 2}};  // east, south, north, west
  std::vector<Api::Edge*> edges;
  for (int i = 0; i < 4; ++i) {
    const Vec2 half{(2 + targets[i][0]) / 2, (2 + targets[i][1]) / 2};
    Api::Vertex* end = Api::CreateVertex(pbrep, PointOn(grid.set, targets[i][0], targets[i][1]));
    // The west edge arrives at the centre, the others leave it.
    edges.push_back(i == 3 ? Api::CreateEdge(pbrep, PolylineOn(grid.set, {targets[i], half, {2, 2}}), end, centre)
                           : Api::CreateEdge(pbrep, PolylineOn(grid.set, {{2, 2}, half, targets[i]}), centre, end));
  }
  ASSERT_EQ(RvPbrepUtil::SortEdgeInVertexByUsingPolyline(kTolerances, centre, &grid.set), 0);
  std::vector<Api::TVertex*> ring;
  Api::GetVertexAllTVertex(centre, &ring);
  std::vector<Api::Edge*> sorted;
  for (Api::TVertex* end : ring) sorted.push_back(Api::GetTVertexEdge(end));
  // East, north, west, south is counter-clockwise; the other way round is clockwise. Either is circular.
  const std::size_t east = std::find(sorted.begin(), sorted.end(), edges[0]) - sorted.begin();
  std::rotate(sorted.begin(), sorted.begin() + east, sorted.end());
  const bool counterClockwise = sorted == std::vector{edges[0], edges[2], edges[3], edges[1]};
  const bool clockwise = sorted == std::vector{edges[0], edges[1], edges[3], edges[2]};
  EXPECT_TRUE(counterClockwise || clockwise);
  Api::DeletePbrep(&pbrep);
}

// Two polylines leave a vertex along the same mesh edges and part at (2, 2); a third leaves elsewhere. The two stay
// next to each other, in the order in which they part.
TEST(PbrepEdit, PolylinesAlongOnePathAreToldApartWhereTheyPart) {
  Mesh grid(Grid(4, 4));
  const std::vector<MhwPolyline> polylines = {
      PolylineOn(grid.set, {{1, 2}, {2, 2}, {3, 2}}),  // east, on
      PolylineOn(grid.set, {{1, 2}, {0, 2}}),          // west
      PolylineOn(grid.set, {{1, 2}, {2, 2}, {2, 3}}),  // east, then north
      PolylineOn(grid.set, {{1, 2}, {2, 2}, {2, 1}}),  // east, then south
  };
  std::vector<std::uint64_t> order;
  ASSERT_EQ(MhwReverseUtil::SortPolylines(kTolerances, &grid.set, polylines, {0, 0, 0, 0}, order), 0);
  ASSERT_EQ(order.size(), 4U);
  // Round (1, 2) the west one stands apart; the three others follow one another round (2, 2) as north, east, south
  // or the reverse.
  const std::size_t west = std::find(order.begin(), order.end(), 1U) - order.begin();
  std::rotate(order.begin(), order.begin() + west, order.end());
  EXPECT_TRUE((order == std::vector<std::uint64_t>{1, 2, 0, 3}) || (order == std::vector<std::uint64_t>{1, 3, 0, 2}));

  std::vector<std::uint64_t> untouched = {7};
  const std::vector<MhwPolyline> apart = {polylines[0], PolylineOn(grid.set, {{3, 3}, {2, 3}})};
  EXPECT_EQ(MhwReverseUtil::SortPolylines(kTolerances, &grid.set, apart, {0, 0}, untouched), 1);
  EXPECT_EQ(untouched, std::vector<std::uint64_t>{7});
}

}  // namespace
