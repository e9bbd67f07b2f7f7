#pragma once

// Shared ownership with the count inside the object, so that a plain pointer can be shared again at any time.

#include <atomic>
#include <cstdint>
#include <utility>

#include "foundation/TbuNonCopyable.h"
#include "mh_export.h"

namespace tbx {

/// Base of counted classes. They stay abstract; `TbuRefCountPointeeImpl` completes them.
class MH_API TbuRefCountPointeeInterface : private TbuNonCopyable {
 public:
  virtual ~TbuRefCountPointeeInterface() = default;

  virtual void IncRef() const = 0;
  /// Dropping the last reference destroys the object.
  virtual void DecRef() const = 0;
};

/// The class that is allocated for a counted T. The count starts at 0.
template <class T>
class TbuRefCountPointeeImpl final : public T {
 public:
  template <class... Arguments>
  explicit TbuRefCountPointeeImpl(Arguments&&... arguments) : T(std::forward<Arguments>(arguments)...) {}

  void IncRef() const override { ++m_count; }
  void DecRef() const override {
    if (--m_count == 0) delete this;
  }

 private:
  mutable std::atomic<std::int32_t> m_count{0};
};

/// Holds one reference through the counting interface alone, so that the pointee's own class may be incomplete.
template <class Interface>
class TbuRefCountPtrBase {
 public:
  TbuRefCountPtrBase() = default;
  explicit TbuRefCountPtrBase(const Interface* object) : m_object(object) {
    if (m_object != nullptr) m_object->IncRef();
  }
  TbuRefCountPtrBase(const TbuRefCountPtrBase& other) : TbuRefCountPtrBase(other.m_object) {}
  TbuRefCountPtrBase(TbuRefCountPtrBase&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
  TbuRefCountPtrBase& operator=(TbuRefCountPtrBase other) noexcept {
    std::swap(m_object, other.m_object);
    return *this;
  }
  ~TbuRefCountPtrBase() { Reset(); }

  explicit operator bool() const { return m_object != nullptr; }
  bool operator==(const TbuRefCountPtrBase&) const = default;

  void Reset() {
    if (const Interface* object = std::exchange(m_object, nullptr)) object->DecRef();
  }

 protected:
  const Interface* m_object = nullptr;
};

/// A counted pointer to T.
template <class T, class Base = TbuRefCountPtrBase<TbuRefCountPointeeInterface>>
class TbuRefCountPtr : public Base {
 public:
  TbuRefCountPtr() = default;
  explicit TbuRefCountPtr(T* object) : Base(object) {}

  T* Get() const { return const_cast<T*>(static_cast<const T*>(this->m_object)); }
  T* operator->() const { return Get(); }
  T& operator*() const { return *Get(); }
};

/// Allocates a counted T and returns the first reference to it.
template <class T, class... Arguments>
TbuRefCountPtr<T> TbuMakeRefCounted(Arguments&&... arguments) {
  return TbuRefCountPtr<T>(new TbuRefCountPointeeImpl<T>(std::forward<Arguments>(arguments)...));
}

}  // namespace tbx
