#pragma once

#include <initializer_list>

#include "mh_util/MhReport.h"

namespace mhns {

/// The small numerical routines report as one module.
inline constexpr LogSource kUtilLog("mh_util/mh_util");

/// One soft assertion for each argument that is missing. @return whether none is.
inline bool AssertAllGiven(std::initializer_list<bool> areGiven, int line = __builtin_LINE()) {
  bool all = true;
  for (const bool isGiven : areGiven) all &= kUtilLog.Assert(isGiven, line);
  return all;
}

}  // namespace mhns
