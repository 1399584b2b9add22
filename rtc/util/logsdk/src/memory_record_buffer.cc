#include "rtc/util/logsdk/src/memory_record_buffer.h"

#include <string.h>

#include <algorithm>

namespace vexo {

MemoryRecordBuffer::MemoryRecordBuffer() : data_(new uint8_t[kCapacity]) {}

MemoryRecordBuffer::~MemoryRecordBuffer() = default;

bool MemoryRecordBuffer::Open(const std::string&, bool, int32_t) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!data_)
    return false;
  memset(data_.get(), 0, capacity_);
  return true;
}

void MemoryRecordBuffer::Close() {
  std::lock_guard<std::mutex> lock(mutex_);
  data_.reset();
}

std::string MemoryRecordBuffer::Path() {
  return std::string();
}

const uint8_t* MemoryRecordBuffer::RecordData(uint32_t offset) {
  return data_ ? data_.get() + offset + 4 : nullptr;
}

uint32_t MemoryRecordBuffer::RecordLengthAt(uint32_t offset) const {
  if (!data_ || (wrap_end_ != 0 && offset == wrap_end_) ||
      offset > capacity_ - 4)
    return 0;
  uint32_t length;
  memcpy(&length, data_.get() + offset, 4);
  // A length whose payload would run past the block is damage, not a record.
  if (length > capacity_ - offset - 4)
    return 0;
  return length;
}

uint32_t MemoryRecordBuffer::RecordLength(uint32_t offset) {
  return RecordLengthAt(offset);
}

uint32_t MemoryRecordBuffer::FreeSpaceLocked() const {
  if (data_length_ == 0)
    return capacity_;
  if (confirmed_ >= write_)
    return confirmed_ - write_;
  return capacity_ - (write_ - confirmed_);
}

bool MemoryRecordBuffer::Append(const uint8_t* data, uint32_t length) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!data_ || length > capacity_ - 4)
    return false;
  const uint32_t need = length + 4;
  if (FreeSpaceLocked() < need)
    return false;
  if (write_ + need > capacity_) {
    wrap_end_ = write_.load();
    write_ = 0;
  }
  if (FreeSpaceLocked() < need)
    return false;
  memcpy(data_.get() + write_, &length, 4);
  if (length)
    memcpy(data_.get() + write_ + 4, data, length);
  write_ += need;
  data_length_ += need;
  return true;
}

uint32_t MemoryRecordBuffer::NextOffset(uint32_t offset) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!data_)
    return write_;
  const uint32_t length = RecordLengthAt(offset);
  if (static_cast<int32_t>(length) <= 0 || length >= capacity_) {
    read_ = 0;
    return 0;
  }
  uint32_t next = offset + length + 4;
  if (wrap_end_ != 0 && next == wrap_end_)
    next = 0;
  read_ = next;
  const uint32_t following = RecordLengthAt(next);
  if (data_length_ >= 4 && following > data_length_ - 4) {
    read_ = write_.load();
    return write_;
  }
  return next;
}

uint32_t MemoryRecordBuffer::ConfirmedPosition() {
  return confirmed_;
}

uint32_t MemoryRecordBuffer::WritePosition() {
  return write_;
}

uint32_t MemoryRecordBuffer::ReadPosition() {
  return read_;
}

void MemoryRecordBuffer::SetReadPosition(uint32_t position) {
  std::lock_guard<std::mutex> lock(mutex_);
  read_ = position;
}

void MemoryRecordBuffer::SetConfirmedPosition(uint32_t position) {
  std::lock_guard<std::mutex> lock(mutex_);
  confirmed_ = position;
  if (write_ >= position)
    data_length_ = write_ - position;
  else
    data_length_ = write_ - position + wrap_end_;
}

void MemoryRecordBuffer::SetWritePosition(uint32_t position) {
  std::lock_guard<std::mutex> lock(mutex_);
  write_ = position;
}

template <typename Sink>
void MemoryRecordBuffer::ForEachPendingPiece(Sink sink) const {
  if (!data_ || data_length_ == 0)
    return;
  auto copy = [&](uint32_t from, uint32_t to) {
    to = std::min(to, capacity_);
    while (from < to) {
      uint32_t piece = std::min<uint32_t>(4096, to - from);
      sink(data_.get() + from, piece);
      from += piece;
    }
  };
  if (confirmed_ < write_) {
    copy(confirmed_, write_);
  } else {
    copy(confirmed_, wrap_end_);
    copy(0, write_);
  }
}

void MemoryRecordBuffer::CopyPending(uint8_t* destination, uint32_t* count) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!destination || !count)
    return;
  uint32_t copied = 0;
  ForEachPendingPiece([&](const uint8_t* piece, uint32_t size) {
    memcpy(destination + copied, piece, size);
    copied += size;
  });
  *count += copied;
}

std::string MemoryRecordBuffer::PendingText() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string text;
  ForEachPendingPiece([&](const uint8_t* piece, uint32_t size) {
    text.append(reinterpret_cast<const char*>(piece), size);
  });
  return text;
}

bool MemoryRecordBuffer::IsPendingOffsetLocked(uint32_t offset) const {
  if (data_length_ == 0)
    return false;
  const uint32_t confirmed = confirmed_;
  const uint32_t write = write_;
  if (confirmed < write)
    return offset >= confirmed && offset <= write;
  // Wrapped: the upper region up to the wrap end, then 0 to write.
  return (offset >= confirmed && offset <= wrap_end_) || offset <= write;
}

uint32_t MemoryRecordBuffer::PendingFromLocked(uint32_t offset) const {
  const uint32_t confirmed = confirmed_;
  const uint32_t write = write_;
  if (confirmed < write)
    return write - offset;
  if (offset >= confirmed)
    return wrap_end_ - offset + write;
  return write - offset;
}

uint32_t MemoryRecordBuffer::UnwrapLocked(uint32_t offset) const {
  if (offset > write_ && (offset == wrap_end_ || offset > capacity_ - 4))
    return 0;
  return offset;
}

uint32_t MemoryRecordBuffer::SkipPendingRecord(uint32_t* from) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!from || !data_)
    return 0;
  uint32_t at = IsPendingOffsetLocked(*from) ? *from : confirmed_.load();
  if (!IsPendingOffsetLocked(at) || PendingFromLocked(at) == 0)
    return 0;
  at = UnwrapLocked(at);
  if (at > capacity_ - 4)
    return 0;
  uint32_t length;
  memcpy(&length, data_.get() + at, 4);
  if (length > capacity_ - at - 4)
    return 0;
  *from = at + length + 4;
  return length;
}

bool MemoryRecordBuffer::CopyPendingRecords(uint32_t* from,
                                            uint8_t* destination,
                                            uint32_t room,
                                            uint32_t* copied) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!from || !destination || !copied || !data_)
    return true;
  uint32_t at = IsPendingOffsetLocked(*from) ? *from : confirmed_.load();
  if (!IsPendingOffsetLocked(at)) {
    *from = at;
    return true;
  }
  uint32_t left = PendingFromLocked(at);
  uint32_t used = 0;
  while (left > 0) {
    at = UnwrapLocked(at);
    if (at > capacity_ - 4)
      break;
    uint32_t length;
    memcpy(&length, data_.get() + at, 4);
    // Damage: the record would run past the block or the pending data.
    if (length > capacity_ - at - 4 || length + 4 > left)
      break;
    const uint32_t need = length + 4;
    if (need > room - used) {
      *from = at;
      *copied += used;
      return false;
    }
    memcpy(destination + used, data_.get() + at, need);
    used += need;
    at += need;
    left -= need;
  }
  *from = at;
  *copied += used;
  return true;
}

uint32_t MemoryRecordBuffer::FreeSpace() {
  std::lock_guard<std::mutex> lock(mutex_);
  return FreeSpaceLocked();
}

uint32_t MemoryRecordBuffer::DataLength() {
  return data_length_;
}

int32_t MemoryRecordBuffer::Capacity() {
  return static_cast<int32_t>(capacity_);
}

const uint8_t* MemoryRecordBuffer::DataPointer() {
  return data_.get();
}

RecordStoreList::Entry RecordStoreList::PushBack(
    std::shared_ptr<RecordStore> store) {
  const bool was_empty = entries_.empty();
  entries_.push_back(std::move(store));
  last_ = std::prev(entries_.end());
  if (was_empty)
    current_ = last_;
  return last_;
}

RecordStoreList::Entry RecordStoreList::Erase(Entry entry) {
  if (entry == entries_.end())
    return entry;
  if (*entry)
    (*entry)->Close();
  return entries_.erase(entry);
}

bool RecordStoreList::AppendToLast(const uint8_t* data, uint32_t length) {
  if (entries_.empty() || last_ == entries_.end() || !*last_)
    return false;
  return (*last_)->Append(data, length);
}

uint32_t RecordStoreList::FreeSpaceOfLast() {
  if (entries_.empty() || last_ == entries_.end() || !*last_)
    return 0;
  return (*last_)->FreeSpace();
}

std::pair<const uint8_t*, uint32_t> RecordStoreList::ReadAt(uint32_t offset) {
  if (entries_.empty() || current_ == entries_.end() || !*current_)
    return {nullptr, 0};
  return {(*current_)->RecordData(offset), (*current_)->RecordLength(offset)};
}

uint32_t RecordStoreList::NextAt(uint32_t offset) {
  if (entries_.empty() || current_ == entries_.end() || !*current_)
    return 0;
  return (*current_)->NextOffset(offset);
}

uint32_t RecordStoreList::ReadCursor() {
  if (entries_.empty() || current_ == entries_.end() || !*current_)
    return 0;
  return (*current_)->ReadPosition();
}

uint32_t RecordStoreList::EndCursor() {
  if (entries_.empty() || current_ == entries_.end() || !*current_)
    return 0;
  return (*current_)->WritePosition();
}

}  // namespace vexo
