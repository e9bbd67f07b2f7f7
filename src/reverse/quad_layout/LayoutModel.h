#pragma once

// The user ids that the layout keeps on the B-rep, the kinds of its vertices, and how polylines are compared.

#include <cstdint>
#include <map>

#include "reverse/MhQuadFaceGenerator.h"
#include "reverse/RvPbrepApi.h"

namespace mhns::quadlayout {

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
