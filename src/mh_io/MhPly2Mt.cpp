#include "mh_io/MhPly2Mt.h"

#include <cmath>

#include "MeshCollector.h"
#include "PlyReader.h"
#include "mh_util/MhReport.h"

namespace {

using mhns::MeshCollector;
using mhns::PlyElement;
using mhns::PlyProperty;
using mhns::PlyReader;

constexpr mhns::LogSource kLog("mh_io/MhPly2Mt");

enum Result : long { kOk = 0, kUnreadableHeader = 256, kUnreadableData = 512 };

/// Reads every instance of an element and shows `visit` its values, by the position of their property.
template <class Visit>
bool st_ReadInstances(PlyReader& reader, const PlyElement& element, const Visit& visit) {
  std::vector<double> values(element.properties.size());
  for (long long instance = 0; instance < element.count && !values.empty(); ++instance) {
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (!reader.ReadOrSkip(element.properties[i], values[i])) return false;
    }
    if (!visit(values)) return false;
  }
  return true;
}

bool st_ReadVertices(PlyReader& reader, const PlyElement& element, MeshCollector& collector) {
  const auto at = element.FindTriple({"x", "y", "z"});
  return at && st_ReadInstances(reader, element, [&](const std::vector<double>& values) {
           return collector.AddPoint({values[(*at)[0]], values[(*at)[1]], values[(*at)[2]]});
         });
}

bool st_ReadTriangle(PlyReader& reader, const PlyProperty& list, MeshCollector& collector) {
  double length = 1;
  if (list.lengthType && !reader.ReadValue(*list.lengthType, length)) return false;
  if (!kLog.Assert(length == 3)) return false;

  long long corners[3];
  for (long long& corner : corners) {
    double value;
    if (!reader.ReadValue(list.type, value) || !(std::abs(value) <= INT32_MAX)) return false;
    corner = static_cast<long long>(value);
  }
  collector.AddFace(corners[0], corners[1], corners[2]);
  return true;
}

bool st_ReadFaces(PlyReader& reader, const PlyElement& element, int listPosition, MeshCollector& collector) {
  const PlyProperty& list = element.properties[listPosition];
  double ignored;
  for (long long face = 0; face < element.count; ++face) {
    for (const PlyProperty& property : element.properties) {
      if (!(&property == &list ? st_ReadTriangle(reader, list, collector) : reader.ReadOrSkip(property, ignored))) {
        return false;
      }
    }
  }
  return true;
}

/// -1 when the element has no list of corners under either of its usual names.
int st_FindCornerList(const PlyElement& faces) {
  const int position = faces.Find("vertex_indices");
  return position >= 0 ? position : faces.Find("vertex_index");
}

}  // namespace

long MhPly2Mt::ReadPly(tbx::TbmTriangleSet* mesh) const {
  PlyReader reader(m_file.c_str());
  if (!reader.ReadHeader()) return kUnreadableHeader;
  const PlyElement* vertices = reader.Find("vertex");
  const PlyElement* faces = reader.Find("face");
  const int cornerList = faces ? st_FindCornerList(*faces) : -1;
  if (!vertices || vertices->properties.empty()) return kUnreadableHeader;
  // Checked before the counts reserve memory.
  if (!reader.AreCountsPlausible()) return kUnreadableData;

  MeshCollector collector(cornerList >= 0 ? faces->count : 0, vertices->count);
  const auto read = [&](const PlyElement& element) {
    if (&element == vertices) return st_ReadVertices(reader, element, collector);
    if (&element == faces && cornerList >= 0) return st_ReadFaces(reader, element, cornerList, collector);
    return st_ReadInstances(reader, element, [](const std::vector<double>&) { return true; });
  };
  return std::ranges::all_of(reader.elements(), read) && collector.Create(mesh) ? kOk : kUnreadableData;
}

bool MhPly2Mt::ConvPly2WpDefMt(tbx::TbmTriangleSet* mesh) {
  if (!kLog.Assert(mesh != nullptr)) return false;
  return kLog.Guarded("MhPly2Mt::ConvPly2WpDefMt", false, [&] { return ReadPly(mesh) == kOk; });
}
