#include "base/rtc/byte_buffer.h"

#include <string.h>

#include <algorithm>

namespace rtc {

namespace {

const size_t kDefaultCapacity = 4096;

// Writes the low `n` octets of `val` in the given order.
void StoreInt(uint64_t val, size_t n, Endianness order, char* out) {
  if (order == ORDER_NETWORK) {
    for (size_t i = 0; i < n; ++i)
      out[i] = static_cast<char>((val >> (8 * (n - 1 - i))) & 0xFF);
  } else {
    // Host order: the octets as the host keeps the value in memory.
    uint64_t v = val;
    unsigned char tmp[8];
    memcpy(tmp, &v, sizeof(tmp));
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    memcpy(out, tmp + (8 - n), n);
#else
    memcpy(out, tmp, n);
#endif
  }
}

uint64_t LoadInt(const char* in, size_t n, Endianness order) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(in);
  uint64_t v = 0;
  if (order == ORDER_NETWORK) {
    for (size_t i = 0; i < n; ++i)
      v = (v << 8) | p[i];
  } else {
    unsigned char tmp[8] = {0};
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    memcpy(tmp + (8 - n), p, n);
#else
    memcpy(tmp, p, n);
#endif
    memcpy(&v, tmp, sizeof(v));
  }
  return v;
}

}  // namespace

BufferWriter::BufferWriter() : order_(ORDER_NETWORK) {
  Construct(nullptr, kDefaultCapacity);
}

BufferWriter::BufferWriter(Endianness order) : order_(order) {
  Construct(nullptr, kDefaultCapacity);
}

BufferWriter::BufferWriter(const char* bytes, size_t len)
    : order_(ORDER_NETWORK) {
  Construct(bytes, len);
}

BufferWriter::BufferWriter(const char* bytes, size_t len, Endianness order)
    : order_(order) {
  Construct(bytes, len);
}

BufferWriter::~BufferWriter() = default;

void BufferWriter::Construct(const char* bytes, size_t len) {
  capacity_ = len;
  size_ = 0;
  bytes_.reset(len > 0 ? new char[len] : nullptr);
  if (bytes && len > 0) {
    memcpy(bytes_.get(), bytes, len);
    size_ = len;
  }
}

void BufferWriter::EnsureRoom(size_t extra) {
  size_t needed = size_ + extra;
  if (needed <= capacity_)
    return;
  size_t new_capacity = std::max(needed, capacity_ + capacity_ / 2);
  std::unique_ptr<char[]> grown(new char[new_capacity]);
  if (size_ > 0)
    memcpy(grown.get(), bytes_.get(), size_);
  bytes_ = std::move(grown);
  capacity_ = new_capacity;
}

char* BufferWriter::ReserveWriteBuffer(size_t len) {
  EnsureRoom(len);
  char* start = bytes_.get() + size_;
  size_ += len;
  return start;
}

void BufferWriter::WriteUInt8(uint8_t val) {
  *ReserveWriteBuffer(1) = static_cast<char>(val);
}

void BufferWriter::WriteUInt16(uint16_t val) {
  StoreInt(val, 2, order_, ReserveWriteBuffer(2));
}

void BufferWriter::WriteUInt24(uint32_t val) {
  StoreInt(val & 0xFFFFFF, 3, order_, ReserveWriteBuffer(3));
}

void BufferWriter::WriteUInt32(uint32_t val) {
  StoreInt(val, 4, order_, ReserveWriteBuffer(4));
}

void BufferWriter::WriteUInt64(uint64_t val) {
  StoreInt(val, 8, order_, ReserveWriteBuffer(8));
}

void BufferWriter::WriteUVarint(uint64_t val) {
  while (val >= 0x80) {
    WriteUInt8(static_cast<uint8_t>((val & 0x7F) | 0x80));
    val >>= 7;
  }
  WriteUInt8(static_cast<uint8_t>(val));
}

void BufferWriter::WriteOctets(const char* data, size_t len) {
  if (len == 0)
    return;
  memcpy(ReserveWriteBuffer(len), data, len);
}

void BufferWriter::WriteString(const std::string& val) {
  WriteOctets(val.data(), val.size());
}

BufferReader::BufferReader(const char* bytes, size_t len)
    : order_(ORDER_NETWORK) {
  Construct(bytes, len);
}

BufferReader::BufferReader(const char* bytes, size_t len, Endianness order)
    : order_(order) {
  Construct(bytes, len);
}

BufferReader::BufferReader(const char* bytes) : order_(ORDER_NETWORK) {
  Construct(bytes, bytes ? strlen(bytes) : 0);
}

BufferReader::BufferReader(const BufferWriter& buf) : order_(buf.Order()) {
  Construct(buf.Data(), buf.Length());
}

void BufferReader::Construct(const char* bytes, size_t len) {
  bytes_ = bytes;
  size_ = bytes ? len : 0;
  start_ = 0;
  end_ = size_;
}

template <typename T>
bool BufferReader::ReadUInt(size_t octets, T* val) {
  if (!val || Length() < octets)
    return false;
  *val = static_cast<T>(LoadInt(Data(), octets, order_));
  start_ += octets;
  return true;
}

bool BufferReader::ReadUInt8(uint8_t* val) {
  return ReadUInt(1, val);
}

bool BufferReader::ReadUInt16(uint16_t* val) {
  return ReadUInt(2, val);
}

bool BufferReader::ReadUInt24(uint32_t* val) {
  return ReadUInt(3, val);
}

bool BufferReader::ReadUInt32(uint32_t* val) {
  return ReadUInt(4, val);
}

bool BufferReader::ReadUInt64(uint64_t* val) {
  return ReadUInt(8, val);
}

bool BufferReader::ReadUVarint(uint64_t* val) {
  if (!val)
    return false;
  uint64_t v = 0;
  for (int shift = 0; shift < 64; shift += 7) {
    char c;
    if (!ReadOctets(&c, 1))
      return false;
    uint8_t octet = static_cast<uint8_t>(c);
    v |= static_cast<uint64_t>(octet & 0x7F) << shift;
    if (!(octet & 0x80)) {
      *val = v;
      return true;
    }
  }
  return false;
}

bool BufferReader::ReadOctets(char* val, size_t len) {
  if (len > Length())
    return false;
  if (len > 0) {
    memcpy(val, Data(), len);
    start_ += len;
  }
  return true;
}

bool BufferReader::ReadString(std::string* val, size_t len) {
  if (!val || len > Length())
    return false;
  val->append(Data(), len);
  start_ += len;
  return true;
}

bool BufferReader::Consume(size_t len) {
  if (len > Length())
    return false;
  start_ += len;
  return true;
}

}  // namespace rtc
