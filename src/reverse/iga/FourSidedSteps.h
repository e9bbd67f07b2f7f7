#pragma once

// Steps that the files of the four-sided face preparation share.

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "kernel/Handles.h"
#include "nurbs/Holders.h"
#include "reverse/IgaReplace4SidedFaceSurface.h"
#include "vector/Vec3.h"

class ZarEdgeSequence;
namespace tbx {
class TbmTriangleSet;
}
struct _nw_curv;
struct _nf_surf;

namespace mhns::iga {

/// The kernel index of an edge, -1 for a null or deleted one.
long EdgeIndex(_YX_EDGE* edge);

/// The sides of the face's first loop, split at its corners, into `sides`. @return whether it has a loop that splits.
bool ReadFaceSides(_YX_FACE* face, std::vector<ZarEdgeSequence>& sides);

/// The sides of the face's first loop: those that `known` keeps, if given, else split afresh into `read`.
/// @return null when the face has no loop or it cannot be split.
const std::vector<ZarEdgeSequence>* SidesOfFace(_YX_FACE* face, IgaReplace4SidedFaceSurface::FaceSides* known,
                                                std::vector<ZarEdgeSequence>& read);

/// Raises the counts of `numSeg` so that opposite sides of every face have the same total, adding the fewest segments
/// in all: the least solution of the totals' equations, each count rounded up, or where that leaves sides apart the
/// least whole counts, sought among a bounded number of branches; where none is found there, the rounded counts may
/// leave a pair of sides a segment or so apart for the balancing to even out. Edges missing from the map are entered
/// with no segments.
/// @param faces the sides of each face, four.
/// @param fixed the edges whose counts stay as they are.
/// @return false, with `numSeg` as it was, for a face of other than four sides, when no counts balance them or when the
///         job is cancelled.
bool LeastBalance(const std::vector<const std::vector<ZarEdgeSequence>*>& faces, std::map<long, long>& numSeg,
                  const std::set<long>& fixed);

/// Carries break positions across the faces of the set, smallest index first, taking up again each face whose edge
/// gained one, until none changes any more. A face that cannot be taken up is passed over.
/// @param stop asked after each face taken up with the faces whose edges gained a break there; the spread ends where
///        it says so. Breaks are only ever added, so a caller that looks for a face with too many may stop at the
///        first.
/// @param passedOver faces that are never taken up, as if they were not four-sided: the breaks end at them.
void SpreadInsertPoints(const std::set<long>& faces, std::map<long, long>& numSeg,
                        std::map<long, std::vector<long>>& insertPoints, IgaReplace4SidedFaceSurface::FaceSides* sides,
                        const std::function<bool(const std::set<long>& touched)>& stop = {},
                        const std::set<long>& passedOver = {});

/// IgaReplace4SidedFaceSurface::PiecesAtSpreadBreaks, for the steps of the preparation: what it throws passes on.
/// @return -1 when stopped.
double PiecesAtSpreadBreaks(const std::set<long>& faces, const std::map<long, long>& numSeg,
                            IgaReplace4SidedFaceSurface::FaceSides& sides,
                            std::map<long, std::vector<long>>* insertPoints = nullptr,
                            const std::set<long>& passedOver = {}, const std::function<bool()>& stopWanted = {});

/// The break positions of a side, counted in segments from its start: each joint between two of its edges and each
/// insert point of its edges. `total` receives the side's segment count; edges missing from the maps are entered.
void st_GetBoundaryInsertPositions(const ZarEdgeSequence& side, std::map<long, long>& numSeg,
                                   std::map<long, std::vector<long>>& insertPoints, long* total,
                                   std::vector<long>* positions);

/// Appends the n + 1 points of the edge's curve at the parameters i / n, along the edge when `direction` is forward,
/// else from its end. @return 1 to 4 when the curve cannot be read, copied, reversed or evaluated.
long st_GetEdgePointsByParam(const double* tolerances, _YX_EDGE* edge, long direction, long n,
                             std::vector<Vec3>& points);

/// The cubic through the division points of a side's edges, one knot span per segment, with the side's own end
/// directions. Where that curve runs back on itself and the points do not, the inner division points first move along
/// their edges until the lengths of the segments grade from edge to edge, the joints staying where they are.
/// @return 10 when an edge cannot be sampled; 11 for a side without segments; 21 or 22 when the curve cannot be made.
long st_GetBoundaryCurve(const double* const tolerances, const ZarEdgeSequence& side, std::map<long, long>& numSeg,
                         _nw_curv** curve);

/// Where the side's curve from st_GetBoundaryCurve still runs back, and does so next to a joint of two edges, the
/// side's curve with a corner at each such joint: its pieces pass through the same points at the same parameters, each
/// one directed like its edges at the joints, and meet at a knot of the degree's multiplicity. A short edge of one
/// segment beside segments many times as long, which no grading of the others can follow, makes such a side; the
/// surface gets the corner along the joint's knot line in any case. `broken` stays null where no corner is needed or
/// none makes the side run one way. @return 0; 10 when an edge cannot be sampled.
long st_GetBrokenSideCurve(const double* tolerances, const ZarEdgeSequence& side, std::map<long, long>& numSeg,
                           const _nw_curv* curve, _nw_curv** broken);

/// The bicubic surface rebuilt with its boundary kept, its inside through the nearest points of `existing` and its
/// tangents across the boundary in the tangent planes of `existing`: those of `surface` itself laid into them, so that
/// a surface that lies on `existing` already comes back as it is, unless `surface` folds over. A surface with a corner
/// line inside, a knot of the degree's multiplicity, is rebuilt part by part on either side of it. @return -1 unless it
/// is bicubic; see the source for the other codes.
long st_FitToFaceSurface(const double* tolerances, double maxDistance, const _nf_surf* surface,
                         const _nf_surf* existing, _nf_surf** fitted);

/// The refit of `st_FitToFaceSurface` with the tangents across the sides and the twists estimated from the spacing of
/// the grid's lines alone, as for a fill that folds. @return the codes of `st_FitToFaceSurface`.
long FitByGridSpacing(const double* tolerances, double maxDistance, const _nf_surf* surface, const _nf_surf* existing,
                      _nf_surf** fitted);

/// The refit of `st_FitToFaceSurface` for a `surface` whose folds `FlippedNormals` has counted already, `folds` of
/// them, so that a caller that needs the count too samples the surface once. @return the codes of
/// `st_FitToFaceSurface`.
long FitWithFoldsCounted(const double* tolerances, double maxDistance, const _nf_surf* surface,
                         const _nf_surf* existing, long folds, _nf_surf** fitted);

/// Neighbouring samples of a grid over the surface's parameters whose normals point opposite ways: where it folds over.
/// The grid takes even steps over the whole surface and a few steps inside each knot span, so that a fold within one
/// span of many is counted. The largest count where the surface cannot be evaluated.
long FlippedNormals(const double* tolerances, const _nf_surf* surface);

/// Whether du x dv turns over between neighbouring samples of a grid of a few steps in each knot span: where the
/// surface folds over, the corners of the grid left out; true too where the surface cannot be evaluated.
bool FoldsAcrossSpans(const double* tolerances, const _nf_surf* surface);

/// The least angle in degrees between du and dv on the grid of `FoldsAcrossSpans`, its corners left out: near 0 where
/// the parameter lines all but close up; 0 where the surface cannot be evaluated.
double LeastCrossingDegrees(const double* tolerances, const _nf_surf* surface);

/// The surface with its boundary control points kept and its inner ones laid as the discrete harmonic net of them: each
/// the weighted mean of its four neighbours at the Greville points of its knots, the parameter square stretched to the
/// mean lengths of the boundary along u and v. Where the sides' segments run at very different speeds, the inside
/// spreads that out where a fill carries it across. With `existing`, the net is held on that surface in a few rounds,
/// each moving the inner points to their feet on it and keeping the part of the Laplacian along its normal.
/// The solves ask for a cancel as they go.
/// @return 0; 1 for a null argument; 2 for a rational surface or one of fewer than three control points a direction;
///   3 for a boundary of no length; 4 for Greville points that do not rise; 5 when the solve does not converge; 6 when
///   the surface cannot be made; 7 when a point cannot be projected onto `existing`; `kRelaxCancelled`.
long RelaxInside(const double* tolerances, const _nf_surf* surface, const _nf_surf* existing, _nf_surf** relaxed);

/// What `RelaxInside` returns when it is cancelled.
constexpr long kRelaxCancelled = 8;

/// What `FitUnlessItFolds` returns where it keeps the surface.
constexpr long kRefitFolds = 6;

/// The refit of `st_FitToFaceSurface`, or that of `FitByGridSpacing` where it comes nearer `existing` and folds no
/// more, unless it folds `surface` over where that gains nothing: across a single span, where it folds at more samples
/// than `surface` does, and elsewhere where `surface` does not fold and already lies within the approximation
/// tolerance of `existing`, or no farther from it than the refit does.
/// @param mesh of the face, if given, is held against the two refits too when one of them is chosen.
/// @param gap if given, receives with the refit how far it comes from `existing` at most, measured both ways with
///        `mesh`, where that was measured to choose between the two refits; else it is left empty.
/// @return 0 with the refit in `fitted`; `kRefitFolds` where it is not taken; else the code of `st_FitToFaceSurface`.
long FitUnlessItFolds(const double* tolerances, double maxDistance, const _nf_surf* surface, const _nf_surf* existing,
                      _nf_surf** fitted, tbx::TbmTriangleSet* mesh = nullptr, std::optional<double>* gap = nullptr);

/// Makes the k-th of the surfaces offered in place of one that folds into its second argument: 0 where it did, 7
/// where a cancel was asked for, any other code where that surface cannot be made.
using CandidateMaker = std::function<long(int, tbx::TbmAutoNfSurfPtr&)>;

/// Puts in `result`, a surface that folds, the first of the `count` surfaces `make` offers that does not fold and lies
/// no farther from `existing` (and the face's `mesh`, if given) than `allowed`; where none does, one as near that folds
/// at fewer samples of the grid of `FoldsAcrossSpans` than `result`, keeps its lines wider apart at their closest and
/// whose grid lies no farther from `existing` than `result`'s or than an approximation may stray:
/// each in turn that does both better than the one kept so far takes its place, so that of two that fold as often the
/// first offered stays; else `result` stays. Each fold is a strip where the surface is no element for analysis and
/// where a reader's search for the nearest point loses its way, the more so the more its lines close up. The distance
/// held against `allowed` is the largest over a grid of the surface and over points of the mesh, which may lie as far
/// off `existing` as its tessellation allows, so that a surface following the mesh could pass it where it stands
/// farther off `existing` than `result` does; the grid alone tells that.
/// @param taken the index of the surface put in `result`, -1 where it stays, also after a cancel.
/// @return 0; 7 where `make` was cancelled, `result` as it was.
long TakeLeastFolded(const double* tolerances, const _nf_surf* existing, tbx::TbmTriangleSet* mesh, double allowed,
                     int count, const CandidateMaker& make, tbx::TbmAutoNfSurfPtr& result, int* taken);

/// Tells whether a surface that `UnfoldNet` made may take the place of the one it was made from.
using UnfoldCheck = std::function<bool(const _nf_surf&)>;

/// Smooths a surface's net where it folds: round after round, each inner control point whose basis function is not
/// zero at a sample beside a turn of du x dv, or that neighbours such a point, moves half the way to the mean of its
/// four neighbours, `keptRows` rows from each side kept (the boundary row alone by default; with two, also the rows
/// that carry the tangent across each side), until the surface folds nowhere on the grid of `FoldsAcrossSpans` or 60
/// rounds have passed. With `existing`, the face's surface, each point moves only along its tangent plane at the
/// point's foot, so that the net does not sink off a curved face as a mean of the points around draws it in. A fold
/// that a fill or its refit leaves inside a face is a tangle of a few rows of the net, which this undoes; one beside a
/// side that the side's own bend makes may stay. Each round that folds at fewer samples than any before it, `surface`
/// included, and that `keeps` accepts, is put in `unfolded`.
/// @return 0 with the last such round in `unfolded`; 1 where none is, with `unfolded` untouched, also for a surface
///   that does not fold, a rational one, one with no more than twice `keptRows` control points a direction, or a
///   `keptRows` under 1; 7 for a cancel.
long UnfoldNet(const _nf_surf& surface, const _nf_surf* existing, const UnfoldCheck& keeps,
               tbx::TbmAutoNfSurfPtr& unfolded, int keptRows = 1);

/// A face's outline in the parameter plane of its surface: for each side, in the loop's order and in its own running
/// direction, the parameters of its division points. The two uses of a seam lie a period apart.
using SideParameters = std::array<std::vector<Vec2>, 4>;

/// The bicubic surface rebuilt with its boundary kept and its inside laid on `existing` at the blend of the outline's
/// sides in the parameter plane, which turns with a surface of revolution where a blend of the side curves in space
/// would move the profile; the derivatives across the sides are those of `existing` through the blend, so that a single
/// span across the face still bends with it. For faces whose opposite sides are one seam, where the nearest points of
/// a fill of the sides lie elsewhere on the surface. A corner line inside is kept as st_FitToFaceSurface keeps it.
/// @return 0; 5 for an outline whose sides do not meet; -1 unless the surface is bicubic; 1 or 2 when it cannot be
///   read; 11 or 22 when a surface cannot be evaluated; 20 or 30 plus a `RowFailure` when a line cannot be interpolated
///   along u or along v; 10 when the result cannot be made; 12 when it cannot be broken at a corner line.
long st_LayOnFaceSurface(const double* tolerances, const _nf_surf* surface, const _nf_surf* existing,
                         const SideParameters& outline, _nf_surf** fitted);

// The new surface of a four-sided face in four steps, as `IgaReplace4SidedFaceSurface::ReplaceFaceSurface` takes
// them one after another. Only the first and the last change the model; the two between read no more of it than the
// face, its edges and the copy, so that those of several faces may run at once once their copies are made.

/// A copy of the face without its holes, for `MeshCopy`, which the caller deletes (`yx_dlfcal`).
/// @return 1 or 2 when it cannot be made or its loops read, with no copy.
long CopyOuterBoundary(_YX_FACE* face, _YX_FACE** copy);

/// The mesh of the copy that the face's fill is laid over, at the chord of the fill. @return 3 when it cannot be made.
long MeshCopy(_YX_FACE* copy, long debugLevel, const char* debugDir, std::unique_ptr<tbx::TbmTriangleSet>& mesh);

/// The new surface of the face from the mesh of its copy, into `replacement`, with the codes of
/// `IgaReplace4SidedFaceSurface::ReplaceFaceSurface` from 4 on; the face keeps its surface. Edges missing from the
/// maps are entered.
long MakeFaceSurface(const double* tolerances, double dFairingWeight, _YX_FACE* face, tbx::TbmTriangleSet* mesh,
                     std::map<long, long>& numSeg, std::map<long, std::vector<long>>& insertPoints, long debugLevel,
                     const char* debugDir, tbx::TbmAutoNfSurfPtr& replacement);

/// Gives the face the surface. @return 12 when the face refuses it.
long WriteFaceSurface(_YX_FACE* face, const _nf_surf* surface);

}  // namespace mhns::iga
