#include "base/engine/reader_writer_gate.h"

namespace vexo {

// Readers come and go with one atomic operation on `state_` while no writer
// has announced itself. A writer sets the pending bit under the mutex; from
// then on readers wait under the mutex, and the last reader inside, seeing
// the bit as it leaves, marks the gate drained and wakes the writer under
// the mutex. The reader touches nothing of the gate after it unlocks the
// mutex, so a writer that destroys the gate once inside is safe.

void ReaderWriterGate::LockRead() {
  uint32_t state = state_.load(std::memory_order_relaxed);
  while ((state & kWriterPending) == 0) {
    if (state_.compare_exchange_weak(state, state + 1,
                                     std::memory_order_acquire,
                                     std::memory_order_relaxed)) {
      return;
    }
  }
  std::unique_lock<std::mutex> lock(mutex_);
  reader_cv_.wait(lock, [this] { return writers_.load() == 0; });
  // No writer: the bit is clear and stays so while the mutex is held.
  state_.fetch_add(1, std::memory_order_acquire);
}

void ReaderWriterGate::UnlockRead() {
  uint32_t state = state_.load(std::memory_order_relaxed);
  for (;;) {
    // An unlock without a matching lock leaves the count at zero.
    if ((state & kReaderMask) == 0)
      return;
    if ((state & kWriterPending) != 0 && (state & kReaderMask) == 1) {
      // The last reader out with a writer pending: leave under the mutex.
      std::lock_guard<std::mutex> lock(mutex_);
      ReleaseReadLocked();
      return;
    }
    if (state_.compare_exchange_weak(state, state - 1,
                                     std::memory_order_release,
                                     std::memory_order_relaxed)) {
      return;
    }
  }
}

void ReaderWriterGate::ReleaseReadLocked() {
  const uint32_t before = state_.fetch_sub(1, std::memory_order_acq_rel);
  if ((before & kReaderMask) == 1 && (before & kWriterPending) != 0) {
    drained_ = true;
    writer_cv_.notify_all();
  }
}

void ReaderWriterGate::LockWrite() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (writers_.fetch_add(1) == 0) {
    const uint32_t before =
        state_.fetch_or(kWriterPending, std::memory_order_acq_rel);
    drained_ = (before & kReaderMask) == 0;
  }
  writer_cv_.wait(lock,
                  [this] { return drained_ && writer_flag_.load() == 0; });
  writer_flag_.store(1);
}

void ReaderWriterGate::UnlockWrite() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (writers_.load() == 0)
    return;
  writer_flag_.store(0);
  if (writers_.fetch_sub(1) == 1) {
    drained_ = false;
    state_.fetch_and(kReaderMask, std::memory_order_release);
    reader_cv_.notify_all();
  } else {
    writer_cv_.notify_one();
  }
}

bool ReaderWriterGate::TryLockWrite() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (writer_flag_.load() != 0 || (state_.load() & kReaderMask) != 0)
    return false;
  // Announced first, then checked again: a reader counting itself in at the
  // same time either is seen here or finds the bit and waits.
  const bool first = writers_.fetch_add(1) == 0;
  const uint32_t before =
      state_.fetch_or(kWriterPending, std::memory_order_acq_rel);
  if ((before & kReaderMask) != 0) {
    if (writers_.fetch_sub(1) == 1) {
      // Readers that found the bit meanwhile wait for the writer count.
      state_.fetch_and(kReaderMask, std::memory_order_release);
      reader_cv_.notify_all();
    }
    return false;
  }
  if (first)
    drained_ = true;
  writer_flag_.store(1);
  return true;
}

}  // namespace vexo
