#pragma once

#include <cstddef>
#include <iterator>
#include <vector>

#include "mh_export.h"

namespace sys {

/// Asks for the whole large pages inside a block of memory to be backed as such. It is only advice.
MH_API void PreferLargePages(void* memory, std::size_t size);

/// `array.reserve(capacity)` for an array that may run to many megabytes. With ordinary pages, first touching such an
/// array and jumping about in it cost more than most of the work done on it.
template <class T>
void ReserveLarge(std::vector<T>& array, std::size_t capacity) {
  if (capacity <= array.capacity()) return;
  std::vector<T> larger;
  larger.reserve(capacity);
  PreferLargePages(larger.data(), capacity * sizeof(T));
  larger.assign(std::make_move_iterator(array.begin()), std::make_move_iterator(array.end()));
  array.swap(larger);
}

}  // namespace sys
