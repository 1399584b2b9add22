// Track proxy calls per second, made on the proxy's own thread (inline) and
// from another thread (marshalled to the worker and waited for), with the
// heap allocations of each call. The call itself allocates nothing; a
// cross-thread call costs the queue's entry for the blocked caller.
#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>

#include "base/rtc/logging.h"
#include "base/rtc/thread.h"
#include "bench/common/allocation_counter.h"
#include "media_engine/tracks/nbr_audio_receive_track_proxy.h"
#include "media_engine/tracks/nbr_tracks.h"

namespace nbr {
namespace nbr_track_bench {

struct ProxyRig {
  ProxyRig() : worker(rtc::Thread::Create()) {
    rtc::LogMessage::SetMinLogSeverity(rtc::LS_NONE);
    worker->Start();
    // A receive track without pipelines or engine: the call runs the
    // media-engine check and returns, so the figure is the marshalling.
    proxy = create_audio_receive_track_proxy(create_track_config(1, 1),
                                             worker.get(), nullptr);
  }
  ~ProxyRig() {
    proxy.reset();
    worker->Stop();
  }
  std::unique_ptr<rtc::Thread> worker;
  std::shared_ptr<NBRAudioReceiveTrackProxyWithInternal> proxy;
};

void BM_ProxyCallInline(benchmark::State& state) {
  ProxyRig rig;
  uint64_t allocations = 0;
  int64_t calls = 0;
  rig.worker->Invoke<void>(RTC_FROM_HERE, [&] {
    const uint64_t before = vexo_bench::HeapAllocations();
    for (auto _ : state) {
      benchmark::DoNotOptimize(rig.proxy->id());
      ++calls;
    }
    allocations = vexo_bench::HeapAllocations() - before;
  });
  state.SetItemsProcessed(calls);
  state.counters["allocs_per_call"] =
      calls ? static_cast<double>(allocations) / calls : 0;
}
BENCHMARK(BM_ProxyCallInline);

void BM_ProxyCallCrossThread(benchmark::State& state) {
  ProxyRig rig;
  // The benchmark's own thread is an rtc::Thread of the process.
  rtc::Thread::Current();
  const uint64_t before = vexo_bench::HeapAllocations();
  int64_t calls = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(rig.proxy->set_mute(false));
    ++calls;
  }
  const uint64_t allocations = vexo_bench::HeapAllocations() - before;
  state.SetItemsProcessed(calls);
  state.counters["allocs_per_call"] =
      calls ? static_cast<double>(allocations) / calls : 0;
}
BENCHMARK(BM_ProxyCallCrossThread)->UseRealTime();

}  // namespace nbr_track_bench
}  // namespace nbr
