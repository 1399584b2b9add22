/*
 * DelayManager decides how much audio the jitter buffer should hold. Every
 * inserted packet becomes a histogram index (an inter-arrival count in
 * packets, or a relative arrival delay in units) fed into a forgetting-factor
 * histogram; the target level is a quantile of it, raised by the delay peak
 * detector and the reorder optimizer, smoothed so that it falls slowly, and
 * clamped by the minimum and maximum delay, a concealment hold and the
 * buffer capacity. Levels are Q8 of `unit_ms` (the packet length, or the
 * configured unit in unit mode).
 *
 * Per packet nothing is allocated: the histogram passes stop at the highest
 * non-zero entry, the relative delay comes from a running prefix sum, and
 * the histories live in fixed rings.
 *
 * One per audio jitter buffer node; the node calls it under its mutex, so it
 * does no locking. Two values are process-wide atomics shared by every delay
 * manager: the histogram's top index (lowered by construction with
 * `jb_cover_high_jitter_ms`) and the strict quantile flag (set by
 * `jb_rm_duplicates`). Times come from the tick timer's clock.
 */
#ifndef MEDIA_ENGINE_AUDIO_JITTER_BUFFER_DELAY_MANAGER_H_
#define MEDIA_ENGINE_AUDIO_JITTER_BUFFER_DELAY_MANAGER_H_

#include <stdint.h>

#include <list>
#include <memory>
#include <optional>
#include <vector>

#include "media_engine/audio_jitter_buffer/audio_jitter_buffer_config.h"
#include "media_engine/audio_jitter_buffer/delay_peak_detector.h"
#include "media_engine/audio_jitter_buffer/fixed_ring.h"
#include "media_engine/audio_jitter_buffer/playout_tick_timer.h"
#include "media_engine/audio_jitter_buffer/reorder_optimizer.h"
#include "media_engine/audio_jitter_buffer/small_key_set.h"

namespace nbr {

// The delay manager's own copy of the configuration fields it uses.
using DelayManagerConfig = AudioJitterBufferConfig;

class DelayManager {
 public:
  // Process-wide histogram top index (initially 256) and strict flag.
  static int32_t MaxIatIndex();
  static bool StrictLimit();

  DelayManager(uint64_t max_packets_in_buffer,
               int32_t base_minimum_delay_ms,
               PeakDetectorInterface* peak_detector,
               const PlayoutTickTimer& tick_timer,
               const AudioJitterBufferConfig& config);
  virtual ~DelayManager();

  virtual const std::vector<int32_t>& histogram() const { return histogram_; }
  virtual int32_t Update(uint16_t sequence_number,
                         uint32_t rtp_timestamp,
                         int32_t sample_rate_hz,
                         bool is_dtx,
                         bool is_duplicate,
                         double seq_step_ratio);
  virtual int32_t UpdateWithRelativeDelay(uint16_t sequence_number,
                                          uint32_t rtp_timestamp,
                                          int32_t sample_rate_hz,
                                          int32_t samples_per_packet,
                                          bool is_dtx,
                                          double seq_step_ratio,
                                          bool is_duplicate);
  virtual int32_t ComputeTargetLevel(int32_t index,
                                     bool reordered,
                                     int32_t override_index);
  virtual int32_t SetPacketAudioLength(float length_ms);
  virtual void Reset();
  virtual double ClockDriftPpm() const;
  virtual bool PeakActive() const;
  virtual void RestartArrivalTimers();
  virtual void BufferLimits(int32_t* lower,
                            int32_t* higher,
                            int32_t* far,
                            int32_t buffer_level) const;
  virtual void BufferLimitsForAdaptScale(int32_t* low,
                                         int32_t* lower,
                                         int32_t* higher,
                                         int32_t* far,
                                         int32_t buffer_level,
                                         int32_t buffer_level_range,
                                         int32_t packets_in_buffer) const;
  virtual int32_t TargetLevel() const;
  virtual bool UsesMsUnits() const {
    return config_.enable_target_level_unit_ms;
  }
  virtual int32_t MarkComfortNoise(bool was_cng_or_tone);
  virtual void SkipSequenceNumber() { last_seq_ = last_seq_ + 1; }
  virtual bool SetMinimumDelay(int32_t ms);
  virtual bool SetBaseMinimumDelay(int32_t ms);
  virtual bool SetMaximumDelay(int32_t ms);
  virtual int32_t BaseTargetLevel() const;
  virtual void SetStreamingMode(bool on) { streaming_mode_ = on; }
  virtual int32_t ComfortNoiseState() const { return comfort_noise_state_; }
  virtual void ComfortNoiseState(int32_t state) {
    comfort_noise_state_ = state;
  }
  virtual int32_t MinimumDelay() const { return minimum_delay_ms_; }
  virtual int32_t BaseLevelMs() const;
  virtual int32_t ReorderTargetLevel() const;
  virtual void SetMinDeclinedInterval(int32_t ms) {
    declined_interval_ms_ = ms;
  }
  virtual void SetDisorderHistogram(bool on) { disorder_hist_ = on; }
  virtual void SetRemoveDuplicates(bool on) { rm_duplicates_ = on; }
  virtual void Reconfigure(const AudioJitterBufferConfig& config);

  void SetLongTermMute(bool muted, bool force);
  float PacketAudioLength() const { return packet_len_ms_; }
  int32_t BaseMinimumDelay() const { return base_minimum_delay_ms_; }
  void RecordDelaySample(double delay_ms);
  void SetAdaptScaleCap(int32_t ms) { adapt_cap_ms_ = ms; }
  void SetRaiseAdaptLevelAtOnce(bool on) { raise_adapt_at_once_ = on; }
  void OnConcealment(int32_t consecutive_expands);
  void SetReorderAging(bool on) { reorder_optimizer_->SetAging(on); }
  int32_t DeclineCeilingMs() const;

  // Read access for the node and for tests.
  int32_t target_level_q8() const { return target_level_; }
  int32_t maximum_delay_ms() const { return maximum_delay_ms_; }
  float unit_ms() const { return unit_ms_; }
  double delay_range_ms() const { return delay_range_ms_; }
  double adapt_level() const { return adapt_level_; }
  bool long_term_mute() const { return long_term_mute_; }
  int32_t forget_factor() const { return forget_factor_; }
  const ReorderOptimizer& reorder_optimizer() const {
    return *reorder_optimizer_;
  }

 private:
  int64_t NowMs() const { return tick_timer_.NowMs(); }
  void ResetHistogram();
  void SetTargetSmoothed(int32_t new_q8, bool force);
  void AddToHistogram(int32_t index, bool reordered);
  void ClampTargetLevel();
  void AddDelayToHistory(int32_t delay_ms, uint32_t ts, int32_t rate);
  int32_t RelativeArrivalDelay() const;
  void UpdateDriftSums(uint16_t seq, float packet_len_ms);
  // Starts a stopwatch anew in place (no allocation per packet).
  void RestartStopwatch(std::optional<TickStopwatch>* sw) {
    sw->emplace(tick_timer_);
  }
  int32_t ToReported(int32_t units) const;

  bool first_packet_received_ = false;
  int64_t first_packet_time_ms_ = 0;
  uint64_t max_packets_in_buffer_;
  std::vector<int32_t> histogram_;
  // Highest index that may hold a non-zero entry; all above are zero.
  int32_t histogram_top_ = 0;
  int32_t forget_factor_ = 0;
  const PlayoutTickTimer& tick_timer_;
  int32_t base_minimum_delay_ms_;
  std::optional<TickStopwatch> arrival_stopwatch_;
  std::optional<TickStopwatch> reference_stopwatch_;
  int32_t base_target_level_ = 4;
  int32_t target_level_ = 0;
  int32_t base_level_q14_ = 0;
  float packet_len_ms_ = 0;
  float smoothed_packet_len_ms_ = 20.0f;
  bool streaming_mode_ = false;
  uint16_t last_seq_ = 0;
  uint32_t last_ts_ = 0;
  uint16_t ref_seq_ = 0;
  uint32_t ref_ts_ = 0;
  int32_t minimum_delay_ms_;
  int32_t maximum_delay_ms_;
  int32_t drift_sum_q8_ = 0;
  int32_t max_drift_sum_q8_ = 0;
  std::optional<TickStopwatch> max_drift_stopwatch_;
  PeakDetectorInterface* peak_detector_;
  int32_t comfort_noise_state_ = 1;
  int32_t cover_high_jitter_ms_;
  std::unique_ptr<ReorderOptimizer> reorder_optimizer_;
  bool disorder_hist_;
  int32_t declined_interval_ms_;
  bool rm_duplicates_;
  int64_t last_target_change_ms_ = 0;
  struct DelayEntry {
    int32_t delay_ms;
    uint32_t rtp_ts;
    // Sum of all delays pushed before this one, and its push number.
    int64_t prefix_before;
    uint64_t serial;
  };
  // At most 251 entries at a time (see AddDelayToHistory).
  FixedRing<DelayEntry, 256> delay_history_;
  // The relative arrival delay folds the history as s = max(0, s + d); that
  // is the total minus the lowest prefix sum in the window, kept here as an
  // ascending run of prefix sums (a sliding minimum).
  struct PrefixMin {
    int64_t prefix;
    uint64_t serial;
  };
  FixedRing<PrefixMin, 256> delay_prefix_min_;
  int64_t delay_prefix_ = 0;
  uint64_t delay_serial_ = 0;
  void ClearDelayHistory();
  struct RecentTimestamp {
    int64_t arrival_ms;
    uint32_t rtp_ts;
  };
  // At most 201 entries at a time.
  FixedRing<RecentTimestamp, 256> recent_timestamps_;
  // The timestamps in recent_timestamps_, for lookups without a walk.
  SmallKeySet<512> recent_timestamp_set_;
  void ClearRecentTimestamps();
  int64_t last_concealment_adapt_ms_ = 0;
  bool capped_this_update_ = false;
  int32_t reorder_target_ = 0;
  struct DelaySample {
    int64_t time_ms;
    double value;
  };
  std::list<DelaySample> delay_samples_;
  double delay_range_ms_ = 10.0;
  double adapt_level_ = 4.0;
  int32_t adapt_cap_ms_ = 0;
  bool raise_adapt_at_once_ = false;
  bool long_term_mute_ = false;
  float unit_ms_ = 20.0f;
  DelayManagerConfig config_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_AUDIO_JITTER_BUFFER_DELAY_MANAGER_H_
