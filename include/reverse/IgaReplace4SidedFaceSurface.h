#pragma once

// Four-sided faces made ready for analysis: their filling surfaces and the segment counts of their edges.

#include <map>
#include <set>

#include "kernel/Handles.h"
#include "mh_export.h"

struct _nw_curv;
struct _nf_surf;

namespace mhns {

/// The nearest integer, halves rounded upward (2.5 gives 3, -2.5 gives -2). `remainder`, if not null, receives the
/// value less the result, which lies in [-0.5, 0.5). The value must lie within the range of a 32-bit integer.
MH_API double g_RoundToNearestInteger(double value, double* remainder);

/// A surface bounded by four curves that follow each other around a region, curve i ending where curve i + 1 begins
/// when its direction is `YX_DIR_FORWARD`, and the other way round for any other value. The first parameter of the
/// surface runs along curve 0 and the opposite curve 2, the second along curve 3 and the opposite curve 1, both over
/// [0, 1]: with four forward curves around the corners P0, P1, P2, P3 the surface has P0 at (0, 0), P1 at (1, 0), P2
/// at (1, 1) and P3 at (0, 1). The result is cubic both ways; the given curves are not changed.
/// @param surface written only on success; the caller owns it.
/// @return 1 when the curves cannot be made cubic and opposite ones compatible; 20 when the fill fails.
MH_API long g_CreateFourSidedFillingSurface(const double* const tolerances, _nw_curv* const* curves,
                                            const GR_DIR* directions, _nf_surf** surface);

}  // namespace mhns

/// Gives the four-sided faces of a body edge curves and surfaces whose segment counts agree across shared edges. Every
/// member is static; the class holds nothing. Faces and edges are named by their index in the current body.
///
/// Each edge is divided into a whole number of segments of about equal parameter length. For the surface of a
/// four-sided face to be a tensor-product grid, opposite sides must have equal totals, and since an edge lies on two
/// faces, a change for one face is carried on to its neighbours.
class MH_API IgaReplace4SidedFaceSurface {
 public:
  /// The largest segment count that balancing raises an edge to.
  static constexpr long kMaxNumSeg = 10000;

  /// Sets the length and the initial segment count of every edge of the faces' outer loops: the length over the
  /// patch width, rounded, and at least 1. An edge that two faces share is handled once; entries already in the maps
  /// are overwritten.
  /// @return 1 for a patch width that is not positive; 10 or 11 when a face's loop or its edges cannot be read; 2 or 3
  ///         when an edge's curve or its length cannot. The entries written before a failure stay.
  static long Init4SideFacesNumSeg(long faceCount, _YX_FACE** faces, double dPatchWidth,
                                   std::map<long, double>& lengths, std::map<long, long>& numSeg);

  /// Balances the counts of opposite sides over all the faces, with a worklist that takes the smallest face index
  /// first and takes up again every face of the set whose edge changed. With `bIncrease` the shorter side gains
  /// segments, else the longer one loses them. A face that cannot be balanced is recorded in `errorFaces`, and the
  /// others go on.
  /// @return 1 when a queued face is no longer in the current body.
  static long Adjust4SideFaceNumSeg(long faceCount, _YX_FACE** faces, std::map<long, double>& lengths,
                                    std::map<long, long>& numSeg, bool bIncrease, std::set<long>& errorFaces);

  /// Balances sides 0 and 2, then sides 1 and 3, of the face's first loop. `touched` receives the faces of
  /// `fourSidedFaces`, this one left out, that lie on an edge whose count changed.
  /// @return 1 or 2 when the tolerances cannot be read; 3 when the loop cannot be split into sides; 4 when it does
  ///         not have four; 5 or 6 when the first or the second pair cannot be balanced. Counts changed before a
  ///         failure stay, and `touched` is then left as it was.
  static long AdjustPassPntInFace(_YX_FACE* face, std::set<long>& fourSidedFaces, std::map<long, double>& lengths,
                                  std::map<long, long>& numSeg, bool bIncrease, std::set<long>& touched);

  /// Writes the points that divide each edge of the map into its segments, edge after edge, as lines "x y z". An
  /// edge with no segments gives no points. Nothing is written when the file cannot be opened.
  static void DebugPassPnt(const char* path, std::map<long, long>& numSeg);
};
