// Helpers of the log SDK tests: a private temporary folder and a shell
// command whose output is captured.
#ifndef TESTS_RTC_UTIL_LOGSDK_LOGSDK_TEST_UTIL_H_
#define TESTS_RTC_UTIL_LOGSDK_LOGSDK_TEST_UTIL_H_

#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/temp_dir.h"

namespace vexo {
namespace logsdk_test {

// Runs `command` with /bin/sh; true when it exits with 0. Its standard
// output (and standard error, when the command redirects it) goes to `out`.
inline bool RunCommand(const std::string& command, std::string* out) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe)
    return false;
  std::string text;
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), pipe)) > 0)
    text.append(buf, n);
  int status = pclose(pipe);
  if (out)
    *out = text;
  return status == 0;
}

// A folder of its own under /tmp, removed with its content at the end.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern_buffer = vexo_test::TempRoot() + "/vexo_logsdk_XXXXXX";
    char* pattern = pattern_buffer.data();
    const char* made = mkdtemp(pattern);
    path_ = made ? made : "";
  }
  ~ScratchDir() {
    if (!path_.empty())
      RunCommand("rm -rf '" + path_ + "'", nullptr);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(File(name), std::ios::binary) << bytes;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(File(name), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

 private:
  std::string path_;
};

// Lower-case hexadecimal of `bytes`, two digits per octet, no separators.
inline std::string HexOf(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : bytes) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return hex;
}

// The log SDK's text log keeps the folder and file of its first write for
// the rest of the process: tests that read it give it this folder, which
// lasts until the process ends.
inline const std::string& TextLogDir() {
  static ScratchDir* dir = [] {
    static ScratchDir* made = new ScratchDir();
    std::atexit([] { delete made; });
    return made;
  }();
  return dir->path();
}

}  // namespace logsdk_test
}  // namespace vexo

#endif  // TESTS_RTC_UTIL_LOGSDK_LOGSDK_TEST_UTIL_H_
