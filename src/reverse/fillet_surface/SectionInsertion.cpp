// Where a fillet surface leaves its sides or meets the faces beside them at an angle, and the sections inserted there.

#include <algorithm>
#include <cmath>
#include <string>

#include "kernel/Memory.h"
#include "kernel/Queries.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/ProjectCalls.h"
#include "nurbs/SurfaceCalls.h"
#include "reverse/fillet_surface/SectionSteps.h"
#include "vector/Angle.h"
#include "vector/hx.h"

namespace mhns::fillet {

namespace {

const LogSource& kLog = kSectionSurfaceLog;

std::vector<_nw_curv*> st_SideExtensions(_nw_curv* const* extensions, long side) {
  return {extensions[side], extensions[2 + side]};
}

/// The single face beside an edge, or null when it has none or several.
/// @return 0; the kernel's code when the faces cannot be read.
long st_GetOnlyFace(_YX_EDGE* edge, _YX_FACE** face) {
  KernelArray<_YX_FACE*> faces;
  *face = nullptr;
  if (const long code = yx_GetEdgeAllFace(edge, faces.countOut(), faces.out())) return code;
  if (faces.size() == 1) *face = faces[0];
  return 0;
}

/// The side point halfway in arc length between two points of one side, `first` not after `second`.
/// @return 0; 1 for points out of order, an unreadable edge or a middle outside the last edge; 11, 12 when a curve
///         cannot be evaluated or measured.
long st_CalcMidEdgePntBetweenTwo(const double* tolerances, const ZarEdgeSequence& side,
                                 const SectionInfo::SidePoint& first, const SectionInfo::SidePoint& second,
                                 SectionInfo::SidePoint* middle) {
  if (second.m_iEdgeId < first.m_iEdgeId) {
    kLog.Failed(("invalid input " + std::to_string(first.m_iEdgeId) + ", " + std::to_string(second.m_iEdgeId)).c_str());
    return 1;
  }
  const auto curveOf = [&](long edge, _nw_curv** curve) {
    return yx_GetEdgeGeometryPtr(side.GetDirectedEdge(edge).GetEdge(), curve);
  };
  const auto isForward = [&](long edge) { return side.GetDirectedEdge(edge).m_dir == YX_DIR_FORWARD; };

  // Both ends walk towards each other, the one that has come less far moving on, until they share an edge.
  long front = first.m_iEdgeId, back = second.m_iEdgeId;
  double frontParameter = first.m_dParam, backParameter = second.m_dParam;
  double frontDistance = 0.0, backDistance = 0.0;
  while (front != back) {
    _nw_curv* frontCurve = nullptr;
    _nw_curv* backCurve = nullptr;
    if (curveOf(front, &frontCurve) != 0 || curveOf(back, &backCurve) != 0) {
      return kLog.Error("yx_GetEdgeGeometryPtr", 1);
    }
    double frontRest = 0.0, backRest = 0.0;
    const bool frontForward = isForward(front), backForward = isForward(back);
    if (nwLenNbs(tolerances, frontForward ? frontParameter : 0.0, frontForward ? 1.0 : frontParameter, frontCurve,
                 &frontRest) != 0 ||
        nwLenNbs(tolerances, backForward ? 0.0 : backParameter, backForward ? backParameter : 1.0, backCurve,
                 &backRest) != 0) {
      return kLog.Error("nwLenNbs", 12);
    }
    const double reachedFront = frontDistance + frontRest, reachedBack = backDistance + backRest;
    if (reachedBack < reachedFront) {
      --back;
      backParameter = isForward(back) ? 1.0 : 0.0;
      backDistance = reachedBack;
    } else {
      ++front;
      frontParameter = isForward(front) ? 0.0 : 1.0;
      frontDistance = reachedFront;
    }
  }

  _nw_curv* curve = nullptr;
  if (curveOf(front, &curve) != 0) return kLog.Error("yx_GetEdgeGeometryPtr", 1);
  double common = 0.0;
  if (nwLenNbs(tolerances, std::min(frontParameter, backParameter), std::max(frontParameter, backParameter), curve,
               &common) != 0) {
    return kLog.Error("nwLenNbs", 12);
  }
  const double total = second.m_dLength - first.m_dLength;
  if (total < 0) {
    kLog.Failed(("next = " + std::to_string(second.m_dLength) + ", prev = " + std::to_string(first.m_dLength)).c_str());
  }
  const double share = (0.5 * total - frontDistance) / common;
  if (!(share >= 0.0 && share <= 1.0)) return kLog.Error("invalid parameter", 1);

  middle->m_iEdgeId = front;
  middle->m_dParam = (1.0 - share) * frontParameter + share * backParameter;
  if (yx_gtptvc(tolerances, 0, middle->m_dParam, curve, middle->m_adPoint) != 0) return kLog.Error("yx_gtptvc", 11);
  middle->m_dLength = first.m_dLength + frontDistance + share * common;
  middle->m_bHasNormal = false;
  return 0;
}

/// The point on the other side of a section blended between two by `share`, whose point on side `side` is given:
/// where the blended plane through that point cuts the other side.
long st_CalcOppositeSidePnt(const double* tolerances, double dTol, const ZarEdgeSequence& side0,
                            const ZarEdgeSequence& side1, _nw_curv* const* extensions, long side,
                            const SectionInfo& before, const SectionInfo& after, double share,
                            const SectionInfo::SidePoint& given, SectionInfo::SidePoint* opposite) {
  const long other = 1 - side;
  const Vec3 normal = (1.0 - share) * Vec3::From(before.m_adPlaneNormal) + share * Vec3::From(after.m_adPlaneNormal);
  const Vec3 reference = (1.0 - share) * Vec3::From(before.m_azSidePoint[other].m_adPoint) +
                         share * Vec3::From(after.m_azSidePoint[other].m_adPoint);
  const ZarEdgeSequence& edges = other == 0 ? side0 : side1;
  const std::vector<_nw_curv*> otherExtensions = st_SideExtensions(extensions, other);
  bool found = false;
  if (const long code = st_CalcIntersectionBetweenEdgesAndPlane(
          tolerances, dTol, edges, otherExtensions, given.m_adPoint, normal.data(), reference.data(), &found,
          &opposite->m_iEdgeId, &opposite->m_dParam, opposite->m_adPoint)) {
    kLog.FailedWith(code, "st_CalcIntersectionBetweenEdgesAndPlane");
    return 2;
  }
  if (!found) {
    kLog.Warning("No intersection point found for section");
    return 3;
  }
  if (const long code = st_GetLengthFromStart(tolerances, edges, otherExtensions, opposite->m_iEdgeId,
                                              opposite->m_dParam, &opposite->m_dLength)) {
    kLog.FailedWith(code, "st_GetLengthFromStart");
    return 4;
  }
  opposite->m_bHasNormal = false;
  return 0;
}

/// Inserts a section halfway between sections `index` and `index` + 1, unless they lie within twice `dTol` of each
/// other along side `side`. Both sides pair their points by arc length, which also holds on an edge that runs against
/// the side.
long st_InsertMidSectionBetweenTwo(const double* tolerances, double dTol, const ZarEdgeSequence& side0,
                                   const ZarEdgeSequence& side1, _nw_curv* const* extensions, long side,
                                   const SectionInfo& before, const SectionInfo& after, long index,
                                   SectionInfoQueue* sections) {
  if (std::abs(after.m_azSidePoint[side].m_dLength - before.m_azSidePoint[side].m_dLength) < 2.0 * dTol) return 0;

  SectionInfo middle;
  const auto midpoint = [&](long s, SectionInfo::SidePoint* point) {
    const SectionInfo::SidePoint& a = before.m_azSidePoint[s];
    const SectionInfo::SidePoint& b = after.m_azSidePoint[s];
    const bool swapped = b.m_dLength < a.m_dLength;
    return st_CalcMidEdgePntBetweenTwo(tolerances, s == 0 ? side0 : side1, swapped ? b : a, swapped ? a : b, point);
  };
  if (midpoint(side, &middle.m_azSidePoint[side]) != 0) return kLog.Error("st_CalcMidEdgePntBetweenTwo", 1);

  const long other = 1 - side;
  if (before.m_azSidePoint[other].m_iEdgeId < 0 || after.m_azSidePoint[other].m_iEdgeId < 0) {
    if (st_CalcOppositeSidePnt(tolerances, dTol, side0, side1, extensions, side, before, after, 0.5,
                               middle.m_azSidePoint[side], &middle.m_azSidePoint[other]) != 0) {
      return kLog.Error("st_CalcOppositeSidePnt", 2);
    }
  } else if (midpoint(other, &middle.m_azSidePoint[other]) != 0) {
    return kLog.Error("st_CalcMidEdgePntBetweenTwo", 1);
  }

  Midpoint(Vec3::From(before.m_adPlaneNormal), Vec3::From(after.m_adPlaneNormal)).CopyTo(middle.m_adPlaneNormal);
  Midpoint(Vec3::From(before.m_adCenter), Vec3::From(after.m_adCenter)).CopyTo(middle.m_adCenter);
  middle.m_dLengthRatio = 0.5 * (before.m_dLengthRatio + after.m_dLengthRatio);
  middle.m_dAngle = 0.0;
  middle.m_dRadius = 0.0;
  middle.m_bUse = true;
  sections->insert(sections->begin() + index + 1, middle);
  return 0;
}

}  // namespace

long st_CheckRCurveSideSurfaceMaxGap(const double* tolerances, double gapTolerance, const ZarEdgeSequence& side0,
                                     const ZarEdgeSequence& side1, bool* hasGap) {
  *hasGap = false;
  for (const ZarEdgeSequence* side : {&side0, &side1}) {
    for (const ZarEdgeDir& directed : *side) {
      _YX_EDGE* edge = directed.GetEdge();
      _YX_FACE* face = nullptr;
      if (const long code = st_GetOnlyFace(edge, &face)) {
        kLog.FailedWith(code, "yx_GetEdgeAllFace");
        return 1;
      }
      if (!face) continue;
      _nw_curv* curve = nullptr;
      if (const long code = yx_GetEdgeGeometryPtr(edge, &curve)) {
        kLog.FailedWith(code, "yx_GetEdgeGeometryPtr");
        return 4;
      }
      yc_PrepareNbcPolynomial(curve);
      _nf_surf* surface = nullptr;
      if (const long code = yx_GetFaceSurfGeometryPtr(face, &surface)) {
        kLog.FailedWith(code, "yx_GetFaceSurfGeometryPtr");
        return 2;
      }
      int exceeds = 0;
      double gap = 0.0, at = 0.0;
      if (const long code = gm_CheckCurveSurfMaxGap2(tolerances, gapTolerance, curve, surface, &exceeds, &gap, &at)) {
        kLog.FailedWith(code, "gm_CheckCurveSurfMaxGap2");
        return 5;
      }
      if (gap > gapTolerance) {
        *hasGap = true;
        return 0;
      }
    }
  }
  return 0;
}

long st_GetSurfaceNormalAtNearestPnt(const double* tolerances, const _nf_surf* surface, const double* point,
                                     const double* start, double* uv, double* normal) {
  Vec3 foot{};
  double distance = 0.0;
  int status = 0;
  if (!start) {
    if (nfSfPrp0(surface, point, foot.data(), &uv[0], &uv[1], &distance, &status) > 0) return kLog.Error("nfSfPrp0", 1);
  } else if (nfSfPrp1(surface, point, start[0], start[1], foot.data(), &uv[0], &uv[1], &distance, &status) > 0) {
    return kLog.Error("nfSfPrp1", 2);
  }
  if (gm_GetVectorsOnSrf(tolerances, surface, uv, nullptr, nullptr, nullptr, normal) != 0) {
    return kLog.Error("gm_GetVectorsOnSrf", 3);
  }
  return 0;
}

long st_CheckG1ContinuityAlongFilletSides(const double* tolerances, const ZarEdgeSequence& side0,
                                          const ZarEdgeSequence& side1, const std::vector<bool>& borderFlags0,
                                          const std::vector<bool>& borderFlags1, const _nf_surf* fillet,
                                          NotG1Samples* samples) {
  const double g1Angle = st_G1AngleDegrees();
  for (long side = 0; side < 2; ++side) {
    const ZarEdgeSequence& edges = side == 0 ? side0 : side1;
    const std::vector<bool>& borderFlags = side == 0 ? borderFlags0 : borderFlags1;
    for (long i = 0; i < edges.CountEdge(); ++i) {
      if (static_cast<std::size_t>(i) < borderFlags.size() && borderFlags[i]) continue;
      _YX_EDGE* edge = edges.GetDirectedEdge(i).GetEdge();
      _YX_FACE* face = nullptr;
      if (const long code = st_GetOnlyFace(edge, &face)) {
        kLog.FailedWith(code, "yx_GetEdgeAllFace");
        return 1;
      }
      if (!face) continue;
      _nf_surf* neighbour = nullptr;
      if (const long code = yx_GetFaceSurfGeometryPtr(face, &neighbour)) {
        kLog.FailedWith(code, "yx_GetFaceSurfGeometryPtr");
        return 2;
      }
      _nw_curv* curve = nullptr;
      if (const long code = yx_GetEdgeGeometryPtr(edge, &curve)) {
        kLog.FailedWith(code, "yx_GetEdgeGeometryPtr");
        return 4;
      }
      yc_PrepareNbcPolynomial(curve);
      KernelArray<double> parameters;
      if (const long code = gm_CreateSamplingPointsForG1Continuity(tolerances, curve, fillet, neighbour,
                                                                   parameters.countOut(), parameters.out())) {
        kLog.FailedWith(code, "gm_CreateSamplingPointsForG1Continuity");
        return 5;
      }

      double neighbourUv[2] = {0.0, 0.0}, filletUv[2] = {0.0, 0.0};
      bool seeded = false;
      for (const double t : parameters) {
        Vec3 point{};
        if (const long code = nwGtPtVc(tolerances, 0, t, curve, point.data())) {
          kLog.FailedWith(code, "nwGtPtVc");
          return 6;
        }
        Vec3 neighbourNormal{}, filletNormal{};
        if (const long code =
                st_GetNeighbourNormalAtSample(tolerances, edge, neighbour, t, point.data(),
                                              seeded ? neighbourUv : nullptr, neighbourUv, neighbourNormal.data())) {
          kLog.FailedWith(code, "st_GetSurfaceNormalAtNearestPnt");
          return 7;
        }
        if (const long code = st_GetSurfaceNormalAtNearestPnt(
                tolerances, fillet, point.data(), seeded ? filletUv : nullptr, filletUv, filletNormal.data())) {
          kLog.FailedWith(code, "st_GetSurfaceNormalAtNearestPnt");
          return 8;
        }
        seeded = true;
        hxVecNrm(tolerances[1], neighbourNormal.data(), neighbourNormal.data());
        hxVecNrm(tolerances[1], filletNormal.data(), filletNormal.data());
        // A surface has no sense of its own beside its neighbour, so the lines of the normals are compared: a
        // fillet skinned the other way round meets a face just as tangentially.
        const double angle = ToDegrees(hxVecAng(tolerances[1], neighbourNormal.data(), filletNormal.data()));
        if (std::min(angle, 180.0 - angle) > g1Angle) {
          samples->curves.push_back(curve);
          samples->sides.push_back(side);
          samples->edges.push_back(i);
          samples->parameters.push_back(t);
          samples->points.push_back(point);
        }
      }
    }
  }
  return 0;
}

long st_InsertSectionInfo(const double* tolerances, double dTol, const ZarEdgeSequence& side0,
                          const ZarEdgeSequence& side1, _nw_curv* const* extensions, const _nw_curv* curve, long side,
                          long edgeIndex, double parameter, SectionInfoQueue* sections) {
  const ZarEdgeSequence& edges = side == 0 ? side0 : side1;
  double length = 0.0;
  if (const long code = st_GetLengthFromStart(tolerances, edges, {}, edgeIndex, parameter, &length)) {
    kLog.FailedWith(code, "st_GetLengthFromStart");
    return 6;
  }

  // The two sections about the point: the first beyond it and the one before, or the last two.
  const long count = static_cast<long>(sections->size());
  long before = count - 2;
  for (long k = 1; k < count; ++k) {
    if ((*sections)[k].m_azSidePoint[side].m_dLength > length) {
      before = k - 1;
      break;
    }
  }
  const SectionInfo a = (*sections)[before], b = (*sections)[before + 1];
  const double lengthA = a.m_azSidePoint[side].m_dLength, lengthB = b.m_azSidePoint[side].m_dLength;

  SectionInfo::SidePoint onSide;
  onSide.m_dLength = length;
  onSide.m_iEdgeId = edgeIndex;
  onSide.m_dParam = parameter;
  if (const long code = yx_gtptvc(tolerances, 0, parameter, curve, onSide.m_adPoint)) {
    kLog.FailedWith(code, "yx_gtptvc");
    return 11;
  }

  const bool nearA = std::abs(lengthA - length) < dTol, nearB = std::abs(lengthB - length) < dTol;
  const bool usedNearA = nearA && a.m_bUse, usedNearB = !usedNearA && nearB && b.m_bUse;
  if (nearA && !usedNearA && !usedNearB) {
    (*sections)[before].m_bUse = true;
    return 0;
  }
  if (nearB && !usedNearA && !usedNearB) {
    (*sections)[before + 1].m_bUse = true;
    return 0;
  }

  if (!usedNearA && !usedNearB) {
    // A new section through the point, blended from the two about it.
    const double share = (length - lengthA) / (lengthB - lengthA);
    if (!std::isfinite(share)) return kLog.Error("st_CalcOppositeSidePnt", 2);
    SectionInfo added;
    added.m_azSidePoint[side] = onSide;
    if (const long code = st_CalcOppositeSidePnt(tolerances, dTol, side0, side1, extensions, side, a, b, share, onSide,
                                                 &added.m_azSidePoint[1 - side])) {
      kLog.FailedWith(code, "st_CalcOppositeSidePnt");
      return 2;
    }
    const Vec3 normal = (1.0 - share) * Vec3::From(a.m_adPlaneNormal) + share * Vec3::From(b.m_adPlaneNormal);
    if (const long code = hxVecUnt(tolerances[1], normal.data(), added.m_adPlaneNormal)) {
      kLog.FailedWith(code, "hxVecUnt");
      return 3;
    }
    Lerp(Vec3::From(a.m_adCenter), Vec3::From(b.m_adCenter), share).CopyTo(added.m_adCenter);
    added.m_dLengthRatio = (1.0 - share) * a.m_dLengthRatio + share * b.m_dLengthRatio;
    added.m_dAngle = 0.0;
    added.m_dRadius = 0.0;
    added.m_bUse = true;
    sections->insert(sections->begin() + before + 1, added);
    return 0;
  }

  // The point lies at a section that is already used: the sections about that one are densified instead.
  const auto onEdges = [&](long first) {
    return (*sections)[first].m_azSidePoint[side].m_iEdgeId >= 0 &&
           (*sections)[first + 1].m_azSidePoint[side].m_iEdgeId >= 0;
  };
  const auto insertAfter = [&](long first) {
    const SectionInfo lower = (*sections)[first], upper = (*sections)[first + 1];
    return st_InsertMidSectionBetweenTwo(tolerances, dTol, side0, side1, extensions, side, lower, upper, first,
                                         sections);
  };
  bool grew = false;
  if (onEdges(before)) {
    const std::size_t sizeBefore = sections->size();
    if (const long code = insertAfter(before)) {
      kLog.FailedWith(code, "st_InsertMidSectionBetweenTwo");
      return 2;
    }
    grew = sections->size() > sizeBefore;
  }
  long next = 0;
  if (usedNearA) {
    if (before < 1) return 0;
    next = before - 1;
  } else {
    if (before >= count - 2) return 0;
    next = grew ? before + 2 : before + 1;
  }
  if (onEdges(next)) {
    if (const long code = insertAfter(next)) {
      kLog.FailedWith(code, "st_InsertMidSectionBetweenTwo");
      return 2;
    }
  }
  return 0;
}

}  // namespace mhns::fillet
