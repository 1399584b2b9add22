/*
 * Receive-side statistics records that the jitter buffers fill and the
 * global context's per-pipeline records hold: the per-stream receive
 * statistician (RTCP report blocks), the sequence-keyed arrival tracker, the
 * sequence-number history ring and the jitter sample record.
 */
#ifndef MEDIA_ENGINE_NBR_RECEIVE_STATISTICS_H_
#define MEDIA_ENGINE_NBR_RECEIVE_STATISTICS_H_

#include <stdint.h>

#include <array>
#include <map>
#include <memory>
#include <mutex>

#include "base/media/nbr_locked_metrics.h"

namespace nbr {

struct NBRReportBlock {
  uint32_t source_ssrc = 0;
  uint8_t fraction_lost = 0;
  int32_t cumulative_lost = 0;
  uint32_t extended_highest_sequence_number = 0;
  uint32_t jitter = 0;
};

// Per-stream receive statistics (RFC 3550 A.3 and A.8).
class NBRReceiveStatistics {
 public:
  NBRReceiveStatistics() = default;

  // One received RTP packet: sequence number, RTP timestamp, the stream's
  // clock rate and the arrival time in ms.
  void OnRtpPacket(uint32_t ssrc,
                   uint16_t sequence_number,
                   uint32_t rtp_timestamp,
                   int32_t clock_rate_hz,
                   int64_t arrival_ms);
  // Builds a report block for the interval since the previous call.
  NBRReportBlock CalculateRtcpStatistics();
  uint64_t packets_received() const;

 private:
  mutable std::mutex mutex_;
  uint32_t ssrc_ = 0;
  bool started_ = false;
  uint16_t base_seq_ = 0;
  uint16_t max_seq_ = 0;
  uint32_t cycles_ = 0;
  uint64_t received_ = 0;
  uint32_t expected_prior_ = 0;
  uint64_t received_prior_ = 0;
  double jitter_q4_ = 0;
  int64_t last_transit_ = 0;
  bool has_transit_ = false;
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

#endif  // MEDIA_ENGINE_NBR_RECEIVE_STATISTICS_H_
