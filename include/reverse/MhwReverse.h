#pragma once

// The driver of reverse engineering: it turns the mesh of a partition into a kernel body, stage by stage.

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "foundation/TbuRefCountPtr.h"
#include "mh_export.h"
#include "mh_polygon/MhwPartition.h"
#include "mh_util/MhIndexMap.h"
#include "reverse/MhwBaseRegion.h"
#include "reverse/MhwReverseData.h"
#include "reverse/MhwReverseInternalSettings.h"
#include "reverse/MhwReverseSettings.h"
#include "reverse/RvDebugLog.h"
#include "reverse/RvResultLog.h"

class MhwMultiTriangle;
class MhwRecoverPatch;
struct _YX_BODY;
namespace tbx {
class TbmTriangleSet;
}
namespace mhns {
class DebugFileOpen;
template <class T>
class VertexWorkDataManager;
template <class T>
class TriangleWorkDataManager;
class DisplacedPoints;
class WalkMesh;
}  // namespace mhns

/// Runs reverse engineering on the mesh of a partition. The host builds it, calls CalcCurvature and hands what that
/// gives to the later stages. The driver owns the reverse model, a copy of the settings, the internal options and
/// the internal log; the partition must outlive it.
class MH_API MhwReverse {
 public:
  /// The curvature record of each vertex, by vertex index.
  using CurvatureMap = mhns::IndexMap<MhwPartition::CurvatureInfo>;

  /// Appends a timing line per stage to a file: seconds since it was made, seconds since the line before, a label.
  /// Time is read from a steady clock.
  class MH_API PerformanceChecker {
   public:
    /// Writes the line "Start".
    explicit PerformanceChecker(std::string path);
    /// Writes one line for `label` when there is a path; the time since the last line restarts in any case.
    void Check(std::string label);

   private:
    using Clock = std::chrono::steady_clock;
    std::string m_strPath;
    Clock::time_point m_startClock;
    Clock::time_point m_lastClock;
  };

  /// The built-in internal options, whatever the environment says; empty paths and default settings. The flag
  /// goes to the model only.
  MhwReverse(MhwPartition& partition, bool extractSharpEdge);
  /// The internal options as the environment sets them; the model extracts sharp edges as the settings say.
  MhwReverse(std::string performanceLogPath, std::string curvatureInputPath, std::string curvatureOutputPath,
             MhwReverseSettings settings, MhwPartition& partition);
  MhwReverse(const MhwReverse&) = delete;
  MhwReverse& operator=(const MhwReverse&) = delete;
  ~MhwReverse();

  MhwMultiTriangle& GetMultiTriangle();
  const MhwMultiTriangle& GetMultiTriangle() const;
  const MhwReverseData& GetReverseData() const { return m_reverseData; }
  MhwReverseData& ModifyReverseData() { return m_reverseData; }
  const MhwReverseSettings& GetSettings() const { return m_settings; }
  const MhwReverseInternalSettings& GetInternalSettings() const { return m_internalSettings; }
  void SetInternalSettings(const MhwReverseInternalSettings& settings);
  const mhns::MhwReverseInternalLog& GetInternalLog() const { return m_internalLog; }
  /// The debug level of the internal options with the library's debug directory.
  mhns::RvDebugLog GetDebugLog() const;

  /// The first stage: border and sharp edges, the principal curvatures and area types of every vertex (computed or
  /// read from the curvature file), their rectification and smoothing, the trace step, the shift distance, and the
  /// fillet-radius threshold with the trace start vertices.
  /// @param curvatureInfo, areaType get a slot when they have none; the slots stay for the caller.
  /// @param curvatureValueSlot out: a new vertex slot of one float per vertex, for the caller to detach.
  /// @param startVertices added to.
  /// @param minFilletRadius, maxFilletRadius preset them: without fillet candidates they keep their values.
  /// @param useInputParameters keep the given curvature, trace step and threshold; only derive the shift distance.
  /// @return false when a step fails, after its log line, when the user cancels the search for fillet starts (the
  ///   kernel's cancel status is then 2), or after an exception; what was written stays.
  bool CalcCurvature(mhns::VertexWorkDataManager<MhwPartition::CurvatureInfo>& curvatureInfo,
                     mhns::VertexWorkDataManager<int>& areaType, double& thresholdFilletRadius,
                     unsigned long& curvatureValueSlot, std::set<long>& startVertices, double& shiftDist,
                     double& traceStep, double& minFilletRadius, double& maxFilletRadius, bool useInputParameters);

  /// How the faces of a base region are made: by fitting its base surface, by filling it like a vertex blend, or as
  /// quad faces.
  enum BaseRegionMode : long { BASE_REGION = 1, ERROR_REGION_VERTEX_BLEND = 2, ERROR_REGION_QUAD_FACE = 3 };

  /// The second stage: traces and fillets from the outputs of CalcCurvature, the boundary-edge network, the base
  /// regions and, as the settings ask, their faces, the fillet and vertex-blend faces; then the type properties of
  /// the faces and the colours. Healing, which the options may ask for, is only logged as skipped: the kernel has
  /// no healing of a whole body.
  /// @param thresholdFilletRadius becomes the settings' threshold fillet radius.
  /// @param unusedValue, unusedCount accepted and ignored.
  /// @param startVertices trace start vertices; the sharp-edge network may add and remove some.
  /// @param body the body to build into; a null one comes back as a new body.
  /// @param partialReverseMode, calcConnectInfoMode work only on what the model's connection information names;
  /// with both on the run ends after the fillets are marked. A partial run traces nothing: it starts from the
  /// traces that a full run of the same mesh saved in its model (`GetSavedTrace`), which a new driver is given
  /// through `ModifyReverseData().SetSavedTrace`; without them it fails.
  /// A driver runs once: a later call, full or partial, logs why and returns false, leaving the model, the body
  /// and the arguments as they were; run again on a new driver.
  /// @return false when a stage fails, when the user cancels (the kernel's cancel status is then 2) or after an
  /// exception; what was built stays.
  bool Execute(double thresholdFilletRadius, mhns::VertexWorkDataManager<MhwPartition::CurvatureInfo>& curvatureInfo,
               mhns::VertexWorkDataManager<int>& areaType, double unusedValue, unsigned long unusedCount,
               std::set<long>& startVertices, double shiftDist, double traceStep, _YX_BODY*& body,
               bool partialReverseMode, bool calcConnectInfoMode);

  /// The noise of the scan: the 95 % quantile of the errors of a quadric fitted round each vertex of every base
  /// region's mesh. Polls for a cancel before each region.
  /// @return 0; 1 when no vertex could be measured; -1 when cancelled; 99 after an exception. Only 0 sets the noise.
  static long EstimateNoiseFromBaseRegion(MhwReverseData& data, double* noise);

  /// Makes a new base region of the model from a recovery patch: boundary edges round its loops (splitting those of
  /// its old region where the patch leaves them, adding Spring edges along its new kernel edges), its loops and its
  /// mesh, shared with the patch. @param newId written only on success.
  /// @return 0; 10 when the patch's loops cannot be read; 20 when its boundary edges cannot be made; 31 when the
  ///   region cannot be written into its boundary edges (the region stays); 99 after an exception.
  static long CreateBaseRegionFromRecoverPatch(const double* tol, MhwReverseData& data, const MhwRecoverPatch& patch,
                                               long* newId);

 private:
  friend struct MhwReverseStageAccess;
  friend struct MhwReverseCylinderAccess;

  /// Marks each fillet whose sections are mostly no rounder than `sharpEdgeRadius` as a sharp edge, and gives every
  /// section its fitted radius and, as reference point, where the two faces beside it would meet, smoothed along the
  /// fillet. @return true.
  bool JudgeFilletOrSharpEdge(double sharpEdgeRadius);
  /// Gives every section of every trace the model's number of control points: its two terminals and, between them,
  /// points of its profile whose angle and distance from the chord are smoothed along the trace.
  /// @return false when the model asks for fewer than 3 points.
  bool CalcAndSmoothControlPoint(const MhwReverseData::TriangleAreaIndex& areaIndex,
                                 const MhwReverseData::TriangleAreaLists& areas);
  /// What each end of each cylinder of the model runs into along its centre line and its first rim: another trace,
  /// a free edge or a sharp edge; an end that meets a short fillet between one vertex blend is marked as connected
  /// to that round fillet.
  /// @param sectionLabels, flags the tracing's (trace, section) of each triangle and its second triangle flag, handed
  ///   to the walks unchanged.
  /// @param traceParams accepted and not read.
  void MakeCylinderConnectionInfo(mhns::VertexWorkDataManager<MhwPartition::CurvatureInfo>& curvatureInfo,
                                  mhns::TriangleWorkDataManager<long[2]>& sectionLabels,
                                  mhns::TriangleWorkDataManager<bool>& flags, const std::vector<double>& traceParams);

  /// Builds the network of boundary edges and vertices from the fillets, vertex blends and border edges, and the
  /// body that the faces go into (a new one when `body` is null); the body is left current.
  bool MakeBrep(const double* tol, _YX_BODY*& body);
  /// Cuts the mesh into base regions along the network, records the regions lost, and drops the fillets and vertex
  /// blends whose place other regions took. @return false without a mesh or when the user cancelled.
  bool ExtractBaseRegion(const double* tol, _YX_BODY*& body);
  /// The faces of the base regions, the recovery of failed regions, the fillet and vertex-blend faces, one volume
  /// and shell for all of them, and the repairs of the body's topology.
  bool MakeBrepFace(const double* tol, _YX_BODY* body, PerformanceChecker& checker);

  // ---- Faces of the base regions ----
  friend struct MhwReverseFaceStageAccess;
  using RecoverPatchList = std::vector<tbx::TbuRefCountPtr<MhwRecoverPatch>>;

  /// Makes the faces of one base region in the way of `mode`, stores them in the region and counts the region once
  /// in `resultLog` (which may be null) under `regionType`. A region left without faces goes to `failed`, or to
  /// `failedLater` for the quad faces; recovery patches go to `patches`, or to `patchesLater`.
  /// @param analyticTolGap, meanEdgeLength, analyticMaxErrorRatio, tolGap, maxGap the tolerances of the stage.
  /// @param mosaic gets a line "region id, face count" when it holds a file.
  /// @return false when the base surface reports an error or the mode is unknown; true otherwise, with or without
  ///   faces.
  bool CreateBaseSurfaceFromBaseRegion(double analyticTolGap, double meanEdgeLength, double analyticMaxErrorRatio,
                                       double tolGap, double maxGap, BaseRegionMode mode,
                                       const mhns::DebugFileOpen& mosaic, RvResultLog::RegionType regionType,
                                       RvResultLog* resultLog, MhwBaseRegion& region,
                                       std::vector<MhwReverseData::BoundaryEdge>* boundaryEdges,
                                       RecoverPatchList* patches, RecoverPatchList* patchesLater,
                                       std::vector<long>* failed, std::vector<long>* failedLater);
  /// Turns every patch into a new base region (see CreateBaseRegionFromRecoverPatch) and empties its loops; each
  /// that fails counts as a failed recovery in `resultLog`. @param newIds may be null; replaced by the new ids.
  /// @throws MhException (code 2) for a null patch.
  static void CreateBaseRegionsFromRecoverPatches(const double* tol, MhwReverseData& data, RvResultLog& resultLog,
                                                  const RecoverPatchList& patches, std::vector<long>* newIds);
  /// Writes the loops of a recovery patch as loops of boundary edges of the model, appended to `loops`: boundary
  /// edges of its region that the patch leaves in their interior are split there, and each new kernel edge of the
  /// patch gets a Spring edge, shared by all patches through a property of the kernel edge.
  /// @param tol [0] for the mesh, [1] for the polylines.
  /// @return 0; 10, 20 for loops that cannot be read or are missing; 30-35 when a split fails; 40-64 when a kernel
  ///   query or a Spring edge fails; 99 after an exception. What was made stays.
  static long MakeBoundaryEdgesAroundRecoverPatch(const double* tol, MhwReverseData& data, const MhwRecoverPatch& patch,
                                                  std::vector<std::vector<MhwBaseRegion::BoundaryEdgeIDDir>>& loops);

  using WalkMesh = mhns::WalkMesh;
  double DecideRThresholdAndGetStartPoint(mhns::VertexWorkDataManager<MhwPartition::CurvatureInfo>& curvatureInfo,
                                          mhns::VertexWorkDataManager<int>& areaType,
                                          const std::vector<double>& filletRegionParams, std::set<long>& startVertices,
                                          double& minFilletRadius, double& maxFilletRadius);

  bool JudgeFilletRegion(const WalkMesh& walkMesh, const double* point, const double* normal, int triangle,
                         double minCosine, double minSweptAngle, int& stepCount, bool& start, bool& reject);

  bool TraceToMaxCurvatureDirection(const WalkMesh& walkMesh, const double* planeNormal, const double* startPoint,
                                    double startCurvature, const double* unused, int startTriangle, int firstEdge,
                                    double firstParameter, const double* firstPoint, double minCosine,
                                    mhns::DisplacedPoints& cache, long long& endTriangle, double* endPoint,
                                    int& stepCount, double& length, bool& looped, bool& reversal, bool& border);

  std::string m_strPerformanceLogPath;
  std::string m_strCurvatureInputPath;
  std::string m_strCurvatureOutputPath;
  MhwReverseSettings m_settings;
  MhwReverseInternalSettings m_internalSettings;
  mhns::MhwReverseInternalLog m_internalLog;
  MhwPartition* m_pPartition;
  MhwReverseData m_reverseData;
  /// Set once Execute has started: the model then holds that run's results, which a later run would pile onto.
  bool m_bExecuted = false;
};
