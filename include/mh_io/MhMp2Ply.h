#pragma once

#include <cstddef>
#include <vector>

#include "mh_export.h"
#include "mh_io/MhPlyFormat.h"

class MhMultiPoint;

/// Writes the points of a cloud with their normals as PLY; a point without a normal gets the zero vector. MhPlyFormat
/// says how that can fail.
class MH_API MhMp2Ply : public MhPlyFormat {
 public:
  explicit MhMp2Ply(const MhMultiPoint* points) : m_points(points) {}

  bool ConvMp2Ply(const char* file, const char* comment) const;

  /// Writes the listed points, in that order. An index past the end fails, and creates no file.
  bool ConvMp2Ply(const std::vector<std::size_t>& indices, const char* file, const char* comment) const;

 private:
  const MhMultiPoint* m_points;
};
