#pragma once

#include <cstdint>
#include <vector>

#include "foundation/TbmTriangleSet.h"
#include "mh_polygon/MhwPolyline.h"

class MH_API MhwReverseUtil {
 public:
  /// Puts polylines that leave one point of the mesh into their circular order around it. Polylines that leave along
  /// the same path are told apart where their paths part; those that never part stay together in input order, with a
  /// warning.
  /// @param tolerances [0] the distance within which two points coincide, [1] the zero of normalisation and angles.
  /// @param reversed one flag a polyline, 1 when it is to be read backwards. Read so, all must start at one point.
  /// @param order every index once, in circular order; left alone on failure.
  /// @return 0; 1 when the polylines do not start at one point or one has a degenerate first segment; 10 when a
  ///   separation fails; 99 after an exception.
  static long SortPolylines(const double* tolerances, tbx::TbmTriangleSet* mesh,
                            const std::vector<MhwPolyline>& polylines, const std::vector<std::int32_t>& reversed,
                            std::vector<std::uint64_t>& order);
};
