#pragma once

// Paths that follow the section of a mesh with a plane, from triangle to triangle. A vertex nearer to the plane than
// `tolerances[0]` counts as lying in it; `tolerances[1]` is the length of a zero vector. Plane normals are unit
// vectors.

#include "mh_polygon/MhwPolyline.h"

namespace mhns {

/// One step along the section, from `current` to a vertex or edge of its triangles other than `previous`. Where there
/// is a choice, it takes the point that lies most in the direction of `reference`.
/// @param found is not written when the step fails or ends at the boundary.
/// @param onBoundary whether the section leaves the mesh at `current`.
/// @return 0, also when there is no next point; 1 for a null argument; 10 when `reference` is `current` and so cannot
///         decide; 11 when every choice leads away from it.
MH_API long g_GetNextPolygonPoint(const double* tolerances, tbx::TbmTriangleSet* mesh, MhwPolygonPoint current,
                                  MhwPolygonPoint previous, const double* reference, const double* planeOrigin,
                                  const double* planeNormal, MhwPolygonPoint& next, bool& found, bool& onBoundary);

/// Appends a path of the given length in the plane through `start`, setting out along `direction`.
/// @return 0; 1, with the path so far, when the section ends first or takes more than 10,000 steps.
MH_API long g_TracePoygonOnSectionPlane(const double* tolerances, tbx::TbmTriangleSet* mesh, MhwPolygonPoint start,
                                        const double* planeNormal, const double* direction, double length,
                                        MhwPolyline& path, bool& onBoundary);

/// Appends the path from `ends[0]` to `ends[1]` in a plane that holds both. It is no error when the second end is not
/// `reached`: a walk that meets the boundary empties the path, and one of 1,000 steps leaves it as far as it got.
/// @return 0, or 1 when a step finds no direction.
MH_API long g_ConnectTwoPointsOnPolygonByPlannerPath(const double* tolerances, tbx::TbmTriangleSet* mesh,
                                                     const MhwPolygonPoint* ends, const double* planeOrigin,
                                                     const double* planeNormal, bool& reached, MhwPolyline& path);

/// The same in the plane that stands upright on the surface, along the mean of the normals at both ends.
/// @return 0; 1 when the ends coincide or their normals give no such plane; 2 when a step finds no direction.
MH_API long g_ConnectTwoPointsOnPolygonByPlannerPath2(const double* tolerances, tbx::TbmTriangleSet* mesh,
                                                      const MhwPolygonPoint* ends, bool& reached, MhwPolyline& path);

/// The same, but where the section passes too close to an end to tell the way from there, it walks from the other one.
/// @param path may be null. It is replaced by the path from `ends[0]` to `ends[1]`, and is empty unless `reached`.
/// @return 0; 1 without a plane; 10 or 20 when the first or a later step finds no direction; 99 after an exception.
MH_API long g_ConnectTwoPointsOnPolygonByPlannerPathWithRecovery(const double* tolerances, tbx::TbmTriangleSet* mesh,
                                                                 const MhwPolygonPoint* ends, bool* reached,
                                                                 MhwPolyline* path);

}  // namespace mhns
