#include "audio/node/audio_frame_filter.h"

#include <algorithm>

namespace nbr {

void FillAudioFilterFrame(NBRAudioFrame* frame,
                          uint32_t counter,
                          int32_t pipeline_id,
                          AudioFilterFrame* record) {
  const size_t per_channel = frame->samples_per_channel();
  const size_t channels = frame->num_channels();
  const int32_t rate = frame->sample_rate_hz();
  record->samples = frame->mutable_data();
  record->size = static_cast<int32_t>(per_channel * channels * 2);
  record->sample_rate = rate;
  record->channels = static_cast<int32_t>(channels);
  record->frame_ms = 20;
  if (per_channel > 0 && rate > 0) {
    const int32_t blocks = rate / static_cast<int32_t>(per_channel);
    if (blocks > 0)
      record->frame_ms = 1000 / blocks;
  }
  record->timestamp = counter;
  record->pipeline_id = pipeline_id;
}

AudioFilterList::AudioFilterList(NbrClock* clock)
    : clock_(clock != nullptr ? clock : &steady_clock_) {}

void AudioFilterList::Add(AudioFrameFilter* filter) {
  if (filter == nullptr)
    return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (std::find(filters_.begin(), filters_.end(), filter) == filters_.end())
    filters_.push_back(filter);
}

void AudioFilterList::Remove(AudioFrameFilter* filter) {
  std::lock_guard<std::mutex> lock(mutex_);
  filters_.erase(std::remove(filters_.begin(), filters_.end(), filter),
                 filters_.end());
}

size_t AudioFilterList::size() {
  std::lock_guard<std::mutex> lock(mutex_);
  return filters_.size();
}

void AudioFilterList::Run(NBRAudioFrame* frame,
                          double duration_s,
                          int32_t pipeline_id) {
  if (frame == nullptr)
    return;
  before_.ComputeLevel(*frame, duration_s);
  int64_t spent_ns = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (AudioFrameFilter* filter : filters_) {
      const int32_t rate = filter->sample_rate();
      const int32_t channels = filter->channels();
      if (rate > 0 && channels > 0 &&
          (rate != frame->sample_rate_hz() ||
           static_cast<size_t>(channels) != frame->num_channels())) {
        // The frame itself takes the filter's format from here on.
        if (scratch_.set_sample_rate_hz(rate) &&
            scratch_.set_num_channels(static_cast<size_t>(channels)) &&
            RemixResampleFrame(*frame, &resampler_, &scratch_)) {
          frame->CopyFrom(scratch_);
        }
      }
      if (frame->data() == nullptr)
        continue;
      AudioFilterFrame record;
      FillAudioFilterFrame(frame, filter->sample_counter, pipeline_id, &record);
      const int64_t start = clock_->NowNs();
      filter->process(&record);
      spent_ns += clock_->NowNs() - start;
      filter->sample_counter +=
          static_cast<uint32_t>(frame->samples_per_channel());
    }
  }
  after_.ComputeLevel(*frame, duration_s);
  rtf_.AddSample(spent_ns, static_cast<int64_t>(duration_s * 1e9));
}

}  // namespace nbr
