// Recovery patches made base regions of their own: the boundary edges round each patch, and the new region on them.

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "foundation/TbmTriangleSet.h"
#include "kernel/Attributes.h"
#include "kernel/Bodies.h"
#include "kernel/Memory.h"
#include "kernel/Queries.h"
#include "mh_io/MhwMt2Obj.h"
#include "mh_polygon/MhCurveProjection.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/MhwPolyline.h"
#include "mh_util/MhDebugFile.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhText.h"
#include "reverse/MhwRecoverPatch.h"
#include "reverse/MhwReverse.h"
#include "reverse/MhwReverseUtil.h"
#include "reverse/RvBoundaryVertex.h"
#include "reverse/RvResultLog.h"
#include "reverse/ZarEdgeSequence.h"

namespace {

constexpr mhns::LogSource kLog("reverse/MhwReverse");

/// The properties by which the kernel edges and vertices of patches remember the boundary edge or vertex made for
/// them, so that a second patch along the same kernel edge shares it.
constexpr const char* kEdgeProperty = "Reverse:RecoverPatch:BEID";
constexpr const char* kVertexProperty = "Reverse:RecoverPatch:BVID";

using Loop = std::vector<MhwBaseRegion::BoundaryEdgeIDDir>;

/// The boundary edge of each kernel edge of the region's loops.
std::map<_YX_EDGE*, long> st_EdgeOwners(const MhwReverseData& data, const MhwBaseRegion& region) {
  std::map<_YX_EDGE*, long> owners;
  for (const Loop& loop : region.GetBoundaryEdgeIDDirArrayArray()) {
    for (const MhwBaseRegion::BoundaryEdgeIDDir& use : loop) {
      const long id = use.GetBoundaryEdgeID();
      if (id < 0 || id >= static_cast<long>(data.GetBoundaryEdgeArray().size())) continue;
      for (const ZarEdgeDir& edge : data.GetBoundaryEdge(static_cast<int>(id)).GetZarEdgeArray()) {
        owners[edge.GetEdge()] = id;
      }
    }
  }
  return owners;
}

/// The integer property of a kernel element; -1 when it has none. @return 0, or the code of the element lookup.
long st_ReadId(void* element, const char* name, long* id) {
  *id = -1;
  _W3_ELEMENT* properties = nullptr;
  if (const long code = w3_GetElementFromBrepElement(element, 0, &properties)) return code;
  w3_GetElementIntegerProperty(properties, name, id);
  return 0;
}

long st_WriteId(void* element, const char* name, long id) {
  _W3_ELEMENT* properties = nullptr;
  if (const long code = w3_GetElementFromBrepElement(element, 0, &properties)) return code;
  return w3_SetElementIntegerProperty(properties, 0, name, id);
}

bool st_SamePlace(const MhwPolygonPoint& a, const MhwPolygonPoint& b, double tolerance) {
  return Distance(a.point(), b.point()) <= tolerance;
}

/// Cuts one boundary edge at the kernel vertices where a patch leaves it, into pieces that take its place in the
/// model. @return 0, also when there is nothing to cut; 32-35 as MakeBoundaryEdgesAroundRecoverPatch.
long st_SplitBoundaryEdge(const double* tol, MhwReverseData& data, long edgeId,
                          const std::set<_YX_VERTEX*>& splitVertices) {
  // Copies: the array of boundary edges grows below.
  const MhwReverseData::BoundaryEdge original = data.GetBoundaryEdge(static_cast<int>(edgeId));

  std::vector<std::vector<ZarEdgeDir>> pieces(1);
  for (const ZarEdgeDir& edge : original.GetZarEdgeArray()) {
    pieces.back().push_back(edge);
    if (splitVertices.count(edge.GetEndVertex())) pieces.emplace_back();
  }
  if (pieces.back().empty()) pieces.pop_back();
  if (pieces.size() < 2) return 0;

  tbx::TbmTriangleSet* mesh = data.ModifyMultiTriangle()->container();
  MhwPolyline rest = original.GetPolyline();
  std::vector<long> vertexIds = {original.GetConnectedBoundaryVertexID(0)};
  std::vector<MhwPolyline> polylines;
  for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
    _YX_VERTEX* vertex = pieces[i].back().GetEndVertex();
    Vec3 position;
    yx_GetVertexGeometry(vertex, position);
    MhwPolygonPoint cut;
    if (const long code = rest.FindNearestPoint(tol[1], position.data(), nullptr, nullptr, nullptr, nullptr, &cut)) {
      kLog.FailedWith(code, "MhwPolyline::FindNearestPoint");
      return 32;
    }
    const long vertexId = data.CreateBoundaryVertex(RvBoundaryVertex::Type_Divided);
    RvBoundaryVertex& boundaryVertex = data.ModifyBoundaryVertex(static_cast<int>(vertexId));
    boundaryVertex.SetPolyPnt(cut);
    boundaryVertex.SetZarVertex(vertex);
    vertexIds.push_back(vertexId);

    const std::string degenerate =
        mhns::Format("Creating degenerated BE at(%f, %f, %f)", cut.point().x, cut.point().y, cut.point().z);
    if (st_SamePlace(cut, rest.front(), tol[0])) {
      kLog.FailedWith(1, degenerate.c_str());
      polylines.push_back(MhwPolyline({cut, cut}));
    } else if (st_SamePlace(cut, rest.back(), tol[0])) {
      kLog.FailedWith(2, degenerate.c_str());
      polylines.push_back(rest);
      rest = MhwPolyline({cut, cut});
    } else {
      bool broken = false;
      MhwPolyline head;
      MhwPolyline tail;
      const long code = rest.Break(tol, mesh, cut, &broken, head, tail);
      if (code != 0 || !broken) {
        kLog.FailedWith(code, "MhwPolyline::Break");
        return 33;
      }
      polylines.push_back(head);
      rest = tail;
    }
  }
  polylines.push_back(rest);
  vertexIds.push_back(original.GetConnectedBoundaryVertexID(1));
  if (vertexIds.size() != pieces.size() + 1) return kLog.Error("viBVID.size() != nBENew + 1", 34);
  if (polylines.size() != pieces.size()) return kLog.Error("vzPolyNew.size() != nBENew", 35);

  std::vector<long> newIds;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const long newId = data.CreateBoundaryEdge(original.GetType());
    MhwReverseData::BoundaryEdge& piece = data.ModifyBoundaryEdge(static_cast<int>(newId));
    piece.SetZarEdgeArray(pieces[i]);
    piece.SetPolyline(data, polylines[i]);
    piece.SetBorderEdgeID(original.GetBorderEdgeID());
    for (long side = 0; side < 2; ++side)
      piece.SetRegion(side, original.GetRegionType(side), original.GetRegionID(side));
    piece.SetConnectedBoundaryVertexID(0, vertexIds[i], data);
    piece.SetConnectedBoundaryVertexID(1, vertexIds[i + 1], data);
    data.ModifyBoundaryVertex(static_cast<int>(vertexIds[i])).PushBackAroundBoundaryEdge(newId);
    data.ModifyBoundaryVertex(static_cast<int>(vertexIds[i + 1])).PushBackAroundBoundaryEdge(newId);
    newIds.push_back(newId);
  }
  MhwReverseUtil::MaintenanceBoundaryEdgeID(data, edgeId, newIds, {});
  data.RemoveBoundaryEdge(static_cast<int>(edgeId), true);
  return 0;
}

/// The boundary vertex of a kernel vertex of a new patch edge: one that a patch made before, else a new one on the
/// mesh nearest to it. @return 0; 51-53 as MakeBoundaryEdgesAroundRecoverPatch.
long st_PatchVertex(const double* tol, MhwReverseData& data, _YX_VERTEX* vertex, long* vertexId) {
  if (const long code = st_ReadId(vertex, kVertexProperty, vertexId)) {
    kLog.FailedWith(code, "w3_GetElementFromBrepElement");
    return 51;
  }
  if (*vertexId >= 0) return 0;
  *vertexId = data.CreateBoundaryVertex(RvBoundaryVertex::Type_Divided);
  Vec3 position;
  if (yx_GetVertexGeometry(vertex, position)) return kLog.Error("yx_GetVertexGeometry", 52);
  MhwPolygonPoint onMesh;
  data.GetNearestPointFinder().FindNearestPoint(tol[0], position, onMesh, nullptr);
  RvBoundaryVertex& boundaryVertex = data.ModifyBoundaryVertex(static_cast<int>(*vertexId));
  boundaryVertex.SetPolyPnt(onMesh);
  boundaryVertex.SetZarVertex(vertex);
  if (const long code = st_WriteId(vertex, kVertexProperty, *vertexId)) {
    kLog.FailedWith(code, "w3_SetElementIntegerProperty");
    return 53;
  }
  return 0;
}

/// A Spring edge along a new kernel edge of a patch, between the boundary vertices of its ends, its polyline the
/// edge's curve laid onto the mesh. @return 0; 61-64 as MakeBoundaryEdgesAroundRecoverPatch.
long st_PatchSpringEdge(const double* tol, MhwReverseData& data, _YX_EDGE* edge, const long (&vertexIds)[2],
                        long* edgeId) {
  *edgeId = data.CreateBoundaryEdge(MhwReverseData::BoundaryEdge::Spring);
  {
    MhwReverseData::BoundaryEdge& spring = data.ModifyBoundaryEdge(static_cast<int>(*edgeId));
    for (long end = 0; end < 2; ++end) {
      spring.SetConnectedBoundaryVertexID(end, vertexIds[end], data);
      data.ModifyBoundaryVertex(static_cast<int>(vertexIds[end])).PushBackAroundBoundaryEdge(*edgeId);
    }
    spring.SetZarOneEdge(ZarEdgeDir(edge, YX_DIR_FORWARD));
  }

  _nw_curv* curve = nullptr;
  if (const long code = yx_GetEdgeGeometryPtr(edge, &curve)) {
    kLog.FailedWith(code, "yx_GetEdgeGeometryPtr");
    return 61;
  }
  tbx::TbmTriangleSet* mesh = data.ModifyMultiTriangle()->container();
  // A search leaves the finder as it was; the projection merely asks for it unqualified.
  auto& finder = const_cast<MhwNearestPointFinder&>(data.GetNearestPointFinder());
  MhwPolyline projected;
  if (const long code = mhns::g_ProjectCurveOnMesh(tol, nullptr, tol[0], curve, *mesh, finder, projected)) {
    kLog.FailedWith(code, "g_ProjectCurveOnMesh");
    return 62;
  }
  if (projected.size() >= 2) {
    projected.ReplaceAt(0, data.GetBoundaryVertex(static_cast<int>(vertexIds[0])).GetPolyPnt());
    projected.ReplaceAt(projected.size() - 1, data.GetBoundaryVertex(static_cast<int>(vertexIds[1])).GetPolyPnt());
  }
  MhwPolyline adjusted;
  if (const long code = projected.AdjustOnPolygon(tol, mesh, adjusted, nullptr)) {
    kLog.FailedWith(code, "MhwPolyline::AdjustOnPolygon");
    return 63;
  }
  data.ModifyBoundaryEdge(static_cast<int>(*edgeId)).SetPolyline(data, adjusted);
  if (const long code = st_WriteId(edge, kEdgeProperty, *edgeId)) {
    kLog.FailedWith(code, "w3_SetElementIntegerProperty");
    return 64;
  }
  return 0;
}

}  // namespace

long MhwReverse::MakeBoundaryEdgesAroundRecoverPatch(const double* tol, MhwReverseData& data,
                                                     const MhwRecoverPatch& patch, std::vector<Loop>& loops) {
  return kLog.Guarded("MakeBoundaryEdgesAroundRecoverPatch", mhns::kUnexpectedException, [&]() -> long {
    std::vector<ZarEdgeSequence> patchLoops;
    if (patch.GetLoops(patchLoops) != 0) {
      kLog.Info("Bad patch loop");
      return 10L;
    }
    if (patchLoops.empty()) {
      kLog.InfoWith(0, "vzZarEdgeSequence.size() == 0");
      return 20L;
    }
    const long regionId = patch.m_nRegionID;
    MH_VERIFY(regionId >= 0 && regionId < static_cast<long>(data.GetBaseRegionArray().size()));
    const auto region = [&]() -> const MhwBaseRegion& { return data.GetBaseRegion(static_cast<int>(regionId)); };

    // The kernel edges of the patch that none of the region's boundary edges holds, in the order of the loops.
    std::map<_YX_EDGE*, long> edgeOwners = st_EdgeOwners(data, region());
    std::vector<_YX_EDGE*> newEdges;
    std::set<_YX_EDGE*> seen;
    for (const ZarEdgeSequence& loop : patchLoops) {
      for (const ZarEdgeDir& edge : loop) {
        if (!edgeOwners.count(edge.GetEdge()) && seen.insert(edge.GetEdge()).second) newEdges.push_back(edge.GetEdge());
      }
    }

    // Where a new edge starts inside one boundary edge, that boundary edge has to be cut.
    std::map<long, std::set<_YX_VERTEX*>> splitPoints;
    for (_YX_EDGE* edge : newEdges) {
      _YX_VERTEX* ends[2] = {};
      if (const long code = yx_GetEdgeVertices(edge, &ends[0], &ends[1])) {
        kLog.FailedWith(code, "yx_GetEdgeVertices");
        return 30L;
      }
      for (_YX_VERTEX* vertex : ends) {
        KernelArray<_YX_EDGE*> around;
        if (const long code = yx_GetVertexAllEdge(vertex, around.countOut(), around.out())) {
          kLog.FailedWith(code, "yx_GetVertexAllEdge");
          return 31L;
        }
        long owned = 0;
        std::set<long> owners;
        for (_YX_EDGE* other : around) {
          if (other == edge) continue;
          const auto found = edgeOwners.find(other);
          if (found == edgeOwners.end()) continue;
          ++owned;
          owners.insert(found->second);
        }
        if (owned >= 2 && owners.size() == 1) splitPoints[*owners.begin()].insert(vertex);
      }
    }
    for (const auto& [edgeId, vertices] : splitPoints) {
      if (const long code = st_SplitBoundaryEdge(tol, data, edgeId, vertices)) return code;
    }

    // The region's loops name the pieces now.
    edgeOwners = st_EdgeOwners(data, region());
    std::map<_YX_VERTEX*, long> vertexOwners;
    for (const Loop& loop : region().GetBoundaryEdgeIDDirArrayArray()) {
      for (const MhwBaseRegion::BoundaryEdgeIDDir& use : loop) {
        const MhwReverseData::BoundaryEdge& edge = data.GetBoundaryEdge(static_cast<int>(use.GetBoundaryEdgeID()));
        for (long end = 0; end < 2; ++end) {
          const long vertexId = edge.GetConnectedBoundaryVertexID(end);
          if (vertexId < 0) continue;
          if (_YX_VERTEX* vertex = data.GetBoundaryVertex(static_cast<int>(vertexId)).GetZarVertex()) {
            vertexOwners[vertex] = vertexId;
          }
        }
      }
    }

    for (_YX_EDGE* edge : newEdges) {
      long edgeId = -1;
      if (const long code = st_ReadId(edge, kEdgeProperty, &edgeId)) {
        kLog.FailedWith(code, "w3_GetElementFromBrepElement");
        return 40L;
      }
      if (edgeId < 0) {
        _YX_VERTEX* ends[2] = {};
        if (const long code = yx_GetEdgeVertices(edge, &ends[0], &ends[1])) {
          kLog.FailedWith(code, "yx_GetEdgeVertices");
          return 41L;
        }
        long vertexIds[2] = {-1, -1};
        for (int end = 0; end < 2; ++end) {
          const auto found = vertexOwners.find(ends[end]);
          if (found != vertexOwners.end()) {
            vertexIds[end] = found->second;
            continue;
          }
          if (const long code = st_PatchVertex(tol, data, ends[end], &vertexIds[end])) return code;
          vertexOwners[ends[end]] = vertexIds[end];
        }
        if (const long code = st_PatchSpringEdge(tol, data, edge, vertexIds, &edgeId)) return code;
      }
      edgeOwners[edge] = edgeId;
    }

    for (const ZarEdgeSequence& patchLoop : patchLoops) {
      Loop loop;
      std::set<long> met;
      for (const ZarEdgeDir& edge : patchLoop) {
        const auto found = edgeOwners.find(edge.GetEdge());
        if (found == edgeOwners.end() || !met.insert(found->second).second) continue;
        bool forward = false;
        for (const ZarEdgeDir& held : data.GetBoundaryEdge(static_cast<int>(found->second)).GetZarEdgeArray()) {
          if (held.GetEdge() == edge.GetEdge()) {
            forward = held.m_dir == edge.m_dir;
            break;
          }
        }
        loop.emplace_back(found->second, forward);
      }
      loops.push_back(loop);
    }
    return 0L;
  });
}

long MhwReverse::CreateBaseRegionFromRecoverPatch(const double* tol, MhwReverseData& data, const MhwRecoverPatch& patch,
                                                  long* newId) {
  return kLog.Guarded("CreateBaseRegionFromRecoverPatch", mhns::kUnexpectedException, [&]() -> long {
    kLog.InfoWith(patch.m_nRegionID, "*** Creating Recover Patch (RegionID)");
    std::vector<ZarEdgeSequence> patchLoops;
    if (patch.GetLoops(patchLoops) != 0) {
      kLog.Info("Bad patch loop");
      return 10L;
    }

    const std::string& directory = mhns::DebugFileOpen::GetDebugLogDir();
    if (!directory.empty()) {
      const std::string stem = mhns::Format("%s/rec_patch_loops_%ld_(%ld)", directory.c_str(),
                                            static_cast<long>(patch.m_nRegionID), static_cast<long>(patch.m_nPatchID));
      if (std::FILE* file = std::fopen((stem + ".txt").c_str(), "w")) {
        for (std::size_t i = 0; i < patchLoops.size(); ++i) {
          const ZarEdgeSequence& loop = patchLoops[i];
          std::fprintf(file, "Loop[%lu]   %s  %s\n", static_cast<unsigned long>(i),
                       loop.Validate() ? "Valid" : "Invalid!", loop.IsClosed() ? "Closed" : "Open!");
          for (const ZarEdgeDir& edge : loop) {
            long edgeIndex = -1;
            yx_getidx(edge.GetEdge(), &edgeIndex);
            _YX_VERTEX* ends[2] = {};
            yx_GetEdgeVertices(edge.GetEdge(), &ends[0], &ends[1]);
            long vertexIndex[2] = {-1, -1};
            Vec3 position[2];
            for (int end = 0; end < 2; ++end) {
              yx_getidx(ends[end], &vertexIndex[end]);
              yx_GetVertexGeometry(ends[end], position[end]);
            }
            std::fprintf(file, "  e[%ld] dir(%ld) : v[%ld] (%lf, %lf, %lf)-> v[%ld] (%lf, %lf, %lf)\n", edgeIndex,
                         static_cast<long>(edge.m_dir), vertexIndex[0], position[0].x, position[0].y, position[0].z,
                         vertexIndex[1], position[1].x, position[1].y, position[1].z);
          }
        }
        std::fclose(file);
      }
      MhwMt2Obj(patch.m_triangleSet.GetData()).Write((stem + ".obj").c_str(), false);
    }

    std::vector<Loop> loops;
    if (const long code = MakeBoundaryEdgesAroundRecoverPatch(tol, data, patch, loops)) {
      kLog.FailedWith(code, "MakeBoundaryEdgesAroundRecoverPatch");
      return 20L;
    }

    MhwBaseRegion& created = data.CreateBaseRegion();
    const long id = created.GetID();
    created.m_pWDMTNew = patch.m_triangleSet;
    kLog.InfoWith(id, "  |=>  New Region ID");
    MhwBaseRegion& region = data.ModifyBaseRegion(static_cast<int>(id));
    for (const Loop& loop : loops) region.AddBoundaryEdgeIDDirArray(loop);
    if (const long code = region.AttachBaseRegionID2BoundaryLoop(data)) {
      kLog.FailedWith(code, "BaseRegion::AttachBaseRegionID2BoundaryLoop");
      return 31L;
    }
    *newId = id;
    return 0L;
  });
}

void MhwReverse::CreateBaseRegionsFromRecoverPatches(const double* tol, MhwReverseData& data, RvResultLog& resultLog,
                                                     const RecoverPatchList& patches, std::vector<long>* newIds) {
  kLog.Traced("MhwReverse::CreateBaseRegionsFromRecoverPatches", [&] {
    kLog.Info("*** Create Recover Patch -> Base Region");
    std::vector<long> made;
    for (const tbx::TbuRefCountPtr<MhwRecoverPatch>& patch : patches) {
      MH_VERIFY(!!patch);
      long id = -1;
      const long code = CreateBaseRegionFromRecoverPatch(tol, data, *patch, &id);
      patch->ClearLoops();
      if (code != 0) {
        kLog.FailedWith(code, mhns::Format("Error in CreateBaseRegionFromRecoverPatch Region[%ld]-Patch[%ld]",
                                           static_cast<long>(patch->m_nRegionID), static_cast<long>(patch->m_nPatchID))
                                  .c_str());
        resultLog.AddResult(RvResultLog::BaseRecoveryUnknown, 0, 0);
      } else {
        made.push_back(id);
      }
    }
    if (newIds) *newIds = made;
  });
}
