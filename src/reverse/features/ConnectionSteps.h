#pragma once

// Steps of the connection of trace ends that the connection stage runs for each end.

#include <vector>

#include "reverse/MhwReverseData.h"

namespace mhns::connect {

/// How one trace end, or one side of it, runs into another trace. Every field -1 until set; a record with any field
/// -1 is empty.
struct ConnectRangeRecord {
  enum Kind : long { kTerminal = 0, kAscend = 1, kDescend = 2 };

  long ToTraceID = -1;
  long ToBeginSection = -1;  ///< The range of sections on the other trace.
  long ToEndSection = -1;
  long FromBeginSection = -1;  ///< The range of sections on this trace.
  long FromEndSection = -1;
  long RefSection = -1;  ///< The other trace's section that the connection refers to.
  long Kind = -1;        ///< Terminal: at the other's end; Ascend or Descend: on its side 0 or side 1.

  bool IsSet() const {
    return ToTraceID != -1 && ToBeginSection != -1 && ToEndSection != -1 && FromBeginSection != -1 &&
           FromEndSection != -1 && RefSection != -1 && Kind != -1;
  }
};

/// Checks the three records of trace end (`trace` of index `traceIndex`, `end`) against each other: records that
/// describe one connection to one trace form a group, whose ranges on both traces are widened over the sections that
/// lack a side. A group with an overlap flag gives a range on the other trace, after entry 0, the end's own range;
/// each record of it gets that range's index in `rangeOfRecord`. The connect points of the sides of other groups are
/// not used for R-terminals. Writes a line per range to "Connect_Check.txt" when there is a debug directory.
void MakeConnectRangeInfo(MhwReverseData::Trace& trace, long traceIndex, int end, const bool overlaps[3],
                          const ConnectRangeRecord records[3], double step,
                          const std::vector<MhwReverseData::Trace>& traces,
                          std::vector<MhwVertexBlend::RangeEntry>& ranges, long rangeOfRecord[3]);

/// Walks from `start` on its triangle along `direction`, in the plane of the direction and the triangle's normal,
/// edge by edge until a free edge or a border edge. The edge outputs are written only for the kind of edge reached.
/// @return false when a query fails, the plane meets a vertex, the walk grows longer than `maxLength` or takes more
///   than 100 triangles.
bool TraceAlongPlaneToBorder(MhwMultiTriangle& mesh, const MhwReverseData& data, const double* start,
                             long long startTriangle, const double* direction, double maxLength, double* reached,
                             long long& lastTriangle, long& freeEdge, long& borderEdge, double* previous);

/// The connect point of side `side` at trace end `end` again, from inner section `k` whose side does not lack: walked
/// on from its terminal along the trace's direction to the free or border edge. Keeps the point when the walk fails.
void RecalcConnectPointFromSection(MhwReverseData& data, MhwMultiTriangle& mesh, RvConnectPoint& point, int end,
                                   int side, long k, const std::deque<MhwReverseData::Section>& sections, double step);

/// Makes the vertex blend of trace end (`trace`, `end`) from its section ranges, entry 0 its own: merges the ranges
/// that overlap, derives the order in which fillets leave it from the records and the range of each (`rangeOfRecord`,
/// -1 for none), gathers its triangles, absorbs every stored blend that shares a range with it, and stores it under
/// id 2 trace + end, or the smallest id it absorbed; a blend whose id is taken already is dropped.
void AssembleVertexBlend(MhwReverseData& data, long trace, int end, std::vector<MhwVertexBlend::RangeEntry> ranges,
                         long rangeOfRecord[3], const ConnectRangeRecord records[3]);

/// Where a trace end in a vertex blend ends on a free or border edge on one side, clears that connection on the side
/// that faces another fillet of the blend, nearer by a path on the mesh that crosses no border edge. The point, its
/// triangle and everything else of the connect point stay.
void CancelConnectPointForOverlapTrace(MhwReverseData& data);

}  // namespace mhns::connect
