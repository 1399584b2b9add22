/*
 * NBRNetNackModule decides which missing RTP sequence numbers of one received
 * video stream are requested again, when and how often. It is told about
 * every received sequence number, keeps the missing ones with their retry
 * state and hands batches to a NackSender; when the list would outgrow its
 * bound it asks the KeyFrameRequestSender (if any) for a key frame instead.
 *
 * Owners: the video jitter buffer node (one per configuration) and the FEC
 * receiver of the transport nodes. One recursive lock guards the lists,
 * counters, round-trip time and jitter. OnReceivedPacket holds it for its
 * whole run, so SendNack, RequestKeyFrame and the two callbacks run on the
 * caller's thread with the lock held; SendPendingNacks computes its batch
 * under the lock and calls SendNack after releasing it. The setters do not
 * lock: owners call them under their own lock.
 *
 * Times come from the injected clock (not owned; null reads the platform's
 * steady clock).
 */
#ifndef MEDIA_ENGINE_ESTIMATORS_NBR_NET_NACK_MODULE_H_
#define MEDIA_ENGINE_ESTIMATORS_NBR_NET_NACK_MODULE_H_

#include <stdint.h>

#include <functional>
#include <map>
#include <set>
#include <vector>

#include "base/media/nbr_clock.h"
#include "base/rtc/critical_section.h"
#include "media_engine/audio_jitter_buffer/sequence_order.h"
#include "media_engine/estimators/bucket_histogram.h"

namespace nbr {

class NackSender {
 public:
  virtual ~NackSender() = default;
  // `sequence_numbers` is oldest first.
  virtual void SendNack(const std::vector<uint16_t>& sequence_numbers) = 0;
};

class KeyFrameRequestSender {
 public:
  virtual ~KeyFrameRequestSender() = default;
  virtual void RequestKeyFrame(bool is_pli) = 0;
};

// The kind that comes with every received sequence number.
enum NackPacketKind : int32_t {
  kNackPacketPlain = 0,         // padding, or every packet of the FEC receiver
  kNackPacketRecovered = 2,     // recovered by FEC
  kNackPacketMedia = 3,         // media packet
  kNackPacketRecoveredRed = 4,  // recovered by FEC
  kNackPacketRetransmission = 5,
};

struct NackInfo {
  uint16_t seq_num = 0;
  uint16_t send_at_seq_num = 0;
  int64_t created_at_ms = 0;
  int64_t sent_at_ms = -1;  // -1: never requested
  int32_t retries = 0;
  bool received = false;  // history only
  bool early = false;
};

class NBRNetNackModule {
 public:
  // (wait_ms, retries, redundant, nacked, dropped)
  using RecoveredStatsCallback =
      std::function<void(int64_t, int32_t, int32_t, int32_t, int32_t)>;
  using LateRetransmissionCallback = std::function<void(int64_t)>;

  // The accepted range of SetMaxPacketAge and SetMaxNackPackets: beyond half
  // the sequence space the circular order of the lists breaks, and a bound
  // of 0 would clear the list on every gap.
  static constexpr int32_t kMinListBound = 1;
  static constexpr int32_t kMaxListBound = 32767;
  // History entries this far behind the oldest age kept are dropped.
  static constexpr uint16_t kHistoryMargin = 256;

  NBRNetNackModule(NbrClock* clock,
                   NackSender* nack_sender,
                   KeyFrameRequestSender* keyframe_request_sender);
  ~NBRNetNackModule();
  NBRNetNackModule(const NBRNetNackModule&) = delete;
  NBRNetNackModule& operator=(const NBRNetNackModule&) = delete;

  // Returns the retries of a reordered packet that was still listed, else 0.
  // `frame_first_seq` / `frame_last_seq`: the packet's frame range, -1 when
  // absent.
  int32_t OnReceivedPacket(uint16_t seq,
                           bool is_keyframe,
                           int32_t kind,
                           int32_t frame_first_seq = -1,
                           int32_t frame_last_seq = -1);
  void ClearUpTo(uint16_t seq);
  void UpdateRtt(int64_t rtt_ms);
  void UpdateJitter(int64_t jitter_ms);
  void Clear();
  void AddRecoveredRange(uint16_t first_seq, uint16_t count);
  uint16_t GetNewestSequenceNumber() const { return newest_seq_num_; }
  void SendPendingNacks();

  void SetMaxRetries(int32_t n);
  void SetMinResendIntervalMs(uint32_t ms);
  // Accept 1 to 32767; other values keep the old one and log a warning.
  void SetMaxPacketAge(int32_t n);
  void SetMaxNackPackets(int32_t n);
  void SetMaxReorderingSeqNum(uint32_t n);
  void SetEarlyNackEnabled(bool enabled) { early_nack_enabled_ = enabled; }
  void SetReorderStatisticsEnabled(bool enabled) {
    reorder_statistics_enabled_ = enabled;
  }
  void SetAdvancedNack(bool enabled) { advanced_nack_ = enabled; }
  void SetRecoveredStatsCallback(RecoveredStatsCallback callback);
  void SetLateRetransmissionCallback(LateRetransmissionCallback callback);

  // Read access for owners and tests.
  size_t NackListSize() const;
  bool IsListed(uint16_t seq) const;
  bool GetNackInfo(uint16_t seq, NackInfo* info) const;
  bool GetHistoryInfo(uint16_t seq, NackInfo* info) const;
  size_t HistorySize() const;
  int32_t max_packet_age() const { return max_packet_age_; }
  int32_t max_nack_packets() const { return max_nack_packets_; }
  int32_t max_retries() const { return max_retries_; }
  int32_t nacked_packets() const;
  int32_t dropped_packets() const;
  int32_t redundant_retransmissions() const;

 private:
  enum class Selection { kSeqNumOnly, kTimeOnly };
  using NackMap = std::map<uint16_t, NackInfo, SequenceNumberOlder>;
  using SeqSet = std::set<uint16_t, SequenceNumberOlder>;

  int64_t NowMs() const;
  void AddPacketsToNack(uint16_t start, uint16_t end, bool early, int64_t now);
  bool RemovePacketsUntilKeyFrame();
  std::vector<uint16_t> GetNackBatch(Selection selection, int64_t now);
  int64_t ResendIntervalMs(const NackInfo& info) const;
  void TrimHistory();

  rtc::CriticalSection lock_;
  NbrClock* const clock_;
  NackSender* const nack_sender_;
  KeyFrameRequestSender* const keyframe_request_sender_;

  NackMap nack_list_;
  SeqSet keyframe_list_;
  SeqSet recovered_list_;
  NackMap nack_history_;
  BucketHistogram reorder_histogram_;

  bool initialized_ = false;
  int64_t rtt_ms_ = 80;
  int64_t jitter_ms_ = 0;
  uint16_t newest_seq_num_ = 0;
  uint16_t oldest_seq_num_ = 0;
  int64_t first_packet_ms_ = 0;
  bool start_phase_ = false;
  uint16_t last_new_seq_num_ = 0;
  int32_t last_new_frame_end_ = -1;
  int64_t last_new_ms_ = 0;
  int64_t min_nack_age_ms_ = 20;
  int32_t max_retries_ = 15;
  int32_t nacked_packets_ = 0;
  RecoveredStatsCallback recovered_stats_callback_;
  LateRetransmissionCallback late_retransmission_callback_;
  int32_t redundant_retransmissions_ = 0;
  int32_t dropped_packets_ = 0;
  int32_t far_behind_count_ = 0;
  int64_t last_reorder_ms_ = 0;
  bool reorder_statistics_enabled_ = true;
  int32_t min_resend_interval_ms_ = 0;
  int32_t max_packet_age_ = 2000;
  int32_t max_nack_packets_ = 1000;
  bool advanced_nack_ = false;
  int64_t last_retry_log_ms_ = 0;
  uint32_t retry_removed_count_ = 0;
  uint16_t last_tail_end_ = 0;
  bool early_nack_enabled_ = false;
  int32_t max_reordering_seq_num_ = 200;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_ESTIMATORS_NBR_NET_NACK_MODULE_H_
