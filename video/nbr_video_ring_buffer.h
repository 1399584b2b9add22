/*
 * NBRVideoRingBuffer: a small mutex-guarded ring of records. A full ring
 * overwrites its oldest record, or refuses the push with a log line when
 * overwriting is off. Snapshots come oldest first and may be taken from
 * another thread than the writer's.
 */
#ifndef VIDEO_NBR_VIDEO_RING_BUFFER_H_
#define VIDEO_NBR_VIDEO_RING_BUFFER_H_

#include <stddef.h>

#include <mutex>
#include <vector>

#include "base/rtc/logging.h"

namespace nbr {

template <typename T>
class NBRVideoRingBuffer {
 public:
  explicit NBRVideoRingBuffer(size_t capacity = 5, bool overwrite = true)
      : slots_(capacity > 0 ? capacity : 1), overwrite_(overwrite) {}

  bool Push(const T& record) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (count_ == slots_.size()) {
      if (!overwrite_) {
        RTC_LOG(LS_WARNING) << "ring queue is full, push failed!";
        return false;
      }
      --count_;
    }
    slots_[write_] = record;
    write_ = (write_ + 1) % slots_.size();
    ++count_;
    return true;
  }

  std::vector<T> Snapshot() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<T> out;
    out.reserve(count_);
    const size_t start = (write_ + slots_.size() - count_) % slots_.size();
    for (size_t k = 0; k < count_; ++k)
      out.push_back(slots_[(start + k) % slots_.size()]);
    return out;
  }

  size_t size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
  }
  size_t capacity() const { return slots_.size(); }

 private:
  std::vector<T> slots_;
  size_t write_ = 0;
  size_t count_ = 0;
  const bool overwrite_;
  mutable std::mutex mutex_;
};

}  // namespace nbr

#endif  // VIDEO_NBR_VIDEO_RING_BUFFER_H_
