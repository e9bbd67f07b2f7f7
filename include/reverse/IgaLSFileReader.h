#pragma once

// LS-DYNA keyword files read back into the kernel.

#include <string>

#include "mh_export.h"
#include "reverse/RvDebugLog.h"

/// Reads the parts, nodes and NURBS shell patches of a keyword file and skips every other card. Each part becomes a
/// body of its id, named "<id>_<title>", and each patch a face on its whole surface, without weights or trimming.
/// Lines may end in CR LF and be of any length; comment lines and blank lines are skipped wherever they stand, but a
/// part's title line may be blank.
class MH_API IgaLSFileReader {
 public:
  struct Option {
    mhns::RvDebugLog debugLog;  ///< from level 1 the counts are logged, from level 3 the model is written there
  };

  struct Result {
    long nodeCount = 0;
    long partCount = 0;
    long patchCount = 0;
  };

  /// @param result filled on success, if not null.
  /// @return 0; 1 when the file cannot be read; 2, 3 or 4 when a part, a node or a patch is malformed; 5 or 6 when a
  ///         part's body cannot be made; 11 when a patch names a node or a part that the file lacks or its surface
  ///         cannot be made; 99 after an exception. Bodies and faces made before a failure stay.
  static long Read(const std::string& path, const Option& option, Result* result);
};
