// How far a loop on a mesh lies from reference polylines, where those start on it, and local nearest points on a chain
// of kernel edges.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "kernel/PlainGeometry.h"
#include "kernel/Queries.h"
#include "mh_polygon/MhPointArrays.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/ProjectCalls.h"
#include "reverse/ZarGeomUtil.h"
#include "reverse/kernel_helpers/GeomUtilScopes.h"
#include "reverse/kernel_helpers/LoopSides.h"
#include "vector/hx.h"

namespace mhns::loop_sides {
namespace {

constexpr LogSource kLog = kGeomUtilLog;

/// The points of a loop that a scan looks at: a closed one repeats its first at the end.
std::size_t st_DistinctPointCount(double tolerance, const MhwPolyline& loop) {
  bool closed = false;
  MH_VERIFY(loop.IsClosed(tolerance, closed) == 0);
  return closed && loop.size() > 2 ? loop.size() - 1 : loop.size();
}

/// The answers of `FindNearestPositionOnPolyline` on one loop for many points: the segments are looked at in blocks
/// of `kBlock`, and a block whose box lies farther from the point than the nearest segment found so far is passed
/// over. The nearest of all is on the first of equally near segments, as in the scan of all of them, and its position
/// is summed along the loop in the same order, so each answer is the same to the bit. A loop with a point that is not
/// a number is scanned whole, as are its queries.
class st_LoopPositions {
 public:
  explicit st_LoopPositions(const MhwPolyline& loop) : m_loop(loop) {
    if (loop.size() < 2) return;
    for (std::size_t k = 0; k < loop.size(); ++k) {
      if (!IsFinite(loop[k].point())) return;
      for (int axis = 0; axis < 3; ++axis) m_scale = std::max(m_scale, std::abs(loop[k].point()[axis]));
    }
    m_along.assign(loop.size(), 0.0);
    for (std::size_t k = 1; k < loop.size(); ++k)
      m_along[k] = m_along[k - 1] + Distance(loop[k - 1].point(), loop[k].point());
    const std::size_t segments = loop.size() - 1;
    for (std::size_t first = 0; first < segments; first += kBlock) {
      const std::size_t end = std::min(segments, first + kBlock);
      Box box{loop[first].point(), loop[first].point()};
      for (std::size_t k = first + 1; k <= end; ++k) {
        for (int axis = 0; axis < 3; ++axis) {
          box.low[axis] = std::min(box.low[axis], loop[k].point()[axis]);
          box.high[axis] = std::max(box.high[axis], loop[k].point()[axis]);
        }
      }
      m_boxes.push_back(box);
    }
  }

  long Position(double tolerance, const double* point, double* position) {
    if (m_boxes.empty() || !IsFinite(Vec3::From(point))) {
      return FindNearestPositionOnPolyline(tolerance, m_loop, point, nullptr, position);
    }
    const Vec3 query = Vec3::From(point);
    // A bound of rounding: the foot on a segment may stray from its box by a few units in the last place.
    double queryScale = 0;
    for (int axis = 0; axis < 3; ++axis) queryScale = std::max(queryScale, std::abs(query[axis]));
    const double margin = kRoundingShare * (1.0 + m_scale + queryScale);
    Foot best;
    // The nearest segment of the point before is near most points: it bounds the search from the start.
    double bound = std::numeric_limits<double>::infinity();
    if (m_hint >= 0) {
      Foot hinted;
      if (FootOn(tolerance, m_hint, point, hinted) != 0) return kLog.Error("FindNearestPoint");
      bound = hinted.distance;
    }
    const std::size_t segments = m_loop.size() - 1;
    for (std::size_t block = 0; block < m_boxes.size(); ++block) {
      if (m_boxes[block].DistanceTo(query) > std::min(bound, best.distance) + margin) continue;
      const std::size_t end = std::min(segments, (block + 1) * kBlock);
      for (std::size_t k = block * kBlock; k < end; ++k) {
        Foot foot;
        if (FootOn(tolerance, static_cast<long>(k), point, foot) != 0) return kLog.Error("FindNearestPoint");
        if (best.segment < 0 || foot.distance < best.distance) best = foot;
      }
    }
    m_hint = best.segment;
    SetIfWanted(position, m_along[static_cast<std::size_t>(best.segment)] +
                              Distance(m_loop[static_cast<std::size_t>(best.segment)].point(), best.point));
    return 0;
  }

 private:
  static constexpr std::size_t kBlock = 16;
  /// By what share of the largest coordinate a box may lie beyond the nearest distance and still be searched: some
  /// ten million times the rounding of a foot, which is a few units in the last place.
  static constexpr double kRoundingShare = 1e-9;

  struct Box {
    Vec3 low, high;
    double DistanceTo(const Vec3& point) const {
      double squared = 0;
      for (int axis = 0; axis < 3; ++axis) {
        const double gap = std::max({low[axis] - point[axis], 0.0, point[axis] - high[axis]});
        squared += gap * gap;
      }
      return std::sqrt(squared);
    }
  };

  struct Foot {
    long segment = -1;
    Vec3 point{};
    double distance = std::numeric_limits<double>::infinity();
  };

  /// The foot on the segment, as the scan of all segments finds it.
  long FootOn(double tolerance, long segment, const double* point, Foot& foot) const {
    const std::size_t k = static_cast<std::size_t>(segment);
    double parameter = 0;
    long where = 0;
    foot.segment = segment;
    return gm_CalcDistFromPointToLine2(tolerance, m_loop[k].point(), m_loop[k + 1].point(), point, &parameter,
                                       foot.point, &where, &foot.distance);
  }

  const MhwPolyline& m_loop;
  double m_scale = 0;
  std::vector<double> m_along;
  std::vector<Box> m_boxes;
  long m_hint = -1;
};

}  // namespace

long CalcPointToPolylineDistance(const double* tolerances, const Vec3& point, const Reference& reference,
                                 double* distance) {
  return kLog.Guarded("st_CalcPointToPolylineDistance", 99L, [&]() -> long {
    MH_VERIFY(!reference.empty());
    double nearest = Distance(point, reference.front());
    for (std::size_t k = 1; k < reference.size(); ++k) {
      double toSegment = 0;
      if (const long code = hxVecPointToLineSegment(tolerances[1], point, reference[k - 1], reference[k], nullptr,
                                                    &toSegment, nullptr)) {
        kLog.Push("st_CalcPointToPolylineDistance", code, "hxVecPointToLineSegment");
        return 10L;
      }
      nearest = k == 1 ? toSegment : std::min(nearest, toSegment);
    }
    SetIfWanted(distance, nearest);
    return 0L;
  });
}

long CalcPolylinePointToRefPolylineMaxDistance(const double* tolerances, const MhwPolyline& loop, std::size_t begin,
                                               std::size_t end, const Reference& reference, double* maximum) {
  return kLog.Guarded("st_CalcPolylinePointToRefPolylineMaxDistance", 99L, [&]() -> long {
    MH_VERIFY(maximum != nullptr);
    *maximum = 0;
    for (std::size_t k = begin; k < end; ++k) {
      if (k >= loop.size()) kLog.Throw("GetPointAt");
      double distance = 0;
      if (CalcPointToPolylineDistance(tolerances, loop[k].point(), reference, &distance) != 0) {
        kLog.Throw("st_CalcPointToPolylineDistance");
      }
      *maximum = std::max(*maximum, distance);
    }
    return 0L;
  });
}

long CalcClosedPolylinePointToRefPolylineMaxDistance(const double* tolerances, const MhwPolyline& loop, long first,
                                                     long last, const Reference& reference, double* maximum) {
  return kLog.Guarded("st_CalcClosedPolylinePointToRefPolylineMaxDistance", 99L, [&]() -> long {
    MH_VERIFY(maximum != nullptr && first >= 0 && last >= 0);
    const auto measure = [&](std::size_t begin, std::size_t end) {
      double part = 0;
      if (CalcPolylinePointToRefPolylineMaxDistance(tolerances, loop, begin, end, reference, &part) != 0) {
        kLog.Throw("st_CalcPolylinePointToRefPolylineMaxDistance");
      }
      return part;
    };
    const auto from = static_cast<std::size_t>(first), to = static_cast<std::size_t>(last);
    *maximum = first <= last ? measure(from, to + 1) : std::max(measure(from, loop.size()), measure(0, to + 1));
    return 0L;
  });
}

long CalcClosedPolylinePointToMultiRefPolylineMaxDistance(const double* tolerances, const MhwPolyline& loop,
                                                          const std::vector<long>& positions,
                                                          const References& references,
                                                          const std::vector<std::size_t>& referenceIndices,
                                                          double* maximum) {
  constexpr const char* kName = "st_CalcClosedPolylinePointToMultiRefPolylineMaxDistance";
  return kLog.Guarded(kName, 99L, [&]() -> long {
    MH_VERIFY(referenceIndices.size() + 1 == positions.size());
    double largest = 0;
    for (std::size_t k = 0; k < referenceIndices.size(); ++k) {
      double distance = 0;
      if (const long code = CalcClosedPolylinePointToRefPolylineMaxDistance(
              tolerances, loop, positions[k], positions[k + 1], references.at(referenceIndices[k]), &distance)) {
        kLog.Push(kName, code, "st_CalcClosedPolylinePointToRefPolylineMaxDistance");
        return 10L;
      }
      largest = std::max(largest, distance);
    }
    SetIfWanted(maximum, largest);
    return 0L;
  });
}

void FindNearestPolylinePoint(double tolerance, const MhwPolyline& loop, const double* point, long* index,
                              double* distance) {
  const std::size_t count = st_DistinctPointCount(tolerance, loop);
  long best = -1;
  double nearest = std::numeric_limits<double>::infinity();
  for (std::size_t k = 0; k < count; ++k) {
    const double d = point ? Distance(loop[k].point(), Vec3::From(point)) : 0.0;
    if (best < 0 || d < nearest) {
      best = static_cast<long>(k);
      nearest = d;
    }
  }
  SetIfWanted(index, best);
  SetIfWanted(distance, nearest);
}

long FindNearestPositionOnPolyline(double tolerance, const MhwPolyline& loop, const double* point, double* nearest,
                                   double* position) {
  Vec3 foot{};
  long segment = 0;
  if (loop.FindNearestPoint(tolerance, point, foot.data(), nullptr, &segment, nullptr, nullptr) != 0) {
    return kLog.Error("FindNearestPoint");
  }
  double along = 0;
  for (long k = 0; k < segment; ++k) {
    along += Distance(loop[static_cast<std::size_t>(k)].point(), loop[static_cast<std::size_t>(k + 1)].point());
  }
  along += Distance(loop[static_cast<std::size_t>(segment)].point(), foot);
  if (nearest) foot.CopyTo(nearest);
  SetIfWanted(position, along);
  return 0;
}

long FindNearestPositionsOnPolyline(double tolerance, const MhwPolyline& loop, const std::vector<Vec3>& points,
                                    std::vector<double>& positions) {
  positions.assign(points.size(), 0.0);
  st_LoopPositions positionsOnLoop(loop);
  for (std::size_t m = 0; m < points.size(); ++m) {
    if (positionsOnLoop.Position(tolerance, points[m].data(), &positions[m]) != 0) return 1;
  }
  return 0;
}

void FindRefPolylineStartOnLoop(double parameterTolerance, double closeTolerance, const MhwPolyline& loop,
                                const Reference& reference, long* start, double* distance) {
  MH_VERIFY(!reference.empty());
  const Vec3& first = reference.front();
  double nearest = 0;
  FindNearestPolylinePoint(closeTolerance, loop, first.data(), nullptr, &nearest);
  const std::size_t count = st_DistinctPointCount(closeTolerance, loop);

  // One candidate for each run of points within the band: its nearest point.
  const double band = closeTolerance + nearest;
  std::vector<long> candidates;
  double runBest = 0;
  bool inRun = false;
  for (std::size_t k = 0; k < count; ++k) {
    const double d = Distance(loop[k].point(), first);
    if (d >= band) {
      inRun = false;
      continue;
    }
    if (!inRun || d < runBest) {
      if (!inRun) candidates.push_back(static_cast<long>(k));
      candidates.back() = static_cast<long>(k);
      runBest = d;
    }
    inRun = true;
  }
  MH_VERIFY(!candidates.empty());

  long chosen = candidates.front();
  if (candidates.size() > 1) {
    // Where the loop passes near the start twice, the reference's own course decides.
    Vec3 ahead{};
    MH_VERIFY(g_GetPointOnPolylineByParam(parameterTolerance, reference, 0.1, &ahead) == 0);
    long aheadIndex = 0;
    FindNearestPolylinePoint(closeTolerance, loop, ahead.data(), &aheadIndex, nullptr);
    const auto cyclicGap = [&](long candidate) {
      const long gap = std::abs(candidate - aheadIndex);
      return std::min(gap, static_cast<long>(count) - gap);
    };
    for (const long candidate : candidates) {
      if (cyclicGap(candidate) < cyclicGap(chosen)) chosen = candidate;
    }
  }
  SetIfWanted(start, chosen);
  SetIfWanted(distance, nearest);
}

long JudgeLoopDirection(double tolerance, const MhwPolyline& loop, const References& references, bool* sameDirection) {
  std::vector<Vec3> samples;
  for (const Reference& reference : references) {
    for (std::size_t k = 0; k + 1 < reference.size(); ++k) samples.push_back(reference[k]);
  }
  if (samples.size() < 2) return 1;
  std::vector<double> positions;
  if (FindNearestPositionsOnPolyline(tolerance, loop, samples, positions) != 0) {
    return kLog.Error("st_FindNearestPositionOnPolyline", 2);
  }
  // Chords that advance along the loop count for it, those that go back against it.
  double sum = 0;
  for (std::size_t m = 0; m < samples.size(); ++m) {
    const std::size_t next = (m + 1) % samples.size();
    const double chord = Distance(samples[m], samples[next]);
    sum += positions[next] >= positions[m] ? chord : -chord;
  }
  SetIfWanted(sameDirection, sum >= 0);
  return 0;
}

long IsOverlappingPolylinePos(bool forward, long count, const long* positions, bool* overlapping,
                              std::set<std::size_t>* offending) {
  return kLog.Guarded("st_IsOverlappingPolylinePos", 99L, [&]() -> long {
    MH_VERIFY(overlapping != nullptr);
    MH_VERIFY(0 < count);
    *overlapping = false;
    if (count == 1) return 0L;
    std::set<std::size_t> collected;
    int wraps = 0;
    for (long i = 0; i < count; ++i) {
      const long j = (i + 1) % count;
      if (positions[i] == positions[j]) continue;
      if (forward ? positions[i] > positions[j] : positions[i] < positions[j]) {
        ++wraps;
        collected.insert(static_cast<std::size_t>(i));
        collected.insert(static_cast<std::size_t>(j));
      }
    }
    if (wraps == 1) return 0L;
    *overlapping = true;
    if (offending) *offending = std::move(collected);
    return 0L;
  });
}

bool IsBetweenPolylinePos(bool forward, std::size_t from, std::size_t index, std::size_t to) {
  if (!forward) std::swap(from, to);
  if (from < to) return from <= index && index <= to;
  return index >= from || index <= to;
}

}  // namespace mhns::loop_sides

namespace {

constexpr mhns::LogSource kLog = mhns::kGeomUtilLog;
constexpr const char* kLocalDistance = "ZarGeomUtil::CalcLocalDistFromPointToEdgeSequence";

using Position = std::pair<std::size_t, double>;

/// Moves a walker on to the neighbouring edge once the rest of its curve is shorter than `length`.
/// @return 0 when it moved; -1 when it stays; -2 at the end of the sequence; 1 when the curve cannot be measured.
long st_GetNextParam(const double* tolerances, double length, const _nw_curv* curve, double parameter,
                     const std::vector<ZarEdgeDir>& sequence, std::size_t index, bool forward, Position* next) {
  return kLog.Guarded("st_GetNextParam", 99L, [&]() -> long {
    int isShort = 0;
    // The rest of the element in the walker's direction: on an edge used against its curve that is the way to 0.
    const bool towardsOne = forward != (sequence[index].m_dir == YX_DIR_AGAINST);
    const double from = towardsOne ? parameter : 0.0, to = towardsOne ? 1.0 : parameter;
    if (const long code = nwIsShortCurve(tolerances, length, curve, 0, from, to, &isShort)) {
      kLog.Push("st_GetNextParam", code, "nwIsShortCurve");
      return 1L;
    }
    if (!isShort) return -1L;
    if (forward ? index + 1 >= sequence.size() : index == 0) return -2L;
    const std::size_t neighbour = forward ? index + 1 : index - 1;
    const bool against = sequence[neighbour].m_dir == YX_DIR_AGAINST;
    *next = {neighbour, forward == against ? 1.0 : 0.0};
    return 0L;
  });
}

}  // namespace

long ZarGeomUtil::CalcLocalDistFromPointToEdgeSequence(const double* tolerances, double stopDistance,
                                                       const _fw_vec& point, const std::vector<ZarEdgeDir>& sequence,
                                                       const std::pair<std::size_t, double>& start, double* distance,
                                                       std::pair<std::size_t, double>* nearest) {
  return kLog.Guarded(kLocalDistance, 99L, [&]() -> long {
    stopDistance = std::max(stopDistance, tolerances[0]);
    double best = std::numeric_limits<double>::infinity();
    Position bestPosition = start;
    Position walkers[2] = {start, start};
    bool active[2] = {true, true};
    MH_VERIFY(!sequence.empty());

    for (std::size_t step = 0; step < sequence.size() && (active[0] || active[1]); ++step) {
      for (int walker = 0; walker < 2; ++walker) {
        if (!active[walker]) continue;
        if (step == 0 && walker == 1) continue;
        const std::size_t index = walkers[walker].first;
        _nw_curv* curve = nullptr;
        if (const long code = yx_GetEdgeGeometryPtr(sequence.at(index).GetEdge(), &curve)) {
          kLog.Push(kLocalDistance, code, "yx_GetEdgeGeometryPtr");
          return 10L;
        }
        double t = 0, d = 0;
        int status = 0;
        if (const long code = nwCvPrp1(curve, point, walkers[walker].second, nullptr, &t, &d, &status); code > 0) {
          kLog.Push(kLocalDistance, code, "nwCvPrp1");
          return 11L;
        }
        if (d < best) {
          best = d;
          bestPosition = {index, t};
          if (d < stopDistance) {
            active[0] = active[1] = false;
            break;
          }
        } else if (d > 2 * best) {
          active[walker] = false;
          continue;
        }
        const auto move = [&](int which) -> long {
          const long code =
              st_GetNextParam(tolerances, best + tolerances[2], curve, t, sequence, index, which == 0, &walkers[which]);
          if (code < 0) active[which] = false;
          if (code > 0) kLog.Push(kLocalDistance, code, "st_GetNextParam");
          return code > 0 ? 12L : 0L;
        };
        if (move(walker) != 0) return 12L;
        // In the first step both walkers leave from the start, the backward one without a visit of its own.
        if (step == 0 && walker == 0 && move(1) != 0) return 12L;
      }
    }
    SetIfWanted(distance, best);
    SetIfWanted(nearest, bestPosition);
    return 0L;
  });
}
