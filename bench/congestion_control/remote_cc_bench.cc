// Packets per second through the receive-side congestion-control node's
// OnRtpPacket, once with a remote estimator proxy building feedback every
// 100 ms and once with the absolute-send-time estimator. 1200-octet packets
// at 2 ms spacing on a virtual clock; the node's messages go to a manager
// without subscribers. Then microseconds per allocator Update with six
// sub-pipelines (one audio, video and screen alternating), the link at 5 %
// loss and 150 ms round trip, 100 ms between updates.
#include <atomic>
#include <memory>
#include <vector>

#include "base/media/nbr_clock.h"
#include "bench/congestion_control/allocator_bench_rig.h"
#include "benchmark/benchmark.h"
#include "media_engine/congestion_control/nbr_net_remote_controller_node.h"
#include "media_engine/congestion_control/nbr_network_bwa.h"
#include "media_engine/congestion_control/network_statistics.h"
#include "media_engine/congestion_control/report_block_statistics.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/context/nbr_network_context.h"
#include "media_engine/framework/nbr_message_manager.h"
#include "media_engine/framework/nbr_pipeline.h"
#include "media_engine/net/nbr_session_observer.h"

namespace {

class BenchClock : public nbr::NbrClock {
 public:
  int64_t NowNs() override { return now_ms_.load() * 1000000; }
  void AdvanceMs(int64_t ms) { now_ms_ += ms; }

 private:
  std::atomic<int64_t> now_ms_{100000};
};

void RunRemoteNode(benchmark::State& state, bool send_side) {
  constexpr uint32_t kPipelineId = 3;
  auto clock = std::make_shared<BenchClock>();
  nbr::NBRNetRemoteControllerNodeFactory factory(clock);
  nbr::NBRGlobalContext context(0);
  nbr::NBRMessageManager manager;
  nbr::NBRNodeFactoryRegistry registry;
  nbr::NBRPipelineDescription description{static_cast<int32_t>(kPipelineId), 1};
  nbr::NBRPipeline pipeline(&registry, &context, "net", &manager, &description);
  context.add_network_pipeline(kPipelineId, false, 1);
  context.find_network_context(kPipelineId)->transport_cc_enabled = send_side;
  nbr::RemoteNodeCreationRecord record;
  record.pipeline_id = kPipelineId;
  std::unique_ptr<nbr::NBRNode> made = factory.create(&record);
  auto* node = static_cast<nbr::NBRNetRemoteControllerNode*>(made.get());
  node->set_pipeline(&pipeline);
  node->set_state(nbr::kReady);
  node->set_state(nbr::kPlaying);

  nbr::RtpHeaderRecord header;
  header.ssrc = 0x1234;
  header.has_transport_sequence_number = send_side;
  header.has_abs_send_time = !send_side;
  uint16_t seq = 0;
  int64_t send_ms = 0;
  for (auto _ : state) {
    header.transport_sequence_number = seq++;
    header.abs_send_time =
        static_cast<uint32_t>(((send_ms << 18) / 1000) & 0xffffff);
    send_ms += 2;
    clock->AdvanceMs(2);
    benchmark::DoNotOptimize(node->OnRtpPacket(header, 1200, true));
  }
  state.counters["packets_per_s"] = benchmark::Counter(
      static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  node->set_state(nbr::kPaused);
}

void BM_RemoteNodeWithProxy(benchmark::State& state) {
  RunRemoteNode(state, true);
}
BENCHMARK(BM_RemoteNodeWithProxy);

void BM_RemoteNodeWithAbsSendTimeEstimator(benchmark::State& state) {
  RunRemoteNode(state, false);
}
BENCHMARK(BM_RemoteNodeWithAbsSendTimeEstimator);

void RunAllocatorUpdate(benchmark::State& state, uint8_t desired_bwa) {
  nbr_bench::AllocatorBenchRig rig(desired_bwa, 6);
  for (auto _ : state)
    rig.Step(false);
  // Seconds per update, printed with its prefix (us).
  state.counters["time_per_update"] = benchmark::Counter(
      static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_AllocatorUpdateSixSubPipelinesTiered(benchmark::State& state) {
  RunAllocatorUpdate(state, 1);
}
BENCHMARK(BM_AllocatorUpdateSixSubPipelinesTiered);

void BM_AllocatorUpdateSixSubPipelinesAdaptive(benchmark::State& state) {
  RunAllocatorUpdate(state, 0);
}
BENCHMARK(BM_AllocatorUpdateSixSubPipelinesAdaptive);

}  // namespace
