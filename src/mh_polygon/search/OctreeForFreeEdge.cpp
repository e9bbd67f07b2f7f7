#include <algorithm>
#include <utility>

#include "kernel/Tolerance.h"
#include "mh_polygon/MhOctreeForFreeEdge.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/MhProgress.h"
#include "mh_util/MhReport.h"
#include "vector/hx.h"

namespace {

constexpr mhns::LogSource kLog("mh_polygon/MhOctreeForFreeEdge");

constexpr double kMinTolerance = 1e-12f;
constexpr int kMaxDepth = 11111;

}  // namespace

void MhOctreeForFreeEdge::Node::GetChildNodes(std::vector<Node*>* children) const {
  if (!children || IsLeaf()) return;
  for (const auto& child : m_children) children->push_back(child.get());
}

void MhOctreeForFreeEdge::Node::CreateChildNodes(int levels) {
  if (levels <= 0) return;
  if (IsLeaf()) {
    const double shift = 0.5 * m_halfSize - 0.5 * m_overlap;
    const double halfSize = 0.5 * m_halfSize + 0.5 * m_overlap;
    decltype(m_children) children;
    for (std::size_t slot = 0; slot < children.size(); ++slot) {
      const Vec3 towards{slot & 1 ? 1.0 : -1.0, slot & 2 ? 1.0 : -1.0, slot & 4 ? 1.0 : -1.0};
      children[slot] = std::make_unique<Node>(m_centre + shift * towards, halfSize, m_overlap);
    }
    m_children = std::move(children);
  }
  for (const auto& child : m_children) child->CreateChildNodes(levels - 1);
}

void MhOctreeForFreeEdge::Node::Subdivide() {
  CreateChildNodes(1);
  for (const MhwEdgeP& edge : std::exchange(m_edges, {})) {
    if (edge.IsFree()) AddEdge(edge, nullptr, false);
  }
}

void MhOctreeForFreeEdge::Node::AddEdge(const MhwEdgeP& edge, bool* stored, bool test) {
  if (stored) *stored = false;
  if (test && !IsIntersectingEdge(edge)) return;
  if (IsLeaf()) {
    m_edges.push_back(edge);
    if (stored) *stored = true;
    return;
  }
  for (const auto& child : m_children) {
    bool storedInChild = false;
    child->AddEdge(edge, &storedInChild, true);
    if (stored && storedInChild) *stored = true;
  }
}

bool MhOctreeForFreeEdge::Node::IsIntersectingEdge(const MhwEdgeP& edge) const {
  if (!kLog.Assert(edge.IsValid())) return false;
  const auto [start, end] = edge.points();
  const Box3 cube = Box3{m_centre, m_centre}.Inflated(m_halfSize);
  if (cube.Contains(start) || cube.Contains(end)) return true;

  const double slack = kKernelTolerances[YX_TOL_POINT];
  if (!cube.Inflated(slack).Overlaps({Min(start, end), Max(start, end)})) return false;
  const double box[6] = {cube.min.x, cube.min.y, cube.min.z, cube.max.x, cube.max.y, cube.max.z};
  return hxBoxLinChk(slack, box, start, end) != 0;
}

MhOctreeForFreeEdge::~MhOctreeForFreeEdge() = default;

bool MhOctreeForFreeEdge::BuildAdaptiveOctree(double cellSize, int nodeLimit) {
  kLog.Assert(!m_root);
  m_root.reset();
  const Box3 bounds = m_mesh->bounds();
  if (!(m_tolerance > kMinTolerance) || bounds.empty() || !IsFinite(bounds.extent())) return false;

  const Vec3 reach = bounds.max - bounds.centre();
  const double halfSize = m_tolerance + std::max({reach.x, reach.y, reach.z});
  m_root = std::make_unique<Node>(bounds.centre(), halfSize, m_tolerance);

  int depth = 1;
  for (double size = cellSize; size < halfSize; size *= 2) {
    if (++depth > kMaxDepth) return false;
  }
  m_depth = depth;

  for (const MhwEdgeP edge : m_mesh->edges()) {
    if (edge.IsFree()) m_root->AddEdge(edge, nullptr, false);
  }

  std::vector<Node*> level{m_root.get()};
  for (int pass = 1; pass < m_depth; ++pass) {
    for (Node* node : std::exchange(level, {})) {
      if (mhns::CancelRequested()) return false;
      if (nodeLimit < 0 || std::ssize(node->edges()) < nodeLimit) continue;
      node->Subdivide();
      node->GetChildNodes(&level);
    }
  }
  return true;
}

void MhOctreeForFreeEdge::GetFreeEdgeInAllNode(std::vector<std::vector<MhwEdgeP>>& groups) const {
  if (!m_root) return;
  if (m_root->IsLeaf()) {
    groups.push_back(m_root->edges());
    return;
  }
  std::vector<Node*> nodes{m_root.get()};
  for (std::size_t next = 0; next < nodes.size(); ++next) {
    const Node* node = nodes[next];
    if (!node->edges().empty()) groups.push_back(node->edges());
    node->GetChildNodes(&nodes);
  }
}
