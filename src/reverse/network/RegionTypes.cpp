// The regions on the sides of boundary edges, the order of edges round boundary vertices where fillets meet, and the
// small queries on edges and oriented sequences of edges that the rest of the network uses.

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <stdexcept>
#include <vector>

#include "mh_polygon/MhFreeEdges.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhText.h"
#include "reverse/MhwReverseData.h"
#include "reverse/MhwReverseUtil.h"

namespace {

constexpr mhns::LogSource kLog("reverse/MhwReverseUtil");

using BoundaryEdge = MhwReverseData::BoundaryEdge;
using RegionType = MhwReverseDataDef::RegionType;
using EdgeIDPair = std::pair<long, bool>;

/// The region on one side of an edge, compared by type and id.
struct SideRegion {
  RegionType type;
  long id;
  bool operator==(const SideRegion&) const = default;
};

SideRegion st_RegionOn(const BoundaryEdge& edge, long side) {
  return {edge.GetRegionType(side), edge.GetRegionID(side)};
}

/// Gives the sides of the listed edges that name the region up to a base region without id.
void st_FreeSidesOf(MhwReverseData& model, const std::vector<EdgeIDPair>& edges, RegionType type, long regionId) {
  const auto edgeCount = static_cast<long>(model.GetBoundaryEdgeArray().size());
  for (const auto& [edgeId, forward] : edges) {
    if (edgeId < 0 || edgeId >= edgeCount) continue;
    BoundaryEdge& edge = model.ModifyBoundaryEdge(static_cast<int>(edgeId));
    for (long side = 0; side < 2; ++side) {
      if (st_RegionOn(edge, side) == SideRegion{type, regionId}) {
        edge.SetRegion(side, MhwReverseDataDef::RegionType_BaseRegion, -1);
      }
    }
  }
}

/// All edge references of a fillet: both rims, then both fronts.
std::vector<EdgeIDPair> st_AllEdgesOf(const MhwFillet& fillet) {
  std::vector<EdgeIDPair> edges;
  for (long k = 0; k < 2; ++k) {
    const auto& rim = fillet.GetRTerminalEdgeIDPairArray(k);
    edges.insert(edges.end(), rim.begin(), rim.end());
  }
  for (long k = 0; k < 2; ++k) {
    const auto& front = fillet.GetFTerminalEdgeIDPairArray(k);
    edges.insert(edges.end(), front.begin(), front.end());
  }
  return edges;
}

long st_RemoveOneIsolatedFillet(MhwReverseData& model, const MhwFillet& fillet) {
  return kLog.Guarded("st_RemoveOneIsolatedFillet", mhns::kUnexpectedException, [&] {
    std::set<long> edges;
    for (const auto& [edgeId, forward] : st_AllEdgesOf(fillet)) edges.insert(edgeId);
    std::set<long> vertices;
    for (const long edgeId : edges) {
      const BoundaryEdge& edge = model.GetBoundaryEdgeArray().at(edgeId);
      for (long end = 0; end < 2; ++end) {
        if (edge.GetConnectedBoundaryVertexID(end) >= 0) vertices.insert(edge.GetConnectedBoundaryVertexID(end));
      }
    }
    // One edge of another region at any of its vertices ties the fillet to the network.
    for (const long vertexId : vertices) {
      for (const long around : model.GetBoundaryVertexArray().at(vertexId).GetAroundBoundaryEdgeIDList()) {
        if (edges.count(around) == 0) return 0L;
      }
    }
    for (const long edgeId : edges) {
      model.RemoveBoundaryEdge(static_cast<int>(edgeId), false);
      MhwReverseUtil::MaintenanceBoundaryEdgeID(model, edgeId, {}, {});
    }
    return 0L;
  });
}

/// The near side of an edge at a vertex is the side at the end that lies there; the far side is the other.
struct EdgeAtVertex {
  SideRegion nearSide;
  SideRegion farSide;
  BoundaryEdge::Type type;
};

EdgeAtVertex st_EdgeAt(const MhwReverseData& model, long edgeId, long vertexId) {
  const BoundaryEdge& edge = model.GetBoundaryEdgeArray().at(edgeId);
  long end = 0;
  edge.GetBoundaryVertexConnectedSide(vertexId, end);
  return {st_RegionOn(edge, end), st_RegionOn(edge, 1 - end), edge.GetType()};
}

}  // namespace

long MhwReverseUtil::SortAroundBoundaryVertexAll(const double* tolerances, tbx::TbmTriangleSet* mesh,
                                                 MhwReverseData& model) {
  return kLog.Guarded("SortAroundBoundaryVertexAll", mhns::kUnexpectedException, [&] {
    for (std::size_t id = 0; id < model.GetBoundaryVertexArray().size(); ++id) {
      if (model.ModifyBoundaryVertex(static_cast<int>(id))
              .SortAroundBoundaryEdgeByUsingPolyline(tolerances, mesh, model) != 0) {
        kLog.Failed("FATAL ERROR!! SortAroundBoundaryEdgeByUsingPolyline");
      }
    }
    return 0L;
  });
}

long MhwReverseUtil::RemoveIsolatedFillet(MhwReverseData& model) {
  return kLog.Guarded("RemoveIsolatedFillet", mhns::kUnexpectedException, [&] {
    for (std::size_t id = 0; id < model.GetFilletArray().size(); ++id) {
      // A copy: the removal rewrites the fillet's own lists.
      const MhwFillet fillet = model.GetFilletArray()[id];
      if (const long code = st_RemoveOneIsolatedFillet(model, fillet))
        kLog.FailedWith(code, "st_RemoveOneIsolatedFillet");
    }
    return 0L;
  });
}

long MhwReverseUtil::MaintenanceRegionType(const double* tolerances, tbx::TbmTriangleSet* mesh, MhwReverseData& model) {
  return kLog.Guarded("MaintenanceRegionType", mhns::kUnexpectedException, [&] {
    constexpr RegionType kNone = MhwReverseDataDef::RegionType_NotDefined;
    constexpr RegionType kBase = MhwReverseDataDef::RegionType_BaseRegion;
    for (BoundaryEdge& edge : model.ModifyBoundaryEdgeArray()) {
      if (edge.IsInvalid()) continue;
      bool defines[2] = {true, true};
      if (edge.GetType() == BoundaryEdge::Border) {
        bool isFree = false;
        bool isPositive = false;
        if (mhns::g_IsPositiveFreeEdge(tolerances, mesh, edge.GetPolyline(), isFree, isPositive) != 0) continue;
        // Along a free edge of the mesh only one side has mesh.
        if (isFree) {
          defines[0] = isPositive;
          defines[1] = !isPositive;
        }
      }
      for (long side = 0; side < 2; ++side) {
        if (defines[side] && edge.GetRegionType(side) == kNone) edge.SetRegion(side, kBase, edge.GetRegionID(side));
      }
    }

    for (auto& [blendId, blend] : model.ModifyVertexBlendMap()) {
      if (!blend.IsComposite()) continue;
      for (long loop = 0; loop < blend.GetConnectedFilletLoopNum() && loop < blend.GetBoundaryEdgeLoopNum(); ++loop) {
        st_FreeSidesOf(model, blend.GetBoundaryEdgeIDArray(loop), MhwReverseDataDef::RegionType_VertexBlend, blendId);
      }
    }

    for (std::size_t id = 0; id < model.GetFilletArray().size(); ++id) {
      MhwFillet& fillet = model.ModifyFilletArray()[id];
      if (!fillet.GetRTerminalEdgeIDPairArray(0).empty() && !fillet.GetRTerminalEdgeIDPairArray(1).empty()) continue;
      st_FreeSidesOf(model, st_AllEdgesOf(fillet), MhwReverseDataDef::RegionType_Fillet, static_cast<long>(id));
      model.ModifyFilletArray()[id].DeleteFillet();
    }
    return 0L;
  });
}

long MhwReverseUtil::CorrectSortOrderInFillet(MhwReverseData& model) {
  return kLog.Guarded("CorrectSortOrderInFillet", mhns::kUnexpectedException, [&] {
    for (std::size_t vertexIndex = 0; vertexIndex < model.GetBoundaryVertexArray().size(); ++vertexIndex) {
      const auto vertexId = static_cast<long>(vertexIndex);
      RvBoundaryVertex& vertex = model.ModifyBoundaryVertex(static_cast<int>(vertexId));
      if (vertex.IsInvalid()) continue;
      std::vector<long> around(vertex.GetAroundBoundaryEdgeIDList().begin(),
                               vertex.GetAroundBoundaryEdgeIDList().end());
      const std::size_t count = around.size();
      if (count < 3) continue;

      std::vector<std::size_t> swaps;
      for (std::size_t i = 0; i < count; ++i) {
        const std::size_t j = (i + 1) % count;
        const EdgeAtVertex a = st_EdgeAt(model, around[i], vertexId);
        const EdgeAtVertex b = st_EdgeAt(model, around[j], vertexId);
        if (a.nearSide == b.farSide) continue;
        const bool wrongOrder = a.farSide == b.nearSide && a.farSide.type == MhwReverseDataDef::RegionType_Fillet;
        if (!wrongOrder) continue;
        kLog.Warning(mhns::Format("Wrong order between BoundaryEdges (%ld)-(%ld) around BoundaryVertex(%ld)", around[i],
                                  around[j], vertexId)
                         .c_str());
        const bool rimAndFront = (a.type == BoundaryEdge::Rterminal && b.type == BoundaryEdge::Fterminal) ||
                                 (a.type == BoundaryEdge::Fterminal && b.type == BoundaryEdge::Rterminal);
        if (rimAndFront && (swaps.empty() || swaps.back() + 1 != i)) swaps.push_back(i);
      }
      if (swaps.empty()) continue;
      for (const std::size_t i : swaps) std::swap(around[i], around[(i + 1) % count]);
      vertex.ModifyAroundBoundaryEdgeIDList().assign(around.begin(), around.end());
      double point[3];
      vertex.GetCod(point);
      kLog.Warning(
          mhns::Format("Changed BE order around BV(%ld) : at(%lf, %lf, %lf)", vertexId, point[0], point[1], point[2])
              .c_str());
    }
    return 0L;
  });
}

long MhwReverseUtil::ChangeErrorRegion2BaseRegion(tbx::TbmTriangleSet* /*mesh*/, MhwReverseData& model,
                                                  const std::vector<long>& filletIds,
                                                  const std::vector<long>& vertexBlendIds) {
  return kLog.Guarded("ChangeErrorRegion2BaseRegion", mhns::kUnexpectedException, [&] {
    const std::set<long> fillets(filletIds.begin(), filletIds.end());
    const std::set<long> blends(vertexBlendIds.begin(), vertexBlendIds.end());
    for (BoundaryEdge& edge : model.ModifyBoundaryEdgeArray()) {
      if (edge.IsInvalid()) continue;
      for (long side = 0; side < 2; ++side) {
        const RegionType type = edge.GetRegionType(side);
        const long regionId = edge.GetRegionID(side);
        const bool failed = (type == MhwReverseDataDef::RegionType_Fillet && fillets.count(regionId) != 0) ||
                            (type == MhwReverseDataDef::RegionType_VertexBlend && blends.count(regionId) != 0);
        if (!failed) continue;
        model.AddErrorRegionBESide(edge.GetID(), side);
        edge.SetRegion(side, MhwReverseDataDef::RegionType_BaseRegion, -1);
      }
    }
    for (const long filletId : fillets) model.ModifyFilletArray().at(filletId).DeleteFillet();
    for (const long blendId : blends) {
      const auto found = model.ModifyVertexBlendMap().find(blendId);
      if (found == model.ModifyVertexBlendMap().end()) {
        kLog.Failed("invalid input");
        continue;
      }
      found->second.DeleteVertexBlend();
    }
    return 0L;
  });
}

long MhwReverseUtil::CalcFilletMinArcLength(const double* tolerances, MhwReverseData& model) {
  return kLog.Guarded("CalcFilletMinArcLength", mhns::kUnexpectedException, [&] {
    for (std::size_t id = 0; id < model.GetFilletArray().size(); ++id) {
      if (model.ModifyFilletArray()[id].CalcMinArcLength(tolerances, model) != 0) {
        kLog.Failed("MhwReverseData::Fillet::CalcMinArcLength");
      }
    }
    for (auto& [blendId, blend] : model.ModifyVertexBlendMap()) {
      if (blend.GetConnectedFilletID().empty()) continue;
      double smallest = std::numeric_limits<double>::infinity();
      for (const auto& [filletId, flag] : blend.GetConnectedFilletID()) {
        smallest = std::min(smallest, model.GetFilletArray().at(filletId).GetMinArcLength());
      }
      blend.SetMinFilletArcLength(smallest);
    }
    return 0L;
  });
}

bool MhwReverseUtil::IsBoundarySharpBorderEdge(const MhwReverseData& model, const MhwReverseData::BoundaryEdge& edge) {
  return kLog.Guarded("MhwReverseUtil::IsBoundarySharpBorderEdge", false, [&] {
    if (edge.GetType() != BoundaryEdge::Border || edge.GetBorderEdgeID() < 0) return false;
    return model.GetBorderEdgeArray().at(edge.GetBorderEdgeID()).IsSharpEdge();
  });
}

bool MhwReverseUtil::GetEdgeVertices(const MhwReverseData& model, long edgeId, int* start, int* end) {
  const BoundaryEdge& edge = model.GetBoundaryEdge(static_cast<int>(edgeId));
  if (start != nullptr) *start = static_cast<int>(edge.GetConnectedBoundaryVertexID(0));
  if (end != nullptr) *end = static_cast<int>(edge.GetConnectedBoundaryVertexID(1));
  return true;
}

bool MhwReverseUtil::GetCommonVertexBetweenEdges(const MhwReverseData& model, long edgeA, long edgeB, int* vertices,
                                                 int* count) {
  if (vertices == nullptr || count == nullptr) return kLog.Failed("invalid input");
  const BoundaryEdge& a = model.GetBoundaryEdge(static_cast<int>(edgeA));
  const BoundaryEdge& b = model.GetBoundaryEdge(static_cast<int>(edgeB));
  std::set<long> common;
  for (long i = 0; i < 2; ++i) {
    const long vertex = a.GetConnectedBoundaryVertexID(i);
    if (vertex < 0) continue;
    if (b.GetConnectedBoundaryVertexID(0) == vertex || b.GetConnectedBoundaryVertexID(1) == vertex) {
      common.insert(vertex);
    }
  }
  int written = 0;
  for (const long vertex : common) vertices[written++] = static_cast<int>(vertex);
  *count = written;
  return true;
}

long MhwReverseUtil::GetBVInBESeq(const MhwReverseData& model, std::size_t position,
                                  const std::vector<std::pair<long, bool>>& sequence) {
  const std::size_t count = sequence.size();
  if (position > count || count == 0) return -1;
  if (position < count) {
    const auto& [edgeId, forward] = sequence[position];
    return model.GetBoundaryEdge(static_cast<int>(edgeId)).GetConnectedBoundaryVertexID(forward ? 0 : 1);
  }
  const auto& [edgeId, forward] = sequence.back();
  return model.GetBoundaryEdge(static_cast<int>(edgeId)).GetConnectedBoundaryVertexID(forward ? 1 : 0);
}

void MhwReverseUtil::ExtractBEDirSeq(const std::vector<std::pair<long, bool>>& sequence, std::size_t from,
                                     std::size_t to, std::vector<std::pair<long, bool>>& out) {
  if (from < to) {
    for (std::size_t k = from; k < to && k < sequence.size(); ++k) out.push_back(sequence[k]);
  } else {
    // Walked backwards, every edge turns round.
    for (std::size_t k = std::min(from, sequence.size()); k-- > to;)
      out.emplace_back(sequence[k].first, !sequence[k].second);
  }
}
