#include <algorithm>
#include <limits>
#include <optional>

#include "kernel/PlainGeometry.h"
#include "mh_polygon/MhPointQueries.h"
#include "mh_polygon/MhwPolyline.h"
#include "mh_util/MhReport.h"

namespace {

constexpr mhns::LogSource kLog("mh_polygon/MhwPolyline");

/// Where a segment comes nearest to a point.
struct SegmentFoot {
  long segment = -1;
  double parameter = -1.0;
  Vec3 point{};
  long position = -1;
  double distance = std::numeric_limits<double>::infinity();
};

long st_FindFoot(double tolerance, const MhwPolygonPoint* ends, const double* query, SegmentFoot& foot) {
  const long code = gm_CalcDistFromPointToLine2(tolerance, ends[0].point(), ends[1].point(), query, &foot.parameter,
                                                foot.point, &foot.position, &foot.distance);
  return code == 0 ? 0 : kLog.FailedWith(code, "gm_CalcDistFromPointToLine2");
}

/// Whether the point lies inside a segment with both of whose ends it shares a triangle; nothing after a failure.
std::optional<bool> st_IsInsideSegment(const double* tolerances, const MhwPolygonPoint* ends,
                                       const MhwPolygonPoint& point) {
  // Along a mesh edge the topology decides, which no rounding can upset.
  if (point.simplex().IsEdge() && !ends[0].simplex().IsTriangle() && !ends[1].simplex().IsTriangle()) {
    if (const std::vector<int> edges = mhns::CommonEdges(ends[0], ends[1]); !edges.empty()) {
      bool isBetween = false;
      if (edges.front() != point.simplex().index()) return false;
      const long code = mhns::g_IsPointOnSegmentOnEdge(ends, point, isBetween);
      if (code == 0) return isBetween;
      kLog.FailedWith(code, "g_IsPointOnSegmentOnEdge");
      return std::nullopt;
    }
  }
  if (Dot(ends[0].point() - point.point(), ends[1].point() - point.point()) > 0.0) return false;
  SegmentFoot foot;
  if (st_FindFoot(tolerances[1], ends, point.point().data(), foot) != 0) return std::nullopt;
  return foot.distance < tolerances[0];
}

/// The three outputs of a search for a point on a polyline.
struct PlaceOutput {
  long AtPoint(size_t found) const { return Set(found, false); }
  long InSegment(size_t found) const { return Set(found, true); }
  long Set(size_t found, bool inSegment) const {
    isOn = true;
    index = found;
    isOnSegment = inSegment;
    return 0;
  }

  bool& isOn;
  size_t& index;
  bool& isOnSegment;
};

}  // namespace

long MhwPolyline::IsClosed(double tolerance, bool& isClosed) const {
  isClosed = !empty() && front().IsStrictlyEqualTo(tolerance, back());
  return empty() ? 1 : 0;
}

long MhwPolyline::IsBridge(bool& isBridge) const {
  isBridge = !empty() && front().OnBoundary() && back().OnBoundary();
  return empty() ? 1 : 0;
}

bool MhwPolyline::IsFreeEdge() const { return !empty() && std::ranges::all_of(m_points, &MhwPolygonPoint::OnBoundary); }

bool MhwPolyline::IsAjusted() const {
  return std::ranges::adjacent_find(m_points, std::not_fn(&MhwPolygonPoint::OnSameTriangle)) == end();
}

double MhwPolyline::length() const {
  double sum = 0.0;
  for (size_t i = 1; i < size(); ++i) sum += mhns::g_CalcDistanceBetweenPolygonPoints(m_points[i - 1], m_points[i]);
  return sum;
}

long MhwPolyline::CalcLength(double& length) const {
  length = this->length();
  return empty() ? 1 : 0;
}

long MhwPolyline::GetPositiveTangentDirectionsAt(const tbx::TbmTriangleSet*, size_t index, double (*directions)[3],
                                                 bool* exists) const {
  if (size() < 2) return kLog.Error("small size!");
  if (index >= size()) return kLog.Error("MhwPolyline::GetDataAt");
  if (!kLog.Assert(directions && exists)) return 1;

  exists[0] = index > 0;
  exists[1] = index + 1 < size();
  if (exists[0]) (m_points[index].point() - m_points[index - 1].point()).CopyTo(directions[0]);
  if (exists[1]) (m_points[index + 1].point() - m_points[index].point()).CopyTo(directions[1]);
  return 0;
}

long MhwPolyline::IsCrossingEdgePositively(tbx::TbmTriangleSet* mesh, MhwEdgeP edge, size_t index,
                                           bool& isPositive) const {
  double tangents[2][3];
  bool exists[2];
  Vec3 normal;
  if (GetPositiveTangentDirectionsAt(mesh, index, tangents, exists) != 0 || edge.GetMeanNormal(normal.data()) != 0) {
    return kLog.Error("MhwPolyline::IsCrossingEdgePositively");
  }
  isPositive = Dot(normal, Cross(edge.vector(), Vec3::From(tangents[exists[0] ? 0 : 1]))) > 0.0;
  return 0;
}

long MhwPolyline::Find(double tolerance, const MhwPolygonPoint& point, bool& found, size_t& index) const {
  const auto equal = std::ranges::find_if(m_points, [&](const auto& own) { return own.IsEqualTo(tolerance, point); });
  found = equal != end();
  if (found) index = equal - begin();
  return 0;
}

long MhwPolyline::FindNearestPoint(double tolerance, const double* query, double* nearest, long* position,
                                   long* segment, double* distance, MhwPolygonPoint* onMesh) const {
  if (empty()) return kLog.Error("GetSize() == 0");

  SegmentFoot best;
  if (size() == 1) {
    best = {0, 0.0, front().point(), kAtSegmentStart, query ? Distance(front().point(), Vec3::From(query)) : 0.0};
    SetIfWanted(onMesh, front());
  } else {
    for (long k = 0; k + 1 < std::ssize(m_points); ++k) {
      SegmentFoot foot{.segment = k};
      if (st_FindFoot(tolerance, &m_points[k], query, foot) != 0) return 2;
      if (k == 0 || foot.distance < best.distance) best = foot;
    }
    const MhwPolygonPoint* ends = &m_points[best.segment];
    if (const long code =
            onMesh ? mhns::g_GetInternallyDividingPointOnPolygon(tolerance, ends[0], ends[1], best.parameter, onMesh)
                   : 0) {
      kLog.FailedWith(code, "g_GetInternallyDividingPointOnPolygon");
      return 3;
    }
  }
  if (nearest) best.point.CopyTo(nearest);
  SetIfWanted(position, best.position);
  SetIfWanted(segment, best.segment);
  SetIfWanted(distance, best.distance);
  return 0;
}

long MhwPolyline::IsPolyPntOn(const double* tolerances, const MhwPolygonPoint& point, bool& isOn, size_t& index,
                              bool& isOnSegment) const {
  isOn = false;
  if (!kLog.Assert(tolerances)) return 1;
  for (size_t k = 0; k + 1 < size(); ++k) {
    if (const std::optional<long> code = TestSegment(tolerances, point, k, isOn, index, isOnSegment)) return *code;
  }
  return 0;
}

long MhwPolyline::IsPolyPntOn(const double* tolerances, const MhwPolygonPoint& point,
                              const std::vector<size_t>& segments, bool& isOn, size_t& index, bool& isOnSegment) const {
  isOn = false;
  if (!kLog.Assert(tolerances)) return 1;
  for (const size_t k : segments) {
    if (k + 1 >= size()) break;
    if (const std::optional<long> code = TestSegment(tolerances, point, k, isOn, index, isOnSegment)) return *code;
  }
  return 0;
}

std::optional<long> MhwPolyline::TestSegment(const double* tolerances, const MhwPolygonPoint& point, size_t k,
                                             bool& isOn, size_t& index, bool& isOnSegment) const {
  const PlaceOutput found{isOn, index, isOnSegment};
  const MhwPolygonPoint* ends = &m_points[k];
  if (!point.OnSameTriangle(ends[0]) || !point.OnSameTriangle(ends[1])) return std::nullopt;
  if (point.IsStrictlyEqualTo(tolerances[0], ends[0])) return found.AtPoint(k);
  if (point.IsStrictlyEqualTo(tolerances[0], ends[1])) return found.AtPoint(k + 1);

  const std::optional<bool> isInside = st_IsInsideSegment(tolerances, ends, point);
  if (!isInside.has_value()) return 1;
  if (*isInside) return found.InSegment(k);
  return std::nullopt;
}

long MhwPolyline::IsBorderPolyPntOn(const double* tolerances, const MhwPolygonPoint& point, bool& isOn, size_t& index,
                                    bool& isOnSegment) const {
  if (point.simplex().IsTriangle() || !tolerances) return kLog.Error("invalid input");
  const PlaceOutput found{isOn, index, isOnSegment};
  for (size_t i = 0; i < size(); ++i) {
    if (point.IsStrictlyEqualTo(tolerances[0], m_points[i])) return found.AtPoint(i);
  }
  for (size_t k = 0; k + 1 < size(); ++k) {
    const MhwPolygonPoint* ends = &m_points[k];
    if (ends[0].simplex().IsTriangle() || ends[1].simplex().IsTriangle()) continue;
    std::vector<int> edges;
    mhns::g_CollectCommonEdge({ends[0], ends[1], point}, edges);
    if (edges.size() != 1) continue;

    bool isBetween = false;
    if (mhns::g_IsPointOnSegmentOnEdge(ends, point, isBetween) != 0) return kLog.Error("st_IsPointOnSegmentOnEdge");
    if (isBetween) return found.InSegment(k);
  }
  return 0;
}

long MhwPolyline::CollectRelatedTriangle(std::set<int>& triangles) const {
  for (const MhwPolygonPoint& point : m_points) point.CollectRelatedTriangle(triangles);
  return 0;
}

long MhwPolyline::CollectPassingTriangle(std::multimap<int, size_t>& segmentsOfTriangle) const {
  for (size_t k = 0; k + 1 < size(); ++k) {
    for (const int triangle : mhns::CommonTriangles(m_points[k], m_points[k + 1]))
      segmentsOfTriangle.emplace(triangle, k);
  }
  return 0;
}

long MhwPolyline::CollectPassingTriangle(std::set<int>& triangles) const {
  std::multimap<int, size_t> segmentsOfTriangle;
  CollectPassingTriangle(segmentsOfTriangle);
  for (const auto& [triangle, segment] : segmentsOfTriangle) triangles.insert(triangle);
  return 0;
}

void MhwPolyline::CollectIntVtx(std::set<int>& vertices) const {
  for (const MhwPolygonPoint& point : m_points) {
    if (point.simplex().IsVertex()) vertices.insert(point.simplex().index());
  }
}
