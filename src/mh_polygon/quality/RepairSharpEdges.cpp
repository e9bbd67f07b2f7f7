// Sharp edges are smoothed away, or cut out with the triangles at their ends.

#include <algorithm>
#include <map>

#include "mh_polygon/quality/FanEdits.h"
#include "mh_polygon/quality/Records.h"
#include "mh_polygon/quality/SharpEdgeFill.h"
#include "mh_util/MhReport.h"

using namespace mhns::quality;

namespace {

constexpr mhns::LogSource kLog(kModule);

using Type = MhPDQ::SHARP_EDGE_REPAIR_TYPE;
constexpr int kDeleteAndClearDeviation = 2;
/// The types from here on pay no regard to deviations.
constexpr int kIgnoreDeviation = 10;

constexpr int kAveragingPasses = 2;

/// The surroundings of one group of sharp edges. The members that answer false leave the record standing.
class Crease {
 public:
  Crease(MhPDQ& quality, const std::vector<MhwEdgeP>& edges)
      : m_quality(quality),
        m_mesh(quality.mesh()),
        m_edges(edges),
        m_tracksDeviation(quality.settings().sharpEdgeRepairType < kIgnoreDeviation) {
    for (const MhwEdgeP& edge : edges) {
      if (!edge) continue;
      for (const MhwVertexP& end : edge.vertices()) {
        if (m_ends.insert(end).second) m_triangles.insert(end.triangles().begin(), end.triangles().end());
      }
    }
  }

  /// A pass that would stray too far is not made; one before it stays.
  bool Average() {
    if (!kLog.Assert(std::ranges::all_of(m_edges, &MhwEdgeP::IsValid))) return false;
    for (int pass = 0; pass < kAveragingPasses; ++pass) {
      Targets targets;
      for (const MhwVertexP& end : m_ends) {
        Vec3 sum = end.point();
        for (const MhwVertexP neighbour : end.neighbours()) sum += neighbour.point();
        targets.emplace_hint(targets.end(), end, sum / (end.valence() + 1));
      }
      if (m_tracksDeviation && !ChargeDeviations(targets)) return false;
      for (const auto& [end, target] : targets) {
        if (!kLog.Assert(end.SetPoint(target, !m_mesh.HasVertexNormalData()))) return false;
      }
    }
    return true;
  }

  bool ReplaceByPatch() { return AddPatchOver(m_quality, m_triangles, m_tracksDeviation) && Delete(m_triangles); }

  bool ReplaceByPlanarPatch(double leastCosine) {
    Vec3 normal{};
    const std::set<MhwTriangleP> folded = TrianglesInPlaneOf(m_edges, m_triangles, leastCosine, normal);
    return AddPlanarPatchOver(m_mesh, folded, normal) && Delete(folded);
  }

  bool DeleteAll() { return Delete(m_triangles); }

  /// Stops at a corner that has no value in the restore slot.
  bool DeleteAllButKeepPoints(const unsigned long* restoreSlot) {
    const auto hasValue = [&](const MhwVertexP& corner) {
      return m_mesh.container()->HasWorkData(tbx::kVertexKind, corner.index(), *restoreSlot);
    };
    Eraser eraser(m_mesh, restoreSlot);
    return std::ranges::all_of(m_triangles, [&](const MhwTriangleP& triangle) {
      return kLog.Assert(std::ranges::all_of(triangle.vertices(), hasValue)) && eraser.Delete(triangle);
    });
  }

 private:
  using Targets = std::map<MhwVertexP, Vec3>;

  /// Adds to each triangle how far apart the moves take its corners along its normal, if all stay within the limit.
  bool ChargeDeviations(const Targets& targets) {
    std::vector<std::pair<MhwTriangleP, float>> deviations;
    for (const MhwTriangleP& triangle : m_triangles) {
      const Vec3 normal = triangle.normal();
      if (normal == Vec3{}) continue;
      double highest = 0, lowest = 0;
      for (const MhwVertexP& corner : triangle.vertices()) {
        const auto target = targets.find(corner);
        if (target == targets.end()) continue;
        const double height = Dot(corner.point() - target->second, normal);
        highest = std::max(highest, height);
        lowest = std::min(lowest, height);
      }
      const float deviation = m_quality.GetTriangleDeviation(triangle) + static_cast<float>(highest - lowest);
      if (deviation > m_quality.settings().repairValue1) return false;
      if (deviation > 0) deviations.emplace_back(triangle, deviation);
    }
    return kLog.Assert(std::ranges::all_of(
        deviations, [&](const auto& entry) { return m_quality.SetTriangleDeviation(entry.first, entry.second); }));
  }

  bool Delete(const std::set<MhwTriangleP>& triangles) {
    if (m_tracksDeviation) {
      for (const MhwVertexP& end : m_ends) {
        for (const MhwEdgeP edge : end.edges()) m_quality.ClearEdgeDeviation(edge);
      }
      for (const MhwTriangleP& triangle : triangles) m_quality.ClearTriangleDeviation(triangle);
    }
    for (const MhwTriangleP& triangle : triangles) m_mesh.DeleteTriangle(triangle);
    return true;
  }

  MhPDQ& m_quality;
  MhwMultiTriangle& m_mesh;
  const std::vector<MhwEdgeP>& m_edges;
  const bool m_tracksDeviation;
  std::set<MhwVertexP> m_ends;
  std::set<MhwTriangleP> m_triangles;  ///< All that use an end.
};

bool st_RepairSharpEdges(MhPDQ& quality, const std::vector<MhwEdgeP>& edges, const void* option) {
  if (!kLog.Assert(quality.mesh().AttachTriangleNormalData())) return false;
  Crease crease(quality, edges);
  switch (quality.settings().sharpEdgeRepairType) {
    case Type::MH_RT_AVERAGE:
    case Type::MH_RT_AVERAGE + kIgnoreDeviation: return crease.Average();
    case Type::MH_RT_DEL_AND_FILL_HOLE:
    case Type::MH_RT_DEL_AND_FILL_HOLE + kIgnoreDeviation: return crease.ReplaceByPatch();
    case Type::MH_RT_DEL_AND_FILL_HOLE_ON_PLANE:
      return option && crease.ReplaceByPlanarPatch(*static_cast<const double*>(option));
    case kDeleteAndClearDeviation:
    case kDeleteAndClearDeviation + kIgnoreDeviation:
    case Type::MH_RT_DEL: return crease.DeleteAll();
    case Type::MH_RT_DEL_RESTORE_VTX:
      return option ? crease.DeleteAllButKeepPoints(static_cast<const unsigned long*>(option)) : crease.DeleteAll();
    default: return false;
  }
}

}  // namespace

MhPDQ::ErrorIterator<MhErrorSharpEdge> MhPDQ::Repair(ErrorIterator<MhErrorSharpEdge> position, bool withProgress,
                                                     double* progressStep, double* progressValue, mhns::TriangleLabels*,
                                                     void* option) {
  return RepairRecord(m_errors.sharpEdgeErrors, position, withProgress, progressStep, progressValue,
                      [&](const MhErrorSharpEdge& group) { return st_RepairSharpEdges(*this, group.edges, option); });
}

void MhPDQ::RepairAllSharpEdge(bool withProgress, mhns::TriangleLabels* labels, void* option) {
  RepairAllRecords(*this, m_errors.sharpEdgeErrors, withProgress, labels, option);
}
