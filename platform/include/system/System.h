#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "mh_export.h"

namespace sys {

/// Creates a directory with a fresh name, open to this user only, in `parent` (empty: the system's place for temporary
/// files). @return its absolute path, or nothing on failure.
MH_API std::optional<std::string> MakeUniqueDirectory(const std::string& parent);

/// Removes a directory with all it holds. Symbolic links are removed, not followed.
MH_API bool RemoveDirectoryTree(const std::string& path);

/// The absolute path of the running program, or nothing when the system does not tell.
MH_API std::optional<std::string> GetExecutablePath();

/// The directory of the running program, with its closing "/".
MH_API std::optional<std::string> GetExecutableDirectory();

/// Starts the running program afresh, with the same arguments, once the variable `name` of its environment is set to
/// `value`: for settings that a library reads only as it is loaded. Returns, having changed nothing, when the variable
/// is set already or the program cannot be started again.
MH_API void RestartWithEnvironment(const char* name, const char* value, char** arguments);

/// The number of the running process.
MH_API unsigned long GetCurrentProcessId();

/// Milliseconds on a clock that never runs backwards; only differences have a meaning.
MH_API std::uint64_t GetTickCount64();

/// The bytes that this process can hope to use: the machine's memory, or less where a limit is set.
MH_API std::uint64_t GetMemoryLimit();

/// Gives the memory that the allocator holds free back to the system, from the pools of every thread: a pool keeps
/// what a thread once held, after a parallel loop whose threads made what was later freed elsewhere. Nothing where
/// the C library has no such call.
MH_API void ReleaseFreeMemory();

/// Whether someone watches standard error, rather than a file or a pipe taking it.
MH_API bool IsErrorOutputTerminal();

using Guid = std::array<std::uint8_t, 16>;

/// A random (version 4) GUID, or nothing when the system has no randomness to give.
MH_API std::optional<Guid> CreateGuid();

}  // namespace sys
