#pragma once

// The trail of failures that led to an error, kept for developers who raise the debug level. Safe from any thread.

#include "mh_export.h"

/// 0, the level at first, keeps no trail.
MH_API int yx_GetDebugLevel();
MH_API void yx_SetDebugLevel(int level);

MH_API void erPush(const char* function, long code, const char* text);

/// Replaces the file by the stack, oldest record first, each as a line "function (code): text".
MH_API void erPrint(const char* path);

MH_API void erClear();
