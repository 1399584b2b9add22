// Cross-thread call and message costs of the real-time thread.

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>

#include "base/rtc/event.h"
#include "base/rtc/thread.h"

namespace {

void BM_InvokeRoundTrip(benchmark::State& state) {
  auto thread = rtc::Thread::Create();
  thread->Start();
  int value = 0;
  for (auto _ : state)
    value = thread->Invoke<int>(RTC_FROM_HERE, [value] { return value + 1; });
  benchmark::DoNotOptimize(value);
  thread->Stop();
}
BENCHMARK(BM_InvokeRoundTrip);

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
  state.SetItemsProcessed(state.iterations() * batch);
  thread->Stop();
}
BENCHMARK(BM_PostTaskThroughput)->Arg(1000);

}  // namespace
