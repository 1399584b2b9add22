// The effect core's file logger: lines are queued by any thread and a writer
// thread appends them to the log file. Destruction (the exit-time shutdown)
// stops and joins the writer, closes the file and frees what is left.
#ifndef MODULES_RTC_MEDIA_VIDEO_PROCESSING_EFFECT_CORE_FILE_LOGGER_H_
#define MODULES_RTC_MEDIA_VIDEO_PROCESSING_EFFECT_CORE_FILE_LOGGER_H_

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <fstream>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

namespace vexo {

class EffectCoreFileLogger {
 public:
  // Opens `path` for appending; lines queued before StartWriter wait.
  explicit EffectCoreFileLogger(const std::string& path);
  ~EffectCoreFileLogger();

  EffectCoreFileLogger(const EffectCoreFileLogger&) = delete;
  EffectCoreFileLogger& operator=(const EffectCoreFileLogger&) = delete;

  // Starts the writer thread once; false when it already runs or the file
  // could not be opened.
  bool StartWriter();
  // Queues one line (a newline is added when written).
  void Enqueue(const std::string& line);
  // Keeps a text under a key for the logger's lifetime.
  void RememberText(const std::string& key, const std::string& text);

  size_t pending_count();
  bool is_open() const { return file_.is_open(); }

 private:
  void WriterLoop();

  std::atomic<uint8_t> stop_{0};
  std::ofstream file_;
  std::list<std::string> pending_;
  std::mutex mutex_;
  std::unique_ptr<std::thread> writer_;
  std::condition_variable wake_;
  std::unordered_map<std::string, std::string> texts_;
};

}  // namespace vexo

#endif  // MODULES_RTC_MEDIA_VIDEO_PROCESSING_EFFECT_CORE_FILE_LOGGER_H_
