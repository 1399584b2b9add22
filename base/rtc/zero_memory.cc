#include "base/rtc/zero_memory.h"

#include <string.h>

namespace rtc {

void ExplicitZeroMemory(void* ptr, size_t len) {
  if (ptr == nullptr || len == 0)
    return;
  memset(ptr, 0, len);
  // The barrier tells the compiler that the zeroed memory may be read, so
  // the memset above cannot be dropped as a dead store.
  __asm__ __volatile__("" : : "r"(ptr) : "memory");
}

}  // namespace rtc
