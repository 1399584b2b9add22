// The whole send-side loop on a virtual clock: a video source at the rate the
// controller allocates, the controller and its paced sender, a drop-tail
// bottleneck link with random loss, a receiver whose remote estimator proxy
// builds the transport-wide feedback and which NACKs missing packets, and
// the feedback, sent-packet notices and NACKs back into the controller.
#include <deque>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "gtest/gtest.h"
#include "media_engine/congestion_control/net_sendside_congestioncontroller.h"
#include "media_engine/congestion_control/remote_estimator_proxy.h"
#include "media_engine/rtp_rtcp/report_block.h"
#include "media_engine/rtp_rtcp/transport_feedback.h"
#include "tests/media_engine/congestion_control/cc_test_clock.h"
#include "tests/media_engine/congestion_control/sscc_loop_link.h"

namespace nbr {
namespace {

constexpr uint32_t kLoopPipeline = 3;
constexpr uint32_t kLoopSsrc = 0x5000;
constexpr uint32_t kLoopRtxSsrc = 0x5001;
constexpr uint8_t kLoopPt = 96;
constexpr uint8_t kLoopRtxPt = 97;
constexpr size_t kLoopPacketOctets = 1200;

const RtpExtensionMap kLoopMap = {{kRtpExtensionAbsoluteSendTime, 3},
                                  {kRtpExtensionTransportSequenceNumber, 5}};

struct LoopResult {
  std::vector<std::pair<int64_t, int64_t>> rate_trace;  // (ms, bps)
  int64_t lost = 0;
  int64_t recovered = 0;
  int64_t rtx_received = 0;
  int64_t feedbacks = 0;
};

// Capacity steps (start ms, bps) and random loss.
LoopResult RunLoop(const sscc_loop::CapacitySteps& capacity,
                   int64_t duration_ms,
                   double random_loss) {
  auto shared_clock = std::make_shared<cc_test::CcTestClock>();
  cc_test::CcTestClock& clock = *shared_clock;
  clock.SetMs(1000);
  StreamOptions stream;
  CongestionControlConfig config;
  config.enable_delaybwe = true;
  auto controller = std::make_shared<NetSendSideCongestionController>(
      config, PacerOptions(), stream, &clock, DesiredBwaConfig(),
      RateConstraints(), 0, 1, false);
  std::vector<std::function<void()>> posted;
  controller->SetPostTaskCallback(
      [&posted](std::function<void()> task) { posted.push_back(task); });

  sscc_loop::LoopLink link(capacity, random_loss, 7, kLoopMap, kLoopSsrc,
                           kLoopRtxSsrc);
  controller->SetSendPacketCallback([&](std::unique_ptr<NBRNetRtpPacket> packet,
                                        int, int, uint32_t,
                                        int64_t transport_sequence_number) {
    const int64_t now = clock.NowMs();
    if (transport_sequence_number >= 0) {
      SentPacketNotice notice(transport_sequence_number, now);
      notice.info.included_in_feedback = true;
      notice.info.packet_size_octets = static_cast<int64_t>(packet->size());
      controller->OnSentPacket(notice);
    }
    link.Offer(packet->Serialize(), now);
    return packet;
  });
  controller->AddPipeline(kLoopPipeline, 1, kMediaKindVideo);
  controller->AddStreamExtension(kLoopPipeline, kLoopSsrc,
                                 kRtpExtensionTransportSequenceNumber, 5);
  controller->SetRtxStatus(kLoopPipeline, kLoopSsrc, 1);
  controller->SetRtxSsrc(kLoopPipeline, kLoopRtxSsrc, kLoopSsrc);
  controller->SetRtxPayloadType(kLoopPipeline, kLoopRtxPt, kLoopPt);

  RemoteEstimatorProxy proxy(shared_clock);
  LoopResult result;
  int64_t rate_bps = 300000;
  double source_credit = 0;
  uint16_t seq = 0;
  const int64_t start_ms = clock.NowMs();
  for (int64_t t = 0; t < duration_ms; ++t) {
    clock.AdvanceMs(1);
    const int64_t now = clock.NowMs();
    // Source.
    source_credit += static_cast<double>(rate_bps) / 8000.0;
    while (source_credit >= kLoopPacketOctets) {
      source_credit -= kLoopPacketOctets;
      auto packet = std::make_unique<NBRNetRtpPacket>(
          NBRNetRtpPacket::Create(kLoopMap, 1450));
      packet->SetSequenceNumber(seq++);
      packet->SetSsrc(kLoopSsrc);
      packet->SetPayloadType(kLoopPt);
      packet->AllocateExtension(kRtpExtensionAbsoluteSendTime, 3);
      packet->AllocateExtension(kRtpExtensionTransportSequenceNumber, 2);
      packet->AllocatePayload(kLoopPacketOctets - packet->headers_size());
      packet->info()->capture_time_ms = now;
      controller->InsertPacket(kLoopPipeline, kLoopSsrc, 2, kPacketTypeMedia,
                               std::move(packet), false);
    }
    controller->PacerProcess();
    link.Carry(t, now, proxy);
    for (auto& octets : link.TakeDueFeedback(now)) {
      controller->OnTransportFeedbackPacket(
          octets.data(), static_cast<uint32_t>(octets.size()), now);
      ++result.feedbacks;
    }
    // NACKs every 20 ms.
    if (t % 20 == 0) {
      std::vector<uint16_t> nack = link.NackList(now);
      if (!nack.empty())
        controller->OnNackList(kLoopPipeline, kLoopSsrc, nack);
    }
    // A report block every second.
    if (link.any_received() && t % 1000 == 999)
      controller->OnReportBlocks({link.Report()}, 50, now, 0);
    // The periodic step and the posted statistics, on the worker.
    if (t % 100 == 0) {
      for (auto& task : posted)
        task();
      posted.clear();
      controller->Process(now);
      // The source follows the network controller's target.
      auto* network = dynamic_cast<NimbraCcNetworkControl*>(
          controller->network_controller());
      if (network && network->current_bitrate() > 0)
        rate_bps = network->current_bitrate();
      result.rate_trace.emplace_back(now - start_ms, rate_bps);
    }
  }
  result.lost = link.nacked();
  result.recovered = link.recovered();
  result.rtx_received = link.rtx_received();
  return result;
}

int64_t LoopRateAt(const LoopResult& result, int64_t ms) {
  return sscc_loop::RateAt(result.rate_trace, ms);
}

TEST(SsccLoop, RateFollowsTheBottleneck) {
  const LoopResult result =
      RunLoop({{0, 1000000}, {30000, 400000}, {60000, 1000000}}, 90000, 0.0);
  ASSERT_GT(result.feedbacks, 100);
  struct Band {
    int64_t at_ms;
    int64_t capacity;
  } bands[] = {{29900, 1000000}, {59900, 400000}, {89900, 1000000}};
  for (const Band& band : bands) {
    const int64_t rate = LoopRateAt(result, band.at_ms);
    EXPECT_GE(rate, band.capacity / 2) << band.at_ms;
    EXPECT_LE(rate, band.capacity * 5 / 4) << band.at_ms;
  }
}

TEST(SsccLoop, LossIsRepairedByRtx) {
  const LoopResult result = RunLoop({{0, 1000000}}, 20000, 0.05);
  ASSERT_GT(result.lost, 20);
  EXPECT_GT(result.rtx_received, 0);
  // Most NACKed packets come back as RTX copies.
  EXPECT_GE(result.recovered * 10, result.lost * 7)
      << result.recovered << " of " << result.lost;
}

}  // namespace
}  // namespace nbr
