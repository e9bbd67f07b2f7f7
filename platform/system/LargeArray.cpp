#include "system/LargeArray.h"

#include <sys/mman.h>

#include <memory>

namespace sys {

void PreferLargePages(void* memory, std::size_t size) {
  constexpr std::size_t kLargePageSize = std::size_t{2} << 20;
  if (std::align(kLargePageSize, kLargePageSize, memory, size)) {
    madvise(memory, size - size % kLargePageSize, MADV_HUGEPAGE);
  }
}

}  // namespace sys
