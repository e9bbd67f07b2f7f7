// The repair of all kinds of defect in one call. Each repair works on a fresh check of its own kind.

#include "mh_polygon/quality/Records.h"

using namespace mhns::quality;

namespace {

constexpr int kGeometricRounds = 6;
/// Deleting and filling can bring back what it has removed, time after time.
constexpr int kMaxTopologicalRounds = 20;

constexpr int kTopology = FlagOf(MhPDQ::MH_CAT_DUPLICATED_TRIANGLE) | FlagOf(MhPDQ::MH_CAT_SINGULAR_VERTEX) |
                          FlagOf(MhPDQ::MH_CAT_COMPLEX_EDGE) | FlagOf(MhPDQ::MH_CAT_INCONSISTENT_NORMAL);
constexpr int kShells =
    FlagOf(MhPDQ::MH_CAT_TINY_SHELL) | FlagOf(MhPDQ::MH_CAT_TINY_VOLUME) | FlagOf(MhPDQ::MH_CAT_CAVITY);

struct Kind {
  MhPDQ::CATEGORY_ID category;
  void (MhPDQ::*repairAll)(bool, mhns::TriangleLabels*, void*);
  bool takesLabels;
};

constexpr Kind kDuplicates{MhPDQ::MH_CAT_DUPLICATED_TRIANGLE, &MhPDQ::RepairAllDuplicatedTriangle, true};
constexpr Kind kSingularVertices{MhPDQ::MH_CAT_SINGULAR_VERTEX, &MhPDQ::RepairAllSingularVertex, true};
constexpr Kind kComplexEdges{MhPDQ::MH_CAT_COMPLEX_EDGE, &MhPDQ::RepairAllComplexEdge, true};
constexpr Kind kInconsistentNormals{MhPDQ::MH_CAT_INCONSISTENT_NORMAL, &MhPDQ::RepairAllInconsistentNormal, true};
constexpr Kind kFreeEdges{MhPDQ::MH_CAT_FREE_EDGE, &MhPDQ::RepairAllFreeEdge, false};
constexpr Kind kGeometricKinds[] = {
    {MhPDQ::MH_CAT_SHARP_EDGE, &MhPDQ::RepairAllSharpEdge, true},
    {MhPDQ::MH_CAT_SLIVER_TRIANGLE, &MhPDQ::RepairAllSliverTriangle, false},
    {MhPDQ::MH_CAT_LONG_EDGE, &MhPDQ::RepairAllLongEdge, true},
    {MhPDQ::MH_CAT_SHORT_EDGE, &MhPDQ::RepairAllShortEdge, true},
};

/// The stages of one run. Each answers false when it is cancelled.
class FullRepair {
 public:
  using Checker = int (MhPDQ::*)(int, int, bool);

  FullRepair(MhPDQ& quality, Checker checker, mhns::TriangleLabels* labels, bool withProgress)
      : m_quality(quality), m_checker(checker), m_labels(labels), m_withProgress(withProgress) {}

  void Run() {
    const bool deletes = m_quality.settings().complexEdgeRepairType < MhPDQ::COMPLEX_EDGE_REPAIR_TYPE::MH_RT_CUT;
    const bool goesOn = (deletes ? RepairTopologyInRounds() : RepairTopologyOnce()) && Reached(30) &&
                        RemoveSmallShells(34, 35) && RepairGeometry() && (!deletes || SettleTopology());
    if (goesOn) RemoveSmallShells(kSilent, 100);
  }

 private:
  static constexpr int kSilent = -1;

  bool RepairTopologyOnce() {
    CheckAndRepair(kDuplicates);
    if (!Reached(6)) return false;
    CheckAndRepair(kSingularVertices);
    Check(kComplexEdges);
    if (!Reached(12)) return false;
    Repair(kComplexEdges);
    Check(kInconsistentNormals);
    if (!Reached(18)) return false;
    Repair(kInconsistentNormals);
    if (!Reached(24)) return false;
    CheckAndRepair(kFreeEdges);
    return Reached(30);
  }

  bool RepairTopologyInRounds() {
    CheckAndRepair(kDuplicates);
    if (!Reached(1)) return false;
    for (int round = 0; round < kMaxTopologicalRounds; ++round) {
      const auto shown = [&](int percent) { return round < 2 ? 10 * round + percent : kSilent; };
      if (!Step(kSingularVertices, shown(2), shown(3)) || !Step(kComplexEdges, shown(4), shown(5)) ||
          !Step(kInconsistentNormals, shown(6), shown(7)) || !Step(kFreeEdges, shown(8), shown(11))) {
        return false;
      }
      CheckAndRepair(kDuplicates);
      Check(kComplexEdges);
      if (m_quality.errors<MhErrorComplexEdge>().empty()) break;
    }
    return true;
  }

  bool RemoveSmallShells(int checkedPercent, int repairedPercent) {
    Check(kShells);
    if (!Reached(checkedPercent)) return false;
    m_quality.RepairAllTinyShell(false, nullptr, nullptr);
    m_quality.RepairAllTinyVolume(false, nullptr, nullptr);
    m_quality.RepairAllCavity(false, nullptr, nullptr);
    return Reached(repairedPercent);
  }

  /// Each repair can cause defects of the other kinds, hence the rounds.
  bool RepairGeometry() {
    const auto shown = [](int steps) { return static_cast<int>(35 + 1.25 * steps); };
    for (int round = 0, steps = 0; round < kGeometricRounds; ++round) {
      for (const Kind& kind : kGeometricKinds) {
        steps += 2;
        if (!Step(kind, shown(steps - 1), shown(steps))) return false;
      }
    }
    return true;
  }

  bool SettleTopology() {
    bool settled = false;
    for (int round = 0; round < kMaxTopologicalRounds && !settled; ++round) {
      const auto shown = [&](int percent) { return round == 0 ? percent : kSilent; };
      m_foundNonManifold = false;
      if (!Step(kFreeEdges, shown(91), shown(93)) || !Step(kSingularVertices, shown(94), shown(95)) ||
          !Step(kComplexEdges, shown(96), shown(97)) || !Step(kInconsistentNormals, shown(98), shown(99))) {
        return false;
      }
      settled = !m_foundNonManifold;
      CheckAndRepair(kDuplicates);
    }
    return true;
  }

  bool Step(const Kind& kind, int checkedPercent, int repairedPercent) {
    Check(kind);
    if (!Reached(checkedPercent)) return false;
    Repair(kind);
    return Reached(repairedPercent);
  }

  void CheckAndRepair(const Kind& kind) {
    Check(kind);
    Repair(kind);
  }

  void Check(const Kind& kind) { Check(FlagOf(kind.category)); }

  void Check(int flags) {
    (m_quality.*m_checker)(flags & (m_quality.settings().checkFlags | kTopology), 0, false);
    m_foundNonManifold |=
        !m_quality.errors<MhErrorSingularVertex>().empty() || !m_quality.errors<MhErrorComplexEdge>().empty();
  }

  void Repair(const Kind& kind) { (m_quality.*kind.repairAll)(false, kind.takesLabels ? m_labels : nullptr, nullptr); }

  /// Reports and polls.
  bool Reached(int percent) const {
    return mhns::Progress(m_withProgress && percent != kSilent, percent).Continue(0.0);
  }

  MhPDQ& m_quality;
  Checker m_checker;
  mhns::TriangleLabels* m_labels;
  bool m_withProgress;
  bool m_foundNonManifold = false;  ///< By any check since it was last cleared.
};

}  // namespace

void MhPDQ::RepairAll(mhns::TriangleLabels* labels, bool withProgress) {
  yx_UpdateCancelStatus();
  FullRepair(*this, &MhPDQ::DoCheckInternal, labels, withProgress).Run();
}
