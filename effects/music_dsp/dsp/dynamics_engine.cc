#include "effects/music_dsp/dsp/dynamics_engine.h"

#include <cmath>
#include <limits>

namespace Melodan {
namespace VuzezAVO {
namespace DSP {

namespace {

// Look-ahead times come from stored state; a length beyond this (about 21 s
// at 48 kHz) is a bad setting, not a delay anyone asks for.
constexpr double kMaximumLookAheadSamples = 1 << 20;

int32_t lookAheadLength(float lookAheadMs, double sampleRate) {
  const double samples = lookAheadMs * sampleRate / 1000.0;
  if (!(samples > 0.0))
    return 0;
  if (samples > kMaximumLookAheadSamples)
    return static_cast<int32_t>(kMaximumLookAheadSamples);
  return static_cast<int32_t>(samples);
}

// exp(-1000 / (ms * rate)). A NaN or negative time (or rate) from a bad
// setting would give NaN or a factor above 1, and the follower would never
// come back; such a time follows at once (factor 0).
float followerCoefficient(float ms, double sampleRate) {
  const float c = static_cast<float>(std::exp(-1000.0 / (ms * sampleRate)));
  return c >= 0.0f && c <= 1.0f ? c : 0.0f;
}

}  // namespace

float smoothingCoefficient(int32_t mode, float timeMs, double sampleRate) {
  if (mode != 0)
    return 0.0f;
  return smoothingCoefficient(timeMs, sampleRate);
}

float smoothingCoefficient(float timeMs, double sampleRate) {
  return std::exp(-1000.0f / (timeMs * static_cast<float>(sampleRate)));
}

float gainComputer(float levelDb,
                   float ratio,
                   float thresholdDb,
                   float kneeDb) {
  const float lower = thresholdDb - kneeDb / 2.0f;
  const float upper = thresholdDb + kneeDb / 2.0f;
  if (levelDb <= lower)
    return 0.0f;
  if (levelDb > upper)
    return (thresholdDb + (levelDb - thresholdDb) / ratio) - levelDb;
  const float over = levelDb - lower;
  return (1.0f / ratio - 1.0f) * over * over / (2.0f * kneeDb);
}

float detectorLevel(float sample) {
  float magnitude = std::fabs(sample);
  // A non-finite detector sample would make the reduction infinite or NaN
  // and the follower would never recover; it reads as silence.
  if (magnitude == 0.0f || !std::isfinite(magnitude))
    magnitude = std::numeric_limits<float>::min();
  return 20.0f * std::log10(magnitude);
}

void setFollowerCoefficients(EnvelopeFollower& follower,
                             float attackMs,
                             float releaseMs,
                             double sampleRate) {
  follower.attackCoefficient = followerCoefficient(attackMs, sampleRate);
  follower.releaseCoefficient = followerCoefficient(releaseMs, sampleRate);
}

float followerStep(EnvelopeFollower& follower, float target) {
  const float coefficient = target > follower.state
                                ? follower.attackCoefficient
                                : follower.releaseCoefficient;
  follower.state = target + (follower.state - target) * coefficient;
  return follower.state;
}

void setFollowerState(EnvelopeFollower& follower, float value) {
  follower.state = value;
}

DynamicsEngine::DynamicsEngine() : DynamicsEngine(DynamicsSettings()) {}

DynamicsEngine::DynamicsEngine(const DynamicsSettings& settings)
    : settings_(settings) {
  resizeLines();
  updateCoefficients();
}

void DynamicsEngine::prepare(double sampleRate) {
  settings_.sampleRate = sampleRate;
  resizeLines();
  updateCoefficients();
}

void DynamicsEngine::reset() {
  setFollowerState(follower1_, 0.0f);
  setFollowerState(follower2_, 0.0f);
  line1_.clear();
  line2_.clear();
}

void DynamicsEngine::setAttack(float ms) {
  if (ms == settings_.attackMs)
    return;
  settings_.attackMs = ms;
  updateCoefficients();
}

void DynamicsEngine::setRelease(float ms) {
  if (ms == settings_.releaseMs)
    return;
  settings_.releaseMs = ms;
  updateCoefficients();
}

void DynamicsEngine::setLookAhead(float ms) {
  if (ms == settings_.lookAheadMs)
    return;
  settings_.lookAheadMs = ms;
  resizeLines();
}

void DynamicsEngine::reserveLookAhead(float maximumMs) {
  const int32_t length = lookAheadLength(maximumMs, settings_.sampleRate);
  line1_.reserve(length);
  line2_.reserve(length);
}

void DynamicsEngine::resizeLines() {
  const int32_t length =
      lookAheadLength(settings_.lookAheadMs, settings_.sampleRate);
  line1_.setLength(length);
  line2_.setLength(length);
}

void DynamicsEngine::updateCoefficients() {
  setFollowerCoefficients(follower1_, settings_.attackMs, settings_.releaseMs,
                          settings_.sampleRate);
  setFollowerCoefficients(follower2_, settings_.attackMs, settings_.releaseMs,
                          settings_.sampleRate);
}

float DynamicsEngine::reduction(float detector) const {
  const float r = -gainComputer(detectorLevel(detector), settings_.ratio,
                                settings_.thresholdDb, settings_.kneeDb);
  // A NaN threshold or knee, or a ratio of 0, gives no usable target; the
  // follower keeps its state finite by taking none.
  return std::isfinite(r) ? r : 0.0f;
}

float DynamicsEngine::processMono(float x) {
  return processMono(x, x);
}

float DynamicsEngine::processMono(float signal, float detector) {
  const float g = followerStep(follower1_, reduction(detector));
  const float y = line1_.process(signal);
  return y * std::pow(10.0f, (settings_.makeUpDb - g) / 20.0f);
}

std::pair<float, float> DynamicsEngine::processStereo(float left, float right) {
  return processStereo({left, right}, {left, right});
}

std::pair<float, float> DynamicsEngine::processStereo(
    std::pair<float, float> signal,
    std::pair<float, float> detector) {
  const float gLeft = followerStep(follower1_, reduction(detector.first));
  const float gRight = followerStep(follower2_, reduction(detector.second));
  float aLeft = settings_.makeUpDb - gLeft;
  float aRight = settings_.makeUpDb - gRight;
  if (settings_.stereoLink) {
    const float linked = std::fmin(aLeft, aRight);
    aLeft = linked;
    aRight = linked;
  }
  return {line1_.process(signal.first) * std::pow(10.0f, aLeft / 20.0f),
          line2_.process(signal.second) * std::pow(10.0f, aRight / 20.0f)};
}

}  // namespace DSP
}  // namespace VuzezAVO
}  // namespace Melodan
