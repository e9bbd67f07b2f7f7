#pragma once

/// The Delaunay triangulation of the convex hull of planar points, once they are scaled into the unit square. The loops
/// are checked, but do not constrain it. A failure goes to the kernel's error stack.
/// @param points x, y of each point, loop after loop. Loops after the first are holes in it.
/// @param loopPoints the point numbers of all loops, one loop after the other.
/// @param triangles receives three point numbers for each triangle, counter-clockwise; to be released with `yx_free`.
/// @return 0; 11 for a missing argument; 14 or 17 when a hole cannot be tested or has no inside; 15 when the first hole
///         is not in the first loop; 21 or 22 when the triangulator fails or adds points.
long yx_TriangulateOn2D(const double* tolerances, int pointCount, const double* points, int loopCount,
                        const int* loopSizes, const int* loopPoints, int* triangleCount, int** triangles);
