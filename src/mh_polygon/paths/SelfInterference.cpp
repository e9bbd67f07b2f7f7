#include <algorithm>
#include <unordered_map>

#include "mh_polygon/MhPolylineTools.h"
#include "mh_util/MhReport.h"

namespace {

constexpr mhns::LogSource kLog("mh_polygon/MhwPolyline");

using IndexPair = std::pair<size_t, size_t>;

/// One pass of a polyline through a place where it meets itself.
struct Pass {
  size_t index;
  bool isOnSegment;
  MhwPolygonPoint place;
};

/// The pairs of segments that start on a common triangle; each once, with the earlier segment first.
std::set<IndexPair> st_CollectNearSegments(const MhwPolyline& polyline) {
  std::unordered_map<int, std::vector<size_t>> segmentsOfTriangle;
  std::set<IndexPair> pairs;
  for (size_t segment = 0; segment + 1 < polyline.size(); ++segment) {
    for (const int triangle : polyline[segment].RelatedTriangles()) {
      std::vector<size_t>& segments = segmentsOfTriangle[triangle];
      for (const size_t earlier : segments) pairs.emplace(earlier, segment);
      segments.push_back(segment);
    }
  }
  return pairs;
}

/// Appends both passes through each place that lies inside a segment on at least one of them.
long st_CollectIntersectSegment(const double* tolerances, tbx::TbmTriangleSet* mesh, const MhwPolyline& polyline,
                                std::vector<Pass>& passes) {
  for (const auto& [a, b] : st_CollectNearSegments(polyline)) {
    std::vector<MhwPolygonPoint> places;
    std::vector<unsigned long long> indices[2];
    std::vector<bool> isOnSegment[2];
    if (mhns::g_CheckPolylinesInterference(tolerances, mesh, MhwPolyline({polyline[a], polyline[a + 1]}),
                                           MhwPolyline({polyline[b], polyline[b + 1]}), places, indices,
                                           isOnSegment) != 0) {
      return kLog.Error("g_CheckPolylinesInterference");
    }
    for (size_t i = 0; i < places.size(); ++i) {
      if (!isOnSegment[0][i] && !isOnSegment[1][i]) continue;
      passes.push_back({a + static_cast<size_t>(indices[0][i]), isOnSegment[0][i], places[i]});
      passes.push_back({b + static_cast<size_t>(indices[1][i]), isOnSegment[1][i], places[i]});
    }
  }
  return 0;
}

/// Appends the points that occur more than once, leaving aside that the last may repeat the first.
void st_CollectPntPntIntersect(double tolerance, const MhwPolyline& polyline, std::vector<Pass>& passes) {
  std::unordered_map<MhSimplex, std::vector<size_t>> pointsOfSimplex;
  std::set<size_t> repeated;
  for (size_t i = 0; i < polyline.size(); ++i) {
    std::vector<size_t>& points = pointsOfSimplex[polyline[i].simplex()];
    for (const size_t earlier : points) {
      const bool areTerminals = earlier == 0 && i + 1 == polyline.size();
      if (!areTerminals && polyline[earlier].IsStrictlyEqualTo(tolerance, polyline[i])) repeated.insert({earlier, i});
    }
    points.push_back(i);
  }
  for (const size_t i : repeated) passes.push_back({i, false, polyline[i]});
}

/// Sorts the passes along the polyline, and drops those that were found twice.
void st_OrganizeInterferePnts(double tolerance, const MhwPolyline& polyline, std::vector<Pass>& passes) {
  std::ranges::stable_sort(passes, {}, [&](const Pass& pass) {
    return std::pair(pass.index, pass.isOnSegment ? Distance(polyline[pass.index].point(), pass.place.point()) : 0.0);
  });
  const auto repetitions = std::ranges::unique(passes, [&](const Pass& a, const Pass& b) {
    return a.index == b.index && a.isOnSegment == b.isOnSegment && a.place.IsStrictlyEqualTo(tolerance, b.place);
  });
  passes.erase(repetitions.begin(), repetitions.end());
}

/// The first and the last pass of each outermost loop, as positions in the list.
std::vector<IndexPair> st_PairingIntPnt(double tolerance, const std::vector<MhwPolygonPoint>& places) {
  std::vector<IndexPair> loops;
  for (size_t first = 0; first < places.size(); ++first) {
    size_t last = places.size() - 1;
    while (last > first && !places[last].IsStrictlyEqualTo(tolerance, places[first])) --last;
    if (last > first) loops.emplace_back(first, last);
    first = last;
  }
  return loops;
}

}  // namespace

long MhwPolyline::RemoveDuplicateElement(double tolerance) {
  if (empty()) return kLog.Error("empty polyline", 0);
  size_t lastKept = 0;
  for (size_t i = 1; i < size(); ++i) {
    if (!m_points[i].IsStrictlyEqualTo(tolerance, m_points[lastKept])) m_points[++lastKept] = m_points[i];
  }
  m_points.resize(lastKept + 1);
  return 0;
}

long MhwPolyline::IsSelfInterfere(const double* tolerances, tbx::TbmTriangleSet* mesh, std::vector<size_t>& indices,
                                  std::vector<bool>& isOnSegment, std::vector<MhwPolygonPoint>& places) const {
  if (size() < 2) return kLog.Error("too short polyline");
  if (!kLog.Assert(tolerances)) return 1;

  std::vector<Pass> passes;
  if (const long code = st_CollectIntersectSegment(tolerances, mesh, *this, passes)) {
    kLog.FailedWith(code, "st_CollectIntersectSegment");
    return 3;
  }
  st_CollectPntPntIntersect(tolerances[0], *this, passes);
  st_OrganizeInterferePnts(tolerances[0], *this, passes);

  for (const Pass& pass : passes) {
    indices.push_back(pass.index);
    isOnSegment.push_back(pass.isOnSegment);
    places.push_back(pass.place);
  }
  return 0;
}

long MhwPolyline::RepairSelfInterference(const double* tolerances, tbx::TbmTriangleSet*,
                                         const std::vector<size_t>& indices, const std::vector<bool>& isOnSegment,
                                         const std::vector<MhwPolygonPoint>& places, MhwPolyline& repaired) const {
  const bool fitsPolyline = indices.size() == places.size() && isOnSegment.size() == places.size() &&
                            std::ranges::all_of(indices, [&](size_t index) { return index < size(); });
  if (!tolerances || !fitsPolyline || !IsAjusted()) return kLog.Error("invalid input");
  if (places.size() == 1) {
    kLog.Failed("invalid input");
    return kLog.Error("st_PairingIntPnt");
  }

  MhwPolyline kept;
  size_t next = 0;
  for (const auto& [first, last] : st_PairingIntPnt(tolerances[0], places)) {
    if (indices[first] >= next) kept.PushBackRange(*this, next, indices[first] + 1);
    if (isOnSegment[first] && isOnSegment[last]) kept.PushBack(places[first]);
    next = indices[last] + 1;
  }
  kept.PushBackRange(*this, next, size());
  repaired.PushBackRange(kept);
  return repaired.IsAjusted() ? 0 : kLog.Error("not adjusted!");
}
