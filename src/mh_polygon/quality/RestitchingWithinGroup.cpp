// Single stitches, and the stitching of one piece of a cut shell to itself.

#include <algorithm>
#include <optional>

#include "mh_polygon/quality/Records.h"
#include "mh_polygon/quality/Restitching.h"
#include "mh_util/MhReport.h"

namespace mhns::quality {
namespace {

constexpr LogSource kLog(kModule);

using Entry = CutEdges::value_type;

/// The books in which a copy stood before its triangle was rebuilt.
struct Listing {
  std::set<MhwEdgeP>* inShell = nullptr;
  std::set<MhwEdgeP>* inGroup = nullptr;
  std::optional<GroupIterator> owner;
};

std::set<MhwEdgeP>* st_StrikeOut(CutEdges& edges, const CutKey& key, const MhwEdgeP& copy) {
  const auto entry = edges.find(key);
  return entry != edges.end() && entry->second.erase(copy) ? &entry->second : nullptr;
}

Listing st_Unlist(CutShell& shell, CutEdges& group, const MhwEdgeP& edge) {
  if (!edge.IsFree()) return {};
  const auto [a, b] = edge.vertices();
  const CutKey key = shell.KeyOf(a, b);
  Listing listing;
  listing.inShell = st_StrikeOut(shell.edges, key, edge);
  if (listing.inShell) listing.inGroup = st_StrikeOut(group, key, edge);
  if (const auto owner = shell.groupOf.extract(edge)) listing.owner = owner.mapped();
  return listing;
}

/// An edge that has met another copy is stitched, and takes that one off the books.
void st_Relist(CutShell& shell, const Listing& listing, const MhwEdgeP& edge) {
  for (std::set<MhwEdgeP>* copies : {listing.inShell, listing.inGroup}) {
    if (copies && edge.IsFree()) copies->insert(edge);
    if (copies && !edge.IsFree()) copies->erase(edge);
  }
  if (listing.owner && edge.IsFree()) shell.groupOf[edge] = *listing.owner;
}

Merge st_SparingTheParent(const CutShell& shell, const MhwVertexP& from, const MhwVertexP& into) {
  return shell.ParentOf(from) == from ? Merge{into, from} : Merge{from, into};
}

/// The merge that closes the first stretch of a slit, if the vertex is the tip of one.
std::optional<Merge> st_MergeAtTip(const CutShell& shell, const MhwVertexP& tip) {
  std::vector<MhwEdgeP> lips;
  std::ranges::copy_if(tip.edges(), std::back_inserter(lips), &MhwEdgeP::IsFree);
  if (lips.size() != 2) return std::nullopt;

  const MhwVertexP a = lips[0].GetAnotherVertex(tip), b = lips[1].GetAnotherVertex(tip);
  if (RunsFromTo(lips[0].triangles().front(), tip, a) == RunsFromTo(lips[1].triangles().front(), tip, b) ||
      shell.ParentOf(a) != shell.ParentOf(b) || !shell.edges.contains(shell.KeyOf(tip, a))) {
    return std::nullopt;
  }
  const Merge merge = st_SparingTheParent(shell, b, a);
  return st_CanMergeVertexPairs({merge}, false) ? std::optional(merge) : std::nullopt;
}

/// Closes a slit from its tip for as far as it goes. @return whether it merged anything.
bool st_ZipFromVertex(CutShell& shell, CutEdges& group, MhwVertexP tip, CutKeys* stitched) {
  bool zipped = false;
  while (const std::optional<Merge> merge = st_MergeAtTip(shell, tip)) {
    if (stitched) stitched->insert(shell.KeyOf(tip, merge->into));
    if (!st_MergeVertexInto(shell, group, *merge)) break;
    zipped = true;
    tip = merge->into;
  }
  return zipped;
}

/// Stitches two copies unless that would harm the mesh, and zips on from both ends.
bool st_StitchAndZip(CutShell& shell, CutEdges& group, const CutKey& key, const MhwEdgeP& kept, const MhwEdgeP& partner,
                     bool refuseDuplicates, CutKeys* stitched) {
  const std::vector<Merge> merges = MergesToStitch(shell, key, kept, partner);
  if (!st_CanMergeVertexPairs(merges, refuseDuplicates)) return false;
  if (stitched) stitched->insert(key);
  for (const Merge& merge : merges) {
    if (!st_MergeVertexInto(shell, group, merge)) return false;
  }
  for (const Merge& merge : merges) st_ZipFromVertex(shell, group, merge.into, stitched);
  return true;
}

/// Stitches the only two copies of an entry, if they run against each other.
bool st_StitchEdgePair(CutShell& shell, CutEdges& group, const Entry& entry, CutKeys* stitched) {
  const auto& [key, copies] = entry;
  Directions directions;
  return kLog.Assert(copies.size() == 2) && st_SplitEdgesByOrientation(shell, key, copies, directions) &&
         directions.opposite.size() == 1 &&
         st_StitchAndZip(shell, group, key, directions.alike[0], directions.opposite[0], false, stitched);
}

/// The passes over some entries of one group. Each answers whether it has stitched anything.
class GroupStitcher {
 public:
  GroupStitcher(CutShell& shell, CutEdges& group, std::vector<const Entry*> entries, CutKeys* stitched)
      : m_shell(shell), m_group(group), m_entries(std::move(entries)), m_stitched(stitched) {}

  /// A stitch that involves a choice is made only when no plainer one is left.
  bool Run() {
    bool changed = ZipSlits();
    while (StitchPairs() || StitchBalanced() || StitchOneOfSurplus()) changed = true;
    return changed;
  }

 private:
  bool ZipSlits() {
    std::set<MhwVertexP> ends;
    for (const Entry* entry : m_entries) {
      if (entry->second.size() < 2) continue;
      for (const MhwEdgeP& copy : entry->second) ends.insert({copy.vertices()[0], copy.vertices()[1]});
    }
    bool zipped = false;
    for (const MhwVertexP& end : ends) zipped |= st_ZipFromVertex(m_shell, m_group, end, m_stitched);
    return zipped;
  }

  bool StitchPairs() {
    bool stitched = false;
    for (const Entry* entry : m_entries) {
      if (entry->second.size() == 2) stitched |= st_StitchEdgePair(m_shell, m_group, *entry, m_stitched);
    }
    return stitched;
  }

  bool StitchBalanced() {
    bool stitched = false;
    for (const Entry* entry : m_entries) {
      Directions directions;
      if (entry->second.size() % 2 != 0 || !Split(*entry, directions)) continue;
      if (directions.alike.size() != directions.opposite.size()) continue;
      for (const MhwEdgeP& copy : directions.alike) {
        stitched |= StitchToBest(entry->first, copy, directions.opposite);
        // Once another pass is certain, each entry gets one try only.
        if (stitched) break;
      }
    }
    return stitched;
  }

  bool StitchOneOfSurplus() {
    for (const Entry* entry : m_entries) {
      Directions directions;
      if (entry->second.size() < 3 || !Split(*entry, directions)) continue;
      auto& [fewer, more] = directions;
      if (fewer.size() == more.size()) continue;
      if (fewer.size() > more.size()) fewer.swap(more);
      for (const MhwEdgeP& copy : fewer) {
        if (StitchToBest(entry->first, copy, more)) return true;
      }
    }
    return false;
  }

  bool Split(const Entry& entry, Directions& directions) const {
    return st_SplitEdgesByOrientation(m_shell, entry.first, entry.second, directions);
  }

  bool StitchToBest(const CutKey& key, const MhwEdgeP& copy, const std::vector<MhwEdgeP>& partners) {
    std::set<MhwEdgeP> candidates(partners.begin(), partners.end());
    while (const MhwEdgeP partner = st_SelectStitchPartnerEdge(copy, candidates)) {
      if (st_StitchAndZip(m_shell, m_group, key, copy, partner, true, m_stitched)) return true;
      candidates.erase(partner);
    }
    return false;
  }

  CutShell& m_shell;
  CutEdges& m_group;
  std::vector<const Entry*> m_entries;
  CutKeys* m_stitched;
};

}  // namespace

std::vector<Merge> MergesToStitch(const CutShell& shell, const CutKey& key, const MhwEdgeP& kept,
                                  const MhwEdgeP& partner) {
  const auto [kept0, kept1] = EndsByKey(shell, key, kept);
  const auto [partner0, partner1] = EndsByKey(shell, key, partner);
  return {st_SparingTheParent(shell, partner0, kept0), st_SparingTheParent(shell, partner1, kept1)};
}

bool st_MergeVertexInto(CutShell& shell, CutEdges& group, const Merge& merge) {
  if (!kLog.Assert(merge.from && merge.into)) return false;
  if (merge.from == merge.into) return true;
  for (const MhwTriangleP& triangle : merge.from.triangles().ToVector()) {
    const std::array<MhwEdgeP, 3> sides = triangle.edges();
    std::array<Listing, 3> listings;
    for (int k = 0; k < 3; ++k) {
      if (sides[k].Contains(merge.from)) listings[k] = st_Unlist(shell, group, sides[k]);
    }
    const MhwTriangleP rebuilt = shell.rebuilder.Replace(triangle, triangle.VerticesWith(merge.from, merge.into));
    if (!rebuilt) return false;
    for (int k = 0; k < 3; ++k) st_Relist(shell, listings[k], rebuilt.edges()[k]);
  }
  shell.parents.erase(merge.from);
  return true;
}

bool st_StitchGroup(CutShell& shell, CutEdges& group, CutKeys* stitched) {
  std::vector<const Entry*> entries;
  for (const Entry& entry : group) entries.push_back(&entry);
  return GroupStitcher(shell, group, std::move(entries), stitched).Run();
}

bool st_StitchGroupAtPairs(CutShell& shell, CutEdges& group, const std::vector<CutKey>& keys, CutKeys* stitched) {
  std::vector<const Entry*> entries;
  for (const CutKey& key : keys) {
    if (const auto entry = group.find(key); entry != group.end()) entries.push_back(&*entry);
  }
  return GroupStitcher(shell, group, std::move(entries), stitched).Run();
}

}  // namespace mhns::quality
