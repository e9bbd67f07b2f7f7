// Cutting a closed polyline on a mesh into one polyline for each side of a loop, in the sides' order and direction.
#include <algorithm>

#include "kernel/Memory.h"
#include "nurbs/CurveCalls.h"
#include "reverse/ZarGeomUtil.h"
#include "reverse/kernel_helpers/GeomUtilScopes.h"
#include "reverse/kernel_helpers/LoopSides.h"

namespace {

using namespace mhns::loop_sides;

constexpr mhns::LogSource kLog = mhns::kGeomUtilLog;

/// Joins two pieces that meet at the seam of the loop, where its last point is its first again.
/// @return `failure` when they do not meet there.
long st_Merge(double mergeDistance, const MhwPolyline& head, const MhwPolyline& tail, long failure,
              MhwPolyline& merged) {
  // Joined in this order alone: the pieces of a whole loop meet at both ends, and the side starts where the head does.
  if (head.empty() || tail.empty() || !head.back().IsEqualTo(mergeDistance, tail.front())) return failure;
  merged = head;
  merged.Concatenate(tail);
  return 0;
}

/// The whole loop, started again at a point.
long st_ExtractBoundary(double mergeDistance, const MhwPolyline& loop, long start, bool forward, MhwPolyline& side) {
  const auto last = loop.size() - 1;
  if (start == 0 || static_cast<std::size_t>(start) == last) {
    side = loop;
  } else {
    MhwPolyline head, tail;
    if (loop.Extract(static_cast<std::size_t>(start), last, head) != 0) return 2;
    if (loop.Extract(0, static_cast<std::size_t>(start), tail) != 0) return 3;
    if (const long code = st_Merge(mergeDistance, head, tail, 4, side)) return code;
  }
  if (!forward) side.Reverse();
  return 0;
}

/// The stretch of the loop from one point to another, in the given direction, across the seam where need be.
long st_ExtractBoundary(double mergeDistance, const MhwPolyline& loop, long from, long to, bool forward,
                        MhwPolyline& side) {
  const std::size_t last = loop.size() - 1;
  const auto at = [](long index) { return static_cast<std::size_t>(index); };
  // Going backwards is going forwards from the other end, then turning round.
  const long low = forward ? from : to, high = forward ? to : from;
  const long offset = forward ? 0 : 10;
  if (low <= high) {
    if (loop.Extract(at(low), at(high), side) != 0) return offset + 1;
  } else {
    MhwPolyline head, tail;
    if (loop.Extract(at(low), last, head) != 0) return offset + 2;
    if (loop.Extract(0, at(high), tail) != 0) return offset + 3;
    if (st_Merge(mergeDistance, head, tail, offset + 4, side) != 0) return offset + 4;
  }
  if (!forward) side.Reverse();
  return 0;
}

}  // namespace

long ZarGeomUtil::ExtractPolylineForPolylineLoop(const double* tolerances, double mergeDistance,
                                                 const MhwPolyline& loop,
                                                 const std::vector<std::vector<_fw_vec>>& references,
                                                 std::vector<MhwPolyline>& sides) {
  constexpr const char* kName = "ZarGeomUtil::ExtractPolylineForPolylineLoop";
  return kLog.Guarded(kName, 99L, [&]() -> long {
    sides.clear();
    bool forward = true;
    if (const long code = JudgeLoopDirection(tolerances[1], loop, references, &forward)) {
      kLog.FailedWith(code, "st_JudgeLoopDirection");
      return 2L;
    }

    const std::size_t count = references.size();
    std::vector<long> starts(count + 1);
    for (std::size_t k = 0; k < count; ++k) {
      if (references[k].size() < 2) {
        kLog.Failed("vzRefPolylines[k].size() < 2");
        return 1L;
      }
      FindRefPolylineStartOnLoop(tolerances[1], tolerances[0], loop, references[k], &starts[k], nullptr);
    }

    if (count == 1) {
      MhwPolyline side;
      if (const long code = st_ExtractBoundary(mergeDistance, loop, starts[0], forward, side)) {
        kLog.FailedWith(code, "st_ExtractBoundary");
        return 3L;
      }
      sides.push_back(std::move(side));
    } else {
      std::vector<long> validated(starts.begin(), starts.end() - 1);
      if (const long code = ValidatePolylinePointPos(tolerances, mergeDistance, loop, references, forward, validated)) {
        kLog.Clear(mhns::MH_LOG_WARNING, kName, code, "st_ValidatePolylinePointPos");
      }
      std::copy(validated.begin(), validated.end(), starts.begin());
      starts[count] = starts[0];
      for (std::size_t k = 0; k < count; ++k) {
        MhwPolyline side;
        if (const long code = st_ExtractBoundary(mergeDistance, loop, starts[k], starts[k + 1], forward, side)) {
          kLog.FailedWith(code, "st_ExtractBoundary");
          return 4L;
        }
        sides.push_back(std::move(side));
      }
    }
    MH_VERIFY(count == sides.size());

    if (const long code = RefineDegeneratePolylines(tolerances, references, sides)) {
      kLog.FailedWith(code, "st_RefineDegeneratePolylines");
      return 4L;
    }
    return 0L;
  });
}

long ZarGeomUtil::ExtractPolylineForEdgeSequence(const double* tolerances, double mergeDistance,
                                                 const MhwPolyline& loop, long count, const _nw_curv* const* curves,
                                                 const GR_DIR* directions, std::vector<MhwPolyline>& sides) {
  return kLog.Guarded("ZarGeomUtil::ExtractPolylineForEdgeSequence", 99L, [&]() -> long {
    std::vector<std::vector<_fw_vec>> references;
    for (long i = 0; i < count; ++i) {
      int order = 4;
      if (const long code = nwGetInt(curves[i], &order, nullptr, nullptr)) {
        kLog.FailedWith(code, "nwGetInt");
        return 1L;
      }
      int rational = 0;
      if (const long code = yc_GetNbcRational(curves[i], &rational, nullptr)) {
        kLog.FailedWith(code, "yc_GetNbcRational");
        return 2L;
      }
      KernelArray<double> parameters;
      if (const long code = gm_SamplePointsOnCurve(tolerances[1], curves[i], rational == 1 ? 3 * order : order,
                                                   parameters.countOut(), parameters.out())) {
        kLog.FailedWith(code, "gm_SamplePointsOnCurve");
        return 3L;
      }
      std::vector<_fw_vec>& points = references.emplace_back();
      for (const double parameter : parameters) {
        Vec3 point{};
        if (const long code = yx_gtptvc(tolerances, 0, parameter, curves[i], point)) {
          kLog.FailedWith(code, "yx_gtptvc");
          return 4L;
        }
        points.push_back(point);
      }
      if (directions[i] == YX_DIR_AGAINST) std::reverse(points.begin(), points.end());
    }
    if (const long code = ExtractPolylineForPolylineLoop(tolerances, mergeDistance, loop, references, sides)) {
      kLog.FailedWith(code, "ExtractPolylineForPolylineLoop");
      return code;
    }
    return 0L;
  });
}
