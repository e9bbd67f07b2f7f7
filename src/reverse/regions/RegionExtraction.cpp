// Regions of a mesh between the edges of a polygon B-rep: the mesh is cut along every edge's polyline, each piece
// becomes a face with its loops, and a face that only repeats others over shared edges is deleted.

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>

#include "kernel/Tolerance.h"
#include "mh_io/MhwMt2Obj.h"
#include "mh_polygon/MhDivision.h"
#include "mh_polygon/MhElementSets.h"
#include "mh_polygon/MhFreeEdges.h"
#include "mh_polygon/MhPartialMesh.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/MhProgress.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhText.h"
#include "reverse/RvRegions.h"
#include "reverse/regions/FaceUses.h"

namespace {

constexpr mhns::LogSource kLog("reverse/RvRegions");

using Api = mhns::RvPbrepApi;
using Face = mhns::RvPbrepFace;
using MeshOwner = std::unique_ptr<tbx::TbmTriangleSet>;

/// Owns an array of region meshes made with array new.
struct st_MeshArray {
  explicit st_MeshArray(std::size_t count) : meshes(new MeshOwner[count]) {}
  ~st_MeshArray() { mhns::g_DeleteMeshArray(&meshes); }
  st_MeshArray(const st_MeshArray&) = delete;
  st_MeshArray& operator=(const st_MeshArray&) = delete;
  MeshOwner* meshes;
};

/// How many loops of faces use each edge; a border edge counts once more, for the side beyond the mesh.
std::map<mhns::RvPbrepEdge*, long> st_CountEdgeUses(const mhns::RvPbrep* pbrep) {
  std::vector<mhns::RvPbrepEdge*> edges;
  Api::GetPbrepAllEdge(pbrep, &edges);
  std::map<mhns::RvPbrepEdge*, long> uses;
  for (mhns::RvPbrepEdge* edge : edges) {
    std::vector<mhns::RvPbrepTEdge*> tedges;
    Api::GetEdgeAllTEdge(edge, &tedges);
    long count = Api::GetEdgeType(edge) == mhns::RV_PBREP_EDGE_BORDER ? 1 : 0;
    for (mhns::RvPbrepTEdge* tedge : tedges) {
      if (Api::GetLoopFace(Api::GetTEdgeLoop(tedge)) != nullptr) ++count;
    }
    uses[edge] = count;
  }
  return uses;
}

/// Whether every edge of the face is used more than twice: then the face only repeats others.
bool st_HasFaceOnlyOverSharedEdges(const Face* face, const std::map<mhns::RvPbrepEdge*, long>& useCount) {
  return kLog.Guarded("st_HasFaceOnlyOverSharedEdges", false, [&] {
    for (mhns::RvPbrepTEdge* use : mhns::UsesOfFace(face)) {
      const auto found = useCount.find(Api::GetTEdgeEdge(use));
      if (found == useCount.end())
        kLog.Throw(MhException::MH_VERIFICATION_FAILED, "Verification failed: !itFound != mapEdgeUseCount.end()");
      if (found->second <= 2) return false;
    }
    return true;
  });
}

long st_CalcMinDistanceFromPointToPolylineLoops(double tolerance, const double* point,
                                                const std::vector<MhwPolyline>& loops, double* distance) {
  return kLog.Guarded("st_CalcMinDistanceFromPointToPolylineLoops", mhns::kUnexpectedException, [&] {
    double nearest = HUGE_VAL;
    for (const MhwPolyline& loop : loops) {
      double here = 0;
      if (const long result = loop.FindNearestPoint(tolerance, point, nullptr, nullptr, nullptr, &here, nullptr);
          result != 0) {
        kLog.Push("st_CalcMinDistanceFromPointToPolylineLoops", result, "FindNearestPoint");
        return 10L;
      }
      nearest = std::min(nearest, here);
    }
    if (distance != nullptr) *distance = nearest;
    return 0L;
  });
}

/// How far the loops of a face stray from the free boundary of its own mesh: the largest distance of a loop point.
long st_CalcDistanceFromFaceLoopToPolygonBoundary(const double* tolerances, const Face* face,
                                                  tbx::TbmTriangleSet* regionMesh, double* distance) {
  return kLog.Guarded("st_CalcDistanceFromFaceLoopToPolygonBoundary", mhns::kUnexpectedException, [&] {
    std::set<int> triangles;
    for (const MhwTriangleP triangle : mhns::TrianglesOf(regionMesh)) triangles.insert(triangle.index());
    std::vector<MhwPolyline> boundaries;
    if (const long result = mhns::g_CollectFreeEdgeLoopInOneRegion(tolerances, regionMesh, triangles, boundaries);
        result != 0) {
      kLog.Push("st_CalcDistanceFromFaceLoopToPolygonBoundary", result, "g_CollectFreeEdgeLoopInOneRegion");
      return 10L;
    }
    if (boundaries.empty())
      kLog.Throw(MhException::MH_VERIFICATION_FAILED, "Verification failed: !!vzEdgeLoop.empty()");

    double farthest = 0;
    for (mhns::RvPbrepTEdge* use : mhns::UsesOfFace(face)) {
      for (const MhwPolygonPoint& point : Api::GetEdgeGeometryRef(Api::GetTEdgeEdge(use)).points()) {
        double nearest = 0;
        if (const long result =
                st_CalcMinDistanceFromPointToPolylineLoops(tolerances[1], point.point().data(), boundaries, &nearest);
            result != 0) {
          kLog.Push("st_CalcDistanceFromFaceLoopToPolygonBoundary", result,
                    "st_CalcMinDistanceFromPointToPolylineLoops");
          return 21L;
        }
        farthest = std::max(farthest, nearest);
      }
    }
    if (distance != nullptr) *distance = farthest;
    return 0L;
  });
}

/// The face to delete as a duplicate: of those whose edges are all shared more than twice, the one whose loops stray
/// farthest from its own mesh, the last on equal distances. -1 for none.
long st_FindDuplicatedFaceToDelete(const double* tolerances, const mhns::RvPbrep* pbrep,
                                   const std::vector<Face*>& faces, tbx::TbmTriangleSet* const* meshes,
                                   long* toDelete) {
  return kLog.Guarded("st_FindDuplicatedFaceToDelete", mhns::kUnexpectedException, [&] {
    if (toDelete == nullptr)
      kLog.Throw(MhException::MH_VERIFICATION_FAILED, "Verification failed: !piFaceToBeDeleted != NULL");
    *toDelete = -1;
    const std::map<mhns::RvPbrepEdge*, long> useCount = st_CountEdgeUses(pbrep);
    std::vector<long> candidates;
    for (std::size_t i = 0; i < faces.size(); ++i) {
      if (st_HasFaceOnlyOverSharedEdges(faces[i], useCount)) candidates.push_back(static_cast<long>(i));
    }
    if (candidates.empty()) return 0L;
    long chosen = candidates.back();
    if (candidates.size() > 1) {
      double farthest = 0;
      for (const long candidate : candidates) {
        double distance = 0;
        if (const long result = st_CalcDistanceFromFaceLoopToPolygonBoundary(tolerances, faces[candidate],
                                                                             meshes[candidate], &distance);
            result != 0) {
          kLog.Push("st_FindDuplicatedFaceToDelete", result, "st_CalcDistanceFromFaceLoopToPolygonBoundary");
          return 20L;
        }
        if (distance > farthest) {
          farthest = distance;
          chosen = candidate;
        }
      }
    }
    *toDelete = chosen;
    return 0L;
  });
}

long st_DeleteDuplicatedFaceIfPossible(const double* tolerances, mhns::RvPbrep* pbrep, const std::vector<Face*>& faces,
                                       const MeshOwner* meshes, std::vector<Face*>* remaining) {
  return kLog.Guarded("st_DeleteDuplicatedFaceIfPossible", mhns::kUnexpectedException, [&] {
    std::vector<Face*> working(faces);
    std::vector<tbx::TbmTriangleSet*> meshPointers;
    for (std::size_t i = 0; i < faces.size(); ++i) meshPointers.push_back(meshes[i].get());
    for (;;) {
      long toDelete = -1;
      if (const long result = st_FindDuplicatedFaceToDelete(tolerances, pbrep, working, meshPointers.data(), &toDelete);
          result != 0) {
        kLog.Push("st_DeleteDuplicatedFaceIfPossible", result, "st_FindDuplicatedFaceToDelete");
        return 10L;
      }
      if (toDelete < 0) break;
      if (!(static_cast<std::size_t>(toDelete) < working.size()))
        kLog.Throw(MhException::MH_VERIFICATION_FAILED, "Verification failed: !iFaceToBeDeleted < nFace");
      Face* face = working[toDelete];
      kLog.WarningWith(Api::GetFaceIDInProcess(face), "Delete a duplicated PbrepFace.");
      Api::DeleteFaceAndLoopTopology(&face);
      working.erase(working.begin() + toDelete);
      meshPointers.erase(meshPointers.begin() + toDelete);
    }
    if (remaining != nullptr) *remaining = working;
    return 0L;
  });
}

/// The given directory, or empty.
std::string st_Directory(const char* directory) { return directory != nullptr ? directory : ""; }

void st_DumpPbrep(const mhns::RvPbrep* pbrep, const std::string& directory, const char* stage, bool withRings) {
  RvRegions::DebugBE((directory + "/BE_" + stage + ".txt").c_str(), pbrep);
  RvRegions::DebugBV((directory + "/BV_" + stage + ".txt").c_str(), pbrep);
  if (withRings) RvRegions::DebugBVBE((directory + "/BVBE_" + stage + ".txt").c_str(), pbrep);
  RvRegions::DebugLoop((directory + "/BELoop_" + stage + ".txt").c_str(), pbrep);
}

}  // namespace

void mhns::g_DeleteMeshArray(std::unique_ptr<tbx::TbmTriangleSet>** meshes) {
  if (meshes == nullptr || *meshes == nullptr) return;
  delete[] * meshes;
  *meshes = nullptr;
}

long RvRegions::ExtractRegion(Pbrep* pbrep, long debugLevel, const char* debugDirectory, std::vector<Face*>* faces,
                              std::unique_ptr<tbx::TbmTriangleSet>** meshes) {
  return kLog.Guarded("ExtractRegion", mhns::kUnexpectedException, [&] {
    if (faces != nullptr) faces->clear();
    if (meshes != nullptr) *meshes = nullptr;
    double tolerances[3];
    yx_GetTol(tolerances);
    tbx::TbmTriangleSet* mesh = Api::GetPbrepTriangleSet(pbrep);
    if (mesh == nullptr) return kLog.Error("pWDMT == NULL", 1L);

    // Cut the mesh along every edge.
    std::vector<Edge*> edges;
    Api::GetPbrepAllEdge(pbrep, &edges);
    std::vector<MhwPolyline> polylines;
    for (Edge* edge : edges) polylines.push_back(Api::GetEdgeGeometry(edge));
    std::vector<MhwPolyline> divided;
    if (const long result = mhns::g_DividePolygonAlongMultiPolyline2(tolerances, mesh, polylines, divided);
        result != 0) {
      kLog.FailedWith(result, "g_DividePolygonAlongMultiPolyline2");
      return 8L;
    }
    const std::string directory = st_Directory(debugDirectory);
    const bool isDumping = debugLevel > 0 && !directory.empty();
    if (isDumping) MhwMt2Obj(mesh).Write((directory + "/divided.obj").c_str(), false);

    // The B-rep moves onto the divided mesh; its links to the kernel no longer hold there.
    for (std::size_t i = 0; i < edges.size(); ++i) {
      Api::UpdateEdgeGeometry(edges[i], divided[i]);
      Api::SetEdgeZarEdges(edges[i], ZarEdgeSequence());
      MhwPolygonPoint terminals[2];
      divided[i].GetTerminals(terminals);
      mhns::RvPbrepVertex* ends[2] = {nullptr, nullptr};
      Api::GetEdgeVertices(edges[i], &ends[0], &ends[1]);
      for (int end = 0; end < 2; ++end) {
        if (ends[end] == nullptr) continue;
        Api::SetVertexGeometry(ends[end], terminals[end]);
        Api::SetVertexZarVertex(ends[end], nullptr);
      }
    }
    if (debugLevel > 0) {
      if (!directory.empty()) st_DumpPbrep(pbrep, directory, "10", false);
      kLog.Info("Start Grouping Triangles");
    }

    if (mhns::Cancelled()) return kCancelled;
    std::vector<std::vector<int>> groups;
    if (const long result = mhns::g_GroupingTrianglesByPolylines(mesh, divided, &groups); result != 0) {
      kLog.Clear(mhns::MH_LOG_ERROR, "ExtractRegion", result, "g_GroupingTrianglesByPolylines");
      return 9L;
    }
    if (debugLevel > 0) kLog.Info("End Grouping Triangles");

    std::vector<Face*> created;
    for (std::vector<int>& group : groups) {
      created.push_back(Api::CreateFace(pbrep));
      std::sort(group.begin(), group.end());
    }
    if (isDumping) DebugRegionArea(created, groups, mesh, true, directory.c_str());

    st_MeshArray regionMeshes(created.size());
    for (std::size_t i = 0; i < groups.size(); ++i) {
      if (mhns::Cancelled()) return kCancelled;
      const std::vector<unsigned long> triangles(groups[i].begin(), groups[i].end());
      std::vector<unsigned long> vertices;
      std::vector<unsigned long> meshEdges;
      if (const long result = mhns::g_CollectVertexAndEdge(mesh, triangles, vertices, meshEdges); result != 0) {
        kLog.FailedWith(result, "g_CollectVertexAndEdge");
        return 10L;
      }
      tbx::TbmTriangleSet* regionMesh = nullptr;
      std::map<int, int> vertexMap;
      std::map<int, int> triangleMap;
      if (const long result =
              mhns::g_CreatePartialMultiTriangle2(mesh, triangles, vertices, &regionMesh, triangleMap, vertexMap);
          result != 0) {
        kLog.FailedWith(result, "g_CreatePartialMultiTriangle2");
        return 11L;
      }
      regionMeshes.meshes[i].reset(regionMesh);
    }

    for (std::size_t i = 0; i < created.size(); ++i) {
      if (mhns::Cancelled()) return kCancelled;
      if (debugLevel > 0)
        kLog.Info(mhns::Format("Collecting Loop... %ld / %ld", static_cast<long>(i), static_cast<long>(created.size()))
                      .c_str());
      if (const long result =
              CollectRegionLoop(tolerances, mesh, groups[i], pbrep, created[i], debugLevel, directory.c_str());
          result != 0) {
        kLog.FailedWith(result, "CollectRegionLoop");
        return 20L;
      }
    }
    if (isDumping) st_DumpPbrep(pbrep, directory, "11", true);

    std::vector<Face*> remaining;
    if (const long result =
            st_DeleteDuplicatedFaceIfPossible(tolerances, pbrep, created, regionMeshes.meshes, &remaining);
        result != 0) {
      kLog.Clear(mhns::MH_LOG_ERROR, "ExtractRegion", result, "st_DeleteDuplicatedFaceIfPossible");
      return 25L;
    }
    if (!(remaining.size() <= created.size()))
      kLog.Throw(MhException::MH_VERIFICATION_FAILED, "Verification failed: !nRemainingRegion <= vpzRegion.size()");
    if (remaining.size() < created.size()) {
      st_MeshArray kept(remaining.size());
      for (std::size_t j = 0; j < remaining.size(); ++j) {
        const auto found = std::find(created.begin(), created.end(), remaining[j]);
        if (found == created.end())
          kLog.Throw(MhException::MH_VERIFICATION_FAILED, "Verification failed: !itFound != vpzRegion.end()");
        const std::size_t region = static_cast<std::size_t>(found - created.begin());
        if (!regionMeshes.meshes[region])
          kLog.Throw(MhException::MH_VERIFICATION_FAILED,
                     "Verification failed: !apzRegionTriSet[iRegion].get() != NULL");
        kept.meshes[j] = std::move(regionMeshes.meshes[region]);
      }
      std::swap(kept.meshes, regionMeshes.meshes);
      created = remaining;
    }
    if (isDumping) DebugLoop((directory + "/BELoop_12.txt").c_str(), pbrep);

    if (faces != nullptr) *faces = created;
    if (meshes != nullptr) *meshes = std::exchange(regionMeshes.meshes, nullptr);
    return 0L;
  });
}

long RvRegions::ExtractRegion(Pbrep* pbrep, long debugLevel, const char* debugDirectory, std::vector<Face*>& faces) {
  return ExtractRegion(pbrep, debugLevel, debugDirectory, &faces, nullptr);
}
