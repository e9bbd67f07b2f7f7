#pragma once

// Arrays that cross the kernel's interface. They come from the C heap.

#include <cstddef>
#include <cstdlib>
#include <utility>

/// Allocates `count` zeroed elements of `size` bytes. @return 0; 1, with a null array, when that fails.
template <class T>
long yx_calloc(long count, std::size_t size, T** array) {
  if (!array) return 1;
  *array = count < 0 ? nullptr : static_cast<T*>(std::calloc(count > 0 ? count : 1, size));
  return *array ? 0 : 1;
}

/// Releases the array and nulls the pointer. Null is harmless.
template <class T>
void yx_free(T** array) {
  if (array) std::free(std::exchange(*array, nullptr));
}

/// Owns an array that a kernel call hands out together with its length:
///
///     KernelArray<_YX_EDGE*> edges;
///     MH_CHECKED(yx_GetEdges, face, edges.countOut(), edges.out());
///     for (_YX_EDGE* edge : edges) ...
template <class T, class Count = long>
class KernelArray {
 public:
  KernelArray() = default;
  KernelArray(KernelArray&& other) noexcept
      : m_data(std::exchange(other.m_data, nullptr)), m_count(std::exchange(other.m_count, 0)) {}
  KernelArray& operator=(KernelArray&& other) noexcept {
    std::swap(m_data, other.m_data);
    std::swap(m_count, other.m_count);
    return *this;
  }
  ~KernelArray() { yx_free(&m_data); }

  /// Where a call writes the array; what was held before is released.
  T** out() {
    yx_free(&m_data);
    return &m_data;
  }
  /// Where a call writes the length.
  Count* countOut() { return &m_count; }

  T* data() const { return m_data; }
  std::size_t size() const { return m_data && m_count > 0 ? static_cast<std::size_t>(m_count) : 0; }
  bool empty() const { return size() == 0; }
  T* begin() const { return m_data; }
  T* end() const { return m_data + size(); }
  T& operator[](std::size_t i) const { return m_data[i]; }

 private:
  T* m_data = nullptr;
  Count m_count = 0;
};
