// Heap allocations of a benchmark program: linking allocation_counter.cc
// replaces the global operators new and delete with counting ones.
#ifndef BENCH_COMMON_ALLOCATION_COUNTER_H_
#define BENCH_COMMON_ALLOCATION_COUNTER_H_

#include <stdint.h>

namespace vexo_bench {

// Calls of any operator new since the program started.
uint64_t HeapAllocations();

}  // namespace vexo_bench

#endif  // BENCH_COMMON_ALLOCATION_COUNTER_H_
