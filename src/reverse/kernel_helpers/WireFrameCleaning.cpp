// Tidying the wire frame of the model: the kernel's cleaning, then isolated edges that meet smoothly joined in pairs
// and the curves of the joined edges simplified.

#include <set>

#include "foundation/TbzMemory.h"
#include "kernel/Bodies.h"
#include "kernel/Editing.h"
#include "kernel/Memory.h"
#include "kernel/Queries.h"
#include "kernel/Tolerance.h"
#include "kernel/WireFrame.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/FitCalls.h"
#include "nurbs/Holders.h"
#include "reverse/ZarGeomUtil.h"
#include "reverse/kernel_helpers/CurrentBodyScope.h"
#include "reverse/kernel_helpers/GeomUtilScopes.h"

namespace {

const mhns::LogSource& kLog = mhns::kGeomUtilLog;

constexpr long kCleaningMode = 8;
/// The steps of the kernel's cleaning that are left out: joining is done here, and curves keep their shapes.
constexpr YX_WFC_WORD kSkippedSteps[] = {YX_WFC_FIT_CURVES, YX_WFC_DROP_LONE_VERTICES, YX_WFC_JOIN_TANGENT_EDGES};

/// A copy with the knots that can go removed, and approximated anew where knots pile up or the tangent turns at one.
long st_SimplifyCurve(const _nw_curv* curve, _nw_curv** simplified) {
  if (!simplified) return 1;
  tbx::TbmAutoNwCurvPtr result;
  if (nwCpyNbs(curve, result.Out()) != 0) return 11;
  int order = 0, count = 0;
  if (nwGetInt(result.Get(), &order, &count) != 0) return 12;
  if (count > 2) {
    double tolerances[3];
    yx_GetTol(tolerances);
    int removed = 0;
    tbx::TbmAutoNwCurvPtr reduced;
    if (yx_RemoveKnotsFromCurve(tolerances, result.Get(), &removed, reduced.Out()) == 0 && removed > 0 && reduced) {
      result = std::move(reduced);
    }
    if (nwGetInt(result.Get(), &order, &count) != 0) return 21;
    KernelArray<double> knots;
    KernelArray<int> multiplicities;
    if (gm_GetNbcKnots2(tolerances[1], result.Get(), knots.countOut(), knots.out(), multiplicities.out()) != 0) {
      return 22;
    }
    bool approximate = false;
    for (std::size_t k = 1; k + 1 < knots.size(); ++k) approximate = approximate || multiplicities[k] >= order - 2;
    int corners = 0;
    if (!approximate && yx_ckktdp(tolerances, result.Get(), &corners) == 0 && corners > 0) approximate = true;
    if (approximate) {
      tbx::TbmAutoNwCurvPtr approximated;
      if (mcApNb36(tolerances, result.Get(), approximated.Out()) != 0) return 31;
      result = std::move(approximated);
    }
  }
  *simplified = result.Detach();
  return 0;
}

/// Simplifies the curve of an edge that was made after the threshold was taken.
long st_SimplifyNewEdgeGeometry(_YX_EDGE* edge, long threshold) {
  long id = 0;
  if (yx_getidx(edge, &id) != 0) return 11;
  if (id <= threshold) return 0;
  tbx::TbmAutoNwCurvPtr curve, simplified;
  if (yx_CopyEdgeGeometry(edge, curve.Out()) != 0) return 12;
  if (st_SimplifyCurve(curve.Get(), simplified.Out()) != 0) return 13;
  if (yx_ReplaceEdgeGeometry(edge, simplified.Get()) != 0) return 14;
  return 0;
}

/// Joins the two isolated edges at the vertex when they meet within the kink.
long st_ConnectTangentEdgesAtVertex(double kinkDegrees, _YX_VERTEX* vertex) {
  KernelArray<_YX_EDGE*> edges;
  yx_GetVertexAllEdge(vertex, edges.countOut(), edges.out());
  if (edges.size() != 2) return 0;
  _YX_MODEL* model = yx_GetModel();
  double saved = 1.0;
  if (yx_GetModelTolerance(model, YX_MODEL_TOL_TANGENT_ANGLE, &saved) != 0) saved = 1.0;
  yx_SetModelTolerance(model, YX_MODEL_TOL_TANGENT_ANGLE, kinkDegrees);
  const long result = yx_ConnectTangentIsolatedEdges(vertex, 2, nullptr);
  yx_SetModelTolerance(model, YX_MODEL_TOL_TANGENT_ANGLE, saved);
  return result == 0 ? 0 : 1;
}

long st_CleanWireFrameOfBody(_YX_BODY* body, double kinkDegrees) {
  KernelArray<_YX_EDGE*> isolated;
  if (yx_GetAllIsoEdge(body, isolated.countOut(), isolated.out()) != 0) return 1;
  long threshold = -1;
  if (yx_mxegid2(&threshold) != 0) return 2;
  // In the order of creation: each join replaces edges that later vertices would otherwise see.
  std::set<_YX_VERTEX*, HandleLess> vertices;
  for (const _YX_EDGE* edge : isolated) {
    _YX_VERTEX *start = nullptr, *end = nullptr;
    if (yx_GetEdgeVertices(edge, &start, &end) != 0) return 3;
    vertices.insert(start);
    vertices.insert(end);
  }
  vertices.erase(nullptr);
  for (_YX_VERTEX* vertex : vertices) st_ConnectTangentEdgesAtVertex(kinkDegrees, vertex);

  if (yx_GetAllIsoEdge(body, isolated.countOut(), isolated.out()) != 0) return 0;
  for (_YX_EDGE* edge : isolated) st_SimplifyNewEdgeGeometry(edge, threshold);
  return 0;
}

}  // namespace

long ZarGeomUtil::CleanWireFrame(double tolerance, double kinkDegrees) {
  return kLog.Guarded("ZarGeomUtil::CleanWireFrame", mhns::kUnexpectedException, [&] {
    YxWfcOption option{};
    yx_InitializeWfcOption(kCleaningMode, &option);
    for (const YX_WFC_WORD step : kSkippedSteps) option.word[step] = 0;

    KernelArray<_YX_BODY*> bodies;
    yx_GetModelAllBody(yx_GetModel(), bodies.countOut(), bodies.out());
    yx_CleanWireFrameInModel(tolerance, &option);

    const mhns::CurrentBodyScope restoreCurrent;
    for (_YX_BODY* body : bodies) {
      yx_SetCurrentBody(body);
      st_CleanWireFrameOfBody(body, kinkDegrees);
    }
    return 0L;
  });
}
