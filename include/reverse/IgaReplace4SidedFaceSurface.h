#pragma once

// Four-sided faces made ready for analysis: their filling surfaces and the segment counts of their edges.

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "kernel/Handles.h"
#include "mh_export.h"
#include "reverse/ZarEdgeSequence.h"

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
/// member function is static; the class holds nothing. Faces and edges are named by their index in the current body.
///
/// Each edge is divided into a whole number of segments of about equal parameter length. For the surface of a
/// four-sided face to be a tensor-product grid, opposite sides must have equal totals, and since an edge lies on two
/// faces, a change for one face is carried on to its neighbours.
class MH_API IgaReplace4SidedFaceSurface {
 public:
  /// The largest segment count that balancing raises an edge to.
  static constexpr long kMaxNumSeg = 10000;
  /// The most pieces that the lines at the raised knots of one face may cut it into. Where balancing raises the
  /// counts of the edges round a few faces into the hundreds, the breaks carried across from side to side can fall on
  /// nearly every segment: hundreds of lines each way would cut one face into hundreds of thousands of pieces, for
  /// hours, and no analysis wants them.
  static constexpr std::size_t kMaxTJointPieces = 10000;
  /// What `DivideTJointFaceInBody` returns for a face that it would cut into more pieces than that.
  static constexpr long kTooManyTJointPieces = 2;
  /// How many times as many pieces as another layout the lines from the breaks of one may cut the faces into before it
  /// counts as spreading: four, as if those lines crossed every face once each way; lines that run on round closed
  /// chains of faces and come back at other segments cross them again and again, and grow into a grid of nearly every
  /// segment both ways. The counts balanced by adding segments are held so against counts in proportion
  /// (`bProportionWhereLinesRunOn`), and the host holds a body whose face is divided so against the body with that
  /// face whole.
  static constexpr double kMostSpread = 4;

  /// What the host asks of a body, and what the three body calls leave for each other. Maps are keyed by the index
  /// of the body, then by the index of the face or edge, and never cleared: one record serves several bodies.
  struct EDGE_NUM_SEG {
    double dPatchWidth = 0;     ///< The length of one segment, and the patch width of faces that are not four-sided.
    bool bIncrease = true;      ///< Balance by adding segments to the shorter side, else by taking from the longer.
    double dFairingWeight = 0;  ///< Fairs the new face surfaces with this weight when positive.
    std::map<long, std::set<long>> mapFaces;         ///< The four-sided faces.
    std::map<long, std::map<long, long>> mapNumSeg;  ///< The segment count of each of their edges.
    std::map<long, std::set<long>> mapErrorFaces;    ///< Four-sided faces whose sides could not be balanced.
    /// Four-sided faces that could not get a new surface: they keep their own, laid out like the other faces, and
    /// are no longer among the four-sided faces of `mapFaces`.
    std::map<long, std::set<long>> mapFacesLeft;
    long lDebugLevel = 0;     ///< Above 1, each face is written before and after its new surface.
    std::string strDebugDir;  ///< Where; empty for no output at all.
    /// Where balancing by adding segments leaves a face that the division at T-joints would refuse for its pieces,
    /// seek the counts that add the fewest segments instead, and keep them if they add fewer.
    bool bLeastBalanceWhereRefused = false;
    /// Where the breaks of the counts balanced by adding segments would cut the faces into more than `kMostSpread`
    /// times as many pieces as counts that add each segment in proportion to the lengths of a side's edges, take those
    /// instead, if they leave no more faces unbalanced and the division at T-joints would refuse none of the faces for
    /// its pieces. A side whose short edge took a segment that its long neighbour needed carries the breaks of its
    /// joints across to points one segment off those of the faces beyond, and the lines from them come back at other
    /// segments round every closed chain of faces.
    bool bProportionWhereLinesRunOn = false;
  };

  /// The sides of the first loops of faces and the lengths of the edges of their outer loops, each read once and
  /// kept: balancing and carrying break positions take up a face again each time a neighbour changes one of its
  /// edges, and would split its loop each time, and a caller that measures a body again after small changes would
  /// read every face again. What is kept holds while the face's loops, their edges and curves, and the marks of its
  /// vertices stay as they were; a face whose loops may have changed is forgotten.
  class MH_API FaceSides {
   public:
    /// The edges of a face's outer loop, by index, with their lengths, as the segment counts start from them.
    struct OuterEdges {
      /// 10 or 11 when the loop or its edges cannot be read; 2 or 3 when an edge's curve or its length cannot.
      long code = 0;
      /// In the loop's order, up to the edge that could not be read.
      std::vector<std::pair<long, double>> lengths;
    };

    /// The sides of the face's first loop, split at its corners; null when it has no loop or the loop cannot be split.
    const std::vector<ZarEdgeSequence>* Of(_YX_FACE* face);
    const OuterEdges& OuterOf(_YX_FACE* face);
    void Forget(const _YX_FACE* face) {
      m_sides.erase(face);
      m_outer.erase(face);
    }
    void Clear() {
      m_sides.clear();
      m_outer.clear();
    }

   private:
    std::unordered_map<const _YX_FACE*, std::optional<std::vector<ZarEdgeSequence>>> m_sides;
    std::unordered_map<const _YX_FACE*, OuterEdges> m_outer;
  };

  // ---- The host's calls, in this order for one body ----

  /// Joins, in every body of the model, each pair of edges that continue each other smoothly through a vertex of
  /// only those two, unless the vertex is marked to separate; then approximates every edge curve afresh and gives
  /// every face a surface of its own.
  /// @return 0; 1 when joining fails, 2 when approximating or separating the surfaces does; 99 after an exception.
  static long DoPreProcess();

  /// Records the body's faces whose first loop has four sides, and balanced segment counts for their edges: those of
  /// balancing face by face, or where the record asks for it and they would leave a face that the division at T-joints
  /// refuses, the least balance when it adds fewer segments.
  /// @param sides where the sides of the faces are kept, if given, for a caller that measures a body again after
  ///        small changes; else they are split afresh.
  /// @return 10, 11 or 12 when the faces, a loop or its sides cannot be read; 20 or 21 when the counts cannot be set
  ///         or balanced; 99 after an exception. Faces that cannot be balanced are recorded, not failures.
  static long Check4SidedFaceInBody(_YX_BODY* body, EDGE_NUM_SEG* record, FaceSides* sides = nullptr);

  /// Sets and balances the segment counts of the faces' edges as Check4SidedFaceInBody does for all four-sided faces
  /// of the body, with the record's width and choices: for a caller that balances some of them alone.
  /// @param errorFaces receives the faces that cannot be balanced.
  /// @return 20 or 21 when the counts cannot be set or balanced; 99 after an exception.
  static long BalanceNumSeg(const std::vector<_YX_FACE*>& faces, const EDGE_NUM_SEG& record,
                            std::map<long, long>& numSeg, std::set<long>& errorFaces, FaceSides* sides = nullptr);

  /// The faces of the current body whose first loop has four sides, in the body's order, as Check4SidedFaceInBody
  /// finds them. @param sides see Check4SidedFaceInBody.
  /// @return 10, 11 or 12 when the faces, a loop or its sides cannot be read, with `faces` then left incomplete; 99
  ///         after an exception.
  static long FindFourSidedFaces(_YX_BODY* body, std::vector<_YX_FACE*>& faces, FaceSides* sides = nullptr);

  /// Carries break positions across the recorded faces, fits each of their edges afresh in its segments, gives each
  /// of them a new surface, and lays the other faces of the body out in patches of the width.
  /// A four-sided face whose surface cannot be replaced, or whose loops cannot all be laid onto the new surface with
  /// their edges within the model's gap, is left on its own surface: it moves from `mapFaces` to `mapFacesLeft` and
  /// is laid out in patches with the other faces.
  /// @return 1 when the tolerances, the edges or the faces cannot be read; 11 or 13 when an edge or a face that is
  ///         not four-sided cannot be replaced (what was replaced before stays); -1 when cancelled between faces
  ///         or in the fit of one, with the faces done so far on their new surfaces and those left so far, that one
  ///         among them, in `mapFacesLeft`; 99 after an exception.
  static long Modify4SidedFaceInBody(_YX_BODY* body, EDGE_NUM_SEG* record);

  /// Divides each recorded face along the parameter lines where its surface has inner knots of raised multiplicity.
  /// @return 0; 1 when the tolerances cannot be read; `kTooManyTJointPieces` when the lines of a face would cut it
  ///         into more than `kMaxTJointPieces` pieces, with that face as it was and those before it divided; -1 when
  ///         cancelled between faces or while one is divided, with what was divided before kept; 99 after an
  ///         exception. A face that cannot be divided otherwise is left as it is.
  static long DivideTJointFaceInBody(_YX_BODY* body, EDGE_NUM_SEG* record);

  // ---- Single faces and edges ----

  /// Gives a four-sided face a bicubic surface whose spans follow the segments of its sides, pulled onto its old
  /// surface inside, with knots of raised multiplicity at the joints of its edges and at the insert points. Loops,
  /// edges and vertices stay; edges missing from the maps are entered with no segments and no insert points.
  /// @param debugDir where failures of the fill are written from debug level 1 on; may be empty.
  /// @return 1 to 6 when the face cannot be copied, meshed or split into sides; 7 when cancelled once it is meshed,
  ///         between the steps of the fit; 10 unless it has four; 11 when a side has no curve; 12 when no surface can
  ///         be made or the face refuses it; 20 to 22 when it cannot be read.
  static long ReplaceFaceSurface(const double* const tolerances, double dFairingWeight, _YX_FACE* face,
                                 std::map<long, long>& numSeg, std::map<long, std::vector<long>>& insertPoints,
                                 long debugLevel, const char* const debugDir);

  /// Gives the edge the cubic through its old curve at the parameters i / numSeg, with the old end directions, and a
  /// knot of raised multiplicity at each insert point. The new curve ends at the edge's vertices where the old one
  /// ends within the model's gap of them.
  /// @param insertPoints positions counted in segments from the start of the edge.
  /// @return 1 for a count below 1; 10 to 13 when the old curve cannot be read; 14 when a vertex or the model's gap
  ///         cannot be read; 21 or 22 when the new one cannot be made; 30 when a knot cannot be inserted; 31 or 32 when
  ///         the edge refuses it.
  static long ReplaceEdgeCurve(const double* const tolerances, _YX_EDGE* edge, long numSeg,
                               std::vector<long>& insertPoints);

  /// Copies each break position that one side of the face has and its opposite side lacks to that side, as an insert
  /// point of the edge that holds it. `touched` receives the other faces on the edges that gained one.
  /// @return 1 or 2 when the tolerances cannot be read; 3 or 4 unless the first loop splits into four sides; 5 or 6
  ///         when a pair of opposite sides has different totals; 10 when a changed edge is gone.
  /// @param insertPoints each edge's insert points in ascending order, as they are kept: a new one goes in where it
  ///        belongs.
  /// @param sides see Check4SidedFaceInBody.
  static long AdjustInsertPntInFace(_YX_FACE* face, std::map<long, long>& numSeg,
                                    std::map<long, std::vector<long>>& insertPoints, std::set<long>& touched,
                                    FaceSides* sides = nullptr);

  /// How many pieces the division at T-joints cuts a four-sided face into along the lines where its sides break, at a
  /// joint between two edges or an insert point: opposite sides break alike once the insert points are carried across.
  /// 1 for a face that does not have four sides.
  static double PiecesAtBreaks(_YX_FACE* face, std::map<long, long>& numSeg,
                               const std::map<long, std::vector<long>>& insertPoints, FaceSides& sides);
  /// At least `PiecesAtBreaks`, and no more where no two breaks of a side fall together: each break of a side is
  /// counted, repeats and all, which takes no sort. The counts of the sides' edges are read as there.
  static double PiecesAtMost(_YX_FACE* face, std::map<long, long>& numSeg,
                             const std::map<long, std::vector<long>>& insertPoints, FaceSides& sides);

  /// How many pieces the division at T-joints cuts the faces into once the break positions of these counts are
  /// carried across them as Modify4SidedFaceInBody carries them: the pieces of each of `faces` as PiecesAtBreaks
  /// counts them, summed.
  /// @param faces the faces that the breaks start from, by index; they spread on to every face whose edge gains one,
  ///        but only these are counted. An index of no face counts nothing.
  /// @param numSeg the counts, which stay as they are; an edge missing from them has no segments.
  /// @param sides where the sides of the faces are kept, as for Check4SidedFaceInBody.
  /// @param insertPoints receives the insert points that the breaks leave, if given, added to those it holds; when
  ///        stopped, those left so far.
  /// @param passedOver faces that the breaks are not carried into, as if they were not four-sided: they end there.
  ///        One of `faces` among them still counts, cut by the breaks that reach its edges.
  /// @param stopWanted asked before the breaks are carried and after each face that they are carried into; when it
  ///        answers true, the spread ends.
  /// @return the pieces; -1 when stopped or after an exception.
  static double PiecesAtSpreadBreaks(const std::set<long>& faces, const std::map<long, long>& numSeg, FaceSides& sides,
                                     std::map<long, std::vector<long>>* insertPoints = nullptr,
                                     const std::set<long>& passedOver = {},
                                     const std::function<bool()>& stopWanted = {});

  /// Writes the point of each insert point, edge after edge, as lines "x y z". Nothing when the file cannot be opened.
  static void DebugInsPnt(const char* path, std::map<long, long>& numSeg,
                          std::map<long, std::vector<long>>& insertPoints);

  /// Sets the length and the initial segment count of every edge of the faces' outer loops: the length over the
  /// patch width, rounded, and at least 1. An edge that two faces share gets the same entries from each; entries
  /// already in the maps are overwritten.
  /// @return 1 for a patch width that is not positive; 10 or 11 when a face's loop or its edges cannot be read; 2 or 3
  ///         when an edge's curve or its length cannot. The entries written before a failure stay.
  /// @param sides see Check4SidedFaceInBody.
  static long Init4SideFacesNumSeg(long faceCount, _YX_FACE** faces, double dPatchWidth,
                                   std::map<long, double>& lengths, std::map<long, long>& numSeg,
                                   FaceSides* sides = nullptr);

  /// Balances the counts of opposite sides over all the faces, with a worklist that takes the smallest face index
  /// first and takes up again every face of the set whose edge changed. With `bIncrease` the shorter side gains
  /// segments, else the longer one loses them. A face that cannot be balanced is recorded in `errorFaces`, and the
  /// others go on.
  /// @param sides see Check4SidedFaceInBody.
  /// @param inProportion see AdjustPassPntInFace.
  /// @return 1 when a queued face is no longer in the current body.
  static long Adjust4SideFaceNumSeg(long faceCount, _YX_FACE** faces, std::map<long, double>& lengths,
                                    std::map<long, long>& numSeg, bool bIncrease, std::set<long>& errorFaces,
                                    FaceSides* sides = nullptr, bool inProportion = false);

  /// Balances sides 0 and 2, then sides 1 and 3, of the face's first loop. `touched` receives the faces of
  /// `fourSidedFaces`, this one left out, that lie on an edge whose count changed.
  /// @return 1 or 2 when the tolerances cannot be read; 3 when the loop cannot be split into sides; 4 when it does
  ///         not have four; 5 or 6 when the first or the second pair cannot be balanced. Counts changed before a
  ///         failure stay, and `touched` is then left as it was.
  /// @param sides see Check4SidedFaceInBody.
  /// @param inProportion where a side gains a segment, give it to the edge whose segments would be longest with it,
  ///        which keeps the counts of the side's edges in proportion to their lengths, where the edge whose segments
  ///        are longest now takes it otherwise, even a short edge of one segment beside a long one.
  static long AdjustPassPntInFace(_YX_FACE* face, std::set<long>& fourSidedFaces, std::map<long, double>& lengths,
                                  std::map<long, long>& numSeg, bool bIncrease, std::set<long>& touched,
                                  FaceSides* sides = nullptr, bool inProportion = false);

  /// Writes the points that divide each edge of the map into its segments, edge after edge, as lines "x y z". An
  /// edge with no segments gives no points. Nothing is written when the file cannot be opened.
  static void DebugPassPnt(const char* path, std::map<long, long>& numSeg);
};
