#pragma once

#include <array>
#include <cstddef>
#include <deque>
#include <list>
#include <utility>
#include <vector>

#include "foundation/TbmPointCloud.h"
#include "foundation/WMatrix4.h"
#include "mh_export.h"

class MhwMultiTriangle;
namespace tbx {
class TbmTriangleSet;
}

/// Reads a point cloud and derives normals, weights, groups and planes from it, without changing its points.
///
/// The caller owns the cloud and keeps it alive. Estimated normals and weights are kept on the cloud as the work data
/// "MH_WORK_NORMAL" and "MH_WORK_WEIGHT", shared by all its wrappers, until one of them is destroyed. Estimated normals
/// have no consistent sign. Long operations report to the process meter and return false when cancelled.
class MH_API MhMultiPointC {
 public:
  /// How normals are estimated for a cloud that has none.
  enum NORMAL_CALC_METHOD : int {
    NORMAL_CALC_BY_RADIUS = 0,     ///< From a paraboloid fitted around each cell of a grid.
    NORMAL_CALC_BY_NEIGHBORS = 1,  ///< From a plane fitted to the nearest neighbours of each point.
  };

  /// A planar patch in world coordinates.
  struct PLANE {
    double frame[3][3];  ///< Rows U, V and the normal; right-handed.
    double origin[3];
    /// The convex outline as (s, t), for origin + s U + t V. It runs clockwise and is closed; both the corner of
    /// greatest s, where it starts, and that of least s are listed twice.
    std::deque<std::array<double, 2>> boundary;
  };

  /// Clouds, each with the transform from its own coordinates to the world.
  using Scene = std::list<std::pair<MhMultiPointC*, tbx::WMatrix4>>;

  explicit MhMultiPointC(const tbx::TbmPointCloud& cloud);
  virtual ~MhMultiPointC();

  std::size_t GetPointNum() const { return m_cloud->GetPointNum(); }
  const tbx::TbmPointCloud& GetPointCloud() const { return *m_cloud; }
  bool GetPoint(std::size_t index, float* point) const { return m_cloud->GetPoint(index, point); }

  /// The cloud's own normal of a point, or else the estimated one.
  /// @param slot the id of "MH_WORK_NORMAL", if the caller has looked it up.
  /// @return false, with a zero vector, if the point has none.
  bool GetNormal(std::size_t index, float* normal, unsigned long* slot = nullptr) const;

  /// The normal of the plane through the `k` points nearest to a point (half the cloud, if it has fewer). Stores
  /// nothing.
  bool EstimateNormalOfPoint(std::size_t index, double* normal, unsigned long k);

  /// Groups points that are among each other's `k` nearest neighbours and at most `distance` apart, and writes the
  /// size of each point's group to `slot`, a work-data slot of the cloud with 4 bytes per point.
  bool Partition(unsigned long slot, float distance, unsigned long k);

  /// Finds the connected planar patch around a picked point, among the points of all clouds of a scene.
  /// @param tolerance how far a point of the patch may lie from the plane.
  /// @param searchRadius how far from the picked point the patch is followed.
  /// @return false, leaving `plane` alone, if the points there span no patch.
  static bool CalculatePlane(const Scene& clouds, Scene::const_iterator picked, std::size_t pointIndex, PLANE& plane,
                             double tolerance, float searchRadius);

 protected:
  // Normals. The forms for the whole cloud do nothing if it has normals already, its own or estimated ones.

  /// As the public form; also stores the normal and the weight where a slot is given. `normal` may be null.
  bool EstimateNormalOfPoint(std::size_t index, double* normal, unsigned long* normalSlot, unsigned long* weightSlot,
                             unsigned long k);

  /// Estimates every normal from the `k` nearest points, and with `withWeight` the weights too.
  bool EstimateNormal(long progressStart, long progressEnd, bool withWeight, unsigned long k);

  /// Estimates normals cell by cell on a grid of about `radius`; isolated points get none. Reports no progress.
  bool EstimateNormal(long progressStart, long progressEnd, float radius);

  // Weights: the mean squared distance from a point to its `k` nearest points.

  bool CalcWeightOfPoint(std::size_t index, unsigned long slot, unsigned long k);

  /// Attaches and fills "MH_WORK_WEIGHT". In a cloud of fewer than `k` points every weight is 1.
  bool CalcWeight(unsigned long k);

  // Balls

  /// Sums, over the points within `radius` of `centre`, the distance from the tangent plane at `centre` or that of
  /// `centre` from their own, whichever is larger. The error is DBL_MAX if one of them exceeds `maxDistance`.
  bool GetMinOfQuadErrorFunc(std::size_t index, const float* centre, const float* normal, unsigned long* normalSlot,
                             unsigned long* weightSlot, float radius, float maxDistance, double* error,
                             double* centreOut) const;

  /// The largest ball around a point, up to `maxRadius`, whose error stays within `radius` * `errorFactor`.
  bool FindEnclosingBall(std::size_t index, const float* normal, unsigned long* normalSlot, unsigned long* weightSlot,
                         float maxRadius, float* ballRadius, float* centre, float radius, float errorFactor) const;

  /// Covers the cloud, which needs normals, with overlapping balls. `mesh` receives their centres as vertices without
  /// triangles; `radii` and `ids` receive the radius and the vertex of each.
  bool CoverPointsWithBalls(tbx::TbmTriangleSet& mesh, std::deque<float>& radii, std::vector<int>* ids, float radius,
                            float errorFactor, float maxRadius, long progressStart, long progressEnd);

  /// Stores the radii in `slot`, a vertex slot of 4 bytes, and deletes vertices whose ball lies inside another.
  bool AttachRadius(MhwMultiTriangle& mesh, std::deque<float>& radii, const std::vector<int>& ids, unsigned long slot);

  /// Joins three vertices wherever their spheres meet on the surface of the union of all balls. The triangles are
  /// neither manifold nor consistently oriented.
  bool Triangulate(MhwMultiTriangle& mesh, unsigned long slot, long progressStart, long progressEnd);

 private:
  const tbx::TbmPointCloud* m_cloud;
};

/// Adds the operations that change the cloud.
class MH_API MhMultiPoint : public virtual MhMultiPointC {
 public:
  explicit MhMultiPoint(tbx::TbmPointCloud& cloud);
  ~MhMultiPoint() override;

  tbx::TbmPointCloud& ModifyPointCloud() { return *m_writableCloud; }

  /// Appends a point; see tbx::TbmPointCloud::AddPoint.
  bool AddPoint(const float* point, const float* normal);

  /// Meshes the cloud: estimates normals if there are none, covers the points with balls, joins the balls that meet on
  /// the surface of their union into triangles, and repairs the result. `mesh` receives one vertex per ball that is
  /// left and the triangles; what was added stays there also on failure. The mesh has no consistent orientation where
  /// the normals have none, and need not be closed.
  /// @param radius the working scale: the cell of normals by radius, the first ball radius, and how far a point inside
  /// a ball may lie from its tangent plane.
  /// @param errorFactor a ball grows while the summed plane distances of its points stay within `radius` times this.
  /// @param maxRadius the largest ball.
  /// @param keepRadius has the repairs keep a vertex that loses its last triangle, as a lone point with its ball
  /// radius.
  /// @param usePointCloud lets the repair tell gaps of the scan from those of the mesh.
  /// @return false if a stage fails or the operation is cancelled.
  bool GenerateMesh(tbx::TbmTriangleSet& mesh, NORMAL_CALC_METHOD method, float radius, float errorFactor,
                    float maxRadius, bool keepRadius, bool usePointCloud);

  /// Moves every point onto the tangent planes of its neighbours within `radius`, estimating normals if there are none.
  /// @return false for an empty cloud, a radius that is not positive, or when cancelled; points moved by then stay so.
  bool Denoise(float radius, NORMAL_CALC_METHOD method);

 private:
  /// Runs the EstimateNormal that `method` selects; an unknown method estimates nothing and succeeds.
  bool PrepareNormals(NORMAL_CALC_METHOD method, float radius, bool withWeight, long progressStart, long progressEnd);

  tbx::TbmPointCloud* m_writableCloud;
};
