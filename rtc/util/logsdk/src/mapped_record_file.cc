#include "rtc/util/logsdk/src/mapped_record_file.h"

#include <fcntl.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vexo {
namespace {

constexpr uint32_t kWriteField = 8;
constexpr uint32_t kReadField = 12;
constexpr uint32_t kConfirmedField = 16;

}  // namespace

MappedRecordFile::~MappedRecordFile() {
  Close();
}

bool MappedRecordFile::Open(const std::string& path,
                            bool create,
                            int32_t size) {
  Close();
  path_ = path;
  size_ = size;
  last_error_.clear();
  return create ? Create() : OpenExisting();
}

bool MappedRecordFile::Fail(const char* message) {
  Close();
  last_error_ = message;
  return false;
}

bool MappedRecordFile::Create() {
  fd_ = open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ < 0)
    return Fail("create failed");
  if (size_ < static_cast<int32_t>(kHeaderSize) || ftruncate(fd_, size_) != 0)
    return Fail("fill file zero failed");
  void* mapped =
      mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
  if (mapped == MAP_FAILED)
    return Fail("new mmap failed");
  base_ = static_cast<uint8_t*>(mapped);
  memcpy(base_, "para", 4);
  memset(base_ + 4, 0, kHeaderSize - 4);
  data_ = base_ + kHeaderSize;
  SetWritePosition(kHeaderSize);
  SetReadPosition(kHeaderSize);
  SetConfirmedPosition(kHeaderSize);
  return true;
}

bool MappedRecordFile::OpenExisting() {
  fd_ = open(path_.c_str(), O_RDWR | O_CLOEXEC);
  if (fd_ < 0)
    return Fail("open failed");
  long page = sysconf(_SC_PAGESIZE);
  int64_t minimum = page > 0 ? page : kHeaderSize;
  struct stat st;
  int64_t on_disk = fstat(fd_, &st) == 0 ? st.st_size : 0;
  if (on_disk < minimum || on_disk != size_)
    return Fail("mmap file size error");
  void* mapped =
      mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
  if (mapped == MAP_FAILED)
    return Fail("mmap error");
  base_ = static_cast<uint8_t*>(mapped);
  int32_t written = static_cast<int32_t>(HeaderField(kWriteField));
  if (written == 0 || written > size_)
    return Fail("");
  data_ = base_ + kHeaderSize;
  format_version_ = static_cast<int8_t>(base_[4]);
  const uint32_t w = HeaderField(kWriteField);
  uint32_t c = HeaderField(kConfirmedField);
  // The records start after the header: a write or confirmed position inside
  // it can only come from a damaged file.
  if (memcmp(base_, "para", 4) != 0 || w < kHeaderSize ||
      w > static_cast<uint32_t>(size_) || c > w || (c != 0 && c < kHeaderSize))
    return Fail("format version unsupport error");
  write_position_ = w;
  read_position_ = c;
  if (c == 0)
    c = kHeaderSize;
  SetReadPosition(c);
  return true;
}

void MappedRecordFile::Close() {
  if (base_ && base_ != MAP_FAILED)
    munmap(base_, size_);
  base_ = nullptr;
  data_ = nullptr;
  if (fd_ != -1)
    close(fd_);
  fd_ = -1;
}

std::string MappedRecordFile::Path() {
  return path_;
}

uint32_t MappedRecordFile::HeaderField(uint32_t at) const {
  uint32_t value;
  memcpy(&value, base_ + at, 4);
  return value;
}

void MappedRecordFile::SetHeaderField(uint32_t at, uint32_t value) {
  memcpy(base_ + at, &value, 4);
}

const uint8_t* MappedRecordFile::RecordData(uint32_t offset) {
  return base_ ? base_ + offset + 4 : nullptr;
}

uint32_t MappedRecordFile::RecordLength(uint32_t offset) {
  if (!base_)
    return 0;
  const uint32_t w = HeaderField(kWriteField);
  // The length and its whole payload must lie before the write position
  // (which lies inside the mapping), so a damaged length never reads past
  // the written data.
  if (offset < w && w - offset >= 4) {
    uint32_t length;
    memcpy(&length, base_ + offset, 4);
    if (static_cast<int32_t>(length) > 0 && length <= w - offset - 4) {
      last_length_ = length;
      return length;
    }
  }
  SetReadPosition(w);
  return 0;
}

bool MappedRecordFile::Append(const uint8_t* data, uint32_t length) {
  if (fd_ == -1 || !data_ || !base_)
    return false;
  if (length > UINT32_MAX - 4 || FreeSpace() < length + 4)
    return false;
  memcpy(base_ + write_position_, &length, 4);
  write_position_ += 4;
  memcpy(base_ + write_position_, data, length);
  write_position_ += length;
  SetWritePosition(write_position_);
  return true;
}

uint32_t MappedRecordFile::NextOffset(uint32_t offset) {
  uint32_t next = read_position_ < write_position_ ? offset + last_length_ + 4
                                                   : write_position_;
  SetReadPosition(next);
  read_position_ = next;
  return read_position_;
}

uint32_t MappedRecordFile::ConfirmedPosition() {
  return base_ ? HeaderField(kConfirmedField) : 0;
}

uint32_t MappedRecordFile::WritePosition() {
  return base_ ? HeaderField(kWriteField) : 0;
}

uint32_t MappedRecordFile::ReadPosition() {
  return base_ ? HeaderField(kReadField) : 0;
}

void MappedRecordFile::SetReadPosition(uint32_t position) {
  if (position == 0 || !base_)
    return;
  read_position_ = position;
  SetHeaderField(kReadField, position);
}

void MappedRecordFile::SetConfirmedPosition(uint32_t position) {
  if (position == 0 || !base_)
    return;
  SetHeaderField(kConfirmedField, position);
}

void MappedRecordFile::SetWritePosition(uint32_t position) {
  if (!base_)
    return;
  write_position_ = position;
  SetHeaderField(kWriteField, position);
}

void MappedRecordFile::CopyPending(uint8_t* destination, uint32_t* count) {
  const uint32_t c = ConfirmedPosition();
  const uint32_t w = WritePosition();
  if (!base_ || c >= w || !destination || !count)
    return;
  memcpy(destination, base_ + c, w - c);
  *count += w - c;
}

std::string MappedRecordFile::PendingText() {
  const uint32_t c = ConfirmedPosition();
  const uint32_t w = WritePosition();
  if (!base_ || c >= w)
    return std::string();
  return std::string(reinterpret_cast<const char*>(base_ + c), w - c);
}

uint32_t MappedRecordFile::FreeSpace() {
  const uint32_t size = static_cast<uint32_t>(size_);
  return write_position_ < size ? size - write_position_ : 0;
}

uint32_t MappedRecordFile::DataLength() {
  const uint32_t w = WritePosition();
  return w > kHeaderSize ? w - kHeaderSize : 0;
}

int32_t MappedRecordFile::Capacity() {
  return size_;
}

const uint8_t* MappedRecordFile::DataPointer() {
  return data_;
}

}  // namespace vexo
