#pragma once

// The inputs of the creation of filling faces in files, so that one case can be rebuilt outside the whole run: two
// parameters, the loops of kernel edges, a model file of those edges with the faces round them, and point lists.

#include <string>
#include <vector>

#include "kernel/Handles.h"
#include "mh_export.h"
#include "reverse/MhwBaseRegion.h"
#include "reverse/ZarEdgeSequence.h"
#include "vector/Vec3.h"

namespace tbx {
class TbmTriangleSet;
}
class MhwReverseData;

class MH_API MhwBaseSurfaceTestUtil {
 public:
  /// One loop of a case: its runs of directed kernel edges.
  using Loop = std::vector<ZarEdgeSequence>;

  /// Writes the version 1 and the two parameters, each on a line, to six significant digits.
  /// @return 0; 1 when the file cannot be opened; 99 after an exception.
  static long WriteFillingFacesInputData(const std::string& path, double first, double second);
  /// Reads the parameters back; each output may be null.
  /// @return the version, 1; 0 when the file cannot be opened, with the outputs untouched.
  /// @throws MhException for a missing or malformed value (code 2) or a later version (code 4).
  static long ReadFillingFacesInputData(const std::string& path, double* first, double* second);

  /// Writes the loops, each edge by its place in the list of the case's distinct edges, and a model file of those
  /// edges in the group "BoundaryEdge", the not-G1 edges in the group "NotG1Edge" and all faces at the edges. The
  /// groups exist only for the write. @return false, after a report, when a file cannot be written or there is no
  /// edge.
  static bool WriteInputVer3Data(const std::string& loopPath, const std::string& modelPath,
                                 const std::vector<Loop>& loops, const std::vector<_YX_EDGE*>& notG1Edges);
  /// The model file of the edges alone, without not-G1 edges.
  static bool WriteInputVer2Wnf(const std::string& path, const std::vector<_YX_EDGE*>& edges);

  /// Reads the loops of a loop file, taking the edges from the current body: in version 1 all its edges, otherwise the
  /// members of its group "BoundaryEdge"; before version 3 the edges come in that order, from version 3 on by index.
  /// @throws MhException (code 2) without a body, group or file, for an index out of range and for a word that is no
  /// number.
  static void ReadLoopData(const std::string& path, long version, std::vector<Loop>& loops);
  static void ReadLoopData(const std::string& path, std::vector<Loop>& loops);

  /// The edges of the body's group "NotG1Edge", none without one; failures are reported, not thrown.
  static void CollectNotG1Edge(_YX_BODY* body, std::vector<_YX_EDGE*>* pvpzNotG1Edge);

  /// Reads a file of numbers, three to a point; an incomplete last point is dropped.
  /// @throws MhException when the file cannot be opened or holds a word that is no number.
  static void ReadBranchCut(const std::string& path, std::vector<_fw_vec>& points);
  static void ReadFilletCorner(const std::string& path, std::vector<_fw_vec>& points);

  /// Rebuilds the border of a case in the model: for each loop the free-edge loop of the mesh along it, cut into one
  /// Border edge per kernel edge (its polyline running with the kernel edge) with a boundary vertex at the start of
  /// each edge of the loop, and the loop as the ids and directions of those edges. `mergeDistance` is handed to the
  /// cutting; `distance` is the scale of the search (a free-edge loop may lie 2 of them from the loop, no point 10) and
  /// of the check of the kernel vertices (2).
  /// @return 0; 1 when the free-edge loops cannot be collected; 2 when no free-edge loop lies near a loop; 3 when it
  /// cannot be cut; 4 when the pieces do not follow each other; 5 for a piece of one point; 11 when a curve has no
  /// ends; 20 when a kernel vertex lies far from its piece; 99 after an exception. What was made before a failure
  /// stays, and `loopIdDirs` is then not written.
  static long CreateBoundaryBE(const double* tolerances, double mergeDistance, double distance,
                               tbx::TbmTriangleSet* mesh, MhwReverseData& model, const std::vector<Loop>& loops,
                               std::vector<std::vector<MhwBaseRegion::BoundaryEdgeIDDir>>& loopIdDirs);
};
