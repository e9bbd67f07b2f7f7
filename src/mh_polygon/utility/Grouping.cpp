#include <algorithm>
#include <iterator>

#include "mh_polygon/MhElementSets.h"
#include "mh_polygon/MhwUtil.h"
#include "mh_polygon/utility/LocalQueries.h"
#include "mh_util/MhUnionFind.h"

namespace mhns {
namespace {

constexpr LogSource kLog = kUtilityLog;

using Groups = std::vector<std::vector<int>>;

/// Numbers a set of indices densely and in their order, so that arrays can stand in for maps.
class DenseNumbering {
 public:
  static constexpr int kAbsent = -1;

  explicit DenseNumbering(std::vector<int> indices) : m_indices(std::move(indices)) {
    if (!std::ranges::is_sorted(m_indices)) std::ranges::sort(m_indices);
    m_indices.erase(std::unique(m_indices.begin(), m_indices.end()), m_indices.end());
  }

  size_t size() const { return m_indices.size(); }
  int IndexAt(int number) const { return m_indices[number]; }
  int NumberOf(int index) const {
    if (static_cast<size_t>(index) < size() && m_indices[index] == index) return index;
    const auto found = std::ranges::lower_bound(m_indices, index);
    return found != m_indices.end() && *found == index ? static_cast<int>(found - m_indices.begin()) : kAbsent;
  }

 private:
  std::vector<int> m_indices;
};

/// The sets of elements numbered in the order of their indices, ordered by root, each in ascending order.
template <class IndexAt>
Groups st_Groups(MhArrayUnionFind& sets, IndexAt indexAt) {
  Groups groups;
  sets.GetGroups(groups);
  for (std::vector<int>& group : groups) {
    for (int& member : group) member = indexAt(member);
  }
  return groups;
}

/// Joins each element, in list order, to those of its neighbours that are listed and still to come. The order of the
/// unions decides that of the groups. `forEachNeighbour(element, visit)` calls `visit` with each neighbour.
template <class ForEachNeighbour>
Groups st_Group(const std::vector<int>& elements, ForEachNeighbour forEachNeighbour) {
  const DenseNumbering numbering(elements);
  MhArrayUnionFind sets(numbering.size());
  std::vector<bool> isDone(numbering.size());
  for (const int element : elements) {
    const int number = numbering.NumberOf(element);
    isDone[number] = true;
    forEachNeighbour(element, [&](int neighbour) {
      const int other = numbering.NumberOf(neighbour);
      if (other != DenseNumbering::kAbsent && !isDone[other]) sets.Unite(number, other);
    });
  }

  return st_Groups(sets, [&](int number) { return numbering.IndexAt(number); });
}

Groups st_GroupAcrossEdges(tbx::TbmTriangleSet* mesh, const std::vector<int>& triangles,
                           const std::set<int>& cutEdges = {}) {
  return st_Group(triangles, [&](int triangle, auto visit) {
    for (const MhwEdgeP& edge : MhwTriangleP(mesh, triangle).edges()) {
      if (cutEdges.contains(edge.index())) continue;
      for (const MhwTriangleP neighbour : edge.triangles()) visit(neighbour.index());
    }
  });
}

template <class Handle>
std::vector<int> st_Alive(tbx::TbmTriangleSet* mesh, std::vector<int> indices) {
  std::erase_if(indices, [&](int index) { return Handle(mesh, index).IsNull(); });
  return indices;
}

std::vector<int> st_AllTriangles(const tbx::TbmTriangleSet* mesh) {
  return mesh ? std::vector<int>(mesh->GetBeginTriangle(), mesh->GetEndTriangle()) : std::vector<int>();
}

}  // namespace

long g_GroupingTriangles(tbx::TbmTriangleSet* mesh, const std::vector<int>& triangles, Groups& groups) {
  groups = st_GroupAcrossEdges(mesh, st_Alive<MhwTriangleP>(mesh, triangles));
  return 0;
}

void g_GroupingPolygon(tbx::TbmTriangleSet* mesh, const std::vector<int>& triangles, Groups& groups) {
  groups = st_GroupAcrossEdges(mesh, triangles);
}

long g_GroupingTriangles2(tbx::TbmTriangleSet* mesh, const std::set<int>& cutEdges, Groups& groups) {
  return kLog.Guarded("g_GroupingTriangles2", kUnexpectedException, [&] {
    groups = st_GroupAcrossEdges(mesh, st_AllTriangles(mesh), cutEdges);
    return 0L;
  });
}

long g_GroupingTrianglesRefferingCutTri(tbx::TbmTriangleSet* mesh, const std::vector<int>& triangles,
                                        const std::set<int>& cutTriangles, Groups& groups,
                                        const std::vector<std::vector<long long>>* rings) {
  // Unlisted neighbours join too: the elements are the listed triangles and those of their neighbours that are not cut,
  // numbered in the order of their indices once all are known, and then joined in list order. Marks over the mesh's
  // indices stand in for the sets.
  constexpr int kUnmarked = -1, kMarked = 0;
  const std::vector<int> listed = st_Alive<MhwTriangleP>(mesh, triangles);
  std::vector<int> numbers(static_cast<std::size_t>(mesh->TriangleIndexLimit()), kUnmarked);
  std::vector<bool> isCut(numbers.size());
  for (const int triangle : cutTriangles) {
    if (triangle >= 0 && static_cast<std::size_t>(triangle) < isCut.size()) isCut[triangle] = true;
  }
  std::vector<int> uncut;
  std::vector<std::size_t> uncutStarts = {0};
  std::vector<tbx::TbmIndex> asked;
  for (const int triangle : listed) {
    numbers[triangle] = kMarked;
    const bool isGiven = rings && static_cast<std::size_t>(triangle) < rings->size();
    if (isGiven || kLog.Assert(mesh->GetNeighborTriangleN(triangle, asked, 1))) {
      for (const tbx::TbmIndex index : isGiven ? (*rings)[triangle] : asked) {
        if (isCut[index]) continue;
        uncut.push_back(static_cast<int>(index));
        numbers[index] = kMarked;
      }
    }
    uncutStarts.push_back(uncut.size());
  }
  std::vector<int> indices;
  for (std::size_t index = 0; index < numbers.size(); ++index) {
    if (numbers[index] == kUnmarked) continue;
    numbers[index] = static_cast<int>(indices.size());
    indices.push_back(static_cast<int>(index));
  }

  MhArrayUnionFind sets(indices.size());
  std::vector<bool> isDone(indices.size());
  for (std::size_t k = 0; k < listed.size(); ++k) {
    const int number = numbers[listed[k]];
    isDone[number] = true;
    for (std::size_t at = uncutStarts[k]; at < uncutStarts[k + 1]; ++at) {
      const int other = numbers[uncut[at]];
      if (!isDone[other]) sets.Unite(number, other);
    }
  }
  groups = st_Groups(sets, [&](int number) { return indices[number]; });
  return 0;
}

long g_GroupingVertices(tbx::TbmTriangleSet* mesh, const std::vector<int>& vertices, Groups& groups) {
  groups = st_Group(st_Alive<MhwVertexP>(mesh, vertices), [&](int vertex, auto visit) {
    for (const int neighbour : mesh->NeighborsOfVertex(vertex)) visit(neighbour);
  });
  return 0;
}

long g_GroupingVertices(tbx::TbmTriangleSet* mesh, const std::set<int>& removedEdges,
                        const std::set<int>& removedVertices, Groups& groups) {
  groups.clear();
  if (!mesh) return 0;
  std::vector<bool> isKept(mesh->VertexIndexLimit());
  for (const int vertex : mesh->Vertices()) isKept[vertex] = !removedVertices.contains(vertex);
  MhArrayUnionFind sets(isKept.size());
  for (const int edge : mesh->Edges()) {
    const auto [first, second] = mesh->Ends(edge);
    if (isKept[first] && isKept[second] && !removedEdges.contains(edge)) sets.Unite(first, second);
  }
  sets.GetGroups(groups);
  std::erase_if(groups, [&](const std::vector<int>& group) { return !isKept[group.front()]; });
  return 0;
}

bool g_IsConnectedPolygon(tbx::TbmTriangleSet* mesh) {
  return st_GroupAcrossEdges(mesh, st_AllTriangles(mesh)).size() == 1;
}

}  // namespace mhns
