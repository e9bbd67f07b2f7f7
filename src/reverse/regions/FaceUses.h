#pragma once

#include <vector>

#include "reverse/RvPbrepApi.h"

namespace mhns {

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
