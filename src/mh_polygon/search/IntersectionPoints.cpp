// A point of an intersection line has two places: exact coordinates on the grid, on which all decisions rest, and a
// position in the mesh's own coordinates.

#include "mh_polygon/search/IntersectionPoints.h"

#include <cmath>

namespace mhns::intersection {
namespace {

/// Lines and planes that meet with a smaller determinant count as parallel.
constexpr double kMinDeterminant = 1e-12;
/// How far floating point may put a point from where its exact weights do, as a share of the element's size.
constexpr double kMaxStray = 1e-5;
/// Weights are rounded and pushed inwards, so those of a point on the border come out as up to this.
constexpr std::int64_t kBorderWeight = 2;

/// (N, d) of the plane N . p = d.
BigPoint st_CalcTrianglePlane(const std::array<BigPoint, 3>& corners) {
  BigPoint plane = g_CalcCrossProductOfHomogeneousBigIntegerVectors(
      g_CalcDifferenceOfHomogeneousBigIntegerPoints(corners[1], corners[0]),
      g_CalcDifferenceOfHomogeneousBigIntegerPoints(corners[2], corners[0]));
  plane[3] = exact::Dot(plane, corners[0]);
  return plane;
}

/// Its weight is zero for a line in the plane.
BigPoint st_MeetLineAndPlane(const std::array<BigPoint, 2>& ends, const BigPoint& plane) {
  const auto& [from, to] = ends;
  const MhBigInteger heightFrom = exact::Dot(plane, from) - plane[3];
  const MhBigInteger heightTo = exact::Dot(plane, to) - plane[3];
  return exact::WithWeight(exact::Difference(exact::Scaled(to, heightFrom), exact::Scaled(from, heightTo)),
                           heightFrom - heightTo);
}

/// Its weight is zero for planes through one line.
BigPoint st_MeetPlanes(const std::array<BigPoint, 3>& planes) {
  BigPoint point;
  for (int i = 0; i < 3; ++i) {
    const BigVector direction = exact::Cross(planes[(i + 1) % 3], planes[(i + 2) % 3]);
    for (int axis = 0; axis < 3; ++axis) point[axis] = point[axis] + planes[i][3] * direction[axis];
    if (i == 0) point[3] = exact::Dot(planes[i], direction);
  }
  return point;
}

/// For a triangle without area, some direction across it.
Vec3 st_NormalOf(const MhwTriangleP& triangle) {
  if (const Vec3 normal = triangle.normal(); normal != Vec3{}) return normal;
  const auto [p0, p1, p2] = triangle.points();
  const Vec3 longest = std::ranges::max({p1 - p0, p2 - p1, p0 - p2}, {}, [](const Vec3& side) { return Length(side); });
  return Cross(longest, Cross(longest, p1 - p0));
}

std::optional<Vec3> st_PositionOfCrossing(const MhwEdgeP& edge, const MhwTriangleP& triangle) {
  const Vec3 normal = st_NormalOf(triangle);
  const Vec3 origin = triangle.points()[0];
  const auto [from, to] = edge.points();
  const double heightTo = Dot(normal, to - origin);
  const double drop = Dot(normal, from - origin) - heightTo;
  if (std::abs(drop) < kMinDeterminant) return std::nullopt;
  return to + (to - from) * heightTo / drop;
}

std::optional<Vec3> st_PositionOfTriplePoint(const std::array<MhwTriangleP, 3>& triangles) {
  const Vec3 origin = (triangles[0].centre() + triangles[1].centre() + triangles[2].centre()) / 3;
  const std::array normals{triangles[0].normal(), triangles[1].normal(), triangles[2].normal()};
  const double determinant = Dot(normals[0], Cross(normals[1], normals[2]));
  if (std::abs(determinant) <= kMinDeterminant) return std::nullopt;
  Vec3 offset{};
  for (int i = 0; i < 3; ++i) {
    offset += Cross(normals[(i + 1) % 3], normals[(i + 2) % 3]) * Dot(normals[i], triangles[i].centre() - origin);
  }
  return origin + offset / determinant;
}

/// The places that a point's exact weights give it in the elements that hold it.
class WeightedPlaces {
 public:
  template <std::size_t N>
  void Add(const std::array<Vec3, N>& corners, const std::array<std::int64_t, N>& weights) {
    Box3 bounds;
    for (std::size_t k = 0; k < N; ++k) {
      m_sum += corners[k] * (static_cast<double>(weights[k]) / kFineWholeWeight);
      bounds.Add(corners[k]);
    }
    ++m_count;
    m_smallestSize = std::min(m_smallestSize, bounds.diagonal());
    m_isOnBorder = m_isOnBorder || std::ranges::min(weights) <= kBorderWeight;
  }

  bool IsOnBorder() const { return m_isOnBorder; }

  /// At a glancing angle, rounding can throw the computed position clear of the elements; the mean place never is.
  Vec3 Vetted(const std::optional<Vec3>& computed) const {
    const Vec3 mean = m_sum / m_count;
    return computed && Distance(*computed, mean) <= kMaxStray * m_smallestSize ? *computed : mean;
  }

 private:
  Vec3 m_sum{};
  int m_count = 0;
  double m_smallestSize = Box3::kFar;
  bool m_isOnBorder = false;
};

}  // namespace

std::array<BigPoint, 3> PointBuilder::CornersOf(const MhwTriangleP& triangle) const {
  const auto [a, b, c] = triangle.vertices();
  return {m_coordinates.Get(a), m_coordinates.Get(b), m_coordinates.Get(c)};
}

MhwVertexP PointBuilder::AddCrossing(const MhwEdgeP& edge, const MhwTriangleP& triangle) {
  const std::array ends{m_coordinates.Get(edge.vertices()[0]), m_coordinates.Get(edge.vertices()[1])};
  const std::array<BigPoint, 3> corners = CornersOf(triangle);
  BigPoint point = st_MeetLineAndPlane(ends, st_CalcTrianglePlane(corners));
  const bool isInPlane = point[3].IsZero();
  if (isInPlane) std::ranges::transform(ends[0], ends[1], point.begin(), std::plus());  // The midpoint.

  WeightedPlaces places;
  places.Add(triangle.points(), g_CalcBarycentricWeightsOfPointInTriangle(point, corners, kFineWholeWeight));
  places.Add(edge.points(), g_CalcBarycentricWeightsOfPointOnSegment(point, ends, kFineWholeWeight));
  if (isInPlane || places.IsOnBorder()) {
    NoteTouching(edge);
    NoteTouching(triangle);
  }
  return AddVertex(places.Vetted(st_PositionOfCrossing(edge, triangle)), point);
}

MhwVertexP PointBuilder::AddTriplePoint(const std::array<MhwTriangleP, 3>& triangles, const BigPoint& onLine) {
  const std::array corners{CornersOf(triangles[0]), CornersOf(triangles[1]), CornersOf(triangles[2])};
  BigPoint point = st_MeetPlanes(
      {st_CalcTrianglePlane(corners[0]), st_CalcTrianglePlane(corners[1]), st_CalcTrianglePlane(corners[2])});
  const bool shareLine = point[3].IsZero();
  if (shareLine) point = onLine;

  WeightedPlaces places;
  for (int i = 0; i < 3; ++i) {
    places.Add(triangles[i].points(), g_CalcBarycentricWeightsOfPointInTriangle(point, corners[i], kFineWholeWeight));
  }
  if (shareLine || places.IsOnBorder()) {
    for (const MhwTriangleP& triangle : triangles) NoteTouching(triangle);
  }
  return AddVertex(places.Vetted(st_PositionOfTriplePoint(triangles)), point);
}

MhwVertexP PointBuilder::AddVertex(const Vec3& position, const BigPoint& point) {
  const MhwVertexP vertex = m_mesh.AddPoint(position);
  return kLog.Assert(vertex && m_coordinates.Set(vertex, point)) ? vertex : MhwVertexP();
}

}  // namespace mhns::intersection
