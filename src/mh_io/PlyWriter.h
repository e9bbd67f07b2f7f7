#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "mh_io/FileWriter.h"
#include "mh_io/MhPlyFormat.h"

namespace mhns {

struct PlyContent {
  std::size_t vertexCount = 0;
  bool withNormals = false;
  std::size_t faceCount = 0;
  /// Begin with the two marks that files of the library's own meshes and clouds carry.
  bool withMarks = true;
  const char* comment = nullptr;
};

/// Writes the one kind of PLY file that the library makes: vertices, perhaps with normals, then triangles.
class PlyWriter {
 public:
  explicit PlyWriter(const MhPlyFormat& format) : m_mode(format.storageMode()), m_type(format.outputType()) {}

  /// Creates the file and writes the header. Creates nothing for an unknown type or a comment that PLY cannot hold.
  [[nodiscard]] bool Open(const char* file, const PlyContent& content);
  /// `normal` counts only when the header has normals. False also for a value that the output type cannot hold.
  [[nodiscard]] bool WriteVertex(const float* point, const float* normal = nullptr);
  void WriteFace(const std::array<std::uint32_t, 3>& corners);
  /// @return whether everything has reached the file.
  [[nodiscard]] bool Close() { return m_file && m_file->Close(); }

 private:
  bool WriteTriple(const float* values, bool endsLine);
  template <class Number>
  void WriteValue(Number value, bool endsLine);

  e_ply_storage_mode m_mode;
  e_ply_type m_type;
  bool m_withNormals = false;
  std::optional<FileWriter> m_file;
};

}  // namespace mhns
