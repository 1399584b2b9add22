// A bounded single-producer/single-consumer ring of (time, f0) pairs: the
// hand-over from an extractor's process (the producer) to its reader (the
// consumer), without locks or allocation. A full ring keeps one slot free,
// so capacity - 1 pairs wait; a push into a full ring drops the pair. The
// two indices are atomic, each written by one side only and each on its own
// 128-octet line; 16 unused slots at each end of the storage keep the live
// slots off the neighbours' cache lines. One producer thread and one
// consumer thread at a time.
#ifndef EFFECTS_VORPA_RESULT_QUEUE_H_
#define EFFECTS_VORPA_RESULT_QUEUE_H_

#include <atomic>
#include <cstddef>
#include <memory>
#include <utility>

namespace Vorpa {

class ResultQueue {
 public:
  using Pair = std::pair<float, float>;
  static constexpr size_t kGuardSlots = 16;

  // A capacity below 2 raises std::invalid_argument "size < 2".
  explicit ResultQueue(size_t capacity = 256);
  ResultQueue(const ResultQueue&) = delete;
  ResultQueue& operator=(const ResultQueue&) = delete;

  // Producer: false when the ring is full (the pair is dropped).
  bool push(const Pair& pair);
  // Consumer: the pairs waiting now.
  size_t pending() const;
  // Consumer: false when empty.
  bool pop(Pair* pair);
  // Consumer: drops everything waiting.
  void clear();
  size_t capacity() const { return capacity_; }

 private:
  alignas(128) std::atomic<size_t> write_{0};
  alignas(128) std::atomic<size_t> read_{0};
  alignas(128) size_t capacity_;
  std::unique_ptr<Pair[]> storage_;
};

}  // namespace Vorpa

#endif  // EFFECTS_VORPA_RESULT_QUEUE_H_
