#include "effects/music_dsp/dsp/filterbank_vocoder.h"

#include <cmath>

namespace Melodan {
namespace VuzezAVO {
namespace DSP {

namespace {

constexpr double kVocoderPi = 3.14159265358979323846;
constexpr double kLowestCentreHz = 80.0;
constexpr double kHighestTopHz = 12000.0;
// At half the rate sin(w) is about 0 and sinh(d w / sin w) overflows, so the
// band's coefficients would be NaN; centres above this fraction of the rate
// (shifted centres, and the top analysis bands at low rates) are computed
// here instead.
constexpr double kHighestCentreFraction = 0.49;

FilterbankVocoder::Biquad bandPass(double centreHz,
                                   double bandwidth,
                                   uint32_t sampleRate) {
  const double limit = kHighestCentreFraction * sampleRate;
  if (!(centreHz <= limit))
    centreHz = limit;
  const float w =
      static_cast<float>(static_cast<float>(centreHz) * 2.0 * kVocoderPi /
                         static_cast<float>(sampleRate));
  const float s = std::sin(w);
  const float c = std::cos(w);
  const float alpha =
      static_cast<float>(std::sinh(static_cast<float>(bandwidth) *
                                   std::log(2.0) / 2.0 * w / s)) *
      s;
  const float a0 = 1.0f + alpha;
  FilterbankVocoder::Biquad filter;
  filter.b0 = alpha / a0;
  filter.b1 = 0.0f;
  filter.b2 = -alpha / a0;
  filter.a1 = -2.0f * c / a0;
  filter.a2 = (1.0f - alpha) / a0;
  return filter;
}

float envelopeCoefficientFor(uint32_t sampleRate, float seconds) {
  return static_cast<float>(
      std::pow(0.01, 1.0 / (static_cast<double>(sampleRate) * seconds)));
}

}  // namespace

bool FilterbankVocoder::initialise(int32_t bandCount,
                                   int32_t order,
                                   uint32_t sampleRate,
                                   int32_t channelCount) {
  if (bandCount < 4 || bandCount > kMaximumBands || order < 1 ||
      order > kMaximumOrder || sampleRate < 8000 || sampleRate > 192000 ||
      channelCount < 1 || channelCount > 2) {
    return false;
  }
  releaseTime_ = 0.03f;
  formantShift_ = 1.0f;
  bands_ = static_cast<uint8_t>(bandCount);
  order_ = static_cast<uint8_t>(order);
  sampleRate_ = sampleRate;
  channels_ = static_cast<uint8_t>(channelCount);
  clear();
  updateFilters(false);
  envelopeCoefficient_ = envelopeCoefficientFor(sampleRate_, releaseTime_);
  return true;
}

void FilterbankVocoder::clear() {
  modulatorChain_.fill(Stage());
  carrierChain1_.fill(Stage());
  carrierChain2_.fill(Stage());
  for (auto& envelope : envelopes_)
    envelope.fill(0.0f);
}

double FilterbankVocoder::bandCentre(int32_t band) const {
  if (bands_ == 0)
    return 0.0;
  const double top = std::fmin(static_cast<double>(sampleRate_), kHighestTopHz);
  const double r = std::pow(top / kLowestCentreHz, 1.0 / bands_);
  return kLowestCentreHz * std::pow(r, band);
}

void FilterbankVocoder::updateFilters(bool carrierOnly) {
  const double top = std::fmin(static_cast<double>(sampleRate_), kHighestTopHz);
  const double r = std::pow(top / kLowestCentreHz, 1.0 / bands_);
  double previous = 0.0;
  for (int32_t i = 0; i < bands_; ++i) {
    const double f = previous > 0.0 ? r * previous : kLowestCentreHz;
    const double bandwidth = (r * f - previous) / f;
    if (!carrierOnly)
      analysis_[i] = bandPass(f, bandwidth, sampleRate_);
    if (formantShift_ == 1.0f) {
      synthesis_[i] = analysis_[i];
    } else {
      synthesis_[i] = bandPass(static_cast<float>(formantShift_ * f), bandwidth,
                               sampleRate_);
    }
    previous = f;
  }
}

float FilterbankVocoder::runBand(const Biquad& filter,
                                 Stage* stages,
                                 float x) const {
  for (int32_t p = 0; p < order_; ++p) {
    Stage& s = stages[p];
    const float y = filter.b0 * x + filter.b1 * s.x1 + filter.b2 * s.x2 -
                    filter.a1 * s.y1 - filter.a2 * s.y2;
    s.x2 = s.x1;
    s.x1 = x;
    s.y2 = s.y1;
    s.y1 = y;
    x = y;
  }
  return x;
}

bool FilterbankVocoder::processBlock(const float* carrier,
                                     const float* modulator,
                                     float* output,
                                     uint32_t frames) {
  if (carrier == nullptr || modulator == nullptr || output == nullptr ||
      frames == 0) {
    return false;
  }
  if (bands_ == 0) {
    for (uint32_t n = 0; n < frames; ++n)
      output[n] = 0.0f;
    return true;
  }
  const bool stereo = channels_ == 2;
  const float a = envelopeCoefficient_;
  const float b = 1.0f - a;
  for (uint32_t n = 0; n < frames; ++n) {
    const float x = modulator[n];
    const float carrierLeft = stereo ? carrier[2 * n] : carrier[n];
    const float carrierRight = stereo ? carrier[2 * n + 1] : 0.0f;
    float left = 0.0f;
    float right = 0.0f;
    for (int32_t j = 0; j < bands_; ++j) {
      const size_t base = static_cast<size_t>(j) * kMaximumOrder;
      const float m = runBand(analysis_[j], &modulatorChain_[base], x);
      const float c =
          runBand(synthesis_[j], &carrierChain1_[base], carrierLeft);
      std::array<float, 4>& e = envelopes_[j];
      e[0] = e[0] * a + std::fabs(m) * b;
      e[1] = e[1] * a + e[0] * b;
      e[2] = e[2] * a + e[1] * b;
      e[3] = e[3] * a + e[2] * b;
      if (stereo) {
        right +=
            e[3] * runBand(synthesis_[j], &carrierChain2_[base], carrierRight);
      }
      left += c * e[3];
    }
    if (stereo) {
      output[2 * n] = left;
      output[2 * n + 1] = right;
    } else {
      output[n] = left;
    }
  }
  return true;
}

bool FilterbankVocoder::setReleaseTime(float seconds) {
  if (!(seconds >= 0.002f && seconds <= 2.0f))
    return false;
  releaseTime_ = seconds;
  // Before initialise there is no rate; the coefficient comes with it.
  if (sampleRate_ != 0)
    envelopeCoefficient_ = envelopeCoefficientFor(sampleRate_, seconds);
  return true;
}

bool FilterbankVocoder::setFormantShift(float factor) {
  if (!(factor >= 0.25f && factor <= 4.0f))
    return false;
  formantShift_ = factor;
  if (bands_ != 0)
    updateFilters(true);
  return true;
}

}  // namespace DSP
}  // namespace VuzezAVO
}  // namespace Melodan
