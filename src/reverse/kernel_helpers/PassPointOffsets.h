#pragma once

// How far beside a pass point an implicit surface may be told its value, found among the other pass points.

#include <vector>

#include "reverse/ZarGeomUtil.h"

namespace mhns {

/// Empties `found` and fills it with the records strictly nearer to `centre` than `radius`.
/// @throws MhException code 2 for a null output.
void CollectPointsWithinRadius(const ZarGeomUtil::PassPointKdTree& tree, const Vec3& centre, double radius,
                               std::vector<ZarGeomUtil::PassPointRecord>* found);
/// The `count` records nearest to `position`. @return false when the tree holds fewer.
/// @throws MhException code 2 for a null output.
bool CollectNearestNPoints(const ZarGeomUtil::PassPointKdTree& tree, const Vec3& position, long count,
                           std::vector<ZarGeomUtil::PassPointRecord>* found);

/// The smaller of `dMaxLength` and just under half the distance to the nearest other pass point; records of the pass
/// point's own index do not count. @return 0 after an exception.
double st_CalcPassPointOffsetLength(double dMaxLength, const ZarGeomUtil::PassPointKdTree& tree, long index,
                                    const double* position);
/// The same length, negative when the offset point against `direction` keeps farther from the two nearest records
/// than the one along it. A length below `dMinLength`, or a tree of fewer than two records, gives it positive.
double st_CalcPassPointSignedOffsetLength(double dMinLength, double dMaxLength,
                                          const ZarGeomUtil::PassPointKdTree& tree, long index, const double* position,
                                          const double* direction);

}  // namespace mhns
