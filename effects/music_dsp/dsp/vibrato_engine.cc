#include "effects/music_dsp/dsp/vibrato_engine.h"

#include <algorithm>
#include <cmath>

namespace Melodan {
namespace VuzezAVO {
namespace DSP {

namespace {

constexpr double kVibratoPi = 3.14159265358979323846;
// The delay reaches the centre delay plus the depth: twice the centre.
constexpr double kVibratoReachMs = 2.0 * VibratoEngine::kCentreDelayMs;

void setLineRate(ModulatedDelayLine& line, double sampleRate) {
  line.sampleRate = sampleRate;
  line.phaseIncrement =
      static_cast<float>(line.oscillatorRateHz / line.sampleRate);
  line.maximumDelaySamples =
      static_cast<float>(line.maximumDelayMs * sampleRate / 1000.0);
  line.depthSamples = static_cast<float>(line.depthMs * sampleRate / 1000.0);
}

}  // namespace

float vibratoDepthMs(float rateHz, float semitones) {
  return static_cast<float>((std::pow(2.0, semitones / 12.0) - 1.0) /
                            (2.0 * kVibratoPi) / rateHz * 1000.0);
}

VibratoEngine::VibratoEngine(int32_t lineLength)
    : left_(lineLength), right_(lineLength) {
  setRate(1.0f);
  setDepth(1.0f);
  wetness_ = 1.0f;
  for (ModulatedDelayLine* line : {&left_, &right_}) {
    line->maximumDelayMs = kCentreDelayMs;
    line->depthMs = std::min(line->depthMs, kCentreDelayMs);
    line->maximumDelaySamples =
        static_cast<float>(kCentreDelayMs * line->sampleRate / 1000.0);
    line->depthSamples =
        std::min(line->depthSamples, line->maximumDelaySamples);
  }
}

void VibratoEngine::prepare(double sampleRate) {
  if (!(sampleRate > 0.0) || !std::isfinite(sampleRate))
    return;
  const double needed = std::ceil(kVibratoReachMs * sampleRate / 1000.0) + 2.0;
  for (ModulatedDelayLine* line : {&left_, &right_}) {
    if (needed > line->line.length())
      line->line = InterpolatingDelayLine(static_cast<int32_t>(needed));
    setLineRate(*line, sampleRate);
  }
}

void VibratoEngine::reset() {
  for (ModulatedDelayLine* line : {&left_, &right_}) {
    line->phase = 0.0f;
    line->line.clear();
    line->delayClamped = false;
  }
}

void VibratoEngine::setRate(float hz) {
  if (!std::isfinite(hz))
    return;
  hz = std::max(hz, 0.0f);
  if (hz == rate_)
    return;
  rate_ = hz;
  deriveDepth();
}

void VibratoEngine::setDepth(float semitones) {
  if (!std::isfinite(semitones) || semitones == depth_)
    return;
  depth_ = semitones;
  deriveDepth();
}

void VibratoEngine::setWetness(float wetness) {
  if (std::isfinite(wetness))
    wetness_ = wetness;
}

void VibratoEngine::deriveDepth() {
  // Rate 0 asks for an infinite swing, which the lines cap at the centre
  // delay; a negative depth gives none.
  const float ms = vibratoDepthMs(rate_, depth_);
  depthMs_ = ms > 0.0f ? ms : 0.0f;
}

void VibratoEngine::applyRequest(ModulatedDelayLine& line) const {
  line.oscillatorRateHz = rate_;
  line.phaseIncrement = static_cast<float>(rate_ / line.sampleRate);
  line.depthMs = std::min(depthMs_, line.maximumDelayMs);
  line.depthSamples =
      std::min(static_cast<float>(line.sampleRate * depthMs_ / 1000.0),
               line.maximumDelaySamples);
}

float VibratoEngine::step(ModulatedDelayLine& line, float x) {
  const float y = line.line.readAtDelay(x, line.modulatedDelay());
  line.line.write(x);
  line.advancePhase();
  return y;
}

std::pair<float, float> VibratoEngine::processStereo(float left, float right) {
  const float v = left_.oscillatorValue();
  const float p = previousOscillator_;
  if ((v >= 0.0f && p <= 0.0f) || (v <= 0.0f && p >= 0.0f)) {
    applyRequest(left_);
    applyRequest(right_);
  }
  const float yLeft = step(left_, left);
  const float yRight = step(right_, right);
  previousOscillator_ = v;
  return {(1.0f - wetness_) * left + wetness_ * yLeft,
          (1.0f - wetness_) * right + wetness_ * yRight};
}

}  // namespace DSP
}  // namespace VuzezAVO
}  // namespace Melodan
