#include <algorithm>
#include <cstdint>

#include "kernel/Bodies.h"
#include "kernel/Construction.h"
#include "mh_util/MhReport.h"
#include "reverse/MhwBaseRegion.h"
#include "reverse/MhwReverseData.h"
#include "reverse/MhwReverseUtil.h"
#include "reverse/RvBoundaryVertex.h"
#include "reverse/base_regions/Segmentation.h"
#include "reverse/model/SegmentLengths.h"

namespace mhns::segmentation {
namespace {

constexpr LogSource kLog("reverse/RvSegmentation");
constexpr RvBoundaryVertex::Type kBranchVertex = RvBoundaryVertex::Type_Divided;
using BoundaryEdge = MhwReverseData::BoundaryEdge;

/// The curve of an inner separator is fitted within this share of its median segment length, or within the kernel's
/// approximation tolerance where that is looser. A separator runs along mesh edges and zigzags where two faces meet
/// without a crease, turning back on single vertices, and a curve that follows it much more closely than its edges
/// curls into small loops there, which cross themselves on both faces. The kernel's fixed 0.005 mm is over a hundredth
/// of the edges of the corpus parts' scans, but on the capsule scaled by ten it was a seven-hundredth: the rims between
/// its ends and its tube curled, and a program that meshes the body left the tube out. Our choice: a two-hundredth
/// (0.018 mm there) leaves those rims smooth and the scans of the corpus parts at their own size, whose edges are under
/// a millimetre, at the kernel's tolerance; a hundredth also changed the torus ring's body, and parted a test box of
/// 1 mm edges into 11 regions where it has 6.
constexpr double kFitShareOfSegment = 0.005;

}  // namespace

int st_CreateBoundaryVertexFromBranch(const BranchMap& branchMap, MhwReverseData& model,
                                      std::vector<Branch>& branches) {
  return kLog.Guarded("st_CreateBoundaryVertexFromBranch", 99, [&]() -> int {
    long largest = 0;
    for (const auto& [vertex, index] : branchMap) {
      Branch& branch = branches.at(static_cast<std::size_t>(index));
      if (const long code = yx_mxvxid(&largest)) {
        kLog.FailedWith(code, "yx_mxvxid");
        return 1;
      }
      _YX_VERTEX* kernelVertex = nullptr;
      if (const long code = yx_AddVertex(largest + 1, 0, 1, 1, 0, 5, branch.m_zPoint.point(), &kernelVertex)) {
        kLog.FailedWith(code, "yx_AddVertex");
        return 2;
      }
      const long id = model.CreateBoundaryVertex(kBranchVertex);
      RvBoundaryVertex& created = model.ModifyBoundaryVertex(static_cast<int>(id));
      created.SetPolyPnt(branch.m_zPoint);
      created.SetZarVertex(kernelVertex);
      branch.m_iBVID = static_cast<int>(id);
    }
    return 0;
  });
}

int st_CreateBoundaryEdgeFromBranch(const double* tol, const std::vector<Branch>& branches, MhwReverseData& model,
                                    std::vector<Separator>& separators, SeparatorOfBEMap& separatorOfBE) {
  return kLog.Guarded("st_CreateBoundaryEdgeFromBranch", 99, [&]() -> int {
    const RvBoundaryVertex::Type vertexTypes[2] = {kBranchVertex, kBranchVertex};
    const MhwReverseData::RegionType regionTypes[2] = {MhwReverseData::RegionType_BaseRegion,
                                                       MhwReverseData::RegionType_BaseRegion};
    for (std::size_t index = 0; index < separators.size(); ++index) {
      Separator& separator = separators[index];
      const bool inner = !separator.m_bFreeEdge;
      const double fitTolerance =
          inner ? std::max(tol[2], kFitShareOfSegment * mhns::g_MedianSegmentLength(separator.m_zPolyline)) : tol[2];
      const double curveTolerances[3] = {tol[0], tol[1], fitTolerance};
      const long vertices[2] = {branches.at(static_cast<std::size_t>(separator.m_iBranchId[0])).m_iBVID,
                                branches.at(static_cast<std::size_t>(separator.m_iBranchId[1])).m_iBVID};
      const long regions[2] = {separator.m_iDomainId[0], separator.m_iDomainId[1]};
      long edge = -1;
      long madeVertices[2] = {-1, -1};
      if (model.CreateBoundaryEdgeFromPolyline(curveTolerances, separator.m_zPolyline, 1, BoundaryEdge::Spring, -1,
                                               vertices, vertexTypes, regionTypes, regions, edge, madeVertices, false,
                                               inner, inner, inner) != 0)
        return kLog.Error("MhwReverseData::CreateBoundaryEdgeFromPolyline");
      separator.m_iBEID = static_cast<int>(edge);
      separatorOfBE[static_cast<int>(edge)] = static_cast<int>(index);
    }
    return 0;
  });
}

int st_SortSeparatorAroundBranch(const double* tol, tbx::TbmTriangleSet* mesh, MhwReverseData& model,
                                 const SeparatorOfBEMap& separatorOfBE, const BranchMap& branchMap,
                                 std::vector<Branch>& branches) {
  return kLog.Guarded("st_SortSeparatorAroundBranch", 99, [&]() -> int {
    for (const auto& [vertex, index] : branchMap) {
      Branch& branch = branches.at(static_cast<std::size_t>(index));
      RvBoundaryVertex& boundaryVertex = model.ModifyBoundaryVertex(branch.m_iBVID);
      if (boundaryVertex.SortAroundBoundaryEdgeByUsingPolyline(tol, mesh, model) != 0)
        return kLog.Error("BoundaryVertex::SortAroundBoundaryEdgeByUsingPolyline");
      std::vector<int> ids;
      std::vector<int> ends;
      for (const long edge : model.GetBoundaryVertex(branch.m_iBVID).GetAroundBoundaryEdgeIDList()) {
        const auto found = separatorOfBE.find(static_cast<int>(edge));
        if (found == separatorOfBE.end()) return kLog.Error("invalid BEID");
        ids.push_back(found->second);
        const BoundaryEdge& boundaryEdge = model.GetBoundaryEdge(static_cast<int>(edge));
        ends.push_back(boundaryEdge.GetConnectedBoundaryVertexID(0) == branch.m_iBVID ? 0 : 1);
      }
      branch.m_viSeparatorId = std::move(ids);
      branch.m_viSeparatorEnd = std::move(ends);
    }
    return 0;
  });
}

int st_ValidateSeparator(const std::vector<Separator>& separators, const std::vector<Branch>& branches, bool& valid) {
  return kLog.Guarded("st_ValidateSeparator", 99, [&]() -> int {
    const auto fail = [&](const char* message) {
      kLog.Failed(message);
      valid = false;
      return 0;
    };
    for (const Separator& separator : separators) {
      if (separator.m_iId < 0) return fail("zSeparator.m_iId < 0");
      for (int side = 0; side < 2; ++side) {
        if (side == 1 && separator.m_bFreeEdge) {
          if (separator.m_iDomainId[side] >= 0) return fail("free edge side has domain id");
        } else if (separator.m_iDomainId[side] < 0) {
          return fail("invalid domain id");
        }
        if (separator.m_iBranchId[side] < 0) return fail("invalid branch id");
      }
      if (separator.m_iBranchId[0] == separator.m_iBranchId[1]) return fail("same terminal error");
      if (separator.m_zPolyline.size() < 2) return fail("too short polyline");
      if (separator.m_iBEID < 0) return fail("m_iBEID < 0");
    }
    for (const Branch& branch : branches) {
      if (branch.m_iId < 0) return fail("zBranch.m_iId < 0");
      if (branch.m_iBVID < 0) return fail("m_iBVID < 0");
    }
    return 0;
  });
}

int st_CollectLoopFromNetwork(const std::vector<Separator>& separators, const std::vector<Branch>& branches,
                              std::vector<SeparatorLoop>& loops) {
  const std::size_t n = 2 * separators.size();
  std::vector<bool> used(n, false);
  for (std::size_t h = 0; h < n; ++h) {
    if (used[h]) continue;
    const int first = static_cast<int>(h / 2);
    const int firstDirection = static_cast<int>(h % 2);
    int s = first;
    int d = firstDirection;
    SeparatorLoop loop;
    bool closed = false;
    bool dropped = false;
    for (std::size_t step = 0; step <= n && !closed && !dropped; ++step) {
      loop.emplace_back(s, d == 0);
      used[2 * static_cast<std::size_t>(s) + static_cast<std::size_t>(d)] = true;
      const Separator& separator = separators[static_cast<std::size_t>(s)];
      const int branchId = d == 0 ? separator.m_iBranchId[1] : separator.m_iBranchId[0];
      if (branchId < 0 || static_cast<std::size_t>(branchId) >= branches.size()) {
        dropped = true;
        break;
      }
      const Branch& branch = branches[static_cast<std::size_t>(branchId)];
      const auto found = std::find(branch.m_viSeparatorId.begin(), branch.m_viSeparatorId.end(), s);
      if (found == branch.m_viSeparatorId.end()) {
        dropped = true;
        break;
      }
      const std::size_t size = branch.m_viSeparatorId.size();
      const std::size_t k = static_cast<std::size_t>(found - branch.m_viSeparatorId.begin());
      const std::size_t before = (k + size - 1) % size;
      s = branch.m_viSeparatorId[before];
      d = branch.m_viSeparatorEnd[before];
      closed = s == first && d == firstDirection;
    }
    if (closed) {
      loops.push_back(std::move(loop));
    } else if (!dropped) {
      kLog.Failed("infinite loop!");
    }
  }
  return 0;
}

int st_RemoveReversedFreeEdgeLoop(const std::vector<Separator>& separators, std::vector<SeparatorLoop>& loops,
                                  DomainLoopTable& table) {
  std::vector<SeparatorLoop> kept;
  for (std::size_t i = 0; i < loops.size(); ++i) {
    const SeparatorLoop& loop = loops[i];
    const auto sideOf = [&](const std::pair<int, bool>& use) {
      return separators[static_cast<std::size_t>(use.first)].m_iDomainId[use.second ? 0 : 1];
    };
    const int label = loop.empty() ? -1 : sideOf(loop.front());
    if (label < 0 || std::ranges::any_of(loop, [&](const auto& use) { return sideOf(use) != label; })) {
      kLog.InfoWith(static_cast<long>(i), "loop removed");
      continue;
    }
    std::vector<std::pair<int, bool>> edges;
    for (const auto& [s, forward] : loop) edges.emplace_back(separators[static_cast<std::size_t>(s)].m_iBEID, forward);
    table.emplace(label, std::move(edges));
    kept.push_back(loop);
  }
  loops = std::move(kept);
  return 0;
}

int st_CreateBaseRegionFromSegmentation(const double* tol, tbx::TbmTriangleSet* mesh, MhwReverseData& model,
                                        const std::vector<Separator>& separators, const std::vector<Branch>& branches,
                                        DomainMap& domains, std::size_t freeEdgeLoopCount, std::vector<long>& newIds) {
  return kLog.Guarded("st_CreateBaseRegionFromSegmentation", 99, [&]() -> int {
    std::vector<SeparatorLoop> loops;
    if (const int code = st_CollectLoopFromNetwork(separators, branches, loops)) {
      kLog.FailedWith(code, "st_CollectLoopFromNetwork");
      return 1;
    }
    const std::size_t all = loops.size();
    DomainLoopTable table;
    if (const int code = st_RemoveReversedFreeEdgeLoop(separators, loops, table)) {
      kLog.FailedWith(code, "st_RemoveReversedFreeEdgeLoop");
      return 1;
    }
    kLog.InfoWith(static_cast<long>(freeEdgeLoopCount), "nFreeEdge");
    kLog.InfoWith(static_cast<long>(loops.size()), "vvzEdgeIdDirPair.size()");
    kLog.InfoWith(static_cast<long>(all), "nAllLoopNum");
    if (loops.size() + freeEdgeLoopCount != all) {
      kLog.FailedWith(0, "st_RemoveReversedFreeEdgeLoop Invalid!");
      return 1;
    }
    for (auto& [label, domain] : domains) {
      if (!domain.m_bValid) continue;
      std::vector<MhwBaseRegion::Loop> edgeLoops;
      std::vector<MhwPolyline> polylines;
      std::set<std::size_t> selected;
      const auto [begin, end] = table.equal_range(label);
      for (auto entry = begin; entry != end; ++entry) {
        MhwBaseRegion::Loop edgeLoop;
        MhwPolyline joined;
        for (const auto& [edge, forward] : entry->second) {
          edgeLoop.emplace_back(edge, forward);
          MhwPolyline piece = model.GetBoundaryEdge(edge).GetPolyline();
          if (!forward) piece.Reverse();
          if (joined.empty()) {
            joined = piece;
          } else {
            joined.Concatenate(piece);
          }
        }
        for (std::size_t i = 0; i + 1 < joined.size(); ++i) {
          if (!joined[i].simplex().IsVertex()) return 1;
        }
        selected.insert(edgeLoops.size());
        edgeLoops.push_back(std::move(edgeLoop));
        polylines.push_back(std::move(joined));
      }
      if (edgeLoops.empty()) {
        kLog.FailedWith(0, "vvzBEIDDir is empty");
        return 1;
      }
      MhwBaseRegion& region = model.CreateBaseRegion();
      domain.m_iBaseRegionId = static_cast<int>(region.GetID());
      std::vector<MhwBaseRegion::Loop> made;
      if (region.CreateBoundaryEdgeLoop(tol, mesh, edgeLoops, polylines, selected, made) != 0)
        return kLog.Error("BaseRegion::CreateFreeEdgeInOneRegion");
      for (const MhwBaseRegion::Loop& loop : made) region.AddBoundaryEdgeIDDirArray(loop);
      if (region.RemoveDuplicateBoundaryEdge(model) != 0) return kLog.Error("BaseRegion::RemoveDuplicateBoundaryEdge");
      polylines.clear();
      for (const MhwBaseRegion::Loop& loop : region.GetBoundaryEdgeIDDirArrayArray()) {
        MhwPolyline polyline;
        std::vector<std::uint64_t> interference;
        if (MhwReverseUtil::GetBoundaryEdgePolyLoop(tol, mesh, loop, model, polyline, interference) != 0)
          kLog.Failed("MhwReverseUtil::GetBoundaryEdgePolyLoop");
        bool closed = false;
        polyline.IsClosed(tol[0], closed);
        if (!closed || !polyline.IsAjusted()) kLog.Failed("invalid poly loop!");
        polylines.push_back(std::move(polyline));
      }
      const std::vector<std::uint32_t> triangles(domain.m_setTriangle.begin(), domain.m_setTriangle.end());
      if (region.TrimBaseRegionPolygon(tol, mesh, triangles, polylines, {}) != 0)
        return kLog.Error("BaseRegion::TrimBaseRegionPolygon");
      if (region.AttachBaseRegionID2BoundaryLoop(model) == 0) {
        newIds.push_back(region.GetID());
      } else {
        kLog.Failed("BaseRegion::AttachBaseRegionID2BoundaryLoop");
      }
    }
    return 0;
  });
}

}  // namespace mhns::segmentation
