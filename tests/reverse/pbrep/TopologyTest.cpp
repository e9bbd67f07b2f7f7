#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "foundation/TbuException.h"
#include "mh_util/MhException.h"
#include "reverse/pbrep/PbrepFixtures.h"
#include "support/Mesh.h"
#include "support/MeshPoints.h"
#include "support/Shapes.h"

using namespace mhtest;

namespace {

TEST(PbrepTopology, IdsStartAtOneAndAreNeverGivenTwice) {
  Api::Pbrep* pbrep = Api::CreatePbrep(nullptr);
  EXPECT_EQ(Api::GetPbrepMaxVertexID(pbrep), 0);
  std::vector<Api::Vertex*> vertices;
  for (int i = 0; i < 5; ++i) vertices.push_back(Api::CreateVertex(pbrep, {}));
  EXPECT_EQ(Api::GetVertexID(vertices[0]), 1);
  Api::DeleteVertex(&vertices[2]);
  EXPECT_EQ(vertices[2], nullptr);
  EXPECT_EQ(Api::FindVertexByID(pbrep, 3), nullptr);
  EXPECT_EQ(Api::GetVertexID(Api::CreateVertex(pbrep, {})), 6);
  EXPECT_EQ(Api::GetPbrepMaxVertexID(pbrep), 6);
  EXPECT_EQ(Api::GetPbrepAllVertex(pbrep, nullptr), 5U);

  Api::Edge* edge = Api::CreateEdge(pbrep, {}, nullptr, nullptr);
  Api::DeleteEdgeTopology(&edge);
  EXPECT_EQ(Api::GetEdgeID(Api::CreateEdge(pbrep, {}, nullptr, nullptr)), 2);

  // Face ids are the process's: a second B-rep goes on counting.
  const long firstFace = Api::GetFaceIDInProcess(Api::CreateFace(pbrep));
  Api::Pbrep* other = Api::CreatePbrep(nullptr);
  EXPECT_EQ(Api::GetFaceIDInProcess(Api::CreateFace(other)), firstFace + 1);
  Api::DeletePbrep(&other);
  Api::DeletePbrep(&pbrep);
  EXPECT_EQ(pbrep, nullptr);
}

// B-reps built on several threads at once still give every face an id of its own.
TEST(PbrepTopology, FacesMadeOnSeveralThreadsHaveDistinctIds) {
  constexpr int kThreads = 4;
  constexpr int kFacesEach = 20000;
  std::vector<std::vector<long>> ids(kThreads);
#pragma omp parallel for num_threads(kThreads) schedule(static, 1)
  for (int thread = 0; thread < kThreads; ++thread) {
    Api::Pbrep* pbrep = Api::CreatePbrep(nullptr);
    for (int i = 0; i < kFacesEach; ++i) ids[thread].push_back(Api::GetFaceIDInProcess(Api::CreateFace(pbrep)));
    Api::DeletePbrep(&pbrep);
  }
  std::vector<long> all;
  for (const std::vector<long>& ofThread : ids) all.insert(all.end(), ofThread.begin(), ofThread.end());
  std::sort(all.begin(), all.end());
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
}

TEST(PbrepTopology, TwoFacesShareAnEdgeBothWays) {
  TwoFaces square;
  EXPECT_TRUE(ChainsThroughout(square.loops[0]));
  EXPECT_TRUE(ChainsThroughout(square.loops[1]));
  std::vector<Api::TEdge*> uses;
  ASSERT_EQ(Api::GetEdgeAllTEdge(square.diagonal, &uses), 2U);
  EXPECT_EQ(Api::GetTEdgeDirection(uses[0]) + Api::GetTEdgeDirection(uses[1]), 0);
  EXPECT_EQ(Api::GetVertexAllTVertex(square.corners[0], nullptr), 3U);
  Api::TEdge* last = Api::GetTEdgePrevInLoop(Api::GetLoopFirstTEdge(square.loops[0]));
  EXPECT_EQ(Api::GetTEdgeNextInLoop(last), Api::GetLoopFirstTEdge(square.loops[0]));
  ExpectConsistent(square.pbrep);
}

// Every element deleted in a different order, with the lists checked after each deletion; the sanitizers watch the
// memory.
TEST(PbrepTopology, DeletionInAnyOrderLeavesTheRestConsistent) {
  std::vector<int> order(11);
  std::iota(order.begin(), order.end(), 0);
  Random random(7);
  for (int round = 0; round < 40; ++round) {
    TwoFaces square;
    for (std::size_t i = order.size() - 1; i > 0; --i) std::swap(order[i], order[random.Index(i + 1)]);
    for (const int element : order) {
      if (element < 4)
        Api::DeleteVertex(&square.corners[element]);
      else if (element < 8)
        Api::DeleteEdgeTopology(&square.sides[element - 4]);
      else if (element == 8)
        Api::DeleteEdgeTopology(&square.diagonal);
      else if (round % 2 == 0)
        Api::DeleteFaceTopology(&square.faces[element - 9]);
      else
        Api::DeleteFaceAndLoopTopology(&square.faces[element - 9]);
      ExpectConsistent(square.pbrep);
    }
    EXPECT_EQ(Api::GetPbrepAllEdge(square.pbrep, nullptr), 0U);
    EXPECT_EQ(Api::GetPbrepAllLoop(square.pbrep, nullptr), 0U);
  }
}

TEST(PbrepTopology, DeletingAnElementReleasesWhatHangsOnIt) {
  TwoFaces square;
  Api::DeleteVertex(&square.corners[0]);
  Api::Vertex* start = nullptr;
  Api::Vertex* end = nullptr;
  Api::GetEdgeVertices(square.sides[0], &start, &end);
  EXPECT_EQ(start, nullptr);
  EXPECT_EQ(end, square.corners[1]);

  Api::DeleteEdgeTopology(&square.diagonal);
  EXPECT_EQ(Api::GetLoopAllTEdge(square.loops[0], nullptr), 2U);
  EXPECT_EQ(Api::GetLoopAllTEdge(square.loops[1], nullptr), 2U);

  // The corner C is still reached by the sides; B goes with its last edge.
  Api::DeleteEdgeAndIsoVertex(&square.sides[1]);
  EXPECT_EQ(Api::GetPbrepAllVertex(square.pbrep, nullptr), 3U);
  Api::DeleteEdgeAndIsoVertex(&square.sides[0]);
  EXPECT_EQ(Api::FindVertexByID(square.pbrep, 2), nullptr);
  EXPECT_NE(Api::FindVertexByID(square.pbrep, 3), nullptr);

  Api::DeleteFaceTopology(&square.faces[1]);
  EXPECT_EQ(Api::GetPbrepAllLoop(square.pbrep, nullptr), 1U);
  EXPECT_EQ(Api::GetEdgeAllTEdge(square.sides[2], nullptr), 0U);
  ExpectConsistent(square.pbrep);
}

TEST(PbrepTopology, EdgesAndRingsAreRelinkedInPlace) {
  TwoFaces square;
  // The diagonal's uses move to a new edge from C to A, so both turn round and keep their places.
  Api::Edge* reversed = Api::CreateEdge(square.pbrep, {}, square.corners[2], square.corners[0]);
  Api::ReplaceEdgeInLoops(square.diagonal, reversed, true);
  EXPECT_EQ(Api::GetEdgeAllTEdge(square.diagonal, nullptr), 0U);
  EXPECT_TRUE(ChainsThroughout(square.loops[0]));
  EXPECT_TRUE(ChainsThroughout(square.loops[1]));
  std::vector<Api::TEdge*> uses;
  Api::GetLoopAllTEdge(square.loops[1], &uses);
  EXPECT_EQ(Api::GetTEdgeEdge(uses[0]), reversed);

  std::vector<Api::TVertex*> ring;
  Api::GetVertexAllTVertex(square.corners[0], &ring);
  std::vector<Api::TVertex*> reversedRing(ring.rbegin(), ring.rend());
  Api::ReorderVertexTVertex(square.corners[0], reversedRing);
  Api::GetVertexAllTVertex(square.corners[0], &ring);
  EXPECT_EQ(ring, reversedRing);

  Api::TVertex* foreign = nullptr;
  Api::GetEdgeTVertices(square.sides[1], &foreign, nullptr);
  EXPECT_THROW(Api::ReorderVertexTVertex(square.corners[0], {foreign}), MhException);
}

TEST(PbrepTopology, ElementsOfTwoTopologiesAreKeptApart) {
  TwoFaces first;
  TwoFaces second;
  // Refused by the list, after the start has left its vertex.
  EXPECT_THROW(Api::SetEdgeStartVertex(first.sides[0], second.corners[0]), tbx::TbuRuntimeError);
  Api::Vertex* start = first.corners[0];
  Api::GetEdgeVertices(first.sides[0], &start, nullptr);
  EXPECT_EQ(start, nullptr);

  EXPECT_THROW(Api::InsertLoopEdge(first.loops[0], nullptr, second.sides[0], YX_DIR_FORWARD), MhException);
  EXPECT_EQ(Api::GetLoopAllTEdge(first.loops[0], nullptr), 3U);
  try {
    Api::GetVertexID(nullptr);
    ADD_FAILURE();
  } catch (const MhException& exception) {
    EXPECT_EQ(exception.GetErrorCode(), MhException::MH_VERIFICATION_FAILED);
    EXPECT_STREQ(exception.GetMsg(), "Verification failed: !pzVtx != NULL");
  }
  ExpectConsistent(first.pbrep);
  ExpectConsistent(second.pbrep);
}

TEST(PbrepTopology, AnEdgeKnowsTheTrianglesUnderItsPolyline) {
  Mesh grid(Grid(4, 4));
  Api::Pbrep* pbrep = Api::CreatePbrep(&grid.set);
  // A vertex, an edge's midpoint and a triangle's inside.
  const MhwPolyline polyline = PolylineOn(grid.set, {{1, 1}, {1.5, 1}, {2.3, 1.2}});
  Api::Edge* edge = Api::CreateEdge(pbrep, polyline, nullptr, nullptr);
  std::set<int> expected;
  polyline.CollectRelatedTriangle(expected);
  EXPECT_EQ(*Api::GetEdgeRelatedTriangle(edge), expected);
  const MhwPolygonPoint inside = PointOn(grid.set, 2.3, 1.2);
  EXPECT_TRUE(expected.contains(inside.GetSimplex().GetIndex()));
  EXPECT_GE(expected.size(), 4U);
  Api::UpdateEdgeGeometry(edge, {});
  EXPECT_TRUE(Api::GetEdgeRelatedTriangle(edge)->empty());
  Api::DeletePbrep(&pbrep);
}

}  // namespace
