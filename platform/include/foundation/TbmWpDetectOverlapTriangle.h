#pragma once

#include <cstddef>
#include <deque>
#include <utility>

#include "foundation/TbmTriangleSet.h"
#include "mh_export.h"

namespace tbx {

/// Finds the triangles of one mesh that lie on triangles of another.
class MH_API TbmWpDetectOverlapTriangle {
 public:
  /// @param progress may be null. It gets a percentage, and cancels by answering other than 0.
  /// The last three parameters would tune an approximate search; this one is exact and needs none.
  explicit TbmWpDetectOverlapTriangle(float tolerance, long (*progress)(long) = nullptr, unsigned long = 0, float = 0,
                                      float = 0)
      : m_tolerance(tolerance), m_progress(progress) {}

  /// Lists, ascending, each pair (A of `a`, B of `b`) where a corner of A is nearer than the tolerance to B. When both
  /// are the same mesh, a corner does not count against the triangles that it belongs to.
  /// @return false, with `pairs` unchanged, for a null mesh, a tolerance that is negative or NaN, or when cancelled.
  bool DetectOverlapTriangle(const TbmTriangleSet* a, const TbmTriangleSet* b,
                             std::deque<std::pair<std::size_t, std::size_t>>& pairs) const;

 private:
  float m_tolerance;
  long (*m_progress)(long);
};

}  // namespace tbx
