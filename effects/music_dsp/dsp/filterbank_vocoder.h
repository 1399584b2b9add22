// The channel vocoder of the effect core's filter-bank vocoder processor: a
// mono modulator is split into logarithmically spaced bands from 80 Hz, the
// envelope of each band is followed by four cascaded one-pole stages, and the
// envelopes are imposed on the same bands of a mono or interleaved stereo
// carrier. The formant shift moves the carrier's band centres relative to the
// modulator's; the release time sets how fast the envelopes fall.
//
// Fixed capacity (96 bands, 8 biquads per band, three chains): nothing
// allocates. One thread per object. Every operation that can refuse its
// arguments returns false and leaves the object unchanged.
#ifndef EFFECTS_MUSIC_DSP_DSP_FILTERBANK_VOCODER_H_
#define EFFECTS_MUSIC_DSP_DSP_FILTERBANK_VOCODER_H_

#include <array>
#include <cstddef>
#include <cstdint>

namespace Melodan {
namespace VuzezAVO {
namespace DSP {

class FilterbankVocoder {
 public:
  static constexpr int32_t kMaximumBands = 96;
  static constexpr int32_t kMaximumOrder = 8;

  // Band count 4..96, order 1..8 (identical biquads in series per band),
  // sample rate 8000..192000 Hz, channel count 1 or 2; false (nothing
  // changed) otherwise. On success: release 0.03 s, formant shift 1, all
  // states cleared, both filter sets and the envelope coefficient computed.
  bool initialise(int32_t bandCount,
                  int32_t order,
                  uint32_t sampleRate,
                  int32_t channelCount);
  // Zeroes all filter and envelope states; settings stay.
  void clear();
  // Carrier and output are interleaved with the channel count, the modulator
  // mono. False for a missing buffer or a count of 0. Before a successful
  // initialise the output is `frames` zeros.
  bool processBlock(const float* carrier,
                    const float* modulator,
                    float* output,
                    uint32_t frames);
  // False outside [0.002, 2] s (or NaN).
  bool setReleaseTime(float seconds);
  float releaseTime() const { return releaseTime_; }
  // False outside [0.25, 4] (or NaN); recomputes the carrier filters only and
  // keeps the filter states.
  bool setFormantShift(float factor);
  float formantShift() const { return formantShift_; }

  int32_t bandCount() const { return bands_; }
  float envelopeCoefficient() const { return envelopeCoefficient_; }

  struct Biquad {
    float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
  };
  // Band centre of the analysis (modulator) filters before any limiting.
  double bandCentre(int32_t band) const;
  const Biquad& analysisFilter(int32_t band) const {
    return analysis_[static_cast<size_t>(band)];
  }
  const Biquad& synthesisFilter(int32_t band) const {
    return synthesis_[static_cast<size_t>(band)];
  }

 private:
  struct Stage {
    float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
  };
  using Chain = std::array<Stage, kMaximumBands * kMaximumOrder>;

  void updateFilters(bool carrierOnly);
  float runBand(const Biquad& filter, Stage* stages, float x) const;

  uint8_t bands_ = 0;
  uint8_t order_ = 0;
  uint8_t channels_ = 0;
  uint32_t sampleRate_ = 0;
  float releaseTime_ = 0.0f;
  float formantShift_ = 0.0f;
  float envelopeCoefficient_ = 0.0f;
  std::array<Biquad, kMaximumBands> analysis_{};
  std::array<Biquad, kMaximumBands> synthesis_{};
  Chain modulatorChain_{};
  Chain carrierChain1_{};
  Chain carrierChain2_{};
  std::array<std::array<float, 4>, kMaximumBands> envelopes_{};
};

}  // namespace DSP
}  // namespace VuzezAVO
}  // namespace Melodan

#endif  // EFFECTS_MUSIC_DSP_DSP_FILTERBANK_VOCODER_H_
