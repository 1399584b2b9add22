#include "media_engine/video_quality/nbr_encode_frame_result.h"

#include <utility>

namespace nbr {

EncodeFrameResultQueue::EncodeFrameResultQueue(size_t capacity)
    : storage_(capacity > 0 ? new EncodeFrameResult[capacity] : nullptr),
      capacity_(capacity) {
  // Fresh slots read as "dropped by the encoder" records of time 0.
  for (size_t i = 0; i < capacity_; ++i)
    storage_[i].drop_reason = kEncodeDropEncoder;
}

EncodeFrameResultQueue::EncodeFrameResultQueue(
    EncodeFrameResultQueue&& other) noexcept {
  *this = std::move(other);
}

EncodeFrameResultQueue& EncodeFrameResultQueue::operator=(
    EncodeFrameResultQueue&& other) noexcept {
  if (this != &other) {
    storage_ = std::move(other.storage_);
    capacity_ = other.capacity_;
    write_.store(other.write_.load());
    read_.store(other.read_.load());
    other.capacity_ = 0;
    other.write_.store(0);
    other.read_.store(0);
  }
  return *this;
}

EncodeFrameResultQueue::~EncodeFrameResultQueue() = default;

bool EncodeFrameResultQueue::Push(const EncodeFrameResult& result) {
  if (capacity_ == 0)
    return false;
  const int32_t write = write_.load(std::memory_order_relaxed);
  const int32_t next = static_cast<int32_t>((write + 1) % capacity_);
  if (next == read_.load(std::memory_order_acquire))
    return false;
  storage_[write] = result;
  write_.store(next, std::memory_order_release);
  return true;
}

bool EncodeFrameResultQueue::Pop(EncodeFrameResult* result) {
  const int32_t read = read_.load(std::memory_order_relaxed);
  if (read == write_.load(std::memory_order_acquire))
    return false;
  if (result != nullptr)
    *result = storage_[read];
  read_.store(static_cast<int32_t>((read + 1) % capacity_),
              std::memory_order_release);
  return true;
}

}  // namespace nbr
