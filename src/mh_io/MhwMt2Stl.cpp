#include "mh_io/MhwMt2Stl.h"

#include <algorithm>

#include "FileWriter.h"
#include "StlFormat.h"
#include "mh_polygon/MhwMultiTriangle.h"
#include "mh_util/MhReport.h"

namespace {

constexpr mhns::LogSource kLog("mh_io/MhwMt2Stl");

constexpr int kDecimals = 6;
constexpr std::size_t kNormalWidth = 13;

mhns::StlFacet st_FacetOf(const MhwTriangleP& triangle) {
  mhns::StlFacet facet{};
  const tbx::TbmTriangleSet& mesh = *triangle.container();
  if (mesh.HasTriangleNormalData()) triangle.normal().CopyTo(facet.normal.data());
  for (int k = 0; k < 3; ++k) facet.corners[k] = mesh.Point(mesh.Corners(triangle.index())[k]);
  return facet;
}

/// Each value comes after a blank, and is padded on the left to `width`.
void st_WriteLine(mhns::FileWriter& out, const char* keyword, const std::array<float, 3>& values, std::size_t width) {
  out << keyword;
  for (const float value : values) {
    const mhns::NumberText text(value, std::chars_format::scientific, kDecimals);
    out << std::string(1 + std::max(width, text.size()) - text.size(), ' ') << text;
  }
  out << "\n";
}

}  // namespace

template <class Triangles>
bool MhwMt2Stl::WriteStlAscii(const Triangles& triangles, const char* file) const {
  if (mhns::HasLineBreak(m_header) || mhns::HasLineBreak(m_footer)) return false;
  mhns::FileWriter out(file);
  out << "solid " << m_header << "\n";
  for (const MhwTriangleP triangle : triangles) {
    if (out.failed()) return false;
    const mhns::StlFacet facet = st_FacetOf(triangle);
    st_WriteLine(out, "  facet normal", facet.normal, kNormalWidth);
    out << "    outer loop\n";
    for (const std::array<float, 3>& corner : facet.corners) st_WriteLine(out, "      vertex", corner, 0);
    out << "    endloop\n  endfacet\n";
  }
  out << "endsolid " << m_footer << "\n";
  return out.Close();
}

template <class Triangles>
bool MhwMt2Stl::WriteStlBinary(const Triangles& triangles, const char* file) const {
  std::string header = m_header;
  header.resize(mhns::kStlHeaderSize);
  mhns::FileWriter out(file);
  out << header;
  out.WriteRaw(static_cast<std::uint32_t>(triangles.size()));
  for (const MhwTriangleP triangle : triangles) {
    if (out.failed()) return false;
    out.WriteRaw(st_FacetOf(triangle));
    out.WriteRaw(std::uint16_t{0});
  }
  return out.Close();
}

bool MhwMt2Stl::ConvMt2Stl(const char* file) const {
  if (!kLog.Assert(m_mesh && m_mesh->GetWpDefMultiTriangle())) return false;
  return IsAsciiMode() ? WriteStlAscii(m_mesh->triangles(), file) : WriteStlBinary(m_mesh->triangles(), file);
}

bool MhwMt2Stl::ConvMt2Stl(const std::vector<MhwTriangleP>& triangles, const char* file) const {
  if (!kLog.Assert(std::ranges::all_of(triangles, &MhwTriangleP::IsValid))) return false;
  return IsAsciiMode() ? WriteStlAscii(triangles, file) : WriteStlBinary(triangles, file);
}
