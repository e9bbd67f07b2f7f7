#pragma once

#include "kernel/Handles.h"

namespace mhns {

/// Saves the whole kernel model to a model file. Like all debug output, it tells nobody when it fails.
MH_API void g_WriteWnfForDebug(const char* path);

/// The same for some bodies, faces, edges or groups. Null entries are skipped; with none left, no file is written.
MH_API void g_WriteEntitiesToWnfForDebug(long count, HandleArray entities, const char* path);

}  // namespace mhns
