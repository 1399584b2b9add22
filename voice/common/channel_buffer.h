/*
 * ChannelBuffer: the multi-channel, multi-band sample store under the voice
 * library's audio buffers. One contiguous block of frames x channels samples
 * (zeroed at construction) with two tables of pointers into it: by band then
 * channel (ChannelsOfBand) and by channel then band (BandsOfChannel).
 * Channel c starts at c x frames; band b of it at b x frames_per_band.
 *
 * All memory is allocated in the constructor; nothing else allocates. Band,
 * channel and start-frame arguments are the caller's to keep in range. The
 * buffer belongs to its owner's thread.
 */
#ifndef VOICE_COMMON_CHANNEL_BUFFER_H_
#define VOICE_COMMON_CHANNEL_BUFFER_H_

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <memory>

#include "voice/base/voice_checks.h"

namespace nimbra {

template <typename T>
class ChannelBuffer {
 public:
  ChannelBuffer(size_t frames, size_t channels, size_t bands = 1)
      : data_(new T[frames * channels]()),
        channel_table_(new T*[channels * bands]),
        band_table_(new T*[channels * bands]),
        frames_(frames),
        frames_per_band_(bands > 0 ? frames / bands : 0),
        allocated_channels_(channels),
        channel_count_(channels),
        bands_(bands) {
    for (size_t c = 0; c < allocated_channels_; ++c) {
      for (size_t b = 0; b < bands_; ++b) {
        T* start = &data_[c * frames_ + b * frames_per_band_];
        channel_table_[b * allocated_channels_ + c] = start;
        band_table_[c * bands_ + b] = start;
      }
    }
  }
  ChannelBuffer(const ChannelBuffer&) = delete;
  ChannelBuffer& operator=(const ChannelBuffer&) = delete;
  virtual ~ChannelBuffer() = default;

  // Channel pointers of band 0.
  virtual T* const* Channels() { return ChannelsOfBand(0); }
  virtual const T* const* ChannelsConst() const {
    return ChannelsOfBandConst(0);
  }
  // Pointers to band `band` of every allocated channel.
  virtual const T* const* ChannelsOfBandConst(size_t band) const {
    return &channel_table_[band * allocated_channels_];
  }
  virtual T* const* ChannelsOfBand(size_t band) {
    return &channel_table_[band * allocated_channels_];
  }
  // Pointers to every band of channel `channel`.
  virtual const T* const* BandsOfChannelConst(size_t channel) const {
    return &band_table_[channel * bands_];
  }
  virtual T* const* BandsOfChannel(size_t channel) {
    return &band_table_[channel * bands_];
  }
  // Fills `slice` with ChannelCount() pointers, each `start_frame` samples
  // into its channel; returns `slice`.
  virtual const T* const* SliceConst(const T** slice,
                                     size_t start_frame) const {
    for (size_t c = 0; c < channel_count_; ++c)
      slice[c] = channel_table_[c] + start_frame;
    return slice;
  }
  virtual T* const* Slice(T** slice, size_t start_frame) {
    for (size_t c = 0; c < channel_count_; ++c)
      slice[c] = channel_table_[c] + start_frame;
    return slice;
  }
  virtual size_t FrameCount() const { return frames_; }
  virtual size_t FramesPerBand() const { return frames_per_band_; }
  virtual size_t ChannelCount() const { return channel_count_; }
  virtual size_t BandCount() const { return bands_; }
  virtual size_t Size() const { return frames_ * allocated_channels_; }
  // At most the allocated channels; a larger count is reported and
  // ignored, so Slice never runs past the pointer tables.
  virtual void SetChannelCount(size_t channels) {
    if (VOICE_CHECK_LE(channels, allocated_channels_))
      channel_count_ = channels;
  }
  // Copies `size` samples into the buffer; `size` must equal Size(). A
  // failed check is reported and copies nothing.
  virtual bool SetData(const T* samples, size_t size) {
    if (!voice_checks_internal::CheckOp(size == Size(), __FILE__, __LINE__,
                                        "size == this->size()", size, Size())) {
      return false;
    }
    if (samples == nullptr)
      return false;
    memcpy(data_.get(), samples, size * sizeof(T));
    return true;
  }

 private:
  std::unique_ptr<T[]> data_;
  std::unique_ptr<T*[]> channel_table_;
  std::unique_ptr<T*[]> band_table_;
  const size_t frames_;
  const size_t frames_per_band_;
  const size_t allocated_channels_;
  size_t channel_count_;
  const size_t bands_;
};

using IntChannelBuffer = ChannelBuffer<int16_t>;
using FloatChannelBuffer = ChannelBuffer<float>;

}  // namespace nimbra

#endif  // VOICE_COMMON_CHANNEL_BUFFER_H_
