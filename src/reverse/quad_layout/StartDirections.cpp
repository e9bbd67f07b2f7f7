#include "reverse/quad_layout/StartDirections.h"

#include <algorithm>
#include <cstddef>
#include <numbers>
#include <optional>

#include "foundation/TbmTriangleSet.h"
#include "kernel/PlainGeometry.h"
#include "mh_polygon/MhPointQueries.h"
#include "mh_polygon/MhSurfaceWalk.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/MhReport.h"
#include "vector/hx.h"

namespace mhns::quadlayout {
namespace {

constexpr LogSource kLog("reverse/MhQuadFaceGenerator");

/// Below this corner a five-line point near the border gives the border vertex no line; up to the second, one.
constexpr double kNoLineBelow = 0.6 * std::numbers::pi;
constexpr double kOneLineBelow = 3.0543261909900767;  // 175 degrees

/// The unit vector, or an exception named for the normalisation.
Vec3 st_Unit(const double* adTole, const Vec3& vector) {
  Vec3 unit{};
  if (hxVecUnt(adTole[1], vector, unit) != 0) kLog.Throw("hxVecNrm");
  return unit;
}

}  // namespace

long st_GetCornerAngle(const double* adTole, tbx::TbmTriangleSet* mesh, int vertex, double* normal, double* a,
                       double* b, double* angle) {
  return kLog.Guarded("st_GetCornerAngle", 99L, [&] {
    MH_VERIFY(adTole != nullptr && mesh != nullptr);
    const MhwVertexP corner(mesh, vertex);
    std::vector<MhwTriangleP> fan;
    corner.GetAllTriangle(fan);
    const Vec3 point = corner.point();

    // The border neighbours: the corner before this vertex in a triangle across a free edge is the previous one.
    std::optional<Vec3> previous, next;
    const auto borderNeighbour = [&](const MhwVertexP& neighbour) -> std::optional<Vec3> {
      if (!neighbour.OnBoundary()) return std::nullopt;
      const MhwVertexP pair[2] = {corner, neighbour};
      std::vector<int> common;
      MH_CHECKED(g_GetCommonEdge, pair, common);
      if (common.empty() || !MhwEdgeP(mesh, common.front()).IsFree()) return std::nullopt;
      return neighbour.point();
    };
    for (const MhwTriangleP& triangle : fan) {
      const std::array<MhwVertexP, 3> corners = triangle.vertices();
      const auto at = std::find(corners.begin(), corners.end(), corner);
      if (!kLog.Assert(at != corners.end())) continue;
      const auto position = static_cast<int>(at - corners.begin());
      if (auto found = borderNeighbour(corners[(position + 2) % 3])) previous = found;
      if (auto found = borderNeighbour(corners[(position + 1) % 3])) next = found;
    }

    Vec3 n{};
    if (!corner.CalcNormal(n.data(), false)) kLog.Throw("CalcNormal");
    n = st_Unit(adTole, n);
    if (!previous || !next) kLog.Throw("no free edge on both sides of the vertex");
    Vec3 towardsNext{}, towardsPrevious{};
    g_ProjectVectorOnPlaneWithoutError((*next - point).data(), n.data(), towardsNext.data());
    g_ProjectVectorOnPlaneWithoutError((*previous - point).data(), n.data(), towardsPrevious.data());
    towardsNext = st_Unit(adTole, towardsNext);
    towardsPrevious = st_Unit(adTole, towardsPrevious);
    double interior = 0;
    MH_CHECKED(hxVecRad2, adTole[1], towardsPrevious, towardsNext, Cross(n, towardsNext), &interior);

    if (normal) n.CopyTo(normal);
    if (a) towardsNext.CopyTo(a);
    if (b) towardsPrevious.CopyTo(b);
    if (angle) *angle = interior;
    return 0L;
  });
}

long st_CalcStartVecFromConcaveVtx(const double* adTole, tbx::TbmTriangleSet* mesh, int vertex,
                                   std::vector<Vec3>& directions) {
  return kLog.Guarded("st_CalcStartVecFromConcaveVtx", 99L, [&]() -> long {
    Vec3 normal{}, a{};
    double angle = 0;
    if (const long code = st_GetCornerAngle(adTole, mesh, vertex, normal.data(), a.data(), nullptr, &angle)) {
      kLog.Push("st_CalcStartVecFromConcaveVtx", code, "st_GetCornerAngle");
      return 1L;
    }
    Vec3 first{}, second{};
    if (const long code = yx_RotateVec(adTole[1], a, normal, angle / 3, first)) {
      kLog.Push("st_CalcStartVecFromConcaveVtx", code, "yx_RotateVec");
      return 2L;
    }
    if (const long code = yx_RotateVec(adTole[1], first, normal, angle / 3, second)) {
      kLog.Push("st_CalcStartVecFromConcaveVtx", code, "yx_RotateVec");
      return 3L;
    }
    directions.push_back(first);
    directions.push_back(second);
    return 0L;
  });
}

long st_CalcStartVecForTConnection(const double* adTole, tbx::TbmTriangleSet* mesh, int vertex, double* pzStartVec) {
  return kLog.Guarded("st_CalcStartVecForTConnection", 99L, [&]() -> long {
    MH_VERIFY(pzStartVec != NULL);
    Vec3 normal{}, a{};
    double angle = 0;
    if (const long code = st_GetCornerAngle(adTole, mesh, vertex, normal.data(), a.data(), nullptr, &angle)) {
      kLog.Push("st_CalcStartVecForTConnection", code, "st_GetCornerAngle");
      return 1L;
    }
    Vec3 bisector{};
    if (const long code = yx_RotateVec(adTole[1], a, normal, angle / 2, bisector)) {
      kLog.Push("st_CalcStartVecForTConnection", code, "yx_RotateVec");
      return 2L;
    }
    bisector.CopyTo(pzStartVec);
    return 0L;
  });
}

long st_CalcStartVecFromEV5Vtx(const double* adTole, tbx::TbmTriangleSet* mesh, int vertex,
                               const std::vector<Vec3>& evDirections, const double* reference,
                               std::vector<Vec3>& directions) {
  return kLog.Guarded("st_CalcStartVecFromEV5Vtx", 99L, [&]() -> long {
    Vec3 normal{}, a{};
    double angle = 0;
    if (st_GetCornerAngle(adTole, mesh, vertex, normal.data(), a.data(), nullptr, &angle) != 0) return 1L;
    if (angle < kNoLineBelow) return 0L;
    if (angle < kOneLineBelow) {
      Vec3 bisector{};
      yx_RotateVec(adTole[1], a, normal, angle / 2, bisector);
      directions.push_back(bisector);
      return 0L;
    }
    const std::vector<int> order = st_OrderByAngleTo(adTole, evDirections, reference);
    for (std::size_t k = 0; k < order.size() && k < 2; ++k) directions.push_back(evDirections[order[k]]);
    return 0L;
  });
}

std::vector<int> st_OrderByAngleTo(const double* adTole, const std::vector<Vec3>& directions, const double* reference) {
  std::vector<std::pair<double, int>> angles;
  for (std::size_t k = 0; k < directions.size(); ++k) {
    angles.emplace_back(hxVecAng(adTole[1], directions[k], Vec3::From(reference)), static_cast<int>(k));
  }
  // Equal angles keep their order, so that the result does not depend on the sort.
  std::stable_sort(angles.begin(), angles.end(), [](const auto& l, const auto& r) { return l.first > r.first; });
  std::vector<int> order;
  for (const auto& [angle, index] : angles) order.push_back(index);
  return order;
}

}  // namespace mhns::quadlayout
