// Stitching the pieces of a cut shell to each other.

#include <algorithm>

#include "mh_polygon/quality/Records.h"
#include "mh_polygon/quality/Restitching.h"
#include "mh_util/MhReport.h"

namespace mhns::quality {
namespace {

constexpr LogSource kLog(kModule);

/// The kinds of cut edge, from the plainest on. Following up a stitch never goes beyond its own kind.
enum class Kind { kPair, kBalanced, kSurplus };
constexpr Kind kKinds[] = {Kind::kPair, Kind::kBalanced, Kind::kSurplus};

void st_StitchAs(Kind kind, CutShell& shell, const CutKey& key, CutKeys* stitched);

/// Whether one group has copies to spare in just the direction in which the other lacks them, or neither has any.
bool st_Complement(const CutShell& shell, const CutKey& key, const std::set<MhwEdgeP>& first,
                   const std::set<MhwEdgeP>& second) {
  if (first.empty() || second.empty()) return first.empty() && second.empty();
  Directions ofFirst, ofSecond;
  return st_ClassifyEdgesAtSharedVertex(shell, key, first, second, ofFirst, ofSecond) &&
         (ofFirst.alike.size() <=> ofFirst.opposite.size()) == (ofSecond.opposite.size() <=> ofSecond.alike.size());
}

/// Lets one group absorb another, and appends the keys that both had. False, with nothing changed, when they are the
/// same or clash at one of those.
bool st_MergeEdgeGroups(CutShell& shell, GroupIterator keeper, GroupIterator absorbed, std::vector<CutKey>& shared) {
  if (keeper == absorbed) return false;
  for (const auto& [key, copies] : absorbed->edges) {
    const auto rival = keeper->edges.find(key);
    if (rival != keeper->edges.end() && !st_Complement(shell, key, copies, rival->second)) return false;
  }
  for (auto& [key, copies] : absorbed->edges) {
    for (const MhwEdgeP& copy : copies) shell.groupOf[copy] = keeper;
    const auto [entry, isNew] = keeper->edges.try_emplace(key);
    entry->second.merge(copies);
    if (!isNew) shared.push_back(key);
  }
  keeper->area += absorbed->area;
  shell.groups.erase(absorbed);
  return true;
}

/// Joins the groups of two copies, stitches these, and then all else that the groups have in common.
/// @param restitched gains the keys of those further stitches.
bool st_JoinGroupsAt(CutShell& shell, const CutKey& key, const MhwEdgeP& kept, const MhwEdgeP& partner,
                     bool refuseDuplicates, CutKeys& restitched) {
  const std::vector<Merge> merges = MergesToStitch(shell, key, kept, partner);
  if (!st_CanMergeVertexPairs(merges, refuseDuplicates)) return false;

  GroupIterator larger = shell.groupOf.at(kept), smaller = shell.groupOf.at(partner);
  if (smaller->area > larger->area) std::swap(larger, smaller);
  std::vector<CutKey> shared;
  if (!st_MergeEdgeGroups(shell, larger, smaller, shared)) return false;
  for (const Merge& merge : merges) {
    if (!st_MergeVertexInto(shell, larger->edges, merge)) return false;
  }
  st_StitchGroupAtPairs(shell, larger->edges, shared, &restitched);
  return true;
}

/// One stitch across groups, followed up at the cut edges where it has narrowed the choice.
bool st_StitchAndFollow(Kind kind, CutShell& shell, const CutKey& key, const MhwEdgeP& kept, const MhwEdgeP& partner,
                        CutKeys* stitched) {
  CutKeys touched{key};
  if (!st_JoinGroupsAt(shell, key, kept, partner, kind == Kind::kBalanced, touched)) return false;
  for (const Kind next : kKinds) {
    if (next > kind) break;
    CutKeys further;
    for (const CutKey& each : touched) st_StitchAs(next, shell, each, &further);
    touched.merge(further);
  }
  if (stitched) stitched->merge(touched);
  return true;
}

/// The copies of a cut edge by direction, each list from the smallest group to the largest.
bool st_RankCopies(const CutShell& shell, const CutKey& key, Directions& directions) {
  if (!kLog.Assert(st_SplitEdgesByOrientation(shell, key, shell.edges.at(key), directions))) return false;
  const auto groupArea = [&](const MhwEdgeP& copy) { return shell.groupOf.at(copy)->area; };
  std::ranges::stable_sort(directions.alike, {}, groupArea);
  std::ranges::stable_sort(directions.opposite, {}, groupArea);
  return true;
}

bool st_StitchCopyPairAcrossGroups(CutShell& shell, const CutKey& key, CutKeys* stitched) {
  Directions directions;
  return st_RankCopies(shell, key, directions) && directions.opposite.size() == 1 &&
         st_StitchAndFollow(Kind::kPair, shell, key, directions.alike[0], directions.opposite[0], stitched);
}

bool st_StitchBalancedCopiesAcrossGroups(CutShell& shell, const CutKey& key, CutKeys* stitched) {
  Directions directions;
  auto& [alike, opposite] = directions;
  if (!st_RankCopies(shell, key, directions) || alike.size() != opposite.size()) return false;

  while (!alike.empty() && !opposite.empty()) {
    const bool alikeLeads = shell.groupOf.at(alike.back())->area >= shell.groupOf.at(opposite.back())->area;
    std::vector<MhwEdgeP>& leading = alikeLeads ? alike : opposite;
    const std::vector<MhwEdgeP>& others = alikeLeads ? opposite : alike;
    std::set<MhwEdgeP> candidates(others.begin(), others.end());
    while (const MhwEdgeP partner = st_SelectStitchPartnerEdgeOrFirst(leading.back(), candidates)) {
      if (st_StitchAndFollow(Kind::kBalanced, shell, key, leading.back(), partner, stitched)) return true;
      candidates.erase(partner);
    }
    leading.pop_back();
  }
  return false;
}

bool st_StitchSurplusCopiesAcrossGroups(CutShell& shell, const CutKey& key, CutKeys* stitched) {
  Directions directions;
  auto& [fewer, more] = directions;
  if (!st_RankCopies(shell, key, directions) || fewer.size() == more.size()) return false;
  if (fewer.size() > more.size()) fewer.swap(more);
  std::ranges::reverse(fewer);
  std::ranges::reverse(more);

  // Only as many partners compete as can be paired, so what is left over belongs to the smallest groups.
  for (const MhwEdgeP& copy : fewer) {
    auto next = more.begin() + std::ssize(fewer) - 1;
    for (std::set<MhwEdgeP> candidates(more.begin(), next); next != more.end(); ++next) {
      candidates.insert(*next);
      const MhwEdgeP partner = st_SelectStitchPartnerEdgeOrFirst(copy, candidates);
      if (st_StitchAndFollow(Kind::kSurplus, shell, key, copy, partner, stitched)) return true;
      candidates.erase(partner);
    }
  }
  return false;
}

/// Does nothing unless the number of copies suits the kind.
void st_StitchAs(Kind kind, CutShell& shell, const CutKey& key, CutKeys* stitched) {
  const std::size_t copies = shell.edges.at(key).size();
  if (kind == Kind::kPair && copies == 2) st_StitchCopyPairAcrossGroups(shell, key, stitched);
  if (kind == Kind::kBalanced && copies > 0 && copies % 2 == 0) {
    st_StitchBalancedCopiesAcrossGroups(shell, key, stitched);
  }
  if (kind == Kind::kSurplus && copies > 2) st_StitchSurplusCopiesAcrossGroups(shell, key, stitched);
}

}  // namespace

void StitchAcrossGroups(CutShell& shell) {
  for (auto group = shell.groups.begin(); group != shell.groups.end(); ++group) {
    for (const auto& [key, copies] : group->edges) {
      for (const MhwEdgeP& copy : copies) shell.groupOf[copy] = group;
    }
  }
  // A copy that no group has is one of another shell, which merely touches this one in two vertices.
  for (auto& [key, copies] : shell.edges) {
    std::erase_if(copies, [&](const MhwEdgeP& copy) { return !copy.IsFree() || !shell.groupOf.contains(copy); });
  }
  for (const Kind kind : kKinds) {
    for (const auto& [key, copies] : shell.edges) st_StitchAs(kind, shell, key, nullptr);
  }
}

}  // namespace mhns::quality
