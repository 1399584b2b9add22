#include "effects/music_dsp/dsp/chorus_engine.h"

#include <algorithm>
#include <cmath>

#include "effects/music_dsp/dsp/interpolation.h"

namespace Melodan {
namespace VuzezAVO {
namespace DSP {

namespace {

constexpr float kChorusDefaultDelayMs = 4.0f;
constexpr float kChorusDefaultDepthMs = 2.0f;
constexpr float kChorusDefaultRateHz = 1.0f;

void setChorusDefaults(ModulatedDelayLine& line) {
  line.sampleRate = 1.0;
  line.oscillatorRateHz = kChorusDefaultRateHz;
  line.maximumDelayMs = kChorusDefaultDelayMs;
  line.depthMs = kChorusDefaultDepthMs;
  line.maximumDelaySamples = kChorusDefaultDelayMs / 1000.0f;
  line.depthSamples = kChorusDefaultDepthMs / 1000.0f;
  line.phaseIncrement = kChorusDefaultRateHz;
}

// False for a non-finite time (the setter ignores it); negative times become
// 0.
bool usableTime(float& ms) {
  if (!std::isfinite(ms))
    return false;
  ms = std::max(ms, 0.0f);
  return true;
}

}  // namespace

ChorusEngine::ChorusEngine() : ChorusEngine(kDefaultLineLength) {}

ChorusEngine::ChorusEngine(int32_t lineLength)
    : left_(lineLength), right_(lineLength) {
  setChorusDefaults(left_);
  setChorusDefaults(right_);
}

void ChorusEngine::setSampleRate(double sampleRate) {
  if (!(sampleRate > 0.0) || !std::isfinite(sampleRate))
    return;
  for (ModulatedDelayLine* line : {&left_, &right_}) {
    line->sampleRate = sampleRate;
    line->phaseIncrement =
        static_cast<float>(line->oscillatorRateHz / sampleRate);
    line->maximumDelaySamples =
        static_cast<float>(line->maximumDelayMs * sampleRate / 1000.0);
    line->depthSamples =
        static_cast<float>(line->depthMs * sampleRate / 1000.0);
  }
}

void ChorusEngine::setDelay(float ms) {
  if (!usableTime(ms))
    return;
  for (ModulatedDelayLine* line : {&left_, &right_}) {
    line->maximumDelayMs = ms;
    line->depthMs = std::min(line->depthMs, ms);
    line->maximumDelaySamples =
        static_cast<float>(line->sampleRate * ms / 1000.0);
    line->depthSamples =
        std::min(line->depthSamples, line->maximumDelaySamples);
  }
}

void ChorusEngine::setDepth(float ms) {
  if (!usableTime(ms))
    return;
  for (ModulatedDelayLine* line : {&left_, &right_}) {
    line->depthMs = std::min(ms, line->maximumDelayMs);
    line->depthSamples =
        std::min(static_cast<float>(line->sampleRate * ms / 1000.0),
                 line->maximumDelaySamples);
  }
}

void ChorusEngine::setRate(float hz) {
  if (!std::isfinite(hz))
    return;
  for (ModulatedDelayLine* line : {&left_, &right_}) {
    line->oscillatorRateHz = hz;
    line->phaseIncrement = static_cast<float>(hz / line->sampleRate);
  }
}

void ChorusEngine::setSpread(float spread) {
  spread_ = spread;
  leftOffsetB_ = -0.375f * spread;
  rightOffsetB_ = 0.125f * spread - 0.25f;
}

void ChorusEngine::setFeedback(float feedback) {
  feedback_ = std::isnan(feedback) ? 0.0f : std::clamp(feedback, -1.0f, 1.0f);
}

bool ChorusEngine::setOscillatorTable(const std::vector<float>& table) {
  // The lookup would read entry 0 of an empty table.
  if (table.empty())
    return false;
  left_.oscillatorTable = table;
  right_.oscillatorTable = table;
  return true;
}

void ChorusEngine::reset() {
  for (ModulatedDelayLine* line : {&left_, &right_}) {
    line->phase = 0.0f;
    line->line.clear();
    line->delayClamped = false;
  }
}

float ChorusEngine::tapDelay(ModulatedDelayLine& line, float offset) {
  const float sine = readTableWrapped(
      line.oscillatorTable.data(),
      static_cast<int32_t>(line.oscillatorTable.size()), line.phase + offset);
  float delay = line.maximumDelaySamples - line.depthSamples * sine;
  if (delay < 0.0f) {
    delay = 0.0f;
    line.delayClamped = true;
  }
  return delay;
}

std::pair<float, float> ChorusEngine::processStereo(float left, float right) {
  if (bypass_)
    return {left, right};
  float wetLeft;
  float wetRight;
  if (spread_ > 0.0f) {
    wetLeft =
        0.5f * (left_.line.readAtDelay(left, tapDelay(left_, leftOffsetA_)) +
                left_.line.readAtDelay(left, tapDelay(left_, leftOffsetB_)));
    wetRight =
        0.5f *
        (right_.line.readAtDelay(right, tapDelay(right_, rightOffsetA_)) +
         right_.line.readAtDelay(right, tapDelay(right_, rightOffsetB_)));
  } else {
    wetLeft = left_.line.readAtDelay(left, tapDelay(left_, leftOffsetA_));
    wetRight = right_.line.readAtDelay(right, tapDelay(right_, rightOffsetA_));
  }
  left_.line.write(wetLeft * feedback_ + left);
  left_.advancePhase();
  right_.line.write(wetRight * feedback_ + right);
  right_.advancePhase();
  return {(1.0f - mix_) * left + mix_ * wetLeft,
          (1.0f - mix_) * right + mix_ * wetRight};
}

}  // namespace DSP
}  // namespace VuzezAVO
}  // namespace Melodan
