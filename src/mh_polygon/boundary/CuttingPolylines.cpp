// The plane sections through the chord of a piece, along which the border is cut straight.
#include <algorithm>
#include <set>

#include "mh_polygon/MhSections.h"
#include "mh_polygon/boundary/Stages.h"
#include "vector/hx.h"

namespace mhns::boundary {
namespace {

constexpr const char* kSimplifySegment = "st_SimplifySegment";

/// The triangles that share a vertex with the given one, ascending, without it.
bool st_CollectTrianglesAroundTriangle(tbx::TbmTriangleSet* mesh, int triangle, std::set<int>& around) {
  const MhwTriangleP handle(mesh, triangle);
  if (!handle.IsValid()) return false;
  for (const MhwVertexP& corner : handle.vertices()) {
    for (const MhwTriangleP neighbour : corner.triangles()) {
      if (neighbour != handle) around.insert(neighbour.index());
    }
  }
  return true;
}

/// How far along the path a point lies on it, or nothing when it does not.
std::optional<double> st_CalcLengthAlongPolyline(const double* tolerances, const MhwPolyline& path,
                                                 const MhwPolygonPoint& point) {
  bool isOn = false, isOnSegment = false;
  std::size_t index = 0;
  if (path.IsPolyPntOn(tolerances, point, isOn, index, isOnSegment) != 0 || !isOn) return std::nullopt;
  double length = 0;
  for (std::size_t i = 0; i < index; ++i) length += Distance(path[i].point(), path[i + 1].point());
  return length + Distance(path[index].point(), point.point());
}

void st_RemoveShortPolylines(double minimumLength, std::vector<MhwPolyline>& polylines) {
  std::erase_if(polylines,
                [&](const MhwPolyline& polyline) { return polyline.size() < 2 || polyline.length() < minimumLength; });
}

bool st_IsOn(const double* tolerances, const MhwPolyline& polyline, const MhwPolygonPoint& point, std::size_t& index) {
  bool isOn = false, isOnSegment = false;
  return !polyline.empty() && polyline.IsPolyPntOn(tolerances, point, isOn, index, isOnSegment) == 0 && isOn;
}

/// Keeps the part of the section after (or before) a point on it; an unknown answer leaves the section as it is.
void st_TrimAt(const double* tolerances, const MhwPolygonPoint& point, bool keepTail, MhwPolyline& section) {
  MhwPolyline part;
  if (section.Trim(tolerances, point, keepTail, part) == 0) section.Swap(part);
}

/// Cuts the section back to the stretch of it that lies between the ends of the border piece.
void st_TrimSections(const double* tolerances, const MhwPolyline& border, std::vector<MhwPolyline>& sections) {
  const MhwPolygonPoint terminals[2] = {border.front(), border.back()};
  for (int k = 0; k < 2; ++k) {
    for (MhwPolyline& section : sections) {
      std::size_t index = 0, otherIndex = 0;
      if (!st_IsOn(tolerances, section, terminals[k], index)) continue;
      if (k == 0 && st_IsOn(tolerances, section, terminals[1], otherIndex)) {
        if (index < otherIndex) {
          st_TrimAt(tolerances, terminals[0], true, section);
          st_TrimAt(tolerances, terminals[1], false, section);
        } else if (otherIndex < index) {
          st_TrimAt(tolerances, terminals[0], false, section);
          st_TrimAt(tolerances, terminals[1], true, section);
        } else {
          section.Clear();
        }
        break;
      }
      std::size_t unused = 0;
      const bool startsOnBorder = st_IsOn(tolerances, border, section.front(), unused);
      const bool endsOnBorder = st_IsOn(tolerances, border, section.back(), unused);
      if (startsOnBorder && !endsOnBorder) st_TrimAt(tolerances, terminals[k], false, section);
      if (endsOnBorder && !startsOnBorder) st_TrimAt(tolerances, terminals[k], true, section);
      break;
    }
  }
}

}  // namespace

long SimplifySegment(const double* tolerances, double eps, tbx::TbmTriangleSet* mesh, const Loop& loop,
                     Segment& segment, std::vector<MhwPolyline>& cuts) {
  return kLog.Guarded(kSimplifySegment, 99L, [&]() -> long {
    const MhwPolyline& polyline = loop.zPolyline;
    const Vec3 start = polyline[static_cast<std::size_t>(segment.nStart)].point();
    const Vec3 end = polyline[static_cast<std::size_t>(segment.nEnd)].point();
    MhwPolyline border;
    MH_VERIFY(polyline.Extract(static_cast<std::size_t>(segment.nStart), static_cast<std::size_t>(segment.nEnd),
                               border) == 0);

    // The triangles that reach within `eps` of the chord's line, grown from the border piece.
    std::set<int> region;
    border.CollectRelatedTriangle(region);
    std::set<int> front = region;
    while (!front.empty()) {
      std::set<int> next;
      for (const int triangle : front) {
        std::set<int> around;
        if (!st_CollectTrianglesAroundTriangle(mesh, triangle, around)) return 1L;
        for (const int neighbour : around) {
          if (front.contains(neighbour) || region.contains(neighbour)) continue;
          const std::optional<double> distance =
              DistanceToLine(kSimplifySegment, tolerances[1], mesh, neighbour, start, end);
          if (!distance) return 2L;
          if (*distance <= eps) next.insert(neighbour);
        }
      }
      region.insert(next.begin(), next.end());
      front = std::move(next);
    }

    Vec3 weighted{};
    for (const int triangle : region) {
      const MhwTriangleP handle(mesh, triangle);
      weighted += handle.area() * handle.ComputedNormal();
    }
    Vec3 normal{}, direction{}, planeNormal{};
    const bool hasNormal = hxVecUnt(tolerances[1], weighted, normal) == 0;
    normal.CopyTo(segment.adNormal);
    // Without a normal or a chord the piece has no plane, and so no cut.
    if (!hasNormal || hxVecUnt(tolerances[1], end - start, direction) != 0 ||
        hxVecUnt(tolerances[1], Cross(direction, normal), planeNormal) != 0) {
      return 0L;
    }

    std::vector<MhwPolyline> sections;
    const Vec3 middle = 0.5 * (start + end);
    if (const long code =
            g_CalcIntersectPolygonPlane(tolerances, mesh, middle.data(), planeNormal.data(), region, false, sections)) {
      kLog.Push(kSimplifySegment, code, "g_CalcIntersectPolygonPlane");
      return 4L;
    }
    st_RemoveShortPolylines(tolerances[0], sections);
    st_TrimSections(tolerances, border, sections);

    // Each section in the direction of the piece, ordered by where it lies along it; the others go.
    std::vector<std::pair<double, std::size_t>> order;
    for (std::size_t i = 0; i < sections.size(); ++i) {
      if (sections[i].empty()) continue;
      const std::optional<double> first = st_CalcLengthAlongPolyline(tolerances, border, sections[i].front());
      const std::optional<double> last = st_CalcLengthAlongPolyline(tolerances, border, sections[i].back());
      if (!first || !last) continue;
      if (*first > *last) sections[i].Reverse();
      order.emplace_back((*first + *last) / 2, i);
    }
    std::ranges::stable_sort(order, {}, &std::pair<double, std::size_t>::first);
    std::vector<MhwPolyline> found;
    for (const auto& [position, index] : order) found.push_back(sections[index]);
    st_RemoveShortPolylines(tolerances[0], found);
    cuts.insert(cuts.end(), found.begin(), found.end());
    return 0L;
  });
}

}  // namespace mhns::boundary
