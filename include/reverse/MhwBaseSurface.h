#pragma once

// The surface and trimmed faces of one base region. An analytic surface is fitted to the region's triangles first and,
// when the region's loops lie on it, the loops are attached to it, opened along its seam where it is closed. Otherwise
// the region is repaired, remeshed, cut into patches and each patch fitted through the cross field. Static forms fit a
// surface or make a face straight from a mesh patch.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "foundation/TbuRefCountPtr.h"
#include "kernel/Handles.h"
#include "mh_export.h"
#include "mh_polygon/MhwPartition.h"
#include "reverse/MhwRecoverPatch.h"
#include "reverse/ZarEdgeSequence.h"
#include "vector/Vec3.h"

struct _nf_surf;
struct _nw_curv;
namespace tbx {
class TbmTriangleSet;
}
class MhDirectedVertex;
struct MapZarEdgeToPolygonFreeEdge;

class MH_API MhwBaseSurface {
 public:
  /// The kinds of surface that a fit may give.
  class MH_API SurfaceTypeFlags {
   public:
    /// All false.
    SurfaceTypeFlags() = default;

    bool m_bPlane = false;
    bool m_bCylinder = false;
    bool m_bCone = false;
    bool m_bSphere = false;
    bool m_bSwept = false;
    /// The polygon statics may fall back on a free-form surface; the region driver ignores it.
    bool m_bFreeForm = false;
    /// A cone whose apex lies in the region may be taken.
    bool m_bConeOption = false;
  };

  /// Stores the settings; the loops and point lists are copied. Gap, offset and largest gap tolerance start at 0.1,
  /// 1.0 and -1.0.
  /// @param mesh the region's triangles alone, not owned
  /// @param loops the region's loops, each the runs of kernel edges that go once round it with the region on the left
  MhwBaseSurface(tbx::TbmTriangleSet* mesh, std::vector<std::vector<ZarEdgeSequence>>& loops, long baseRegionId,
                 const std::vector<_fw_vec>& branchCuts, const std::vector<_fw_vec>& filletCorners,
                 double averageEdgeLength, double radiusToCalcCurvature, double curvatureParam, long iCurvatureParam,
                 double radiusFactor, bool calcAverageRadius, bool sharpEdgeConstraint, bool detectConstraint,
                 bool allowFailedPatch, bool keepBoundaryEdge, const SurfaceTypeFlags& flags, double analyticTol,
                 double acceptableErrorRatio, bool surfaceOnly);
  /// Empty containers, all kinds off; not ready for DoExecute.
  MhwBaseSurface();
  /// Leaves the kernel faces and the mesh alone; frees the surface of surface-only mode.
  ~MhwBaseSurface();
  MhwBaseSurface(const MhwBaseSurface&) = delete;
  MhwBaseSurface& operator=(const MhwBaseSurface&) = delete;

  /// Builds the faces of the region, analytic first, else through the cross field. One call at a time per process.
  /// Writes a "CSVINFO :" line for each decisive outcome.
  /// @return true when faces were made; false otherwise, with no face of this call left in the model.
  bool DoExecute();

  const std::vector<std::vector<ZarEdgeSequence>>& GetZarEdgeSequenceArrayArray() const { return m_vvzZarEdgeSequence; }
  const std::vector<_YX_FACE*>& GetZarFaceArray() const { return m_vpCreatedZarFace; }
  std::uint64_t GetFailedFaceCount() const { return m_nFailedFace; }
  /// The recover patches of the parts of the region that got no face.
  const std::vector<tbx::TbuRefCountPtr<MhwRecoverPatch>>& GetRecoverPatches() const { return m_vpzRecoverPatch; }

  double GetTolGap() const { return m_dTolGap; }
  double GetTolOffset() const { return m_dTolOffset; }
  double GetTolGapMax() const { return m_dTolGapMax; }
  void SetTolGap(double value) { m_dTolGap = value; }
  void SetTolOffset(double value) { m_dTolOffset = value; }
  void SetTolGapMax(double value) { m_dTolGapMax = value; }

  // ---- Debug geometry a host keeps in the object. The getters exchange contents with the caller's vectors. ----

  void SetSegmentForDebug(const std::vector<std::vector<_fw_vec>>& segments, const std::vector<int>& ids);
  void SetCrossForDebug(double size, const std::vector<std::vector<_fw_vec>>& crosses, const std::vector<int>& ids);
  void SetPointForDebug(const std::vector<std::vector<_fw_vec>>& points, const std::vector<int>& ids);
  void GetSegmentForDebug(std::vector<std::vector<_fw_vec>>& segments, std::vector<int>& ids);
  /// @param size receives the cross size unless null.
  void GetCrossForDebug(double* size, std::vector<std::vector<_fw_vec>>& crosses, std::vector<int>& ids);
  void GetPointForDebug(std::vector<std::vector<_fw_vec>>& points, std::vector<int>& ids);

  // ---- Statics on a mesh patch ----

  /// Fits the allowed analytic kinds to the triangles, then, when `m_bFreeForm` allows, a cross-field surface.
  /// @param surface receives a new surface, owned by the caller, on 0 and -2.
  /// @return 0 made (a free-form one within 3 x tolerance); -1 no analytic kind fits and free form is off; -2 the
  ///   free-form surface lies farther; 1 null mesh; 2 the partial mesh, curvature or fit failed; 99 after an exception.
  static long CreateSurfaceFromPolygon(const SurfaceTypeFlags& flags, double tolerance, tbx::TbmTriangleSet* mesh,
                                       const std::vector<unsigned long>& triangles, _nf_surf** surface);
  /// Fits a cross-field surface to the whole mesh.
  /// @param latticeWidth negative to take the lattice from the mean edge length
  /// @param maxDistance may be null; receives the fit's largest distance
  /// @return 0; 1 null mesh; 2 tolerances, curvature or fit failed; 99 after an exception.
  static long CreateNurbsSurfaceFromPolygon(double gapTolerance, double latticeWidth, tbx::TbmTriangleSet* mesh,
                                            _nf_surf** surface, double* maxDistance);
  /// Makes one trimmed face of the patch in the current model: its surface fitted as a plane, else as another kind,
  /// and its free-edge loops as kernel edges split at corners and at tessellated arcs.
  /// @param cornerDegrees a loop is split where it turns by this much; @param minLength but not into shorter parts
  /// @param face may be null
  /// @return 0; 1 null patch; 2, 10-13, 21-28, 40-42 for the step that failed (elements made stay); 99.
  static long CreateFaceFromPolygon(double surfaceTolerance, double unused, double cornerDegrees, double minLength,
                                    double curveTolerance, tbx::TbmTriangleSet* mesh, _YX_BODY* body, _YX_FACE** face);
  /// Reads a text file of directed vertices ("v", "p", "n", "e0"-"e3", "r", "g" records, '#' comments) and ties each
  /// to the first mesh vertex within 0.001 of its point. Appends to `vertices`.
  /// @return false when the file cannot be opened, a record does not parse, a list is shorter than the "v" count or a
  ///   point has no vertex.
  bool ReadDirectedVertex(tbx::TbmTriangleSet* mesh, const char* path, std::vector<MhDirectedVertex>& vertices);

  /// When set, DoExecute writes its inputs into the debug folder.
  static bool s_bWriteDebugInput;
  /// The debug folder; DoExecute copies the library's into it.
  static std::string s_strDebugLogDir;

 private:
  void SetCreatedZarFaces(const std::vector<_YX_FACE*>& faces, std::uint64_t failedCount);
  void WriteResultLog() const;
  /// The general path: constraints, base patches, their surfaces and faces, a single recovery face as fallback.
  /// @return 0; 1 no patches; 20 a patch surface failed; 21 a cutting curve failed; -1 cancelled once the patches'
  ///   surfaces are fitted or have failed; other codes of the face stages.
  long CreateMultiSurfaceByCrossField(tbx::TbmTriangleSet* mesh,
                                      const mhns::VertexWorkDataManager<MhwPartition::CurvatureInfo>& curvature,
                                      const std::vector<_nw_curv*>& curves, const std::set<int>& noiseVertices,
                                      std::vector<std::vector<ZarEdgeSequence>>& loops,
                                      const std::vector<_fw_vec>& filletCorners,
                                      MapZarEdgeToPolygonFreeEdge& freeEdgeMap, std::vector<_YX_FACE*>& faces,
                                      std::uint64_t* failedCount);

  // The members are reached by the file-local stages of the builder, which take the object.
  friend struct MhwBaseSurfaceAccess;

  std::vector<std::vector<ZarEdgeSequence>> m_vvzZarEdgeSequence;
  std::vector<_YX_FACE*> m_vpCreatedZarFace;
  std::uint64_t m_nFailedFace = 0;
  std::vector<std::vector<_fw_vec>> m_vvzSegmentForDebug;
  std::vector<int> m_viSegmentIdForDebug;
  std::vector<std::vector<_fw_vec>> m_vvzCrossForDebug;
  std::vector<int> m_viCrossIdForDebug;
  std::vector<std::vector<_fw_vec>> m_vvzPointForDebug;
  std::vector<int> m_viPointIdForDebug;
  double m_dCrossSizeForDebug = 0.0;
  std::int32_t m_iCuttingMode = 1;
  tbx::TbmTriangleSet* m_pWDMT = nullptr;
  std::int32_t m_iBaseRegionId = -1;
  std::vector<_fw_vec> m_vzBranchCut;
  std::vector<_fw_vec> m_vzFilletCorner;
  double m_dAverageEdgeLength = 0.0;
  double m_dTolGap = 0.1;
  double m_dTolOffset = 1.0;
  double m_dTolGapMax = -1.0;
  double m_dRadiusToCalcCurvature = 0.0;
  double m_dCurvatureParam = 0.0;
  std::int32_t m_iCurvatureParam = 0;
  double m_dRadiusFactor = 0.0;
  bool m_bCalcAverageRadius = false;
  bool m_bSharpEdgeConstraint = false;
  bool m_bDetectConstraint = false;
  bool m_bAllowFailedPatch = false;
  bool m_bKeepBoundaryEdge = false;
  bool m_bSurfaceOnly = false;
  SurfaceTypeFlags m_zSurfaceTypeFlags;
  double m_dAnalyticTol = 0.0;
  double m_dAcceptableErrorRatio = 0.0;
  _nf_surf* m_pSurface = nullptr;
  std::vector<tbx::TbuRefCountPtr<MhwRecoverPatch>> m_vpzRecoverPatch;
};
