// Audio files of the aux stream and file reader tests, made once per test
// program by tests/data/audio/make_aux_fixtures.sh with ffmpeg, and the
// ffmpeg decode that the reader is compared with.
#ifndef TESTS_AUDIO_MIX_AUX_FIXTURES_H_
#define TESTS_AUDIO_MIX_AUX_FIXTURES_H_

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "tests/support/temp_dir.h"

namespace aux_test_fixtures {

// The fixture folder of this process, removed with everything in it when
// the process exits (a forked child that exits leaves it to its parent).
struct FixtureFolderRemover {
  ~FixtureFolderRemover() {
    if (path.empty() || getpid() != owner)
      return;
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::string path;
  pid_t owner = 0;
};

// The folder holding the fixtures; empty (with the reason in `error`) when
// they could not be made.
inline const std::string& FixtureDir(std::string* error = nullptr) {
  static std::string dir;
  static std::string failure;
  static FixtureFolderRemover remover;
  static std::once_flag once;
  std::call_once(once, [] {
    if (system("command -v ffmpeg >/dev/null 2>&1") != 0) {
      failure = "ffmpeg is missing (bash scripts/install_deps.sh)";
      return;
    }
    std::string pattern_buffer =
        vexo_test::TempRoot() + "/vexo_aux_fixtures_XXXXXX";
    char* pattern = pattern_buffer.data();
    if (mkdtemp(pattern) == nullptr) {
      failure = "no temporary folder";
      return;
    }
    remover.path = pattern;
    remover.owner = getpid();
    const std::string script =
        std::string(VEXO_TEST_DATA_DIR) + "/audio/make_aux_fixtures.sh";
    const std::string command = "bash " + script + " " + pattern;
    if (system(command.c_str()) != 0) {
      failure = "fixture script failed: " + command;
      return;
    }
    dir = pattern;
  });
  if (error != nullptr)
    *error = failure;
  return dir;
}

inline std::string Fixture(const std::string& name) {
  return FixtureDir() + "/" + name;
}

// `ffmpeg -i path -f s16le -ar 48000 -ac 2 -`.
inline std::vector<int16_t> FfmpegDecode(const std::string& path,
                                         int stream = -1) {
  std::string command =
      "ffmpeg -hide_banner -loglevel error -i '" + path + "' ";
  if (stream >= 0)
    command += "-map 0:a:" + std::to_string(stream) + " ";
  command += "-f s16le -ar 48000 -ac 2 -";
  std::vector<int16_t> samples;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr)
    return samples;
  int16_t block[4096];
  size_t n;
  while ((n = fread(block, sizeof(int16_t), 4096, pipe)) > 0)
    samples.insert(samples.end(), block, block + n);
  pclose(pipe);
  return samples;
}

// Signal-to-noise ratio in dB of `test` against `reference` over their
// common length.
inline double SnrDb(const std::vector<int16_t>& reference,
                    const std::vector<int16_t>& test) {
  const size_t n = std::min(reference.size(), test.size());
  double signal = 0;
  double noise = 0;
  for (size_t i = 0; i < n; ++i) {
    signal += double(reference[i]) * reference[i];
    const double d = double(reference[i]) - test[i];
    noise += d * d;
  }
  if (noise == 0)
    return 200;
  return 10 * std::log10(signal / noise);
}

}  // namespace aux_test_fixtures

#endif  // TESTS_AUDIO_MIX_AUX_FIXTURES_H_
