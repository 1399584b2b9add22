/*
 * NBRAudioSyncBuffer: the PCM queue between the audio decoder node's
 * decoding and its output. Interleaved int16 blocks of any length are
 * appended; fixed frames of `frame_ms` are taken out, as silence while
 * muted. Grows on demand up to 34560 samples. Not synchronised: one thread
 * (the playback pull) uses it.
 */
#ifndef AUDIO_CODEC_NBR_AUDIO_SYNC_BUFFER_H_
#define AUDIO_CODEC_NBR_AUDIO_SYNC_BUFFER_H_

#include <stdint.h>

#include <memory>

namespace nbr {

// The process-wide block of kAudioZeroBlockSamples zero samples, created
// once on first use and never written.
constexpr uint32_t kAudioZeroBlockSamples = 34560;
const int16_t* AudioZeroBlock();

class NBRAudioSyncBuffer {
 public:
  static constexpr uint32_t kMaxCapacity = kAudioZeroBlockSamples;

  NBRAudioSyncBuffer() = default;

  void Init(int32_t sample_rate,
            int32_t channels,
            uint32_t capacity,
            int32_t frame_ms);
  void Append(const int16_t* samples, int32_t count);
  // Takes one frame into `destination` (may be null); returns the samples
  // taken, 0 when not enough are stored.
  uint32_t PopFrame(int16_t* destination);

  int32_t sample_rate() const { return sample_rate_; }
  int32_t channels() const { return channels_; }
  void set_format(int32_t sample_rate, int32_t channels) {
    sample_rate_ = sample_rate;
    channels_ = channels;
  }
  uint32_t capacity() const { return capacity_; }
  uint32_t count() const { return count_; }
  const int16_t* data() const { return data_.get(); }
  bool muted() const { return muted_; }
  void set_muted(bool muted) { muted_ = muted; }
  int32_t frame_ms() const { return frame_ms_; }
  uint32_t play_timestamp() const { return play_timestamp_; }
  void set_play_timestamp(uint32_t t) { play_timestamp_ = t; }
  uint32_t FrameSamples() const;

 private:
  int32_t sample_rate_ = 0;
  int32_t channels_ = 0;
  uint32_t capacity_ = 0;
  uint32_t count_ = 0;
  std::unique_ptr<int16_t[]> data_;
  bool muted_ = false;
  int32_t frame_ms_ = 10;
  uint32_t play_timestamp_ = 0;
};

}  // namespace nbr

#endif  // AUDIO_CODEC_NBR_AUDIO_SYNC_BUFFER_H_
