#pragma once

#include <array>
#include <vector>

#include "nurbs/Surface.h"

/// A trivariate NURBS with the directions 0 (u), 1 (v) and 2 (w): a value that is always well formed.
/// Unlike a surface it stores u fastest: control point (i, j, k) stands at (k * count(1) + j) * count(0) + i.
struct MH_API _nv_volume {
 public:
  /// @throws nurbs::Error when the count does not fit the bases, a value is not finite or a weight not positive.
  _nv_volume(std::array<nurbs::Basis, 3> bases, std::vector<nurbs::Weighted> points);

  const nurbs::Basis& basis(int direction) const { return m_bases[direction]; }
  int count(int direction) const { return m_bases[direction].count(); }
  const std::vector<nurbs::Weighted>& controlPoints() const { return m_points; }

  /// The point and the three first derivatives; the parameters are clamped to the ranges.
  std::array<Vec3, 4> Evaluate(const Vec3& uvw) const;
  /// The surface on which one parameter equals `t`. Its own directions follow cyclically: (v, w), (w, u) or (u, v).
  _nf_surf IsoSurface(int fixed, double t) const;

 private:
  std::array<nurbs::Basis, 3> m_bases;
  std::vector<nurbs::Weighted> m_points;
};

namespace nurbs {
using Volume = _nv_volume;
}

// A volume seen as one hexahedral cell. Digits name the ends of (u, v, w): NV_VERTEX_011 is the corner at u = 0,
// v = 1, w = 1. An edge is named by its running direction and the ends of the two others, a face by its fixed
// direction and end.

/// The corners: first the origin, then the three one step away, the three two steps away, and the far corner.
enum nv_vertex_id : int {
  NV_VERTEX_000 = 0,
  NV_VERTEX_100 = 1,
  NV_VERTEX_010 = 2,
  NV_VERTEX_001 = 3,
  NV_VERTEX_011 = 4,
  NV_VERTEX_101 = 5,
  NV_VERTEX_110 = 6,
  NV_VERTEX_111 = 7,
};

/// The iso-curves along the cell's edges; each runs from its lower corner to its upper one.
enum nv_edge_id : int {
  NV_EDGE_U_V0W0 = 0,
  NV_EDGE_U_V1W0 = 1,
  NV_EDGE_U_V0W1 = 2,
  NV_EDGE_U_V1W1 = 3,
  NV_EDGE_V_U0W0 = 4,
  NV_EDGE_V_U0W1 = 5,
  NV_EDGE_V_U1W0 = 6,
  NV_EDGE_V_U1W1 = 7,
  NV_EDGE_W_U0V0 = 8,
  NV_EDGE_W_U1V0 = 9,
  NV_EDGE_W_U0V1 = 10,
  NV_EDGE_W_U1V1 = 11,
};

/// The iso-surfaces at the low and the high end of each direction: face 2 d and face 2 d + 1 lie across direction d.
enum nv_face_id : int {
  NV_FACE_U0 = 0,
  NV_FACE_U1 = 1,
  NV_FACE_V0 = 2,
  NV_FACE_V1 = 3,
  NV_FACE_W0 = 4,
  NV_FACE_W1 = 5,
};
