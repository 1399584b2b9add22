#include "voice/base/aligned_memory.h"

#include <stdlib.h>
#include <string.h>

namespace nbr {

bool IsValidAlignment(size_t alignment) {
  return __builtin_popcountll(alignment) == 1;
}

uintptr_t AlignUp(uintptr_t value, size_t alignment) {
  return (value + alignment - 1) & ~static_cast<uintptr_t>(alignment - 1);
}

void* AlignPointerUp(void* pointer, size_t alignment) {
  if (pointer == nullptr || !IsValidAlignment(alignment)) {
    return nullptr;
  }
  return reinterpret_cast<void*>(
      AlignUp(reinterpret_cast<uintptr_t>(pointer), alignment));
}

void* AllocAligned(size_t size, size_t alignment) {
  if (size == 0 || !IsValidAlignment(alignment)) {
    return nullptr;
  }
  // The raw block holds the size, the alignment slack and the 8-octet
  // back pointer; a sum that wraps would hand out a block smaller than asked.
  if (size > SIZE_MAX - alignment - 7) {
    return nullptr;
  }
  void* raw = malloc(size + alignment + 7);
  if (raw == nullptr) {
    return nullptr;
  }
  const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = AlignUp(start + 8, alignment);
  memcpy(reinterpret_cast<void*>(aligned - 8), &raw, sizeof(raw));
  return reinterpret_cast<void*>(aligned);
}

void FreeAligned(void* aligned) {
  if (aligned == nullptr) {
    return;
  }
  void* raw = nullptr;
  memcpy(&raw, static_cast<char*>(aligned) - 8, sizeof(raw));
  free(raw);
}

}  // namespace nbr
