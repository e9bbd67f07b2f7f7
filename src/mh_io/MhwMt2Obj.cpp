#include "mh_io/MhwMt2Obj.h"

#include "FileWriter.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/MhReport.h"

namespace {

constexpr mhns::LogSource kLog("mh_io/MhwMt2Obj");

constexpr int kDecimals = 15;

/// For each vertex index its number in the file, from 1; 0 for a vertex that none of the triangles uses.
std::vector<int> st_NumberVertices(const tbx::TbmTriangleSet& mesh, const std::vector<long long>& triangles) {
  std::vector<int> numbers(mesh.VertexIndexLimit());
  for (const long long triangle : triangles) {
    if (!mesh.IsValidTriangle(triangle)) continue;
    for (const int vertex : mesh.Corners(triangle)) numbers[vertex] = 1;
  }
  int count = 0;
  for (int& number : numbers) {
    if (number != 0) number = ++count;
  }
  return numbers;
}

void st_WriteLine(mhns::FileWriter& out, const char* keyword, const Vec3& values) {
  out << keyword;
  for (int axis = 0; axis < 3; ++axis) {
    out << " " << mhns::NumberText(values[axis], std::chars_format::scientific, kDecimals);
  }
  out << "\n";
}

/// Zero where the triangles give no direction.
Vec3 st_NormalOf(const tbx::TbmTriangleSet& mesh, int vertex) {
  // A handle wants a mesh that it may edit, but this one at most fills the store of triangle normals.
  Vec3 normal{};
  MhwVertexP(const_cast<tbx::TbmTriangleSet*>(&mesh), vertex).CalcNormal(normal.data(), false);
  return normal;
}

}  // namespace

MhwMt2Obj::MhwMt2Obj(const MhwMultiTriangle* mesh) : m_mesh(mesh ? mesh->GetWpDefMultiTriangle() : nullptr) {}

bool MhwMt2Obj::Write(const char* file, const std::vector<long long>& triangles, bool withNormals) const {
  if (!kLog.Assert(m_mesh != nullptr)) return false;
  mhns::FileWriter out(file);
  if (out.failed()) return false;
  const std::vector<int> numbers = st_NumberVertices(*m_mesh, triangles);

  for (const int vertex : m_mesh->Vertices()) {
    if (numbers[vertex] != 0) st_WriteLine(out, "v", mhns::PointOfLiveVertex(*m_mesh, vertex));
  }
  for (const int vertex : m_mesh->Vertices()) {
    if (withNormals && numbers[vertex] != 0) st_WriteLine(out, "vn", st_NormalOf(*m_mesh, vertex));
  }
  for (const long long triangle : triangles) {
    if (!m_mesh->IsValidTriangle(triangle)) continue;
    out << "f";
    for (const int vertex : m_mesh->Corners(triangle)) {
      const mhns::NumberText number(numbers[vertex]);
      out << " " << number;
      if (withNormals) out << "//" << number;
    }
    out << "\n";
  }
  return out.Close();
}

bool MhwMt2Obj::Write(const char* file, bool withNormals) const {
  if (!kLog.Assert(m_mesh != nullptr)) return false;
  return Write(file, {m_mesh->GetBeginTriangle(), m_mesh->GetEndTriangle()}, withNormals);
}
