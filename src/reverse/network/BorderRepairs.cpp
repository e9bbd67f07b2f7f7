// After rims and cross curves of fillets are divided at border edges, the boundaries of the fillets and vertex blends
// beside them are walked again round the region's side of each vertex, so that detours over border edges drop out.

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "mh_util/MhReport.h"
#include "reverse/MhwReverseData.h"
#include "reverse/MhwReverseUtil.h"

namespace {

constexpr mhns::LogSource kLog("reverse/MhwReverseUtil");

using BoundaryEdge = MhwReverseData::BoundaryEdge;
using RegionType = MhwReverseDataDef::RegionType;
using EdgeIdDir = std::pair<long, bool>;

/// A walk that misses the array gives up after this many times the length of the edges that it may replace.
constexpr double kWalkLengthFactor = 2.0;
/// A walk never takes more steps than this many times the number of edges of the network.
constexpr std::size_t kWalkStepFactor = 2;

long st_EndOf(const MhwReverseData& model, const EdgeIdDir& pair) {
  return model.GetBoundaryEdge(static_cast<int>(pair.first)).GetConnectedBoundaryVertexID(pair.second ? 1 : 0);
}

double st_LengthOf(const MhwReverseData& model, long edgeId) {
  double length = 0.0;
  model.GetBoundaryEdge(static_cast<int>(edgeId)).GetPolyline().CalcLength(length);
  return length;
}

/// The neighbour of an edge round a vertex; -1 also at an end without a vertex.
long st_Turn(const MhwReverseData& model, long vertexId, long edgeId, long side) {
  if (vertexId < 0 || vertexId >= static_cast<long>(model.GetBoundaryVertexArray().size())) return -1;
  const RvBoundaryVertex& vertex = model.GetBoundaryVertex(static_cast<int>(vertexId));
  return side == 0 ? vertex.GetNextAroundEdge(edgeId) : vertex.GetPrevAroundEdge(edgeId);
}

/// Gives the edges of the new array the region on the side that faces it, and takes it from the edges of the old
/// array that the new one left out.
void st_ReassignRegionOfBoundaryEdges(MhwReverseData& model, bool firstSide, const std::vector<EdgeIdDir>& before,
                                      const std::vector<EdgeIdDir>& after, RegionType type, long regionId,
                                      std::set<long>* removed) {
  if (removed != nullptr) removed->clear();
  std::set<long> kept;
  for (const auto& [edgeId, forward] : after) {
    const long side = firstSide ? (forward ? 1 : 0) : (forward ? 0 : 1);
    model.ModifyBoundaryEdge(static_cast<int>(edgeId)).SetRegion(side, type, regionId);
    kept.insert(edgeId);
  }
  for (const auto& [edgeId, forward] : before) {
    if (kept.count(edgeId) != 0) continue;
    BoundaryEdge& edge = model.ModifyBoundaryEdge(static_cast<int>(edgeId));
    for (long side = 0; side < 2; ++side) {
      if (edge.GetRegionType(side) == type && edge.GetRegionID(side) == regionId) {
        edge.SetRegion(side, MhwReverseDataDef::RegionType_NotDefined, -1);
      }
    }
    if (removed != nullptr) removed->insert(edgeId);
  }
}

/// Drops every reference to the edges and takes them out of the network.
void st_RemoveEdges(MhwReverseData& model, const std::set<long>& edges) {
  for (const long edgeId : edges) {
    MhwReverseUtil::MaintenanceBoundaryEdgeID(model, edgeId, {}, {});
    model.RemoveBoundaryEdge(static_cast<int>(edgeId), false);
  }
}

/// The flags of a run of a vertex blend's loop, worked out from the vertices the edges share.
std::vector<EdgeIdDir> st_WithFlagsFromVertices(const MhwReverseData& model, std::vector<EdgeIdDir> run) {
  const auto ends = [&](long edgeId) {
    const BoundaryEdge& edge = model.GetBoundaryEdge(static_cast<int>(edgeId));
    return std::pair<long, long>(edge.GetConnectedBoundaryVertexID(0), edge.GetConnectedBoundaryVertexID(1));
  };
  for (std::size_t k = 0; k < run.size(); ++k) {
    const auto [start, end] = ends(run[k].first);
    if (k == 0) {
      bool forward = true;
      if (run.size() > 1) {
        const auto [nextStart, nextEnd] = ends(run[1].first);
        if (start == nextStart || start == nextEnd) {
          forward = false;
        } else if (end == nextStart || end == nextEnd) {
          forward = true;
        }
      }
      run[k].second = forward;
      continue;
    }
    const long previousEnd = st_EndOf(model, run[k - 1]);
    run[k].second = start == previousEnd || end != previousEnd;
  }
  return run;
}

}  // namespace

long MhwReverseUtil::TraverseInsideBEArray(MhwReverseData& model, const std::vector<std::pair<long, bool>>& edges,
                                           long side, bool* changed, std::vector<std::pair<long, bool>>& result) {
  return kLog.Guarded("TraverseInsideBEArray", mhns::kUnexpectedException, [&] {
    *changed = false;
    const std::size_t count = edges.size();
    if (count == 0) return 0L;
    std::vector<long> endVertices;
    for (const EdgeIdDir& pair : edges) endVertices.push_back(st_EndOf(model, pair));
    double bound = 0.0;
    for (std::size_t k = 1; k < count; ++k) bound += st_LengthOf(model, edges[k].first);
    bound *= kWalkLengthFactor;
    // A closed edge of no length is its own neighbour: the length alone would not end such a walk.
    const std::size_t stepBound = kWalkStepFactor * model.GetBoundaryEdgeArray().size();

    result.push_back(edges[0]);
    for (std::size_t k = 0; k + 1 < count; ++k) {
      long vertex = st_EndOf(model, result.back());
      long next = st_Turn(model, vertex, result.back().first, side);
      if (next < 0) {
        *changed = false;
        kLog.Failed("not found next BE around BV");
        return 0L;
      }
      if (next == edges[k + 1].first) {
        result.push_back(edges[k + 1]);
        continue;
      }
      double walked = 0.0;
      std::vector<EdgeIdDir> walk;
      bool rejoined = false;
      for (std::size_t steps = 0; walked < bound && steps < stepBound; ++steps) {
        long end = 0;
        if (model.GetBoundaryEdge(static_cast<int>(next)).GetBoundaryVertexConnectedSide(vertex, end) != 0) {
          kLog.Failed("not found next BE around BV");
          break;
        }
        walk.emplace_back(next, end == 0);
        walked += st_LengthOf(model, next);
        vertex = model.GetBoundaryEdge(static_cast<int>(next)).GetConnectedBoundaryVertexID(1 - end);
        const auto met = std::find(endVertices.begin() + static_cast<std::ptrdiff_t>(k + 1), endVertices.end(), vertex);
        if (met != endVertices.end()) {
          *changed = true;
          result.insert(result.end(), walk.begin(), walk.end());
          k = static_cast<std::size_t>(met - endVertices.begin()) - 1;
          rejoined = true;
          break;
        }
        next = st_Turn(model, vertex, next, side);
        if (next < 0) {
          kLog.Failed("not found next BE around BV");
          break;
        }
      }
      if (!rejoined) result.push_back(edges[k + 1]);
    }
    return 0L;
  });
}

long MhwReverseUtil::RepairBoundaryEdgeInterfereBorderAndR(const double* tolerances, MhwReverseData& model) {
  return kLog.Guarded("RepairBoundaryEdgeInterfereBorderAndR", mhns::kUnexpectedException, [&] {
    std::set<long> fillets;
    std::set<long> blends;
    if (const long code =
            DivideIntersectingBoundaryEdgesWithBorder(tolerances, model, BoundaryEdge::Rterminal, fillets, blends)) {
      kLog.FailedWith(code, "DivideIntersectingBoundaryEdgesWithBordere");
      return 10L;
    }
    ShowReverseDataStructure(model, 101);

    std::set<long> removal;
    for (const long filletId : fillets) {
      // A side may name a fillet that the model does not hold.
      if (filletId < 0 || filletId >= static_cast<long>(model.GetFilletArray().size())) continue;
      for (long side = 0; side < 2; ++side) {
        const std::vector<EdgeIdDir> rim =
            model.GetFillet(static_cast<int>(filletId)).GetRTerminalEdgeIDPairArray(side);
        if (rim.empty()) {
          kLog.FailedWith(filletId, "no RTerminal Edge in Fillet");
          continue;
        }
        if (rim.size() == 1) continue;
        bool changed = false;
        std::vector<EdgeIdDir> walked;
        if (const long code = TraverseInsideBEArray(model, rim, side, &changed, walked)) {
          kLog.FailedWith(code, "TraverseInsideBEArray");
        }
        if (!changed) continue;
        std::set<long> removedHere;
        st_ReassignRegionOfBoundaryEdges(model, side == 0, rim, walked, MhwReverseDataDef::RegionType_Fillet, filletId,
                                         &removedHere);
        removal.insert(removedHere.begin(), removedHere.end());
        model.ModifyFilletArray()[filletId].SetRTerminalEdgeIDPairArray(side, walked);
      }
    }
    st_RemoveEdges(model, removal);
    return 0L;
  });
}

long MhwReverseUtil::RepairBoundaryEdgeInterfereBorderAndSpring(const double* tolerances, MhwReverseData& model) {
  return kLog.Guarded("RepairBoundaryEdgeInterfereBorderAndSpring", mhns::kUnexpectedException, [&] {
    std::set<long> fillets;
    std::set<long> blends;
    if (const long code =
            DivideIntersectingBoundaryEdgesWithBorder(tolerances, model, BoundaryEdge::Spring, fillets, blends)) {
      kLog.FailedWith(code, "DivideIntersectingBoundaryEdgesWithBordere");
      return 10L;
    }
    ShowReverseDataStructure(model, 121);

    const auto isType = [&](const EdgeIdDir& pair, BoundaryEdge::Type type) {
      return model.GetBoundaryEdge(static_cast<int>(pair.first)).GetType() == type;
    };
    std::set<long> removal;
    for (const long blendId : blends) {
      // Looked up, not inserted: a side that names a blend the model does not hold must not make one.
      const auto found = model.GetVertexBlendMap().find(blendId);
      if (found == model.GetVertexBlendMap().end()) continue;
      const MhwVertexBlend& blend = found->second;
      if (blend.IsComposite() || blend.GetBoundaryEdgeLoopNum() != 1 || blend.GetBoundaryEdgeIDArray(0).empty())
        continue;
      const std::vector<EdgeIdDir>& loop = blend.GetBoundaryEdgeIDArray(0);
      const auto front = std::find_if(loop.begin(), loop.end(),
                                      [&](const EdgeIdDir& pair) { return isType(pair, BoundaryEdge::Fterminal); });
      if (front == loop.end()) continue;
      std::vector<EdgeIdDir> rotated(front, loop.end());
      rotated.insert(rotated.end(), loop.begin(), front);

      std::vector<std::pair<std::size_t, std::size_t>> runs;
      for (std::size_t k = 1; k < rotated.size(); ++k) {
        if (!isType(rotated[k], BoundaryEdge::Spring)) continue;
        std::size_t end = k;
        while (end < rotated.size() && isType(rotated[end], BoundaryEdge::Spring)) ++end;
        runs.emplace_back(k, end);
        k = end;
      }
      if (runs.empty()) continue;

      std::vector<EdgeIdDir> rebuilt(rotated.begin(), rotated.begin() + static_cast<std::ptrdiff_t>(runs[0].first));
      bool modified = false;
      for (std::size_t r = 0; r < runs.size(); ++r) {
        const auto [first, end] = runs[r];
        const std::vector<EdgeIdDir> run = st_WithFlagsFromVertices(
            model, std::vector<EdgeIdDir>(rotated.begin() + static_cast<std::ptrdiff_t>(first - 1),
                                          rotated.begin() + static_cast<std::ptrdiff_t>(end)));
        bool changed = false;
        std::vector<EdgeIdDir> walked;
        if (const long code = TraverseInsideBEArray(model, run, 1, &changed, walked)) {
          kLog.FailedWith(code, "TraverseInsideBEArray");
          changed = false;
        }
        if (!changed) {
          rebuilt.insert(rebuilt.end(), rotated.begin() + static_cast<std::ptrdiff_t>(first),
                         rotated.begin() + static_cast<std::ptrdiff_t>(end));
        } else {
          std::set<long> removedHere;
          st_ReassignRegionOfBoundaryEdges(model, false, run, walked, MhwReverseDataDef::RegionType_VertexBlend,
                                           blendId, &removedHere);
          removal.insert(removedHere.begin(), removedHere.end());
          rebuilt.insert(rebuilt.end(), walked.begin() + 1, walked.end());
          modified = true;
        }
        const std::size_t nextStart = r + 1 < runs.size() ? runs[r + 1].first : rotated.size();
        rebuilt.insert(rebuilt.end(), rotated.begin() + static_cast<std::ptrdiff_t>(end),
                       rotated.begin() + static_cast<std::ptrdiff_t>(nextStart));
      }
      if (modified) model.ModifyVertexBlendMap().at(blendId).ModifyBoundaryEdgeIDArray(0) = rebuilt;
    }
    st_RemoveEdges(model, removal);
    return 0L;
  });
}
