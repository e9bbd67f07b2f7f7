#include <algorithm>

#include "mh_polygon/MhPointArrays.h"
#include "mh_polygon/utility/LocalQueries.h"

namespace mhns {
namespace {

constexpr LogSource kLog = kUtilityLog;
constexpr double kSamePointDistance = 1e-12;

/// Finds the points of a polyline of at least two points by arc length.
class ArcLengthTable {
 public:
  explicit ArcLengthTable(const std::vector<Vec3>& points) : m_points(points) {
    for (size_t i = 1; i < points.size(); ++i) m_lengths.push_back(total() + Distance(points[i - 1], points[i]));
  }

  double total() const { return m_lengths.back(); }

  /// A segment shorter than the tolerance gives its start.
  Vec3 PointAt(double arcLength, double tolerance) const {
    const int segment =
        g_FindSegmentIndexByParam(std::min(arcLength, total()), static_cast<int>(m_lengths.size()), m_lengths.data());
    const double length = m_lengths[segment + 1] - m_lengths[segment];
    if (length < tolerance || length == 0.0) return m_points[segment];
    const double ratio = (arcLength - m_lengths[segment]) / length;
    return (1.0 - ratio) * m_points[segment] + ratio * m_points[segment + 1];
  }

 private:
  const std::vector<Vec3>& m_points;
  std::vector<double> m_lengths = {0.0};
};

}  // namespace

int g_FindSegmentIndexByParam(double arcLength, int count, const double* nodeLengths) {
  const auto nodesBefore = std::lower_bound(nodeLengths, nodeLengths + std::max(count, 0), arcLength) - nodeLengths;
  return nodesBefore >= count ? count - 1 : std::max(static_cast<int>(nodesBefore) - 1, 0);
}

long g_GetSamplePointsOnPolyline(const std::vector<_fw_vec>& points, long count, std::vector<_fw_vec>& samples) {
  if (count < 2) return 1;
  if (points.size() < 2) return 2;
  std::vector<Vec3> distinct = {points.front()};
  for (const Vec3& point : points) {
    if (Distance(point, distinct.back()) > kSamePointDistance) distinct.push_back(point);
  }
  if (distinct.size() < 2) return 3;

  const ArcLengthTable table(distinct);
  samples.push_back(distinct.front());
  for (long i = 1; i + 1 < count; ++i) {
    const double arcLength = static_cast<double>(i) * table.total() / static_cast<double>(count - 1);
    samples.push_back(table.PointAt(arcLength, kSamePointDistance));
  }
  samples.push_back(distinct.back());
  return 0;
}

long g_GetPointOnPolylineByParam(double tolerance, const std::vector<_fw_vec>& points, double fraction,
                                 _fw_vec* point) {
  if (points.empty() || !kLog.Assert(point)) return 1;
  if (points.size() == 1) {
    *point = points.front();
    return 0;
  }
  if (!(fraction >= 0.0 && fraction <= 1.0)) return 2;
  const ArcLengthTable table(points);
  *point = table.PointAt(table.total() * fraction, tolerance);
  return 0;
}

}  // namespace mhns
