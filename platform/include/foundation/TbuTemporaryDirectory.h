#pragma once

#include <string>

#include "foundation/TbuFilePath.h"
#include "foundation/TbuNonCopyable.h"
#include "mh_export.h"

namespace tbx {

/// A private directory that is removed, with all it holds, when this object goes.
class MH_API TbuTemporaryDirectory : private TbuNonCopyable {
 public:
  /// @param parentVariable environment variable that names the directory to create it in. Without one, or when it is
  ///        unset or empty, the system's place for temporary files is used.
  explicit TbuTemporaryDirectory(const char* parentVariable = nullptr);
  ~TbuTemporaryDirectory();

  /// Creates the directory, unless it is open already. @return whether it is open.
  bool Open();
  void Close();

  /// The absolute path; empty while the directory is not open.
  const TbuFilePath& GetDirectoryPath() const { return m_path; }

 private:
  std::string m_parent;
  TbuFilePath m_path;
};

}  // namespace tbx
