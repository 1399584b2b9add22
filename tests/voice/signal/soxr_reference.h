// Reference resampling by soxr (very high quality) and the SNR of a
// resampler's output against it, aligned per delay; speech from espeak-ng.
#ifndef TESTS_VOICE_SIGNAL_SOXR_REFERENCE_H_
#define TESTS_VOICE_SIGNAL_SOXR_REFERENCE_H_

#include <soxr.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace nbr {
namespace voice_test {

inline std::vector<double> SoxrResample(const std::vector<double>& in,
                                        double in_rate,
                                        double out_rate) {
  const size_t out_len =
      static_cast<size_t>(std::llround(in.size() * out_rate / in_rate));
  std::vector<double> out(out_len + 16, 0.0);
  size_t done = 0;
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT64_I, SOXR_FLOAT64_I);
  const soxr_quality_spec_t q = soxr_quality_spec(SOXR_VHQ, 0);
  const soxr_error_t err =
      soxr_oneshot(in_rate, out_rate, 1, in.data(), in.size(), nullptr,
                   out.data(), out.size(), &done, &io, &q, nullptr);
  if (err != nullptr) {
    return {};
  }
  out.resize(done);
  return out;
}

inline std::vector<double> Sine(double freq,
                                double rate,
                                size_t n,
                                double amplitude) {
  std::vector<double> v(n);
  for (size_t i = 0; i < n; ++i) {
    v[i] = amplitude * std::sin(2 * M_PI * freq * i / rate);
  }
  return v;
}

inline std::vector<int16_t> ToInt16(const std::vector<double>& v) {
  std::vector<int16_t> out(v.size());
  for (size_t i = 0; i < v.size(); ++i) {
    const double x = std::round(v[i]);
    out[i] =
        static_cast<int16_t>(x > 32767 ? 32767 : (x < -32768 ? -32768 : x));
  }
  return out;
}

// SNR in dB of `test` against `reference`, with test[i + delay] matched to
// reference[i] for the integer delay in [-max_delay, max_delay] that gives
// the best figure; the first and last `skip` reference samples are left out
// (filter start-up and soxr's edges). *best_delay receives the delay.
inline double AlignedSnr(const std::vector<double>& reference,
                         const std::vector<int16_t>& test,
                         int max_delay,
                         size_t skip,
                         int* best_delay = nullptr) {
  double best = -1000;
  for (int d = -max_delay; d <= max_delay; ++d) {
    double signal = 0;
    double noise = 0;
    for (size_t i = skip; i + skip < reference.size(); ++i) {
      const long j = static_cast<long>(i) + d;
      if (j < 0 || j >= static_cast<long>(test.size())) {
        continue;
      }
      const double e = reference[i] - test[j];
      signal += reference[i] * reference[i];
      noise += e * e;
    }
    if (signal <= 0) {
      continue;
    }
    const double snr = 10 * std::log10(signal / std::max(noise, 1e-9));
    if (snr > best) {
      best = snr;
      if (best_delay != nullptr) {
        *best_delay = d;
      }
    }
  }
  return best;
}

// Least-squares fit of a * sin + b * cos at `freq` over [skip, size - skip).
inline void FitSine(const std::vector<double>& v,
                    double freq,
                    double rate,
                    size_t skip,
                    double* a,
                    double* b) {
  double ss = 0, cc = 0, sc = 0, vs = 0, vc = 0;
  for (size_t i = skip; i + skip < v.size(); ++i) {
    const double s = std::sin(2 * M_PI * freq * i / rate);
    const double c = std::cos(2 * M_PI * freq * i / rate);
    ss += s * s;
    cc += c * c;
    sc += s * c;
    vs += v[i] * s;
    vc += v[i] * c;
  }
  const double det = ss * cc - sc * sc;
  *a = (vs * cc - vc * sc) / det;
  *b = (vc * ss - vs * sc) / det;
}

// SNR in dB of a resampled sine against soxr's, aligned to any (fractional)
// delay: soxr's amplitude at the phase of `test` is the reference, so the
// figure holds the amplitude error, the distortion and the aliases, and not
// the filters' phase.
inline double AlignedSineSnr(const std::vector<double>& reference,
                             const std::vector<int16_t>& test,
                             double freq,
                             double rate,
                             size_t skip) {
  const std::vector<double> t(test.begin(), test.end());
  double ra = 0, rb = 0, ta = 0, tb = 0;
  FitSine(reference, freq, rate, skip, &ra, &rb);
  FitSine(t, freq, rate, skip, &ta, &tb);
  const double ref_amp = std::hypot(ra, rb);
  const double test_amp = std::hypot(ta, tb);
  if (test_amp <= 0) {
    return -1000;
  }
  const double ka = ta * ref_amp / test_amp;
  const double kb = tb * ref_amp / test_amp;
  double signal = 0, noise = 0;
  for (size_t i = skip; i + skip < t.size() && i < reference.size(); ++i) {
    const double r = ka * std::sin(2 * M_PI * freq * i / rate) +
                     kb * std::cos(2 * M_PI * freq * i / rate);
    signal += r * r;
    noise += (t[i] - r) * (t[i] - r);
  }
  return 10 * std::log10(signal / std::max(noise, 1e-9));
}

// About two seconds of espeak-ng speech at 22050 Hz, made in a folder of
// this process; empty when espeak-ng is missing.
inline std::vector<double> EspeakSpeech() {
  std::string dir_buffer = vexo_test::TempRoot() + "/voice_speech_XXXXXX";
  char* dir = dir_buffer.data();
  if (mkdtemp(dir) == nullptr) {
    return {};
  }
  const std::string wav = std::string(dir) + "/speech.wav";
  const std::string cmd =
      "espeak-ng -w " + wav +
      " 'The quick brown fox jumps over the lazy dog, said the voice.' "
      ">/dev/null 2>&1";
  std::vector<double> samples;
  if (system(cmd.c_str()) == 0) {
    std::ifstream f(wav, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(f)),
                            std::istreambuf_iterator<char>());
    // Find the data chunk of the RIFF file.
    size_t pos = 12;
    while (pos + 8 <= bytes.size()) {
      const std::string id(bytes.data() + pos, 4);
      uint32_t size = 0;
      for (int i = 0; i < 4; ++i) {
        size |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[pos + 4 + i]))
                << (8 * i);
      }
      if (id == "data") {
        const size_t end = std::min(bytes.size(), pos + 8 + size);
        for (size_t i = pos + 8; i + 1 < end; i += 2) {
          const int16_t s = static_cast<int16_t>(
              static_cast<uint8_t>(bytes[i]) |
              (static_cast<uint16_t>(static_cast<uint8_t>(bytes[i + 1])) << 8));
          samples.push_back(s);
        }
        break;
      }
      pos += 8 + size + (size & 1);
    }
  }
  unlink(wav.c_str());
  rmdir(dir);
  return samples;
}

}  // namespace voice_test
}  // namespace nbr

#endif  // TESTS_VOICE_SIGNAL_SOXR_REFERENCE_H_
