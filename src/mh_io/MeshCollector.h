#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <vector>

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
    const std::array<float, 3> rounded{static_cast<float>(point.x), static_cast<float>(point.y),
                                       static_cast<float>(point.z)};
    m_fingerprints.push_back(FingerprintOf(point, rounded));
    return m_creator.AddPoint(rounded[0], rounded[1], rounded[2]);
  }

  /// Corners count from 0 and may name points that come later. A face that repeats one is dropped.
  void AddFace(long long a, long long b, long long c) {
    m_lowestCorner = std::min({m_lowestCorner, a, b, c});
    m_highestCorner = std::max({m_highestCorner, a, b, c});
    if (a != b && b != c && c != a) m_creator.AddTriangle(a, b, c);
  }

  /// False, with the mesh unchanged, when a face names a point that does not exist.
  [[nodiscard]] bool Create(tbx::TbmTriangleSet* mesh) const {
    std::vector<tbx::TbmIndex> pointMap;
    if (m_lowestCorner < 0 || m_highestCorner >= m_pointCount || !m_creator.Create(mesh, &pointMap)) return false;
    CountSidesJoinedByRounding(*mesh, pointMap);
    return true;
  }

 private:
  /// 0 for a point that single precision holds exactly, or else a value that tells different points apart but for a
  /// rare clash.
  static std::uint32_t FingerprintOf(const Vec3& point, const std::array<float, 3>& rounded) {
    if (point.x == rounded[0] && point.y == rounded[1] && point.z == rounded[2]) return 0;
    std::uint64_t hash = 0;
    for (const double coordinate : {point.x, point.y, point.z}) {
      hash = (hash + std::bit_cast<std::uint64_t>(coordinate + 0.0)) * 0x9E3779B97F4A7C15;
    }
    return static_cast<std::uint32_t>(hash >> 32) | 1u;
  }

  void CountSidesJoinedByRounding(const tbx::TbmTriangleSet& mesh, const std::vector<tbx::TbmIndex>& pointMap) const;

  std::vector<std::uint32_t> m_fingerprints;
  tbx::TbmWpMultiTriangleCreator m_creator;
  long long m_pointCount = 0;
  long long m_lowestCorner = 0;
  long long m_highestCorner = -1;
};

}  // namespace mhns
