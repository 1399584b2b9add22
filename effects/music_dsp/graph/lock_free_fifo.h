// A bounded first-in first-out queue for exactly one producer thread and one
// consumer thread, without locks.
//
// The ring has capacity + 1 slots made once at construction; one always
// stays free, so a full queue differs from an empty one. `push` belongs to
// the producer, `pop` to the consumer; neither waits or allocates (moving an
// element in or out of its slot must not allocate either). The producer
// moves the element into its slot before it publishes the advanced write
// index with a release store; the consumer moves the element out before it
// publishes the advanced read index the same way; each side reads the
// other's index with an acquire load. Elements still queued when the queue
// is destroyed are destroyed by the destroying thread.
#ifndef EFFECTS_MUSIC_DSP_GRAPH_LOCK_FREE_FIFO_H_
#define EFFECTS_MUSIC_DSP_GRAPH_LOCK_FREE_FIFO_H_

#include <stdint.h>

#include <atomic>
#include <utility>
#include <vector>

namespace Melodan::VuzezAVO::Core {

template <typename T>
class LockFreeFifo {
 public:
  // A capacity below 1 makes a queue that is always full.
  explicit LockFreeFifo(int32_t capacity)
      : slots_(static_cast<size_t>(capacity < 0 ? 0 : capacity) + 1) {}
  LockFreeFifo(const LockFreeFifo&) = delete;
  LockFreeFifo& operator=(const LockFreeFifo&) = delete;

  // Producer only. False when full: the element stays with the caller.
  bool push(T&& element) {
    const int32_t write = writeIndex_.load(std::memory_order_relaxed);
    const int32_t next = advance(write);
    if (next == readIndex_.load(std::memory_order_acquire)) {
      return false;
    }
    slots_[static_cast<size_t>(write)] = std::move(element);
    writeIndex_.store(next, std::memory_order_release);
    return true;
  }

  // Consumer only. False when empty: `out` is untouched.
  bool pop(T& out) {
    const int32_t read = readIndex_.load(std::memory_order_relaxed);
    if (read == writeIndex_.load(std::memory_order_acquire)) {
      return false;
    }
    // The previous content of `out` goes first, then the slot is left with
    // an empty value.
    out = T();
    out = std::move(slots_[static_cast<size_t>(read)]);
    slots_[static_cast<size_t>(read)] = T();
    readIndex_.store(advance(read), std::memory_order_release);
    return true;
  }

  // Producer side: true when a push would fail now.
  bool isFull() const {
    return advance(writeIndex_.load(std::memory_order_relaxed)) ==
           readIndex_.load(std::memory_order_acquire);
  }
  // Consumer side: true when a pop would fail now.
  bool isEmpty() const {
    return readIndex_.load(std::memory_order_relaxed) ==
           writeIndex_.load(std::memory_order_acquire);
  }
  int32_t capacity() const { return static_cast<int32_t>(slots_.size()) - 1; }

  // Calls `visit` on each queued element in queue order. Only while the
  // consumer is not running (the producer's thread, between the consumer's
  // calls, or the owner when neither side runs).
  template <typename Visitor>
  void forEachQueued(Visitor&& visit) {
    int32_t i = readIndex_.load(std::memory_order_acquire);
    const int32_t end = writeIndex_.load(std::memory_order_acquire);
    while (i != end) {
      visit(slots_[static_cast<size_t>(i)]);
      i = advance(i);
    }
  }

 private:
  int32_t advance(int32_t index) const {
    return index + 1 >= static_cast<int32_t>(slots_.size()) ? 0 : index + 1;
  }

  std::vector<T> slots_;
  // On separate cache lines: each is stored by one side only.
  alignas(64) std::atomic<int32_t> readIndex_{0};
  alignas(64) std::atomic<int32_t> writeIndex_{0};
};

}  // namespace Melodan::VuzezAVO::Core

#endif  // EFFECTS_MUSIC_DSP_GRAPH_LOCK_FREE_FIFO_H_
