/*
 * Counters of one audio jitter buffer: what the packet buffer inserted and
 * dropped, what the node decoded, lost and waited for, and output stalls.
 * The node owns one and takes network (report), lifetime and operation
 * snapshots from it. One mutex guards the counters; PacketsInserted,
 * OldPacketsDropped, SequenceReceived and FillDelayManagerStats run without
 * it, and their callers hold the node's mutex. Counters and ratios are 64
 * bits wide so that long sessions cannot wrap them.
 */
#ifndef MEDIA_ENGINE_AUDIO_JITTER_BUFFER_NETEQ_STATS_H_
#define MEDIA_ENGINE_AUDIO_JITTER_BUFFER_NETEQ_STATS_H_

#include <stdint.h>

#include <deque>
#include <mutex>
#include <vector>

namespace nbr {

class DelayManager;

struct NetEqLifetimeStats {
  uint64_t samples_received = 0;
  uint64_t concealed_samples = 0;
  uint64_t concealment_events = 0;
  uint64_t delay_ms_samples = 0;
  uint64_t emitted_samples = 0;
  uint64_t voiced_concealed_samples = 0;
  uint64_t outage_samples_total = 0;
};

struct NetEqOperationsStats {
  uint64_t preemptive_samples = 0;
  uint64_t accelerate_samples = 0;
  uint64_t buffer_flushes = 0;
  uint64_t light_flushes = 0;
  uint64_t reserved_count = 0;
  uint64_t last_waiting_ms = 0;
  uint64_t unused_a = 0;
  uint64_t unused_b = 0;
  bool unused_flag = false;
};

struct NetEqNetworkStats {
  uint16_t current_buffer_ms = 0;
  uint16_t preferred_buffer_ms = 0;
  uint16_t peaks_found = 0;
  float loss_rate = 0;
  float sequence_loss_rate = 0;
  float old_drop_rate = 0;
  float expand_rate = 0;
  float speech_expand_rate = 0;
  float preemptive_rate = 0;
  float accelerate_rate = 0;
  float secondary_decoded_rate = 0;
  float secondary_discarded_rate = 0;
  float retransmitted_decoded_rate = 0;
  float primary_discarded_rate = 0;
  uint64_t added_zero_samples = 0;
  int32_t mean_waiting_ms = -1;
  int32_t median_waiting_ms = -1;
  int32_t min_waiting_ms = -1;
  int32_t max_waiting_ms = -1;
  int32_t advance_calls = 0;
  uint64_t stall_ms_total = 0;
  uint64_t stall_events = 0;
  std::vector<int64_t> stall_starts_ms;
  std::vector<int32_t> stall_durations_ms;
};

class NetEqStats {
 public:
  NetEqStats() = default;
  virtual ~NetEqStats() = default;

  virtual void AddReservedCount(uint64_t n);
  virtual void DiscardedSecondary(uint64_t n);
  virtual void DiscardedPrimary(uint64_t n);
  virtual void PacketsInserted(uint64_t n);
  virtual void OldPacketsDropped(uint64_t n);
  virtual void SequenceReceived(uint16_t seq);
  virtual void DelayedPacketOutage(int32_t samples, int32_t sample_rate_hz);

  void LightFlushed();
  void AddLostSamples(uint64_t n);
  void AddSecondaryDecodedSamples(uint64_t n);
  void AddRetransmittedDecodedSamples(uint64_t n);
  void AddEmittedDelay(uint64_t samples, uint64_t waiting_ms);
  void RecordWaitingTime(int32_t ms);
  void AdvancePlayout(int32_t samples, int32_t sample_rate_hz);
  // `wall_now_ms` is the wall-clock time in ms at the call.
  void AddStall(int32_t ms, bool new_event, int64_t wall_now_ms);

  void GetNetworkStats(uint64_t samples_per_packet, NetEqNetworkStats* out);
  static void FillDelayManagerStats(const DelayManager& delay_manager,
                                    NetEqNetworkStats* out,
                                    float ms_per_packet);
  NetEqLifetimeStats GetLifetimeStats() const;
  NetEqOperationsStats GetOperationsStats() const;

  // numerator / (denominator + 0.01): 0 without a numerator, 1.0 when the
  // denominator does not exceed it.
  static float Ratio(uint64_t numerator, uint64_t denominator);

 private:
  void ClearReportCountersLocked();

  mutable std::mutex mutex_;
  NetEqLifetimeStats lifetime_;
  NetEqOperationsStats operations_;
  uint64_t preemptive_report_samples_ = 0;
  uint64_t accelerate_report_samples_ = 0;
  uint64_t added_zero_samples_ = 0;
  uint64_t expanded_voice_samples_ = 0;
  uint64_t expanded_noise_samples_ = 0;
  uint64_t lost_samples_ = 0;
  uint64_t samples_since_report_ = 0;
  std::deque<int32_t> waiting_times_;
  uint64_t secondary_decoded_samples_ = 0;
  uint64_t secondary_discarded_packets_ = 0;
  uint64_t retransmitted_decoded_samples_ = 0;
  uint64_t primary_discarded_packets_ = 0;
  uint64_t stall_ms_total_ = 0;
  uint64_t stall_events_ = 0;
  std::vector<int64_t> stall_starts_ms_;
  std::vector<int32_t> stall_durations_ms_;
  int32_t advance_calls_ = 0;
  uint64_t inserted_packets_ = 0;
  uint64_t old_dropped_packets_ = 0;
  uint64_t sequence_lost_packets_ = 0;
  uint16_t last_sequence_number_ = 0;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_AUDIO_JITTER_BUFFER_NETEQ_STATS_H_
