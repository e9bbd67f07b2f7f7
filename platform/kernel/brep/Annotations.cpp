#include "kernel/Annotations.h"

#include "kernel/Tolerance.h"
#include "kernel/brep/Calls.h"

using namespace brep;

namespace {

constexpr long kAnyKind = -1;

W3Annotation* st_Find(const _YX_ATTR* handle, long kind) {
  W3Annotation* record = DataOf<W3Annotation>(handle);
  return record && (kind == kAnyKind || record->kind == kind) ? record : nullptr;
}

template <class Field>
long st_Set(const _YX_ATTR* handle, long kind, Field W3Annotation::*field, std::type_identity_t<Field> value) {
  W3Annotation* record = st_Find(handle, kind);
  if (!record) return kBadHandle;
  record->*field = std::move(value);
  return kOk;
}

long st_SetVector(const _YX_ATTR* handle, long kind, Vec3 W3Annotation::*field, const Vec3& value) {
  return IsFinite(value) ? st_Set(handle, kind, field, value) : kBadArgument;
}

long st_SetLink(const _YX_ATTR* handle, long kind, const _YX_ATTR* W3Annotation::*field, const _YX_ATTR* target,
                long targetKind) {
  return st_Find(target, targetKind) ? st_Set(handle, kind, field, target) : kBadHandle;
}

long st_SetTextMeasure(const _YX_ATTR* handle, double W3Annotation::*field, double value) {
  return std::isfinite(value) ? st_Set(handle, W3_TEXT_PROPERTY, field, value) : kBadArgument;
}

}  // namespace

long w3_CreateAnnotation(long kind, _YX_BODY* body, _YX_ATTR** annotation) {
  constexpr std::array<long, 5> kKinds = {W3_REF_PLANE, W3_TEXT, W3_TEXT_PROPERTY, W3_POLYLINE, W3_NOTE};
  if (std::ranges::count(kKinds, kind) == 0) return kBadArgument;
  return Query<Body>(body, annotation, [&](Body& owner) {
    Attribute& created = AddAttribute(owner, YX_ATTR_ANNOTATION);
    created.data = W3Annotation{.kind = kind};
    return &created;
  });
}

const W3Annotation* w3_GetAnnotation(const _YX_ATTR* annotation) { return st_Find(annotation, kAnyKind); }

long w3_SetAnnXYZ(_YX_ATTR* annotation, Vec3In position) {
  return st_SetVector(annotation, kAnyKind, &W3Annotation::position, position);
}

long w3_SetAnnColor(_YX_ATTR* annotation, double red, double green, double blue, double alpha) {
  if (!std::isfinite(red + green + blue + alpha)) return kBadArgument;
  return st_Set(annotation, kAnyKind, &W3Annotation::color, {red, green, blue, alpha});
}

long w3_SetAnnVisibleFlag(_YX_ATTR* annotation, long visible) {
  return st_Set(annotation, kAnyKind, &W3Annotation::visible, visible != 0);
}

long w3_SetAnnType(_YX_ATTR* annotation, long type) { return st_Set(annotation, kAnyKind, &W3Annotation::type, type); }

long w3_SetAnnRefPlane(_YX_ATTR* annotation, const _YX_ATTR* plane) {
  return st_SetLink(annotation, kAnyKind, &W3Annotation::plane, plane, W3_REF_PLANE);
}

long w3_SetAnnTextProp(_YX_ATTR* annotation, const _YX_ATTR* textProperty) {
  return st_SetLink(annotation, kAnyKind, &W3Annotation::textProperty, textProperty, W3_TEXT_PROPERTY);
}

long w3_SetAnnRelElem3(_YX_ATTR* annotation, _W3_ELEMENT* const* elements, long count) {
  const auto related = AllAs<Element>(count, elements);
  if (!related || !st_Find(annotation, kAnyKind)) return kBadHandle;
  Attribute& attribute = *As<Attribute>(annotation);
  while (!attribute.members.empty()) Detach(*attribute.members.back(), attribute);
  for (Element* element : *related) Attach(*element, attribute);
  return kOk;
}

long w3_SetRefPlaneOrigin(_YX_ATTR* plane, Vec3In origin) {
  return st_SetVector(plane, W3_REF_PLANE, &W3Annotation::position, origin);
}

long w3_SetRefPlaneU(_YX_ATTR* plane, Vec3In axis) {
  return st_SetVector(plane, W3_REF_PLANE, &W3Annotation::uAxis, axis);
}

long w3_SetRefPlaneV(_YX_ATTR* plane, Vec3In axis) {
  return st_SetVector(plane, W3_REF_PLANE, &W3Annotation::vAxis, axis);
}

long w3_GetProjectionMatrixOntoRefPlane(const _YX_ATTR* plane, double* matrix) {
  const W3Annotation* record = st_Find(plane, W3_REF_PLANE);
  if (!record) return kBadHandle;
  if (!matrix) return kBadArgument;
  Vec3 normal = Cross(record->uAxis, record->vAxis);
  if (!Normalize(normal, kKernelTolerances[YX_TOL_ZERO])) return kBadGeometry;

  const double offset = Dot(normal, record->position);
  std::fill_n(matrix, 16, 0.0);
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column)
      matrix[4 * row + column] = (row == column) - normal[row] * normal[column];
    matrix[4 * row + 3] = offset * normal[row];
  }
  matrix[15] = 1;
  return kOk;
}

long w3_SetPolylinePoints(_YX_ATTR* polyline, const double* coordinates, long valueCount) {
  if (!coordinates || valueCount < 0 || valueCount % 3 != 0) return kBadArgument;
  return st_Set(polyline, W3_POLYLINE, &W3Annotation::points, {coordinates, coordinates + valueCount});
}

long w3_SetLeaderAnchorType(_YX_ATTR* polyline, long anchorType) {
  return st_Set(polyline, W3_POLYLINE, &W3Annotation::anchorType, anchorType);
}

long w3_SetNoteLeader(_YX_ATTR* note, _YX_ATTR* const* polylines, long count) {
  if (!polylines || count < 0) return kBadArgument;
  const auto isPolyline = [](const _YX_ATTR* leader) { return st_Find(leader, W3_POLYLINE) != nullptr; };
  if (!std::all_of(polylines, polylines + count, isPolyline)) return kBadHandle;
  return st_Set(note, W3_NOTE, &W3Annotation::leaders, {polylines, polylines + count});
}

long w3_SetNoteLabelText(_YX_ATTR* note, const _YX_ATTR* text) {
  return st_SetLink(note, W3_NOTE, &W3Annotation::label, text, W3_TEXT);
}

long w3_SetTextString(_YX_ATTR* text, const char* string) {
  return string ? st_Set(text, W3_TEXT, &W3Annotation::text, string) : kBadArgument;
}

long w3_SetTextPropFontSize(_YX_ATTR* textProperty, double size) {
  return st_SetTextMeasure(textProperty, &W3Annotation::fontSize, size);
}

long w3_SetTextPropSpacing(_YX_ATTR* textProperty, double spacing) {
  return st_SetTextMeasure(textProperty, &W3Annotation::spacing, spacing);
}
