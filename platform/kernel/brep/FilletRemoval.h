#pragma once

#include <span>

#include "kernel/brep/Model.h"

namespace brep {

/// Removes faces from the closed shell that they are part of, and extends their neighbours over the gap.
/// @return false, with nothing changed, when none of them can be removed.
/// @throws nurbs::Error, with nothing changed.
bool RemoveFaces(std::span<Face* const> shell, std::span<Face* const> unwanted);

}  // namespace brep
