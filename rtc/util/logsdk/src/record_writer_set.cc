#include "rtc/util/logsdk/src/record_writer_set.h"

#include <algorithm>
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
  last_file_ms_ = std::max(logsdk::NowMs(), last_file_ms_ + 1);
  const std::string path = logsdk::PrepareDir() + "/" +
                           std::to_string(last_file_ms_) + "_" +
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

bool RecordWriter::OpenNewFile(int32_t key) {
  file_ = set_->CreateRecordFile(key);
  return file_ != nullptr;
}

int RecordWriter::Append(const std::string& record) {
  if (!file_)
    return 1;
  return EventTrackingHandler::Instance().AppendToWriteFile(
             RecordOctets(record), static_cast<uint32_t>(record.size()))
             ? 0
             : 1;
}

bool RecordWriterSet::OpenWriter(int32_t key) {
  auto writer = std::make_shared<RecordWriter>(this);
  if (!writer->OpenNewFile(key))
    return false;
  // The memory upload ends once every memory record is in a file; until
  // then each new file takes the next part.
  if (LogSdkEnv::Instance().MemoryUploadActive() &&
      EventTrackingHandler::Instance().FlushMemoryToFile())
    LogSdkEnv::Instance().SetMemoryUploadActive(false);
  writers_[key] = std::move(writer);
  return true;
}

int RecordWriterSet::Write(int32_t key, const std::string& record) {
  if (!writers_.count(key) && !OpenWriter(key))
    return 1;
  if (writers_[key]->Append(record) == 0)
    return 0;
  // The file is full (or gone): start the next one and try once more.
  CloseWriter(key);
  if (OpenWriter(key) && writers_[key]->Append(record) == 0)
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
  auto writer = writers_.find(key);
  if (writer == writers_.end())
    return;
  writer->second->Finish();
  writers_.erase(writer);
}

void RecordWriterSet::ResetForTesting() {
  for (auto& writer : writers_)
    writer.second->Finish();
  writers_.clear();
  lock_.reset();
  lock_granted_ = false;
}

}  // namespace vexo
