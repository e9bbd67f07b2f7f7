#include <algorithm>
#include <cstdint>

#include "mh_util/MhVector.h"
#include "mh_util/Module.h"
#include "vector/hx.h"

namespace mhns {
namespace {

constexpr LogSource kWrapperLog("mh_polygon/MhWrapper");

struct st_RoundingBand {
  double lowerBound;
  double factor;
};

constexpr st_RoundingBand kRoundingBands[] = {{10, 1e1},   {1, 1e2},    {1e-1, 1e3}, {1e-2, 1e4},
                                              {1e-3, 1e5}, {1e-4, 1e6}, {1e-5, 1e7}, {1e-6, 1e8}};

template <class Source, class Target>
void st_Convert(const Source* source, Target* target) {
  if (kWrapperLog.Assert(source != nullptr && target != nullptr)) Vec3::From(source).CopyTo(target);
}

}  // namespace

void g_MhRoundDouble(double& value) {
  const auto band = std::ranges::find_if(kRoundingBands, [&](const auto& entry) { return value > entry.lowerBound; });
  if (band == std::end(kRoundingBands)) return;

  const double scaled = std::trunc(value * band->factor);
  if (kUtilLog.Assert(scaled <= std::numeric_limits<std::int32_t>::max())) value = scaled / band->factor;
}

void g_CopyFloat3ToDouble3(const float source[3], double target[3]) { st_Convert(source, target); }

void g_CopyDouble3ToFloat3(const double source[3], float target[3]) { st_Convert(source, target); }

int g_CalcNormalFromThreePoints(double tolerance, const double points[9], double normal[3]) {
  const Vec3 first = Vec3::From(points), second = Vec3::From(points + 3), third = Vec3::From(points + 6);
  Vec3 toSecond{}, toThird{}, unitNormal{};
  if (hxVecUnt(tolerance, second - first, toSecond) != 0) return 1;
  if (hxVecUnt(tolerance, third - first, toThird) != 0) return 2;
  if (hxVecUnt(tolerance, Cross(toSecond, toThird), unitNormal) != 0) return 3;
  unitNormal.CopyTo(normal);
  return 0;
}

void g_ProjectVectorOnNormalPlane(const double* vector, const double* direction, double* projected) {
  constexpr double kShortestDirection = 1e-4;
  const Vec3 value = Vec3::From(vector);
  Vec3 unit{};
  if (hxVecUnt(kShortestDirection, direction, unit) != 0) {
    value.CopyTo(projected);
    return;
  }
  Rejected(value, unit).CopyTo(projected);
}

}  // namespace mhns
