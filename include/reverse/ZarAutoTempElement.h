#pragma once

#include <utility>

#include "kernel/Attributes.h"
#include "kernel/Bodies.h"
#include "kernel/Editing.h"
#include "kernel/ErrorStack.h"

/// How the kernel deletes each kind of temporary element.
template <class Element>
struct ZarTempElementDeletion;

/// A loop made only to let the kernel chain edges, such as one of `yx_CreateTemporaryLoop`.
template <>
struct ZarTempElementDeletion<_YX_LOOP*> {
  static long Delete(_YX_LOOP* loop) { return yx_dellop(1, loop); }
};

/// A face that is kept only once the work on it succeeds; its loops and, unless shared, its surface go with it.
template <>
struct ZarTempElementDeletion<_YX_FACE*> {
  static long Delete(_YX_FACE* face) { return yx_delfac(0, face); }
};

/// An attribute that lives only as long as its holder, such as a body group that gathers elements for a while; the
/// elements that carried it stay.
template <>
struct ZarTempElementDeletion<_YX_ATTR*> {
  static long Delete(_YX_ATTR* attribute) { return yx_delatr(&attribute); }
};

/// A body made to hold copies for a while: emptied, reset and deleted. The first step that fails is pushed to the
/// kernel's error stack and ends the deletion with 1, 2 or 3.
template <>
struct ZarTempElementDeletion<_YX_BODY*> {
  static long Delete(_YX_BODY* body) {
    if (const long code = yx_ClearBodyAllElements(body)) return Failed(1, code, "yx_ClearBodyAllElements");
    if (const long code = yx_ResetBodyElements(body)) return Failed(2, code, "yx_ResetBodyElements");
    if (const long code = yx_DeleteBody(&body)) return Failed(3, code, "yx_DeleteBody");
    return 0;
  }

 private:
  static long Failed(long result, long code, const char* step) {
    yx_ErrorPush2("DeleteElement", code, step, "reverse/ZarAutoTempElement", __LINE__);
    return result;
  }
};

/// Owns a temporary kernel element and deletes it at the end of its scope, whichever way that ends. A deletion that
/// the kernel refuses is reported, never thrown.
template <class Element>
class ZarAutoTempElement {
 public:
  ZarAutoTempElement() = default;
  explicit ZarAutoTempElement(Element element) : m_element(element) {}
  ZarAutoTempElement(const ZarAutoTempElement&) = delete;
  ZarAutoTempElement& operator=(const ZarAutoTempElement&) = delete;
  ~ZarAutoTempElement() { Free(); }

  Element Get() const { return m_element; }
  /// Deletes the element held so far, and gives the address through which a call hands out the next one.
  Element* Out() {
    Free();
    return &m_element;
  }

  /// Hands the element over to the caller, who keeps it.
  Element Detach() { return std::exchange(m_element, nullptr); }

  /// Deletes the element, once.
  void Free() {
    if (Element element = std::exchange(m_element, nullptr)) {
      if (const long code = ZarTempElementDeletion<Element>::Delete(element))
        yx_ErrorClear2("Free", code, "DeleteElement", "reverse/ZarAutoTempElement", __LINE__);
    }
  }

 private:
  Element m_element = nullptr;
};
