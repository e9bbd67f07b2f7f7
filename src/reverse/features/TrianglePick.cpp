// The mesh triangles covered by a triangle of three points on the mesh.

#include <array>
#include <cmath>
#include <optional>
#include <set>
#include <vector>

#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/MhReport.h"
#include "mh_util/SortUnique.h"
#include "reverse/RvMakeTrace.h"
#include "reverse/features/TraceSteps.h"
#include "reverse/model/WalkMesh.h"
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
                                        const double* direction, std::vector<long long>& triangles,
                                        const double* reference, const mhns::WalkMesh* walkMesh) {
  triangles.clear();
  // Only a copy of this very mesh stands in for it: its records give what the container's lists and tables give.
  const mhns::WalkMesh* copy = walkMesh && walkMesh->mesh().container() == mesh.container() ? walkMesh : nullptr;
  const Vec3 corners[3] = {Vec3::From(p0), Vec3::From(p1), Vec3::From(p2)};
  const Vec3 view = Vec3::From(direction), inside = Vec3::From(reference);
  const Prism prism(corners[0], corners[1], corners[2], inside, view);

  // Along the three sides; a side stopped by a border is walked again from its other end. The walks hand their
  // triangles over with repeats, which are dropped once.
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
            static_cast<long>(cornerTriangles[to]), direction, triangles, simplices, parameters, stopped, copy)) {
      return false;
    }
    if (stopped) {
      bool again = false;
      if (!MhwReverseData::TraceTriangleBetweenTwoPoint(
              mesh, data, ends[to], ends[from], sidePoints[s], static_cast<long>(cornerTriangles[to]),
              static_cast<long>(cornerTriangles[from]), direction, triangles, simplices, parameters, again, copy)) {
        return false;
      }
    }
  }
  mhns::SortUnique(triangles);

  // What the flood reads of the mesh: the first two triangles of an edge's list and whether it has more, the sides
  // of a triangle and whether a corner of one lies in the prism; false where the mesh has no such element.
  std::vector<MhwTriangleP> listed;
  const auto edgeTriangles = [&](int edge, std::array<long long, 2>& first, std::size_t& count) {
    if (copy) {
      const mhns::WalkMesh::Edge* record = copy->edge(edge);
      if (!record) return false;
      first = {record->triangles[0], record->triangles[1]};
      count = copy->crowdedEdge(edge) ? 3 : record->triangles[1] >= 0 ? 2 : record->triangles[0] >= 0 ? 1 : 0;
      return true;
    }
    if (!mesh.edge(edge).GetAllTriangle(listed)) return false;
    count = listed.size();
    first = {count > 0 ? listed[0].index() : -1, count > 1 ? listed[1].index() : -1};
    return true;
  };
  const auto sidesOf = [&](long long triangle, std::array<int, 3>& sides) {
    if (copy) {
      if (const mhns::WalkMesh::Triangle* record = copy->triangleOf(triangle)) {
        for (int k = 0; k < 3; ++k) sides[k] = record->sides[k].edge;
        return true;
      }
    }
    const MhwTriangleP handle = mesh.triangle(triangle);
    if (!handle.IsValid()) return false;
    int k = 0;
    for (const MhwEdgeP& edge : handle.edges()) sides[k++] = edge.index();
    return true;
  };
  // Whether a corner lies in the prism; nothing for a corner that cannot be read.
  const auto cornerInside = [&](long long triangle) -> std::optional<bool> {
    if (copy) {
      if (const mhns::WalkMesh::Triangle* record = copy->triangleOf(triangle)) {
        double points[3][3];
        if (copy->corners(*record, points)) {
          for (const auto& point : points) {
            if (prism.Contains(Vec3::From(point))) return true;
          }
          return false;
        }
      }
    }
    const MhwTriangleP outside = mesh.triangle(triangle);
    if (!outside.IsValid()) return std::nullopt;
    for (const MhwVertexP& corner : outside.vertices()) {
      if (!corner.IsValid()) return std::nullopt;
      if (prism.Contains(corner.point())) return true;
    }
    return false;
  };

  // Each edge of the region: open when the triangle beyond has a corner inside the point triangle. The flood asks of
  // every edge whether its triangles are in the region, which a table by hash beside the list answers.
  mhns::trace::IndexSet region;
  for (const long long triangle : triangles) region.insert(triangle);
  const auto& judge = data.GetJudgeEdgeBorder();
  const auto classify = [&](int edge) {
    std::array<long long, 2> beside{};
    std::size_t count = 0;
    if (!edgeTriangles(edge, beside, count) || count == 0 || count > 2) {
      kLog.Failed(nullptr);
      return EdgeClass::kFailed;
    }
    if (count == 1 || judge.IsEdgeBorder(edge)) return EdgeClass::kClosed;
    const bool firstIn = region.contains(beside[0]), secondIn = region.contains(beside[1]);
    if (firstIn && secondIn) return EdgeClass::kInside;
    const std::optional<bool> open = cornerInside(firstIn ? beside[1] : beside[0]);
    if (!open) {
      kLog.Failed(nullptr);
      return EdgeClass::kFailed;
    }
    return *open ? EdgeClass::kOpen : EdgeClass::kClosed;
  };
  std::set<int> open, closed;
  const auto file = [&](int edge) {
    switch (classify(edge)) {
      case EdgeClass::kOpen: open.insert(edge); return true;
      case EdgeClass::kClosed: closed.insert(edge); return true;
      case EdgeClass::kInside: return true;
      case EdgeClass::kFailed: return false;
    }
    return false;
  };
  std::array<int, 3> sides{};
  for (const long long triangle : triangles) {
    if (!sidesOf(triangle, sides)) return false;
    for (const int edge : sides) {
      if (!file(edge)) return false;
    }
  }

  // The flood across open edges; the triangles it enters join the list, which is sorted again at the end.
  for (int rounds = 0; !open.empty();) {
    std::array<long long, 2> across{};
    std::size_t count = 0;
    if (!edgeTriangles(*open.begin(), across, count)) return kLog.Failed(nullptr);
    if (count != 2) return false;
    const bool firstIn = region.contains(across[0]), secondIn = region.contains(across[1]);
    if (firstIn && secondIn) return false;
    const long long entered = firstIn ? across[1] : across[0];
    triangles.push_back(entered);
    region.insert(entered);
    if (!sidesOf(entered, sides)) return kLog.Failed(nullptr);
    for (const int side : sides) {
      if (open.erase(side) + closed.erase(side) > 0) continue;
      if (!file(side)) return false;
    }
    if (++rounds > kMaxFloodRounds) return false;
  }
  mhns::SortUnique(triangles);
  return true;
}
