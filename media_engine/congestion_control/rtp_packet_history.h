// The packets one outgoing stream handed to the send-side congestion
// controller, kept for the paced sender, retransmission, padding and frame
// statistics. Besides storing them it decides whether a stored packet may be
// sent again (wait after the last send, round-trip limit, resend count),
// drops packets of frames the receiver acknowledged and records how long and
// how often packets were resent.
//
// Threads: every public operation takes the history's recursive lock.
// PeekPacket hands out a pointer that stays valid until the history next
// changes; the controller uses it under its own lock.
#ifndef MEDIA_ENGINE_CONGESTION_CONTROL_RTP_PACKET_HISTORY_H_
#define MEDIA_ENGINE_CONGESTION_CONTROL_RTP_PACKET_HISTORY_H_

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "base/media/nbr_clock.h"
#include "base/media/nbr_metrics.h"
#include "media_engine/congestion_control/congestion_control_config.h"
#include "media_engine/rtp_rtcp/nbr_net_rtp_packet.h"

namespace nbr {

struct StoredPacket {
  std::optional<int64_t> send_time_ms;
  int64_t first_send_time_ms = 0;
  uint64_t resend_count = 0;
  int32_t retransmission_allowed = 0;
  int32_t priority_value = 4;
  int32_t priority_key = 3;
  bool acknowledged = false;
  int64_t frame_id = -1;
  std::unique_ptr<NBRNetRtpPacket> packet;
};

struct PacketState {
  uint16_t sequence_number = 0;
  std::optional<int64_t> send_time_ms;
  int64_t first_send_time_ms = 0;
  int64_t capture_time_ms = 0;
  uint32_t ssrc = 0;
  uint64_t size = 0;
  uint64_t resend_count = 0;
  int32_t frame_type = 0;
  int32_t priority_value = 4;
  int32_t priority_key = 3;
  bool acknowledged = false;
  int64_t frame_id = -1;
};

class RtpPacketHistory {
 public:
  static constexpr uint64_t kMaxCapacity = 2000;
  static constexpr size_t kStatisticsSamples = 200;
  static constexpr int kMaxGapWalk = 80;
  static constexpr int64_t kFrameGapMs = 250;
  static constexpr int64_t kPaddingMaxAgeMs = 200;
  static constexpr uint64_t kPaddingMinSize = 300;
  static constexpr uint64_t kPaddingMinBudget = 10;

  // `clock` outlives the history. Storage starts disabled.
  RtpPacketHistory(NbrClock* clock,
                   const CongestionControlConfig& config,
                   int32_t packet_type,
                   std::optional<bool> screen,
                   std::optional<int32_t> media_type);
  ~RtpPacketHistory();
  RtpPacketHistory(const RtpPacketHistory&) = delete;
  RtpPacketHistory& operator=(const RtpPacketHistory&) = delete;

  void ApplyConfig(const CongestionControlConfig& config);
  // Mode 0 disabled, 1 store, 2 store and cull by time. Empties the history.
  void SetStorePacketsStatus(int32_t mode, uint64_t size, bool erase_after_ack);
  int32_t GetStorageMode() const;
  void SetRtt(int64_t rtt_ms);

  void Put(std::unique_ptr<NBRNetRtpPacket> packet,
           int32_t retransmission_allowed,
           std::optional<int64_t> send_time_ms,
           int32_t priority_value,
           int32_t priority_key);
  std::unique_ptr<NBRNetRtpPacket> GetPacketAndSetSendTime(
      uint16_t sequence_number,
      bool skip_resend_rules);
  std::optional<PacketState> GetPacketState(uint16_t sequence_number);
  void GetAllPacketStates(std::vector<PacketState>* states) const;
  std::unique_ptr<NBRNetRtpPacket> GetPayloadPaddingPacket(uint64_t budget,
                                                           bool relaxed);
  const NBRNetRtpPacket* PeekPacket(uint16_t sequence_number) const;
  void MarkPacketAcked(uint16_t sequence_number);
  void CullAcknowledgedFrames(uint32_t frame_id);
  void GetResendStatistics(int32_t window_ms,
                           int32_t* max_span_ms,
                           int32_t* max_count);

  // State, for statistics and tests.
  size_t StoredCount() const;
  uint64_t capacity() const;
  std::optional<uint16_t> start_sequence_number() const;
  int32_t late_frame_margin_ms() const;
  int32_t packet_type() const { return packet_type_; }
  std::optional<bool> screen() const { return screen_; }
  std::optional<int32_t> media_type() const { return media_type_; }

 private:
  // Sample rings on the history's clock.
  class ClockedSamples : public NbrWindowedSamples {
   public:
    ClockedSamples(NbrClock* clock, size_t capacity)
        : NbrWindowedSamples(capacity), clock_(clock) {}
    int64_t NowMs() override { return clock_->NowNs() / 1000000; }

   private:
    NbrClock* clock_;
  };

  int64_t NowMs() const;
  void CullOldPackets(int64_t now_ms);
  std::unique_ptr<NBRNetRtpPacket> RemoveLocked(
      std::map<uint16_t, StoredPacket>::iterator it);
  bool ResendAllowedLocked(const StoredPacket& entry, int64_t now_ms) const;
  // An audio packet (info mode 1) first sent longer ago than 1.1 x RTT plus
  // the late-frame margin, followed by a capture-time jump of more than
  // 250 ms (a silence gap), is not worth resending: its frame is late.
  bool LateFrameRuleHolds(uint16_t sequence_number,
                          const StoredPacket& entry,
                          int64_t now_ms) const;
  // Walks up to 80 stored packets after `sequence_number` (not beyond the
  // last stored one) for a capture-time step of more than 250 ms.
  bool HasLaterFrameGap(uint16_t sequence_number,
                        const StoredPacket& entry) const;
  PacketState StateOf(uint16_t sequence_number,
                      const StoredPacket& entry) const;

  NbrClock* clock_;
  mutable std::recursive_mutex lock_;
  uint64_t capacity_ = 0;
  int32_t mode_ = 0;
  int64_t rtt_ms_ = -1;
  std::map<uint16_t, StoredPacket> packets_;
  std::map<uint64_t, uint16_t> padding_index_;
  std::optional<uint16_t> start_sequence_number_;
  int32_t max_resends_ = 12;
  int32_t resend_rtt_limit_ms_ = 1000;
  float resend_rtt_factor_ = 0.8f;
  int64_t min_retention_ms_ = 3000;
  bool no_resend_after_ack_ = false;
  int32_t late_frame_margin_ms_ = -1;
  uint16_t last_stored_sequence_number_ = 0;
  ClockedSamples resend_spans_;
  ClockedSamples resend_counts_;
  int32_t packet_type_;
  std::optional<bool> screen_;
  std::optional<int32_t> media_type_;
  bool erase_after_ack_ = false;
  int32_t frame_id_offset_ = 0;
  int64_t last_frame_id_ = -1;
  int64_t last_capture_time_ms_ = -1;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_CONGESTION_CONTROL_RTP_PACKET_HISTORY_H_
