// Closing the notches of a generated mesh's border where they are narrow and flat, or where the cloud reaches in.
#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <deque>
#include <optional>
#include <set>

#include "foundation/TbmPointCloud.h"
#include "mh_polygon/quality/Records.h"
#include "mh_util/MhRealDef.h"
#include "mh_util/MhReport.h"
#include "vector/hx.h"

namespace {

constexpr mhns::LogSource kLog(mhns::quality::kModule);

constexpr double kUnitTolerance = 1e-12;
/// Two corners under 60 degrees whose triangles are at least this alike are closed without asking the cloud.
constexpr double kFlatCornerCos = 0.5;
/// Corners wider than about 170 degrees (whose cosine is below -0.9848) are part of a straight border: twice one plus
/// that cosine, less the one that the corner term already holds.
constexpr double kStraightBorderTerm = 2.9696;
/// Loops that shrink to this many edges at most are filled outright.
constexpr std::size_t kLargestFilledLoop = 6;

/// A plane across the new triangle through one of its sides: negative on the inside.
struct SidePlane {
  Vec3 normal;
  double offset = 0;
  double At(const Vec3& point) const { return Dot(normal, point) + offset; }
  void Negate() {
    normal = -normal;
    offset = -offset;
  }
};

SidePlane st_PlaneThrough(const Vec3& from, const Vec3& to, const Vec3& triangleNormal) {
  const Vec3 normal = Cross(from - to, triangleNormal);
  return {normal, -(Dot(normal, to) + Dot(normal, from)) / 2};
}

/// The three planes that bound the candidate triangle (V0, V1, V2) sideways, and the quarter values at the corners
/// opposite the two old sides, which a supporting point must undercut.
struct CornerPlanes {
  SidePlane acrossSecond;  ///< Through V1 and V2.
  SidePlane acrossFirst;   ///< Through V0 and V1.
  SidePlane acrossNew;     ///< Through V0 and V2.
  double secondLimit = 0, firstLimit = 0;

  bool Inside(const Vec3& point) const {
    return acrossSecond.At(point) < secondLimit && acrossFirst.At(point) < firstLimit && acrossNew.At(point) < 0;
  }
  bool StrictlyInside(const Vec3& point) const {
    return acrossSecond.At(point) < 0 && acrossFirst.At(point) < 0 && acrossNew.At(point) < 0;
  }
};

/// The plane through two corners, turned so that the third lies on its negative side, and a quarter of its value there;
/// none when the third lies in it.
std::optional<std::pair<SidePlane, double>> st_SideAgainst(const Vec3& from, const Vec3& to, const Vec3& opposite,
                                                           const Vec3& normal) {
  SidePlane plane = st_PlaneThrough(from, to, normal);
  const double quarter = plane.At(opposite) / 4;
  if (quarter == 0) return std::nullopt;
  if (quarter > 0) plane.Negate();
  return std::pair(plane, -std::abs(quarter));
}

std::optional<CornerPlanes> st_CornerPlanes(const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& normal) {
  const auto second = st_SideAgainst(p1, p2, p0, normal), first = st_SideAgainst(p0, p1, p2, normal);
  if (!second || !first) return std::nullopt;
  CornerPlanes planes{second->first, first->first, st_PlaneThrough(p2, p0, normal), second->second, first->second};
  if (planes.acrossNew.At(p1) > 0) planes.acrossNew.Negate();
  return planes;
}

/// Whether the cloud has a point inside the triangle, behind the new side and a quarter of the way in from the others.
std::optional<bool> st_IsSupportedByCloud(const tbx::TbmPointCloud& cloud, const Vec3& p0, const Vec3& p2,
                                          const CornerPlanes& planes) {
  const mhns::Float3 centre = mhns::Float3::From(0.5 * (p0 + p2));
  std::vector<std::size_t> near;
  if (!kLog.Assert(cloud.GetNeighboringPoint(centre.data(), static_cast<float>(Distance(p0, p2) / 4), near))) {
    return std::nullopt;
  }
  for (const std::size_t index : near) {
    float point[3];
    if (!kLog.Assert(cloud.GetPoint(index, point))) return std::nullopt;
    if (planes.Inside(Vec3::From(point))) return true;
  }
  return false;
}

/// Whether a border vertex other than the corners lies under the triangle, which would then overlap the mesh.
std::optional<bool> st_CoversBorderVertex(const MhwMultiTriangle& mesh, const std::array<MhwVertexP, 3>& corners,
                                          const CornerPlanes& planes) {
  // Every point of the triangle lies within the farthest corner of its centroid.
  const mhns::Float3 centroid = mhns::Float3::From((corners[0].point() + corners[1].point() + corners[2].point()) / 3);
  float radius = 0;
  for (const MhwVertexP& corner : corners) {
    radius = std::max(radius, static_cast<float>(Distance(centroid.ToVec3(), corner.point())));
  }
  std::vector<MhwVertexP> near;
  if (!kLog.Assert(mesh.GetNeighborVertex(centroid.data(), radius, near))) return std::nullopt;
  for (const MhwVertexP& vertex : near) {
    if (std::ranges::find(corners, vertex) != corners.end() || !vertex.OnBoundary()) continue;
    if (planes.StrictlyInside(vertex.point())) return true;
  }
  return false;
}

/// Whether the triangle over the corner of two free edges that meet may be added, and if so its corners, wound against
/// the triangle of the first edge.
bool st_IsCornerTriangleAddable(const MhwMultiTriangle& mesh, const MhwEdgeP& first, const MhwEdgeP& second,
                                const tbx::TbmPointCloud& cloud, std::array<MhwVertexP, 3>& corners) {
  const auto [a0, a1] = first.vertices();
  const auto [b0, b1] = second.vertices();
  if (!kLog.Assert(a0.IsValid() && a1.IsValid() && b0.IsValid() && b1.IsValid())) return false;
  if (!kLog.Assert(first.IsFree() && second.IsFree())) return false;
  const MhwTriangleP firstTriangle = first.triangles().front(), secondTriangle = second.triangles().front();
  if (firstTriangle == secondTriangle) return false;

  MhwVertexP v0, v1, v2;
  if (a0 == b0) {
    v0 = a1, v1 = a0, v2 = b1;
  } else if (a0 == b1) {
    v0 = a1, v1 = a0, v2 = b0;
  } else if (a1 == b0) {
    v0 = a0, v1 = a1, v2 = b1;
  } else if (a1 == b1) {
    v0 = a0, v1 = a1, v2 = b0;
  } else {
    return kLog.Assert(false);
  }
  if (v0.EdgeTo(v2).IsInnerNormal()) return false;

  const Vec3 p0 = v0.point(), p1 = v1.point(), p2 = v2.point();
  const Vec3 n1 = firstTriangle.ComputedNormal(), n2 = secondTriangle.ComputedNormal();
  if (n1 == Vec3{} || n2 == Vec3{}) return false;

  // q is d01 d12 (2 cos - 1) for the angle at V1.
  const double d01 = Distance(p0, p1), d12 = Distance(p1, p2), d02 = Distance(p0, p2);
  const double q = (d01 - d12) * (d01 - d12) + d01 * d12 - d02 * d02;
  bool flatSupported = false;
  if (q > 0) {
    flatSupported = Dot(n1, n2) > kFlatCornerCos;
  } else if (q + kStraightBorderTerm * d01 * d12 < 0) {
    return false;
  }

  corners = firstTriangle.VerticesWith(firstTriangle.GetOppositeVertex(first), v2);
  std::swap(corners[0], corners[1]);
  Vec3 normal;
  const auto [c0, c1, c2] = std::array{corners[0].point(), corners[1].point(), corners[2].point()};
  if (hxVecUnt(kUnitTolerance, Cross(c1 - c0, c2 - c0), normal) != 0) return false;
  if (Dot(normal, n1) < 0 || Dot(normal, n2) < 0) return false;

  const std::optional<CornerPlanes> planes = st_CornerPlanes(p0, p1, p2, normal);
  if (!planes) return false;
  if (!flatSupported) {
    const std::optional<bool> supported = st_IsSupportedByCloud(cloud, p0, p2, *planes);
    if (!supported || !*supported) return false;
  }
  const std::optional<bool> covers = st_CoversBorderVertex(mesh, corners, *planes);
  return covers && !*covers;
}

/// The side of a new triangle that continues the loop in place of the two it has closed.
MhwEdgeP st_NewSide(const MhwTriangleP& triangle, const MhwEdgeP& first, const MhwEdgeP& second) {
  for (const MhwEdgeP& side : triangle.edges()) {
    if (side != first && side != second) return side;
  }
  return {};
}

/// Whether the loop runs round a whole scrap of the mesh, every triangle of which lies on the loop, as the border of a
/// lone triangle does. Such a loop is no hole: filling it would only lay a second, reversed layer over the scrap.
bool st_RimsWholeScrap(const std::deque<MhwEdgeP>& loop) {
  std::set<MhwTriangleP> scrap;
  for (const MhwEdgeP& edge : loop) {
    if (!edge.IsValid()) return false;
    scrap.insert(edge.triangles().begin(), edge.triangles().end());
  }
  return std::ranges::all_of(scrap, [&](const MhwTriangleP& triangle) {
    return std::ranges::all_of(triangle.edges(), [&](const MhwEdgeP& side) {
      return std::ranges::all_of(side.triangles(), [&](const MhwTriangleP& other) { return scrap.contains(other); });
    });
  });
}

}  // namespace

bool MhPDQ::DefineBoundary(tbx::TbmPointCloud* cloud) {
  if (!cloud) return false;
  const mhns::BulkEdit bulkEdit(m_mesh);
  if (!kLog.Assert(m_mesh.AttachTriangleNormalData())) return false;

  for (const MhErrorFreeEdge* record : m_errors.freeEdgeErrors) {
    std::deque<MhwEdgeP> loop(record->edges.begin(), record->edges.end());
    std::size_t failures = 0;
    while (loop.size() >= 3 && failures < loop.size()) {
      const MhwEdgeP first = loop.front();
      loop.pop_front();
      const MhwEdgeP second = loop.front();
      std::array<MhwVertexP, 3> corners;
      if (!st_IsCornerTriangleAddable(m_mesh, first, second, *cloud, corners)) {
        loop.push_back(first);
        ++failures;
        continue;
      }
      const MhwTriangleP added = m_mesh.AddTriangle(corners);
      if (!kLog.Assert(added.IsValid())) return false;
      loop.pop_front();
      loop.push_back(st_NewSide(added, first, second));
      failures = 0;
    }
    if (loop.size() < 3 || loop.size() > kLargestFilledLoop || st_RimsWholeScrap(loop)) continue;
    std::vector<MhwEdgeP> hole;
    for (const MhwEdgeP& edge : loop) {
      kLog.Assert(edge.IsValid());
      hole.push_back(edge);
    }
    m_mesh.FillHole(hole, true, 4, false, nullptr, false, 0.0, 0.0, nullptr, -DBL_MAX, true, 1.0, nullptr, nullptr);
  }
  return true;
}
