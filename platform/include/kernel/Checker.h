#pragma once

/// @file
/// The body checker. Its items are the `YX_CHECK_...` attribute types:
/// - `YX_CHECK_FREE_EDGE`: an edge, not degenerate, with exactly one use by a face;
/// - `YX_CHECK_OPEN_LOOP`: a loop of a face whose uses do not follow each other through shared vertices, once those of
///   degenerate edges are left out, as a file leaves them out;
/// - `YX_CHECK_EDGE_VERTEX_GAP`: an edge whose curve ends farther than the threshold from a vertex of it;
/// - `YX_CHECK_EDGE_SURFACE_GAP`: an edge farther than the threshold from the surface of a face that uses it;
/// - `YX_CHECK_CROSSED_LOOP`: a loop of a face whose uv curves cross each other or themselves farther than the
///   threshold from its corners, so that what it encloses is not defined: from its vertices, and from where one of its
///   uv curves ends and the next begins, laid on the surface, which is where a vertex off the surface has its corner.
///   A crossing nearer to a corner counts too where the loop, between the two sides that cross, goes farther than the
///   threshold from that corner both ways round: it doubles back there, as an edge does that runs on past its vertex
///   and comes back to it across the next. Uses without uv curves get them first. Loops that go round a closed
///   surface, and faces whose loops cannot be traced, are not looked at.
/// - `YX_CHECK_INVALID_FACE`: a face that breaks a rule by which CAD programs take a face read from a file for sound,
///   once it is built as the STEP writer builds it: a loop that does not close or that crosses itself or another in
///   the parameters of the surface, also at a vertex that it passes twice; a hole outside the outer loop or a loop
///   that runs the wrong way round; an edge farther from the face than its tolerance; an edge that no other face
///   shares once read, along which the body has no free edge, so that the body reads open there. Such a face may be
///   refused or left out by the program that reads it. A face that cannot be built at all, which the writer refuses, is
///   at fault too.

#include "kernel/Handles.h"

/// Switches all items off, and returns their thresholds to the default, which is model tolerance 0.
MH_API long ck_InitControlData2(long);
/// Fails for an unknown item.
MH_API long ck_SetCheckSwitch(long item, long on);
/// Fails for an item without a threshold, and for a negative value.
MH_API long ck_SetThresholdDouble(long item, double threshold);

/// Has `YX_CHECK_INVALID_FACE` read the body from the model file at `path`, where it has been saved as it stands, by
/// `yx_WriteWholeEntitiesToWNF`, rather than write it again; a file that cannot be opened is written afresh. Null
/// writes it, as after `ck_InitControlData2`. Fails for another item.
MH_API long ck_SetSavedBodyFile(long item, const char* path);

/// Runs the items that are on. Each error becomes an attribute of the item's type, whose members are the elements at
/// fault; it replaces the errors of an earlier run. A cancel from the host fails it, and the item that it stopped in
/// keeps the errors that it had.
MH_API long ck_CheckBody(_YX_BODY* body);

/// Reads an error of `YX_CHECK_EDGE_SURFACE_GAP`: the size of the gap, and the parameter and the points on edge and
/// surface where it is largest. Any output may be null.
MH_API long ck_GetErrorInfoEdgeSurfaceGap(const _YX_ATTR* error, _YX_EDGE** edge, _YX_FACE** face, double* gap,
                                          double* parameter, double* edgePoint, double* surfacePoint);
