/*
 * AudioProcessor: the AEC3 echo canceller ("aecx") as the voice
 * pre-processor uses it. Once per 10 ms it takes up to two render (far-end)
 * references, the front and the main one, each through its own render delay
 * buffer (FeedRender), checks the capture for saturation (CheckSaturation)
 * and processes the band-split capture frame in place (ProcessCapture).
 *
 * The lowest band (0 to 8 kHz, 160 samples a frame) goes through one
 * 512-point analysis, echo removal (EchoRemoverImplX), an optional speech
 * activity decision and the classic noise suppressor, all in the same
 * 257-bin spectrum, and one overlap-add synthesis; the upper bands are only
 * scaled with the frame's upper-band gain and delayed to stay aligned. The
 * whole stage delays every band by 352 samples.
 *
 * A reference joins echo removal only once its queue has delivered one real
 * frame (the start latches); later underruns are processed as ordinary
 * silent frames. A render frame whose band count differs from the
 * processor's is counted, logged (rate-limited) and replaced by silence, as
 * for a queue underrun; only as many render channels as the band vectors
 * hold (two with two-channel render, else one) are copied. A rate other
 * than 8000, 16000, 32000, 44100 or 48000 leaves the processor inert: every
 * call leaves the frames as they are (logged once at construction). A
 * capture frame whose band count differs from the processor's is left as it
 * is (logged once per processor).
 *
 * The object has no lock; the pre-processor calls it from its capture path
 * and its configuration operations, never from two threads at once. All
 * frame work runs without allocation after the first frame with the front
 * reference active (which creates its render delay buffer).
 */
#ifndef VOICE_AEC_AECX_AUDIO_PROCESSOR_H_
#define VOICE_AEC_AECX_AUDIO_PROCESSOR_H_

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <vector>

#include "voice/aec/aecx/aecx_config.h"
#include "voice/aec/aecx/aecx_rings.h"
#include "voice/aec/aecx/echo_remover.h"
#include "voice/aec/aecx/render_delay_buffer.h"
#include "voice/common/voice_audio_buffer.h"
#include "voice/common/windowed_fft.h"
#include "voice/ns/speech_activity_detector.h"

namespace nimbra {
struct NsCoreState;
}  // namespace nimbra

namespace nbr {

// How render and capture calls interleave; kept for diagnostics only.
struct CallJitterStats {
  static constexpr int32_t kUnset = 2147483647;
  // Capture frames after which every figure starts again.
  static constexpr int32_t kWindowFrames = 1000;

  void Reset() { *this = CallJitterStats(); }
  void RecordRender();
  void RecordCapture();

  int32_t render_run_max = 0;
  int32_t render_run_min = kUnset;
  int32_t capture_run_max = 0;
  int32_t capture_run_min = kUnset;
  int32_t run_length = 0;
  int32_t frames = 0;
  bool last_was_render = false;
  bool proper_call_seen = false;
};

// Delays the capture bands by a fixed number of samples before processing:
// one circular line per band with a common position.
class CaptureDelayLine {
 public:
  CaptureDelayLine(int64_t bands, int64_t frame_length, int64_t length);

  // Exchanges `count` samples of each band with the lines.
  void Run(float* const* bands, int64_t band_count, int64_t count);

  int64_t length() const { return length_; }
  int64_t index() const { return index_; }

 private:
  int64_t frame_length_;
  int64_t length_;
  std::vector<std::vector<float>> lines_;
  int64_t index_ = 0;
};

class AudioProcessor {
 public:
  static constexpr int64_t kFrameLength = 160;
  static constexpr int32_t kTransformLength = 512;
  // Samples of band 0 kept from the previous frames.
  static constexpr int32_t kHistory = kTransformLength - kFrameLength;
  // Samples at or beyond this magnitude count as saturated.
  static constexpr float kSaturationLevel = 30050.0f;
  // A dropped render frame is logged once, then every this many.
  static constexpr int64_t kDropLogInterval = 1000;

  AudioProcessor(const AecxConfig& config, int32_t rate);
  AudioProcessor(const AudioProcessor&) = delete;
  AudioProcessor& operator=(const AudioProcessor&) = delete;
  ~AudioProcessor();

  // False for an unsupported rate: every operation then does nothing.
  bool usable() const { return band_count_ > 0; }

  void SetProcessingEnabled(bool enabled);
  // Clamped to 0..5.
  void SetEchoSuppressionLevel(int32_t level);
  // 0 is taken as 1.
  void SetDelayMode(int32_t mode);
  void SetNoiseSuppressionEnabled(bool enabled);
  void SetNoiseSuppressionMode(int32_t mode);
  // Levels 4 and 5 also force the speech activity detector on.
  void SetNoiseSuppressionLevel(int32_t level);
  void SetVadEnabled(bool enabled);
  void SetVadLevel(int32_t level);

  // Copies one render frame (band-split like the capture) as the front or
  // the main reference of the next capture frame.
  void FeedRender(const VoiceAudioBuffer& buffer, bool is_front);
  // Capture saturation of the next ProcessCapture().
  void CheckSaturation(const VoiceAudioBuffer& buffer);
  // The next ProcessCapture() realigns the delay buffers and resets the
  // echo remover's delay estimators and filters.
  void MarkDeviceChanged() { device_changed_ = true; }
  void ProcessCapture(VoiceAudioBuffer* buffer,
                      bool front_active,
                      bool main_active,
                      bool front_queue_underrun,
                      bool main_queue_underrun);
  void GetStatistics(AecxStatistics* statistics) const;
  int32_t GetVadState() const { return vad_state_; }

  int32_t rate() const { return rate_; }
  int64_t band_count() const { return band_count_; }
  int32_t render_slots() const { return render_slots_; }
  int32_t delay_mode() const { return delay_mode_; }
  bool processing_enabled() const { return processing_enabled_; }
  bool noise_suppression_enabled() const { return noise_suppression_enabled_; }
  bool vad_enabled() const { return vad_enabled_; }
  bool vad_forced() const { return vad_forced_; }
  int32_t vad_level() const { return vad_level_; }
  float vad_probability() const { return vad_probability_; }
  bool saturated() const { return saturated_; }
  bool front_active() const { return front_active_; }
  bool main_active() const { return main_active_; }
  bool front_started() const { return front_started_; }
  bool main_started() const { return main_started_; }
  bool echo_started() const { return echo_started_; }
  int32_t front_channels() const { return front_channels_; }
  int32_t main_channels() const { return main_channels_; }
  int64_t dropped_render_frames() const { return dropped_render_frames_; }
  const CallJitterStats& call_stats() const { return call_stats_; }
  const std::vector<std::vector<float>>& front_bands() const {
    return front_bands_;
  }
  const std::vector<std::vector<float>>& main_bands() const {
    return main_bands_;
  }
  const EchoRemoverImplX* echo_remover() const { return echo_remover_.get(); }
  EchoRemoverImplX* echo_remover() { return echo_remover_.get(); }
  const RenderDelayBufferImplX* front_delay_buffer() const {
    return front_delay_buffer_.get();
  }
  const RenderDelayBufferImplX* main_delay_buffer() const {
    return main_delay_buffer_.get();
  }
  const nimbra::NsCoreState* noise_suppressor() const {
    return noise_suppressor_;
  }

 private:
  // Buffers the render frames of this capture frame and applies the start
  // latches to the two activity flags.
  void BufferRender();
  // The capture spectral stage on capture_bands_.
  void CaptureStage();
  // Classic noise suppression applied as gains to `spectrum`.
  void SuppressNoise(bool echo_active,
                     const float* noise_reference,
                     const float* gain_reference,
                     SplitSpectrum* spectrum,
                     float* noise_gain);
  // Scales bands 1 and up by `gain` and delays them by kHistory samples.
  void UpperBands(float gain);

  AecxConfig config_;
  int32_t rate_;
  int64_t band_count_ = 0;
  int32_t render_slots_ = 1;
  std::unique_ptr<BlockFramer> band_framer_;
  std::vector<std::vector<float>> front_bands_;
  std::vector<std::vector<float>> main_bands_;
  bool saturated_ = false;
  std::vector<std::vector<float>> capture_bands_;
  std::vector<BandView> capture_views_;
  std::unique_ptr<CaptureDelayLine> capture_delay_;
  CallJitterStats call_stats_;
  bool processing_enabled_ = true;
  int32_t front_channels_ = 1;
  int32_t main_channels_ = 1;
  bool echo_started_ = false;
  bool front_started_ = false;
  bool main_started_ = false;
  std::unique_ptr<RenderDelayBufferImplX> front_delay_buffer_;
  std::unique_ptr<RenderDelayBufferImplX> main_delay_buffer_;
  std::unique_ptr<EchoRemoverImplX> echo_remover_;
  nimbra::NsCoreState* noise_suppressor_ = nullptr;
  WindowedFft fft_;
  int32_t delay_mode_ = 1;
  bool noise_suppression_enabled_ = true;
  bool vad_enabled_ = false;
  bool vad_forced_ = false;
  int32_t vad_level_ = 1;
  std::vector<float> overlap_;
  std::vector<float> analysis_frame_;
  bool front_queue_underrun_ = false;
  bool main_queue_underrun_ = false;
  bool front_active_ = false;
  bool main_active_ = false;
  bool device_changed_ = false;
  float vad_probability_ = 0.0f;
  int32_t vad_state_ = 2;
  std::unique_ptr<SpeechActivityDetector> activity_detector_;
  int64_t dropped_render_frames_ = 0;
  bool capture_shape_logged_ = false;
  // Per-frame work areas.
  std::vector<float> time_frame_;
};

}  // namespace nbr

#endif  // VOICE_AEC_AECX_AUDIO_PROCESSOR_H_
