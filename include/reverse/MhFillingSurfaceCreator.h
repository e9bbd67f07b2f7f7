#pragma once

// NURBS surfaces that fill a loop of three or four boundary curves.

#include <vector>

#include "kernel/Handles.h"
#include "mh_export.h"
#include "mh_polygon/MhwFwd.h"

struct _nf_surf;
struct _nw_curv;
class MhImplicitSurface;
class MhwNearestPointFinder;
class ZarEdgeSequence;

/// Builds the filling surfaces of vertex blends and filled regions. Every member is static; the class holds nothing.
///
/// A loop is given as its sides in loop order, one curve each, side i ending where side i + 1 begins. A direction of
/// `YX_DIR_FORWARD` says that the curve runs the way of the loop; any other value, that it runs against it. Curves and
/// surfaces are taken over [0, 1], and the inputs are never changed.
///
/// Four sides A B, B C, C D, D A give a surface with A at (0, 0), B at (1, 0), C at (1, 1) and D at (0, 1): side 0 is
/// v = 0, side 1 is u = 1, side 2 is v = 1 and side 3 is u = 0. Three sides take the shortest as v = 0 (from A to B),
/// the next as u = 1 (from B to the opposite corner C) and the one before as u = 0 (from A to C); v = 1 collapses
/// into C.
///
/// A normal curve of a side gives, at each parameter of the side's curve, the normal that the filling must have there;
/// null where a side has none. A side flag asks that the side's normals be checked and imposed again when the first
/// tangent fit misses them by more than half a degree.
class MH_API MhFillingSurfaceCreator {
 public:
  MhFillingSurfaceCreator() = default;
  MhFillingSurfaceCreator(const MhFillingSurfaceCreator&) = default;
  MhFillingSurfaceCreator& operator=(const MhFillingSurfaceCreator&) { return *this; }
  virtual ~MhFillingSurfaceCreator() = default;

  /// The Coons patch of four curves, with its inside pulled onto `reference` where that is given and keeps the patch
  /// sound, and then made tangent to the normal curves where all four are given. Each stage whose result fails the
  /// check of the control net (or strays from `reference`) is dropped for the surface before it.
  /// @return 0 with a new surface; 20 when the patch cannot be made; 21 when the normal curves cannot be arranged; 22
  ///         when a check itself fails; 99 after an exception. Nothing is stored unless 0.
  static long CalcSurface4Side(_nw_curv* const curves[4], _nw_curv* const normalCurves[4], const GR_DIR directions[4],
                               const bool sideFlags[4], const MhImplicitSurface* reference, _nf_surf** surface);

  /// A three-sided surface. With a mesh, it follows iso-curves traced on the mesh and is then made tangent to the
  /// normal curves where all three are given; without one, or when that fails, it is the plain patch of the curves
  /// pulled onto `reference`, without tangency.
  /// @param mesh the region's triangles, or null; only read.
  /// @return 0 with a new surface; 1 when a curve cannot be measured; 10 when both ways fail; 21 when the normal curves
  ///         cannot be arranged; 22 when the check of the net fails; 99 after an exception.
  static long CalcSurface3Side(_nw_curv* const curves[3], _nw_curv* const normalCurves[3], const GR_DIR directions[3],
                               const bool sideFlags[3], const MhImplicitSurface* reference, tbx::TbmTriangleSet* mesh,
                               _nf_surf** surface);

  /// The bicubic surface bounded by four curves that passes through the mesh where the level lines of two smooth
  /// fields, each running from one side to its opposite with the curves' parameters along the others, cross at the
  /// curves' knots.
  /// @param distance how near the loop must close, and two crossings of one pair of iso-curves must lie.
  /// @param knotTolerance knots this near merge when opposite curves are made compatible; 0 or less for entry 1.
  /// @param segmentLength longer spans are divided then; -1 for none.
  /// @param fairingWeight the surface is faired only when it is positive.
  /// @param mesh one disc of triangles, bounded by the curves; only read. Null is refused.
  /// @param debugDirectory where the steps are written when `debug` is set.
  /// @return 0 with a new surface; 1 for no mesh or when its border cannot be traced; 2 unless it is one loop; 3 when
  ///         it does not close; 4 when it cannot be cut into sides; 5 when the curves cannot be prepared; 6 to 15 when
  ///         knots or iso-curves fail; 20 to 23 when a pass point fails; 24 when a cancel stops it, which it polls for
  ///         while it solves the field of each direction, after the iso-curves of one direction and before each row of
  ///         pass points; 31 to 62 when the surface cannot be built or its extra knots removed; 70 to 73 when a
  ///         prepared curve has repeated knots; -1 or -2 when the knot added to a single span in u or v does not come
  ///         out again alone; 99 after an exception.
  static long CalcSurfaceFrom4CrvAndPolygon(const double* tolerances, double distance, double knotTolerance,
                                            double segmentLength, double fairingWeight, tbx::TbmTriangleSet* mesh,
                                            _nw_curv* const* curves, const GR_DIR* directions, _nf_surf** surface,
                                            bool debug, const char* debugDirectory);
  // ---- Loops of any number of sides, through a surface fitted to the mesh they bound ----

  /// Faces for one loop of any number of sides, filled as a vertex blend over the piece of mesh that the loop bounds.
  /// @param finder aimed at `mesh`. @param faces replaced by the faces made.
  /// @return 0; 1 unless there is one loop, or when the filling fails or makes no face; 2 when the loop cannot be laid
  ///         on the mesh or the piece cut; 3 when the piece cannot be sized.
  static long CalcSurfaceMultiSide(const double* tolerances, tbx::TbmTriangleSet* mesh, MhwNearestPointFinder& finder,
                                   const std::vector<ZarEdgeSequence>& loops, std::vector<_YX_FACE*>& faces);

  /// Faces over a piece of mesh bounded by the loops, on one swept or free-form surface fitted to the whole piece.
  /// @param tolerance the fit tolerance of the trial of a swept surface, and the gap allowed to the edges.
  /// @param shell receives the faces; null leaves them outside any shell.
  /// @param faces gains the faces made.
  /// @return 0; 1 when the fit fails; 2 when it makes no face.
  static long CalcSurfaceGenericFromPolygon(const double* tolerances, double tolerance, tbx::TbmTriangleSet* mesh,
                                            const std::vector<ZarEdgeSequence>& loops, _YX_SHELL* shell,
                                            std::vector<_YX_FACE*>& faces);
  /// The same for one loop over a whole mesh: the piece that the loop bounds is cut out first.
  /// @param finder aimed at `mesh`.
  /// @return 0; 1 unless there is one loop; 2 when the loop cannot be laid on the mesh or the piece cut; 3 when the
  ///         piece cannot be sized or the fit fails.
  static long CalcSurfaceGeneric2(const double* tolerances, double tolerance, tbx::TbmTriangleSet* mesh,
                                  MhwNearestPointFinder& finder, const std::vector<ZarEdgeSequence>& loops,
                                  _YX_SHELL* shell, std::vector<_YX_FACE*>& faces);
  /// The same in the shell of the first face that meets the first loop, if any.
  /// @return 0; 1 without a loop; 10 to 12 when the shell cannot be found; 21 when the filling fails.
  static long CalcSurfaceGeneric(const double* tolerances, double tolerance, tbx::TbmTriangleSet* mesh,
                                 MhwNearestPointFinder& finder, const std::vector<ZarEdgeSequence>& loops,
                                 std::vector<_YX_FACE*>& faces);
};
