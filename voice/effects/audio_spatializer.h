/*
 * AudioSpatializer: the binaural renderer of one remote stream, created by
 * the spatial render node for 2 channels, 480 samples per channel at
 * 48000 Hz. Each frame is mixed down to mono, rendered at the stream's
 * direction by a SpatialRenderer (the azimuth moves towards the target by at
 * most 2 degrees a frame, the shorter way round), held below -6 dBFS by a
 * peak limiter and written back as interleaved int16 stereo.
 *
 * Only 48000 Hz frames of at most the construction's samples per channel
 * are rendered; any other frame is left exactly as it came (the node then
 * converts it as it does comfort noise). Direction and angle values that are
 * not finite are ignored.
 *
 * Used from the node's processing thread; the enabled switch is read by the
 * node, not by the spatializer. Every buffer is allocated (and zeroed) at
 * construction; processing allocates nothing.
 */
#ifndef VOICE_EFFECTS_AUDIO_SPATIALIZER_H_
#define VOICE_EFFECTS_AUDIO_SPATIALIZER_H_

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "voice/base/nbr_audio_frame.h"
#include "voice/dsp/peak_limiter.h"
#include "voice/effects/spatial_renderer.h"

namespace nbr {

class AudioSpatializer {
 public:
  static constexpr float kMaxAzimuthStep = 2.0f;  // degrees per call

  AudioSpatializer(size_t channels,
                   size_t samples_per_channel,
                   int32_t sample_rate);
  virtual ~AudioSpatializer();

  AudioSpatializer(const AudioSpatializer&) = delete;
  AudioSpatializer& operator=(const AudioSpatializer&) = delete;

  virtual void Prepare() {}
  // The second value is the source azimuth in degrees (positive to the
  // right); the other two are kept and not used.
  virtual void SetDirection(float x, float y, float z);
  virtual void SetDirectivityAngle(float degrees);
  // Renders the construction's (or the last frame's) samples per channel of
  // `mono` into the stereo output; null does nothing.
  virtual void RenderMono(const float* mono);
  // Renders `frame` in place into int16 stereo (see above).
  virtual void ProcessFrame(NBRAudioFrame* frame);
  // The stereo float output: left channel, then right channel.
  virtual const float* OutputBuffer() const { return stereo_.data(); }
  // Leaving 48000 Hz replaces the renderer by a fresh one (azimuth 0).
  virtual void SetSampleRate(int32_t rate);
  virtual void SetEnabled(bool enabled) { enabled_ = enabled; }
  virtual bool IsEnabled() const { return enabled_; }

  const float* direction() const { return direction_; }
  float directivity_angle() const { return directivity_angle_; }
  float smoothed_azimuth() const { return smoothed_azimuth_; }
  int64_t channels() const { return channels_; }
  int64_t frame_count() const { return frame_count_; }
  int64_t sample_rate() const { return sample_rate_; }
  const SpatialRenderer* renderer() const { return renderer_; }

 private:
  bool enabled_ = false;
  const int64_t channels_;
  const int64_t capacity_;  // samples per channel the buffers hold
  int64_t frame_count_;
  int64_t sample_rate_;
  SpatialRenderer* renderer_ = nullptr;
  PeakLimiter* limiter_ = nullptr;
  float target_azimuth_ = 0.0f;
  float smoothed_azimuth_ = 0.0f;
  std::vector<float> mono_;
  std::vector<float> stereo_;
  std::vector<float> limited_;
  std::vector<int16_t> pcm_;
  float direction_[3] = {0.0f, 0.0f, 0.0f};
  float directivity_angle_ = 0.0f;
};

}  // namespace nbr

#endif  // VOICE_EFFECTS_AUDIO_SPATIALIZER_H_
