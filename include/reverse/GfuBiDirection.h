#pragma once

#include <cstdint>

#include "kernel/Handles.h"
#include "reverse/GfuGlobalFuncs.h"

namespace mhns {

/// The direction in which a loop uses an edge: `YX_DIR_FORWARD` (1) along it, `YX_DIR_AGAINST` (-1) against it, 0 for
/// none yet.
class GfuBiDirection {
 public:
  GfuBiDirection() = default;
  /// @throws MhException (code 2) for a value outside -1..1.
  GfuBiDirection(long value) : m_value(static_cast<std::int32_t>(value)) {  // Implicit: a direction is a number.
    gfu::Verify(-1 <= value && value <= 1, "Verification failed: !-1 <= iValue && iValue <= 1");
  }

  GR_DIR value() const { return static_cast<GR_DIR>(m_value); }
  operator GR_DIR() const { return value(); }
  GfuBiDirection Reversed() const { return GfuBiDirection(-m_value); }

 private:
  std::int32_t m_value = 0;
};

}  // namespace mhns
