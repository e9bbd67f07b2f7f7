#pragma once

#include "kernel/Handles.h"

/// A mesh that a face keeps of itself.
struct _YX_MESH;

struct ov_TzTessPoint {
  double x, y, z;
};
struct ov_TzTessVec {
  double x, y, z;
};
struct ov_TzTessUVPnt {
  double u, v;
};
/// Three numbers in the point list of a face, counter-clockwise about its normal.
struct ov_TzTessPolygon {
  std::int32_t index[3];
};

/// Triangulates trimmed faces, one set of arrays for each. Boundary points lie on the edges, and are the same to the
/// last bit in all faces of the call that share an edge or vertex, so welding equal points closes the mesh.
/// A face without loops covers its whole surface.
///
/// @param chord      The largest distance between a triangle and the surface.
/// @param degrees    The largest turn of a tangent or normal along a triangle side.
/// @param minLength  Sides this short are not divided further.
/// @param setFaces   Gets the face of each set.
/// Free the three flat arrays with `tbx::TbzFreeMemory`, the four nested ones with `tbx::TbzFreeDoubleArray`. Only
/// `setCount` is required. Fails, handing out nothing, when the loops of a face enclose no part of its surface, and
/// when the host asks it to stop, which it polls for before each face: the faces of a large body take seconds.
MH_API long yx_TessellateBodyPolygonSetsForFaces(double chord, double degrees, double minLength, long, long,
                                                 long faceCount, _YX_FACE* const* faces, long* setCount,
                                                 _YX_FACE*** setFaces, long** pointCounts, ov_TzTessPoint*** points,
                                                 ov_TzTessVec*** normals, ov_TzTessUVPnt*** parameters,
                                                 long** polygonCounts, ov_TzTessPolygon*** polygons);

/// Meshes a face and keeps the mesh with it, in place of any earlier one. The mesh does not follow later edits of the
/// face. @param limits the largest distance from the surface and the largest turn along a side, in degrees.
/// @return 1 for a null or deleted face; 2 for limits that are not positive; 4 when the loops enclose nothing.
MH_API long yx_CreateMeshForFace(const double* limits, _YX_FACE* face);
/// The mesh that a face keeps, lent until the face is meshed again or deleted. @return 5 when it has none.
MH_API long yx_GetFaceMesh(const _YX_FACE* face, const _YX_MESH** mesh);
MH_API long yx_GetMeshNumPnt(const _YX_MESH* mesh, long* count);
/// The point of a mesh, with its unit normal and its surface parameters if asked for.
/// @param normal, uv may be null. @return 2 for an index out of range.
MH_API long yx_GetMeshPoint(const _YX_MESH* mesh, long index, double* point, double* normal, double* uv);
