#include "QueryCaches.h"

#include <bit>

#include "system/LargeArray.h"

namespace tbx::detail {
namespace {

/// Beyond this share of changed elements, one new tree is cheaper than mending the old ones.
constexpr int kRebuildDivisor = 4;

template <class Elements, class BoxOf>
const BoxForest& st_CatchUp(BoxForest& forest, ChangeLog& changes, const LiveSet& live, const Elements& elements,
                            const BoxOf& boxOf) {
  const auto insert = [&](const auto& ids) {
    std::vector<int> living;
    sys::ReserveLarge(living, ids.size());
    for (const int id : ids) {
      if (live.Contains(id)) living.push_back(id);
    }
    forest.Insert(living, boxOf);
  };
  changes.CatchUp(
      live.count() / kRebuildDivisor,
      [&] {
        forest = {};
        insert(elements);
      },
      [&](const std::vector<int>& changed) {
        forest.Remove(changed, boxOf);
        insert(changed);
      });
  return forest;
}

}  // namespace

const FloatBox& QueryCaches::Box(const TbmTriangleSet& mesh) {
  const std::size_t runCount = mesh.VertexIndexLimit() / kBoxRunLength + 1;
  const auto boxOfRun = [&](std::size_t run) {
    FloatBox box;
    for (std::size_t vertex = run * kBoxRunLength; vertex < (run + 1) * kBoxRunLength; ++vertex) {
      if (mesh.IsValidVertex(vertex)) box.Add(mesh.Point(vertex));
    }
    return box;
  };
  const auto rebuild = [&] { m_runBoxes = BoxHeap(std::bit_ceil(runCount), boxOfRun); };
  m_boxChanges.CatchUp(runCount * kBoxRunLength, rebuild, [&](const std::vector<int>& runs) {
    if (runCount > m_runBoxes.leafCount()) return rebuild();
    for (const int run : runs) m_runBoxes.SetLeaf(run, boxOfRun(run));
  });
  return m_runBoxes[1];
}

const BoxForest& QueryCaches::VertexForest(const TbmTriangleSet& mesh) {
  return st_CatchUp(m_vertices, m_vertexChanges, mesh.m_live[kVertexKind], mesh.Vertices(), VertexBoxes{mesh});
}

const BoxForest& QueryCaches::TriangleForest(const TbmTriangleSet& mesh) {
  return st_CatchUp(m_triangles, m_triangleChanges, mesh.m_live[kTriangleKind], mesh.Triangles(), TriangleBoxes{mesh});
}

const std::vector<int>& QueryCaches::VertexRanks(const TbmTriangleSet& mesh) {
  const auto rebuild = [&] {
    m_ranks.clear();
    int rank = 0;
    for (const std::uint64_t word : mesh.m_live[kVertexKind].words()) {
      m_ranks.push_back(rank);
      rank += std::popcount(word);
    }
  };
  m_rankChanges.CatchUp(0, rebuild, [&](const std::vector<int>&) { rebuild(); });
  return m_ranks;
}

}  // namespace tbx::detail
