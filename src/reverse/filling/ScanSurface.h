#pragma once

// A smooth surface that follows the scanned triangles of a region: the reference onto which a filling's inside is
// pulled where the scan is known.

#include <cstddef>
#include <optional>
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
///
/// Where the mesh is the corner at which fillets of one radius meet, the surface is the rounded corner itself: the
/// points at that radius from the fillets' axes, which leave one centre along the directions given by the loop's
/// sides. Inside the corner it is the sphere about that centre, beyond the plane through it across a fillet's axis
/// the fillet's cylinder, so that the curvature jumps at the tangent lines as on the part, where a local fit blurs
/// it, and it is smooth where a local fit copies the scan's own pattern or noise. It is taken only where the mesh's
/// vertices keep to it about as near as to their local fits; otherwise the surface follows the scan as above.
///
/// On a noisy scan, where fillets of one radius meet a round of another, no sphere fits: there the corner is the torus
/// that a ball of the fillets' radius sweeps rolling round it, about a ring that the fillets' axes leave along its
/// tangents, and it is taken under the same test.
class ScanFollowingSurface : public MhImplicitSurface {
 public:
  /// Takes the points and the normals of the mesh's vertices; those that cannot be had are left out. Without a mesh
  /// the surface is empty, and its value 0 everywhere. `sides` are points along each edge of the loop that the mesh
  /// fills: those that lie in one plane tell the fillets' axes; without them the surface only follows the scan.
  /// `scanError` is how far a noisy scan's points stray from the part, 0 for a clean scan.
  ScanFollowingSurface(tbx::TbmTriangleSet* mesh, double reach, const std::vector<std::vector<Vec3>>& sides = {},
                       double scanError = 0.0);

  double eval(double x, double y, double z) const override;

  std::size_t VertexCount() const { return m_points.size(); }
  /// Whether the surface is a rounded corner, and its centre and radius.
  bool IsRoundedCorner() const { return m_corner.has_value(); }
  Vec3 CornerCentre() const { return m_corner ? m_corner->centre : Vec3{}; }
  double CornerRadius() const { return m_corner ? m_corner->radius : 0.0; }
  /// How far the scan strays from the part, as given: a surface that keeps to this one within a few such errors
  /// keeps to the part as well as the scan does.
  double ScanError() const { return m_scanError; }

 private:
  /// A centre, the radius and the axes of the fillets leaving it; `outward` where the normals point away from it.
  /// Where the fillets meet a round of another radius, the centre stands for a ring about `normal` of radius `ring`
  /// through which the rounded corner is a torus, and each axis leaves the ring at its point `ring` along `outs`.
  struct RoundedCorner {
    Vec3 centre{};
    double radius = 0.0;
    std::vector<Vec3> axes;
    bool outward = true;
    Vec3 normal{};
    double ring = 0.0;
    std::vector<Vec3> outs;
    /// The distance of `at` from the centre and the axes, and its gradient.
    double Distance(const Vec3& at, Vec3* gradient = nullptr) const;
    /// The same for a ring, with the rate at which the distance grows with the ring's radius.
    double RingDistance(const Vec3& at, Vec3* gradient, double* alongRing) const;
  };
  /// A fillet's axis told by a side of the loop, the middle of that side, which lies in the plane across it, and
  /// the radius of the circle through the side, the fillet's.
  struct SideAxis {
    Vec3 direction;
    Vec3 through;
    double radius;
  };

  double FollowScan(const Vec3& at) const;
  std::optional<RoundedCorner> FitRoundedCorner(const std::vector<std::vector<Vec3>>& sides) const;
  std::optional<RoundedCorner> FitRoundedSphere(const std::vector<std::vector<Vec3>>& sides) const;
  /// The torus through the inside of the corner, tried on a noisy scan where no sphere is taken: of the rings about
  /// the direction square to two of the sides' axes, the one whose vertices keep nearest to it.
  std::optional<RoundedCorner> FitRoundedRing(const std::vector<std::vector<Vec3>>& sides) const;
  /// The torus of radius `tube` about a ring whose axes leave it across the planes through `first` and `second`,
  /// the normal and axes that `ring` holds to begin with: its centre, ring and normal fitted to the points. false
  /// where there is none.
  static bool FitRing(const std::vector<Vec3>& points, const Vec3& middle, const Vec3& first, const Vec3& second,
                      double tube, RoundedCorner& ring);
  /// Whether the vertices inside the mesh keep to the corner as the local fits do; sets which way it faces.
  bool KeepsToScan(RoundedCorner& corner, double* scatter) const;

  double m_reach;
  double m_scanError;
  KdTree m_tree;
  std::vector<Vec3> m_normals;
  std::vector<Vec3> m_points;
  /// Vertices on the mesh's border, which are the loop's rather than the scan's.
  std::vector<bool> m_onBorder;
  std::optional<RoundedCorner> m_corner;
};

}  // namespace mhns::filling
