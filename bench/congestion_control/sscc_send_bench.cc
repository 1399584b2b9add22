// The send-side congestion controller's sending path: packets per second and
// heap allocations per packet through InsertPacket -> paced sender ->
// TimeToSendPacket -> send callback (1200-octet packets, three video
// streams, the pacer at 50 Mbit/s, a virtual clock). Then microseconds per
// transport feedback packet of 100 packets through OnTransportFeedbackPacket.
#include <atomic>
#include <memory>
#include <vector>

#include "base/media/nbr_clock.h"
#include "bench/common/allocation_counter.h"
#include "benchmark/benchmark.h"
#include "media_engine/congestion_control/net_sendside_congestioncontroller.h"
#include "media_engine/rtp_rtcp/transport_feedback.h"

namespace {

class SsccBenchClock : public nbr::NbrClock {
 public:
  int64_t NowNs() override { return now_us_.load() * 1000; }
  void AdvanceUs(int64_t us) { now_us_ += us; }
  int64_t NowMs() const { return now_us_.load() / 1000; }

 private:
  std::atomic<int64_t> now_us_{100000000};
};

const nbr::RtpExtensionMap kSsccBenchMap = {
    {nbr::kRtpExtensionAbsoluteSendTime, 3},
    {nbr::kRtpExtensionTransportSequenceNumber, 5}};

std::unique_ptr<nbr::NBRNetRtpPacket> SsccBenchPacket(uint32_t ssrc,
                                                      uint16_t seq,
                                                      int64_t now_ms) {
  auto packet = std::make_unique<nbr::NBRNetRtpPacket>(
      nbr::NBRNetRtpPacket::Create(kSsccBenchMap, 1450));
  packet->SetSequenceNumber(seq);
  packet->SetSsrc(ssrc);
  packet->SetPayloadType(96);
  packet->AllocateExtension(nbr::kRtpExtensionAbsoluteSendTime, 3);
  packet->AllocateExtension(nbr::kRtpExtensionTransportSequenceNumber, 2);
  packet->AllocatePayload(1200 - packet->headers_size());
  packet->info()->capture_time_ms = now_ms;
  return packet;
}

struct SsccBenchRig {
  SsccBenchRig() {
    controller = std::make_shared<nbr::NetSendSideCongestionController>(
        nbr::CongestionControlConfig(), nbr::PacerOptions(),
        nbr::StreamOptions(), &clock, nbr::DesiredBwaConfig(),
        nbr::RateConstraints(), 0, 1, false);
    controller->SetSendPacketCallback(
        [this](std::unique_ptr<nbr::NBRNetRtpPacket> packet, int, int, uint32_t,
               int64_t) {
          ++sent;
          return packet;
        });
    // The worker queue: closures run in batches between packets.
    controller->SetPostTaskCallback(
        [this](std::function<void()> task) { posted.push_back(task); });
    for (uint32_t i = 0; i < 3; ++i) {
      controller->AddPipeline(1 + i, 1, nbr::kMediaKindVideo);
      controller->AddStreamExtension(
          1 + i, 1000 + i, nbr::kRtpExtensionTransportSequenceNumber, 5);
    }
    controller->paced_sender()->SetPacingRates(50000000 / 6, 0);
  }
  void RunPosted() {
    for (auto& task : posted)
      task();
    posted.clear();
  }

  SsccBenchClock clock;
  std::shared_ptr<nbr::NetSendSideCongestionController> controller;
  std::vector<std::function<void()>> posted;
  uint64_t sent = 0;
};

void BM_SsccInsertPaceSend(benchmark::State& state) {
  SsccBenchRig rig;
  rig.posted.reserve(1024);
  uint16_t seq = 0;
  uint64_t packets = 0;
  uint64_t allocations = 0;
  std::unique_ptr<nbr::NBRNetRtpPacket> made[3];
  for (auto _ : state) {
    // The packets come from the packetizer: their making is not counted.
    for (uint32_t i = 0; i < 3; ++i)
      made[i] = SsccBenchPacket(1000 + i, seq, rig.clock.NowMs());
    const uint64_t before = vexo_bench::HeapAllocations();
    for (uint32_t i = 0; i < 3; ++i) {
      rig.controller->InsertPacket(1 + i, 1000 + i, 2, nbr::kPacketTypeMedia,
                                   std::move(made[i]), false);
    }
    ++seq;
    // 3 × 1200 octets at 50 Mbit/s take 576 µs.
    rig.clock.AdvanceUs(576);
    rig.controller->PacerProcess();
    rig.RunPosted();
    allocations += vexo_bench::HeapAllocations() - before;
    packets += 3;
  }
  state.counters["packets_per_s"] = benchmark::Counter(
      static_cast<double>(packets), benchmark::Counter::kIsRate);
  state.counters["allocs_per_packet"] =
      packets ? static_cast<double>(allocations) / packets : 0.0;
  state.counters["sent_share"] =
      packets ? static_cast<double>(rig.sent) / packets : 0.0;
}
BENCHMARK(BM_SsccInsertPaceSend);

void BM_SsccTransportFeedback100(benchmark::State& state) {
  SsccBenchRig rig;
  uint16_t transport_seq = 1;
  uint16_t rtp_seq = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // 100 packets of one stream sent directly, then their feedback.
    const uint16_t first = transport_seq;
    for (int i = 0; i < 100; ++i) {
      rig.controller->InsertPacket(
          1, 1000, 2, nbr::kPacketTypeMedia,
          SsccBenchPacket(1000, rtp_seq++, rig.clock.NowMs()), false);
      rig.clock.AdvanceUs(200);
      rig.controller->PacerProcess();
    }
    rig.RunPosted();
    nbr::TransportFeedback feedback;
    const int64_t base_us = rig.clock.NowMs() * 1000;
    feedback.SetBase(first, base_us);
    for (int i = 0; i < 100; ++i)
      feedback.AddReceivedPacket(static_cast<uint16_t>(first + i),
                                 base_us + i * 250);
    transport_seq = static_cast<uint16_t>(first + 100);
    const rtc::CopyOnWriteBuffer octets = feedback.BuildBuffer();
    state.ResumeTiming();
    rig.controller->OnTransportFeedbackPacket(
        octets.data(), static_cast<uint32_t>(octets.size()), rig.clock.NowMs());
  }
  state.counters["time_per_feedback"] = benchmark::Counter(
      static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SsccTransportFeedback100);

}  // namespace
