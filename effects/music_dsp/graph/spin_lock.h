// A one-octet busy-waiting lock for data the audio thread reads while a
// control thread replaces it.
//
// The audio thread only calls `tryLock` (never waits, never enters the
// kernel) and skips its work on the guarded data for the block when the lock
// is taken; the control thread calls `lock`, replaces the data and calls
// `unlock`. The lock has no owner and is not reentrant: every successful
// `lock` or `tryLock` is paired with one `unlock`, and an `unlock` by any
// thread frees it. Whatever the holder wrote before `unlock` is visible to the
// next holder (acquire exchanges, release store).
#ifndef EFFECTS_MUSIC_DSP_GRAPH_SPIN_LOCK_H_
#define EFFECTS_MUSIC_DSP_GRAPH_SPIN_LOCK_H_

#include <stdint.h>

#include <atomic>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace Melodan::VuzezAVO::Core {

class SpinLock {
 public:
  SpinLock() = default;
  SpinLock(const SpinLock&) = delete;
  SpinLock& operator=(const SpinLock&) = delete;

  // Returns when the caller holds the lock.
  void lock() noexcept {
    while ((state_.exchange(1, std::memory_order_acquire) & 1) != 0) {
      waitUntilFree();
    }
  }

  // True when the caller now holds the lock; false at once when it is taken
  // (a taken lock is seen by a read, without writing the octet).
  bool tryLock() noexcept {
    if ((state_.load(std::memory_order_relaxed) & 1) != 0) {
      return false;
    }
    return (state_.exchange(1, std::memory_order_acquire) & 1) == 0;
  }

  void unlock() noexcept { state_.store(0, std::memory_order_release); }

  // Busy waits until the lock is free, without taking it.
  void waitUntilFree() const noexcept {
    while ((state_.load(std::memory_order_acquire) & 1) != 0) {
      pause();
    }
  }

 private:
  static void pause() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#elif defined(__aarch64__) || defined(__arm__)
    __asm__ __volatile__("yield");
#endif
  }

  std::atomic<uint8_t> state_{0};
};

}  // namespace Melodan::VuzezAVO::Core

#endif  // EFFECTS_MUSIC_DSP_GRAPH_SPIN_LOCK_H_
