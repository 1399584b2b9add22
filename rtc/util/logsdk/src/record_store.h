// A fixed-size store of length-prefixed records: a memory-mapped record file
// or a memory ring buffer. Positions are 32-bit offsets from the start of
// the store; the store keeps how far it was written, read for sending and
// confirmed by the server. Stores hold no locks: their owners serialise
// access.
#ifndef RTC_UTIL_LOGSDK_SRC_RECORD_STORE_H_
#define RTC_UTIL_LOGSDK_SRC_RECORD_STORE_H_

#include <stdint.h>

#include <string>

namespace vexo {

class RecordStore {
 public:
  // Closes the store.
  virtual ~RecordStore() = default;

  // Opens (or, with `create`, makes) a store of `size` octets at `path`.
  virtual bool Open(const std::string& path, bool create, int32_t size) = 0;
  virtual void Close() = 0;
  virtual std::string Path() = 0;
  // The payload of the record at `offset`; valid for RecordLength(offset)
  // octets when that is above 0.
  virtual const uint8_t* RecordData(uint32_t offset) = 0;
  // The length of the record at `offset`; 0 at the end of the written data
  // or on a damaged length, which also moves the read position to the end.
  virtual uint32_t RecordLength(uint32_t offset) = 0;
  // Appends one record; false (nothing written) when it does not fit.
  virtual bool Append(const uint8_t* data, uint32_t length) = 0;
  // Steps the read position past the record at `offset` (the one whose
  // length was read last) and returns it.
  virtual uint32_t NextOffset(uint32_t offset) = 0;
  virtual uint32_t ConfirmedPosition() = 0;
  virtual uint32_t WritePosition() = 0;
  virtual uint32_t ReadPosition() = 0;
  virtual void SetReadPosition(uint32_t position) = 0;
  virtual void SetConfirmedPosition(uint32_t position) = 0;
  virtual void SetWritePosition(uint32_t position) = 0;
  // Copies the stored octets not yet confirmed to `destination` (which has
  // room for DataLength() octets) and adds their number to `*count`.
  virtual void CopyPending(uint8_t* destination, uint32_t* count) = 0;
  // The same octets as one text.
  virtual std::string PendingText() = 0;
  // Octets still free for Append; a record needs its length + 4.
  virtual uint32_t FreeSpace() = 0;
  // Octets of records written.
  virtual uint32_t DataLength() = 0;
  virtual int32_t Capacity() = 0;
  // The first record.
  virtual const uint8_t* DataPointer() = 0;
};

}  // namespace vexo

#endif  // RTC_UTIL_LOGSDK_SRC_RECORD_STORE_H_
