// The process-wide owner of the open record stores: the record files being
// written (at most ten open) and the memory ring buffer used when no file can
// be written. The record writers register files and append through it. When
// the ring runs three quarters full the telemetry filters are switched to
// down-sampling, and back when space returns.
//
// Thread-safety: one mutex around each operation. The down-sampling calls
// into the log transfer run after that mutex is released, so the transfer
// lock (taken before this one on the writing path) is never waited for
// while it is held.
#ifndef RTC_UTIL_LOGSDK_SRC_EVENT_TRACKING_HANDLER_H_
#define RTC_UTIL_LOGSDK_SRC_EVENT_TRACKING_HANDLER_H_

#include <stdint.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "rtc/util/logsdk/src/memory_record_buffer.h"
#include "rtc/util/logsdk/src/record_store.h"

namespace vexo {

class EventTrackingHandler {
 public:
  static EventTrackingHandler& Instance();

  // Registers a new record file; with more than ten open, the first path
  // in order that is neither the newest nor being read is closed.
  void AddWriteFile(std::shared_ptr<RecordStore> store);
  // Closes the write file, the memory buffer (by its name) or the read file
  // of `path`. Always true.
  bool CloseFile(const std::string& path);
  // Appends to the newest write file; false when there is none or it is
  // full (marked full in the upload registry).
  bool AppendToWriteFile(const uint8_t* data, uint32_t length);
  // Appends to the memory buffer, made on first use, and checks the
  // pressure.
  bool AppendToMemory(const uint8_t* data, uint32_t length);
  // Down-sampling by the free octets of the memory buffer: light set at a
  // quarter of the record size limit or less, full set at 3072 or less, the
  // saved filters back above a quarter.
  void CheckMemoryPressure(uint32_t free_space);
  // Copies the memory buffer's unconfirmed records, oldest first, into the
  // newest write file behind what it holds, as many whole records as fit.
  // True when every record went in (or there is no memory buffer); false
  // when some are left for the next file: the file then takes no further
  // appends, so records stay in order. A record longer than an empty file
  // is passed over (it stays in the memory buffer). The memory buffer
  // itself is not changed.
  bool FlushMemoryToFile();

  // Makes `path` the store the reader works on: an open write file, the
  // memory buffer (by its name) or a record file opened for reading.
  bool OpenReadFile(const std::string& path);
  // Whether the store being read holds records past its read position.
  bool HasUnread();
  // The next record of the store being read; empty at the end. A record
  // longer than the record size limit is skipped (empty result).
  std::string ReadNext();
  uint32_t ReadPosition();
  uint32_t ConfirmedPosition();
  uint32_t WritePosition();
  void SetReadPosition(uint32_t position);
  // Also re-checks the memory pressure while the memory buffer is read.
  bool SetConfirmedPosition(uint32_t position);

  bool MemoryPressure() const { return memory_pressure_; }
  size_t OpenWriteFiles();
  std::shared_ptr<MemoryRecordBuffer> MemoryBuffer();
  // The event keys denied under light and full down-sampling.
  static const std::set<int32_t>& LightDownSampleKeys();
  static const std::set<int32_t>& FullDownSampleKeys();

 private:
  EventTrackingHandler();

  // The store the reader works on (null when none).
  RecordStore* ReadStoreLocked();

  std::mutex mutex_;
  RecordStoreList write_files_;
  RecordStoreList memory_buffers_;
  RecordStoreList read_files_;
  RecordStoreList* read_list_ = nullptr;
  uint32_t cursor_ = 0;
  std::map<std::string, RecordStoreList::Entry> open_write_files_;
  std::string current_read_path_;
  const uint32_t record_size_limit_;
  std::atomic<bool> memory_pressure_{false};
  // Records of the memory buffer from memory_flush_from_ on still wait for
  // a record file (the last one could not take them all).
  bool memory_flush_pending_ = false;
  uint32_t memory_flush_from_ = 0;
  // The write file that took part of the memory buffer; appends to it fail.
  std::string sealed_file_;
};

// The upload service's view of one store it sends.
class RecordFileReader {
 public:
  explicit RecordFileReader(const std::string& path);
  bool Open();
  bool HasUnread();
  std::string ReadNext();
  uint32_t ReadPosition();
  uint32_t ConfirmedPosition();
  uint32_t WritePosition();
  void SetReadPosition(uint32_t position);
  void SetConfirmedPosition(uint32_t position);
  // Files stay open in the handler until CloseFile.
  void Close() {}
  bool IsMemory() const { return is_memory_; }
  static void CloseFile(const std::string& path);

 private:
  EventTrackingHandler* handler_;
  bool is_memory_;
  std::string path_;
};

}  // namespace vexo

#endif  // RTC_UTIL_LOGSDK_SRC_EVENT_TRACKING_HANDLER_H_
