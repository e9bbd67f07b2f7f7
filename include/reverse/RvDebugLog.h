#pragma once

#include <cstdint>
#include <string>

#include "foundation/TbuFilePath.h"
#include "mh_export.h"

namespace mhns {

/// The debug switch handed to the stages of a run: a stage writes its debug files only when the level is high enough
/// and a directory is set.
class MH_API RvDebugLog {
 public:
  RvDebugLog() = default;
  /// A negative level is taken as 0.
  RvDebugLog(std::int32_t level, const std::string& directory);
  RvDebugLog(const RvDebugLog&) = default;
  RvDebugLog& operator=(const RvDebugLog&) = default;
  virtual ~RvDebugLog();

  std::int32_t GetLevel() const { return m_level; }
  std::string GetLogDir() const { return m_directory.str(); }

  bool IsEnableLogDir() const { return !m_directory.empty(); }
  /// Whether `level` is reached and a directory is set.
  bool IsEnableDebugLevelAndDir(std::int32_t level) const { return level <= m_level && IsEnableLogDir(); }
  bool IsEnableLog() const { return IsEnableDebugLevelAndDir(1); }
  bool IsEnableDebugInput() const { return IsEnableDebugLevelAndDir(2); }
  bool IsEnableDetailInfo() const { return IsEnableDebugLevelAndDir(3); }

  /// The directory joined with `fileName`.
  std::string MakeFilePath(const std::string& fileName) const;

 private:
  std::int32_t m_level = 0;
  tbx::TbuFilePath m_directory;
};

}  // namespace mhns
