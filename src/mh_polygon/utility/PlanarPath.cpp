#include <algorithm>
#include <limits>
#include <optional>

#include "mh_polygon/MhElementSets.h"
#include "mh_polygon/MhPlanarPath.h"
#include "mh_polygon/MhPointQueries.h"
#include "mh_polygon/utility/LocalQueries.h"

namespace mhns {
namespace {

constexpr LogSource kLog = kUtilityLog;
constexpr int kMaxConnectionSteps = 1000;
constexpr int kMaxTraceSteps = 10000;
constexpr const char* kNoCandidate = "No Candidate!";
constexpr const char* kTooManySteps = "cannot reach within nStepMax";
constexpr const char* kWithRecovery = "g_ConnectTwoPointsOnPolygonByPlannerPathWithRecovery";

/// A mesh cut by a plane.
struct Section {
  int SideOf(const Vec3& point) const { return st_SideOfPlane(point, origin, normal, tolerances[0]); }

  const double* tolerances;
  tbx::TbmTriangleSet* mesh;
  Vec3 origin;
  Vec3 normal;
};

struct Step {
  long code = 0;
  std::optional<MhwPolygonPoint> next = {};
  bool isOnBoundary = false;
  /// One of several candidates was too near to have a direction, so the choice is in doubt.
  bool hadNearCandidate = false;
};

/// The vertices of the triangles that lie in the plane, then the crossings of their edges; each by ascending index.
std::vector<MhwPolygonPoint> st_CollectIntersectPolygonPlane(const Section& section,
                                                             const std::vector<int>& triangles) {
  std::vector<int> vertices, edges;
  g_CollectVertexAndEdge(section.mesh, triangles, vertices, edges);

  std::vector<MhwPolygonPoint> points;
  for (const int index : vertices) {
    if (const MhwVertexP vertex(section.mesh, index); section.SideOf(vertex.point()) == 0) points.emplace_back(vertex);
  }
  for (const int index : edges) {
    const MhwEdgeP edge(section.mesh, index);
    const auto [from, to] = edge.points();
    if (section.SideOf(from) * section.SideOf(to) < 0) {
      points.push_back(st_CalcEdgePlaneCrossingPoint(edge, section.origin, section.normal));
    }
  }
  return points;
}

/// Steps to the first of the candidates that lie most in the direction of `reference`.
Step st_ChooseByDirection(const double* tolerances, const Vec3& here, const Vec3& reference,
                          const std::vector<MhwPolygonPoint>& candidates) {
  Vec3 heading = reference - here;
  if (!Normalize(heading, tolerances[1])) return {.code = kLog.Error("Could not decide direction", 10)};

  Step step;
  double bestScore = -std::numeric_limits<double>::infinity();
  for (const MhwPolygonPoint& candidate : candidates) {
    const Vec3 direction = Normalized(candidate.point() - here, tolerances[0]);
    step.hadNearCandidate |= direction == Vec3{};
    if (const double score = Dot(direction, heading); score > bestScore) {
      bestScore = score;
      step.next = candidate;
    }
  }
  return bestScore < -tolerances[0] ? Step{.code = kLog.Error(kNoCandidate, 11)} : step;
}

Step st_GetNextPolygonPoint(const Section& section, const MhwPolygonPoint& current, const MhwPolygonPoint& previous,
                            const Vec3& reference) {
  std::vector<MhwPolygonPoint> candidates = st_CollectIntersectPolygonPlane(section, current.RelatedTriangles());
  std::erase_if(candidates, [&](const MhwPolygonPoint& candidate) {
    return candidate.IsStrictlyEqualTo(section.tolerances[0], current) ||
           candidate.IsStrictlyEqualTo(section.tolerances[0], previous);
  });
  if (candidates.size() > 1) return st_ChooseByDirection(section.tolerances, current.point(), reference, candidates);
  if (candidates.size() == 1) return {.next = candidates.front()};
  if (current.OnBoundary()) return {.isOnBoundary = true};
  kLog.Failed(kNoCandidate);
  return {};
}

/// The section through both points that holds the mean of their normals.
std::optional<Section> st_MakeIntPlaneFrom2PolyPoint(const double* tolerances, tbx::TbmTriangleSet* mesh,
                                                     const MhwPolygonPoint* ends) {
  constexpr double kShortestNormal = 1e-12;
  Vec3 normals[2] = {};
  for (const int i : {0, 1}) ends[i].simplex().GetNormal(normals[i].data());
  Vec3 normal = Cross(Midpoint(normals[0], normals[1]), ends[1].point() - ends[0].point());
  if (Normalize(normal, kShortestNormal)) return Section{tolerances, mesh, ends[0].point(), normal};
  kLog.Failed("hxVecUnt");
  return std::nullopt;
}

enum class Ending { Reached, AtBoundary, NoCandidate, TooManySteps, StepFailed };

struct WalkResult {
  Ending ending;
  long stepCode = 0;
};

/// Extends the path from its last point, which was reached from `previous`, until a triangle holds the goal.
WalkResult st_WalkTo(const Section& section, MhwPolygonPoint previous, const MhwPolygonPoint& goal, MhwPolyline& path) {
  for (int steps = 1;; ++steps) {
    const Step step = st_GetNextPolygonPoint(section, path.back(), previous, goal.point());
    if (step.code != 0) return {Ending::StepFailed, step.code};
    if (!step.next) return {step.isOnBoundary ? Ending::AtBoundary : Ending::NoCandidate};

    const bool isLast = step.next->OnSameTriangle(goal);
    if (!isLast && steps == kMaxConnectionSteps) return {Ending::TooManySteps};
    previous = path.back();
    path.PushBack(*step.next);
    if (isLast) {
      path.PushBack(goal);
      return {Ending::Reached};
    }
  }
}

/// Connects two points by way of a given first step. `path` is written only when the goal is reached.
long st_ConnectTwoPointsOnPolygonByPlannerPath(const Section& section, const MhwPolygonPoint& start,
                                               const MhwPolygonPoint& firstStep, const MhwPolygonPoint& goal,
                                               MhwPolyline& path) {
  if (firstStep.OnSameTriangle(goal)) {
    path = MhwPolyline({start, firstStep, goal});
    return 0;
  }
  MhwPolyline walked({start, firstStep});
  const auto [ending, stepCode] = st_WalkTo(section, start, goal, walked);
  switch (ending) {
    case Ending::Reached: path.Swap(walked); break;
    case Ending::AtBoundary: break;
    case Ending::NoCandidate: kLog.Warning(kNoCandidate); break;
    case Ending::TooManySteps: kLog.Warning(kTooManySteps); break;
    case Ending::StepFailed:
      kLog.Push("st_ConnectTwoPointsOnPolygonByPlannerPath", stepCode, "g_GetNextPolygonPoint");
      return 1;
  }
  return 0;
}

/// Walks from the first end whose first step is beyond doubt, or else from one after the other.
long st_ConnectFromEitherEnd(const Section& section, const MhwPolygonPoint* ends, MhwPolyline& path) {
  std::vector<std::pair<int, Step>> starts;
  for (const int end : {0, 1}) {
    const Step step = st_GetNextPolygonPoint(section, ends[end], ends[end], ends[1 - end].point());
    if (step.code != 0) {
      kLog.Push(kWithRecovery, step.code, "st_GetNextPolygonPoint");
      return 10;
    }
    if (!step.hadNearCandidate) starts.clear();
    starts.emplace_back(end, step);
    if (!step.hadNearCandidate) break;
  }

  for (const auto& [end, step] : starts) {
    if (!step.next) {
      if (!step.isOnBoundary) kLog.Warning(kNoCandidate);
      break;
    }
    if (const long code =
            st_ConnectTwoPointsOnPolygonByPlannerPath(section, ends[end], *step.next, ends[1 - end], path)) {
      kLog.Push(kWithRecovery, code, "st_ConnectTwoPointsOnPolygonByPlannerPath");
      return 20;
    }
    if (end == 1) path.Reverse();
    if (!path.empty()) break;
  }
  return 0;
}

/// The point part of the way along a step, in the lowest triangle that holds the step.
MhwPolygonPoint st_PartOfStep(const Section& section, const MhwPolygonPoint& from, const MhwPolygonPoint& to,
                              double ratio) {
  const std::vector<int> triangles = CommonTriangles(from, to);
  if (triangles.empty()) return to;
  const MhwTriangleP triangle(section.mesh, triangles.front());
  const Vec3 point = (1.0 - ratio) * from.point() + ratio * to.point();
  double s = 0.0;
  double t = 0.0;
  triangle.CalcParam(section.tolerances[0], point.data(), s, t);
  return {triangle, s, t, point};
}

}  // namespace

long g_GetNextPolygonPoint(const double* tolerances, tbx::TbmTriangleSet* mesh, MhwPolygonPoint current,
                           MhwPolygonPoint previous, const double* reference, const double* planeOrigin,
                           const double* planeNormal, MhwPolygonPoint& next, bool& found, bool& onBoundary) {
  onBoundary = false;
  if (!kLog.Assert(tolerances && reference && planeOrigin && planeNormal)) return 1;
  const Section section{tolerances, mesh, Vec3::From(planeOrigin), Vec3::From(planeNormal)};
  const Step step = st_GetNextPolygonPoint(section, current, previous, Vec3::From(reference));
  onBoundary = step.isOnBoundary;
  if (step.code == 0 && !onBoundary) found = step.next.has_value();
  if (step.next) next = *step.next;
  return step.code;
}

long g_TracePoygonOnSectionPlane(const double* tolerances, tbx::TbmTriangleSet* mesh, MhwPolygonPoint start,
                                 const double* planeNormal, const double* direction, double length, MhwPolyline& path,
                                 bool& onBoundary) {
  onBoundary = false;
  if (!kLog.Assert(tolerances && planeNormal && direction)) return 1;
  const Section section{tolerances, mesh, start.point(), Vec3::From(planeNormal)};
  const Vec3 reference = start.point() + 2.0 * length * Normalized(Vec3::From(direction), tolerances[1]);

  path.PushBack(start);
  MhwPolygonPoint previous = start;
  double covered = 0.0;
  for (int steps = 0;; ++steps) {
    const MhwPolygonPoint current = path.back();
    const Step step = st_GetNextPolygonPoint(section, current, previous, reference);
    onBoundary = step.isOnBoundary;
    if (!step.next) return kLog.Error("g_GetNextPolygonPoint");

    const double stride = g_CalcDistanceBetweenPolygonPoints(current, *step.next);
    if (covered + stride > length) {
      path.PushBack(st_PartOfStep(section, current, *step.next, (length - covered) / stride));
      return 0;
    }
    path.PushBack(*step.next);
    if (steps > kMaxTraceSteps) return 1;
    previous = current;
    covered += stride;
  }
}

long g_ConnectTwoPointsOnPolygonByPlannerPath(const double* tolerances, tbx::TbmTriangleSet* mesh,
                                              const MhwPolygonPoint* ends, const double* planeOrigin,
                                              const double* planeNormal, bool& reached, MhwPolyline& path) {
  reached = false;
  if (!kLog.Assert(tolerances && ends && planeOrigin && planeNormal)) return 1;
  // Copied, since the ends may be points of the path.
  const MhwPolygonPoint start = ends[0];
  const MhwPolygonPoint goal = ends[1];
  path.PushBack(start);
  if (start.OnSameTriangle(goal)) {
    path.PushBack(goal);
    reached = true;
    return 0;
  }

  const Section section{tolerances, mesh, Vec3::From(planeOrigin), Vec3::From(planeNormal)};
  switch (st_WalkTo(section, start, goal, path).ending) {
    case Ending::Reached: reached = true; break;
    case Ending::AtBoundary: path.Clear(); break;
    case Ending::NoCandidate: kLog.Failed(kNoCandidate); break;
    case Ending::TooManySteps: kLog.Failed(kTooManySteps); break;
    case Ending::StepFailed: return kLog.Error("g_GetNextPolygonPoint");
  }
  return 0;
}

long g_ConnectTwoPointsOnPolygonByPlannerPath2(const double* tolerances, tbx::TbmTriangleSet* mesh,
                                               const MhwPolygonPoint* ends, bool& reached, MhwPolyline& path) {
  reached = false;
  if (!kLog.Assert(ends)) return 1;
  const std::optional<Section> section = st_MakeIntPlaneFrom2PolyPoint(tolerances, mesh, ends);
  if (!section) return kLog.FailedWith(1, "st_MakeIntPlaneFrom2PolyPoint");
  if (const long code = g_ConnectTwoPointsOnPolygonByPlannerPath(tolerances, mesh, ends, section->origin.data(),
                                                                 section->normal.data(), reached, path)) {
    kLog.FailedWith(code, "g_ConnectTwoPointsOnPolygonByPlannerPath");
    return 2;
  }
  return 0;
}

long g_ConnectTwoPointsOnPolygonByPlannerPathWithRecovery(const double* tolerances, tbx::TbmTriangleSet* mesh,
                                                          const MhwPolygonPoint* ends, bool* reached,
                                                          MhwPolyline* path) {
  return kLog.Guarded(kWithRecovery, kUnexpectedException, [&] {
    if (!reached) kLog.Throw(MhException::MH_VERIFICATION_FAILED, "Verification failed: !pbReached != NULL");
    *reached = false;
    MH_VERIFY(tolerances && ends);

    MhwPolyline found;
    long code = 0;
    if (ends[0].OnSameTriangle(ends[1])) {
      found = MhwPolyline({ends[0], ends[1]});
    } else if (const std::optional<Section> section = st_MakeIntPlaneFrom2PolyPoint(tolerances, mesh, ends)) {
      code = st_ConnectFromEitherEnd(*section, ends, found);
    } else {
      code = kLog.Push(kWithRecovery, 1, "st_MakeIntPlaneFrom2PolyPoint");
    }
    *reached = !found.empty();
    if (path) path->Swap(found);
    return code;
  });
}

}  // namespace mhns
