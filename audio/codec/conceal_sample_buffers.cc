#include "audio/codec/conceal_sample_buffers.h"

#include <algorithm>

namespace nbr {

SampleRing::SampleRing() : storage_(11, 0), capacity_(11) {}

SampleRing::SampleRing(size_t length)
    : storage_(length + 1, 0), capacity_(length + 1), end_(length) {}

SampleRing::~SampleRing() = default;

void SampleRing::Reserve(size_t size) {
  if (capacity_ > size) {
    return;
  }
  const size_t old_size = Size();
  std::vector<int16_t> grown(size + 1, 0);
  for (size_t i = 0; i < old_size; ++i) {
    grown[i] = (*this)[i];
  }
  storage_.swap(grown);
  capacity_ = size + 1;
  begin_ = 0;
  end_ = old_size;
}

size_t SampleRing::Size() const {
  return (capacity_ + end_ - begin_) % capacity_;
}

bool SampleRing::IsEmpty() const {
  return begin_ == end_;
}

void SampleRing::Clear() {
  begin_ = end_ = 0;
}

void SampleRing::AssignTo(SampleRing* other) const {
  if (other == nullptr || other == this) {
    return;
  }
  other->Clear();
  other->Reserve(Size());
  for (size_t i = 0; i < Size(); ++i) {
    other->storage_[i] = (*this)[i];
  }
  other->begin_ = 0;
  other->end_ = Size();
}

void SampleRing::CopyOut(size_t count, size_t position, int16_t* out) const {
  const size_t size = Size();
  if (out == nullptr || position > size) {
    return;
  }
  const size_t n = std::min(count, size - position);
  for (size_t i = 0; i < n; ++i) {
    out[i] = (*this)[position + i];
  }
}

void SampleRing::Prepend(const int16_t* samples, size_t count) {
  if (samples == nullptr || count == 0) {
    return;
  }
  Reserve(Size() + count);
  begin_ = (begin_ + capacity_ - count % capacity_) % capacity_;
  for (size_t i = 0; i < count; ++i) {
    (*this)[i] = samples[i];
  }
}

void SampleRing::Prepend(const SampleRing& other) {
  std::vector<int16_t> copy(other.Size());
  other.CopyOut(copy.size(), 0, copy.data());
  Prepend(copy.data(), copy.size());
}

void SampleRing::Append(const int16_t* samples, size_t count) {
  if (samples == nullptr || count == 0) {
    return;
  }
  const size_t size = Size();
  Reserve(size + count);
  end_ = (begin_ + size + count) % capacity_;
  for (size_t i = 0; i < count; ++i) {
    (*this)[size + i] = samples[i];
  }
}

void SampleRing::Append(const SampleRing& other) {
  AppendRange(other, other.Size(), 0);
}

void SampleRing::AppendRange(const SampleRing& other,
                             size_t count,
                             size_t position) {
  const size_t other_size = other.Size();
  position = std::min(position, other_size);
  count = std::min(count, other_size - position);
  std::vector<int16_t> copy(count);
  other.CopyOut(count, position, copy.data());
  Append(copy.data(), count);
}

void SampleRing::DropFront(size_t count) {
  count = std::min(count, Size());
  begin_ = (begin_ + count) % capacity_;
}

void SampleRing::DropBack(size_t count) {
  count = std::min(count, Size());
  end_ = (end_ + capacity_ - count) % capacity_;
}

void SampleRing::AppendZeros(size_t count) {
  if (count == 0) {
    return;
  }
  std::vector<int16_t> zeros(count, 0);
  Append(zeros.data(), count);
}

void SampleRing::Insert(const int16_t* samples, size_t count, size_t position) {
  if (samples == nullptr || count == 0) {
    return;
  }
  const size_t size = Size();
  position = std::min(position, size);
  Reserve(size + count);
  if (position <= size - position) {
    // Move the front part back by `count`.
    begin_ = (begin_ + capacity_ - count % capacity_) % capacity_;
    for (size_t i = 0; i < position; ++i) {
      (*this)[i] = (*this)[i + count];
    }
  } else {
    // Move the back part forward by `count`.
    end_ = (begin_ + size + count) % capacity_;
    for (size_t i = size; i-- > position;) {
      (*this)[i + count] = (*this)[i];
    }
  }
  for (size_t i = 0; i < count; ++i) {
    (*this)[position + i] = samples[i];
  }
}

void SampleRing::InsertZeros(size_t count, size_t position) {
  if (count == 0) {
    return;
  }
  std::vector<int16_t> zeros(count, 0);
  Insert(zeros.data(), count, position);
}

void SampleRing::Overwrite(const int16_t* samples,
                           size_t count,
                           size_t position) {
  if (samples == nullptr || count == 0) {
    return;
  }
  const size_t size = Size();
  position = std::min(position, size);
  const size_t new_size = std::max(size, position + count);
  Reserve(new_size);
  end_ = (begin_ + new_size) % capacity_;
  for (size_t i = 0; i < count; ++i) {
    (*this)[position + i] = samples[i];
  }
}

void SampleRing::Overwrite(const SampleRing& other,
                           size_t count,
                           size_t position) {
  count = std::min(count, other.Size());
  std::vector<int16_t> copy(count);
  other.CopyOut(count, 0, copy.data());
  Overwrite(copy.data(), count, position);
}

void SampleRing::AppendCrossFaded(const SampleRing& other, size_t fade_length) {
  const size_t size = Size();
  const size_t other_size = other.Size();
  fade_length = std::min({fade_length, size, other_size});
  const int32_t step = 16384 / static_cast<int32_t>(fade_length + 1);
  int32_t alpha = 16384;
  for (size_t i = 0; i < fade_length; ++i) {
    alpha -= step;
    const int32_t x = (*this)[size - fade_length + i];
    const int32_t y = other[i];
    (*this)[size - fade_length + i] =
        static_cast<int16_t>((alpha * x + (16384 - alpha) * y + 8192) >> 14);
  }
  AppendRange(other, other_size - fade_length, fade_length);
}

// MultiChannelSamples.

MultiChannelSamples::MultiChannelSamples(size_t channels)
    : channel_count_(channels == 0 ? 1 : channels) {
  for (size_t c = 0; c < channel_count_; ++c) {
    channels_.push_back(std::make_unique<SampleRing>());
  }
}

MultiChannelSamples::MultiChannelSamples(size_t channels, size_t length)
    : channel_count_(channels == 0 ? 1 : channels) {
  for (size_t c = 0; c < channel_count_; ++c) {
    channels_.push_back(std::make_unique<SampleRing>(length));
  }
}

MultiChannelSamples::~MultiChannelSamples() = default;

void MultiChannelSamples::Clear() {
  for (auto& ch : channels_) {
    ch->Clear();
  }
}

void MultiChannelSamples::FillZeros(size_t length) {
  for (auto& ch : channels_) {
    ch->Clear();
    ch->AppendZeros(length);
  }
}

void MultiChannelSamples::AssignTo(MultiChannelSamples* other) const {
  if (other == nullptr) {
    return;
  }
  const size_t n = std::min(channel_count_, other->channel_count_);
  for (size_t c = 0; c < n; ++c) {
    channels_[c]->AssignTo(other->channels_[c].get());
  }
}

void MultiChannelSamples::Append(const MultiChannelSamples& other) {
  if (other.channel_count_ != channel_count_) {
    return;
  }
  for (size_t c = 0; c < channel_count_; ++c) {
    channels_[c]->Append(*other.channels_[c]);
  }
}

void MultiChannelSamples::AppendTail(const MultiChannelSamples& other,
                                     size_t index) {
  if (other.channel_count_ != channel_count_ || other.Size() == 0) {
    return;
  }
  index = std::min(index, other.Size() - 1);
  for (size_t c = 0; c < channel_count_; ++c) {
    channels_[c]->AppendRange(*other.channels_[c], other.Size() - index, index);
  }
}

void MultiChannelSamples::DropFront(size_t length) {
  for (auto& ch : channels_) {
    ch->DropFront(length);
  }
}

void MultiChannelSamples::DropBack(size_t length) {
  for (auto& ch : channels_) {
    ch->DropBack(length);
  }
}

size_t MultiChannelSamples::CopyOutInterleaved(size_t length,
                                               int16_t* out) const {
  return CopyOutInterleavedAt(0, length, out);
}

size_t MultiChannelSamples::CopyOutInterleavedAt(size_t start,
                                                 size_t length,
                                                 int16_t* out) const {
  const size_t size = Size();
  start = std::min(start, size);
  length = std::min(length, size - start);
  if (out == nullptr || length == 0) {
    return 0;
  }
  if (channel_count_ == 1) {
    channels_[0]->CopyOut(length, start, out);
    return length;
  }
  for (size_t i = 0; i < length; ++i) {
    for (size_t c = 0; c < channel_count_; ++c) {
      out[i * channel_count_ + c] = (*channels_[c])[start + i];
    }
  }
  return length * channel_count_;
}

size_t MultiChannelSamples::CopyOutInterleavedTail(size_t length,
                                                   int16_t* out) const {
  length = std::min(length, Size());
  return CopyOutInterleavedAt(Size() - length, length, out);
}

void MultiChannelSamples::Overwrite(const MultiChannelSamples& other,
                                    size_t length,
                                    size_t position) {
  if (other.channel_count_ != channel_count_) {
    return;
  }
  length = std::min(length, other.Size());
  for (size_t c = 0; c < channel_count_; ++c) {
    channels_[c]->Overwrite(*other.channels_[c], length, position);
  }
}

void MultiChannelSamples::AppendCrossFaded(const MultiChannelSamples& other,
                                           size_t fade_length) {
  if (other.channel_count_ != channel_count_) {
    return;
  }
  for (size_t c = 0; c < channel_count_; ++c) {
    channels_[c]->AppendCrossFaded(*other.channels_[c], fade_length);
  }
}

size_t MultiChannelSamples::Size() const {
  return channels_[0]->Size();
}

void MultiChannelSamples::GrowToAtLeast(size_t length) {
  const size_t size = Size();
  if (size >= length) {
    return;
  }
  for (auto& ch : channels_) {
    ch->AppendZeros(length - ch->Size());
  }
}

bool MultiChannelSamples::IsEmpty() const {
  return channels_[0]->IsEmpty();
}

void MultiChannelSamples::DuplicateChannel(size_t from, size_t to) {
  if (from >= channel_count_ || to >= channel_count_ || from == to) {
    return;
  }
  channels_[from]->AssignTo(channels_[to].get());
}

void MultiChannelSamples::AppendInterleaved(const int16_t* samples,
                                            size_t total) {
  if (samples == nullptr || total == 0) {
    return;
  }
  if (channel_count_ == 1) {
    channels_[0]->Append(samples, total);
    return;
  }
  const size_t per_channel = total / channel_count_;
  std::vector<int16_t> one(per_channel);
  for (size_t c = 0; c < channel_count_; ++c) {
    for (size_t j = 0; j < per_channel; ++j) {
      one[j] = samples[c + j * channel_count_];
    }
    channels_[c]->Append(one.data(), per_channel);
  }
}

// ConcealSyncBuffer.

ConcealSyncBuffer::ConcealSyncBuffer(size_t channels, size_t length)
    : MultiChannelSamples(channels, length), next_to_play_(length) {}

void ConcealSyncBuffer::Append(const MultiChannelSamples& other) {
  if (other.ChannelCount() != channel_count_) {
    return;
  }
  const size_t added = other.Size();
  MultiChannelSamples::Append(other);
  MultiChannelSamples::DropFront(added);
  next_to_play_ = next_to_play_ > added ? next_to_play_ - added : 0;
}

void ConcealSyncBuffer::AppendInterleaved(const int16_t* samples,
                                          size_t total) {
  if (samples == nullptr || total == 0) {
    return;
  }
  const size_t added = total / channel_count_;
  MultiChannelSamples::AppendInterleaved(samples, total);
  MultiChannelSamples::DropFront(added);
  next_to_play_ = next_to_play_ > added ? next_to_play_ - added : 0;
}

void ConcealSyncBuffer::InsertZerosKeepingSize(size_t count, size_t position) {
  const size_t size = Size();
  position = std::min(position, size);
  count = std::min(count, size - position);
  if (count == 0) {
    return;
  }
  for (auto& ch : channels_) {
    ch->DropBack(count);
    ch->InsertZeros(count, position);
  }
  if (next_to_play_ >= position) {
    next_to_play_ = std::min(next_to_play_ + count, size);
  }
}

void ConcealSyncBuffer::OverwriteKeepingSize(const MultiChannelSamples& other,
                                             size_t count,
                                             size_t position) {
  const size_t size = Size();
  position = std::min(position, size);
  count = std::min(count, size - position);
  MultiChannelSamples::Overwrite(other, count, position);
}

void ConcealSyncBuffer::OverwriteKeepingSize(const MultiChannelSamples& other,
                                             size_t position) {
  OverwriteKeepingSize(other, other.Size(), position);
}

void ConcealSyncBuffer::SetNextToPlay(size_t value) {
  next_to_play_ = std::min(value, Size());
}

size_t ConcealSyncBuffer::WaitingCount() const {
  return Size() - next_to_play_;
}

size_t ConcealSyncBuffer::ReadNextInterleaved(size_t count, int16_t* out) {
  const size_t n = std::min(count, WaitingCount());
  CopyOutInterleavedAt(next_to_play_, n, out);
  next_to_play_ += n;
  return n;
}

size_t ConcealSyncBuffer::ReadNextIntoFrame(size_t count,
                                            nimbra::VoiceAudioFrame* frame) {
  if (!frame || ChannelCount() == 0)
    return 0;
  frame->ResetWithoutMuting();
  const size_t room =
      nimbra::VoiceAudioFrame::kMaxDataSizeSamples / ChannelCount();
  const size_t n =
      ReadNextInterleaved(std::min(count, room), frame->mutable_data());
  frame->num_channels_ = ChannelCount();
  frame->samples_per_channel_ = n;
  return n;
}

void ConcealSyncBuffer::FlushToZeros() {
  const size_t size = Size();
  FillZeros(size);
  next_to_play_ = size;
  end_timestamp_ = 0;
}

}  // namespace nbr
