#include "kernel/Bodies.h"
#include "kernel/Construction.h"
#include "mh_util/MhReport.h"
#include "reverse/MhwReverseData.h"
#include "reverse/RvBoundaryVertex.h"
#include "reverse/base_regions/Segmentation.h"

namespace mhns::segmentation {
namespace {

constexpr LogSource kLog("reverse/RvSegmentation");
constexpr RvBoundaryVertex::Type kBranchVertex = RvBoundaryVertex::Type_Divided;
using BoundaryEdge = MhwReverseData::BoundaryEdge;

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
      const long vertices[2] = {branches.at(static_cast<std::size_t>(separator.m_iBranchId[0])).m_iBVID,
                                branches.at(static_cast<std::size_t>(separator.m_iBranchId[1])).m_iBVID};
      const long regions[2] = {separator.m_iDomainId[0], separator.m_iDomainId[1]};
      long edge = -1;
      long madeVertices[2] = {-1, -1};
      const bool inner = !separator.m_bFreeEdge;
      if (model.CreateBoundaryEdgeFromPolyline(tol, separator.m_zPolyline, 1, BoundaryEdge::Spring, -1, vertices,
                                               vertexTypes, regionTypes, regions, edge, madeVertices, false, inner,
                                               inner, inner) != 0)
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

}  // namespace mhns::segmentation
