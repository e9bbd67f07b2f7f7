#pragma once

// Checks shared by the intrusive list and the B-rep templates built on it.

#include "mh_export.h"

namespace mhns::gfu {

/// Throws the failed verification `message` (code 2) unless `holds`. The message quotes the condition.
MH_API void Verify(bool holds, const char* message);

/// Logs the soft assertion "MH_ASSERT" unless `holds`, and returns `holds`.
MH_API bool Check(bool holds);

/// Records the exception being handled under `function` in the foundation's error chain and ends the chain. Never
/// throws; call it inside a `catch` block only.
MH_API void ClearCurrent(const char* function) noexcept;

}  // namespace mhns::gfu
