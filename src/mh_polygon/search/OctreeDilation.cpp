// Growing one kind of space into another, and merging subtrees again.
#include <atomic>
#include <new>
#include <span>

#include "foundation/TbuParallelFor.h"
#include "mh_polygon/search/OctreeGeometry.h"
#include "system/System.h"

using namespace mhns::octree;

namespace {

using Type = MH_OCTREE_NODE_TYPE;
using Records = std::stack<MhOctree::DilationRecord>;

bool st_HasFullSpace(const NodeBase& node) {
  return node.GetNodeType() == MH_OCTREE_NODE_FULL || node.GetNodeType() == MH_OCTREE_NODE_PARTIAL;
}

bool st_HasOutsideSpace(const NodeBase& node) {
  return node.IsOutside() || node.GetNodeType() == MH_OCTREE_NODE_PARTIAL;
}

int st_CountChildren(const NodeBase& node, const auto& test) {
  int count = 0;
  for (int i = 0; !node.IsLeaf() && i < kChildCount; ++i) count += test(node.child(i));
  return count;
}

bool st_HasOnlyLeavesOf(const NodeBase& node, Type type) {
  return st_CountChildren(node, [&](const NodeBase& child) { return child.IsLeaf() && child.GetNodeType() == type; }) ==
         kChildCount;
}

void st_SplitAs(NodeBase& leaf, Type type) {
  leaf.CreateChildNodes(1);
  for (int i = 0; i < kChildCount; ++i) leaf.child(i).SetNodeType(type);
}

void st_MergeAs(NodeBase& node, Type type) {
  node.RemoveDescendants();
  node.SetNodeType(type);
}

// ---- By Euclidean distance, over pairs of nodes ----

void st_LoseOutsideSpace(NodeBase& node) {
  if (st_HasOutsideSpace(node)) node.SetNodeType(node.IsOutside() ? MH_OCTREE_NODE_DILATED : MH_OCTREE_NODE_FULL);
}

void st_DilateSubtree(NodeBase& node) {
  if (!st_HasOutsideSpace(node)) return;
  for (int i = 0; !node.IsLeaf() && i < kChildCount; ++i) st_DilateSubtree(node.child(i));
  st_LoseOutsideSpace(node);
}

void st_MergeUniformSubtrees(NodeBase& top) {
  ForEachNode(top, [](NodeBase& node) {
    if (st_HasOnlyLeavesOf(node, MH_OCTREE_NODE_DILATED)) st_MergeAs(node, MH_OCTREE_NODE_DILATED);
    if (st_HasOnlyLeavesOf(node, MH_OCTREE_NODE_OUTSIDE)) node.RemoveDescendants();
  });
}

/// Settles the pairs of children that are wholly in or out of reach, and leaves records for the others.
void st_DilateChildren(const MhOctree::DilationRecord& record, double distance, long mergeLevel, Records& records) {
  NodeBase& parent = *record.target;
  if (parent.IsLeaf()) st_SplitAs(parent, MH_OCTREE_NODE_OUTSIDE);
  for (int i = 0; i < kChildCount; ++i) {
    NodeBase& source = record.source->child(i);
    if (!st_HasFullSpace(source)) continue;
    const double radius = source.IsLeaf() ? 0 : kSphereRadius * source.halfWidth();
    const double surelyOut = distance + 2 * radius, surelyIn = std::max(0.0, distance - radius);

    for (int j = 0; j < kChildCount; ++j) {
      NodeBase& target = parent.child(j);
      if (!st_HasOutsideSpace(target)) continue;
      const bool isSelf = &target == &source;
      const double squaredDistance = SquaredDistance(target.centre(), source.centre());
      if (isSelf && record.level == mergeLevel) records.push({nullptr, &target, &parent, record.level + 1});
      if (!isSelf && squaredDistance < surelyIn * surelyIn) {
        st_DilateSubtree(target);
      } else if (squaredDistance <= surelyOut * surelyOut) {
        records.push({&source, &target, &parent, record.level + 1});
      }
    }
  }
}

// ---- By boxes ----

/// Retypes the space in a union of boxes. All boxes go down the tree together, so a node that any of them covers stays
/// whole, and only the surface of the union is split to the last level.
class BoxConversion {
 public:
  BoxConversion(Type newType, double tolerance) : m_newType(newType), m_tolerance(tolerance) {}

  /// The leaf meets the boxes.
  void Convert(NodeBase& leaf, std::span<const Box3> boxes, long remainingDepth) {
    const Type type = leaf.GetNodeType();
    const bool isBoundary = type == MH_OCTREE_NODE_BOUNDARY;
    const Box3 core = leaf.box().Inflated(-m_tolerance);
    const auto covers = [&](const Box3& box) { return Covers(box, core); };
    if (remainingDepth <= 0 || (!isBoundary && std::ranges::any_of(boxes, covers))) {
      if (!isBoundary) leaf.SetNodeType(m_newType);
      return;
    }

    if (--m_splitsLeft < 0) throw std::bad_alloc();
    if (isBoundary && leaf.AsNode()) {
      leaf.AsNode()->CreateChildNodesWithInheritingPolygon();
    } else {
      st_SplitAs(leaf, type);
    }
    for (int i = 0; i < kChildCount; ++i) {
      NodeBase& child = leaf.child(i);
      const std::vector<Box3> meeting = Select(boxes, child, m_tolerance);
      if (child.GetNodeType() == type && !meeting.empty()) Convert(child, meeting, remainingDepth - 1);
    }
  }

  /// Converts the leaves of one type that the boxes meet when these are grown by the margin.
  void ConvertLeaves(NodeBase& node, Type type, std::span<const Box3> boxes, double margin, long remainingDepth) {
    if (node.IsLeaf() && node.GetNodeType() != type) return;
    const std::vector<Box3> meeting = Select(boxes, node, margin);
    if (meeting.empty()) return;
    if (node.IsLeaf()) return Convert(node, meeting, remainingDepth);
    for (int i = 0; i < kChildCount; ++i) ConvertLeaves(node.child(i), type, meeting, margin, remainingDepth - 1);
  }

  /// Gives up at once when even the surface of a single box, so many leaves wide, is too much.
  void ThrowUnlessAffordable(double leavesAcross) const {
    // Four leaves of the surface take a split, and the levels above a third as many again.
    if (6 * leavesAcross * leavesAcross / 3 > static_cast<double>(m_splitsLeft)) throw std::bad_alloc();
  }

 private:
  /// The nodes of a split, and as much again for what is made of them.
  static constexpr std::size_t kBytesPerSplit = 2 * kChildCount * sizeof(Node);

  static bool Covers(const Box3& box, const Box3& other) { return box.Contains(other.min) && box.Contains(other.max); }

  /// The boxes that meet the node when grown by the margin, cut down to its surroundings. There, most of them lie
  /// inside another: those that do so in the largest or in one just before them are left out, which keeps the lists
  /// short however far the boxes reach.
  std::vector<Box3> Select(std::span<const Box3> boxes, const NodeBase& node, double margin) const {
    constexpr std::ptrdiff_t kLookBack = 8;
    const Box3 place = node.box().Inflated(margin);
    const Box3 surroundings = node.box().Inflated(std::max(std::abs(margin), m_tolerance));
    std::vector<Box3> kept;
    Box3 largest;
    double largestVolume = -1;
    for (const Box3& whole : boxes) {
      if (!whole.Overlaps(place)) continue;
      const Box3 box{Max(whole.min, surroundings.min), Min(whole.max, surroundings.max)};
      const auto recent = kept.end() - std::min(kLookBack, std::ssize(kept));
      if (Covers(largest, box) ||
          std::any_of(recent, kept.end(), [&](const Box3& other) { return Covers(other, box); })) {
        continue;
      }
      kept.erase(std::remove_if(recent, kept.end(), [&](const Box3& other) { return Covers(box, other); }), kept.end());
      kept.push_back(box);
      if (const Vec3 size = box.extent(); size.x * size.y * size.z > largestVolume) {
        largestVolume = size.x * size.y * size.z;
        largest = box;
      }
    }
    return kept;
  }

  Type m_newType;
  double m_tolerance;
  std::atomic<std::int64_t> m_splitsLeft = static_cast<std::int64_t>(sys::GetMemoryLimit() / kBytesPerSplit);
};

/// The nodes so many levels down, and the leaves above them.
void st_CollectSubtrees(NodeBase& node, int levels, std::vector<NodeBase*>& subtrees) {
  if (levels == 0 || node.IsLeaf()) return subtrees.push_back(&node);
  for (int i = 0; i < kChildCount; ++i) st_CollectSubtrees(node.child(i), levels - 1, subtrees);
}

Type st_TypeFromChildren(const NodeBase& node) {
  bool hasEmpty = false, hasInside = false, hasOutside = false;
  for (int i = 0; !node.IsLeaf() && i < kChildCount; ++i) {
    switch (const Type type = node.child(i).GetNodeType()) {
      case MH_OCTREE_NODE_EMPTY: hasEmpty = true; break;
      case MH_OCTREE_NODE_INSIDE: hasInside = true; break;
      case MH_OCTREE_NODE_OUTSIDE: hasOutside = true; break;
      case MH_OCTREE_NODE_PARTIAL:
      case MH_OCTREE_NODE_SOLID: break;
      default: return type;
    }
  }
  if (hasEmpty || hasInside == hasOutside) return MH_OCTREE_NODE_EMPTY;
  return hasInside ? MH_OCTREE_NODE_INSIDE : MH_OCTREE_NODE_OUTSIDE;
}

}  // namespace

MH_OCTREE_NODE_TYPE MhOctree::NodeBase::ConvertFullNodeTypeWithOutsideDescendants(int levels) {
  if (m_type != MH_OCTREE_NODE_FULL) {
    if (levels < 0) m_type = MH_OCTREE_NODE_DILATED;
    return m_type;
  }
  for (int i = 0; !IsLeaf() && i < kChildCount; ++i) {
    child(i).ConvertFullNodeTypeWithOutsideDescendants(levels - 1);
    if (st_HasOutsideSpace(child(i))) m_type = MH_OCTREE_NODE_PARTIAL;
  }
  return m_type;
}

void MhOctree::DilateFullNodes(double distance, long levels) const {
  if (!(distance > 0) || !kLog.Assert(m_root != nullptr)) return;

  // A leaf next to full space that is small enough is within reach as a whole.
  constexpr double kHalfWidthPerDiagonal = 0.288675135;
  const double absorbedHalfWidth =
      std::scalbln(m_root->halfWidth(), std::min(0L, 2 - m_depth)) + distance * kHalfWidthPerDiagonal;
  int keptLevels = 0;
  for (double halfWidth = m_root->halfWidth(); halfWidth > absorbedHalfWidth; halfWidth /= 2) ++keptLevels;
  m_root->SetNodeType(MH_OCTREE_NODE_FULL);
  if (m_root->ConvertFullNodeTypeWithOutsideDescendants(keptLevels) != MH_OCTREE_NODE_PARTIAL) return;

  const auto dilateInside = [&](std::size_t i) {
    NodeBase& octant = m_root->child(static_cast<int>(i));
    if (octant.GetNodeType() != MH_OCTREE_NODE_PARTIAL) return;
    Records records({{&octant, &octant, m_root.get(), 2}});
    DilateFullNodes(records, distance, levels);
  };
  tbx::ParallelFor(kChildCount, dilateInside, 1);

  Records records;
  for (int i = 0; i < kChildCount; ++i) {
    for (int j = 0; j < kChildCount; ++j) {
      NodeBase &source = m_root->child(i), &target = m_root->child(j);
      if (i != j && st_HasFullSpace(source) && st_HasOutsideSpace(target)) {
        records.push({&source, &target, m_root.get(), 2});
      }
    }
  }
  DilateFullNodes(records, distance, levels);
}

void MhOctree::DilateFullNodes(std::stack<DilationRecord>& records, double distance, long levels) const {
  while (distance > 0 && !records.empty()) {
    const DilationRecord record = records.top();
    records.pop();
    if (!record.source) {
      st_MergeUniformSubtrees(*record.target);
    } else if (!st_HasOutsideSpace(*record.target)) {
      continue;
    } else if (!record.source->IsLeaf()) {
      st_DilateChildren(record, distance, m_depth - levels, records);
    } else {
      kLog.Assert(record.target->IsLeaf());
      record.target->SetNodeType(MH_OCTREE_NODE_DILATED);
      if (record.parent && st_CountChildren(*record.parent, st_HasOutsideSpace) == 0) {
        st_LoseOutsideSpace(*record.parent);
      }
    }
  }
}

void MhOctree::Node::ConvertBoxIntersectingNodeTypeWithSubdivision(MH_OCTREE_NODE_TYPE newType, const double box[2][3],
                                                                   long remainingDepth, double tolerance) {
  if (!kLog.Assert(box != nullptr)) return;
  const Box3 reach[] = {{Vec3::From(box[0]), Vec3::From(box[1])}};
  BoxConversion(newType, tolerance).Convert(*this, reach, remainingDepth);
}

void MhOctree::DilateSpecificTypeNodes(double distance, long depth, MH_OCTREE_NODE_TYPE sourceType,
                                       MH_OCTREE_NODE_TYPE targetType, MH_OCTREE_NODE_TYPE newType,
                                       bool useTolAsMargin) const {
  kLog.Assert(m_offsetDistance >= 0);
  if (!kLog.Assert(m_root != nullptr)) return;
  const double reach = distance - m_tolerance;
  std::vector<Box3> reaches;
  ForEachLeaf(*m_root, [&](const NodeBase& leaf) {
    if (leaf.GetNodeType() == sourceType) reaches.push_back(leaf.box().Inflated(reach));
  });
  if (reaches.empty()) return;
  BoxConversion conversion(newType, m_tolerance);
  const double finestHalfWidth = std::scalbln(m_root->halfWidth(), 1 - depth);
  conversion.ThrowUnlessAffordable(std::min(distance, m_root->halfWidth()) / finestHalfWidth);

  constexpr int kParallelLevels = 2;
  std::vector<NodeBase*> subtrees;
  st_CollectSubtrees(*m_root, kParallelLevels, subtrees);
  const double searchDistance = (useTolAsMargin ? m_tolerance : distance) + 1.5 * m_tolerance;
  const auto convert = [&](std::size_t i) {
    NodeBase& top = *subtrees[i];
    conversion.ConvertLeaves(top, targetType, reaches, searchDistance - reach, depth - GetNodeDepth(top));
  };
  tbx::ParallelFor(subtrees.size(), convert, 1);
}

void MhOctree::ChangeSpecificNodeTypeFarFromOutsideNode(MH_OCTREE_NODE_TYPE from, MH_OCTREE_NODE_TYPE to,
                                                        double distance) const {
  if (!kLog.Assert(m_root && distance >= 0)) return;
  const Box3 whole = m_root->box();
  ForEachLeaf(*m_root, [&](NodeBase& leaf) {
    if (leaf.GetNodeType() != from) return;
    const Box3 near = leaf.box().Inflated(distance + m_tolerance);
    const auto isOtherOutside = [&](const NodeBase& other) { return &other != &leaf && other.IsOutside(); };
    if (whole.Contains(near.min) && whole.Contains(near.max) &&
        !AnyLeafIn(*m_root, near.Inflated(m_tolerance / 2), isOtherOutside)) {
      leaf.SetNodeType(to);
    }
  });
}

void MhOctree::UpdateNonLeafNodeType() {
  if (!m_root) return;
  ForEachNode(*m_root, [&](NodeBase& node) {
    if (!node.IsLeaf() || &node == m_root.get()) node.SetNodeType(st_TypeFromChildren(node));
  });
}

void MhOctree::ReduceNodesForInterferenceTest() {
  if (!m_root || m_root->IsLeaf()) return;
  ForEachNode(*m_root, [](NodeBase& node) {
    const Type type = node.GetNodeType();
    if (node.IsLeaf()) {
      if (type == MH_OCTREE_NODE_FULL || type == MH_OCTREE_NODE_INSIDE || type == MH_OCTREE_NODE_DILATED) {
        node.SetNodeType(MH_OCTREE_NODE_SOLID);
      }
    } else if (st_HasOnlyLeavesOf(node, MH_OCTREE_NODE_SOLID) || st_HasOnlyLeavesOf(node, MH_OCTREE_NODE_OUTSIDE)) {
      st_MergeAs(node, node.child(0).GetNodeType());
    } else {
      node.SetNodeType(MH_OCTREE_NODE_PARTIAL);
    }
  });
}
