#include "mh_polygon/MhCalcParam.h"

#include <algorithm>
#include <optional>

#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhVector.h"

namespace mhns {
namespace {

constexpr LogSource kLog("mh_polygon/mh_calc_param");

/// What a size defaults to for a mesh without a box.
constexpr double kFallbackSize = 10;
constexpr double kSmallestTolerance = 0.01;

double st_Rounded(double value) {
  g_MhRoundDouble(value);
  return value;
}

/// A tenth of the mean extent of the mesh's box.
std::optional<double> st_SmallFeatureSize(const MhwMultiTriangle& mesh) {
  float box[2][3];
  if (!kLog.Assert(mesh.GetMinMaxBox(box))) return std::nullopt;
  const float extents = box[1][0] - box[0][0] + box[1][1] - box[0][1] + box[1][2] - box[0][2];
  return extents / 3.0 * 0.1;
}

}  // namespace

double g_MhCalcMaxHoleWidthParam(const MhwMultiTriangle& mesh) {
  const std::optional<double> size = st_SmallFeatureSize(mesh);
  return size ? st_Rounded(*size) : kFallbackSize;
}

double g_MhCalcMaxCavityVolumeParam(const MhwMultiTriangle& mesh) {
  const std::optional<double> size = st_SmallFeatureSize(mesh);
  return size ? st_Rounded(*size * (*size * *size)) : kFallbackSize;
}

double g_MhCalcStitchWidth() { return kSmallestTolerance; }
double g_MhCalcStitchWidth(const MhwMultiTriangle& /*mesh*/) { return g_MhCalcStitchWidth(); }

double g_MhCalcFillingTolForWrap() { return 0; }
double g_MhCalcFillingTolForWrap(const MhwMultiTriangle& /*mesh*/) { return g_MhCalcFillingTolForWrap(); }

double g_MhCalcToleranceParam(const MhwMultiTriangle& mesh) {
  return st_Rounded(std::max(kSmallestTolerance, mesh.CalcAverageEdgeLength() * 0.1));
}

double g_MhCalcMinVoxelSizeParamForWrap(const MhwMultiTriangle& mesh) {
  constexpr double kVoxelsAcross = 512;
  float box[2][3];
  if (!kLog.Assert(mesh.GetMinMaxBox(box))) return kFallbackSize;
  return st_Rounded(std::max({box[1][0] - box[0][0], box[1][1] - box[0][1], box[1][2] - box[0][2]}) / kVoxelsAcross);
}

std::pair<double, double> g_MhCalcLongShortEdgeLenParamForRemesh(const MhwMultiTriangle& mesh) {
  const double meanLength = mesh.CalcAverageEdgeLength();
  return {st_Rounded(meanLength * 4.0 / 3.0), st_Rounded(meanLength * 3.0 / 5.0)};
}

}  // namespace mhns
