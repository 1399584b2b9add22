/*
 * Receive-side statistics records that the jitter buffers fill and the
 * global context's per-pipeline records hold: the interarrival jitter, the
 * per-stream receive statistics (RTCP report blocks), the sequence-keyed
 * arrival tracker, the
 * sequence-number history ring and the jitter sample record.
 */
#ifndef MEDIA_ENGINE_ESTIMATORS_NBR_RECEIVE_STATISTICS_H_
#define MEDIA_ENGINE_ESTIMATORS_NBR_RECEIVE_STATISTICS_H_

#include <stdint.h>

#include <array>
#include <map>
#include <memory>
#include <mutex>

#include "base/media/nbr_clock.h"
#include "base/media/nbr_locked_metrics.h"

namespace nbr {

// The interarrival jitter of one RTP stream (RFC 3550 A.8), in Q4 ms. No
// lock: one transport node updates it; readers take the rounded value.
struct InterarrivalJitter {
  int64_t jitter_q4 = 0;
  int64_t last_arrival_ms = 0;
  int64_t last_rtp_timestamp = 0;
  int64_t newest_rtp_timestamp = 0;

  // `clock_rate_khz` is the stream's clock rate in Hz / 1000.
  void Update(int64_t rtp_timestamp,
              int64_t arrival_ms,
              int32_t clock_rate_khz);
};
using NbrInterarrivalJitter = InterarrivalJitter;

// (jitter_q4 + 8) >> 4: the jitter in whole ms.
int64_t ReceiveJitterQ4ToUnits(const int64_t* jitter_q4);
inline int64_t ReceiveJitterQ4ToUnits(int64_t jitter_q4) {
  return ReceiveJitterQ4ToUnits(&jitter_q4);
}

// The newest kLimit distinct extended sequence numbers, ascending, in a
// fixed block: packets mostly arrive in order, so an insert is an append
// and dropping the oldest moves the start; the live run is moved back to
// the block's front once it reaches the end. No allocation per packet.
class NBRReceivedSequenceWindow {
 public:
  static constexpr size_t kLimit = 300;
  // Inserts `value` unless present, then drops the smallest beyond kLimit.
  void Insert(int64_t value);
  size_t size() const { return size_; }
  const int64_t* begin() const { return slots_.data() + head_; }
  const int64_t* end() const { return begin() + size_; }

 private:
  std::array<int64_t, 2 * kLimit + 1> slots_;
  size_t head_ = 0;
  size_t size_ = 0;
};

// The figures of one RTCP receiver report block and a few of our own.
struct ReceiveReportStats {
  int32_t extended_highest_seq = 0;
  uint8_t fraction_lost = 0;
  int32_t burst_loss = 0;
  int32_t cumulative_lost = 0;
  int32_t gap_events = 0;
  int32_t fraction_missing = 0;
  uint32_t max_forward_jump = 0;
  uint32_t reordered_packets = 0;
  int32_t burst_loss_decimal = 0;
  float fraction_lost_float = 0;
};

// Per-stream receive statistics: what arrived and what is missing, turned
// into report block figures. IncomingPacket, CalculateRtcpStatistics and
// GetStatistics take the mutex; the setters write without it. Times come
// from the clock given at construction (a steady clock by default).
class NBRReceiveStatistics {
 public:
  explicit NBRReceiveStatistics(std::shared_ptr<NbrClock> clock = nullptr);

  // Kinds 4 (received) and 2 (retransmission) are counted; other kinds only
  // store `caller_knows_kind` and the clock rate.
  void IncomingPacket(uint32_t rtp_timestamp,
                      uint16_t seq,
                      int32_t jitter_ms,
                      int32_t kind,
                      bool caller_knows_kind,
                      int32_t clock_rate_khz);
  // Starts a new report interval.
  ReceiveReportStats CalculateRtcpStatistics();
  // The figures of the last report without starting a new interval.
  ReceiveReportStats GetStatistics() const;
  void SetMaxReorderingThreshold(int32_t threshold);
  bool IsReorderingThresholdSet() const { return threshold_configured_; }
  void SetTrackReceivedSeqs(bool on) { track_received_seqs_ = on; }

  // Bookkeeping of the transport side.
  void SetFecEnabled(bool on) { fec_enabled_ = on; }
  bool fec_enabled() const { return fec_enabled_; }
  void Initialize(int64_t value);
  bool IsInitialized() const { return initialized_; }
  uint64_t packets_received() const;

 private:
  int64_t NowMs() const { return clock_->NowNs() / 1000000; }
  int64_t UnwrapLocked(uint16_t seq) const;
  int32_t BurstLossLocked() const;
  ReceiveReportStats StatsLocked() const;

  int64_t last_report_seq_max_ = 0;
  float last_fraction_lost_ = 0;
  float last_fraction_missing_ = 0;
  int32_t cumulative_lost_ = 0;
  int64_t last_receive_time_ms_ = 0;
  uint32_t last_received_timestamp_ = 0;
  int64_t received_seq_max_ = -1;
  int32_t jitter_ms_ = 0;
  int64_t last_extended_seq_ = -1;
  uint16_t jump_candidate_ = 0xFFFF;
  bool jump_pending_ = false;
  uint32_t received_packets_ = 0;
  uint32_t retransmitted_packets_ = 0;
  uint32_t reordered_packets_ = 0;
  bool caller_knows_kind_ = false;
  int32_t clock_rate_khz_ = 90;
  bool threshold_configured_ = false;
  uint32_t received_at_last_report_ = 0;
  uint32_t retransmitted_at_last_report_ = 0;
  uint32_t reordered_at_last_report_ = 0;
  std::shared_ptr<NbrClock> clock_;
  NBRReceivedSequenceWindow received_seqs_;
  mutable std::mutex mutex_;
  int32_t max_reordering_threshold_ = 50;
  bool track_received_seqs_ = true;
  uint32_t max_forward_jump_ = 0;
  uint32_t gap_events_ = 0;
  bool fec_enabled_ = false;
  bool initialized_ = false;
  int64_t initialized_value_ = 0;
};

// Arrival times keyed by sequence, bounded by a window and an entry limit.
class NBRSequenceArrivalTracker {
 public:
  NBRSequenceArrivalTracker(int64_t window_ms, size_t limit)
      : window_ms_(window_ms), limit_(limit) {}

  void OnArrival(int64_t sequence, int64_t arrival_ms);
  size_t size() const { return arrivals_.size(); }
  int64_t window_ms() const { return window_ms_; }
  size_t limit() const { return limit_; }
  int64_t start_time_ms() const { return start_time_ms_; }
  int64_t late_count() const { return late_count_; }
  int64_t total_count() const { return total_count_; }

 private:
  int64_t window_ms_;
  size_t limit_;
  int64_t start_time_ms_ = -1;
  std::map<int64_t, int64_t> arrivals_;
  int64_t late_count_ = 0;
  int64_t total_count_ = 0;
};

// A 512-entry ring of received sequence numbers with a histogram of gaps.
class NBRSequenceHistory {
 public:
  static constexpr size_t kSize = 512;
  NBRSequenceHistory(uint32_t range, uint32_t buckets);

  void Add(uint16_t sequence_number);
  bool Contains(uint16_t sequence_number) const;
  NbrHistogram& histogram() { return histogram_; }

 private:
  std::array<int32_t, kSize> ring_;
  int32_t last_ = -1;
  NbrHistogram histogram_;
};

// Jitter sample record of the network statistics.
struct NBRJitterStatisticsRecord {
  uint8_t started = 1;
  std::array<uint8_t, 4008> samples{};
  int32_t sample_rate_khz = 90;
  double frame_interval_ms = 29.375;
  int64_t first_value = -1;
  int64_t second_value = -1;
  double scale = 100.0;
};

// Zeroed 32-octet sequence record.
struct NBRSequenceRecord {
  std::array<uint8_t, 32> octets{};
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_ESTIMATORS_NBR_RECEIVE_STATISTICS_H_
