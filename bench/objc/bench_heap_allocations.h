// The heap allocation counter of the Objective-C benchmarks: every malloc,
// calloc and realloc of the process (C++ and Objective-C objects alike)
// counts once. The program exports the three functions (ENABLE_EXPORTS), so
// the shared libraries' calls reach them too. Include this header in
// exactly one file of a benchmark program: it defines the functions.
#ifndef BENCH_OBJC_BENCH_HEAP_ALLOCATIONS_H_
#define BENCH_OBJC_BENCH_HEAP_ALLOCATIONS_H_

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace vexo {
namespace bench {

// The allocations counted since the program started.
inline std::atomic<uint64_t>& HeapAllocations() {
  static std::atomic<uint64_t> count{0};
  return count;
}

// The allocations since `start` (a HeapAllocations() reading taken before
// the benchmark loop) per iteration, as the counter "allocs".
inline void ReportHeapAllocations(benchmark::State& state, uint64_t start) {
  state.counters["allocs"] =
      benchmark::Counter(static_cast<double>(HeapAllocations().load() - start),
                         benchmark::Counter::kAvgIterations);
}

}  // namespace bench
}  // namespace vexo

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);

__attribute__((visibility("default"))) void* malloc(size_t size) {
  vexo::bench::HeapAllocations().fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(size);
}
__attribute__((visibility("default"))) void* calloc(size_t count, size_t size) {
  vexo::bench::HeapAllocations().fetch_add(1, std::memory_order_relaxed);
  return __libc_calloc(count, size);
}
__attribute__((visibility("default"))) void* realloc(void* p, size_t size) {
  vexo::bench::HeapAllocations().fetch_add(1, std::memory_order_relaxed);
  return __libc_realloc(p, size);
}
}

#endif  // BENCH_OBJC_BENCH_HEAP_ALLOCATIONS_H_
