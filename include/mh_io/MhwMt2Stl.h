#pragma once

#include <string>
#include <vector>

#include "mh_export.h"
#include "mh_io/MhStlMode.h"
#include "mh_polygon/MhwFwd.h"

/// Writes a mesh as STL, at first binary. ASCII keeps seven digits. Facet normals are zero unless the mesh has triangle
/// normal data attached.
class MH_API MhwMt2Stl {
 public:
  explicit MhwMt2Stl(const MhwMultiTriangle* mesh) : m_mesh(mesh) {}

  void SetAsciiMode() { m_mode = MH_STL_ASCII; }
  void SetBinaryMode() { m_mode = MH_STL_BINARY; }
  bool IsAsciiMode() const { return m_mode == MH_STL_ASCII; }
  bool IsBinaryMode() const { return m_mode == MH_STL_BINARY; }

  /// The text after "solid", or the binary header, which takes its first 80 characters.
  void SetHeader(const std::string& text) { m_header = text; }
  /// The text after "endsolid".
  void SetFooter(const std::string& text) { m_footer = text; }

  /// @return whether the whole file was written. Without a mesh, with a null triangle, or in ASCII with a line break
  /// in the header or footer, no file is created.
  bool ConvMt2Stl(const char* file) const;
  bool ConvMt2Stl(const std::vector<MhwTriangleP>& triangles, const char* file) const;

 private:
  template <class Triangles>
  bool WriteStlAscii(const Triangles& triangles, const char* file) const;
  template <class Triangles>
  bool WriteStlBinary(const Triangles& triangles, const char* file) const;

  const MhwMultiTriangle* m_mesh;
  MhStlMode m_mode = MH_STL_BINARY;
  std::string m_header;
  std::string m_footer;
};
