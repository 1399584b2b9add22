/*
 * The delay peak detector the node builds with `enable_multi_check_peak`:
 * three PeakLevelDetectors with their own hold times, height thresholds and
 * height caps run side by side; the delay manager's target is raised to a
 * combination of the active levels' peak heights. With a non-zero
 * `quick_respond_histogram_version` peaks also age and close peaks merge.
 * Used under the node's mutex; times come from the tick timer's clock.
 */
#ifndef MEDIA_ENGINE_AUDIO_JITTER_BUFFER_MULTI_LEVEL_PEAK_DETECTOR_H_
#define MEDIA_ENGINE_AUDIO_JITTER_BUFFER_MULTI_LEVEL_PEAK_DETECTOR_H_

#include <stdint.h>

#include <array>
#include <list>
#include <memory>
#include <string>

#include "media_engine/audio_jitter_buffer/audio_jitter_buffer_config.h"
#include "media_engine/audio_jitter_buffer/delay_peak_detector.h"
#include "media_engine/audio_jitter_buffer/playout_tick_timer.h"

namespace nbr {

struct PeakLevelSettings {
  uint64_t max_peaks = 12;
  uint64_t min_peaks_to_trigger = 2;
  int32_t peak_height_ms = 78;
  int64_t max_peak_period_ms = 10000;
  int64_t first_peak_period_ms = 4000;
};

class PeakLevelDetector {
 public:
  PeakLevelDetector(const PlayoutTickTimer& tick_timer,
                    bool ignore_reordered,
                    int32_t version,
                    const PeakLevelSettings& settings);
  virtual ~PeakLevelDetector();

  virtual void Reset();
  virtual void SetPacketAudioLength(float length_ms);
  virtual bool PeakActive() const { return peak_active_; }
  virtual int32_t HighestPeak() const;
  virtual int32_t AgedPeakHeight() const;
  virtual uint64_t LongestPeakPeriod() const;
  virtual bool UpdatePeak(int32_t index, bool reordered, int32_t target);
  virtual int32_t NewestPeakHeight();

  std::string PeaksText() const;
  size_t peak_count() const { return peaks_.size(); }
  int32_t threshold() const { return threshold_; }
  bool has_stopwatch() const { return period_stopwatch_ != nullptr; }

 private:
  struct Peak {
    uint64_t period_ms = 0;
    int32_t height = 0;
    int64_t time_ms = 0;
    int64_t last_time_ms = 0;
    int32_t confirmations = -1;
    int32_t max_target = 3;
    int64_t first_read_ms = -1;
    uint64_t count_at_store = 0;
  };

  void AddPeak(uint64_t period_ms, int32_t index, bool reordered);

  const PlayoutTickTimer& tick_timer_;
  PeakLevelSettings settings_;
  uint64_t min_period_ms_;
  std::list<Peak> peaks_;
  bool peak_active_ = false;
  int32_t threshold_ = 0;
  std::unique_ptr<TickStopwatch> period_stopwatch_;
  bool ignore_reordered_;
  double smoothed_index_ = -1.0;
  uint64_t update_count_ = 0;
  int32_t version_;
};

class MultiLevelPeakDetector : public PeakDetectorInterface {
 public:
  MultiLevelPeakDetector(const PlayoutTickTimer& tick_timer,
                         bool ignore_reordered,
                         const AudioJitterBufferConfig& config);
  ~MultiLevelPeakDetector() override;

  void Reset() override;
  void SetPacketAudioLength(float length_ms) override;
  bool PeakActive() const override;
  int32_t HighestPeak() const override;
  uint64_t LongestPeakPeriod() const override;
  bool UpdatePeak(int32_t index, bool reordered, int32_t target) override;
  void SetOutlierThreshold(int32_t) override {}
  void SetIgnoreReordered(bool) override {}
  void SetHeightCaps(int32_t h0, int32_t h1, int32_t h2, int32_t delay_ms);
  int32_t NewestPeakHeight();

  PeakLevelDetector& level(int k) { return *levels_[static_cast<size_t>(k)]; }
  int32_t cap(int k) const { return caps_[static_cast<size_t>(k)]; }

 private:
  int32_t Unit() const { return unit_ms_ > 0 ? unit_ms_ : 20; }

  std::array<std::unique_ptr<PeakLevelDetector>, 3> levels_;
  std::array<int32_t, 3> caps_;
  int32_t unit_ms_ = 20;
  const AudioJitterBufferConfig& config_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_AUDIO_JITTER_BUFFER_MULTI_LEVEL_PEAK_DETECTOR_H_
