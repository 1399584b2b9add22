// Sits between the send-side congestion controller and the network
// controller: keeps every packet with a transport-wide sequence number in a
// SendTimeHistory, turns a sent packet into a SentPacketReport and a transport
// feedback packet into a FeedbackReport, keeps the time base that maps the
// feedback's receive deltas to local milliseconds, and computes a delivery
// rate, sending rate and loss ratio from the octets acknowledged since a
// packet was sent.
//
// Threads: the sending path (RegisterPacket, HandleSentPacket) and the RTCP
// path (HandleFeedback, ExpireOlderThan) meet at the adapter's lock. The time
// base and the newest-acknowledged stamp are written by the feedback path
// alone, which must hand in one feedback at a time.
#ifndef MEDIA_ENGINE_CONGESTION_CONTROL_TRANSPORT_FEEDBACK_ADAPTER_H_
#define MEDIA_ENGINE_CONGESTION_CONTROL_TRANSPORT_FEEDBACK_ADAPTER_H_

#include <cstdint>
#include <optional>
#include <vector>

#include "base/rtc/async_packet_socket.h"
#include "base/rtc/critical_section.h"
#include "media_engine/congestion_control/cc_types.h"
#include "media_engine/congestion_control/congestion_control_config.h"
#include "media_engine/congestion_control/send_time_history.h"
#include "media_engine/rtp_rtcp/transport_feedback.h"

namespace nbr {

// The transport's notice that a packet left the socket.
using SentPacketNotice = rtc::SentPacket;

// What the adapter reads of a parsed transport-wide feedback packet: the
// packet status count, the base sequence number, the reference time as
// microseconds and the received packets in sequence order, each with its
// receive delta in 250 us ticks (the first relative to the reference time).
// The RTCP layer's feedback packet converts into it.
struct TransportFeedbackView {
  struct ReceivedPacket {
    uint16_t sequence_number = 0;
    int16_t delta_ticks = 0;
  };
  uint16_t packet_status_count = 0;
  uint16_t base_sequence_number = 0;
  int64_t base_time_us = 0;
  std::vector<ReceivedPacket> received_packets;
};

// What the adapter reads of a parsed transport feedback packet: its status
// count, base sequence number, reference time (`BaseTimeUs`) and received
// packets with their deltas, as they are.
TransportFeedbackView ToTransportFeedbackView(
    const TransportFeedback& feedback);

class TransportFeedbackAdapter {
 public:
  static constexpr int64_t kShortHistoryMs = 10000;
  static constexpr int64_t kLongHistoryMs = 20000;
  // One wrap of the 24-bit reference time (units of 64 ms), in microseconds.
  static constexpr int64_t kBaseTimeWrapUs = (int64_t{1} << 24) * 64000;

  explicit TransportFeedbackAdapter(const CongestionControlConfig& config);
  virtual ~TransportFeedbackAdapter();

  TransportFeedbackAdapter(const TransportFeedbackAdapter&) = delete;
  TransportFeedbackAdapter& operator=(const TransportFeedbackAdapter&) = delete;

  void SetLongHistory(bool long_history);
  // `ssrc` is not used; the creation time is in microseconds.
  void RegisterPacket(uint32_t ssrc,
                      uint16_t sequence_number,
                      uint64_t payload_size,
                      const PacingInfo& pacing_info,
                      int64_t creation_time_us,
                      uint16_t rtp_sequence_number,
                      uint64_t media_ssrcid,
                      uint8_t packet_type);
  // A report for a known packet; none otherwise (untracked octets are counted
  // when the notice asks for allocation).
  std::optional<SentPacketReport> HandleSentPacket(
      const SentPacketNotice& notice);
  // None for an empty feedback packet.
  std::optional<FeedbackReport> HandleFeedback(
      const TransportFeedbackView& feedback,
      int64_t receive_time_us);
  // The same for a parsed transport feedback packet.
  std::optional<FeedbackReport> HandleFeedback(
      const TransportFeedback& feedback,
      int64_t receive_time_us);
  void ExpireOlderThan(int64_t now_ms);
  void Clear();

  int64_t current_offset_ms() const { return current_offset_ms_; }
  std::vector<SentPacketRecord> last_feedback_records() const;

 private:
  std::vector<SentPacketRecord> BuildPacketRecords(
      const TransportFeedbackView& feedback,
      int64_t receive_time_us);
  void UpdateDeliveryRate(uint16_t sequence_number,
                          int64_t send_time_ms,
                          int64_t arrival_time_ms);

  rtc::CriticalSection lock_;
  SendTimeHistory history_;
  int64_t current_offset_ms_ = -1;
  int64_t last_base_time_us_ = -1;
  std::vector<SentPacketRecord> last_feedback_records_;
  uint16_t local_net_id_ = 0;
  uint16_t remote_net_id_ = 0;
  DeliveryStamp newest_acknowledged_;
  int32_t delivery_rate_kbps_ = 0;
  float loss_ratio_ = 0.0f;
  int32_t sending_rate_kbps_ = 0;
  bool long_history_ = false;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_CONGESTION_CONTROL_TRANSPORT_FEEDBACK_ADAPTER_H_
