// Pitch shifting of one mono stream without changing its duration, one
// sample in and one out per call: a synchronous overlap-add of Hann-windowed
// frames (half-frame overlap) stretches the signal in time by the ratio, each
// frame placed where it lines up with the tail of the previous one, and the
// interpolating resampler brings every overlap-added half frame back to the
// input's length. Frame positions are aligned on pitch marks: the rising zero
// crossings of a smoothed, centred copy of the input.
//
// One thread per engine; ratio, type and quality change between samples.
// Everything is allocated at construction.
#ifndef EFFECTS_MUSIC_DSP_DSP_TIME_DOMAIN_PITCH_SHIFTER_H_
#define EFFECTS_MUSIC_DSP_DSP_TIME_DOMAIN_PITCH_SHIFTER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "effects/music_dsp/dsp/filter_types.h"
#include "effects/music_dsp/dsp/interpolating_resampler.h"

namespace Melodan {
namespace VuzezAVO {
namespace DSP {

// How hard the frame search looks for the best alignment.
enum PitchShiftQuality : int32_t {
  Fastest = 0,           // first pitch-marked candidate
  Moderate = 1,          // best correlation among marked candidates
  HighQuality = 2,       // coarse search (steps 16/8), fine search +-4
  UltraHighQuality = 3,  // coarse search (steps 8/4), fine search +-2
};

// "Fastest" ... "UltraHighQuality"; "Unknown" for any other value.
std::string pitchShiftQualityName(int32_t quality);
// Exact, case-sensitive match; any other text gives Moderate.
int32_t pitchShiftQualityFromName(const std::string& name);

// Marks the rising zero crossings of the input after two leaky integrators
// and the removal of a running mean over 2m + 1 samples. A mark refers to
// the sample m before the newest one.
class PitchMarkDetector {
 public:
  // m must be in [0, 2^30): std::length_error otherwise.
  explicit PitchMarkDetector(int32_t halfWidth);

  bool process(float x);
  void reset();

  int32_t halfWidth() const { return halfWidth_; }

 private:
  int32_t halfWidth_;
  int32_t windowLength_;
  int64_t counter_ = 0;
  std::vector<float> ring_;
  int32_t index_ = 0;
  double sum_ = 0.0;
  LeakyIntegrator first_;
  LeakyIntegrator second_;
  float residual_ = 0.0f;
  float previousResidual_ = 0.0f;
};

class TimeDomainPitchShifter {
 public:
  static constexpr int32_t kOutputFrameCapacity = 8192;
  static constexpr int32_t kMaximumFrameLength = 16384;

  // frameLength N even, in [2, 16384] (std::invalid_argument otherwise, as
  // the resampler's ring takes at most N/2 samples per frame); halfWidth as
  // for PitchMarkDetector. The history holds lengthFactor x N samples, at
  // least N and at most 64 N (a non-finite factor counts as 2). The ratio is
  // limited as by setPitchRatio (NaN counts as 1).
  TimeDomainPitchShifter(int32_t frameLength,
                         int32_t halfWidth,
                         int32_t interpolationType,
                         int32_t quality,
                         float pitchRatio,
                         float lengthFactor);

  // A different ratio is applied at the next frame start. The ratio is
  // clamped so that the output frame length stays in [2, 8192]; NaN is
  // ignored.
  void setPitchRatio(float ratio);
  void setInterpolationType(int32_t type);
  void setQuality(int32_t quality) { quality_ = quality; }
  float processSample(float x);
  // History length plus the resampler's latency.
  int32_t latency() const;
  // Clears every buffer and restarts; lengths, ratio and pending flag stay.
  void reset();

  float pitchRatio() const { return pitchRatio_; }
  int32_t frameLength() const { return frameLength_; }
  int32_t historyLength() const { return historyLength_; }
  // Output samples per frame at the current ratio, and of the frame playing.
  int32_t outputFrameLength() const { return newLength_; }
  int32_t playingFrameLength() const { return currentLength_; }
  int32_t outputIndex() const { return outputIndex_; }
  float resamplingRatio() const { return resamplingRatio_; }
  const float* outputFrame() const { return outputFrame_.data(); }
  // Offset of the last frame from the oldest stored sample.
  int32_t lastFrameOffset() const { return lastOffset_; }

 private:
  int32_t lengthForRatio(float ratio) const;
  float clampRatio(float ratio) const;
  void makeFrame();
  int32_t searchOffset() const;
  float correlation(int32_t j, int32_t i) const;
  bool marked(int32_t j) const;

  int32_t frameLength_;
  int32_t half_;
  int32_t newLength_ = 0;
  int32_t currentLength_ = 0;
  int32_t halfWidth_;
  int32_t historyLength_;
  std::vector<float> window_;
  std::vector<float> history_;
  std::vector<uint8_t> historyMarks_;
  std::vector<float> accumulator_;
  std::vector<float> template_;
  std::vector<uint8_t> templateMarks_;
  std::vector<float> windowed_;
  int32_t writeIndex_ = 0;
  int32_t markOffset_ = 0;
  int32_t outputIndex_ = 0;
  float resamplingRatio_ = 1.0f;
  float pitchRatio_ = 1.0f;
  int32_t interpolationType_;
  int32_t quality_;
  InterpolatingResampler resampler_;
  PitchMarkDetector detector_;
  std::vector<float> outputFrame_;
  bool pending_ = false;
  int32_t lastOffset_ = 0;
};

}  // namespace DSP
}  // namespace VuzezAVO
}  // namespace Melodan

#endif  // EFFECTS_MUSIC_DSP_DSP_TIME_DOMAIN_PITCH_SHIFTER_H_
