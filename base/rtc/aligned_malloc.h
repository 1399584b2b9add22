#ifndef BASE_RTC_ALIGNED_MALLOC_H_
#define BASE_RTC_ALIGNED_MALLOC_H_

#include <cstddef>
#include <cstdint>

namespace rtc {

// True when `alignment` is a non-zero power of two.
bool ValidAlignment(size_t alignment);
// True when `value` is a power of two; false for 0.
inline bool IsPowerOfTwo(uint64_t value) {
  return value != 0 && (value & (value - 1)) == 0;
}

// A block of at least `size` octets starting on a multiple of `alignment`
// (a power of two); null for size 0, a bad alignment or no memory. Release it
// with AlignedFree() only.
void* AlignedMalloc(size_t size, size_t alignment);
// Releases a block of AlignedMalloc(); nothing for null.
void AlignedFree(void* mem_block);

// The smallest multiple of `alignment` (a power of two) not below `value`.
uintptr_t AlignUp(uintptr_t value, size_t alignment);

// The smallest multiple of `alignment` not below `start`; 0 when `start` is 0
// or the alignment is not a power of two (0 included).
uintptr_t GetRightAlign(uintptr_t start, size_t alignment);

template <typename T>
T* AlignedMalloc(size_t size, size_t alignment) {
  return reinterpret_cast<T*>(AlignedMalloc(size, alignment));
}

// Deleter for std::unique_ptr.
struct AlignedFreeDeleter {
  void operator()(void* ptr) const { AlignedFree(ptr); }
};

}  // namespace rtc

#endif  // BASE_RTC_ALIGNED_MALLOC_H_
