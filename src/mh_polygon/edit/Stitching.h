#pragma once

// What the stages of stitching share.

#include <algorithm>
#include <array>
#include <map>
#include <set>

#include "mh_polygon/MhwVertexP.h"
#include "mh_util/MhProgress.h"
#include "mh_util/MhReport.h"

namespace mhns::stitching {

inline constexpr LogSource kLog("mh_polygon/MhwMultiTriangle");

using VertexPairs = std::map<MhwVertexP, std::set<MhwVertexP>>;
using EdgePairs = std::map<MhwEdgeP, MhwEdgeP>;

template <class Handle>
void RelateBothWays(std::map<Handle, std::set<Handle>>& partners, const Handle& a, const Handle& b) {
  partners[a].insert(b);
  partners[b].insert(a);
}

/// A stretch of the process meter, in the form in which the stages hand it on: as its start and its end.
class ProgressRange {
 public:
  explicit ProgressRange(const double* ends) : m_ends{ends[0], ends[1]} {}

  double* data() { return m_ends.data(); }

  /// The stretch between two fractions of this one.
  ProgressRange Stage(double from, double to) const {
    return ProgressRange(std::array{m_ends[0] + from * span(), m_ends[0] + to * span()}.data());
  }

  /// Work that turns up on the way does not push the meter beyond the end.
  void Report(double fraction) const { Progress(true, m_ends[0], span()).Report(std::min(fraction, 1.0)); }

  /// Reports, then polls. False for a new cancel request.
  [[nodiscard]] bool Continue(double fraction) const {
    Report(fraction);
    return !CancelRequested();
  }

  [[nodiscard]] bool Continue(std::size_t done, std::size_t total) const {
    return Continue(static_cast<double>(done) / static_cast<double>(total));
  }

 private:
  double span() const { return m_ends[1] - m_ends[0]; }

  std::array<double, 2> m_ends;
};

}  // namespace mhns::stitching
