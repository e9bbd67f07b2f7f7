// The store of the Morse complex, and the edits of its paths.

#include <algorithm>

#include "mh_polygon/partition/Morse.h"

using namespace mhns::morse;

MhwPartition::MCNode::~MCNode() = default;

void MhwPartition::MCNode::ReplacePath(MCPath* oldPath, MCPath* newPath) {
  std::ranges::replace(m_paths, oldPath, newPath);
}

MhwPartition::MCPath::~MCPath() = default;

void MhwPartition::MCPath::Empty() {
  m_first = m_last = nullptr;
  m_edges = std::vector<int>();
}

MhwPartition::MorseComplex::MorseComplex(MhwMultiTriangle& mesh) : m_mesh(&mesh), m_recordOfVertex(mesh) {}

MhwPartition::MorseComplex::~MorseComplex() {
  for (const Node* node : m_nodes) delete node;
  for (const Path* path : m_paths) delete path;
}

template <class Item, class Base, class Argument>
Item* Complex::Create(std::list<Base*>& owner, Argument argument) {
  // The entry comes first and joins the list last, so that a failed allocation leaves nothing behind.
  std::list<Base*> entry(1);
  Item* item = new Item(argument);
  entry.front() = item;
  owner.splice(owner.end(), entry);
  return item;
}

Path* Complex::CreatePath(bool ascend) { return Create<Path>(m_paths, ascend); }
Joint* Complex::CreateNodeJoint(int vertex) { return Create<Joint>(m_nodes, vertex); }
Minimum* Complex::CreateNodeMin(int vertex) { return Create<Minimum>(m_nodes, vertex); }
Maximum* Complex::CreateNodeMax(int vertex) { return Create<Maximum>(m_nodes, vertex); }
Saddle* Complex::CreateNodeSaddle(int vertex) { return Create<Saddle>(m_nodes, vertex); }

VertexInfo* Complex::AttachVertexInfo(int vertex) {
  const bool isNew = m_recordOfVertex.IsAttached() && m_mesh->vertex(vertex) && !m_recordOfVertex.Has(vertex);
  if (!kLog.Assert(isNew)) return nullptr;
  VertexInfo& record = m_records.emplace_back();
  return m_recordOfVertex.Set(vertex, static_cast<int>(m_records.size() - 1)) ? &record : nullptr;
}

VertexInfo* Complex::GetVertexInfo(int vertex) {
  const std::optional<int> position = m_recordOfVertex.Find(vertex);
  return kLog.Assert(position.has_value()) ? &m_records[*position] : nullptr;
}

template <class Predicate>
void Complex::DeleteNodesIf(Predicate isDoomed) {
  m_nodes.remove_if([&](Node* node) {
    if (!isDoomed(node)) return false;
    if (const auto position = m_recordOfVertex.Find(node->GetVertexIndex())) m_records[*position].nodes.remove(node);
    delete node;
    return true;
  });
}

bool Complex::DeleteAllNodeJoint() {
  bool allWereBare = true;
  DeleteNodesIf([&](const Node* node) {
    if (!Is<Joint>(node)) return false;
    if (!kLog.Assert(node->GetPathList().empty())) allWereBare = false;
    return true;
  });
  return allWereBare;
}

bool Complex::DeleteAllInvalidNode() {
  DeleteNodesIf([](const Node* node) { return node->GetPathList().empty(); });
  return true;
}

bool Complex::DeleteAllInvalidPath() {
  m_paths.remove_if([](const Path* path) {
    if (!path->IsEmptied()) return false;
    delete path;
    return true;
  });
  return true;
}

bool Complex::SplitPath(int vertex, Path* path, Joint*& joint, Path*& newPath) {
  if (!kLog.Assert(path != nullptr)) return false;
  joint = CreateNodeJoint(vertex);
  if (!kLog.Assert(path->GetFirstNode() && path->GetLastNode())) return false;

  std::vector<int>& edges = path->m_edges;
  MhwVertexP at = VertexOf(*this, *path->GetFirstNode());
  auto cut = edges.begin();
  while (cut != edges.end() && at.index() != vertex) at = m_mesh->edge(*cut++).GetAnotherVertex(at);
  if (!kLog.Assert(cut != edges.begin() && cut != edges.end())) return false;

  newPath = CreatePath(path->IsAscend());
  newPath->SetEdgeArray({cut, edges.end()});
  edges.erase(cut, edges.end());
  newPath->SetLastNode(path->GetLastNode());
  path->GetLastNode()->ReplacePath(path, newPath);
  EndAt(path, joint);
  StartAt(newPath, joint);

  for (std::size_t k = 0; k + 1 < newPath->m_edges.size(); ++k) {
    at = m_mesh->edge(newPath->m_edges[k]).GetAnotherVertex(at);
    VertexInfo* record = GetVertexInfo(at.index());
    if (!record) return false;
    record->path = newPath;
  }
  return true;
}

bool Complex::ConnectPath(Path* first, Path* second) {
  if (!kLog.Assert(first && second && first != second && first->IsAscend() == second->IsAscend())) return false;
  Node* junction = first->GetLastNode();
  Node* end = second->GetLastNode();
  if (!kLog.Assert(junction && junction == second->GetFirstNode() && end)) return false;

  first->AddEdges(second->GetEdgeArray());
  first->SetLastNode(end);
  junction->RemovePath(first);
  junction->RemovePath(second);
  end->ReplacePath(second, first);
  second->Empty();
  return true;
}

bool Complex::DuplicatePath(Path* source, bool reverse, Path*& copy) {
  if (!kLog.Assert(source && source->GetFirstNode() && source->GetLastNode() && !IsLink(source))) return false;
  Path* duplicate = CreatePath(source->IsAscend() != reverse);
  duplicate->SetEdgeArray(source->GetEdgeArray());
  StartAt(duplicate, source->GetFirstNode());
  EndAt(duplicate, source->GetLastNode());
  if (reverse) {
    std::ranges::reverse(duplicate->m_edges);
    std::swap(duplicate->m_first, duplicate->m_last);
  }
  copy = duplicate;
  return true;
}
