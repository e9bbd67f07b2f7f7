#include <charconv>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "mh_polygon/MhDirectedVertex.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/MhText.h"
#include "reverse/MhwBaseSurface.h"

namespace {

/// A file's point ties to a mesh vertex nearer than this (mm).
constexpr double kVertexMatchDistance = 0.001;

/// The records of a directed-vertex file, each kind in file order.
struct st_DirectedVertexRecords {
  std::size_t vertexCount = 0;
  std::vector<Vec3> points, normals, firstDirections, secondDirections;
  std::vector<bool> flags;
};

/// Takes a number off the front of `text` as the C library's scanning does: white space skipped, then the longest
/// number there, whatever follows it. False, with `text` unchanged, when no number starts there.
template <class Number>
bool st_ScanNumber(std::string_view& text, Number& value) {
  std::size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r'))) ++at;
  if (at + 1 < text.size() && text[at] == '+' && text[at + 1] != '-' && text[at + 1] != '+') ++at;
  const char* begin = text.data() + at;
  const auto [end, error] = std::from_chars(begin, text.data() + text.size(), value);
  if (error != std::errc()) return false;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return true;
}

/// Reads one line into the records. @return false for a known record that does not parse.
bool st_ReadRecord(std::string_view line, st_DirectedVertexRecords& records) {
  if (line.empty() || line[0] == '#') return true;
  const auto startsWith = [&](std::string_view head) { return line.substr(0, head.size()) == head; };
  const auto readVector = [&](std::size_t headLength, std::vector<Vec3>* list) {
    std::string_view rest = line.substr(headLength);
    Vec3 value;
    if (!st_ScanNumber(rest, value.x) || !st_ScanNumber(rest, value.y) || !st_ScanNumber(rest, value.z)) return false;
    if (list) list->push_back(value);
    return true;
  };
  const auto readInteger = [&](std::size_t headLength, int& value) {
    std::string_view rest = line.substr(headLength);
    return st_ScanNumber(rest, value);
  };
  int integer = 0;
  if (startsWith("v ")) {
    if (!readInteger(2, integer)) return false;
    ++records.vertexCount;
    return true;
  }
  if (startsWith("e0 ")) return readVector(3, &records.firstDirections);
  if (startsWith("e1 ")) return readVector(3, &records.secondDirections);
  if (startsWith("e2 ") || startsWith("e3 ")) return readVector(3, nullptr);
  if (startsWith("p ")) return readVector(2, &records.points);
  if (startsWith("n ")) return readVector(2, &records.normals);
  if (startsWith("r ")) {
    if (!readInteger(2, integer)) return false;
    records.flags.push_back(integer == 1);
    return true;
  }
  if (startsWith("g ")) return readInteger(2, integer);
  return true;
}

}  // namespace

bool MhwBaseSurface::ReadDirectedVertex(tbx::TbmTriangleSet* mesh, const char* path,
                                        std::vector<MhDirectedVertex>& vertices) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  st_DirectedVertexRecords records;
  std::string line;
  // Lines of any length are read whole.
  while (mhns::ReadLine(in, line)) {
    if (!st_ReadRecord(line, records)) return false;
  }
  if (records.vertexCount == 0) return true;
  // Every vertex needs each of its records; a shorter list is a broken file.
  const std::size_t count = records.vertexCount;
  if (mesh == nullptr || records.points.size() < count || records.normals.size() < count ||
      records.firstDirections.size() < count || records.secondDirections.size() < count || records.flags.size() < count)
    return false;

  const MhwMultiTriangle wrapper(mesh);
  for (std::size_t i = 0; i < count; ++i) {
    const Vec3& point = records.points[i];
    MhwVertexP match;
    for (const MhwVertexP vertex : wrapper.vertices()) {
      if (vertex.IsValid() && Distance(vertex.point(), point) < kVertexMatchDistance) {
        match = vertex;
        break;
      }
    }
    if (!match) return false;
    MhDirectedVertex directed(match);
    directed.m_point = point;
    directed.SetNormal(records.normals[i].data());
    directed.SetExtendDir(records.firstDirections[i].data(), records.secondDirections[i].data());
    directed.m_bFixed = records.flags[i];
    vertices.push_back(directed);
  }
  return true;
}
