// Cross-thread call and message costs of the real-time thread, beside a bare
// mutex and condition variable worker doing the same work (the peer).

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>

#include "base/rtc/event.h"
#include "base/rtc/thread.h"
#include "bench/common/allocation_counter.h"
#include "bench/common/bare_worker.h"
#include "bench/common/ratio_report.h"

namespace {

void BM_InvokeRoundTrip(benchmark::State& state) {
  auto thread = rtc::Thread::Create();
  thread->Start();
  int value = 0;
  const uint64_t before = vexo_bench::HeapAllocations();
  for (auto _ : state)
    value = thread->Invoke<int>(RTC_FROM_HERE, [value] { return value + 1; });
  state.counters["allocs"] =
      static_cast<double>(vexo_bench::HeapAllocations() - before) /
      static_cast<double>(state.iterations());
  benchmark::DoNotOptimize(value);
  thread->Stop();
}
BENCHMARK(BM_InvokeRoundTrip);

void BM_BareWorkerRoundTrip(benchmark::State& state) {
  vexo_bench::BareWorker worker;
  int value = 0;
  const uint64_t before = vexo_bench::HeapAllocations();
  for (auto _ : state)
    worker.PostAndWait([&value] { value = value + 1; });
  state.counters["allocs"] =
      static_cast<double>(vexo_bench::HeapAllocations() - before) /
      static_cast<double>(state.iterations());
  benchmark::DoNotOptimize(value);
}
BENCHMARK(BM_BareWorkerRoundTrip);

void BM_InvokeSameThread(benchmark::State& state) {
  auto thread = rtc::Thread::Create();
  thread->Start();
  rtc::Thread* target = thread.get();
  // The whole loop runs on the target, so every call is inline.
  thread->Invoke<void>(RTC_FROM_HERE, [&state, target] {
    int value = 0;
    for (auto _ : state)
      value = target->Invoke<int>(RTC_FROM_HERE, [value] { return value + 1; });
    benchmark::DoNotOptimize(value);
  });
  thread->Stop();
}
BENCHMARK(BM_InvokeSameThread);

void BM_PostTaskThroughput(benchmark::State& state) {
  auto thread = rtc::Thread::Create();
  thread->Start();
  const int batch = static_cast<int>(state.range(0));
  const uint64_t before = vexo_bench::HeapAllocations();
  for (auto _ : state) {
    std::atomic<int> left(batch);
    rtc::Event done;
    for (int i = 0; i < batch; ++i) {
      thread->PostTask(RTC_FROM_HERE, [&left, &done] {
        if (--left == 0)
          done.Set();
      });
    }
    done.Wait(rtc::Event::kWaitForever);
  }
  state.counters["allocs_per_post"] =
      static_cast<double>(vexo_bench::HeapAllocations() - before) /
      static_cast<double>(state.iterations() * batch);
  state.SetItemsProcessed(state.iterations() * batch);
  thread->Stop();
}
BENCHMARK(BM_PostTaskThroughput)->Arg(1000)->Arg(1024);

void BM_BareWorkerThroughput(benchmark::State& state) {
  vexo_bench::BareWorker worker;
  const int batch = static_cast<int>(state.range(0));
  for (auto _ : state) {
    std::atomic<int> left(batch);
    rtc::Event done;
    for (int i = 0; i < batch; ++i) {
      worker.Post([&left, &done] {
        if (--left == 0)
          done.Set();
      });
    }
    done.Wait(rtc::Event::kWaitForever);
  }
  state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_BareWorkerThroughput)->Arg(1000)->Arg(1024);

}  // namespace

VEXO_BENCH_RATIO_MAIN({
    {"BM_InvokeRoundTrip", "BM_BareWorkerRoundTrip"},
    {"BM_PostTaskThroughput/1000", "BM_BareWorkerThroughput/1000"},
    {"BM_PostTaskThroughput/1024", "BM_BareWorkerThroughput/1024"},
})
