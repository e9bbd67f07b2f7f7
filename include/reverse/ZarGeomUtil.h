#pragma once

#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "foundation/TbuMinMaxBoxN.h"
#include "kernel/Tessellation.h"
#include "mh_polygon/MhwPolyline.h"
#include "mh_util/MhKdTree.h"
#include "reverse/ZarEdgeSequence.h"
#include "vector/VecArg.h"

class MhDirectedVertex;
class MhwNearestPointFinder;
class VariationalRBF;
struct _nf_surf;
struct _nw_curv;

namespace mhns {
/// The foundation's object behind a kernel handle, which carries the element's named properties; null for null.
inline tbx::TbmElement* g_GetObjectFromHandle(tbx::TbmObjectHeader* handle) {
  return handle ? handle->GetTbmObject() : nullptr;
}

/// The other way: the handle that the kernel's calls take for an element's object; null for null.
inline tbx::TbmObjectHeader* g_GetObjectHandle(tbx::TbmObject* object) {
  return object ? object->GetObjectHeader() : nullptr;
}
}  // namespace mhns

/// Geometry on the kernel's B-rep, on NURBS curves and surfaces, and between these and meshes.
///
/// `tolerances` is the array of `yx_GetTol`. Members that return `long` give 0 on success and 99 after an exception.
/// New elements go to the current body. Curves and surfaces handed out are the caller's to free.
class MH_API ZarGeomUtil {
 public:
  ZarGeomUtil() = delete;

  // ---- Making and marking kernel elements. What a call made before it failed stays in the model. ----

  /// An edge on a copy of the curve, which is first scaled to [0, 1] in place.
  /// @param start, end null for a new vertex at that end of the curve.
  static bool CreateZarEdge(const double* tolerances, _nw_curv* curve, _tag_YX_CURVE_DEG degeneration, long,
                            _YX_VERTEX* start, _YX_VERTEX* end, _YX_EDGE*& edge);
  /// An edge without vertices. @param edge may be null. @return 10 when the kernel refuses it.
  static long AddEdgeFromNbc(long layer, long visible, long selectable, long color, long style, long width,
                             _tag_YX_CURVE_DEG degeneration, const _nw_curv* curve, _YX_EDGE** edge);
  /// A face whose outer loop is the sequences of `boundary`, one after another. The surface is flipped if that loop
  /// runs clockwise on it.
  /// @param shell may be null. @param innerLoops the edges of each hole, in any order and direction.
  /// @return 1 or 2 for the surface or a null output; 11 or 12 for the face; 21 or 22 for the boundary; 31 to 37 for a
  ///         hole. A face that fails after it was made is deleted again, with its loops.
  static long CreateFaceFromSurfaceAndBoundary(const double* tolerances, const _nf_surf* surface, _YX_SHELL* shell,
                                               const std::vector<ZarEdgeSequence>& boundary,
                                               const std::vector<std::vector<_YX_EDGE*>>& innerLoops, _YX_FACE** face);
  /// An untrimmed surface through boundary curves, as good as the fitter's quick limits allow: ten iterations and half
  /// the work of a full fit. @return 10 for none.
  static long CalcRectSurfaceFromCurves(const double* tolerances, long count, const _nw_curv* const* curves,
                                        _nf_surf** surface);
  /// The shell of the first edge whose first face has one, or null.
  static _YX_SHELL* GetZarShellFromEdges(const std::vector<_YX_EDGE*>& edges);
  /// Removes the body's marked fillets up to a radius. @return 1 when the kernel cannot.
  static long RemoveSpFilletAll(_YX_BODY* body, double maxRadius);

  /// The mark of a vertex at which a loop is always split into sides. A null or deleted vertex has none.
  static void SetVertexSeparateFlag(_YX_VERTEX* vertex, bool separates);
  static bool GetVertexSeparateFlag(const _YX_VERTEX* vertex);
  /// The vertices that two edges share, the first edge's start before its end, and null for the rest.
  /// @return 0; 1 for a null output; 11 or 12 when the vertices of the first or the second edge cannot be read.
  static long GetCommonVertex(const _YX_EDGE* first, const _YX_EDGE* second, _YX_VERTEX* common[2]);

  // ---- Display, and edges for inspection ----

  static void SetEdgeWidth(_YX_BODY* body, long width);
  static void SetEdgeColor(_YX_BODY* body, long color);
  /// A colour id; the sequence is the same in every run.
  static long GetRandomColor();
  /// @param edge may be null. @return 1 without a line, 2 without an edge.
  static long AddLineEdgeForDebug(const double* from, const double* to, long color, _YX_EDGE** edge);
  /// Appends two lines that draw the cross as a T. @return 1 when one of them fails; the first then stays appended.
  static long CreateEdgeForDirectedVertex(const MhDirectedVertex& vertex, long color, std::vector<_YX_EDGE*>& edges);

  // ---- Wire frames and loops ----

  /// Cleans the isolated edges of every body, then joins pairs that meet smoothly and simplifies the joined curves.
  /// @param kinkDegrees the largest kink that is joined over.
  static long CleanWireFrame(double tolerance, double kinkDegrees);
  /// Whether one of the edges lies on another within `distance`. Edges shorter than that are left out.
  /// @return 10 to 12 when an edge cannot be read, 22 or 23 when two cannot be compared.
  /// @throws MhException for a null output.
  static long IsIncludeEdgesDuplicatedToOthers(const double* tolerances, double distance, long count,
                                               _YX_EDGE* const* edges, bool* hasDuplicate);
  /// Chains the edges of a closed loop, in whatever order they come, and appends its sides. A side begins at each
  /// corner: a turn of more than `splitDegrees`, or one of `cornerVertices`. A loop without any is one side.
  /// @param normal the inside of the loop is on the left, seen from here.
  /// @param sharpCorners if not null, replaced by the numbers of the sides whose inner angle at the start is below
  ///        `sharpDegrees`. The side of a loop without corners is listed.
  /// @param concaveCorners if not null, replaced by 1 for each side that starts at a concave corner, else 0.
  static long ExtractBoundaryFromLoop(const double* tolerances, double, double splitDegrees, double sharpDegrees,
                                      _fw_vec normal, long count, _YX_EDGE* const* edges,
                                      const std::set<_YX_VERTEX*>& cornerVertices,
                                      std::vector<ZarEdgeSequence>* sequences, std::vector<long>* sharpCorners,
                                      std::vector<long>* concaveCorners);
  /// The sides of a loop of the model, split at turns above 15 degrees and at vertices with the separate flag.
  static long ExtractBoundaryFromLoop(const _YX_LOOP* loop, std::vector<ZarEdgeSequence>* sequences);
  /// Appends such sides for the longest boundary loop of the faces, and the edges of each other loop.
  /// @return 1 when the faces have no boundary; 10 when the split fails.
  static long GetBoundayLoopsOfConnectedFaces(const double* tolerances, double distance, long count,
                                              _YX_FACE* const* faces, std::vector<ZarEdgeSequence>& outerSequences,
                                              std::vector<std::vector<_YX_EDGE*>>& innerLoops);
  /// The nearest point of a chain of edges around a position, which is an index and a parameter of that edge. The
  /// search walks both ways while that is promising, and ends at the first point nearer than `stopDistance`.
  /// @param distance, nearest may be null. @return 10 for a deleted edge; 11 or 12 when the kernel fails.
  static long CalcLocalDistFromPointToEdgeSequence(const double* tolerances, double stopDistance, const _fw_vec& point,
                                                   const std::vector<ZarEdgeDir>& sequence,
                                                   const std::pair<std::size_t, double>& start, double* distance,
                                                   std::pair<std::size_t, double>* nearest);

  // ---- Projection onto faces ----

  /// The loops of a face as polylines in its parameter plane, made once for many points. Copies share the arrays, so
  /// the owner calls `Free` on just one of them.
  struct MH_API FacePolyData {
    /// @return 2 to 6 when the kernel fails; `Free` is due in any case.
    long Prepare(const double* tolerances, _YX_FACE* face);
    void Free();

    long nLoop = 0;
    _YX_LOOP** ppzLoop = nullptr;
    int* piFreeLoop = nullptr;  ///< 1 for a loop that nothing else shares an edge with.
    long* pnLoopCurve = nullptr;
    _nw_curv*** pppzLoopCurve = nullptr;
  };

  /// The foot of a point on the trimmed face, or else the nearest point of its edges.
  /// @param skipFreeInnerLoops holes with free edges only count as part of the face.
  /// @param uv, inside may be null; `inside` tells that the foot is a perpendicular one within the loops.
  /// @return 1 to 5 when the kernel fails.
  static long CalcDistFromPointToFace(const double* tolerances, const _YX_FACE* face, const FacePolyData& prepared,
                                      const double* point, bool skipFreeInnerLoops, double* distance, double* foot,
                                      double* uv, bool* inside);
  /// The largest distance of an edge from a face that it bounds, as the face lies on its surface within its loops:
  /// from each point of the edge to the foot on the surface that is reached from the face's border next to it, where
  /// that foot lies within the loops, else to the border, the edge's curve in the face's parameters laid onto the
  /// surface. The foot on the whole surface may lie elsewhere, as on another sheet of a surface that folds; the gap is
  /// never less than the edge's distance from the whole surface.
  /// @return 1 to 4 when the kernel fails; 5 when the edge has no use in the face with a curve in its parameters.
  static long CalcEdgeGapToFace(const double* tolerances, _YX_EDGE* edge, _YX_FACE* face, const FacePolyData& prepared,
                                double* gap);
  /// The foot on the nearest of the faces whose boxes come within 8 of the point; of two that are about as near, one
  /// with an inside foot wins. Free holes count as filled. The three lists run in parallel.
  /// @param index may be null; -1, with `foot` and `inside` unchanged, when no face gives a foot.
  /// @return -1 when no box is in reach.
  static long ProjectPointToFaces(const double* tolerances, _fw_vec point, long* index, _fw_vec* foot, bool* inside,
                                  const std::vector<_YX_FACE*>& faces, const std::vector<tbx::TbuMinMaxBoxN<3>>& boxes,
                                  const std::vector<FacePolyData>& prepared);
  /// Whether a point that both faces share belongs on the first: planes go before other analytic surfaces, these before
  /// free-form ones, and among equals the strictly longer boundary wins. @return 1 to 3, with true, on failure.
  static long IsPriorFaceForProjection(const _YX_FACE* face, const _YX_FACE* other, bool* isPrior);

  // ---- Curves and polylines on a mesh ----

  /// A piece of a curve that runs over a mesh. Whoever holds the record frees the curve.
  struct INNER_SEGMENT {
    _nw_curv* pzCurve = nullptr;
    MhwPolygonPoint aTerminal[2];
    bool abOnPolyline[2] = {false, false};  ///< The end is a crossing with a polyline, not an end of the whole curve.
  };

  /// Cuts a curve over [0, 1] where it crosses polylines, and appends the pieces that lie nearer to the mesh than
  /// `maxDistance`. @param polylineCurves a curve along each polyline.
  /// @return 1 when the two lists differ in length; 2, 3, 10 or 11 when a curve cannot be crossed or evaluated.
  static long ExtractInnerSegmentInOneCurve(tbx::TbmTriangleSet* mesh, const MhwNearestPointFinder* finder,
                                            const double* tolerances, double maxDistance, const _nw_curv* curve,
                                            const std::vector<MhwPolyline>& polylines,
                                            const std::vector<_nw_curv*>& polylineCurves,
                                            std::vector<INNER_SEGMENT>& segments);
  /// Lays such a piece on the mesh, with its crossing ends on the polylines and without ends that run along the mesh
  /// boundary. @return 1 without a curve, or when nothing is left; 2 when it cannot be laid; 3 when pinning fails.
  static long ProjectInnerSegment(tbx::TbmTriangleSet* mesh, const MhwNearestPointFinder& finder,
                                  const double* tolerances, const INNER_SEGMENT& segment,
                                  const std::vector<MhwPolyline>& polylines, MhwPolyline& projected);
  /// Replaces `sides` by a closed polyline cut into one piece for each reference, in their order and direction. The
  /// references follow each other round the loop, either way.
  /// @param mergeDistance the ends of the loop coincide within it.
  /// @return 1 for a reference of under two points; 2 for under two segments in all; 3 or 4 when the cutting fails.
  static long ExtractPolylineForPolylineLoop(const double* tolerances, double mergeDistance, const MhwPolyline& loop,
                                             const std::vector<std::vector<_fw_vec>>& references,
                                             std::vector<MhwPolyline>& sides);
  /// The same with directed curves as the references. @return also 1 to 4 when a curve cannot be sampled.
  static long ExtractPolylineForEdgeSequence(const double* tolerances, double mergeDistance, const MhwPolyline& loop,
                                             long count, const _nw_curv* const* curves, const GR_DIR* directions,
                                             std::vector<MhwPolyline>& sides);

  // ---- Curves through points, and their fairing ----

  /// The cubic over [0, 1] through `count` points, with `count` + 2 control points and a knot at each inner parameter.
  /// @param parameters rising; the first and the last are taken as 0 and 1.
  /// @param startTangent, endTangent three times the outermost legs of the control polygon, that is the derivatives
  ///        times their end spans, as `gm_CalcBesselTangentsFromPassingPoints` gives them.
  /// @return 1 for under two points; 2 without memory; 10 r + 3 or 10 r + 4 when solving or making fails with r.
  static long mcCrNbCv(const double* tolerances, long count, PointsIn points, const double* parameters,
                       Vec3In startTangent, Vec3In endTangent, _nw_curv** curve);

  enum : int { kSmoothPointsFirst = 0, kKeepPoints = 1 };
  /// A cubic within `deviation` of a row of points.
  /// @param mode with `kSmoothPointsFirst` the row is first resampled about `spacing` apart, and faired.
  static bool CreateCurveOnSurface(const double* tolerances, double deviation, int count, PointsIn points,
                                   _nw_curv** curve, int mode, double spacing);
  /// One curve along the sequence, in its direction: exact for a single edge, else an approximation.
  static long ExtractCurveForEdgeSequence(const double* tolerances, const ZarEdgeSequence& edges, _nw_curv** curve);
  /// A copy whose start (`terminal` 0) or end (1) meets a point (`level` 0), also a tangent line (1), and also a
  /// curvature towards `normal` (2). A curve of fewer than 2 `level` + 2 control points is copied as it is.
  /// @param deviations null, or receives how far each of the three outermost control points moved.
  /// @return 11 without a curve; 21 when the conditions cannot be met.
  static long MaintainNbcTerminalContinuity(const double* tolerances, const _nw_curv* curve, long terminal, long level,
                                            const double* point, const double* tangent, const double* normal,
                                            double curvature, _nw_curv** adjusted, double* deviations);

  /// Copies over [0, 1] without weights, of one order and with the same simple inner knots. Shapes change where a knot
  /// has to move or lose its multiplicity.
  /// @param knotTol knots this near to each other become one; 0 or less for the zero tolerance.
  /// @param maxSpanLength if positive, spans at least twice as long on either curve are divided.
  static long Adjust2Curve(const double* tolerances, double knotTol, double maxSpanLength, const _nw_curv* curve1,
                           const _nw_curv* curve2, _nw_curv** adjusted1, _nw_curv** adjusted2);
  static long Adjust2Curve(const double* tolerances, const _nw_curv* curve1, const _nw_curv* curve2,
                           _nw_curv** adjusted1, _nw_curv** adjusted2);

  /// Moves the inner ones of some points of a curve until the cubic through them bends least, or each is its limit
  /// away from where it was. Where none moves by more than 0.001, the result is a copy of the curve.
  /// @param points, fairedPoints x, y, z and a weight of 1 for each of the rising `parameters`.
  /// @return 1 for a null output; 2 without a curve; 5 or 6 for parameters that do not rise.
  static long FairingCurve(const double* tolerances, const _nw_curv* curve, const std::vector<double>& points,
                           const std::vector<double>& parameters, const std::vector<double>& limits,
                           std::vector<double>& fairedPoints, _nw_curv** faired);
  /// The same for the points that belong to the control points, all with one limit. @return 5 when that fails.
  static long FairingCurve2(const double* tolerances, const _nw_curv* curve, double limit, _nw_curv** faired);
  /// Approximates within `limit`, fairs, and restores the end tangents unless that costs more than `limit` again.
  /// For a curve without length it returns 0 and writes nothing.
  /// @return 2 for the curve or its ends; 5 when the approximation fails, 6 when the fairing does.
  static long FairingCurve3(const double* tolerances, const _nw_curv* curve, double limit, _nw_curv** faired);

  // ---- Pass points and normals along boundaries ----

  /// The points through which an implicit surface has to pass, each known by its place in their list.
  using PassPointKdTree = mhns::KdTree;
  using PassPointRecord = mhns::KdTree::Record;

  /// Spans closed loops by an implicit surface that continues the faces beside them, and meshes it coarsely. The mesh
  /// is not trimmed: it reaches beyond the loops.
  /// @param dOffset samples of the edges closer together count as one; a normal counts only where its neighbours are
  ///        about twice as far away.
  /// @param dCellCoef the size of the triangles as a fraction of the diagonal of all points; negative for 0.05.
  /// @param faces those that may give normals. @param extraPoints further points, each with a unit normal.
  /// @param rbf receives the function, which falls along the normals.
  /// @return 10 or 11 when an edge cannot be sampled; 11 without points; 31 when they determine no function; 32 or 33
  ///         when it gives no mesh; 40 for a null mesh. After a failure the mesh is unchanged.
  static long CreateImplicitSurfaceFromLoop(const double* tolerances, double dOffset, double dCellCoef,
                                            const std::string& name, const std::vector<ZarEdgeSequence>& loops,
                                            const std::vector<_YX_FACE*>& faces,
                                            const std::vector<std::pair<_fw_vec, _fw_vec>>& extraPoints,
                                            VariationalRBF& rbf, tbx::TbmTriangleSet* mesh);
  static long CreateImplicitSurfaceFromLoop(const double* tolerances, double dOffset, long id,
                                            const std::vector<ZarEdgeSequence>& loops,
                                            const std::vector<_YX_FACE*>& faces, VariationalRBF& rbf,
                                            tbx::TbmTriangleSet* mesh);

  // ---- Continuity, fitting and fairing of surfaces ----

  /// Bends the surface of a face towards some edges, and keeps the result if it is nearer to them. Leaving the face as
  /// it is counts as success. No other thread may fit surfaces meanwhile.
  /// @param fitTol the gap to aim at; -1 for half the model's gap tolerance.
  /// @param maxGap if positive, a face with an edge farther away than this is left alone.
  /// @param fitToCurves3 false for the kernel's fitter of curves that need not meet.
  /// @param stopWanted asked before each round of the fit to curves that meet; when it answers true, the face is left
  ///   as it is and 6 returned.
  /// @return 2 for the face; 5 for an edge; 6 when measuring or fitting fails; 10 to 12 for the surface.
  static long FitSurfaceToEdges(_YX_FACE* face, double fitTol, double maxGap, long nEdge, _YX_EDGE* const* edges,
                                bool fitToCurves3, const std::function<bool()>& stopWanted = {});
  /// The same for all edges of the face. @param checkSurface leave analytic surfaces, and those closed in u, alone.
  /// @return 1 or 4 for the face; 10 when the fit fails or is stopped.
  static long FitSurfaceToEdges(_YX_FACE* face, double fitTol, double maxGap, bool checkSurface,
                                const std::function<bool()>& stopWanted = {});
  /// How far an edge may lie from its face for the short form below, in model gap tolerances.
  static constexpr double kGapsHealed = 100;
  /// The same for gaps of up to `kGapsHealed` times the model's gap tolerance.
  static long FitSurfaceToEdges(_YX_FACE* face, bool checkSurface, const std::function<bool()>& stopWanted = {});
  /// Runs `refit` on the face and takes it back where it moved the face farther than the widest gap between the
  /// face's edges and its old surface, and 10 model gap tolerances more: there the fitter bent the surface to reach
  /// its edges. Where the move cannot be measured the refit stays. @return what `refit` returned.
  static long RefitWithinGaps(_YX_FACE* face, const std::function<long()>& refit);
  /// How far a face moves from the surface `before` to `after`: the largest distance from `before` to `after` at the
  /// points of a grid inside the face's edges as they lie on `before`, and the widest gap between those edges and
  /// `before`. The surfaces must be open. @return false where an edge or a point cannot be followed on the surfaces.
  static bool MeasureSurfaceMove(_YX_FACE* face, const _nf_surf* before, const _nf_surf* after, double* moved,
                                 double* widestGap);

  /// A copy with one boundary laid on a reference surface, as far as it runs over that on both sides of a seed, and
  /// made tangent to it there. An end that is still over the reference is cut back by one sample. Where tangency cannot
  /// be had, that is logged and the call still succeeds.
  /// @param side a `nurbs::Side`. @param seed a parameter along that boundary.
  /// @return 1 or 2 for the boundary; 3 or 4 when the seed is not over the reference; 30 when too little of the
  ///         boundary is; 31 to 50 when the new boundary cannot be made.
  static long MaintainNbfBoundaryContinuity(const double* tolerances, const _nf_surf* reference,
                                            const _nf_surf* surface, long side, double seed, _nf_surf** adjusted);

  enum : long { kProjectAllKnots = 0, kProjectKnotInU = 1, kProjectKnotInV = 2 };
  /// A copy of a bicubic surface whose points at the inner knots lie on faces, given as for `ProjectPointToFaces`. It
  /// keeps the control points of the boundaries, but no weights. A direction of one span first gets a knot.
  /// @param mode which points move: all, or those whose u or v is `knotValue`.
  /// @return 1 for another degree; 12 for a point with no face in reach; 21 to 32 for repeated inner knots.
  static long ProjectInnerToRefSrf(const double* tolerances, const _nf_surf* surface,
                                   const std::vector<_YX_FACE*>& faces, const std::vector<tbx::TbuMinMaxBoxN<3>>& boxes,
                                   const std::vector<FacePolyData>& prepared, long mode, double knotValue,
                                   _nf_surf** projected, long = 0, const char* = nullptr);

  /// Fairs a surface through a grid of its points as `FairingCurve` does a curve: the four borders first, then the
  /// inside. The corners stay. A grid in which no inner point moves gives a copy.
  /// @param points a row for each v, with x, y, z and a weight for each u. @param offsets the limits, in the same rows.
  /// @return 1 for a null output; 2 for an empty grid; 3 without a surface; 5 when the borders fail, 6 the inside.
  static long FairingSurface(const double* tolerances, const _nf_surf* surface,
                             const std::vector<std::vector<double>>& points, const std::vector<double>& parametersU,
                             const std::vector<double>& parametersV, const std::vector<std::vector<double>>& offsets,
                             _nf_surf** faired);
  /// The same for the points at the knots of a bicubic surface with simple knots, all with one limit.
  /// @param nFixBoundary 1 or 2 lines of the grid along each side stay, and with them the boundary curves; 0 for none.
  /// @return 1 for a null output; 2 or 3 for no surface or another degree; 5 or 7 for repeated knots; 50 on failure.
  static long FairingCubicSplineSurface(const double* tolerances, double dOffset, const _nf_surf* surface,
                                        long nFixBoundary, _nf_surf** faired);

  // ---- Meshes from faces and loops ----

  /// Replaces each output by one entry for each face. Corners are numbered within their own face.
  /// @param dTol, dAngle the largest chord height, and the largest turn along a triangle side in degrees.
  static bool TessellateFaces(double dTol, double dAngle, const std::vector<_YX_FACE*>& faces,
                              std::vector<long>& pointCounts, std::vector<std::vector<ov_TzTessPoint>>& points,
                              std::vector<std::vector<ov_TzTessVec>>& normals,
                              std::vector<std::vector<ov_TzTessUVPnt>>& uvs, std::vector<long>& polygonCounts,
                              std::vector<std::vector<ov_TzTessPolygon>>& polygons);

  /// May change the arguments of `MhPDQ::Remesh`, which come preset, and says whether to remesh at all.
  using RemeshCriterion = bool (*)(tbx::TbmTriangleSet* mesh, double* longLength, double* shortLength,
                                   double* deviation, double* boundaryDeviation, double* flatCosine, int* rounds);
  /// One mesh of the faces. Two or more are stitched across gaps of up to 0.1; a single face stays open at its seam.
  /// @param ppMesh receives a new mesh for the caller to delete; unchanged after a failure.
  /// @param pfnRemeshCriterion null to remesh only edges far longer or shorter than a typical one.
  /// @param bFillHole close all boundary loops but the longest.
  /// @param bDebug write the mesh after each stage as an OBJ file into `debugDir`.
  static bool TessellateFaces(double dTol, double dAngle, const std::vector<_YX_FACE*>& faces,
                              tbx::TbmTriangleSet** ppMesh, bool bRemesh, RemeshCriterion pfnRemeshCriterion,
                              bool bFillHole, bool bDebug, const char* debugDir);
};
