#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "foundation/TbmTriangleSet.h"
#include "mh_polygon/MhDirectedVertex.h"
#include "reverse/MhSectionRecords.h"

template <class Extractor>
struct MhSectionSteps;

/// Fits one surface to a mesh region by sweeping a profile: the directions of least curvature give the sweep
/// direction, planes across it at vertices of a backbone cut the region, rigid motions fitted between neighbouring
/// cuts carry one profile curve into every plane, and a surface is skinned through the copies and judged against the
/// mesh. The region is read, never owned or changed.
class MH_API MhExtractSweptSurface {
 public:
  using PLANE = MhSectionPlane;
  using SectionCurve = MhSectionCurve;
  using UV_POINT = MhUvPoint;
  using VertexUVMap = std::map<int, _fw_vec2>;
  using SECTION = MhSectionBase;
  /// Extract answers only the general kind.
  enum Type : std::int32_t { kGeneralSweep = 0 };

  MhExtractSweptSurface(double tolerance, double errorRatio, tbx::TbmTriangleSet* mesh);
  MhExtractSweptSurface(const MhExtractSweptSurface&) = default;
  MhExtractSweptSurface& operator=(const MhExtractSweptSurface&) = default;
  virtual ~MhExtractSweptSurface();

  /// An empty text turns the dumps off.
  static void SetDebugLogDir(const char* directory);

  /// As MhExtractLoftedSurface::Extract; `type` receives kGeneralSweep. Polls for a cancel between its steps.
  /// @return 0, also when the region is no swept shape (no surface); 1 to 5 for the step that failed; -1 when
  ///         cancelled; 99 after an exception.
  std::int32_t Extract(bool* good, Type* type, _nf_surf** surface, double* maxError, double* errorRatio);

  static std::int32_t s_DebugLevel;
  static std::int32_t s_DebugFitting;

 private:
  template <class Extractor>
  friend struct MhSectionSteps;

  long PrepareDirectedVertex();
  long CreateSectionCurves();
  long CreateBackboneCurve(MhwPolyline& backbone, std::vector<_fw_vec2>& uv, VertexUVMap& map, bool* closedInV);
  long DecidePlaneAtVertex(int vertex, bool refine, PLANE* plane, std::vector<MhwPolyline>& polylines);
  long CheckSectionCorrespondense();
  long CreateMainProfile();
  long CreateSurface(_nf_surf** surface);
  long CheckError(_nf_surf* surface, bool* good, double* maxDist, double* farRatio);
  long CheckNbfAtVertex(const double* tolerances, _nf_surf* surface, const MhwVertexP& vertex, const _fw_vec2& uvGuess,
                        bool* isNear, _fw_vec2* uv, double* distance) const;
  static std::string& DebugLogDir();

  double m_dTolerance;
  double m_dErrorRatioTol;
  tbx::TbmTriangleSet* m_pTriangleSet;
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
};
