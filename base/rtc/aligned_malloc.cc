#include "base/rtc/aligned_malloc.h"

#include <cstdlib>
#include <cstring>

namespace rtc {

namespace {
// Room for the raw pointer kept just before the aligned block.
constexpr size_t kHeaderSize = sizeof(uintptr_t);
static_assert(kHeaderSize == 8, "the raw pointer takes 8 octets");
}  // namespace

bool ValidAlignment(size_t alignment) {
  return alignment != 0 && (alignment & (alignment - 1)) == 0;
}

uintptr_t AlignUp(uintptr_t value, size_t alignment) {
  return (value + alignment - 1) & ~static_cast<uintptr_t>(alignment - 1);
}

uintptr_t GetRightAlign(uintptr_t start, size_t alignment) {
  if (start == 0 || !ValidAlignment(alignment))
    return 0;
  return AlignUp(start, alignment);
}

void* AlignedMalloc(size_t size, size_t alignment) {
  if (size == 0 || !ValidAlignment(alignment))
    return nullptr;
  // Guard against overflow of the over-allocation.
  if (size > SIZE_MAX - alignment - (kHeaderSize - 1))
    return nullptr;
  void* raw = std::malloc(size + alignment + kHeaderSize - 1);
  if (!raw)
    return nullptr;
  const uintptr_t raw_address = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned_address =
      (raw_address + alignment + kHeaderSize - 1) &
      ~static_cast<uintptr_t>(alignment - 1);
  std::memcpy(reinterpret_cast<void*>(aligned_address - kHeaderSize),
              &raw_address, kHeaderSize);
  return reinterpret_cast<void*>(aligned_address);
}

void AlignedFree(void* mem_block) {
  if (!mem_block)
    return;
  uintptr_t raw_address;
  std::memcpy(&raw_address,
              reinterpret_cast<const void*>(
                  reinterpret_cast<uintptr_t>(mem_block) - kHeaderSize),
              kHeaderSize);
  std::free(reinterpret_cast<void*>(raw_address));
}

}  // namespace rtc
