// Whether the fillet surfaces made on a thread are those of a noisy scan.

#include "reverse/fillet_surface/SectionSteps.h"

namespace mhns::fillet {

namespace {

thread_local bool t_noisy = false;
thread_local bool t_marked = false;

}  // namespace

ScopedNoisyScan::ScopedNoisyScan(bool noisy) {
  if (t_marked) return;
  m_outermost = true;
  t_marked = true;
  t_noisy = noisy;
}

ScopedNoisyScan::~ScopedNoisyScan() {
  if (!m_outermost) return;
  t_marked = false;
  t_noisy = false;
}

bool ScopedNoisyScan::Active() { return t_noisy; }

double st_G1AngleDegrees() { return ScopedNoisyScan::Active() ? kNoisyScanG1AngleDegrees : kG1AngleDegrees; }

}  // namespace mhns::fillet
