#pragma once

// What the sources of MhMultiPointC and MhMultiPoint share.

#include <optional>
#include <string_view>

#include "foundation/TbmPointCloud.h"
#include "mh_points/cloud/Triple.h"
#include "mh_util/MhProgress.h"
#include "mh_util/MhReport.h"

namespace mhns::points {

inline constexpr LogSource kCloudLog("mh_points/MhMultiPoint");

/// A unit normal; the tiny byte says whether the point has one.
inline constexpr std::string_view kNormalSlotName = "MH_WORK_NORMAL";

/// A float: the mean squared distance to the nearest points.
inline constexpr std::string_view kWeightSlotName = "MH_WORK_WEIGHT";

/// Normals by neighbours are fitted to this many points, where the caller cannot choose.
inline constexpr unsigned long kNormalNeighbourCount = 22;

/// Smaller lengths, squared lengths and sums of weights count as zero.
inline constexpr double kTiny = 1e-12;

/// The position of a point that is known to exist, such as one that a query has found.
inline Triple PointAt(const tbx::TbmPointCloud& cloud, std::size_t index) {
  Triple point{};
  cloud.GetPoint(index, point.data());
  return point;
}

inline std::optional<unsigned long> FindSlot(const tbx::TbmPointCloud& cloud, std::string_view name) {
  unsigned long slot = 0;
  return cloud.GetWorkDataKey(name, slot) ? std::optional(slot) : std::nullopt;
}

inline void DetachSlotIfPresent(const tbx::TbmPointCloud& cloud, std::string_view name) {
  if (const auto slot = FindSlot(cloud, name)) cloud.DetachWorkData(*slot);
}

inline Progress ProgressBetween(long startPercent, long endPercent) {
  return Progress(true, static_cast<double>(startPercent), static_cast<double>(endPercent - startPercent));
}

/// A work-data slot of a cloud that is detached at the end of the scope, unless it is kept.
class ScopedSlot {
 public:
  ScopedSlot(const tbx::TbmPointCloud& cloud, std::string_view name, std::size_t bytesPerPoint)
      : m_cloud(cloud), m_isOwned(cloud.AttachWorkData(name, bytesPerPoint, m_id)) {}
  ScopedSlot(const ScopedSlot&) = delete;
  ScopedSlot& operator=(const ScopedSlot&) = delete;
  ~ScopedSlot() {
    if (m_isOwned) m_cloud.DetachWorkData(m_id);
  }

  /// False if the name was taken, and after Keep.
  bool IsOwned() const { return m_isOwned; }
  unsigned long id() const { return m_id; }
  void Keep() { m_isOwned = false; }

 private:
  const tbx::TbmPointCloud& m_cloud;
  unsigned long m_id = 0;
  bool m_isOwned;
};

}  // namespace mhns::points
