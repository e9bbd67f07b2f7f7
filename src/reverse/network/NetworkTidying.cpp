// Clean-up passes of the network: fillets too short to be real lose their fronts, a border edge that doubles another
// edge between the same vertices hands itself over to it, and kernel edges of border edges beside nothing built go.

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <utility>
#include <vector>

#include "kernel/Editing.h"
#include "kernel/Queries.h"
#include "mh_util/MhReport.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/Holders.h"
#include "nurbs/ProjectCalls.h"
#include "reverse/MhwReverseData.h"
#include "reverse/MhwReverseUtil.h"

namespace {

constexpr mhns::LogSource kLog("reverse/MhwReverseUtil");

using BoundaryEdge = MhwReverseData::BoundaryEdge;
using RegionType = MhwReverseDataDef::RegionType;
using FilletEnd = MhwVertexBlend::FilletEnd;

/// The spacing of the curves through polylines that are compared.
constexpr double kCurveSpacing = 1.0;
/// `gm_CalcDistBetweenTwoNbc2` mode: the largest deviation of either curve from the other.
constexpr int kLargestDeviation = 1;

/// A curve through a polyline, freed with the holder.
struct PolylineCurve {
  tbx::TbmAutoNwCurvPtr curve;
  PolylineCurve(const double* tolerances, const MhwPolyline& polyline, bool& made) {
    made = polyline.CreateNbc(tolerances, curve.Out(), false, false, true, kCurveSpacing) == 0 && curve;
  }
};

std::vector<FilletEnd> st_Without(const std::vector<FilletEnd>& ends, long filletId) {
  std::vector<FilletEnd> kept;
  for (const FilletEnd& end : ends) {
    if (end.first != filletId) kept.push_back(end);
  }
  return kept;
}

long st_RemoveFilletFromVertexBlend(MhwReverseData& model, long blendId, long filletId) {
  // Looked up, not inserted: a fillet that names a blend the model does not hold must not make one.
  const auto found = model.ModifyVertexBlendMap().find(blendId);
  if (found == model.ModifyVertexBlendMap().end()) return 0;
  MhwVertexBlend& blend = found->second;
  std::set<FilletEnd>& connected = blend.ModifyConnectedFilletID();
  std::erase_if(connected, [&](const FilletEnd& end) { return end.first == filletId; });

  const long loop = blend.GetLoopIdFromFillet(filletId);
  if (loop < 0) return 0;
  std::vector<std::vector<FilletEnd>> inOrder;
  for (long k = 0; k < blend.GetConnectedFilletLoopNum(); ++k) {
    const std::vector<FilletEnd>& ends = blend.GetConnectedFilletInOrder(k);
    inOrder.push_back(k == loop ? st_Without(ends, filletId) : ends);
  }
  blend.SetConnectedFilletInOrder(inOrder);
  std::vector<std::vector<FilletEnd>> order;
  for (const std::vector<FilletEnd>& ends : blend.GetFilletOrder()) order.push_back(st_Without(ends, filletId));
  blend.SetFilletOrder(order);
  return 0;
}

long st_RemoveFakeFillet(MhwFillet& fillet, MhwReverseData& model) {
  return kLog.Guarded("st_RemoveFakeFillet", mhns::kUnexpectedException, [&] {
    for (long terminal = 0; terminal < 2; ++terminal) {
      const long blendId = fillet.GetConnectedVertexBlendID(terminal);
      const std::vector<MhwFillet::EdgeIDPair> fronts = fillet.GetFTerminalEdgeIDPairArray(terminal);
      for (const auto& [edgeId, forward] : fronts) {
        if (blendId < 0) {
          // No list may go on naming the edge once it is out of use.
          model.RemoveBoundaryEdge(static_cast<int>(edgeId), false);
          MhwReverseUtil::MaintenanceBoundaryEdgeID(model, edgeId, {}, {});
          continue;
        }
        // Where a vertex blend sits, the front becomes one of its cross curves.
        BoundaryEdge& edge = model.ModifyBoundaryEdge(static_cast<int>(edgeId));
        edge.SetType(BoundaryEdge::Spring);
        for (long side = 0; side < 2; ++side) {
          if (edge.GetRegionType(side) == MhwReverseDataDef::RegionType_Fillet) {
            edge.SetRegion(side, MhwReverseDataDef::RegionType_NotDefined, -1);
          }
        }
        st_RemoveFilletFromVertexBlend(model, blendId, fillet.GetID());
      }
    }
    return 0L;
  });
}

long st_RemoveExcessiveBorderEdgeOnce(const double* tolerances, double closeness, MhwReverseData& model,
                                      const BoundaryEdge& border) {
  return kLog.Guarded("st_RemoveExcessiveBorderEdgeOnce", mhns::kUnexpectedException, [&] {
    const long borderId = border.GetID();
    const long start = border.GetConnectedBoundaryVertexID(0);
    const long end = border.GetConnectedBoundaryVertexID(1);
    if (start < 0 || end < 0) return 0L;
    const std::list<long>& atStart = model.GetBoundaryVertex(static_cast<int>(start)).GetAroundBoundaryEdgeIDList();
    const std::list<long>& atEnd = model.GetBoundaryVertex(static_cast<int>(end)).GetAroundBoundaryEdgeIDList();
    std::set<long> fromStart(atStart.begin(), atStart.end());
    std::set<long> fromEnd(atEnd.begin(), atEnd.end());
    fromStart.erase(borderId);
    fromEnd.erase(borderId);
    std::vector<long> candidates;
    std::set_intersection(fromStart.begin(), fromStart.end(), fromEnd.begin(), fromEnd.end(),
                          std::back_inserter(candidates));
    if (candidates.empty()) return 0L;

    bool made = false;
    const PolylineCurve borderCurve(tolerances, border.GetPolyline(), made);
    if (!made) return kLog.Error("MhwPolyline::CreateNbc", 1);
    double nearest = std::numeric_limits<double>::infinity();
    long nearestId = -1;
    for (const long candidate : candidates) {
      const PolylineCurve curve(tolerances, model.GetBoundaryEdge(static_cast<int>(candidate)).GetPolyline(), made);
      double distance = 0.0;
      if (!made || gm_CalcDistBetweenTwoNbc2(tolerances, closeness, borderCurve.curve.Get(), curve.curve.Get(),
                                             kLargestDeviation, &distance, nullptr, nullptr, nullptr) != 0) {
        kLog.Failed("gm_CalcDistBetweenTwoNbc2");
        continue;
      }
      if (distance < nearest) {
        nearest = distance;
        nearestId = candidate;
      }
    }
    if (nearestId < 0 || nearest > closeness) return 0L;
    if (model.GetBoundaryEdge(static_cast<int>(nearestId)).GetType() == BoundaryEdge::Border) return 0L;

    // The other edge takes the border edge's place, its polyline, kind and the regions of its defined sides.
    const BoundaryEdge removed = border;
    const bool opposite = removed.GetConnectedBoundaryVertexID(0) ==
                          model.GetBoundaryEdge(static_cast<int>(nearestId)).GetConnectedBoundaryVertexID(1);
    MhwReverseUtil::MaintenanceBoundaryEdgeID(model, borderId, {nearestId}, {!opposite});
    MhwPolyline polyline = removed.GetPolyline();
    if (opposite) polyline.Reverse();
    BoundaryEdge& kept = model.ModifyBoundaryEdge(static_cast<int>(nearestId));
    for (long side = 0; side < 2; ++side) {
      if (removed.GetRegionType(side) == MhwReverseDataDef::RegionType_NotDefined) continue;
      kept.SetRegion(opposite ? 1 - side : side, removed.GetRegionType(side), removed.GetRegionID(side));
    }
    kept.SetPolylineWithMaintenance(tolerances, model, polyline);
    BoundaryEdge& updated = model.ModifyBoundaryEdge(static_cast<int>(nearestId));
    updated.SetType(BoundaryEdge::Border);
    updated.SetBorderEdgeID(removed.GetBorderEdgeID());
    model.RemoveBoundaryEdge(static_cast<int>(borderId), false);
    return 0L;
  });
}

}  // namespace

long MhwReverseUtil::RemoveFakeFilletAll(const double* tolerances, MhwReverseData& model) {
  return kLog.Guarded("RemoveFakeFilletAll", mhns::kUnexpectedException, [&] {
    for (std::size_t id = 0; id < model.GetFilletArray().size(); ++id) {
      MhwFillet& fillet = model.ModifyFilletArray()[id];
      fillet.SetShort(false);
      if (fillet.GetSectionIDInTrace().size() >= 2) continue;
      bool fake = true;
      for (long side = 0; side < 2 && fake; ++side) {
        for (const auto& [edgeId, forward] : fillet.GetRTerminalEdgeIDPairArray(side)) {
          const MhwPolyline& polyline = model.GetBoundaryEdge(static_cast<int>(edgeId)).GetPolyline();
          if (polyline.size() < 2) continue;
          double length = 0.0;
          polyline.CalcLength(length);
          if (length > tolerances[0]) fake = false;
        }
      }
      if (!fake) continue;
      fillet.SetShort(true);
      // A copy: the removal of fronts reaches into the model.
      MhwFillet record = fillet;
      if (st_RemoveFakeFillet(record, model) != 0) kLog.Failed("st_RemoveFakeFillet");
    }
    return 0L;
  });
}

long MhwReverseUtil::RemoveExcessiveBorderEdge(const double* tolerances, MhwReverseData& model) {
  return kLog.Guarded("RemoveExcessiveBorderEdge", mhns::kUnexpectedException, [&] {
    for (std::size_t id = 0; id < model.GetBoundaryEdgeArray().size(); ++id) {
      if (model.GetBoundaryEdge(static_cast<int>(id)).GetType() != BoundaryEdge::Border) continue;
      const BoundaryEdge border = model.GetBoundaryEdge(static_cast<int>(id));
      if (st_RemoveExcessiveBorderEdgeOnce(tolerances, model.GetAverageEdgeLength(), model, border) != 0) {
        kLog.Failed("st_RemoveExcessiveBorderEdgeOnce");
      }
    }
    return 0L;
  });
}

long MhwReverseUtil::RemoveUnnecessaryBorderEdge(MhwReverseData& model) {
  return kLog.Guarded("RemoveUnnecessaryBorderEdge", mhns::kUnexpectedException, [&] {
    const auto needed = [&](RegionType type, long regionId) {
      if (type == MhwReverseDataDef::RegionType_Fillet) {
        return regionId >= 0 && regionId < static_cast<long>(model.GetFilletArray().size()) &&
               model.GetFillet(static_cast<int>(regionId)).IsRelated();
      }
      if (type == MhwReverseDataDef::RegionType_VertexBlend) {
        const auto found = model.GetVertexBlendMap().find(regionId);
        return found == model.GetVertexBlendMap().end() || found->second.IsRelated();
      }
      return false;
    };
    std::set<_YX_EDGE*, HandleLess> unused;
    for (const BoundaryEdge& edge : model.GetBoundaryEdgeArray()) {
      if (edge.GetType() != BoundaryEdge::Border) continue;
      if (needed(edge.GetRegionType(0), edge.GetRegionID(0)) && needed(edge.GetRegionType(1), edge.GetRegionID(1))) {
        continue;
      }
      for (const ZarEdgeDir& entry : edge.GetZarEdgeArray()) {
        long faces = 0;
        if (yx_GetEdgeAllFace(entry.GetEdge(), &faces, nullptr) == 0 && faces == 0) unused.insert(entry.GetEdge());
      }
    }
    for (_YX_EDGE* edge : unused) {
      _YX_EDGE* deleted = edge;
      yx_deledg(&deleted);
    }
    return 0L;
  });
}
