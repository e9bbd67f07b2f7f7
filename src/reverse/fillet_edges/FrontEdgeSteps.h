#pragma once

// Pieces that the front edges of a fillet share between their source files: the safe box of a terminal, the step
// from one border edge to the next around a boundary vertex, and the marks that tie a boundary edge to a fillet end.

#include <utility>

#include "reverse/MhwFillet.h"
#include "reverse/MhwReverseData.h"
#include "vector/vm.h"

namespace mhns::fillet_edges {

using BoundaryEdge = MhwReverseData::BoundaryEdge;
using EdgeIDPair = MhwFillet::EdgeIDPair;

/// A border walk gives up after this many steps, so that a corrupt network cannot loop.
constexpr int kMaxBorderSteps = 1000;

/// The box around the end section `terminal`, with `next` the section beside it; without a neighbour section the box
/// is not moved out past the end but reaches twice as far on both sides. @return 0.
long GetTerminalSafeBoundingBoxImpl(const double* tolerances, const MhwReverseData::Section& terminal,
                                    const MhwReverseData::Section& next, bool hasNext, _fw_obb* box);

/// Whether every point of the edge's polyline lies in the box grown by `tolerance`; true for an empty polyline.
bool IsBoundaryEdgeInBox(double tolerance, const BoundaryEdge& edge, const _fw_obb& box);

/// From `currentEdge` at boundary vertex `vertexId`, the next Border edge in the vertex's list, forwards or backwards
/// with wrap-around, and its vertex at the other end. @return 0; 1 with an error when `currentEdge` is not listed
/// there or no other Border edge is.
long GetNextBorderEdgeAroundVertex(const MhwReverseData& data, bool turnForward, long vertexId, long currentEdge,
                                   long* nextEdge, long* nextVertex);

/// The side of a boundary edge that faces the fillet across terminal `terminal`, for an entry of a front list.
inline long FilletSideOfFrontEdge(long terminal, bool forward) { return (terminal == 0) == forward ? 0 : 1; }

/// Whether side `side` of the edge names the fillet.
inline bool IsMarkedFor(const BoundaryEdge& edge, long side, long filletId) {
  return edge.GetRegionType(side) == MhwReverseDataDef::RegionType_Fillet && edge.GetRegionID(side) == filletId;
}

/// Marks each edge of a front list on the side that faces the fillet.
void MarkFrontEdges(MhwReverseData& data, long filletId, long terminal, const std::vector<EdgeIDPair>& edges);

/// Clears the first side of the edge (0, then 1) that names the fillet.
void UnmarkFirstSide(BoundaryEdge& edge, long filletId);

/// Whether a boundary edge or vertex id lies in the model's array.
inline bool IsEdgeIndex(const MhwReverseData& data, long id) {
  return id >= 0 && id < static_cast<long>(data.GetBoundaryEdgeArray().size());
}
inline bool IsVertexIndex(const MhwReverseData& data, long id) {
  return id >= 0 && id < static_cast<long>(data.GetBoundaryVertexArray().size());
}

}  // namespace mhns::fillet_edges
