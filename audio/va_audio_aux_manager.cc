#include "audio/va_audio_aux_manager.h"

#include "base/rtc/logging.h"

namespace nbr {

NBRAudioBufferPool::NBRAudioBufferPool(size_t capacity, int32_t prealloc_size)
    : capacity_(capacity),
      factory_([this] { return CreateUnit(); }),
      prealloc_size_(prealloc_size) {}

NBRAudioBufferPool::~NBRAudioBufferPool() {
  std::lock_guard<std::mutex> lock(mutex_);
  units_.clear();
  factory_ = nullptr;
}

std::shared_ptr<NBRAudioFrameMemory> NBRAudioBufferPool::CreateUnit() const {
  return prealloc_size_ > 0 ? std::make_shared<NBRAudioFrameMemory>(
                                  static_cast<size_t>(prealloc_size_))
                            : std::make_shared<NBRAudioFrameMemory>();
}

std::shared_ptr<NBRAudioFrameMemory> NBRAudioBufferPool::Get() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& unit : units_) {
    if (unit.use_count() == 1)
      return unit;
  }
  if (created_ >= capacity_)
    return nullptr;
  std::shared_ptr<NBRAudioFrameMemory> unit = factory_();
  units_.push_back(unit);
  ++created_;
  return unit;
}

void NBRAudioBufferPool::Reserve(size_t n) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (size_t i = 0; i < n; ++i) {
    units_.push_back(factory_());
    ++created_;
  }
}

size_t NBRAudioBufferPool::created() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return created_;
}

VaeAuxManager::VaeAuxManager() : NBRAudioBufferPool(20) {
  Reserve(4);
}

VaeAuxManager* VaeAuxManager::instance() {
  // Made once, thread-safe, and never destroyed: streams and nodes may use
  // it until the process ends.
  static VaeAuxManager* const manager = new VaeAuxManager();
  return manager;
}

int32_t VaeAuxManager::mix_playout(NBRAudioFrame* frame) {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  if (frame == nullptr)
    return 1003;
  // No stream is listed: nothing contributes.
  frame->Mute();
  return 1003;
}

int32_t VaeAuxManager::pull_publish_buffers(
    std::list<std::unique_ptr<NBRBuffer>>*,
    int32_t,
    int32_t) {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  return 0;
}

VaeAuxLoudnessSettings VaeAuxManager::loudnorm_settings() const {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  return loudnorm_settings_;
}

void VaeAuxManager::set_loudnorm_settings(
    const VaeAuxLoudnessSettings& settings) {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  loudnorm_settings_ = settings;
}

}  // namespace nbr
