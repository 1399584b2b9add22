#ifndef BASE_RTC_BYTE_BUFFER_H_
#define BASE_RTC_BYTE_BUFFER_H_

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>

#include "base/rtc/copy_on_write_buffer.h"

namespace rtc {

// Octet order of multi-octet integers.
enum Endianness {
  ORDER_NETWORK = 0,  // Big-endian.
  ORDER_HOST = 1,
};

// Builds octet-level messages in a growable buffer. When a write needs more
// room the capacity becomes the larger of the need and 1.5 times the old one.
class BufferWriter {
 public:
  BufferWriter();
  explicit BufferWriter(Endianness order);
  // Starts with exactly the given octets (capacity `len`); with null octets,
  // an empty buffer of capacity `len`.
  BufferWriter(const char* bytes, size_t len);
  BufferWriter(const char* bytes, size_t len, Endianness order);
  BufferWriter(const BufferWriter&) = delete;
  BufferWriter& operator=(const BufferWriter&) = delete;
  ~BufferWriter();

  const char* Data() const { return bytes_.get(); }
  size_t Length() const { return size_; }
  size_t Capacity() const { return capacity_; }
  Endianness Order() const { return order_; }

  void WriteUInt8(uint8_t val);
  void WriteUInt16(uint16_t val);
  void WriteUInt24(uint32_t val);
  void WriteUInt32(uint32_t val);
  void WriteUInt64(uint64_t val);
  // Unsigned LEB128, 1 to 10 octets.
  void WriteUVarint(uint64_t val);
  void WriteOctets(const char* data, size_t len);
  void WriteOctets(const uint8_t* data, size_t len) {
    WriteOctets(reinterpret_cast<const char*>(data), len);
  }
  // The characters only: no length, no terminator.
  void WriteString(const std::string& val);

  // Makes room for `len` octets at the end and returns them for the caller to
  // fill (the length grows by `len`).
  char* ReserveWriteBuffer(size_t len);
  // Drops everything written; the capacity stays.
  void Clear() { size_ = 0; }

 private:
  void Construct(const char* bytes, size_t len);
  void EnsureRoom(size_t extra);

  std::unique_ptr<char[]> bytes_;
  size_t size_ = 0;
  size_t capacity_ = 0;
  Endianness order_;
};

// Reads integers and octet runs with bounds checks from octets it does not
// own; the caller keeps them alive while reading. Every read returns false
// and leaves the position unchanged when too few octets remain.
class BufferReader {
 public:
  BufferReader(const char* bytes, size_t len);
  BufferReader(const char* bytes, size_t len, Endianness order);
  BufferReader(const uint8_t* bytes, size_t len)
      : BufferReader(reinterpret_cast<const char*>(bytes), len) {}
  // Over the characters of a C string, without the terminator.
  explicit BufferReader(const char* bytes);
  // Over a writer's content, in the writer's octet order.
  explicit BufferReader(const BufferWriter& buf);
  // Over a packet buffer's content, in network order.
  explicit BufferReader(const CopyOnWriteBuffer& buf)
      : BufferReader(buf.cdata<char>(), buf.size()) {}
  BufferReader(const BufferReader&) = delete;
  BufferReader& operator=(const BufferReader&) = delete;

  // The unread octets.
  const char* Data() const { return bytes_ + start_; }
  size_t Length() const { return end_ - start_; }
  Endianness Order() const { return order_; }

  bool ReadUInt8(uint8_t* val);
  bool ReadUInt16(uint16_t* val);
  bool ReadUInt24(uint32_t* val);
  bool ReadUInt32(uint32_t* val);
  bool ReadUInt64(uint64_t* val);
  // Unsigned LEB128. On truncated input (or a tenth octet with its high bit
  // set) returns false; the octets read so far stay consumed.
  bool ReadUVarint(uint64_t* val);
  bool ReadOctets(char* val, size_t len);
  // Appends `len` characters to `val`.
  bool ReadString(std::string* val, size_t len);
  // Skips `len` octets.
  bool Consume(size_t len);

 private:
  void Construct(const char* bytes, size_t len);
  // Reads an `octets`-long integer in the reader's octet order.
  template <typename T>
  bool ReadUInt(size_t octets, T* val);

  const char* bytes_ = nullptr;
  size_t size_ = 0;
  size_t start_ = 0;
  size_t end_ = 0;
  Endianness order_;
};

}  // namespace rtc

#endif  // BASE_RTC_BYTE_BUFFER_H_
