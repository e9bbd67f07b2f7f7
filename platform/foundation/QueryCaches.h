#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "BoxForest.h"
#include "foundation/TbmTriangleSet.h"

namespace tbx::detail {

/// Keeps data that is derived from a mesh in step with it. Edits only note what they touched; the next query, from
/// whichever thread, catches up. Until the first query, and after so many edits that starting again is cheaper, noting
/// costs one test.
class ChangeLog {
 public:
  bool following() const { return m_following; }

  void Note(int item) noexcept {
    if (!m_following) return;
    m_current.store(false, std::memory_order_relaxed);
    m_following = m_changed.size() < m_limit;
    try {
      if (m_following) m_changed.push_back(item);
    } catch (const std::bad_alloc&) {
      m_following = false;
    }
  }

  /// Calls `rebuild()`, or `update(items)` with the noted items, ascending and each once, or nothing when the data is
  /// current. Up to `limit` further changes are then noted one by one.
  template <class Rebuild, class Update>
  void CatchUp(std::size_t limit, const Rebuild& rebuild, const Update& update) {
    if (m_current.load(std::memory_order_acquire)) return;
    const std::lock_guard lock(m_mutex);
    if (m_current.load(std::memory_order_relaxed)) return;

    // Should either call throw, the data is built anew next time.
    if (std::exchange(m_following, false)) {
      std::ranges::sort(m_changed);
      m_changed.erase(std::unique(m_changed.begin(), m_changed.end()), m_changed.end());
      update(m_changed);
    } else {
      rebuild();
    }
    m_changed.clear();
    m_limit = limit;
    m_following = true;
    m_current.store(true, std::memory_order_release);
  }

 private:
  std::mutex m_mutex;
  std::atomic<bool> m_current = false;
  bool m_following = false;
  std::size_t m_limit = 0;
  std::vector<int> m_changed;
};

/// The boxes of the vertices and of the triangles of a mesh, as the search trees ask for them.
struct VertexBoxes {
  const TbmTriangleSet& mesh;
  FloatBox operator()(int vertex) const { return {mesh.Point(vertex), mesh.Point(vertex)}; }
};
struct TriangleBoxes {
  const TbmTriangleSet& mesh;
  FloatBox operator()(int triangle) const {
    const std::array<int, 3> corners = mesh.Corners(triangle);
    const std::array<float, 3> a = mesh.Point(corners[0]);
    const std::array<float, 3> b = mesh.Point(corners[1]);
    const std::array<float, 3> c = mesh.Point(corners[2]);
    const auto least = [&](int axis) { return std::min(std::min(a[axis], b[axis]), c[axis]); };
    const auto most = [&](int axis) { return std::max(std::max(a[axis], b[axis]), c[axis]); };
    return {{least(0), least(1), least(2)}, {most(0), most(1), most(2)}};
  }
};

/// What the const queries of a mesh derive from it. Each getter returns its data as of now.
class QueryCaches {
 public:
  void NoteVertexAddedOrRemoved(int vertex) noexcept {
    NotePoint(vertex);
    m_rankChanges.Note(vertex);
  }
  void NoteTriangleAddedOrRemoved(int triangle) noexcept { m_triangleChanges.Note(triangle); }
  void NoteVertexMoved(const TbmTriangleSet& mesh, int vertex) noexcept {
    NotePoint(vertex);
    if (!m_triangleChanges.following()) return;
    for (const int triangle : mesh.TrianglesOfVertex(vertex)) m_triangleChanges.Note(triangle);
  }

  const FloatBox& Box(const TbmTriangleSet& mesh);
  const BoxForest& VertexForest(const TbmTriangleSet& mesh);
  const BoxForest& TriangleForest(const TbmTriangleSet& mesh);
  /// For each word of the live vertices, how many come before it.
  const std::vector<int>& VertexRanks(const TbmTriangleSet& mesh);

 private:
  /// The box is the root of a tree over runs of this many vertex indices.
  static constexpr int kBoxRunLength = 64;

  void NotePoint(int vertex) noexcept {
    m_boxChanges.Note(vertex / kBoxRunLength);
    m_vertexChanges.Note(vertex);
  }

  ChangeLog m_boxChanges;
  ChangeLog m_vertexChanges;
  ChangeLog m_triangleChanges;
  ChangeLog m_rankChanges;
  BoxHeap m_runBoxes;
  BoxForest m_vertices;
  BoxForest m_triangles;
  std::vector<int> m_ranks;
};

}  // namespace tbx::detail
