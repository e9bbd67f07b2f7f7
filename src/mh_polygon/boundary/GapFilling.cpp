// Filling the notches that stay between a straightened border and its chord, and fitting the new vertices to the
// surface round them.
#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "foundation/TbzMemory.h"
#include "kernel/OvTriangulate.h"
#include "mh_polygon/MhFreeEdges.h"
#include "mh_polygon/MhPointQueries.h"
#include "mh_polygon/boundary/Stages.h"
#include "mh_util/MhScopeExit.h"
#include "vector/Angle.h"
#include "vector/hx.h"

namespace mhns::boundary {
namespace {

constexpr const char* kFillGapSegments = "st_FillGapSegments";
constexpr const char* kFillOneGap = "st_FillOneGap";
constexpr const char* kRefine = "st_RefineNewVertexPosition";

/// A border edge lies in the cutting plane when both ends are this many mean edge lengths from it, at most, ...
constexpr double kOnPlaneDistance = 0.1;
/// ... and it is steeper than this, in degrees, to the plane's normal.
constexpr double kOnPlaneDegrees = 30.0;
/// The old vertices that a quadric fit needs round a new one, and how often the search for them may widen.
constexpr std::size_t kFitVertices = 13;
constexpr int kMaxWidenings = 100;
constexpr double kWidening = 1.5;

/// A frame in the plane of the piece: x along its chord, y across it, in the surface.
struct ChordFrame {
  Vec3 origin, xAxis, yAxis;

  Vec2 Local(const Vec3& point) const { return {Dot(point - origin, xAxis), Dot(point - origin, yAxis)}; }
};

ChordFrame st_FrameOn(const double* tolerances, const Vec3& from, const Vec3& to, const Segment& segment) {
  ChordFrame frame{0.5 * (from + to), {}, {}};
  hxVecNrm(tolerances[1], to - from, frame.xAxis);
  frame.yAxis = Cross(Vec3::From(segment.adNormal), frame.xAxis);
  return frame;
}

bool st_IsEdgeOnCutPlane(const double* tolerances, const Vec3& p, const Vec3& q, const Vec3& planePoint,
                         const Vec3& planeNormal, double distanceLimit, double degreesLimit) {
  if (std::abs(Dot(p - planePoint, planeNormal)) >= distanceLimit) return false;
  if (std::abs(Dot(q - planePoint, planeNormal)) >= distanceLimit) return false;
  return 90.0 - ToDegrees(hxVecAng(tolerances[1], q - p, planeNormal)) < degreesLimit;
}

std::optional<MhwVertexP> st_VertexAt(tbx::TbmTriangleSet* mesh, const MhwPolyline& polyline, int index) {
  const MhSimplex simplex = polyline[static_cast<std::size_t>(index)].GetSimplex();
  if (simplex.GetDimension() != 0) return std::nullopt;
  return MhwVertexP(mesh, simplex.index());
}

/// The edges of the cuts, each the first one that joins two neighbouring points.
std::set<int> st_CutEdges(const std::vector<MhwPolyline>& cuts) {
  std::set<int> edges;
  for (const MhwPolyline& cut : cuts) {
    for (std::size_t i = 0; i + 1 < cut.size(); ++i) {
      std::vector<int> common;
      g_CollectCommonEdge({cut[i], cut[i + 1]}, common);
      if (!common.empty()) edges.insert(common.front());
    }
  }
  return edges;
}

/// The runs of the walk whose edges are neither cut edges nor in the cutting plane.
std::vector<std::vector<int>> st_SplitIntoGaps(const double* tolerances, tbx::TbmTriangleSet* mesh,
                                               const std::vector<int>& walk, const std::set<int>& cutEdges,
                                               const ChordFrame& frame, double meanEdgeLength) {
  std::vector<std::vector<int>> gaps(1);
  for (std::size_t i = 0; i + 1 < walk.size(); ++i) {
    const MhwVertexP p(mesh, walk[i]), q(mesh, walk[i + 1]);
    std::vector<int> common;
    g_CollectCommonEdge({MhwPolygonPoint(p), MhwPolygonPoint(q)}, common);
    if (common.empty()) continue;
    if (cutEdges.contains(common.front()) ||
        st_IsEdgeOnCutPlane(tolerances, p.point(), q.point(), frame.origin, frame.yAxis,
                            kOnPlaneDistance * meanEdgeLength, kOnPlaneDegrees)) {
      if (!gaps.back().empty()) gaps.emplace_back();
      continue;
    }
    if (gaps.back().empty()) gaps.back().push_back(p.index());
    gaps.back().push_back(q.index());
  }
  if (gaps.back().empty()) gaps.pop_back();
  return gaps;
}

/// Closes a gap with the polygon between its border and the straight line between its ends, on which it adds
/// vertices about a mean edge length apart.
long st_FillOneGap(const double* tolerances, tbx::TbmTriangleSet* mesh, double meanEdgeLength, const Segment& segment,
                   const MhwPolyline& gap, std::vector<int>& newVertices, std::vector<NewTriangle>& triangles) {
  return kLog.Guarded(kFillOneGap, 99L, [&]() -> long {
    const Vec3 from = gap.front().point(), to = gap.back().point();
    const ChordFrame frame = st_FrameOn(tolerances, from, to, segment);
    const int steps = static_cast<int>(Distance(from, to) / meanEdgeLength + 0.5);

    std::vector<long long> corners;
    std::vector<double> plane;
    const auto append = [&](long long vertex, const Vec3& point) {
      corners.push_back(vertex);
      const Vec2 local = frame.Local(point);
      plane.insert(plane.end(), {local.x, local.y});
    };
    append(gap.front().GetSimplex().index(), from);
    for (int i = 1; i <= steps - 2; ++i) {
      const double along = static_cast<double>(i) / steps;
      const Vec3 point = (1 - along) * from + along * to;
      float single[3];
      point.CopyTo(single);
      mesh->InvalidateSequentialIndex();
      tbx::TbmIndex added = -1;
      MH_VERIFY(mesh->AddVertex(single, &added));
      newVertices.push_back(static_cast<int>(added));
      append(added, Vec3::From(single));
    }
    append(gap.back().GetSimplex().index(), to);
    for (std::size_t i = gap.size() - 2; i >= 1; --i) append(gap[i].GetSimplex().index(), gap[i].point());

    const int count = static_cast<int>(corners.size());
    std::vector<int> order(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) order[static_cast<std::size_t>(i)] = i;
    int triangleCount = 0;
    int* found = nullptr;
    const long code =
        yx_TriangulateOn2D2(tolerances, count, plane.data(), nullptr, 1, &count, order.data(), &triangleCount, &found);
    const ScopeExit release([&] { tbx::TbzFreeMemory(&found); });
    if (code != 0) {
      kLog.Push(kFillOneGap, code, "yx_TriangulateOn2D2");
      return 10L;
    }
    for (int t = 0; t < triangleCount; ++t) {
      triangles.push_back({corners[static_cast<std::size_t>(found[3 * t])],
                           corners[static_cast<std::size_t>(found[3 * t + 1])],
                           corners[static_cast<std::size_t>(found[3 * t + 2])]});
    }
    return 0L;
  });
}

}  // namespace

long RefineNewVertexPosition(tbx::TbmTriangleSet* mesh, double eps, const Segment& segment, const MhwPolyline& gap,
                             int vertex, const std::vector<int>& newVertices) {
  return kLog.Guarded(kRefine, 99L, [&]() -> long {
    MH_VERIFY(eps > 0);
    MH_VERIFY(
        std::ranges::any_of(gap, [](const MhwPolygonPoint& point) { return point.GetSimplex().GetDimension() == 0; }));
    const Vec3 position = MhwVertexP(mesh, vertex).point();
    const auto distanceTo = [&](const MhwVertexP& other) { return Distance(other.point(), position); };

    // The gap's vertices within reach, of which the nearest anchors the fitted surface.
    double radius = 2 * eps;
    std::set<MhwVertexP> near;
    MhwVertexP anchor;
    while (near.empty()) {
      double nearest = std::numeric_limits<double>::infinity();
      for (const MhwPolygonPoint& point : gap) {
        if (point.GetSimplex().GetDimension() != 0) continue;
        const MhwVertexP old(mesh, point.GetSimplex().index());
        const double distance = distanceTo(old);
        if (distance >= radius) continue;
        near.insert(old);
        if (distance < nearest) {
          nearest = distance;
          anchor = old;
        }
      }
      if (near.empty()) radius *= kWidening;
    }

    const auto fittingVertices = [&] {
      std::vector<MhwVertexP> fitting;
      for (const MhwVertexP& candidate : near) {
        if (!std::ranges::binary_search(newVertices, candidate.index())) fitting.push_back(candidate);
      }
      return fitting;
    };
    // Grown over the mesh within the radius, which widens until there are enough.
    std::vector<MhwVertexP> fitting;
    for (int widening = 0; widening < kMaxWidenings && fitting.size() < kFitVertices; ++widening) {
      for (bool grown = true; grown;) {
        grown = false;
        for (const MhwVertexP& member : std::vector<MhwVertexP>(near.begin(), near.end())) {
          for (const MhwVertexP adjacent : member.neighbours()) {
            if (distanceTo(adjacent) <= radius && near.insert(adjacent).second) grown = true;
          }
        }
      }
      fitting = fittingVertices();
      if (fitting.size() < kFitVertices) radius *= kWidening;
    }
    if (fitting.size() < kFitVertices) {
      kLog.Push(kRefine, static_cast<long>(fitting.size()), "viVertex.size() < nMin");
      return 10L;
    }

    // A height field z = c0 x^2 + c1 xy + c2 y^2 + c3 x + c4 y + c5 over the plane across the piece's normal.
    const Vec3 normal = Vec3::From(segment.adNormal);
    Vec3 xAxis, yAxis;
    hxCalcLocalAxisSystemFromNormalVector(1e-12, normal, xAxis, yAxis);
    const auto local = [&](const Vec3& point) {
      const Vec3 offset = point - position;
      return Vec3{Dot(offset, xAxis), Dot(offset, yAxis), Dot(offset, normal)};
    };
    const long rows = static_cast<long>(fitting.size());
    std::vector<double> a, b, transposed(6 * fitting.size()), normalMatrix(36), rightSide(6), c(6);
    for (const MhwVertexP& member : fitting) {
      const Vec3 q = local(member.point());
      a.insert(a.end(), {q.x * q.x, q.x * q.y, q.y * q.y, q.x, q.y, 1});
      b.push_back(q.z);
    }
    hxMtxTrn(rows, 6, a.data(), transposed.data());
    hxMtxPrd(6, rows, 6, transposed.data(), a.data(), normalMatrix.data());
    hxMtxPrd(6, rows, 1, transposed.data(), b.data(), rightSide.data());
    if (const long code = hxLEqGauss(6, 1, normalMatrix.data(), rightSide.data(), c.data())) {
      kLog.Push(kRefine, code, "hxLEqGauss");
      return 10L;
    }

    // The surface is shifted to pass through the anchor; its height at the vertex is the move.
    const Vec3 q = local(anchor.point());
    const double height = q.z - (c[0] * q.x * q.x + c[1] * q.x * q.y + c[2] * q.y * q.y + c[3] * q.x + c[4] * q.y);
    if (std::abs(height) > eps) {
      kLog.Clear(MH_LOG_WARNING, kRefine, 0, "too large movement");
      return -1L;
    }
    float moved[3];
    (position + height * normal).CopyTo(moved);
    MH_VERIFY(mesh->SetPoint(moved, vertex));
    return 0L;
  });
}

long FillGapSegments(const double* tolerances, tbx::TbmTriangleSet* mesh, const Loop& loop, double meanEdgeLength,
                     double eps, const Segment& segment, const std::vector<MhwPolyline>& cuts,
                     std::vector<NewTriangle>& triangles) {
  return kLog.Guarded(kFillGapSegments, 99L, [&]() -> long {
    const BulkEdit bulkEdit(*mesh);
    const std::optional<MhwVertexP> first = st_VertexAt(mesh, loop.zPolyline, segment.nStart);
    const std::optional<MhwVertexP> last = st_VertexAt(mesh, loop.zPolyline, segment.nEnd);
    if (!first || !last) {
      kLog.Push(kFillGapSegments, 0, "polyline point is not vertex");
      return first ? 2L : 1L;
    }
    // A piece without a mean normal has no plane in which to fill.
    if (Vec3::From(segment.adNormal) == Vec3{}) return 0L;
    const ChordFrame frame = st_FrameOn(tolerances, first->point(), last->point(), segment);

    std::vector<int> following;
    first->CollectBoundaryVtxOnlyPositive(following);
    if (following.empty()) {
      kLog.Push(kFillGapSegments, 0, "Error in CollectBoundaryVtxOnlyPositive()");
      return 3L;
    }
    std::vector<int> walk;
    if (const long code = g_TraceAlongFreeEdge(tolerances, mesh, *first, MhwVertexP(mesh, following.front()),
                                               {last->index()}, walk)) {
      kLog.Push(kFillGapSegments, code, "g_TraceAlongFreeEdge");
      return 10L;
    }

    const std::vector<std::vector<int>> gaps =
        st_SplitIntoGaps(tolerances, mesh, walk, st_CutEdges(cuts), frame, meanEdgeLength);
    std::vector<MhwPolyline> toFill;
    for (const std::vector<int>& gap : gaps) {
      if (gap.size() == 3) triangles.push_back({gap[2], gap[1], gap[0]});
      if (gap.size() < 4) continue;
      MhwPolyline& polyline = toFill.emplace_back();
      for (const int vertex : gap) polyline.PushBack(MhwVertexP(mesh, vertex));
    }
    for (const MhwPolyline& gap : toFill) {
      std::vector<int> newVertices;
      if (const long code = st_FillOneGap(tolerances, mesh, meanEdgeLength, segment, gap, newVertices, triangles)) {
        kLog.Clear(MH_LOG_WARNING, kFillGapSegments, code, kFillOneGap);
        continue;
      }
      std::ranges::sort(newVertices);
      for (const int vertex : newVertices) {
        const long code = RefineNewVertexPosition(mesh, eps, segment, gap, vertex, newVertices);
        if (code > 0) {
          kLog.Push(kFillGapSegments, code, kRefine);
          return 12L;
        }
      }
    }
    return 0L;
  });
}

}  // namespace mhns::boundary
