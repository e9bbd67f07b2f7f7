#include "reverse/quad_layout/Tracing.h"

#include <cmath>
#include <limits>
#include <numbers>

#include "foundation/TbmTriangleSet.h"
#include "foundation/TbuException.h"
#include "mh_polygon/MhSurfaceWalk.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/MhReport.h"
#include "vector/Angle.h"
#include "vector/hx.h"

namespace mhns::quadlayout {
namespace {

constexpr LogSource kLog("reverse/MhQuadFaceGenerator");

/// A step that turns back by more than this ends the line; only steps longer than the share of the step length count.
constexpr double kTurnBackDegrees = 150.0;
constexpr double kTurnBackStepShare = 0.1;
/// Every so many steps the line is checked for winding round: longer than this many box diagonals.
constexpr long kWindingCheckSteps = 300;
constexpr double kWindingLength = 5.0;
constexpr long kMaxSteps = 10000;
constexpr double kSelectionTolerance = 1e-12;
constexpr int kMaxClusterPasses = 1000;

/// The unit vector and the former length, as the vector library gives them.
double st_Normalise(double tolerance, Vec3& vector) { return hxVecNrm(tolerance, vector, vector); }

}  // namespace

double st_SignedDistanceToPlane(const Vec3& a, const Vec3& b, const Vec3& n) { return Dot(a - b, n); }

bool st_IsPolylineWinding(const MhwPolyline& polyline) {
  if (polyline.empty()) return false;
  Vec3 low = polyline.front().point(), high = low;
  for (const MhwPolygonPoint& point : polyline) {
    const Vec3 p = point.point();
    low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
    high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
  }
  double length = 0;
  polyline.CalcLength(length);
  return length > kWindingLength * Distance(low, high);
}

int st_Select1DirectionAtDV(double tol, const double* dir, const MhDirectedVertex& dv) {
  Vec3 normal = dv.m_normal;
  Vec3 direction = Vec3::From(dir);
  if (st_Normalise(tol, normal) >= tol) {
    Vec3 projected{};
    g_ProjectVectorOnPlaneWithoutError(direction.data(), normal.data(), projected.data());
    direction = projected;
  }
  if (st_Normalise(tol, direction) < tol) kLog.Clear(MH_LOG_WARNING, "st_Select1DirectionAtDV", 0, "hxVecNrm");
  double best = -1.0;
  int chosen = -1;
  for (int k = 0; k < 4; ++k) {
    const double agreement = Dot(direction, dv.m_directions[k]);
    if (agreement > best) {
      best = agreement;
      chosen = k;
    }
  }
  return chosen;
}

long st_GetDirectionAtPoint(const MhwPolygonPoint& point, const double* curDir, const std::map<int, long>& mapVtx2DV,
                            const std::vector<MhDirectedVertex>& vDV, double* outDir) {
  return kLog.Guarded("st_GetDirectionAtPoint", 99L, [&]() -> long {
    const MhSimplex& simplex = point.simplex();
    const auto [s, t] = point.parameters();
    std::vector<std::pair<MhwVertexP, double>> weighted;
    if (simplex.IsVertex()) {
      weighted = {{simplex.GetVertex(), 1.0}};
    } else if (simplex.IsEdge()) {
      const auto [first, second] = simplex.GetEdge().vertices();
      weighted = {{first, 1 - s}, {second, s}};
    } else if (simplex.IsTriangle()) {
      // The weights of a point at first + s (second - first) + t (third - first).
      const auto [first, second, third] = simplex.GetTriangle().vertices();
      weighted = {{first, 1 - s - t}, {second, s}, {third, t}};
    }
    Vec3 sum{};
    for (const auto& [vertex, weight] : weighted) {
      const auto found = mapVtx2DV.find(vertex.index());
      if (found == mapVtx2DV.end() || found->second < 0 || static_cast<std::size_t>(found->second) >= vDV.size()) {
        kLog.Failed("mapVtx2DV.find");
        return 1L;
      }
      const MhDirectedVertex& dv = vDV[found->second];
      const int chosen = st_Select1DirectionAtDV(kSelectionTolerance, curDir, dv);
      if (chosen < 0) throw tbx::TbuRuntimeError("iDir >= 0");
      sum += weight * dv.m_directions[chosen];
    }
    sum.CopyTo(outDir);
    return 0L;
  });
}

long st_GetDirectionOnPlane(const double* adTole, const MhwPolygonPoint& point, const double* curDir,
                            const double* planeNormal, double* outDir) {
  return kLog.Guarded("st_GetDirectionOnPlane", 99L, [&]() -> long {
    const MhSimplex& simplex = point.simplex();
    std::vector<MhwEdgeP> ring;
    if (simplex.IsVertex()) {
      std::vector<MhwTriangleP> fan;
      simplex.GetVertex().GetAllTriangle(fan);
      for (const MhwTriangleP& triangle : fan) ring.push_back(triangle.GetOppositeEdge(simplex.GetVertex()));
    } else if (simplex.IsEdge()) {
      std::vector<MhwTriangleP> sides;
      simplex.GetEdge().GetAllTriangle(sides);
      for (const MhwTriangleP& triangle : sides) {
        for (int side = 0; side < 3; ++side) {
          if (triangle.GetEdgeP(side) != simplex.GetEdge()) ring.push_back(triangle.GetEdgeP(side));
        }
      }
    } else if (simplex.IsTriangle()) {
      for (int side = 0; side < 3; ++side) ring.push_back(simplex.GetTriangle().GetEdgeP(side));
    }
    const Vec3 p = point.point(), n = Vec3::From(planeNormal), ahead = Vec3::From(curDir);
    for (const MhwEdgeP& edge : ring) {
      if (!edge.IsValid()) continue;
      const auto [a, b] = edge.points();
      const double da = st_SignedDistanceToPlane(a, p, n), db = st_SignedDistanceToPlane(b, p, n);
      Vec3 crossing{};
      if (std::abs(da) < adTole[0]) {
        crossing = a;
      } else if (std::abs(db) < adTole[0]) {
        crossing = b;
      } else if (da * db < 0) {
        crossing = edge.PointAt(std::abs(da) / (std::abs(da) + std::abs(db)));
      } else {
        continue;
      }
      if (Distance(crossing, p) < adTole[0]) continue;
      Vec3 unit = crossing - p;
      st_Normalise(adTole[1], unit);
      if (Dot(unit, ahead) > 0) {
        unit.CopyTo(outDir);
        return 0L;
      }
    }
    ahead.CopyTo(outDir);
    return 0L;
  });
}

long st_PropagatePolyline(const double* adTole, tbx::TbmTriangleSet* pTriSet, const std::vector<MhDirectedVertex>& vDV,
                          const std::map<int, long>& mapVtx2DV, const MhwPolygonPoint& start, const double* startDir,
                          double dStep, double dStraightLength, MhwPolyline& trace) {
  return kLog.Guarded("st_PropagatePolyline", 99L, [&] {
    Vec3 startNormal{};
    start.simplex().GetNormal(startNormal.data());
    const Vec3 planeNormal = Cross(Vec3::From(startDir), startNormal);

    trace.PushBack(start);
    MhwPolygonPoint current = start;
    Vec3 direction = Vec3::From(startDir);
    double traced = 0;
    long steps = 0;
    while (true) {
      Vec3 stepDirection{};
      if (traced < dStraightLength) {
        if (const long code =
                st_GetDirectionOnPlane(adTole, current, direction.data(), planeNormal.data(), stepDirection.data())) {
          kLog.FailedWith(code, "st_GetDirectionOnPlane");
          break;
        }
      } else if (const long code =
                     st_GetDirectionAtPoint(current, direction.data(), mapVtx2DV, vDV, stepDirection.data())) {
        kLog.FailedWith(code, "st_GetDirectionAtPoint");
        break;
      }

      MhwPolygonPoint next;
      bool stuck = false;
      if (const long code =
              g_PropagateLineOnPolygon(adTole[0], adTole[1], pTriSet, current, stepDirection, dStep, &next, &stuck)) {
        kLog.FailedWith(code, "g_PropagateLineOnPolygon");
        break;
      }
      ++steps;
      if (stuck) break;
      trace.PushBack(next);

      const MhSimplex& reached = next.simplex();
      if (reached.IsEdge() && pTriSet->IsValidEdge(reached.index()) && pTriSet->IsEdgeFree(reached.index())) break;

      const Vec3 step = next.point() - current.point();
      const double stepLength = Length(step);
      if (stepLength > kTurnBackStepShare * dStep && Length(direction) > adTole[0] &&
          hxVecAng(adTole[1], step, direction) * kDegreesPerRadian > kTurnBackDegrees) {
        break;
      }
      if (stepLength > adTole[0]) direction = step;
      traced += stepLength;
      if (steps % kWindingCheckSteps == 0 && st_IsPolylineWinding(trace)) break;
      if (steps > kMaxSteps) break;
      current = next;
    }
    std::map<std::size_t, std::size_t> kept;
    trace.RemovePolyPntOnTriangle(kept, true);
    return 0L;
  });
}

double st_CalcAngleDifference(double a, double b) {
  const double difference = std::abs(a - b);
  return difference <= std::numbers::pi ? difference : 2 * std::numbers::pi - difference;
}

double st_CalcMeanAngle(const std::vector<double>& angles) {
  if (angles.empty()) return 0;
  if (angles.size() == 1) return angles.front();
  double sines = 0, cosines = 0;
  for (const double angle : angles) {
    sines += std::sin(angle);
    cosines += std::cos(angle);
  }
  const auto count = static_cast<double>(angles.size());
  const double mean = std::atan2(sines / count, cosines / count);
  return mean < 0 ? mean + 2 * std::numbers::pi : mean;
}

double st_CalcMinAngleDifference(const std::vector<double>& angles) {
  double smallest = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < angles.size(); ++i) {
    for (std::size_t j = i + 1; j < angles.size(); ++j) {
      smallest = std::min(smallest, st_CalcAngleDifference(angles[i], angles[j]));
    }
  }
  return smallest;
}

void st_SelectOutgoingDirectionAtDV(double tol, const double* c, const double* e, const MhDirectedVertex& dv,
                                    std::vector<double>& angles) {
  Vec3 normal = dv.m_normal;
  const bool project = st_Normalise(tol, normal) >= tol;
  const Vec3 reference = Vec3::From(e);
  const Vec3 second = Cross(normal, reference);
  const auto inPlane = [&](const Vec3& vector) {
    if (!project) return vector;
    Vec3 projected{};
    g_ProjectVectorOnPlaneWithoutError(vector.data(), normal.data(), projected.data());
    return projected;
  };
  Vec3 away = inPlane(dv.m_point - Vec3::From(c));
  if (st_Normalise(tol, away) < tol) kLog.Clear(MH_LOG_WARNING, "st_SelectOutgoingDirectionAtDV", 0, "hxVecNrm");
  for (const Vec3& member : dv.m_directions) {
    Vec3 direction = inPlane(member);
    if (st_Normalise(tol, direction) < tol) kLog.Clear(MH_LOG_WARNING, "st_SelectOutgoingDirectionAtDV", 0, "hxVecNrm");
    if (!(Dot(direction, away) > 0)) continue;
    double angle = 0;
    hxVecRad2(tol, direction, reference, second, &angle);
    angles.push_back(angle);
  }
}

void st_ClusterAngles(std::uint64_t clusters, const std::vector<double>& angles, std::vector<int>& labels,
                      std::vector<double>& clusterAngles) {
  clusterAngles.assign(clusters, 0.0);
  labels.assign(angles.size(), -1);
  if (angles.empty() || clusters == 0) return;

  // Seeds furthest from those chosen before; the lowest index wins a tie, and equal angles never seed twice.
  std::vector<bool> seed(angles.size(), false);
  seed[0] = true;
  for (std::uint64_t round = 1; round < clusters; ++round) {
    double furthest = 0;
    std::size_t chosen = 0;
    for (std::size_t i = 0; i < angles.size(); ++i) {
      if (seed[i]) continue;
      double nearest = std::numeric_limits<double>::infinity();
      for (std::size_t j = 0; j < angles.size(); ++j) {
        if (seed[j]) nearest = std::min(nearest, st_CalcAngleDifference(angles[i], angles[j]));
      }
      if (nearest > furthest) {
        furthest = nearest;
        chosen = i;
      }
    }
    seed[chosen] = true;
  }
  std::size_t next = 0;
  for (std::size_t i = 0; i < angles.size() && next < clusters; ++i) {
    if (seed[i]) clusterAngles[next++] = angles[i];
  }

  // The passes end when no label changes; the bound only guards against labels that would swap for ever.
  std::vector<int> previous(angles.size(), -1);
  for (int pass = 0; pass < kMaxClusterPasses; ++pass) {
    bool changed = false;
    for (std::size_t i = 0; i < angles.size(); ++i) {
      int label = 0;
      for (std::uint64_t j = 1; j < clusters; ++j) {
        if (st_CalcAngleDifference(angles[i], clusterAngles[j]) <
            st_CalcAngleDifference(angles[i], clusterAngles[label])) {
          label = static_cast<int>(j);
        }
      }
      labels[i] = label;
      changed = changed || label != previous[i];
    }
    if (!changed) break;
    for (std::uint64_t j = 0; j < clusters; ++j) {
      std::vector<double> members;
      for (std::size_t i = 0; i < angles.size(); ++i) {
        if (labels[i] == static_cast<int>(j)) members.push_back(angles[i]);
      }
      clusterAngles[j] = st_CalcMeanAngle(members);
    }
    previous = labels;
  }
}

}  // namespace mhns::quadlayout
