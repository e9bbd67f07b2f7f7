#include <algorithm>
#include <utility>
#include <vector>

#include "kernel/Editing.h"
#include "kernel/Memory.h"
#include "kernel/Queries.h"
#include "mh_polygon/MhPlanarPath.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/MhReport.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/FitCalls.h"
#include "nurbs/Holders.h"
#include "reverse/MhwReverseData.h"
#include "reverse/MhwReverseUtil.h"
#include "reverse/ZarGeomUtil.h"

// Fairing the curves of the network's kernel edges, and shortcuts between two chains of boundary edges.

namespace {

constexpr mhns::LogSource kLog("reverse/MhwReverseUtil");

using BoundaryEdge = MhwReverseData::BoundaryEdge;
using Chain = std::vector<std::pair<long, bool>>;

/// The share of the narrowest width beside an edge by which its curve may move, for an edge along trace points and
/// for any other.
constexpr double kTraceEdgeFairingShare = 0.125;
constexpr double kFairingShare = 0.25;
/// A shortcut is made only where it is clearly shorter than the connection at the chains' starts.
constexpr double kShortcutRatio = 0.95;

/// The fairing distance of an edge: the largest one, or less where a fillet or vertex blend beside it is narrow.
double st_FairingDistance(const double* tolerances, double largest, const MhwReverseData& model,
                          const BoundaryEdge& edge) {
  double distance = largest;
  for (long side = 0; side < 2; ++side) {
    const long regionId = edge.GetRegionID(side);
    if (regionId < 0) continue;
    double width = 0.0;
    if (edge.GetRegionType(side) == MhwReverseDataDef::RegionType_Fillet) {
      width = model.GetFilletArray().at(regionId).GetMinArcLength();
    } else if (edge.GetRegionType(side) == MhwReverseDataDef::RegionType_VertexBlend) {
      const auto blend = model.GetVertexBlendMap().find(regionId);
      if (blend == model.GetVertexBlendMap().end()) continue;
      width = blend->second.GetMinFilletArcLength();
    } else {
      continue;
    }
    const double candidate = width * (edge.GetUseTracePoint() ? kTraceEdgeFairingShare : kFairingShare);
    if (candidate >= tolerances[0] && candidate < distance) distance = candidate;
  }
  return distance;
}

/// Fairs the curve of each kernel edge; where the edge has a face, lays the result back onto its surface and onto the
/// old curve's end points. @return 0; 6 when fairing fails, 2 when the old ends cannot be read, 7 when the result
///   cannot be bent onto them.
long st_SmoothingOneBoundaryEdge(const double* tolerances, double largest, const MhwReverseData& model,
                                 const BoundaryEdge& edge) {
  return kLog.Guarded("st_SmoothingOneBoundaryEdge", mhns::kUnexpectedException, [&]() -> long {
    const double distance = st_FairingDistance(tolerances, largest, model, edge);
    for (const ZarEdgeDir& directed : edge.GetZarEdgeArray()) {
      _YX_EDGE* const kernelEdge = directed.GetEdge();
      _nw_curv* curve = nullptr;
      if (const long code = yx_GetEdgeGeometryPtr(kernelEdge, &curve)) {
        kLog.FailedWith(code, "yx_GetEdgeGeometryPtr");
        continue;
      }
      tbx::TbmAutoNwCurvPtr faired;
      if (const long code = ZarGeomUtil::FairingCurve3(tolerances, curve, distance, faired.Out())) {
        kLog.FailedWith(code, "ZarGeomUtil::FairingCurve3");
        return 6L;
      }
      if (!faired) {
        kLog.Info("null");
        continue;
      }
      KernelArray<_YX_FACE*> faces;
      if (const long code = yx_GetEdgeAllFace(kernelEdge, faces.countOut(), faces.out())) {
        kLog.FailedWith(code, "yx_GetEdgeAllFace");
        continue;
      }
      if (!faces.empty()) {
        _nf_surf* surface = nullptr;
        if (const long code = yx_GetFaceSurfGeometryPtr(faces[0], &surface)) {
          kLog.FailedWith(code, "yx_GetFaceSurfGeometryPtr");
          continue;
        }
        const double projectionTolerances[3] = {tolerances[0], tolerances[1], 0.1 * tolerances[2]};
        tbx::TbmAutoNwCurvPtr projected;
        if (const long code =
                gm_ProjectCrvOntoSrf(projectionTolerances, faired.Get(), surface, nullptr, projected.Out())) {
          kLog.FailedWith(code, "gm_ProjectCrvOntoSrf");
          continue;
        }
        if (projected) faired = std::move(projected);
        Vec3 ends[2];
        if (const long code = gm_GetNbcTerminals(tolerances, curve, 0, ends[0], ends[1])) {
          kLog.FailedWith(code, "gm_GetNbcTerminals");
          return 2L;
        }
        for (const int terminal : {1, 2}) {
          tbx::TbmAutoNwCurvPtr pinned;
          if (const long code = ftCvPtF5(faired.Get(), terminal, ends[terminal - 1], 0, tolerances, pinned.Out())) {
            kLog.FailedWith(code, "ftCvPtF5");
            return 7L;
          }
          if (pinned) faired = std::move(pinned);
        }
      }
      _YX_CURVE* element = nullptr;
      if (const long code = yx_GetEdgeCurve(kernelEdge, &element)) {
        kLog.FailedWith(code, "yx_GetEdgeCurve");
        continue;
      }
      if (const long code = yx_UpdateCurveGeometry(element, faired.Get())) {
        kLog.FailedWith(code, "yx_UpdateCurveGeometry");
      }
    }
    return 0L;
  });
}

/// The boundary vertices of a chain from its start: the start, then the far end of each edge as it is walked.
std::vector<long> st_ChainVertices(const MhwReverseData& model, long start, const Chain& chain) {
  std::vector<long> vertices = {start};
  for (const auto& [id, forward] : chain) {
    vertices.push_back(model.GetBoundaryEdgeArray().at(id).GetConnectedBoundaryVertexID(forward ? 1 : 0));
  }
  return vertices;
}

Vec3 st_PointOf(const MhwReverseData& model, long vertexId) {
  return model.GetBoundaryVertexArray().at(vertexId).GetPolyPnt().point();
}

}  // namespace

long MhwReverseUtil::SmoothingBoundaryEdge(const double* tolerances, double maxFairDistance,
                                           const MhwReverseData& model) {
  return kLog.Guarded("SmoothingBoundaryEdge", mhns::kUnexpectedException, [&] {
    for (const BoundaryEdge& edge : model.GetBoundaryEdgeArray()) {
      if (edge.IsInvalid()) continue;
      // Border edges on sharp edges of the mesh keep their curves.
      if (edge.GetType() == BoundaryEdge::Border && !edge.GetPolyline().IsFreeEdge()) continue;
      if (const long code = st_SmoothingOneBoundaryEdge(tolerances, maxFairDistance, model, edge)) {
        kLog.FailedWith(code, "st_SmoothingOneBoundaryEdge");
      }
    }
    return 0L;
  });
}

long MhwReverseUtil::ConnectNearestBVBetweenBEArrays(const double* tolerances, MhwReverseData& model,
                                                     const RvBoundaryVertex& first, const RvBoundaryVertex& second,
                                                     const Chain& firstChain, const Chain& secondChain,
                                                     BoundaryEdge::Type type, bool* connected, long* newEdgeId,
                                                     Chain& result) {
  MH_VERIFY(newEdgeId != nullptr);
  if (connected) *connected = false;
  *newEdgeId = -1;

  const std::vector<long> firstVertices = st_ChainVertices(model, first.GetID(), firstChain);
  const std::vector<long> secondVertices = st_ChainVertices(model, second.GetID(), secondChain);
  const double startDistance = Distance(first.GetPolyPnt().point(), second.GetPolyPnt().point());
  double best = startDistance;
  std::size_t bestFirst = 0;
  std::size_t bestSecond = 0;
  for (std::size_t i = 0; i < firstVertices.size(); ++i) {
    for (std::size_t j = 0; j < secondVertices.size(); ++j) {
      const double distance = Distance(st_PointOf(model, firstVertices[i]), st_PointOf(model, secondVertices[j]));
      if (distance < best) {
        best = distance;
        bestFirst = i;
        bestSecond = j;
      }
    }
  }
  if (best >= kShortcutRatio * startDistance) return 0;

  const long ends[2] = {firstVertices[bestFirst], secondVertices[bestSecond]};
  const MhwPolygonPoint points[2] = {model.GetBoundaryVertexArray().at(ends[0]).GetPolyPnt(),
                                     model.GetBoundaryVertexArray().at(ends[1]).GetPolyPnt()};
  bool reached = false;
  MhwPolyline path;
  if (mhns::g_ConnectTwoPointsOnPolygonByPlannerPath2(tolerances, model.ModifyMultiTriangle()->container(), points,
                                                      reached, path) != 0 ||
      !reached) {
    return 0;
  }
  const RvBoundaryVertex::Type types[2] = {RvBoundaryVertex::Type_Divided, RvBoundaryVertex::Type_Divided};
  const MhwReverseDataDef::RegionType regionTypes[2] = {MhwReverseDataDef::RegionType_NotDefined,
                                                        MhwReverseDataDef::RegionType_NotDefined};
  const long regionIds[2] = {-1, -1};
  long created[2] = {-1, -1};
  if (model.CreateBoundaryEdgeFromPolyline(tolerances, path, 1, type, -1, ends, types, regionTypes, regionIds,
                                           *newEdgeId, created, true, false, true, false) != 0) {
    kLog.Failed("");
    return 1;
  }
  ExtractBEDirSeq(firstChain, 0, bestFirst, result);
  result.emplace_back(*newEdgeId, true);
  ExtractBEDirSeq(secondChain, bestSecond, 0, result);
  if (connected) *connected = true;
  return 0;
}
