#pragma once

#include <cstddef>
#include <vector>

#include "reverse/ZarEdgeDir.h"

/// A chain of directed kernel edges: the form in which loops and boundaries are passed around. Vertex i is the start of
/// edge i, and vertex n the end of the last edge. Nothing forces the edges to connect, and one may occur twice, as a
/// seam does. Members that return `long` give 0 on success.
class MH_API ZarEdgeSequence {
 public:
  ZarEdgeSequence() = default;
  ZarEdgeSequence(const std::vector<ZarEdgeDir>& edges) : m_edges(edges) {}
  ZarEdgeSequence(const ZarEdgeSequence&) = default;
  ZarEdgeSequence(ZarEdgeSequence&&) noexcept = default;
  ZarEdgeSequence& operator=(const ZarEdgeSequence&) = default;
  ZarEdgeSequence& operator=(ZarEdgeSequence&&) noexcept = default;
  virtual ~ZarEdgeSequence();

  // ---- As a range; nothing is checked ----

  const std::vector<ZarEdgeDir>& edges() const { return m_edges; }
  auto begin() const { return m_edges.begin(); }
  auto end() const { return m_edges.end(); }
  std::size_t size() const { return m_edges.size(); }
  const ZarEdgeDir& operator[](std::size_t index) const { return m_edges[index]; }

  // ---- Access ----

  bool IsEmpty() const { return m_edges.empty(); }
  long CountEdge() const { return static_cast<long>(m_edges.size()); }
  /// @throws std::out_of_range
  ZarEdgeDir GetDirectedEdge(long index) const;
  /// Null for an empty sequence.
  _YX_VERTEX* GetStartVertex() const;
  _YX_VERTEX* GetEndVertex() const;
  /// The edges in order, null for a deleted one.
  std::vector<_YX_EDGE*> EdgeHandles() const;
  /// The same as an array for `tbx::TbzFreeMemory`. @param edges may be null.
  void GetEdges(long* count, _YX_EDGE*** edges) const;
  /// The lowest number of the vertex, or -1.
  long GetVertexId(const _YX_VERTEX* vertex) const;

  // ---- Connectivity ----

  /// Whether each edge starts where the one before it ends.
  bool Validate() const;
  /// The same all the way round. True for an empty sequence.
  bool IsValidLoop() const;
  /// Whether the sequence is a single edge whose curve is a point.
  bool IsDegen() const;
  /// Whether it ends where it starts and is not degenerate, whatever lies between.
  bool IsClosed() const;

  // ---- Geometry ----

  /// The nearest point of the curves, on the first of equally near edges. Each output may be null.
  /// @param snapDistance the point moves to the nearer end of its curve when that is closer than this.
  /// @param snapByDistance take the distance of the query in the place of `snapDistance`.
  /// @param terminal 0 or 1 when snapped to the start or end of the curve, whatever its direction here; else -1.
  /// @return 1 for an empty sequence; 1 to 6 when the kernel fails.
  long CalcNearestPoint(const double* query, double snapDistance, bool snapByDistance, long* index, double* parameter,
                        double* nearest, double* distance, long* terminal) const;
  /// The derivative, in the direction of travel and not scaled, at the start (`terminal` 0) or the end (1).
  /// @return 1 for another terminal, an empty sequence or a deleted edge; 2 when the evaluation fails.
  long GetTerminalTangentDir(const double* tolerances, long terminal, double* tangent) const;

  // ---- Editing. Only BreakEdge changes the model. ----

  void AddEdge(ZarEdgeDir edge) { m_edges.push_back(edge); }
  void PushBack(ZarEdgeSequence tail) { m_edges.insert(m_edges.end(), tail.begin(), tail.end()); }
  /// Does nothing for an index out of range.
  void ReplaceAt(long index, ZarEdgeSequence replacement);
  /// Splits an edge in the model, and replaces each of its occurrences by the two pieces. Where a piece would be
  /// shorter than the tolerance, nothing is split and `vertex` is the end that is nearer in parameter.
  /// @param tolerance negative for the model's own. @param vertex, isSplit may be null.
  /// @return 1 for an index out of range; 1, 2, 3, 10 or 11 when the kernel fails.
  long BreakEdge(long index, double parameter, double tolerance, _YX_VERTEX** vertex, bool* isSplit);
  /// Makes the first edge that starts at the vertex edge 0. @return false when there is none.
  bool Rotate(const _YX_VERTEX* vertex);
  void Reverse();
  /// Replaces `head` by the edges before the index and `tail` by the rest; either may be null.
  /// @return whether both have edges.
  bool Separate(long index, ZarEdgeSequence* head, ZarEdgeSequence* tail) const;
  /// The edges from `from` up to, but without, `to`. A bound out of range is reported and clamped.
  ZarEdgeSequence Trim(long from, long to) const;

  // ---- Model files for inspection. Without an edge nothing is written. ----

  void WriteWnf(const char* path) const;
  /// @return false without an edge, and after an exception.
  static bool WriteSequencesToWnf(const char* path, const std::vector<ZarEdgeSequence>& sequences);

 private:
  /// The first edge that starts at the vertex.
  std::vector<ZarEdgeDir>::const_iterator Find(const _YX_VERTEX* vertex) const;

  std::vector<ZarEdgeDir> m_edges;
};

/// A sequence recorded in the model itself, so that it can be found again after the kernel has split or replaced its
/// edges. Each directed edge gets a marker, a temporary group that carries its direction; whatever edges carry a
/// marker later are taken in that direction and chained through their shared vertices. The markers are deleted with
/// the object.
class MH_API TempZarEdgeSequence {
 public:
  /// @throws MhException when a marker cannot be made; none is then left in the model.
  explicit TempZarEdgeSequence(const ZarEdgeSequence& sequence);
  TempZarEdgeSequence(const TempZarEdgeSequence&) = delete;
  TempZarEdgeSequence& operator=(const TempZarEdgeSequence&) = delete;
  virtual ~TempZarEdgeSequence();

  /// Replaces `loops` by the chains of the marked edges: the recorded sequence, marker by marker, where its pieces
  /// still follow each other; else every chain that the marked edges form, each starting at an edge without a
  /// predecessor, or for a closed one after the marked edge made first.
  /// @return 0, also for no chain; 99 after a failure.
  long Get(std::vector<ZarEdgeSequence>* loops) const;

 private:
  std::vector<_YX_ATTR*> m_markers;
};
