#include "mh_polygon/MhMeshFiles.h"

#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <locale>
#include <sstream>

#include "mh_io/ArchiveFile.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_polygon/MhwPolyline.h"
#include "mh_util/MhReport.h"
#include "mh_util/MhText.h"

namespace mhns {
namespace {

constexpr LogSource kLog("mh_polygon/MeshFiles");

template <class Transfer>
bool st_UseArchive(const char* path, tbx::TbmArchive::Mode mode, Transfer transfer) try {
  return TransferArchive(path, mode, transfer);
} catch (...) {
  if (tbx::g_pfnTbxWpAssertCB) tbx::g_pfnTbxWpAssertCB();
  return false;
}

// ---- The curvature file ----

static_assert(std::endian::native == std::endian::little, "the curvature file is written as the machine holds it");

constexpr std::size_t kHeaderBytes = 2 * sizeof(double);
constexpr std::size_t kRecordBytes = sizeof(std::int32_t) + 8 * sizeof(double);

/// One vertex's record, in the order of the file.
struct st_CurvatureRecord {
  std::int32_t integer = 0;
  double curvatures[2] = {};
  double directions[2][3] = {};

  void Put(std::string& bytes) const {
    const auto append = [&](const auto& value) { bytes.append(reinterpret_cast<const char*>(&value), sizeof(value)); };
    append(integer);
    for (const double value : curvatures) append(value);
    for (const auto& direction : directions) {
      for (const double value : direction) append(value);
    }
  }

  static st_CurvatureRecord Take(const char*& bytes) {
    const auto take = [&](auto& value) {
      std::memcpy(&value, bytes, sizeof(value));
      bytes += sizeof(value);
    };
    st_CurvatureRecord record;
    take(record.integer);
    for (double& value : record.curvatures) take(value);
    for (auto& direction : record.directions) {
      for (double& value : direction) take(value);
    }
    return record;
  }
};

/// A text line with three numbers; commas between them count as blanks.
bool st_ParsePoint(std::string line, _fw_vec& point) {
  std::replace(line.begin(), line.end(), ',', ' ');
  std::string_view text = line;
  return NextNumbers(text, point.x, point.y, point.z);
}

void st_AppendPoints(std::istream& in, std::vector<_fw_vec>& points) {
  std::string line;
  while (ReadLine(in, line)) {
    _fw_vec point{};
    if (st_ParsePoint(line, point)) points.push_back(point);
  }
}

std::string st_Coordinates(const Vec3& point) { return Format("%g, %g, %g", point.x, point.y, point.z); }

/// A text file whose numbers do not follow the host's locale, which may group thousands.
std::ofstream st_OpenText(const char* path) {
  std::ofstream out(path ? path : "");
  out.imbue(std::locale::classic());
  return out;
}

}  // namespace

bool g_SaveMultiTriangle(const char* path, const tbx::TbmTriangleSet* mesh) {
  return path && mesh && st_UseArchive(path, tbx::TbmArchive::kStore, [&](auto& archive) { archive << *mesh; });
}

bool g_LoadMultiTriangle(const char* path, tbx::TbmTriangleSet* mesh) {
  return path && mesh && st_UseArchive(path, tbx::TbmArchive::kLoad, [&](auto& archive) { archive >> *mesh; });
}

long g_WriteCurvature(tbx::TbmTriangleSet* mesh, const VertexWorkDataManager<MhwPartition::CurvatureInfo>& curvature,
                      const VertexWorkDataManager<int>& integers, std::string path, double first, double second) {
  if (!mesh) return kLog.Error("mesh");
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return kLog.Error("open");

  std::string bytes;
  bytes.append(reinterpret_cast<const char*>(&first), sizeof(first));
  bytes.append(reinterpret_cast<const char*>(&second), sizeof(second));
  for (const MhwVertexP vertex : VerticesOf(mesh)) {
    const std::optional<int> integer = integers.Find(vertex);
    const std::optional<MhwPartition::CurvatureInfo> info = curvature.Find(vertex);
    if (!integer || !info) {
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      return kLog.Error("GetData");
    }
    st_CurvatureRecord record;
    record.integer = *integer;
    record.curvatures[0] = info->GetMaxCurvature();
    record.curvatures[1] = info->GetMinCurvature();
    info->GetMaxCurvatureDir(record.directions[0]);
    info->GetMinCurvatureDir(record.directions[1]);
    record.Put(bytes);
  }
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return out ? 0 : kLog.Error("write");
}

long g_ReadCurvature(tbx::TbmTriangleSet* mesh, std::string path,
                     VertexWorkDataManager<MhwPartition::CurvatureInfo>& curvature,
                     VertexWorkDataManager<int>& integers, double& first, double& second) {
  if (!mesh) return kLog.Error("mesh");
  std::ifstream in(path, std::ios::binary);
  if (!in) return kLog.Error("open");
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const MeshRange<MhwVertexP> vertices = VerticesOf(mesh);
  // Nothing is stored from a file that was cut off.
  if (bytes.size() < kHeaderBytes + kRecordBytes * vertices.size()) return kLog.Error("read");

  const char* cursor = bytes.data();
  std::memcpy(&first, cursor, sizeof(first));
  std::memcpy(&second, cursor + sizeof(first), sizeof(second));
  cursor += kHeaderBytes;
  for (const MhwVertexP vertex : vertices) {
    const st_CurvatureRecord record = st_CurvatureRecord::Take(cursor);
    const MhwPartition::CurvatureInfo info(record.curvatures[0], record.curvatures[1], record.directions[0],
                                           record.directions[1]);
    if (!integers.Set(vertex, record.integer) || !curvature.Set(vertex, info)) return kLog.Error("SetData");
  }
  return 0;
}

void g_WritePol(const std::vector<_fw_vec>& points, bool closed, const char* path) {
  std::ofstream out = st_OpenText(path);
  if (!out) return;
  out << (closed ? "1\n" : "0\n") << points.size() << '\n';
  for (const _fw_vec& point : points) out << Format("%.6e %.6e %.6e\n", point.x, point.y, point.z);
}

void g_ReadPol(const char* path, std::vector<_fw_vec>& points, bool& closed) {
  closed = false;
  std::ifstream in(path ? path : "");
  std::string line;
  if (!ReadLine(in, line)) return;
  closed = !line.empty() && line.front() == '1';
  if (!ReadLine(in, line)) return;  // The count, which the lines tell anyway.
  st_AppendPoints(in, points);
}

void g_WritePolyline(const char* path, const MhwPolyline& polyline) {
  std::ofstream out(path ? path : "");
  if (!out) return;
  std::vector<_fw_vec> points;
  polyline.CollectPoints(points);
  for (const _fw_vec& point : points) out << Format("%.15e, %.15e, %.15e\n", point.x, point.y, point.z);
}

void g_ReadPolyline(const char* path, std::vector<_fw_vec>& points) {
  std::ifstream in(path ? path : "");
  st_AppendPoints(in, points);
}

void g_WriteMultiTriangleIdMap(tbx::TbmTriangleSet* mesh, const char* path, bool centres) {
  std::ofstream out = st_OpenText(path);
  if (!out || !mesh) return;
  for (const MhwVertexP vertex : VerticesOf(mesh)) {
    out << "v " << vertex.index() << " : " << st_Coordinates(vertex.point()) << '\n';
  }
  for (const MhwEdgeP edge : EdgesOf(mesh)) {
    const auto [a, b] = edge.points();
    out << "e " << edge.index() << " : " << st_Coordinates(a) << ", " << st_Coordinates(b);
    if (centres) out << ", center = " << st_Coordinates(edge.centre());
    out << '\n';
  }
  for (const MhwTriangleP triangle : TrianglesOf(mesh)) {
    const auto [a, b, c] = triangle.points();
    out << "t " << triangle.index() << " : " << st_Coordinates(a) << ", " << st_Coordinates(b) << ", "
        << st_Coordinates(c);
    if (centres) out << ", center = " << st_Coordinates(triangle.centre());
    out << '\n';
  }
}

long g_WriteStl(tbx::TbmTriangleSet* mesh, const std::vector<unsigned long>& triangles,
                const std::ostringstream& path) {
  std::ofstream out(path.str());
  if (!out) return 0;
  out << "solid Part1\n";
  for (const unsigned long index : triangles) {
    float corners[9];
    if (!mesh || index > INT_MAX || !mesh->GetTrianglePoint(static_cast<int>(index), corners)) continue;
    const Vec3 p0 = Vec3::From(corners), p1 = Vec3::From(corners + 3), p2 = Vec3::From(corners + 6);
    const Vec3 normal = Cross(p1 - p0, p2 - p0);
    out << Format("facet normal %g %g %g\nouter loop\n", normal.x, normal.y, normal.z);
    for (const Vec3& corner : {p0, p1, p2}) out << Format("vertex %g %g %g\n", corner.x, corner.y, corner.z);
    out << "endloop\nendfacet\n";
  }
  out << "endsolid Part1\n";
  return 0;
}

}  // namespace mhns
