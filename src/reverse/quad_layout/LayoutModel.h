#pragma once

// The user ids that the layout keeps on the B-rep, the kinds of its vertices, and how polylines are compared.

#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "mh_polygon/MhwNearestPointFinder.h"
#include "reverse/MhQuadFaceGenerator.h"
#include "reverse/RvPbrepApi.h"

namespace mhns {

/// Edges and vertices in the order of their ids; a null one counts as id 0.
struct RvPbrepEdgeIDLess {
  bool operator()(const RvPbrepEdge* a, const RvPbrepEdge* b) const {
    return (a ? RvPbrepApi::GetEdgeID(a) : 0) < (b ? RvPbrepApi::GetEdgeID(b) : 0);
  }
};
struct RvPbrepVertexIDLess {
  bool operator()(const RvPbrepVertex* a, const RvPbrepVertex* b) const {
    return (a ? RvPbrepApi::GetVertexID(a) : 0) < (b ? RvPbrepApi::GetVertexID(b) : 0);
  }
};

}  // namespace mhns

namespace mhns::quadlayout {

/// One trace line as it is walked through the network: its vertices from the start, the edges between them, and the
/// length along it to each vertex.
struct TraceLine {
  std::int32_t lID = -1;  ///< The trace id of its loop, or the border-edge id of a chain of border edges.
  RvPbrepVertex* pzStartBV = nullptr;
  RvPbrepVertex* pzEVEnd = nullptr;  ///< The origin near which it ends, once that is known.
  double dDistToEVEnd = HUGE_VAL;
  std::vector<RvPbrepVertex*> vpzBV;
  std::vector<RvPbrepEdge*> vpzBE;
  std::vector<double> vdDist;
};

using EdgeSet = std::set<RvPbrepEdge*, RvPbrepEdgeIDLess>;
using TraceLoops = std::map<long, RvPbrepLoop*>;
using BVTypes = std::map<long, MhQuadFaceGenerator::BV_TYPE>;

// ---- Edges of the network ----

/// Whether the edge runs along a border of the mesh.
inline bool IsBorderEdge(const RvPbrepEdge* edge) { return RvPbrepApi::GetEdgeType(edge) == RV_PBREP_EDGE_BORDER; }

/// The length of the edge's polyline.
inline double EdgeLength(const RvPbrepEdge* edge) {
  double length = 0;
  RvPbrepApi::GetEdgeGeometryRef(edge).CalcLength(length);
  return length;
}

// ---- Trace lines read back from the network ----

/// The trace line that leaves its vertex through `tvertex`: along the loop that starts there or, with `retry`, along
/// one that ends there, walked backwards; for a border edge, along the border edges of its id.
/// @return 0 with the record written; -1 when no trace line starts there; 1 when a walk does not end; 99.
long st_GetTraceFromEV(const RvPbrep* pbrep, RvPbrepTVertex* tvertex, bool retry, TraceLine& trace);
/// The trace line of this id, looked for from its origin among `evs`. `found` is set only when it could be read.
/// @return 0; 99 after an exception.
long st_GetTraceById(const RvPbrep* pbrep, const std::vector<RvPbrepVertex*>& evs, std::int32_t id, bool& found,
                     TraceLine& trace);

// ---- Deletion of trace lines with their origins kept ----

/// Takes the edges from index `first` on out of the trace's loop; those left in no loop go to `toDelete`.
void st_DeleteTraceLineBETEdges(std::int32_t id, const TraceLoops& loops, const std::vector<RvPbrepEdge*>& edges,
                                std::size_t first, EdgeSet& toDelete);
/// Empties the trace's loop. @return 0; 1 when the id has no loop; 99.
long st_DeleteTraceLineLoopTEdges(std::int32_t id, const TraceLoops& loops, EdgeSet& toDelete);
/// Deletes the edges, and the vertices they leave without edges, except the origins.
void st_DeleteBEsWithKeepingEVs(const EdgeSet& toDelete, const std::vector<RvPbrepVertex*>& evs);

// ---- Joining edges at vertices that lost their role ----

/// Joins the two edges at a vertex with no role of its own into one, where every loop runs from one into the other.
long st_ConnectConnectableBE(const double* adTole, tbx::TbmTriangleSet* mesh, RvPbrep* pbrep, RvPbrepVertex* vertex,
                             BVTypes& mapBV2Type, bool* connected);
void st_ConnectConnectableBEAll(const double* adTole, tbx::TbmTriangleSet* mesh, RvPbrep* pbrep, BVTypes& mapBV2Type);

// ---- Moving the ends of a line ----

/// Whether the curve leaves both ends the way the polyline does there. @return 0; 10, 11 when the curve's ends or
/// tangents fail; 99.
long st_IsNbcTerminalDirectionsValid(const double* adFitTole, double maxChord, double degrees,
                                     const MhwPolyline& polyline, const _nw_curv* curve, bool* pbValid);
/// A curve through the polyline, smoothed when the plain one leaves an end the wrong way; null when none.
_nw_curv* st_FitCheckedCurve(const double* adFitTole, double dMeanEdgeLength, const MhwPolyline& polyline);
/// The polyline of the curve bent to run between two new ends and laid on the mesh; nothing when that fails or when
/// it touches the border between its ends.
std::optional<MhwPolyline> st_RefitBEWithNewTerminals(const double* adTole, tbx::TbmTriangleSet* mesh,
                                                      MhwNearestPointFinder& finder, double dMeanEdgeLength,
                                                      const MhwPolyline& polyline, const _nw_curv* curve,
                                                      const MhwPolygonPoint& start, const MhwPolygonPoint& end);

/// Whether the network holds together: ends on their vertices, no degenerate edge, every trace edge in a loop.
bool st_IsValidBENetwork(const double* adTole, tbx::TbmTriangleSet* mesh, const RvPbrep* pbrep);

/// The border-edge id of an edge and the trace id of a loop: 32-bit values, sign-extended into the 64-bit user id and
/// cut back on the way out.
void st_SetEdgeBorderEdgeID(RvPbrepEdge* edge, std::int32_t id);
std::int32_t st_GetEdgeBorderEdgeID(const RvPbrepEdge* edge);
void st_SetLoopTraceID(RvPbrepLoop* loop, std::int32_t id);
std::int32_t st_GetLoopTraceID(const RvPbrepLoop* loop);

/// Near-border singular points, concave corners and T-connections, which the border reuses where it meets them.
inline bool st_IsAnchorBVType(MhQuadFaceGenerator::BV_TYPE type) {
  return type >= MhQuadFaceGenerator::BV_EV3_NEAR_BOUNDARY && type < MhQuadFaceGenerator::BV_UNSET;
}

/// The vertices of the B-rep whose kind is an anchor, in the B-rep's order. A vertex without a kind counts as 0,
/// after a soft assertion when `assertKnown`.
std::vector<RvPbrepVertex*> st_CollectAnchorBVs(const RvPbrep* pbrep,
                                                const std::map<long, MhQuadFaceGenerator::BV_TYPE>& mapBV2Type,
                                                bool assertKnown);

// ---- Overlaps of polylines ----

/// Whether every point of `a` lies within `dTol` of `b`. @return 0; 10 when a point or a distance fails.
long st_IsPolylineOnAnotherPolyline(const double* adTole, double dTol, const MhwPolyline& a, const MhwPolyline& b,
                                    bool& bOn);
/// Whether `a` and `b` are one line run the same way: ends within `dTol` and each on the other. @return 0; 10.
long st_IsPolylineAlignedAndDuplicatedIn3D(const double* adTole, double dTol, const MhwPolyline& a,
                                           const MhwPolyline& b, bool& bDup);
bool st_IsPolygonOnPolygon(const double* adTole, double dTol, const MhwPolyline& a, const MhwPolyline& b);
/// Each on the other, whichever way they run.
bool st_ArePolygonsDuplicated(const double* adTole, double dTol, const MhwPolyline& a, const MhwPolyline& b);

}  // namespace mhns::quadlayout
