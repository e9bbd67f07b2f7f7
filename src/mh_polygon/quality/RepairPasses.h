#pragma once

// Repairing many small defects in passes, the worst first, without searching the mesh again.

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/MhProgress.h"

namespace mhns::quality {

/// The process meter of a repair that learns on the way how much there is to do.
class OpenEndedProgress {
 public:
  explicit OpenEndedProgress(bool enabled) : m_progress(enabled) {}

  /// Reports, advances by the share of one of the remaining tasks, and polls. False when the repair has to stop.
  [[nodiscard]] bool Continue(std::size_t remainingTasks) {
    if (m_progress.enabled()) {
      m_progress.Report(m_fraction);
      m_fraction += (1 - m_fraction) / static_cast<double>(remainingTasks);
    }
    return !Cancelled();
  }

 private:
  const Progress m_progress;
  double m_fraction = 0;
};

/// The distinct elements for which `rankOf` gives a value, by ascending rank and then by index.
template <class Handle, class RankOf>
std::vector<Handle> SortedByRank(const std::vector<Handle>& elements, RankOf rankOf) {
  std::vector<std::pair<double, int>> ranked;
  ranked.reserve(elements.size());
  for (const Handle& element : elements) {
    if (const std::optional<double> rank = rankOf(element)) ranked.emplace_back(*rank, element.index());
  }
  std::ranges::sort(ranked);
  ranked.erase(std::unique(ranked.begin(), ranked.end()), ranked.end());

  std::vector<Handle> sorted;
  sorted.reserve(ranked.size());
  for (const auto& [rank, index] : ranked) sorted.emplace_back(elements.front().container(), index);
  return sorted;
}

/// Empties a set of records into a list of their elements.
template <class Handle, class Record>
std::vector<Handle> TakeElements(std::set<Record>& records) {
  std::vector<Handle> elements;
  elements.reserve(records.size());
  for (const auto& [element] : records) elements.push_back(element);
  records.clear();
  return elements;
}

struct MendResult {
  bool isMended = false;
  MhwVertexP moved;  ///< Empty when no vertex has.
};

/// Remembers where an edit was refused. An edit looks only at the triangles round the vertices of its element, so it
/// would be refused again until one of those has changed.
class Refusals {
 public:
  explicit Refusals(const MhwMultiTriangle& mesh)
      : m_mesh(mesh), m_changedAt(mesh.VertexIndexLimit()), m_firstNewTriangle(mesh.TriangleIndexLimit()) {}

  template <class Handle>
  bool StillHolds(const Handle& element) const {
    const int refusedAt = element.index() < std::ssize(m_refusedAt) ? m_refusedAt[element.index()] : 0;
    return refusedAt > 0 && std::ranges::all_of(element.vertices(), [&](const MhwVertexP& vertex) {
             return m_changedAt[vertex.index()] < refusedAt;
           });
  }

  /// Takes note of an attempt, which must have added no vertex, and of the triangles that it has added.
  void Note(int element, const MendResult& result);

 private:
  const MhwMultiTriangle& m_mesh;
  int m_attempts = 0;
  std::vector<int> m_changedAt;  ///< By vertex.
  std::vector<int> m_refusedAt;  ///< By element; 0 for never.
  int m_firstNewTriangle;
};

/// A pass takes the defects that the pass before has made or, when there are none, all that have resisted so far. The
/// passes end when as many have resisted as the last one had to take. `Repairer` offers:
/// - `IsDefective(element)`, which is false for a null one;
/// - `RankOf(element)`, the lowest for the worst, and nothing for one that is sound or must not be touched;
/// - `Mend(element, made)`, which appends the defects it leaves behind, and gives a MendResult.
/// @param records ends with the defects that are left; empty after a cancel.
template <class Handle, class Record, class Repairer>
void RepairInPasses(const MhwMultiTriangle& mesh, std::set<Record>& records, Repairer& repairer, bool withProgress) {
  if (records.empty()) return;
  OpenEndedProgress progress(withProgress);
  Refusals refusals(mesh);
  std::vector<Handle> made = TakeElements<Handle>(records), resisted, pass;
  const auto mend = [&](const Handle& element) {
    if (refusals.StillHolds(element)) return false;
    const MendResult result = repairer.Mend(element, made);
    refusals.Note(element.index(), result);
    return result.isMended;
  };

  do {
    std::vector<Handle>& source = made.empty() ? resisted : made;
    pass = SortedByRank(source, [&](const Handle& element) { return repairer.RankOf(element); });
    source.clear();
    for (std::size_t i = 0; i < pass.size(); ++i) {
      const std::size_t later = made.empty() ? 0 : made.size() + resisted.size();
      if (!progress.Continue(pass.size() - i + later)) return;
      if (repairer.IsDefective(pass[i]) && !mend(pass[i])) resisted.push_back(pass[i]);
    }
  } while (pass.size() != resisted.size());

  resisted.insert(resisted.end(), made.begin(), made.end());
  std::ranges::sort(resisted);
  for (const Handle& element : resisted) {
    if (repairer.IsDefective(element)) records.insert(records.end(), Record{element});
  }
}

}  // namespace mhns::quality
