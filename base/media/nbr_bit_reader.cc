#include "base/media/nbr_bit_reader.h"

namespace nbr {

NbrBitReader::NbrBitReader(const uint8_t* data, uint64_t size)
    : data_(data), size_(data ? size : 0) {}

uint64_t NbrBitReader::RemainingBits() const {
  return (size_ - octet_offset_) * 8 - bit_offset_;
}

bool NbrBitReader::PeekBits(uint32_t* out, size_t count) const {
  if (count > 32 || count > RemainingBits())
    return false;
  uint64_t octet = octet_offset_;
  uint64_t bit = bit_offset_;
  uint32_t value = 0;
  size_t left = count;
  while (left > 0) {
    size_t available = 8 - bit;
    size_t take = left < available ? left : available;
    uint32_t bits = (data_[octet] >> (available - take)) & ((1u << take) - 1);
    value = (take == 32 ? 0 : value << take) | bits;
    left -= take;
    bit += take;
    if (bit == 8) {
      bit = 0;
      ++octet;
    }
  }
  if (out)
    *out = value;
  return true;
}

bool NbrBitReader::ReadBits(uint32_t* out, size_t count) {
  uint32_t value = 0;
  if (!PeekBits(&value, count))
    return false;
  ConsumeBits(count);
  if (out)
    *out = value;
  return true;
}

bool NbrBitReader::ReadUInt8(uint8_t* out) {
  uint32_t value = 0;
  if (!ReadBits(&value, 8))
    return false;
  *out = static_cast<uint8_t>(value);
  return true;
}

bool NbrBitReader::ReadUInt16(uint16_t* out) {
  uint32_t value = 0;
  if (!ReadBits(&value, 16))
    return false;
  *out = static_cast<uint16_t>(value);
  return true;
}

bool NbrBitReader::ReadUInt32(uint32_t* out) {
  return ReadBits(out, 32);
}

bool NbrBitReader::ConsumeBits(uint64_t count) {
  if (count > RemainingBits())
    return false;
  uint64_t position = octet_offset_ * 8 + bit_offset_ + count;
  octet_offset_ = position / 8;
  bit_offset_ = position % 8;
  return true;
}

bool NbrBitReader::ConsumeOctets(uint64_t count) {
  if (count > RemainingBits() / 8)
    return false;
  return ConsumeBits(count * 8);
}

bool NbrBitReader::ReadExpGolomb(uint32_t* out) {
  size_t zeros = 0;
  uint32_t bit = 0;
  for (;;) {
    if (!PeekBits(&bit, 1))
      return false;  // The data ends before the one bit.
    if (bit == 1)
      break;
    ConsumeBits(1);
    ++zeros;
    if (zeros + 1 > 32)
      return false;
  }
  uint32_t value = 0;
  if (!ReadBits(&value, zeros + 1))
    return false;
  *out = value - 1;
  return true;
}

bool NbrBitReader::ReadSignedExpGolomb(int32_t* out) {
  uint32_t code = 0;
  if (!ReadExpGolomb(&code))
    return false;
  if (code & 1)
    *out = static_cast<int32_t>((static_cast<uint64_t>(code) + 1) / 2);
  else
    *out = -static_cast<int32_t>(code / 2);
  return true;
}

void NbrBitReader::GetPosition(uint64_t* octet_offset,
                               uint64_t* bit_offset) const {
  if (octet_offset)
    *octet_offset = octet_offset_;
  if (bit_offset)
    *bit_offset = bit_offset_;
}

bool NbrBitReader::Seek(uint64_t octet_offset, uint64_t bit_offset) {
  if (bit_offset > 7 || octet_offset > size_ ||
      (octet_offset == size_ && bit_offset != 0))
    return false;
  octet_offset_ = octet_offset;
  bit_offset_ = bit_offset;
  return true;
}

NbrBitWriter::NbrBitWriter(uint8_t* buffer, uint64_t size)
    : NbrBitReader(buffer, size), writable_(buffer) {}

bool NbrBitWriter::WriteBits(uint64_t value, size_t count) {
  if (count > 64 || count > RemainingBits())
    return false;
  size_t left = count;
  while (left > 0) {
    size_t available = 8 - bit_offset_;
    size_t take = left < available ? left : available;
    uint8_t bits =
        static_cast<uint8_t>((value >> (left - take)) & ((1u << take) - 1));
    uint8_t shift = static_cast<uint8_t>(available - take);
    uint8_t mask = static_cast<uint8_t>(((1u << take) - 1) << shift);
    uint8_t& target = writable_[octet_offset_];
    target = static_cast<uint8_t>((target & ~mask) | (bits << shift));
    left -= take;
    ConsumeBits(take);
  }
  return true;
}

bool NbrBitWriter::WriteExpGolomb(uint32_t value) {
  if (value == UINT32_MAX)
    return false;
  uint64_t code = static_cast<uint64_t>(value) + 1;
  size_t log2 = 0;
  while ((code >> (log2 + 1)) != 0)
    ++log2;
  return WriteBits(code, 2 * log2 + 1);
}

bool NbrBitWriter::WriteSignedExpGolomb(int32_t value) {
  if (value == INT32_MIN)
    return false;
  if (value == 0)
    return WriteExpGolomb(0);
  if (value > 0)
    return WriteExpGolomb(static_cast<uint32_t>(value) * 2 - 1);
  return WriteExpGolomb(static_cast<uint32_t>(-value) * 2);
}

std::string NbrHexDump(const uint8_t* data, size_t length, bool compact) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  if (!data || length == 0)
    return out;
  for (size_t i = 0; i < length; ++i) {
    if (!compact) {
      if (i % 8 == 0)
        out += '\n';
      else if (i % 4 == 0)
        out += ' ';
    }
    out += kDigits[data[i] >> 4];
    out += kDigits[data[i] & 0xF];
    if (!compact)
      out += ' ';
  }
  if (!compact)
    out += '\n';
  return out;
}

std::string NbrHexDump(const std::vector<uint8_t>& data, bool compact) {
  return NbrHexDump(data.data(), data.size(), compact);
}

}  // namespace nbr
