#pragma once

#include <vector>

#include "mh_export.h"
#include "mh_triangles/old/MhPtrIdLess.h"
#include "mh_triangles/old/MhTriangle.h"
#include "mh_util/MhReport.h"

/// Adds to `*out` the triangles on a range of edges, and returns `out`.
template <class EdgeIterator>
MhIdSet<MhTriangle>* g_CollectTrianglesOfEdges(EdgeIterator first, EdgeIterator last, MhIdSet<MhTriangle>* out) {
  constexpr mhns::LogSource kLog("mh_triangles/old/mh_utility_old");
  for (; first != last; ++first) {
    if (!kLog.Assert(*first)) continue;
    for (MhTriangle* triangle : (*first)->triangles()) out->insert(triangle);
  }
  return out;
}

inline MhIdSet<MhTriangle>* g_CollectTrianglesOfEdges(const std::vector<MhEdge*>& edges, MhIdSet<MhTriangle>* out) {
  return g_CollectTrianglesOfEdges(edges.begin(), edges.end(), out);
}

MH_API MhIdSet<MhTriangle> g_TrianglesAround(const MhVertex* vertex);

/// The edges that exactly one of the triangles uses.
MH_API MhIdSet<MhEdge> g_BorderEdges(const MhIdSet<MhTriangle>& triangles);

/// Moves one chain of connected edges from `edges` to `chain`, going on from the end vertex of the oldest edge.
/// Does nothing when `edges` is empty.
MH_API void g_ExtractEdgeChain(MhIdSet<MhEdge>& edges, std::vector<MhEdge*>& chain);

/// Signed volume of the tetrahedron of `t` and `p`; positive when `t` faces away from `p`.
MH_API double g_CalcTetraVolume(const MhTriangle* t, const double* p);
