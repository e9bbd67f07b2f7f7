// Moving the ends of a line of the layout: a curve through it, bent to the new ends and laid back on the mesh.

#include <cmath>
#include <numbers>

#include "mh_polygon/MhCurveProjection.h"
#include "mh_util/MhReport.h"
#include "nurbs/CurveCalls.h"
#include "nurbs/Holders.h"
#include "reverse/quad_layout/LayoutModel.h"
#include "vector/hx.h"

namespace mhns::quadlayout {
namespace {

constexpr LogSource kLog("reverse/MhQuadFaceGenerator");

/// A line at least this many mean edge lengths long is bent as a long curve.
constexpr double kLongCurve = 2.5;
/// The direction check looks this far into the polyline, in mean edge lengths, and allows this much of a turn.
constexpr double kCheckedChord = 0.1;
constexpr double kCheckedDegrees = 90.0;

}  // namespace

long st_IsNbcTerminalDirectionsValid(const double* adFitTole, double maxChord, double degrees,
                                     const MhwPolyline& polyline, const _nw_curv* curve, bool* pbValid) {
  return kLog.Guarded("st_IsNbcTerminalDirectionsValid", 99L, [&]() -> long {
    MH_VERIFY(pbValid != NULL);
    *pbValid = false;
    const std::size_t n = polyline.size();
    if (n < 3) {
      *pbValid = true;
      return 0L;
    }
    Vec3 start{}, end{}, startTangent{}, endTangent{};
    if (const long code = gm_GetNbcTerminals(adFitTole, curve, 1, start, end, startTangent, endTangent)) {
      kLog.Push("st_IsNbcTerminalDirectionsValid", code, "gm_GetNbcTerminals");
      return 10L;
    }
    endTangent = -1.0 * endTangent;
    const double cosine = std::cos(degrees * std::numbers::pi / 180);
    for (const bool atStart : {true, false}) {
      Vec3 tangent = atStart ? startTangent : endTangent;
      if (const long code = hxVecUnt(adFitTole[1], tangent, tangent)) {
        kLog.Push("st_IsNbcTerminalDirectionsValid", code, "hxVecUnt");
        return 11L;
      }
      const Vec3 origin = (atStart ? polyline.front() : polyline.back()).point();
      std::vector<Vec3> chords;
      Vec3 sum{};
      for (std::size_t step = 1; step < n; ++step) {
        Vec3 chord = polyline[atStart ? step : n - 1 - step].point() - origin;
        const double length = hxVecNrm(adFitTole[1], chord, chord);
        if (length < adFitTole[1]) continue;
        chords.push_back(chord);
        sum += chord;
        if (length > maxChord) break;
      }
      Vec3 mean{};
      if (hxVecUnt(adFitTole[1], sum, mean) != 0) continue;
      const double agreement = Dot(tangent, mean);
      const bool accepted = agreement > cosine || std::any_of(chords.begin(), chords.end(), [&](const Vec3& chord) {
                              return Dot(mean, chord) < agreement;
                            });
      if (!accepted) return 0L;
    }
    *pbValid = true;
    return 0L;
  });
}

_nw_curv* st_FitCheckedCurve(const double* adFitTole, double dMeanEdgeLength, const MhwPolyline& polyline) {
  tbx::TbmAutoNwCurvPtr first;
  if (const long code = polyline.CreateNbc(adFitTole, first.Out(), false, false, true, 1.0)) {
    kLog.Clear(MH_LOG_WARNING, "SimplifyTraceLineAroundEV", code, "CreateNbc");
    return nullptr;
  }
  const auto passes = [&](const _nw_curv* curve) {
    bool valid = false;
    const long code = st_IsNbcTerminalDirectionsValid(adFitTole, kCheckedChord * dMeanEdgeLength, kCheckedDegrees,
                                                      polyline, curve, &valid);
    if (code != 0) kLog.Clear(MH_LOG_WARNING, "SimplifyTraceLineAroundEV", code, "st_IsNbcTerminalDirectionsValid");
    return code == 0 && valid;
  };
  if (passes(first.Get())) return first.Detach();

  tbx::TbmAutoNwCurvPtr second;
  if (const long code = polyline.CreateNbc(adFitTole, second.Out(), true, false, true, 1.0)) {
    kLog.Clear(MH_LOG_WARNING, "SimplifyTraceLineAroundEV", code, "CreateNbc");
  } else if (passes(second.Get())) {
    kLog.Info("pzNbc is replaced.");
    return second.Detach();
  }
  kLog.Info("pzNbc couldn't be replaced.");
  return first.Detach();
}

std::optional<MhwPolyline> st_RefitBEWithNewTerminals(const double* adTole, tbx::TbmTriangleSet* mesh,
                                                      MhwNearestPointFinder& finder, double dMeanEdgeLength,
                                                      const MhwPolyline& polyline, const _nw_curv* curve,
                                                      const MhwPolygonPoint& start, const MhwPolygonPoint& end) {
  double length = 0;
  polyline.CalcLength(length);
  const int longCurve = length >= kLongCurve * dMeanEdgeLength ? 1 : 0;
  tbx::TbmAutoNwCurvPtr bent;
  if (!kLog.Assert(yx_ftcvvx2(adTole, curve, start.point(), end.point(), longCurve, bent.Out()) == 0)) {
    return std::nullopt;
  }
  MhwPolyline projected;
  if (!kLog.Assert(g_ProjectCurveOnMesh(adTole, nullptr, adTole[0], bent.Get(), *mesh, finder, projected) == 0) ||
      projected.size() < 2) {
    return std::nullopt;
  }
  projected.ReplaceAt(0, start);
  projected.ReplaceAt(projected.size() - 1, end);
  MhwPolyline adjusted;
  if (!kLog.Assert(projected.AdjustOnPolygon(adTole, mesh, adjusted, nullptr) == 0)) return std::nullopt;
  for (std::size_t k = 1; k + 1 < adjusted.size(); ++k) {
    if (adjusted[k].OnBoundary()) return std::nullopt;
  }
  return adjusted;
}

}  // namespace mhns::quadlayout
