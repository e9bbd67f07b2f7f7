// The sector of a cylinder, cone or sphere that a region covers, found by walking the region outward from one vertex,
// edge by edge, and widening an interval of angles with each edge. Walking keeps the interval in one piece, so a region
// that wraps more than half way round the axis, or across the angle where the frame starts again, is measured whole.

#include <algorithm>
#include <numbers>
#include <vector>

#include "foundation/TbmTriangleSet.h"
#include "kernel/PlainGeometry.h"
#include "mh_polygon/MhElementSets.h"
#include "mh_util/MhReport.h"
#include "nurbs/Holders.h"
#include "nurbs/SurfaceCalls.h"
#include "reverse/analytic/AnalyticPatch.h"

namespace mhns::analytic_patch {
namespace {

constexpr LogSource kLog("reverse/RvCreateAnalyticSurface");

constexpr double kTwoPi = 2.0 * std::numbers::pi;
/// Zero of the cylindrical coordinates of an edge's ends.
constexpr double kAngleZero = 1e-12;
/// Beyond this the region goes all the way round.
constexpr double kFullTurn = 6.19591884457987;  // 355 degrees
/// Up to this the margin is five degrees a side; beyond it the margin closes the turn.
constexpr double kWidestWithFullMargin = 6.021385919380437;  // 345 degrees
constexpr double kMargin = 0.08726646259971647;              // 5 degrees

/// A frame turned about the axis.
struct st_Frame {
  Vec3 origin, x, y, axis;
};

bool st_PointOf(const tbx::TbmTriangleSet& mesh, long vertex, Vec3& point) {
  float coordinates[3] = {};
  if (!mesh.GetVertexPoint(static_cast<tbx::TbmIndex>(vertex), coordinates)) return false;
  point = Vec3::From(coordinates);
  return true;
}

}  // namespace

/// One step of the walk: the allowed neighbours of the ring not yet visited, and the edges to them not yet used.
bool st_GetNeighborVtx(tbx::TbmTriangleSet* mesh, const std::set<long>& ring, const std::set<long>& visited,
                       const std::set<long>& usedEdges, const std::set<long>& allowed, std::set<long>& nextRing,
                       std::set<long>& newEdges) {
  std::vector<tbx::TbmIndex> edges;
  for (const long vertex : ring) {
    edges.clear();
    if (!mesh->GetAllEdgeAndTriangleFromVertex(static_cast<tbx::TbmIndex>(vertex), edges, nullptr)) {
      kLog.Push("st_GetNeighborVtx", 0, "GetAllEdgeFromVertex");
      return false;
    }
    for (const tbx::TbmIndex edge : edges) {
      tbx::TbmIndex ends[2] = {};
      if (!mesh->GetVertexFromEdge(edge, ends, true)) {
        kLog.Push("st_GetNeighborVtx", 0, "GetVertexFromEdge");
        return false;
      }
      const long other = ends[0] == vertex ? ends[1] : ends[0];
      if (!allowed.contains(other)) continue;
      if (!visited.contains(other)) nextRing.insert(other);
      if (!usedEdges.contains(edge)) newEdges.insert(edge);
    }
  }
  return true;
}

/// Widens the interval [lo, hi] of angles, lo <= 0 <= hi, by the angles of one edge's ends, the shorter way round.
bool st_UpdateAngleRange(double axisTolerance, const double points[2][3], const Vec3& origin, const Vec3& x,
                         const Vec3& y, const Vec3& axis, double range[2]) {
  double distance[2] = {}, angle[2] = {};
  for (int end = 0; end < 2; ++end) {
    if (const long code =
            gm_GetCylindricalCod(kAngleZero, origin, x, y, axis, points[end], nullptr, &distance[end], &angle[end])) {
      kLog.Push("st_UpdateAngleRange", code, "gm_GetCylindricalCod");
      return false;
    }
  }
  // An end on the axis takes the angle of the other.
  const bool onAxis[2] = {distance[0] < axisTolerance, distance[1] < axisTolerance};
  if (onAxis[0] && onAxis[1]) return true;
  if (onAxis[0]) angle[0] = angle[1];
  if (onAxis[1]) angle[1] = angle[0];

  double a0 = std::min(angle[0], angle[1]), a1 = std::max(angle[0], angle[1]);
  constexpr double kHalfTurnAbove = 3.141592653590793, kHalfTurnBelow = 3.141592653588793;
  if (a1 - a0 > kHalfTurnAbove) {
    // The edge crosses the angle where the frame starts again.
    const double start = a1;
    a1 = a0 + kTwoPi;
    a0 = start;
  } else if (a1 - a0 > kHalfTurnBelow) {
    return true;  // half a turn wide: which way round it runs cannot be told
  }
  kLog.Assert(a1 + 1e-12 > a0);
  kLog.Assert(-1e-12 < a0 && a0 < kTwoPi + 1e-12);
  kLog.Assert(a1 - a0 < std::numbers::pi);

  double& lo = range[0];
  double& hi = range[1];
  if (hi > a1) return true;            // inside the interval
  if (a0 > lo + kTwoPi) return true;   // inside it, seen from below 0
  if ((lo + kTwoPi) - a1 > a0 - hi) {  // grow whichever way leaves the larger gap
    hi = a1;
  } else {
    lo = a0 - kTwoPi;
  }
  return true;
}

long st_TrimConicSurface(double axisTolerance, double zeroTolerance, tbx::TbmTriangleSet* mesh,
                         const std::set<int>& vertices, const _nf_surf* surface, _nf_surf** result) {
  return kLog.Guarded("st_TrimConicSurface", kUnexpectedException, [&]() -> long {
    Record record;
    if (const long code = st_ReadRecord(surface, {nurbs::kCylinder, nurbs::kCone, nurbs::kSphere}, record)) {
      return code;
    }

    // The walk keeps to the largest connected group of the vertices; of equal ones, the first.
    std::vector<std::vector<int>> groups;
    g_GroupingVertices(mesh, std::vector<int>(vertices.begin(), vertices.end()), groups);
    const auto largest =
        std::ranges::max_element(groups, [](const auto& a, const auto& b) { return a.size() < b.size(); });
    if (largest == groups.end()) return kLog.Error("@all points are on axis.", 15);
    const std::set<long> allowed(largest->begin(), largest->end());

    // The seed is the first vertex off the axis; the vertices before it, on the axis, start the ring with it.
    std::set<long> ring;
    double seedAngle = 0.0;
    bool seeded = false;
    for (const long vertex : allowed) {
      ring.insert(vertex);
      Vec3 point{};
      if (!st_PointOf(*mesh, vertex, point)) return 10L;
      double distance = 0.0, angle = 0.0;
      if (gm_GetCylindricalCod(zeroTolerance, record.origin, record.x, record.y, record.axis, point, nullptr, &distance,
                               &angle) != 0) {
        return 5L;
      }
      if (distance > axisTolerance) {
        seedAngle = angle;
        seeded = true;
        break;
      }
    }
    if (!seeded) return kLog.Error("@all points are on axis.", 15);

    st_Frame frame{record.origin, {}, {}, record.axis};
    if (gm_RotateLocalAxis(seedAngle, record.x, record.y, record.axis, frame.x, frame.y) != 0) return 20L;
    double range[2] = {0.0, 0.0};
    std::set<long> visited = ring, usedEdges;
    for (;;) {
      std::set<long> nextRing, newEdges;
      if (!st_GetNeighborVtx(mesh, ring, visited, usedEdges, allowed, nextRing, newEdges)) {
        return kLog.Push("st_TrimConicSurface", 21, "st_GetNeighborVtx");
      }
      for (const long edge : newEdges) {
        tbx::TbmIndex ends[2] = {};
        if (!mesh->GetVertexFromEdge(static_cast<tbx::TbmIndex>(edge), ends, true)) {
          return kLog.Push("st_TrimConicSurface", 22, "GetVertexFromEdge");
        }
        double points[2][3] = {};
        for (int end = 0; end < 2; ++end) {
          Vec3 point{};
          if (!st_PointOf(*mesh, ends[end], point)) return kLog.Push("st_TrimConicSurface", 23, "GetVertexPoint");
          point.CopyTo(points[end]);
        }
        if (!st_UpdateAngleRange(axisTolerance, points, frame.origin, frame.x, frame.y, frame.axis, range)) {
          return kLog.Push("st_TrimConicSurface", 24, "st_UpdateAngleRange");
        }
      }
      if (nextRing.empty()) break;
      usedEdges.insert(newEdges.begin(), newEdges.end());
      visited.insert(nextRing.begin(), nextRing.end());
      ring = std::move(nextRing);
    }

    const double span = range[1] - range[0];
    if (span > kFullTurn) return nfCpyNbf(surface, result) == 0 ? 0L : 11L;
    const double margin = span < kWidestWithFullMargin ? kMargin : (kTwoPi - span) / 2.0;
    Vec3 x{}, y{};
    if (gm_RotateLocalAxis(range[0] - margin, frame.x, frame.y, frame.axis, x, y) != 0) return 20L;

    tbx::TbmAutoNfGeomPtr trimmed;
    const double sector = span + 2.0 * margin;
    struct st_Kind {
      decltype(&nfSetCyl) make;
      decltype(&gm_CnvCylinderToNURB) convert;
      long makeCode, convertCode;
    };
    const st_Kind kind = record.type == nurbs::kCylinder ? st_Kind{nfSetCyl, gm_CnvCylinderToNURB, 21, 22}
                         : record.type == nurbs::kCone   ? st_Kind{nfSetCon, gm_CnvConeToNURB, 23, 24}
                                                         : st_Kind{nfSetSph, gm_CnvSphereToNURB, 25, 26};
    if (kind.make(record.origin, x, y, record.axis, record.size, 0.0, sector, record.along[0], record.along[1],
                  trimmed.Out()) != 0) {
      return kind.makeCode;
    }
    if (kind.convert(record.rotationParameter, record.outward, trimmed.Get(), result) != 0) return kind.convertCode;
    return 0L;
  });
}

}  // namespace mhns::analytic_patch
