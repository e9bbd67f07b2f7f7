#include <map>
#include <set>
#include <vector>

#include "kernel/Queries.h"
#include "mh_util/MhReport.h"
#include "nurbs/ProjectCalls.h"
#include "reverse/MhwReverseData.h"
#include "reverse/MhwReverseUtil.h"
#include "reverse/RvMergeBoundaryEdges.h"

namespace {

constexpr mhns::LogSource kLog("reverse/RvMergeBoundaryEdges");

using BoundaryEdge = MhwReverseData::BoundaryEdge;
using RegionType = MhwReverseDataDef::RegionType;
/// `gm_CalcDistBetweenTwoNbc2` mode: the largest deviation of either curve from the other, so that two curves with
/// common ends are only alike when they run together all the way.
constexpr int kLargestDeviation = 1;

/// An edge at the vertex, and whether it starts there.
using EdgeEnd = std::pair<long, bool>;

int st_Rank(RegionType type) {
  switch (type) {
    case MhwReverseDataDef::RegionType_Fillet:
    case MhwReverseDataDef::RegionType_VertexBlend: return 2;
    case MhwReverseDataDef::RegionType_BaseRegion: return 1;
    case MhwReverseDataDef::RegionType_NotDefined: return 0;
    default: kLog.Assert(false); return 0;
  }
}

/// The side of the higher rank, or -1 when both rank alike.
int st_GetDominantRegionSide(const BoundaryEdge& edge) {
  const int first = st_Rank(edge.GetRegionType(0));
  const int second = st_Rank(edge.GetRegionType(1));
  return first == second ? -1 : (second > first ? 1 : 0);
}

long st_FarVertex(const BoundaryEdge& edge, bool startsHere) {
  return edge.GetConnectedBoundaryVertexID(startsHere ? 1 : 0);
}

/// The curve of an edge that may be merged: one kernel edge and sides of different rank. Null otherwise.
_nw_curv* st_MergeableCurve(const BoundaryEdge& edge) {
  if (edge.GetZarEdgeArray().size() != 1 || st_GetDominantRegionSide(edge) < 0) return nullptr;
  _nw_curv* curve = nullptr;
  if (const long code = yx_GetEdgeGeometryPtr(edge.GetZarEdgeArray().front().GetEdge(), &curve)) {
    kLog.Clear(mhns::MH_LOG_WARNING, "st_MergeDuplicatedBoundaryEdgesAroundBV", code, "yx_GetEdgeGeometryPtr");
    return nullptr;
  }
  return curve;
}

/// @return 0 merged; -1 refused for two edges that run the same way; 10 when the model's merge fails; 99.
long st_Merge2BoundaryEdge(MhwReverseData& model, long kept, long removed) {
  return kLog.Guarded("st_Merge2BoundaryEdge", 99L, [&]() -> long {
    MH_VERIFY(kept != removed);
    const BoundaryEdge& keptEdge = model.GetBoundaryEdge(static_cast<int>(kept));
    const BoundaryEdge& removedEdge = model.GetBoundaryEdge(static_cast<int>(removed));
    if (keptEdge.GetConnectedBoundaryVertexID(0) == removedEdge.GetConnectedBoundaryVertexID(0) &&
        keptEdge.GetConnectedBoundaryVertexID(1) == removedEdge.GetConnectedBoundaryVertexID(1)) {
      kLog.Clear(mhns::MH_LOG_WARNING, "st_Merge2BoundaryEdge", -1, "not supported closed BE case");
      return -1L;
    }
    if (const long code = MhwReverseUtil::MergeBoundaryEdges(model, kept, {removed})) {
      kLog.Push("st_Merge2BoundaryEdge", code, "MhwReverseUtil::MergeBoundaryEdges");
      return 10L;
    }
    return 0L;
  });
}

long st_MergeDuplicatedBoundaryEdgesAroundBV(const double* tolerances, double distance, MhwReverseData& model,
                                             long vertexId) {
  return kLog.Guarded("st_MergeDuplicatedBoundaryEdgesAroundBV", 99L, [&]() -> long {
    std::set<EdgeEnd> ends;
    for (const long id : model.GetBoundaryVertex(static_cast<int>(vertexId)).GetAroundBoundaryEdgeIDList()) {
      const BoundaryEdge& edge = model.GetBoundaryEdge(static_cast<int>(id));
      if (edge.GetConnectedBoundaryVertexID(0) == vertexId) {
        ends.emplace(id, true);
      } else if (edge.GetConnectedBoundaryVertexID(1) == vertexId) {
        ends.emplace(id, false);
      } else {
        kLog.Clear(mhns::MH_LOG_WARNING, "st_MergeDuplicatedBoundaryEdgesAroundBV", 0, "unexpected condition");
      }
    }

    std::vector<std::pair<long, long>> pairs;
    std::map<long, int> pairCount;
    for (auto a = ends.begin(); a != ends.end(); ++a) {
      const BoundaryEdge& first = model.GetBoundaryEdge(static_cast<int>(a->first));
      _nw_curv* firstCurve = st_MergeableCurve(first);
      if (firstCurve == nullptr) continue;
      std::vector<long> candidates;
      for (auto b = std::next(a); b != ends.end(); ++b) {
        const BoundaryEdge& second = model.GetBoundaryEdge(static_cast<int>(b->first));
        if (second.GetType() != first.GetType()) continue;
        if (first.GetType() == BoundaryEdge::Border && second.GetBorderEdgeID() != first.GetBorderEdgeID()) continue;
        if (st_FarVertex(second, b->second) != st_FarVertex(first, a->second)) continue;
        _nw_curv* secondCurve = st_MergeableCurve(second);
        if (secondCurve == nullptr) continue;
        double apart = 0.0;
        if (const long code = gm_CalcDistBetweenTwoNbc2(tolerances, distance, firstCurve, secondCurve,
                                                        kLargestDeviation, &apart, nullptr, nullptr, nullptr)) {
          kLog.Clear(mhns::MH_LOG_WARNING, "st_MergeDuplicatedBoundaryEdgesAroundBV", code,
                     "gm_CalcDistBetweenTwoNbc2");
          continue;
        }
        if (apart <= distance) candidates.push_back(b->first);
      }
      if (candidates.size() != 1) continue;
      pairs.emplace_back(a->first, candidates.front());
      ++pairCount[a->first];
      ++pairCount[candidates.front()];
    }

    for (const auto& [kept, removed] : pairs) {
      if (pairCount[kept] != 1 || pairCount[removed] != 1) continue;
      if (const long code = st_Merge2BoundaryEdge(model, kept, removed)) {
        kLog.Clear(mhns::MH_LOG_WARNING, "st_MergeDuplicatedBoundaryEdgesAroundBV", code, "st_Merge2BoundaryEdge");
      }
    }
    return 0L;
  });
}

}  // namespace

long RvMergeBoundaryEdges::MergeDuplicatedBoundaryEdges(const double* tolerances, double distance,
                                                        MhwReverseData& model) {
  return kLog.Guarded("RvMergeBoundaryEdges::MergeDuplicatedBoundaryEdges", 99L, [&]() -> long {
    for (long id = 0; id < std::ssize(model.GetBoundaryVertexArray()); ++id) {
      if (model.GetBoundaryVertex(static_cast<int>(id)).IsInvalid()) continue;
      if (const long code = st_MergeDuplicatedBoundaryEdgesAroundBV(tolerances, distance, model, id)) {
        kLog.Clear(mhns::MH_LOG_WARNING, "RvMergeBoundaryEdges::MergeDuplicatedBoundaryEdges", code,
                   "st_MergeDuplicatedBoundaryEdgesAroundBV");
      }
    }
    return 0L;
  });
}
