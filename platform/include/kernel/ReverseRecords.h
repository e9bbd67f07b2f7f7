#pragma once

/// @file
/// Records of reverse engineering kept in a body: fillet traces and their sections, as attributes of the types
/// `YX_ATTR_REVERSE_TRACE` and `YX_ATTR_REVERSE_SECTION` that carry the fields below and have no members. Mesh
/// indices are stored with 32 bits. A trace names its sections by attribute id, so a section deleted on its own drops
/// out of the trace. Arrays that a call hands out are freed by the caller (`TbzFreeMemory`); empty ones are null.
/// See Handles.h for the rules of all calls.

#include <cstdint>

#include "kernel/Attributes.h"

/// One half of a section: its passed points with their mesh edges, the triangles it crosses, and where it ends.
struct YxReverseSectionSide {
  long pointCount = 0;
  const std::int32_t* edges = nullptr;  ///< One a point.
  const double* points = nullptr;       ///< Three a point.
  long triangleCount = 0;
  const std::int32_t* triangles = nullptr;
  std::int32_t terminalIndex = -1;
  std::int32_t terminalTriangle = -1;
  double terminalPoint[3] = {0.0, 0.0, 0.0};
  bool onBoundary = false;
  bool onSharpEdge = false;
  bool lack = false;
};

/// The same as handed out: the arrays are the caller's.
struct YxReverseSectionSideOut {
  long pointCount = 0;
  std::int32_t* edges = nullptr;
  double* points = nullptr;
  long triangleCount = 0;
  std::int32_t* triangles = nullptr;
  std::int32_t terminalIndex = -1;
  std::int32_t terminalTriangle = -1;
  double terminalPoint[3] = {0.0, 0.0, 0.0};
  bool onBoundary = false;
  bool onSharpEdge = false;
  bool lack = false;
};

/// A section attribute in the body. @return 0; non-zero for a null body or output, or a negative count.
MH_API long yx_CreateReverseSection(_YX_BODY* body, bool extended, const double* centre, std::int32_t centreTriangle,
                                    const double* planeNormal, const double* minCurvatureDirection,
                                    long passedTriangleCount, const std::int32_t* passedTriangles,
                                    const YxReverseSectionSide& side0, const YxReverseSectionSide& side1,
                                    _YX_ATTR** section);
/// A trace attribute over sections of the body, in their order. @return 0; non-zero for a null body or output, or a
/// handle that is no section of the body.
MH_API long yx_CreateReverseTrace(_YX_BODY* body, std::int32_t index, long sectionCount, _YX_ATTR* const* sections,
                                  bool convex, const std::int32_t* centreFlags, const std::int32_t* terminalFlags,
                                  _YX_ATTR** trace);

/// The trace attributes and the section attributes of a body, in order of creation.
MH_API long yx_GetAllReverseTraceInBody(const _YX_BODY* body, long* count, _YX_ATTR*** traces);
MH_API long yx_GetAllReverseSectionInBody(const _YX_BODY* body, long* count, _YX_ATTR*** sections);

/// What a trace holds: its index, the sections still in the body, the convex flag, the two centre flags and the four
/// terminal flags (each 1 or 0). @return 0; non-zero for a handle that is no trace of the body.
MH_API long yx_GetReverseTraceInfo(const _YX_BODY* body, const _YX_ATTR* trace, std::int32_t* index, long* sectionCount,
                                   _YX_ATTR*** sections, std::int32_t* convex, std::int32_t* centreFlags,
                                   std::int32_t* terminalFlags);
/// What a section holds, in the order of its creation. @return 0; non-zero for a handle that is no section of the body.
MH_API long yx_GetReverseSectionInfo(const _YX_BODY* body, const _YX_ATTR* section, bool* extended, double* centre,
                                     std::int32_t* centreTriangle, double* planeNormal, double* minCurvatureDirection,
                                     long* passedTriangleCount, std::int32_t** passedTriangles,
                                     YxReverseSectionSideOut* side0, YxReverseSectionSideOut* side1);

/// Deletes an attribute of any type and clears the handle.
MH_API long w3_DeleteAttribute(_YX_ATTR** attribute);

// --- What reverse engineering marks on faces and edges ---
//
// Kept as named integer properties of the element, so that they follow copies and splits and are written to model
// files; coordinates are kept as the bits of their doubles.

/// 1 for a fillet face, 2 for a vertex-blend face.
MH_API long yx_SetRvFaceType(_YX_FACE* face, long type);
/// 0 when none was set.
MH_API long yx_GetRvFaceType(const _YX_FACE* face, long* type);
/// That the edge ends a fillet: the fillet's trace and which of its two ends.
MH_API long yx_SetFTerminalEdgeInfo(_YX_EDGE* edge, long traceId, long terminal);
/// `isSet` 0, with the others left alone, when nothing was set.
MH_API long yx_GetFTerminalEdgeInfo(const _YX_EDGE* edge, long* isSet, long* traceId, long* terminal);
/// The trace and its sections that a fillet face was built on; replaces what the face held.
MH_API long yx_SetTraceInfoInFilletFace(_YX_FACE* face, long traceId, long sectionCount,
                                        const std::int32_t* sectionIds);
/// The ranges of traces that a vertex-blend face was built on: a trace and a section count a range, and the sections
/// of all ranges in range order.
MH_API long yx_SetTraceInfoInVertexBlendFace(_YX_FACE* face, long rangeCount, const std::int32_t* traceIds,
                                             const std::int32_t* sectionCounts, const std::int32_t* sectionIds);
/// What either of the two calls above stored: `type` 1 for a fillet face, 2 for a vertex-blend face, 0 for none (with
/// no arrays).
MH_API long yx_GetTraceInfoInFace(const _YX_FACE* face, long* type, long* traceCount, std::int32_t** traceIds,
                                  std::int32_t** sectionCounts, std::int32_t** sectionIds);
/// The four corners of a fillet face, (end 0, side 0), (end 0, side 1), (end 1, side 0), (end 1, side 1): points
/// and previous points three doubles a corner, the other arrays one value a corner.
MH_API long yx_SetConnectPointInfoInFilletFace(_YX_FACE* face, const double* points, const std::int32_t* onBoundary,
                                               const std::int32_t* freeEdgeIds, const std::int32_t* onSharpEdge,
                                               const std::int32_t* sharpEdgeIds, const std::int32_t* triangleIds,
                                               const double* previousPoints);
/// `isSet` 0, with the arrays left alone, when nothing was set.
MH_API long yx_GetConnectPointInfoInFilletFace(const _YX_FACE* face, long* isSet, double* points,
                                               std::int32_t* onBoundary, std::int32_t* freeEdgeIds,
                                               std::int32_t* onSharpEdge, std::int32_t* sharpEdgeIds,
                                               std::int32_t* triangleIds, double* previousPoints);
