#include "support/Meshes.h"

#include <ostream>

#include "foundation/TbmWpMultiTriangleCreator.h"

namespace mhtest {

tbx::TbmTriangleSet MeshOf(const Shape& shape) {
  tbx::TbmWpMultiTriangleCreator creator;
  for (const Vec3& point : shape.points) creator.AddPoint(point.x, point.y, point.z);
  for (const auto& [a, b, c] : shape.triangles) creator.AddTriangle(a, b, c);
  tbx::TbmTriangleSet mesh;
  creator.Create(&mesh);
  return mesh;
}

Shape ShapeOf(const tbx::TbmTriangleSet& mesh) {
  Shape shape;
  std::vector<int> numbers(mesh.VertexIndexLimit());
  for (const int vertex : mesh.Vertices()) {
    numbers[vertex] = static_cast<int>(shape.points.size());
    shape.points.push_back(Vec3::From(mesh.Point(vertex).data()));
  }
  for (const int triangle : mesh.Triangles()) {
    const auto [a, b, c] = mesh.Corners(triangle);
    shape.triangles.push_back({numbers[a], numbers[b], numbers[c]});
  }
  return shape;
}

std::ostream& operator<<(std::ostream& out, const Attachments& attachments) {
  return out << attachments.slots << " slots" << (attachments.vertexNormals ? ", vertex normals" : "")
             << (attachments.triangleNormals ? ", triangle normals" : "");
}

Attachments AttachmentsOf(const tbx::TbmTriangleSet& mesh) {
  return {mesh.GetWorkDataCount(), mesh.HasVertexNormalData(), mesh.HasTriangleNormalData()};
}

int TriangleUnder(const tbx::TbmTriangleSet& mesh, double x, double y) {
  for (const int triangle : mesh.Triangles()) {
    const auto [a, b, c] = mesh.Corners(triangle);
    const Vec3 pa = Vec3::From(mesh.Point(a).data()), pb = Vec3::From(mesh.Point(b).data()),
               pc = Vec3::From(mesh.Point(c).data());
    const auto side = [&](const Vec3& p, const Vec3& q) { return (q.x - p.x) * (y - p.y) - (q.y - p.y) * (x - p.x); };
    const double s0 = side(pa, pb), s1 = side(pb, pc), s2 = side(pc, pa);
    if ((s0 >= 0 && s1 >= 0 && s2 >= 0) || (s0 <= 0 && s1 <= 0 && s2 <= 0)) return triangle;
  }
  return -1;
}

}  // namespace mhtest
