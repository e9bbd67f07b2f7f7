#pragma once

// The stages of merging a group of faces into one face, shared by the two ways of doing it.

#include <array>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "foundation/TbuMinMaxBoxN.h"
#include "kernel/Handles.h"
#include "reverse/IgaMergeFacesNSide.h"
#include "reverse/ZarEdgeSequence.h"
#include "reverse/ZarGeomUtil.h"
#include "vector/Vec3.h"
#include "vector/vm.h"

class VariationalRBF;
struct _nw_curv;

namespace mhns::nside {

// ---- Debug files ----

/// "directory/name" when the level is above 1 and the directory is not empty, else an empty string.
std::string DumpPath(long debugLevel, const char* directory, const char* name);
/// The same whatever the level.
std::string DirectoryPath(const char* directory, const char* name);

// ---- The group ----

/// What the opening stages find of a group of faces.
struct FaceGroup {
  double tolerances[3] = {};
  double loopTolerance = 0.01;
  std::vector<ZarEdgeSequence> loops;              ///< The sides of the outline.
  std::vector<std::vector<_YX_EDGE*>> innerLoops;  ///< The edges of each hole.
};

/// Reads the tolerances, dumps the faces, checks that they form one connected group and finds its loops. Failures
/// are logged under `function`.
/// @return 0; 1 when the grouping fails; 2 for no group or several; 3 when the loops cannot be found.
long OpenFaceGroup(const char* function, const std::vector<_YX_FACE*>& faces, long debugLevel, const char* debugDir,
                   FaceGroup& group);

/// The edge length of the surface fit: half the patch width when that exceeds `widthTolerance`, else the length
/// that a fifth of the mesh's edges fall short of, kept between 5 and 75 gap tolerances.
double FittingEdgeLength(const IgaMergeFacesNSide::Option& option, double widthTolerance, tbx::TbmTriangleSet* mesh);

// ---- The frame of the oriented box ----

/// The vertices on the free-edge loops of a mesh, ascending and each once.
/// @return 0; 1 when the loops cannot be collected; 99 after an exception, as for a loop point off a vertex.
long GetBoundaryVtx(const double* tolerances, tbx::TbmTriangleSet* mesh, std::vector<int>& vertices);
/// The oriented box of the mesh's boundary vertices, grown to hold every vertex and then by `2 meanEdgeLength` on
/// every side. @return 0; 1 when the boundary or the box fails; 99 after an exception.
long CreateOBB(const double* tolerances, tbx::TbmTriangleSet* mesh, double meanEdgeLength, _fw_obb& box,
               long debugLevel, const char* debugDir);
Vec3 TransformPointToOBB(const _fw_obb& box, const Vec3& world);
Vec3 TransformPointFromOBB(const _fw_obb& box, const Vec3& local);
/// Fills the empty `target` with a copy of `source` whose points are carried out of the box frame into the world
/// (`toWorld`), or into it. Vertices and triangles keep their order; points are stored in single precision.
void TransformMeshByOBB(const _fw_obb& box, bool toWorld, tbx::TbmTriangleSet* source, tbx::TbmTriangleSet* target);

// ---- The implicit surface ----

using Constraint = std::pair<Vec3, double>;

/// How far the polygoniser may reach from its start along each axis, in cells of a twentieth of the largest half
/// extent. The quotient is left to the arithmetic, which makes it 38 for some extents.
int PolygonizerBound(double largestHalfExtent);

/// Fits an implicit function to the mesh, which stays in world coordinates: zero at its boundary vertices and at
/// some of the centres of a coarse copy, half a mean edge length along the normals beside them, and meshes its
/// zero set in the frame of the box into `implicitMesh`.
/// @return 0; 1 when the boundary fails; 8 when the mesh cannot be copied; 31 when the function cannot be fitted;
///         32 or 33 when the zero set cannot be meshed or has no triangle; 40 when it cannot be stored; 99 after an
///         exception.
long CreateImplicitSurface(const double* tolerances, tbx::TbmTriangleSet* mesh, double meanEdgeLength,
                           const _fw_obb& box, VariationalRBF& function, tbx::TbmTriangleSet* implicitMesh,
                           long debugLevel, const char* debugDir);
/// Writes each constraint as "x, y, z, r, g, b", coloured by its value from the smallest to the largest.
void WriteColoredPoints(const std::string& path, const std::vector<Constraint>& constraints);

// ---- The refit ----

/// A copy of a bicubic surface whose points at the knots inside its border lie on the faces, interpolated with the
/// surface's own knots. The first and last rows of control points stay, and so do, through the interpolation, the
/// first and last columns. Weights become 1.
/// @return 0; -1 for a surface that is not cubic both ways; 1, 2, 10, 11, 12, 21 to 23, 31 to 33 when a call
///         fails, as the log says.
long RefitSurfaceByProjection(const double* tolerances, const _nf_surf* surface, const std::vector<_YX_FACE*>& faces,
                              const std::vector<tbx::TbuMinMaxBoxN<3>>& boxes,
                              const std::vector<ZarGeomUtil::FacePolyData>& prepared, _nf_surf** refitted,
                              long debugLevel, const char* debugDir);

// ---- The four-sided region ----

/// The trimmed part of the implicit mesh and a curve along each of its four sides, both in the box frame. Sides 0
/// and 2 pass through the points of the largest and smallest u of the faces' outline, sides 1 and 3 through those
/// of v; side i runs from corner i to corner i - 1, so sides 0, 3, 2, 1 go once round. Opposite sides get the same
/// number of samples, `samplingStep` apart along the longer of the two.
/// @param implicitMesh is divided along the sides. @param curves the caller frees them, also after a failure.
/// @return 0; 1 when the cross field fails; 21 or 22 when the outline cannot be found; 23 when (u, v) along it
///         fails; 4 or 9 when a plane section fails or is not one polyline; 2 when a curve cannot be made; 8 when the
///         mesh cannot be divided; 9 when the seed or the groups fail; 10 or 11 when the trimmed mesh cannot be made;
///         99 after an exception, as when sides do not cross once.
long CalculatePolygonAnd4Curves(const double* tolerances, double meanEdgeLength, tbx::TbmTriangleSet* faceMesh,
                                tbx::TbmTriangleSet* implicitMesh, const Vec3& seed, tbx::TbmTriangleSet** polygon,
                                double samplingStep, _nw_curv** curves, long debugLevel, const char* debugDir);

/// The index of every triangle of the mesh.
void CollectAllTriangleIndices(tbx::TbmTriangleSet* mesh, std::set<int>& triangles);

}  // namespace mhns::nside
