// Buffer views of the Vorpa effect library over audio it does not own: the
// abstract AudioBuffer, the planar AudioBuffer2D (one pointer per channel,
// the table kept inside the object so a buffer can live on the audio
// thread's stack) and the interleaved AudioBufferInterleave1D, read and
// written through a strided ChannelView. Nothing here allocates, owns or
// frees samples; copies refer to the same samples. Plain values, no locks.
#ifndef EFFECTS_VORPA_AUDIO_BUFFER_H_
#define EFFECTS_VORPA_AUDIO_BUFFER_H_

#include <cstdint>

namespace Vorpa {

// One channel as a strided sequence of floats.
struct ChannelView {
  float* position = nullptr;
  int64_t stride = 1;

  float& operator[](int64_t j) const { return position[j * stride]; }
  float& operator*() const { return *position; }
  float* samplePointer(int64_t i) const { return position + stride * i; }
  ChannelView& operator++() {
    position += stride;
    return *this;
  }
  ChannelView operator++(int) {
    ChannelView old = *this;
    position += stride;
    return old;
  }
  ChannelView& operator+=(int64_t n) {
    position += n * stride;
    return *this;
  }
  ChannelView operator+(int64_t n) const {
    ChannelView moved = *this;
    moved += n;
    return moved;
  }
  bool operator==(const ChannelView& other) const {
    return position == other.position && stride == other.stride;
  }
  bool operator!=(const ChannelView& other) const { return !(*this == other); }
};

class AudioBuffer {
 public:
  AudioBuffer(int32_t channels, int32_t frames)
      : channels_(channels), frames_(frames) {}
  AudioBuffer(const AudioBuffer&) = default;
  AudioBuffer& operator=(const AudioBuffer&) = default;
  virtual ~AudioBuffer() = default;

  // Channel indices from 0 to the channel count - 1 (asserted in debug
  // builds).
  virtual ChannelView getChannel(int32_t channel) = 0;
  virtual ChannelView getChannel(int32_t channel) const = 0;

  int32_t getNumChannels() const { return channels_; }
  int32_t getNumFrames() const { return frames_; }
  int32_t getNumSamples() const { return frames_; }
  void setNumFrames(int32_t frames) { frames_ = frames; }

  // Same counts and the same view of channel 0.
  bool operator==(const AudioBuffer& other) const;
  bool operator!=(const AudioBuffer& other) const { return !(*this == other); }

 protected:
  // Channel 0's view, also for buffers without channels.
  virtual ChannelView firstChannel() const = 0;

 private:
  int32_t channels_;
  int32_t frames_;
};

// Planar: sample f of channel c is table[c][f]. At most 32 channels.
class AudioBuffer2D : public AudioBuffer {
 public:
  static constexpr int32_t kMaximumChannels = 32;

  AudioBuffer2D();
  // Copies the first `channels` pointers. A channel count below 0 or above
  // 32 raises std::invalid_argument.
  AudioBuffer2D(float* const* channelData, int32_t channels, int32_t frames);
  AudioBuffer2D(const AudioBuffer2D& other);
  AudioBuffer2D& operator=(const AudioBuffer2D& other);

  ChannelView getChannel(int32_t channel) override;
  ChannelView getChannel(int32_t channel) const override;
  float* const* channelPointers() const { return table_; }

 protected:
  ChannelView firstChannel() const override { return {table_[0], 1}; }

 private:
  void copyTable(const AudioBuffer2D& other);

  float** table_;  // always this object's own `pointers_`
  float* pointers_[kMaximumChannels];
};

// Interleaved: sample f of channel c is data[f * channels + c].
class AudioBufferInterleave1D : public AudioBuffer {
 public:
  AudioBufferInterleave1D() : AudioBuffer(0, 0) {}
  AudioBufferInterleave1D(float* data, int32_t channels, int32_t frames)
      : AudioBuffer(channels, frames), data_(data) {}
  AudioBufferInterleave1D(const AudioBufferInterleave1D&) = default;
  AudioBufferInterleave1D& operator=(const AudioBufferInterleave1D&) = default;

  ChannelView getChannel(int32_t channel) override;
  ChannelView getChannel(int32_t channel) const override;
  float* data() const { return data_; }

 protected:
  ChannelView firstChannel() const override {
    return {data_, getNumChannels()};
  }

 private:
  float* data_ = nullptr;
};

}  // namespace Vorpa

#endif  // EFFECTS_VORPA_AUDIO_BUFFER_H_
