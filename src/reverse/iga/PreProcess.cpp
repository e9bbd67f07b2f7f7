// The model cleaned before its four-sided faces are looked for: edges that continue each other smoothly joined into
// one, every edge curve approximated afresh, and every face on a surface of its own.

#include <cmath>
#include <cstdio>
#include <string>

#include "kernel/Bodies.h"
#include "kernel/Construction.h"
#include "kernel/EdgeUses.h"
#include "kernel/Editing.h"
#include "kernel/ErrorStack.h"
#include "kernel/Memory.h"
#include "kernel/Queries.h"
#include "kernel/Tolerance.h"
#include "kernel/UvCurves.h"
#include "mh_util/MhReport.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/FitCalls.h"
#include "nurbs/Holders.h"
#include "reverse/IgaReplace4SidedFaceSurface.h"
#include "reverse/ZarGeomUtil.h"

namespace {

constexpr mhns::LogSource kLog("reverse/IgaReplace4SidedFaceSurface");
constexpr const char* kFile = "reverse/IgaReplace4SidedFaceSurface";

/// The largest turn, in degrees, at which two edges still continue each other.
constexpr double kJoinDegrees = 15.0;
/// The least gap that joining two curves is allowed.
constexpr double kMinJoinGap = 1e-5;
/// How often joining curves in the parameter plane is tried again, each time ten times as loosely.
constexpr int kUvJoinRetries = 3;
/// The boundary flags that a joined use keeps.
bool st_IsCarriedBoundaryFlag(long flag) { return (flag >= 1 && flag <= 4) || (flag >= 11 && flag <= 14); }

long st_Push(const char* function, long code, const char* message, int line = __builtin_LINE()) {
  yx_ErrorPush2(function, code, message, kFile, line);
  return code;
}

/// Whether each face on one edge has the other edge right before or after it in its loop, and both edges lie on the
/// same number of faces. @param unsuitable 0 when they pass.
long st_CheckFaceCondition(_YX_EDGE** edges, int* unsuitable) {
  constexpr const char* kName = "st_CheckFaceCondition";
  if (!unsuitable) return st_Push(kName, 20, "NULL output");
  *unsuitable = 1;
  double tolerances[3] = {};
  if (yx_GetTol(tolerances) != 0) return st_Push(kName, 2, "yx_GetTol");
  KernelArray<_YX_UVC*> uses[2];
  KernelArray<_YX_FACE*> faces[2];
  for (int k = 0; k < 2; ++k) {
    if (yx_gtfueg(edges[k], uses[k].countOut(), uses[k].out(), faces[k].out()) != 0)
      return st_Push(kName, 20 + k, "yx_gtfueg");
  }
  if (uses[0].size() != uses[1].size()) {
    const std::string message = "Illegal topology !! edge(" + std::to_string(ElementIndex(edges[0])) + "," +
                                std::to_string(ElementIndex(edges[1])) + ")";
    return st_Push(kName, 22, message.c_str());
  }
  for (std::size_t a = 0; a < uses[0].size(); ++a) {
    bool inSameFace = false;
    for (std::size_t b = 0; b < uses[1].size(); ++b) {
      if (faces[1][b] != faces[0][a]) continue;
      inSameFace = true;
      _YX_UVC *next = nullptr, *previous = nullptr;
      if (yx_GetUvcNextInLoop(uses[0][a], &next) != 0) return st_Push(kName, 25, "yx_GetUvcNextInLoop");
      if (yx_GetUvcPrevInLoop(uses[0][a], &previous) != 0) return st_Push(kName, 26, "yx_GetUvcPrevInLoop");
      if (uses[1][b] != next && uses[1][b] != previous) return 0;
    }
    if (!inSameFace) return 0;
  }
  *unsuitable = 0;
  return 0;
}

/// The point and the tangent into the first edge at the vertex, and the first control point of the second there with
/// the vector from the first point to the control point next to it.
long yx_Get2VectorsFromEdges(const double* tolerances, _YX_VERTEX* vertex, _YX_EDGE** edges, double* points,
                             double* vectors) {
  constexpr const char* kName = "yx_Get2VectorsFromEdges";
  if (!tolerances || !vertex || !edges || !points || !vectors) return st_Push(kName, 1, "NULL pointer");
  _nw_curv* geometry[2] = {};
  for (int k = 0; k < 2; ++k) {
    _YX_CURVE* curve = nullptr;
    if (yx_GetEdgeCurve(edges[k], &curve) != 0) return st_Push(kName, 11, "yx_GetEdgeCurve");
    if (yx_GetCurveGeometryPtr(curve, &geometry[k]) != 0) return st_Push(kName, 13, "yx_GetCurveGeometryPtr");
  }
  _YX_VERTEX *start = nullptr, *end = nullptr;
  if (yx_GetEdgeVertices(edges[0], &start, &end) != 0) return st_Push(kName, 40, "yx_GetEdgeVertices");
  double from = 0, to = 1;
  if (gm_GetCurveParamRange(geometry[0], &from, &to) != 0) return st_Push(kName, 41, "gm_GetCurveParamRange");
  Vec3 point{}, derivative{};
  if (start == vertex) {
    if (yx_gtptvc(tolerances, 1, from, geometry[0], point, derivative) != 0) return st_Push(kName, 42, "yx_gtptvc");
  } else if (end == vertex) {
    if (yx_gtptvc(tolerances, 1, to, geometry[0], point, derivative) != 0) return st_Push(kName, 43, "yx_gtptvc");
    derivative = -derivative;
  } else {
    return st_Push(kName, 44, "Invalid topology!!");
  }
  if (yx_GetEdgeVertices(edges[1], &start, &end) != 0) return st_Push(kName, 50, "yx_GetEdgeVertices");
  Vec3 nearVertex{}, nextToIt{};
  if (start == vertex) {
    if (yc_GetNbcCptOrd(tolerances[1], geometry[1], 0, nearVertex) != 0) return st_Push(kName, 51, "yc_GetNbcCptOrd");
    if (yc_GetNbcCptOrd(tolerances[1], geometry[1], 1, nextToIt) != 0) return st_Push(kName, 52, "yc_GetNbcCptOrd");
  } else if (end == vertex) {
    int count = 0;
    if (yc_GetNbcNumCpt(geometry[1], &count) != 0) return st_Push(kName, 53, "yc_GetNbcNumCpt");
    if (yc_GetNbcCptOrd(tolerances[1], geometry[1], count - 1, nearVertex) != 0)
      return st_Push(kName, 54, "yc_GetNbcCptOrd");
    if (yc_GetNbcCptOrd(tolerances[1], geometry[1], count - 2, nextToIt) != 0)
      return st_Push(kName, 55, "yc_GetNbcCptOrd");
  } else {
    return st_Push(kName, 60, "Invalid topology!!");
  }
  point.CopyTo(points);
  nearVertex.CopyTo(points + 3);
  derivative.CopyTo(vectors);
  (nextToIt - point).CopyTo(vectors + 3);
  return 0;
}

/// Copies of the two curves of one degree, running on from the first into the second.
long st_Align2Nbc(const double* tolerances, const int* flags, _nw_curv* first, _nw_curv* second,
                  _nw_curv** alignedFirst, _nw_curv** alignedSecond) {
  constexpr const char* kName = "st_Align2Nbc";
  int orders[2] = {};
  if (const long code = nwGetInt(first, &orders[0], nullptr, nullptr)) return st_Push(kName, code, "nwGetInt"), 1;
  if (const long code = nwGetInt(second, &orders[1], nullptr, nullptr)) return st_Push(kName, code, "nwGetInt"), 2;
  tbx::TbmAutoNwCurvPtr copies[2];
  if (const long code = nwCpyNbs(first, copies[0].Out())) return st_Push(kName, code, "nwCpyNbs"), 3;
  if (const long code = nwCpyNbs(second, copies[1].Out())) return st_Push(kName, code, "nwCpyNbs"), 4;
  if (orders[0] < orders[1]) {
    if (const long code = nwDupNbs(tolerances, orders[1], copies[0].Get())) return st_Push(kName, code, "nwDupNbs"), 6;
  } else if (orders[1] < orders[0]) {
    if (const long code = nwDupNbs(tolerances, orders[0], copies[1].Get())) return st_Push(kName, code, "nwDupNbs"), 7;
  }
  // The first must end at the vertex and the second start there.
  for (int k = 0; k < 2; ++k) {
    if (flags[k] != (k == 0 ? 1 : 2)) continue;
    tbx::TbmAutoNwCurvPtr reversed;
    if (const long code = nwRevNbs(copies[k].Get(), reversed.Out()))
      return st_Push(kName, code, "nwRevNbs"), k == 0 ? 11L : 13L;
    copies[k] = std::move(reversed);
  }
  *alignedFirst = copies[0].Detach();
  *alignedSecond = copies[1].Detach();
  return 0;
}

/// The two curves joined into one, approximated afresh. @return -1, with no curve, when the approximation fails.
long st_Connect2ContinuousNbc(const double* joinTolerances, _nw_curv* first, _nw_curv* second, _nw_curv** joined) {
  constexpr const char* kName = "st_Connect2ContinuousNbc";
  if (const long code = nwGetInt(first, nullptr, nullptr, nullptr)) return st_Push(kName, code, "nwGetInt"), 1;
  if (const long code = nwGetInt(second, nullptr, nullptr, nullptr)) return st_Push(kName, code, "nwGetInt"), 2;
  tbx::TbmAutoNwCurvPtr whole;
  if (const long code = nwConNb1(joinTolerances, first, second, whole.Out()))
    return st_Push(kName, code, "nwConNb1"), 15;
  tbx::TbmAutoNwCurvPtr approximation;
  if (mcApNb36(joinTolerances, whole.Get(), approximation.Out()) != 0 || !approximation) {
    *joined = nullptr;
    return -1;
  }
  *joined = approximation.Detach();
  return 0;
}

/// Whether the two edges at the vertex can become one: neither degenerate, both ending there, each face on one having
/// the other next to it, and running on from one into the other within `angle`.
long st_CheckEdgeConnectable(_YX_VERTEX* vertex, _YX_EDGE** edges, double angle, int* connectable, int* flags,
                             _nw_curv** joined) {
  constexpr const char* kName = "st_CheckEdgeConnectable";
  if (!edges || !connectable) return st_Push(kName, 1, "NULL pointer");
  *connectable = 0;
  if (joined) *joined = nullptr;
  double tolerances[3] = {};
  if (yx_GetTol(tolerances) != 0) return st_Push(kName, 3, "yx_GetTol");
  double coincidence = 0, other = 0;
  if (yx_GetTolByIndex(0, &coincidence) != 0) return st_Push(kName, 4, "yx_GetTolByIndex");
  if (yx_GetTolByIndex(5, &other) != 0) return st_Push(kName, 5, "yx_GetTolByIndex");
  if (!(angle > 0) && yx_GetTolByIndex(3, &angle) != 0) return st_Push(kName, 6, "yx_GetTolByIndex");
  if (edges[0] == edges[1]) return 0;

  _nw_curv* geometry[2] = {};
  for (int k = 0; k < 2; ++k) {
    _YX_CURVE* curve = nullptr;
    if (yx_GetEdgeCurve(edges[k], &curve) != 0) return st_Push(kName, 11, "yx_GetEdgeCurve");
    long degenerate = 0;
    if (yx_GetCurveDegenFlag(curve, &degenerate) != 0) return st_Push(kName, 12, "yx_GetCurveDegenFlag");
    if (degenerate == 1) return 0;
    if (yx_GetCurveGeometryPtr(curve, &geometry[k]) != 0) return st_Push(kName, 13, "yx_GetCurveGeometryPtr");
  }
  int connection[2] = {};
  for (int k = 0; k < 2; ++k) {
    long bad = 0, flag = 0;
    if (yx_CheckEdgeVtxConnection(edges[k], vertex, &bad, &flag) != 0)
      return st_Push(kName, 20, "yx_CheckEdgeVtxConnection");
    if (bad != 0) return 0;
    connection[k] = static_cast<int>(flag);
  }
  int unsuitable = 1;
  if (st_CheckFaceCondition(edges, &unsuitable) != 0) return st_Push(kName, 22, "st_CheckFaceCondition");
  if (unsuitable) return 0;

  double points[6] = {}, vectors[6] = {};
  if (yx_Get2VectorsFromEdges(tolerances, vertex, edges, points, vectors) != 0)
    return st_Push(kName, 30, "yx_Get2VectorsFromEdges");
  long parallel = 0;
  if (yx_chkpar(tolerances, angle, vectors, vectors + 3, &parallel) != 0) return st_Push(kName, 31, "yx_chkpar");
  // Both running away from the vertex on one side is a cusp, not a continuation.
  const double dot = vectors[0] * vectors[3] + vectors[1] * vectors[4] + vectors[2] * vectors[5];
  if (dot > 0 || parallel != 1) return 0;

  const double gap =
      std::max(kMinJoinGap, 2.0 * std::hypot(points[0] - points[3], points[1] - points[4], points[2] - points[5]));
  const double joinTolerances[3] = {gap, tolerances[1], tolerances[2]};
  tbx::TbmAutoNwCurvPtr aligned[2], whole;
  if (st_Align2Nbc(tolerances, connection, geometry[0], geometry[1], aligned[0].Out(), aligned[1].Out()) != 0)
    return st_Push(kName, 40, "st_Align2Nbc");
  if (st_Connect2ContinuousNbc(joinTolerances, aligned[0].Get(), aligned[1].Get(), whole.Out()) != 0 || !whole)
    return st_Push(kName, 41, "st_Connect2ContinuousNbc");
  *connectable = 1;
  if (flags) {
    flags[0] = connection[0];
    flags[1] = connection[1];
  }
  if (joined) *joined = whole.Detach();
  return 0;
}

/// The two curves in the parameter plane joined, straightened against the surface, and refused when they come out
/// quadratic with inner points or with kinks.
long st_Connect2UvCurves(const double* tolerances, _nw_curv* first, _nw_curv* second, _nf_surf* surface,
                         _nw_curv** joined) {
  tbx::TbmAutoNwCurvPtr whole;
  double loose[3] = {tolerances[0], tolerances[1], tolerances[2]};
  long code = nwConNbs(loose, first, second, whole.Out());
  for (int retry = 0; code != 0 && retry < kUvJoinRetries; ++retry) {
    erClear();
    loose[0] *= 10.0;
    code = nwConNbs(loose, first, second, whole.Out());
  }
  if (code != 0 || !whole) return -1;
  double model[3] = {};
  if (yx_GetTol(model) != 0) return 1;
  uvUVLinearize(model, surface, whole.Get());
  int order = 0, count = 0;
  if (nwGetInt(whole.Get(), &order, &count, nullptr) != 0) return 11;
  if (order - 1 == 2 && count > 2) return -1;
  int kinks = 0;
  if (yx_ckktdp(model, whole.Get(), &kinks, nullptr, nullptr, nullptr) != 0) return 12;
  if (kinks > 0) return -2;
  *joined = whole.Detach();
  return 0;
}

/// Gives the new edge a use in every loop that used the two old ones one after the other, in their place.
long st_Cre2EdgUVC(const double* tolerances, _YX_EDGE** edges, _YX_EDGE* newEdge, int useJoin, const int* flags) {
  _YX_UVC* first = nullptr;
  if (yx_GetEdgeFirstUvc(edges[0], &first) != 0 || !first) return 0;
  KernelArray<_YX_UVC*> firstUses;
  if (yx_GetEdgeAllUvc(edges[0], firstUses.countOut(), firstUses.out()) != 0) return 2;
  // The old uses leave their loops as they go, so the walk runs over a list taken before.
  for (_YX_UVC* use : firstUses) {
    _YX_FACE* face = nullptr;
    if (yx_GetUvcFace(use, &face) != 0 || !face) continue;
    _YX_TSUR* tsur = nullptr;
    _YX_UVC *previous = nullptr, *next = nullptr;
    _YX_EDGE *previousEdge = nullptr, *nextEdge = nullptr;
    yx_GetUvcTSur(use, &tsur);
    if (yx_GetUvcPrevInLoop(use, &previous) != 0 || yx_GetUvcNextInLoop(use, &next) != 0) return 2;
    yx_GetUvcEdge(previous, &previousEdge);
    yx_GetUvcEdge(next, &nextEdge);

    _YX_UVC* partner = nullptr;
    long direction = YX_DIR_FORWARD;
    const bool before = previousEdge == edges[1], after = nextEdge == edges[1];
    if (before && after) {
      long own = YX_DIR_FORWARD;
      yx_GetUvcDirectionFlag(use, &own);
      const bool takePrevious = (flags[0] == 1) != (own == YX_DIR_AGAINST);
      partner = takePrevious ? previous : next;
      direction = takePrevious ? YX_DIR_AGAINST : YX_DIR_FORWARD;
    } else if (before) {
      partner = previous;
      direction = YX_DIR_AGAINST;
    } else if (after) {
      partner = next;
      direction = YX_DIR_FORWARD;
    } else {
      return 2;
    }

    // A curve in the parameter plane joined from the two old ones, where that works.
    long types[2] = {};
    tbx::TbmAutoNwCurvPtr uv[2], joined;
    if (const long code = yx_CopyUvc2DCurveGeometry(use, &types[0], uv[0].Out())) return code;
    if (const long code = yx_CopyUvc2DCurveGeometry(partner, &types[1], uv[1].Out())) return code;
    if (useJoin && types[0] == 1 && types[1] == 1) {
      for (int k = 0; k < 2; ++k) {
        if (flags[k] != (k == 0 ? 1 : 2)) continue;
        tbx::TbmAutoNwCurvPtr reversed;
        if (const long code = nwRevNbs(uv[k].Get(), reversed.Out())) return code;
        uv[k] = std::move(reversed);
      }
      _nf_surf* surface = nullptr;
      if (yx_GetUvcSurfaceGeometryPtr(use, &surface) != 0) return 11;
      st_Connect2UvCurves(tolerances, uv[0].Get(), uv[1].Get(), surface, joined.Out());
    }
    _YX_UVC* created = nullptr;
    long code = 1;
    if (joined) {
      int order = 0, count = 0, knotCount = 0;
      if (nwGetInt(joined.Get(), &order, &count, &knotCount) == 0) {
        std::vector<double> controls(4 * count), knots(knotCount);
        if (nwGetDbl(joined.Get(), controls.data(), knots.data()) == 0)
          code = yx_adduv2(tsur, newEdge, 0, direction, -1, 4, order, count, knots.data(), controls.data(), &created);
      }
    }
    if (code != 0) code = yx_adduv2(tsur, newEdge, 0, direction, -1, 0, 0, 0, nullptr, nullptr, &created);
    if (code != 0) {
      yx_dlegal(newEdge);
      return st_Push("st_Cre2EdgUVC", code, "yx_adduv2");
    }
    yx_InsertAfterUvc(created, use);
    yx_RemoveFromListUvc(use);
    yx_RemoveFromListUvc(partner);
    long flagOfUse = 0, flagOfPartner = 0;
    yx_GetUvcBndFlag(use, &flagOfUse);
    yx_GetUvcBndFlag(partner, &flagOfPartner);
    yx_SetUvcBndFlag(created, flagOfUse == flagOfPartner && st_IsCarriedBoundaryFlag(flagOfUse) ? flagOfUse : 0);
  }
  long continuous[2] = {};
  if (yx_GetEdgeOfGXContinuousFaces(edges[0], &continuous[0]) != 0 ||
      yx_GetEdgeOfGXContinuousFaces(edges[1], &continuous[1]) != 0)
    return 11;
  if (continuous[0] > 0 && continuous[1] > 0 && yx_MarkEdgeOfGXContinuousFaces(newEdge, 1) != 0) return 13;
  return 0;
}

/// The vertex at the other end of the edge. @return 0, or `neither` when the vertex ends it at neither end.
long st_FarVertex(_YX_EDGE* edge, _YX_VERTEX* vertex, long startFailure, long endFailure, long neither,
                  _YX_VERTEX** far) {
  _YX_VERTEX *start = nullptr, *end = nullptr;
  if (yx_GetEdgeStartVertex(edge, &start) != 0) return startFailure;
  if (yx_GetEdgeEndVertex(edge, &end) != 0) return endFailure;
  if (start == vertex) {
    *far = end;
  } else if (end == vertex) {
    *far = start;
  } else {
    return neither;
  }
  return 0;
}

long st_MergeEdgesAtVertex(void* element) {
  _YX_VERTEX* vertex = static_cast<_YX_VERTEX*>(element);
  double tolerances[3] = {};
  yx_GetTol(tolerances);
  KernelArray<_YX_EDGE*> edges;
  if (yx_gtegvx(vertex, edges.countOut(), edges.out()) != 0) return 1;
  if (edges.size() != 2 || ZarGeomUtil::GetVertexSeparateFlag(vertex)) return 0;

  int connectable = 0, flags[2] = {};
  tbx::TbmAutoNwCurvPtr joined;
  if (st_CheckEdgeConnectable(vertex, edges.data(), kJoinDegrees, &connectable, flags, joined.Out()) != 0) return 2;
  if (!connectable || !joined) return 0;

  _YX_CURVE *firstCurve = nullptr, *secondCurve = nullptr;
  yx_GetEdgeCurve(edges[0], &firstCurve);
  yx_GetEdgeCurve(edges[1], &secondCurve);
  long newIndex = 0;
  if (yx_mxegid2(&newIndex) != 0) return 10;
  ++newIndex;
  _YX_VERTEX *farFirst = nullptr, *farSecond = nullptr;
  if (const long code = st_FarVertex(edges[0], vertex, 13, 14, 21, &farFirst)) return code;
  if (const long code = st_FarVertex(edges[1], vertex, 31, 32, 41, &farSecond)) return code;

  int type = 0;
  if (yc_GetNbcType(joined.Get(), &type) != 0) return 50;
  // Two edges that together span no more than the smallest curve the kernel takes on, such as the edges of a micron
  // or less around a speck of a face that a scan's body can hold, would give a curve that the check below refuses as a
  // point. The vertex is passed over as one whose edges cannot be merged, so that one speck does not stop the pass.
  double box[6] = {};
  if (gm_Get3DBoxOfCurveCpt(tolerances[0], tolerances[2], joined.Get(), box) == 0 &&
      std::hypot(box[3] - box[0], box[4] - box[1], box[5] - box[2]) <= tolerances[2])
    return 0;
  if (gm_CheckNbcFlagAll(tolerances, tolerances[2], joined.Get()) != 0) return 51;
  _YX_CURVE* curve = nullptr;
  if (yx_CopyCurveSkeleton(firstCurve, 0, joined.Get(), &curve) != 0 || !curve) return 53;
  _YX_EDGE* newEdge = nullptr;
  if (yx_creedg(newIndex, curve, &newEdge) != 0 || !newEdge) return 54;
  if (yx_AttachVertexToEdge(newEdge, farFirst, farSecond) != 0) return 64;

  _YX_UVC* firstUse = nullptr;
  if (yx_GetEdgeFirstUvc(edges[0], &firstUse) == 0 && firstUse) {
    if (st_Cre2EdgUVC(tolerances, edges.data(), newEdge, 1, flags) != 0) return 71;
  }
  _YX_EDGE* first = edges[0];
  _YX_EDGE* second = edges[1];
  if (yx_dlegal(first) != 0) return 72;
  if (yx_dlegal(second) != 0) return 73;
  return 0;
}

long st_MergeEdgesInBody(void* body) { return yx_DoForAllByTable(body, YX_ALL_VERTEX, st_MergeEdgesAtVertex, 0); }

long st_ReapproximateEdgeCurve(void* element) {
  _YX_EDGE* edge = static_cast<_YX_EDGE*>(element);
  double tolerances[3] = {};
  yx_GetTol(tolerances);
  _nw_curv* curve = nullptr;
  if (yx_GetEdgeGeometryPtr(edge, &curve) != 0 || !curve) return 1;
  tbx::TbmAutoNwCurvPtr approximation;
  if (mcApNb36(tolerances, curve, approximation.Out()) != 0 || !approximation) return 11;
  if (yx_ReplaceEdgeGeometry(edge, approximation.Get()) != 0) return 12;
  return 0;
}

long st_ReapproximateEdgesInBody(void* body) { return yx_DoForAll(body, YX_ALL_EDGE, st_ReapproximateEdgeCurve, 0); }

}  // namespace

long IgaReplace4SidedFaceSurface::DoPreProcess() {
  constexpr const char* kName = "IgaReplace4SidedFaceSurface::DoPreProcess";
  return kLog.Guarded(kName, mhns::kUnexpectedException, [&]() -> long {
    if (const long code = yx_DoForAll(yx_GetModel(), YX_ALL_BODY, st_MergeEdgesInBody, 0))
      return kLog.Clear(mhns::MH_LOG_ERROR, kName, code, "yx_DoForAll"), 1L;
    if (const long code = yx_DoForAll(yx_GetModel(), YX_ALL_BODY, st_ReapproximateEdgesInBody, 0))
      return kLog.Clear(mhns::MH_LOG_ERROR, kName, code, "yx_DoForAll"), 2L;
    if (const long code = yx_MapOneFaceToOneSrfAll())
      return kLog.Clear(mhns::MH_LOG_ERROR, kName, code, "yx_MapOneFaceToOneSrfAll"), 2L;
    return 0L;
  });
}
