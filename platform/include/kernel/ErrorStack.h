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

/// Pushes "message,[file],[line]" if the debug level is above 0. Null texts are replaced by stock phrases.
MH_API void yx_ErrorPush2(const char* function, long code, const char* message, const char* file, int line) noexcept;

/// Pushes the same, prints the stack to "./erutil.stat" if the debug level is above 0, and clears it.
MH_API void yx_ErrorClear2(const char* function, long code, const char* message, const char* file, int line) noexcept;
