// Removing the strip between a cut and the old border.
#include <set>

#include "kernel/PlainGeometry.h"
#include "mh_polygon/MhPointQueries.h"
#include "mh_polygon/boundary/Stages.h"

namespace mhns::boundary {

namespace {
constexpr const char* kCutRightSide = "st_CutRightSide";
}  // namespace

std::optional<double> DistanceToLine(const char* function, double zeroTolerance, tbx::TbmTriangleSet* mesh,
                                     int triangle, const Vec3& linePoint1, const Vec3& linePoint2) {
  double distance = 0;
  const std::array<Vec3, 3> corners = MhwTriangleP(mesh, triangle).points();
  if (const long code =
          gm_CalcDistBetweenTriangleAndLine(zeroTolerance, corners.data(), linePoint1, linePoint2, &distance)) {
    kLog.Push(function, code, "gm_CalcDistBetweenTriangleAndLine");
    return std::nullopt;
  }
  return distance;
}

long CutRightSide(const double* tolerances, double eps, tbx::TbmTriangleSet* mesh, const MhwPolyline& cut) {
  return kLog.Guarded(kCutRightSide, 99L, [&]() -> long {
    const BulkEdit bulkEdit(*mesh);
    const Vec3 first = cut.front().point(), last = cut.back().point();
    std::vector<int> vertices;
    for (const MhwPolygonPoint& point : cut) {
      MH_VERIFY(point.GetSimplex().GetDimension() == 0);
      vertices.push_back(point.GetSimplex().index());
    }

    // The triangles on either side of each cut edge: those on the right, along which the edge runs backwards, seed the
    // strip; those on the left bar it.
    std::set<int> right, left;
    for (std::size_t i = 0; i + 1 < vertices.size(); ++i) {
      const MhwVertexP ends[2] = {{mesh, vertices[i]}, {mesh, vertices[i + 1]}};
      if (!ends[0].IsValid() || !ends[1].IsValid()) {
        const int which = ends[0].IsValid() ? 1 : 0;
        kLog.Clear(MH_LOG_WARNING, kCutRightSide, ends[which].index(),
                   which == 0 ? "apV[0].IsNull()" : "apV[1].IsNull()");
        continue;
      }
      std::vector<int> common;
      g_GetCommonEdge(ends, common);
      if (common.size() != 1) continue;
      for (const MhwTriangleP triangle : MhwEdgeP(mesh, common.front()).triangles()) {
        const bool isRight = triangle.CornerOf(ends[0]) == (triangle.CornerOf(ends[1]) + 1) % 3;
        (isRight ? right : left).insert(triangle.index());
      }
    }

    std::set<int> region = right, front = right;
    std::vector<tbx::TbmIndex> neighbours;
    while (!front.empty()) {
      std::set<int> next;
      for (const int triangle : front) {
        mesh->GetNeighborTriangle(triangle, neighbours);
        for (const tbx::TbmIndex index : neighbours) {
          const int neighbour = static_cast<int>(index);
          if (neighbour == triangle || front.contains(neighbour) || region.contains(neighbour) ||
              left.contains(neighbour)) {
            continue;
          }
          const std::optional<double> distance =
              DistanceToLine(kCutRightSide, tolerances[1], mesh, neighbour, first, last);
          if (!distance) return 2L;
          // The cut does not close the strip off from the rest of the mesh.
          if (*distance > 2 * eps) {
            kLog.Push(kCutRightSide, 0, "dDist > 2.0 * dEps");
            return 3L;
          }
          next.insert(neighbour);
        }
      }
      region.insert(next.begin(), next.end());
      front = std::move(next);
    }
    for (const int triangle : region) mesh->RemoveTriangle(triangle);
    return 0L;
  });
}

}  // namespace mhns::boundary
