// Where the two ends of a collapsing edge merge. Each fit minimises a sum of squared distances along the edge and
// yields a shift from the midpoint, in units of the edge: -0.5 is the first end, 0.5 the second.

#include "mh_polygon/mesh/CollapsePlacement.h"

#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/mesh/MeshNumerics.h"
#include "mh_util/MhReport.h"

namespace {

constexpr mhns::LogSource kLog("mh_polygon/MhwMultiTriangle");

/// A fit whose quadratic term is no larger than this prefers no point of the edge.
constexpr double kZeroWeight = 1e-12;

double st_Square(double value) { return value * value; }

/// How fast the squared distances to the planes round an end (or to its point) grow on the way along the edge.
double st_PullOfEnd(const mhns::CollapseEnd& end, const Vec3& along) {
  if (end.fitPoint) return SquaredLength(along) * static_cast<double>(end.normals.size());
  double pull = 0.0;
  for (const Vec3& normal : end.normals) pull += st_Square(Dot(along, normal));
  return pull;
}

/// The unit direction in which a feature goes on beyond one end of the edge; zero where it stops or branches.
Vec3 st_FeatureDirection(const mhns::TriangleLabels* labels, const MhwEdgeP& edge, const MhwVertexP& end,
                         const Vec3& endPoint) {
  MhwEdgeP onward;
  for (const MhwEdgeP other : end.edges()) {
    if (other == edge || !mhns::IsFeatureEdge(labels, other)) continue;
    if (onward) return {};
    onward = other;
  }
  return onward ? Normalized(onward.GetAnotherVertex(end).point() - endPoint, mhns::kZeroLength) : Vec3{};
}

/// The minimum of two parabolas with their vertices at the ends of the edge; 0 when it is undetermined or off the edge.
double st_BalancedShift(double pull0, double pull1) {
  const double total = pull0 + pull1;
  if (!(total > kZeroWeight)) return 0.0;
  const double shift = 0.5 * (pull1 - pull0) / total;
  return std::abs(shift) <= 0.5 ? shift : 0.0;
}

double st_ShiftBetweenLines(const Vec3& direction0, const Vec3& direction1, const Vec3& along) {
  if (direction0 == Vec3{} || direction1 == Vec3{}) return 0.0;
  // The part of the edge across each line, which unlike a difference of squares cannot round to below zero.
  return st_BalancedShift(SquaredLength(Cross(direction0, along)), SquaredLength(Cross(direction1, along)));
}

}  // namespace

Vec3 mhns::PlaceMergedVertex(const MhwEdgeP& edge, bool isFeatureEdge, const CollapseEnd& first,
                             const CollapseEnd& second, const TriangleLabels* labels) {
  const Vec3 along = second.point - first.point;
  const Vec3 middle = Midpoint(first.point, second.point);
  if (isFeatureEdge) {
    return middle + along * st_ShiftBetweenLines(st_FeatureDirection(labels, edge, first.vertex, first.point),
                                                 st_FeatureDirection(labels, edge, second.vertex, second.point), along);
  }
  if (first.isPinned || second.isPinned)
    return !second.isPinned ? first.point : !first.isPinned ? second.point : middle;
  return middle + along * st_BalancedShift(st_PullOfEnd(first, along), st_PullOfEnd(second, along));
}

bool MhwMultiTriangle::CalcNewPointAfterEdgeCollapse(
    const MhwEdgeP& edge, const MhwVertexP& end0, const MhwVertexP& end1, const double* point0, const double* point1,
    bool fitPoint0, bool fitPoint1, std::vector<MhwEdgeP>& edges0, std::vector<MhwEdgeP>& edges1,
    const std::vector<MhwTriangleP>& triangles0, const std::vector<MhwTriangleP>& triangles1,
    const std::vector<MhwTriangleP>& edgeTriangles, double* merged, const void* labels) const {
  if (!kLog.Assert(point0 && point1 && merged)) return false;
  Midpoint(Vec3::From(point0), Vec3::From(point1)).CopyTo(merged);
  if (!kLog.Assert(end0.GetAllEdge(edges0) && end1.GetAllEdge(edges1))) return false;

  const mhns::TriangleLabels* regions = mhns::AsLabels(labels);
  thread_local mhns::CollapseEnd first, second;  // Kept from call to call for their capacity.
  const auto describe = [&](mhns::CollapseEnd& end, const MhwVertexP& vertex, const double* point, bool fitPoint,
                            const std::vector<MhwTriangleP>& triangles) {
    end.vertex = vertex;
    end.point = Vec3::From(point);
    end.isPinned = mhns::IsFeatureVertex(regions, vertex);
    end.fitPoint = fitPoint;
    end.normals.clear();
    for (const MhwTriangleP& triangle : triangles) end.normals.push_back(triangle.normal());
  };
  describe(first, end0, point0, fitPoint0, triangles0);
  describe(second, end1, point1, fitPoint1, triangles1);
  const bool isFeatureEdge = edge.IsFree() || mhns::HaveMixedLabels(regions, edgeTriangles);
  mhns::PlaceMergedVertex(edge, isFeatureEdge, first, second, regions).CopyTo(merged);
  return true;
}
