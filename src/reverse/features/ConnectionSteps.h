#pragma once

// Steps of the connection of trace ends that the connection stage runs for each end.

#include <deque>
#include <map>
#include <set>
#include <vector>

#include "mh_polygon/MhwPartition.h"
#include "reverse/MhwReverseData.h"
#include "reverse/RvMakeTrace.h"
#include "vector/Vec3.h"
#include "vector/hx.h"

namespace tbx {
class TbmTriangleSet;
}
namespace mhns {
template <class T>
class TriangleWorkDataManager;
template <class T>
class VertexWorkDataManager;
}  // namespace mhns

namespace mhns::connect {

/// A unit vector; the zero vector for one too short to scale.
inline Vec3 UnitOrZero(const Vec3& vector) {
  constexpr double kShortest = 1e-12;
  Vec3 unit;
  hxVecNrm(kShortest, vector.data(), unit.data());
  return unit;
}

/// The length of one side of a section, from its centre along the points it passes to its terminal.
inline double SideLength(const MhwReverseData::Section& section, long side) {
  return section.GetPassedPoints(side).CalcTotalLength(section.centre().data());
}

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

  /// Sets the range on the other trace, cut to its `otherCount` sections (a range that had to be cut is not
  /// `clean`), and the side of the other trace that is `nearer`.
  void SetSideRange(long begin, long last, long otherCount, int nearer, bool& clean) {
    if (begin < 1) {
      begin = 0;
      clean = false;
    }
    if (last >= otherCount - 1) {
      last = otherCount - 1;
      clean = false;
    }
    ToBeginSection = begin;
    ToEndSection = last;
    Kind = nearer == 0 ? kAscend : kDescend;
  }
};

// ---- Measures of a trace end against the trace it runs into ----
// Ends that overlap another trace and ends lengthened into one are measured alike.

/// A crossing of two traces from about 20 degrees on is clean enough to build an R-terminal from.
constexpr double kCleanCrossingSine = 0.342;

/// The whole number of steps in `ratio`, within [0, limit]: 0 for a ratio that is no number, `limit` for one beyond.
long WholeSteps(double ratio, long limit);

/// The side of `section` whose terminal lies strictly nearer to `from`, side 1 on a tie. `chord`, when given, gets
/// the vector from the farther terminal to the nearer one.
int NearerSide(const MhwReverseData::Section& section, const Vec3& from, Vec3* chord = nullptr);

/// How many sections of a trace `step` apart the longest edge of the triangle under the terminal of `side` spans,
/// plus one; `limit` + 1 at most, and 1 when the triangle cannot be read. A window that reaches beyond the trace is
/// clipped to it, so the limit is its number of sections.
long Reach(tbx::TbmTriangleSet* mesh, const MhwReverseData::Section& section, int side, double step, long limit);

/// The sine of the angle at which `direction` crosses the trace at `section`, measured in the plane across the
/// chord; 1 where the section's minimum-curvature direction or the chord has no length.
double CrossingSine(const Vec3& direction, const MhwReverseData::Section& section, const Vec3& chord);

/// A width `length` as a number of sections across, at least 1, widened for a crossing under 90 degrees but no more
/// than one at 45 would; `limit` at most.
long HalfWidth(double length, double sine, double step, long limit);

/// The section of `other` within [first, last] (clipped to it) whose terminal nearer to `anchor`, judged section by
/// section, lies nearest to `anchor`: measured from the line through `anchor` along the unit `direction` when
/// `alongLine`, plainly otherwise. The lower index wins a tie; without a section in the window, `reference`.
long NearestSection(const MhwReverseData::Trace& other, long first, long last, const Vec3& anchor,
                    const Vec3& direction, bool alongLine, long reference);

/// Whether the connection of side `side` at trace end `end`, whose other trace faces it with side `nearer`, runs on
/// towards that trace's lower sections.
bool RunsToLowerSections(int nearer, int end, int side);

/// Sets the connect point of side `side` at trace end `end` to the nearer terminal of section `otherSection` of trace
/// `otherTrace` (`other`), seen from side `side` of this trace's section `section`, side 1 on a tie, and records
/// `section` as the one just before it.
void SetConnectPointToSection(MhwReverseData::Trace& trace, int end, int side, long section, long otherTrace,
                              long otherSection, const MhwReverseData::Section& other, bool useForRTerminal);

// ---- Steps ----

/// A run of sides at a trace end cut short on a border edge that reaches in from the end no further than this share
/// of the width of the first whole section: the edge then crosses the strip within about 11 degrees of square.
constexpr double kSquareCutShare = 0.1;

/// Judges the sides at trace end `end` that the smoothing of the trace cut short on a border edge (`IsCutOnBorder`).
/// Where an edge crosses a round nearly square, the planes of the last sections tilt towards it and their sides meet
/// the edge before they round the fillet: from the end inward, while side `side` is cut or lacks, the cut ones are
/// set to end on a sharp edge and to lack when the run is within `kSquareCutShare` of the first whole section's width,
/// so that the connect point is taken from that section. A longer run is an edge that runs obliquely along the
/// fillet, where the sides do end on it, and stays as it was, as does a run that covers the whole trace.
void MarkSidesCutAtEnd(MhwReverseData::Trace& trace, int end);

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

/// Builds a section of the same fillet at every point of a path that runs on beyond a trace end: cut across the path,
/// its arms walked to the wanted lengths, side 0 kept on the side of the end section's side 0, arms that stop short
/// on a border or free edge marked lacking; then gives each section the strip of mesh between it and its
/// predecessor. `armVector` comes in as the end section's (centre to side 0) and goes out as the last section's.
/// @return false for a mesh without container, a tolerance array of fewer than 13 entries, sizes that disagree or a
///   section that cannot be cut; the sections built so far stay in `sections`.
bool MakeComplementarySection(MhwReverseData& data, const mhns::WalkMesh& walkMesh, std::vector<double> points,
                              std::vector<long> triangles, std::vector<double> armLengths0,
                              std::vector<double> armLengths1, double* armVector,
                              const MhwReverseData::Section& endSection,
                              const mhns::VertexWorkDataManager<int>& areaType, std::vector<double> tolerances,
                              std::vector<MhwReverseData::Section>& sections,
                              const mhns::TriangleWorkDataManager<long>& areaIndex,
                              const std::vector<std::vector<MhwReverseData::TriangleAreaInfo>>& areaTable);

/// Adds to trace end (`trace` of index `traceIndex`, `end`) the complementary sections that are sound: up to the
/// first place where they run into another trace or a far part of this one, or all of them when the continuation
/// reached a free or sharp edge. Keeps every section index of this trace stored in the model pointing at the same
/// section, labels the triangles the new sections cover, and where they ran into a fillet fills the end's records
/// and connect points. `snapshot` holds the trace's sections before this end was worked on; `outward` the unit
/// direction out of the end; `terminal0`, `terminal1` the end section's terminal points.
void ExtendTraceByComplementarySection(MhwReverseData& data, tbx::TbmTriangleSet* mesh, MhwReverseData::Trace& trace,
                                       long traceIndex, int end, const std::deque<MhwReverseData::Section>& snapshot,
                                       const double* outward, const double* terminal0, const double* terminal1,
                                       const mhns::TriangleWorkDataManager<long>& areaIndex, bool reachedFreeEdge,
                                       bool reachedSharpEdge, double step, double maxRadius,
                                       std::vector<MhwReverseData::Trace>& traces,
                                       std::vector<MhwReverseData::Section>& sections,
                                       mhns::TriangleWorkDataManager<long[2]>& labels,
                                       std::vector<std::vector<MhwReverseData::TriangleAreaInfo>>& areaTable,
                                       bool overlaps[3], ConnectRangeRecord records[3]);

/// Whether the end section of trace end (`trace`, `end`) lies on another trace (or a far part of its own), whose
/// label `centreLabel` its centre triangle carries, and whether each of its sides ends on one: sets the overlap flags
/// and the records, and the connect points of the sides. @return false when the labelled trace does not exist.
bool ConnectTraceToOverlappedTrace(tbx::TbmTriangleSet* mesh, MhwReverseData::Trace& trace, long traceIndex, int end,
                                   std::deque<MhwReverseData::Section> sections, const long centreLabel[2],
                                   const RvMakeTrace::SectionLabels& labels,
                                   const std::vector<MhwReverseData::Trace>& traces, double step, bool overlaps[3],
                                   ConnectRangeRecord records[3]);

/// Records the connection of side `side` at trace end `end`, whose continuation beyond the end (`points`, xyz
/// triples) stopped on section `otherSection` of trace `otherTrace`, and sets its connect point. `outward` is the
/// unit direction of the trace at the end.
void ConnectExtendedSideToTrace(tbx::TbmTriangleSet* mesh, MhwReverseData::Trace& trace, int end, int side,
                                const std::deque<MhwReverseData::Section>& sections, long otherTrace, long otherSection,
                                double step, const double* centre, const double* outward,
                                const std::vector<double>& points, const std::vector<MhwReverseData::Trace>& traces,
                                ConnectRangeRecord records[3]);

}  // namespace mhns::connect
