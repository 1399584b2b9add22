/*
 * Delay peak detection of the audio jitter buffer. DelayPeakDetector finds
 * recurring delay peaks (histogram indices well above the target); when
 * they recur often enough the delay manager raises its target to the
 * highest recent peak. The `jb_optimized_peak` mode ages peaks out and keeps
 * more of them; an outlier filter holds back a single peak far above the
 * others until it is confirmed. The node builds it, or the multi-level
 * detector, and hands it to the delay manager; both are used under the
 * node's mutex. Times come from the tick timer's clock.
 */
#ifndef MEDIA_ENGINE_AUDIO_JITTER_BUFFER_DELAY_PEAK_DETECTOR_H_
#define MEDIA_ENGINE_AUDIO_JITTER_BUFFER_DELAY_PEAK_DETECTOR_H_

#include <stdint.h>

#include <list>
#include <memory>

#include "media_engine/audio_jitter_buffer/audio_jitter_buffer_config.h"
#include "media_engine/audio_jitter_buffer/playout_tick_timer.h"

namespace nbr {

// The operations the delay manager uses of either peak detector.
class PeakDetectorInterface {
 public:
  virtual ~PeakDetectorInterface() = default;
  virtual void Reset() = 0;
  virtual void SetPacketAudioLength(float length_ms) = 0;
  virtual bool PeakActive() const = 0;
  virtual int32_t HighestPeak() const = 0;
  virtual uint64_t LongestPeakPeriod() const = 0;
  virtual bool UpdatePeak(int32_t index, bool reordered, int32_t target) = 0;
  virtual void SetOutlierThreshold(int32_t n) = 0;
  virtual void SetIgnoreReordered(bool on) = 0;
};

class DelayPeakDetector : public PeakDetectorInterface {
 public:
  DelayPeakDetector(const PlayoutTickTimer& tick_timer,
                    bool ignore_reordered,
                    const AudioJitterBufferConfig& config);
  ~DelayPeakDetector() override;

  void Reset() override;
  void SetPacketAudioLength(float length_ms) override;
  bool PeakActive() const override { return peak_active_; }
  int32_t HighestPeak() const override;
  uint64_t LongestPeakPeriod() const override;
  bool UpdatePeak(int32_t index, bool reordered, int32_t target) override;
  void SetOutlierThreshold(int32_t n) override;
  void SetIgnoreReordered(bool on) override { ignore_reordered_ = on; }
  int32_t RecentMaxIndex() const { return recent_max_; }

  int32_t threshold() const { return threshold_; }
  size_t peak_count() const { return history_.size(); }
  bool has_pending_outlier() const { return pending_.time_ms > 0; }
  int32_t pending_outlier_height() const { return pending_.height; }

 private:
  struct Peak {
    int64_t time_ms = 0;
    uint64_t period_ms = 0;
    int32_t height = 0;
  };

  void AddPeak(uint64_t period_ms, int32_t height, int64_t now);
  void AgeOut(int64_t now);
  void UpdateRecentWindow(int64_t now, int32_t value);

  const PlayoutTickTimer& tick_timer_;
  uint64_t max_peaks_;
  uint64_t min_peaks_to_trigger_ = 2;
  int32_t peak_height_ms_ = 78;
  int32_t max_peak_period_ms_ = 10000;
  int32_t min_active_window_ms_;
  int32_t max_peak_age_ms_ = 60000;
  std::list<Peak> history_;
  bool peak_active_ = false;
  int32_t threshold_ = 0;
  std::unique_ptr<TickStopwatch> period_stopwatch_;
  bool ignore_reordered_;
  bool optimized_;
  int64_t recent_start_ms_ = -1;
  int32_t recent_max_ = 0;
  Peak pending_;
  int32_t outlier_threshold_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_AUDIO_JITTER_BUFFER_DELAY_PEAK_DETECTOR_H_
