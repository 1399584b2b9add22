#include "voice/ns/speech_activity_detector.h"

#include <math.h>

#include <algorithm>
#include <limits>
#include <utility>

#include "voice/base/voice_log.h"
#include "voice/vad/speech_net_model.h"

namespace nbr {

namespace {

const char kSpeechDetectorClass[] = "SpeechActivityDetector";
constexpr int32_t kLevel3WarmupFrames = 200;
constexpr float kOffsetDecay = 0.4f;
constexpr float kMinOffsetRaise = 0.01f;
constexpr float kSustainedHighLevel = 0.55f;
constexpr int32_t kSustainedHighFrames = 21;

class SpeechNetProbabilityModel final : public SpeechProbabilityModel {
 public:
  SpeechNetProbabilityModel() : model_(SpeechNetModel::Create()) {}
  ~SpeechNetProbabilityModel() override { SpeechNetModel::Destroy(model_); }

  void SetMode(int32_t mode) override { SetSpeechNetLevel(model_, mode); }
  float Process(const float* power_spectrum) override {
    return ComputeSpeechProbability(model_, power_spectrum);
  }
  float SecondProbability() const override { return model_->secondary_output; }

 private:
  SpeechNetModel* const model_;
};

// A probability the decision rules can work with.
float UsableProbability(float p) {
  if (isnan(p))
    return kSpeechNetUnusableProbability;
  return std::min(1.0f, std::max(0.0f, p));
}

}  // namespace

std::unique_ptr<SpeechProbabilityModel> CreateSpeechNetProbabilityModel() {
  return std::make_unique<SpeechNetProbabilityModel>();
}

SpeechActivityDetector::SpeechActivityDetector()
    : SpeechActivityDetector(nullptr) {}

SpeechActivityDetector::SpeechActivityDetector(
    std::unique_ptr<SpeechProbabilityModel> model)
    : model_(model ? std::move(model) : CreateSpeechNetProbabilityModel()) {}

SpeechActivityDetector::~SpeechActivityDetector() = default;

void SpeechActivityDetector::SetLevel(int32_t level) {
  level_ = std::min<int32_t>(3, std::max<int32_t>(0, level));
  model_->SetMode(level_);
}

float SpeechActivityDetector::Update(const float* power_spectrum) {
  if (power_spectrum == nullptr) {
    if (!null_spectrum_logged_) {
      null_spectrum_logged_ = true;
      nimbra::VoiceLogPrintf(
          nimbra::GetVoiceLogHandler(), 0, nimbra::kVoiceLogWarning,
          "[%s][%s][::%s] no spectrum, frame skipped", nimbra::kVoiceLogModule,
          kSpeechDetectorClass, "Update");
    }
    return probability_;
  }
  const float p = UsableProbability(model_->Process(power_spectrum));
  probability_ = p;
  const float threshold = onset_threshold_[level_];
  if (history_max_ > threshold) {
    if (high_count_ < std::numeric_limits<int32_t>::max())
      ++high_count_;
  } else {
    high_count_ = 0;
  }
  if (IsOnset(p)) {
    offset_ = 0.0f;
    hangover_ = hangover_length_;
    UpdateHistoryAndAdapt(p);
  } else {
    UpdateHistoryAndAdapt(p);
    hangover_ = std::max<int32_t>(0, hangover_ - 1);
  }
  if (level_ == 3)
    UpdateLevel3(p);
  return p;
}

bool SpeechActivityDetector::IsOnset(float p) const {
  const float threshold = onset_threshold_[level_];
  if (p > threshold + offset_)
    return true;
  if (history_max_ > kSustainedHighLevel &&
      high_count_ >= kSustainedHighFrames) {
    return true;
  }
  const float rise = p - history_min_;
  return rise > history_min_ * rise_ratio_[level_] &&
         rise > offset_ + rise_margin_;
}

void SpeechActivityDetector::UpdateHistoryAndAdapt(float p) {
  PushHistory(p);
  Adapt(p);
}

void SpeechActivityDetector::PushHistory(float p) {
  std::copy_backward(history_, history_ + kHistoryLength - 1,
                     history_ + kHistoryLength);
  history_[0] = p;
  const auto [low, high] =
      std::minmax_element(history_, history_ + kHistoryLength);
  history_min_ = *low;
  history_max_ = *high;
}

void SpeechActivityDetector::Adapt(float p) {
  const float threshold = onset_threshold_[level_];
  if (p > threshold) {
    run_peak_ = std::max(run_peak_, p);
    run_length_ += 1.0f;
    if (p > threshold + offset_)
      strong_length_ += 1.0f;
    return;
  }
  if (!(history_[1] > threshold)) {
    run_peak_ = threshold;
    return;
  }
  // A run above the threshold has just ended.
  const float ended_run = run_length_;
  const float ended_strong = strong_length_;
  const float strong_pair = previous_strong_length_ + ended_strong;
  const float run_pair = previous_run_length_ + ended_run;
  older_run_length_ = previous_run_length_;
  previous_run_length_ = ended_run;
  older_strong_length_ = previous_strong_length_;
  previous_strong_length_ = ended_strong;
  run_length_ = 0.0f;
  strong_length_ = 0.0f;

  const float reference = static_cast<float>(run_reference_);
  const bool long_run =
      ended_strong > reference + 5.0f || ended_run > reference + 5.0f;
  // A long run that was mostly below the raised threshold: the raise cuts
  // speech, so it shrinks.
  const bool mostly_weak = (ended_run - 5.0f) > ended_strong;
  if (strong_pair > 2.0f * reference) {
    if (long_run && mostly_weak)
      DecayOffset();
  } else if (!long_run) {
    if (run_pair <= 2.0f * reference)
      RaiseOffset(threshold);
  } else if (run_pair <= 2.0f * reference) {
    RaiseOffset(threshold);
  } else if (mostly_weak) {
    DecayOffset();
  }
  run_peak_ = threshold;
}

void SpeechActivityDetector::DecayOffset() {
  offset_ = offset_ < 0.0f ? 0.0f : kOffsetDecay * offset_;
}

void SpeechActivityDetector::RaiseOffset(float threshold) {
  const float raise = (run_peak_ - threshold - offset_) * offset_factor_;
  if (raise > 0.0f)
    offset_ += std::max(raise, kMinOffsetRaise);
  offset_ = std::min(offset_limit_, std::max(0.0f, offset_));
}

void SpeechActivityDetector::UpdateLevel3(float p) {
  if (level3_frames_ < kLevel3WarmupFrames) {
    ++level3_frames_;
    return;
  }
  const float q = model_->SecondProbability();
  if (q > class_threshold_[0]) {
    int c = 0;
    for (int k = 3; k > 0; --k) {
      if (q > class_threshold_[k]) {
        c = k;
        break;
      }
    }
    extra_hangover_ =
        std::max(extra_hangover_, static_cast<int32_t>(class_hangover_[c]));
  }
  if (q < class_threshold_[0] && p < onset_threshold_[3] &&
      extra_hangover_ > std::numeric_limits<int32_t>::min()) {
    --extra_hangover_;
  }
}

int32_t SpeechActivityDetector::Decide() const {
  if (hangover_ > 0)
    return 2;
  if (level_ != 3)
    return 0;
  const bool likely = model_->SecondProbability() > 0.5f ||
                      probability_ > 0.5f || extra_hangover_ > 0;
  return likely ? 1 : 0;
}

}  // namespace nbr
