// Checks over the regions of the model before and after their faces are made: which fillets and vertex blends became
// needless, which error regions wait for the second pass, whether every boundary edge has its base faces; and the
// debug layers of the faces, and the rebuilding of the uv curves with the removal of the faces that they show to
// enclose nothing.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <vector>

#include "DriverStages.h"
#include "kernel/Bodies.h"
#include "kernel/Editing.h"
#include "kernel/Memory.h"
#include "kernel/Queries.h"
#include "kernel/UvCurves.h"
#include "mh_util/MhDebugFile.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhText.h"
#include "nurbs/CurveCalls.h"
#include "reverse/MhwBaseRegion.h"
#include "reverse/MhwFillet.h"
#include "reverse/MhwVertexBlend.h"
#include "reverse/RvResultLog.h"
#include "reverse/kernel_helpers/ParameterLoops.h"

namespace mhns::driver_stages {

namespace {

constexpr mhns::LogSource kLog("reverse/MhwReverse");

using Edge = MhwReverseData::BoundaryEdge;
using RegionType = MhwReverseDataDef::RegionType;

/// The side of a boundary edge that faces the fillet, for a use in its rim list `k` or its front list `k`.
long st_FilletSide(bool rim, long k, bool forward) {
  if (rim) return forward ? 1 - k : k;
  return forward ? k : 1 - k;
}

/// Calls `visit(use, side)` for every use of the fillet's four lists with the side that faces the fillet, until it
/// answers false. @return false when stopped.
template <class Visit>
bool st_ForEachFilletUse(const MhwFillet& fillet, Visit&& visit) {
  for (const bool rim : {true, false}) {
    for (long k = 0; k < 2; ++k) {
      const auto& uses = rim ? fillet.GetRTerminalEdgeIDPairArray(k) : fillet.GetFTerminalEdgeIDPairArray(k);
      for (const auto& [id, forward] : uses)
        if (!visit(id, st_FilletSide(rim, k, forward))) return false;
    }
  }
  return true;
}

template <class Visit>
bool st_ForEachBlendUse(const MhwVertexBlend& blend, Visit&& visit) {
  for (long loop = 0; loop < blend.GetBoundaryEdgeLoopNum(); ++loop)
    for (const auto& [id, forward] : blend.GetBoundaryEdgeIDArray(loop))
      if (!visit(id, forward ? 0L : 1L)) return false;
  return true;
}

const Edge* st_EdgeAt(const MhwReverseData& data, long id) {
  const auto& edges = data.GetBoundaryEdgeArray();
  return id >= 0 && static_cast<std::size_t>(id) < edges.size() ? &edges[id] : nullptr;
}

/// Sums the polyline lengths of the uses whose facing side names this element (valid) or anything else (invalid);
/// @return 1 when the invalid length is the longer.
template <class ForEach>
long st_Replaced(const MhwReverseData& data, ForEach&& forEach, RegionType type, long id, const char* function) {
  return kLog.Guarded(function, 0L, [&] {
    double valid = 0.0, invalid = 0.0;
    forEach([&](long edgeId, long side) {
      const Edge* edge = st_EdgeAt(data, edgeId);
      MH_VERIFY(edge != nullptr);
      double length = 0.0;
      if (const long code = edge->GetPolyline().CalcLength(length)) {
        kLog.Push(function, code, "CalcLength");
        kLog.Throw("CalcLength");
      }
      (edge->GetRegionType(side) == type && edge->GetRegionID(side) == id ? valid : invalid) += length;
      return true;
    });
    char line[128];
    std::snprintf(line, sizeof line, "dValidLength = %lg, dInvalidLength = %lg", valid, invalid);
    kLog.Info(line);
    return invalid > valid ? 1L : 0L;
  });
}

// A region is needless when its loop no longer runs along base regions, or when it has no mesh of its own and
// another region has taken its place. A region left without a mesh but not replaced is kept, to be recovered.
template <class LoopValid, class Assigned, class Replaced>
bool st_Needless(const char* function, long id, LoopValid&& loopValid, Assigned&& assigned, Replaced&& replaced,
                 const char* replacedMessage, const char* keptMessage) {
  return kLog.Guarded(function, true, [&] {
    if (!loopValid()) return true;
    if (assigned()) return false;
    kLog.WarningWith(id, "Polygon region is not assigned.");
    if (replaced() == 1) {
      kLog.WarningWith(id, replacedMessage);
      return true;
    }
    if (keptMessage) kLog.WarningWith(id, keptMessage);
    return false;
  });
}

}  // namespace

bool st_IsFilletBELoopValid(const MhwReverseData& data, const MhwFillet& fillet) {
  return !st_ForEachFilletUse(fillet, [&](long id, long side) {
    const Edge* edge = st_EdgeAt(data, id);
    return edge && edge->GetRegionType(side) == MhwReverseDataDef::RegionType_BaseRegion;
  });
}

long st_IsFilletReplacedByOtherRegion(const MhwReverseData& data, const MhwFillet& fillet) {
  return st_Replaced(
      data, [&](auto&& visit) { st_ForEachFilletUse(fillet, visit); }, MhwReverseDataDef::RegionType_Fillet,
      fillet.GetID(), "st_IsFilletReplacedByOtherRegion");
}

bool st_IsNeedlessFillet(const MhwReverseData& data, const MhwFillet& fillet) {
  return st_Needless(
      "st_IsNeedlessFillet", fillet.GetID(), [&] { return st_IsFilletBELoopValid(data, fillet); },
      [&] { return fillet.GetSharedMesh() != nullptr; }, [&] { return st_IsFilletReplacedByOtherRegion(data, fillet); },
      "A fillet has been replaced by other region.", "To be recovered as Fillet.");
}

bool st_IsVertexBlendBELoopValid(const MhwReverseData& data, const MhwVertexBlend& vertexBlend) {
  return !st_ForEachBlendUse(vertexBlend, [&](long id, long) {
    const Edge* edge = st_EdgeAt(data, id);
    return edge && edge->GetRegionType(0) == MhwReverseDataDef::RegionType_BaseRegion &&
           edge->GetRegionType(1) == MhwReverseDataDef::RegionType_BaseRegion;
  });
}

long st_IsVertexBlendReplacedByOtherRegion(const MhwReverseData& data, const MhwVertexBlend& vertexBlend) {
  return st_Replaced(
      data, [&](auto&& visit) { st_ForEachBlendUse(vertexBlend, visit); }, MhwReverseDataDef::RegionType_VertexBlend,
      vertexBlend.GetID(), "st_IsVertexBlendReplacedByOtherRegion");
}

bool st_IsNeedlessVertexBlend(const MhwReverseData& data, const MhwVertexBlend& vertexBlend) {
  return st_Needless(
      "st_IsNeedlessVertexBlend", vertexBlend.GetID(), [&] { return st_IsVertexBlendBELoopValid(data, vertexBlend); },
      [&] { return vertexBlend.GetTargetWDMT() != nullptr; },
      [&] { return st_IsVertexBlendReplacedByOtherRegion(data, vertexBlend); },
      "A VB has been replaced by other region.", nullptr);
}

long st_DetectBaseFaceAbsence(const MhwReverseData& data) {
  return kLog.Guarded("st_DetectBaseFaceAbsence", kUnexpectedException, [&]() -> long {
    const mhns::DebugFileOpen file("FaceAbsenceBoundaryEdge.txt");
    bool failed = false;
    const auto& edges = data.GetBoundaryEdgeArray();
    for (std::size_t i = 0; i < edges.size(); ++i) {
      const Edge& edge = edges[i];
      if (edge.GetType() == Edge::Invalid || edge.GetZarEdgeArray().empty()) continue;
      long baseSides = 0;
      for (long side = 0; side < 2; ++side)
        if (edge.GetRegionType(side) == MhwReverseDataDef::RegionType_BaseRegion) ++baseSides;
      bool report = false;
      for (const ZarEdgeDir& directed : edge.GetZarEdgeArray()) {
        if (!directed.GetEdge()) {
          kLog.FailedWith(static_cast<long>(i), "Invalid edge in (BEID)!");
          report = true;
          break;
        }
        KernelArray<_YX_FACE*> faces;
        if (const long code = yx_GetEdgeAllFace(directed.GetEdge(), faces.countOut(), faces.out())) {
          kLog.FailedWith(code, nullptr);
          return 1;
        }
        if (static_cast<long>(faces.size()) < baseSides) {
          failed = true;
          kLog.FailedWith(static_cast<long>(i), "No Base Face!");
          report = true;
          break;
        }
      }
      if (report && file.GetFileP()) {
        file.Print("*****BEID = %ld  *****\n", static_cast<long>(i));
        std::vector<_fw_vec> points;
        edge.GetPolyline().CollectPoints(points);
        for (const _fw_vec& p : points) file.Print("%lf, %lf, %lf\n", p.x, p.y, p.z);
      }
    }
    kLog.Info(failed ? "Some Base Face NG!" : "All Base Face OK!");
    return 0;
  });
}

long st_CalcZarEdgesLength(const double* tol, const std::vector<ZarEdgeDir>& edges, double& length) {
  return kLog.Guarded("st_CalcZarEdgesLength", kUnexpectedException, [&] {
    length = 0.0;
    for (const ZarEdgeDir& directed : edges) {
      _YX_EDGE* edge = directed.GetEdge();
      if (!edge) continue;
      _nw_curv* curve = nullptr;
      if (const long code = yx_GetEdgeGeometryPtr(edge, &curve)) {
        kLog.Clear(MH_LOG_WARNING, "st_CalcZarEdgesLength", code, "yx_GetEdgeGeometryPtr");
        continue;
      }
      double start = 0.0, end = 0.0, piece = 0.0;
      if (const long code = gm_GetCurveParamRange(curve, &start, &end)) {
        kLog.Clear(MH_LOG_WARNING, "st_CalcZarEdgesLength", code, "gm_GetCurveParamRange");
        continue;
      }
      if (const long code = nwLenNbs2(tol, start, end, curve, &piece)) {
        kLog.Clear(MH_LOG_WARNING, "st_CalcZarEdgesLength", code, "nwLenNbs2");
        continue;
      }
      length += piece;
    }
    return 0L;
  });
}

bool st_IsErrorRegionToCreateLater(const double* tol, long mode, long loopLimit, const MhwReverseData& data,
                                   const MhwBaseRegion& region) {
  return kLog.Guarded("st_IsErrorRegionToCreateLater", false, [&] {
    const auto& loops = region.GetBoundaryEdgeIDDirArrayArray();
    if (mode != 2 && mode != 3) return false;
    if (mode == 2 && loops.size() != 1) return false;
    if (mode == 3 && loopLimit > 0 && static_cast<long>(loops.size()) > loopLimit) return false;
    const auto& errorIds = data.GetErrorRegionId();
    if (std::find(errorIds.begin(), errorIds.end(), region.GetID()) == errorIds.end()) return false;
    double formerBlend = 0.0, other = 0.0;
    for (const auto& loop : loops) {
      for (const auto& use : loop) {
        const Edge* edge = st_EdgeAt(data, use.GetBoundaryEdgeID());
        MH_VERIFY(edge != nullptr);
        double length = 0.0;
        if (const long code = st_CalcZarEdgesLength(tol, edge->GetZarEdgeArray(), length)) {
          kLog.Clear(MH_LOG_WARNING, "st_IsErrorRegionToCreateLater", code, "st_CalcZarEdgesLength");
          continue;
        }
        const long side = use.IsForward() ? 0 : 1;
        (data.IsErrorRegionBESide(use.GetBoundaryEdgeID(), side) ? formerBlend : other) += length;
      }
    }
    return formerBlend > other;
  });
}

void st_SetFacesLayer(const std::vector<_YX_FACE*>& faces, long layer) {
  kLog.Guarded("st_SetFacesLayer", [&] {
    for (_YX_FACE* face : faces)
      if (const long code = yx_SetFaceDispAttr(face, 0, layer))
        kLog.Clear(MH_LOG_WARNING, "st_SetFacesLayer", code, "yx_SetFaceDispAttr");
  });
}

void st_SetFilletFaceLayer(const MhwReverseData& data) {
  kLog.Guarded("st_SetFilletFaceLayer", [&] {
    for (const MhwFillet& fillet : data.GetFilletArray())
      if (!fillet.IsDeleted()) st_SetFacesLayer(fillet.GetZarFaceArray(), LAYER_FILLET);
  });
}

void st_SetVertexBlendFaceLayer(const MhwReverseData& data) {
  kLog.Guarded("st_SetVertexBlendFaceLayer", [&] {
    for (const auto& [id, blend] : data.GetVertexBlendMap())
      if (!blend.IsDeleted()) st_SetFacesLayer(blend.GetZarFaceArray(), LAYER_VERTEX_BLEND);
  });
}

void st_SetErrorAndSegmentFaceLayer(const RvResultLog& log) {
  kLog.Guarded("st_SetErrorAndSegmentFaceLayer", [&] {
    const std::pair<RvResultLog::RegionType, long> layers[] = {
        {RvResultLog::ErrorRegionVB, LAYER_ERROR_VERTEX_BLEND},
        {RvResultLog::ErrorRegionQF, LAYER_ERROR_QUAD_FACE},
        {RvResultLog::ErrorRegionUnknown, LAYER_ERROR_UNKNOWN},
        {RvResultLog::BaseRecoverySeg, LAYER_RECOVERY_SEGMENT},
        {RvResultLog::BaseRecoveryQF, LAYER_RECOVERY_QUAD_FACE},
        {RvResultLog::BaseRecoveryUnknown, LAYER_RECOVERY_UNKNOWN}};
    for (const auto& [type, layer] : layers) {
      std::vector<_YX_FACE*> faces;
      log.GetRegionFaces(type, &faces);
      st_SetFacesLayer(faces, layer);
    }
  });
}

namespace {

long st_DropRoughUv(void* element) {
  auto* use = static_cast<_YX_UVC*>(element);
  long status = 0;
  if (yx_GetUvcGeomStatus(use, &status) != 0) return 2;
  if (status != YX_UV_PRECISE) yx_RemoveUvc2DGeometry(use);
  return 0;
}

long st_DropRoughUvOfEdge(void* element) { return yx_DoForAll(element, YX_ALL_EDGE_UVC, st_DropRoughUv, 0); }

long st_DropRoughUvOfBody(void* element) { return yx_DoForAll(element, YX_ALL_EDGE, st_DropRoughUvOfEdge, 0); }

}  // namespace

bool st_CreateAllUVCurve() {
  KernelArray<_YX_BODY*> bodies;
  if (yx_GetModelAllBody(yx_GetModel(), bodies.countOut(), bodies.out()) == 0)
    for (_YX_BODY* body : bodies) st_DropRoughUvOfBody(body);
  return yx_cluval2(2, 0) == 0;
}

namespace {

/// Takes a deleted face out of the faces of the base regions and fillets that made it, counting it among their failed
/// ones, so that a region that had no other face counts as one left without a face.
void st_ForgetFace(MhwReverseData& data, _YX_FACE* face) {
  std::vector<_YX_FACE*> kept;
  const auto without = [&](const std::vector<_YX_FACE*>& faces) {
    kept = faces;
    return std::erase(kept, face) != 0;
  };
  for (MhwBaseRegion& region : data.ModifyBaseRegionArray()) {
    if (without(region.GetZarFaceArray())) region.SetZarFaceArray(kept, region.GetFailedFaceCount() + 1);
  }
  for (MhwFillet& fillet : data.ModifyFilletArray()) {
    if (without(fillet.GetZarFaceArray())) fillet.SetZarFaceArray(kept, fillet.GetFailedFaceCount() + 1);
  }
}

/// A hole narrower on the mean than this share of the mesh's mean edge encloses nothing: twice its area over its
/// length. The mesh could show no such hole; it is a crack, whose two sides lie on each other.
constexpr double kSlitWidthShare = 0.1;

/// How near the two sides of a spike lie to each other at most, as a share of the mesh's mean edge.
constexpr double kSpikeWidthShare = 0.1;

/// The edges of a loop that no other loop uses, in the order of the loop; empty where another loop uses one.
std::vector<_YX_EDGE*> st_EdgesOfLoneLoop(_YX_LOOP* loop) {
  KernelArray<_YX_UVC*> uses;
  if (yx_GetLoopAllUVc(loop, uses.countOut(), uses.out()) != 0 || uses.empty()) return {};
  const std::set<_YX_UVC*> own(uses.begin(), uses.end());
  std::vector<_YX_EDGE*> edges;
  for (_YX_UVC* use : uses) {
    _YX_EDGE* edge = nullptr;
    if (yx_GetUvcEdge(use, &edge) != 0 || edge == nullptr) return {};
    if (std::ranges::find(edges, edge) != edges.end()) continue;
    KernelArray<_YX_UVC*> all;
    if (yx_GetEdgeAllUvc(edge, all.countOut(), all.out()) != 0) return {};
    if (!std::ranges::all_of(all, [&](_YX_UVC* other) { return own.contains(other); })) return {};
    edges.push_back(edge);
  }
  return edges;
}

/// The length of the edges of a loop, each as often as the loop runs along it. @return false when one is not known.
bool st_LoopLength(_YX_LOOP* loop, double* length) {
  KernelArray<_YX_UVC*> uses;
  if (yx_GetLoopAllUVc(loop, uses.countOut(), uses.out()) != 0) return false;
  *length = 0.0;
  for (_YX_UVC* use : uses) {
    _YX_EDGE* edge = nullptr;
    _YX_CURVE* curve = nullptr;
    double edgeLength = 0.0;
    if (yx_GetUvcEdge(use, &edge) != 0 || yx_GetEdgeCurve(edge, &curve) != 0 || yx_clcvln(curve, &edgeLength) != 0) {
      return false;
    }
    *length += edgeLength;
  }
  return true;
}

}  // namespace

long st_CutSpikesOfLoops(_YX_BODY* body, double meanEdge) {
  long cut = 0;
  if (!(meanEdge > 0)) return 0;
  if (const long code = yx_CutSpikesOfLoopsInBody(body, kSpikeWidthShare * meanEdge, &cut)) {
    kLog.WarningWith(code, "yx_CutSpikesOfLoopsInBody");
  }
  return cut;
}

long st_RemoveSlitsFromFaces(_YX_BODY* body, double meanEdge) {
  return st_CountFacesWhere(kLog, "st_RemoveSlitsFromFaces", body, [meanEdge](_YX_FACE* face) {
    KernelArray<_YX_LOOP*> loops;
    if (yx_GetFaceAllLoop(face, loops.countOut(), loops.out()) != 0 || loops.size() < 2) return false;
    // The loop that encloses the most bounds the face from outside, whatever its flag says.
    std::vector<double> areas(loops.size(), 0.0);
    for (std::size_t i = 0; i < loops.size(); ++i) {
      if (yx_cllpar(2, loops[i], &areas[i]) != 0) return false;
    }
    const auto outer = std::ranges::max_element(areas, {}, [](double area) { return std::abs(area); }) - areas.begin();
    long removed = 0;
    for (std::size_t i = 0; i < loops.size(); ++i) {
      double length = 0.0;
      // A loop that goes round a closed surface, as the free rim of an open tube does, measures its area from a side
      // of the parameters and can come out as narrow as a crack.
      if (static_cast<long>(i) == outer || !mhns::st_LoopClosesInParameters(loops[i])) continue;
      if (!st_LoopLength(loops[i], &length)) continue;
      if (!(2.0 * std::abs(areas[i]) < kSlitWidthShare * meanEdge * length)) continue;
      const std::vector<_YX_EDGE*> edges = st_EdgesOfLoneLoop(loops[i]);
      if (edges.empty()) continue;
      if (const long code = yx_dellop(0, loops[i])) {
        kLog.WarningWith(code, "yx_dellop");
        continue;
      }
      for (_YX_EDGE* edge : edges) {
        if (const long code = yx_dlegal(edge)) kLog.WarningWith(code, "yx_dlegal");
      }
      ++removed;
    }
    if (removed == 0) return false;
    long index = 0;
    yx_getidx(face, &index);
    kLog.Warning(mhns::Format("Face %ld: %ld inner loops that enclose nothing removed", index, removed).c_str());
    return true;
  });
}

long st_RemoveFacesThatEncloseNothing(_YX_BODY* body, MhwReverseData& data) {
  return st_CountFacesWhere(kLog, "st_RemoveFacesThatEncloseNothing", body, [&data](_YX_FACE* face) {
    long encloses = 1;
    if (yx_CheckFaceEnclosesRegion(face, &encloses) != 0 || encloses) return false;
    long index = 0;
    yx_getidx(face, &index);
    kLog.Warning(mhns::Format("Face %ld goes round its surface and encloses nothing on it: removed", index).c_str());
    if (const long code = yx_dlfcal(0, face)) {
      kLog.WarningWith(code, "yx_dlfcal");
      return false;
    }
    st_ForgetFace(data, face);
    return true;
  });
}

}  // namespace mhns::driver_stages
