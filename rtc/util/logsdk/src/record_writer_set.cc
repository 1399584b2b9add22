#include "rtc/util/logsdk/src/record_writer_set.h"

#include <atomic>

#include "rtc/util/logsdk/src/event_tracking_handler.h"
#include "rtc/util/logsdk/src/log_directories.h"
#include "rtc/util/logsdk/src/log_sdk_env.h"
#include "rtc/util/logsdk/src/upload_progress_registry.h"

namespace vexo {
namespace {

std::atomic<int64_t>& StartTimeSlot() {
  static std::atomic<int64_t> start{0};
  return start;
}

const uint8_t* RecordOctets(const std::string& record) {
  return reinterpret_cast<const uint8_t*>(record.data());
}

}  // namespace

int64_t ProcessStartTimeMs() {
  return StartTimeSlot();
}

RecordWriterSet::RecordWriterSet(ErrorLog error_log)
    : error_log_(std::move(error_log)),
      sleeper_([](int ms) { logsdk::SleepMs(ms); }) {
  int64_t unset = 0;
  StartTimeSlot().compare_exchange_strong(unset, logsdk::NowMs());
}

RecordWriterSet::~RecordWriterSet() = default;

void RecordWriterSet::LogError(const std::string& text) {
  if (error_log_)
    error_log_(text);
}

bool RecordWriterSet::EnsureProcessLock() {
  if (lock_ && lock_granted_)
    return true;
  logsdk::MakeDirectories(logsdk::LockDir());
  lock_.reset(
      new LockFile(logsdk::LockDir() + "/" + "_" + logsdk::ProcessIdText()));
  // The first attempt creates the file; the retries lock the same file
  // again. Removing and re-creating it (as TryLock(true) does with an open
  // descriptor) would take a lock on a new file while another process still
  // holds the old one and moves this process's records.
  for (int attempt = 0; attempt < 10; ++attempt) {
    if (lock_->TryLock(attempt == 0)) {
      lock_granted_ = true;
      return true;
    }
    sleeper_(100);
  }
  lock_granted_ = false;
  lock_.reset();
  LogError("lock file failed");
  return false;
}

std::shared_ptr<MappedRecordFile> RecordWriterSet::CreateRecordFile(
    int32_t key) {
  // Files of a process that does not hold its lock could be moved by another
  // process's recovery while being written.
  if (!EnsureProcessLock())
    return nullptr;
  const std::string path = logsdk::PrepareDir() + "/" +
                           std::to_string(logsdk::NowMs()) + "_" +
                           std::to_string(key) + "_" + logsdk::ProcessIdText();
  const int32_t size =
      static_cast<int32_t>(LogSdkEnv::Instance().MemoryBufferSize());
  auto file = std::make_shared<MappedRecordFile>();
  if (!file->Open(path, true, size)) {
    logsdk::MakeDirectories(logsdk::PrepareDir());
    file = std::make_shared<MappedRecordFile>();
    if (!file->Open(path, true, size))
      return nullptr;
  }
  EventTrackingHandler::Instance().AddWriteFile(file);
  UploadProgressRegistry::Instance().SetCurrentWritePath(path);
  return file;
}

bool RecordWriterSet::OpenWriter(int32_t key) {
  std::shared_ptr<MappedRecordFile> file = CreateRecordFile(key);
  if (!file)
    return false;
  if (LogSdkEnv::Instance().MemoryUploadActive()) {
    EventTrackingHandler::Instance().FlushMemoryToFile();
    LogSdkEnv::Instance().SetMemoryUploadActive(false);
  }
  writers_[key].file = file;
  return true;
}

int RecordWriterSet::Write(int32_t key, const std::string& record) {
  EventTrackingHandler& handler = EventTrackingHandler::Instance();
  if (!writers_.count(key) && !OpenWriter(key))
    return 1;
  if (handler.AppendToWriteFile(RecordOctets(record),
                                static_cast<uint32_t>(record.size())))
    return 0;
  // The file is full (or gone): start the next one and try once more.
  CloseWriter(key);
  if (OpenWriter(key) &&
      handler.AppendToWriteFile(RecordOctets(record),
                                static_cast<uint32_t>(record.size())))
    return 0;
  LogError("disk is full");
  return 1;
}

int RecordWriterSet::WriteToMemory(const std::string& record) {
  LogSdkEnv& env = LogSdkEnv::Instance();
  if (!env.MemoryUploadActive()) {
    const std::string ready = logsdk::ReadyDir();
    for (const std::string& name :
         logsdk::ListDirectory(ready, logsdk::kListAll))
      logsdk::RemoveFile(ready + "/" + name);
  }
  UploadProgressRegistry::Instance().SetCurrentWritePath(
      env.MemoryUploadName());
  const bool stored = EventTrackingHandler::Instance().AppendToMemory(
      RecordOctets(record), static_cast<uint32_t>(record.size()));
  env.SetMemoryUploadActive(stored);
  return stored ? 0 : 3;
}

void RecordWriterSet::CloseWriter(int32_t key) {
  writers_.erase(key);
}

}  // namespace vexo
