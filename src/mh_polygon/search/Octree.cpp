// The octree and its nodes as objects: making, copying and freeing them.
#include <type_traits>

#include "mh_polygon/search/OctreeGeometry.h"

using namespace mhns::octree;

MhOctree::MhOctree(const MhwMultiTriangle& mesh, double leafHalfWidth, double offsetDistance, double neighbourTolerance)
    : m_mesh(mesh), m_leafHalfWidth(leafHalfWidth), m_offsetDistance(offsetDistance), m_tolerance(neighbourTolerance) {}

MhOctree::MhOctree(const MhOctree& other)
    : MhOctree(other.m_mesh, other.m_leafHalfWidth, other.m_offsetDistance, other.m_tolerance) {
  m_depth = other.m_depth;
  m_pinEdges = other.m_pinEdges;
}

MhOctree::~MhOctree() {
  if (m_root) m_root->RemoveDescendants();
}

void MhOctree::GetCodInfo(double* center, double* halfWidth, double (*box)[3]) const {
  if (m_root) m_root->GetVoxelCodInfo(center, halfWidth, box);
}

// ---- NodeBase ----

MhOctree::NodeBase& MhOctree::NodeBase::operator=(const NodeBase& other) {
  m_children = other.m_children;
  m_hasSimpleChildren = other.m_hasSimpleChildren;
  m_type = other.m_type;
  return *this;
}

template <class Make>
void MhOctree::NodeBase::SetChildren(const Make& make) {
  using Child = decltype(make(0));
  m_children = new Child[kChildCount]{make(0), make(1), make(2), make(3), make(4), make(5), make(6), make(7)};
  m_hasSimpleChildren = std::is_same_v<Child, NodeSimple>;
}

void MhOctree::NodeBase::RemoveDescendants() {
  if (IsLeaf()) return;
  for (int i = 0; i < kChildCount; ++i) child(i).RemoveDescendants();
  if (m_hasSimpleChildren) {
    delete[] static_cast<NodeSimple*>(m_children);
  } else {
    delete[] static_cast<Node*>(m_children);
  }
  m_children = nullptr;
}

void MhOctree::NodeBase::SimplifyChildNodes() {
  if (IsLeaf() || m_hasSimpleChildren) return;
  const Node* children = static_cast<Node*>(m_children);
  SetChildren([&](int i) { return NodeSimple(children + i); });
  delete[] children;
}

Vec3 MhOctree::NodeBase::ChildCentre(int index) const {
  const double step = m_halfWidth / 2;
  return m_centre + Vec3{index & 1 ? step : -step, index & 2 ? step : -step, index & 4 ? step : -step};
}

void MhOctree::NodeBase::GetVoxelCodInfo(double* center, double* halfWidth, double (*corners)[3]) const {
  if (center) m_centre.CopyTo(center);
  if (halfWidth) *halfWidth = m_halfWidth;
  if (!corners) return;
  box().min.CopyTo(corners[0]);
  box().max.CopyTo(corners[1]);
}

void MhOctree::NodeBase::GetVoxelCodInfo(bool x, bool y, bool z, double* corner) const {
  if (!kLog.Assert(corner != nullptr)) return;
  const auto [low, high] = box();
  Vec3{x ? high.x : low.x, y ? high.y : low.y, z ? high.z : low.z}.CopyTo(corner);
}

void MhOctree::NodeBase::GetChildNodes(std::vector<NodeBase*>* children) const {
  if (!kLog.Assert(children != nullptr) || IsLeaf()) return;
  for (int i = 0; i < kChildCount; ++i) children->push_back(&child(i));
}

// ---- Node ----

MhOctree::Node::Node(const Node& other)
    : NodeBase(other),
      m_container(other.m_container),
      m_triangles(other.m_triangles),
      m_cutLoops(other.m_cutLoops ? std::make_unique<CutLoopInfo>(*other.m_cutLoops) : nullptr) {}

MhOctree::CutLoopInfo* MhOctree::Node::CreateCutLoopInfo() {
  if (!m_cutLoops) m_cutLoops = std::make_unique<CutLoopInfo>();
  return m_cutLoops.get();
}

MhOctree::NodeSimple* MhOctree::Node::CreateSimpleCopy() const { return new NodeSimple(this); }

void MhOctree::Node::CreateChildNodes(long depth) {
  if (depth < 1) return;
  if (IsLeaf()) SetChildren([&](int i) { return Node(m_container, ChildCentre(i).data(), m_halfWidth / 2); });
  for (int i = 0; depth > 1 && i < kChildCount; ++i) child(i).CreateChildNodes(depth - 1);
}

void MhOctree::Node::DeleteChildNodes(const std::set<int>* excluded) {
  std::set<int> gathered;
  ForEachNode(*this, [&](const NodeBase& below) {
    if (const Node* node = below.AsNode()) gathered.insert(node->m_triangles.begin(), node->m_triangles.end());
  });
  RemoveDescendants();
  for (const int triangle : gathered) {
    if (!excluded || !excluded->contains(triangle)) m_triangles.push_back(triangle);
  }
}

// ---- NodeSimple ----

MhOctree::NodeSimple::NodeSimple(const Node* node)
    : NodeBase(RoundedToFloat(node->centre()), static_cast<float>(node->halfWidth()), true) {
  NodeBase::operator=(*node);
}

void MhOctree::NodeSimple::CreateChildNodes(long depth) {
  if (depth < 1) return;
  if (IsLeaf()) {
    SetChildren([&](int i) {
      float centre[3];
      ChildCentre(i).CopyTo(centre);
      return NodeSimple(centre, static_cast<float>(m_halfWidth / 2));
    });
  }
  for (int i = 0; depth > 1 && i < kChildCount; ++i) child(i).CreateChildNodes(depth - 1);
}
