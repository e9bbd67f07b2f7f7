// The face of a loop of existing edges and a surface, and the normals that a filling should share with the faces
// around its loop: at the loop's vertices, and along its edges as curves with the parameter of each edge.

#include <optional>
#include <vector>

#include "kernel/Brep.h"
#include "kernel/Memory.h"
#include "kernel/Tolerance.h"
#include "mh_polygon/MhImplicitSurface.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhScopeExit.h"
#include "nurbs/Nurbs.h"
#include "reverse/MhwReverseData.h"
#include "reverse/filling/LoopFaces.h"
#include "vector/hx.h"

namespace mhns::filling {

namespace {

constexpr mhns::LogSource kLog("reverse/RvCreateFillingFaces");

bool st_IsG1Face(const std::vector<_YX_FACE*>& g1Faces, const _YX_FACE* face) {
  for (const _YX_FACE* candidate : g1Faces) {
    if (candidate == face) return true;
  }
  return false;
}

/// The unit normal of the surface at the parameters; none, with the failing call logged, where it has none.
std::optional<Vec3> st_UnitNormalAt(const double* tolerances, const _nf_surf* surface, const double at[2]) {
  Vec3 point, du, dv, normal, unit;
  if (const long code = gm_GetVectorsOnSrf(tolerances, surface, at, point, du, dv, normal)) {
    kLog.FailedWith(code, "gm_GetVectorsOnSrf");
    return std::nullopt;
  }
  if (const long code = hxVecUnt(tolerances[1], normal, unit)) {
    kLog.FailedWith(code, "hxVecUnt");
    return std::nullopt;
  }
  return unit;
}

/// The unit normals of a surface at points of an edge curve, at their curve parameters.
long st_NormalsFromSurface(const double* tolerances, const _nw_curv* curve, const _nf_surf* surface,
                           std::vector<double>& values, std::vector<double>& parameters) {
  Vec3 start, end;
  if (const long code = gm_GetNbcTerminals(tolerances, curve, 0, start, end)) {
    kLog.FailedWith(code, "gm_GetNbcTerminals");
    return 6;
  }
  double startU = 0.0, startV = 0.0, distance = 0.0;
  Vec3 foot;
  if (const long code = yx_scstpt(tolerances, start, surface, foot, &startU, &startV, &distance)) {
    kLog.FailedWith(code, "yx_scstpt");
    return 7;
  }
  long count = 0;
  KernelArray<Vec3> curvePoints, feet;
  KernelArray<double> curveParameters;
  KernelArray<Vec2> uvs;
  if (const long code =
          gm_ProjectPointsOnCrvOntoSrf(tolerances, curve, surface, startU, startV, nullptr, 0.1, &count,
                                       curvePoints.out(), feet.out(), curveParameters.out(), uvs.out(), 0.0, -1)) {
    kLog.FailedWith(code, "gm_ProjectPointsOnCrvOntoSrf");
    return 8;
  }
  if (count < 2) {
    kLog.Failed("nPnt < 2");
    return 9;
  }
  for (long i = 0; i < count; ++i) {
    const Vec2& uv = uvs.data()[i];
    const double at[2] = {uv.x, uv.y};
    const std::optional<Vec3> unit = st_UnitNormalAt(tolerances, surface, at);
    if (!unit) return 9;
    values.insert(values.end(), {unit->x, unit->y, unit->z, 1.0});
    parameters.push_back(curveParameters.data()[i]);
  }
  return 0;
}

/// The unit normals of the implicit surface, pointing against its gradient, at sample points of an edge curve.
long st_NormalsFromImplicit(const double* tolerances, const _nw_curv* curve, const MhImplicitSurface* implicit,
                            std::vector<double>& values, std::vector<double>& parameters) {
  if (const long code = st_GetNbcSampleParameters(tolerances, curve, 6, nullptr, &parameters)) {
    kLog.FailedWith(code, "gm_GetNbcKnots");
    return 9;
  }
  for (const double t : parameters) {
    Vec3 point, projected, gradient;
    if (const long code = yx_gtptvc(tolerances, 0, t, curve, point)) {
      kLog.FailedWith(code, "yx_gtptvc");
      return 11;
    }
    if (const long code = implicit->project(tolerances[1], 10.0 * tolerances[2], point, &projected)) {
      kLog.FailedWith(code, "project");
      return 12;
    }
    if (const long code =
            implicit->grad(tolerances[1], tolerances[2], projected.x, projected.y, projected.z, &gradient)) {
      kLog.FailedWith(code, "grad");
      return 13;
    }
    const Vec3 normal = -gradient / Length(gradient);
    values.insert(values.end(), {normal.x, normal.y, normal.z, 1.0});
  }
  return 0;
}

/// Puts the vertex normal, turned to agree with the value computed there, at one end of the values.
void st_TakeVertexNormal(const VertexNormalMap& vertexNormals, _YX_VERTEX* vertex, double* value) {
  const auto found = vertexNormals.find(vertex);
  if (found == vertexNormals.end()) return;
  const Vec3& normal = found->second;
  const double dot = normal.x * value[0] + normal.y * value[1] + normal.z * value[2];
  const double sign = dot > 0.0 ? 1.0 : -1.0;
  value[0] = sign * normal.x;
  value[1] = sign * normal.y;
  value[2] = sign * normal.z;
}

}  // namespace

st_EdgeCurveMap::~st_EdgeCurveMap() {
  static constexpr const char* kName = "st_EdgeCurveMap::~st_EdgeCurveMap";
  kLog.Guarded(kName, [&] {
    for (auto& entry : *this) {
      if (const long code = nwFreNbs(&entry.second)) kLog.Clear(MH_LOG_WARNING, kName, code, "nwFreNbs");
    }
  });
  clear();
}

long st_CreateFaceFromLoopAndSurface(const ZarEdgeSequence& loop, const _nf_surf* surface, _YX_SHELL* shell,
                                     _YX_FACE** face) {
  return kLog.Guarded("st_CreateFaceFromLoopAndSurface", mhns::kUnexpectedException, [&]() -> long {
    long tsurId = 0;
    yx_mxtsid(&tsurId);
    _YX_SURFACE* kernelSurface = nullptr;
    if (const long code = yx_cresrf(0, 0, 1, 5, 1, surface, &kernelSurface)) {
      kLog.FailedWith(code, "yx_cresrf");
      return 1L;
    }
    _YX_TSUR* tsur = nullptr;
    if (const long code = yx_cretsr(tsurId + 1, kernelSurface, &tsur)) {
      kLog.FailedWith(code, "yx_cretsr");
      return 2L;
    }
    long faceId = 0;
    yx_mxfcid(&faceId);
    const long color = MhwReverseData::GetVertexBlendFaceColor();
    _YX_FACE* made = nullptr;
    if (const long code = yx_addfac2(shell, tsur, faceId + 1, 1, 0, 1, 1, 3, color, &made)) {
      kLog.FailedWith(code, "yx_addfac");
      return 3L;
    }
    // A face that cannot be completed goes again, so that its edges are free for another attempt.
    mhns::ScopeExit deleteFace([&] { yx_delfac(0, made); });
    long loopId = 0;
    yx_mxlpid(&loopId);
    long faceIndex = 0;
    if (const long code = yx_getidx(made, &faceIndex)) {
      kLog.FailedWith(code, "yx_getidx");
      return 4L;
    }
    _YX_LOOP* kernelLoop = nullptr;
    if (const long code = yx_addlop(faceIndex, loopId + 1, &kernelLoop)) {
      kLog.FailedWith(code, "yx_addlop");
      return 5L;
    }
    for (const ZarEdgeDir& directed : loop) {
      _YX_EDGE* edge = directed.GetEdge();
      if (!edge) {
        kLog.Failed("pZarEdge == NULL");
        return 6L;
      }
      _YX_UVC* use = nullptr;
      if (const long code = yx_adduv2(tsur, edge, 0, directed.m_dir, -1, 0, 0, 0, nullptr, nullptr, &use)) {
        kLog.FailedWith(code, "yx_adduv2");
        return 7L;
      }
      if (const long code = yx_atlpuv2(kernelLoop, use)) {
        kLog.FailedWith(code, "yx_atlpuv2");
        return 8L;
      }
    }
    deleteFace.Dismiss();
    *face = made;
    return 0L;
  });
}

long st_GetVertexNormalOnSurf(const double* tolerances, const _nf_surf* surface, const _YX_VERTEX* vertex,
                              double normal[3]) {
  Vec3 position;
  if (const long code = yx_GetVertexGeometry(vertex, position)) {
    kLog.FailedWith(code, "yx_GetVertexGeometry");
    return 20;
  }
  Vec3 foot;
  double u = 0.0, v = 0.0, distance = 0.0;
  if (const long code = yx_stptos(surface, position, foot, &u, &v, &distance)) {
    kLog.FailedWith(code, "yx_stptos");
    return 21;
  }
  const double at[2] = {u, v};
  const std::optional<Vec3> unit = st_UnitNormalAt(tolerances, surface, at);
  if (!unit) return 22;
  normal[0] = unit->x;
  normal[1] = unit->y;
  normal[2] = unit->z;
  return 0;
}

long st_GetVertexNormalOnSurf(const double* tolerances, const _YX_FACE* face, const _YX_VERTEX* vertex,
                              double normal[3]) {
  _nf_surf* surface = nullptr;
  if (const long code = yx_GetFaceSurfGeometryPtr(face, &surface)) {
    kLog.FailedWith(code, "yx_GetFaceSurfGeometryPtr");
    return 10;
  }
  if (const long code = st_GetVertexNormalOnSurf(tolerances, surface, vertex, normal)) {
    kLog.FailedWith(code, "st_GetVertexNormalOnSurf");
    return 20;
  }
  return 0;
}

long st_PrepareVertexNormalCondition(const double* tolerances, const ZarEdgeSequence& loop,
                                     const std::vector<_YX_FACE*>& g1Faces, VertexNormalMap& vertexNormals) {
  constexpr const char* kFunction = "st_PrepareVertexNormalCondition";
  return kLog.Guarded(kFunction, mhns::kUnexpectedException, [&]() -> long {
    for (const ZarEdgeDir& directed : loop) {
      _YX_VERTEX* vertex = directed.GetStartVertex();
      if (vertexNormals.contains(vertex)) continue;
      KernelArray<_YX_FACE*> faces;
      if (const long code = yx_GetVertexAllFace(vertex, faces.countOut(), faces.out())) {
        kLog.FailedWith(code, "yx_GetVertexAllFace");
        return 1L;
      }
      for (_YX_FACE* face : faces) {
        if (!st_IsG1Face(g1Faces, face)) continue;
        Vec3 normal;
        if (const long code = st_GetVertexNormalOnSurf(tolerances, face, vertex, normal.data())) {
          kLog.Clear(MH_LOG_WARNING, kFunction, code, "st_GetVertexNormalOnSurf");
          continue;
        }
        vertexNormals.emplace(vertex, normal);
        break;
      }
    }
    return 0L;
  });
}

long st_CreateNCurFromEdgeAndSurface(const double* tolerances, _YX_EDGE* edge, bool useImplicit,
                                     const _nf_surf* surface, const MhImplicitSurface* implicit,
                                     const _nf_surf* /*reference*/, const VertexNormalMap& vertexNormals,
                                     _nw_curv** curve) {
  return kLog.Guarded("st_CreateNCurFromEdgeAndSurface", mhns::kUnexpectedException, [&]() -> long {
    _nw_curv* edgeCurve = nullptr;
    if (const long code = yx_GetEdgeGeometryPtr(edge, &edgeCurve)) {
      kLog.FailedWith(code, "yx_GetEdgeGeometryPtr");
      return 1L;
    }
    std::vector<double> values, parameters;
    if (!useImplicit) {
      if (!surface) return 7L;
      if (const long code = st_NormalsFromSurface(tolerances, edgeCurve, surface, values, parameters)) return code;
    } else {
      if (!implicit) return 12L;
      if (const long code = st_NormalsFromImplicit(tolerances, edgeCurve, implicit, values, parameters)) return code;
    }
    _YX_VERTEX *start = nullptr, *end = nullptr;
    if (const long code = yx_GetEdgeVertices(edge, &start, &end)) {
      kLog.FailedWith(code, "yx_GetEdgeVertices");
      return 10L;
    }
    st_TakeVertexNormal(vertexNormals, start, values.data());
    st_TakeVertexNormal(vertexNormals, end, values.data() + values.size() - 4);
    if (const long code = gm_InterpolatePointByCubicSpline(static_cast<long>(parameters.size()), values.data(),
                                                           parameters.data(), curve)) {
      kLog.FailedWith(code, "gm_InterpolatePointByCubicSpline");
      return 20L;
    }
    return 0L;
  });
}

long st_PrepareEdgeNormalCondition(const double* tolerances, const std::vector<ZarEdgeSequence>& loops,
                                   const std::vector<_YX_FACE*>& g1Faces, const MhImplicitSurface* implicit,
                                   const _nf_surf* reference, const VertexNormalMap& vertexNormals,
                                   st_EdgeCurveMap& edgeNormals) {
  return kLog.Guarded("st_PrepareEdgeNormalCondition", mhns::kUnexpectedException, [&]() -> long {
    for (const ZarEdgeSequence& loop : loops) {
      for (const ZarEdgeDir& directed : loop) {
        _YX_EDGE* edge = directed.GetEdge();
        if (edgeNormals.contains(edge)) continue;
        _nw_curv* edgeCurve = nullptr;
        if (const long code = yx_GetEdgeGeometryPtr(edge, &edgeCurve)) {
          kLog.FailedWith(code, "yx_GetEdgeGeometryPtr");
          return 1L;
        }
        KernelArray<_YX_FACE*> faces;
        if (yx_GetEdgeAllFace(edge, faces.countOut(), faces.out()) != 0) faces = {};
        _nf_surf* g1Surface = nullptr;
        for (_YX_FACE* face : faces) {
          if (!st_IsG1Face(g1Faces, face)) continue;
          if (const long code = yx_GetFaceSurfGeometryPtr(face, &g1Surface)) {
            kLog.FailedWith(code, "yx_GetFaceSurfGeometryPtr");
            return 2L;
          }
          break;
        }
        if (!g1Surface && !implicit) {
          kLog.Warning("No G1 face nor reference surface available.");
          continue;
        }
        tbx::TbmAutoNwCurvPtr normalCurve;
        if (const long code = st_CreateNCurFromEdgeAndSurface(tolerances, edge, !g1Surface, g1Surface, implicit,
                                                              reference, vertexNormals, normalCurve.Out())) {
          kLog.FailedWith(code, "st_CreateNCurFromEdgeAndSurface");
          return 20L;
        }
        edgeNormals.emplace(edge, normalCurve.Detach());
      }
    }
    return 0L;
  });
}

long st_UpdateEdgeNormalCondition4NewFace(_YX_FACE* face, const VertexNormalMap& vertexNormals,
                                          st_EdgeCurveMap& edgeNormals) {
  return kLog.Guarded("st_UpdateEdgeNormalCondition4NewFace", mhns::kUnexpectedException, [&]() -> long {
    double tolerances[3] = {};
    yx_GetTol(tolerances);
    KernelArray<_YX_EDGE*> edges;
    if (const long code = yx_CollectAllEdgeInFace(face, edges.countOut(), edges.out())) {
      kLog.FailedWith(code, "yx_CollectAllEdgeInFace");
      return 11L;
    }
    std::vector<_YX_EDGE*> bordered;
    for (_YX_EDGE* edge : edges) {
      KernelArray<_YX_FACE*> faces;
      if (const long code = yx_GetEdgeAllFace(edge, faces.countOut(), faces.out())) {
        kLog.FailedWith(code, "yx_GetEdgeAllFace");
        return 11L;
      }
      if (faces.size() == 1 && faces[0] == face) bordered.push_back(edge);
    }
    _nf_surf* surface = nullptr;
    if (const long code = yx_GetFaceSurfGeometryPtr(face, &surface)) {
      kLog.FailedWith(code, "yx_GetFaceSurfGeometryPtr");
      return 12L;
    }
    for (_YX_EDGE* edge : bordered) {
      const auto found = edgeNormals.find(edge);
      if (found == edgeNormals.end()) continue;
      _nw_curv* normalCurve = nullptr;
      if (const long code = st_CreateNCurFromEdgeAndSurface(tolerances, edge, false, surface, nullptr, surface,
                                                            vertexNormals, &normalCurve)) {
        kLog.FailedWith(code, "st_CreateNCurFromEdgeAndSurface");
        continue;
      }
      nwFreNbs(&found->second);
      found->second = normalCurve;
    }
    return 0L;
  });
}

}  // namespace mhns::filling
