// Helpers of the VexoVC1 decoder tests: a bit writer for hand-made RBSPs, a
// log capture, fixture loading and the Annex B access-unit splitter of the
// test harness.
#ifndef TESTS_CODECS_VEXOVC1_VEXOVC1_TEST_UTIL_H_
#define TESTS_CODECS_VEXOVC1_VEXOVC1_TEST_UTIL_H_

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "codecs/vexovc1/cabac_decoder.h"
#include "codecs/vexovc1/vexovc1_log.h"

namespace vexovc1_test {

class BitWriter {
 public:
  void U(uint64_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i)
      Bit(static_cast<int>((value >> i) & 1));
  }
  void Flag(bool value) { Bit(value ? 1 : 0); }
  void Ue(uint64_t value) {
    uint64_t code = value + 1;
    int bits = 0;
    while ((code >> bits) > 1)
      ++bits;
    U(0, bits);
    U(code, bits + 1);
  }
  void Se(int64_t value) {
    Ue(value > 0 ? static_cast<uint64_t>(2 * value - 1)
                 : static_cast<uint64_t>(-2 * value));
  }
  // rbsp_trailing_bits()
  void Trailing() {
    Bit(1);
    while (bit_count_ % 8)
      Bit(0);
  }
  void AlignZero() {
    while (bit_count_ % 8)
      Bit(0);
  }
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  size_t bit_count() const { return bit_count_; }

 private:
  void Bit(int bit) {
    if (bit_count_ % 8 == 0)
      bytes_.push_back(0);
    if (bit)
      bytes_.back() |= static_cast<uint8_t>(0x80 >> (bit_count_ % 8));
    ++bit_count_;
  }
  std::vector<uint8_t> bytes_;
  size_t bit_count_ = 0;
};

// The arithmetic encoder of H.264 9.3.4 (the engine H.265 shares), written
// from the standard's flowcharts, to produce data with known bins.
class CabacTestEncoder {
 public:
  void Decision(uint8_t* state, int bin) {
    int p = *state >> 1;
    int mps = *state & 1;
    int lps = vexovc1::kCabacLpsRange[128 * ((range_ >> 6) & 3) + (p << 1)];
    range_ -= lps;
    if (bin != mps) {
      low_ += range_;
      range_ = lps;
      if (p == 0)
        mps = 1 - mps;
      p = kTransLps[p];
    } else if (p < 62) {
      ++p;
    }
    *state = static_cast<uint8_t>((p << 1) | mps);
    Renorm();
  }
  void Bypass(int bin) {
    low_ <<= 1;
    if (bin)
      low_ += range_;
    if (low_ >= 1024) {
      PutBit(1);
      low_ -= 1024;
    } else if (low_ < 512) {
      PutBit(0);
    } else {
      low_ -= 512;
      ++outstanding_;
    }
  }
  void Terminate(int bin) {
    range_ -= 2;
    if (bin) {
      low_ += range_;
      range_ = 2;
      Renorm();
      PutBit((low_ >> 9) & 1);
      WriteBit((low_ >> 8) & 1);
      WriteBit(1);  // the stop bit
      while (bits_.bit_count() % 8)
        WriteBit(0);
    } else {
      Renorm();
    }
  }
  const std::vector<uint8_t>& bytes() const { return bits_.bytes(); }

 private:
  static constexpr int kTransLps[64] = {
      0,  0,  1,  2,  2,  4,  4,  5,  6,  7,  8,  9,  9,  11, 11, 12,
      13, 13, 15, 15, 16, 16, 18, 18, 19, 19, 21, 21, 22, 22, 23, 24,
      24, 25, 26, 26, 27, 27, 28, 29, 29, 30, 30, 30, 31, 32, 32, 33,
      33, 33, 34, 34, 35, 35, 35, 36, 36, 36, 37, 37, 37, 38, 38, 63};
  void Renorm() {
    while (range_ < 256) {
      if (low_ < 256) {
        PutBit(0);
      } else if (low_ >= 512) {
        low_ -= 512;
        PutBit(1);
      } else {
        low_ -= 256;
        ++outstanding_;
      }
      range_ <<= 1;
      low_ <<= 1;
    }
  }
  void PutBit(int bit) {
    if (first_) {
      first_ = false;
    } else {
      WriteBit(bit);
    }
    while (outstanding_ > 0) {
      WriteBit(1 - bit);
      --outstanding_;
    }
  }
  void WriteBit(int bit) { bits_.U(bit, 1); }

  int low_ = 0;
  int range_ = 510;
  bool first_ = true;
  int outstanding_ = 0;
  BitWriter bits_;
};

// Collects the decoder's log lines while alive.
class LogCapture {
 public:
  LogCapture() {
    Lines().clear();
    vexovc1::SetLogCallback(&LogCapture::Callback);
    vexovc1::SetLogUserData(nullptr);
  }
  ~LogCapture() { vexovc1::SetLogCallback(nullptr); }
  static std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
  }
  bool Contains(const std::string& text) const {
    std::lock_guard<std::mutex> lock(Mutex());
    for (const auto& line : Lines()) {
      if (line.find(text) != std::string::npos)
        return true;
    }
    return false;
  }
  std::string All() const {
    std::lock_guard<std::mutex> lock(Mutex());
    std::string all;
    for (const auto& line : Lines())
      all += line;
    return all;
  }

 private:
  static void Callback(void* /*user*/,
                       int32_t /*level*/,
                       const char* fmt,
                       ...) {
    char line[1200];
    va_list args;
    va_start(args, fmt);
    vsnprintf(line, sizeof(line), fmt, args);
    va_end(args);
    // Frame-parallel and wavefront workers log at the same time.
    std::lock_guard<std::mutex> lock(Mutex());
    Lines().push_back(line);
  }
  static std::mutex& Mutex() {
    static std::mutex mutex;
    return mutex;
  }
};

inline std::string FixturePath(const std::string& name) {
  return std::string(VEXO_TEST_DATA_DIR) + "/vexovc1/" + name;
}

inline std::vector<uint8_t> ReadFixture(const std::string& name) {
  std::ifstream in(FixturePath(name), std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                              std::istreambuf_iterator<char>());
}

// NAL units of an Annex B stream as (offset of the header, size).
struct NalSpan {
  size_t offset;
  size_t size;
  int type;
};

inline std::vector<NalSpan> FindNalUnits(const std::vector<uint8_t>& s) {
  std::vector<NalSpan> units;
  size_t i = 0;
  size_t start = 0;
  bool open = false;
  while (i + 2 < s.size()) {
    if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) {
      if (open) {
        size_t end = i;
        while (end > start && s[end - 1] == 0)
          --end;
        units.push_back({start, end - start, (s[start] >> 1) & 63});
      }
      start = i + 3;
      open = true;
      i += 3;
    } else {
      ++i;
    }
  }
  if (open && start < s.size())
    units.push_back({start, s.size() - start, (s[start] >> 1) & 63});
  return units;
}

// Splits a stream into access units (H.265 7.4.2.4.4): a new one begins at a
// parameter set, AUD, prefix SEI or slice with first_slice_segment_in_pic_flag
// after a slice of the current one.
inline std::vector<std::vector<uint8_t>> SplitAccessUnits(
    const std::vector<uint8_t>& s) {
  std::vector<std::vector<uint8_t>> units;
  std::vector<uint8_t> current;
  bool has_slice = false;
  for (const NalSpan& nal : FindNalUnits(s)) {
    bool vcl = nal.type < 32;
    bool first_slice = vcl && nal.size > 2 && (s[nal.offset + 2] & 0x80);
    bool starts =
        (vcl && first_slice) ||
        (!vcl && (nal.type == 32 || nal.type == 33 || nal.type == 34 ||
                  nal.type == 35 || nal.type == 39));
    if (starts && has_slice) {
      units.push_back(current);
      current.clear();
      has_slice = false;
    }
    static const uint8_t kStart[4] = {0, 0, 0, 1};
    current.insert(current.end(), kStart, kStart + 4);
    current.insert(current.end(), s.begin() + nal.offset,
                   s.begin() + nal.offset + nal.size);
    if (vcl)
      has_slice = true;
  }
  if (!current.empty())
    units.push_back(current);
  return units;
}

}  // namespace vexovc1_test

#endif  // TESTS_CODECS_VEXOVC1_VEXOVC1_TEST_UTIL_H_
