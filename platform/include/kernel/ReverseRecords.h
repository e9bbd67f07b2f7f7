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
