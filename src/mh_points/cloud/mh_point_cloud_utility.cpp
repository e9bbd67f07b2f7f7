#include "mh_points/mh_point_cloud_utility.h"

#include <set>

#include "mh_points/MhLocallyOptimalProjection.h"
#include "mh_util/MhProgress.h"
#include "mh_util/MhRandom.h"
#include "mh_util/MhReport.h"

namespace mhns {
namespace {

constexpr LogSource kLog("mh_points/mh_point_cloud_utility");

/// The share of the process meter that is shown before the projection starts.
constexpr double kInitialProgress = 0.05;

/// Draws a share of the points at random, and keeps their order.
class st_PointsSampler : public MhLocallyOptimalProjection::PointsSampler {
 public:
  explicit st_PointsSampler(double ratio) : m_ratio(ratio) {}

 private:
  void DoSamplePoints(const std::vector<Vec3>& points, std::vector<Vec3>* samples) override {
    if (!(m_ratio > 0 && m_ratio < 1)) {
      *samples = points;
      return;
    }
    const auto count = static_cast<int>(static_cast<double>(points.size()) * m_ratio);
    std::set<unsigned> drawn;
    g_GenerateUniqueRandomNumbers(count, 0, static_cast<unsigned>(points.size() - 1), drawn, nullptr);
    for (const unsigned index : drawn) samples->push_back(points[index]);
  }

  double m_ratio;
};

}  // namespace

long g_DenoisePointCloudByLOP(const MhMultiPointC* cloud, double sampleRatio, double h, std::vector<Vec3>& output,
                              double* progressRange) {
  return kLog.Guarded("DenoisePointCloudByLOP", kUnexpectedException, [&] {
    output.clear();
    double remainingRange[2] = {};
    if (progressRange) {
      remainingRange[0] = progressRange[0] + (progressRange[1] - progressRange[0]) * kInitialProgress;
      remainingRange[1] = progressRange[1];
    }
    if (!Progress(progressRange != nullptr, remainingRange[0]).Continue(0.0)) return -1L;

    st_PointsSampler sampler(sampleRatio);
    const long result = MhLocallyOptimalProjection().DenoisePoints(cloud, &sampler, h, &output,
                                                                   progressRange ? remainingRange : nullptr);
    if (result != 0) {
      kLog.InfoWith(result, "MhLocallyOptimalProjection::DenoisePoints");
    }
    return result;
  });
}

}  // namespace mhns
