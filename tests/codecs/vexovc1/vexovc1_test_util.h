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
#include <string>
#include <vector>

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
    for (const auto& line : Lines()) {
      if (line.find(text) != std::string::npos)
        return true;
    }
    return false;
  }
  std::string All() const {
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
    Lines().push_back(line);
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
