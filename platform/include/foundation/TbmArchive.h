#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/TbmTriangleSet.h"
#include "foundation/TbuStdioFile.h"
#include "mh_export.h"

namespace tbx {

/// Where the host wants to hear of a failed archive; may be null.
extern MH_API void (*g_pfnTbxWpAssertCB)();

/// Stores meshes in a file and loads them back exactly: with every index, the gaps between them, the direction of each
/// edge, the stored normals, and the work-data slots under their ids.
///
/// Every failure throws TbuRuntimeError: a file that is not open, a full disk, data that is cut off, damaged or of
/// another kind, an operation against the archive's mode.
class MH_API TbmArchive {
 public:
  enum Mode { kStore = 9, kLoad = 10 };

  /// The file has to outlive the archive.
  TbmArchive(TbuFile& file, Mode mode);

  TbmArchive& operator<<(const TbmTriangleSet& mesh);
  /// Replaces all of the mesh, or on failure nothing.
  TbmArchive& operator>>(TbmTriangleSet& mesh);

  /// Makes sure that what was stored has reached the file, and ends the archive. Only the first call can throw.
  void Close();

 private:
  TbuFile* m_file;
  Mode m_mode;
};

using TbmArchiveBase = TbmArchive;

}  // namespace tbx
