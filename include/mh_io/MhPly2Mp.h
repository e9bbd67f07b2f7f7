#pragma once

#include <memory>
#include <string>

#include "foundation/TbmWpPointReader.h"
#include "mh_export.h"

/// Delivers the vertices of a PLY file, and their normals if it has any, in chunks and in constant memory.
///
/// The first element of the file has to be "vertex", with x, y and z, and the file has to be long enough for the counts
/// of its header. Any other file has no points and cannot be read.
class MH_API MhPly2Mp : public tbx::TbmWpPointReader {
 public:
  /// Opens the file and reads its header.
  MhPly2Mp(const char* file, bool outOfCore);
  MhPly2Mp(const std::string& file, bool outOfCore) : MhPly2Mp(file.c_str(), outOfCore) {}
  ~MhPly2Mp() override;

  bool IsUseNormal() const override;
  bool IsUseColor() const override { return false; }
  /// As the header says; a file that is cut off inside the points fails only in Read.
  long long GetPointNum() override;
  long long GetOutOfCorePointNum() const override { return m_outOfCore ? 0 : -1; }

  /// Fails at a vertex that is cut off, unreadable, not finite or holds a list, and from then on until Rewind. The
  /// points before it are in the buffers.
  bool Read(std::uint32_t* count, float* points, float* normals, unsigned char* colors, std::uint64_t* orgIndices,
            bool* end) override;
  using TbmWpPointReader::Read;
  bool Rewind() override;

 private:
  class Source;

  std::unique_ptr<Source> m_source;
  bool m_outOfCore;
};
