#pragma once

// Connected groups of the samples of a cross field. A sample is identified by its mesh vertex.

#include <map>
#include <vector>

#include "mh_polygon/MhDirectedVertex.h"
#include "mh_util/MhUnionFind.h"

namespace mhns {

class Progress;

struct DirectedVertexLess {
  bool operator()(const MhDirectedVertex& a, const MhDirectedVertex& b) const {
    return a.m_vertex.index() < b.m_vertex.index();
  }
};

/// Replaces `groups` by the samples that hang together along mesh edges, each group by ascending vertex. A sample
/// without a live vertex is in none.
/// @param compareCrosses join only neighbours whose crosses differ by less than 3 degrees for every `length` between
///        them.
/// @param sampleAt the same samples by vertex. It gains an empty one for each neighbour that it lacks.
/// @param progress if not null, asked every few thousand samples whether to go on.
/// @return 0; 1, with `groups` unchanged, when two crosses cannot be compared; -1, with `groups` unchanged, when the
///         progress says stop.
MH_API long g_GroupingDirectedVertices(const std::vector<MhDirectedVertex>& samples, bool compareCrosses, double length,
                                       std::map<MhwVertexP, MhDirectedVertex>& sampleAt,
                                       std::vector<std::vector<MhDirectedVertex>>& groups,
                                       const Progress* progress = nullptr);

/// Renumbers the directions of the samples so that direction 0 agrees between neighbours, spreading from the lowest
/// vertex of each group. `sampleAt` is as above, and keeps the old numbering. @return 0.
MH_API long g_CleanDirectedVertexCrossDir(tbx::TbmTriangleSet* mesh, std::vector<MhDirectedVertex>& samples,
                                          std::map<MhwVertexP, MhDirectedVertex>& sampleAt);

}  // namespace mhns

using MhDirectedVertexUnionFind = mhns::UnionFind<MhDirectedVertex, mhns::DirectedVertexLess>;
