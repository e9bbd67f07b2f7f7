#include <limits>
#include <span>

#include "foundation/TbuParallelFor.h"
#include "mh_polygon/search/IntersectionPoints.h"

namespace {

using mhns::GridPoint;
using mhns::Int128;
using mhns::intersection::kLog;
using Vertex = mhns::Indexed<GridPoint>;
using WideVector = mhns::IntegerVector<std::int64_t>;

/// Closed: its faces belong to it.
struct GridBox {
  static constexpr std::int32_t kFar = std::numeric_limits<std::int32_t>::max();
  GridPoint min{kFar, kFar, kFar};
  GridPoint max{-kFar, -kFar, -kFar};

  void Add(const GridPoint& point) {
    for (int axis = 0; axis < 3; ++axis) {
      min[axis] = std::min(min[axis], point[axis]);
      max[axis] = std::max(max[axis], point[axis]);
    }
  }
  bool Overlaps(const GridBox& box) const {
    return min[0] <= box.max[0] && box.min[0] <= max[0] && min[1] <= box.max[1] && box.min[1] <= max[1] &&
           min[2] <= box.max[2] && box.min[2] <= max[2];
  }
  bool Contains(const GridBox& box) const { return Overlaps({box.min, box.min}) && Overlaps({box.max, box.max}); }
  int WidestAxis() const {
    const GridPoint extent = mhns::exact::Difference(max, min);
    return static_cast<int>(std::ranges::max_element(extent) - extent.begin());
  }
};

/// An edge or a triangle on the grid.
template <std::size_t N>
struct GridElement {
  int index;
  std::array<Vertex, N> vertices;
  GridBox box;
};

struct GridMesh {
  const tbx::TbmTriangleSet& container;
  const std::vector<GridPoint>& points;

  template <std::size_t N>
  GridElement<N> Element(int index, const std::array<int, N>& vertices) const {
    GridElement<N> element{index};
    for (std::size_t k = 0; k < N; ++k) {
      element.vertices[k] = {points[vertices[k]], vertices[k]};
      element.box.Add(points[vertices[k]]);
    }
    return element;
  }
  GridElement<2> Edge(int index) const { return Element(index, container.Ends(index)); }
  GridElement<3> Triangle(int index) const { return Element(index, container.Corners(index)); }
};

/// Whether a plane across `direction` has the box strictly on one side and the corners on the other. The box is about
/// the origin.
bool st_Separates(const WideVector& direction, const std::array<WideVector, 3>& corners, const WideVector& halfExtent) {
  Int128 radius = 0;
  std::array<Int128, 3> heights{};
  for (int axis = 0; axis < 3; ++axis) {
    radius += Int128{halfExtent[axis]} * std::abs(direction[axis]);
    for (int k = 0; k < 3; ++k) heights[k] += Int128{corners[k][axis]} * direction[axis];
  }
  return std::ranges::min(heights) > radius || std::ranges::max(heights) < -radius;
}

/// An edge that shares a vertex with the triangle does not pierce it.
bool st_Pierces(const GridElement<2>& edge, const GridElement<3>& triangle) {
  const auto& [from, to] = edge.vertices;
  const auto& [a, b, c] = triangle.vertices;
  for (const Vertex& corner : triangle.vertices) {
    if (corner.index == from.index || corner.index == to.index) return false;
  }
  constexpr auto& isPositive = mhns::g_IsPositiveOrientationOfGridPoints;
  if (isPositive(a, b, c, from) == isPositive(a, b, c, to)) return false;
  const bool side = isPositive(a, b, from, to);
  return isPositive(b, c, from, to) == side && isPositive(c, a, from, to) == side;
}

/// Calls `visit(edge, triangle)` wherever their boxes overlap. Sweeping along one axis keeps a leaf affordable that is
/// crowded because the tree could go no deeper.
void st_ForOverlappingBoxes(std::vector<GridElement<2>>& edges, std::vector<GridElement<3>>& triangles,
                            const auto& visit) {
  GridBox starts;
  for (const GridElement<3>& triangle : triangles) starts.Add(triangle.box.min);
  const int axis = starts.WidestAxis();
  const auto start = [axis](const auto& element) { return element.box.min[axis]; };
  std::ranges::sort(edges, {}, start);
  std::ranges::sort(triangles, {}, start);

  auto edge = edges.begin();
  auto triangle = triangles.begin();
  while (edge != edges.end() && triangle != triangles.end()) {
    if (start(*edge) < start(*triangle)) {
      for (auto later = triangle; later != triangles.end() && start(*later) <= edge->box.max[axis]; ++later) {
        if (edge->box.Overlaps(later->box)) visit(*edge, *later);
      }
      ++edge;
    } else {
      for (auto later = edge; later != edges.end() && start(*later) <= triangle->box.max[axis]; ++later) {
        if (triangle->box.Overlaps(later->box)) visit(*later, *triangle);
      }
      ++triangle;
    }
  }
}

}  // namespace

/// A cell. A leaf lists the triangles that meet it, so an edge and the triangle it pierces share the leaf in which they
/// cross.
class MhOctreeForIntegerCod::Node {
 public:
  explicit Node(const GridBox& box) : m_box(box) {}

  std::size_t triangleCount() const { return m_triangles.size(); }
  std::span<Node> children() { return m_children; }

  /// For a leaf.
  void AddTriangle(int triangle) { m_triangles.push_back(triangle); }

  /// Hands the triangles of a leaf down to new children: eight, or fewer where the box is flat. A box that is a single
  /// point stays a leaf.
  void Subdivide(const GridMesh& mesh) {
    if (m_box.min == m_box.max) return;
    CreateChildNodes();
    for (const int index : std::exchange(m_triangles, {})) {
      const GridElement<3> triangle = mesh.Triangle(index);
      for (Node& child : m_children) {
        if (child.IsIntersectingTriangle(triangle)) child.AddTriangle(index);
      }
    }
  }

  void CollectLeaves(std::vector<const Node*>& leaves) const {
    if (!m_triangles.empty()) leaves.push_back(this);
    for (const Node& child : m_children) child.CollectLeaves(leaves);
  }

  /// For a leaf: each (edge, triangle) of its triangles of which the one pierces the other.
  std::vector<std::pair<int, int>> CollectIntersectingEdgeAndTriangle(const GridMesh& mesh) const {
    std::vector<GridElement<3>> triangles;
    std::vector<int> edgeIndices;
    for (const int triangle : m_triangles) {
      triangles.push_back(mesh.Triangle(triangle));
      for (const int edge : mesh.container.SideEdges(triangle)) edgeIndices.push_back(edge);
    }
    std::ranges::sort(edgeIndices);
    edgeIndices.erase(std::unique(edgeIndices.begin(), edgeIndices.end()), edgeIndices.end());
    std::vector<GridElement<2>> edges;
    for (const int edge : edgeIndices) edges.push_back(mesh.Edge(edge));

    std::vector<std::pair<int, int>> crossings;
    st_ForOverlappingBoxes(edges, triangles, [&](const GridElement<2>& edge, const GridElement<3>& triangle) {
      if (st_Pierces(edge, triangle)) crossings.emplace_back(edge.index, triangle.index);
    });
    return crossings;
  }

 private:
  /// Bit k of a child's number says that it has the upper half of axis k. Along an axis without extent both halves
  /// would be the whole box, and copies of a box would hold the same triangles again, down to the last level.
  void CreateChildNodes() {
    m_children.reserve(8);
    for (int child = 0; child < 8; ++child) {
      const auto isHalved = [&](int axis) { return (child >> axis & 1) == 0 || m_box.max[axis] > m_box.min[axis]; };
      if (!isHalved(0) || !isHalved(1) || !isHalved(2)) continue;
      GridBox box = m_box;
      for (int axis = 0; axis < 3; ++axis) {
        (child >> axis & 1 ? box.min : box.max)[axis] = m_box.min[axis] + (m_box.max[axis] - m_box.min[axis]) / 2;
      }
      m_children.emplace_back(box);
    }
  }

  /// Touching counts. A triangle without area needs no case of its own: its sides give the directions of a segment.
  bool IsIntersectingTriangle(const GridElement<3>& triangle) const {
    if (!m_box.Overlaps(triangle.box)) return false;
    if (m_box.Contains(triangle.box)) return true;

    // In doubled coordinates the centre of the box is a grid point.
    WideVector halfExtent;
    std::array<WideVector, 3> corners, sides;
    for (int axis = 0; axis < 3; ++axis) {
      halfExtent[axis] = m_box.max[axis] - m_box.min[axis];
      for (int k = 0; k < 3; ++k) {
        const std::int64_t coordinate = triangle.vertices[k].point[axis];
        corners[k][axis] = 2 * coordinate - m_box.min[axis] - m_box.max[axis];
        sides[k][axis] = triangle.vertices[(k + 1) % 3].point[axis] - coordinate;
      }
    }
    if (st_Separates(mhns::exact::Cross(sides[0], sides[1]), corners, halfExtent)) return false;
    for (const WideVector& axis : {WideVector{1, 0, 0}, WideVector{0, 1, 0}, WideVector{0, 0, 1}}) {
      for (const WideVector& side : sides) {
        if (st_Separates(mhns::exact::Cross(axis, side), corners, halfExtent)) return false;
      }
    }
    return true;
  }

  GridBox m_box;
  std::vector<Node> m_children;
  std::vector<int> m_triangles;
};

MhOctreeForIntegerCod::MhOctreeForIntegerCod(MhwMultiTriangle& mesh, unsigned long coordinateSlot)
    : m_mesh(&mesh), m_coordinateSlot(coordinateSlot) {}

MhOctreeForIntegerCod::~MhOctreeForIntegerCod() = default;

bool MhOctreeForIntegerCod::BuildAdaptiveOctree(int depth, unsigned long long nodeLimit) {
  if (m_mesh->GetPointNum() < 1) return false;
  kLog.Assert(!m_root);
  m_root.reset();
  m_depth = depth;

  const mhns::ExactCoordinates coordinates(m_mesh, m_coordinateSlot, mhns::kBorrow);
  m_gridPoints.assign(m_mesh->VertexIndexLimit(), {});
  GridBox bounds;
  for (const MhwVertexP vertex : m_mesh->vertices()) {
    const std::optional<mhns::BigPoint> point = coordinates.Find(vertex);
    if (!kLog.Assert(point.has_value())) return false;
    GridPoint& gridPoint = m_gridPoints[vertex.index()];
    for (int axis = 0; axis < 3; ++axis) gridPoint[axis] = static_cast<std::int32_t>((*point)[axis].GetLongValue());
    bounds.Add(gridPoint);
  }

  m_root = std::make_unique<Node>(bounds);
  for (const MhwTriangleP triangle : m_mesh->triangles()) m_root->AddTriangle(triangle.index());

  const GridMesh mesh{*m_mesh->container(), m_gridPoints};
  std::vector<Node*> nodes{m_root.get()};
  for (int level = 1; level < m_depth; ++level) {
    std::erase_if(nodes, [&](const Node* node) { return node->triangleCount() <= nodeLimit; });
    tbx::ParallelFor(nodes.size(), [&](std::size_t i) { nodes[i]->Subdivide(mesh); });
    for (Node* parent : std::exchange(nodes, {})) {
      for (Node& child : parent->children()) nodes.push_back(&child);
    }
  }
  return true;
}

bool MhOctreeForIntegerCod::CollectIntersectingEdgeAndTriangle(std::set<std::pair<int, int>>& crossings) const {
  crossings.clear();
  if (!m_root) return false;
  std::vector<const Node*> leaves;
  m_root->CollectLeaves(leaves);

  const GridMesh mesh{*m_mesh->container(), m_gridPoints};
  std::vector<std::vector<std::pair<int, int>>> found(leaves.size());
  tbx::ParallelFor(leaves.size(),
                   [&](std::size_t i) { found[i] = leaves[i]->CollectIntersectingEdgeAndTriangle(mesh); });
  for (const auto& ofLeaf : found) crossings.insert(ofLeaf.begin(), ofLeaf.end());
  return true;
}
