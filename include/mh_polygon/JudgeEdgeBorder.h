#pragma once

#include <set>

#include "mh_export.h"

namespace mhns {

/// Tells an algorithm which edges of a mesh are borders or sharp, and which vertices lie on them. The base class knows
/// of none, so that every edge counts as smooth.
class MH_API JudgeEdgeBorder {
 public:
  JudgeEdgeBorder() = default;
  JudgeEdgeBorder(const JudgeEdgeBorder&) = default;
  JudgeEdgeBorder& operator=(const JudgeEdgeBorder&) = default;
  virtual ~JudgeEdgeBorder() = default;

  /// Whether there is any border information.
  virtual bool IsEnabled() const { return false; }
  virtual bool IsEdgeBorder(long long /*edgeIndex*/) const { return false; }
  virtual bool IsVertexOnBorderEdge(long long /*vertexIndex*/) const { return false; }
  /// Whether a chain of border edges ends at the vertex.
  virtual bool IsVertexOnBorderEdgeTerminal(long long /*vertexIndex*/) const { return false; }

  /// These add to the set. @return false when there is no border information.
  virtual bool CollectVertexOnBorderEdge(std::set<long long>& /*vertexIndices*/) const { return false; }
  virtual bool CollectBorderEdge(std::set<long long>& /*edgeIndices*/) const { return false; }
};

}  // namespace mhns
