#pragma once

#include <array>
#include <string>

#include "mh_export.h"
#include "mh_io/MhStlMode.h"
#include "mh_polygon/MhwFwd.h"

/// Reads an STL file. It counts as ASCII when its first line begins with "solid" and its second holds "facet".
class MH_API MhStl2Mt {
 public:
  explicit MhStl2Mt(const char* file) : MhStl2Mt(std::string(file ? file : "")) {}
  explicit MhStl2Mt(std::string file);
  virtual ~MhStl2Mt() = default;

  /// Replaces the content of `mesh` by the file's triangles. Corners with exactly equal coordinates become one vertex,
  /// and vertices are numbered by x, then y, then z. A triangle with two equal corners is dropped; its vertices stay.
  /// @return false, with the mesh unchanged, for a file that is missing, malformed or cut off, or a coordinate that is
  /// not finite.
  bool ConvStl2WpDefMt(tbx::TbmTriangleSet* mesh);

  /// After a conversion: the text after "solid", or the 80 bytes of a binary header and a zero byte.
  /// These three return 0, or 256 when the file could not be opened.
  long GetHeader(std::string& text) const;
  /// The same, cut or filled with zeros to 80 bytes, and a zero byte.
  long GetHeader(char buffer[81]) const;
  /// The text after "endsolid"; empty for a binary file.
  long GetFooter(std::string& text) const;

 private:
  class Welder;

  long JudgeStlMode();
  long ReadAsciiMode(Welder& welder);
  long ReadBinaryMode(Welder& welder);

  std::string m_file;
  MhStlMode m_mode = MH_STL_UNKNOWN;
  std::string m_asciiHeader;
  std::array<char, 81> m_binaryHeader{};
  std::string m_asciiFooter;
};
