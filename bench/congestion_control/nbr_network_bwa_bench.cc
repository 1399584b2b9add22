// Allocations per second through NBRNetworkBwa::Update with real resilience
// controllers: one audio sub-pipeline and the rest alternating video and
// screen, each observer fed with media and retransmission packets; the link
// reports 5 % loss and 150 ms round trip. Tiered (desired_bwa 1, each entry
// split by its controller) and adaptive (desired_bwa 0) allocation. Times
// advance 100 ms per update, as the controller's rate update does.
#include <memory>
#include <vector>

#include "benchmark/benchmark.h"
#include "media_engine/congestion_control/nbr_network_bwa.h"
#include "media_engine/congestion_control/network_statistics.h"
#include "media_engine/congestion_control/report_block_statistics.h"
#include "media_engine/net/nbr_session_observer.h"

namespace {

void RunAllocator(benchmark::State& state, uint8_t desired_bwa) {
  const int streams = static_cast<int>(state.range(0));
  nbr::DesiredBwaConfig config;
  config.desired_bwa = desired_bwa;
  config.enable_rate_calibration = 1;
  nbr::NBRNetworkBwa bwa(config, std::make_shared<nbr::ReportBlockStatistics>(),
                         std::make_shared<nbr::NetworkStatistics>());
  int64_t now_ms = 100000;
  std::vector<std::shared_ptr<nbr::NBRSessionObserver>> observers;
  for (int i = 0; i < streams; ++i) {
    const int32_t media_type = i == 0 ? 1 : (i % 2 ? 2 : 4);
    auto observer =
        std::make_shared<nbr::NBRSessionObserver>(i + 1, 0, media_type);
    observer->SetState(false, media_type == 1 ? 20000 : 150000,
                       media_type == 1 ? 64000 : 1500000, 0, 0, 0, now_ms);
    observers.push_back(observer);
    bwa.AddSubPipeline(static_cast<uint32_t>(i + 1), media_type, observer);
  }

  nbr::TargetRateRecord target;
  target.target_bitrate_bps = 3000000;
  target.link_quality.loss = 0.05f;
  target.link_quality.fraction_loss = 0.05f;
  target.link_quality.rtt_ms = 150;
  target.link_quality.measured_rtt_ms = 150;
  target.pacer_queue_time_ms = 50;
  for (auto _ : state) {
    now_ms += 100;
    for (size_t i = 0; i < observers.size(); ++i) {
      const uint32_t ssrc = static_cast<uint32_t>(1000 + i);
      observers[i]->OnPacketSent(ssrc, nbr::kSessionPacketMedia, 1200, 1,
                                 now_ms);
      observers[i]->OnPacketSent(ssrc, nbr::kSessionPacketRetransmission, 1200,
                                 1, now_ms);
    }
    benchmark::DoNotOptimize(bwa.Update(target, now_ms));
  }
  state.counters["allocations_per_s"] = benchmark::Counter(
      static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_AllocatorTiered(benchmark::State& state) {
  RunAllocator(state, 1);
}
BENCHMARK(BM_AllocatorTiered)->Arg(1)->Arg(3)->Arg(6);

void BM_AllocatorAdaptive(benchmark::State& state) {
  RunAllocator(state, 0);
}
BENCHMARK(BM_AllocatorAdaptive)->Arg(1)->Arg(3)->Arg(6);

}  // namespace
