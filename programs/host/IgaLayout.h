#pragma once

// The division of the faces of a body that are not four-sided, before their surfaces are laid out.

#include <functional>
#include <map>
#include <set>
#include <vector>

#include "kernel/Handles.h"
#include "mh_util/MhProgress.h"
#include "vector/Vec3.h"

namespace host {

/// What `LayOutFourSidedFaces` changed.
struct FourSidedLayout {
  /// Vertices marked as corners that were smooth points of a loop.
  long markedCorners = 0;
  /// Faces divided into pieces that are all four-sided. The pieces of a face
  /// of which some are not four-sided are in `origins` all the same.
  long dividedFaces = 0;
  /// Faces whose pieces were joined again, since the division left faces whose opposite sides cannot be balanced, or
  /// (`JoinSpreadingCuts`) since the lines from its cuts would spread over the body.
  long rejoinedFaces = 0;
  /// Cuts joined again, since they brought their face no nearer to four-sided pieces; their ends stay on its loop.
  long undoneCuts = 0;
  /// The face that each new piece was cut from, by face index.
  std::map<long, long> origins;
  /// A face divided into pieces, by index, the pieces, itself among them, and whether all came out four-sided.
  struct Division {
    long face = -1;
    std::set<long> pieces;
    bool fourSided = false;
    /// Whether the face ran round the surface that it lies on, which closes on itself, or across its seam: left
    /// whole, it lies within no one span of that surface's parameters.
    bool reachesSeam = false;
    /// The smooth vertex of the face's loop that the division marked as a corner, by index, or -1: its mark is taken
    /// away where the face is joined again, which would otherwise keep a side more than it had whole.
    long markedVertex = -1;
  };
  /// The faces divided, in the order in which they were cut.
  std::vector<Division> divisions;
};

/// How many sides the outer loop of the face has; 0 when they cannot be read.
long SideCount(_YX_FACE* face);

/// Whether the face is four-sided: its outer loop has four sides, or the face is its whole surface and its edges run
/// along all four sides of the surface's parameters. A piece of a face cut along lines of its surface's parameters is
/// such a face, also where the lines meet its sides so obliquely that two of its sides run on within the angle that
/// parts sides, and its loop reads as fewer.
bool IsFourSided(_YX_FACE* face);

/// Whether a point, laid onto the surface of the face, lies inside its loops, as the layout judges the points of its
/// cuts: also on a surface that closes on itself, where a loop may run round it with no seam edge.
bool LiesInside(_YX_FACE* face, const Vec3& point);

/// Divides a face that runs round its surface, which closes on itself, between its outer loop and one hole with no
/// seam edge, as the wall of a boss between its foot and its top, by cuts from the corners of the outer loop straight
/// to the hole. A corner from which the cut would run on along the loop, as at the foot of a side that rises, is passed
/// over, as is one whose cut leaves the face; a piece left with five or six sides is cut on from a corner along a side
/// until the cut leaves it. @return whether every piece came out four-sided and without a hole; the pieces stay
/// either way, for the caller to keep or join again.
bool DivideRoundWall(_YX_BODY* body, _YX_FACE* face, const std::function<void()>& poll);

/// Makes the faces of the body whose outer loop has other than four sides four-sided where it can, with the calls of
/// the library: smooth vertices of a loop are marked as corners wherever no other face that has them would gain a
/// side, and faces that still lack corners are divided along curves through picked points, whose inner ends are
/// marked as corners. A face whose outer loop is one smooth side round holes is cut from it to them once the faces
/// round it are four-sided: its holes are parted first, from a middle hole out between the others round it, or else
/// along chords between vertices of its loop, and each piece round one hole whose outer loop has other than four
/// sides is cut as a ring into pieces of four sides; one of four sides keeps its hole. A division that leaves more
/// faces whose opposite sides cannot be balanced than there were is not kept: the pieces are joined again, and a face
/// of five or six sides is then divided along a chord between two of its corners into two four-sided pieces, as a
/// narrow strip along a side between two short ones and the rest, where that leaves no more such faces. So is a
/// cut of a face of many sides that leaves no piece of four sides and none with fewer sides than the face, or whose
/// curve, laid over a curved surface, meets the loop so obliquely that a piece comes to a point there even when laid
/// again through points along its chord. Faces that
/// it cannot make four-sided are left as they are. Run after the pre-processing, which would join edges again at a
/// vertex that it has not marked.
/// @param width the patch width: of the corners that make a face four-sided, those are kept whose segment counts of
///        that width, balanced over the body, spread the fewest insert points.
/// @param poll called before each face of each round and before the shape of each hole of a face that is divided,
///        which on a large part takes a good part of a second; it throws to stop the layout, which leaves the body
///        partly laid out.
/// @param progress where the faces done in each round are reported.
/// @return what it changed.
FourSidedLayout LayOutFourSidedFaces(_YX_BODY* body, double width, const std::function<void()>& poll,
                                     const mhns::Progress& progress = {});

/// Turns the ends of the two edges at each vertex marked as a corner of a four-sided face where its loop runs on nearly
/// straight or turns away from the face, about the face's normal, until the loop turns towards the face there by a few
/// degrees: the fill of four sides that meet at a half turn or more folds over itself beside the corner. Vertices of
/// only two edges are left, since the face beyond would fold instead. The curves that the edges get later through
/// their division points keep the turned directions at their ends, so the edges of the result move within their first
/// segments. A corner's two edges are turned both or neither.
/// @param poll called before each face; it throws to stop, which leaves the faces before it turned.
/// @return how many corners it turned.
long TurnMarkedCornersTowardFaces(_YX_BODY* body, const std::function<void()>& poll);

/// Joins again each face of `layout.divisions` whose pieces would spread far more lines over the body than the face
/// left whole: where the body would end with more than a few times as many faces once every four-sided face is divided
/// where its sides break, with the segment counts that the preparation balances (where balancing face by face would
/// leave a face that the division at T-joints refuses, the least balance, and where the breaks of those counts would
/// run on round the body, the counts that add segments in proportion), as long as that leaves no more faces whose
/// opposite sides cannot be balanced, and also where
/// the face left whole leaves fewer such faces than its pieces, however many faces the pieces would give. Lines from
/// the ends of cuts that run round closed chains of faces, such as from discs divided about a square above and below a
/// ring, come back at other segments each time and grow into a grid of nearly every segment. A face that ran round
/// its surface, which closes on itself, or across its seam is not joined again for its spread. The faces are judged in
/// the order in which they were cut, each with all the others as they are then. A face of five or six sides joined
/// again is divided into a strip and the rest instead, as by `LayOutFourSidedFaces`, where that leaves no more faces
/// unbalanced than the face whole and spreads no farther than the bound; so is one whose join leaves it round its
/// surface about a hole with no seam, by `DivideRoundWall`. Run it after the pre-processing that
/// follows the layout: the edges that it joins and the curves that it approximates afresh decide how the lines run;
/// and run that again afterwards, to join the edges at the vertices where the cuts met the loops.
/// @param width the patch width.
/// @param poll called before each face, as by `LayOutFourSidedFaces`.
/// @param progress where the faces judged are reported.
/// @return how many faces it joined again, those divided anew among them; `layout` counts the others among the
///         rejoined faces.
long JoinSpreadingCuts(_YX_BODY* body, double width, FourSidedLayout& layout, const std::function<void()>& poll,
                       const mhns::Progress& progress = {});
/// Divides each two-sided needle of the body that the layout left whole, whose sides meet at a sharp corner, where
/// one of its sides has a vertex inside it, as a sliver between faces fitted to a scan does: a cut from that vertex
/// straight across to the other side, whose middle becomes a corner of both pieces, leaves two thin four-sided pieces,
/// each with one sharp corner and the cut across from it. The cut ends inside a side of the face across, where none
/// of its vertices lies, and the line from there may run round the chains of faces that the layout divided: so these
/// come last, once `JoinSpreadingCuts` has kept or joined the other divisions, and a division is kept on its terms,
/// where it leaves no more faces unbalanced than the needle whole and the body would end with no more than a few
/// times as many faces. Run it after the pre-processing that follows those, and run that again where it cut.
/// @param width the patch width.
/// @param poll called before each face.
/// @return how many needles it cut, whether it kept the pieces or joined them again.
long DivideNeedles(_YX_BODY* body, double width, FourSidedLayout& layout, const std::function<void()>& poll);

}  // namespace host
