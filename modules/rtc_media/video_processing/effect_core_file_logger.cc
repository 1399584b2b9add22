#include "modules/rtc_media/video_processing/effect_core_file_logger.h"

#include <utility>

namespace vexo {

EffectCoreFileLogger::EffectCoreFileLogger(const std::string& path)
    : file_(path, std::ios::out | std::ios::app) {}

EffectCoreFileLogger::~EffectCoreFileLogger() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!pending_.empty())
      wake_.notify_one();
  }
  {
    // The flag changes under the mutex so a writer between its check and its
    // wait cannot miss the wake-up.
    std::lock_guard<std::mutex> lock(mutex_);
    stop_.exchange(1);
  }
  wake_.notify_all();
  if (writer_ && writer_->joinable()) {
    writer_->join();
    writer_.reset();
  }
  // No other thread runs in the logger from here on.
  if (file_.is_open()) {
    file_.flush();
    file_.close();
  }
  pending_.clear();
  texts_.clear();
}

bool EffectCoreFileLogger::StartWriter() {
  if (writer_ || !file_.is_open() || stop_.load())
    return false;
  writer_ = std::make_unique<std::thread>([this] { WriterLoop(); });
  return true;
}

void EffectCoreFileLogger::Enqueue(const std::string& line) {
  std::lock_guard<std::mutex> lock(mutex_);
  pending_.push_back(line);
  wake_.notify_one();
}

void EffectCoreFileLogger::RememberText(const std::string& key,
                                        const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  texts_[key] = text;
}

size_t EffectCoreFileLogger::pending_count() {
  std::lock_guard<std::mutex> lock(mutex_);
  return pending_.size();
}

void EffectCoreFileLogger::WriterLoop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_.load() || !pending_.empty(); });
    // Lines queued before the stop are written before the writer ends.
    std::list<std::string> batch;
    batch.swap(pending_);
    const bool stopping = stop_.load() != 0;
    lock.unlock();
    for (const std::string& line : batch)
      file_ << line << '\n';
    file_.flush();
    lock.lock();
    if (stopping && pending_.empty())
      return;
  }
}

}  // namespace vexo
