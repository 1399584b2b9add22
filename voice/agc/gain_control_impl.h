/*
 * GainControlImpl: the automatic gain control step of the capture chain.
 * It keeps the gain-control configuration, owns one fixed-point AGC state
 * per processed channel and runs the core's analysis and processing on the
 * split bands of each 10 ms capture frame. Every operation but pack_render
 * holds the capture mutex lent at construction (recursive, so analysis may
 * re-initialise and setters may be called with it held).
 *
 * GainControlVolumeProxy wraps a GainControlImpl: it forwards the switch and
 * the queries, refuses the configuration setters (the wrapped object is
 * configured directly) and keeps the microphone volume itself in an atomic
 * integer that the analog gain manager reads and sets.
 */
#ifndef VOICE_AGC_GAIN_CONTROL_IMPL_H_
#define VOICE_AGC_GAIN_CONTROL_IMPL_H_

#include <pthread.h>
#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

#include "voice/agc/agc_core.h"
#include "voice/agc/gain_control.h"
#include "voice/base/debug_dumper.h"

namespace nbr {
class VoiceAudioBuffer;
}

namespace nimbra {

class GainControlImpl : public GainControl {
 public:
  explicit GainControlImpl(pthread_mutex_t* capture_mutex);
  ~GainControlImpl() override;

  int32_t set_enabled(bool enable) override;
  bool enabled() const override;
  int32_t set_analog_level(int32_t level) override;
  int32_t analog_level() const override;
  int32_t set_mode(int32_t mode) override;
  int32_t mode() const override;
  int32_t set_target_level(int32_t level) override;
  int32_t target_level() const override;
  int32_t set_compression_gain(int32_t gain) override;
  int32_t compression_gain() const override;
  int32_t set_limiter_enabled(bool enable) override;
  bool limiter_enabled() const override;
  int32_t set_level_limits(int32_t minimum, int32_t maximum) override;
  int32_t level_minimum() const override;
  int32_t level_maximum() const override;
  bool saturation_warning() const override;

  void initialize(size_t channel_count, int32_t sample_rate);
  int32_t analyze_capture(nbr::VoiceAudioBuffer* audio);
  int32_t process_capture(nbr::VoiceAudioBuffer* audio, bool stream_has_echo);
  void pack_render(nbr::VoiceAudioBuffer* audio, std::vector<int16_t>* packed);
  void process_render(const int16_t* samples, size_t count);

  // The same steps on per-channel band pointers (`bands[c]` holds
  // `num_bands` pointers of `frames` samples); the buffer-taking operations
  // call these.
  int32_t AnalyzeCaptureBands(int16_t* const* const* bands,
                              size_t num_channels,
                              size_t num_bands,
                              size_t frames);
  int32_t ProcessCaptureBands(int16_t* const* const* bands,
                              size_t num_channels,
                              size_t num_bands,
                              size_t frames,
                              bool stream_has_echo);

 protected:
  // Creates one channel's AGC state; null when it cannot.
  virtual AgcState* CreateState();
  size_t channel_records() const { return channels_.size(); }
  AgcState* channel_state(size_t i) const;

 private:
  struct AgcChannel {
    explicit AgcChannel(AgcState* s) : state(s) {}
    ~AgcChannel();
    AgcState* state;
    std::optional<int32_t> level;
  };

  int32_t Reconfigure();
  // Logs a refused frame the first time only.
  void ReportRefusedFrame(const char* operation,
                          size_t channels,
                          size_t frames);
  bool ChannelsUsable(const char* operation) const;

  pthread_mutex_t* capture_mutex_;
  DebugDumper dumper_;
  bool on_ = true;
  int32_t mode_ = 0;
  int32_t level_min_ = 0;
  int32_t level_max_ = 255;
  bool limiter_on_ = true;
  int32_t target_dbfs_ = 3;
  int32_t gain_db_ = 9;
  int32_t current_level_ = 0;
  bool level_given_ = false;
  bool saturated_ = false;
  bool refused_frame_logged_ = false;
  std::vector<std::unique_ptr<AgcChannel>> channels_;
  std::optional<size_t> channel_count_;
  std::optional<int32_t> sample_rate_;
};

class GainControlVolumeProxy : public GainControl, public MicVolumeAccess {
 public:
  explicit GainControlVolumeProxy(GainControlImpl* wrapped);
  ~GainControlVolumeProxy() override;

  int32_t set_enabled(bool enable) override;
  bool enabled() const override;
  int32_t set_analog_level(int32_t level) override;
  int32_t analog_level() const override;
  int32_t set_mode(int32_t mode) override;
  int32_t mode() const override;
  int32_t set_target_level(int32_t level) override;
  int32_t target_level() const override;
  int32_t set_compression_gain(int32_t gain) override;
  int32_t compression_gain() const override;
  int32_t set_limiter_enabled(bool enable) override;
  bool limiter_enabled() const override;
  int32_t set_level_limits(int32_t minimum, int32_t maximum) override;
  int32_t level_minimum() const override;
  int32_t level_maximum() const override;
  bool saturation_warning() const override;
  void set_mic_volume(int32_t volume) override;
  int32_t mic_volume() const override;

  // The pre-processor's initialisation step: nothing to do.
  void Initialize() {}

 private:
  DebugDumper dumper_;
  GainControlImpl* wrapped_;
  std::atomic<int32_t> volume_{0};
};

}  // namespace nimbra

#endif  // VOICE_AGC_GAIN_CONTROL_IMPL_H_
