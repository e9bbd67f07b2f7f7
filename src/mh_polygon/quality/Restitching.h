#pragma once

// Joining a shell together again after it has been cut along its complex edges.
//
// The cut gives each fan at a seam a vertex of its own. All of these stand for one parent, the vertex that was there
// before, and a cut edge is left as several copies: free edges between vertices that stand for its two ends. A stitch
// merges the ends of two copies that run against each other, and so makes them one ordinary edge. Nothing here adds a
// vertex or removes surface.

#include <algorithm>
#include <list>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "mh_polygon/quality/FanEdits.h"

namespace mhns::quality {

/// The parents of a cut edge's ends, the lower first.
using CutKey = std::pair<MhwVertexP, MhwVertexP>;
using CutKeys = std::set<CutKey>;
/// The copies that are still free. An entry stays when it runs empty.
using CutEdges = std::map<CutKey, std::set<MhwEdgeP>>;

/// A connected piece of the cut shell, with the copies on its border.
struct EdgeGroup {
  CutEdges edges;
  double area = 0;
};
using GroupIterator = std::list<EdgeGroup>::iterator;

/// What is known of the cut; every stitch keeps it current.
struct CutShell {
  Rebuilder rebuilder;
  /// Of each vertex that was split, and of each vertex split off it.
  std::unordered_map<MhwVertexP, MhwVertexP> parents{};
  CutEdges edges{};
  std::list<EdgeGroup> groups{};
  /// Of each copy. Empty as long as the groups are stitched one by one.
  std::unordered_map<MhwEdgeP, GroupIterator> groupOf{};

  /// Empty for a vertex that the cut did not split.
  MhwVertexP ParentOf(const MhwVertexP& vertex) const {
    const auto found = parents.find(vertex);
    return found == parents.end() ? MhwVertexP() : found->second;
  }
  /// No entry has this key when either vertex lacks a parent.
  CutKey KeyOf(const MhwVertexP& a, const MhwVertexP& b) const { return std::minmax({ParentOf(a), ParentOf(b)}); }
};

// ---- Which copies fit together. These only read the mesh. ----

/// The ends of a copy in the order of its key.
std::array<MhwVertexP, 2> EndsByKey(const CutShell& shell, const CutKey& key, const MhwEdgeP& copy);

/// The copies of one cut edge, by the way in which their triangles run along it.
struct Directions {
  std::vector<MhwEdgeP> alike;
  std::vector<MhwEdgeP> opposite;
};

/// Sorts the copies against the first of them. False when there are none, or one is not a free copy of this edge.
bool st_SplitEdgesByOrientation(const CutShell& shell, const CutKey& key, const std::set<MhwEdgeP>& copies,
                                Directions& directions);
/// The same for the copies of two groups, all against the first copy of the first.
bool st_ClassifyEdgesAtSharedVertex(const CutShell& shell, const CutKey& key, const std::set<MhwEdgeP>& first,
                                    const std::set<MhwEdgeP>& second, Directions& ofFirst, Directions& ofSecond);

/// Of the candidates that bend behind the edge's triangle, the one that encloses the thinnest wedge of material with
/// it; failing those, the one that continues it most smoothly. Empty when no candidate can be judged.
MhwEdgeP st_SelectStitchPartnerEdge(const MhwEdgeP& edge, const std::set<MhwEdgeP>& candidates);
/// The same, with the first candidate in place of an empty answer.
MhwEdgeP st_SelectStitchPartnerEdgeOrFirst(const MhwEdgeP& edge, const std::set<MhwEdgeP>& candidates);

/// A vertex that is to go, and the one that takes its triangles.
struct Merge {
  MhwVertexP from;
  MhwVertexP into;
};

/// Whether the merges make no complex edge and, if asked, no two triangles on the same corners.
bool st_CanMergeVertexPairs(const std::vector<Merge>& merges, bool refuseDuplicates);

/// Whether at least `ratio` of the triangle lies on others, not its neighbours, that come within `radius` of one of its
/// corners and whose normals have at least `minCosine` with its own. A triangle without area counts as covered.
bool st_IsTriangleOverlapped(const MhwTriangleP& triangle, const MhwMultiTriangle& mesh, double ratio, float radius,
                             double minCosine);

// ---- Stitching. `group` holds the copies concerned; `stitched`, which may be null, gains the keys of the stitches.
// ----

/// The two merges that stitch `partner` onto `kept`. A parent never goes.
std::vector<Merge> MergesToStitch(const CutShell& shell, const CutKey& key, const MhwEdgeP& kept,
                                  const MhwEdgeP& partner);

/// Rebuilds the triangles of one vertex on another.
bool st_MergeVertexInto(CutShell& shell, CutEdges& group, const Merge& merge);

/// Stitches within one group until nothing more fits. @return whether anything changed.
bool st_StitchGroup(CutShell& shell, CutEdges& group, CutKeys* stitched);
/// The same from the given cut edges, in their order.
bool st_StitchGroupAtPairs(CutShell& shell, CutEdges& group, const std::vector<CutKey>& keys, CutKeys* stitched);

/// Stitches group to group: first where there is no choice, then where the directions balance, last where some copies
/// must be left over. Larger groups are served first.
void StitchAcrossGroups(CutShell& shell);

}  // namespace mhns::quality
