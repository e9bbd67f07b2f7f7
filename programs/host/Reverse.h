#pragma once

// The reverse pass of the job `reverse`, which the job `iga` runs too on a mesh.

#include <array>
#include <memory>
#include <string>

#include "Files.h"
#include "Job.h"
#include "foundation/TbmTriangleSet.h"
#include "foundation/TbuTemporaryDirectory.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/MhwPartition.h"
#include "mh_polygon/MhwWorkData.h"
#include "reverse/MhwReverse.h"

namespace host {

/// Holds what turning a mesh into a body needs, from the options `--sharp-edges` and `--stitch`, for as long as the
/// caller reads the reverse model.
class MeshReverser {
 public:
  /// Throws Failure for a mesh without extent.
  MeshReverser(tbx::TbmTriangleSet& container, const Arguments& arguments);
  MeshReverser(const MeshReverser&) = delete;
  MeshReverser& operator=(const MeshReverser&) = delete;
  ~MeshReverser();

  /// The stages of the bar that `Run` fills: the curvature, which reports its own progress unmarked, and the rest of
  /// the pass.
  static constexpr std::array<Stages::Stage, 2> kStages = {{{"curvature", 20, true}, {"reverse", 60}}};

  /// The whole pass, for a job to time, as the stages `kStages` of the job's stages, which print no lines for them:
  /// the pass times its own. @return false when it fails.
  bool Run(_YX_BODY*& body, Stages& stages);
  /// What a job says when `Run` fails: that the mesh cannot be turned into a body, and how many of its edges have more
  /// than two triangles if any have, since the pass takes the surface of a solid and such a mesh is none.
  std::string CauseOfFailure() const;
  const MhwReverse& reverse() const { return *m_reverse; }
  /// Of the box round the mesh.
  double diagonal() const { return m_mesh.bounds().diagonal(); }

  /// Prints, after a run, the seconds of each stage as the driver's timing lines give them, under
  /// `seconds_STAGE`: curvature, feature_lines, network_and_regions, faces, fillets, blends_and_stitching,
  /// uv_curves. Prints nothing when there was nowhere to keep the lines.
  void PrintStageTimes() const;

 private:
  /// Holds the file into which the driver writes its timing lines, for as long as the reverser lives, and goes
  /// also when the constructor gives up.
  tbx::TbuTemporaryDirectory m_scratch;
  tbx::TbmTriangleSet& m_container;
  MhwMultiTriangle m_mesh;
  MhwPartition m_partition;
  /// Moves the mesh towards the origin for the pass, and back once: at the end of `Run`, or as the reverser goes,
  /// however it goes, so that the caller's mesh is left where it was on every path.
  class Placement {
   public:
    explicit Placement(MhwMultiTriangle& mesh);
    Placement(const Placement&) = delete;
    Placement& operator=(const Placement&) = delete;
    ~Placement() { Restore(); }

    /// How far the mesh is moved for the pass; zero once it is back.
    const Vec3& shift() const { return m_shift; }
    void Restore();

   private:
    MhwMultiTriangle& m_mesh;
    Vec3 m_shift{};
  };
  Placement m_placement;
  std::unique_ptr<MhwReverse> m_reverse;
  mhns::VertexWorkDataManager<MhwPartition::CurvatureInfo> m_curvature;
  mhns::VertexWorkDataManager<int> m_areaType;
};

/// The largest gap along an edge that faces share: the distances of the edge from their surfaces, summed.
double EdgeGapMax(_YX_BODY* body);

/// Whether `gapMax`, the largest gap along a shared edge of a body made from a mesh, exceeds a tenth of the mesh's
/// diagonal: such a body has a face whose surface lies elsewhere, which a job reports rather than writes.
bool IsGapTooWide(double gapMax, double diagonal);

/// Throws Failure for `output` where the gap is too wide, saying how wide.
void RefuseWideGap(double gapMax, double diagonal, const std::string& output);

/// The faces of `body` that a program reading it as a STEP file takes for invalid, counted once it is saved to `file`,
/// before the file takes the output's place: the count reads the body back from it, which takes longer than the save,
/// and a cancel meanwhile ends the job as cancelled, with the figures after it unprinted and the output as it was.
long InvalidFacesOf(_YX_BODY* body, const PendingFile& file);

}  // namespace host
