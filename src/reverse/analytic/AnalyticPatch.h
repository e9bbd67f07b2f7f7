#pragma once

// The pieces of the analytic patch of a region that its source files share.

#include <initializer_list>
#include <set>

#include "nurbs/AnalyticCalls.h"

namespace tbx {
class TbmTriangleSet;
}

namespace mhns::analytic_patch {

/// What a surface carries of its analytic record: its kind, the frame and ranges as the reading calls give them, and
/// how the NURBS form lies on it.
struct Record {
  int type = 0;
  Vec3 origin, x, y, axis;
  double size = 0.0;
  double around[2] = {};
  double along[2] = {};
  int rotationParameter = 1;
  int outward = 1;
};

/// Reads the record of a surface of one of the given types.
/// @return 0; 1 when the type cannot be had; 2 for another type; 3 without a record; 10 without a rotation
///   parameter; 11 without a normal direction; 4 when the frame cannot be read.
long st_ReadRecord(const _nf_surf* surface, std::initializer_list<int> types, Record& record);

/// Cuts a cylinder, cone or sphere about its axis to the sector that the region's vertices cover, with a margin of
/// five degrees a side; one that goes all the way round comes back as a copy.
/// @param axisTolerance vertices nearer the axis have no angle
/// @param vertices the region's vertices; only their largest connected group counts
/// @return 0 with a new surface in `result`; the codes of the walk otherwise, `result` untouched.
long st_TrimConicSurface(double axisTolerance, double zeroTolerance, tbx::TbmTriangleSet* mesh,
                         const std::set<int>& vertices, const _nf_surf* surface, _nf_surf** result);

}  // namespace mhns::analytic_patch
