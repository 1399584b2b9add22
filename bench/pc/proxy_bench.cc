// Proxied calls from another thread next to a bare Thread::Invoke on the
// same owning thread: calls per second and heap allocations per call.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "base/rtc/ref_count.h"
#include "base/rtc/thread.h"
#include "bench/common/allocation_counter.h"
#include "pc/api/peer_connection_factory_proxy.h"

namespace {

class ProxyBenchFactory : public vexo::PeerConnectionFactoryInterface {
 public:
  bool GetMediaOptions() override { return ++calls_ > 0; }
  int32_t SetManualPerfNextAdjustUnit(int32_t unit,
                                      int32_t direction,
                                      double) override {
    return unit + direction;
  }

 private:
  int64_t calls_ = 0;
};

struct ProxyBenchSetup {
  ProxyBenchSetup() : owner(rtc::Thread::Create()) {
    owner->Start();
    internal = new rtc::RefCountedObject<ProxyBenchFactory>();
    proxy = vexo::PeerConnectionFactoryProxyWithInternal::Create(owner.get(),
                                                                 internal);
  }
  ~ProxyBenchSetup() {
    proxy = nullptr;
    internal = nullptr;
    owner->Stop();
  }
  std::unique_ptr<rtc::Thread> owner;
  rtc::scoped_refptr<ProxyBenchFactory> internal;
  rtc::scoped_refptr<vexo::PeerConnectionFactoryInterface> proxy;
};

void ReportPerCall(benchmark::State& state, uint64_t allocations) {
  state.counters["calls_per_s"] = benchmark::Counter(
      static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["allocs_per_call"] = static_cast<double>(allocations) /
                                      static_cast<double>(state.iterations());
}

void BM_ProxiedCallCrossThread(benchmark::State& state) {
  ProxyBenchSetup setup;
  uint64_t before = vexo_bench::HeapAllocations();
  for (auto _ : state)
    benchmark::DoNotOptimize(setup.proxy->GetMediaOptions());
  ReportPerCall(state, vexo_bench::HeapAllocations() - before);
}
BENCHMARK(BM_ProxiedCallCrossThread);

void BM_ProxiedCallWithArgumentsCrossThread(benchmark::State& state) {
  ProxyBenchSetup setup;
  uint64_t before = vexo_bench::HeapAllocations();
  for (auto _ : state)
    benchmark::DoNotOptimize(
        setup.proxy->SetManualPerfNextAdjustUnit(1, 2, 0.5));
  ReportPerCall(state, vexo_bench::HeapAllocations() - before);
}
BENCHMARK(BM_ProxiedCallWithArgumentsCrossThread);

void BM_BareInvokeCrossThread(benchmark::State& state) {
  ProxyBenchSetup setup;
  ProxyBenchFactory* internal = setup.internal.get();
  uint64_t before = vexo_bench::HeapAllocations();
  for (auto _ : state)
    benchmark::DoNotOptimize(setup.owner->Invoke<bool>(
        RTC_FROM_HERE, [internal] { return internal->GetMediaOptions(); }));
  ReportPerCall(state, vexo_bench::HeapAllocations() - before);
}
BENCHMARK(BM_BareInvokeCrossThread);

void BM_ProxiedCallInline(benchmark::State& state) {
  ProxyBenchSetup setup;
  // Measured on the owning thread itself: no message, no wait.
  setup.owner->Invoke(RTC_FROM_HERE, [&] {
    uint64_t before = vexo_bench::HeapAllocations();
    for (auto _ : state)
      benchmark::DoNotOptimize(setup.proxy->GetMediaOptions());
    ReportPerCall(state, vexo_bench::HeapAllocations() - before);
  });
}
BENCHMARK(BM_ProxiedCallInline);

}  // namespace
