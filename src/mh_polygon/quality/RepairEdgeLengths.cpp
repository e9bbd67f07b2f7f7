// Long edges are split in the middle, short ones collapsed.

#include <algorithm>
#include <climits>
#include <cmath>

#include "mh_polygon/quality/RecordCursor.h"
#include "mh_polygon/quality/Region.h"
#include "mh_polygon/quality/RepairPasses.h"

using namespace mhns::quality;

namespace {

using LongType = MhPDQ::LONG_EDGE_REPAIR_TYPE;
using ShortType = MhPDQ::SHORT_EDGE_REPAIR_TYPE;

/// No edge is split to reach a length below this.
constexpr double kLeastLongEdgeLength = 1e-6;
/// Nor is one that is shorter than this share of its coordinates: rounding would undo the halving.
constexpr double kLeastRelativeLength = 4 * FLT_EPSILON;
/// Beside an edge that cannot be split, halving the other two sides brings them down to two thirds of it, and no
/// further. So they are left alone from this share on.
constexpr double kLeastShareOfStuckEdge = 0.75;

bool st_IsLong(const MhwEdgeP& edge, const MhPDQ::Settings& settings) {
  return edge && edge.length() > settings.longEdgeLength;
}

bool st_IsShort(const MhwEdgeP& edge, const MhPDQ::Settings& settings) {
  return edge && edge.length() < settings.shortEdgeLength;
}

/// Visits the sides of the triangles round a vertex; on a manifold those at the vertex come twice.
template <class Visit>
void st_ForEachSideAround(const MhwVertexP& vertex, Visit visit) {
  for (const MhwTriangleP triangle : vertex.triangles()) {
    for (const MhwEdgeP& side : triangle.edges()) visit(side);
  }
}

// ---- Long edges ----

/// @return the new vertex; empty when the split is refused.
MhwVertexP st_Split(MhPDQ& quality, const MhwEdgeP& edge, Region* region, mhns::TriangleLabels* labels) {
  if (edge.length() < kLeastRelativeLength * Length(edge.centre())) return {};
  MhwVertexP middle;
  quality.mesh().SplitEdge(edge, &middle, &quality, 0.5, region, labels);
  return middle;
}

bool st_IsHeldByStuckEdge(const MhwEdgeP& edge, const std::set<MhErrorLongEdge>& stuck) {
  if (stuck.empty()) return false;
  for (const MhwTriangleP triangle : edge.triangles()) {
    for (const MhwEdgeP& side : triangle.edges()) {
      if (edge.length() < kLeastShareOfStuckEdge * side.length() && stuck.contains({side})) return true;
    }
  }
  return false;
}

/// @param excess the longest edge over the longest that is allowed.
int st_CountSplittingPasses(int type, double excess) {
  constexpr double kRootOfThree = 1.7320508;
  constexpr double kPassesPerNaturalLog = 3.3219281;
  switch (type) {
    case LongType::kInRegion: return 1 + static_cast<int>(std::log(kRootOfThree * excess) * kPassesPerNaturalLog);
    case LongType::kInRegionFivePasses: return 5;
    default: return INT_MAX;
  }
}

// ---- Short edges ----

/// For RepairInPasses.
struct ShortEdgeRepairer {
  bool IsDefective(const MhwEdgeP& edge) const { return st_IsShort(edge, quality.settings()); }

  std::optional<double> RankOf(const MhwEdgeP& edge) const {
    if (!IsDefective(edge) || (region && !HasAllVerticesInside(edge, *region))) return std::nullopt;
    return edge.length();
  }

  MendResult Mend(const MhwEdgeP& edge, std::vector<MhwEdgeP>& made) const {
    const MhPDQ::Settings& settings = quality.settings();
    const auto limit = [&](double value) { return isLimited ? value : DBL_MAX; };
    const auto [a, b] = edge.vertices();
    if (!quality.mesh().CollapseEdge(edge, limit(settings.longEdgeLength), limit(settings.repairValue1),
                                     limit(settings.repairValue2), &quality, region, nullptr, nullptr, labels)) {
      return {};
    }
    const MhwVertexP merged = a ? a : b;
    const auto collect = [&](const MhwEdgeP& changed) {
      if (IsDefective(changed)) made.push_back(changed);
    };
    for (const MhwEdgeP spoke : merged.edges()) collect(spoke);
    for (const MhwTriangleP triangle : merged.triangles())
      collect(triangle.edges()[(triangle.CornerOf(merged) + 1) % 3]);
    return {true, merged};
  }

  MhPDQ& quality;
  mhns::TriangleLabels* labels;
  Region* region;
  bool isLimited;
};

}  // namespace

MhPDQ::ErrorIterator<MhErrorLongEdge> MhPDQ::Repair(ErrorIterator<MhErrorLongEdge> position, bool withProgress,
                                                    double* progressStep, double* progressValue, void*) {
  Errors<MhErrorLongEdge>& records = m_errors.longEdgeErrors;
  if (!BeginRepair(withProgress, progressStep, progressValue) || position == records.end()) return records.end();
  const MhwEdgeP edge = position->edge;
  RecordCursor cursor(records, records.erase(position));
  if (!edge) return cursor.position();
  if (!st_IsLong(edge, m_settings)) return cursor.Replan(withProgress, progressStep, progressValue);

  const MhwVertexP middle = st_Split(*this, edge, nullptr, nullptr);
  if (!middle) return cursor.position();
  const bool watchesShortEdges = m_settings.checkFlags & FlagOf(MH_CAT_SHORT_EDGE);
  st_ForEachSideAround(middle, [&](const MhwEdgeP& side) {
    if (!side.Contains(middle) && !side.IsFree()) return;
    if (st_IsLong(side, m_settings)) {
      cursor.Insert({side});
    } else {
      cursor.Erase({side});
    }
    if (!watchesShortEdges) return;
    m_errors.shortEdgeErrors.erase({side});
    if (st_IsShort(side, m_settings)) m_errors.shortEdgeErrors.insert({side});
  });
  return cursor.Replan(withProgress, progressStep, progressValue);
}

void MhPDQ::RepairAllLongEdge(bool withProgress, mhns::TriangleLabels* labels, void* region) {
  const mhns::BulkEdit bulkEdit(m_mesh);
  const int type = m_settings.longEdgeRepairType;
  const bool isConfined = type == LongType::kInRegion || type == LongType::kInRegionFivePasses;
  if (isConfined && !region) return;
  Region* const confinement = isConfined ? AsRegion(region) : nullptr;

  const auto rankOf = [&](const MhwEdgeP& edge) -> std::optional<double> {
    if (!st_IsLong(edge, m_settings) || (confinement && !st_IsEdgeInsideTriangleSet(edge, *confinement))) return {};
    return -edge.length();
  };
  Errors<MhErrorLongEdge>& stuck = m_errors.longEdgeErrors;
  std::vector<MhwEdgeP> pass = SortedByRank(TakeElements<MhwEdgeP>(stuck), rankOf);
  if (pass.empty() || m_settings.longEdgeLength < kLeastLongEdgeLength) return;

  OpenEndedProgress progress(withProgress);
  int passesLeft = st_CountSplittingPasses(type, pass.front().length() / m_settings.longEdgeLength);
  for (; passesLeft > 0 && !pass.empty(); --passesLeft) {
    std::vector<MhwEdgeP> made;
    for (std::size_t i = 0; i < pass.size(); ++i) {
      if (!progress.Continue(pass.size() - i + made.size())) return;
      const MhwEdgeP& edge = pass[i];
      const MhwVertexP middle =
          st_IsHeldByStuckEdge(edge, stuck) ? MhwVertexP() : st_Split(*this, edge, confinement, labels);
      if (!middle) stuck.insert({edge});
      std::ranges::copy_if(middle.edges(), std::back_inserter(made),
                           [&](const MhwEdgeP& spoke) { return st_IsLong(spoke, m_settings); });
    }
    pass = SortedByRank(made, rankOf);
  }
}

MhPDQ::ErrorIterator<MhErrorShortEdge> MhPDQ::Repair(ErrorIterator<MhErrorShortEdge> position, bool withProgress,
                                                     double* progressStep, double* progressValue, void*) {
  Errors<MhErrorShortEdge>& records = m_errors.shortEdgeErrors;
  if (!BeginRepair(withProgress, progressStep, progressValue) || position == records.end()) return records.end();
  const MhwEdgeP edge = position->edge;
  RecordCursor cursor(records, records.erase(position));
  if (!edge) return cursor.position();
  if (!st_IsShort(edge, m_settings)) return cursor.Replan(withProgress, progressStep, progressValue);

  const bool watchesLongEdges = m_settings.checkFlags & FlagOf(MH_CAT_LONG_EDGE);
  const std::array<MhwVertexP, 2> ends = edge.vertices();
  for (const MhwVertexP& end : ends) {
    st_ForEachSideAround(end, [&](const MhwEdgeP& side) {
      if (watchesLongEdges) m_errors.longEdgeErrors.erase({side});
      cursor.Erase({side});
    });
  }
  if (m_settings.shortEdgeRepairType == 0) {
    m_mesh.CollapseEdge(edge, m_settings.longEdgeLength, m_settings.repairValue1, m_settings.repairValue2, this);
  } else {
    m_mesh.CollapseEdge(edge);
  }
  for (const MhwVertexP& end : ends) {
    st_ForEachSideAround(end, [&](const MhwEdgeP& side) {
      if (watchesLongEdges && st_IsLong(side, m_settings)) m_errors.longEdgeErrors.insert({side});
      if (st_IsShort(side, m_settings)) cursor.Insert({side});
    });
  }
  return cursor.Replan(withProgress, progressStep, progressValue);
}

void MhPDQ::RepairAllShortEdge(bool withProgress, mhns::TriangleLabels* labels, void* region) {
  const mhns::BulkEdit bulkEdit(m_mesh);
  const int type = m_settings.shortEdgeRepairType;
  const bool isConfined = type == ShortType::kInRegion;
  if (isConfined && !region) return;
  ShortEdgeRepairer repairer{*this, labels, isConfined ? AsRegion(region) : nullptr, type == 0 || isConfined};
  RepairInPasses<MhwEdgeP>(m_mesh, m_errors.shortEdgeErrors, repairer, withProgress);
}
