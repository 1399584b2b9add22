// Runs the congestion control over the simulated bottleneck link for every
// controller configuration and scenario and prints the table of tracking
// error, adaptation times, queueing delay, loss, utilisation and the
// competing flow's share, beside the figures published for delay-gradient
// controllers of this family. Also measures the cost of one transport
// feedback of 50 packets through the feedback adapter and the network
// controller.
#include <cstdio>
#include <memory>
#include <vector>

#include "base/media/nbr_clock.h"
#include "benchmark/benchmark.h"
#include "media_engine/congestion_control/nimbra_cc_network_control.h"
#include "media_engine/congestion_control/transport_feedback_adapter.h"
#include "tests/tools/cc_link_sim/cc_link_sim.h"

namespace {

using nbr::cc_link_sim::RunCcLinkSim;
using nbr::cc_link_sim::SimControllerKind;
using nbr::cc_link_sim::SimControllerName;
using nbr::cc_link_sim::SimResult;
using nbr::cc_link_sim::SimScenario;

struct BenchScenario {
  const char* name;
  double loss;
  bool competing;
};

void PrintSimTable() {
  const SimControllerKind kinds[] = {SimControllerKind::kDelayBased,
                                     SimControllerKind::kLinkQuality,
                                     SimControllerKind::kActiveProber,
                                     SimControllerKind::kActiveProberEnhanced};
  const BenchScenario scenarios[] = {{"loss 0%", 0.0, false},
                                     {"loss 5%", 0.05, false},
                                     {"loss 0% + flow", 0.0, true}};
  std::printf(
      "Link 2 -> 0.5 -> 2 Mbit/s (30 s each), RTT 50 ms, drop-tail 300 ms\n"
      "track = mean |target - capacity| / capacity over each step's last "
      "10 s (2M / 0.5M / 2M)\n");
  std::printf("%-17s %-15s %-17s %8s %8s %7s %7s %6s %6s %6s\n", "config",
              "scenario", "track", "drop ms", "rise ms", "q50 ms", "q95 ms",
              "loss", "util", "share");
  for (const SimControllerKind kind : kinds) {
    for (const BenchScenario& bench : scenarios) {
      SimScenario scenario;
      scenario.random_loss = bench.loss;
      scenario.competing_flow = bench.competing;
      const SimResult r = RunCcLinkSim(scenario, kind);
      std::printf(
          "%-17s %-15s %4.2f/%4.2f/%4.2f    %8lld %8lld %7.1f %7.1f %6.3f "
          "%6.2f %6.2f\n",
          SimControllerName(kind).c_str(), bench.name,
          r.steps[0].tracking_error, r.steps[1].tracking_error,
          r.steps[2].tracking_error,
          static_cast<long long>(r.adapt_after_drop_ms),
          static_cast<long long>(r.adapt_after_rise_ms), r.queue_p50_ms,
          r.queue_p95_ms, r.loss, r.utilisation, r.competing_share);
    }
  }
  std::printf(
      "Anchors (published evaluations of delay-gradient controllers with "
      "RFC 8867 test cases, RFC 8868 metrics): settled within a few seconds "
      "of a capacity drop; about 8 %%/s growth after a rise (0.5 -> 1.5 "
      "Mbit/s in roughly 14-18 s); queueing delay under about 100 ms.\n");
}

void BM_CcLinkSimTable(benchmark::State& state) {
  for (auto _ : state)
    PrintSimTable();
}
BENCHMARK(BM_CcLinkSimTable)->Iterations(1)->Unit(benchmark::kMillisecond);

class BenchClock : public nbr::NbrClock {
 public:
  int64_t NowNs() override { return now_us * 1000; }
  int64_t now_us = 1000000000;
};

// One transport feedback of 50 packets through the adapter and the network
// controller (delay-based estimation on).
void BM_FeedbackOf50Packets(benchmark::State& state) {
  BenchClock clock;
  nbr::NetworkControllerConfig config;
  config.pacing_factor = 1.0;
  config.cc_config.enable_delaybwe = true;
  config.cc_config.enable_netest = true;
  auto controller = nbr::CreateNimbraCcNetworkControl(config, &clock);
  nbr::TransportFeedbackAdapter adapter{nbr::CongestionControlConfig()};
  uint16_t sequence = 1;
  int64_t base_time_us = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const uint16_t first = sequence;
    for (int i = 0; i < 50; ++i) {
      clock.now_us += 2000;
      adapter.RegisterPacket(1, sequence, 1200, nbr::PacingInfo(), clock.now_us,
                             0, 1, 4);
      adapter.HandleSentPacket(rtc::SentPacket(sequence, clock.now_us / 1000));
      sequence = static_cast<uint16_t>(sequence + 1);
    }
    // The feedback as it arrives: octets of an RTCP packet, parsed back in
    // the timed section.
    nbr::TransportFeedback built;
    built.SetBase(first, base_time_us);
    for (int i = 0; i < 50; ++i)
      built.AddReceivedPacket(static_cast<uint16_t>(first + i),
                              base_time_us + i * 2000);
    const rtc::CopyOnWriteBuffer octets = built.BuildBuffer();
    base_time_us += 64000;
    clock.now_us += 30000;
    state.ResumeTiming();
    std::unique_ptr<nbr::TransportFeedback> feedback =
        nbr::TransportFeedback::ParseFromBuffer(octets.data(), octets.size());
    if (!feedback)
      continue;
    auto report = adapter.HandleFeedback(*feedback, clock.now_us);
    if (report)
      benchmark::DoNotOptimize(controller->on_feedback_report(*report));
    adapter.ExpireOlderThan(clock.now_us / 1000);
  }
}
BENCHMARK(BM_FeedbackOf50Packets)->Unit(benchmark::kMicrosecond);

}  // namespace
