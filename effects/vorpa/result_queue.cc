#include "effects/vorpa/result_queue.h"

#include <stdexcept>

namespace Vorpa {

ResultQueue::ResultQueue(size_t capacity) : capacity_(capacity) {
  if (capacity < 2)
    throw std::invalid_argument("size < 2");
  storage_ = std::make_unique<Pair[]>(capacity + 2 * kGuardSlots);
}

bool ResultQueue::push(const Pair& pair) {
  const size_t write = write_.load(std::memory_order_relaxed);
  const size_t next = write + 1 == capacity_ ? 0 : write + 1;
  if (next == read_.load(std::memory_order_acquire))
    return false;
  storage_[write + kGuardSlots] = pair;
  write_.store(next, std::memory_order_release);
  return true;
}

size_t ResultQueue::pending() const {
  const size_t write = write_.load(std::memory_order_acquire);
  const size_t read = read_.load(std::memory_order_relaxed);
  return write >= read ? write - read : write + capacity_ - read;
}

bool ResultQueue::pop(Pair* pair) {
  const size_t read = read_.load(std::memory_order_relaxed);
  if (read == write_.load(std::memory_order_acquire))
    return false;
  *pair = storage_[read + kGuardSlots];
  read_.store(read + 1 == capacity_ ? 0 : read + 1, std::memory_order_release);
  return true;
}

void ResultQueue::clear() {
  Pair dropped;
  const size_t count = pending();
  for (size_t i = 0; i < count && pop(&dropped); ++i) {
  }
}

}  // namespace Vorpa
