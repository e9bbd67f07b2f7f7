#include "kernel/Editing.h"
#include "kernel/brep/Calls.h"

using namespace brep;

namespace {

constexpr long kVertexColor = 4;

constexpr std::array<std::array<std::int32_t, 3>, 13> kPalette = {{
    {100, 0, 0},
    {0, 100, 0},
    {0, 0, 100},
    {100, 100, 0},
    {100, 0, 100},
    {0, 100, 100},
    {100, 50, 0},
    {50, 0, 100},
    {100, 100, 100},
    {50, 50, 50},
    {60, 30, 10},
    {100, 70, 80},
    {0, 0, 0},
}};
constexpr long kFirstRgbId = 100;
constexpr long kLevels = 101;

bool st_IsDisplayAttribute(long attribute) { return attribute >= 0 && attribute < std::ssize(kDefaultDisplay); }

template <class T>
long st_SetDisplay(const void* handle, long attribute, long value) {
  if (!st_IsDisplayAttribute(attribute)) return kBadArgument;
  return Edit<T>(handle, [&](T& element) { element.display[attribute] = value; });
}

template <class T>
long st_GetDisplay(const void* handle, long attribute, long* value) {
  if (!st_IsDisplayAttribute(attribute)) return kBadArgument;
  return Query<T>(handle, value, [&](const T& element) { return element.display[attribute]; });
}

}  // namespace

long yx_SetCurveDispAttr(_YX_CURVE* curve, long attribute, long value) {
  return st_SetDisplay<Curve>(curve, attribute, value);
}

long yx_GetCurveDispAttr(const _YX_CURVE* curve, long attribute, long* value) {
  return st_GetDisplay<Curve>(curve, attribute, value);
}

long yx_SetFaceDispAttr(_YX_FACE* face, long attribute, long value) {
  return st_SetDisplay<Face>(face, attribute, value);
}

long yx_GetFaceDispAttr(const _YX_FACE* face, long attribute, long* value) {
  return st_GetDisplay<Face>(face, attribute, value);
}

long yx_setcol(void* element, long color) {
  if (const Edge* edge = As<Edge>(element)) element = edge->curve->header;
  if (As<Curve>(element)) return st_SetDisplay<Curve>(element, YX_CURVE_COLOR, color);
  if (As<Face>(element)) return st_SetDisplay<Face>(element, YX_FACE_COLOR, color);
  return st_SetDisplay<Vertex>(element, kVertexColor, color);
}

long ConvertRgbToId(const std::int32_t* rgba) {
  if (!rgba) return -1;
  long digits = 0;
  for (const long level : std::span(rgba, 3)) digits = digits * kLevels + std::clamp(level, 0L, kLevels - 1);
  return kFirstRgbId + digits;
}

long ConvertIdToRgb(long id, std::int32_t* rgb) {
  if (!rgb || id < 0) return kBadArgument;
  if (id < std::ssize(kPalette)) {
    std::ranges::copy(kPalette[id], rgb);
    return kOk;
  }
  long digits = id - kFirstRgbId;
  if (digits < 0 || digits >= kLevels * kLevels * kLevels) return kBadArgument;
  for (int channel = 2; channel >= 0; --channel, digits /= kLevels) {
    rgb[channel] = static_cast<std::int32_t>(digits % kLevels);
  }
  return kOk;
}
