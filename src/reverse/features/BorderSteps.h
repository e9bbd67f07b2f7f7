#pragma once

// Pieces that the border extraction shares between its source files.

#include <vector>

#include "mh_polygon/MhEdgeAngleContainer.h"
#include "reverse/MhwReverseData.h"

namespace mhns::border {

using BorderEdge = MhwReverseData::BorderEdge;
using Judge = MhwReverseData::JudgeEdgeBorder;

/// The record ends whose vertex is not set.
constexpr long long kUnsetVertex = -30001;

/// Writes every record of the array to "<stage>.txt", each edge as five points in one colour for the record, and the
/// two end vertices of every record to "<stage>_Terminal.txt". Only with a debug directory.
void WriteBorderEdgeArray(const char* stage, tbx::TbmTriangleSet* mesh, const std::vector<BorderEdge>& records);

/// Bridges the gaps that noise leaves in a traced crease. A crease whose dihedral angles scatter about the sharp-edge
/// angle is traced in pieces whose loose ends face each other across an edge or two; the network keeps no loose end of
/// a sharp line without a fillet on it, so each piece would be dropped whole. Two loose ends are bridged when they lie
/// within three mean edge lengths, each points at the other within `joinDegrees`, and a path of at most six unmarked
/// mesh edges between them has the mean angle of a crease between planar areas; the first record then runs on to the
/// other end, where the completion joins the two (or closes a record that met its own other end). On a scan measured
/// as noisy, whose strays scatter as noise does, a crease of 45 degrees reads 30 to 40 along runs of several edges
/// and a neighbour beside it often passes half `sharpDegrees`, so that the pieces stop four or five edges apart: there
/// ends up to six mean edge lengths apart are bridged too, by a path of at most ten edges, when its mean angle passes
/// half `sharpDegrees`. The scan's noise must have been measured.
bool BridgeShortGaps(MhwReverseData& data, tbx::TbmTriangleSet* mesh, Judge& judge,
                     const mhns::MhEdgeAngleContainer& angles, double zeroTolerance, double joinDegrees,
                     double sharpDegrees);

/// The end stage of the sharp-edge search: joins records that continue each other, drops open ones that are not sharp
/// enough and networks that are too small, flags the vertices on borders and at record ends, and numbers the records.
/// @param joinDegrees the largest turn at which two records are joined.
bool CompleteSharpEdgeTopology(double zeroTolerance, double sharpDegrees, double joinDegrees, double minLength,
                               MhwReverseData& data, tbx::TbmTriangleSet* mesh, Judge& judge);

}  // namespace mhns::border
