// Triangles of kernel faces, face by face and as one mesh.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "foundation/TbmWpMultiTriangleCreator.h"
#include "foundation/TbzMemory.h"
#include "kernel/Memory.h"
#include "kernel/Queries.h"
#include "kernel/Tessellation.h"
#include "mh_io/MhwMt2Obj.h"
#include "mh_polygon/MhMeshMeasures.h"
#include "mh_polygon/MhPDQ.h"
#include "mh_polygon/MhPartialMesh.h"
#include "mh_polygon/MhRegionBoundary.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "nurbs/Basis.h"
#include "nurbs/Curve.h"
#include "nurbs/Surface.h"
#include "reverse/ZarGeomUtil.h"
#include "reverse/kernel_helpers/GeomUtilScopes.h"

namespace {

using mhns::kGeomUtilLog;

constexpr const char* kTessellateName = "ZarGeomUtil::TessellateFaces";
/// Sides of the kernel's triangles are not divided below this fraction of the chord height.
constexpr double kMinSideOfChord = 0.1;
/// No chord height is finer than this share of the extent of the faces meshed together. The chords that callers give
/// are lengths that suit parts up to a metre or so across, which this leaves as they are. On faces a kilometre across
/// they asked for millions of triangles a face, closer together than the float points of the meshes made from them can
/// tell apart, and meshing and then remeshing them took hours.
constexpr double kFinestChordShare = 5e-5;

/// Stitching closes the seams between faces, whose points the kernel gives alike on both sides.
constexpr double kSeamGap = 0.1;
constexpr double kSeamSnapLength = 0.01;
constexpr double kSeamInitialTolerance = 0.0001;

/// Fills holes the way a face's hole is best closed: refined, on four threads, and taken part by part.
constexpr int kFillThreads = 4;

/// Where an edge length of the tessellation counts as typical, and the range of lengths derived from it.
constexpr double kTypicalEdgeQuantile = 0.35;
constexpr double kLongEdgeFactor = 10.0;
constexpr double kShortEdgeFactor = 0.01;

struct st_RemeshValues {
  double longLength = 5.0;
  double shortLength = 0.2;
  double deviation = 0.1;
  double boundaryDeviation = 0.05;
  double flatCosine = 0.9;
  int rounds = 3;
};

bool st_Fail(const char* message, long code = 0, int line = __builtin_LINE()) {
  kGeomUtilLog.Push(kTessellateName, code, message, line);
  return false;
}

/// The kernel's arrays of one call, freed together.
struct st_KernelSets {
  st_KernelSets() = default;
  st_KernelSets(const st_KernelSets&) = delete;
  st_KernelSets& operator=(const st_KernelSets&) = delete;
  ~st_KernelSets() {
    tbx::TbzFreeMemory(&faces);
    tbx::TbzFreeMemory(&pointCounts);
    tbx::TbzFreeMemory(&polygonCounts);
    tbx::TbzFreeDoubleArray(count, &points);
    tbx::TbzFreeDoubleArray(count, &normals);
    tbx::TbzFreeDoubleArray(count, &uvs);
    tbx::TbzFreeDoubleArray(count, &polygons);
  }

  long count = 0;
  _YX_FACE** faces = nullptr;
  long* pointCounts = nullptr;
  ov_TzTessPoint** points = nullptr;
  ov_TzTessVec** normals = nullptr;
  ov_TzTessUVPnt** uvs = nullptr;
  long* polygonCounts = nullptr;
  ov_TzTessPolygon** polygons = nullptr;
};

/// The diagonal of a box that holds the faces: the box of the control points of their edges, or of its surface for a
/// face without loops.
double st_ExtentOf(const std::vector<_YX_FACE*>& faces) {
  Box3 box;
  const auto add = [&box](std::span<const nurbs::Weighted> points) {
    if (points.empty()) return;
    const Box3 part = nurbs::BoxOf(points);
    box.Add(part.min);
    box.Add(part.max);
  };
  for (const _YX_FACE* face : faces) {
    KernelArray<_YX_LOOP*> loops;
    if (yx_GetFaceAllLoop(face, loops.countOut(), loops.out()) != 0) continue;
    if (_nf_surf* surface = nullptr; loops.empty() && yx_GetFaceSurfGeometryPtr(face, &surface) == 0 && surface)
      add(surface->controlPoints());
    for (const _YX_LOOP* loop : loops) {
      KernelArray<_YX_EDGE*> edges;
      if (yx_GetLoopAllEdge(loop, edges.countOut(), edges.out()) != 0) continue;
      for (const _YX_EDGE* edge : edges) {
        if (_nw_curv* curve = nullptr; yx_GetEdgeGeometryPtr(edge, &curve) == 0 && curve) add(curve->controlPoints());
      }
    }
  }
  return box.diagonal();
}

bool st_IsDegenerate(const ov_TzTessPolygon& polygon) {
  const auto& c = polygon.index;
  return c[0] == c[1] || c[1] == c[2] || c[2] == c[0];
}

/// Derives the range of remeshing from a typical edge of the mesh.
bool st_CalcDefaultRemeshEdgeLength(tbx::TbmTriangleSet* mesh, double* longLength, double* shortLength) {
  double typical = 0;
  if (!mhns::g_CalcEdgeLengthQuantile(mesh, kTypicalEdgeQuantile, &typical)) return false;
  *longLength = typical * kLongEdgeFactor;
  *shortLength = typical * kShortEdgeFactor;
  return true;
}

/// Writes the mesh of one stage, for whoever looks into a failure. A failed write changes nothing.
void st_Dump(bool debug, const char* directory, const char* name, const tbx::TbmTriangleSet* mesh) {
  if (!debug || directory == nullptr || *directory == '\0') return;
  MhwMt2Obj(mesh).Write((std::string(directory) + "/" + name).c_str(), false);
}

/// Whether any edge of the mesh has a single triangle.
bool st_HasBoundary(MhwMultiTriangle& mesh) {
  for (const MhwEdgeP edge : mesh.edges()) {
    if (edge.triangles().size() == 1) return true;
  }
  return false;
}

/// Closes every boundary loop but the longest, which is taken for the outer border.
/// @param filled whether there was a loop to fill.
bool st_FillInnerLoops(MhwMultiTriangle& mesh, tbx::TbmTriangleSet* container, bool* filled) {
  *filled = false;
  std::set<long long> all;
  for (const MhwTriangleP triangle : mesh.triangles()) all.insert(triangle.GetIndex());
  std::vector<mhns::_MH_EDGE_LOOP> loops;
  if (!mhns::g_CollectSurroundingEdgeLoops(container, all, loops)) {
    // A closed mesh has no loop to collect, and nothing to fill.
    if (!st_HasBoundary(mesh)) return true;
    return st_Fail("g_CollectSurroundingEdgeLoops");
  }
  if (loops.size() < 2) return true;
  *filled = true;
  std::ranges::stable_sort(loops, std::ranges::greater(), &mhns::_MH_EDGE_LOOP::length);
  for (std::size_t i = 1; i < loops.size(); ++i) {
    if (!mesh.FillHole(loops[i].edges, true, kFillThreads, false, nullptr, false, 0.0, 0.0, nullptr,
                       std::numeric_limits<double>::lowest(), false, 1.0, nullptr, nullptr)) {
      return st_Fail("FillHole");
    }
  }
  return true;
}

}  // namespace

bool ZarGeomUtil::TessellateFaces(double dTol, double dAngle, const std::vector<_YX_FACE*>& faces,
                                  std::vector<long>& pointCounts, std::vector<std::vector<ov_TzTessPoint>>& points,
                                  std::vector<std::vector<ov_TzTessVec>>& normals,
                                  std::vector<std::vector<ov_TzTessUVPnt>>& uvs, std::vector<long>& polygonCounts,
                                  std::vector<std::vector<ov_TzTessPolygon>>& polygons) {
  return kGeomUtilLog.Guarded(kTessellateName, false, [&] {
    st_KernelSets sets;
    const double chord = std::max(dTol, kFinestChordShare * st_ExtentOf(faces));
    if (const long code = yx_TessellateBodyPolygonSetsForFaces(
            chord, dAngle, kMinSideOfChord * chord, 1, 0, static_cast<long>(faces.size()), faces.data(), &sets.count,
            &sets.faces, &sets.pointCounts, &sets.points, &sets.normals, &sets.uvs, &sets.polygonCounts,
            &sets.polygons)) {
      return st_Fail("yx_TessellateBodyPolygonSetsForFaces", code);
    }
    pointCounts.clear();
    points.clear();
    normals.clear();
    uvs.clear();
    polygonCounts.clear();
    polygons.clear();
    for (long i = 0; i < sets.count; ++i) {
      const long pointCount = sets.pointCounts[i], polygonCount = sets.polygonCounts[i];
      pointCounts.push_back(pointCount);
      points.emplace_back(sets.points[i], sets.points[i] + pointCount);
      normals.emplace_back(sets.normals[i], sets.normals[i] + pointCount);
      uvs.emplace_back(sets.uvs[i], sets.uvs[i] + pointCount);
      polygonCounts.push_back(polygonCount);
      polygons.emplace_back(sets.polygons[i], sets.polygons[i] + polygonCount);
    }
    return true;
  });
}

bool ZarGeomUtil::TessellateFaces(double dTol, double dAngle, const std::vector<_YX_FACE*>& faces,
                                  tbx::TbmTriangleSet** ppMesh, bool bRemesh, RemeshCriterion pfnRemeshCriterion,
                                  bool bFillHole, bool bDebug, const char* debugDir) {
  return kGeomUtilLog.Guarded(kTessellateName, false, [&] {
    if (!ppMesh) return st_Fail("ppMesh != NULL");
    std::vector<long> pointCounts, polygonCounts;
    std::vector<std::vector<ov_TzTessPoint>> points;
    std::vector<std::vector<ov_TzTessVec>> normals;
    std::vector<std::vector<ov_TzTessUVPnt>> uvs;
    std::vector<std::vector<ov_TzTessPolygon>> polygons;
    if (!TessellateFaces(dTol, dAngle, faces, pointCounts, points, normals, uvs, polygonCounts, polygons)) {
      return st_Fail(kTessellateName);
    }

    // Points of a seam come once from each face; stitching joins them later.
    tbx::TbmIndex pointTotal = 0, polygonTotal = 0;
    for (std::size_t face = 0; face < points.size(); ++face) {
      pointTotal += static_cast<tbx::TbmIndex>(points[face].size());
      polygonTotal += std::ranges::count_if(polygons[face], [](const auto& p) { return !st_IsDegenerate(p); });
    }
    if (polygonTotal == 0) return st_Fail("nPolygonAll == 0");

    tbx::TbmWpMultiTriangleCreator zMultiTriangleCreator(false, -1, -1);
    if (!zMultiTriangleCreator.SetSize(polygonTotal, pointTotal)) return st_Fail("zMultiTriangleCreator.SetSize");
    std::vector<tbx::TbmIndex> firstPoint;
    tbx::TbmIndex pointNumber = 0, triangleNumber = 0;
    for (const auto& facePoints : points) {
      firstPoint.push_back(pointNumber);
      for (const ov_TzTessPoint& point : facePoints) {
        if (!zMultiTriangleCreator.SetPoint(pointNumber++, static_cast<float>(point.x), static_cast<float>(point.y),
                                            static_cast<float>(point.z), nullptr, nullptr)) {
          return st_Fail("zMultiTriangleCreator.SetPoint");
        }
      }
    }
    for (std::size_t face = 0; face < polygons.size(); ++face) {
      for (const ov_TzTessPolygon& polygon : polygons[face]) {
        if (st_IsDegenerate(polygon)) continue;
        const tbx::TbmIndex base = firstPoint[face];
        if (!zMultiTriangleCreator.SetTriangle(triangleNumber++, base + polygon.index[0], base + polygon.index[1],
                                               base + polygon.index[2], nullptr, nullptr)) {
          return st_Fail("zMultiTriangleCreator.SetTriangle");
        }
      }
    }
    const auto working = std::make_unique<tbx::TbmTriangleSet>();
    if (!zMultiTriangleCreator.Create(working.get(), nullptr, nullptr)) return st_Fail("zMultiTriangleCreator.Create");
    st_Dump(bDebug, debugDir, "tess_org.obj", working.get());

    {
      MhwMultiTriangle mesh(working.get());
      MhPDQ quality(mesh);
      if (faces.size() > 1) {
        quality.Stitch(kSeamGap, kSeamSnapLength, kSeamInitialTolerance, nullptr);
        st_Dump(bDebug, debugDir, "tess_stt.obj", working.get());
      }
      if (bFillHole) {
        bool filled = false;
        if (!st_FillInnerLoops(mesh, working.get(), &filled)) return false;
        if (filled) st_Dump(bDebug, debugDir, "tess_fill.obj", working.get());
      }
      if (bRemesh) {
        st_RemeshValues values;
        const bool remesh =
            pfnRemeshCriterion
                ? pfnRemeshCriterion(working.get(), &values.longLength, &values.shortLength, &values.deviation,
                                     &values.boundaryDeviation, &values.flatCosine, &values.rounds)
                : st_CalcDefaultRemeshEdgeLength(working.get(), &values.longLength, &values.shortLength);
        if (remesh) {
          quality.Remesh(values.longLength, values.shortLength, values.deviation, values.boundaryDeviation,
                         values.flatCosine, values.rounds, nullptr, nullptr);
          st_Dump(bDebug, debugDir, "tess_rms.obj", working.get());
        }
      }
    }

    tbx::TbmTriangleSet* copy = nullptr;
    if (const long code = mhns::g_CopyMultiTriangle(working.get(), &copy)) return st_Fail("g_CopyMultiTriangle", code);
    *ppMesh = copy;
    return true;
  });
}
