// Records in memory when no record file can be written: a 1 MiB ring of
// length-prefixed records (uint32 length, payload; the first record at 0)
// that the event tracking handler and the upload service read like a record
// file. A record never straddles the end of the block: it goes to offset 0
// and the wrap end marks where the data stopped. Space is given back only
// when the confirmed position moves.
//
// Thread-safety: the mutating operations and the copies take the buffer's
// mutex; the position getters read atomics without it. The block is
// allocated once, at construction.
#ifndef RTC_UTIL_LOGSDK_SRC_MEMORY_RECORD_BUFFER_H_
#define RTC_UTIL_LOGSDK_SRC_MEMORY_RECORD_BUFFER_H_

#include <stdint.h>

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "rtc/util/logsdk/src/record_store.h"

namespace vexo {

class MemoryRecordBuffer : public RecordStore {
 public:
  static constexpr uint32_t kCapacity = 1048576;

  MemoryRecordBuffer();
  ~MemoryRecordBuffer() override;
  MemoryRecordBuffer(const MemoryRecordBuffer&) = delete;
  MemoryRecordBuffer& operator=(const MemoryRecordBuffer&) = delete;

  // Clears the block (positions are kept); false after Close.
  bool Open(const std::string& path, bool create, int32_t size) override;
  // Frees the block.
  void Close() override;
  std::string Path() override;
  const uint8_t* RecordData(uint32_t offset) override;
  // 0 at the wrap end, and for a length that cannot lie inside the block.
  uint32_t RecordLength(uint32_t offset) override;
  bool Append(const uint8_t* data, uint32_t length) override;
  uint32_t NextOffset(uint32_t offset) override;
  uint32_t ConfirmedPosition() override;
  uint32_t WritePosition() override;
  uint32_t ReadPosition() override;
  void SetReadPosition(uint32_t position) override;
  void SetConfirmedPosition(uint32_t position) override;
  void SetWritePosition(uint32_t position) override;
  void CopyPending(uint8_t* destination, uint32_t* count) override;
  std::string PendingText() override;
  uint32_t FreeSpace() override;
  uint32_t DataLength() override;
  int32_t Capacity() override;
  const uint8_t* DataPointer() override;

  uint32_t WrapEnd() const { return wrap_end_; }

  // Copies whole records, oldest first, starting at `*from` into
  // `destination` while they fit in `room` octets, and adds the octets
  // copied to `*copied`. `*from` must be a record start inside the pending
  // data; any other value (a start that the confirmed position has passed)
  // means the confirmed position. On return `*from` is the first record not
  // copied. True when no pending record is left behind `*from`; a damaged
  // length ends the walk as if the data ended there.
  bool CopyPendingRecords(uint32_t* from,
                          uint8_t* destination,
                          uint32_t room,
                          uint32_t* copied);
  // Moves `*from` (as in CopyPendingRecords) past one pending record, for a
  // record too long for any store it is copied into; returns its length.
  uint32_t SkipPendingRecord(uint32_t* from);

 private:
  uint32_t FreeSpaceLocked() const;
  uint32_t RecordLengthAt(uint32_t offset) const;
  // Whether `offset` lies inside the pending data (confirmed to write).
  bool IsPendingOffsetLocked(uint32_t offset) const;
  // Octets of pending records from `offset` to the write position.
  uint32_t PendingFromLocked(uint32_t offset) const;
  // `offset`, moved to 0 when it is the end of the wrapped upper region.
  uint32_t UnwrapLocked(uint32_t offset) const;
  template <typename Sink>
  void ForEachPendingPiece(Sink sink) const;

  const uint32_t capacity_ = kCapacity;
  std::atomic<uint32_t> confirmed_{0};
  std::atomic<uint32_t> write_{0};
  std::atomic<uint32_t> read_{0};
  std::atomic<uint32_t> wrap_end_{0};
  std::atomic<uint32_t> data_length_{0};
  std::unique_ptr<uint8_t[]> data_;
  mutable std::mutex mutex_;
};

// The open record stores of the event tracking handler, with a current
// entry (being read) and a last entry (being written). No lock of its own.
class RecordStoreList {
 public:
  using Entries = std::list<std::shared_ptr<RecordStore>>;
  using Entry = Entries::iterator;

  RecordStoreList() = default;
  // Releases the stores without closing them.
  ~RecordStoreList() = default;

  // Appends `store`; it becomes last, and current when the list was empty.
  Entry PushBack(std::shared_ptr<RecordStore> store);
  // Closes and removes the store of `entry`; returns the entry after it.
  // Current and last are not moved: the caller re-points them.
  Entry Erase(Entry entry);
  Entry Current() const { return current_; }
  void SetCurrent(Entry entry) { current_ = entry; }
  Entry Last() const { return last_; }
  void SetLast(Entry entry) { last_ = entry; }
  Entry End() { return entries_.end(); }
  Entry Begin() { return entries_.begin(); }
  int32_t Size() const { return static_cast<int32_t>(entries_.size()); }
  bool Empty() const { return entries_.empty(); }

  // The last store's Append and FreeSpace; false and 0 when empty.
  bool AppendToLast(const uint8_t* data, uint32_t length);
  uint32_t FreeSpaceOfLast();
  // The current store's record at `offset` (null and 0 when empty).
  std::pair<const uint8_t*, uint32_t> ReadAt(uint32_t offset);
  uint32_t NextAt(uint32_t offset);
  // The current store's read and write positions (0 when empty).
  uint32_t ReadCursor();
  uint32_t EndCursor();

 private:
  Entries entries_;
  Entry current_ = entries_.end();
  Entry last_ = entries_.end();
};

}  // namespace vexo

#endif  // RTC_UTIL_LOGSDK_SRC_MEMORY_RECORD_BUFFER_H_
