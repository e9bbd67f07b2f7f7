// Where a trace section lies on the two sides of its fillet: the cut of its plane with each side's edges and
// extensions, and arc lengths along a side.

#include <algorithm>
#include <cmath>
#include <limits>

#include "kernel/Memory.h"
#include "kernel/PlainGeometry.h"
#include "kernel/Queries.h"
#include "nurbs/AnalyticCalls.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/ProjectCalls.h"
#include "reverse/fillet_surface/SectionSteps.h"
#include "reverse/fillet_surface/SideCacheMaps.h"
#include "vector/hx.h"

namespace mhns::fillet {

namespace {

const LogSource& kLog = kSectionSurfaceLog;

/// The length of a whole edge's curve, from the cache when one is open.
long st_GetEdgeLength(const _YX_EDGE* edge, double* length) {
  ScopedSideCache::Maps* maps = ScopedSideCache::Active();
  if (maps) {
    if (const auto known = maps->edgeLengths.find(edge); known != maps->edgeLengths.end()) {
      *length = known->second;
      return 0;
    }
  }
  _YX_CURVE* curve = nullptr;
  if (yx_GetEdgeCurve(edge, &curve) != 0) return kLog.Error("yx_GetEdgeCurve", 1);
  if (yx_clcvln(curve, length) != 0) return kLog.Error("yx_clcvln", 2);
  if (maps) maps->edgeLengths.emplace(edge, *length);
  return 0;
}

/// Whether the control points of the curve all lie farther than `gap` on one side of the plane, so that neither the
/// curve nor its ends can meet it.
bool st_LiesClearOfPlane(const _nw_curv& curve, const Vec3& origin, const Vec3& unitNormal, double gap) {
  double lowest = std::numeric_limits<double>::infinity(), highest = -lowest;
  for (const nurbs::Weighted& point : curve.controlPoints()) {
    const double height = Dot(point.point() - origin, unitNormal);
    lowest = std::min(lowest, height);
    highest = std::max(highest, height);
  }
  return lowest > gap || highest < -gap;
}

}  // namespace

long st_CreatePlane(const double* tolerances, const double* point, const double* normal, _nf_geom** plane) {
  if (!plane) return 1;
  Vec3 unitNormal{};
  if (hxVecUnt(tolerances[1], normal, unitNormal.data()) != 0) return 11;
  for (int axis = 0; axis < 3; ++axis) {
    Vec3 direction{};
    direction[axis] = 1.0;
    Vec3 u{};
    if (hxVecUnt(tolerances[1], Cross(direction, unitNormal).data(), u.data()) != 0) continue;
    const Vec3 w = Cross(unitNormal, u);
    return yc_CreatePlane(point, u.data(), w.data(), unitNormal.data(), 0.0, 1.0, 0.0, 1.0, plane);
  }
  return 12;
}

long st_CalcIntCurveAndPlane(const double* tolerances, const _nw_curv* curve, const double* planePoint,
                             const double* planeNormal, double* parameter, double* point) {
  tbx::TbmAutoNfGeomPtr plane;
  if (st_CreatePlane(tolerances, planePoint, planeNormal, plane.Out()) != 0) return 11;
  double first = 0.0, last = 0.0;
  if (yc_GetNbcStartParam(curve, &first) != 0) return 21;
  if (yc_GetNbcEndParam(curve, &last) != 0) return 22;
  KernelArray<_it_point> crossings;
  if (itPlnCrv(tolerances, plane.Get(), curve, crossings.countOut(), crossings.out()) != 0) return 23;
  if (crossings.empty()) return -1;

  const Vec3 origin = Vec3::From(planePoint);
  const _it_point* nearest = nullptr;
  double nearestDistance = std::numeric_limits<double>::infinity();
  for (const _it_point& crossing : crossings) {
    const double distance = Distance(crossing.point, origin);
    if (distance < nearestDistance) {
      nearestDistance = distance;
      nearest = &crossing;
    }
  }
  if (parameter) *parameter = nearest->t;
  if (point) nearest->point.CopyTo(point);
  return 0;
}

long st_CalcIntersectionBetweenEdgesAndPlane(const double* tolerances, double dTol, const ZarEdgeSequence& side,
                                             const std::vector<_nw_curv*>& extensions, const double* planePoint,
                                             const double* planeNormal, const double* reference, bool* found,
                                             long* edgeId, double* parameter, double* point) {
  *found = false;
  double bestDistance = std::numeric_limits<double>::infinity();
  long bestEdge = 0;
  double bestParameter = 0.0;
  Vec3 bestPoint{};
  const auto consider = [&](long candidateEdge, double candidateParameter, const Vec3& candidatePoint) {
    *found = true;
    const double distance = reference ? Distance(candidatePoint, Vec3::From(reference)) : 0.0;
    if (distance < bestDistance) {
      bestDistance = distance;
      bestEdge = candidateEdge;
      bestParameter = candidateParameter;
      bestPoint = candidatePoint;
    }
  };

  // An edge whose control points all stay clear of the plane by more than `dTol` offers no candidate, neither at an
  // end nor by a crossing, so it is passed over before anything is computed on it.
  Vec3 unitNormal{};
  const bool canReject = hxVecUnt(tolerances[1], planeNormal, unitNormal.data()) == 0;
  const Vec3 origin = Vec3::From(planePoint);

  for (long i = 0; i < side.CountEdge(); ++i) {
    _nw_curv* curve = nullptr;
    if (const long code = yx_GetEdgeGeometryPtr(side.GetDirectedEdge(i).GetEdge(), &curve)) {
      kLog.FailedWith(code, "yx_GetEdgeGeometryPtr");
      return 1;
    }
    if (canReject && st_LiesClearOfPlane(*curve, origin, unitNormal, dTol)) continue;
    Vec3 ends[2];
    if (const long code = gm_GetNbcTerminals(tolerances, curve, 0, ends[0].data(), ends[1].data())) {
      kLog.FailedWith(code, "gm_GetNbcTerminals");
      return 2;
    }
    for (int end = 0; end < 2; ++end) {
      Vec3 foot{};
      double distance = 0.0;
      if (yx_PntProjPln(ends[end].data(), planePoint, planeNormal, foot.data(), &distance) != 0) continue;
      if (std::abs(distance) < dTol) consider(i, end == 0 ? 0.0 : 1.0, foot);
    }
    double crossingParameter = 0.0;
    Vec3 crossing{};
    const long code =
        st_CalcIntCurveAndPlane(tolerances, curve, planePoint, planeNormal, &crossingParameter, crossing.data());
    if (code == 0) {
      consider(i, crossingParameter, crossing);
    } else if (code > 0) {
      kLog.FailedWith(code, "st_CalcIntCurveAndPlane");
    }
  }

  for (std::size_t k = 0; k < extensions.size(); ++k) {
    if (!extensions[k]) continue;
    double crossingParameter = 0.0;
    Vec3 crossing{};
    if (st_CalcIntCurveAndPlane(tolerances, extensions[k], planePoint, planeNormal, &crossingParameter,
                                crossing.data()) == 0) {
      consider(-(static_cast<long>(k) + 1), crossingParameter, crossing);
    }
  }

  if (*found) {
    *edgeId = bestEdge;
    *parameter = bestParameter;
    bestPoint.CopyTo(point);
  }
  return 0;
}

long st_GetLengthFromStart(const double* tolerances, const ZarEdgeSequence& side,
                           const std::vector<_nw_curv*>& extensions, long edgeId, double parameter, double* length) {
  if (edgeId < 0) {
    const long extension = -1 - edgeId;
    if (extension > static_cast<long>(extensions.size()) - 1) {
      kLog.Failed("iExtCrv > nExtCrv-1");
      return 10;
    }
  }
  if (edgeId == -1) {
    double beyond = 0.0;
    if (const long code = nwLenNbs(tolerances, parameter, 1.0, extensions[0], &beyond)) {
      kLog.FailedWith(code, "nwLenNbs");
      return 11;
    }
    *length = -beyond;
    return 0;
  }

  double total = 0.0;
  if (edgeId == -2) {
    if (const long code = nwLenNbs(tolerances, 0.0, parameter, extensions[1], &total)) {
      kLog.FailedWith(code, "nwLenNbs");
      return 12;
    }
  }
  const long wholeEdges = edgeId == -2 ? side.CountEdge() : edgeId;
  for (long i = 0; i < wholeEdges; ++i) {
    double edgeLength = 0.0;
    if (const long code = st_GetEdgeLength(side.GetDirectedEdge(i).GetEdge(), &edgeLength)) return code;
    total += edgeLength;
  }
  if (edgeId >= 0) {
    const ZarEdgeDir directed = side.GetDirectedEdge(edgeId);
    _nw_curv* curve = nullptr;
    if (yx_GetEdgeGeometryPtr(directed.GetEdge(), &curve) != 0) return kLog.Error("yx_GetEdgeGeometryPtr", 3);
    const bool forward = directed.m_dir == YX_DIR_FORWARD;
    const double from = forward ? 0.0 : parameter, to = forward ? parameter : 1.0;
    if (from + tolerances[1] < to) {
      double part = 0.0;
      if (const long code = nwLenNbs(tolerances, from, to, curve, &part)) {
        kLog.FailedWith(code, "nwLenNbs");
        return 4;
      }
      total += part;
    }
  }
  *length = total;
  return 0;
}

long st_GetLengthFromEnd(const double* tolerances, const ZarEdgeSequence& side, long edgeId, double parameter,
                         double* length) {
  ZarEdgeSequence reversed = side;
  reversed.Reverse();
  return st_GetLengthFromStart(tolerances, reversed, {}, reversed.CountEdge() - 1 - edgeId, parameter, length);
}

long st_GetSectionInfo(const double* tolerances, double dTol, const MhwReverseData::Section& section,
                       const ZarEdgeSequence& side0, const ZarEdgeSequence& side1, SectionInfo* info) {
  Vec3 planeNormal{}, centre{}, ends[2];
  section.GetPlaneNormal(planeNormal.data());
  section.GetCenter(centre.data());
  for (int s = 0; s < 2; ++s) section.GetPassedPoints(s).GetTerminalPoint(ends[s].data());

  Vec3 unitNormal{};
  if (hxVecUnt(tolerances[1], planeNormal.data(), unitNormal.data()) != 0) {
    const Vec3 spanned = Cross(ends[0] - centre, ends[1] - centre);
    if (const long code = hxVecUnt(tolerances[1], spanned.data(), unitNormal.data())) {
      kLog.FailedWith(code, "hxVecUnt");
      return 1;
    }
    // The stored normal has no direction, so the plane is cut with the one that the two ends span.
    planeNormal = unitNormal;
  }

  // How far from its end a side point of the section may lie: as far as the section reaches across the round, by
  // its width or by its radius where that is the larger.
  const double reach = std::max(Distance(ends[0], ends[1]), section.GetRadius());
  for (int s = 0; s < 2; ++s) {
    const ZarEdgeSequence& side = s == 0 ? side0 : side1;
    bool found = false;
    SectionInfo::SidePoint& sidePoint = info->m_azSidePoint[s];
    if (const long code = st_CalcIntersectionBetweenEdgesAndPlane(
            tolerances, dTol, side, {}, centre.data(), planeNormal.data(), ends[s].data(), &found, &sidePoint.m_iEdgeId,
            &sidePoint.m_dParam, sidePoint.m_adPoint)) {
      kLog.FailedWith(code, "st_CalcIntersectionBetweenEdgesAndPlane");
      return 2;
    }
    // Where the plane just misses the side beside the section's end, the nearest cut may lie on another stretch of
    // a side that runs round the part: on a scanned rim, a section 13 mm wide was placed 408 mm wide, across the
    // part, and the skin through it strayed 40 mm off the sides. Such a cut is none of this section's.
    if (found && Distance(Vec3::From(sidePoint.m_adPoint), ends[s]) > reach) found = false;
    if (!found) {
      kLog.Warning("No intersection point found for section");
      return -1;
    }
    if (const long code = st_GetLengthFromStart(tolerances, side, {}, sidePoint.m_iEdgeId, sidePoint.m_dParam,
                                                &sidePoint.m_dLength)) {
      kLog.FailedWith(code, "st_GetLengthFromStart");
      return 4;
    }
    sidePoint.m_bHasNormal = false;
  }

  centre.CopyTo(info->m_adCenter);
  unitNormal.CopyTo(info->m_adPlaneNormal);
  info->m_dAngle = section.GetAngle();
  info->m_dRadius = section.GetRadius();
  return 0;
}

}  // namespace mhns::fillet
