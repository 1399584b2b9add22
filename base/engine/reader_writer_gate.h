#ifndef BASE_ENGINE_READER_WRITER_GATE_H_
#define BASE_ENGINE_READER_WRITER_GATE_H_

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace vexo {

// Writer-preferring, non re-entrant reader/writer gate. As soon as a writer
// announces itself new readers wait, even while other readers still hold the
// read side; queued writers take the gate one after another before any reader
// is let in again. A thread holding either side must not take the gate again.
class ReaderWriterGate {
 public:
  ReaderWriterGate() = default;
  ReaderWriterGate(const ReaderWriterGate&) = delete;
  ReaderWriterGate& operator=(const ReaderWriterGate&) = delete;

  void LockRead();
  void UnlockRead();
  void LockWrite();
  void UnlockWrite();
  // Takes the write side only when nobody holds either side; a failed
  // attempt leaves no waiting writer behind.
  bool TryLockWrite();

  // Plain reads for diagnostics and tests.
  int32_t active_readers() const {
    return static_cast<int32_t>(state_.load() & kReaderMask);
  }
  int32_t writers() const { return writers_.load(); }
  bool writer_inside() const { return writer_flag_.load() != 0; }

 private:
  // `state_` holds the readers inside and, in its top bit, whether a writer
  // is waiting or inside. Readers enter and leave with one atomic operation
  // on it while the bit is clear; the mutex serialises writers and readers
  // that wait.
  static constexpr uint32_t kWriterPending = 0x80000000u;
  static constexpr uint32_t kReaderMask = 0x7fffffffu;

  // Under `mutex_`: releases a count-in that found a writer pending.
  void ReleaseReadLocked();

  std::mutex mutex_;
  std::condition_variable reader_cv_;
  std::condition_variable writer_cv_;
  std::atomic<uint32_t> state_{0};
  // Writers waiting plus the one holding the gate.
  std::atomic<int32_t> writers_{0};
  std::atomic<uint8_t> writer_flag_{0};
  // Set (under the mutex) once no reader is inside after a writer announced
  // itself; a writer waits for it rather than for the count, so that the
  // last reader's wake-up, which still uses the mutex, comes before any
  // writer can proceed (and perhaps destroy the gate).
  bool drained_ = false;
};

// Holds the read side for its lifetime.
class GateReadScope {
 public:
  explicit GateReadScope(ReaderWriterGate& gate) : gate_(gate) {
    gate_.LockRead();
  }
  ~GateReadScope() { gate_.UnlockRead(); }
  GateReadScope(const GateReadScope&) = delete;
  GateReadScope& operator=(const GateReadScope&) = delete;

 private:
  ReaderWriterGate& gate_;
};

// Holds the write side for its lifetime.
class GateWriteScope {
 public:
  explicit GateWriteScope(ReaderWriterGate& gate) : gate_(gate) {
    gate_.LockWrite();
  }
  ~GateWriteScope() { gate_.UnlockWrite(); }
  GateWriteScope(const GateWriteScope&) = delete;
  GateWriteScope& operator=(const GateWriteScope&) = delete;

 private:
  ReaderWriterGate& gate_;
};

}  // namespace vexo

#endif  // BASE_ENGINE_READER_WRITER_GATE_H_
