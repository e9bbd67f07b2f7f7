#pragma once

// Lines along the cross field, and the directions in which they leave a singular point.

#include <cstdint>
#include <map>
#include <vector>

#include "mh_polygon/MhDirectedVertex.h"
#include "mh_polygon/MhwPolyline.h"

namespace mhns::quadlayout {

// ---- One line along the field ----

/// Draws a line from `start`: straight on, in the plane of `startDir` and the surface normal, for `dStraightLength`,
/// then along the field of the directed vertices, in steps of `dStep`, until it reaches the border, turns back by more
/// than 150 degrees, winds round, gets stuck or has taken 10,000 steps. Points inside triangles are dropped at the end,
/// except the first and the last. The line is appended to `trace`.
/// @return 0, also when a step fails and the line ends early; 99 after an exception.
long st_PropagatePolyline(const double* adTole, tbx::TbmTriangleSet* pTriSet, const std::vector<MhDirectedVertex>& vDV,
                          const std::map<int, long>& mapVtx2DV, const MhwPolygonPoint& start, const double* startDir,
                          double dStep, double dStraightLength, MhwPolyline& trace);

/// Where the plane through the point leaves the ring of edges round it, ahead of `curDir`, as a unit vector; `curDir`
/// itself when nothing lies ahead. @return 0; 99 after an exception.
long st_GetDirectionOnPlane(const double* adTole, const MhwPolygonPoint& point, const double* curDir,
                            const double* planeNormal, double* outDir);

/// The field at the point: the direction of each cross of the simplex nearest to `curDir`, blended by the point's
/// weights, not normalised. @return 0; 1 when a vertex has no cross; 99 when a cross has no direction to offer.
long st_GetDirectionAtPoint(const MhwPolygonPoint& point, const double* curDir, const std::map<int, long>& mapVtx2DV,
                            const std::vector<MhDirectedVertex>& vDV, double* outDir);

/// The direction of the cross nearest to `dir` in the cross's tangent plane: 0 to 3, or -1 when none is nearer than
/// opposite.
int st_Select1DirectionAtDV(double tol, const double* dir, const MhDirectedVertex& dv);

double st_SignedDistanceToPlane(const Vec3& a, const Vec3& b, const Vec3& n);

/// Whether the polyline is more than five times as long as the diagonal of its box.
bool st_IsPolylineWinding(const MhwPolyline& polyline);

// ---- Directions at a singular point, as angles from the reference direction e of its triangle ----

/// Appends the angles of those directions of the cross at `dv` that point away from the centre `c`.
void st_SelectOutgoingDirectionAtDV(double tol, const double* c, const double* e, const MhDirectedVertex& dv,
                                    std::vector<double>& angles);

/// Gathers the angles round the circle into `clusters` groups, seeded at the angles furthest apart, and writes the
/// circular mean of each. Without angles every group gets the angle 0.
void st_ClusterAngles(std::uint64_t clusters, const std::vector<double>& angles, std::vector<int>& labels,
                      std::vector<double>& clusterAngles);

double st_CalcMeanAngle(const std::vector<double>& angles);
/// The smallest difference between two of the angles; infinite for fewer than two.
double st_CalcMinAngleDifference(const std::vector<double>& angles);
/// The difference of two angles, in [0, pi].
double st_CalcAngleDifference(double a, double b);

}  // namespace mhns::quadlayout
