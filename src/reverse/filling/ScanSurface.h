#pragma once

// A smooth surface that follows the scanned triangles of a region: the reference onto which a filling's inside is
// pulled where the scan is known.

#include <cstddef>
#include <vector>

#include "mh_polygon/MhImplicitSurface.h"
#include "mh_polygon/MhwFwd.h"
#include "mh_util/MhKdTree.h"
#include "vector/Vec3.h"

namespace mhns::filling {

/// At each place the surface is a quadric height field fitted by least squares to the mesh's vertices within reach,
/// each weighed by (1 - d²/reach²)⁴ of its distance d, over the plane of their weighed normals; where fewer vertices
/// than a fit needs lie within reach, the nearest of them are taken and the reach widened to hold them. Vertices whose
/// normals turn far from that of the vertex nearest to the place lie beyond a sharp edge and are left out. So a sphere,
/// a cylinder or a torus of the scan is followed to its curvature, which an interpolant through the loop of a region
/// and a few points inside it is not. The value is minus the distance from the height field along the mesh's
/// normals: zero on the surface, falling along the normals. Built once, it is only read after.
class ScanFollowingSurface : public MhImplicitSurface {
 public:
  /// Takes the points and the normals of the mesh's vertices; those that cannot be had are left out. Without a mesh
  /// the surface is empty, and its value 0 everywhere.
  ScanFollowingSurface(tbx::TbmTriangleSet* mesh, double reach);

  double eval(double x, double y, double z) const override;

  std::size_t VertexCount() const { return m_points.size(); }

 private:
  double m_reach;
  KdTree m_tree;
  std::vector<Vec3> m_normals;
  std::vector<Vec3> m_points;
};

}  // namespace mhns::filling
