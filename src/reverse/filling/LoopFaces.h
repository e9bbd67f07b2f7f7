#pragma once

// The steps shared by the ways of filling a loop of kernel edges with faces: curves moved onto the implicit surface,
// the face of a loop and a surface, the normals that a filling should share with its surroundings, and the filling
// face of a three- or four-sided loop. Tolerances are the array of `yx_GetTol`. Unless a step says otherwise it returns
// 0 on success and hands out new curves that the caller owns.

#include <map>
#include <string>
#include <vector>

#include "kernel/Handles.h"
#include "mh_polygon/MhwFwd.h"
#include "mh_polygon/MhwPolyline.h"
#include "nurbs/Holders.h"
#include "reverse/MhQuadFaceGenerator.h"
#include "reverse/ZarEdgeSequence.h"
#include "vector/Vec3.h"

class MhImplicitSurface;
class MhwNearestPointFinder;

namespace mhns::filling {

// ---- Curves onto the implicit surface ----

/// Parameters of a curve, `perSpan` to each span between its distinct knots and the end of the last one, with the
/// index of the span of each when `spanIndices` is given.
/// @return 0; 1 when `parameters` is null; 2 when `perSpan` is below 1; 11 when the knots cannot be read.
long st_GetNbcSampleParameters(const double* tolerances, const _nw_curv* curve, long perSpan,
                               std::vector<long>* spanIndices, std::vector<double>* parameters);
/// A cubic through the points of a curve projected onto the implicit surface, at the curve's parameters; a copy of the
/// curve instead when the projection comes out more than ten times as long as a curve longer than 1.
/// @return 0; 1 to 11 when a step fails (see the source); 99 after an exception.
long st_ProjectCrvOntoImplicitSrf(const double* tolerances, const _nw_curv* curve, const MhImplicitSurface* implicit,
                                  _nw_curv** projected);
/// Replaces the curve of an edge by its projection bent onto the edge's vertices; the edge keeps its own curve where
/// the projection fails.
/// @return 0; 10 to 24 when a step fails, with the edge unchanged; 99 after an exception.
long st_ProjectEdgeOntoImplicitSrf(const double* tolerances, _YX_EDGE* edge, const MhImplicitSurface* implicit);
/// Moves the edges of the loops that nothing uses yet, and the vertices that only such edges meet, onto the implicit
/// surface. Vertices go first, so that each edge is bent onto where its vertices end up.
/// @return 0, also when single edges fail; 2 to 7 when gathering or moving the vertices fails; 99 after an exception.
long st_ProjectInnerEdgeOntoImplicitSrf(const double* tolerances, const std::vector<ZarEdgeSequence>& loops,
                                        const MhImplicitSurface* implicit);

// ---- Faces and normal conditions ----

/// The unit normals that a filling should have at loop vertices, taken from faces it must join tangentially.
using VertexNormalMap = std::map<_YX_VERTEX*, Vec3, HandleLess>;

/// Normal curves of edges, owned by the map: each runs with the parameter of its edge's curve and gives the normal that
/// the filling should have at the edge point of that parameter. Whoever replaces an entry frees the old curve first.
class st_EdgeCurveMap : public std::map<_YX_EDGE*, _nw_curv*, HandleLess> {
 public:
  st_EdgeCurveMap() = default;
  st_EdgeCurveMap(const st_EdgeCurveMap&) = delete;
  st_EdgeCurveMap& operator=(const st_EdgeCurveMap&) = delete;
  /// Frees the curves; never throws.
  ~st_EdgeCurveMap();
};

/// A face of the surface bounded by a closed loop of existing edges, in the shell. On a failure once the face exists,
/// the face is deleted again and the edges are left as they were.
/// @return 0 with the face; 1 to 8 when a kernel call fails (see the source); 99 after an exception.
long st_CreateFaceFromLoopAndSurface(const ZarEdgeSequence& loop, const _nf_surf* surface, _YX_SHELL* shell,
                                     _YX_FACE** face);
/// The normals at the start vertices of the loop's edges from the first face in `g1Faces` at each; vertices that
/// have one keep it.
/// @return 0; 1 when the faces at a vertex cannot be read; 99 after an exception.
long st_PrepareVertexNormalCondition(const double* tolerances, const ZarEdgeSequence& loop,
                                     const std::vector<_YX_FACE*>& g1Faces, VertexNormalMap& vertexNormals);
/// The unit normal of a face's surface at the point nearest a vertex.
/// @return 0; 10 when the surface cannot be read; 20 when the normal cannot be had.
long st_GetVertexNormalOnSurf(const double* tolerances, const _YX_FACE* face, const _YX_VERTEX* vertex,
                              double normal[3]);
/// The same on a surface. @return 0; 20 to 22 when a step fails.
long st_GetVertexNormalOnSurf(const double* tolerances, const _nf_surf* surface, const _YX_VERTEX* vertex,
                              double normal[3]);
/// Normal curves for the loops' edges that have none: from the surface of an edge's first face in `g1Faces`, else from
/// the implicit surface; an edge with neither gets none.
/// @param reference only handed on.
/// @return 0; 1 when an edge has no curve; 2 when a face's surface cannot be read; 20 when a curve cannot be made;
///         99 after an exception.
long st_PrepareEdgeNormalCondition(const double* tolerances, const std::vector<ZarEdgeSequence>& loops,
                                   const std::vector<_YX_FACE*>& g1Faces, const MhImplicitSurface* implicit,
                                   const _nf_surf* reference, const VertexNormalMap& vertexNormals,
                                   st_EdgeCurveMap& edgeNormals);
/// The normal curve of an edge: from `surface`, or from the implicit surface when `useImplicit` is set; its ends take
/// the vertex normals where there are some, turned to agree with the surface.
/// @return 0; 1, 6 to 13 or 20 when a step fails (see the source); 99 after an exception.
long st_CreateNCurFromEdgeAndSurface(const double* tolerances, _YX_EDGE* edge, bool useImplicit,
                                     const _nf_surf* surface, const MhImplicitSurface* implicit,
                                     const _nf_surf* reference, const VertexNormalMap& vertexNormals, _nw_curv** curve);
/// Gives the edges that a new face now borders alone, and that have a normal curve, the normals of its surface.
/// @return 0; 11 when the face's edges cannot be read; 12 when its surface cannot be read; 99 after an exception.
long st_UpdateEdgeNormalCondition4NewFace(_YX_FACE* face, const VertexNormalMap& vertexNormals,
                                          st_EdgeCurveMap& edgeNormals);

// ---- Division of loops of more than four sides ----

/// A corner of a loop: where edge `index` ends and the next begins.
struct st_CornerInfo {
  int index = 0;
  _YX_VERTEX* vertex = nullptr;
  Vec3 position{};
  /// The normal of the mesh vertex nearest the corner.
  Vec3 normal{};
  /// First derivatives pointing from the corner back along the edge before it, and on along the edge after it.
  Vec3 backward{}, forward{};
  /// The angle inside the loop, in radians from 0 to 2 pi.
  double angle = 0.0;
  /// Whether the angle is near enough to pi for the corner to lie inside a side.
  bool flat = false;
};

/// The course on the mesh of free loop edges and of cuts, by edge index.
using EdgePolylineMap = std::map<long, MhwPolyline>;

/// The sides of a closed loop, split at turns of more than `degrees`.
long st_GetBoundaryFromLoop(const double* tolerances, double tol0, double degrees, const ZarEdgeSequence& loop,
                            std::vector<ZarEdgeSequence>* sides);
/// Where two edges meet: the first edge's start, then its end, as far as they are vertices of the second.
/// @return 0; 1 for a null output; 11 or 12 when the vertices of an edge cannot be read.
long st_GetCommonVertex(const _YX_EDGE* first, const _YX_EDGE* second, _YX_VERTEX* common[2]);
/// The corner after edge `k`, with its angle about the mesh normal there. @return 0; 1 when the edges do not meet.
long st_CalcAngleAtCorner(const double* tolerances, const ZarEdgeSequence& loop, tbx::TbmTriangleSet* mesh,
                          const MhwNearestPointFinder& finder, long k, double degrees, st_CornerInfo* corner);
/// Whether a path crosses the course of one of the loop's edges. @return 0.
long st_CheckInterfereBetweenCurveAndLoop(const double* tolerances, tbx::TbmTriangleSet* mesh, const MhwPolyline& path,
                                          const ZarEdgeSequence& loop, const EdgePolylineMap& polylines,
                                          bool* interferes);
/// A path on the mesh between the corners after edges `pair[0]` and `pair[1]`.
/// @return 0; -1 for no path or one that crosses the loop; 5 or 6 when a corner cannot be placed on the mesh.
long st_CreateConnectingPolyline(const double* tolerances, double distance, const int pair[2],
                                 const ZarEdgeSequence& loop, tbx::TbmTriangleSet* mesh,
                                 const MhwNearestPointFinder& finder, const EdgePolylineMap& polylines,
                                 MhwPolyline* path, _YX_VERTEX* vertices[2], Vec3 positions[2], bool* interferes);
/// The largest and smallest of the four parts into which a path divides the angles of its two corners.
/// @return 0; -1 when it leaves a corner outside the loop; 1 or 2 when its curve cannot be made or read.
long st_CheckDividedAngle(const double* tolerances, double distance, const st_CornerInfo& a, const st_CornerInfo& b,
                          const MhwPolyline& path, double* largest, double* smallest);
/// The partner, by its position in `sorted`, whose path from the corner at `current` keeps every part angle at 5
/// degrees or more and the largest part smallest. A flat corner is a partner only for a reflex one.
/// @return 0 with the partner and its path; -1 for none.
long st_GetBestVertexForPairing(const double* tolerances, double distance, const ZarEdgeSequence& loop,
                                tbx::TbmTriangleSet* mesh, const MhwNearestPointFinder& finder,
                                const EdgePolylineMap& polylines, const std::vector<st_CornerInfo>& sorted, int current,
                                bool reflex, int* partner, MhwPolyline* bestPath);
/// Cuts a loop of more than four sides in two by a new edge between two corners, and so on with each part, appending
/// the loops of three or four sides (and parts that could not be cut) to `loops`.
/// @param counter cuts made so far, or null for no limit; past `maxCount` nothing more is cut.
/// @return 0; 2 past the limit; 3 when the sides or corners cannot be had; 10 to 14 when a cut cannot be made; 100
///         when no pair of corners can be joined; 99 after an exception.
long st_DividePolygonEdgeRecursive(const double* tolerances, const ZarEdgeSequence& loop, tbx::TbmTriangleSet* mesh,
                                   MhwNearestPointFinder& finder, const MhImplicitSurface* implicit,
                                   EdgePolylineMap& polylines, double degrees, std::vector<ZarEdgeSequence>* loops,
                                   VertexNormalMap& vertexNormals, int maxCount, int* counter);
/// Divides a loop into loops of three or four sides, handing it back whole when it cannot be divided, and prepares
/// the normal conditions of all the loops in `loops`.
/// @return 0; 1 to 4 when the normal conditions or the courses of free edges cannot be had; 99 after an exception.
long st_DivideVertexBlend(const ZarEdgeSequence& loop, const std::vector<_YX_FACE*>& g1Faces, tbx::TbmTriangleSet* mesh,
                          MhwNearestPointFinder& finder, const MhImplicitSurface* implicit, const _nf_surf* reference,
                          double degrees, std::vector<ZarEdgeSequence>* loops, VertexNormalMap& vertexNormals,
                          st_EdgeCurveMap& edgeNormals);

// ---- The boundary over the free edges of a mesh ----

/// The directions in which a curve leaves its start and reaches its end as a loop runs through it.
/// @param start, end may be null. @return 0; 1 when the terminals cannot be had; 99 after an exception.
long st_CalcDirectedNbcTermianlDirections(const double* tolerances, const _nw_curv* curve, GR_DIR direction,
                                          double* start, double* end);
/// Matches each curve loop of a boundary to the nearest free-edge loop of the mesh and cuts that into one piece per
/// curve; keeps of `corners` only the vertices where a piece starts, and lists in `pseudoTangents` the joints where the
/// boundary turns by at least `pseudoTangentAngle` but no more than 45 degrees and that are no corners. A boundary not
/// made of curves is left alone; a failure ends the work early and is only logged.
/// @throws MhException when the free edges form more or fewer loops than the curves, or a loop has no curve.
void st_CollectPseudoTangentVertices(const double* tolerances, double pseudoTangentAngle, tbx::TbmTriangleSet* mesh,
                                     const MhQuadFaceGenerator::InputBoundary* boundary, std::vector<int>* corners,
                                     std::vector<int>* pseudoTangents);

// ---- Sample points for the implicit surface ----

/// The vertices at the other end of each edge at a vertex, in the mesh's order; empty after a failure.
std::vector<long long> st_GetAllNeighborVtx(tbx::TbmTriangleSet* mesh, long long vertex);
/// @throws MhException for a vertex the mesh does not have.
Vec3 st_GetVertexPoint(tbx::TbmTriangleSet* mesh, long long vertex);
/// The vertices locally farthest, along the mesh's edges, from its free edges, and farther than `leastDistance`, by
/// their distance; of two whose balls of those radii overlap only the farther is kept.
/// @return 0; 99 after an exception, such as a null argument.
long st_CollectPointsFarFromFreeEdge(double leastDistance, tbx::TbmTriangleSet* mesh,
                                     std::multimap<double, long long>* farPoints);
/// `perLevel` points at equal steps along the longest contour line of each level of a field that is 0 on the mesh's
/// free edges and 1 at `centre`. At debug level 3 or more the contour lines are written into `debugDirectory`.
/// @return 0; -1 when a cancel stops the field's solve; 1 when the free-edge loops cannot be had; 3 when the field
///         cannot be solved; 4 when the contour lines
///         cannot be had; 5 when a length or a point of one cannot; 99 after an exception. Nothing is given on failure.
long st_CollectSamplePointsOnIntermediateContours(const double* tolerances, tbx::TbmTriangleSet* mesh, long centre,
                                                  const std::vector<double>& levels, long perLevel,
                                                  std::vector<MhwPolygonPoint>* samples, long debugLevel,
                                                  const std::string& debugDirectory);
/// Appends a polyline to a text file, resampled at about `step`, one point with its colour a line.
void st_WriteContourPoints(const char* path, const long color[3], double step, const MhwPolyline& polyline);

// ---- Loop and region fillings ----

/// Deletes the isolated edges of the body whose index exceeds `maxIndex`: those made since it was read.
/// @return 0; 1 when the isolated edges cannot be listed; 2 when an index cannot be read, with nothing deleted.
long st_DeleteNewIsolatedEdges(_YX_BODY* body, long maxIndex);
/// The points and normals of the far points whose distance is at least `share` of the farthest one's, farthest
/// first. A vertex whose point or normal cannot be had is reported under `function` and left out.
std::vector<std::pair<Vec3, Vec3>> st_CollectFarPointConstraints(tbx::TbmTriangleSet* mesh,
                                                                 const std::multimap<double, long long>& farPoints,
                                                                 double share, const char* function);
/// Whether every vertex of the polygon lies within ten mean edge lengths of the mesh's box and within one mean edge
/// length of the mesh; logs "Bad implicit surface" when not.
bool st_StaysNearMesh(tbx::TbmTriangleSet* mesh, tbx::TbmTriangleSet* polygon, const char* function);

/// Whether the loops can trim a polygon: no edge twice, none lying on another within `duplicateTolerance`.
/// @return 0 with the verdict; 10 when the duplicates cannot be looked for; 99 after an exception.
long st_VerifyTrimmingLoops(const double* tolerances, double duplicateTolerance,
                            const std::vector<ZarEdgeSequence>& loops, bool* valid);
/// The corners of a loop: joints where the edges' tangents part by more than 5 degrees, a reversal not counted.
/// @return 0 with the count; 1 to 4 when a curve or its ends cannot be read.
long st_CountCornerInLoop(const double* tolerances, const ZarEdgeSequence& loop, long* corners);
/// Writes the singular points (red for a positive index, else blue), corners (yellow) and pseudo-tangent vertices
/// (cyan) of a field's mesh, one point with its colour a line.
void st_WriteEVFile(const char* path, tbx::TbmTriangleSet* mesh, const std::vector<std::pair<int, int>>& singular,
                    const std::vector<int>& corners, const std::vector<int>& pseudoTangents);

// ---- Recovery faces ----

/// Faces for each failed sub-loop from a surface fitted to the piece of mesh it bounds; one sub-loop may get several,
/// or none when the fit makes none and still succeeds. The lists are filled at the end, where given, in the order of
/// `failed`. @param tol10 the fit's tolerance. @param finder aimed at `mesh`.
void st_CreateFacesFromFailedLoops(const double* tolerances, double tol10, tbx::TbmTriangleSet* mesh,
                                   MhwNearestPointFinder& finder, const std::vector<long>& failed,
                                   const std::vector<ZarEdgeSequence>& subLoops, _YX_SHELL* shell,
                                   std::vector<_YX_FACE*>* faces, std::vector<long>* stillFailed);
/// One face for each failed sub-loop, on a surface spanned by its own edge curves: it meets its neighbours in position
/// only. The lists are filled at the end, where given, in the order of `failed`.
void st_CreateG0FacesFromFailedLoops(const double* tolerances, const std::vector<long>& failed,
                                     const std::vector<ZarEdgeSequence>& subLoops, _YX_SHELL* shell,
                                     std::vector<_YX_FACE*>* faces, std::vector<long>* stillFailed);
/// The face of a loop on the surface spanned by its edge curves, turned over by transposing the surface where the loop
/// runs clockwise about its normal. Nothing is left behind on a failure.
/// @param face null to make the face and delete it again.
/// @return 0; 1 to 33 when a step fails (see the source); 99 after an exception.
long st_FillG0FaceFromLoop(const double* tolerances, const ZarEdgeSequence& loop, _YX_SHELL* shell, _YX_FACE** face);
/// Whether an edge of the loop has a degenerate curve.
/// @return 0; 10 to 15 when a kernel call fails; 99 after an exception.
long st_HasLoopDegenCurve(_YX_LOOP* loop, int* flag);

// ---- The filling face of three or four sides ----

/// Joins curves into one, each taken the way of its direction (+1 or -1), and approximates a join of several. Normal
/// curves join with angles as their tolerances and become a straight line where they barely turn.
/// @param joints where the joined curves meet, one parameter for each join: written when edge curves are joined, and
///        read when their normal curves are, which then meet at the same parameters, so that each value stands at
///        the parameter of its point. Null to leave the parameters as the joins make them.
/// @return 0 with the curve; 99 when a step fails or after an exception.
long st_ExtractCurveForCurveSequence(const double* tolerances, long count, const _nw_curv* const* curves,
                                     const int* directions, bool normalCurves, _nw_curv** curve,
                                     std::vector<double>* joints = nullptr);
/// A normal curve that barely turns as the line between its end values, else approximated.
/// @return 0; 99 when a step fails or after an exception.
long st_ApproximateNCurve(const double* tolerances, const _nw_curv* curve, _nw_curv** approximation);
/// A copy of the curve, reversed unless `direction` is 1.
long st_GetDirCurve(const _nw_curv* curve, int direction, _nw_curv** copy);

/// The face of a loop cut into three or four sides, each side a chain of edges in loop order: a filling surface of the
/// sides' curves, tangent to the normal curves of sides whose edges all have one, bounded by the loop. The edges that
/// the new face borders alone then take its normals, so that the next patch joins it tangentially.
/// @param implicit stands in for the missing surface, or null. @param mesh handed to a three-sided filling only.
/// @param shell receives the face; null for that of the edges.
/// @return 0 with the face; 2 or 3 when the four- or three-sided surface fails; 10 for another number of sides; 11
///         when an edge's curve cannot be read or the face cannot be made; 12 or 13 when a side's curve or normal curve
///         cannot be made; 99 after an exception.
long st_MakeFillingFace(const std::vector<ZarEdgeSequence>& sides, VertexNormalMap& vertexNormals,
                        st_EdgeCurveMap& edgeNormals, const MhImplicitSurface* implicit, tbx::TbmTriangleSet* mesh,
                        _YX_SHELL* shell, _YX_FACE** face);

}  // namespace mhns::filling
