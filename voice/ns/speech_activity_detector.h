/*
 * SpeechActivityDetector: the echo-canceller processor's speech decision.
 * Per capture frame the processor hands it the power spectrum of the 16 kHz
 * band (257 bins of a 512-point transform) with Update() and then asks
 * Decide() for 2 (speech or hangover), 1 (level 3 only: probably speech) or
 * 0 (no speech).
 *
 * The probability comes from a SpeechProbabilityModel, by default the
 * neural speech model (SpeechNetModel). The detector turns the sequence of
 * probabilities into onsets with an adaptive raise of the onset threshold,
 * a hangover after every onset (50 frames after construction, 6 after each
 * onset) and, at level 3, a longer hangover chosen from the model's second
 * probability.
 *
 * The detector has no reset: it restarts only when its owner makes a new
 * one. It is used by the owner's capture thread only; configuration calls
 * arrive through the owner under the owner's lock. A null spectrum changes
 * nothing (logged once per detector); a probability outside 0..1 from the
 * model is taken as its nearest bound, one that is not a number as 0.99,
 * the answer of a model that cannot judge a frame.
 */
#ifndef VOICE_NS_SPEECH_ACTIVITY_DETECTOR_H_
#define VOICE_NS_SPEECH_ACTIVITY_DETECTOR_H_

#include <stddef.h>
#include <stdint.h>

#include <memory>

namespace nbr {

// What the detector needs of a speech model.
class SpeechProbabilityModel {
 public:
  virtual ~SpeechProbabilityModel() = default;
  // The detector's level 0..3; at 3 the model also keeps a second
  // probability.
  virtual void SetMode(int32_t mode) = 0;
  // The speech probability (0..1) of one frame of 257 power-spectrum bins.
  virtual float Process(const float* power_spectrum) = 0;
  // The second probability, refreshed by Process() in mode 3.
  virtual float SecondProbability() const = 0;
};

// The neural speech model behind the interface.
std::unique_ptr<SpeechProbabilityModel> CreateSpeechNetProbabilityModel();

class SpeechActivityDetector {
 public:
  static constexpr size_t kSpectrumBins = 257;
  static constexpr size_t kHistoryLength = 8;

  // With the neural speech model.
  SpeechActivityDetector();
  // With `model`; null takes the neural speech model.
  explicit SpeechActivityDetector(
      std::unique_ptr<SpeechProbabilityModel> model);
  SpeechActivityDetector(const SpeechActivityDetector&) = delete;
  SpeechActivityDetector& operator=(const SpeechActivityDetector&) = delete;
  ~SpeechActivityDetector();

  // Clamps to 0..3 and passes the level to the model as its mode.
  void SetLevel(int32_t level);
  // Runs the model on `power_spectrum` (kSpectrumBins values) and updates
  // the decision state; returns the new probability.
  float Update(const float* power_spectrum);
  int32_t Decide() const;
  int32_t GetLevel() const { return level_; }
  float GetProbability() const { return probability_; }
  bool IsInHangover() const { return hangover_ > 0; }
  void SetHangover(int32_t frames) { hangover_ = frames; }

  // The onset test of Update() for probability `p` against the current
  // history.
  bool IsOnset(float p) const;
  // Update()'s path for a frame without onset, without the hangover count:
  // takes `p` into the history and adapts the threshold raise.
  void UpdateHistoryAndAdapt(float p);

  float offset() const { return offset_; }
  float history_min() const { return history_min_; }
  float history_max() const { return history_max_; }
  int32_t extra_hangover() const { return extra_hangover_; }

 private:
  void PushHistory(float p);
  void Adapt(float p);
  void DecayOffset();
  void RaiseOffset(float threshold);
  void UpdateLevel3(float p);

  std::unique_ptr<SpeechProbabilityModel> model_;
  int32_t level_ = 1;
  const float onset_threshold_[4] = {0.45f, 0.45f, 0.5f, 0.45f};
  const float rise_ratio_[4] = {0.6f, 0.7f, 0.8f, 0.6f};
  const float rise_margin_ = 0.06f;
  float probability_ = 1.0f;
  float history_[kHistoryLength] = {};
  float history_min_ = 0.0f;
  float history_max_ = 1.0f;
  float run_length_ = 0.0f;
  float previous_run_length_ = 0.0f;
  float older_run_length_ = 0.0f;
  float strong_length_ = 0.0f;
  float previous_strong_length_ = 0.0f;
  float older_strong_length_ = 0.0f;
  float run_peak_ = 0.5f;
  float offset_ = 0.0f;
  const float offset_limit_ = 0.06f;
  const float offset_factor_ = 0.4f;
  const int32_t run_reference_ = 15;
  int32_t high_count_ = 0;
  int32_t hangover_ = 50;
  const int32_t hangover_length_ = 6;
  int32_t extra_hangover_ = 0;
  int32_t level3_frames_ = 0;
  const float class_threshold_[4] = {0.3f, 0.4f, 0.5f, 0.7f};
  const float class_hangover_[4] = {100.0f, 200.0f, 400.0f, 1000.0f};
  bool null_spectrum_logged_ = false;
};

}  // namespace nbr

#endif  // VOICE_NS_SPEECH_ACTIVITY_DETECTOR_H_
