// Runs the numpy models of tests/data/voice/ with Debian's python3 and reads
// the float32 files they write, in a folder of this process's own.
#ifndef TESTS_VOICE_PYTHON_ORACLE_H_
#define TESTS_VOICE_PYTHON_ORACLE_H_

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace nbr {
namespace voice_test {

// A fresh folder below the temporary folder, removed with the object.
class OracleFolder {
 public:
  OracleFolder() {
    std::string pattern = vexo_test::TempRoot() + "/voice_oracle_XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) {
      path_ = pattern;
    }
  }
  ~OracleFolder() {
    if (!path_.empty()) {
      const std::string cmd = "rm -rf '" + path_ + "'";
      (void)system(cmd.c_str());
    }
  }
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Runs `script` (a file of tests/data/voice/) with `args`; returns its exit
// status and fills `output` with what it printed (stdout and stderr).
inline int RunVoiceOracle(const std::string& script,
                          const std::string& args,
                          std::string* output) {
  const std::string cmd = "/usr/bin/python3 '" VEXO_TEST_DATA_DIR "/voice/" +
                          script + "' " + args + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) {
    return -1;
  }
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), p)) > 0) {
    output->append(buf, n);
  }
  return pclose(p);
}

inline std::vector<float> ReadFloat32File(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                          std::istreambuf_iterator<char>());
  std::vector<float> values(bytes.size() / sizeof(float));
  std::copy(bytes.begin(), bytes.begin() + values.size() * sizeof(float),
            reinterpret_cast<char*>(values.data()));
  return values;
}

}  // namespace voice_test
}  // namespace nbr

#endif  // TESTS_VOICE_PYTHON_ORACLE_H_
