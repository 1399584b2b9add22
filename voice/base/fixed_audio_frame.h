/*
 * FixedAudioFrame: the voice library's 16-bit audio frame with room for
 * kMaxDataSizeSamples interleaved samples inside the object. A muted frame
 * reads as silence through data().
 */
#ifndef VOICE_BASE_FIXED_AUDIO_FRAME_H_
#define VOICE_BASE_FIXED_AUDIO_FRAME_H_

#include <stddef.h>
#include <stdint.h>

namespace nimbra {

class FixedAudioFrame {
 public:
  static constexpr size_t kMaxDataSizeSamples = 7680;

  FixedAudioFrame() = default;
  FixedAudioFrame(const FixedAudioFrame& other) = default;
  FixedAudioFrame& operator=(const FixedAudioFrame& other) = default;

  // Copies `samples_per_channel` x `num_channels` samples (muted when
  // `data` is null). Returns false, leaving the frame unchanged, when they
  // would not fit.
  bool UpdateFrame(uint32_t timestamp,
                   const int16_t* data,
                   size_t samples_per_channel,
                   int32_t sample_rate_hz,
                   int32_t speech_type,
                   int32_t vad_activity,
                   size_t num_channels);
  // The same from float samples in the 16-bit scale, each clamped to
  // -32768..32767 and truncated toward zero.
  bool UpdateFrame(uint32_t timestamp,
                   const float* data,
                   size_t samples_per_channel,
                   int32_t sample_rate_hz,
                   int32_t speech_type,
                   int32_t vad_activity,
                   size_t num_channels);

  // The samples, or a shared all-zero buffer of the full size when muted.
  const int16_t* data() const;
  bool muted() const { return muted_; }
  // The writable sample storage (kMaxDataSizeSamples samples); a muted
  // frame is zero-filled first and is no longer muted.
  int16_t* mutable_data();
  // Forgets timestamps, sample and channel counts; the samples stay.
  void ResetMetadata();

  uint32_t timestamp_ = 0;
  int64_t first_time_ = -1;
  int64_t second_time_ = -1;
  size_t samples_per_channel_ = 0;
  int32_t sample_rate_hz_ = 0;
  size_t num_channels_ = 0;
  int32_t speech_type_ = 4;
  int32_t vad_activity_ = 2;

 private:
  bool SetLayout(uint32_t timestamp,
                 size_t samples_per_channel,
                 int32_t sample_rate_hz,
                 int32_t speech_type,
                 int32_t vad_activity,
                 size_t num_channels);

  int16_t data_[kMaxDataSizeSamples] = {0};
  bool muted_ = true;
};

// The voice library's 10 ms frame record under the name the concealment
// buffers use.
using VoiceAudioFrame = FixedAudioFrame;

}  // namespace nimbra

#endif  // VOICE_BASE_FIXED_AUDIO_FRAME_H_
