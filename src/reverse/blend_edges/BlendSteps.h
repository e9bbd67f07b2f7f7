#pragma once

// Steps shared by the joins between the fillets around a vertex blend.

#include <vector>

#include "reverse/MhwFillet.h"
#include "reverse/MhwReverseData.h"
#include "reverse/RvTraceSectionRangeInfo.h"

class MhwPolygonPoint;
class MhwPolyline;
struct _nw_curv;

namespace tbx {
class TbmTriangleSet;
}

namespace mhns::blend_edges {

/// The boundary vertex at one end of a fillet side's rim edges, and the rim edge that ends there.
/// @param fromLast the end at the fillet's last section. @return false when the side has no rim edge, or its end no
///   vertex.
bool GetFilletTerminalVB(const MhwReverseData& data, bool fromLast, int side, const MhwFillet& fillet, long* vertex,
                         long* edgeId);

/// Plans a new spring edge again as a plane path on the mesh between its ends. Without crossings the path becomes its
/// polyline and curve; where it crosses edges outside the blend's loop that are no front edges, the crossings are
/// resolved along those edges and `newEdgeIds` gets the route that replaces it.
/// @return 0; -1 when no path is found; 1 when the curve is not made, the edge has other than one kernel edge, only
///   loop or front edges are crossed, or the crossings cannot be resolved.
long RecalcSpringCurve(const double* tolerances, tbx::TbmTriangleSet* mesh, MhwReverseData& data, long blendId,
                       long edgeId, const std::vector<long>& loopEdgeIds, bool* recalculated,
                       std::vector<long>* newEdgeIds);

/// The points on the mesh that a spring edge from the first fillet's exit end to the second's entry end passes: the
/// two ends, with between them the sections of their common trace when the fillets are its consecutive pieces
/// (`specialMode` 1), or the continuations of both fillets' sides into the blend up to where they meet (2).
/// @param useTracePoint set when both fillets lie on one trace. The caller presets 0 and false.
void CollectPassPnt(const double* tolerances, tbx::TbmTriangleSet* mesh, const MhwReverseData& data,
                    const MhwFillet& first, const MhwFillet& second, bool firstAtStart, bool secondAtStart,
                    const MhwPolygonPoint& startPoint, const MhwPolygonPoint& endPoint,
                    const std::vector<RvTraceSectionRangeInfo>& ranges, const double* startXyz, const double* endXyz,
                    long startTriangle, long endTriangle, MhwPolyline& pass, long* specialMode, bool* useTracePoint);

/// A kernel edge on the curve from the kernel vertex of one boundary vertex to that of another; a boundary vertex
/// without one takes the vertex that the new edge made at its end, so that the edges meet in the kernel too.
/// @return null when the kernel refuses the edge.
_YX_EDGE* CreateSpringKernelEdge(const double* tolerances, MhwReverseData& data, _nw_curv* curve, long startVertex,
                                 long endVertex);

/// The ids of the pairs of a loop list, in order.
std::vector<long> EdgeIds(const std::vector<std::pair<long, bool>>& loopList);

/// A chain of boundary edges walked the other way: its pairs in reverse order, each with its direction flipped.
std::vector<std::pair<long, bool>> ReversedChain(std::vector<std::pair<long, bool>> chain);

}  // namespace mhns::blend_edges
