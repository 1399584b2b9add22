/*
 * FixedAudioFrame: the voice library's 16-bit audio frame with room for
 * kMaxDataSizeSamples interleaved samples inside the object, and its channel
 * layout, gain and mixing operations. A muted frame reads as silence through
 * data(); operations leave a muted frame's samples alone unless stated.
 *
 * Every write checks samples per channel x channels <= kMaxDataSizeSamples;
 * a failed check is reported through FatalLog and the write is abandoned,
 * leaving the frame as it was.
 */
#ifndef VOICE_BASE_FIXED_AUDIO_FRAME_H_
#define VOICE_BASE_FIXED_AUDIO_FRAME_H_

#include <stddef.h>
#include <stdint.h>

namespace nimbra {

class FixedAudioFrame {
 public:
  static constexpr size_t kMaxDataSizeSamples = 7680;
  // Samples per channel a fade runs over at most.
  static constexpr size_t kMuteFadeFrames = 128;

  FixedAudioFrame() = default;
  FixedAudioFrame(const FixedAudioFrame& other);
  FixedAudioFrame& operator=(const FixedAudioFrame& other);

  // Defaults, muted.
  void Reset();
  // Defaults; the samples and the muted flag stay.
  void ResetWithoutMuting();
  // Metadata (not the profile time) and the samples of `other`; nothing on
  // self-copy.
  void CopyFrom(const FixedAudioFrame& other);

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
  void Mute() { muted_ = true; }

  // Mixes `other` into this frame: a muted frame or one of another length
  // takes the other's samples, otherwise each sample becomes the saturated
  // sum. VAD and speech type combine; a muted `other` adds no samples.
  // False (frame unchanged) when two unmuted frames of the same length have
  // different channel counts.
  bool Add(const FixedAudioFrame& other);

  // Channel layout changes; 0 on success, -1 (frame unchanged) when the
  // layout does not fit.
  int MonoToStereo();
  int StereoToMono();
  int QuadToStereo();
  int QuadToMono();
  // 2 to 1, 4 to 2 and 4 to 1.
  int DownmixChannels(size_t dst_channels);
  void SwapStereoChannels();

  // Fades in (previous muted) or out (current muted) over the first or last
  // kMuteFadeFrames samples per channel, or the whole frame when shorter;
  // both muted mutes the frame, neither does nothing.
  void MuteWithFade(bool previous_frame_muted, bool current_frame_muted);
  // Every sample shifted right by one.
  void ApplyHalfGain();
  // -1 unless the frame is stereo.
  int ScaleStereo(float left, float right);
  // Every sample times `gain`, clamped to the int16 range.
  int ScaleWithSaturation(float gain);

  // Plain-buffer forms. Down-mix: 2 to 1 (the left channel alone when
  // `left_only`), 4 to 2, 4 to 1; -1 for another pair.
  static int DownmixBuffer(const int16_t* src,
                           size_t samples_per_channel,
                           size_t src_channels,
                           size_t dst_channels,
                           bool left_only,
                           int16_t* dst);
  // Up-mix from `src_channels` to `dst_channels` (1 <= src < dst, else 0):
  // mono goes to the first two channels, the other channels are zeroed.
  // `src` and `dst` may be the same buffer. Returns the samples written.
  static size_t UpmixBuffer(const int16_t* src,
                            size_t samples_per_channel,
                            size_t src_channels,
                            size_t dst_channels,
                            int16_t* dst);

  uint32_t timestamp_ = 0;
  int64_t first_time_ = -1;
  int64_t second_time_ = -1;
  size_t samples_per_channel_ = 0;
  int32_t sample_rate_hz_ = 0;
  size_t num_channels_ = 0;
  int32_t speech_type_ = 4;
  int32_t vad_activity_ = 2;
  int64_t profile_time_ = 0;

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
