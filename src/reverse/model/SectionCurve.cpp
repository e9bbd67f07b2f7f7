// The curve of a section's profile, with its ends moved onto the kernel edges and faces next to them.

#include <cfloat>

#include "kernel/Memory.h"
#include "kernel/Queries.h"
#include "mh_util/MhReport.h"
#include "nurbs/AnalyticCalls.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/FitCalls.h"
#include "nurbs/Holders.h"
#include "nurbs/ProjectCalls.h"
#include "nurbs/SurfaceCalls.h"
#include "reverse/MhwReverseData.h"
#include "vector/hx.h"

namespace {

constexpr mhns::LogSource kLog("reverse/MhwReverseData");

using EdgeChain = std::vector<std::pair<ZarEdgeDir, bool>>;

/// A chain's end vertex this near the end point is met there, in millimetres.
constexpr double kVertexCatch = 0.01;
/// A crossing of the section plane with a chain farther than this from the end point is never taken, in millimetres.
constexpr double kFarthestCrossing = 5.0;
/// Below this a chord or a cross product has no direction.
constexpr double kZero = 1e-12;
/// The plane's first axis needs a cross product at least this long.
constexpr double kShortestAxis = 1e-8;

/// The plane through `origin` with unit normal `normal`; it cuts as an unbounded plane. @return null on failure.
_nf_geom* st_CreateSectionPlane(const double* tolerances, const double* origin, const double* normal) {
  Vec3 unit;
  if (const long code = hxVecUnt(tolerances[1], normal, unit.data())) {
    kLog.FailedWith(code, "");
    return nullptr;
  }
  // The first axis crosses the normal with the coordinate axis that leaves the longest product.
  Vec3 xAxis;
  double longest = kZero;
  for (const char axis : {'x', 'y', 'z'}) {
    Vec3 coordinate;
    hxVecIni(coordinate.data(), axis);
    const Vec3 product = Cross(unit, coordinate);
    const double length = Length(product);
    if (length > longest) {
      longest = length;
      xAxis = product / length;
    }
  }
  if (longest < kShortestAxis) {
    kLog.Failed("");
    return nullptr;
  }
  const Vec3 yAxis = Cross(unit, xAxis);
  _nf_geom* plane = nullptr;
  if (const long code = yc_CreatePlane(origin, xAxis, yAxis, unit, 0.0, 1.0, 0.0, 1.0, &plane)) {
    kLog.FailedWith(code, "");
    return nullptr;
  }
  return plane;
}

/// Where a chain meets the section plane nearest to the end point.
struct st_ChainHit {
  /// The chain entry met, -1 for none.
  int entry = -1;
  double parameter = -1.0;
  /// The parameter counted along the chain's direction.
  double chainParameter = -1.0;
  Vec3 point;
};

/// An end vertex of an entry within reach of the reference point is met at the point itself, a crossing of the plane
/// where it lies. @return false for an empty chain.
bool CalcIntersectPointForZarEdgesAndPlane(const double* tolerances, const Vec3& reference, const _nf_geom* plane,
                                           const EdgeChain& chain, st_ChainHit& hit) {
  hit = {};
  if (chain.empty()) return kLog.Failed("");
  double best = DBL_MAX;
  for (std::size_t i = 0; i < chain.size(); ++i) {
    _YX_EDGE* edge = chain[i].first.GetEdge();
    if (edge == nullptr) {
      kLog.Failed("");
      continue;
    }
    _nw_curv* curve = nullptr;
    if (const long code = yx_GetEdgeGeometryPtr(edge, &curve)) {
      kLog.FailedWith(code, "");
      continue;
    }
    double ends[2] = {0.0, 1.0};
    yc_GetNbcStartParam(curve, &ends[0]);
    yc_GetNbcEndParam(curve, &ends[1]);
    const bool counted = chain[i].second == (chain[i].first.m_dir == 1);
    const auto take = [&](double distance, double t, const Vec3& point) {
      best = distance;
      hit.entry = static_cast<int>(i);
      hit.parameter = t;
      hit.chainParameter = counted ? t : ends[1] - t;
      hit.point = point;
    };
    for (const double t : ends) {
      Vec3 point;
      if (nwGtPtVc(tolerances, 0, t, curve, point.data()) != 0) continue;
      const double distance = Distance(point, reference);
      if (distance < kVertexCatch && distance < best) take(distance, t, reference);
    }
    KernelArray<_it_point> crossings;
    if (const long code = itPlnCrv(tolerances, plane, curve, crossings.countOut(), crossings.out())) {
      kLog.FailedWith(code, "");
      continue;
    }
    for (const _it_point& crossing : crossings) {
      const double distance = Distance(crossing.point, reference);
      if (distance < best && distance < kFarthestCrossing) take(distance, crossing.t, crossing.point);
    }
  }
  return true;
}

/// One end of the curve as the snapping leaves it.
struct st_End {
  Vec3 point;
  bool projected = false;
  bool hasNormal = false;
  Vec3 surfaceNormal;
};

/// Moves an end onto its chain where the plane crosses it, and from there onto the chain edge's only face.
void st_SnapEnd(const double* tolerances, const _nf_geom* plane, const EdgeChain& chain, double maxMove,
                bool keepOnEdges, const MhwReverseData::ZarEdgeSet& noProjectEdges, st_End& end,
                std::pair<int, double>& hitOut) {
  st_ChainHit hit;
  if (!CalcIntersectPointForZarEdgesAndPlane(tolerances, end.point, plane, chain, hit)) {
    kLog.Failed("CalcIntersectPointForZarEdgesAndPlane");
    return;
  }
  if (hit.entry < 0) return;
  hitOut = {hit.entry, hit.chainParameter};
  if (maxMove >= 0.0 && Distance(hit.point, end.point) >= maxMove) return;
  end.point = hit.point;
  _YX_EDGE* edge = chain[static_cast<std::size_t>(hit.entry)].first.GetEdge();
  if (keepOnEdges || noProjectEdges.count(edge) != 0) return;

  KernelArray<_YX_FACE*> faces;
  if (const long code = yx_GetEdgeAllFace(edge, faces.countOut(), faces.out())) {
    kLog.FailedWith(code, "yx_GetEdgeAllFace");
    return;
  }
  if (faces.size() != 1) return;
  _nf_surf* surface = nullptr;
  if (const long code = yx_GetFaceSurfGeometryPtr(faces[0], &surface)) {
    kLog.FailedWith(code, "yx_GetFaceSurfGeometryPtr");
    return;
  }
  Vec3 foot;
  double uv[2] = {0.0, 0.0};
  double distance = 0.0;
  if (const long code = nfSfPrp0(surface, hit.point, foot, &uv[0], &uv[1], &distance)) {
    kLog.FailedWith(code, "nfSfPrp0");
    return;
  }
  Vec3 normal;
  if (gm_GetVectorsOnSrf(tolerances, surface, uv, nullptr, nullptr, nullptr, normal.data()) != 0) {
    kLog.Failed("gm_GetVectorsOnSrf");
    return;
  }
  end.hasNormal = true;
  end.surfaceNormal = normal;
  if (maxMove < 0.0 || Distance(foot, end.point) < maxMove) {
    end.point = foot;
    end.projected = true;
  }
}

/// Whether an end of the re-fitted profile has a direction: given, across the face it was projected onto, or along
/// its two chords there.
bool st_EndHasDirection(const std::vector<_fw_vec>& points, bool atStart, const double* given, const st_End& end,
                        const double* planeNormal) {
  if (given != nullptr) return true;
  Vec3 unit;
  if (end.hasNormal && end.projected) {
    if (hxVecUnt(kZero, Cross(Vec3::From(planeNormal), end.surfaceNormal), unit.data()) == 0) return true;
  }
  const std::size_t last = points.size() - 1;
  const Vec3 first = atStart ? points[1] - points[0] : points[last] - points[last - 1];
  const Vec3 second = atStart ? points[2] - points[1] : points[last - 1] - points[last - 2];
  return hxVecUnt(kZero, first, unit.data()) == 0 && hxVecUnt(kZero, second, unit.data()) == 0;
}

}  // namespace

bool MhwReverseData::Section::CreateSectionCurve(const double* tolerances, int count, const double* start,
                                                 const double* end, const double* startDirection,
                                                 const double* endDirection, bool snapStart, bool snapEnd,
                                                 double maxMove, const EdgeChain& startEdges, const EdgeChain& endEdges,
                                                 bool keepOnEdges, const ZarEdgeSet& noProjectEdges,
                                                 std::pair<int, double>& startHit, std::pair<int, double>& endHit,
                                                 _nw_curv** curve) const {
  startHit = {-1, -1.0};
  endHit = {-1, -1.0};
  if (start == nullptr || end == nullptr) return kLog.Failed("");
  st_End ends[2];
  ends[0].point = Vec3::From(start);
  ends[1].point = Vec3::From(end);

  // The plane normal, or failing that the normal of the centre and the two terminal points.
  Vec3 normal;
  if (hxVecUnt(tolerances[1], m_adPlaneNormal, normal.data()) != 0) {
    const Vec3 centre = Vec3::From(m_adCenter);
    double terminals[2][3];
    m_vzPassedPoints[0].GetTerminalPoint(terminals[0]);
    m_vzPassedPoints[1].GetTerminalPoint(terminals[1]);
    const Vec3 across = Cross(Vec3::From(terminals[0]) - centre, Vec3::From(terminals[1]) - centre);
    if (const long code = hxVecUnt(tolerances[1], across, normal.data())) {
      kLog.WarningWith(code, "");
      return false;
    }
  }

  const tbx::TbmAutoNfGeomPtr plane(st_CreateSectionPlane(tolerances, m_adCenter, normal.data()));
  if (!plane) {
    kLog.Failed("Failed to create section plane..");
  } else {
    const bool snaps[2] = {snapStart, snapEnd};
    const EdgeChain* chains[2] = {&startEdges, &endEdges};
    std::pair<int, double>* hits[2] = {&startHit, &endHit};
    for (int side = 0; side < 2; ++side) {
      if (!snaps[side] || chains[side]->empty()) continue;
      st_SnapEnd(tolerances, plane.Get(), *chains[side], maxMove, keepOnEdges, noProjectEdges, ends[side], *hits[side]);
    }
  }

  if (count < 3) return kLog.Failed("");
  const std::vector<_fw_vec> points = GetModifiedControlPoint(count, ends[0].point.data(), ends[1].point.data());
  if (points.size() != static_cast<std::size_t>(count)) return kLog.Failed("");
  if (!keepOnEdges) {
    if (!st_EndHasDirection(points, true, startDirection, ends[0], m_adPlaneNormal) ||
        !st_EndHasDirection(points, false, endDirection, ends[1], m_adPlaneNormal)) {
      return kLog.Failed("");
    }
  }

  std::vector<double> homogeneous;
  std::vector<double> parameters;
  for (int i = 0; i < count; ++i) {
    homogeneous.insert(homogeneous.end(), {points[i].x, points[i].y, points[i].z, 1.0});
    parameters.push_back(static_cast<double>(i) / (count - 1));
  }
  if (const long code = gm_InterpolatePointByCubicSpline(count, homogeneous.data(), parameters.data(), curve)) {
    kLog.FailedWith(code, "");
    return false;
  }
  return true;
}

bool MhwReverseData::Section::CreateSectionCurve(const double* tolerances, MhwReverseData& data, const double* start,
                                                 const double* end, const double* startDirection,
                                                 const double* endDirection, bool keepOnEdges, _nw_curv** curve) const {
  std::pair<int, double> startHit;
  std::pair<int, double> endHit;
  return CreateSectionCurve(tolerances, data.GetSectionControlPoint(), start, end, startDirection, endDirection, false,
                            false, -1.0, {}, {}, keepOnEdges, {}, startHit, endHit, curve);
}
