#pragma once

// Making the crosses of a region agree, so that direction 0 points the same way at neighbouring vertices.

#include <string>

#include "reverse/analytic/RoughParameters.h"

namespace mhns {

/// Appends, in ascending vertex order, the position in `crosses` of every mesh vertex adjacent to that of the cross at
/// `local` which `vertexToLocal` lists.
void g_CollectLocalIndicesOfAdjacentVertices(const std::map<int, long>& vertexToLocal,
                                             const std::vector<MhDirectedVertex>& crosses, int local,
                                             std::vector<int>& adjacentLocals);

}  // namespace mhns

namespace mhns::section {

/// Turns each cross reached from `start` through the listed crosses so that its direction nearest to that of the cross
/// it was reached from becomes direction 0. The start is first turned by `quarterTurns`.
/// @return 0; 1 when the start is not listed; 99 after an exception.
long AdjustDirInRegion(const CrossMap& map, Crosses& crosses, const std::vector<int>& region, int start,
                       int quarterTurns = 0);

/// Gives every cross that is not reliable the mean direction 0 of the reliable crosses in the nearest ring of
/// vertices round it that holds any, up to the hundredth ring, laid into its tangent plane; the others stay. One search
/// from all reliable crosses at once finds, for every vertex, the reliable ones at the least number of edges, which is
/// what a search ring by ring from each vertex would find first, without visiting the mesh again for each vertex.
void FillDirectionsFromNeighbors(const CrossMap& map, Crosses& crosses);

/// What a swept fit and its steps return when they see a cancel, which they poll for between their steps.
constexpr long kCancelled = -1;

/// The crosses of a region from its curvature: direction 0 along the least curvature, judged reliable where the
/// neighbours agree, aligned over the reliable ones and passed on to the others.
/// @return 0; 1 with `failedStep` naming the step that failed; kCancelled; 99 after an exception.
long PrepareSweptCrosses(tbx::TbmTriangleSet* mesh, Crosses& crosses, CrossMap& map, double& meanEdgeLength,
                         const std::string& debugDirectory, const char*& failedStep, long& failedCode);

/// Writes direction 0 and 1 of every cross as line edges into a model file.
void WriteCrossToWnf(const std::string& path, const Crosses& crosses);

}  // namespace mhns::section
