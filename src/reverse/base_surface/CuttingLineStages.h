#pragma once

// The finders of the cutting lines across a base region: the view of its mesh's free-edge loops (which vertex follows
// which, and how far along its loop each lies), the shape of the region at a boundary vertex, and the detectors that
// turn pairs of boundary vertices into constraints.

#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "mh_polygon/MhwPolygonPoint.h"
#include "mh_polygon/MhwVertexP.h"
#include "reverse/base_surface/BasePatches.h"

namespace tbx {
class TbmTriangleSet;
}

namespace mhns::base_surface {

/// A mesh vertex of one free-edge loop and the loop edges at it, in the order of the edge list they came from.
using VertexToEdges = std::multimap<int, int>;
/// The arc length along a loop from its start vertex, by vertex.
using LoopParameters = std::map<int, double>;
/// Two boundary vertices between which the region may be cut.
using NearPair = std::pair<int, int>;

/// The free-edge loops of a region's mesh, as three lists by loop.
struct FreeEdgeLoops {
  std::vector<VertexToEdges> vertexToEdges;
  std::vector<LoopParameters> parameters;
  std::vector<double> lengths;

  /// The first loop that holds the vertex; 0 when none does.
  std::size_t LoopOf(int vertex) const;
};

// ---- Loops of free edges ----

/// The valid free edges of the mesh, in edge order.
std::vector<int> CollectFreeEdges(tbx::TbmTriangleSet* mesh);
/// Replaces `groups` by the connected groups of the valid edges of the list, ordered by the index of their roots,
/// each ascending. @return 0.
long CollectConnectedEdgeGroups(tbx::TbmTriangleSet* mesh, const std::vector<int>& edges,
                                std::vector<std::vector<int>>& groups);
/// The map from each valid end vertex of the edges to those edges, and the set of those vertices; both may be null.
/// @return 0; 99 after an exception.
long MakeVertexToEdgeMapFromEdges(tbx::TbmTriangleSet* mesh, const std::vector<int>& edges, VertexToEdges* map,
                                  std::set<int>* vertices);
/// Walks once round the loop from its smallest vertex along that vertex's first edge: each vertex's summed length of
/// the edges walked to it. `length` gets the largest of them, the walk without its closing edge. Both may be null.
/// @param edgeCount the number of edges of the loop; the walk has to close within it.
/// @return 0; 10 the walk did not close, with the outputs untouched; 99 when it ran into an open end.
long CalculateLoopVertexParameterByDistance(tbx::TbmTriangleSet* mesh, std::size_t edgeCount, const VertexToEdges& map,
                                            LoopParameters* parameters, double* length);
/// The maps, parameters and lengths of every free-edge loop of the mesh, appended to `loops`.
/// @return 0, or 1 after a failed loop, with the loops before it.
long ConstructFreeEdgeForCreatingBoundaryConstraint(tbx::TbmTriangleSet* mesh, FreeEdgeLoops& loops);

// ---- The region at a boundary vertex ----

/// The unit direction that halves the region's interior angle at a boundary vertex, in its tangent plane, and half
/// that angle in degrees. Only the second tolerance is used. @return 0; 1 no vertex or a neighbour too close; 5 a
///   loop edge with other than one triangle; 10 no inner point; 11 other than two loop edges; 21 the rotation failed.
long CalcInnerDirAtBoundaryVertex(const double* tolerances, tbx::TbmTriangleSet* mesh, const VertexToEdges& map,
                                  int vertex, double innerDir[3], double* halfAngleDeg);

// ---- Constraints from pairs of vertices ----

/// Fills the constraint's terminals, its path (the planar path across the mesh, or `path` as given) and its directed
/// vertex at the first terminal, which points across the cut. @return 0; 2 no path was found.
long CreateConstraintFromVertexPairAndPath(tbx::TbmTriangleSet* mesh, const NearPair& pair, bool useGivenPath,
                                           const std::vector<MhwPolygonPoint>& path, st_BoundaryConstraint& constraint);
long CreateConstraintFromVertexPair(tbx::TbmTriangleSet* mesh, const NearPair& pair, st_BoundaryConstraint& constraint);

// ---- The detectors, each appending to the constraint list ----

/// From each fillet corner, snapped to a sharp boundary vertex near it, across to the nearest vertex that a cut can
/// reach well inside both interior angles. @return 0; 1 the partner search failed.
long AddBoundaryConstraintGeneral(const double* tolerances, tbx::TbmTriangleSet* mesh, double meanEdgeLength,
                                  const std::vector<_fw_vec>& filletCorners,
                                  std::vector<st_BoundaryConstraint>& constraints);
/// Along unambiguous chains of sharp edges that run from boundary to boundary. @return 0; 1, 11, 21 a step failed.
long AddBoundaryConstraintSharpEdge(const double* tolerances, double angleDeg, tbx::TbmTriangleSet* mesh,
                                    std::vector<st_BoundaryConstraint>& constraints);
/// Along the border of the largest planar area, when it covers a third of the region. @return 0; 1, 11, 21.
long AddBoundaryConstraintPlanarBoundary(const double* tolerances, double angleDeg, tbx::TbmTriangleSet* mesh,
                                         std::vector<st_BoundaryConstraint>& constraints);
/// The fewest triangles that a cut along a crease or a flat border may leave on either side of it: those of the
/// smallest piece that the judge of the cuts lets any cut leave.
constexpr std::size_t kSmallestChainPiece = 10;
/// Whether a path along mesh edges leaves fewer than `kSmallestChainPiece` triangles on either side of it, the
/// region's triangles grouped across every edge but its own. False for a path that leaves the edges.
bool CutsOffSliver(tbx::TbmTriangleSet* mesh, const MhwPolyline& path);
/// Six cuts across a band with two boundary loops. @return 0; 1 a sample vertex is dead; 2 not two loops; 3 a loop
///   map failed or fewer than two constraints; 11 the loop parameters failed.
long CreateBoundaryConstraintByCuttingClosedSurface(tbx::TbmTriangleSet* mesh,
                                                    std::vector<st_BoundaryConstraint>& constraints);

/// The near pairs of the first free-edge loop, joined into groups of pairs that run side by side, with the loop's maps.
/// @return 0, or 1.
long CollectNearVtxPairGroup(const double* tolerances, tbx::TbmTriangleSet* mesh, double meanEdgeLength,
                             double* loopLength, VertexToEdges* map, LoopParameters* parameters,
                             std::vector<std::vector<NearPair>>* groups, std::set<int>* loopVertices);
/// Joins near pairs whose ends lie within three mean edge lengths of each other, either way round.
void GroupNearVtxPairs(tbx::TbmTriangleSet* mesh, double meanEdgeLength, const std::vector<NearPair>& pairs,
                       std::vector<std::vector<NearPair>>& groups);
/// Cuts at the ends of each narrow stretch where the region opens up. Appends every near pair to `nearPairs`.
/// @return 0; 2 the near pairs were not found.
long FindCuttingBoundaryVertexPair(const double* tolerances, tbx::TbmTriangleSet* mesh, double meanEdgeLength,
                                   std::vector<NearPair>& nearPairs, std::vector<st_BoundaryConstraint>& constraints);
/// Cuts along the near pair closest to each end of a band of strongly one-way curved vertices, where it runs along the
/// band. The grouping of the band's vertices asks whether the job is cancelled.
/// @return 0; 1 no curvature could be read; -1 when cancelled.
long FindCuttingGroupTerminalVertex(tbx::TbmTriangleSet* mesh,
                                    const mhns::VertexWorkDataManager<MhwPartition::CurvatureInfo>& curvature,
                                    double meanEdgeLength, const std::vector<int>& vertices,
                                    const std::vector<NearPair>& nearPairs,
                                    std::vector<st_BoundaryConstraint>& constraints);
/// Four cuts along the near pairs closest to the middles of the box sides of a large, strongly curved region.
/// @return 0; 1 the cutting vertices were not found; 2 no near pair; 3 a cutting vertex found none.
long FindCuttingCurvedCase(tbx::TbmTriangleSet* mesh, double meanEdgeLength,
                           const std::vector<std::uint32_t>& triangles, const std::vector<int>& vertices,
                           const std::vector<NearPair>& nearPairs, std::vector<st_BoundaryConstraint>& constraints);
/// Adds the full interior angle of the region, in degrees, at each terminal of the constraints that lies on a loop.
void CollectConstraintTerminalInnerAngles(const double* tolerances, tbx::TbmTriangleSet* mesh,
                                          const std::vector<st_BoundaryConstraint>& constraints,
                                          std::map<int, double>& angles);

}  // namespace mhns::base_surface
