// Tones made by sox for the audio engine tests: raw signed 16-bit
// little-endian PCM, interleaved. A missing sox fails the calling test with
// a clear message (scripts/install_deps.sh installs it).
#ifndef TESTS_AUDIO_ENGINE_VAE_SOX_TONE_H_
#define TESTS_AUDIO_ENGINE_VAE_SOX_TONE_H_

#include <gtest/gtest.h>
#include <stdint.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace vexo {

// `seconds` of a sine of `hz` at `rate` Hz with `channels` channels, at
// half scale. Empty (and the test marked failed) when sox cannot run.
inline std::vector<int16_t> SoxTone(int rate,
                                    int channels,
                                    double seconds,
                                    double hz) {
  std::string path_buffer = vexo_test::TempRoot() + "/vae_sox_toneXXXXXX";
  char* path = path_buffer.data();
  const int fd = mkstemp(path);
  if (fd < 0) {
    ADD_FAILURE() << "no temporary file for the sox tone";
    return {};
  }
  close(fd);
  char command[512];
  snprintf(command, sizeof(command),
           "sox -q -n -r %d -c %d -b 16 -e signed-integer -L -t raw %s "
           "synth %g sine %g vol 0.5 2>/dev/null",
           rate, channels, path, seconds, hz);
  if (system(command) != 0) {
    unlink(path);
    ADD_FAILURE() << "sox is missing or failed (install it with "
                     "scripts/install_deps.sh): "
                  << command;
    return {};
  }
  std::ifstream file(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(file)),
                          std::istreambuf_iterator<char>());
  unlink(path);
  std::vector<int16_t> samples(bytes.size() / 2);
  for (size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<int16_t>(
        static_cast<uint8_t>(bytes[2 * i]) |
        (static_cast<uint16_t>(static_cast<uint8_t>(bytes[2 * i + 1])) << 8));
  }
  return samples;
}

}  // namespace vexo

#endif  // TESTS_AUDIO_ENGINE_VAE_SOX_TONE_H_
