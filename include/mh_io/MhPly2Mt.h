#pragma once

#include <string>
#include <utility>

#include "mh_export.h"
#include "mh_polygon/MhwFwd.h"

/// Reads a PLY file of triangles, in any storage mode and with any number types.
class MH_API MhPly2Mt {
 public:
  explicit MhPly2Mt(const char* file) : m_file(file ? file : "") {}
  explicit MhPly2Mt(std::string file) : m_file(std::move(file)) {}
  virtual ~MhPly2Mt() = default;

  /// Replaces the content of `mesh` by the file's vertices, in their order, and its faces. A face that repeats a vertex
  /// is dropped; other properties and elements are ignored.
  /// @return false, with the mesh unchanged, for a file that is missing, malformed or cut off, a coordinate that is not
  /// finite, a face that is no triangle, or an index out of range.
  bool ConvPly2WpDefMt(tbx::TbmTriangleSet* mesh);

 private:
  /// @return 0; 256 when the file cannot be opened or its header is unusable; 512 for data that are cut off or cannot
  /// be read, a face that is no triangle, or a corner out of range. The mesh is replaced only on success.
  long ReadPly(tbx::TbmTriangleSet* mesh) const;

  std::string m_file;
};
