#pragma once

#include <cstddef>
#include <vector>

#include "mh_export.h"
#include "mh_util/MhKdTree.h"

/// Finds neighbours among a fixed set of points, which it copies. Searches are safe from several threads.
class MH_API MhNearPointFinder {
 public:
  /// @param xyz `count` triples of coordinates. Points that are not finite are never found.
  MhNearPointFinder(std::size_t count, const float* xyz);

  /// Writes the indices of the `count` nearest points by rising distance, and their distances unless that array is
  /// null. False, with nothing written, for null indices, and with a soft assertion when there are not so many points.
  bool FindNearVertices(const float* point, long count, std::size_t* indices, double* distances) const;

  /// Replaces `indices` by those of the points strictly nearer than `radius`, not sorted. False when it is null.
  bool FindNearVerticesByDistance(const Vec3& point, double radius, std::vector<std::size_t>* indices) const;

 private:
  mhns::KdTree m_tree;
};
