// Repairing the start positions of the sides of a loop where they overlap or run against the loop.
#include <cmath>

#include "reverse/kernel_helpers/GeomUtilScopes.h"
#include "reverse/kernel_helpers/LoopSides.h"

namespace mhns::loop_sides {
namespace {

constexpr LogSource kLog = kGeomUtilLog;
/// Single positions are moved in this many rounds at most, since a position may go back and forth between rounds.
constexpr int kRefineRounds = 4;

bool st_IsClosed(double closeTolerance, const MhwPolyline& loop) {
  bool closed = false;
  if (loop.IsClosed(closeTolerance, closed) != 0) kLog.Throw("IsClosed");
  return closed;
}

/// The largest distance of the stretches between the positions from their references.
std::optional<double> st_MaxDistance(const double* tolerances, const MhwPolyline& loop,
                                     const std::vector<long>& positions, const References& references,
                                     const std::vector<std::size_t>& indices) {
  double largest = HUGE_VAL;
  if (CalcClosedPolylinePointToMultiRefPolylineMaxDistance(tolerances, loop, positions, references, indices,
                                                           &largest) != 0) {
    return std::nullopt;
  }
  return largest;
}

/// Finds, between two positions of the loop, where each of `count` consecutive references starts: from the first on
/// when `forward`, else from the last back.
long st_GetStartPolyPntsOnPartialPolyline(const double* tolerances, double closeTolerance, const MhwPolyline& loop,
                                          long first, long last, const References& references, long count,
                                          const std::size_t* indices, bool forward, long* found) {
  constexpr const char* kName = "st_GetStartPolyPntsOnPartialPolyline";
  return kLog.Guarded(kName, 99L, [&]() -> long {
    const bool closed = st_IsClosed(closeTolerance, loop);
    MH_VERIFY(closed || first <= last);
    const long size = static_cast<long>(loop.size());
    MH_VERIFY(size > 1);

    MhwPolyline part;
    long offset = first;
    if (first <= last) {
      if (loop.Extract(static_cast<std::size_t>(first), static_cast<std::size_t>(last), part) != 0) {
        kLog.Push(kName, 1, "Extract");
        return 20L;
      }
    } else {
      // The range runs over the seam, where the last point is the first again.
      MhwPolyline head, tail;
      if (first + 1 < size && loop.Extract(static_cast<std::size_t>(first), static_cast<std::size_t>(size - 1), head)) {
        return 10L;
      }
      if (last > 0 && loop.Extract(0, static_cast<std::size_t>(last), tail)) return 11L;
      if (head.empty()) {
        part.Swap(tail);
        offset = 0;
      } else {
        part.Swap(head);
        if (!tail.empty()) {
          const std::size_t expected = part.size() + tail.size() - 1;
          part.Concatenate(tail);
          MH_VERIFY(part.size() == expected);
        }
      }
    }

    const std::size_t referenceCount = references.size();
    for (long i = 0; i < count; ++i) {
      if (i > 0) kLog.Assert(indices[i] == (indices[i - 1] + 1) % referenceCount);
      const long k = forward ? i : count - 1 - i;
      long start = 0;
      FindRefPolylineStartOnLoop(tolerances[1], tolerances[0], part, references.at(indices[k]), &start, nullptr);
      found[k] = (start + offset) % (size - 1);
      MhwPolyline shrunk;
      const std::size_t at = static_cast<std::size_t>(start);
      if ((forward ? part.Extract(at, part.size() - 1, shrunk) : part.Extract(0, at, shrunk)) != 0) {
        kLog.Clear(MH_LOG_WARNING, kName, 1, "Extract");
        continue;
      }
      part.Swap(shrunk);
      if (forward) offset = found[k];
    }
    return 0L;
  });
}

/// Places again each run of positions that the order check names, forward and backward, and keeps what comes
/// strictly nearer to the references.
long st_RefineReversedPolylinePoints(const double* tolerances, double closeTolerance, const MhwPolyline& loop,
                                     const References& references, bool increasing, std::vector<long>& positions) {
  constexpr const char* kName = "st_RefineReversedPolylinePoints";
  return kLog.Guarded(kName, 99L, [&]() -> long {
    const long n = static_cast<long>(positions.size());
    bool overlapping = false;
    std::set<std::size_t> unreliable;
    if (const long code = IsOverlappingPolylinePos(increasing, n, positions.data(), &overlapping, &unreliable)) {
      kLog.Push(kName, code, "st_IsOverlappingPolylinePos");
      return 10L;
    }
    if (!overlapping || unreliable.empty() || static_cast<long>(unreliable.size()) == n) return 0L;

    std::vector<long> working = positions;
    // A run that wraps from the last position to the first becomes one run beyond the end.
    std::size_t unwrapped = 0;
    for (; unreliable.contains(unwrapped); ++unwrapped) unreliable.insert(static_cast<std::size_t>(n) + unwrapped);

    const std::size_t size = static_cast<std::size_t>(n);
    for (auto member = unreliable.lower_bound(unwrapped); member != unreliable.end();) {
      const std::size_t begin = *member;
      std::size_t end = begin;
      while (std::next(member) != unreliable.end() && *std::next(member) == end + 1) {
        ++member;
        ++end;
      }
      ++member;
      MH_VERIFY(0 < begin);

      const std::size_t before = (begin - 1 + size) % size, after = (end + 1) % size;
      const long count = static_cast<long>(end - begin + 1);
      std::vector<std::size_t> indices{before};
      std::vector<long> trial{positions[before]};
      for (std::size_t i = begin; i <= end; ++i) {
        indices.push_back(i % size);
        trial.push_back(positions[i % size]);
      }
      trial.push_back(positions[after]);

      const std::optional<double> current = st_MaxDistance(tolerances, loop, trial, references, indices);
      if (!current) {
        kLog.Push(kName, 10, "st_CalcClosedPolylinePointToMultiRefPolylineMaxDistance");
        return 20L;
      }
      long first = positions[before], last = positions[after];
      if (first == last) {
        first = 0;
        last = static_cast<long>(loop.size()) - 1;
      } else if (!increasing) {
        std::swap(first, last);
      }

      double best = *current;
      for (const bool forward : {true, false}) {
        std::vector<long> attempt = trial;
        double distance = HUGE_VAL;
        if (st_GetStartPolyPntsOnPartialPolyline(tolerances, closeTolerance, loop, first, last, references, count,
                                                 indices.data() + 1, forward, attempt.data() + 1) != 0) {
          kLog.Clear(MH_LOG_WARNING, kName, 0, "st_GetStartPolyPntsOnPartialPolyline");
        } else if (const std::optional<double> measured =
                       st_MaxDistance(tolerances, loop, attempt, references, indices)) {
          distance = *measured;
        } else {
          kLog.Clear(MH_LOG_WARNING, kName, 0, "st_CalcClosedPolylinePointToMultiRefPolylineMaxDistance");
        }
        if (distance < best) {
          best = distance;
          for (long k = 0; k < count; ++k) working[(begin + static_cast<std::size_t>(k)) % size] = attempt[k + 1];
        }
      }
    }
    positions = std::move(working);
    return 0L;
  });
}

/// Moves single positions between their neighbours where they are out of order, or where that brings their sides
/// strictly nearer to the references. @return 0 when one moved, -1 when none did.
long st_RefineEachPolylinePoint(const double* tolerances, double closeTolerance, const MhwPolyline& loop,
                                const References& references, bool increasing, std::vector<long>& positions) {
  constexpr const char* kName = "st_RefineEachPolylinePoint";
  return kLog.Guarded(kName, 99L, [&]() -> long {
    const std::size_t n = positions.size();
    bool moved = false;
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t p = (i + n - 1) % n, q = (i + 1) % n;
      if (positions[p] == positions[q]) continue;
      long first = positions[p], last = positions[q];
      if (!increasing) std::swap(first, last);
      long candidate = 0;
      if (const long code = st_GetStartPolyPntsOnPartialPolyline(tolerances, closeTolerance, loop, first, last,
                                                                 references, 1, &i, true, &candidate)) {
        kLog.Push(kName, code, "st_GetStartPolyPntsOnPartialPolyline");
        return 10L;
      }
      if (candidate == positions[i]) continue;
      if (IsBetweenPolylinePos(increasing, static_cast<std::size_t>(positions[p]),
                               static_cast<std::size_t>(positions[i]), static_cast<std::size_t>(positions[q]))) {
        const std::optional<double> kept =
            st_MaxDistance(tolerances, loop, {positions[p], positions[i], positions[q]}, references, {p, i});
        if (!kept) {
          kLog.Push(kName, 10, "st_CalcClosedPolylinePointToMultiRefPolylineMaxDistance");
          return 11L;
        }
        const std::optional<double> changed =
            st_MaxDistance(tolerances, loop, {positions[p], candidate, positions[q]}, references, {p, i});
        if (!changed) {
          kLog.Push(kName, 10, "st_CalcClosedPolylinePointToMultiRefPolylineMaxDistance");
          return 12L;
        }
        if (*kept <= *changed) continue;
      }
      positions[i] = candidate;
      moved = true;
    }
    return moved ? 0L : -1L;
  });
}

}  // namespace

long ValidatePolylinePointPos(const double* tolerances, double closeTolerance, const MhwPolyline& loop,
                              const References& references, bool increasing, std::vector<long>& positions) {
  constexpr const char* kName = "st_ValidatePolylinePointPos";
  return kLog.Guarded(kName, 99L, [&]() -> long {
    MH_VERIFY(st_IsClosed(closeTolerance, loop));
    if (const long code =
            st_RefineReversedPolylinePoints(tolerances, closeTolerance, loop, references, increasing, positions)) {
      kLog.Push(kName, code, "st_RefineReversedPolylinePoints");
      return 10L;
    }
    bool overlapping = false;
    if (const long code = IsOverlappingPolylinePos(increasing, static_cast<long>(positions.size()), positions.data(),
                                                   &overlapping, nullptr)) {
      kLog.Push(kName, code, "st_IsOverlappingPolylinePos");
      return 15L;
    }
    if (!overlapping) return 0L;
    for (int round = 0; round < kRefineRounds; ++round) {
      const long code = st_RefineEachPolylinePoint(tolerances, closeTolerance, loop, references, increasing, positions);
      if (code == -1) return 0L;
      if (code != 0) {
        kLog.Push(kName, code, "st_RefineEachPolylinePoint");
        return 21L;
      }
    }
    return 0L;
  });
}

}  // namespace mhns::loop_sides
