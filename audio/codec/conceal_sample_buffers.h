/*
 * The containers the packet-loss concealment works on: SampleRing, a
 * growable circular buffer of int16 samples for one channel;
 * MultiChannelSamples, one ring per channel with interleaved reading and
 * writing; ConcealSyncBuffer, a multi-channel buffer of constant length with
 * a next-to-play index (the history and delay line of ExpandInterface).
 * Positions and counts are clipped, never rejected.
 */
#ifndef AUDIO_CODEC_CONCEAL_SAMPLE_BUFFERS_H_
#define AUDIO_CODEC_CONCEAL_SAMPLE_BUFFERS_H_

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <vector>

#include "voice/base/fixed_audio_frame.h"

namespace nbr {

class SampleRing {
 public:
  SampleRing();
  explicit SampleRing(size_t length);
  virtual ~SampleRing();

  SampleRing(const SampleRing&) = delete;
  SampleRing& operator=(const SampleRing&) = delete;

  virtual void Clear();
  virtual void AssignTo(SampleRing* other) const;
  virtual void CopyOut(size_t count, size_t position, int16_t* out) const;
  virtual void Prepend(const SampleRing& other);
  virtual void Prepend(const int16_t* samples, size_t count);
  virtual void Append(const SampleRing& other);
  virtual void AppendRange(const SampleRing& other,
                           size_t count,
                           size_t position);
  virtual void Append(const int16_t* samples, size_t count);
  virtual void DropFront(size_t count);
  virtual void DropBack(size_t count);
  virtual void AppendZeros(size_t count);
  virtual void Insert(const int16_t* samples, size_t count, size_t position);
  virtual void InsertZeros(size_t count, size_t position);
  virtual void Overwrite(const SampleRing& other,
                         size_t count,
                         size_t position);
  virtual void Overwrite(const int16_t* samples, size_t count, size_t position);
  virtual void AppendCrossFaded(const SampleRing& other, size_t fade_length);
  virtual size_t Size() const;
  virtual bool IsEmpty() const;

  int16_t operator[](size_t i) const {
    return storage_[(begin_ + i) % capacity_];
  }
  int16_t& operator[](size_t i) { return storage_[(begin_ + i) % capacity_]; }
  size_t capacity() const { return capacity_; }

 private:
  // Makes room for a resulting size of `size` samples.
  void Reserve(size_t size);

  std::vector<int16_t> storage_;
  size_t capacity_;
  size_t begin_ = 0;
  size_t end_ = 0;
};

class MultiChannelSamples {
 public:
  explicit MultiChannelSamples(size_t channels);
  MultiChannelSamples(size_t channels, size_t length);
  virtual ~MultiChannelSamples();

  MultiChannelSamples(const MultiChannelSamples&) = delete;
  MultiChannelSamples& operator=(const MultiChannelSamples&) = delete;

  virtual void Clear();
  virtual void FillZeros(size_t length);
  virtual void AssignTo(MultiChannelSamples* other) const;
  virtual void Append(const MultiChannelSamples& other);
  virtual void AppendTail(const MultiChannelSamples& other, size_t index);
  virtual void DropFront(size_t length);
  virtual void DropBack(size_t length);
  virtual size_t CopyOutInterleaved(size_t length, int16_t* out) const;
  virtual size_t CopyOutInterleavedAt(size_t start,
                                      size_t length,
                                      int16_t* out) const;
  virtual size_t CopyOutInterleavedTail(size_t length, int16_t* out) const;
  virtual void Overwrite(const MultiChannelSamples& other,
                         size_t length,
                         size_t position);
  virtual void AppendCrossFaded(const MultiChannelSamples& other,
                                size_t fade_length);
  virtual size_t ChannelCount() const { return channel_count_; }
  virtual size_t Size() const;
  virtual void GrowToAtLeast(size_t length);
  virtual bool IsEmpty() const;
  virtual void DuplicateChannel(size_t from, size_t to);

  SampleRing& operator[](size_t channel) { return *channels_[channel]; }
  const SampleRing& operator[](size_t channel) const {
    return *channels_[channel];
  }
  void AppendInterleaved(const int16_t* samples, size_t total);

 protected:
  std::vector<std::unique_ptr<SampleRing>> channels_;
  size_t channel_count_;
};

class ConcealSyncBuffer : public MultiChannelSamples {
 public:
  ConcealSyncBuffer(size_t channels, size_t length);

  void Append(const MultiChannelSamples& other) override;
  void AppendInterleaved(const int16_t* samples, size_t total);
  virtual void InsertZerosKeepingSize(size_t count, size_t position);
  virtual void OverwriteKeepingSize(const MultiChannelSamples& other,
                                    size_t count,
                                    size_t position);
  virtual void OverwriteKeepingSize(const MultiChannelSamples& other,
                                    size_t position);
  void PrependZeros(size_t count) { InsertZerosKeepingSize(count, 0); }
  void SetNextToPlay(size_t value);
  size_t next_to_play() const { return next_to_play_; }
  size_t WaitingCount() const;
  size_t ReadNextInterleaved(size_t count, int16_t* out);
  // The same into a 10 ms frame record: its metadata is reset, the samples
  // go into its storage (at most what it holds) and its channel count and
  // samples per channel are set. Returns the samples read per channel.
  size_t ReadNextIntoFrame(size_t count, nimbra::VoiceAudioFrame* frame);
  void AdvanceEndTimestamp(uint32_t increment) { end_timestamp_ += increment; }
  uint32_t end_timestamp() const { return end_timestamp_; }
  void FlushToZeros();

 private:
  size_t next_to_play_;
  uint32_t end_timestamp_ = 0;
};

}  // namespace nbr

#endif  // AUDIO_CODEC_CONCEAL_SAMPLE_BUFFERS_H_
