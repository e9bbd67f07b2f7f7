#pragma once

// Small polygon B-reps to test with, and the checks that every B-rep has to pass.

#include <gtest/gtest.h>

#include <vector>

#include "reverse/RvPbrepApi.h"

namespace mhtest {

using Api = mhns::RvPbrepApi;

/// Whether each use of the loop ends where the next one starts, all the way round.
inline bool ChainsThroughout(const Api::Loop* loop) {
  std::vector<Api::TEdge*> uses;
  Api::GetLoopAllTEdge(loop, &uses);
  if (uses.empty()) return false;
  for (std::size_t i = 0; i < uses.size(); ++i) {
    Api::Vertex* end = nullptr;
    Api::Vertex* nextStart = nullptr;
    Api::GetTEdgeVertices(uses[i], nullptr, &end);
    Api::GetTEdgeVertices(uses[(i + 1) % uses.size()], &nextStart, nullptr);
    if (end == nullptr || end != nextStart) return false;
  }
  return true;
}

/// The kernel edges of a face's loop, chained in the loop's direction.
inline ZarEdgeSequence KernelLoop(const Api::Loop* loop) {
  std::vector<Api::TEdge*> uses;
  Api::GetLoopAllTEdge(loop, &uses);
  ZarEdgeSequence chained;
  for (Api::TEdge* use : uses) {
    ZarEdgeSequence pieces = Api::GetEdgeZarEdges(Api::GetTEdgeEdge(use));
    if (Api::GetTEdgeDirection(use) == YX_DIR_AGAINST) pieces.Reverse();
    chained.PushBack(pieces);
  }
  return chained;
}

/// Walks every list of the B-rep both ways and checks counts, owners and back links.
inline void ExpectConsistent(const Api::Pbrep* pbrep) {
  std::vector<Api::Vertex*> vertices;
  std::vector<Api::Edge*> edges;
  std::vector<Api::Loop*> loops;
  Api::GetPbrepAllVertex(pbrep, &vertices);
  Api::GetPbrepAllEdge(pbrep, &edges);
  Api::GetPbrepAllLoop(pbrep, &loops);
  for (Api::Vertex* vertex : vertices) {
    std::vector<Api::TVertex*> ring;
    Api::GetVertexAllTVertex(vertex, &ring);
    for (Api::TVertex* end : ring) {
      EXPECT_EQ(Api::GetTVertexVertex(end), vertex);
      EXPECT_EQ(Api::GetTVertexPrevInVertex(Api::GetTVertexNextInVertex(end)), end);
      EXPECT_NE(std::find(edges.begin(), edges.end(), Api::GetTVertexEdge(end)), edges.end());
    }
  }
  for (Api::Edge* edge : edges) {
    std::vector<Api::TEdge*> uses;
    Api::GetEdgeAllTEdge(edge, &uses);
    for (Api::TEdge* use : uses) {
      EXPECT_EQ(Api::GetTEdgeEdge(use), edge);
      EXPECT_NE(std::find(loops.begin(), loops.end(), Api::GetTEdgeLoop(use)), loops.end());
    }
  }
  for (Api::Loop* loop : loops) {
    std::vector<Api::TEdge*> uses;
    Api::GetLoopAllTEdge(loop, &uses);
    for (Api::TEdge* use : uses) {
      EXPECT_EQ(Api::GetTEdgeLoop(use), loop);
      EXPECT_EQ(Api::GetTEdgePrevInLoop(Api::GetTEdgeNextInLoop(use)), use);
      EXPECT_NE(std::find(edges.begin(), edges.end(), Api::GetTEdgeEdge(use)), edges.end());
    }
    if (Api::Face* face = Api::GetLoopFace(loop)) {
      std::vector<Api::Loop*> ofFace;
      Api::GetFaceAllLoop(face, &ofFace);
      EXPECT_NE(std::find(ofFace.begin(), ofFace.end(), loop), ofFace.end());
    }
  }
}

/// A square cut along its diagonal into two triangular faces, without geometry:
///
///     D ---- C
///     |    / |      face 0: A B C, face 1: A C D
///     |  /   |      the diagonal A C is used forward by face 1 and against by face 0
///     A ---- B
struct TwoFaces {
  TwoFaces() {
    pbrep = Api::CreatePbrep(nullptr);
    for (auto*& vertex : corners) vertex = Api::CreateVertex(pbrep, {});
    for (int i = 0; i < 4; ++i) sides[i] = Api::CreateEdge(pbrep, {}, corners[i], corners[(i + 1) % 4]);
    diagonal = Api::CreateEdge(pbrep, {}, corners[0], corners[2]);
    faces[0] = Api::CreateFace(pbrep);
    faces[1] = Api::CreateFace(pbrep);
    loops[0] = Api::CreateLoop(faces[0], nullptr);
    loops[1] = Api::CreateLoop(faces[1], nullptr);
    Api::InsertLoopEdge(loops[0], nullptr, sides[0], YX_DIR_FORWARD);
    Api::InsertLoopEdge(loops[0], nullptr, sides[1], YX_DIR_FORWARD);
    Api::InsertLoopEdge(loops[0], nullptr, diagonal, YX_DIR_AGAINST);
    Api::InsertLoopEdge(loops[1], nullptr, diagonal, YX_DIR_FORWARD);
    Api::InsertLoopEdge(loops[1], nullptr, sides[2], YX_DIR_FORWARD);
    Api::InsertLoopEdge(loops[1], nullptr, sides[3], YX_DIR_FORWARD);
  }
  ~TwoFaces() { Api::DeletePbrep(&pbrep); }
  TwoFaces(const TwoFaces&) = delete;
  TwoFaces& operator=(const TwoFaces&) = delete;

  Api::Pbrep* pbrep = nullptr;
  Api::Vertex* corners[4] = {};
  Api::Edge* sides[4] = {};
  Api::Edge* diagonal = nullptr;
  Api::Face* faces[2] = {};
  Api::Loop* loops[2] = {};
};

}  // namespace mhtest
