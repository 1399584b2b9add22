// Helpers of the music DSP tests: a scratch folder per test process, raw
// float files, and running the numpy oracle script or sox on them.
#ifndef TESTS_EFFECTS_MUSIC_DSP_MUSIC_DSP_TEST_FILES_H_
#define TESTS_EFFECTS_MUSIC_DSP_MUSIC_DSP_TEST_FILES_H_

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "tests/support/temp_dir.h"

namespace music_dsp_test {

// A folder of its own under /tmp, removed with its files at the end.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern_buffer =
        vexo_test::TempRoot() + "/music_dsp_test_XXXXXX";
    char* pattern = pattern_buffer.data();
    const char* made = mkdtemp(pattern);
    path_ = made != nullptr ? made : "";
  }
  ~ScratchFolder() {
    if (!path_.empty())
      std::system(("rm -rf '" + path_ + "'").c_str());
  }
  bool ok() const { return !path_.empty(); }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

template <typename T>
bool writeRaw(const std::string& path, const T* data, size_t count) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr)
    return false;
  const size_t written = std::fwrite(data, sizeof(T), count, f);
  std::fclose(f);
  return written == count;
}

template <typename T>
std::vector<T> readRaw(const std::string& path) {
  std::vector<T> data;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr)
    return data;
  T value;
  while (std::fread(&value, sizeof(T), 1, f) == 1)
    data.push_back(value);
  std::fclose(f);
  return data;
}

// Runs a command; its output lands in `output`. Returns the exit status.
inline int runCommand(const std::string& command, std::string* output) {
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr)
    return -1;
  char buffer[512];
  output->clear();
  while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr)
    *output += buffer;
  const int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string oracleCommand(const std::string& arguments) {
  return std::string("/usr/bin/python3 '") + VEXO_TEST_DATA_DIR +
         "/../effects/music_dsp/oracles/music_dsp_oracle.py' " + arguments;
}

inline bool toolExists(const std::string& path) {
  return access(path.c_str(), X_OK) == 0;
}

}  // namespace music_dsp_test

#endif  // TESTS_EFFECTS_MUSIC_DSP_MUSIC_DSP_TEST_FILES_H_
