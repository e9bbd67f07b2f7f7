#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "mh_triangles/old/MhPartition.h"
#include "mh_triangles/old/MhTopTriangleExtractor.h"
#include "support/Measures.h"

/// The private steps that have behaviour of their own to test.
struct MhLegacyTestAccess {
  static constexpr auto FindSharpestString = &MhMultiTriangle::FindSharpestString;
  static constexpr auto Trim = &MhMultiRegion::Trim;
  static constexpr auto IsGoodLoop = &MhMultiRegion::IsGoodLoop;
  static constexpr auto IsBridgeRegion = &MhMultiRegion::IsBridgeRegion;
  static constexpr auto PatchTyusu = &MhPartition::PatchTyusu;
  static constexpr auto GetRolledTriangle = &MhTopTriangleExtractor::GetRolledTriangle;
  static constexpr auto regions = &MhPartition::m_regions;
};

namespace mhtest {

/// A legacy mesh whose vertices and triangle ids are numbered as in the shape.
struct LegacyMesh : MhMultiTriangle {
  explicit LegacyMesh(const Shape& shape) {
    for (const Vec3& point : shape.points) AddPoint(point);
    for (const auto [a, b, c] : shape.triangles) AddTriangle({vertices()[a], vertices()[b], vertices()[c]});
  }

  MhEdge* edge(int a, int b) const { return GetEdgeP(vertices()[a], vertices()[b]); }

  std::vector<MhTriangle*> Select(const Selection& selection) const {
    std::vector<MhTriangle*> chosen;
    for (MhTriangle* triangle : triangles()) {
      Vec3 centre{};
      GetTriangleCenter(triangle, centre.data());
      if (selection(centre)) chosen.push_back(triangle);
    }
    return chosen;
  }
};

/// Also checks that the sides of each triangle join up.
template <class Triangles>
Shape ShapeOf(const Triangles& triangles) {
  Shape shape;
  std::map<const MhVertex*, int> numbers;
  for (const MhTriangle* triangle : triangles) {
    std::array<int, 3>& corners = shape.triangles.emplace_back();
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(triangle->GetHalfEdgeP(i)->GetEndVertex(), triangle->GetVertexP((i + 1) % 3));
      const auto [entry, isNew] = numbers.emplace(triangle->GetVertexP(i), static_cast<int>(shape.points.size()));
      if (isNew) shape.points.push_back(entry->first->point());
      corners[i] = entry->second;
    }
  }
  return shape;
}

inline std::size_t FreeEdgeCount(const MhMultiTriangle& mesh) {
  return std::ranges::count_if(mesh.edges(), &MhEdge::IsFree);
}

inline MhRegion* AddRegion(MhMultiRegion& regions, const std::vector<MhTriangle*>& triangles,
                           TYUSU_TYPE type = TYUSU_NONE) {
  MhRegion* region = regions.CreateRegion(type);
  for (MhTriangle* triangle : triangles) regions.MoveTriangle(triangle, region);
  return region;
}

inline bool Anywhere(const Vec3&) { return true; }

inline double Chord(double degrees) { return 2 * std::sin(degrees * std::numbers::pi / 360); }

/// The message of the MhException that `call` throws; empty when it throws none.
template <class Call>
std::string ThrownBy(Call call) {
  try {
    call();
  } catch (const MhException& error) {
    return error.GetMsg();
  }
  return {};
}

/// A cube from the origin with a hemispherical pit in the middle of its top. The rim is the square ring of grid
/// vertices at `radius`, drawn into a circle; `radius` is a whole number of cells.
inline Shape PittedBlock(double size, int divisions, double radius) {
  return Mapped(Box({size, size, size}, divisions), [=](const Vec3& p) {
    const Vec3 centre{size / 2, size / 2, size};
    const double ring = std::max(std::abs(p.x - centre.x), std::abs(p.y - centre.y)) / radius;
    if (p.z < size || ring > 1.001) return p;
    const double polar = std::min(ring, 1.0) * std::numbers::pi / 2;
    return centre + radius * (std::sin(polar) * Normalized(p - centre) - Vec3{0, 0, std::cos(polar)});
  });
}

/// The triangles of that pit.
inline Selection InPit(double size, double radius) { return Near({size / 2, size / 2, size}, radius); }

}  // namespace mhtest
