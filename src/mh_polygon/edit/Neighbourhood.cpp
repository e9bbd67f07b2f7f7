#include <algorithm>
#include <unordered_map>

#include "foundation/TbmWpMultiTriangleCreator.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/MhReport.h"

namespace {

constexpr mhns::LogSource kLog("mh_polygon/MhwMultiTriangle");

/// Replaces `found` by the answer of `search(indices)`, a spatial query of the container.
template <class Handle, class Search>
bool st_SearchAsHandles(tbx::TbmTriangleSet* container, std::vector<Handle>& found, Search search) {
  found.clear();
  std::vector<size_t> indices;
  if (!kLog.Assert(container && search(indices))) return false;
  found.reserve(indices.size());
  for (const size_t index : indices) found.emplace_back(container, index);
  return true;
}

}  // namespace

bool MhwMultiTriangle::GetAdjacentTriangle(const MhwTriangleP& triangle, std::vector<MhwTriangleP>& adjacent) const {
  // The triangle may be an entry of the output.
  const MhwTriangleP centre = triangle;
  adjacent.clear();
  std::vector<tbx::TbmIndex> indices;
  if (!kLog.Assert(container() && centre) || !container()->GetNeighborTriangle(centre.index(), indices)) return false;
  for (const tbx::TbmIndex index : indices) adjacent.emplace_back(container(), index);
  return true;
}

bool MhwMultiTriangle::GetNeighborVertex(const float* point, float radius, std::vector<MhwVertexP>& vertices) const {
  return st_SearchAsHandles(container(), vertices,
                            [&](auto& indices) { return container()->GetNeighboringVertex(point, radius, indices); });
}

bool MhwMultiTriangle::GetNeighborTriangle(const float* point, float radius,
                                           std::vector<MhwTriangleP>& triangles) const {
  return st_SearchAsHandles(container(), triangles,
                            [&](auto& indices) { return container()->GetNeighboringTriangle(point, radius, indices); });
}

bool MhwMultiTriangle::GetNeighborVertex(const float* point, unsigned long firstCount, unsigned long secondCount,
                                         std::vector<MhwVertexP>& vertices) const {
  const unsigned long counts[2] = {firstCount, secondCount};
  return st_SearchAsHandles(container(), vertices,
                            [&](auto& indices) { return container()->GetNeighboringVertex(point, counts, indices); });
}

bool MhwMultiTriangle::GetNeighborTriangle(const float* point, unsigned long firstCount, unsigned long secondCount,
                                           std::vector<MhwTriangleP>& triangles) const {
  const unsigned long counts[2] = {firstCount, secondCount};
  return st_SearchAsHandles(container(), triangles,
                            [&](auto& indices) { return container()->GetNeighboringTriangle(point, counts, indices); });
}

double MhwMultiTriangle::CalcMedianEdgeLength() const {
  if (!kLog.Assert(container()) || edges().empty()) return 0.0;
  std::vector<double> lengths;
  lengths.reserve(edges().size());
  for (const MhwEdgeP edge : edges()) lengths.push_back(edge.length());
  const auto median = lengths.begin() + lengths.size() / 2;
  std::ranges::nth_element(lengths, median);
  return *median;
}

bool MhwMultiTriangle::GetVertexOrderOfEdges(const std::vector<MhwEdgeP>& chain,
                                             std::vector<MhwVertexP>& vertices) const {
  vertices.clear();
  if (!kLog.Assert(!chain.empty() && chain[0])) return false;
  const auto [first, second] = chain[0].vertices();
  const bool leadsOnFromFirst = chain.size() > 1 && chain[1].Contains(first);
  if (!kLog.Assert(chain.size() == 1 || leadsOnFromFirst || chain[1].Contains(second))) return false;

  vertices.push_back(leadsOnFromFirst ? second : first);
  for (const MhwEdgeP& edge : chain) {
    if (!kLog.Assert(edge.Contains(vertices.back()))) return false;
    vertices.push_back(edge.GetAnotherVertex(vertices.back()));
  }
  return true;
}

bool MhwMultiTriangle::SeparateMultiTriangle(const std::set<MhwTriangleP>& triangles, tbx::TbmTriangleSet* target) {
  if (!kLog.Assert(target && target != container())) return false;

  tbx::TbmWpMultiTriangleCreator creator;
  std::unordered_map<MhwVertexP, tbx::TbmIndex> numbers;
  const auto numberOf = [&](const MhwVertexP& vertex) {
    const auto [entry, isNew] = numbers.try_emplace(vertex);
    const auto [x, y, z] = container()->Point(vertex.index());
    if (isNew) creator.AddPoint(x, y, z, &entry->second);
    return entry->second;
  };
  for (const MhwTriangleP& triangle : triangles) {
    if (!kLog.Assert(triangle && triangle.container() == container())) return false;
    tbx::TbmIndex corners[3];
    std::ranges::transform(triangle.vertices(), corners, numberOf);
    creator.AddTriangle(corners[0], corners[1], corners[2]);
  }
  if (!kLog.Assert(creator.Create(target))) return false;

  const mhns::BulkEdit bulkEdit(*this);
  return kLog.Assert(DeleteTriangles({triangles.rbegin(), triangles.rend()}));
}
