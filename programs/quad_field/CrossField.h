#pragma once

// A smooth four-direction field on a triangle mesh, and the triangles where it turns.

#include <array>
#include <cstdint>
#include <vector>

namespace quadfield {

using Point = std::array<double, 3>;
using Face = std::array<std::int32_t, 3>;

struct TriangleMesh {
  std::vector<Point> points;
  std::vector<Face> faces;  ///< Zero-based rows of `points`.
};

struct Singularity {
  std::int32_t face = 0;
  /// +1 where three lines of the field meet, -1 where five do.
  std::int32_t index = 0;
};

struct CrossField {
  std::vector<Point> normals;              ///< Unit, on the side from which the faces turn counter-clockwise.
  std::vector<Point> directions;           ///< One of the four directions at each point, unit and tangent.
  std::vector<Singularity> singularities;  ///< In ascending face order.
};

/// The field that turns least from point to point, seen along the surface.
///
/// With `alignToBoundary` the field is held along the border edges at every border point (free at a point whose two
/// edges ask for crosses 45 degrees apart); without it, it is only drawn towards them. A closed mesh takes the
/// smoothest field it carries. The index of a triangle is the field's turn round its corners, with the turn of the
/// surface itself, in quarter turns.
/// @return false when the system cannot be solved.
bool ComputeCrossField(const TriangleMesh& mesh, bool alignToBoundary, CrossField& field);

}  // namespace quadfield
