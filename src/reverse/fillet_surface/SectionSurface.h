#pragma once

// The surface of a fillet swept through its cross-sections. A trace section is placed on the two side edge sequences
// of the fillet (where its plane cuts each side, on which edge, at which arc length), the list is completed at both
// ends of the fillet, and one cubic surface is skinned through a curve across each section and improved, by adding
// sections, until it meets the sides and joins the faces beside them tangentially.
//
// Tolerances are the kernel's array of `yx_GetTol` (entry 0 lengths, 1 zero vectors and parameter differences, 2
// projections and radii) and, where a call takes it, `dTol`, the model's gap tolerance (`yx_GetTolByIndex` 0). Edge
// curves are addressed by their own parameter over [0, 1]. A side may be prolonged beyond its first or last edge by an
// extension curve; in a list of a side's extension curves entry 0 lies before the start and entry 1 after the end, and
// a point on entry k has the edge id -(k + 1). Unless a call says otherwise it returns 0 on success and hands out new
// curves and surfaces that the caller owns.

#include <deque>
#include <functional>
#include <vector>

#include "kernel/Handles.h"
#include "nurbs/Holders.h"
#include "reverse/MhwReverseData.h"
#include "reverse/ZarEdgeSequence.h"
#include "vector/Vec3.h"

namespace tbx {
class TbmTriangleSet;
}

namespace mhns::fillet {

/// One cross-section of a fillet placed on its two sides. A plain value.
struct SectionInfo {
  struct SidePoint {
    /// Arc length from the start of the side; negative on the start extension.
    double m_dLength = 0.0;
    /// The edge of the side's sequence that holds the point; -1 or -2 on the start or end extension.
    long m_iEdgeId = 0;
    /// On the edge's own curve, whatever the edge's direction in the sequence, or on the extension curve.
    double m_dParam = 0.0;
    double m_adPoint[3] = {0.0, 0.0, 0.0};
    bool m_bHasNormal = false;
    /// The line of the neighbouring face's normal in the section plane; neither unit length nor a fixed sign.
    double m_adNormal[3] = {0.0, 0.0, 0.0};
  };

  SidePoint m_azSidePoint[2];
  /// A point of the fillet between the two side points, where the trace section started.
  double m_adCenter[3] = {0.0, 0.0, 0.0};
  /// Unit normal of the section plane.
  double m_adPlaneNormal[3] = {0.0, 0.0, 0.0};
  /// Opening angle in degrees; 0 for a section that the trace did not give.
  double m_dAngle = 0.0;
  double m_dRadius = 0.0;
  /// Whether the section takes part in the surface.
  bool m_bUse = true;
  /// Position along the fillet: 0 at the first section of the completed list, 1 at the last.
  double m_dLengthRatio = 0.0;
};

using SectionInfoQueue = std::deque<SectionInfo>;

/// What a fillet of a scan measured as noisy is made from beyond its placed sections and its boundary: what its capture
/// has to keep for a replay to make the surface and the face that the pipeline made.
struct NoisyScanInput {
  /// The one radius of the round that the fillet is a piece of (`st_GetRoundTracedRadius`), or 0.
  double roundRadius = 0.0;
  /// The gap to its edges that a refit of the fillet's face aims at; not positive for the model's own.
  double refitTolerance = -1.0;
  /// The vertices of the fillet's triangles in the order that the surface's radius fit takes them
  /// (`ScopedNoisyScan::Vertices`).
  std::vector<Vec3> vertices;
};

/// Marks the fillet surfaces made on this thread while it lives as those of a scan measured as noisy
/// (`MhwReverseData::IsNoisyScan`): their sections follow the radius that the trace reads over a wider run of them,
/// their ends may turn farther off the faces beside them for it, and their halves meet half way along their arcs. The
/// outermost one counts; without one a surface is that of a clean scan. Given the fillet's own triangles, a noisy
/// scan's fillet of one radius takes the radius that its vertices hold tangent to the faces beside it
/// (`st_FitRadiusTangentToFaces`).
class ScopedNoisyScan {
 public:
  /// @param mesh the fillet's triangles, or null; only a noisy scan keeps their vertices.
  explicit ScopedNoisyScan(bool noisy, const tbx::TbmTriangleSet* mesh = nullptr);
  /// The same for a replay of a capture: a noisy scan's where the capture kept its input (not null), with the
  /// vertices that it kept.
  explicit ScopedNoisyScan(const NoisyScanInput* replayed);
  ScopedNoisyScan(const ScopedNoisyScan&) = delete;
  ScopedNoisyScan& operator=(const ScopedNoisyScan&) = delete;
  ~ScopedNoisyScan();

  /// Whether the surfaces made now are of a noisy scan.
  static bool Active();
  /// The vertices of the fillet's triangles on a noisy scan; empty on a clean scan or without them.
  static const std::vector<Vec3>& Vertices();

 private:
  bool m_outermost = false;
};

// ---- Placing sections on the sides ----

/// Places a trace section on both sides: where its plane through the centre cuts each side, nearest to the end of the
/// section's passed points there. A cut farther from that end than the section reaches across the round (its width,
/// or its radius where larger) counts as none. `m_bUse` and `m_dLengthRatio` of the output stay as they were.
/// @return 0; -1, with a warning, when a side is not cut beside the section; 1 without a plane normal; 2 when a cut
///         fails; 4 when a length fails.
long st_GetSectionInfo(const double* tolerances, double dTol, const MhwReverseData::Section& section,
                       const ZarEdgeSequence& side0, const ZarEdgeSequence& side1, SectionInfo* info);

/// The cut of a plane with a side, and with its extension curves, nearest to `reference` (the first cut without
/// one). An edge end within `dTol` of the plane counts as a cut there.
/// @return 0, with `found` false when nothing cuts; 1 or 2 when an edge cannot be read.
long st_CalcIntersectionBetweenEdgesAndPlane(const double* tolerances, double dTol, const ZarEdgeSequence& side,
                                             const std::vector<_nw_curv*>& extensions, const double* planePoint,
                                             const double* planeNormal, const double* reference, bool* found,
                                             long* edgeId, double* parameter, double* point);

/// Arc length from the start of the side to the point (edge id, parameter), extension curves included.
/// @return 0; 10 for an extension that is not there; 1 to 4, 11, 12 when a length cannot be measured.
long st_GetLengthFromStart(const double* tolerances, const ZarEdgeSequence& side,
                           const std::vector<_nw_curv*>& extensions, long edgeId, double parameter, double* length);
/// The same from the end of the side, for a point on an edge.
long st_GetLengthFromEnd(const double* tolerances, const ZarEdgeSequence& side, long edgeId, double parameter,
                         double* length);

// ---- Curves and normals shared with the other ways of making a fillet surface ----

/// The cubic Bezier segment from `start` to `end` that leaves along the unit `startDirection` and arrives along the
/// unit `endDirection`, with equal speed at its start, middle and end; over [0, 1].
/// @return 0; 1 when the speed cannot be solved for, 2 when it has not two solutions, 3 when none is positive, 5 when
///         the curve cannot be made.
long st_Interpolate2PointsByCubicCurve(const double* tolerances, const double* start, const double* end,
                                       const double* startDirection, const double* endDirection, _nw_curv** curve);

/// The cubic Bezier segment from `start` to `end` along the unit directions whose legs are those of the circular arc
/// that leaves each end at its angle to the chord: where both ends and directions lie on one circle, the segment
/// follows it, its curvature within 0.15 % of the circle's over an eighth of a turn and within 2.2 % over a quarter.
/// The equal-speed cubic above bends 5 % off the circle over an eighth of a turn and 17 % over a quarter, too much for
/// the cross-section of a fillet, whose radius is what the user reads from it. An end turned back from the chord by
/// more than 120 degrees, or ends that coincide, get the equal-speed cubic and its results.
/// @return as the equal-speed cubic.
long st_InterpolateArcByCubicCurve(const double* tolerances, const double* start, const double* end,
                                   const double* startDirection, const double* endDirection, _nw_curv** curve);

/// The unit vector at a point of an edge that lies in the tangent plane of one of its faces, across the edge, pointing
/// away from the face: the edge's tangent in the face's loop direction crossed with the face normal.
/// @param normal the face normal at the point, or null to take it from the face's surface.
/// @return 0; 1 when the face does not use the edge; 2 to 9 when a step fails.
long st_GetOutwardVectorAtEdgePntRelativeFace(const double* tolerances, _YX_EDGE* edge, double parameter,
                                              const double* point, _YX_FACE* face, const double* normal,
                                              double* outward);

// ---- The surface ----

/// The four extension curves of a fillet's sides: start of side 0, start of side 1, end of side 0, end of side 1.
using ExtensionCurves = tbx::TbmAutoNwCurvPtr[4];

/// Completes the placed sections at both ends of the fillet: drops sections that run backwards along a side, reaches
/// the end vertex of both sides at each end (in one section whose plane turns up to 6 degrees off the trace's for it,
/// else prolonging the shorter side by an extension curve), adds a section where the front edges bulge beyond the end
/// section (in its place where they bulge by less than half a trace step), sets each section's position along the
/// fillet and marks the sections used for the surface, about one for each sixth of the fillet's width.
/// @param frontEdges the edge sequences across the two ends of the fillet, or null.
/// @param fitToEdges set when an extension was grown towards front edges of more than one edge; may be null.
/// @return 0; 3 with fewer than two sections, or none of any length; 4, 5, 6 when completing an end fails; 99 after
///         an exception.
long st_RefineSectionInfo(const double* tolerances, double dTol, double traceStep, double averageWidth,
                          const ZarEdgeSequence& side0, const ZarEdgeSequence& side1,
                          const std::vector<bool>& borderFlags0, const std::vector<bool>& borderFlags1,
                          const ZarEdgeSequence* frontEdges, const std::vector<SectionInfo>& placed,
                          ExtensionCurves& extensions, SectionInfoQueue* sections, bool* fitToEdges);

/// Skins the used sections into one surface and, with `check`, adds sections until the surface meets both sides
/// within half of `dTol` and, where G0 is met, joins the single face beside each side edge within one degree. The
/// queue keeps the sections added. Where the first surface's rim turns back, one of the two used neighbours most askew
/// to each other (the step along one side under half the step along the other) is taken out of the surface, the one
/// whose neighbours are then the less askew, one at a time, until the surface is valid or none is left so askew. The
/// log tells whether G0 and G1 were met (" *** G1 OK! *** ").
/// @param borderFlags one per edge of the side, true where no face lies beside it.
/// @param roundRadius on a noisy scan, where not 0, the one radius of the round that the fillet is a piece of
///        (`st_GetRoundTracedRadius`), taken in place of the one that its own sections hold.
/// @return 0 with the surface, also when G0 or G1 was not met; 1 or 50 when the first surface fails or is not valid;
///         3, 4, 5, 10, 11 when a check or a rebuild fails.
long st_CreateFilletSurface(const double* tolerances, double dTol, double traceStep, const ZarEdgeSequence& side0,
                            const ZarEdgeSequence& side1, const std::vector<bool>& borderFlags0,
                            const std::vector<bool>& borderFlags1, SectionInfoQueue& sections, bool check,
                            _nw_curv* const* extensions, _nf_surf** surface, double roundRadius = 0.0);

/// Completes the placed sections and makes the surface from them.
/// @return 0; 10 when completing fails; 6 when the surface fails; 99 after an exception.
long st_CreateFilletSurfaceBySectionInfo(const double* tolerances, double dTol, double traceStep, double averageWidth,
                                         const std::vector<SectionInfo>& placed, const ZarEdgeSequence* sides,
                                         const std::vector<bool>* borderFlags, const ZarEdgeSequence* frontEdges,
                                         _nf_surf** surface, bool* fitToEdges, double roundRadius = 0.0);

/// Writes what a replay of the surface needs: the placed sections and the fillet's width. @return 0 on success.
using SectionCaptureWriter = std::function<long(double averageWidth, const std::vector<SectionInfo>& placed)>;

/// The surface of a fillet from its trace sections from the later of the two sides' first usable sections to the
/// earlier of their last ones.
/// @param averageWidth the mean width of all trace sections, which sets how many of them take part.
/// @param sides, borderFlags two each, both sides running in the order of the sections.
/// @param frontEdges two (the ends at the first and at the last section), or null.
/// @param capture called with the placed sections when set; its failure is logged and the run goes on.
/// @return 0 with the surface; 2 when fewer than two sections were placed; 10 when the surface failed; 99 after an
///         exception.
long st_CreateSurfaceByArc(double traceStep, double averageWidth,
                           const std::vector<MhwReverseData::Section>& traceSections, const int startIndex[2],
                           const int endIndex[2], const ZarEdgeSequence* sides, const std::vector<bool>* borderFlags,
                           const ZarEdgeSequence* frontEdges, const SectionCaptureWriter& capture, _nf_surf** surface,
                           bool* fitToEdges, double roundRadius = 0.0);

/// The one radius that the trace's sections hold along a round, in their order along it, as a fillet's own sections
/// are judged to hold one (the line through the radii over their arc length along the centres); 0 where they hold
/// none. It serves a round that the seam of its own trace cuts in two fillets: each alone reads the median of a few
/// dozen noisy sections, whose error along the round does not average out, and both together read it as a long
/// round does.
double st_GetRoundTracedRadius(const double* tolerances, const std::vector<MhwReverseData::Section>& sections);

}  // namespace mhns::fillet
