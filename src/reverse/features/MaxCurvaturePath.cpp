// One arm of a fillet section: the walk in the section plane from crossing to crossing until the fillet ends.

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <set>
#include <vector>

#include "mh_polygon/MhSections.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/MhwWorkData.h"
#include "mh_util/MhReport.h"
#include "reverse/RvMakeTrace.h"
#include "reverse/features/TraceSteps.h"
#include "reverse/model/WalkMesh.h"

namespace {

constexpr mhns::LogSource kLog("reverse/RvMakeTrace");

constexpr double kTiny = 1e-12;
/// Room reserved for the points of an arm.
constexpr long kReservedPoints = 10;
/// A crossing this near to the curvature at the section point counts towards the trace direction.
constexpr double kStrongShare = 0.99;

/// The normal curvature across the section plane at a vertex, and its minimum-curvature direction.
struct VertexBend {
  double curvature = 0.0;
  Vec3 minDirection;
};

/// What the walk reads at an end of the edge that it crosses: also |kmax| and the point, for the curvature at the
/// crossing that the search for the largest one along the arm takes.
struct EdgeEnd {
  VertexBend bend;
  bool onBorder = false;
  bool hasCurvature = false;
  double magnitude = 0.0;
  Vec3 point;
};

}  // namespace

bool RvMakeTrace::CalcOneMaxCurvaturePath(
    const mhns::WalkMesh& walkMesh, const MhwReverseData& data, const double* planeNormal, const double* sectionPoint,
    double curvatureValue, double maxCurvature, const double* minDirection, int sectionTriangle, int firstEdge,
    double firstParameter, const double* firstPoint, double threshold, double directionLimit, double* lengths,
    bool& touched, bool& touchedConvexity, PassedPoints& arm, mhns::DisplacedPoints& cache, const AreaIndex& areaIndex,
    const AreaTable& areaTable, double* traceDirection, double* armDirection, double& peakCurvature, bool midPointMode,
    bool fixedLength, double lengthLimit, bool givenPlane, bool recordTouches, bool& closedSection,
    double& closingDistance, PassedCurvatures& curvatures) {
  closingDistance = 0.0;
  const MhwMultiTriangle& mesh = walkMesh.mesh();
  if (!mesh.container()) return kLog.Failed(nullptr);
  const Vec3 normal = Vec3::From(planeNormal);
  const double zeroTolerance = data.GetZeroTol(), shift = data.GetShiftDist();
  const bool partial = data.IsPartialReverseMode();
  const double startCurvature = std::abs(curvatureValue);

  Vec3 trace = Vec3::From(traceDirection) + normal / 2;
  Vec3 along = Vec3::From(armDirection) + startCurvature * normal;
  peakCurvature = std::max(peakCurvature, startCurvature);
  const auto storeDirections = [&] {
    trace.CopyTo(traceDirection);
    along.CopyTo(armDirection);
  };

  // The walk state.
  const Vec3 start = sectionPoint ? Vec3::From(sectionPoint) : Vec3::From(firstPoint);
  Vec3 previous = start, current = Vec3::From(firstPoint);
  long long triangle = sectionTriangle;
  int edge = firstEdge;
  double parameter = firstParameter;
  Vec3 terminal = current;
  long long terminalTriangle = sectionTriangle;
  double previousCurvature = curvatureValue;
  Vec3 previousDirection = Vec3::From(minDirection);
  // The edges that the arm has crossed. The table stays with the thread from arm to arm, with the room that the
  // longest took, and the points of an arm take the room that the last one needed.
  thread_local mhns::trace::IndexSet visited;
  thread_local long lastPointCount = kReservedPoints;
  visited.clear();
  visited.insert(firstEdge);
  bool active = true, signChanged = false;
  double total = 0.0;
  arm.Clear();
  arm.Reserve(std::max(kReservedPoints, lastPointCount));
  curvatures.values.clear();
  curvatures.missing = -1;
  curvatures.weakEnd = false;
  curvatures.beyond = 0.0;
  curvatures.beyondDistance = 0.0;
  curvatures.reach = 0.0;
  bool reachRead = false;
  const double filletSign = curvatureValue < 0.0 ? -1.0 : 1.0;
  lengths[0] = 0.0;

  const auto bendAt = [&](const mhns::WalkMesh::Vertex& vertex, VertexBend& bend) {
    if (partial) {
      bend = {0.0, normal};
      return true;
    }
    if (!vertex.hasCurvature) return false;
    bend.minDirection = Vec3::From(vertex.minDirection.data());
    const double c = Dot(bend.minDirection, normal);
    bend.curvature =
        static_cast<double>(vertex.maxCurvature) * c * c + static_cast<double>(vertex.minCurvature) * (1.0 - c * c);
    return true;
  };
  // The crossed edge as seen from the triangle that the walk is in, and the values at its ends by their places.
  mhns::WalkMesh::Side side;
  if (!walkMesh.SideOf(triangle, edge, side)) return kLog.Failed(nullptr);
  mhns::trace::SharedEnds<EdgeEnd> shared;
  const auto readEnd = [&](int end, EdgeEnd& values) {
    const mhns::WalkMesh::Vertex* vertex = walkMesh.vertex(side.ends[end]);
    if (!vertex || !bendAt(*vertex, values.bend)) return false;
    values.onBorder = vertex->border;
    values.hasCurvature = vertex->hasCurvature;
    values.magnitude = std::abs(static_cast<double>(vertex->maxCurvature));
    values.point = Vec3::From(vertex->point.data());
    return true;
  };
  // The crossing's |kmax|, blended along the edge by the distances to its ends, or to the end off the border where
  // one end lies on it.
  const auto addPoint = [&](const std::array<EdgeEnd, 2>& ends) {
    arm.AddPoint(edge, current.data(), active);
    if (!ends[0].hasCurvature || !ends[1].hasCurvature) {
      if (curvatures.missing < 0) curvatures.missing = static_cast<long>(curvatures.values.size());
      curvatures.values.push_back(0.0);
      return;
    }
    const double d0 = Distance(current, ends[0].point), d1 = Distance(current, ends[1].point);
    double weight = d0 + d1 <= kTiny ? 0.5 : d0 / (d0 + d1);
    if (ends[0].onBorder != ends[1].onBorder) weight = ends[0].onBorder ? 1.0 : 0.0;
    curvatures.values.push_back((1.0 - weight) * ends[0].magnitude + weight * ends[1].magnitude);
  };
  // The triangles of the crossed edge, in the container's order.
  const auto addTriangles = [&](const mhns::WalkMesh::Triangle* beyond) {
    if (!side.plain) {
      for (const MhwTriangleP t : mesh.edge(edge).triangles()) arm.AddTriangle(t.index());
      return;
    }
    if (beyond && side.acrossFirst) arm.AddTriangle(beyond->index);
    arm.AddTriangle(triangle);
    if (beyond && !side.acrossFirst) arm.AddTriangle(beyond->index);
  };
  const auto lerp = [&](double u) { return previous + u * (current - previous); };
  // Ends the arm where a quantity crosses its limit between the previous crossing and this one.
  const auto endAt = [&](double before, double now, double limit, bool onBorder) {
    if (!active || fixedLength || onBorder) return;
    if ((before - limit) * (now - limit) >= -kTiny) {
      terminal = previous;
    } else {
      terminal = lerp((limit - before) / (now - before));
      lengths[0] += Distance(terminal, previous);
    }
    active = false;
    terminalTriangle = triangle;
  };

  while (true) {
    bool good = !signChanged;
    double weight = 1.0;
    if (side.ends[0] < 0) return kLog.Failed(nullptr);
    std::array<EdgeEnd, 2> ends;
    if (!shared.Take({side.ends[0], side.ends[1]}, ends, readEnd)) return kLog.Failed(nullptr);
    const VertexBend& bendFirst = ends[0].bend;
    const VertexBend& bendSecond = ends[1].bend;
    const bool firstOnBorder = ends[0].onBorder, secondOnBorder = ends[1].onBorder;
    const bool onBorder = firstOnBorder && secondOnBorder;
    const bool onBorderEdge = side.border;
    // The triangle beyond the edge: the last one of its list other than this; none at the mesh border.
    const mhns::WalkMesh::Triangle* entered = walkMesh.triangle(side.across);
    if (firstOnBorder == secondOnBorder) {
      weight = parameter;
    } else {
      weight = secondOnBorder ? 0.0 : 1.0;
    }
    const double crossingCurvature = (1.0 - weight) * bendFirst.curvature + weight * bendSecond.curvature;
    Vec3 secondDirection = bendSecond.minDirection;
    if (Dot(bendFirst.minDirection, secondDirection) < 0.0) secondDirection = -secondDirection;
    Vec3 direction = (1.0 - weight) * bendFirst.minDirection + weight * secondDirection;
    if (Length(direction) < zeroTolerance) {
      terminal = previous;
      terminalTriangle = triangle;
      break;
    }
    direction = Normalized(direction);

    const double segment = Distance(current, previous);
    bool touchedHere = false;
    double best = 1.0;

    // Sections of filed traces that this segment crosses. Every index of a triangle names a list of the table, so
    // while the table is empty, as before the first trace is filed, no triangle has one to look up.
    if (const auto index = areaTable.empty() ? std::nullopt : areaIndex.Find(triangle)) {
      if (*index < 0 || *index >= static_cast<long>(areaTable.size())) return kLog.Failed(nullptr);
      double corners[3][3];
      if (!mesh.triangle(triangle).IsValid()) return kLog.Failed(nullptr);
      if (!mesh.triangle(triangle).GetCoord(corners)) return kLog.Failed(nullptr);
      double from[2], to[2];
      if (mhns::trace::CalcTriangleParam(corners[0], corners[1], corners[2], previous.data(), from) &&
          mhns::trace::CalcTriangleParam(corners[0], corners[1], corners[2], current.data(), to)) {
        for (const MhwReverseData::TriangleAreaInfo& entry : areaTable[*index]) {
          double piece[4];
          bool inner = false;
          entry.GetAllData(piece, inner);
          const double den = (from[0] - to[0]) * (piece[1] - piece[3]) - (piece[0] - piece[2]) * (from[1] - to[1]);
          if (std::abs(den) < kTiny) continue;
          const double s =
              ((from[1] - piece[1]) * piece[2] + (piece[3] - from[1]) * piece[0] + from[0] * (piece[1] - piece[3])) /
              den;
          if (s < 0.0 || s > 1.0) continue;
          if (s < best) {
            best = s;
            // A cylinder's label names no trace: touching one leaves no touch to follow.
            if (recordTouches) {
              if (entry.IsCylinder()) {
                arm.ModifyTouchTraceSectionInfo().clear();
              } else {
                arm.ModifyTouchTraceSectionInfo() = {entry.GetTraceSectionInfo()};
              }
              arm.SetTouchParallelTrace(!entry.IsCylinder());
            }
          }
          touchedHere = true;
          if (!touched && active) {
            touched = true;
            lengths[2] += Distance(terminal, previous);
            if (!entry.IsCylinder()) {
              const long id = entry.GetTraceSectionInfo().GetTraceID();
              const auto& traces = data.GetTraceArray();
              if (id < 0 || id >= static_cast<long>(traces.size())) return kLog.Failed(nullptr);
              const bool convex = traces[id].IsConvex();
              if ((maxCurvature > 0.0 && convex) || (maxCurvature < 0.0 && !convex)) touchedConvexity = true;
            }
          }
        }
      }
    }

    // A touch ends the arm in the modes that stop at filed sections.
    if (((fixedLength && !givenPlane) || midPointMode) && touchedHere) {
      if (lengthLimit < lengths[0] + segment) {
        const double f = segment <= kTiny ? 0.5 : std::clamp((lengthLimit - lengths[0]) / segment, 0.0, 1.0);
        if (f < best) {
          best = f;
          if (recordTouches) {
            arm.ModifyTouchTraceSectionInfo().clear();
            arm.SetTouchParallelTrace(false);
          }
        }
      }
      terminal = lerp(best);
      terminalTriangle = triangle;
      break;
    }

    // The ends of the fillet: weak curvature, a change of sign, an axis turning away.
    const double magnitude = std::abs(crossingCurvature), previousMagnitude = std::abs(previousCurvature);
    if (magnitude < threshold) {
      good = false;
      const bool wasActive = active;
      endAt(previousMagnitude, magnitude, threshold, onBorder);
      if (wasActive && !active) curvatures.weakEnd = true;
    }
    if (crossingCurvature * previousCurvature < 0.0) {
      signChanged = true;
      good = false;
      if (active && !fixedLength && !onBorder) {
        if (std::abs(crossingCurvature - previousCurvature) <= kTiny) {
          terminal = previous;
        } else {
          terminal = lerp(-previousCurvature / (crossingCurvature - previousCurvature));
          lengths[0] += Distance(terminal, previous);
        }
        active = false;
        terminalTriangle = triangle;
      }
    }
    const double axisCos = std::abs(Dot(direction, normal)), previousAxisCos = std::abs(Dot(previousDirection, normal));
    const double axisLimit = std::abs(directionLimit);
    if (axisCos < axisLimit) {
      good = false;
      endAt(previousAxisCos, axisCos, axisLimit, onBorder);
    }
    if (!touchedHere && active && !onBorder && magnitude > peakCurvature) peakCurvature = magnitude;
    if (midPointMode && peakCurvature / 2 > threshold) threshold = peakCurvature / 2;

    if (active) {
      lengths[0] += segment;
      if (!touched) lengths[2] = lengths[0];
    }
    total += segment;
    if (good && total < lengthLimit) lengths[1] = total;
    if (!active) {
      curvatures.beyond = filletSign * crossingCurvature;
      curvatures.beyondDistance = total - lengths[0];
      if (!reachRead) {
        curvatures.reach = curvatures.beyond;
        reachRead = curvatures.beyondDistance >= data.GetRadiusToCalcCurvature();
      }
    }

    if (!fixedLength) {
      addPoint(ends);
      if (active && !onBorderEdge) addTriangles(entered);
    } else {
      if (lengthLimit < lengths[0]) {
        const double f = segment <= kTiny ? 0.5 : std::clamp(1.0 - (lengths[0] - lengthLimit) / segment, 0.0, 1.0);
        terminal = lerp(f);
        terminalTriangle = triangle;
        break;
      }
      addPoint(ends);
    }
    if (!active && 2 * lengths[0] < total && lengthLimit < total) break;

    if (Dot(direction, normal) < 0.0) direction = -direction;
    if (active && magnitude > kStrongShare * startCurvature) trace += direction;
    if (total < lengthLimit) along += magnitude * direction;

    // The next crossing.
    bool hasNext = false;
    long long nextTriangle = -1;
    const mhns::WalkMesh::Side* nextSide = nullptr;
    double nextParameter = 0.0;
    Vec3 nextPoint;
    if (onBorderEdge) {
      arm.SetOnSharpEdge(true);
      terminalTriangle = triangle;
    } else if (!entered) {
      arm.SetOnBoundary(true);
      terminalTriangle = triangle;
    } else {
      // The step after this one enters the triangle beyond one of the other two sides: both are asked for now, so
      // that they are on their way from memory while this step works out which.
      for (const mhns::WalkMesh::Side& other : entered->sides) {
        if (other.edge != edge) walkMesh.Prefetch(other.across);
      }
      nextTriangle = entered->index;
      for (const mhns::WalkMesh::Side& candidate : entered->sides) {
        if (candidate.edge == edge) continue;
        const mhns::WalkMesh::Vertex* first = walkMesh.vertex(candidate.ends[0]);
        const mhns::WalkMesh::Vertex* second = walkMesh.vertex(candidate.ends[1]);
        Vec3 a, b;
        if (!first || !second) return kLog.Failed(nullptr);
        if (!mhns::g_GetPointCodAtADistanceFromPlane(first->point.data(), first->index, cache, normal.data(),
                                                     current.data(), shift, a.data()) ||
            !mhns::g_GetPointCodAtADistanceFromPlane(second->point.data(), second->index, cache, normal.data(),
                                                     current.data(), shift, b.data())) {
          return kLog.Failed(nullptr);
        }
        const double d0 = Dot(a - current, normal), d1 = Dot(b - current, normal);
        if (d0 * d1 > 0.0) continue;
        if (std::abs(d0) < zeroTolerance || std::abs(d1) < zeroTolerance) return kLog.Failed(nullptr);
        nextSide = &candidate;
        nextParameter = std::abs(d0) / (std::abs(d1) + std::abs(d0));
        nextPoint = a + nextParameter * (b - a);
        hasNext = true;
        break;
      }
      if (!hasNext) return kLog.Failed(nullptr);
    }
    if (active) terminal = current;
    if (!hasNext) break;

    previousCurvature = crossingCurvature;
    previousDirection = direction;
    previous = current;
    if (!visited.insert(nextSide->edge)) {
      if (nextTriangle == sectionTriangle) {
        if (active) closedSection = true;
        if (sectionPoint) closingDistance = Distance(current, start);
      }
      terminalTriangle = triangle;
      break;
    }
    triangle = nextTriangle;
    edge = nextSide->edge;
    side = *nextSide;
    parameter = nextParameter;
    current = nextPoint;
  }
  lastPointCount = arm.GetPassedPointNum();
  storeDirections();
  arm.SetTerminalPoint(terminal.data());
  arm.SetTerminalTriangle(terminalTriangle);
  return true;
}
