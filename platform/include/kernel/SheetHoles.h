#pragma once

// Holes of a sheet: closed chains of edges that only one face uses, and the faces that close them.

#include "kernel/Handles.h"

/// The attribute type of a hole's edges.
inline constexpr long YX_ATTR_SHEET_HOLE = 1000054;

/// An attribute of type `YX_ATTR_SHEET_HOLE` that holds the edges round a hole, in any order.
/// @return 1 for no edges or a deleted one; 2 when an edge has other than one face; 3 when they do not close.
MH_API long sp_CreateSheetHoleAttr(long count, _YX_EDGE* const* edges, _YX_ATTR** hole);
/// Closes the hole with a cap face on the plane fitted to its edges, which stay the border of both faces, and
/// deletes the attribute. The cap lies in the shell of the face beside the hole and turns the other way round the
/// loop, so that the sheet stays consistently oriented.
/// @return 1 for a bad attribute; 2 when its edges no longer form a hole; 3 when a cap is not asked for (the second
///         switch is 0); 4 when the face cannot be made.
MH_API long sp_RemoveSheetHole(_YX_ATTR* hole);

/// Process-wide switches of the hole closing. What is left of the border: 3, all of it (the only value supported).
MH_API long sp_GetSheetHoleSwitch2LeaveBorder();
MH_API void sp_SetSheetHoleSwitch2LeaveBorder(long value);
/// 1: close a hole with a cap face.
MH_API long sp_GetSheetHoleSwitch2FillHoleWithCapFace();
MH_API void sp_SetSheetHoleSwitch2FillHoleWithCapFace(long value);
/// 1: start the cap from the plane of the hole, which is also where it stays.
MH_API long sp_GetSheetHoleSwitch2UsePlaneAsInitialSurfForCapFace();
MH_API void sp_SetSheetHoleSwitch2UsePlaneAsInitialSurfForCapFace(long value);
