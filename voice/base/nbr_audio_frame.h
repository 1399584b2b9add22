/*
 * NBRAudioFrame: the audio frame that moves between the audio nodes and the
 * voice library. It owns a heap buffer of interleaved samples that grows on
 * demand (it never shrinks before the destructor), a sample format, and the
 * metadata of one block: rate, channels, samples per channel, voice
 * activity, speech type, RTP timestamp, the frame time carried through
 * copies and conversions, the receive-side source time, and the muted flag.
 *
 * Every octet that frame buffers hold is counted in one process-wide total
 * (TotalBufferSize), changed only by atomic add and subtract.
 *
 * A frame is used by one thread at a time.
 */
#ifndef VOICE_BASE_NBR_AUDIO_FRAME_H_
#define VOICE_BASE_NBR_AUDIO_FRAME_H_

#include <stddef.h>
#include <stdint.h>

namespace nbr {

class NBRAudioFrame {
 public:
  enum VadActivity : int32_t {
    kVadActive = 0,
    kVadPassive = 1,
    kVadUnknown = 2
  };
  enum SpeechType : int32_t {
    kNormalSpeech = 0,
    kPlc = 1,
    kCng = 2,
    kPlcCng = 3,
    kUndefined = 4,
  };
  enum SampleFormat : int32_t {
    kInt16 = 0,
    // 4-octet samples that no part of the system produces; carried along.
    kInt32 = 1,
    // 32-bit float in the int16 scale (full scale about +-32767).
    kFloat32 = 2,
    kNoFormat = 4,
  };

  NBRAudioFrame() = default;
  explicit NBRAudioFrame(int32_t format) : format_(format) {}
  // Allocates `capacity_octets` octets (uninitialised); the frame is not
  // muted when the allocation succeeded.
  NBRAudioFrame(size_t capacity_octets, int32_t format);
  // Copies every metadata field and, for formats 0..2, exactly the data
  // size of samples; otherwise the copy has no buffer and no samples.
  NBRAudioFrame(const NBRAudioFrame& other);
  NBRAudioFrame& operator=(const NBRAudioFrame& other) {
    CopyFrom(other);
    return *this;
  }
  virtual ~NBRAudioFrame();

  // Octets all frame buffers of the process hold together.
  static uint32_t TotalBufferSize();
  // True for the nine rates a frame may carry: 8000, 16000, 22050, 32000,
  // 44100, 48000, 64000, 96000 and 192000 Hz.
  static bool IsStandardRate(int32_t rate);
  // Octets of one sample of `format`: 2, 4, or 0 for no known format.
  static size_t OctetsPerSample(int32_t format);

  int32_t sample_rate_hz() const { return sample_rate_hz_; }
  // Refuses (returns false, keeping the rate) anything but a standard rate.
  bool set_sample_rate_hz(int32_t rate);
  size_t num_channels() const { return num_channels_; }
  // Refuses channel counts outside 1..4.
  bool set_num_channels(size_t channels);
  size_t samples_per_channel() const { return samples_per_channel_; }
  void set_samples_per_channel(size_t n) { samples_per_channel_ = n; }
  int32_t vad_activity() const { return vad_activity_; }
  void set_vad_activity(int32_t vad) { vad_activity_ = vad; }
  int32_t speech_type() const { return speech_type_; }
  void set_speech_type(int32_t type) { speech_type_ = type; }
  uint32_t timestamp() const { return timestamp_; }
  void set_timestamp(uint32_t ts) { timestamp_ = ts; }
  int64_t frame_time() const { return frame_time_; }
  // Negative times are ignored.
  void set_frame_time(int64_t t) {
    if (t >= 0)
      frame_time_ = t;
  }
  int64_t source_time_ms() const { return source_time_ms_; }
  // Negative times are ignored.
  void set_source_time_ms(int64_t t) {
    if (t >= 0)
      source_time_ms_ = t;
  }
  int32_t format() const { return format_; }
  void set_format(int32_t format) { format_ = format; }
  bool muted() const { return muted_; }
  // Octets allocated for samples.
  size_t capacity() const { return capacity_; }
  // samples per channel x channels x the format's sample size.
  size_t data_size() const;

  // The int16 samples when the format is kInt16, else null. None of the
  // views looks at the muted flag (Mute() zeroes the buffer).
  const int16_t* data() const;
  // The float samples when the format is kFloat32, else null.
  const float* float_data() const;
  // The 4-octet samples when the format is kInt32, else null.
  const int32_t* int32_data() const;
  // The buffer as octets, whatever the format (null without a buffer).
  const uint8_t* raw_data() const { return data_; }
  // The buffer for writing, as int16 samples or as octets; clears the muted
  // flag when a buffer exists (the caller is about to write).
  int16_t* mutable_data();
  uint8_t* mutable_raw_data();

  // When not muted: zeroes the whole buffer and sets the muted flag.
  void Mute();
  // Metadata back to construction values (rate, channels, samples and
  // timestamp 0, VAD undetermined, speech type undefined, both times -1);
  // the samples, the format and the muted flag stay.
  void ResetWithoutMuting();
  // Grows the buffer to `octets` when it is smaller (old contents are not
  // kept) and, while muted, zeroes it. True when the capacity now covers the
  // request.
  bool Reserve(size_t octets);
  // The same without the zero fill.
  void ReserveWithoutZeroing(size_t octets);
  // Nothing on self-copy. Copies every metadata field, and the samples for
  // formats 0..2 with a non-empty data size (growing the buffer to exactly
  // that size when needed); otherwise the samples stay and samples per
  // channel becomes 0.
  void CopyFrom(const NBRAudioFrame& other);
  // Replaces the samples by `octets` octets of `format` at `rate` with
  // `channels`; samples per channel follows from the size. Returns false,
  // changing nothing, for a null source, an empty size, a rate that is not
  // standard or channels outside 1..4; for a format outside 0..2 it stores
  // rate, channels and format, copies nothing and returns false.
  bool UpdateData(const void* samples,
                  size_t octets,
                  int32_t format,
                  int32_t rate,
                  size_t channels);
  // Copies `octets` octets of samples in `format` to `dst` (`dst_size`
  // octets): zeros when the frame is muted, the samples (at most the
  // capacity) when the format matches, nothing otherwise. Does nothing for
  // a null destination, format kNoFormat or `octets` above `dst_size`.
  void CopyDataOut(void* dst,
                   size_t dst_size,
                   int32_t format,
                   size_t octets) const;

  // Channel conversions of int16 frames with at least one sample, in place
  // where the buffer allows: mono to stereo duplicates every sample
  // (growing the buffer when needed; an allocation failure leaves the frame
  // unchanged), stereo to mono takes (left + right) >> 1. Other layouts are
  // left alone.
  void MonoToStereoInPlace();
  void StereoToMonoInPlace();

 private:
  // Replaces the buffer by a new one of `octets` octets (the old contents
  // are dropped) and counts the growth; false, keeping the old buffer, when
  // the allocation fails.
  bool Reallocate(size_t octets);

  bool muted_ = true;
  int32_t sample_rate_hz_ = 0;
  size_t num_channels_ = 0;
  size_t samples_per_channel_ = 0;
  int32_t vad_activity_ = kVadUnknown;
  int32_t speech_type_ = kUndefined;
  uint32_t timestamp_ = 0;
  int64_t frame_time_ = -1;
  int64_t source_time_ms_ = -1;
  int32_t format_ = kInt16;
  uint8_t* data_ = nullptr;
  size_t capacity_ = 0;
};

// Writes every sample of `mono` twice into `stereo` (2 x `samples`
// values). Does nothing for null buffers or no samples.
void DuplicateMonoToStereo(const int16_t* mono,
                           size_t samples,
                           int16_t* stereo);

}  // namespace nbr

#endif  // VOICE_BASE_NBR_AUDIO_FRAME_H_
