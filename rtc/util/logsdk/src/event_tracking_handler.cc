#include "rtc/util/logsdk/src/event_tracking_handler.h"

#include <vector>

#include "base/engine/engine_log.h"
#include "base/engine/source_location.h"
#include "rtc/util/logsdk/src/log_sdk_env.h"
#include "rtc/util/logsdk/src/log_transfer.h"
#include "rtc/util/logsdk/src/mapped_record_file.h"
#include "rtc/util/logsdk/src/upload_progress_registry.h"

namespace vexo {
namespace {

constexpr size_t kMaxOpenWriteFiles = 10;
constexpr uint32_t kFullDownSampleFree = 3072;
// Records of a record file begin after its header.
constexpr uint32_t kRecordFileHeader = 20;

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
    memory_flush_pending_ = false;
    memory_buffers_.Erase(memory_buffers_.Begin());
    memory_buffers_.SetCurrent(memory_buffers_.End());
    memory_buffers_.SetLast(memory_buffers_.End());
    return true;
  }
  if (!read_files_.Empty() && *read_files_.Begin() &&
      (*read_files_.Begin())->Path() == path) {
    read_files_.Erase(read_files_.Begin());
    read_files_.SetCurrent(read_files_.End());
    read_files_.SetLast(read_files_.End());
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
    appended = path != sealed_file_ && last.Append(data, length);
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

bool EventTrackingHandler::FlushMemoryToFile() {
  std::string path;
  uint32_t end = 0;
  bool all = true;
  uint32_t skipped = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (memory_buffers_.Empty() || write_files_.Empty() ||
        write_files_.Last() == write_files_.End() || !*write_files_.Last()) {
      return memory_buffers_.Empty();
    }
    auto& ring = static_cast<MemoryRecordBuffer&>(**memory_buffers_.Begin());
    RecordStore& file = **write_files_.Last();
    const uint32_t start = file.WritePosition();
    if (start < kRecordFileHeader)
      return false;
    // A new file may hold less than the ring: whole records go in, oldest
    // first, and the rest stays in memory for the next file.
    uint32_t from =
        memory_flush_pending_ ? memory_flush_from_ : ring.ConfirmedPosition();
    uint32_t copied = 0;
    uint8_t* into =
        const_cast<uint8_t*>(file.DataPointer()) + (start - kRecordFileHeader);
    all = ring.CopyPendingRecords(&from, into, file.FreeSpace(), &copied);
    if (!all && copied == 0 && start == kRecordFileHeader) {
      // Longer than a whole empty file: no file can take it. It stays in
      // the ring, which the memory upload still sends.
      skipped = ring.SkipPendingRecord(&from);
      all = ring.CopyPendingRecords(&from, into, file.FreeSpace(), &copied);
    }
    file.SetWritePosition(start + copied);
    memory_flush_pending_ = !all;
    memory_flush_from_ = from;
    path = file.Path();
    end = file.WritePosition();
    // Records written later must not go in front of the ones still in
    // memory: the partly filled file takes no more.
    sealed_file_ = all ? std::string() : path;
  }
  if (skipped) {
    EngineLogMessage(kEngineLogInfo, VEXO_FROM_HERE, "FlushMemoryToFile",
                     "Talv")
        << "memory record too long for a record file: " << skipped;
  }
  UploadProgressRegistry::Instance().SetFileEnd(path, end);
  if (!all)
    UploadProgressRegistry::Instance().MarkFull(path);
  return all;
}

RecordStore* EventTrackingHandler::ReadStoreLocked() {
  if (!read_list_ || read_list_->Empty() ||
      read_list_->Current() == read_list_->End())
    return nullptr;
  return read_list_->Current()->get();
}

bool EventTrackingHandler::OpenReadFile(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto open = open_write_files_.find(path);
  if (open != open_write_files_.end()) {
    write_files_.SetCurrent(open->second);
    read_list_ = &write_files_;
    return true;
  }
  EngineLogMessage(kEngineLogInfo, VEXO_FROM_HERE, "OpenReadFile", "Talv")
      << "open a old file: " << path;
  if (path == LogSdkEnv::Instance().MemoryUploadName() &&
      !memory_buffers_.Empty()) {
    memory_buffers_.SetCurrent(memory_buffers_.Begin());
    read_list_ = &memory_buffers_;
    cursor_ = (*memory_buffers_.Begin())->ReadPosition();
    return true;
  }
  if (!read_files_.Empty() && *read_files_.Begin() &&
      (*read_files_.Begin())->Path() == path) {
    read_files_.SetCurrent(read_files_.Begin());
    read_list_ = &read_files_;
    return true;
  }
  if (!read_files_.Empty()) {
    read_files_.Erase(read_files_.Begin());
    read_files_.SetCurrent(read_files_.End());
    read_files_.SetLast(read_files_.End());
    if (read_list_ == &read_files_)
      read_list_ = nullptr;
  }
  auto file = std::make_shared<MappedRecordFile>();
  if (!file->Open(path, false, 1048576))
    return false;
  read_files_.PushBack(file);
  read_files_.SetCurrent(read_files_.Begin());
  read_list_ = &read_files_;
  return true;
}

bool EventTrackingHandler::HasUnread() {
  std::lock_guard<std::mutex> lock(mutex_);
  RecordStore* store = ReadStoreLocked();
  if (!store)
    return false;
  cursor_ = store->ReadPosition();
  current_read_path_ = store->Path();
  return cursor_ != store->WritePosition();
}

std::string EventTrackingHandler::ReadNext() {
  std::lock_guard<std::mutex> lock(mutex_);
  RecordStore* store = ReadStoreLocked();
  if (!store)
    return std::string();
  const uint32_t at = cursor_;
  const uint8_t* data = store->RecordData(at);
  const uint32_t length = store->RecordLength(at);
  if (length > record_size_limit_) {
    if (at != store->WritePosition())
      cursor_ = store->NextOffset(at);
    EngineLogMessage(kEngineLogInfo, VEXO_FROM_HERE, "ReadNext", "Talv")
        << " read error with positon: " << length;
    return std::string();
  }
  std::string record(reinterpret_cast<const char*>(data), length);
  if (at != store->WritePosition() && length > 0)
    cursor_ = store->NextOffset(at);
  return record;
}

uint32_t EventTrackingHandler::ReadPosition() {
  std::lock_guard<std::mutex> lock(mutex_);
  RecordStore* store = ReadStoreLocked();
  return store ? store->ReadPosition() : 0;
}

uint32_t EventTrackingHandler::ConfirmedPosition() {
  std::lock_guard<std::mutex> lock(mutex_);
  RecordStore* store = ReadStoreLocked();
  return store ? store->ConfirmedPosition() : 0;
}

uint32_t EventTrackingHandler::WritePosition() {
  std::lock_guard<std::mutex> lock(mutex_);
  RecordStore* store = ReadStoreLocked();
  return store ? store->WritePosition() : 0;
}

void EventTrackingHandler::SetReadPosition(uint32_t position) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (RecordStore* store = ReadStoreLocked())
    store->SetReadPosition(position);
}

bool EventTrackingHandler::SetConfirmedPosition(uint32_t position) {
  bool check = false;
  uint32_t free_space = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    RecordStore* store = ReadStoreLocked();
    if (store)
      store->SetConfirmedPosition(position);
    if (store && read_list_ == &memory_buffers_ &&
        LogSdkEnv::Instance().MemoryUploadActive()) {
      check = true;
      free_space = store->FreeSpace();
    }
  }
  if (check)
    CheckMemoryPressure(free_space);
  return true;
}

RecordFileReader::RecordFileReader(const std::string& path)
    : handler_(&EventTrackingHandler::Instance()),
      is_memory_(path == LogSdkEnv::Instance().MemoryUploadName()),
      path_(path) {}

bool RecordFileReader::Open() {
  return handler_ && handler_->OpenReadFile(path_);
}

bool RecordFileReader::HasUnread() {
  return handler_ && handler_->HasUnread();
}

std::string RecordFileReader::ReadNext() {
  return handler_ ? handler_->ReadNext() : std::string();
}

uint32_t RecordFileReader::ReadPosition() {
  return handler_ ? handler_->ReadPosition() : 0;
}

uint32_t RecordFileReader::ConfirmedPosition() {
  return handler_ ? handler_->ConfirmedPosition() : 0;
}

uint32_t RecordFileReader::WritePosition() {
  return handler_ ? handler_->WritePosition() : 0;
}

void RecordFileReader::SetReadPosition(uint32_t position) {
  if (handler_)
    handler_->SetReadPosition(position);
}

void RecordFileReader::SetConfirmedPosition(uint32_t position) {
  if (handler_)
    handler_->SetConfirmedPosition(position);
}

void RecordFileReader::CloseFile(const std::string& path) {
  EventTrackingHandler::Instance().CloseFile(path);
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
