#pragma once

// Pieces that the border extraction shares between its source files.

#include <vector>

#include "reverse/MhwReverseData.h"

namespace mhns::border {

using BorderEdge = MhwReverseData::BorderEdge;
using Judge = MhwReverseData::JudgeEdgeBorder;

/// The record ends whose vertex is not set.
constexpr long long kUnsetVertex = -30001;

/// Writes every record of the array to "<stage>.txt", each edge as five points in one colour for the record, and the
/// two end vertices of every record to "<stage>_Terminal.txt". Only with a debug directory.
void WriteBorderEdgeArray(const char* stage, tbx::TbmTriangleSet* mesh, const std::vector<BorderEdge>& records);

/// The end stage of the sharp-edge search: joins records that continue each other, drops open ones that are not sharp
/// enough and networks that are too small, flags the vertices on borders and at record ends, and numbers the records.
/// @param joinDegrees the largest turn at which two records are joined.
bool CompleteSharpEdgeTopology(double zeroTolerance, double sharpDegrees, double joinDegrees, double minLength,
                               MhwReverseData& data, tbx::TbmTriangleSet* mesh, Judge& judge);

}  // namespace mhns::border
