#pragma once

#include <array>
#include <vector>

#include "mh_polygon/MhwElementP.h"

/// One triangle of a mesh. Its corners p0, p1, p2 wind counter-clockwise about its normal, and side k joins corners k
/// and k + 1. The parameters (s, t) name the point p0 + s (p1 - p0) + t (p2 - p0). See MhwElementP for what all handles
/// share.
class MH_API MhwTriangleP : public MhwElementP<MhwTriangleP> {
 public:
  static constexpr int kDimension = 2;

  /// How a line meets a triangle.
  enum PENETRATE_TYPE {
    PENETRATE_NONE = 0,
    PENETRATE_ON_EDGE = 1,   ///< It touches a side; a ray caster should try another direction.
    PENETRATE_THROUGH = 2,   ///< It passes through; only then is the point written.
    PENETRATE_COPLANAR = 3,  ///< It lies in the triangle's plane.
    PENETRATE_INVALID = 4,   ///< The triangle or an argument is null.
  };

  /// Where CalcNearestPoint found its point.
  static constexpr long kNearestInside = 0;
  static constexpr long kNearestOnSide = 1;
  static constexpr long kNearestAtCorner = 2;

  using MhwElementP::MhwElementP;
  inline MhwTriangleP(tbx::TbmTriangleSet* container, const tbx::TbmWpTriangleIt& position);

  inline bool IsValid() const;
  /// Steps to the next live triangle, or to MhwMultiTriangle::t_end().
  inline MhwTriangleP& operator++();

  // ---- Values ----

  inline std::array<MhwVertexP, 3> vertices() const;
  inline std::array<MhwEdgeP, 3> edges() const;
  inline std::array<Vec3, 3> points() const;
  /// GetNormal(..., false) as a value: stored, of single precision, zero for a triangle without area.
  Vec3 normal() const;
  /// CalcNormal as a value: from the present corners, of double precision, zero for a triangle without area.
  Vec3 ComputedNormal() const;
  /// GetCenter as a value, of single precision.
  Vec3 centre() const;
  inline double area() const;
  inline Vec3 PointAt(double s, double t) const;
  inline bool Contains(const MhwVertexP& vertex) const;
  /// The position 0, 1 or 2 of a corner or side; -1 for any other element.
  inline int CornerOf(const MhwVertexP& vertex) const;
  inline int SideOf(const MhwEdgeP& edge) const;
  /// The corners with one exchanged in its place, so that a triangle made of them winds as this one.
  inline std::array<MhwVertexP, 3> VerticesWith(const MhwVertexP& replaced, const MhwVertexP& replacement) const;

  // ---- Elements ----

  bool GetVertices(MhwVertexP* corners) const;
  MhwEdgeP GetEdgeP(int side) const;
  MhwHalfEdgeP GetHalfEdgeP(int side) const;
  /// The first side that does not touch the vertex.
  MhwEdgeP GetOppositeEdge(const MhwVertexP& vertex) const;
  /// The first corner that is no end of the edge.
  MhwVertexP GetOppositeVertex(const MhwEdgeP& edge) const;
  /// Appends the three corners and three sides in winding order. @return 0, or 1 on failure.
  long GetSortedFirstRing(tbx::TbmTriangleSet* container, std::vector<MhSimplex>& ring) const;

  // ---- Coordinates ----

  bool GetCoord(float (*corners)[3]) const;
  bool GetCoord(double (*corners)[3]) const;
  double GetArea() const;
  /// The mean of the corners, taken in single precision by both forms.
  bool GetCenter(float* center) const;
  bool GetCenter(double* center) const;
  /// The unit normal n and the offset d of the plane n . (x - origin) = d; `origin` may be null.
  /// @param fromPoints compute the normal afresh instead of taking the stored one.
  bool GetRefPlane(float* plane, const float* origin, bool fromPoints) const;
  bool GetRefPlane(double* plane, const double* origin, bool fromPoints) const;

  // ---- Normal. Any number of threads may read normals at once, as long as the mesh is not edited. ----

  /// The unit normal from the corners. False, with the zero vector, when twice the area is not above 1e-12 (1e-5 for
  /// the static single-precision form).
  static bool CalcNormal(const float (*corners)[3], float* normal);
  static bool CalcNormal(const double (*corners)[3], double* normal);
  bool CalcNormal(float* normal) const;
  bool CalcNormal(double* normal) const;

  /// The stored normal; false when there is none.
  bool GetNormalData(float* normal) const;
  bool GetNormalData(double* normal) const;

  /// Stores the vector as it is; false when the mesh has no triangle normal data.
  bool SetNormal(const Vec3& normal) const;
  bool SetNormal(const float* normal) const;
  bool SetNormal(const double* normal) const;

  /// The stored normal. When there is none, or with `recompute`, it is computed and, if the mesh has normal data,
  /// stored.
  bool GetNormal(float* normal, bool recompute) const;
  bool GetNormal(double* normal, bool recompute) const;

  // ---- Shape ----

  /// The largest magnitude of the corner cosines: 0.5 when equilateral, near 1 for needles and caps, -2 when null.
  double GetMaxCos() const;
  bool IsSliver(double maxCos) const { return IsValid() && GetMaxCos() > maxCos; }
  /// The smallest height, with the side it stands on, its corner and its foot; each output may be null.
  /// @return -1 for a null triangle; sqrt(DBL_MAX), with an empty side, when all sides are shorter than about 3e-5.
  double GetHeight(MhwEdgeP* base, MhwVertexP* apex, double* foot) const;
  /// The side under the smallest height, over that height; -1 when the triangle is too flat or too small to have one.
  double GetAspectRatio() const;
  /// The smallest circle that holds the three corners.
  static void GetMinimumBoundingCircle(const double (*corners)[3], double* center, double& squaredRadius);
  void GetMinimumBoundingCircle(double* center, double& squaredRadius) const;

  /// Whether moving a corner to `target` spoils the triangle: the cosine between its old and new normal is at most
  /// `flipCos`, or the cosine of the moved corner newly exceeds `thinCos`.
  bool TurnOver(const MhwVertexP& corner, const double* target, double flipCos, double thinCos) const;

  // ---- Points ----

  void GetParamPoint(double s, double t, double* point) const;
  /// The parameters of the point's projection along the normal, snapped into the triangle when within the tolerance.
  /// @return 0; 1 for a triangle without area; 2 when the point is outside, with s and t written.
  long CalcParam(double tolerance, const double* point, double& s, double& t) const;
  /// The three corner weights of the point, projected along the coordinate axis nearest to the normal.
  bool CalcBarycentrictCoords(const float* point, double* weights) const;

  /// The point of the triangle nearest to `point`, snapped to a side or corner within the tolerance. Each output may be
  /// null.
  /// @param kind kNearestInside, kNearestOnSide or kNearestAtCorner.
  /// @param index the number of that side or corner; -1 inside.
  static bool CalcNearestPoint(double tolerance, const double (*corners)[3], const double* point, double* distance,
                               double* nearest, double* weights, long* kind, long* index);

  // ---- Lines and other triangles ----

  /// Tests a line, given by six Pluecker coordinates: its direction d, then q x d for a point q on it.
  /// @param sides the lines p1 -> p2, p2 -> p0 and p0 -> p1 in the same form.
  static PENETRATE_TYPE IsPenetratedAllBylLine(const double (*corners)[3], const double (*sides)[6], const double* line,
                                               double* crossing);
  static PENETRATE_TYPE IsPenetrated(const double (*corners)[3], const double* line, double* crossing);
  PENETRATE_TYPE IsPenetrated(const double* line, double* crossing) const;

  /// Crosses a line with the triangle's plane. `weights` and `isInside` may be null; the tolerance is on the weights.
  /// @return false when the triangle has no area or the line is parallel to it.
  static bool CalcIntersectionWithLine(double tolerance, const double (*corners)[3], const double* linePoint,
                                       const double* lineDirection, double* crossing, double* weights, bool* isInside);

  /// Whether the shadow of the second triangle in the plane of the first meets the first; touching counts.
  static bool Overlaps(const float (*first)[3], const float (*second)[3]);
  bool Overlaps(MhwTriangleP other) const;

 private:
  static int PositionOf(int index, const std::array<int, 3>& indices) {
    return index == indices[0] ? 0 : index == indices[1] ? 1 : index == indices[2] ? 2 : -1;
  }
};

template <>
struct std::hash<MhwTriangleP> : mhns::HandleHash {};

// The handles return one another, so each header declares its class before it includes the others.
#include "mh_polygon/MhwEdgeP.h"
#include "mh_polygon/MhwHalfEdgeP.h"
#include "mh_polygon/MhwVertexP.h"

MhwTriangleP::MhwTriangleP(tbx::TbmTriangleSet* container, const tbx::TbmWpTriangleIt& position)
    : MhwElementP(container, position.GetIndex()) {}

bool MhwTriangleP::IsValid() const { return m_container && m_container->IsValidTriangle(m_index); }

MhwTriangleP& MhwTriangleP::operator++() {
  if (m_container) m_index = *++m_container->GetTriangleItFromIndex(m_index);
  return *this;
}

std::array<MhwVertexP, 3> MhwTriangleP::vertices() const {
  if (!IsValid()) return {};
  const auto [a, b, c] = m_container->Corners(m_index);
  return {MhwVertexP(m_container, a), MhwVertexP(m_container, b), MhwVertexP(m_container, c)};
}

std::array<MhwEdgeP, 3> MhwTriangleP::edges() const {
  if (!IsValid()) return {};
  const auto [ab, bc, ca] = m_container->SideEdges(m_index);
  return {MhwEdgeP(m_container, ab), MhwEdgeP(m_container, bc), MhwEdgeP(m_container, ca)};
}

std::array<Vec3, 3> MhwTriangleP::points() const {
  if (!IsValid()) return {};
  const auto [a, b, c] = m_container->Corners(m_index);
  return {mhns::PointOfLiveVertex(*m_container, a), mhns::PointOfLiveVertex(*m_container, b),
          mhns::PointOfLiveVertex(*m_container, c)};
}

double MhwTriangleP::area() const {
  const auto [p0, p1, p2] = points();
  return 0.5 * Length(Cross(p1 - p0, p2 - p0));
}

Vec3 MhwTriangleP::PointAt(double s, double t) const {
  const auto [p0, p1, p2] = points();
  return p0 + s * (p1 - p0) + t * (p2 - p0);
}

bool MhwTriangleP::Contains(const MhwVertexP& vertex) const { return CornerOf(vertex) >= 0; }

int MhwTriangleP::CornerOf(const MhwVertexP& vertex) const {
  if (!IsValid() || vertex.container() != m_container) return -1;
  return PositionOf(vertex.index(), m_container->Corners(m_index));
}

int MhwTriangleP::SideOf(const MhwEdgeP& edge) const {
  if (!IsValid() || edge.container() != m_container) return -1;
  return PositionOf(edge.index(), m_container->SideEdges(m_index));
}

std::array<MhwVertexP, 3> MhwTriangleP::VerticesWith(const MhwVertexP& replaced, const MhwVertexP& replacement) const {
  std::array<MhwVertexP, 3> corners = vertices();
  if (const int corner = CornerOf(replaced); corner >= 0) corners[corner] = replacement;
  return corners;
}
