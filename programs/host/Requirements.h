#pragma once

// What jobs ask of their input and of their result. Each call throws Failure, naming `file`, when that is not met.

#include <string>

#include "mh_polygon/MhwFwd.h"

namespace host {

/// The mesh has an inside and an outside: each edge has two triangles, which are wound alike.
void RequireSolid(const MhwMultiTriangle& mesh, const std::string& file);
void RequireSolidResult(const MhwMultiTriangle& mesh, const std::string& file);

/// A job that makes so many triangles, counting those that it deletes again, would not run out of memory.
void RequireMemoryFor(double triangles, const std::string& file, const std::string& advice);

/// Says on the error output when the cross-field program that lays out free-form regions cannot be run: the job goes
/// on without it, and makes another body than it would with it.
void WarnWithoutFieldProgram(const std::string& file);

}  // namespace host
