// A record file: a fixed-size file mapped shared into memory, with a 20-octet
// header ("para", a version octet, three reserved octets, then the write,
// read and confirmed positions as little-endian uint32) and the records back
// to back from offset 20, each a uint32 length and its payload. The
// positions live in the file, so a reopened file is read again from its
// confirmed position. Files are created owner-only (0600).
//
// Not thread-safe; the record writers and the event tracking handler
// serialise access. A failed Open leaves the file closed and its reason in
// LastError().
#ifndef RTC_UTIL_LOGSDK_SRC_MAPPED_RECORD_FILE_H_
#define RTC_UTIL_LOGSDK_SRC_MAPPED_RECORD_FILE_H_

#include <stdint.h>

#include <string>

#include "rtc/util/logsdk/src/record_store.h"

namespace vexo {

class MappedRecordFile : public RecordStore {
 public:
  static constexpr uint32_t kHeaderSize = 20;

  MappedRecordFile() = default;
  ~MappedRecordFile() override;
  MappedRecordFile(const MappedRecordFile&) = delete;
  MappedRecordFile& operator=(const MappedRecordFile&) = delete;

  bool Open(const std::string& path, bool create, int32_t size) override;
  void Close() override;
  std::string Path() override;
  const uint8_t* RecordData(uint32_t offset) override;
  uint32_t RecordLength(uint32_t offset) override;
  bool Append(const uint8_t* data, uint32_t length) override;
  uint32_t NextOffset(uint32_t offset) override;
  uint32_t ConfirmedPosition() override;
  uint32_t WritePosition() override;
  uint32_t ReadPosition() override;
  void SetReadPosition(uint32_t position) override;
  void SetConfirmedPosition(uint32_t position) override;
  void SetWritePosition(uint32_t position) override;
  // Copies the records from the confirmed to the write position.
  void CopyPending(uint8_t* destination, uint32_t* count) override;
  std::string PendingText() override;
  uint32_t FreeSpace() override;
  uint32_t DataLength() override;
  int32_t Capacity() override;
  const uint8_t* DataPointer() override;

  // The message of the latest failed Open ("open failed", "mmap file size
  // error", ...), empty otherwise.
  std::string LastError() const { return last_error_; }
  // Header octet 4 of an opened existing file.
  int32_t FormatVersion() const { return format_version_; }

 private:
  bool Create();
  bool OpenExisting();
  bool Fail(const char* message);
  uint32_t HeaderField(uint32_t at) const;
  void SetHeaderField(uint32_t at, uint32_t value);

  std::string path_;
  int32_t format_version_ = 0;
  int fd_ = -1;
  int32_t size_ = 0;
  uint8_t* base_ = nullptr;
  uint8_t* data_ = nullptr;
  uint32_t read_position_ = 0;
  uint32_t write_position_ = 0;
  uint32_t last_length_ = 0;
  std::string last_error_;
};

}  // namespace vexo

#endif  // RTC_UTIL_LOGSDK_SRC_MAPPED_RECORD_FILE_H_
