// The points of planes, lines and triangles that are nearest to the centre of a node in the maximum norm.
#include "mh_polygon/search/OctreeGeometry.h"

using namespace mhns::octree;
using mhns::kZeroLength;

namespace {

bool st_HaveOppositeSigns(double a, double b) { return (a < 0 && b > 0) || (a > 0 && b < 0); }

}  // namespace

bool MhOctree::Node::GetNearestPointOnPlane(const double* plane, double* nearest) const {
  const Vec3 normal = Vec3::From(plane);
  const double offset = plane[3];
  if (SquaredLength(normal) < kZeroLength) return false;

  // A cube that grows from the centre touches the plane with a corner.
  const double reach = std::abs(offset) / (std::abs(normal.x) + std::abs(normal.y) + std::abs(normal.z));
  for (int k = 0; k < 3; ++k) nearest[k] = m_centre[k] + ((offset < 0) == (normal[k] < 0) ? reach : -reach);
  return HasPoint(nearest);
}

bool MhOctree::Node::GetNearestPointOnLine(const double* direction, const double* point, double* nearest,
                                           double minParameter, double maxParameter) const {
  const Vec3 start = Vec3::From(point) - m_centre;
  Vec3 best = Vec3::From(point);
  double bestReach = 0;

  // The growing cube touches the line with an edge: the one along which the line is seen farthest from the centre.
  for (int k = 0; k < 3; ++k) {
    const int i = NextAxis(k), j = PreviousAxis(k);
    const bool movesAlongI = std::abs(direction[i]) >= kZeroLength;
    if (!movesAlongI && std::abs(direction[j]) < kZeroLength) continue;
    const double moment = start[i] * direction[j] - start[j] * direction[i];
    const double reach = std::abs(moment) / (std::abs(direction[i]) + std::abs(direction[j]));
    if (!(reach > bestReach)) continue;

    Vec3 touch{};
    touch[i] = st_HaveOppositeSigns(direction[j], moment) ? -reach : reach;
    touch[j] = st_HaveOppositeSigns(direction[i], moment) ? reach : -reach;
    const int along = movesAlongI ? i : j;
    const double parameter = (touch[along] - start[along]) / direction[along];
    touch[k] = start[k] + parameter * direction[k];
    if (parameter >= minParameter && parameter <= maxParameter && box().Contains(m_centre + touch)) {
      best = m_centre + touch;
      bestReach = reach;
    }
  }
  best.CopyTo(nearest);
  return HasPoint(nearest);
}

bool MhOctree::Node::GetNearestPointOnEdge(const MhwEdgeP& edge, double* nearest, bool asSegment) const {
  if (!kLog.Assert(edge.IsValid())) return false;
  const auto [first, second] = edge.points();
  return GetNearestPointOnLine((second - first).data(), first.data(), nearest, asSegment ? 0 : -DBL_MAX,
                               asSegment ? 1 : DBL_MAX);
}

bool MhOctree::Node::GetNearestPointOnTriangle(const MhwTriangleP& triangle, double* nearest) const {
  const std::optional<Vec3> normal = NormalOf(triangle);
  if (!normal) return false;
  const auto [p0, p1, p2] = triangle.points();
  const double plane[4] = {normal->x, normal->y, normal->z, Dot(*normal, (p0 + p1 + p2) * (1.0 / 3) - m_centre)};
  if (!GetNearestPointOnPlane(plane, nearest)) return false;
  if (IsHitByLine(triangle, Vec3::From(nearest), *normal)) return true;

  for (const MhwEdgeP& side : triangle.edges()) {
    Vec3 onSide;
    if (!GetNearestPointOnEdge(side, onSide.data(), true)) continue;
    onSide.CopyTo(nearest);
    return true;
  }
  return false;
}

std::optional<Vec3> mhns::octree::st_GetPlanePlaneIntersectionPoint(const Plane& first, const Plane& second) {
  const Vec3 direction = Cross(first.normal, second.normal);
  int k = 2;
  for (const int axis : {0, 1}) k = std::abs(direction[axis]) > std::abs(direction[k]) ? axis : k;
  if (!(std::abs(direction[k]) > kZeroLength)) return std::nullopt;

  const int i = NextAxis(k), j = PreviousAxis(k);
  Vec3 point{};
  point[i] = (first.offset * second.normal[j] - second.offset * first.normal[j]) / direction[k];
  point[j] = (second.offset * first.normal[i] - first.offset * second.normal[i]) / direction[k];
  return point;
}
