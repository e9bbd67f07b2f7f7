#pragma once

#include "mh_polygon/MhwPolyline.h"

namespace mhns {

/// The median length of the polyline's segments: the middle one, or the upper of the two middle ones; 0 without
/// segments. Curves through free borders are spaced by it.
double g_MedianSegmentLength(const MhwPolyline& polyline);

}  // namespace mhns
