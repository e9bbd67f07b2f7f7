#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "foundation/TbmTriangleSet.h"
#include "mh_polygon/MhDirectedVertex.h"
#include "reverse/MhImageWarp.h"
#include "reverse/MhSectionRecords.h"

class MhwNearestPointFinder;
template <class Extractor>
struct MhSectionSteps;

/// Fits one surface to a mesh region by lofting through sections: planes normal to a guide curve that follows the
/// first direction of the caller's cross field cut the region, the longest cut of the best section becomes the
/// profile, which is carried from section to section by warps fitted to corresponding points, and a surface is
/// skinned through the profiles and judged against the mesh. The region is read, never owned or changed.
class MH_API MhExtractLoftedSurface {
 public:
  struct Option {
    std::int32_t m_nSection;        ///< planes along the guide curve
    std::int32_t m_nWarpingGrid;    ///< nodes along the longer side of the warps' grids
    std::int32_t m_nProfileSample;  ///< points of the profile
  };
  using PLANE = MhSectionPlane;
  using SectionCurve = MhSectionCurve;
  using UV_POINT = MhUvPoint;
  using VertexUVMap = std::map<int, _fw_vec2>;
  struct SECTION : MhSectionBase {
    /// The profile in plane coordinates.
    std::vector<_fw_vec2> m_vzProfile;
    /// Corresponding points, the first on this section and the second on the next.
    std::vector<std::pair<_fw_vec, _fw_vec>> m_vzPair;
    /// Other curves in this section's plane coordinates, gathered for the profile.
    std::vector<std::vector<_fw_vec2>> m_vvzIntCurveXY;
  };

  /// @param directedVertices one cross for each vertex of the region; `vertexToIndex` gives the position of each
  ///        vertex's cross among them.
  MhExtractLoftedSurface(double tolerance, double errorRatio, tbx::TbmTriangleSet* mesh,
                         const std::vector<MhDirectedVertex>& directedVertices,
                         const std::map<int, long>& vertexToIndex);
  MhExtractLoftedSurface(const MhExtractLoftedSurface&) = default;
  MhExtractLoftedSurface& operator=(const MhExtractLoftedSurface&) = default;
  virtual ~MhExtractLoftedSurface();

  /// Quarter turns of the first cross before the others are aligned to it.
  void SetRotate(std::int32_t quarterTurns) { m_nRotate = quarterTurns; }
  /// An empty text turns the dumps off.
  static void SetDebugLogDir(const char* directory);

  /// Builds and judges the surface. `good` tells whether it stays within the tolerance at all but the allowed share of
  /// the vertices; only then is it handed out (with `s_DebugLevel` also otherwise), and the caller owns it.
  /// @param maxError, errorRatio may be null; -1 unless the surface was measured.
  /// @return 0, also when the region is no lofted shape (no surface); 1 to 6 for the step that failed; 99 after an
  ///         exception.
  std::int32_t Extract(const Option& option, bool* good, _nf_surf** surface, double* maxError, double* errorRatio);

  static std::int32_t s_DebugLevel;
  static std::int32_t s_DebugFitting;

 private:
  template <class Extractor>
  friend struct MhSectionSteps;

  long PrepareDirectedVertex();
  long CreateSectionCurves(long nSection);
  long CreateBackboneCurve(MhwPolyline& backbone, std::vector<_fw_vec2>& uv, VertexUVMap& map);
  long CreateGuideCurve(MhwNearestPointFinder& finder, MhwPolyline& backbone, long nSection, _nw_curv** curve);
  long CheckSectionCorrespondense();
  long AlignSectionFrames(long nWarpingGrid);
  long SetWarpingMapBetweenSections(long nWarpingGrid, long from, long to, MhImageWarp& warp);
  long CreateMainProfile(long nProfileSample);
  long CreateSurface(_nf_surf** surface);
  long CheckError(_nf_surf* surface, bool* good, double* maxDist, double* farRatio);
  static std::string& DebugLogDir();

  double m_dTolerance;
  double m_dErrorRatioTol;
  tbx::TbmTriangleSet* m_pTriangleSet;
  std::int32_t m_nRotate = 0;
  std::vector<MhDirectedVertex> m_vzDirectedVertex;
  std::map<int, long> m_mapVtx2DV;
  double m_dMeanEdgeLength = 1.0;
  std::vector<SECTION> m_vzSection;
  UV_POINT m_zStart;
  UV_POINT m_zEnd;
  _fw_vec2 m_zURange{0, 0};
  _fw_vec2 m_zVRange{0, 0};
  bool m_bHasClosedSection = false;
  std::int32_t m_iBaseSection = 0;
  std::vector<MhImageWarp> m_vzWarpForward;
  std::vector<MhImageWarp> m_vzWarpBackward;
};
