#pragma once

// The public settings of reverse engineering, which the host fills, may keep in a text file, and hands to the driver.

#include <cstdint>

#include "mh_export.h"

/// The settings of one reverse-engineering run. A plain record: the host sets the fields it wants and leaves the
/// defaults for the rest. Fields named `m_?Reserved..` are read by no stage; they are kept so that a file written
/// by any host loads in full.
class MH_API MhwReverseSettings {
 public:
  /// Whether the curvature stage decides the threshold fillet radius itself: either switch asks for it.
  bool IsCalculateThresholdFilletRadius() const {
    return m_bCalcThresholdFilletRadius || m_bCalcThresholdFilletRadius2;
  }

  /// Writes the settings to a text file, one value a line, replacing what was there.
  /// @return false when the file cannot be created or written to the end.
  bool Save(const char* path) const;
  /// Reads a file that `Save` wrote. A file may lack any of its last eight lines: those fields keep their values.
  /// @return false, with the settings unchanged, when the file cannot be opened, ends before the eight optional
  /// lines, or holds a value that is not a number of its field's kind.
  bool Load(const char* path);

  // The fields in the order of the record; the file lists them in an order of its own.

  bool m_bReadCurvature = false;    ///< read the curvature from the driver's curvature file instead of computing it
  bool m_bWriteCurvature = false;   ///< write the computed curvature to the driver's curvature file
  double m_dTraceStep = -1.0;       ///< a value not above 0 lets the curvature stage derive it from the edges
  double m_dSharpEdgeRadius = 0.0;  ///< sections of at most this radius count as sharp edges
  double m_dReserved05 = 0.1;
  bool m_bExtractSharpEdge = false;  ///< extract sharp edges as borders of regions
  std::int32_t m_nDenoiseLevel = 1;  ///< 2 denoises harder before the curvature
  double m_dSharpEdgeLength = -1.0;  ///< negative: the mean edge length, written back by the curvature stage
  bool m_bReserved09 = true;
  bool m_bReserved10 = true;
  bool m_bReserved11 = false;
  bool m_bCurvatureWeightOption = false;   ///< handed on to the curvature computation
  bool m_bDenoiseBeforeCurvature = false;  ///< with m_bExtractSharpEdge, denoise before the curvature
  bool m_bReserved14 = false;
  double m_dSharpEdgeAngle = 40.0;           ///< degrees, for the extraction of sharp edges
  double m_dThresholdFilletRadius = 1.0e12;  ///< set by the run, and by the curvature stage when it decides it
  std::int32_t m_nCurvatureValueType = 6;    ///< which curvature value per vertex the curvature stage keeps
  double m_dCurvatureRadiusRatio = 2.5;      ///< radius of the curvature estimate in mean edge lengths
  bool m_bCalcThresholdFilletRadius = true;  ///< the curvature stage decides the threshold fillet radius
  double m_dRectifyParam = 0.8;              ///< of the rectification of the principal directions
  std::int32_t m_nRectifyIteration = 4;
  double m_dSmoothBlendFactor = 0.3;  ///< of the smoothing of the principal curvatures
  std::int32_t m_nSmoothIteration = 4;
  double m_adFilletRegionParam[3] = {0.866, 0.0, 10.0};  ///< smallest cosine of a walk, unused, smallest angle (deg)
  bool m_bCalcThresholdFilletRadius2 = false;            ///< the second switch of IsCalculateThresholdFilletRadius
  bool m_bReserved28 = true;
  double m_adTraceParam[7] = {0.0, 0.1, 0.1, 0.001, 3000.0, 0.0, 100.0};  ///< handed to the tracing of fillets
  bool m_bMakeBrep = true;  ///< go on after the fillets to the boundary network and the regions
  std::int32_t m_nReserved37 = 1;
  double m_dReserved38 = 0.01;
  bool m_bMakeBrepFace = true;  ///< make faces after the boundary network
  bool m_bReserved40 = false;
  bool m_bReserved41 = false;
  double m_dAnalyticTolGap = 0.5;                        ///< gap tolerance of the faces, with m_bUseGivenAnalyticTol
  bool m_bRemoveSpFilletAtEnd = false;                   ///< remove special fillets at the end of face making
  double m_dRemoveSpFilletRadius = 1.0e12;               ///< the limit of that removal
  bool m_abBaseSurfaceTypeFlag[3] = {true, true, true};  ///< second to fourth kinds of base surface allowed
  double m_dReserved48 = 0.01;
  double m_dReserved49 = 180.0;
  std::int32_t m_nReserved50 = 901;
  std::int32_t m_nReserved51 = 901;
  double m_dReserved52 = 30.0;
  double m_dReserved53 = 45.0;
  std::int32_t m_nReserved54 = 1;
  bool m_bReserved55 = false;
  double m_dReserved56 = 0.1;
  std::int32_t m_nReserved57 = 1;
  std::int32_t m_nReserved58 = 2;
  std::int32_t m_nReserved59 = 1;
  double m_dReserved60 = 0.01;
  double m_dAnalyticMaxErrorPercent = 5.0;  ///< percent; a hundredth of it, at most 0.5, is a ratio of the fits
  double m_dReserved62 = 20.0;
  std::int32_t m_nReserved63 = 32;
  std::int32_t m_nReserved64 = 2;
  double m_dReserved65 = 25.0;
  double m_dReserved66 = 150.0;
  bool m_bReserved67 = true;
  bool m_bBaseSurfaceTypeFlag0 = true;  ///< first kind of base surface allowed
  bool m_bReserved69 = true;
  double m_dReserved70 = -1.0;
  bool m_bUseGivenAnalyticTol = false;  ///< take the tolerances of face making from the two analytic fields
};
