/*
 * Aligned heap blocks for the vector code. AllocAligned returns an address
 * that is a multiple of `alignment` (a power of two) inside a malloc block,
 * with the raw block's address in the 8 octets just below it; FreeAligned
 * releases the whole raw block. Reentrant.
 */
#ifndef VOICE_BASE_ALIGNED_MEMORY_H_
#define VOICE_BASE_ALIGNED_MEMORY_H_

#include <stddef.h>
#include <stdint.h>

namespace nbr {

// True when the alignment is non-zero and a power of two.
bool IsValidAlignment(size_t alignment);
// (value + alignment - 1) rounded down to a multiple of alignment; the
// alignment is not tested.
uintptr_t AlignUp(uintptr_t value, size_t alignment);
// The pointer rounded up to the alignment; null for a null pointer or an
// alignment that is not a power of two.
void* AlignPointerUp(void* pointer, size_t alignment);
// Null when size is 0, the alignment is not a power of two, or the sum of
// size and alignment overflows or cannot be allocated.
void* AllocAligned(size_t size, size_t alignment);
// Null is ignored.
void FreeAligned(void* aligned);

}  // namespace nbr

#endif  // VOICE_BASE_ALIGNED_MEMORY_H_
