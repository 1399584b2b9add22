#include "effects/music_dsp/processors/dynamics_processors.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

namespace Melodan::VuzezAVO::Processors {

namespace {

using DynamicsScaling = Parameter::ScalingMode;
using GateProcessorUtilities::GateSettings;

constexpr float kDynamicsSmoothingMs = 50.0f;

// exp(-1000 / (ms x rate)); a time or rate that gives no factor in [0, 1]
// (no rate yet, NaN) follows at once.
float gateCoefficient(float ms, double sampleRate) {
  const float c = static_cast<float>(std::exp(-1000.0 / (ms * sampleRate)));
  return c >= 0.0f && c <= 1.0f ? c : 0.0f;
}

// The key of a stereo main input from the sidechain: channels 0 and 1, or
// channel 0 twice.
std::pair<float, float> stereoSidechainKey(const Core::AudioBufferView& side,
                                           int32_t i) {
  if (side.numChannels == 1) {
    return {side.channels[0][i], side.channels[0][i]};
  }
  return {side.channels[0][i], side.channels[1][i]};
}

// The sidechain counts only while its bus is active and the block holds its
// channels.
bool sidechainPresent(const IAudioBuses& buses,
                      const Core::AudioBufferView& side) {
  const AudioBusesConfiguration& configuration = buses.getActiveConfiguration();
  return configuration.inputs.size() > 1 && configuration.inputs[1].isActive &&
         side.numChannels > 0;
}

// Writes a stereo result to the output: channels 0 and 1, or their mean on a
// one-channel output.
void writeStereoResult(const Core::AudioBufferView& out,
                       int32_t i,
                       float left,
                       float right) {
  if (out.numChannels == 1) {
    out.channels[0][i] = (left + right) * 0.5f;
    return;
  }
  out.channels[0][i] = left;
  out.channels[1][i] = right;
}

void writeMonoResult(const Core::AudioBufferView& out, int32_t i, float y) {
  for (int32_t c = 0; c < out.numChannels; ++c) {
    out.channels[c][i] = y;
  }
}

}  // namespace

AudioBuses createDynamicsProcessorBuses() {
  return AudioBusesBuilder()
      .addInputBus("Main Input", AudioBusKind::MainMonoOrStereo)
      .addInputBus("Sidechain Input", AudioBusKind::AuxMonoOrStereo)
      .addOutputBus("Main Output", AudioBusKind::MainMonoOrStereo)
      .createAudioBuses();
}

CompressorProcessor::CompressorProcessor()
    : buses_(createDynamicsProcessorBuses()) {
  parameters_.addBoolParameter("Bypass", false);
  parameters_.addFloatParameter("Ratio", DynamicsScaling::Linear, 1.0f, 40.0f,
                                1.0f, 1.0f);
  parameters_.addFloatParameter("Threshold dB", DynamicsScaling::Linear, -70.0f,
                                0.0f, 0.0f, 1.0f);
  parameters_.addFloatParameter("Knee dB", DynamicsScaling::Linear, 0.0f, 18.0f,
                                6.0f, 1.0f);
  parameters_.addFloatParameter("Attack", DynamicsScaling::Linear, 0.005f,
                                250.0f, 0.25f, 1.0f);
  parameters_.addFloatParameter("Release", DynamicsScaling::Linear, 1.0f,
                                2500.0f, 100.0f, 1.0f);
  parameters_.addBoolParameter("Auto Makeup Gain", true);
  parameters_.addFloatParameter("Output Gain dB", DynamicsScaling::Linear,
                                -35.0f, 35.0f, 0.0f, 1.0f);
  parameters_.addFloatParameter("Lookahead", DynamicsScaling::Linear, 0.0f,
                                10.0f, 0.0f, 1.0f);
  parameters_.addBoolParameter("Use External Sidechain", false);
}

void CompressorProcessor::readSettings() {
  target_.thresholdDb = parameters_.at(kThresholdIndex).getPlainValue();
  target_.ratio = parameters_.at(kRatioIndex).getPlainValue();
  target_.kneeDb = parameters_.at(kKneeIndex).getPlainValue();
  target_.attackMs = parameters_.at(kAttackIndex).getPlainValue();
  target_.releaseMs = parameters_.at(kReleaseIndex).getPlainValue();
  target_.outputGain =
      std::pow(10.0f, parameters_.at(kOutputGainIndex).getPlainValue() / 20.0f);
  target_.lookaheadMs = parameters_.at(kLookaheadIndex).getPlainValue();
  // Half the reduction a 0 dBFS signal gets.
  target_.makeUpDb =
      parameters_.at(kAutoMakeupIndex).getBoolValue()
          ? -0.5f * DSP::gainComputer(0.0f, target_.ratio, target_.thresholdDb,
                                      target_.kneeDb)
          : 0.0f;
}

void CompressorProcessor::startSmoothers() {
  const float values[7] = {target_.thresholdDb, target_.ratio,
                           target_.kneeDb,      target_.attackMs,
                           target_.releaseMs,   target_.makeUpDb,
                           target_.outputGain};
  for (size_t k = 0; k < smoothers_.size(); ++k) {
    smoothers_[k].state = values[k];
  }
  current_ = target_;
}

void CompressorProcessor::advanceSmoothers() {
  current_.thresholdDb = smoothers_[0].step(target_.thresholdDb);
  current_.ratio = smoothers_[1].step(target_.ratio);
  current_.kneeDb = smoothers_[2].step(target_.kneeDb);
  current_.attackMs = smoothers_[3].step(target_.attackMs);
  current_.releaseMs = smoothers_[4].step(target_.releaseMs);
  current_.makeUpDb = smoothers_[5].step(target_.makeUpDb);
  current_.outputGain = smoothers_[6].step(target_.outputGain);
  current_.lookaheadMs = target_.lookaheadMs;
  core_.setThreshold(current_.thresholdDb);
  core_.setRatio(current_.ratio);
  core_.setKnee(current_.kneeDb);
  core_.setAttack(current_.attackMs);
  core_.setRelease(current_.releaseMs);
  core_.setMakeUp(current_.makeUpDb);
  core_.setLookAhead(current_.lookaheadMs);
}

void CompressorProcessor::prepare(int32_t /*maximumBlockSize*/,
                                  double sampleRate) {
  sampleRate_ = sampleRate;
  readSettings();
  core_.setThreshold(target_.thresholdDb);
  core_.setRatio(target_.ratio);
  core_.setKnee(target_.kneeDb);
  core_.setAttack(target_.attackMs);
  core_.setRelease(target_.releaseMs);
  core_.setMakeUp(target_.makeUpDb);
  core_.setLookAhead(target_.lookaheadMs);
  core_.prepare(sampleRate);
  // A look-ahead that grows while rendering must not allocate.
  core_.reserveLookAhead(kMaximumLookaheadMs);
  const float coefficient =
      DSP::smoothingCoefficient(0, kDynamicsSmoothingMs, sampleRate);
  for (SignalPath::ParameterSmoother& smoother : smoothers_) {
    smoother.coefficient = coefficient;
  }
  core_.reset();
  startSmoothers();
}

void CompressorProcessor::reset() {
  readSettings();
  core_.reset();
  startSmoothers();
}

void CompressorProcessor::process(Core::Block& input, Core::Block& output) {
  if (!(sampleRate_ > 0.0)) {
    return;
  }
  SignalPath::applyBlockParameterChanges(parameters_, input.parameterChanges);
  readSettings();
  if (parameters_.at(kBypassIndex).getBoolValue()) {
    SignalPath::copyMainBusBounded(buses_, input, output);
    return;
  }
  const Core::AudioBufferView main =
      SignalPath::boundedBusView(buses_, input, 0, 0);
  const Core::AudioBufferView side =
      SignalPath::boundedBusView(buses_, input, 0, 1);
  const Core::AudioBufferView out =
      SignalPath::boundedBusView(buses_, output, 1, 0);
  if (main.numChannels <= 0 || out.numChannels <= 0) {
    return;
  }
  const int32_t n = std::min(main.numSamples, out.numSamples);
  const bool external = parameters_.at(kExternalSidechainIndex).getBoolValue();
  const bool sidechain = external && sidechainPresent(buses_, side);
  for (int32_t i = 0; i < n; ++i) {
    advanceSmoothers();
    const float g = current_.outputGain;
    if (main.numChannels == 2) {
      const std::pair<float, float> x = {main.channels[0][i],
                                         main.channels[1][i]};
      std::pair<float, float> key = x;
      if (external) {
        key = sidechain ? stereoSidechainKey(side, i)
                        : std::pair<float, float>{0.0f, 0.0f};
      }
      const std::pair<float, float> y = core_.processStereo(x, key);
      writeStereoResult(out, i, y.first * g, y.second * g);
    } else {
      const float x = SignalPath::channelMean(main, i);
      float key = x;
      if (external) {
        key = sidechain ? SignalPath::channelMean(side, i) : 0.0f;
      }
      writeMonoResult(out, i, core_.processMono(x, key) * g);
    }
  }
}

int32_t CompressorProcessor::getLatencySamples() const {
  const double samples =
      static_cast<double>(current_.lookaheadMs) * sampleRate_ / 1000.0;
  return samples > 0.0 ? static_cast<int32_t>(samples) : 0;
}

bool CompressorProcessor::setAudioBusesConfiguration(
    const AudioBusesConfiguration& configuration) {
  return buses_.setActiveConfiguration(configuration);
}

Core::StateData CompressorProcessor::getState() const {
  return createParametersState(parameters_);
}

bool CompressorProcessor::setState(const Core::StateData& state) {
  return setParametersFromState(state, parameters_);
}

GateDetector::GateDetector(float thresholdDb, float hysteresisDb)
    : hysteresisDb_(hysteresisDb), thresholdDb_(thresholdDb) {
  updateCoefficients();
}

GateDetector::GateDetector(float thresholdDb,
                           float hysteresisDb,
                           float attackMs,
                           float releaseMs)
    : hysteresisDb_(hysteresisDb),
      thresholdDb_(thresholdDb),
      attackMs_(attackMs),
      releaseMs_(releaseMs) {
  updateCoefficients();
}

void GateDetector::setSampleRate(double sampleRate) {
  sampleRate_ = sampleRate;
  updateCoefficients();
}

void GateDetector::setAttackTime(float ms) {
  attackMs_ = ms;
  updateCoefficients();
}

void GateDetector::setReleaseTime(float ms) {
  releaseMs_ = ms;
  updateCoefficients();
}

void GateDetector::updateCoefficients() {
  attackCoefficient_ = gateCoefficient(attackMs_, sampleRate_);
  releaseCoefficient_ = gateCoefficient(releaseMs_, sampleRate_);
}

void GateDetector::reset() {
  level_ = 0.0f;
  below_ = true;
}

float GateDetector::process(float key) {
  float magnitude = std::fabs(key);
  // A non-finite key would hold the follower at NaN for ever.
  if (!std::isfinite(magnitude)) {
    magnitude = 0.0f;
  }
  const float c = magnitude > level_ ? attackCoefficient_ : releaseCoefficient_;
  level_ = (level_ - magnitude) * c + magnitude;
  const float level =
      level_ == 0.0f ? std::numeric_limits<float>::min() : level_;
  const float levelDb = 20.0f * std::log10(level);
  const bool wasBelow = below_;
  below_ = thresholdDb_ - hysteresisDb_ > levelDb;
  const bool open = wasBelow ? levelDb >= thresholdDb_
                             : levelDb >= thresholdDb_ - hysteresisDb_;
  return open ? 1.0f : 0.0f;
}

namespace GateProcessorUtilities {

GateParameterSettings createParameterSettings() {
  GateParameterSettings settings;
  Parameters& p = settings.parameters;
  settings.thresholdIndex = p.addFloatParameter(
      "Threshold dB", DynamicsScaling::Linear, -70.0f, 6.0f, -12.0f, 1.0f);
  settings.hysteresisIndex = p.addFloatParameter(
      "Hysteresis dB", DynamicsScaling::Linear, 0.0f, 24.0f, 3.0f, 1.0f);
  settings.attackIndex = p.addFloatParameter(
      "Attack Time ms", DynamicsScaling::Linear, 0.02f, 150.0f, 3.5f, 1.0f);
  settings.holdIndex = p.addFloatParameter(
      "Hold Time ms", DynamicsScaling::Linear, 1.0f, 1500.0f, 10.0f, 1.0f);
  settings.releaseIndex = p.addFloatParameter(
      "Release Time ms", DynamicsScaling::Linear, 0.1f, 3000.0f, 15.0f, 1.0f);
  settings.noiseFloorIndex = p.addFloatParameter(
      "Noise Floor dB", DynamicsScaling::Linear, -75.0f, 0.0f, -40.0f, 1.0f);
  settings.lookAheadIndex = p.addChoiceParameter(
      "Look Ahead", 3, 1, lookAheadChoiceText, lookAheadChoiceIndex);
  settings.externalSidechainIndex =
      p.addBoolParameter("Use External Sidechain", false);
  return settings;
}

std::string lookAheadChoiceText(int32_t index) {
  switch (index) {
    case 0:
      return "0 ms";
    case 1:
      return "1.5 ms";
    case 2:
      return "10 ms";
    default:
      return "Unknown";
  }
}

int32_t lookAheadChoiceIndex(const std::string& text) {
  if (text == "1.5 ms") {
    return 1;
  }
  if (text == "10 ms") {
    return 2;
  }
  return 0;
}

float lookAheadMs(int32_t index) {
  switch (index) {
    case 1:
      return 1.5f;
    case 2:
      return 10.0f;
    default:
      return 0.0f;
  }
}

GateSettings readSettings(const GateParameterSettings& settings) {
  const Parameters& p = settings.parameters;
  GateSettings read;
  read.thresholdDb = p.at(settings.thresholdIndex).getPlainValue();
  read.hysteresisDb = p.at(settings.hysteresisIndex).getPlainValue();
  read.attackMs = p.at(settings.attackIndex).getPlainValue();
  read.holdMs = p.at(settings.holdIndex).getPlainValue();
  read.releaseMs = p.at(settings.releaseIndex).getPlainValue();
  read.noiseFloorDb = p.at(settings.noiseFloorIndex).getPlainValue();
  read.lookaheadMs = lookAheadMs(p.at(settings.lookAheadIndex).getIntValue());
  return read;
}

void GateSmoothers::setCoefficients(float timeMs, double sampleRate) {
  const float coefficient = DSP::smoothingCoefficient(0, timeMs, sampleRate);
  for (SignalPath::ParameterSmoother& smoother : smoothers) {
    smoother.coefficient = coefficient;
  }
}

void GateSmoothers::start(const GateSettings& settings) {
  smoothers[0].state = settings.thresholdDb;
  smoothers[1].state = settings.hysteresisDb;
  smoothers[2].state = settings.attackMs;
  smoothers[3].state = settings.holdMs;
  smoothers[4].state = settings.releaseMs;
  smoothers[5].state = settings.noiseFloorDb;
}

GateSettings GateSmoothers::step(const GateSettings& target) {
  GateSettings current;
  current.thresholdDb = smoothers[0].step(target.thresholdDb);
  current.hysteresisDb = smoothers[1].step(target.hysteresisDb);
  current.attackMs = smoothers[2].step(target.attackMs);
  current.holdMs = smoothers[3].step(target.holdMs);
  current.releaseMs = smoothers[4].step(target.releaseMs);
  current.noiseFloorDb = smoothers[5].step(target.noiseFloorDb);
  current.lookaheadMs = target.lookaheadMs;
  return current;
}

}  // namespace GateProcessorUtilities

namespace {

DSP::EnvelopeGenerator::Settings gateEnvelopeSettings() {
  DSP::EnvelopeGenerator::Settings settings;
  settings.attackMs = 0.0f;
  settings.decayMs = 0.0f;
  settings.sustainLevel = 1.0f;
  settings.holdMs = 0.0f;
  settings.releaseMs = 0.0f;
  settings.envelopeType = 0;
  settings.attackCurve = 0.31536f;
  settings.decayCurve = 0.75f;
  settings.releaseCurve = 0.75f;
  return settings;
}

int32_t gateLookAheadSamples(float lookaheadMs, double sampleRate) {
  const double samples = static_cast<double>(lookaheadMs) * 0.001 * sampleRate;
  return samples > 0.0 ? static_cast<int32_t>(samples) : 0;
}

}  // namespace

GateProcessor::GateProcessor(float detectorAttackMs, float detectorReleaseMs)
    : settings_(GateProcessorUtilities::createParameterSettings()),
      detector_(-12.0f, 3.0f),
      envelope_(gateEnvelopeSettings()),
      buses_(createDynamicsProcessorBuses()) {
  detector_.setAttackTime(detectorAttackMs);
  detector_.setReleaseTime(detectorReleaseMs);
  envelope_.setDecayTime(0.0f);
  envelope_.setSustainLevel(1.0f);
}

void GateProcessor::readTargets() {
  target_ = GateProcessorUtilities::readSettings(settings_);
}

void GateProcessor::prepare(int32_t /*maximumBlockSize*/, double sampleRate) {
  if (!(sampleRate > 0.0)) {
    throw std::runtime_error("Sample rate must be > 0");
  }
  readTargets();
  sampleRate_ = sampleRate;
  detector_.setSampleRate(sampleRate);
  envelope_.setSampleRate(sampleRate);
  const int32_t length = gateLookAheadSamples(target_.lookaheadMs, sampleRate);
  delay0_.setLength(length);
  delay1_.setLength(length);
  smoothers_.setCoefficients(kDynamicsSmoothingMs, sampleRate);
  reset();
}

void GateProcessor::reset() {
  readTargets();
  detector_.setThreshold(target_.thresholdDb);
  detector_.setHysteresis(target_.hysteresisDb);
  envelope_.setAttackTime(target_.attackMs);
  envelope_.setHoldTime(target_.holdMs);
  envelope_.setReleaseTime(target_.releaseMs);
  current_ = target_;
  detector_.reset();
  envelope_.reset();
  delay0_.clear();
  delay1_.clear();
  smoothers_.start(target_);
}

void GateProcessor::process(Core::Block& input, Core::Block& output) {
  if (!(sampleRate_ > 0.0)) {
    return;
  }
  SignalPath::applyBlockParameterChanges(settings_.parameters,
                                         input.parameterChanges);
  readTargets();
  const Core::AudioBufferView main =
      SignalPath::boundedBusView(buses_, input, 0, 0);
  const Core::AudioBufferView side =
      SignalPath::boundedBusView(buses_, input, 0, 1);
  const Core::AudioBufferView out =
      SignalPath::boundedBusView(buses_, output, 1, 0);
  if (main.numChannels <= 0 || out.numChannels <= 0) {
    return;
  }
  const int32_t n = std::min(main.numSamples, out.numSamples);
  const bool external =
      settings_.parameters.at(settings_.externalSidechainIndex).getBoolValue();
  const bool sidechain = external && sidechainPresent(buses_, side);
  for (int32_t i = 0; i < n; ++i) {
    current_ = smoothers_.step(target_);
    detector_.setThreshold(current_.thresholdDb);
    detector_.setHysteresis(current_.hysteresisDb);
    envelope_.setAttackTime(current_.attackMs);
    envelope_.setHoldTime(current_.holdMs);
    envelope_.setReleaseTime(current_.releaseMs);
    float key = 0.0f;
    if (!external) {
      key = SignalPath::channelMean(main, i);
    } else if (sidechain) {
      key = SignalPath::channelMean(side, i);
    }
    const float env = envelope_.process(detector_.process(key));
    const float gainDb =
        (0.0f - current_.noiseFloorDb) * env + current_.noiseFloorDb;
    const float g = std::pow(10.0f, gainDb / 20.0f);
    if (main.numChannels == 2) {
      const float left = main.channels[0][i];
      const float right = main.channels[1][i];
      writeStereoResult(out, i, delay0_.process(left) * g,
                        delay1_.process(right) * g);
    } else {
      const float x = SignalPath::channelMean(main, i);
      writeMonoResult(out, i, delay0_.process(x) * g);
    }
  }
}

int32_t GateProcessor::getLatencySamples() const {
  return gateLookAheadSamples(target_.lookaheadMs, sampleRate_);
}

bool GateProcessor::setAudioBusesConfiguration(
    const AudioBusesConfiguration& configuration) {
  return buses_.setActiveConfiguration(configuration);
}

Core::StateData GateProcessor::getState() const {
  return createParametersState(settings_.parameters);
}

bool GateProcessor::setState(const Core::StateData& state) {
  return setParametersFromState(state, settings_.parameters);
}

}  // namespace Melodan::VuzezAVO::Processors
