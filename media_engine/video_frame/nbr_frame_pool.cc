#include "media_engine/video_frame/nbr_frame_pool.h"

#include <utility>

#include "media_engine/video_frame/nbr_video_frame.h"
#include "media_engine/video_frame/nbr_video_frame_helper.h"

namespace nbr {

NBRFramePool::NBRFramePool(uint64_t initial_count,
                           uint64_t max_count,
                           int32_t memory_type,
                           int32_t pixel_format,
                           int32_t width,
                           int32_t height,
                           int32_t alignment,
                           void* extra)
    : max_count_(max_count),
      memory_type_(memory_type),
      pixel_format_(pixel_format),
      width_(width),
      height_(height),
      alignment_(alignment),
      extra_(extra) {
  factory_ = [this]() -> std::unique_ptr<NBRMemory> {
    NBRVideoFrameHelper* helper = GetNBRFrameHelper(memory_type_);
    if (!helper)
      return nullptr;
    return helper->CreateMemory(memory_type_, pixel_format_, width_, height_,
                                alignment_, extra_);
  };
  std::lock_guard<std::mutex> lock(mutex_);
  for (uint64_t i = 0; i < initial_count; ++i) {
    std::unique_ptr<NBRMemory> block = factory_();
    if (!block)
      continue;
    entries_.emplace_back(std::move(block));
    ++created_count_;
  }
}

NBRFramePool::~NBRFramePool() {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.clear();
  // A room with a frame still in it stays alive through that frame.
  rooms_.clear();
  factory_ = nullptr;
}

void NBRFramePool::set_factory(Factory factory) {
  std::lock_guard<std::mutex> lock(mutex_);
  factory_ = std::move(factory);
}

uint64_t NBRFramePool::created_count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return created_count_;
}

std::shared_ptr<NBRMemory> NBRFramePool::Acquire() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& entry : entries_) {
    if (entry.use_count() == 1)
      return entry;
  }
  if (created_count_ >= max_count_ || !factory_)
    return nullptr;
  std::unique_ptr<NBRMemory> block = factory_();
  if (!block)
    return nullptr;
  entries_.emplace_back(std::move(block));
  ++created_count_;
  return entries_.back();
}

std::shared_ptr<NBRVideoFrameRoom> NBRFramePool::AcquireRoom() {
  std::lock_guard<std::mutex> lock(mutex_);
  // The copy returned (an acquiring count increment) orders the room's
  // reuse after everything its last frame did, on any thread.
  for (const auto& room : rooms_) {
    if (room.use_count() == 1)
      return room;
  }
  if (rooms_.size() >= max_count_)
    return nullptr;
  rooms_.push_back(std::make_shared<NBRVideoFrameRoom>());
  return rooms_.back();
}

uint64_t NBRFramePool::room_count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return rooms_.size();
}

}  // namespace nbr
