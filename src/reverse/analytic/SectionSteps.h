#pragma once

// The steps that the lofted and the swept extractor share, written once for both.

#include <deque>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "reverse/MhExtractLoftedSurface.h"
#include "reverse/MhExtractSweptSurface.h"
#include "reverse/analytic/RoughParameters.h"

template <class Extractor>
struct MhSectionSteps {
  using Section = typename Extractor::SECTION;
  using PairList = std::vector<std::pair<_fw_vec, _fw_vec>>;
  using PlanePairList = std::vector<std::pair<_fw_vec2, _fw_vec2>>;

  /// The debug directory when the class's level is above `level`, else empty.
  static std::string DebugDirectory(int level = 0);

  /// The backbone from the boundary point of smallest to that of largest rough u, with rough (u, v) at its points and
  /// at every vertex of the free-edge loops. `closedInV`, swept only, is set when a loop's integration fails to close
  /// in v by the loop's own extent.
  static long CreateBackboneCurve(Extractor& x, MhwPolyline& backbone, std::vector<_fw_vec2>& uv,
                                  mhns::section::VertexUvMap& map, bool* closedInV, bool sweptForm);
  /// Appends a section made of the plane and the kept polylines, and drops it again when it is too short.
  /// @return 0; 70 when a polyline cannot tell whether it is closed; 77 for a closed one beside others.
  static long AddSection(Extractor& x, const double* tolerances, double param, const MhSectionPlane& plane,
                         std::vector<MhwPolyline>& polylines, double shortestShare);
  /// Gives every curve its rough values and plane coordinates, drops sections with a curve left without them, and
  /// records whether a section is closed.
  static void PrepareSections(Extractor& x, const double* tolerances, const MhwPolyline& backbone,
                              const mhns::section::VertexUvMap& map);

  /// Takes the longest section, the longest closed one when there is one, as the base, and chains the frames of the
  /// others to it through each neighbour's matrix: forwards after the base, through the inverse before it.
  static void ChainFramesFromBaseSection(Extractor& x);

  static long CheckSectionCorrespondense(Extractor& x);
  static long CollectCorrespondingPairs(Extractor& x, Section& first, Section& next, PairList* pairs,
                                        PlanePairList& planePairs);

  static long CheckError(Extractor& x, _nf_surf* surface, bool* good, double* maxDist, double* farRatio);

  /// Skins the iso curves of all sections in their order and extends the surface beyond both end sections.
  /// @return 0; 72 when the skin fails; 73 when an end point cannot be projected on its iso curve.
  static long SkinAndExtend(Extractor& x, const double* tolerances, _nf_surf** surface, const char* firstDump);
};

namespace mhns::section {

/// The frame of a section plane, row-major 4 x 4, that carries the plane's coordinates into space.
void PlaneFrameMatrix(const MhSectionPlane& plane, double* matrix);

/// Lengthens an open profile at both ends along the nearest of the other curves.
/// @return 0; 1 when a distance fails; 10 after more than 1000 added points; 11 when a search fails; 99 after an
///         exception.
long ExtendPolylineAtBothTerminal(double dStep, const std::vector<std::vector<_fw_vec2>>& others,
                                  std::deque<_fw_vec2>& profile, bool& closed, bool warnOnShortEnd);
/// The nearest point of a polyline's segments; each output may be null. @return 0, or 1 when a distance fails.
long GetNearestPointOnPolyline(const std::vector<_fw_vec>& polyline, const double* query, double* nearest,
                               double* distance, long* segment, double* parameter);
/// `count` points at equal arc length along a polyline in the plane, appended.
/// @return 0; 1 for a count below 2; 2 for fewer than two points; 3 for fewer than two distinct ones.
long GetSamplePointsOnPolyline(const std::vector<_fw_vec2>& polyline, long count, std::vector<_fw_vec2>& samples);
/// Points in the plane as points in space with z = 0.
std::vector<_fw_vec> Lifted(const std::vector<_fw_vec2>& points);
/// Writes points, one "x, y, z" a line; a file that cannot be opened is skipped.
void WritePoints(const std::string& path, const std::vector<_fw_vec>& points);
/// The homogeneous 3 x 3 product a b.
void Multiply3(const double* a, const double* b, double* product);
/// The inverse of a 3 x 3 matrix, the identity when it has none. @return the code of the inversion.
long Inverse3(const double* a, double* inverse);
/// A homogeneous 3 x 3 matrix applied to a point.
_fw_vec2 Apply3(const double* matrix, const _fw_vec2& point);
/// Iso curve parameters of sections along the backbone: 0 for the first and 1 for the last.
std::vector<double> IsoParameters(const std::vector<double>& params);

}  // namespace mhns::section
