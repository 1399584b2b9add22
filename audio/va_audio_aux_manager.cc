#include "audio/va_audio_aux_manager.h"

#include <algorithm>
#include <utility>

#include "audio/va_audio_aux_interface.h"
#include "base/rtc/checks.h"
#include "base/rtc/logging.h"
#include "media_engine/framework/nbr_buffer.h"

namespace nbr {

NBRAudioBufferPool::NBRAudioBufferPool(size_t capacity, int32_t prealloc_size)
    : capacity_(capacity), prealloc_size_(prealloc_size) {
  factory_ = [this] { return CreateUnit(); };
}

NBRAudioBufferPool::~NBRAudioBufferPool() {
  std::lock_guard<std::mutex> lock(mutex_);
  units_.clear();
  factory_ = nullptr;
}

std::shared_ptr<NBRAudioFrameMemory> NBRAudioBufferPool::Get() {
  std::lock_guard<std::mutex> lock(mutex_);
  RTC_CHECK(factory_) << "audio buffer pool without factory";
  for (const auto& unit : units_) {
    if (unit.use_count() == 1)
      return unit;
  }
  if (created_ >= capacity_)
    return nullptr;
  std::shared_ptr<NBRAudioFrameMemory> unit = factory_();
  if (unit == nullptr)
    return nullptr;
  units_.push_back(unit);
  ++created_;
  return unit;
}

void NBRAudioBufferPool::Reserve(size_t n) {
  std::lock_guard<std::mutex> lock(mutex_);
  RTC_CHECK(factory_) << "audio buffer pool without factory";
  for (size_t i = 0; i < n; ++i) {
    std::shared_ptr<NBRAudioFrameMemory> unit = factory_();
    if (unit == nullptr)
      continue;
    units_.push_back(std::move(unit));
    ++created_;
  }
}

std::shared_ptr<NBRAudioFrameMemory> NBRAudioBufferPool::CreateUnit() {
  if (prealloc_size_ > 0)
    return std::make_shared<NBRAudioFrameMemory>(
        static_cast<size_t>(prealloc_size_));
  return std::make_shared<NBRAudioFrameMemory>();
}

void NBRAudioBufferPool::set_factory(Factory factory) {
  std::lock_guard<std::mutex> lock(mutex_);
  factory_ = std::move(factory);
}

size_t NBRAudioBufferPool::created() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return created_;
}

VaeAuxManager* VaeAuxManager::instance() {
  static std::mutex* creation_mutex = new std::mutex();
  static VaeAuxManager* manager = nullptr;
  std::lock_guard<std::mutex> lock(*creation_mutex);
  if (manager == nullptr)
    manager = new VaeAuxManager();
  return manager;
}

VaeAuxManager::VaeAuxManager() : NBRAudioBufferPool(kPoolCapacity) {
  Reserve(kReservedUnits);
  contributing_.reserve(kMaxMixedStreams);
}

VaeAuxManager::~VaeAuxManager() = default;

void VaeAuxManager::add_aux_stream(VaeAuxInterface* stream) {
  if (stream == nullptr)
    return;
  rtc::CritScope scope(&lock_);
  stream->apply_loudnorm_settings(loudnorm_settings_);
  streams_.push_back(stream);
  RTC_LOG(LS_INFO) << "insert aux stream to aux manger list";
}

void VaeAuxManager::remove_aux_stream(VaeAuxInterface* stream) {
  rtc::CritScope scope(&lock_);
  auto it = std::find(streams_.begin(), streams_.end(), stream);
  if (it == streams_.end())
    return;
  streams_.erase(it);
  RTC_LOG(LS_INFO) << "remove aux stream from aux manger list";
}

size_t VaeAuxManager::stream_count() {
  rtc::CritScope scope(&lock_);
  return streams_.size();
}

int32_t VaeAuxManager::mix_playout(NBRAudioFrame* frame) {
  if (frame == nullptr)
    return 1004;
  rtc::CritScope scope(&lock_);
  contributing_.clear();
  size_t i = 0;
  for (VaeAuxInterface* stream : streams_) {
    if (i >= kMaxMixedStreams)
      break;
    NBRAudioFrame* scratch = &scratch_frames_[i];
    scratch->ResetWithoutMuting();
    scratch->set_sample_rate_hz(frame->sample_rate_hz());
    scratch->set_num_channels(frame->num_channels());
    stream->read_playout(scratch);
    if (scratch->samples_per_channel() > 0) {
      contributing_.push_back(scratch);
      ++i;
    }
  }
  if (contributing_.empty()) {
    frame->Mute();
    return 1003;
  }
  const size_t channels = frame->num_channels() > 0
                              ? frame->num_channels()
                              : contributing_.front()->num_channels();
  playout_mixer_.CombineFrames(contributing_, channels, frame);
  return 0;
}

namespace va_audio_aux_manager_internal {

// Moves the first reusable buffer of `recycled` to the end of `list` and
// returns it as a fresh raw-audio buffer; null when none is there. Buffers
// of another kind are freed on the way.
NBRBuffer* TakeRecycledBuffer(NBRBufferBatch* recycled, NBRBufferBatch* list) {
  if (recycled == nullptr)
    return nullptr;
  while (!recycled->empty()) {
    std::unique_ptr<NBRBuffer>& front = recycled->front();
    if (!front || front->kind() != kRawAudio || !front->raw_audio_info()) {
      recycled->pop_front();
      continue;
    }
    list->splice(list->end(), *recycled, recycled->begin());
    NBRBuffer* buffer = list->back().get();
    buffer->memories().clear();
    buffer->set_timestamp_ns(0);
    if (!buffer->side_data_ref().empty())
      buffer->copy_side_data_from(NBRSideDataMap());
    *buffer->raw_audio_info() = NBRRawAudioInfo();
    return buffer;
  }
  return nullptr;
}

}  // namespace va_audio_aux_manager_internal

void RecyclePulledBuffers(NBRBufferBatch* batch,
                          NBRBufferBatch* recycled,
                          size_t limit) {
  if (batch == nullptr)
    return;
  if (recycled == nullptr) {
    batch->clear();
    return;
  }
  for (std::unique_ptr<NBRBuffer>& buffer : *batch) {
    if (buffer)
      buffer->memories().clear();
  }
  recycled->splice(recycled->end(), *batch);
  while (recycled->size() > limit)
    recycled->pop_front();
}

int32_t VaeAuxManager::pull_publish_buffers(
    NBRBufferBatch& list,
    const NBRAudioPullRequest& request) {
  rtc::CritScope scope(&lock_);
  for (VaeAuxInterface* stream : streams_) {
    if (stream == nullptr || !stream->is_publish_enabled())
      continue;
    std::shared_ptr<NBRAudioFrameMemory> unit = Get();
    if (unit == nullptr)
      continue;
    NBRAudioFrame* frame = unit->frame();
    frame->ResetWithoutMuting();
    frame->set_sample_rate_hz(request.sample_rate);
    frame->set_num_channels(static_cast<size_t>(request.channels));
    stream->read_publish(frame);
    if (frame->samples_per_channel() == 0)
      continue;
    NBRBuffer* buffer = va_audio_aux_manager_internal::TakeRecycledBuffer(
        request.recycled, &list);
    if (buffer == nullptr) {
      list.push_back(std::make_unique<NBRBuffer>(kRawAudio));
      buffer = list.back().get();
    }
    if (NBRRawAudioInfo* info = buffer->raw_audio_info()) {
      info->sample_rate = frame->sample_rate_hz();
      info->channels = static_cast<int32_t>(frame->num_channels());
    }
    buffer->append_shared_memory(unit);
    request.name_sets.push_back(stream->input_stream_names_for_mix());
  }
  return 0;
}

void VaeAuxManager::set_loudnorm_settings(const VaeLoudnormSettings& settings) {
  rtc::CritScope scope(&lock_);
  loudnorm_settings_.enabled = settings.enabled;
  loudnorm_settings_.aux_target_loudness = settings.aux_target_loudness;
  loudnorm_settings_.aux_max_gain = settings.aux_max_gain;
  loudnorm_settings_.aux_min_gain = settings.aux_min_gain;
  for (VaeAuxInterface* stream : streams_)
    stream->apply_loudnorm_settings(settings);
}

VaeLoudnormSettings VaeAuxManager::loudnorm_settings() {
  rtc::CritScope scope(&lock_);
  return loudnorm_settings_;
}

}  // namespace nbr
