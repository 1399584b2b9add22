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

struct LoopPacket {
  std::vector<uint8_t> octets;
  int64_t arrival_ms = 0;
};

class LoopFeedbackSink : public TransportFeedbackSenderInterface {
 public:
  void SendTransportFeedback(TransportFeedback* packet) override {
    rtc::CopyOnWriteBuffer buffer = packet->BuildBuffer();
    pending.emplace_back(buffer.data(), buffer.data() + buffer.size());
  }
  std::vector<std::vector<uint8_t>> pending;
};

struct LoopResult {
  std::vector<std::pair<int64_t, int64_t>> rate_trace;  // (ms, bps)
  int64_t lost = 0;
  int64_t recovered = 0;
  int64_t rtx_received = 0;
  int64_t feedbacks = 0;
};

// Capacity steps (start ms, bps) and random loss.
LoopResult RunLoop(const std::vector<std::pair<int64_t, int64_t>>& capacity,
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

  std::mt19937 random(7);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  std::deque<LoopPacket> queue;  // Waiting at the bottleneck.
  int64_t queued_octets = 0;
  std::deque<LoopPacket> propagating;
  int64_t link_free_at_us = 0;
  auto capacity_at = [&capacity](int64_t ms) {
    int64_t bps = capacity.front().second;
    for (const auto& step : capacity) {
      if (ms >= step.first)
        bps = step.second;
    }
    return bps;
  };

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
    LoopPacket sent;
    sent.octets = packet->Serialize();
    const int64_t buffer_octets = capacity_at(now) * 300 / 8000;
    if (uniform(random) >= random_loss &&
        queued_octets + static_cast<int64_t>(sent.octets.size()) <=
            buffer_octets) {
      queued_octets += static_cast<int64_t>(sent.octets.size());
      queue.push_back(std::move(sent));
    }
    return packet;
  });
  controller->AddPipeline(kLoopPipeline, 1, kMediaKindVideo);
  controller->AddStreamExtension(kLoopPipeline, kLoopSsrc,
                                 kRtpExtensionTransportSequenceNumber, 5);
  controller->SetRtxStatus(kLoopPipeline, kLoopSsrc, 1);
  controller->SetRtxSsrc(kLoopPipeline, kLoopRtxSsrc, kLoopSsrc);
  controller->SetRtxPayloadType(kLoopPipeline, kLoopRtxPt, kLoopPt);

  RemoteEstimatorProxy proxy(shared_clock);
  LoopFeedbackSink sink;
  std::deque<std::pair<int64_t, std::vector<uint8_t>>> feedback_in_flight;
  std::set<uint16_t> received;
  std::set<uint16_t> recovered_set;
  std::map<uint16_t, int64_t> nacked_at;
  uint16_t highest = 0;
  bool any = false;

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
    // Bottleneck.
    const int64_t bps = capacity_at(t);
    while (!queue.empty() && link_free_at_us <= now * 1000) {
      LoopPacket packet = std::move(queue.front());
      queue.pop_front();
      queued_octets -= static_cast<int64_t>(packet.octets.size());
      link_free_at_us =
          std::max(link_free_at_us, now * 1000) +
          static_cast<int64_t>(packet.octets.size()) * 8000000 / bps;
      packet.arrival_ms = link_free_at_us / 1000 + 25;
      propagating.push_back(std::move(packet));
    }
    // Receiver.
    while (!propagating.empty() && propagating.front().arrival_ms <= now) {
      LoopPacket packet = std::move(propagating.front());
      propagating.pop_front();
      NBRNetRtpPacket parsed = NBRNetRtpPacket::Create(kLoopMap, 1450);
      if (!parsed.Parse(packet.octets.data(), packet.octets.size()))
        continue;
      RtpHeaderRecord header;
      parsed.GetHeader(&header);
      proxy.IncomingPacket(now, header, true, &sink);
      if (header.ssrc == kLoopRtxSsrc) {
        ++result.rtx_received;
        const uint8_t* payload = parsed.payload();
        const uint16_t original =
            static_cast<uint16_t>((payload[0] << 8) | payload[1]);
        if (!received.count(original) && nacked_at.count(original))
          recovered_set.insert(original);
        received.insert(original);
        continue;
      }
      received.insert(header.sequence_number);
      if (!any || static_cast<int16_t>(header.sequence_number - highest) > 0)
        highest = header.sequence_number;
      any = true;
    }
    for (auto& octets : sink.pending)
      feedback_in_flight.emplace_back(now + 25, std::move(octets));
    sink.pending.clear();
    while (!feedback_in_flight.empty() &&
           feedback_in_flight.front().first <= now) {
      auto& octets = feedback_in_flight.front().second;
      controller->OnTransportFeedbackPacket(
          octets.data(), static_cast<uint32_t>(octets.size()), now);
      ++result.feedbacks;
      feedback_in_flight.pop_front();
    }
    // NACKs every 20 ms for gaps older than 20 packets' worth, once per
    // 100 ms per number.
    if (any && t % 20 == 0) {
      std::vector<uint16_t> nack;
      for (uint16_t back = 1; back < 200 && back <= highest; ++back) {
        const uint16_t missing = static_cast<uint16_t>(highest - back);
        if (received.count(missing))
          continue;
        auto it = nacked_at.find(missing);
        if (it != nacked_at.end() && now - it->second < 100)
          continue;
        nacked_at[missing] = now;
        nack.push_back(missing);
      }
      if (!nack.empty())
        controller->OnNackList(kLoopPipeline, kLoopSsrc, nack);
    }
    // A report block every second: packets expected from the highest
    // number received, and lost as expected minus received.
    if (any && t % 1000 == 999) {
      ReportBlock block;
      block.SetMediaSsrc(kLoopSsrc);
      const int64_t expected = static_cast<int64_t>(highest) + 1;
      block.SetExtHighestSeqNum(highest);
      block.SetCumulativeLost(static_cast<int32_t>(
          expected - static_cast<int64_t>(received.size())));
      controller->OnReportBlocks({block}, 50, now, 0);
    }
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
  result.lost = static_cast<int64_t>(nacked_at.size());
  result.recovered = static_cast<int64_t>(recovered_set.size());
  return result;
}

int64_t LoopRateAt(const LoopResult& result, int64_t ms) {
  int64_t rate = 0;
  for (const auto& sample : result.rate_trace) {
    if (sample.first <= ms)
      rate = sample.second;
  }
  return rate;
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
