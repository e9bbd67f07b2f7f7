#include "reverse/kernel_helpers/PassPoints.h"

#include <algorithm>
#include <numbers>

#include "kernel/Memory.h"
#include "kernel/Queries.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/ProjectCalls.h"
#include "nurbs/SurfaceCalls.h"
#include "reverse/kernel_helpers/GeomUtilScopes.h"
#include "vector/hx.h"

namespace {

const mhns::LogSource& kLog = mhns::kGeomUtilLog;
constexpr const char* kName = "st_GetPassPointDataFromLoop";

constexpr double kSampleParameters[] = {0.0, 0.2, 0.4, 0.6, 0.8, 1.0};
/// A projection that starts from the last foot and lands this many times farther away has slid off: it is redone.
constexpr double kSlidProjection = 2.0;
constexpr double kLargestTurn = 2 * std::numbers::pi / 3;

/// Free-form surfaces whose net may fold.
bool st_IsFreeForm(int type) { return type == 0 || type == -1; }

/// What is carried from one sample of an edge to the next.
struct EdgeWalk {
  const _nf_surf* surface = nullptr;
  double uv[2] = {0.0, 0.0};
  double distance = 0.0;
  bool hadNormal = false;
};

/// The surface that gives the normals along an edge: that of its first face among the admissible ones, if it serves.
long st_SurfaceOfEdge(const double* tolerances, double spacing, bool checkSurface, const _YX_EDGE* edge,
                      const std::vector<_YX_FACE*>& admissible, const _nf_surf*& surface) {
  surface = nullptr;
  KernelArray<_YX_FACE*> faces;
  if (const long code = yx_GetEdgeAllFace(edge, faces.countOut(), faces.out())) {
    kLog.Push(kName, code, "yx_GetEdgeAllFace");
    return 12;
  }
  const auto face = std::ranges::find_if(faces, [&](_YX_FACE* f) { return std::ranges::count(admissible, f) > 0; });
  if (face == faces.end()) return 0;
  _nf_surf* geometry = nullptr;
  if (const long code = yx_GetFaceSurfGeometryPtr(*face, &geometry)) {
    kLog.Push(kName, code, "yx_GetFaceSurfGeometryPtr");
    return 13;
  }
  if (checkSurface) {
    int type = -1;
    if (const long code = yc_GetNbfType(geometry, &type)) {
      kLog.Push(kName, code, "yc_GetNbfType");
      return 14;
    }
    if (st_IsFreeForm(type)) {
      int folds = 0;
      if (const long code = gr_PredictSelfIntSurfByCtrlPnts(tolerances, spacing, geometry, &folds)) {
        kLog.Clear(mhns::MH_LOG_WARNING, kName, code, "gr_PredictSelfIntSurfByCtrlPnts");
      }
      if (folds != 0) return 0;
    }
  }
  surface = geometry;
  return 0;
}

/// The pass point of a sample: with the normal at its foot on the surface, where that can be had.
mhns::st_PassPointData st_PassPointAt(const double* tolerances, double spacing, const Vec3& sample, EdgeWalk& walk) {
  mhns::st_PassPointData passPoint{.point = sample};
  if (!walk.surface) {
    walk.hadNormal = false;
    return passPoint;
  }
  Vec3 foot{};
  double uv[2] = {0.0, 0.0}, distance = 0.0;
  int status = 0;
  long result = 1;
  const char* call = "nfSfPrp0";
  bool global = !walk.hadNormal;
  if (walk.hadNormal) {
    call = "nfSfPrp1";
    result = nfSfPrp1(walk.surface, sample, walk.uv[0], walk.uv[1], foot, &uv[0], &uv[1], &distance, &status);
    global = result <= 0 && distance > spacing && distance > kSlidProjection * walk.distance;
  }
  if (global) {
    call = "nfSfPrp0";
    result = nfSfPrp0(walk.surface, sample, foot, &uv[0], &uv[1], &distance, &status);
  }
  walk.distance = distance;
  walk.hadNormal = false;
  if (result > 0) {
    kLog.Clear(mhns::MH_LOG_WARNING, kName, result, call);
    return passPoint;
  }
  Vec3 normal{};
  if (const long code = gm_GetVectorsOnSrf(tolerances, walk.surface, uv, nullptr, nullptr, nullptr, normal)) {
    kLog.Clear(mhns::MH_LOG_WARNING, kName, code, "gm_GetVectorsOnSrf");
    return passPoint;
  }
  hxVecNrm(tolerances[1], normal, passPoint.normal);
  passPoint.hasNormal = true;
  std::copy(uv, uv + 2, walk.uv);
  walk.hadNormal = true;
  return passPoint;
}

}  // namespace

long mhns::st_GetPassPointDataFromLoop(const double* tolerances, double spacing, bool checkSurface,
                                       const std::vector<ZarEdgeSequence>& loops, const std::vector<_YX_FACE*>& faces,
                                       std::vector<st_PassPointData>& passPoints) {
  return kLog.Guarded(kName, kUnexpectedException, [&] {
    std::vector<st_PassPointData> sampled;
    for (const ZarEdgeSequence& loop : loops) {
      for (long e = 0; e < loop.CountEdge(); ++e) {
        const ZarEdgeDir directed = loop.GetDirectedEdge(e);
        const _YX_EDGE* edge = directed.GetEdge();
        _nw_curv* curve = nullptr;
        if (const long code = yx_GetEdgeGeometryPtr(edge, &curve)) {
          kLog.Push(kName, code, "yx_GetEdgeGeometryPtr");
          return 11L;
        }
        EdgeWalk walk;
        if (const long code = st_SurfaceOfEdge(tolerances, spacing, checkSurface, edge, faces, walk.surface)) {
          return code;
        }
        std::vector<double> parameters(std::begin(kSampleParameters), std::end(kSampleParameters));
        if (directed.m_dir != YX_DIR_FORWARD) std::ranges::reverse(parameters);
        for (const double t : parameters) {
          Vec3 sample{};
          if (const long code = yx_gtptvc(tolerances, 0, t, curve, sample)) {
            kLog.Push(kName, code, "yx_gtptvc");
            return 20L;
          }
          // A sample too near the last: a sample with a normal takes the place of one without, else it goes.
          if (!sampled.empty() && Distance(sample, sampled.back().point) < spacing) {
            if (!walk.surface || sampled.back().hasNormal) continue;
            sampled.pop_back();
          }
          sampled.push_back(st_PassPointAt(tolerances, spacing, sample, walk));
        }
      }
    }

    // Of points closer than the spacing the first stays; a dropped one still drops its own near followers.
    std::vector<bool> dropped(sampled.size(), false);
    for (std::size_t i = 0; i < sampled.size(); ++i) {
      for (std::size_t j = i + 1; j < sampled.size(); ++j) {
        if (Distance(sampled[i].point, sampled[j].point) < spacing) dropped[j] = true;
      }
    }
    std::vector<st_PassPointData> kept;
    for (std::size_t i = 0; i < sampled.size(); ++i) {
      if (!dropped[i]) kept.push_back(sampled[i]);
    }
    passPoints = std::move(kept);
    return 0L;
  });
}

bool mhns::st_IsPassPointNormalConsistent(const std::vector<st_PassPointData>& passPoints) {
  const st_PassPointData* previous = nullptr;
  for (const st_PassPointData& passPoint : passPoints) {
    if (!passPoint.hasNormal) continue;
    if (!previous) previous = &passPoint;
    if (hxVecAng(1e-12, previous->normal, passPoint.normal) > kLargestTurn) return false;
    previous = &passPoint;
  }
  return true;
}
