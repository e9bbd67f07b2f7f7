// Where in its leaf the vertex of a cut loop goes: on a face, a crease or a corner of the leaf's triangles.
#include "mh_polygon/mesh/PlaneQuadric.h"
#include "mh_polygon/search/OctreeGeometry.h"

namespace mhns::octree {
namespace {

using Groups = std::vector<const PlaneGroup*>;
using CutLoopInfo = MhOctree::CutLoopInfo;

/// Planes that cross the line of a leaf's edge farther from the centre, in half-widths, are not seen along it.
constexpr double kSightRange = 6;

/// Keeps, of the points it is offered, the one farthest from the leaf's centre in the maximum norm.
class Outermost {
 public:
  explicit Outermost(const Node& leaf) : m_leaf(leaf) {}

  void Offer(const Vec3& point) {
    const double offset = MaxNorm(point - m_leaf.centre());
    if (!(offset > m_offset)) return;
    m_offset = offset;
    m_point = point;
  }
  void Offer(const std::vector<MhwEdgeP>& edges) {
    Vec3 point;
    for (const MhwEdgeP& edge : edges) {
      if (m_leaf.GetNearestPointOnEdge(edge, point.data(), true)) Offer(point);
    }
  }
  const std::optional<Vec3>& point() const { return m_point; }

 private:
  const Node& m_leaf;
  double m_offset = 0;
  std::optional<Vec3> m_point;
};

/// The distinct edges or vertices of some triangles, in ascending order.
template <class Handle>
std::vector<Handle> st_ElementsOf(const auto& triangles, std::array<Handle, 3> (MhwTriangleP::*elementsOf)() const) {
  std::vector<Handle> elements;
  elements.reserve(3 * triangles.size());
  for (const MhwTriangleP triangle : triangles) {
    for (const Handle& element : (triangle.*elementsOf)()) elements.push_back(element);
  }
  std::ranges::sort(elements, {}, &Handle::index);
  elements.erase(std::unique(elements.begin(), elements.end()), elements.end());
  return elements;
}

template <class Handle>
std::vector<Handle> st_CommonElements(const Groups& groups, std::array<Handle, 3> (MhwTriangleP::*elementsOf)() const) {
  std::vector<Handle> common = st_ElementsOf(groups.front()->triangles, elementsOf);
  for (std::size_t i = 1; i < groups.size() && !common.empty(); ++i) {
    const std::vector<Handle> own = st_ElementsOf(groups[i]->triangles, elementsOf);
    std::erase_if(common, [&](const Handle& element) { return !std::ranges::binary_search(own, element); });
  }
  return common;
}

/// The group that is met first when coming along a line parallel to the axis from one side.
const PlaneGroup* st_FirstSeen(const std::vector<PlaneGroup>& groups, const Vec3& onLine, int axis, bool fromPositive,
                               double range) {
  const PlaneGroup* first = nullptr;
  double foremost = -range;
  for (const PlaneGroup& group : groups) {
    if (std::abs(group.normal[axis]) < kZeroLength) continue;
    const double height = (fromPositive ? -1 : 1) * group.HeightOf(onLine) / group.normal[axis];
    if (height <= foremost || height >= range) continue;
    foremost = height;
    first = &group;
  }
  return first;
}

/// The groups that show from the sides of the leaf on which the loop touches the outside.
Groups st_GroupsSeenBy(const CutLoopInfo& record, int loop, const Node& leaf, const std::vector<PlaneGroup>& groups,
                       const std::vector<MhOctree::PinEdge>& pinEdges) {
  bool isOpen[3][2] = {};
  for (const CutLoopInfo::Pin& pin : record.pins) {
    if (pin.loop != loop) continue;
    for (int axis = 0; axis < 3; ++axis) isOpen[axis][pinEdges[pin.edge].start[axis] > leaf.centre()[axis]] = true;
  }

  Groups seen;
  for (int axis = 0; axis < 3 && seen.size() < groups.size(); ++axis) {
    for (const Vec3& corner : SectionCorners(axis, leaf.halfWidth())) {
      for (const bool positive : {false, true}) {
        if (!isOpen[axis][positive]) continue;
        const PlaneGroup* group = st_FirstSeen(groups, corner, axis, positive, kSightRange * leaf.halfWidth());
        if (group && std::ranges::find(seen, group) == seen.end()) seen.push_back(group);
      }
    }
  }
  std::ranges::sort(seen);  // They lie in one array.
  return seen;
}

/// For a loop that sees no plane.
Vec3 st_AnyPointOfSurface(const Node& leaf) {
  Outermost outermost(leaf);
  outermost.Offer(st_ElementsOf(leaf.triangles(), &MhwTriangleP::edges));
  if (!outermost.point()) {
    for (const MhwTriangleP triangle : leaf.triangles()) outermost.Offer(triangle.centre());
  }
  return outermost.point().value_or(leaf.centre());
}

std::optional<Vec3> st_PointOnFace(const Node& leaf, const PlaneGroup& group) {
  Outermost outermost(leaf);
  Vec3 point;
  for (const MhwTriangleP& triangle : group.triangles) {
    if (leaf.GetNearestPointOnTriangle(triangle, point.data())) outermost.Offer(point);
  }
  return outermost.point();
}

std::optional<Vec3> st_PointOnCrease(const Node& leaf, const Groups& pair) {
  if (const std::vector<MhwEdgeP> crease = st_CommonElements(pair, &MhwTriangleP::edges); !crease.empty()) {
    Outermost outermost(leaf);
    outermost.Offer(crease);
    return outermost.point();
  }
  const std::optional<Vec3> onLine = st_GetPlanePlaneIntersectionPoint(*pair[0], *pair[1]);
  Vec3 point;
  if (onLine && leaf.GetNearestPointOnLine(Cross(pair[0]->normal, pair[1]->normal).data(),
                                           (leaf.centre() + *onLine).data(), point.data(), -DBL_MAX, DBL_MAX)) {
    return point;
  }
  return std::nullopt;
}

std::optional<Vec3> st_CommonCorner(const Node& leaf, const Groups& groups) {
  Outermost outermost(leaf);
  for (const MhwVertexP& vertex : st_CommonElements(groups, &MhwTriangleP::vertices)) {
    if (leaf.box().Contains(vertex.point())) outermost.Offer(vertex.point());
  }
  return outermost.point();
}

/// The point nearest to all planes, drawn back into the leaf if need be.
MhOctree::CutLoop st_BestFit(const Node& leaf, const Groups& groups) {
  PlaneQuadric quadric;
  for (const PlaneGroup* group : groups) quadric.Add(group->normal, group->offset);
  const Vec3 offset = quadric.Minimum();
  if (leaf.box().Contains(leaf.centre() + offset)) return {.point = leaf.centre() + offset};
  const bool hasDirection = IsFinite(offset) && MaxNorm(offset) >= kZeroLength;
  return {.point = leaf.centre() + (hasDirection ? offset * (leaf.halfWidth() / MaxNorm(offset)) : Vec3{}),
          .uncertain = true};
}

MhOctree::CutLoop st_Place(const Node& leaf, const Groups& seen) {
  if (seen.empty()) return {.point = st_AnyPointOfSurface(leaf), .uncertain = true};
  std::optional<Vec3> point;
  if (seen.size() == 1) point = st_PointOnFace(leaf, *seen.front());
  if (seen.size() == 2) point = st_PointOnCrease(leaf, seen);
  if (!point) point = st_CommonCorner(leaf, seen);
  return point ? MhOctree::CutLoop{.point = *point} : st_BestFit(leaf, seen);
}

}  // namespace

std::vector<PlaneGroup> GroupByPlane(const Node& leaf, double cosTol, double distTol, Opposites opposites) {
  const bool mergesOpposites = opposites == Opposites::kMerged;
  std::vector<PlaneGroup> groups;
  for (const MhwTriangleP triangle : leaf.triangles()) {
    const std::optional<Vec3> ownNormal = NormalOf(triangle);
    if (!ownNormal) continue;
    const Vec3 normal = mergesOpposites ? *ownNormal : WithoutSign(*ownNormal);
    const Plane plane{normal, Dot(normal, triangle.centre() - leaf.centre())};
    auto group = std::ranges::find_if(groups, [&](const Plane& other) {
      return other.Matches(plane, cosTol, distTol) ||
             (mergesOpposites && other.Matches(plane.Reversed(), cosTol, distTol));
    });
    if (group == groups.end()) {
      group = groups.insert(group, {plane, {}});
      if (groups.size() == 1) group->triangles.reserve(leaf.triangles().size());
    }
    group->triangles.push_back(triangle);
  }
  return groups;
}

void RemoveLoop(CutLoopInfo& record, int loop, int heir) {
  record.loops.erase(record.loops.begin() + loop);
  for (CutLoopInfo::Pin& pin : record.pins) {
    if (pin.loop == loop) pin.loop = heir;
    if (pin.loop > loop) --pin.loop;
  }
}

void st_PlaceCutLoopVertices(CutLoopInfo& record, const Node& leaf, const std::vector<MhOctree::PinEdge>& pinEdges,
                             double cosTol, double distTol) {
  const std::vector<PlaneGroup> groups = GroupByPlane(leaf, cosTol, distTol, Opposites::kBySign);
  for (int loop = 0; loop < std::ssize(record.loops);) {
    if (std::ranges::count(record.pins, loop, &CutLoopInfo::Pin::loop) == 2) {
      RemoveLoop(record, loop, CutLoopInfo::kNoLoop);
      continue;
    }
    record.loops[loop] = st_Place(leaf, st_GroupsSeenBy(record, loop, leaf, groups, pinEdges));
    ++loop;
  }
}

}  // namespace mhns::octree
