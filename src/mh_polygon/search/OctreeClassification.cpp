// Telling inside from outside, and closing the gaps of the surface.
#include "mh_polygon/search/OctreeGeometry.h"

using namespace mhns::octree;

namespace {

constexpr double kZero = mhns::kZeroLengthAsFloat;

/// The mean plane of a leaf's triangles, if their normals agree.
std::optional<Plane> st_CommonPlane(const Node& leaf, const std::vector<Vec3>& normals, double cosTol) {
  Vec3 mean{};
  for (const Vec3& normal : normals) mean += normal;
  if (!Normalize(mean, kZero)) return std::nullopt;
  if (std::ranges::any_of(normals, [&](const Vec3& normal) { return Dot(normal, mean) < cosTol; })) return std::nullopt;

  Vec3 centres{};
  for (const MhwTriangleP triangle : leaf.triangles()) centres += triangle.centre() - leaf.centre();
  return Plane{mean, Dot(mean, centres / static_cast<double>(leaf.triangles().size()))};
}

/// The corners of the plane's section of a cube, projected along the axis into the cube's middle.
std::vector<Vec3> st_ProjectedSection(const Plane& plane, int axis, double halfWidth) {
  const std::array<Vec3, 4> posts = SectionCorners(axis, halfWidth);
  const double rise = plane.normal[axis] * halfWidth;
  std::vector<Vec3> section;
  for (int k = 0; k < 4; ++k) {
    const double height = plane.HeightOf(posts[k]);
    if (height + rise >= 0 && height - rise <= 0) {
      section.push_back(posts[k]);
      continue;
    }
    // The plane misses this post, so it leaves by the bottom or the top on the way from a neighbour.
    const double shift = height + rise >= 0 ? -rise : rise;
    const double here = height + shift;
    for (const Vec3& neighbour : {posts[(k + 1) % 4], posts[(k + 3) % 4]}) {
      const double there = plane.HeightOf(neighbour) + shift;
      if (here > 0 ? there >= 0 : there <= 0) continue;
      section.push_back(std::abs(here - there) < kZero ? posts[k] : Lerp(posts[k], neighbour, here / (here - there)));
    }
  }
  return section;
}

/// Whether the triangles reach every corner of their plane's section of the leaf.
bool st_SpansLeaf(const Node& leaf, const Plane& plane) {
  int axis = 0;
  for (const int other : {1, 2}) axis = plane.normal[other] > plane.normal[axis] ? other : axis;
  Vec3 direction{};
  direction[axis] = 1;
  return std::ranges::all_of(st_ProjectedSection(plane, axis, leaf.halfWidth()), [&](const Vec3& corner) {
    return std::ranges::any_of(leaf.triangles(), [&](const MhwTriangleP& triangle) {
      return IsHitByLine(triangle, leaf.centre() + corner, direction);
    });
  });
}

bool st_IsOutsideBeyond(const NodeBase& root, const Node& leaf, int axis, bool positive, double tolerance) {
  Box3 slab = leaf.box().Inflated(-tolerance / 2);
  (positive ? slab.max : slab.min)[axis] += positive ? 2 * tolerance : -2 * tolerance;
  return AnyLeafIn(root, slab, [](const NodeBase& other) { return other.IsOutside(); });
}

bool st_RisesAbove(const PlaneGroup& group, const Plane& plane, const Vec3& centre, double distTol) {
  return std::ranges::any_of(group.triangles, [&](const MhwTriangleP& triangle) {
    return std::ranges::any_of(triangle.points(), [&](const Vec3& p) { return plane.HeightOf(p - centre) > distTol; });
  });
}

/// Whether, looking into the leaf through one face, a plane is seen edge-on or two of the foremost form a ridge.
bool st_ShowsRim(const Node& leaf, std::vector<PlaneGroup>& groups, int axis, bool positive, double distTol) {
  for (Plane& plane : groups) {
    if (std::abs(plane.normal[axis]) < kZero) return true;
    if ((plane.normal[axis] > 0) != positive) plane = plane.Reversed();
  }

  std::vector<const PlaneGroup*> foremost;
  for (const Vec3& corner : SectionCorners(axis, leaf.halfWidth())) {
    const auto height = [&](const Plane& plane) { return -plane.HeightOf(corner) / std::abs(plane.normal[axis]); };
    const PlaneGroup& group = *std::ranges::max_element(groups, {}, height);
    if (std::ranges::find(foremost, &group) != foremost.end()) continue;
    for (const PlaneGroup* other : foremost) {
      if (!st_RisesAbove(group, *other, leaf.centre(), distTol) &&
          !st_RisesAbove(*other, group, leaf.centre(), distTol)) {
        return true;
      }
    }
    foremost.push_back(&group);
  }
  return false;
}

bool st_IsBoundaryLeaf(const MhOctree& tree, const Node& leaf, double cosTol, double distTol) {
  std::vector<Vec3> normals;
  for (const MhwTriangleP triangle : leaf.triangles()) {
    if (const std::optional<Vec3> normal = NormalOf(triangle)) normals.push_back(WithoutSign(*normal));
  }
  if (normals.empty()) return true;
  if (const std::optional<Plane> plane = st_CommonPlane(leaf, normals, cosTol)) return !st_SpansLeaf(leaf, *plane);

  std::vector<PlaneGroup> groups = GroupByPlane(leaf, cosTol, distTol, Opposites::kMerged);
  for (int axis = 0; axis < 3; ++axis) {
    for (const bool positive : {false, true}) {
      if (st_IsOutsideBeyond(*tree.root(), leaf, axis, positive, tree.GetTolCheckNeighbor()) &&
          st_ShowsRim(leaf, groups, axis, positive, distTol)) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace

MH_OCTREE_NODE_TYPE MhOctree::Node::JudgeBoundaryOrNot(double cosTol, double distTol, bool visitAllChildren,
                                                       bool keepLeaves, MhOctree* tree) {
  if (IsLeaf()) {
    if (!keepLeaves && !m_triangles.empty() && st_IsBoundaryLeaf(*tree, *this, cosTol, distTol)) {
      SetNodeType(MH_OCTREE_NODE_BOUNDARY);
    }
    return GetNodeType();
  }

  bool hasBoundary = false;
  for (int i = 0; i < kChildCount && (visitAllChildren || !hasBoundary); ++i) {
    Node* node = child(i).AsNode();
    hasBoundary |= node && node->JudgeBoundaryOrNot(cosTol, distTol, visitAllChildren, keepLeaves, tree) ==
                               MH_OCTREE_NODE_BOUNDARY;
  }
  if (hasBoundary || !keepLeaves) SetNodeType(hasBoundary ? MH_OCTREE_NODE_BOUNDARY : MH_OCTREE_NODE_FULL);
  return GetNodeType();
}

void MhOctree::JudgeAllNodeBoundaryOrNot(double cosTol, double distTol, bool keepLeaves) {
  if (Node* node = m_root->AsNode()) node->JudgeBoundaryOrNot(cosTol, distTol, true, keepLeaves, this);
}

bool MhOctree::ClassifyNodeType(double cosTol, double distTol) {
  const bool isBuilt = kLog.Assert(m_root != nullptr);
  if (m_offsetDistance < 0) return false;
  if (!isBuilt) return true;

  const auto retypeLeaves = [&](MH_OCTREE_NODE_TYPE from, MH_OCTREE_NODE_TYPE to) {
    ChangeAllNodeType(from, to, true);
  };
  const auto floodAndEnclose = [&](MH_OCTREE_NODE_TYPE type, MH_OCTREE_NODE_TYPE reached) {
    ChangeAllOuterNodeType(type, reached);
    retypeLeaves(type, MH_OCTREE_NODE_INSIDE);
  };
  floodAndEnclose(MH_OCTREE_NODE_EMPTY, MH_OCTREE_NODE_OUTSIDE);
  if (m_offsetDistance == 0) return true;

  // Grow the rims until the gaps are shut, then wear off again what the outside can still reach.
  constexpr MH_OCTREE_NODE_TYPE kReached = MH_OCTREE_NODE_UNDEFINED;
  JudgeAllNodeBoundaryOrNot(cosTol, distTol, false);
  DilateSpecificTypeNodes(m_offsetDistance, m_depth, MH_OCTREE_NODE_BOUNDARY, MH_OCTREE_NODE_OUTSIDE,
                          MH_OCTREE_NODE_DILATED, false);
  floodAndEnclose(MH_OCTREE_NODE_OUTSIDE, kReached);
  DilateSpecificTypeNodes(m_leafHalfWidth + m_offsetDistance, m_depth, kReached, MH_OCTREE_NODE_DILATED,
                          MH_OCTREE_NODE_OUTSIDE, false);
  retypeLeaves(kReached, MH_OCTREE_NODE_OUTSIDE);

  // The erosion reaches through the surface, and leaves pockets behind it.
  floodAndEnclose(MH_OCTREE_NODE_OUTSIDE, kReached);
  retypeLeaves(kReached, MH_OCTREE_NODE_OUTSIDE);
  retypeLeaves(MH_OCTREE_NODE_BOUNDARY, MH_OCTREE_NODE_FULL);
  retypeLeaves(MH_OCTREE_NODE_DILATED, MH_OCTREE_NODE_FULL);
  return true;
}
