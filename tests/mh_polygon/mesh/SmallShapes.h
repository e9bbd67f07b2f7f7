#pragma once

#include <gtest/gtest.h>

#include "support/Mesh.h"

/// The triangles (0, 1, 2) and (1, 0, 3), on the edge from the origin to (2, 0, 0).
inline mhtest::Shape Hinge(const Vec3& left, const Vec3& right) {
  return {{{0, 0, 0}, {2, 0, 0}, left, right}, {{0, 1, 2}, {1, 0, 3}}};
}

inline mhtest::Shape OneTriangle(const Vec3& a, const Vec3& b, const Vec3& c) { return {{a, b, c}, {{0, 1, 2}}}; }

inline MhwEdgeP EdgeBetween(const MhwMultiTriangle& mesh, int a, int b) {
  return mesh.vertex(a).EdgeTo(mesh.vertex(b));
}

#define EXPECT_VEC_NEAR(actual, ...) EXPECT_LT(Distance(actual, Vec3{__VA_ARGS__}), 1e-6)
