#pragma once

// Polynomial roots and fits to point sets. Results are 0 on success.

#include "mh_export.h"
#include "vector/VecArg.h"

/// The real roots of a cubic, in ascending order and repeated by their multiplicity. Leading coefficients up to
/// `tolerance` in magnitude lower the degree. Entries of `roots` past the count are left alone.
/// @param coefficients from the cubic term down.
/// @return 0, also when there is no real root; 1 for null or non-finite input; 2 when only a constant is left.
MH_API long vmSolEqu3(double tolerance, const double coefficients[4], int* rootCount, double roots[3]);

/// The least-squares plane of points: their centroid and a right-handed frame of unit axes, `uAxis` along their widest
/// spread. Safe to call from several threads.
/// @return 0; 1 for fewer than three points or non-finite ones; 2 when they lie within `tolerance` of one line.
MH_API long vmInfinitePlaneFromPoints(double tolerance, long count, PointsIn points, Vec3Out origin, Vec3Out uAxis,
                                      Vec3Out vAxis, Vec3Out normal);

/// An oriented box.
struct _fw_obb {
  Vec3 axis[3] = {};  ///< Unit vectors, perpendicular to each other.
  Vec3 center{};
  double halfExtent[3] = {-1.0, 0.0, 0.0};

  bool IsSet() const { return halfExtent[0] >= -0.5; }
};

/// The box of points along their principal axes, grown by `margin` on every side. The axes are right-handed and ordered
/// by falling spread, so the last is the normal of flat input. Fails without points or for non-finite ones.
/// @param tolerances the model tolerances; the fit needs none of them.
MH_API long vmOBBPnt(const double* tolerances, double margin, long count, PointsIn points, _fw_obb* box);

/// Sets `inside` to 1 when the point lies in the box grown by `tolerance`, else to 0. Fails for a box that is not set.
MH_API long vmOBBPntInt(double tolerance, const _fw_obb& box, Vec3In point, int* inside);
