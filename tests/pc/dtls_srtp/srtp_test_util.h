// Helpers of the SRTP tests: hex text, RTP and RTCP packets, and the Python
// SRTP oracle (tests/data/pc/srtp_oracle.py) run through Debian's python3.
#ifndef TESTS_PC_DTLS_SRTP_SRTP_TEST_UTIL_H_
#define TESTS_PC_DTLS_SRTP_SRTP_TEST_UTIL_H_

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "tests/support/temp_dir.h"

namespace vexo {
namespace srtp_test_util {

inline std::string Hex(const uint8_t* data, size_t len) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < len; ++i) {
    out += kDigits[data[i] >> 4];
    out += kDigits[data[i] & 15];
  }
  return out;
}

inline std::string Hex(const std::vector<uint8_t>& v) {
  return Hex(v.data(), v.size());
}

inline std::vector<uint8_t> Unhex(const std::string& text) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < text.size(); i += 2)
    out.push_back(
        static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
  return out;
}

// A master key and salt of `len` octets that differ from octet to octet.
inline std::vector<uint8_t> MasterKey(size_t len, uint8_t seed) {
  std::vector<uint8_t> key(len);
  for (size_t i = 0; i < len; ++i)
    key[i] = static_cast<uint8_t>(seed + 7 * i);
  return key;
}

// An RTP packet with a payload of `payload` octets.
inline std::vector<uint8_t> RtpPacket(uint16_t seq,
                                      uint32_t ssrc,
                                      size_t payload,
                                      uint8_t fill = 0x5a) {
  std::vector<uint8_t> p = {0x80,
                            0x60,
                            static_cast<uint8_t>(seq >> 8),
                            static_cast<uint8_t>(seq),
                            0x00,
                            0x01,
                            0x02,
                            0x03,
                            static_cast<uint8_t>(ssrc >> 24),
                            static_cast<uint8_t>(ssrc >> 16),
                            static_cast<uint8_t>(ssrc >> 8),
                            static_cast<uint8_t>(ssrc)};
  for (size_t i = 0; i < payload; ++i)
    p.push_back(static_cast<uint8_t>(fill + i));
  return p;
}

// A receiver report of `ssrc` with one report block.
inline std::vector<uint8_t> RtcpPacket(uint32_t ssrc) {
  std::vector<uint8_t> p = {0x81,
                            0xc9,
                            0x00,
                            0x07,
                            static_cast<uint8_t>(ssrc >> 24),
                            static_cast<uint8_t>(ssrc >> 16),
                            static_cast<uint8_t>(ssrc >> 8),
                            static_cast<uint8_t>(ssrc)};
  for (int i = 0; i < 24; ++i)
    p.push_back(static_cast<uint8_t>(0x30 + i));
  return p;
}

// Feeds `commands` (one per line) to the oracle and returns its output
// lines; empty when python3 could not run.
inline std::vector<std::string> RunOracle(const std::string& commands) {
  std::string path_buffer = vexo_test::TempRoot() + "/srtp_oracle_XXXXXX";
  char* path = path_buffer.data();
  const int fd = mkstemp(path);
  if (fd < 0)
    return {};
  FILE* in = fdopen(fd, "w");
  fputs(commands.c_str(), in);
  fclose(in);
  const std::string cmd = std::string("/usr/bin/python3 '") +
                          VEXO_TEST_DATA_DIR + "/pc/srtp_oracle.py' < " + path +
                          " 2>&1";
  std::vector<std::string> lines;
  FILE* out = popen(cmd.c_str(), "r");
  if (out) {
    std::string line;
    int c;
    while ((c = fgetc(out)) != EOF) {
      if (c == '\n') {
        lines.push_back(line);
        line.clear();
      } else {
        line += static_cast<char>(c);
      }
    }
    if (!line.empty())
      lines.push_back(line);
    pclose(out);
  }
  unlink(path);
  return lines;
}

}  // namespace srtp_test_util
}  // namespace vexo

#endif  // TESTS_PC_DTLS_SRTP_SRTP_TEST_UTIL_H_
