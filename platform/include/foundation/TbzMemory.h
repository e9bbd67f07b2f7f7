#pragma once

#include <cstddef>
#include <cstdlib>

namespace tbx {

/// A zero-filled block of `count` elements, or null when memory runs out. Blocks come from the C heap, like all arrays
/// that the kernel and the NURBS library hand out, so any of their release functions may free any of them.
inline void* TbzCallocMemory(std::size_t count, std::size_t elementSize) { return std::calloc(count, elementSize); }

/// The same for `count` values of the trivial type T.
template <class T>
T* TbzCallocMemory(std::size_t count) {
  return static_cast<T*>(TbzCallocMemory(count, sizeof(T)));
}

/// Frees a block and clears the pointer to it. A null pointer is left alone.
template <class T>
void TbzFreeMemory(T** block) {
  if (block == nullptr) return;
  std::free(static_cast<void*>(*block));
  *block = nullptr;
}

/// Frees an array of `rowCount` blocks together with the blocks, and clears the pointer to it.
template <class T>
void TbzFreeDoubleArray(long rowCount, T*** rows) {
  if (rows == nullptr || *rows == nullptr) return;
  for (long row = 0; row < rowCount; ++row) TbzFreeMemory(&(*rows)[row]);
  TbzFreeMemory(rows);
}

}  // namespace tbx
