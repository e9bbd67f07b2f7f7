#pragma once

#include <numbers>

/// Degrees in a radian and radians in a degree, for an angle that is scaled by one factor.
inline constexpr double kDegreesPerRadian = 180.0 / std::numbers::pi;
inline constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;

constexpr double ToRadians(double degrees) { return degrees * std::numbers::pi / 180.0; }
constexpr double ToDegrees(double radians) { return radians * 180.0 / std::numbers::pi; }
