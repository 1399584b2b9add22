/*
 * NBRAudioFrame: the audio frame that moves between the audio nodes. It owns
 * a growable sample store of 16-bit or 4-octet samples, interleaved, and the
 * metadata the nodes read: rate, channels, samples per channel, voice
 * activity, speech type, RTP timestamp, two 64-bit times (the second is the
 * source time) and the muted flag.
 *
 * A frame is used by one thread at a time.
 */
#ifndef VOICE_BASE_NBR_AUDIO_FRAME_H_
#define VOICE_BASE_NBR_AUDIO_FRAME_H_

#include <stddef.h>
#include <stdint.h>

#include <vector>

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
  enum SampleFormat : int32_t { kInt16 = 0, kFloat32 = 1 };

  NBRAudioFrame() = default;
  // A frame whose store already holds `capacity_octets` octets.
  NBRAudioFrame(size_t capacity_octets, int32_t sample_format);

  // True for the rates a frame may carry (8000 ... 192000).
  static bool IsStandardRate(int32_t rate);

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
  int64_t time_ms() const { return time_ms_; }
  void set_time_ms(int64_t t) { time_ms_ = t; }
  int64_t source_time_ms() const { return source_time_ms_; }
  // Negative times are ignored.
  void set_source_time_ms(int64_t t) {
    if (t >= 0)
      source_time_ms_ = t;
  }
  int32_t sample_format() const { return sample_format_; }
  void set_sample_format(int32_t format) { sample_format_ = format; }
  size_t bytes_per_sample() const { return sample_format_ == kInt16 ? 2 : 4; }
  bool muted() const { return muted_; }

  // Octets the store holds.
  size_t capacity() const { return store_.size(); }
  // The 16-bit samples (null when the store is empty or holds another
  // format). A muted frame reads as zeros.
  const int16_t* data() const;
  // Writable 16-bit samples; clears the muted flag (the caller is about to
  // write real audio). Null when the store is empty or of another format.
  int16_t* mutable_data();
  // The store as raw octets, whatever the format (null when empty).
  const uint8_t* raw_data() const;
  uint8_t* mutable_raw_data();
  // Grows the store to at least `octets` octets (never shrinks).
  void Reserve(size_t octets);
  // Marks the frame muted and zeroes its samples.
  void Mute();
  // Copies samples and every piece of metadata.
  void CopyFrom(const NBRAudioFrame& other);
  // Replaces the samples by `octets` octets of `samples` (zeros when null)
  // and sets the layout; false, leaving the frame unchanged, for a
  // non-standard rate, channels outside 1..4 or an octet count that does not
  // match samples per channel x channels x the format's sample size.
  bool UpdateData(const void* samples,
                  size_t samples_per_channel,
                  size_t octets,
                  int32_t format,
                  int32_t rate,
                  size_t channels);
  // Clears the metadata back to construction values, keeping the samples.
  void ResetWithoutMuting();

  // In-place channel conversions of 16-bit frames: mono to stereo copies
  // every sample to both channels; stereo to mono takes the mean of the
  // pair. No-ops for other layouts.
  void MonoToStereo();
  void StereoToMono();

 private:
  int32_t sample_rate_hz_ = 0;
  size_t num_channels_ = 0;
  size_t samples_per_channel_ = 0;
  int32_t vad_activity_ = kVadUnknown;
  int32_t speech_type_ = kUndefined;
  uint32_t timestamp_ = 0;
  int64_t time_ms_ = -1;
  int64_t source_time_ms_ = -1;
  int32_t sample_format_ = kInt16;
  bool muted_ = true;
  std::vector<uint8_t> store_;
};

}  // namespace nbr

#endif  // VOICE_BASE_NBR_AUDIO_FRAME_H_
