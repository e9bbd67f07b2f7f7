// The frame of a face group's oriented box, in which the implicit surface and the four-sided layout are made.

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <set>

#include "foundation/TbmTriangleSet.h"
#include "foundation/TbmWpMultiTriangleCreator.h"
#include "mh_polygon/MhFreeEdges.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/MhwPolyline.h"
#include "mh_util/MhReport.h"
#include "reverse/iga_nside/NSideSteps.h"

namespace mhns::nside {
namespace {

constexpr mhns::LogSource kLog("reverse/IgaMergeFacesNSide");

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

/// The twelve edges of the box as rows of points about `spacing` apart, one "x, y, z" line each.
void st_WriteBoxEdges(const std::string& path, const _fw_obb& box, double spacing) {
  const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "w"));
  if (!file) return;
  const auto& axis = box.axis;
  const auto& half = box.halfExtent;
  for (int i = 0; i < 3; ++i) {
    const int j = (i + 1) % 3, k = (i + 2) % 3;
    for (int s = 0; s < 2; ++s) {
      for (int t = 0; t < 2; ++t) {
        const Vec3 middle = box.center + (2 * s - 1) * half[i] * axis[i] + (2 * t - 1) * half[j] * axis[j];
        const Vec3 from = middle - half[k] * axis[k], to = middle + half[k] * axis[k];
        const int steps = static_cast<int>(2 * half[k] / spacing + 1.0);
        for (int q = 0; q <= steps; ++q) {
          const double f = static_cast<double>(q) / steps;
          const Vec3 p = (1 - f) * from + f * to;
          std::fprintf(file.get(), "%f, %f, %f\n", p.x, p.y, p.z);
        }
      }
    }
  }
}

}  // namespace

long GetBoundaryVtx(const double* tolerances, tbx::TbmTriangleSet* mesh, std::vector<int>& vertices) {
  return kLog.Guarded("st_GetBoundaryVtx", 99L, [&]() -> long {
    vertices.clear();
    std::set<int> region;
    CollectAllTriangleIndices(mesh, region);
    std::vector<MhwPolyline> loops;
    if (const long code = g_CollectFreeEdgeLoopInOneRegion(tolerances, mesh, region, loops)) {
      return kLog.Clear(MH_LOG_ERROR, "st_GetBoundaryVtx", code, "g_CollectFreeEdgeLoopInOneRegion"), 1L;
    }
    std::set<int> onBoundary;
    for (const MhwPolyline& loop : loops) {
      for (const MhwPolygonPoint& point : loop) {
        MH_VERIFY(point.simplex().IsVertex());
        onBoundary.insert(point.simplex().index());
      }
    }
    vertices.assign(onBoundary.begin(), onBoundary.end());
    return 0L;
  });
}

long CreateOBB(const double* tolerances, tbx::TbmTriangleSet* mesh, double meanEdgeLength, _fw_obb& box,
               long debugLevel, const char* debugDir) {
  return kLog.Guarded("st_CreateOBB", 99L, [&]() -> long {
    std::vector<int> boundary;
    if (const long code = GetBoundaryVtx(tolerances, mesh, boundary)) {
      return kLog.Clear(MH_LOG_ERROR, "st_CreateOBB", code, "st_GetBoundaryVtx"), 1L;
    }
    std::vector<Vec3> points(boundary.size());
    for (std::size_t i = 0; i < boundary.size(); ++i) {
      const MhwVertexP vertex(mesh, boundary[i]);
      MH_VERIFY(vertex.GetPoint(points[i].data()));
      // A boundary vertex without a normal cannot carry the implicit surface's offset either.
      Vec3 normal{};
      MH_VERIFY(vertex.CalcNormal(normal.data(), false));
    }
    if (const long code = vmOBBPnt(tolerances, 0.0, std::ssize(points), points.data(), &box)) {
      return kLog.Clear(MH_LOG_ERROR, "st_CreateOBB", code, "vmOBBPnt"), 1L;
    }
    MH_VERIFY(box.IsSet());

    // The boundary sets the axes; the whole mesh, and a margin, the extents.
    for (const MhwVertexP vertex : VerticesOf(mesh)) {
      const Vec3 offset = vertex.point() - box.center;
      for (int k = 0; k < 3; ++k) box.halfExtent[k] = std::max(box.halfExtent[k], std::abs(Dot(offset, box.axis[k])));
    }
    for (double& half : box.halfExtent) half += 2 * meanEdgeLength;

    if (const std::string path = DumpPath(debugLevel, debugDir, "box.txt"); !path.empty()) {
      st_WriteBoxEdges(path, box, meanEdgeLength);
    }
    return 0L;
  });
}

Vec3 TransformPointToOBB(const _fw_obb& box, const Vec3& world) {
  const Vec3 offset = world - box.center;
  return {Dot(offset, box.axis[0]), Dot(offset, box.axis[1]), Dot(offset, box.axis[2])};
}

Vec3 TransformPointFromOBB(const _fw_obb& box, const Vec3& local) {
  return box.center + local.x * box.axis[0] + local.y * box.axis[1] + local.z * box.axis[2];
}

void TransformMeshByOBB(const _fw_obb& box, bool toWorld, tbx::TbmTriangleSet* source, tbx::TbmTriangleSet* target) {
  tbx::TbmWpMultiTriangleCreator creator(false, -1, -1);
  std::map<std::int64_t, tbx::TbmIndex> numbers;
  std::vector<std::pair<tbx::TbmIndex, Vec3>> points;
  for (const MhwVertexP vertex : VerticesOf(source)) {
    const Vec3 p = toWorld ? TransformPointFromOBB(box, vertex.point()) : TransformPointToOBB(box, vertex.point());
    const auto number = static_cast<tbx::TbmIndex>(points.size());
    numbers.emplace(vertex.index(), number);
    points.emplace_back(number, p);
  }
  std::vector<std::array<tbx::TbmIndex, 3>> triangles;
  for (const MhwTriangleP triangle : TrianglesOf(source)) {
    const auto corners = triangle.vertices();
    triangles.push_back(
        {numbers.at(corners[0].index()), numbers.at(corners[1].index()), numbers.at(corners[2].index())});
  }
  creator.SetSize(static_cast<tbx::TbmIndex>(triangles.size()), static_cast<tbx::TbmIndex>(points.size()));
  for (const auto& [number, p] : points) {
    creator.SetPoint(number, static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z));
  }
  for (std::size_t t = 0; t < triangles.size(); ++t) {
    creator.SetTriangle(static_cast<tbx::TbmIndex>(t), triangles[t][0], triangles[t][1], triangles[t][2]);
  }
  creator.Create(target);
}

void CollectAllTriangleIndices(tbx::TbmTriangleSet* mesh, std::set<int>& triangles) {
  for (const MhwTriangleP triangle : TrianglesOf(mesh)) triangles.insert(triangle.index());
}

}  // namespace mhns::nside
