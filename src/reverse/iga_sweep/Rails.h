#pragma once

// Rails of swept volumes: an unordered list of kernel edges put into chains, and a rail curve cut into segments that
// each carry the moving frame from their start to their end.

#include <array>
#include <vector>

#include "kernel/Handles.h"
#include "reverse/ZarEdgeSequence.h"

struct _nw_curv;

namespace mhns {

/// The frame of a rail at one parameter: the point, the unit tangent, the binormal N x T and the normal of the rail's
/// plane, which is the same for every frame of one rail.
struct RailFrame {
  std::array<double, 3> point{};
  std::array<double, 3> tangent{};
  std::array<double, 3> binormal{};
  std::array<double, 3> normal{};
};

/// A piece of a rail between two frames, and the affine map that carries the start frame onto the end frame. The map
/// is stored row by row; its last column is the translation.
struct RailSegment {
  RailFrame start;
  RailFrame end;
  std::array<double, 16> transform{};
};

/// Cuts the curve into `count` segments of equal parameter length, with frames built on one normal for the whole
/// curve: that of its plane, one perpendicular to the chord of a straight curve, or that of the plane fitted to
/// samples of any other. For a planar curve every map is a rigid motion.
/// @param segments replaced on success; emptied for a count of 0 or less.
/// @return 0; 11 when no normal can be found; 12 when the curve cannot be evaluated or a frame is singular (a tangent
///         along the normal). The list is unchanged on failure.
long st_GetRailEdgeFromCurve(const double* tolerances, const _nw_curv* curve, int count,
                             std::vector<RailSegment>* segments);

/// The normal of the curve's plane, as `st_GetRailEdgeFromCurve` uses it. `planar` tells whether the curve is planar
/// or straight. @return 0; 1 to 7 when a step fails (logged); 99 after an exception.
long st_GetCurvePlaneNormal(const double* tolerances, const _nw_curv* curve, bool* planar, double normal[3]);

/// Fills the segment's map from its two frames. @return false when the start frame is singular.
bool st_CalcSegmentTransform(RailSegment& segment);

/// The point moved by the segment's map; returns `out`, which may be `in`.
double* st_TransformPoint(const RailSegment& segment, double out[3], const double in[3]);

/// Orders edges into chains that run on through shared vertices, each edge directed along its chain. Where several
/// unused edges meet, the one whose tangent away from the vertex makes the smallest angle with that of the edge
/// before it is taken: the sharpest turn, not the straightest way on. Chains
/// are seeded by the earliest edge not yet used, walked backwards first and then forwards; a closed loop ends with its
/// seed. A handle given twice counts once.
/// @param sequences appended to.
/// @return 0; 1 for a null edge, or when a step of the backward walk fails; 2 when one of the forward walk fails.
long st_CreateEdgeSequenceFromEdges(const double* tolerances, const std::vector<_YX_EDGE*>& edges,
                                    std::vector<ZarEdgeSequence>* sequences);

}  // namespace mhns
