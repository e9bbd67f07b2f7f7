#pragma once

// The files of the cross-field program: the mesh it reads and the tables it writes.

#include <string>

#include "CrossField.h"

namespace quadfield {

/// Reads the "v x y z" and "f a b c" lines of a Wavefront OBJ file; indices count from 1, or back from the last point
/// when negative, and texture or normal indices after a slash are passed over. A face of more corners is cut into a
/// fan. Other lines are passed over.
/// @return false when the file cannot be read or a line of points or faces does not parse; `error` says why.
bool ReadObj(const std::string& path, TriangleMesh& mesh, std::string& error);

/// Writes V, F and N beside `fieldPath`, the directions at `fieldPath` and the singular faces at
/// `singularityPath`, each row on one line with its numbers separated by blanks. @return false when one fails.
bool WriteField(const TriangleMesh& mesh, const CrossField& field, const std::string& fieldPath,
                const std::string& singularityPath, std::string& error);

}  // namespace quadfield
