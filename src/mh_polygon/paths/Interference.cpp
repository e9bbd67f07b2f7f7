#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <optional>

#include "mh_polygon/MhPointQueries.h"
#include "mh_polygon/MhPolylineTools.h"
#include "mh_polygon/utility/LocalQueries.h"
#include "vector/hx.h"

namespace mhns {
namespace {

constexpr LogSource kLog = kUtilityLog;

/// A place on a polyline: its point of this index, or somewhere inside its segment of this index.
struct Place {
  size_t index;
  bool isOnSegment;
};

struct st_InterferencePoint {
  MhwPolygonPoint point;
  std::array<Place, 2> places;
};

/// Indices of a polyline's points or segments, by the element of the mesh that holds them; ascending for each element.
using IndicesByElement = std::multimap<MhSimplex, size_t>;

/// Visits each pair of indices that lie on the same element.
template <class Visitor>
void st_ForEachPair(const IndicesByElement& first, const IndicesByElement& second, Visitor visit) {
  for (const auto& [element, i] : first) {
    for (auto [match, end] = second.equal_range(element); match != end; ++match) visit(element, i, match->second);
  }
}

/// Finds the edge that a segment runs along, if any. @return 0, or 1 for ends that are not set.
long st_IsSegmentOnEdge(const MhwPolygonPoint* ends, MhwEdgeP& edge) {
  const bool isInOrder = ends[0].simplex().dimension() <= ends[1].simplex().dimension();
  const MhSimplex& lower = ends[isInOrder ? 0 : 1].simplex();
  const MhSimplex& higher = ends[isInOrder ? 1 : 0].simplex();
  edge = {};
  if (higher.IsTriangle()) return 0;
  if (higher.IsEdge()) {
    if (lower == higher || (lower.IsVertex() && higher.GetEdge().Contains(lower.GetVertex()))) edge = higher.GetEdge();
    return 0;
  }
  if (!lower.IsVertex() || !higher.IsVertex()) return 1;
  edge = lower.GetVertex().EdgeTo(higher.GetVertex());
  return 0;
}

/// What a polyline has on each element of the mesh. Only things on the same element can meet.
struct Footprint {
  /// False when a segment has ends that are not set.
  bool Collect(tbx::TbmTriangleSet* mesh, const MhwPolyline& polyline) {
    for (size_t i = 0; i + 1 < polyline.size(); ++i) {
      const MhSimplex& simplex = polyline[i].simplex();
      if (i > 0 && !simplex.IsTriangle()) innerPoints.emplace(simplex, i);

      MhwEdgeP edge;
      if (st_IsSegmentOnEdge(&polyline[i], edge) != 0) return false;
      if (edge) segmentsOnEdges.emplace(edge, i);
      if (const std::vector<int> triangles = CommonTriangles(polyline[i], polyline[i + 1]); triangles.size() == 1) {
        segmentsInTriangles.emplace(MhwTriangleP(mesh, triangles.front()), i);
      }
    }
    return true;
  }

  /// Gathers `pointsByTriangle` too.
  bool CollectWithTriangles(tbx::TbmTriangleSet* mesh, const MhwPolyline& polyline) {
    if (!Collect(mesh, polyline)) return false;
    std::vector<std::pair<int, size_t>> pairs;
    for (size_t i = 0; i < polyline.size(); ++i) {
      for (const int triangle : polyline[i].RelatedTriangles()) pairs.emplace_back(triangle, i);
    }
    std::ranges::sort(pairs);
    pointsByTriangle = std::move(pairs);
    return true;
  }

  /// The segments both of whose ends share a triangle with the point, in ascending order; nothing where the points
  /// were not gathered by triangle.
  std::optional<std::vector<size_t>> SegmentsBeside(const MhwPolygonPoint& point) const {
    if (!pointsByTriangle) return std::nullopt;
    std::vector<size_t> points;
    for (const int triangle : point.RelatedTriangles()) {
      auto low = std::ranges::lower_bound(*pointsByTriangle, std::pair<int, size_t>(triangle, 0));
      for (; low != pointsByTriangle->end() && low->first == triangle; ++low) points.push_back(low->second);
    }
    std::ranges::sort(points);
    const auto [last, end] = std::ranges::unique(points);
    points.erase(last, end);
    std::vector<size_t> segments;
    for (size_t m = 0; m + 1 < points.size(); ++m) {
      if (points[m + 1] == points[m] + 1) segments.push_back(points[m]);
    }
    return segments;
  }

  IndicesByElement innerPoints;
  IndicesByElement segmentsOnEdges;
  IndicesByElement segmentsInTriangles;
  /// Each point's index by each triangle that it lies on, sorted; only where a check of many pairs gathers it.
  std::optional<std::vector<std::pair<int, size_t>>> pointsByTriangle;
};

struct SegmentCrossing {
  MhwPolygonPoint point;
  bool isAtEndsOfBoth;
};

/// Crosses two segments in a triangle; each is given by its two ends. @return 0, also without a crossing, or 1.
long st_CalcIntersectTwoSegments(const double* tolerances, const MhSimplex& triangle, const MhwPolygonPoint* first,
                                 const MhwPolygonPoint* second, std::optional<SegmentCrossing>& crossing) {
  double ratios[2] = {};
  Vec3 nearest[2] = {};
  double distance = 0.0;
  if (hxVecLineSegmentToLineSegment(tolerances[1], first[0].point(), first[1].point(), second[0].point(),
                                    second[1].point(), &ratios[0], &ratios[1], nearest[0], nearest[1],
                                    &distance) != 0) {
    return kLog.Error("gm_CalcDistBetweenTwoSegments");
  }
  const auto isInside = [](double ratio) { return ratio > 0.0 && ratio < 1.0; };
  if (distance > tolerances[0] || !std::ranges::all_of(ratios, isInside)) return 0;

  double parameters[2] = {};
  if (triangle.CalcPointParam(tolerances, nearest[0].data(), parameters) != 0) {
    return kLog.Error("MhSimplex::CalcPointParam");
  }
  const auto isAtEnd = [&](const MhwPolygonPoint* ends, const Vec3& point) {
    return std::min(Distance(point, ends[0].point()), Distance(point, ends[1].point())) < tolerances[0];
  };
  crossing = {{triangle, parameters[0], parameters[1], nearest[0]},
              isAtEnd(first, nearest[0]) && isAtEnd(second, nearest[1])};
  return 0;
}

/// Gathers the meetings of two polylines. Of those at one index of the first polyline only the earliest found is kept,
/// so the order of the searches ranks the kinds of meeting.
class MeetingSearch {
 public:
  MeetingSearch(const double* tolerances, const MhwPolyline& first, const MhwPolyline& second)
      : m_tolerances(tolerances), m_polylines{&first, &second} {}

  /// @param isSearched whether crossings are sought in the triangle of a given index.
  template <class Predicate>
  long Run(tbx::TbmTriangleSet* mesh, Predicate isSearched) {
    std::array<Footprint, 2> footprints;
    for (const int side : {0, 1}) {
      if (!footprints[side].Collect(mesh, polyline(side))) return kLog.Error("st_IsSegmentOnEdge");
    }
    return Run(footprints[0], footprints[1], isSearched);
  }

  /// The same with the footprints of the two polylines gathered already. They are looked at only during the call.
  template <class Predicate>
  long Run(const Footprint& first, const Footprint& second, Predicate isSearched) {
    m_footprints = {&first, &second};
    const long code = Search(isSearched);
    m_footprints = {};
    return code;
  }

  /// The meetings in order, snapped to vertices and edges, and without immediate repetitions.
  std::vector<st_InterferencePoint> DistinctMeetings() const {
    std::vector<st_InterferencePoint> distinct;
    for (const auto& [index, meeting] : m_meetings) {
      MhwPolygonPoint point = meeting.point;
      bool isReduced = false;
      if (meeting.point.ReduceDimension(m_tolerances[0], point, isReduced) != 0) kLog.Failed("ReduceDimension");
      if (distinct.empty() || !IsSame(point, distinct.back().point)) distinct.push_back({point, meeting.places});
    }
    return distinct;
  }

 private:
  template <class Predicate>
  long Search(Predicate isSearched) {
    if (polyline(0).empty() || polyline(1).empty()) return kLog.Error("MhwPolyline::GetTerminals", 10);

    FindSharedPoints();
    for (const int side : {0, 1}) FindPointsOnEdgeSegments(side);
    for (const int side : {0, 1}) {
      if (!FindTerminalOnOther(side, 0) || !FindTerminalOnOther(side, polyline(side).size() - 1)) return 11;
    }
    st_ForEachPair(m_footprints[0]->segmentsInTriangles, m_footprints[1]->segmentsInTriangles,
                   [&](const MhSimplex& triangle, size_t i, size_t j) {
                     if (isSearched(triangle.index())) FindCrossing(triangle, i, j);
                   });
    return 0;
  }

  const MhwPolyline& polyline(int side) const { return *m_polylines[side]; }

  bool IsSame(const MhwPolygonPoint& a, const MhwPolygonPoint& b) const {
    return a.IsStrictlyEqualTo(m_tolerances[0], b);
  }

  bool IsNearTerminal(const MhwPolygonPoint& point, int side) const {
    return point.IsEqualTo(m_tolerances[0], polyline(side).front()) ||
           point.IsEqualTo(m_tolerances[0], polyline(side).back());
  }

  /// `own` is the place on the polyline `side`.
  void Record(const MhwPolygonPoint& point, int side, Place own, Place other) {
    if (side == 1) std::swap(own, other);
    m_meetings.try_emplace(own.index, st_InterferencePoint{point, {own, other}});
  }

  void FindSharedPoints() {
    st_ForEachPair(m_footprints[0]->innerPoints, m_footprints[1]->innerPoints,
                   [&](const MhSimplex& element, size_t i, size_t j) {
                     if (element.IsVertex()) {
                       Record(element.GetVertex(), 0, {i, false}, {j, false});
                     } else if (polyline(0)[i].IsEqualTo(m_tolerances[0], polyline(1)[j])) {
                       Record(polyline(0)[i], 0, {i, false}, {j, false});
                     }
                   });
  }

  void FindPointsOnEdgeSegments(int side) {
    st_ForEachPair(m_footprints[side]->innerPoints, m_footprints[1 - side]->segmentsOnEdges,
                   [&](const MhSimplex&, size_t index, size_t segment) {
                     const MhwPolygonPoint& point = polyline(side)[index];
                     const MhwPolygonPoint* ends = &polyline(1 - side)[segment];
                     if (IsSame(point, ends[0]) || IsSame(point, ends[1])) return;
                     bool isBetween = false;
                     g_IsPointOnSegmentOnEdge(ends, point, isBetween);
                     if (isBetween) Record(point, side, {index, false}, {segment, true});
                   });
  }

  /// False when the terminal cannot be located.
  bool FindTerminalOnOther(int side, size_t index) {
    const MhwPolygonPoint& terminal = polyline(side)[index];
    const MhwPolyline& other = polyline(1 - side);
    if (IsSame(terminal, other.front()) || IsSame(terminal, other.back())) return true;

    bool isOn = false;
    Place place{};
    const std::optional<std::vector<size_t>> beside = m_footprints[1 - side]->SegmentsBeside(terminal);
    if (const long code = beside
                              ? other.IsPolyPntOn(m_tolerances, terminal, *beside, isOn, place.index, place.isOnSegment)
                              : other.IsPolyPntOn(m_tolerances, terminal, isOn, place.index, place.isOnSegment)) {
      kLog.InfoWith(code, "MhwPolyline::IsPolyPntOn");
      return false;
    }
    if (isOn) Record(terminal, side, {index, false}, place);
    return true;
  }

  void FindCrossing(const MhSimplex& triangle, size_t i, size_t j) {
    std::optional<SegmentCrossing> crossing;
    if (st_CalcIntersectTwoSegments(m_tolerances, triangle, &polyline(0)[i], &polyline(1)[j], crossing) != 0) {
      kLog.Failed("st_CalcIntersectTwoSegments");
    }
    if (!crossing) return;
    const MhwPolygonPoint& point = crossing->point;
    const bool isEndToEnd = crossing->isAtEndsOfBoth && IsNearTerminal(point, 0) && IsNearTerminal(point, 1);
    if (!isEndToEnd) Record(point, 0, {i, true}, {j, true});
  }

  const double* m_tolerances;
  std::array<const MhwPolyline*, 2> m_polylines;
  /// Set only while a search runs: the footprints belong to the caller.
  std::array<const Footprint*, 2> m_footprints{};
  std::map<size_t, st_InterferencePoint> m_meetings;
};

/// The meetings that the search found, appended to the outputs.
void st_Append(const MeetingSearch& search, std::vector<MhwPolygonPoint>& points,
               std::vector<unsigned long long>* indices, std::vector<bool>* isOnSegment) {
  for (const auto& [point, places] : search.DistinctMeetings()) {
    points.push_back(point);
    for (const int side : {0, 1}) {
      indices[side].push_back(places[side].index);
      isOnSegment[side].push_back(places[side].isOnSegment);
    }
  }
}

template <class Predicate>
long st_CheckInterference(const double* tolerances, tbx::TbmTriangleSet* mesh, const MhwPolyline& first,
                          const MhwPolyline& second, Predicate isSearched, std::vector<MhwPolygonPoint>& points,
                          std::vector<unsigned long long>* indices, std::vector<bool>* isOnSegment) {
  return kLog.Guarded("g_CheckPolylinesInterference", kUnexpectedException, [&]() -> long {
    MH_VERIFY(tolerances && indices && isOnSegment);
    MeetingSearch search(tolerances, first, second);
    if (const long code = search.Run(mesh, isSearched)) return code;
    st_Append(search, points, indices, isOnSegment);
    return 0;
  });
}

/// Whether both sets hold the triangle.
bool st_IsInBoth(const std::set<int>& first, const std::set<int>& second, int triangle) {
  return first.contains(triangle) && second.contains(triangle);
}

}  // namespace

long g_CheckPolylinesInterference(const double* tolerances, tbx::TbmTriangleSet* mesh, const MhwPolyline& first,
                                  const MhwPolyline& second, std::vector<MhwPolygonPoint>& points,
                                  std::vector<unsigned long long>* indices, std::vector<bool>* isOnSegment) {
  const auto isAny = [](int) { return true; };
  return st_CheckInterference(tolerances, mesh, first, second, isAny, points, indices, isOnSegment);
}

long g_CheckPolylinesInterference(const double* tolerances, tbx::TbmTriangleSet* mesh, const MhwPolyline& first,
                                  const MhwPolyline& second, const std::set<int>& firstTriangles,
                                  const std::set<int>& secondTriangles, std::vector<MhwPolygonPoint>& points,
                                  std::vector<unsigned long long>* indices, std::vector<bool>* isOnSegment) {
  const auto isInBoth = [&](int triangle) { return st_IsInBoth(firstTriangles, secondTriangles, triangle); };
  return st_CheckInterference(tolerances, mesh, first, second, isInBoth, points, indices, isOnSegment);
}

/// A polyline's footprint, or none where one of its segments has ends that are not set.
struct PolylineInterference::Footprints {
  std::map<const MhwPolyline*, std::optional<Footprint>> byPolyline;
};

PolylineInterference::PolylineInterference(const double* tolerances, tbx::TbmTriangleSet* mesh)
    : m_tolerances(tolerances), m_mesh(mesh), m_footprints(std::make_unique<Footprints>()) {}

PolylineInterference::~PolylineInterference() = default;

long PolylineInterference::Check(const MhwPolyline& first, const std::set<int>& firstTriangles,
                                 const MhwPolyline& second, const std::set<int>& secondTriangles,
                                 std::vector<MhwPolygonPoint>& points, std::vector<unsigned long long>* indices,
                                 std::vector<bool>* isOnSegment) {
  return kLog.Guarded("g_CheckPolylinesInterference", kUnexpectedException, [&]() -> long {
    MH_VERIFY(m_tolerances && indices && isOnSegment);
    // The footprint of each polyline is gathered when a check first takes it, as the single check gathers it, first
    // of the first polyline: a failure comes out where it would.
    const auto footprintOf = [&](const MhwPolyline& polyline) -> const Footprint* {
      auto [known, added] = m_footprints->byPolyline.try_emplace(&polyline);
      if (added) {
        Footprint collected;
        if (collected.CollectWithTriangles(m_mesh, polyline)) known->second = std::move(collected);
      }
      return known->second ? &*known->second : nullptr;
    };
    const Footprint* const firstFootprint = footprintOf(first);
    if (!firstFootprint) return kLog.Error("st_IsSegmentOnEdge");
    const Footprint* const secondFootprint = footprintOf(second);
    if (!secondFootprint) return kLog.Error("st_IsSegmentOnEdge");
    MeetingSearch search(m_tolerances, first, second);
    const auto isInBoth = [&](int triangle) { return st_IsInBoth(firstTriangles, secondTriangles, triangle); };
    if (const long code = search.Run(*firstFootprint, *secondFootprint, isInBoth)) return code;
    st_Append(search, points, indices, isOnSegment);
    return 0;
  });
}

}  // namespace mhns
