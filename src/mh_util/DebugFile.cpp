#include "mh_util/MhDebugFile.h"

#include <cstdarg>
#include <cstdlib>
#include <mutex>

namespace mhns {

std::string DebugFileOpen::s_strDebugLogDir;
bool DebugFileOpen::s_bDebugLogDirInitialized = false;

DebugFileOpen::DebugFileOpen(const char* fileName) {
  const std::string& directory = GetDebugLogDir();
  if (!directory.empty() && fileName) m_file = std::fopen((directory + '/' + fileName).c_str(), "a");
}

DebugFileOpen::~DebugFileOpen() {
  if (m_file) std::fclose(m_file);
}

void DebugFileOpen::Print(const char* format, ...) const {
  if (!m_file) return;
  std::va_list arguments;
  va_start(arguments, format);
  std::vfprintf(m_file, format, arguments);
  va_end(arguments);
}

const std::string& DebugFileOpen::GetDebugLogDir() {
  // The first to ask may be the workers of a parallel loop.
  static std::once_flag environmentRead;
  std::call_once(environmentRead, [] {
    const char* directory = std::getenv("MH_DEBUG_LOG_DIR");
    if (!s_bDebugLogDirInitialized) SetDebugLogDir(directory ? directory : "");
  });
  return s_strDebugLogDir;
}

void DebugFileOpen::SetDebugLogDir(const std::string& directory) {
  s_strDebugLogDir = directory;
  s_bDebugLogDirInitialized = true;
}

}  // namespace mhns
