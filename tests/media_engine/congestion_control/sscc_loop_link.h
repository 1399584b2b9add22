// The network and receiver half of the send-side loop tests, on a virtual
// clock: a drop-tail bottleneck (300 ms of buffer at its capacity) with
// random loss and 25 ms of propagation each way, and a receiver whose
// remote estimator proxy builds the transport-wide feedback, which NACKs
// gaps and makes a report block. The test drives the sender and hands what
// it sent to `Offer`, then calls the steps below once per millisecond.
#ifndef TESTS_MEDIA_ENGINE_CONGESTION_CONTROL_SSCC_LOOP_LINK_H_
#define TESTS_MEDIA_ENGINE_CONGESTION_CONTROL_SSCC_LOOP_LINK_H_

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "media_engine/congestion_control/remote_estimator_proxy.h"
#include "media_engine/rtp_rtcp/nbr_net_rtp_packet.h"
#include "media_engine/rtp_rtcp/report_block.h"
#include "media_engine/rtp_rtcp/rtp_header_extensions.h"
#include "media_engine/rtp_rtcp/transport_feedback.h"

namespace nbr {
namespace sscc_loop {

// Capacity steps: (loop ms from which it holds, bits per second).
using CapacitySteps = std::vector<std::pair<int64_t, int64_t>>;

class LoopLink : public TransportFeedbackSenderInterface {
 public:
  LoopLink(CapacitySteps capacity,
           double random_loss,
           uint32_t seed,
           RtpExtensionMap map,
           uint32_t media_ssrc,
           uint32_t rtx_ssrc)
      : capacity_(std::move(capacity)),
        random_loss_(random_loss),
        random_(seed),
        map_(std::move(map)),
        media_ssrc_(media_ssrc),
        rtx_ssrc_(rtx_ssrc) {}

  int64_t CapacityAt(int64_t loop_ms) const {
    int64_t bps = capacity_.front().second;
    for (const auto& step : capacity_) {
      if (loop_ms >= step.first)
        bps = step.second;
    }
    return bps;
  }

  // A packet the sender put on the wire at loop time `loop_ms`: lost at
  // random, dropped when the bottleneck's buffer is full, queued otherwise.
  void Offer(std::vector<uint8_t> octets, int64_t loop_ms) {
    const int64_t buffer_octets = CapacityAt(loop_ms) * 300 / 8000;
    if (uniform_(random_) >= random_loss_ &&
        queued_octets_ + static_cast<int64_t>(octets.size()) <= buffer_octets) {
      queued_octets_ += static_cast<int64_t>(octets.size());
      bottleneck_.push_back({std::move(octets), 0});
    }
  }

  // Serves the bottleneck up to `now_ms` at the capacity of `loop_ms`, and
  // hands the packets that have arrived to the receiver.
  void Carry(int64_t loop_ms, int64_t now_ms, RemoteEstimatorProxy& proxy) {
    const int64_t bps = CapacityAt(loop_ms);
    while (!bottleneck_.empty() && link_free_at_us_ <= now_ms * 1000) {
      InFlight packet = std::move(bottleneck_.front());
      bottleneck_.pop_front();
      queued_octets_ -= static_cast<int64_t>(packet.octets.size());
      link_free_at_us_ =
          std::max(link_free_at_us_, now_ms * 1000) +
          static_cast<int64_t>(packet.octets.size()) * 8000000 / bps;
      packet.at_ms = link_free_at_us_ / 1000 + 25;
      propagating_.push_back(std::move(packet));
    }
    while (!propagating_.empty() && propagating_.front().at_ms <= now_ms) {
      InFlight packet = std::move(propagating_.front());
      propagating_.pop_front();
      Receive(packet.octets, now_ms, proxy);
    }
  }

  // The feedback the proxy built, after its 25 ms back to the sender: the
  // packets due at `now_ms`.
  std::vector<std::vector<uint8_t>> TakeDueFeedback(int64_t now_ms) {
    for (auto& octets : pending_feedback_)
      feedback_in_flight_.push_back({std::move(octets), now_ms + 25});
    pending_feedback_.clear();
    std::vector<std::vector<uint8_t>> due;
    while (!feedback_in_flight_.empty() &&
           feedback_in_flight_.front().at_ms <= now_ms) {
      due.push_back(std::move(feedback_in_flight_.front().octets));
      feedback_in_flight_.pop_front();
    }
    return due;
  }

  // The numbers missing below the highest received (up to 200 back), each
  // at most once per 100 ms.
  std::vector<uint16_t> NackList(int64_t now_ms) {
    std::vector<uint16_t> nack;
    if (!any_)
      return nack;
    for (uint16_t back = 1; back < 200 && back <= highest_; ++back) {
      const uint16_t missing = static_cast<uint16_t>(highest_ - back);
      if (received_.count(missing))
        continue;
      auto it = nacked_at_.find(missing);
      if (it != nacked_at_.end() && now_ms - it->second < 100)
        continue;
      nacked_at_[missing] = now_ms;
      nack.push_back(missing);
    }
    return nack;
  }

  // The receiver's report block: packets expected from the highest number
  // received, lost as expected minus received.
  ReportBlock Report() const {
    ReportBlock block;
    block.SetMediaSsrc(media_ssrc_);
    block.SetExtHighestSeqNum(highest_);
    block.SetCumulativeLost(
        static_cast<int32_t>(static_cast<int64_t>(highest_) + 1 -
                             static_cast<int64_t>(received_.size())));
    return block;
  }

  bool any_received() const { return any_; }
  int64_t nacked() const { return static_cast<int64_t>(nacked_at_.size()); }
  int64_t recovered() const { return static_cast<int64_t>(recovered_.size()); }
  int64_t rtx_received() const { return rtx_received_; }

  void SendTransportFeedback(TransportFeedback* packet) override {
    rtc::CopyOnWriteBuffer buffer = packet->BuildBuffer();
    pending_feedback_.emplace_back(buffer.data(),
                                   buffer.data() + buffer.size());
  }

 private:
  struct InFlight {
    std::vector<uint8_t> octets;
    int64_t at_ms;
  };

  void Receive(const std::vector<uint8_t>& octets,
               int64_t now_ms,
               RemoteEstimatorProxy& proxy) {
    NBRNetRtpPacket parsed = NBRNetRtpPacket::Create(map_, 1450);
    if (!parsed.Parse(octets.data(), octets.size()))
      return;
    RtpHeaderRecord header;
    parsed.GetHeader(&header);
    proxy.IncomingPacket(now_ms, header, true, this);
    if (header.ssrc == rtx_ssrc_) {
      ++rtx_received_;
      const uint8_t* payload = parsed.payload();
      const uint16_t original =
          static_cast<uint16_t>((payload[0] << 8) | payload[1]);
      if (!received_.count(original) && nacked_at_.count(original))
        recovered_.insert(original);
      received_.insert(original);
      return;
    }
    EXPECT_EQ(media_ssrc_, header.ssrc);
    received_.insert(header.sequence_number);
    if (!any_ || static_cast<int16_t>(header.sequence_number - highest_) > 0)
      highest_ = header.sequence_number;
    any_ = true;
  }

  const CapacitySteps capacity_;
  const double random_loss_;
  std::mt19937 random_;
  std::uniform_real_distribution<double> uniform_{0.0, 1.0};
  const RtpExtensionMap map_;
  const uint32_t media_ssrc_;
  const uint32_t rtx_ssrc_;
  std::deque<InFlight> bottleneck_;
  int64_t queued_octets_ = 0;
  int64_t link_free_at_us_ = 0;
  std::deque<InFlight> propagating_;
  std::vector<std::vector<uint8_t>> pending_feedback_;
  std::deque<InFlight> feedback_in_flight_;
  std::set<uint16_t> received_;
  std::set<uint16_t> recovered_;
  std::map<uint16_t, int64_t> nacked_at_;
  uint16_t highest_ = 0;
  bool any_ = false;
  int64_t rtx_received_ = 0;
};

// The rate a trace of (ms, bps) samples held at `ms`.
inline int64_t RateAt(const std::vector<std::pair<int64_t, int64_t>>& trace,
                      int64_t ms) {
  int64_t rate = 0;
  for (const auto& sample : trace) {
    if (sample.first <= ms)
      rate = sample.second;
  }
  return rate;
}

}  // namespace sscc_loop
}  // namespace nbr

#endif  // TESTS_MEDIA_ENGINE_CONGESTION_CONTROL_SSCC_LOOP_LINK_H_
