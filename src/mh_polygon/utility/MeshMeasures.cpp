#include "mh_polygon/MhMeshMeasures.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "mh_polygon/MhwUtil.h"
#include "mh_util/MhReport.h"

namespace mhns {
namespace {

constexpr LogSource kLog("mh_polygon/mh_polygon_utility");

long st_Channel(double share) { return std::abs(share) < 1e6 ? static_cast<long>(share * 256) : 0; }

}  // namespace

long g_CalcMeanEdgeLength(tbx::TbmTriangleSet* mesh, double* mean) {
  return kLog.Guarded("g_CalcMeanEdgeLength", kUnexpectedException, [&] {
    MH_VERIFY(mesh && mean);
    const MeshRange<MhwEdgeP> edges = EdgesOf(mesh);
    double sum = 0;
    for (const MhwEdgeP edge : edges) sum += edge.length();
    *mean = edges.empty() ? 0 : sum / static_cast<double>(edges.size());
    return 0L;
  });
}

bool g_CalcEdgeLengthQuantile(tbx::TbmTriangleSet* mesh, double fraction, double* length) {
  std::vector<double> lengths;
  for (const MhwEdgeP edge : EdgesOf(mesh)) lengths.push_back(edge.length());
  if (lengths.empty()) return false;
  std::ranges::sort(lengths);
  const auto index = static_cast<std::size_t>(static_cast<double>(lengths.size()) * fraction);
  *length = lengths[std::min(index, lengths.size() - 1)];
  return true;
}

void g_GetIndicatorColor(double value, long* rgb) {
  if (!kLog.Assert(rgb != nullptr)) return;
  constexpr long kFull = 255;
  const double quarters = 4 * value;
  rgb[0] = quarters < 1 ? kFull : quarters < 2 ? st_Channel(2 - quarters) : 0;
  rgb[1] = quarters < 1 ? st_Channel(quarters) : quarters < 3 ? kFull : st_Channel(4 - quarters);
  rgb[2] = quarters < 2 ? 0 : quarters < 3 ? st_Channel(quarters - 2) : kFull;
}

}  // namespace mhns
