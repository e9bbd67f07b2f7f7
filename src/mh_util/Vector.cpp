#include <algorithm>
#include <cstdint>

#include "mh_util/MhVector.h"
#include "mh_util/Module.h"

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

}  // namespace mhns
