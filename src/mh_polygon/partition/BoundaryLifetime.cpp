// The ridges between the basins of an indicator, and how far the basins must fill before each ridge parts them no more.

#include <algorithm>
#include <array>
#include <queue>
#include <unordered_map>

#include "mh_polygon/MhwPartition.h"
#include "mh_polygon/partition/Indicator.h"

/// A simple saddle, by vertex indices. One with n ways down stands for n - 1 of these.
struct mhns::SaddleRecord {
  int saddle;
  /// The neighbours through which its two ridges leave.
  std::array<int, 2> upper;
  /// The bottoms of the basins on either side.
  std::array<int, 2> minima;
};

struct mhns::LifetimeSlots {
  unsigned long saddle, end, edge;
};

namespace {

constexpr mhns::LogSource kLog = mhns::kPartitionLog;

using mhns::kUnsetIndex;
using mhns::SaddleRecord;
using mhns::Slope;

/// Finds where the steepest descent from a vertex ends, and remembers it for all vertices on the way.
class Drainage {
 public:
  /// @param descentEdges those of the regular vertices.
  Drainage(const MhwMultiTriangle& mesh, unsigned long indicatorSlot, std::vector<int> descentEdges)
      : m_indicatorSlot(indicatorSlot),
        m_descentEdges(std::move(descentEdges)),
        m_bottoms(mesh.VertexIndexLimit(), kUnsetIndex) {}

  /// Nothing when a value is missing on the way.
  std::optional<int> BottomOf(MhwVertexP at) {
    std::vector<int> passed;
    while (m_bottoms[at.index()] == kUnsetIndex) {
      const MhwVertexP next = StepDown(at);
      if (!kLog.Assert(next.IsValid())) return std::nullopt;
      if (next == at) m_bottoms[at.index()] = at.index();
      passed.push_back(at.index());
      at = next;
    }
    for (const int vertex : passed) m_bottoms[vertex] = m_bottoms[at.index()];
    return m_bottoms[at.index()];
  }

 private:
  /// The lowest of a vertex and its neighbours; empty when one of them has no value.
  MhwVertexP StepDown(const MhwVertexP& from) const {
    const int edge = m_descentEdges[from.index()];
    if (edge != kUnsetIndex) return MhwEdgeP(from.container(), edge).GetAnotherVertex(from);

    MhwVertexP lowest = from;
    std::optional<float> lowestValue = mhns::IndicatorAt(from, m_indicatorSlot);
    for (const MhwVertexP neighbour : from.neighbours()) {
      const std::optional<float> value = mhns::IndicatorAt(neighbour, m_indicatorSlot);
      if (!value || !lowestValue) return {};
      if (*value >= *lowestValue) continue;
      lowest = neighbour;
      lowestValue = value;
    }
    return lowest;
  }

  unsigned long m_indicatorSlot;
  std::vector<int> m_descentEdges;
  std::vector<int> m_bottoms;
};

/// Appends the simple saddles that a saddle unfolds into. Its ways up and down alternate, so there are as many of each.
bool st_AddRecords(const MhwVertexP& saddle, const std::vector<Slope>& extremes, Drainage& drainage,
                   std::vector<SaddleRecord>& records) {
  std::vector<int> upper, minima;
  for (const auto& [rise, edge] : extremes) {
    const MhwVertexP neighbour = MhwEdgeP(saddle.container(), edge).GetAnotherVertex(saddle);
    const std::optional<int> reached = rise > 0 ? neighbour.index() : drainage.BottomOf(neighbour);
    if (!reached) return false;
    (rise > 0 ? upper : minima).push_back(*reached);
  }

  // Each record takes two neighbouring pairs of a way up and a way down, and hands their outer ways on as a new pair.
  std::vector<std::pair<int, int>> ways;
  for (std::size_t k = 0; k < upper.size(); ++k) ways.emplace_back(upper[k], minima[k]);
  for (std::size_t next = 0; next + 1 < ways.size(); next += 2) {
    const auto [firstUp, firstDown] = ways[next];
    const auto [secondUp, secondDown] = ways[next + 1];
    records.push_back({saddle.index(), {firstUp, secondUp}, {firstDown, secondDown}});
    ways.emplace_back(firstUp, secondDown);
  }
  return true;
}

/// Writes a lifetime at a saddle, along both its ridges, and where they end.
bool st_SetLifetimeOfSaddle(const MhwMultiTriangle& mesh, const mhns::LifetimeSlots& slots,
                            const std::vector<int>& ascentEdges, float lifetime, const SaddleRecord& record) {
  const MhwVertexP saddle = mesh.vertex(record.saddle);
  if (!mhns::WriteValue(saddle, slots.saddle, lifetime)) return false;
  for (const int upper : record.upper) {
    MhwVertexP at = saddle;
    for (MhwEdgeP edge = saddle.EdgeTo(mesh.vertex(upper)); edge; edge = mesh.edge(ascentEdges[at.index()])) {
      if (!mhns::WriteValue(edge, slots.edge, lifetime)) return false;
      at = edge.GetAnotherVertex(at);
    }
    if (!mhns::WriteValue(at, slots.end, lifetime)) return false;
  }
  return true;
}

bool st_PartsTwoBasins(const SaddleRecord& record) { return record.minima[0] != record.minima[1]; }

}  // namespace

MhwPartition::VTX_TYPE MhwPartition::JudgeVertexType(const MhwVertexP& vertex, unsigned long indicatorSlot,
                                                     std::vector<Slope>& extremes) {
  extremes.clear();
  if (!vertex) return VTX_INVALID;
  if (vertex.OnBoundary()) return VTX_BOUNDARY;
  const std::optional<float> value = mhns::IndicatorAt(vertex, indicatorSlot);
  if (!value) return VTX_NO_VALUE;
  std::vector<Slope> slopes;
  if (!mhns::CollectSlopes(vertex, *value, indicatorSlot, slopes)) return VTX_INVALID;
  if (slopes.empty()) return VTX_FLAT;

  const auto isSteeper = [](const Slope& a, const Slope& b) { return std::abs(a.first) > std::abs(b.first); };
  for (const Slope& slope : slopes) {
    if (extremes.empty() || (slope.first > 0) != (extremes.back().first > 0)) extremes.push_back(slope);
    if (isSteeper(slope, extremes.back())) extremes.back() = slope;
  }
  if (extremes.size() == 1) return extremes.front().first > 0 ? VTX_MINIMUM : VTX_MAXIMUM;

  const bool beganWithinWedge = extremes.size() % 2 == 1;
  if (beganWithinWedge)
    extremes.erase(isSteeper(extremes.back(), extremes.front()) ? extremes.begin() : --extremes.end());
  return extremes.size() == 2 ? VTX_REGULAR : VTX_SADDLE;
}

bool MhwPartition::ExtractBoundary(unsigned long indicatorSlot, unsigned long saddleSlot, unsigned long endSlot,
                                   unsigned long edgeSlot) {
  if (!kLog.Assert(m_mesh.container() != nullptr)) return false;
  std::vector<int> ascentEdges(m_mesh.VertexIndexLimit(), kUnsetIndex);
  std::vector<int> descentEdges = ascentEdges;
  std::vector<std::pair<MhwVertexP, std::vector<Slope>>> saddles;
  std::vector<Slope> extremes;
  for (const MhwVertexP vertex : m_mesh.vertices()) {
    const VTX_TYPE type = JudgeVertexType(vertex, indicatorSlot, extremes);
    if (!kLog.Assert(type != VTX_INVALID)) return false;
    if (type == VTX_SADDLE) saddles.emplace_back(vertex, extremes);
    if (type != VTX_REGULAR) continue;
    for (const auto& [rise, edge] : extremes) (rise > 0 ? ascentEdges : descentEdges)[vertex.index()] = edge;
  }

  Drainage drainage(m_mesh, indicatorSlot, std::move(descentEdges));
  std::vector<SaddleRecord> records;
  for (const auto& [saddle, ways] : saddles) {
    if (!st_AddRecords(saddle, ways, drainage, records)) return false;
  }
  return kLog.Assert(CalcLifetime({saddleSlot, endSlot, edgeSlot}, indicatorSlot, ascentEdges, records));
}

bool MhwPartition::CalcLifetime(const mhns::LifetimeSlots& slots, unsigned long indicatorSlot,
                                const std::vector<int>& ascentEdges, std::vector<SaddleRecord>& records) {
  const bool isCleared = mhns::FillSlot(m_mesh.vertices(), slots.saddle, kNoLifetime) &&
                         mhns::FillSlot(m_mesh.vertices(), slots.end, kNoLifetime) &&
                         mhns::FillSlot(m_mesh.edges(), slots.edge, kNoLifetime);
  if (!isCleared) return false;

  // Saddles and minima were found by their values, so they have one.
  const auto valueAt = [&](int vertex) { return mhns::IndicatorAt(m_mesh.vertex(vertex), indicatorSlot).value_or(0); };
  std::priority_queue<std::pair<float, std::size_t>> shallowestFirst;
  const auto enqueue = [&](std::size_t position) {
    const SaddleRecord& record = records[position];
    const float higherBottom = std::max(valueAt(record.minima[0]), valueAt(record.minima[1]));
    shallowestFirst.emplace(higherBottom - valueAt(record.saddle), position);
  };

  // A list may still name records whose basins have merged since.
  std::unordered_map<int, std::vector<std::size_t>> recordsOfMinimum;
  for (std::size_t position = 0; position < records.size(); ++position) {
    if (!st_PartsTwoBasins(records[position])) continue;
    for (const int minimum : records[position].minima) recordsOfMinimum[minimum].push_back(position);
    enqueue(position);
  }

  std::vector<bool> isOutdated(records.size());
  while (!shallowestFirst.empty()) {
    const auto [priority, position] = shallowestFirst.top();
    shallowestFirst.pop();
    SaddleRecord& record = records[position];
    if (!st_PartsTwoBasins(record)) continue;
    if (isOutdated[position]) {
      isOutdated[position] = false;
      enqueue(position);
      continue;
    }

    const float lifetime = -priority;
    auto [survivor, dying] = record.minima;
    if (valueAt(dying) < valueAt(survivor)) std::swap(survivor, dying);
    // The record itself is among these, and so is every other saddle between the same two basins.
    for (const std::size_t other : std::exchange(recordsOfMinimum[dying], {})) {
      if (!st_PartsTwoBasins(records[other])) continue;
      std::ranges::replace(records[other].minima, dying, survivor);
      if (st_PartsTwoBasins(records[other])) {
        recordsOfMinimum[survivor].push_back(other);
        isOutdated[other] = true;
      } else if (!st_SetLifetimeOfSaddle(m_mesh, slots, ascentEdges, lifetime, records[other])) {
        return false;
      }
    }
  }
  return true;
}
