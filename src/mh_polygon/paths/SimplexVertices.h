#pragma once

#include <vector>

#include "mh_polygon/MhSimplex.h"

namespace mhns {

/// The one, two or three vertices of a simplex, as vertices of `mesh`.
inline std::vector<MhwVertexP> VerticesOfSimplex(tbx::TbmTriangleSet* mesh, const MhSimplex& simplex) {
  std::vector<int> indices;
  simplex.CollectRelatedVertices(indices);
  std::vector<MhwVertexP> vertices;
  for (const int index : indices) vertices.emplace_back(mesh, index);
  return vertices;
}

inline std::vector<MhwVertexP> VerticesOfSimplex(const MhSimplex& simplex) {
  return VerticesOfSimplex(simplex.container(), simplex);
}

}  // namespace mhns
