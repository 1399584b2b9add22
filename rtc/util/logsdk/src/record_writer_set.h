// Record writers: each writer key keeps one record file of the prepare
// directory being filled, and a full file is followed by a new one. The set
// holds the process's lock file locked while it writes, which tells other
// processes that this one lives and owns its files. Without the granted lock
// no record file is made: Write returns 1 and the records go to the memory
// ring buffer; the lock is tried again at the next file creation.
//
// No lock of its own: the log transfer calls it under its lock.
#ifndef RTC_UTIL_LOGSDK_SRC_RECORD_WRITER_SET_H_
#define RTC_UTIL_LOGSDK_SRC_RECORD_WRITER_SET_H_

#include <stdint.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "rtc/util/logsdk/src/lock_file.h"
#include "rtc/util/logsdk/src/mapped_record_file.h"

namespace vexo {

// NowMs() of the first RecordWriterSet; 0 before.
int64_t ProcessStartTimeMs();

class RecordWriterSet;

// The record file of one writer key being filled. The file itself is owned
// by the event tracking handler, which keeps it open after Finish.
class RecordWriter {
 public:
  explicit RecordWriter(RecordWriterSet* set) : set_(set) {}
  // Creates the next record file of `key`; true when one was made.
  bool OpenNewFile(int32_t key);
  // 0 stored; 1 no current file, or it is full.
  int Append(const std::string& record);
  // Forgets the current file.
  void Finish() { file_.reset(); }
  MappedRecordFile* CurrentFile() const { return file_.get(); }

 private:
  RecordWriterSet* set_;
  std::shared_ptr<MappedRecordFile> file_;
};

class RecordWriterSet {
 public:
  // Receives the set's failure lines ("disk is full", "lock file failed").
  using ErrorLog = std::function<void(const std::string&)>;
  using Sleeper = std::function<void(int)>;

  explicit RecordWriterSet(ErrorLog error_log = nullptr);
  ~RecordWriterSet();

  // 0 stored; 1 no record file took it; 2 internal failure.
  int Write(int32_t key, const std::string& record);
  // 0 stored in the memory ring buffer; 3 not.
  int WriteToMemory(const std::string& record);
  void CloseWriter(int32_t key);
  // The waits between lock attempts (tests).
  void SetSleeperForTesting(Sleeper sleeper) { sleeper_ = std::move(sleeper); }
  bool HoldsProcessLock() const { return lock_granted_; }
  // Tests only: closes every writer and gives up the process lock; the next
  // write opens its file in the prepare directory LogSdkEnv names then.
  void ResetForTesting();

 private:
  friend class RecordWriter;

  bool EnsureProcessLock();
  std::shared_ptr<MappedRecordFile> CreateRecordFile(int32_t key);
  bool OpenWriter(int32_t key);
  void LogError(const std::string& text);

  std::map<int32_t, std::shared_ptr<RecordWriter>> writers_;
  std::unique_ptr<LockFile> lock_;
  bool lock_granted_ = false;
  // Milliseconds in the name of the last record file made: names stay
  // distinct when files are made within one millisecond (a second create
  // of the same name would reset the first file).
  int64_t last_file_ms_ = 0;
  ErrorLog error_log_;
  Sleeper sleeper_;
};

}  // namespace vexo

#endif  // RTC_UTIL_LOGSDK_SRC_RECORD_WRITER_SET_H_
