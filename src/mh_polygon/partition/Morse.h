#pragma once

// Short names for the sources that work on the Morse complex.

#include "mh_polygon/MhwMorseComplex.h"
#include "mh_polygon/partition/Indicator.h"

namespace mhns::morse {

inline constexpr LogSource kLog = kPartitionLog;

using Complex = MhwPartition::MorseComplex;
using Node = MhwPartition::MCNode;
using Joint = MhwPartition::MCNodeJoint;
using Minimum = MhwPartition::MCNodeMin;
using Maximum = MhwPartition::MCNodeMax;
using Saddle = MhwPartition::MCNodeSaddle;
using Path = MhwPartition::MCPath;
using VertexInfo = MhwPartition::MCVertexInfo;
using Wedge = MhwPartition::Wedge;

/// Two up and two down, in turn.
inline constexpr std::size_t kPathsOfSimpleSaddle = 4;

template <class Kind>
bool Is(const Node* node) {
  return dynamic_cast<const Kind*>(node) != nullptr;
}

inline MhwVertexP VertexOf(const Complex& complex, const Node& node) {
  return complex.GetMultiTriangle()->vertex(node.GetVertexIndex());
}

inline bool IsLink(const Path* path) { return path->GetEdgeArray().empty(); }

inline bool LeavesBy(const Path* path, const Node* node, int edge) {
  return path->GetFirstNode() == node && !IsLink(path) && path->GetEdgeArray().front() == edge;
}

inline bool ArrivesBy(const Path* path, const Node* node, int edge) {
  return path->GetLastNode() == node && !IsLink(path) && path->GetEdgeArray().back() == edge;
}

inline void StartAt(Path* path, Node* node) {
  path->SetFirstNode(node);
  node->AddPath(path);
}

inline void EndAt(Path* path, Node* node) {
  path->SetLastNode(node);
  node->AddPath(path);
}

}  // namespace mhns::morse
