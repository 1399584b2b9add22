// Test helpers of the classic noise suppressor: 129-bin power spectra folded
// from a 512-point square-root-Hann transform (kissfft's float build), hop
// 160 samples, and the signal fixtures made by
// tests/data/voice/make_ns_signals.sh (espeak-ng and sox).
#ifndef TESTS_VOICE_NS_NS_TEST_SPECTRA_H_
#define TESTS_VOICE_NS_NS_TEST_SPECTRA_H_

#include <kissfft/kiss_fftr.h>
#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace nimbra {
namespace ns_test {

constexpr int kFftSize = 512;
constexpr int kHop = 160;
constexpr int kFoldedBins = 129;

class SpectrumFolder {
 public:
  SpectrumFolder() : cfg_(kiss_fftr_alloc(kFftSize, 0, nullptr, nullptr)) {
    for (int i = 0; i < kFftSize; ++i) {
      window_[i] =
          static_cast<float>(sqrt(0.5 - 0.5 * cos(2.0 * M_PI * i / kFftSize)));
    }
    for (float& v : line_)
      v = 0.0f;
  }
  ~SpectrumFolder() { kiss_fftr_free(cfg_); }
  SpectrumFolder(const SpectrumFolder&) = delete;
  SpectrumFolder& operator=(const SpectrumFolder&) = delete;

  // Pushes 160 new samples; writes 129 folded powers (room for 153) and
  // returns the frame energy (sum of the 256 lower powers, as the audio
  // processor passes it).
  float Push(const float* samples, float* power) {
    for (int i = 0; i < kFftSize - kHop; ++i)
      line_[i] = line_[i + kHop];
    for (int i = 0; i < kHop; ++i)
      line_[kFftSize - kHop + i] = samples[i];
    float in[kFftSize];
    for (int i = 0; i < kFftSize; ++i)
      in[i] = line_[i] * window_[i];
    kiss_fft_cpx out[kFftSize / 2 + 1];
    kiss_fftr(cfg_, in, out);
    float bins[kFftSize / 2 + 1];
    for (int k = 0; k <= kFftSize / 2; ++k)
      bins[k] = out[k].r * out[k].r + out[k].i * out[k].i;
    float total = 0.0f;
    for (int k = 0; k < 128; ++k) {
      power[k] = bins[2 * k] + bins[2 * k + 1];
      total += power[k];
    }
    power[128] = bins[256];
    return total;
  }

 private:
  kiss_fftr_cfg cfg_;
  float window_[kFftSize];
  float line_[kFftSize];
};

// Runs tests/data/voice/make_ns_signals.sh KIND ... into a private folder
// and returns the 16 kHz samples; empty when the tools are missing.
inline std::vector<float> MakeSignal(const std::string& args) {
  std::string dir_buffer = vexo_test::TempRoot() + "/ns_signal_XXXXXX";
  char* dir = dir_buffer.data();
  std::vector<float> samples;
  if (mkdtemp(dir) == nullptr)
    return samples;
  const std::string raw = std::string(dir) + "/signal.raw";
  const std::string cmd =
      std::string("sh " VEXO_TEST_DATA_DIR "/voice/make_ns_signals.sh ") + raw +
      " " + args + " > /dev/null 2>&1";
  const int rc = system(cmd.c_str());
  std::ifstream f(raw, std::ios::binary);
  int16_t s;
  while (f.read(reinterpret_cast<char*>(&s), sizeof(s)))
    samples.push_back(static_cast<float>(s));
  unlink(raw.c_str());
  rmdir(dir);
  if (rc != 0)
    samples.clear();
  return samples;
}

}  // namespace ns_test
}  // namespace nimbra

#endif  // TESTS_VOICE_NS_NS_TEST_SPECTRA_H_
