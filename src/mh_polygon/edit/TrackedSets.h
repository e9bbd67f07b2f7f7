#pragma once

// Keeping a caller's sets of handles up to date while elements are replaced.

#include <set>
#include <utility>

#include "mh_polygon/MhwVertexP.h"

namespace mhns {

/// Puts a triangle that has just been added in the place of an entry. That takes neither an allocation nor a search,
/// since the entry's node is used again and the newest triangle sorts last.
inline void ReplaceInSet(std::set<MhwTriangleP>& triangles, std::set<MhwTriangleP>::iterator entry,
                         const MhwTriangleP& added) {
  auto node = triangles.extract(entry);
  node.value() = added;
  triangles.insert(triangles.end(), std::move(node));
}

/// The set may be null.
inline void EraseEdgesOf(const MhwVertexP& vertex, std::set<MhwEdgeP>* edges) {
  if (!edges || edges->empty()) return;
  for (const MhwEdgeP edge : vertex.edges()) edges->erase(edge);
}

}  // namespace mhns
