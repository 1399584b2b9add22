#ifndef BASE_MEDIA_NBR_BIT_READER_H_
#define BASE_MEDIA_NBR_BIT_READER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace nbr {

// Reads big-endian bit fields and exponential-Golomb codes from an octet
// range it does not own. Every read is bounded by the given size: a read that
// does not fit returns false, stores nothing and (except for the
// exponential-Golomb reads, which keep the zero bits they scanned) leaves the
// position unchanged.
class NbrBitReader {
 public:
  NbrBitReader(const uint8_t* data, uint64_t size);

  uint64_t RemainingBits() const;

  bool ReadBits(uint32_t* out, size_t count);
  bool PeekBits(uint32_t* out, size_t count) const;
  bool ReadUInt8(uint8_t* out);
  bool ReadUInt16(uint16_t* out);
  bool ReadUInt32(uint32_t* out);
  bool ConsumeBits(uint64_t count);
  bool ConsumeOctets(uint64_t count);

  bool ReadExpGolomb(uint32_t* out);
  bool ReadSignedExpGolomb(int32_t* out);

  void GetPosition(uint64_t* octet_offset, uint64_t* bit_offset) const;
  bool Seek(uint64_t octet_offset, uint64_t bit_offset);

 protected:
  const uint8_t* data_;
  uint64_t size_;
  uint64_t octet_offset_ = 0;
  uint64_t bit_offset_ = 0;
};

// Writes bit fields into a caller's buffer, keeping the untouched bits of
// partly written octets.
class NbrBitWriter : public NbrBitReader {
 public:
  NbrBitWriter(uint8_t* buffer, uint64_t size);

  // Up to 64 bits; false (nothing written) when fewer than count bits remain.
  bool WriteBits(uint64_t value, size_t count);
  bool WriteUInt8(uint8_t value) { return WriteBits(value, 8); }
  bool WriteUInt16(uint16_t value) { return WriteBits(value, 16); }
  bool WriteUInt32(uint32_t value) { return WriteBits(value, 32); }
  // False for 4294967295, which has no 32-bit code.
  bool WriteExpGolomb(uint32_t value);
  // False for INT32_MIN.
  bool WriteSignedExpGolomb(int32_t value);

  const uint8_t* buffer() const { return writable_; }

 private:
  uint8_t* writable_;
};

// Lower-case hex of the octets. Compact: digits only. Otherwise eight octets
// per line, an extra space after the fourth, a space after every octet and a
// newline before every line and at the end. Empty for null or no data.
std::string NbrHexDump(const uint8_t* data, size_t length, bool compact);
std::string NbrHexDump(const std::vector<uint8_t>& data, bool compact);

}  // namespace nbr

#endif  // BASE_MEDIA_NBR_BIT_READER_H_
