#pragma once

#include <cstdint>
#include <ranges>
#include <vector>

#include "mh_export.h"

class MhEdge;
class MhTriangle;
class MhVertex;

/// One side of one triangle.
class MH_API MhHalfEdge {
 public:
  MhHalfEdge(const MhHalfEdge&) = delete;
  MhHalfEdge& operator=(const MhHalfEdge&) = delete;

  MhTriangle* GetTriangle() const { return m_triangle; }
  MhEdge* GetEdge() const { return m_edge; }
  /// True when the side runs the way its edge does.
  bool GetOrientation() const { return m_orientation; }
  MhVertex* GetStartVertex() const;
  MhVertex* GetEndVertex() const;

 private:
  friend class MhMultiTriangle;

  MhHalfEdge() = default;
  ~MhHalfEdge() = default;

  MhTriangle* m_triangle = nullptr;
  MhEdge* m_edge = nullptr;
  bool m_orientation = true;
};

/// An edge of a MhMultiTriangle, which creates and owns it. It may carry any number of triangles, even none.
class MH_API MhEdge {
 public:
  MhEdge(const MhEdge&) = delete;
  MhEdge& operator=(const MhEdge&) = delete;

  std::uint64_t GetId() const { return m_id; }

  MhVertex* GetStartVertex() const { return m_start; }
  MhVertex* GetEndVertex() const { return m_end; }
  bool HasEnd(const MhVertex* vertex) const { return m_start == vertex || m_end == vertex; }
  MhVertex* OtherEnd(const MhVertex* vertex) const { return m_start == vertex ? m_end : m_start; }

  /// The triangle sides along this edge, oldest first.
  const std::vector<MhHalfEdge*>& halfEdges() const { return m_halfEdges; }
  auto triangles() const { return m_halfEdges | std::views::transform(&MhHalfEdge::GetTriangle); }
  unsigned long GetNumberOfHalfEdge() const { return m_halfEdges.size(); }
  /// Null when `i` is out of range.
  MhHalfEdge* GetHalfEdge(unsigned long i) const { return i < m_halfEdges.size() ? m_halfEdges[i] : nullptr; }

  bool IsIsolated() const { return m_halfEdges.empty(); }
  bool IsFree() const { return m_halfEdges.size() == 1; }
  bool IsTwoSided() const { return m_halfEdges.size() == 2; }

  /// @throws MhException when an end is missing.
  double CalcLength() const;

 private:
  friend class MhMultiTriangle;

  explicit MhEdge(std::uint64_t id) : m_id(id) {}
  ~MhEdge() = default;

  std::uint64_t m_id;
  MhVertex* m_start = nullptr;
  MhVertex* m_end = nullptr;
  std::vector<MhHalfEdge*> m_halfEdges;
};

inline MhVertex* MhHalfEdge::GetStartVertex() const {
  return m_orientation ? m_edge->GetStartVertex() : m_edge->GetEndVertex();
}

inline MhVertex* MhHalfEdge::GetEndVertex() const {
  return m_orientation ? m_edge->GetEndVertex() : m_edge->GetStartVertex();
}
