#pragma once

// How far a read, a write or a check of a model file has come.

#include <algorithm>
#include <cstddef>

#include "kernel/ProcessMeter.h"

namespace brep {

/// The stretch of the process meter that a read, a write or a check of a model file fills. It reports as the
/// library's passes do, with the meter marked in use while it is set, so that a host that draws only such reports
/// over the stretch of its own step sees these. The default reports nothing.
class MeterStretch {
 public:
  constexpr MeterStretch() = default;
  constexpr MeterStretch(double fromPercent, double toPercent) : m_on(true), m_from(fromPercent), m_to(toPercent) {}

  /// The stretch between two fractions of this one.
  constexpr MeterStretch Part(double from, double to) const {
    MeterStretch part(m_from + from * (m_to - m_from), m_from + to * (m_to - m_from));
    part.m_on = m_on;
    return part;
  }

  void Report(double fraction) const {
    if (!m_on) return;
    yx_ActivateProcessMeterSub(1);
    yx_SetProcessMeterSub(static_cast<int>(m_from + std::clamp(fraction, 0.0, 1.0) * (m_to - m_from)));
    yx_ActivateProcessMeterSub(0);
  }

  void Report(std::size_t done, std::size_t total) const {
    Report(total == 0 ? 1.0 : static_cast<double>(done) / static_cast<double>(total));
  }

 private:
  bool m_on = false;
  double m_from = 0, m_to = 100;
};

}  // namespace brep
