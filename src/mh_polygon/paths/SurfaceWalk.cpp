#include <algorithm>
#include <array>
#include <optional>

#include "kernel/PlainGeometry.h"
#include "mh_polygon/MhSurfaceWalk.h"
#include "mh_polygon/utility/LocalQueries.h"
#include "vector/hx.h"

namespace mhns {
namespace {

constexpr LogSource kLog = kUtilityLog;
constexpr int kMaxTraceSteps = 1000;
constexpr long kNoDirection = 10;

struct StepRequest {
  double distanceTolerance;
  double zeroTolerance;
  Vec3 direction;
  double length;
};

/// With code 0 and no end, the step is stopped.
struct StepResult {
  long code = 0;
  std::optional<MhwPolygonPoint> end = {};
};

/// A step laid into the plane of one triangle. Its tests tell where the step ends, if it ends there.
class PlanarStep {
 public:
  struct Crossing {
    MhwPolygonPoint end;
    bool isAtStart;
  };

  /// Nothing when the direction is normal to the triangle.
  static std::optional<PlanarStep> In(const MhwTriangleP& triangle, const StepRequest& request, const Vec3& start) {
    // The stored normal is too coarse: over a large triangle the step would rise by more than the tolerance.
    Vec3 direction = Rejected(request.direction, triangle.ComputedNormal());
    if (hxVecUnt(request.zeroTolerance, direction, direction) != 0) return std::nullopt;
    return PlanarStep(triangle, request, start, request.length * direction);
  }

  /// The first of the vertices that lies on the way.
  template <class Vertices>
  std::optional<MhwPolygonPoint> EndAtVertex(const Vertices& vertices) const {
    for (const MhwVertexP& vertex : vertices) {
      if (FootOn(m_start, target(), vertex.point())) return MhwPolygonPoint(vertex);
    }
    return std::nullopt;
  }

  /// The end of a step that runs along an edge.
  std::optional<MhwPolygonPoint> EndAlong(const MhwEdgeP& edge) const {
    const auto [from, to] = edge.points();
    const std::optional<Vec3> foot = FootOn(from, to, target());
    return foot ? std::optional(PointOn(edge, *foot)) : std::nullopt;
  }

  /// For a side that lies ahead, the end on it or short of it.
  std::optional<Crossing> EndTowards(const MhwEdgeP& side) const {
    const auto [from, to] = side.points();
    double along = 0.0;
    double gap = 0.0;
    Vec3 onWay{}, onSide{};
    if (gr_CalcDistInfLineToSegment(m_request.zeroTolerance, m_start, m_vector, from, to, &along, nullptr, onWay,
                                    onSide, &gap) != 0) {
      kLog.Throw("gr_CalcDistInfLineToSegment");
    }
    if (along < 0.0 || gap >= m_request.distanceTolerance) return std::nullopt;

    const double distance = Distance(m_start, onWay);
    const bool isReached = m_request.length > distance - m_request.distanceTolerance;
    return Crossing{isReached ? PointOn(side, onSide) : PointOn(m_triangle, target()),
                    distance < m_request.distanceTolerance};
  }

 private:
  PlanarStep(const MhwTriangleP& triangle, const StepRequest& request, const Vec3& start, const Vec3& vector)
      : m_triangle(triangle), m_request(request), m_start(start), m_vector(vector) {}

  Vec3 target() const { return m_start + m_vector; }

  /// The foot of a point that lies on a segment.
  std::optional<Vec3> FootOn(const Vec3& from, const Vec3& to, const Vec3& point) const {
    Vec3 foot{};
    double distance = 0.0;
    MH_CHECKED(gr_CalcDistFromPointToLine2, m_request.zeroTolerance, from, to, point, nullptr, foot, nullptr,
               &distance);
    return distance < m_request.distanceTolerance ? std::optional(foot) : std::nullopt;
  }

  MhwPolygonPoint PointOn(const MhSimplex& simplex, const Vec3& point) const {
    const double tolerances[] = {m_request.distanceTolerance, m_request.zeroTolerance, m_request.distanceTolerance};
    double parameters[2] = {};
    if (const long code = simplex.CalcPointParam(tolerances, point.data(), parameters)) {
      kLog.Clear(MH_LOG_WARNING, "st_PropagateTriangle", code, "CalcPointParam");
    }
    return {simplex, parameters[0], parameters[1], point};
  }

  MhwTriangleP m_triangle;
  StepRequest m_request;
  Vec3 m_start;
  Vec3 m_vector;
};

StepResult st_FailWithoutDirection(const char* routine) {
  kLog.Push(routine, 0, "hxVecNrm");
  return {.code = kNoDirection};
}

StepResult st_PropagateVertex(const StepRequest& request, const MhwVertexP& vertex) {
  for (const MhwTriangleP triangle : vertex.triangles()) {
    const std::optional<PlanarStep> step = PlanarStep::In(triangle, request, vertex.point());
    if (!step) return st_FailWithoutDirection("st_PropagateVertex");

    const MhwEdgeP farSide = triangle.GetOppositeEdge(vertex);
    std::array<MhwEdgeP, 2> spokes;
    std::ranges::remove_copy(triangle.edges(), spokes.begin(), farSide);

    const std::array tips = {spokes[0].GetAnotherVertex(vertex), spokes[1].GetAnotherVertex(vertex)};
    if (const auto end = step->EndAtVertex(tips)) return {.end = end};
    for (const MhwEdgeP& spoke : spokes) {
      if (const auto end = step->EndAlong(spoke)) return {.end = end};
    }
    if (const auto crossing = step->EndTowards(farSide)) return {.end = crossing->end};
  }
  return {};
}

StepResult st_PropagateEdge(const StepRequest& request, const MhwEdgeP& edge, double parameter) {
  const auto [first, second] = edge.vertices();
  // A crossing right at the start makes no headway; a vertex met in the next triangle is preferred to it.
  std::optional<MhwPolygonPoint> provisional;
  for (const MhwTriangleP triangle : edge.triangles()) {
    const std::optional<PlanarStep> step = PlanarStep::In(triangle, request, edge.PointAt(parameter));
    if (!step) return st_FailWithoutDirection("st_PropagateEdge");

    if (const auto end = step->EndAtVertex(edge.vertices())) return {.end = end};
    if (provisional) break;
    if (const auto end = step->EndAtVertex(std::array{triangle.GetOppositeVertex(edge)})) return {.end = end};
    if (const auto end = step->EndAlong(edge)) return {.end = end};

    auto crossing = step->EndTowards(triangle.GetOppositeEdge(second));
    if (!crossing) crossing = step->EndTowards(triangle.GetOppositeEdge(first));
    if (!crossing) continue;
    if (!crossing->isAtStart) return {.end = crossing->end};
    provisional = crossing->end;
  }
  return {.end = provisional};
}

StepResult st_PropagateTriangle(const StepRequest& request, const MhwTriangleP& triangle, double s, double t) {
  const std::optional<PlanarStep> step = PlanarStep::In(triangle, request, triangle.PointAt(s, t));
  if (!step) return st_FailWithoutDirection("st_PropagateTriangle");

  if (const auto end = step->EndAtVertex(triangle.vertices())) return {.end = end};
  for (const MhwVertexP& corner : triangle.vertices()) {
    if (const auto crossing = step->EndTowards(triangle.GetOppositeEdge(corner))) return {.end = crossing->end};
  }
  return {};
}

}  // namespace

void g_ProjectVectorOnPlaneWithoutError(const double* vector, const double* unitNormal, double* projected) {
  Rejected(Vec3::From(vector), Vec3::From(unitNormal)).CopyTo(projected);
}

long g_ProjectVectorOnPlane(double tolerance, const double* vector, const double* normal, double* projected) {
  Vec3 unitNormal{};
  const bool isTooShort = hxVecNrm(tolerance, normal, unitNormal) < tolerance;
  if (isTooShort) kLog.Push("g_ProjectVectorOnPlane", 0, "hxVecNrm");
  g_ProjectVectorOnPlaneWithoutError(vector, unitNormal.data(), projected);
  return isTooShort ? 1 : 0;
}

long g_PropagateLineOnPolygon(double distanceTolerance, double zeroTolerance, tbx::TbmTriangleSet* mesh,
                              const MhwPolygonPoint& start, _fw_vec direction, double length, MhwPolygonPoint* end,
                              bool* isStopped) {
  constexpr const char* kName = "g_PropagateLineOnPolygon";
  constexpr const char* kRoutines[] = {"st_PropagateVertex", "st_PropagateEdge", "st_PropagateTriangle"};
  return kLog.Guarded(kName, kUnexpectedException, [&]() -> long {
    MH_VERIFY(mesh && start.IsValid() && end && isStopped);
    const StepRequest request{distanceTolerance, zeroTolerance, direction, length};
    const int index = start.simplex().index();
    const int dimension = start.simplex().IsVertex() ? 0 : start.simplex().IsEdge() ? 1 : 2;
    const auto [s, t] = start.parameters();

    const StepResult result = kLog.GuardedKeepingStack(kRoutines[dimension], StepResult{kUnexpectedException}, [&] {
      if (dimension == 0) return st_PropagateVertex(request, {mesh, index});
      if (dimension == 1) return st_PropagateEdge(request, {mesh, index}, s);
      return st_PropagateTriangle(request, {mesh, index}, s, t);
    });
    if (result.code != 0) {
      kLog.Clear(MH_LOG_ERROR, kName, result.code, kRoutines[dimension]);
      return dimension + 1;
    }
    *isStopped = !result.end;
    if (result.end) *end = *result.end;
    return 0;
  });
}

long g_TraceOnPolygon(double distanceTolerance, double zeroTolerance, tbx::TbmTriangleSet* mesh,
                      const MhwPolygonPoint& start, const _fw_vec& direction, double length, MhwPolyline& trace) {
  Vec3 heading = direction;
  double remaining = length;
  trace.PushBack(start);
  for (int steps = 0; steps < kMaxTraceSteps; ++steps) {
    const MhwPolygonPoint current = trace.back();
    Vec3 normal{};
    current.simplex().GetNormal(normal.data());
    if (const long code = g_ProjectVectorOnPlane(zeroTolerance, heading.data(), normal.data(), heading.data())) {
      kLog.Clear(MH_LOG_WARNING, "g_TraceOnPolygon", code, "g_ProjectVectorOnPlane");
    }
    if (hxVecUnt(zeroTolerance, heading, heading) != 0) break;

    MhwPolygonPoint next;
    bool isStopped = false;
    if (const long code = g_PropagateLineOnPolygon(distanceTolerance, zeroTolerance, mesh, current, heading, remaining,
                                                   &next, &isStopped)) {
      kLog.FailedWith(code, "g_PropagateLineOnPolygon");
      return 2;
    }
    if (isStopped) break;
    trace.PushBack(next);
    remaining -= g_CalcDistanceBetweenPolygonPoints(current, next);
    if (remaining < distanceTolerance) break;
  }
  return 0;
}

}  // namespace mhns
