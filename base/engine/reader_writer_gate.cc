#include "base/engine/reader_writer_gate.h"

namespace vexo {

void ReaderWriterGate::LockRead() {
  std::unique_lock<std::mutex> lock(mutex_);
  reader_cv_.wait(lock, [this] { return writers_.load() == 0; });
  active_readers_.fetch_add(1);
}

void ReaderWriterGate::UnlockRead() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (active_readers_.load() != 0) {
    if (active_readers_.fetch_sub(1) == 1)
      writer_cv_.notify_one();
  }
}

void ReaderWriterGate::LockWrite() {
  std::unique_lock<std::mutex> lock(mutex_);
  writers_.fetch_add(1);
  writer_cv_.wait(lock, [this] {
    return active_readers_.load() == 0 && writer_flag_.load() == 0;
  });
  writer_flag_.store(1);
}

void ReaderWriterGate::UnlockWrite() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (writers_.load() == 0)
    return;
  writer_flag_.store(0);
  if (writers_.fetch_sub(1) == 1)
    reader_cv_.notify_all();
  else
    writer_cv_.notify_one();
}

bool ReaderWriterGate::TryLockWrite() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (active_readers_.load() != 0 || writer_flag_.load() != 0)
    return false;
  writers_.fetch_add(1);
  writer_flag_.store(1);
  return true;
}

}  // namespace vexo
