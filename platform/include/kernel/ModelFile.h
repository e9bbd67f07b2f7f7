#pragma once

/// @file
/// Model files (".wnf"). They are STEP files in millimetres, with shared edges shared and analytic surfaces analytic.
/// Faces joined by edges form a shell, and a closed shell a solid. Other edges and vertices are written as a wire
/// frame.
///
/// Each face, edge and vertex is named by a letter, the index of its body and its own index: "F1.7", "E1.12", "V1.3".
/// Comments before the end of the data section hold what STEP has no place for, one record to a line:
///
///     /* MH GROUP 'BoundaryEdge' E1.12 E1.4 F1.7 */
///     /* MH PROPERTY E1.12 'Reverse:Fillet:Direction' BOOL 1 */
///     /* MH PROPERTY V1.3 'Reverse:RecoverPatch:BVID' INT 17 */
///     /* MH WIRE E1.4 V1.3 - */
///
/// A WIRE record gives the vertices of an edge in the wire frame; "-" is an open end.
/// In quoted text, a character that is not printable ASCII, or is one of ' % * /, is written as % and two hex digits.
///
/// Model files are read and written one at a time, from one thread: each call sets process-wide settings of the STEP
/// translator for as long as it runs, and puts them back after.

#include "kernel/Handles.h"

/// What the reads and writes of model files give when the host has asked the running operation to stop.
inline constexpr long YX_MODEL_FILE_CANCELLED = 8;
/// What it gives for a null argument, or when nothing is left to write.
inline constexpr long YX_MODEL_FILE_NOTHING_TO_WRITE = 2;
/// What it gives when a face or an edge takes no form in STEP, as a face whose edges cannot be laid onto its surface as
/// closely as the file holds them.
inline constexpr long YX_MODEL_FILE_NO_FORM = 4;
/// What it gives when the file cannot be made; only then does errno tell why.
inline constexpr long YX_MODEL_FILE_NOT_MADE = 5;

/// Writes elements with all they stand on: bodies, shells, faces, loops, edges, vertices, and body groups with their
/// members. Null and deleted handles are skipped, and so are faces whose loops cannot be laid onto their surfaces at
/// all, whose edges are written as wire edges; with nothing left, the call fails. A failure leaves no partial file.
/// The write polls for a cancel request before each face, and stops with `YX_MODEL_FILE_CANCELLED`, acknowledging it.
MH_API long yx_WriteEntitiesToWNF(long count, HandleArray elements, const char* path);
/// What `yx_WriteWholeEntitiesToWNF` gives for a body whose file `yx_ReadEntitiesFromWNF` would refuse as
/// `YX_MODEL_FILE_UNREADABLE`: one that reaches beyond ten kilometres of the origin, or with a face that winds round
/// its surface more than a thousand times.
inline constexpr long YX_MODEL_FILE_UNREADABLE_BODY = 9;
/// Writes as `yx_WriteEntitiesToWNF` does, but whole or not at all: a face whose loops cannot be laid onto its surface
/// fails the write with `YX_MODEL_FILE_NO_FORM`, and geometry that the reader refuses with
/// `YX_MODEL_FILE_UNREADABLE_BODY`; then no file is made. For results, where a file that lacks a face would pass for
/// the body with holes in it, and one that does not read back is no result; a dump of a model in any state takes the
/// call above.
MH_API long yx_WriteWholeEntitiesToWNF(long count, HandleArray elements, const char* path);
/// Whether a body reaches farther from the origin than a model file holds, so that `yx_WriteWholeEntitiesToWNF` would
/// refuse it as `YX_MODEL_FILE_UNREADABLE_BODY`: a vertex, or the hull of the control points of an edge's curve, beyond
/// ten kilometres of the origin. Only what the body holds is looked at, at once, so that a job can refuse such a body
/// before work that grows with its extent. False for a handle that is no body.
MH_API bool yx_IsBodyBeyondModelFileReach(_YX_BODY* body);
inline long yx_WriteEntitiesToWNF4(long count, HandleArray elements, const char* path, long, long, long) {
  return yx_WriteEntitiesToWNF(count, elements, path);
}

/// What `yx_ReadEntitiesFromWNF` gives for a file that does not open, holds no STEP data or STEP data that cannot stand
/// for a body, such as a curve that reaches beyond ten kilometres of the origin or a face that winds round its surface
/// more than a thousand times.
inline constexpr long YX_MODEL_FILE_UNREADABLE = 6;
/// What it gives for a record it cannot read, or one that names an element that the file does not hold.
inline constexpr long YX_MODEL_FILE_DAMAGED = 7;

/// Reads a model file into a new body of the model, which does not become the current body. Faces, edges and vertices
/// get the indices of their names where the body has them free; each face has the loops of the file, outer first, and
/// the normal that the file gives it, and those that the file joins are in one shell. Edges of the wire frame, body
/// groups with their members in order, and properties come back from the records. A STEP file of another writer
/// gives its faces, edges and vertices, with no groups or properties.
/// The read polls for a cancel request while it parses the file and while it turns the entities into shapes, and then
/// stops with `YX_MODEL_FILE_CANCELLED`, acknowledging it.
/// @return 0 with the body; 2 for a null argument; 4 for geometry that has no NURBS form here;
///         `YX_MODEL_FILE_UNREADABLE`, `YX_MODEL_FILE_DAMAGED`, `YX_MODEL_FILE_CANCELLED`. On failure no body is left
///         behind.
MH_API long yx_ReadEntitiesFromWNF(const char* path, _YX_BODY** body);

/// Names the file that `yx_wrtall` writes. Fails while another is open.
MH_API long yx_stflwt(const char* path, long sourceSystem, long, long productId, long, long, long);
/// Writes all bodies to the open file. Fails when there is nothing to write.
MH_API long yx_wrtall();
/// Closes the open file, if any.
MH_API long yx_CloseLegacyFileToWrite();
