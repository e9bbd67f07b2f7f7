#pragma once

#include <utility>

#include "kernel/Attributes.h"
#include "kernel/Editing.h"
#include "kernel/ErrorStack.h"

/// Owns a temporary kernel element and deletes it at the end of its scope, whichever way that ends. A deletion that
/// the kernel refuses is reported, never thrown.
template <class Element>
class ZarAutoTempElement;

/// A loop made only to let the kernel chain edges, such as one of `yx_CreateTemporaryLoop`.
template <>
class ZarAutoTempElement<_YX_LOOP*> {
 public:
  ZarAutoTempElement() = default;
  explicit ZarAutoTempElement(_YX_LOOP* loop) : m_loop(loop) {}
  ZarAutoTempElement(const ZarAutoTempElement&) = delete;
  ZarAutoTempElement& operator=(const ZarAutoTempElement&) = delete;
  ~ZarAutoTempElement() { Free(); }

  _YX_LOOP* Get() const { return m_loop; }
  /// Deletes the loop held so far, and gives the address through which a call hands out the next one.
  _YX_LOOP** Out() {
    Free();
    return &m_loop;
  }

  /// Deletes the loop, once.
  void Free() {
    if (_YX_LOOP* loop = std::exchange(m_loop, nullptr)) {
      if (const long code = yx_dellop(1, loop))
        yx_ErrorClear2("Free", code, "DeleteElement", "reverse/ZarAutoTempElement", __LINE__);
    }
  }

 private:
  _YX_LOOP* m_loop = nullptr;
};

/// An attribute that lives only as long as its holder, such as a body group that gathers elements for a while.
template <>
class ZarAutoTempElement<_YX_ATTR*> {
 public:
  ZarAutoTempElement() = default;
  explicit ZarAutoTempElement(_YX_ATTR* attribute) : m_attribute(attribute) {}
  ZarAutoTempElement(const ZarAutoTempElement&) = delete;
  ZarAutoTempElement& operator=(const ZarAutoTempElement&) = delete;
  ~ZarAutoTempElement() { Free(); }

  _YX_ATTR* Get() const { return m_attribute; }
  /// Deletes the attribute held so far, and gives the address through which a call hands out the next one.
  _YX_ATTR** Out() {
    Free();
    return &m_attribute;
  }

  /// Deletes the attribute, once; the elements that carried it stay.
  void Free() {
    if (_YX_ATTR* attribute = std::exchange(m_attribute, nullptr)) {
      if (const long code = yx_delatr(&attribute))
        yx_ErrorClear2("Free", code, "DeleteElement", "reverse/ZarAutoTempElement", __LINE__);
    }
  }

 private:
  _YX_ATTR* m_attribute = nullptr;
};
