// The cubics between two points with given end directions, the outward vector of a face across one of its edges, and
// the normal of the face beside a section's side point.

#include "foundation/TbzMemory.h"
#include "kernel/Memory.h"
#include "kernel/Queries.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/ProjectCalls.h"
#include "nurbs/SurfaceCalls.h"
#include "reverse/fillet_surface/SectionSteps.h"
#include "reverse/fillet_surface/SideCacheMaps.h"
#include "vector/hx.h"
#include "vector/vm.h"

namespace mhns::fillet {

namespace {

const LogSource& kLog = kSectionSurfaceLog;

constexpr int kCubicOrder = 4;

/// An end whose direction turns back from the chord by more than 120 degrees starts no arc that a fillet could make:
/// the lower bound of 1 + cos of that angle.
constexpr double kLeastOnePlusCosine = 0.5;

/// The cubic Bezier segment from `p0` along the unit `t0` to `p1`, arriving along the unit `t1`, with legs of the given
/// lengths; over [0, 1].
/// @return 0; 5 when the curve cannot be made.
long st_MakeCubicSegment(const Vec3& p0, double startLeg, const Vec3& t0, const Vec3& p1, double endLeg, const Vec3& t1,
                         _nw_curv** curve) {
  const Vec3 points[4] = {p0, p0 + startLeg * t0, p1 - endLeg * t1, p1};
  double homogeneous[4 * kCubicOrder];
  for (int i = 0; i < kCubicOrder; ++i) {
    points[i].CopyTo(homogeneous + 4 * i);
    homogeneous[4 * i + 3] = 1.0;
  }
  const double knots[2 * kCubicOrder] = {0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0, 1.0};
  if (const long code = nwStNURB(kCubicOrder, kCubicOrder, homogeneous, knots, curve)) {
    kLog.FailedWith(code, "nwStNURB");
    return 5;
  }
  return 0;
}

/// The unit normal of the single face beside an edge at the foot of the edge's point; `found` false without one face.
long st_GetFaceNormalAtEdgePoint(const double* tolerances, _YX_EDGE* edge, double parameter, bool* found,
                                 double* normal);

}  // namespace

long st_Interpolate2PointsByCubicCurve(const double* tolerances, const double* start, const double* end,
                                       const double* startDirection, const double* endDirection, _nw_curv** curve) {
  const Vec3 p0 = Vec3::From(start), p1 = Vec3::From(end);
  const Vec3 t0 = Vec3::From(startDirection), t1 = Vec3::From(endDirection);
  const Vec3 sum = t0 + t1, chord = p1 - p0;

  // The leg length alpha / 3 for which the speed of the cubic is the same at both ends and in the middle.
  const double coefficients[4] = {0.0, 16.0 - SquaredLength(sum), 12.0 * Dot(chord, sum), -36.0 * SquaredLength(chord)};
  int rootCount = 0;
  double roots[3] = {-1.0, -1.0, -1.0};
  if (const long code = vmSolEqu3(tolerances[1], coefficients, &rootCount, roots)) {
    kLog.FailedWith(code, "vmSolEqu3");
    return 1;
  }
  if (rootCount != 2) {
    kLog.FailedWith(0, "nAns != 2");
    return 2;
  }
  double alpha = 0.0;
  if (roots[0] > tolerances[1]) {
    alpha = roots[0];
  } else if (roots[1] > tolerances[1]) {
    alpha = roots[1];
  } else {
    kLog.FailedWith(0, "no answer");
    return 3;
  }

  return st_MakeCubicSegment(p0, alpha / 3.0, t0, p1, alpha / 3.0, t1, curve);
}

long st_InterpolateArcByCubicCurve(const double* tolerances, const double* start, const double* end,
                                   const double* startDirection, const double* endDirection, _nw_curv** curve) {
  const Vec3 p0 = Vec3::From(start), p1 = Vec3::From(end);
  const Vec3 t0 = Vec3::From(startDirection), t1 = Vec3::From(endDirection);
  const Vec3 chord = p1 - p0;
  const double chordLength = Length(chord);

  // A circle that leaves one end at the angle a to the chord arrives at the other at the same angle and spans 2a; its
  // own cubic has legs of 4/3 tan(a/2) r = 2/3 |chord| / (1 + cos a). Each end takes the leg of the circle that it
  // starts, so that both legs are those of one arc wherever the ends and directions lie on one.
  double legs[2] = {0.0, 0.0};
  const Vec3 directions[2] = {t0, t1};
  for (int e = 0; e < 2; ++e) {
    const double cosine = chordLength > tolerances[0] ? Dot(directions[e], chord) / chordLength : -1.0;
    if (1.0 + cosine < kLeastOnePlusCosine)
      return st_Interpolate2PointsByCubicCurve(tolerances, start, end, startDirection, endDirection, curve);
    legs[e] = 2.0 / 3.0 * chordLength / (1.0 + cosine);
  }
  return st_MakeCubicSegment(p0, legs[0], t0, p1, legs[1], t1, curve);
}

long st_GetOutwardVectorAtEdgePntRelativeFace(const double* tolerances, _YX_EDGE* edge, double parameter,
                                              const double* point, _YX_FACE* face, const double* normal,
                                              double* outward) {
  _YX_UVC* use = nullptr;
  if (yx_GetEdgeUvcCorresponding2Face(edge, face, &use) != 0 || use == nullptr) {
    return kLog.Error("yx_GetEdgeUvcCorresponding2Face", 1);
  }
  long direction = YX_DIR_UNKNOWN;
  if (yx_getdir(use, &direction) != 0) return kLog.Error("yx_getdir", 2);

  _nw_curv* geometry = nullptr;
  if (yx_GetEdgeGeometryPtr(edge, &geometry) != 0) return kLog.Error("yx_GetEdgeGeometryPtr", 3);
  Vec3 onCurve{}, tangent{};
  if (yx_gtptvc(tolerances, 1, parameter, geometry, onCurve.data(), tangent.data()) != 0) {
    return kLog.Error("yx_gtptvc", 4);
  }
  if (direction == YX_DIR_AGAINST) tangent = -tangent;

  Vec3 unitNormal{};
  bool hasNormal = false;
  if (normal) {
    if (const long code = hxVecUnt(tolerances[1], normal, unitNormal.data())) {
      kLog.WarningWith(code, "hxVecUnt");
    } else {
      hasNormal = true;
    }
  }
  if (!hasNormal) {
    _nf_surf* surface = nullptr;
    if (yx_GetFaceSurfGeometryPtr(face, &surface) != 0) return kLog.Error("yx_GetFaceSurfGeometryPtr", 5);
    Vec3 foot{};
    double uv[2] = {0.0, 0.0}, distance = 0.0;
    if (yx_stptos(surface, point, foot.data(), &uv[0], &uv[1], &distance) != 0) return kLog.Error("yx_stptos", 6);
    Vec3 surfaceNormal{};
    if (gm_GetVectorsOnSrf(tolerances, surface, uv, nullptr, nullptr, nullptr, surfaceNormal.data()) != 0) {
      return kLog.Error("gm_GetVectorsOnSrf", 7);
    }
    if (hxVecUnt(tolerances[1], surfaceNormal.data(), unitNormal.data()) != 0) return kLog.Error("hxVecUnt", 8);
  }

  const Vec3 across = Cross(tangent, unitNormal);
  if (hxVecUnt(tolerances[1], across.data(), outward) != 0) return kLog.Error("hxVecUnt", 9);
  return 0;
}

long st_GetSingleFaceSurface(_YX_EDGE* edge, bool* found, _nf_surf** surface) {
  *found = false;
  KernelArray<_YX_FACE*> faces;
  if (yx_GetEdgeAllFace(edge, faces.countOut(), faces.out()) != 0) return kLog.Error("yx_GetEdgeAllFace", 1);
  if (faces.size() != 1) return 0;
  if (yx_GetFaceSurfGeometryPtr(faces[0], surface) != 0) return kLog.Error("yx_GetFaceSurfGeometryPtr", 1);
  *found = true;
  return 0;
}

long st_GetSurfaceNormalAtSectionTerminal(const double* tolerances, const ZarEdgeSequence& side0,
                                          const ZarEdgeSequence& side1, const std::vector<bool>& borderFlags0,
                                          const std::vector<bool>& borderFlags1, const SectionInfo& section, long side,
                                          bool* found, double* normal) {
  *found = true;
  const SectionInfo::SidePoint& sidePoint = section.m_azSidePoint[side];
  const ZarEdgeSequence& edges = side == 0 ? side0 : side1;
  const std::vector<bool>& borderFlags = side == 0 ? borderFlags0 : borderFlags1;
  const long edgeId = sidePoint.m_iEdgeId;
  const bool isBorder = edgeId >= 0 && static_cast<std::size_t>(edgeId) < borderFlags.size() && borderFlags[edgeId];
  if (edgeId < 0 || edgeId >= edges.CountEdge() || isBorder) {
    *found = false;
    return 0;
  }

  _YX_EDGE* edge = edges.GetDirectedEdge(edgeId).GetEdge();
  ScopedSideCache::Maps* maps = ScopedSideCache::Active();
  const std::pair<const _YX_EDGE*, double> key{edge, sidePoint.m_dParam};
  if (maps) {
    if (const auto known = maps->sidePointNormals.find(key); known != maps->sidePointNormals.end()) {
      *found = known->second.found;
      if (*found) known->second.normal.CopyTo(normal);
      return 0;
    }
  }
  const long code = st_GetFaceNormalAtEdgePoint(tolerances, edge, sidePoint.m_dParam, found, normal);
  if (code == 0 && maps)
    maps->sidePointNormals.emplace(key, SidePointNormal{*found, *found ? Vec3::From(normal) : Vec3{}});
  return code;
}

namespace {

long st_GetFaceNormalAtEdgePoint(const double* tolerances, _YX_EDGE* edge, double parameter, bool* found,
                                 double* normal) {
  _nf_surf* surface = nullptr;
  if (const long code = st_GetSingleFaceSurface(edge, found, &surface); code != 0 || !*found) return code;
  _nw_curv* geometry = nullptr;
  if (yx_GetEdgeGeometryPtr(edge, &geometry) != 0) return kLog.Error("yx_GetEdgeGeometryPtr", 1);
  Vec3 onCurve{};
  if (yx_gtptvc(tolerances, 0, parameter, geometry, onCurve.data()) != 0) return kLog.Error("yx_gtptvc", 3);
  Vec3 foot{};
  double uv[2] = {0.0, 0.0}, distance = 0.0;
  int status = 0;
  if (nfSfPrp0(surface, onCurve.data(), foot.data(), &uv[0], &uv[1], &distance, &status) > 0) {
    return kLog.Error("nfSfPrp0", 4);
  }
  Vec3 surfaceNormal{};
  if (gm_GetVectorsOnSrf(tolerances, surface, uv, nullptr, nullptr, nullptr, surfaceNormal.data()) != 0) {
    return kLog.Error("gm_GetVectorsOnSrf", 5);
  }
  hxVecNrm(tolerances[1], surfaceNormal.data(), normal);
  return 0;
}

}  // namespace

}  // namespace mhns::fillet
