// The mesh triangles covered by a triangle of three points on the mesh.

#include <array>
#include <cmath>
#include <set>
#include <vector>

#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/MhReport.h"
#include "reverse/RvMakeTrace.h"
#include "reverse/features/TraceSteps.h"
#include "vector/hx.h"

namespace {

constexpr mhns::LogSource kLog("reverse/RvMakeTrace");

constexpr double kTiny = 1e-12;
/// The flood enters at most this many triangles.
constexpr int kMaxFloodRounds = 10000;

/// The prism over a triangle ABC along n, and the side of the triangle's plane where a reference point Q lies, worked
/// out once for the many corners that a flood tests against them.
class Prism {
 public:
  Prism(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& reference, const Vec3& n) : m_a(a), m_b(b), m_c(c) {
    m_sides = {Cross(n, b - a), Cross(n, c - b), Cross(n, a - c)};
    for (Vec3& side : m_sides) {
      if (Length(side) < kTiny) {
        m_flat = true;
        return;
      }
      hxVecNrm(kTiny, side.data(), side.data());
    }
    m_opposite = {Dot(m_sides[0], c - b), Dot(m_sides[1], a - c), Dot(m_sides[2], b - a)};
    m_planeNormal = Cross(c - b, a - c);
    hxVecNrm(kTiny, m_planeNormal.data(), m_planeNormal.data());
    m_referenceSide = Dot(m_planeNormal, reference - a);
  }

  /// Whether p lies inside the prism, on the side of the plane where Q lies; never for a side without length.
  bool Contains(const Vec3& p) const {
    if (m_flat) return false;
    const double values[6] = {Dot(m_sides[0], p - m_b), m_opposite[0], Dot(m_sides[1], p - m_c), m_opposite[1],
                              Dot(m_sides[2], p - m_a), m_opposite[2]};
    for (const double value : values) {
      if (std::abs(value) < kTiny) return false;
    }
    for (int i = 0; i < 3; ++i) {
      if (!(values[2 * i] * values[2 * i + 1] > 0.0)) return false;
    }
    return m_referenceSide * Dot(m_planeNormal, p - m_a) >= 0.0;
  }

 private:
  Vec3 m_a, m_b, m_c;
  std::array<Vec3, 3> m_sides;
  std::array<double, 3> m_opposite{};
  Vec3 m_planeNormal;
  double m_referenceSide = 0.0;
  bool m_flat = false;
};

enum class EdgeClass { kOpen, kClosed, kInside, kFailed };

}  // namespace

bool RvMakeTrace::PickTriangleIn3Points(const MhwMultiTriangle& mesh, const MhwReverseData& data, const double* p0,
                                        const double* p1, const double* p2, const double* side01, const double* side12,
                                        const double* side20, long long t0, long long t1, long long t2,
                                        const double* direction, std::set<long long>& triangles,
                                        const double* reference) {
  triangles.clear();
  const Vec3 corners[3] = {Vec3::From(p0), Vec3::From(p1), Vec3::From(p2)};
  const Vec3 view = Vec3::From(direction), inside = Vec3::From(reference);
  const Prism prism(corners[0], corners[1], corners[2], inside, view);

  // Along the three sides; a side stopped by a border is walked again from its other end.
  std::vector<MhSimplex> simplices;
  std::vector<std::pair<double, double>> parameters;
  const double* ends[3] = {p0, p1, p2};
  const double* sidePoints[3] = {side01, side12, side20};
  const long long cornerTriangles[3] = {t0, t1, t2};
  for (int s = 0; s < 3; ++s) {
    const int from = s, to = (s + 1) % 3;
    bool stopped = false;
    if (!MhwReverseData::TraceTriangleBetweenTwoPoint(
            mesh, data, ends[from], ends[to], sidePoints[s], static_cast<long>(cornerTriangles[from]),
            static_cast<long>(cornerTriangles[to]), direction, triangles, simplices, parameters, stopped)) {
      return false;
    }
    if (stopped) {
      bool again = false;
      if (!MhwReverseData::TraceTriangleBetweenTwoPoint(
              mesh, data, ends[to], ends[from], sidePoints[s], static_cast<long>(cornerTriangles[to]),
              static_cast<long>(cornerTriangles[from]), direction, triangles, simplices, parameters, again)) {
        return false;
      }
    }
  }

  // Each edge of the region: open when the triangle beyond has a corner inside the point triangle. The flood asks of
  // every edge whether its triangles are in the region, which a table by hash beside the set answers.
  mhns::trace::IndexSet region;
  for (const long long triangle : triangles) region.insert(triangle);
  const auto& judge = data.GetJudgeEdgeBorder();
  std::vector<MhwTriangleP> beside;
  const auto classify = [&](const MhwEdgeP& edge) {
    if (!edge.GetAllTriangle(beside) || beside.empty() || beside.size() > 2) {
      kLog.Failed(nullptr);
      return EdgeClass::kFailed;
    }
    if (beside.size() == 1 || judge.IsEdgeBorder(edge.index())) return EdgeClass::kClosed;
    const bool firstIn = region.contains(beside[0].index()), secondIn = region.contains(beside[1].index());
    if (firstIn && secondIn) return EdgeClass::kInside;
    const MhwTriangleP outside = firstIn ? beside[1] : beside[0];
    if (!outside.IsValid()) {
      kLog.Failed(nullptr);
      return EdgeClass::kFailed;
    }
    for (const MhwVertexP& corner : outside.vertices()) {
      if (!corner.IsValid()) {
        kLog.Failed(nullptr);
        return EdgeClass::kFailed;
      }
      if (prism.Contains(corner.point())) {
        return EdgeClass::kOpen;
      }
    }
    return EdgeClass::kClosed;
  };
  std::set<int> open, closed;
  const auto file = [&](const MhwEdgeP& edge) {
    switch (classify(edge)) {
      case EdgeClass::kOpen: open.insert(edge.index()); return true;
      case EdgeClass::kClosed: closed.insert(edge.index()); return true;
      case EdgeClass::kInside: return true;
      case EdgeClass::kFailed: return false;
    }
    return false;
  };
  for (const long long triangle : triangles) {
    const MhwTriangleP handle = mesh.triangle(triangle);
    if (!handle.IsValid()) return false;
    for (const MhwEdgeP& edge : handle.edges()) {
      if (!file(edge)) return false;
    }
  }

  // The flood across open edges.
  std::vector<MhwTriangleP> across;
  for (int rounds = 0; !open.empty();) {
    const MhwEdgeP edge = mesh.edge(*open.begin());
    if (!edge.GetAllTriangle(across)) return kLog.Failed(nullptr);
    if (across.size() != 2) return false;
    const bool firstIn = region.contains(across[0].index()), secondIn = region.contains(across[1].index());
    if (firstIn && secondIn) return false;
    const MhwTriangleP entered = firstIn ? across[1] : across[0];
    triangles.insert(entered.index());
    region.insert(entered.index());
    if (!entered.IsValid()) return kLog.Failed(nullptr);
    for (const MhwEdgeP& side : entered.edges()) {
      if (open.erase(side.index()) + closed.erase(side.index()) > 0) continue;
      if (!file(side)) return false;
    }
    if (++rounds > kMaxFloodRounds) return false;
  }
  return true;
}
