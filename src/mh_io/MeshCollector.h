#pragma once

#include <algorithm>

#include "foundation/TbmWpMultiTriangleCreator.h"
#include "vector/Vec3.h"

namespace mhns {

/// Gathers the points and faces of a file, and touches the mesh only once they have all proved sound.
class MeshCollector {
 public:
  /// The counts reserve memory, so they must have been checked against the size of the file.
  explicit MeshCollector(long long faceCount = -1, long long pointCount = -1)
      : m_creator(false, faceCount, pointCount) {}

  long long pointCount() const { return m_pointCount; }

  /// False for a point that is not finite in single precision.
  [[nodiscard]] bool AddPoint(const Vec3& point) {
    ++m_pointCount;
    return m_creator.AddPoint(static_cast<float>(point.x), static_cast<float>(point.y), static_cast<float>(point.z));
  }

  /// Corners count from 0 and may name points that come later. A face that repeats one is dropped.
  void AddFace(long long a, long long b, long long c) {
    m_lowestCorner = std::min({m_lowestCorner, a, b, c});
    m_highestCorner = std::max({m_highestCorner, a, b, c});
    if (a != b && b != c && c != a) m_creator.AddTriangle(a, b, c);
  }

  /// False, with the mesh unchanged, when a face names a point that does not exist.
  [[nodiscard]] bool Create(tbx::TbmTriangleSet* mesh) const {
    return m_lowestCorner >= 0 && m_highestCorner < m_pointCount && m_creator.Create(mesh);
  }

 private:
  tbx::TbmWpMultiTriangleCreator m_creator;
  long long m_pointCount = 0;
  long long m_lowestCorner = 0;
  long long m_highestCorner = -1;
};

}  // namespace mhns
