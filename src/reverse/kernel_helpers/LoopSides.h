#pragma once

// Cutting a closed polyline on a mesh into the sides that a cyclic row of reference polylines describes: where each
// reference starts on the loop, how far a stretch of the loop strays from its reference, and the repair of start
// positions that came out of order and of sides that came out as a single point.

#include <set>
#include <vector>

#include "mh_polygon/MhwPolyline.h"

namespace mhns::loop_sides {

using Reference = std::vector<_fw_vec>;
using References = std::vector<Reference>;

// ---- Distances. Those that return `long` give 0, and 99 after an exception. ----

/// The distance from a point to a reference polyline; to its one point if it has only one.
/// @return 10 when a segment distance fails; 99 also for an empty reference.
long CalcPointToPolylineDistance(const double* tolerances, const Vec3& point, const Reference& reference,
                                 double* distance);
/// The largest distance to the reference of the loop points from `begin` up to, without, `end`; 0 when there are none.
long CalcPolylinePointToRefPolylineMaxDistance(const double* tolerances, const MhwPolyline& loop, std::size_t begin,
                                               std::size_t end, const Reference& reference, double* maximum);
/// The same from `first` to `last`, both included, over the end of the point list when `first` is past `last`.
long CalcClosedPolylinePointToRefPolylineMaxDistance(const double* tolerances, const MhwPolyline& loop, long first,
                                                     long last, const Reference& reference, double* maximum);
/// The largest over the stretches from each position to the next, each against the reference of its index.
/// @param maximum may be null. @return 10 when a stretch cannot be measured; 99 also for lists that do not fit.
long CalcClosedPolylinePointToMultiRefPolylineMaxDistance(const double* tolerances, const MhwPolyline& loop,
                                                          const std::vector<long>& positions,
                                                          const References& references,
                                                          const std::vector<std::size_t>& referenceIndices,
                                                          double* maximum);

// ---- Positions on the loop. A closed loop of more than two points is scanned without its repeated last one. ----

/// The nearest loop point, the lowest of equally near ones; to a null point every point is as near.
/// @throws MhException when the loop cannot be told closed or open.
void FindNearestPolylinePoint(double tolerance, const MhwPolyline& loop, const double* point, long* index,
                              double* distance);
/// How far along the loop the point nearest to the given one lies. @return 1 when it cannot be found.
long FindNearestPositionOnPolyline(double tolerance, const MhwPolyline& loop, const double* point, double* nearest,
                                   double* position);
/// The positions that `FindNearestPositionOnPolyline` gives the points, each the same to the bit, found by passing
/// over blocks of segments that lie farther from a point than the nearest segment found so far.
/// @return 1 when a point cannot be placed.
long FindNearestPositionsOnPolyline(double tolerance, const MhwPolyline& loop, const std::vector<Vec3>& points,
                                    std::vector<double>& positions);
/// The loop point at which the reference begins: of the runs of points about as near to its start as the nearest
/// one, the one nearest the point a tenth of the way along the reference.
/// @param distance receives the distance of the nearest loop point to the reference's start.
/// @throws MhException when there is none.
void FindRefPolylineStartOnLoop(double parameterTolerance, double closeTolerance, const MhwPolyline& loop,
                                const Reference& reference, long* start, double* distance);
/// Whether the references run along the loop in its own direction.
/// @return 1 for fewer than two points, each reference without its last; 2 when a point cannot be placed.
long JudgeLoopDirection(double tolerance, const MhwPolyline& loop, const References& references, bool* sameDirection);
/// Whether the start positions fail to run once round the loop in order. If so, `offending` (which may be null) is
/// replaced by the positions next to a step against the order. @return 99 also for no positions or a null result.
long IsOverlappingPolylinePos(bool forward, long count, const long* positions, bool* overlapping,
                              std::set<std::size_t>* offending);
/// Whether `index` lies from `from` to `to`, both included, going round the loop in the given direction.
bool IsBetweenPolylinePos(bool forward, std::size_t from, std::size_t index, std::size_t to);

// ---- Repairs ----

/// Puts start positions that overlap or run against the direction in order: first by placing whole runs of them
/// again, then by moving single ones while that brings the sides nearer to their references.
/// @param closeTolerance within which the loop counts as closed.
/// @return 0; 10, 15 or 21 when a step fails; 99 also for an open loop.
long ValidatePolylinePointPos(const double* tolerances, double closeTolerance, const MhwPolyline& loop,
                              const References& references, bool increasing, std::vector<long>& positions);

/// Gives each side of a single point two, spreading the cut points along the loop between the good neighbours in
/// proportion to the lengths of the references.
/// @return 0; 1 when every side is a single point; 10 when a run of them cannot be spread; 99.
long RefineDegeneratePolylines(const double* tolerances, const References& references, std::vector<MhwPolyline>& sides);

}  // namespace mhns::loop_sides
