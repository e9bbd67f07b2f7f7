#pragma once

// The steps of the section surface that its source files share. The conventions are those of SectionSurface.h.

#include <map>
#include <memory>
#include <vector>

#include "mh_util/MhReport.h"
#include "nurbs/Analytic.h"
#include "reverse/fillet_surface/SectionSurface.h"
#include "vector/Vec3.h"

namespace mhns::fillet {

inline constexpr LogSource kSectionSurfaceLog("reverse/RvCreateFillet");

/// What the surface of one fillet asks of its side edges and their faces again and again, round after round: the arc
/// lengths of whole edges, and the normals of the faces beside them at side points and at samples. While a cache
/// lives on a thread each is computed once and then remembered, with the inputs that it was computed from, so that
/// the results stay the same. The kernel must not change the side edges or their faces meanwhile. The outermost cache
/// counts; inner ones change nothing.
class ScopedSideCache {
 public:
  struct Maps;

  ScopedSideCache();
  ScopedSideCache(const ScopedSideCache&) = delete;
  ScopedSideCache& operator=(const ScopedSideCache&) = delete;
  ~ScopedSideCache();

  /// The cache of the thread, or null.
  static Maps* Active();

 private:
  std::unique_ptr<Maps> m_maps;
};

/// The normal of a face beside a side edge at the foot of a point of the edge's curve, sought from `start` when
/// given, with the parameters of the foot; remembered while a `ScopedSideCache` lives.
/// @return 0; 1 to 3 as `st_GetSurfaceNormalAtNearestPnt`.
long st_GetNeighbourNormalAtSample(const double* tolerances, const _YX_EDGE* edge, const _nf_surf* neighbour,
                                   double parameter, const double* point, const double* start, double* uv,
                                   double* normal);

/// The plane through a point with a normal, as an unbounded analytic surface.
/// @return 0 or the kernel's result; 1 without an output; 11 for a zero normal; 12 when no frame can be made.
long st_CreatePlane(const double* tolerances, const double* point, const double* normal, nurbs::Analytic** plane);

/// The crossing of a curve with a plane that lies nearest to `planePoint`; either output may be null.
/// @return 0; -1 when the curve does not meet the plane; 11, 21, 22, 23 when a step fails.
long st_CalcIntCurveAndPlane(const double* tolerances, const _nw_curv* curve, const double* planePoint,
                             const double* planeNormal, double* parameter, double* point);

/// The surface of the single face beside an edge; `found` is false for an edge without exactly one face.
/// @return 0; 1 when the edge's faces or the face's surface cannot be read.
long st_GetSingleFaceSurface(_YX_EDGE* edge, bool* found, _nf_surf** surface);

/// The unit normal of the single face beside the edge of a side point, at the edge's point of its parameter. `found`
/// is false for a point on an extension, a border edge or an edge without exactly one face.
/// @return 0; 1 when the edge, its face or its curve cannot be read; 3 to 5 when evaluating fails.
long st_GetSurfaceNormalAtSectionTerminal(const double* tolerances, const ZarEdgeSequence& side0,
                                          const ZarEdgeSequence& side1, const std::vector<bool>& borderFlags0,
                                          const std::vector<bool>& borderFlags1, const SectionInfo& section, long side,
                                          bool* found, double* normal);

// ---- Checks of a surface against the sides, and sections added where it fails them ----

/// The samples along the sides where the fillet surface meets the face beside them at more than one degree.
struct NotG1Samples {
  std::vector<_nw_curv*> curves;  ///< the side edge's curve, owned by the kernel
  std::vector<long> sides;
  std::vector<long> edges;  ///< in the side's sequence
  std::vector<double> parameters;
  std::vector<Vec3> points;

  void clear() { *this = {}; }
  std::size_t size() const { return parameters.size(); }
};

/// Whether a side edge with a single face leaves that face's surface by more than `gapTolerance`.
/// @return 0; 1, 2, 4, 5 when an edge, its face or the measure fails.
long st_CheckRCurveSideSurfaceMaxGap(const double* tolerances, double gapTolerance, const ZarEdgeSequence& side0,
                                     const ZarEdgeSequence& side1, bool* hasGap);

/// The largest angle between the fillet's normal and its neighbour's at a side that still counts as tangent.
inline constexpr double kG1AngleDegrees = 1.0;
/// The same on a noisy scan. Its sides lie a little inside or outside the round, by up to a sixth of an edge, where the
/// round has turned off the faces beside it by as much as that over its radius: with noise of a tenth of the edge
/// along the normals, 1.6 degrees on an R 6 round and 5 on an R 1.5 one. Held to one degree there, the surface has to
/// bend off its radius within each section, and the sections that the check adds are bent alike.
inline constexpr double kNoisyScanG1AngleDegrees = 8.0;

/// The angle at which a fillet surface counts as tangent to its neighbours for the surfaces made now
/// (`ScopedNoisyScan`).
double st_G1AngleDegrees();

/// Appends the samples along side edges with a single face, border edges left out, where the normals of that face
/// and of the fillet surface part by more than `st_G1AngleDegrees`.
/// @return 0; 1, 2, 4 to 8 when a step fails.
long st_CheckG1ContinuityAlongFilletSides(const double* tolerances, const ZarEdgeSequence& side0,
                                          const ZarEdgeSequence& side1, const std::vector<bool>& borderFlags0,
                                          const std::vector<bool>& borderFlags1, const _nf_surf* fillet,
                                          NotG1Samples* samples);

/// The normal of a surface at the foot of a point, sought from `start` when given, with the foot's parameters.
/// @return 0; 1, 2 when the foot cannot be found; 3 when the normal cannot.
long st_GetSurfaceNormalAtNearestPnt(const double* tolerances, const _nf_surf* surface, const double* point,
                                     const double* start, double* uv, double* normal);

/// Makes the sections take the point of side `side` at (`edgeIndex`, `parameter`) into account: a section at it
/// that is not used yet becomes used, one that is used gets a section halfway to each neighbour, and else a section
/// is inserted through the point.
/// @param extensions the four extension curves, each may be null.
/// @return 0; 2, 3, 6, 11 when a step fails.
long st_InsertSectionInfo(const double* tolerances, double dTol, const ZarEdgeSequence& side0,
                          const ZarEdgeSequence& side1, _nw_curv* const* extensions, const _nw_curv* curve, long side,
                          long edgeIndex, double parameter, SectionInfoQueue* sections);

// ---- Section curves ----

/// Finds what terminal normals section `index` can get (with `fallback` also from its neighbours and its own points)
/// and stores the new ones in it.
/// @param normals, has per side the normal, old or new, and whether there is one; each may be null.
/// @return 0; 1, 2, 4 when a step fails.
long st_PrepareSectionInfoTerminalNormals(const double* tolerances, const ZarEdgeSequence& side0,
                                          const ZarEdgeSequence& side1, const std::vector<bool>& borderFlags0,
                                          const std::vector<bool>& borderFlags1, std::vector<SectionInfo>& sections,
                                          long index, bool fallback, Vec3* normals, bool* has);

/// Gives the sections without a normal at a side that lie farther than a radius from any section with one the
/// normal of their own points there. @return 0; 99 after an exception.
long st_PrepareTerminalNormalsOfSectionInfoFarFromSectionWithNormal(const double* tolerances,
                                                                    std::vector<SectionInfo>& sections,
                                                                    double traceStep);

/// Where a section of a fillet meets the faces beside it: the unit normal of its plane, its two side points, and the
/// unit normals of the faces there, in its plane, each turned towards the other side point.
struct TangentFrame {
  Vec3 plane;
  Vec3 points[2];
  Vec3 normals[2];
};

/// The radius of the round that touches the faces beside each section, fitted to the fillet's vertices: for a radius
/// r a section's centre is the point of its plane r off both faces' lines, and r is the one that sets the vertices
/// between those lines nearest their circles, their misses summed in squares. Each face's line may move along its
/// normal, the same for the whole fillet, by as much as the vertices of that face just beyond the tangent points ask;
/// at least five of each face's must lie there at the end.
/// Each vertex counts for the section with the nearest middle: within the section's wedge, some degrees inside the
/// tangent points, and within half a radius of its circle, or on a face within a radius beyond its tangent point.
/// A noisy scan crosses a narrow round with a few mesh edges, and on its quarter turn a free circle's centre and radius
/// trade off: each section's circle reads the radius some 7 % apart, their median up to 3 % off, where the centre
/// held by the faces leaves one unknown for all the vertices. But a quarter turn reads a face standing off by some
/// two and a half times over in the radius, and a narrow face's plane may be fitted a fiftieth of a millimetre off
/// where it meets the round; hence the moves. The vertices, not the points where a section crosses the triangles,
/// because those lie on chords, inside the round.
/// @param frames the faces at the sections; between faces whose normals part by more than 150 degrees a section
///        takes no part, their offsets alone would set the radius.
/// @param start the radius to start from, which chooses the first vertices.
/// @return the radius; 0 when fewer than 12 vertices of the round or three sections take part, when a face has fewer
///         than five vertices beside the round (a fitted face alone sets a radius no better than the sections'
///         circles), or when the fit does not settle.
double st_FitRadiusTangentToFaces(const std::vector<TangentFrame>& frames, const std::vector<Vec3>& vertices,
                                  double start);

/// On a noisy scan, the radius that the trace's sections along a whole fillet hold within their own scatter, that of
/// the mean curvature of the middle half of them all; 0 on a clean scan or where they hold none. It is read over every
/// section the trace measured, those that the surface leaves out too: a short fillet uses a few sections of the many
/// that the trace steps through, and one or two noisy radii alone would set its surface off by their own error. Where
/// the fillet's vertices are known (`ScopedNoisyScan::Vertices`) and the faces beside its sections are, the radius is
/// instead the one that those vertices hold tangent to the faces (`st_FitRadiusTangentToFaces`), as long as it lies
/// within a tenth of the sections' one.
/// @param roundRadius where not 0, the one radius of the round that the fillet is a piece of
///        (`st_GetRoundTracedRadius`): it stands for the sections' one, the fit starts from it and is held to it.
double st_GetFilletTracedRadius(const double* tolerances, const ZarEdgeSequence& side0, const ZarEdgeSequence& side1,
                                const std::vector<bool>& borderFlags0, const std::vector<bool>& borderFlags1,
                                const std::vector<SectionInfo>& sections, double roundRadius = 0.0);

/// The curve across section `index` from its side-0 point to its side-1 point, square to its terminal normals; with
/// `smooth` two cubics that meet at the centre point. `tangents` receives the unit directions at both ends, in the
/// curve's direction. Its ends turn towards the arc of the radius that the trace measured about it: on a noisy scan
/// `filletRadius` where that is not 0 (`st_GetFilletTracedRadius`), else the median of the sections near it.
/// @return 0; 1 when a normal is missing or the cubic fails; 2 to 7 when the halves through the centre fail.
long st_CreateSectionCurve(const double* tolerances, const ZarEdgeSequence& side0, const ZarEdgeSequence& side1,
                           const std::vector<bool>& borderFlags0, const std::vector<bool>& borderFlags1,
                           std::vector<SectionInfo>& sections, long index, double filletRadius, bool smooth,
                           _nw_curv** curve, Vec3* tangents);

// ---- The skinned surface ----

/// Clears `valid` where the control polygon along either side boundary of the surface, the first and the last row of
/// its first index, turns back by more than 150 degrees, and warns of the first such control point.
/// @return 0; 10 to 13 when the control points cannot be read.
long st_ValidateSurface(const double* tolerances, const _nf_surf* surface, bool& valid);

// ---- Corrections before skinning ----

/// The points where each section's plane cuts a fair curve through the centre points, lengthened by a trace step at
/// both ends. @return true with one point per section; false when a step fails or a plane does not cut the curve once
/// near its centre.
bool st_CalcSmoothedCenter(const double* tolerances, double traceStep, const std::vector<SectionInfo>& sections,
                           std::vector<Vec3>& centres);

/// Which section curves to keep: of two neighbours whose inner control points part five times more than their ends,
/// the one that conflicts more with the curves near it goes. The first and the last always stay.
/// @param keep receives an array of `count` flags (1 keep, 0 drop) for `tbx::TbzFreeMemory`.
/// @return 0; 99 after an exception.
long st_ChooseContinuousSectionCurveSet(const double* tolerances, double traceStep, bool smooth, int count,
                                        _nw_curv* const* curves, const std::vector<SectionInfo>& sections, int** keep);

}  // namespace mhns::fillet
