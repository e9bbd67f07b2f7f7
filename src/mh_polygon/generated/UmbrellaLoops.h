#pragma once

// The closed rims that a single fan round a vertex could have, among the edges opposite it.

#include <vector>

#include "mh_polygon/MhwMultiTriangle.h"

namespace mhns::generated {

/// Edges in order round a loop: each shares a vertex with the next, and the last with the first.
using EdgeLoop = std::vector<MhwEdgeP>;

/// A group of triangles at a vertex whose link graph has more independent cycles than this yields no rim. The loops are
/// sums of fundamental cycles, so their number can grow with 2 to this power.
inline constexpr int kMaxIndependentCycles = 20;

/// Replaces `loops` by the simple cycles in the graph of the edges opposite the vertex, for each group of at least
/// three of its triangles that hang together across its edges. They are the fundamental cycles of a spanning tree and
/// those of their sums that are reached through sums which are simple cycles themselves, in the order of the subsets.
/// A manifold inner vertex has one loop, its rim; a vertex on the border has none.
/// @return false on an inconsistency of the mesh.
bool CollectUmbrellaLoops(const MhwVertexP& vertex, std::vector<EdgeLoop>& loops);

/// The loop round the symmetric difference of two loops, if that is one simple loop; else it is empty.
/// @return false for a loop of fewer than three edges and on an inconsistency of the mesh.
bool CombineEdgeLoops(const EdgeLoop& first, const EdgeLoop& second, EdgeLoop& combined);

}  // namespace mhns::generated
