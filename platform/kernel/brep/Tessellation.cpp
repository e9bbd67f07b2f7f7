#include "kernel/Tessellation.h"

#include "kernel/brep/Calls.h"
#include "kernel/brep/FaceMesh.h"
#include "vector/Angle.h"

using namespace brep;

namespace {

// Below the first the mesh outgrows any use; above the second a round hole is no longer a polygon.
constexpr double kMinDegrees = 0.5;
constexpr double kMaxDegrees = 60;

/// Hands out an array for each mesh, with the converted items of one of its lists.
template <class Out, class Item, class Convert>
void st_GivePerMesh(const std::vector<FaceMesh>& meshes, std::vector<Item> FaceMesh::*items, long** counts, Out*** out,
                    Convert convert) {
  std::vector<long> sizes;
  std::vector<Out*> arrays;
  for (const FaceMesh& mesh : meshes) {
    sizes.push_back(std::ssize(mesh.*items));
    if (!out) continue;
    std::vector<Out> converted;
    for (const Item& item : mesh.*items) converted.push_back(convert(item));
    arrays.push_back(NewArray<Out>(converted));
  }
  GiveList(nullptr, counts, sizes);
  GiveList(nullptr, out, arrays);
}

}  // namespace

long yx_TessellateBodyPolygonSetsForFaces(double chord, double degrees, double minLength, long, long, long faceCount,
                                          _YX_FACE* const* faces, long* setCount, _YX_FACE*** setFaces,
                                          long** pointCounts, ov_TzTessPoint*** points, ov_TzTessVec*** normals,
                                          ov_TzTessUVPnt*** parameters, long** polygonCounts,
                                          ov_TzTessPolygon*** polygons) {
  const auto clear = [&](auto... arrays) { (ClearList(setCount, arrays), ...); };
  clear(setFaces, pointCounts, points, normals, parameters, polygonCounts, polygons);
  const auto members = AllAs<Face>(faceCount, faces);
  if (!members) return kBadHandle;
  if (!setCount || !(chord > 0) || !(degrees > 0) || !(minLength >= 0)) return kBadArgument;

  return Attempt([&] {
    const double angle = ToRadians(std::clamp(degrees, kMinDegrees, kMaxDegrees));
    std::vector<FaceMesh> meshes;
    try {
      meshes = MeshFaces(*members, {chord, angle, minLength}, StopWanted);
    } catch (const Stopped&) {
      return kFailed;
    }

    using Node = FaceMesh::Node;
    st_GivePerMesh(meshes, &FaceMesh::nodes, pointCounts, points, [](const Node& node) {
      return ov_TzTessPoint{node.point.x, node.point.y, node.point.z};
    });
    st_GivePerMesh(meshes, &FaceMesh::nodes, nullptr, normals, [](const Node& node) {
      return ov_TzTessVec{node.normal.x, node.normal.y, node.normal.z};
    });
    st_GivePerMesh(meshes, &FaceMesh::nodes, nullptr, parameters, [](const Node& node) {
      return ov_TzTessUVPnt{node.uv.x, node.uv.y};
    });
    st_GivePerMesh(meshes, &FaceMesh::triangles, polygonCounts, polygons, [](const std::array<int, 3>& corners) {
      return ov_TzTessPolygon{{corners[0], corners[1], corners[2]}};
    });
    return GiveList(setCount, setFaces, *members);
  });
}

long yx_CreateMeshForFace(const double* limits, _YX_FACE* face) {
  Face* member = As<Face>(face);
  if (!member) return kBadHandle;
  if (!limits || !(limits[0] > 0) || !(limits[1] > 0)) return kBadArgument;
  return Attempt([&] {
    const double angle = ToRadians(std::clamp(limits[1], kMinDegrees, kMaxDegrees));
    std::vector<FaceMesh> meshes = MeshFaces(std::array{member}, {limits[0], angle, limits[0]});
    member->mesh = std::make_shared<const _YX_MESH>(_YX_MESH{std::move(meshes.front())});
    return kOk;
  });
}

long yx_GetFaceMesh(const _YX_FACE* face, const _YX_MESH** mesh) {
  const Face* member = As<Face>(face);
  if (!member) return kBadHandle;
  if (!mesh) return kBadArgument;
  *mesh = member->mesh.get();
  return *mesh ? kOk : kFailed;
}

long yx_GetMeshNumPnt(const _YX_MESH* mesh, long* count) {
  if (!mesh || !count) return kBadArgument;
  *count = std::ssize(mesh->mesh.nodes);
  return kOk;
}

long yx_GetMeshPoint(const _YX_MESH* mesh, long index, double* point, double* normal, double* uv) {
  if (!mesh || !point) return kBadArgument;
  if (index < 0 || index >= std::ssize(mesh->mesh.nodes)) return kBadArgument;
  const FaceMesh::Node& node = mesh->mesh.nodes[static_cast<std::size_t>(index)];
  node.point.CopyTo(point);
  if (normal) node.normal.CopyTo(normal);
  if (uv) {
    uv[0] = node.uv.x;
    uv[1] = node.uv.y;
  }
  return kOk;
}
