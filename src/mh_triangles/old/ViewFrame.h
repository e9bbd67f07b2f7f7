#pragma once

#include <cmath>

#include "vector/Vec3.h"

namespace mhns::legacy {

/// The rotation that turns a direction into +z. It is exact for the six axis directions.
class ViewFrame {
 public:
  explicit ViewFrame(const double* direction) {
    constexpr double kMinLength = 1e-10;
    const Vec3 d = Vec3::From(direction);
    const double length = Length(d);
    const double horizontal = Length(Vec2{d.x, d.y});
    const Vec2 tilt = length > kMinLength ? Vec2{d.z, horizontal} / length : Vec2{1, 0};
    const Vec2 turn = horizontal > kMinLength ? Vec2{d.x, d.y} / horizontal : Vec2{1, 0};
    m_right = {turn.x * tilt.x, turn.y * tilt.x, -tilt.y};
    m_up = {-turn.y, turn.x, 0};
    m_toViewer = {turn.x * tilt.y, turn.y * tilt.y, tilt.x};
  }

  Vec3 operator()(const Vec3& v) const { return {Dot(m_right, v), Dot(m_up, v), Dot(m_toViewer, v)}; }

 private:
  Vec3 m_right;
  Vec3 m_up;
  Vec3 m_toViewer;
};

}  // namespace mhns::legacy
