#include "rtc/util/logsdk/src/event_tracking_handler.h"

#include <vector>

#include "base/engine/engine_log.h"
#include "base/engine/source_location.h"
#include "rtc/util/logsdk/src/log_sdk_env.h"
#include "rtc/util/logsdk/src/log_transfer.h"
#include "rtc/util/logsdk/src/upload_progress_registry.h"

namespace vexo {
namespace {

constexpr size_t kMaxOpenWriteFiles = 10;
constexpr uint32_t kFullDownSampleFree = 3072;

}  // namespace

const std::set<int32_t>& EventTrackingHandler::LightDownSampleKeys() {
  static const std::set<int32_t>* keys = new std::set<int32_t>{
      42, 43, 44, 52, 59, 60, 62, 63, 64, 65, 66, 67, 69, 70};
  return *keys;
}

const std::set<int32_t>& EventTrackingHandler::FullDownSampleKeys() {
  static const std::set<int32_t>* keys = [] {
    auto* all = new std::set<int32_t>();
    const std::set<int32_t> unused = {4, 5, 16, 31, 32, 38, 39, 48, 56};
    for (int32_t key = 0; key <= 78; ++key) {
      if (!unused.count(key))
        all->insert(key);
    }
    return all;
  }();
  return *keys;
}

EventTrackingHandler& EventTrackingHandler::Instance() {
  static EventTrackingHandler* handler = new EventTrackingHandler();
  return *handler;
}

EventTrackingHandler::EventTrackingHandler()
    : record_size_limit_(LogSdkEnv::Instance().MemoryBufferSize()) {}

void EventTrackingHandler::AddWriteFile(std::shared_ptr<RecordStore> store) {
  if (!store)
    return;
  std::vector<std::string> to_close;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string path = store->Path();
    open_write_files_[path] = write_files_.PushBack(std::move(store));
    if (open_write_files_.size() > kMaxOpenWriteFiles) {
      for (const auto& open : open_write_files_) {
        if (open.first != path && open.first != current_read_path_) {
          to_close.push_back(open.first);
          break;
        }
      }
    }
  }
  for (const std::string& path : to_close)
    CloseFile(path);
}

bool EventTrackingHandler::CloseFile(const std::string& path) {
  EngineLogMessage(kEngineLogInfo, VEXO_FROM_HERE, "CloseFile", "Talv")
      << "logsdk close file: " << path;
  std::lock_guard<std::mutex> lock(mutex_);
  auto open = open_write_files_.find(path);
  if (open != open_write_files_.end()) {
    RecordStoreList::Entry entry = open->second;
    open_write_files_.erase(open);
    const bool was_last = entry == write_files_.Last();
    const bool was_current = entry == write_files_.Current();
    RecordStoreList::Entry next = write_files_.Erase(entry);
    // Keep current and last on live entries.
    if (was_current)
      write_files_.SetCurrent(next);
    if (was_last) {
      write_files_.SetLast(write_files_.Empty()
                               ? write_files_.End()
                               : std::prev(write_files_.End()));
    }
    return true;
  }
  if (path == LogSdkEnv::Instance().MemoryUploadName() &&
      !memory_buffers_.Empty()) {
    memory_buffers_.Erase(memory_buffers_.Begin());
    memory_buffers_.SetCurrent(memory_buffers_.End());
    memory_buffers_.SetLast(memory_buffers_.End());
  }
  return true;
}

bool EventTrackingHandler::AppendToWriteFile(const uint8_t* data,
                                             uint32_t length) {
  std::string path;
  uint32_t end = 0;
  bool appended = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (write_files_.Empty() || write_files_.Last() == write_files_.End() ||
        !*write_files_.Last())
      return false;
    RecordStore& last = **write_files_.Last();
    path = last.Path();
    appended = last.Append(data, length);
    end = last.WritePosition();
  }
  // The registry is told after the handler's lock is released: the
  // registry calls into the handler with its own lock held.
  if (appended)
    UploadProgressRegistry::Instance().SetFileEnd(path, end);
  else
    UploadProgressRegistry::Instance().MarkFull(path);
  return appended;
}

bool EventTrackingHandler::AppendToMemory(const uint8_t* data,
                                          uint32_t length) {
  bool appended = false;
  uint32_t free_space = 0;
  uint32_t end = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (memory_buffers_.Empty()) {
      auto ring = std::make_shared<MemoryRecordBuffer>();
      if (!ring->Open("", true, 0))
        return false;
      memory_buffers_.PushBack(ring);
    }
    RecordStore& ring = **memory_buffers_.Last();
    appended = ring.Append(data, length);
    end = ring.WritePosition();
    free_space = ring.FreeSpace();
  }
  if (appended) {
    UploadProgressRegistry::Instance().SetFileEnd(
        LogSdkEnv::Instance().MemoryUploadName(), end);
  }
  CheckMemoryPressure(free_space);
  return appended;
}

void EventTrackingHandler::CheckMemoryPressure(uint32_t free_space) {
  LogTransfer& transfer = LogTransfer::Instance();
  if (free_space <= record_size_limit_ / 4) {
    if (!memory_pressure_.exchange(true))
      transfer.SaveDenyConfig();
    transfer.SetAllDeniedEvents(free_space <= kFullDownSampleFree
                                    ? FullDownSampleKeys()
                                    : LightDownSampleKeys());
  } else if (memory_pressure_) {
    transfer.RestoreDenyConfig();
    memory_pressure_ = false;
  }
}

void EventTrackingHandler::FlushMemoryToFile() {
  std::string path;
  uint32_t end = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (memory_buffers_.Empty() || write_files_.Empty() ||
        write_files_.Last() == write_files_.End() || !*write_files_.Last())
      return;
    RecordStore& ring = **memory_buffers_.Last();
    RecordStore& file = **write_files_.Last();
    // Only what fits behind the header of the new file is copied.
    const uint32_t room =
        static_cast<uint32_t>(file.Capacity()) - file.WritePosition();
    if (ring.DataLength() > room)
      return;
    uint32_t copied = 0;
    ring.CopyPending(const_cast<uint8_t*>(file.DataPointer()), &copied);
    file.SetWritePosition(20 + copied);
    path = file.Path();
    end = file.WritePosition();
  }
  UploadProgressRegistry::Instance().SetFileEnd(path, end);
}

size_t EventTrackingHandler::OpenWriteFiles() {
  std::lock_guard<std::mutex> lock(mutex_);
  return open_write_files_.size();
}

std::shared_ptr<MemoryRecordBuffer> EventTrackingHandler::MemoryBuffer() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (memory_buffers_.Empty())
    return nullptr;
  return std::static_pointer_cast<MemoryRecordBuffer>(*memory_buffers_.Begin());
}

}  // namespace vexo
