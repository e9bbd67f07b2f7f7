#pragma once

// Sole owners of objects and arrays that cross the interfaces as plain pointers.

#include <cstddef>
#include <memory>
#include <new>
#include <utility>

#include "foundation/TbuException.h"
#include "foundation/TbuNonCopyable.h"
#include "foundation/TbzMemory.h"

namespace tbx {

/// Owns one object and releases it with `Finalizer{}(pointer)`, which is never called for null.
template <class T, class Finalizer = std::default_delete<T>>
class TbuAutoFreePtr {
 public:
  TbuAutoFreePtr() = default;
  explicit TbuAutoFreePtr(T* object) : m_object(object) {}
  TbuAutoFreePtr(TbuAutoFreePtr&& other) noexcept : m_object(other.Detach()) {}
  TbuAutoFreePtr& operator=(TbuAutoFreePtr&& other) noexcept {
    Reset(other.Detach());
    return *this;
  }
  ~TbuAutoFreePtr() { Reset(); }

  T* Get() const { return m_object; }
  T* operator->() const { return m_object; }
  T& operator*() const { return *m_object; }
  explicit operator bool() const { return m_object != nullptr; }

  /// Releases the object held so far and takes `object` over.
  void Reset(T* object = nullptr) {
    T* previous = std::exchange(m_object, object);
    if (previous != nullptr && previous != object) Finalizer{}(previous);
  }

  /// Gives the object up without releasing it.
  T* Detach() { return std::exchange(m_object, nullptr); }

  /// Releases the object held so far and gives the address through which a call hands out the next one.
  T** Out() {
    Reset();
    return &m_object;
  }

 private:
  T* m_object = nullptr;
};

struct TbuCallocFinalizer {
  template <class T>
  void operator()(T* block) const {
    TbzFreeMemory(&block);
  }
};

/// Owns an array that came from `TbzCallocMemory` or from the kernel.
template <class T>
class TbuAutoCallocPtr : public TbuAutoFreePtr<T, TbuCallocFinalizer> {
 public:
  using TbuAutoFreePtr<T, TbuCallocFinalizer>::TbuAutoFreePtr;

  T& operator[](std::size_t index) const { return this->Get()[index]; }
};

/// Owns an array of arrays of T. The row count is read at release, so the call that fills the array may write it later.
template <class T>
class TbuAutoDoubleArrayPtr : private TbuNonCopyable {
 public:
  explicit TbuAutoDoubleArrayPtr(const long* rowCount) : m_rowCount(rowCount) {}
  ~TbuAutoDoubleArrayPtr() { TbzFreeDoubleArray(*m_rowCount, &m_rows); }

  T** Get() const { return m_rows; }
  T* operator[](std::size_t row) const { return m_rows[row]; }
  T** Detach() { return std::exchange(m_rows, nullptr); }

  /// Releases the rows held so far and gives the address through which a call hands out the next ones.
  T*** Out() {
    TbzFreeDoubleArray(*m_rowCount, &m_rows);
    return &m_rows;
  }

 private:
  const long* m_rowCount;
  T** m_rows = nullptr;
};

/// Owns an array of value-initialised objects, which need be neither copyable nor movable.
template <class T>
class TbuAutoArray {
 public:
  TbuAutoArray() = default;
  explicit TbuAutoArray(std::size_t count) { Alloc(count); }

  /// Replaces the array by `count` new objects. @throws TbuRuntimeError when memory runs out.
  void Alloc(std::size_t count) {
    m_data.reset();
    m_size = 0;
    m_data.reset(new (std::nothrow) T[count]());
    if (!m_data) throw TbuRuntimeError("m_aData != NULL");
    m_size = count;
  }

  std::size_t size() const { return m_data ? m_size : 0; }
  T* Get() const { return m_data.get(); }
  T& operator[](std::size_t index) const { return m_data[index]; }
  T* begin() const { return Get(); }
  T* end() const { return Get() + size(); }

 private:
  std::unique_ptr<T[]> m_data;
  std::size_t m_size = 0;
};

}  // namespace tbx
