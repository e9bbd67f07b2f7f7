#pragma once

#include <cstdio>
#include <string>

#include "mh_export.h"

namespace mhns {

/// A text file in the debug directory, open for appending while the object lives. Without a directory, or when the
/// file cannot be opened, there is no file and nobody is told.
class MH_API DebugFileOpen {
 public:
  explicit DebugFileOpen(const char* fileName);
  DebugFileOpen(const DebugFileOpen&) = delete;
  DebugFileOpen& operator=(const DebugFileOpen&) = delete;
  ~DebugFileOpen();

  /// Null when there is no file.
  std::FILE* GetFileP() const { return m_file; }

  /// Writes to the file, if there is one.
  void Print(const char* format, ...) const MH_PRINTF(2, 3);

  /// The directory that was set, or else that of MH_DEBUG_LOG_DIR at the first call. Empty means no debug files.
  static const std::string& GetDebugLogDir();
  static void SetDebugLogDir(const std::string& directory);

 private:
  static std::string s_strDebugLogDir;
  static bool s_bDebugLogDirInitialized;

  std::FILE* m_file = nullptr;
};

}  // namespace mhns
