#pragma once

#include <vector>

#include "reverse/RvPbrepApi.h"

namespace mhns {

/// The id of a vertex or an edge, 0 for none: what ordered sets of them are keyed by, so that no walk depends on
/// addresses.
inline long IdOf(const RvPbrepVertex* vertex) { return vertex != nullptr ? RvPbrepApi::GetVertexID(vertex) : 0; }
inline long IdOf(const RvPbrepEdge* edge) { return edge != nullptr ? RvPbrepApi::GetEdgeID(edge) : 0; }

/// The edge uses of all loops of a face: loop after loop, each from its first use.
inline std::vector<RvPbrepTEdge*> UsesOfFace(const RvPbrepFace* face) {
  std::vector<RvPbrepLoop*> loops;
  RvPbrepApi::GetFaceAllLoop(face, &loops);
  std::vector<RvPbrepTEdge*> uses;
  for (const RvPbrepLoop* loop : loops) {
    std::vector<RvPbrepTEdge*> ofLoop;
    RvPbrepApi::GetLoopAllTEdge(loop, &ofLoop);
    uses.insert(uses.end(), ofLoop.begin(), ofLoop.end());
  }
  return uses;
}

}  // namespace mhns
