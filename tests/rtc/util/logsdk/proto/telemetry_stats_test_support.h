// Helpers of the statistics message tests: octets as hex text, a protobuf
// log capture, and the Python oracle (Debian's python3-protobuf reading and
// writing the same .proto files).
#ifndef TESTS_RTC_UTIL_LOGSDK_PROTO_TELEMETRY_STATS_TEST_SUPPORT_H_
#define TESTS_RTC_UTIL_LOGSDK_PROTO_TELEMETRY_STATS_TEST_SUPPORT_H_

#include <google/protobuf/stubs/logging.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace vexo {
namespace telemetry_stats_test {

// "DA 14 05" -> the three octets.
inline std::string Octets(const std::string& hex) {
  std::string out;
  std::istringstream in(hex);
  std::string byte;
  while (in >> byte)
    out.push_back(static_cast<char>(std::stoi(byte, nullptr, 16)));
  return out;
}

// The octets as upper-case hex pairs separated by spaces.
inline std::string Hex(const std::string& octets) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : octets) {
    if (!out.empty())
      out.push_back(' ');
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 15]);
  }
  return out;
}

// Collects what the protobuf runtime logs while it lives.
class ProtobufLogCapture {
 public:
  ProtobufLogCapture() : previous_(google::protobuf::SetLogHandler(&Handle)) {
    Lines().clear();
  }
  ~ProtobufLogCapture() { google::protobuf::SetLogHandler(previous_); }
  ProtobufLogCapture(const ProtobufLogCapture&) = delete;
  ProtobufLogCapture& operator=(const ProtobufLogCapture&) = delete;

  static std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
  }

 private:
  static void Handle(google::protobuf::LogLevel,
                     const char*,
                     int,
                     const std::string& message) {
    Lines().push_back(message);
  }
  google::protobuf::LogHandler* previous_;
};

// A folder of its own for one test, removed at the end.
class OracleFolder {
 public:
  OracleFolder() {
    std::string pattern_buffer =
        vexo_test::TempRoot() + "/telemetry_stats_test.XXXXXX";
    char* pattern = pattern_buffer.data();
    const char* made = mkdtemp(pattern);
    path_ = made ? made : "";
  }
  ~OracleFolder() {
    if (!path_.empty())
      std::system(("rm -rf '" + path_ + "'").c_str());
  }
  OracleFolder(const OracleFolder&) = delete;
  OracleFolder& operator=(const OracleFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The source root, from the test data folder the build passes in.
inline std::string SourceRoot() {
  return std::string(VEXO_TEST_DATA_DIR) + "/../..";
}

// Runs the oracle script in `mode` (with `file` when not empty); returns its
// output and sets `ok` when it exited 0.
inline std::string RunOracle(const std::string& mode,
                             const std::string& file,
                             bool* ok) {
  *ok = false;
  if (access("/usr/bin/python3", X_OK) != 0)
    return "/usr/bin/python3 is missing (scripts/install_deps.sh)";
  const std::string script =
      SourceRoot() + "/tests/rtc/util/logsdk/proto/telemetry_stats_oracle.py";
  std::string command =
      "/usr/bin/python3 '" + script + "' " + mode + " '" + SourceRoot() + "'";
  if (!file.empty())
    command += " '" + file + "'";
  command += " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe)
    return "cannot start " + command;
  std::string output;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
    output.append(buffer, n);
  const int status = pclose(pipe);
  *ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return output;
}

inline bool WriteFile(const std::string& path, const std::string& octets) {
  std::ofstream out(path, std::ios::binary);
  out << octets;
  return static_cast<bool>(out);
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace telemetry_stats_test
}  // namespace vexo

#endif  // TESTS_RTC_UTIL_LOGSDK_PROTO_TELEMETRY_STATS_TEST_SUPPORT_H_
