#pragma once

#include <algorithm>
#include <deque>
#include <vector>

#include "mh_polygon/quality/Records.h"
#include "mh_util/MhReport.h"

namespace mhns::quality {

/// Triangulates a chain between two of its positions: the vertex of the greatest weight, the first of equal ones, is
/// the apex over the chord. The stretch before it comes next, then the one after it.
/// @param labels as long as they last, each new triangle takes one from the back, and keeps it in the slot.
/// @return false when a triangle or its label is refused. What was added until then stays.
template <class Label>
bool st_TriangulatePolygonRecursively(MhwMultiTriangle& mesh, const std::deque<MhwVertexP>& chain,
                                      const std::vector<float>& weights, std::size_t first, std::size_t last,
                                      unsigned long slot, std::deque<Label>& labels) {
  constexpr LogSource kLog(kModule);
  if (first + 1 >= last) return true;
  const std::size_t apex = std::max_element(weights.data() + first + 1, weights.data() + last) - weights.data();
  const MhwTriangleP triangle = mesh.AddTriangle(chain[first], chain[apex], chain[last]);
  if (!kLog.Assert(triangle.IsValid())) return false;
  if (!labels.empty()) {
    if (!kLog.Assert(mesh.SetTriangleWorkData(triangle, slot, &labels.back()))) return false;
    labels.pop_back();
  }
  return st_TriangulatePolygonRecursively(mesh, chain, weights, first, apex, slot, labels) &&
         st_TriangulatePolygonRecursively(mesh, chain, weights, apex, last, slot, labels);
}

}  // namespace mhns::quality
