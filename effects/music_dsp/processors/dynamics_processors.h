// The dynamics processors: "Compressor" (feed-forward, soft knee, automatic
// make-up gain, look-ahead) and "Gate" (a noise gate with hysteresis, hold
// time, a noise floor and look-ahead), beside the gate's level detector and
// its parameter settings. Both take their key from the main input or, with
// "Use External Sidechain", from the second input bus ("Sidechain Input",
// inactive by default; its channels follow the main input's in the block).
//
// Both smooth their settings with 50 ms one-pole smoothers and run sample by
// sample on the rendering thread without allocating: the compressor reserves
// its look-ahead lines for the longest look-ahead (10 ms) when prepared, the
// gate sizes its lines in prepare. A process before prepare, or on a block
// whose main buses have no channels, leaves the output block untouched.
#ifndef EFFECTS_MUSIC_DSP_PROCESSORS_DYNAMICS_PROCESSORS_H_
#define EFFECTS_MUSIC_DSP_PROCESSORS_DYNAMICS_PROCESSORS_H_

#include <stdint.h>

#include <array>
#include <string>

#include "effects/music_dsp/dsp/delay_lines.h"
#include "effects/music_dsp/dsp/dynamics_engine.h"
#include "effects/music_dsp/dsp/envelope_generator.h"
#include "effects/music_dsp/processors/processor.h"
#include "effects/music_dsp/processors/processor_signal_path.h"

namespace Melodan::VuzezAVO::Processors {

// Main Input (mono or stereo), Sidechain Input (mono or stereo, inactive),
// Main Output (mono or stereo).
AudioBuses createDynamicsProcessorBuses();

class CompressorProcessor : public IProcessor {
 public:
  static constexpr int32_t kBypassIndex = 0;
  static constexpr int32_t kRatioIndex = 1;
  static constexpr int32_t kThresholdIndex = 2;
  static constexpr int32_t kKneeIndex = 3;
  static constexpr int32_t kAttackIndex = 4;
  static constexpr int32_t kReleaseIndex = 5;
  static constexpr int32_t kAutoMakeupIndex = 6;
  static constexpr int32_t kOutputGainIndex = 7;
  static constexpr int32_t kLookaheadIndex = 8;
  static constexpr int32_t kExternalSidechainIndex = 9;
  static constexpr float kMaximumLookaheadMs = 10.0f;

  struct Settings {
    float thresholdDb = 0.0f;
    float ratio = 1.0f;
    float kneeDb = 0.0f;
    float attackMs = 1.0f;
    float releaseMs = 1.0f;
    float makeUpDb = 0.0f;
    float outputGain = 1.0f;  // linear
    float lookaheadMs = 0.0f;
  };

  CompressorProcessor();

  void prepare(int32_t maximumBlockSize, double sampleRate) override;
  void reset() override;
  void process(Core::Block& input, Core::Block& output) override;
  // int(look-ahead ms x rate / 1000) of the smoothed settings, for both.
  int32_t getLatencySamples() const override;
  int32_t getTailSamples() const override { return getLatencySamples(); }
  const IAudioBuses& getAudioBuses() const override { return buses_; }
  bool setAudioBusesConfiguration(
      const AudioBusesConfiguration& configuration) override;
  std::string getName() const override { return "Compressor"; }
  Parameters& getParameters() override { return parameters_; }
  Core::StateData getState() const override;
  bool setState(const Core::StateData& state) override;

  const Settings& smoothedSettings() const { return current_; }
  const DSP::DynamicsEngine& core() const { return core_; }

 private:
  void readSettings();
  void startSmoothers();
  void advanceSmoothers();

  Parameters parameters_;
  std::array<SignalPath::ParameterSmoother, 7> smoothers_;
  Settings target_;
  Settings current_;
  DSP::DynamicsEngine core_;
  double sampleRate_ = 0.0;
  AudioBuses buses_;
};

// The gate's peak follower and open/closed decision with hysteresis.
class GateDetector {
 public:
  GateDetector(float thresholdDb, float hysteresisDb);
  GateDetector(float thresholdDb,
               float hysteresisDb,
               float attackMs,
               float releaseMs);

  // Each recomputes both coefficients.
  void setSampleRate(double sampleRate);
  void setAttackTime(float ms);
  void setReleaseTime(float ms);
  void updateCoefficients();
  void setThreshold(float db) { thresholdDb_ = db; }
  void setHysteresis(float db) { hysteresisDb_ = db; }
  // Level 0, below true.
  void reset();
  // 1 open, 0 closed.
  float process(float key);

  float attackCoefficient() const { return attackCoefficient_; }
  float releaseCoefficient() const { return releaseCoefficient_; }
  float level() const { return level_; }
  bool isBelow() const { return below_; }
  double sampleRate() const { return sampleRate_; }
  float attackTime() const { return attackMs_; }
  float releaseTime() const { return releaseMs_; }
  float threshold() const { return thresholdDb_; }
  float hysteresis() const { return hysteresisDb_; }

 private:
  float attackCoefficient_ = 0.0f;
  float releaseCoefficient_ = 0.0f;
  float level_ = 0.0f;
  bool below_ = true;
  float hysteresisDb_;
  double sampleRate_ = 0.0;
  float thresholdDb_;
  float attackMs_ = 5.0f;
  float releaseMs_ = 100.0f;
};

namespace GateProcessorUtilities {

struct GateSettings {
  float thresholdDb = -12.0f;
  float hysteresisDb = 3.0f;
  float attackMs = 3.5f;
  float holdMs = 10.0f;
  float releaseMs = 15.0f;
  float noiseFloorDb = -40.0f;
  float lookaheadMs = 1.5f;
};

struct GateParameterSettings {
  Parameters parameters;
  int32_t thresholdIndex = 0;
  int32_t hysteresisIndex = 0;
  int32_t attackIndex = 0;
  int32_t holdIndex = 0;
  int32_t releaseIndex = 0;
  int32_t noiseFloorIndex = 0;
  int32_t lookAheadIndex = 0;
  int32_t externalSidechainIndex = 0;
};

GateParameterSettings createParameterSettings();
// "0 ms", "1.5 ms", "10 ms"; "Unknown" for any other index.
std::string lookAheadChoiceText(int32_t index);
// 1 for exactly "1.5 ms", 2 for exactly "10 ms", 0 for anything else.
int32_t lookAheadChoiceIndex(const std::string& text);
// 0, 1.5 or 10 ms for 0, 1, 2; 0 for anything else.
float lookAheadMs(int32_t index);
GateSettings readSettings(const GateParameterSettings& settings);

// Six one-pole smoothers for the first six settings members.
struct GateSmoothers {
  std::array<SignalPath::ParameterSmoother, 6> smoothers;

  void setCoefficients(float timeMs, double sampleRate);
  void start(const GateSettings& settings);
  // The current settings one sample on; the look-ahead is copied.
  GateSettings step(const GateSettings& target);
};

}  // namespace GateProcessorUtilities

class GateProcessor : public IProcessor {
 public:
  GateProcessor(float detectorAttackMs, float detectorReleaseMs);

  // A rate of 0 or less (or NaN) raises std::runtime_error "Sample rate must
  // be > 0" before anything changes.
  void prepare(int32_t maximumBlockSize, double sampleRate) override;
  void reset() override;
  void process(Core::Block& input, Core::Block& output) override;
  // int(look-ahead ms x 0.001 x rate) of the choice read at the last block,
  // prepare or reset, for both.
  int32_t getLatencySamples() const override;
  int32_t getTailSamples() const override { return getLatencySamples(); }
  const IAudioBuses& getAudioBuses() const override { return buses_; }
  bool setAudioBusesConfiguration(
      const AudioBusesConfiguration& configuration) override;
  std::string getName() const override { return "Gate"; }
  Parameters& getParameters() override { return settings_.parameters; }
  Core::StateData getState() const override;
  bool setState(const Core::StateData& state) override;

  const GateProcessorUtilities::GateSettings& currentSettings() const {
    return current_;
  }
  const GateDetector& detector() const { return detector_; }

 private:
  void readTargets();

  GateProcessorUtilities::GateSettings current_;
  GateProcessorUtilities::GateSettings target_;
  GateProcessorUtilities::GateParameterSettings settings_;
  GateProcessorUtilities::GateSmoothers smoothers_;
  GateDetector detector_;
  DSP::EnvelopeGenerator envelope_;
  DSP::AudioDelayLine delay0_;
  DSP::AudioDelayLine delay1_;
  double sampleRate_ = 0.0;
  AudioBuses buses_;
};

}  // namespace Melodan::VuzezAVO::Processors

#endif  // EFFECTS_MUSIC_DSP_PROCESSORS_DYNAMICS_PROCESSORS_H_
