#include "mh_io/MhwMt2Ply.h"

#include <algorithm>

#include "PlyWriter.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/MhReport.h"

namespace {

constexpr mhns::LogSource kLog("mh_io/MhwMt2Ply");

/// `numberOf` gives the position of a vertex in `vertices`.
template <class Vertices, class Triangles, class NumberOf>
bool st_Write(const MhPlyFormat& format, const Vertices& vertices, const Triangles& triangles, const NumberOf& numberOf,
              const char* file, const char* comment) {
  mhns::PlyWriter writer(format);
  if (!writer.Open(file, {.vertexCount = vertices.size(), .faceCount = triangles.size(), .comment = comment})) {
    return false;
  }
  for (const MhwVertexP vertex : vertices) {
    if (!writer.WriteVertex(vertex.container()->Point(vertex.index()).data())) return false;
  }
  for (const MhwTriangleP triangle : triangles) {
    const auto [a, b, c] = triangle.vertices();
    writer.WriteFace({numberOf(a), numberOf(b), numberOf(c)});
  }
  return writer.Close();
}

}  // namespace

bool MhwMt2Ply::ConvMt2Ply(const char* file, const char* comment) const {
  if (!kLog.Assert(m_mesh && m_mesh->GetWpDefMultiTriangle())) return false;
  const auto numberOf = [](const MhwVertexP& vertex) {
    return static_cast<std::uint32_t>(vertex.container()->GetVertexSequentialIndex(vertex.index()));
  };
  return st_Write(*this, m_mesh->vertices(), m_mesh->triangles(), numberOf, file, comment);
}

bool MhwMt2Ply::ConvMt2Ply(const std::vector<MhwTriangleP>& triangles, const char* file, const char* comment) const {
  std::vector<MhwVertexP> vertices(3 * triangles.size());
  for (std::size_t i = 0; i < triangles.size(); ++i) {
    if (!triangles[i].GetVertices(&vertices[3 * i])) return false;
  }
  std::sort(vertices.begin(), vertices.end());
  vertices.erase(std::unique(vertices.begin(), vertices.end()), vertices.end());

  const auto numberOf = [&](const MhwVertexP& vertex) {
    return static_cast<std::uint32_t>(std::lower_bound(vertices.begin(), vertices.end(), vertex) - vertices.begin());
  };
  return st_Write(*this, vertices, triangles, numberOf, file, comment);
}
