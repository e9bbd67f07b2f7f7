#pragma once

// Running the programs that come with the host, such as the surface reconstruction, and waiting for them.

#include <string>
#include <vector>

#include "mh_export.h"

namespace mhns {

/// Runs a program to its end in `workDirectory`, where its relative paths lead, with the caller's environment and
/// without a shell. Its standard input and output are closed off, and what it writes to its error output goes to the
/// log. A cancel request that arrives while it runs ends it within about a second: it is asked to end, then killed.
/// So does a cancel that another step of the operation acknowledges meanwhile; with one acknowledged or asked for
/// before the call, no program is started.
/// @param arguments the program's path first, each argument as it is to arrive.
/// @param pumpProgress let the host refresh its display every 100 ms while the program runs.
/// @param exitCode if not null, gets the program's exit code, or -1 when it did not start or a signal ended it.
/// @return true when the program started, exited with code 0 and no cancel was requested; when one was, or had been
/// acknowledged, the request is acknowledged and the answer is false.
MH_API bool g_ExecProcess(const std::vector<std::string>& arguments, const std::string& workDirectory,
                          bool pumpProgress, int* exitCode = nullptr);

/// The same for a command line, split at blanks outside double quotes; the quotes themselves are dropped, and no other
/// character has a meaning. A path that holds a double quote can only be passed as an argument vector.
MH_API bool g_ExecProcess(const std::string& commandLine, const std::string& workDirectory, bool pumpProgress);

}  // namespace mhns
