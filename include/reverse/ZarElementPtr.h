#pragma once

#include "kernel/Bodies.h"
#include "mh_util/MhReport.h"

/// A pointer to an element of the kernel, neither owned nor counted, that orders by the element's index: the key of
/// ordered sets and maps of kernel edges, faces and vertices, so that walking them never depends on addresses.
template <class Element>
class ZarElementPtr {
 public:
  ZarElementPtr() = default;
  ZarElementPtr(Element* element) : m_pzElem(element) {}  // Implicit: it stands for the pointer.

  Element* Get() const { return m_pzElem; }
  operator Element*() const { return m_pzElem; }
  Element* operator->() const { return m_pzElem; }

  /// The element's index in the kernel; -1 for null.
  /// @throws MhException (code 2) when the kernel cannot tell it.
  long GetIndex() const {
    if (m_pzElem == nullptr) return -1;
    long index = -1;
    if (yx_getidx(m_pzElem, &index) != 0)
      kLog.Throw(MhException::MH_VERIFICATION_FAILED, "Verification failed: !yx_getidx( m_pzElem, &iId ) == 0");
    return index;
  }

  /// By index. @throws MhException (code 2) for two elements with one index.
  bool operator<(const ZarElementPtr& other) const {
    const long index = GetIndex();
    const long otherIndex = other.GetIndex();
    if (m_pzElem != other.m_pzElem && index == otherIndex)
      kLog.Throw(MhException::MH_VERIFICATION_FAILED,
                 "Verification failed: !m_pzElem == rhs.m_pzElem || GetIndex() != rhs.GetIndex()");
    return index < otherIndex;
  }
  bool operator==(const ZarElementPtr& other) const { return m_pzElem == other.m_pzElem; }

 private:
  static constexpr mhns::LogSource kLog{"reverse/ZarElementPtr"};

  Element* m_pzElem = nullptr;
};
