#pragma once

#include "mh_util/MhReport.h"

namespace mhns {

inline constexpr LogSource kPartitionLog("mh_polygon/MhwPartition");

}  // namespace mhns
