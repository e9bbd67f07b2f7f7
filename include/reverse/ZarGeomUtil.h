#pragma once

#include <cstddef>
#include <set>
#include <utility>
#include <vector>

#include "foundation/TbuMinMaxBoxN.h"
#include "mh_polygon/MhwPolyline.h"
#include "reverse/ZarEdgeSequence.h"

class MhDirectedVertex;
class MhwNearestPointFinder;
struct _nf_surf;
struct _nw_curv;

/// Geometry on the kernel's B-rep, on NURBS curves and surfaces, and between these and meshes.
///
/// `tolerances` is the array of `yx_GetTol`. Members that return `long` give 0 on success and 99 after an exception.
/// New elements go to the current body. Curves and surfaces handed out are the caller's to free.
class MH_API ZarGeomUtil {
 public:
  ZarGeomUtil() = delete;

  // ---- Making and marking kernel elements. A call that fails adds nothing to the model. ----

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
  ///         hole.
  static long CreateFaceFromSurfaceAndBoundary(const double* tolerances, const _nf_surf* surface, _YX_SHELL* shell,
                                               const std::vector<ZarEdgeSequence>& boundary,
                                               const std::vector<std::vector<_YX_EDGE*>>& innerLoops, _YX_FACE** face);
  /// An untrimmed surface through boundary curves, as good as ten iterations and a minute allow. @return 10 for none.
  static long CalcRectSurfaceFromCurves(const double* tolerances, long count, const _nw_curv* const* curves,
                                        _nf_surf** surface);
  /// The shell of the first edge whose first face has one, or null.
  static _YX_SHELL* GetZarShellFromEdges(const std::vector<_YX_EDGE*>& edges);
  /// Removes the body's marked fillets up to a radius. @return 1 when the kernel cannot.
  static long RemoveSpFilletAll(_YX_BODY* body, double maxRadius);

  /// The mark of a vertex at which a loop is always split into sides. A null or deleted vertex has none.
  static void SetVertexSeparateFlag(_YX_VERTEX* vertex, bool separates);
  static bool GetVertexSeparateFlag(const _YX_VERTEX* vertex);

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

  // ---- Pass points and normals along boundaries ----

  // ---- Continuity, fitting and fairing of surfaces ----

  // ---- Meshes from faces and loops ----
};
