#pragma once

// The tests that tell whether an element is defective, and the grouping of defective edges. A null element never is.

#include <array>
#include <list>
#include <set>
#include <vector>

#include "mh_polygon/MhError.h"

namespace mhns::quality {

/// The bounds that the tests take, from thresholds in degrees.
double SliverCosine(double degrees);
double SharpCosine(double enclosedDegrees);
double OverhangLimit(double degrees);

/// Whether the edge has two triangles whose normals have a dot product of at most `cosineLimit`.
/// @param recompute take the normals from the points rather than from the store.
bool st_IsSharpEdge(const MhwEdgeP& edge, double cosineLimit, bool recompute);

/// Whether the apexes of the edge's two triangles are within the distance. Any other edge is a soft assertion.
bool st_IsLaminaEdge(const MhwEdgeP& edge, double squaredDistance);

bool st_IsDuplicatedTriangle(const MhwTriangleP& a, const MhwTriangleP& b, bool sameOrientation);

/// The triangle and its copies of the same winding, if it has any and is the first of them; otherwise nothing.
/// @param among restricts the copies, unless null.
std::vector<MhwTriangleP> DuplicatesLedBy(const MhwTriangleP& triangle, const std::set<MhwTriangleP>* among = nullptr);

/// What it takes to tell, for any direction, whether a triangle hangs lowest in its neighbourhood.
class LowPointTest {
 public:
  explicit LowPointTest(const MhwTriangleP& triangle) : m_triangle(triangle) {}

  /// Whether no neighbour of the triangle's lowest corners lies lower than they do. It reads the mesh as it is now.
  bool IsLocalMinimum(const Vec3& up) const;

 private:
  MhwTriangleP m_triangle;
};

/// Whether the triangle needs support: it faces down more steeply than `limit`, a bound on normal . up, allows, or it
/// does not face up and hangs lowest in its neighbourhood.
bool st_IsOverhangTriangle(const MhwTriangleP& triangle, const double* up, double limit);

/// Empties `edges` into groups that hang together at their vertices, each depth first from its lowest edge.
std::vector<std::vector<MhwEdgeP>> st_GroupConnectedEdges(std::set<MhwEdgeP>& edges);

/// Empties `edges` into chains, and appends a record for each. Edges that are not free are dropped.
void st_CollectFreeEdgeLoops(MhwMultiTriangle& mesh, std::set<MhwEdgeP>& edges, std::list<MhErrorFreeEdge*>& loops);

}  // namespace mhns::quality
