#pragma once

/// @file
/// Notes on a body, stored for the host to draw. They are attributes of type `YX_ATTR_ANNOTATION`, deleted with
/// `yx_delatr`. A call fails on an annotation of another kind than the one it names.

#include <array>
#include <string>
#include <vector>

#include "kernel/Attributes.h"
#include "vector/VecArg.h"

enum W3_ANNOTATION_KIND : long {
  W3_REF_PLANE = 1,
  W3_TEXT = 3,
  W3_TEXT_PROPERTY = 4,
  W3_POLYLINE = 5,
  W3_NOTE = 100,
};

/// Everything that can be set on an annotation. The elements it is about are the members of its attribute.
struct W3Annotation {
  long kind = W3_NOTE;
  long type = 0;
  bool visible = true;
  Vec3 position = {};  ///< Of a note; the origin of a plane.
  std::array<double, 4> color = {0, 0, 0, 1};
  Vec3 uAxis = {1, 0, 0};
  Vec3 vAxis = {0, 1, 0};
  std::vector<double> points;
  long anchorType = 0;
  std::string text;
  double fontSize = 0;
  double spacing = 0;
  const _YX_ATTR* plane = nullptr;
  const _YX_ATTR* label = nullptr;
  const _YX_ATTR* textProperty = nullptr;
  std::vector<const _YX_ATTR*> leaders;
};

MH_API long w3_CreateAnnotation(long kind, _YX_BODY* body, _YX_ATTR** annotation);
/// Lends the record of an annotation; null for any other handle.
MH_API const W3Annotation* w3_GetAnnotation(const _YX_ATTR* annotation);

MH_API long w3_SetAnnXYZ(_YX_ATTR* annotation, Vec3In position);
MH_API long w3_SetAnnColor(_YX_ATTR* annotation, double red, double green, double blue, double alpha);
MH_API long w3_SetAnnVisibleFlag(_YX_ATTR* annotation, long visible);
MH_API long w3_SetAnnType(_YX_ATTR* annotation, long type);
MH_API long w3_SetAnnRefPlane(_YX_ATTR* annotation, const _YX_ATTR* plane);
MH_API long w3_SetAnnTextProp(_YX_ATTR* annotation, const _YX_ATTR* textProperty);
/// Replaces the elements that the annotation is about.
MH_API long w3_SetAnnRelElem3(_YX_ATTR* annotation, _W3_ELEMENT* const* elements, long count);

MH_API long w3_SetRefPlaneOrigin(_YX_ATTR* plane, Vec3In origin);
MH_API long w3_SetRefPlaneU(_YX_ATTR* plane, Vec3In axis);
MH_API long w3_SetRefPlaneV(_YX_ATTR* plane, Vec3In axis);
/// The 4 x 4 matrix, row by row, that takes a point written as a column to its foot on the plane.
/// Fails when the axes are parallel.
MH_API long w3_GetProjectionMatrixOntoRefPlane(const _YX_ATTR* plane, double* matrix);

/// `valueCount` counts coordinates, three to a point.
MH_API long w3_SetPolylinePoints(_YX_ATTR* polyline, const double* coordinates, long valueCount);
MH_API long w3_SetLeaderAnchorType(_YX_ATTR* polyline, long anchorType);

MH_API long w3_SetNoteLeader(_YX_ATTR* note, _YX_ATTR* const* polylines, long count);
MH_API long w3_SetNoteLabelText(_YX_ATTR* note, const _YX_ATTR* text);

MH_API long w3_SetTextString(_YX_ATTR* text, const char* string);
MH_API long w3_SetTextPropFontSize(_YX_ATTR* textProperty, double size);
MH_API long w3_SetTextPropSpacing(_YX_ATTR* textProperty, double spacing);
