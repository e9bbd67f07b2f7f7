#pragma once

#include <cstddef>

#include "mh_polygon/MhShortestPath.h"

namespace mhns {

/// A search between two vertices that cannot reach its goal gives up after closing this many vertices, which only a
/// mesh of millions of vertices holds. They are counted, so that it gives up alike on every machine and at any load: a
/// second of searching closes from 0.3 million vertices of such a mesh to 2.7 million of a small one.
inline constexpr std::size_t kMostVertexPathSteps = 2'000'000;

/// g_GetShortestPathThroughVertex, whose searches between two vertices each give up after closing `mostSteps` vertices.
long GetShortestPathThroughVertex(tbx::TbmTriangleSet* mesh, MhwPolygonPoint start, MhwPolygonPoint end,
                                  const std::set<MhwVertexP>& avoid, MhwPolyline& path, std::size_t mostSteps);

}  // namespace mhns
