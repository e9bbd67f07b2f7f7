#pragma once

#include <algorithm>
#include <array>

#include "vector/Vec3.h"

namespace mhns {

/// The space over and under a triangle that is proposed on the edge from `a` to `b`. Its walls stand on the sides from
/// `a` to the apex, from `b` to the apex and from `a` to `b`.
class Prism {
 public:
  /// How far a point lies beyond each wall, in units of the wall's normal. All are negative inside.
  struct Heights {
    double beyondA, beyondB, beyondBase;
  };

  /// The normals of the walls may point to either side.
  Prism(const Vec3& a, const Vec3& b, const Vec3& apex, const std::array<Vec3, 3>& normals)
      : m_walls{{{normals[0], a, apex}, {normals[1], b, apex}, {normals[2], a, b}}} {
    const double opposite[3] = {m_walls[0].HeightOf(b), m_walls[1].HeightOf(a), m_walls[2].HeightOf(apex)};
    m_isFlat = std::ranges::count(opposite, 0.0) > 0;
    for (int i = 0; i < 3; ++i) {
      if (!m_isFlat && opposite[i] > 0.0) m_walls[i].Reverse();
    }
  }

  /// A flat prism has no inside.
  bool isFlat() const { return m_isFlat; }

  Heights HeightsOf(const Vec3& point) const {
    return {m_walls[0].HeightOf(point), m_walls[1].HeightOf(point), m_walls[2].HeightOf(point)};
  }

  /// Whether the segment between two points passes through the prism, its walls moved out by the margins.
  static bool IsCrossed(const Heights& from, const Heights& to, const Heights& margins = {}) {
    double enter = 0.0, leave = 1.0;
    for (const auto wall : {&Heights::beyondA, &Heights::beyondB, &Heights::beyondBase}) {
      const double start = from.*wall, end = to.*wall, margin = margins.*wall;
      if (start >= margin && margin >= end) {
        enter = std::max(enter, (start - margin) / (start - end));
      } else if (start <= margin && margin <= end) {
        leave = std::min(leave, (start - margin) / (start - end));
      } else if (start > margin) {
        return false;
      }
    }
    return leave > enter;
  }

 private:
  struct Wall {
    Wall(const Vec3& direction, const Vec3& p, const Vec3& q)
        : normal(direction), offset(-(Dot(direction, p) + Dot(direction, q)) / 2) {}

    double HeightOf(const Vec3& point) const { return Dot(normal, point) + offset; }
    void Reverse() {
      normal = -normal;
      offset = -offset;
    }

    Vec3 normal;
    double offset;
  };

  std::array<Wall, 3> m_walls;
  bool m_isFlat;
};

}  // namespace mhns
