#include "bench/common/allocation_counter.h"

#include <stdlib.h>

#include <atomic>
#include <new>

// The counting operators pair new with malloc and delete with free; GCC
// cannot see that pairing through the replaced operators.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {

std::atomic<uint64_t> g_heap_allocations{0};

void* CountedAllocation(size_t size) {
  g_heap_allocations.fetch_add(1, std::memory_order_relaxed);
  return malloc(size ? size : 1);
}

}  // namespace

void* operator new(size_t size) {
  if (void* p = CountedAllocation(size))
    return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size) {
  if (void* p = CountedAllocation(size))
    return p;
  throw std::bad_alloc();
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  return CountedAllocation(size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  return CountedAllocation(size);
}
void operator delete(void* p) noexcept {
  free(p);
}
void operator delete[](void* p) noexcept {
  free(p);
}
void operator delete(void* p, size_t) noexcept {
  free(p);
}
void operator delete[](void* p, size_t) noexcept {
  free(p);
}

namespace vexo_bench {

uint64_t HeapAllocations() {
  return g_heap_allocations.load(std::memory_order_relaxed);
}

}  // namespace vexo_bench
