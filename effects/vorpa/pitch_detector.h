// The "VODU Pitch Detector": pitch estimation of a monophonic float signal.
// Samples collect into overlapping frames (frame size N, a hop apart); each
// frame is analysed with a probabilistic YIN method (squared-difference
// function through an FFT autocorrelation, cumulative mean normalised
// difference, troughs weighted by a Beta(1, 10) threshold prior) into pitch
// candidates in MIDI note numbers with probabilities, which the candidate
// tracker turns into a decision `history` frames late. Rates above 25000 Hz
// are decimated by two first, so 44.1 and 48 kHz cost what 22.05 and 24 kHz
// cost. Every array is allocated at construction; `process` allocates only
// when it appends to the caller's output list. Frames span `process` calls,
// so results do not depend on how the stream is cut. One thread at a time.
#ifndef EFFECTS_VORPA_PITCH_DETECTOR_H_
#define EFFECTS_VORPA_PITCH_DETECTOR_H_

#include <complex>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "effects/music_dsp/dsp/fft.h"
#include "effects/vorpa/pitch_candidate_tracking.h"

namespace Vorpa {

// The regularised incomplete beta function I_x(a, b) through Lentz's
// continued fraction: NaN for x outside [0, 1] or without convergence in
// 201 terms.
float regularizedIncompleteBeta(float a, float b, float x);

// Autocorrelation of n samples through real FFTs of size 2n.
class FftCorrelator {
 public:
  explicit FftCorrelator(size_t n);
  // r[tau] = sum over j of x[j] * x[j + tau], tau = 0 ... n - 1.
  void autocorrelate(const float* x, float* r);

 private:
  size_t n_;
  std::vector<float> padded_;
  std::vector<float> reversed_;
  std::vector<std::complex<float>> spectrum_;
  std::vector<std::complex<float>> reversedSpectrum_;
  std::vector<float> output_;
  Melodan::VuzezAVO::DSP::FFT<float> fft_;
};

// d(tau): the mean of (x[j] - x[j + tau])^2 over the n - tau pairs.
class DifferenceFunction {
 public:
  explicit DifferenceFunction(size_t n);
  // Fills d[0 .. n) and returns it.
  const float* compute(const float* x);

 private:
  size_t n_;
  std::vector<float> autocorrelation_;
  FftCorrelator correlator_;
  std::vector<float> difference_;
};

class YinAnalyser {
 public:
  YinAnalyser(size_t n, size_t maximumTroughs);
  // Appends (lag, probability) candidates to the lists (at most 100 each);
  // true when an append was refused for a full list.
  bool analyse(const float* x,
               std::vector<float>* lags,
               std::vector<float>* probabilities);
  // The cumulative mean normalised difference of the last analysis (2n
  // entries, those from n/2 on 0).
  const std::vector<float>& normalisedDifference() const { return normalised_; }

 private:
  size_t n_;
  std::vector<float> normalised_;
  std::vector<float> troughValues_;
  std::vector<float> troughLags_;
  DifferenceFunction difference_;
  size_t maximumTroughs_;
};

class PitchDetector {
 public:
  using ResultList = std::vector<std::pair<float, float>>;  // (s, MIDI | -1)

  // Throws std::logic_error for a rate other than 16000, 22050, 24000,
  // 32000, 44100 and 48000 Hz. A hop of 0 or above the frame size is taken
  // as the frame size (a frame per hop, nothing read past the buffer).
  explicit PitchDetector(const PitchDetectorSettings& settings);
  // As above with the frame size and the fallback flag given apart; the
  // time stamps then advance by a quarter of the frame size per frame.
  PitchDetector(uint64_t frameSize,
                int32_t fallback,
                const PitchDetectorSettings& settings);

  // Appends one (time, pitch) pair per completed frame when `out` is given
  // (the frame counter advances only then); returns the last f0 (MIDI note
  // number, -1 when unvoiced). A count of 0 or less does nothing.
  float process(const float* samples, int64_t count, ResultList* out);
  // Analyses without an output list; a count of -1 means one frame size.
  float process(const float* samples, int64_t count);
  // Zeroes the buffers and empties the tracking lists; the frame counter
  // and the ring position stay.
  void reset();

  float strongestPitch() const { return strongestPitch_; }
  float strongestProbability() const { return strongestProbability_; }
  bool decimates() const { return decimate_; }
  size_t analysisLength() const { return n_; }
  int32_t analysisRate() const { return settings_.sampleRate; }
  uint64_t frameCounter() const { return frameCounter_; }
  const PitchCandidateTracker& tracker() const { return tracker_; }

 private:
  float analyse(const float* frame);

  float strongestPitch_ = -1.0f;
  float strongestProbability_ = 0.0f;
  PitchCandidateTracker tracker_;
  size_t n_;
  PitchDetectorSettings settings_;
  bool decimate_;
  YinAnalyser yin_;
  std::vector<float> lags_;
  std::vector<float> probabilities_;
  std::vector<float> decimated_;
  size_t frameSize_;
  size_t hop_;
  size_t fill_ = 0;
  float lastF0_ = -1.0f;
  std::vector<float> input_;
  bool fallback_;
  uint64_t frameCounter_ = 0;
  uint64_t timeHop_;
};

// Small helpers of the module.
float hannWindowValue(int64_t i, int64_t n);
float pitchDivergence(const float* p, const float* q, size_t count);
int32_t pitchClassOf(float midi);
float pitchCloseness(float a, float b, float width);
float int16SampleToFloat(int16_t sample);
float hzToMidi(float hz);
// The vertex (abscissa, ordinate) of the parabola through three points.
std::pair<float, float> parabolaVertex(float x0,
                                       float y0,
                                       float x1,
                                       float y1,
                                       float x2,
                                       float y2);

}  // namespace Vorpa

#endif  // EFFECTS_VORPA_PITCH_DETECTOR_H_
