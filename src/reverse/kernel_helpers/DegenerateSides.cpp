// Giving the sides of a loop that came out as a single point a stretch of their own.
#include <deque>

#include "mh_polygon/MhPointQueries.h"
#include "reverse/kernel_helpers/GeomUtilScopes.h"
#include "reverse/kernel_helpers/LoopSides.h"

namespace mhns::loop_sides {
namespace {

constexpr LogSource kLog = kGeomUtilLog;

using Run = std::deque<std::size_t>;

const Reference& st_ReferenceOf(const References& references, std::size_t side) {
  const Reference& reference = references.at(side);
  MH_VERIFY(reference.size() > 1);
  return reference;
}

double st_Length(const Reference& reference, std::size_t from, std::size_t to) {
  double length = 0;
  for (std::size_t k = from; k < to; ++k) length += Distance(reference[k], reference[k + 1]);
  return length;
}

/// The point of the reference nearest to a point, among those from `from` to `to`; the first of equally near ones.
std::size_t st_NearestPoint(const Reference& reference, const Vec3& point, std::size_t from, std::size_t to) {
  std::size_t nearest = from;
  for (std::size_t k = from + 1; k <= to; ++k) {
    if (Distance(reference[k], point) < Distance(reference[nearest], point)) nearest = k;
  }
  return nearest;
}

/// Cut points between two points of the mesh, at the running sums of the stretch lengths; the last sum is not used.
/// A stretch counts at least the smallest length, so that no two cut points coincide.
bool st_DividePoints(const double* tolerances, const MhwPolygonPoint& from, const MhwPolygonPoint& to,
                     std::vector<double> lengths, std::vector<MhwPolygonPoint>& cuts) {
  double total = 0;
  for (double& length : lengths) total += (length = std::max(length, tolerances[2]));
  double sum = 0;
  for (std::size_t j = 0; j + 1 < lengths.size(); ++j) {
    sum += lengths[j];
    MhwPolygonPoint cut;
    if (const long code = g_GetInternallyDividingPointOnPolygon(tolerances[1], from, to, sum / total, &cut)) {
      kLog.FailedWith(code, "g_GetInternallyDividingPointOnPolygon");
      return false;
    }
    cuts.push_back(cut);
  }
  return true;
}

/// Spreads one run of single-point sides between the sides round it.
long st_ModifyDegenPolylinesInRange(const double* tolerances, const References& references, const Run& run,
                                    std::vector<MhwPolyline>& sides) {
  MH_VERIFY(!run.empty());
  const std::size_t n = references.size(), m = run.size();
  const std::size_t previous = run.front() == 0 ? n - 1 : run.front() - 1;
  const std::size_t next = run.back() == n - 1 ? 0 : run.back() + 1;
  const MhwPolygonPoint a =
      sides[previous].size() >= 2 ? sides[previous][sides[previous].size() - 2] : MhwPolygonPoint();
  const MhwPolygonPoint b = sides[run.front()].front();
  const MhwPolygonPoint e = sides[next].size() >= 2 ? sides[next][1] : MhwPolygonPoint();

  // The sides of the run before the one whose reference starts nearest to the single point lie between a and b.
  std::size_t split = 0;
  double nearest = 0;
  for (std::size_t k = 0; k <= m; ++k) {
    const double distance = Distance(st_ReferenceOf(references, k < m ? run[k] : next).front(), b.point());
    if (k == 0 || distance < nearest) {
      split = k;
      nearest = distance;
    }
  }

  if (split > 0) {
    const Reference& reference = st_ReferenceOf(references, previous);
    const std::size_t from = st_NearestPoint(reference, a.point(), 0, reference.size() - 2);
    std::vector<double> lengths{st_Length(reference, from, reference.size() - 1)};
    for (std::size_t j = 0; j < split; ++j) {
      const Reference& own = references.at(run[j]);
      lengths.push_back(st_Length(own, 0, own.size() - 1));
    }
    std::vector<MhwPolygonPoint> cuts;
    if (!st_DividePoints(tolerances, a, b, lengths, cuts)) return 1;
    cuts.push_back(b);
    sides[previous].ReplaceAt(sides[previous].size() - 1, cuts.front());
    for (std::size_t j = 0; j < split; ++j) sides[run[j]] = MhwPolyline({cuts[j], cuts[j + 1]});
  }
  if (m > split) {
    const Reference& reference = st_ReferenceOf(references, next);
    const std::size_t to = st_NearestPoint(reference, e.point(), 1, reference.size() - 1);
    std::vector<double> lengths;
    for (std::size_t k = split; k < m; ++k) {
      const Reference& own = references.at(run[k]);
      lengths.push_back(st_Length(own, 0, own.size() - 1));
    }
    lengths.push_back(st_Length(reference, 0, to));
    std::vector<MhwPolygonPoint> cuts{b};
    if (!st_DividePoints(tolerances, b, e, lengths, cuts)) return 2;
    for (std::size_t k = 0; k < m - split; ++k) sides[run[split + k]] = MhwPolyline({cuts[k], cuts[k + 1]});
    sides[next].ReplaceAt(0, cuts.back());
  }
  return 0;
}

}  // namespace

long RefineDegeneratePolylines(const double* tolerances, const References& references,
                               std::vector<MhwPolyline>& sides) {
  return kLog.Guarded("st_RefineDegeneratePolylines", 99L, [&]() -> long {
    const std::size_t n = references.size();
    MH_VERIFY(sides.size() >= n);
    std::set<std::size_t> degenerate;
    for (std::size_t k = 0; k < n; ++k) {
      if (sides[k].size() == 1) degenerate.insert(k);
    }
    if (n > 0 && degenerate.size() == n) return kLog.Error("nDegen == nBnd");

    while (!degenerate.empty()) {
      const std::size_t first = *degenerate.begin();
      degenerate.erase(degenerate.begin());
      Run run{first};
      for (std::size_t k = (first + n - 1) % n; degenerate.erase(k) > 0; k = (k + n - 1) % n) run.push_front(k);
      for (std::size_t k = (first + 1) % n; degenerate.erase(k) > 0; k = (k + 1) % n) run.push_back(k);
      if (const long code = st_ModifyDegenPolylinesInRange(tolerances, references, run, sides)) {
        kLog.FailedWith(code, "st_ModifyDegenPolylinesInRange");
        return 10L;
      }
    }
    return 0L;
  });
}

}  // namespace mhns::loop_sides
