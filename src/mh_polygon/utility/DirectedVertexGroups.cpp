#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "kernel/Tolerance.h"
#include "mh_polygon/MhDirectedVertexGroups.h"
#include "mh_polygon/utility/LocalQueries.h"
#include "mh_util/MhProgress.h"
#include "vector/hx.h"

namespace mhns {
namespace {

constexpr LogSource kLog = kUtilityLog;
constexpr double kDegreesPerLength = 3.0;
constexpr double kShortestDirection = 1e-4;
/// The samples of a curved band of a fine mesh take seconds; a poll costs next to nothing beside this many of them.
constexpr std::size_t kSamplesBetweenPolls = 4096;

std::vector<MhwVertexP> st_SortedNeighbours(const MhwVertexP& vertex) {
  std::vector<MhwVertexP> neighbours = vertex.neighbours().ToVector();
  std::ranges::sort(neighbours);
  return neighbours;
}

void st_AlignWith(const Vec3& reference, MhDirectedVertex& sample) {
  const auto closest = std::ranges::min_element(sample.m_directions, {}, [&](const Vec3& direction) {
    return hxVecAng(kShortestDirection, reference, direction);
  });
  sample.Rotate(static_cast<int>(closest - sample.m_directions.begin()));
}

/// Aligns a group ring by ring, each sample with the lowest neighbour in the ring before it.
void st_AlignGroup(tbx::TbmTriangleSet* mesh, const std::vector<MhDirectedVertex>& group,
                   const std::unordered_map<int, MhDirectedVertex*>& sampleOf) {
  std::unordered_set<int> waiting;
  for (size_t i = 1; i < group.size(); ++i) waiting.insert(group[i].m_vertex.index());
  for (std::set<int> ring{group.front().m_vertex.index()}; !ring.empty();) {
    for (const int vertex : std::exchange(ring, {})) {
      for (const MhwVertexP neighbour : MhwVertexP(mesh, vertex).neighbours()) {
        if (waiting.erase(neighbour.index()) == 0) continue;
        st_AlignWith(sampleOf.at(vertex)->m_directions[0], *sampleOf.at(neighbour.index()));
        ring.insert(neighbour.index());
      }
    }
  }
}

}  // namespace

long g_GroupingDirectedVertices(const std::vector<MhDirectedVertex>& samples, bool compareCrosses, double length,
                                std::map<MhwVertexP, MhDirectedVertex>& sampleAt,
                                std::vector<std::vector<MhDirectedVertex>>& groups, const Progress* progress) {
  MhDirectedVertexUnionFind sets;
  std::unordered_set<int> toCome;
  for (const MhDirectedVertex& sample : samples) {
    if (!sample.m_vertex) continue;
    sets.MakeSet(sample);
    toCome.insert(sample.m_vertex.index());
  }

  for (std::size_t k = 0; k < samples.size(); ++k) {
    if (progress && k % kSamplesBetweenPolls == 0 && !progress->Continue()) return -1;
    const MhDirectedVertex& sample = samples[k];
    toCome.erase(sample.m_vertex.index());
    for (const MhwVertexP& vertex : st_SortedNeighbours(sample.m_vertex)) {
      const MhDirectedVertex& neighbour = sampleAt[vertex];
      if (!toCome.contains(neighbour.m_vertex.index())) continue;
      bool isClose = true;
      if (compareCrosses &&
          sample.HaveCloseCross(kKernelTolerances.data(), length, kDegreesPerLength, neighbour, &isClose) != 0) {
        return kLog.Error("DirectedVertex::HaveCloseCross");
      }
      if (isClose) sets.Unite(sample, neighbour);
    }
  }
  sets.GetGroups(groups);
  return 0;
}

long g_CleanDirectedVertexCrossDir(tbx::TbmTriangleSet* mesh, std::vector<MhDirectedVertex>& samples,
                                   std::map<MhwVertexP, MhDirectedVertex>& sampleAt) {
  std::unordered_map<int, MhDirectedVertex*> sampleOf;
  for (MhDirectedVertex& sample : samples) sampleOf[sample.m_vertex.index()] = &sample;
  std::vector<std::vector<MhDirectedVertex>> groups;
  g_GroupingDirectedVertices(samples, false, 0.0, sampleAt, groups);
  for (const std::vector<MhDirectedVertex>& group : groups) st_AlignGroup(mesh, group, sampleOf);
  return 0;
}

}  // namespace mhns
