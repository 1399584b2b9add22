// Test signals and a small runner for the external tools used as oracles.
#ifndef TESTS_AUDIO_CODEC_CODEC_TEST_SIGNALS_H_
#define TESTS_AUDIO_CODEC_CODEC_TEST_SIGNALS_H_

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace nbr {
namespace codec_test {

// A voiced, speech-like signal: a 150 Hz harmonic series with a slow
// amplitude movement, interleaved for `channels`.
inline std::vector<int16_t> VoicedSignal(int rate,
                                         int channels,
                                         int samples_per_channel,
                                         double amplitude = 8000.0) {
  std::vector<int16_t> out(static_cast<size_t>(samples_per_channel) * channels);
  for (int i = 0; i < samples_per_channel; ++i) {
    const double t = static_cast<double>(i) / rate;
    double v = 0;
    for (int h = 1; h <= 8; ++h) {
      v += sin(2 * M_PI * 150.0 * h * t + h) / h;
    }
    v *= amplitude * (0.6 + 0.4 * sin(2 * M_PI * 3.0 * t)) / 2.0;
    for (int c = 0; c < channels; ++c) {
      out[static_cast<size_t>(i) * channels + c] =
          static_cast<int16_t>(c == 0 ? v : v * 0.7);
    }
  }
  return out;
}

inline std::vector<int16_t> Tone(int rate,
                                 double hz,
                                 int samples,
                                 double amplitude) {
  std::vector<int16_t> out(samples);
  for (int i = 0; i < samples; ++i) {
    out[i] = static_cast<int16_t>(amplitude * sin(2 * M_PI * hz * i / rate));
  }
  return out;
}

// A unique scratch path below $TMPDIR (else /tmp).
inline std::string TempPath(const std::string& name) {
  return vexo_test::TempRoot() + "/vexo_codec_" + std::to_string(getpid()) +
         "_" + name;
}

inline bool ToolAvailable(const char* tool) {
  std::string cmd = std::string("command -v ") + tool + " >/dev/null 2>&1";
  return system(cmd.c_str()) == 0;
}

inline bool WriteFile(const std::string& path, const void* data, size_t size) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) {
    return false;
  }
  const bool ok = fwrite(data, 1, size, f) == size;
  fclose(f);
  return ok;
}

inline std::vector<uint8_t> ReadFile(const std::string& path) {
  std::vector<uint8_t> data;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) {
    return data;
  }
  uint8_t buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), f)) > 0) {
    data.insert(data.end(), buf, buf + n);
  }
  fclose(f);
  return data;
}

// Runs a shell command built only from fixed text and our own temporary
// paths; returns its standard output.
inline std::string RunCapture(const std::string& cmd, int* status) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) {
    *status = -1;
    return out;
  }
  char buf[1024];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), p)) > 0) {
    out.append(buf, n);
  }
  *status = pclose(p);
  return out;
}

}  // namespace codec_test
}  // namespace nbr

#endif  // TESTS_AUDIO_CODEC_CODEC_TEST_SIGNALS_H_
