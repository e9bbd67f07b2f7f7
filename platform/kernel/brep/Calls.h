#pragma once

/// @file
/// What turns handles into elements and results into outputs, so that each call of the interface is a line or two.

#include <cstdlib>
#include <functional>
#include <new>
#include <optional>
#include <vector>

#include "kernel/ProcessMeter.h"
#include "kernel/brep/Topology.h"

namespace brep {

inline constexpr long kOk = 0;
inline constexpr long kBadHandle = 1;
inline constexpr long kBadArgument = 2;
inline constexpr long kIndexInUse = 3;
inline constexpr long kBadGeometry = 4;
inline constexpr long kFailed = 5;

/// Polls the host, as the library's long operations do: a new request is acknowledged, and one acknowledged before
/// stops the call too.
inline bool StopWanted() {
  const int status = yx_UpdateCancelStatus();
  if (status == YX_CANCEL_REQUESTED) yx_SetCancelStatus(YX_CANCEL_ACKNOWLEDGED);
  return status != YX_CANCEL_NONE;
}

/// The live element of type T behind a handle, or null. `Element` stands for any type.
template <class T>
T* As(const void* handle) {
  Element* element = Element::Of(static_cast<const tbx::TbmObjectHeader*>(handle));
  if constexpr (std::is_same_v<T, Element>) {
    return element;
  } else {
    return element && element->type == T::kType ? static_cast<T*>(element) : nullptr;
  }
}

/// The same for an array of handles; nothing unless all of them are live.
template <class T>
std::optional<std::vector<T*>> AllAs(long count, HandleArray handles) {
  if (count < 0 || (count > 0 && !handles.data)) return std::nullopt;
  std::vector<T*> elements;
  for (long i = 0; i < count; ++i) {
    elements.push_back(As<T>(handles.data[i]));
    if (!elements.back()) return std::nullopt;
  }
  return elements;
}

/// The attribute behind a handle, if it has this type.
inline Attribute* AsAttribute(const void* handle, long attributeType) {
  Attribute* attribute = As<Attribute>(handle);
  return attribute && attribute->attributeType == attributeType ? attribute : nullptr;
}

/// The record that the attribute behind a handle carries, if it is a T.
template <class T>
T* DataOf(const void* handle) {
  Attribute* attribute = As<Attribute>(handle);
  return attribute ? std::any_cast<T>(&attribute->data) : nullptr;
}

/// A value as the interface shows it: an element as its handle, anything else as it is.
template <class T>
auto Exposed(const T& value) {
  if constexpr (std::is_same_v<T, Element*>) {
    return static_cast<void*>(value->header);
  } else if constexpr (requires { value->handle(); }) {
    return value ? value->handle() : nullptr;
  } else {
    return value;
  }
}

/// Writes an optional output.
template <class Out, class T>
long Give(Out* out, const T& value) {
  if (out) *out = Exposed(value);
  return kOk;
}

/// A copy on the C heap, for the caller to free; null when there are no values.
template <class Out, class Range>
Out* NewArray(const Range& values) {
  if (values.empty()) return nullptr;
  Out* array = static_cast<Out*>(std::calloc(values.size(), sizeof(Out)));
  if (!array) throw std::bad_alloc();
  Out* next = array;
  for (const auto& value : values) *next++ = Exposed(value);
  return array;
}

/// Writes a list; either output is optional.
template <class Out, class Range>
long GiveList(long* count, Out** array, const Range& values) {
  if (array) *array = NewArray<Out>(values);
  return Give(count, static_cast<long>(values.size()));
}

template <class Out>
void ClearList(long* count, Out** array) {
  if (count) *count = 0;
  if (array) *array = nullptr;
}

/// Answers a query with one result: `get` is a member or a function of the element.
template <class T, class Out, class Get>
long Query(const void* handle, Out* out, Get get) {
  T* element = As<T>(handle);
  if (!element) return kBadHandle;
  return out ? Give(out, std::invoke(get, *element)) : kBadArgument;
}

/// Answers a query with a list.
template <class T, class Out, class Get>
long QueryList(const void* handle, long* count, Out** array, Get get) {
  ClearList(count, array);
  T* element = As<T>(handle);
  return element ? GiveList(count, array, std::invoke(get, *element)) : kBadHandle;
}

/// Runs an edit that cannot fail on a live element.
template <class T, class Change>
long Edit(const void* handle, Change change) {
  T* element = As<T>(handle);
  if (!element) return kBadHandle;
  change(*element);
  return kOk;
}

/// Runs a step that calls the NURBS library, and turns the error that it may throw into a result.
template <class Step>
long Attempt(Step step) {
  try {
    return step();
  } catch (const nurbs::Error&) {
    return kBadGeometry;
  }
}

/// A curve or surface as the kernel keeps it, over [0, 1]; nothing for null.
template <class Geometry>
std::optional<Geometry> KernelCopy(const Geometry* geometry) {
  std::optional<Geometry> copy;
  if (geometry) Attempt([&] { return Give(&copy, nurbs::Rescaled(*geometry)); });
  return copy;
}

/// Deletes the element behind a handle and clears the handle.
template <class T>
long DeleteAndClear(typename T::Handle** handle) {
  T* element = handle ? As<T>(*handle) : nullptr;
  if (!element) return kBadHandle;
  *handle = nullptr;
  Delete(*element);
  return kOk;
}

template <class T>
T* FindInCurrentBody(long index) {
  Body* body = TheModel().currentBody();
  return body ? body->all<T>().Find(index) : nullptr;
}

}  // namespace brep
