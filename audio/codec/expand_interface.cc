#include "audio/codec/expand_interface.h"

#include <string.h>

#include <algorithm>

#include "base/rtc/logging.h"

namespace nbr {

ExpandInterface::ExpandInterface(int sample_rate, int channels)
    : sample_rate_(sample_rate), channels_(channels) {
  const size_t length =
      sample_rate > 0 ? static_cast<size_t>(sample_rate) * 60 / 1000 : 0;
  sync_ = std::make_unique<ConcealSyncBuffer>(
      channels > 0 ? static_cast<size_t>(channels) : 1, length);
  const bool rate_ok = sample_rate == 8000 || sample_rate == 16000 ||
                       sample_rate == 32000 || sample_rate == 44100 ||
                       sample_rate == 48000;
  if (rate_ok && (channels == 1 || channels == 2)) {
    expanders_.clear();
    for (int c = 0; c < channels; ++c) {
      expanders_.push_back(std::make_unique<PitchExpander>(
          sample_rate, static_cast<size_t>(c), sync_.get()));
    }
    overlap_length_ = static_cast<int>(expanders_[0]->OverlapLength());
    sync_->FlushToZeros();
    sync_->SetNextToPlay(sync_->next_to_play() - overlap_length_);
  }
}

ExpandInterface::~ExpandInterface() = default;

void ExpandInterface::Merge(const int16_t* samples, int total) {
  const int per_channel = total / channels_;
  const int k = std::min(per_channel, overlap_length_);
  if (k < 1) {
    return;
  }
  const int16_t step = static_cast<int16_t>(16384 / k);
  const size_t size = sync_->Size();
  for (int c = 0; c < channels_; ++c) {
    SampleRing& ring = (*sync_)[c];
    for (int j = 0; j < k; ++j) {
      const int32_t w = (j + 1) * step;
      const int32_t fresh = channels_ == 1 ? samples[j] : samples[c + 2 * j];
      const size_t pos = size - k + j;
      const int32_t old = ring[pos];
      ring[pos] =
          static_cast<int16_t>(((16384 - w) * old + w * fresh + 8192) >> 14);
    }
  }
}

void ExpandInterface::AddGoodData(int16_t* samples, int total) {
  if (samples == nullptr || total <= 0) {
    return;
  }
  if (!supported()) {
    return;  // passes through unchanged
  }
  const int n = total / channels_;
  if (after_loss_) {
    Merge(samples, total);
    for (auto& e : expanders_) {
      e->PrepareForNormalAfterLoss();
      e->Reset();
    }
    after_loss_ = false;
  }
  const size_t needed = static_cast<size_t>(overlap_length_ + n);
  if (sync_->Size() < needed) {
    RTC_LOG_M(LM_AUDIO, LS_WARNING)
        << "resize syncbuffer, new size: " << needed;
    auto grown = std::make_unique<ConcealSyncBuffer>(
        static_cast<size_t>(channels_), needed);
    const size_t old_size = sync_->Size();
    grown->OverwriteKeepingSize(*sync_, needed - old_size);
    grown->SetNextToPlay(sync_->next_to_play() + (needed - old_size));
    sync_ = std::move(grown);
    for (auto& e : expanders_) {
      e->SetSyncBuffer(sync_.get());
    }
  }
  sync_->AppendInterleaved(samples, static_cast<size_t>(n) * channels_);
  for (auto& e : expanders_) {
    e->TrackNoiseLevel(static_cast<size_t>(total / channels_));
  }
  sync_->ReadNextInterleaved(static_cast<size_t>(n), samples);
}

int32_t ExpandInterface::Conceal(int16_t* out, int count) {
  if (!sync_) {
    return -1;
  }
  if (count < 0) {
    count = 0;
  }
  if (!supported()) {
    if (out != nullptr && count > 0) {
      memset(out, 0, sizeof(int16_t) * count * std::max(channels_, 1));
    }
    return 1;
  }
  const size_t want = static_cast<size_t>(overlap_length_ + count);
  for (auto& e : expanders_) {
    while (e->pending().size() < want) {
      e->ExpandOnePeriod();
    }
  }
  for (int c = 0; c < channels_; ++c) {
    auto& pending = expanders_[c]->pending();
    (*sync_)[c].Append(pending.data(), static_cast<size_t>(count));
    pending.erase(pending.begin(), pending.begin() + count);
  }
  sync_->DropFront(static_cast<size_t>(count));
  const size_t next = sync_->next_to_play();
  sync_->SetNextToPlay(next > static_cast<size_t>(count) ? next - count : 0);
  if (out != nullptr && count > 0) {
    const size_t read =
        sync_->ReadNextInterleaved(static_cast<size_t>(count), out);
    // A count beyond the buffer's waiting samples is filled with silence.
    if (read < static_cast<size_t>(count)) {
      memset(out + read * channels_, 0,
             sizeof(int16_t) * (count - read) * channels_);
    }
  }
  after_loss_ = true;
  return 1;
}

void ExpandInterface::ResetAll() {
  for (auto& e : expanders_) {
    e->PrepareForNormalAfterLoss();
    e->Reset();
  }
  after_loss_ = false;
}

void ExpandInterface::TrackAllNoiseLevels(int count) {
  for (auto& e : expanders_) {
    e->TrackNoiseLevel(count > 0 ? static_cast<size_t>(count) : 0);
  }
}

}  // namespace nbr
