#include <map>
#include <set>
#include <string>
#include <vector>

#include "kernel/Handles.h"
#include "mh_polygon/MhRegionBoundary.h"
#include "mh_polygon/MhwEdgeP.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/MhDebugFile.h"
#include "mh_util/MhModelDump.h"
#include "mh_util/MhProgress.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhText.h"
#include "reverse/MhwBaseRegion.h"
#include "reverse/MhwReverseData.h"
#include "reverse/MhwReverseUtil.h"
#include "reverse/RvResultLog.h"
#include "reverse/RvSegmentation.h"
#include "reverse/base_regions/Segmentation.h"

// One segmentation of one region at one level, and the tries from the coarsest level to the finest over a list of
// regions, with the stitching of the new regions' faces back into the regions they came from.

int RvSegmentation::s_iDebugLevel = 0;

namespace mhns::segmentation {
namespace {

constexpr LogSource kLog("reverse/RvSegmentation");

bool st_HasFreeEdge(tbx::TbmTriangleSet* mesh) {
  for (const MhwEdgeP edge : EdgesOf(mesh)) {
    if (edge.IsFree()) return true;
  }
  return false;
}

}  // namespace

int st_CreateBranchFromSeparator(tbx::TbmTriangleSet* mesh, std::vector<Separator>& separators,
                                 std::vector<Branch>& branches, BranchMap& branchMap) {
  for (Separator& separator : separators) {
    if (separator.m_zPolyline.size() < 2) return kLog.Error("invalid input");
    MhwPolygonPoint terminals[2];
    if (separator.m_zPolyline.GetTerminals(terminals) != 0) return kLog.Error("invalid input");
    for (int end = 0; end < 2; ++end) {
      // A branch stands on a mesh vertex, as every separator's ends do.
      if (!terminals[end].simplex().IsVertex()) return kLog.Error("invalid input");
      const int vertex = terminals[end].simplex().index();
      const auto [entry, fresh] = branchMap.try_emplace(vertex, static_cast<int>(branches.size()));
      if (fresh) {
        Branch& branch = branches.emplace_back();
        branch.m_iId = entry->second;
        branch.m_zPoint = MhwPolygonPoint(MhwVertexP(mesh, vertex));
      }
      separator.m_iBranchId[end] = branches[static_cast<std::size_t>(entry->second)].m_iId;
    }
  }
  return 0;
}

int st_CalcDividePositionOfFreeSeparator(const std::vector<MhwEdgeP>& loop, const std::vector<Branch>& branches,
                                         const BranchMap& branchMap, MhwPolyline& polyline,
                                         std::vector<std::size_t>& positions, std::vector<int>& branchIds) {
  const std::size_t count = loop.size();
  for (std::size_t i = 0; i < count; ++i) {
    // The vertex where edge i leaves the one before: the one it does not share with the edge after it.
    const auto [first, second] = loop[i].GetVertices();
    const MhwEdgeP& next = loop[(i + 1) % count];
    const bool firstShared = next.Contains(first);
    const bool secondShared = next.Contains(second);
    if (!firstShared && !secondShared) return kLog.Error("invalid free edge loop");
    const MhwVertexP vertex = secondShared ? first : second;
    polyline.PushBack(MhwPolygonPoint(vertex));
    const auto branch = branchMap.find(vertex.index());
    if (branch != branchMap.end()) {
      branchIds.push_back(branches.at(static_cast<std::size_t>(branch->second)).m_iId);
      positions.push_back(i);
    }
  }
  if (!polyline.empty()) polyline.PushBack(polyline.front());
  if (!positions.empty() && positions.front() == 0) {
    branchIds.push_back(branchIds.front());
    positions.push_back(count);
  }
  return 0;
}

bool ClusteringMemo::Serves(const tbx::TbmTriangleSet* mesh) {
  // The debug files of the clustering are numbered by a count of clusterings, which a clustering taken from here
  // would not advance.
  return mesh && !mesh->HasVertexNormalData() && !mesh->HasTriangleNormalData() &&
         DebugFileOpen::GetDebugLogDir().empty();
}

const ClusteringMemo::Clustering* ClusteringMemo::FindClustering(const Key& key) const {
  const auto found = m_entries.find(key.mesh);
  if (found == m_entries.end() || !found->second.clustering || !(found->second.clusteringKey == key)) return nullptr;
  return &*found->second.clustering;
}

void ClusteringMemo::KeepClustering(const Key& key, Clustering clustering) {
  Entry& entry = m_entries[key.mesh];
  entry.clusteringKey = key;
  entry.clustering = std::move(clustering);
}

const ClusteringMemo::Curvature* ClusteringMemo::FindCurvature(const tbx::TbmTriangleSet* mesh) const {
  const auto found = m_entries.find(mesh);
  if (found == m_entries.end() || !found->second.curvature || !(found->second.curvatureRevision == mesh->Revision()))
    return nullptr;
  return &*found->second.curvature;
}

void ClusteringMemo::KeepCurvature(const tbx::TbmTriangleSet* mesh, Curvature curvature) {
  Entry& entry = m_entries[mesh];
  entry.curvatureRevision = mesh->Revision();
  entry.curvature = std::move(curvature);
}

bool ClusteringMemo::RepairedIdly(const tbx::TbmTriangleSet* mesh) const {
  const auto found = m_entries.find(mesh);
  return found != m_entries.end() && found->second.idleRepairRevision == mesh->Revision();
}

void ClusteringMemo::KeepIdleRepair(const tbx::TbmTriangleSet* mesh) {
  m_entries[mesh].idleRepairRevision = mesh->Revision();
}

void ClusteringMemo::KeepOnly(const std::set<const tbx::TbmTriangleSet*>& meshes) {
  std::erase_if(m_entries, [&](const auto& entry) { return !meshes.contains(entry.first); });
}

int st_DoClustering(const double* tol, tbx::TbmTriangleSet* mesh, int level, DomainMap& domains,
                    std::vector<Separator>& separators, std::vector<Branch>& branches, BranchMap& branchMap,
                    long long& freeEdgeLoopCount, ClusteringMemo* memo) {
  return kLog.Guarded("st_DoClustering", 99, [&]() -> int {
    if (mesh == nullptr) return kLog.Error("pWDMT is NULL");
    // A step that polls and sees a cancel fails, or returns kCancelled; either way the clustering stops.
    const auto failed = [](int code, const char* step) {
      if (code == kCancelled || Cancelled()) return kCancelled;
      kLog.FailedWith(code, step);
      return 1;
    };
    const double meanEdgeLength = st_RepairForClustering(mesh, memo);
    // The repair stops at a cancel, and the clustering must not go on over a mesh half repaired.
    if (Cancelled()) return kCancelled;
    if (!ClusteringMemo::Serves(mesh) || !domains.empty() || !separators.empty() || !branches.empty() ||
        !branchMap.empty())
      memo = nullptr;
    // The level enters the clustering only through whether it joins vertices and through the angle of merging.
    const ClusteringMemo::Key key{mesh, mesh->Revision(), meanEdgeLength, st_JoinsVerticesAtLevel(level),
                                  st_MergeAngleOfLevel(level)};
    if (const ClusteringMemo::Clustering* known = memo ? memo->FindClustering(key) : nullptr) {
      kLog.InfoWith(level, "The clustering of an earlier level holds");
      domains = known->domains;
      separators = known->separators;
      branches = known->branches;
      branchMap = known->branchMap;
      freeEdgeLoopCount = known->freeEdgeLoopCount;
      return 0;
    }
    VertexLabelMap vertexLabels;
    int labelBound = -1;
    if (const int code =
            st_ClusteringRepairedByCurvatureDirection(tol, mesh, level, meanEdgeLength, vertexLabels, labelBound, memo))
      return failed(code, "st_ClusteringByCurvatureDirection");
    if (Cancelled()) return kCancelled;
    if (const int code = st_ClusteringByNormalVector(tol, mesh, level, vertexLabels, labelBound, domains))
      return failed(code, "st_ClusteringByNormalVector");
    if (Cancelled()) return kCancelled;
    TriangleLabelMap triangleLabels;
    if (const int code = st_ClusteringBySmoothingSeparator(tol, mesh, level, domains, separators, triangleLabels))
      return failed(code, "st_ClusteringBySmoothingSeparator");
    if (Cancelled()) return kCancelled;

    // A closed region has no free boundary, and so no free separators.
    std::vector<_MH_EDGE_LOOP> freeLoops;
    if (st_HasFreeEdge(mesh)) {
      std::set<long long> all;
      for (const MhwTriangleP triangle : TrianglesOf(mesh)) all.insert(triangle.index());
      if (!g_CollectSurroundingEdgeLoops(mesh, all, freeLoops)) return kLog.Error("g_CollectSurroundingEdgeLoops");
    }
    freeEdgeLoopCount = static_cast<long long>(freeLoops.size());

    if (const int code = st_CreateBranchFromSeparator(mesh, separators, branches, branchMap))
      return failed(code, "st_CreateBranchFromSeparator");
    for (const _MH_EDGE_LOOP& freeLoop : freeLoops) {
      MhwPolyline polyline;
      std::vector<std::size_t> positions;
      std::vector<int> branchIds;
      if (const int code =
              st_CalcDividePositionOfFreeSeparator(freeLoop.edges, branches, branchMap, polyline, positions, branchIds))
        return failed(code, "st_CalcDividePositionOfFreeSeparator");
      if (const int code = st_CreateFreeSeparator(mesh, polyline, positions, branchIds, triangleLabels, separators,
                                                  branches, branchMap))
        return failed(code, "st_CreateFreeSeparator");
    }
    if (const int code = st_BreakClosedSeparator(separators, branches, branchMap))
      return failed(code, "st_BreakClosedSeparator");
    if (memo) memo->KeepClustering(key, {domains, separators, branches, branchMap, freeEdgeLoopCount});
    return 0;
  });
}

int st_CreateBaseRegionByClustering(const double* tol, tbx::TbmTriangleSet* mesh, int level, MhwReverseData& model,
                                    DomainMap& domains, std::vector<Separator>& separators,
                                    std::vector<Branch>& branches, std::vector<long>& newIds, ClusteringMemo* memo) {
  return kLog.Guarded("st_CreateBaseRegionByClustering", 99, [&]() -> int {
    BranchMap branchMap;
    SeparatorOfBEMap separatorOfBE;
    long long freeEdgeLoopCount = 0;
    if (const int code =
            st_DoClustering(tol, mesh, level, domains, separators, branches, branchMap, freeEdgeLoopCount, memo))
      return code == kCancelled ? kCancelled : kLog.Error("st_DoClustering");
    if (st_CreateBoundaryVertexFromBranch(branchMap, model, branches) != 0)
      return kLog.Error("st_CreateBoundaryVertexFromBranch");
    if (st_CreateBoundaryEdgeFromBranch(tol, branches, model, separators, separatorOfBE) != 0)
      return kLog.Error("st_CreateBoundaryEdgeFromBranch");
    if (st_SortSeparatorAroundBranch(tol, mesh, model, separatorOfBE, branchMap, branches) != 0)
      return kLog.Error("st_SortSeparatorAroundBranch");
    bool valid = true;
    if (st_ValidateSeparator(separators, branches, valid) != 0 || !valid)
      return kLog.Error("st_ValidateSeparator invalid");
    if (st_CreateBaseRegionFromSegmentation(tol, mesh, model, separators, branches, domains,
                                            static_cast<std::size_t>(freeEdgeLoopCount), newIds) != 0)
      return kLog.Error("st_CreateBaseRegionFromSegmentation");
    return 0;
  });
}

int st_CreateBaseSurfaceFromDomains(const double* tol, double surfaceTolerance, const MhwReverseSettings& settings,
                                    MhwReverseData& model, const DomainMap& domains, std::vector<long>& retry) {
  return kLog.Guarded("st_CreateBaseSurfaceFromDomains", 99, [&]() -> int {
    for (const auto& [label, domain] : domains) {
      if (!domain.m_bValid) continue;
      if (Cancelled()) return kCancelled;
      if (!kLog.Assert(domain.m_iBaseRegionId >= 0)) continue;
      if (const long code = MhwReverseUtil::CreateBaseSurfaceFromBaseRegion(tol, surfaceTolerance, settings, model,
                                                                            domain.m_iBaseRegionId)) {
        kLog.FailedWith(code, "MhwReverseUtil::CreateBaseSurfaceFromBaseRegion");
        retry.push_back(domain.m_iBaseRegionId);
      }
    }
    return 0;
  });
}

namespace {

/// Tries run from the coarsest level of clustering to the finest.
constexpr int kTryCount = 6;
constexpr int LevelOfTry(int attempt) { return (kTryCount - 1 - attempt) * 2; }

/// For each try, the regions split in it and the new regions made from each, in the order made. The finest try
/// comes first, so that a region split again has its faces from its own children before its parent takes them.
using MosaicTable = std::array<std::map<long, std::vector<long>>, kTryCount>;

bool st_IsRegion(const MhwReverseData& model, long id) {
  return id >= 0 && static_cast<std::size_t>(id) < model.GetBaseRegionArray().size();
}

void st_WriteSegmentFaces(const MhwReverseData& model, const DomainMap& domains, int attempt, long id) {
  // Each face once, in the order of the domains, so that the file does not depend on where the faces lie in memory.
  std::set<const _YX_FACE*> seen;
  std::vector<_YX_FACE*> list;
  for (const auto& [label, domain] : domains) {
    if (!domain.m_bValid || !st_IsRegion(model, domain.m_iBaseRegionId)) continue;
    for (_YX_FACE* face : model.GetBaseRegion(static_cast<int>(domain.m_iBaseRegionId)).GetZarFaceArray()) {
      if (seen.insert(face).second) list.push_back(face);
    }
  }
  g_WriteEntitiesToWnfForDebug(
      static_cast<long>(list.size()), list.data(),
      Format("%s/SegFaces_%d_BR%ld.wnf", DebugFileOpen::GetDebugLogDir().c_str(), attempt, id).c_str());
}

/// One try over the working list: each region is clustered, its domains become new regions and get their surfaces.
/// The memo keeps what the clustering found on the regions tried again.
/// @param retry gets the new regions whose surfaces failed.
/// @return 0; kCancelled when a cancel stops it, with what was made until then in the model and in the lists.
int st_SegmentAtLevel(const double* tol, double surfaceTolerance, const MhwReverseSettings& settings,
                      const std::vector<long>& working, int attempt, MhwReverseData& model,
                      std::map<long, std::vector<long>>& mosaic, std::vector<long>& outputIds, ClusteringMemo& memo,
                      std::vector<long>& retry) {
  const int level = LevelOfTry(attempt);
  const std::string& debugDirectory = DebugFileOpen::GetDebugLogDir();
  kLog.InfoWith(level, "Segmentation start");
  for (const long id : working) {
    kLog.InfoWith(id, "Segmentation Input Base Region Id");
    if (RvSegmentation::s_iDebugLevel > 0 && st_IsRegion(model, id))
      MhwBaseRegion::DebugBELoop(model, id, debugDirectory, Format("BR_BELoop_Segment_Try_%d", attempt).c_str());
  }
  retry.clear();
  for (const long id : working) {
    if (Cancelled()) return kCancelled;
    kLog.InfoWith(id, "  Clustering Region... ");
    DomainMap domains;
    std::vector<Separator> separators;
    std::vector<Branch> branches;
    std::vector<long> newIds;
    // An id that names no region is one without a mesh.
    tbx::TbmTriangleSet* mesh =
        st_IsRegion(model, id) ? model.GetBaseRegion(static_cast<int>(id)).m_pWDMTNew.GetData() : nullptr;
    if (const int code =
            st_CreateBaseRegionByClustering(tol, mesh, level, model, domains, separators, branches, newIds, &memo)) {
      if (code == kCancelled) return kCancelled;
      kLog.FailedWith(id, "st_CreateBaseRegionByClustering");
      // A closed region that a coarse level leaves in one piece has no loop to bound a surface with, and nothing of
      // it has entered the model; a finer level may divide it.
      if (mesh && separators.empty() && !st_HasFreeEdge(mesh)) retry.push_back(id);
      continue;
    }
    const int surfaces = st_CreateBaseSurfaceFromDomains(tol, surfaceTolerance, settings, model, domains, retry);
    if (surfaces != 0 && surfaces != kCancelled) {
      kLog.FailedWith(id, "st_CreateBaseSurfaceFromDomains");
      continue;
    }
    if (RvSegmentation::s_iDebugLevel > 0) st_WriteSegmentFaces(model, domains, attempt, id);
    mosaic[id] = newIds;
    outputIds.insert(outputIds.end(), newIds.begin(), newIds.end());
    if (surfaces == kCancelled) return kCancelled;
  }
  if (!debugDirectory.empty()) g_WriteWnfForDebug(Format("%s/AfterLevel%d.wnf", debugDirectory.c_str(), level).c_str());
  kLog.InfoWith(level, "Segmentation end");
  std::set<const tbx::TbmTriangleSet*> again;
  for (const long id : retry) {
    if (st_IsRegion(model, id)) again.insert(model.GetBaseRegion(static_cast<int>(id)).m_pWDMTNew.GetData());
  }
  memo.KeepOnly(again);
  return 0;
}

/// Lists the children's faces in each parent of one try and joins them to the parent's boundary edges.
void st_StitchPass(const double* tol, const std::map<long, std::vector<long>>& mosaic, int pass,
                   MhwReverseData& model) {
  const std::string& debugDirectory = DebugFileOpen::GetDebugLogDir();
  kLog.InfoWith(pass, "Stitching start");
  for (const auto& [parent, children] : mosaic) {
    std::vector<_YX_FACE*> faces;
    unsigned long long badFaces = 0;
    for (const long child : children) {
      const MhwBaseRegion& region = model.GetBaseRegion(static_cast<int>(child));
      faces.insert(faces.end(), region.GetZarFaceArray().begin(), region.GetZarFaceArray().end());
      badFaces += region.GetFailedFaceCount();
    }
    model.ModifyBaseRegion(static_cast<int>(parent)).SetZarFaceArray(faces, badFaces);
    if (faces.empty()) continue;
    if (RvSegmentation::s_iDebugLevel > 0)
      MhwBaseRegion::DebugBELoop(model, parent, debugDirectory, Format("BR_BELoop_Stitch_Try_%d", pass).c_str());
    if (const long code = MhwReverseUtil::ConnectMosaicFaceBoundary(
            tol, model, model.ModifyBaseRegion(static_cast<int>(parent)), children, RvSegmentation::s_iDebugLevel))
      kLog.FailedWith(code, "MhwReverseUtil::ConnectMosaicFaceBoundary");
  }
  if (!debugDirectory.empty())
    g_WriteWnfForDebug(Format("%s/AfterStitchSegment%d.wnf", debugDirectory.c_str(), pass).c_str());
  kLog.InfoWith(pass, "Stitching end");
}

}  // namespace
}  // namespace mhns::segmentation

long RvSegmentation::CreateBaseSurfaceBySegmentation(const double* tolerances, double surfaceTolerance,
                                                     const MhwReverseSettings& settings,
                                                     const std::vector<long>& inputIds, std::vector<long>& outputIds,
                                                     MhwReverseData& model, RvResultLog* resultLog) {
  using namespace mhns::segmentation;
  return kLog.Guarded("RvSegmentation::CreateBaseSurfaceBySegmentation", 99L, [&]() -> long {
    MosaicTable mosaics;
    ClusteringMemo memo;
    std::vector<long> working = inputIds;
    std::vector<long> retry;
    for (int attempt = 0; attempt < kTryCount; ++attempt) {
      if (st_SegmentAtLevel(tolerances, surfaceTolerance, settings, working, attempt, model,
                            mosaics[static_cast<std::size_t>(kTryCount - 1 - attempt)], outputIds, memo,
                            retry) == kCancelled)
        return -1L;
      working = retry;
    }
    for (int pass = 0; pass < kTryCount; ++pass) {
      if (mhns::Cancelled()) return -1L;
      st_StitchPass(tolerances, mosaics[static_cast<std::size_t>(pass)], pass, model);
    }
    if (resultLog != nullptr) {
      for (const long id : inputIds) {
        if (!st_IsRegion(model, id)) continue;
        RvAutoRegionResult result(resultLog, RvResultLog::BaseRecoverySeg);
        const MhwBaseRegion& region = model.GetBaseRegion(static_cast<int>(id));
        result.Commit(region.GetZarFaceArray(), region.GetFailedFaceCount());
      }
    }
    return 0L;
  });
}
