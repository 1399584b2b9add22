#include "voice/agc/agc_manager_direct.h"

#include <math.h>
#include <stdlib.h>

#include <atomic>

#include "voice/base/voice_log.h"

namespace nimbra {

namespace {

std::atomic<int> g_agc_manager_instances{0};

constexpr float kClippedRatioThreshold = 0.1f;
constexpr int32_t kClippedLevelStep = 15;
constexpr int32_t kClippedWaitFrames = 300;
constexpr int32_t kMaxMicLevel = 255;
constexpr int32_t kMinMicLevel = 12;
constexpr int32_t kLevelQuantizationSlack = 25;
constexpr int32_t kMaxResidualGainChange = 15;
constexpr float kCompressionGainStep = 0.05f;
constexpr int32_t kRefusedCompressionLogEvery = 100;

const char kManagerClass[] = "AgcManagerDirect";

const int8_t kLevelGainMap[256] = {
    -56, -54, -52, -50, -48, -47, -45, -43, -42, -40, -38, -37, -35, -34, -33,
    -31, -30, -29, -27, -26, -25, -24, -23, -22, -20, -19, -18, -17, -16, -15,
    -14, -14, -13, -12, -11, -10, -9,  -8,  -8,  -7,  -6,  -5,  -5,  -4,  -3,
    -2,  -2,  -1,  0,   0,   1,   1,   2,   3,   3,   4,   4,   5,   5,   6,
    6,   7,   7,   8,   8,   9,   9,   10,  10,  11,  11,  12,  12,  13,  13,
    13,  14,  14,  15,  15,  15,  16,  16,  17,  17,  17,  18,  18,  18,  19,
    19,  19,  20,  20,  21,  21,  21,  22,  22,  22,  23,  23,  23,  24,  24,
    24,  24,  25,  25,  25,  26,  26,  26,  27,  27,  27,  28,  28,  28,  28,
    29,  29,  29,  30,  30,  30,  30,  31,  31,  31,  32,  32,  32,  32,  33,
    33,  33,  33,  34,  34,  34,  35,  35,  35,  35,  36,  36,  36,  36,  37,
    37,  37,  38,  38,  38,  38,  39,  39,  39,  39,  40,  40,  40,  40,  41,
    41,  41,  41,  42,  42,  42,  42,  43,  43,  43,  44,  44,  44,  44,  45,
    45,  45,  45,  46,  46,  46,  46,  47,  47,  47,  47,  48,  48,  48,  48,
    49,  49,  49,  49,  50,  50,  50,  50,  51,  51,  51,  51,  52,  52,  52,
    52,  53,  53,  53,  53,  54,  54,  54,  54,  55,  55,  55,  55,  56,  56,
    56,  56,  57,  57,  57,  57,  58,  58,  58,  58,  59,  59,  59,  59,  60,
    60,  60,  60,  61,  61,  61,  61,  62,  62,  62,  62,  63,  63,  63,  63,
    64};

}  // namespace

int AgcLevelGainDb(int level) {
  if (level < 0)
    level = 0;
  if (level > 255)
    level = 255;
  return kLevelGainMap[level];
}

int AgcManagerDirect::LevelForGainChange(int gain, int from) {
  if (from < 0)
    from = 0;
  if (from > kMaxMicLevel)
    from = kMaxMicLevel;
  const int base = kLevelGainMap[from];
  int level = from;
  if (gain > 0) {
    while (level < kMaxMicLevel && kLevelGainMap[level] - base < gain)
      ++level;
  } else if (gain < 0) {
    while (level > kMinMicLevel && kLevelGainMap[level] - base > gain)
      --level;
  }
  return level;
}

AgcManagerDirect::AgcManagerDirect(
    std::unique_ptr<AgcLoudnessAnalyzer> analyzer,
    GainControl* gain_control,
    MicVolumeAccess* mic_volume,
    int32_t startup_min_level,
    int32_t clipped_level_min,
    bool replace_analyzer,
    bool digital_adaptive_off)
    : dumper_(g_agc_manager_instances.fetch_add(1)),
      analyzer_(std::move(analyzer)),
      gain_control_(gain_control),
      mic_volume_(mic_volume),
      digital_adaptive_off_(digital_adaptive_off),
      startup_min_level_(startup_min_level < kMinMicLevel ? kMinMicLevel
                         : startup_min_level > kMaxMicLevel
                             ? kMaxMicLevel
                             : startup_min_level),
      clipped_level_min_(clipped_level_min) {
  if (!analyzer_ || replace_analyzer)
    analyzer_ = std::make_unique<AgcLoudnessAnalyzer>(0);
}

AgcManagerDirect::~AgcManagerDirect() = default;

void AgcManagerDirect::SetAnalyzerForTesting(
    std::unique_ptr<AgcLoudnessAnalyzer> analyzer) {
  analyzer_ = std::move(analyzer);
}

void AgcManagerDirect::LimitMaxLevel(int32_t new_max) {
  max_level_ = new_max;
  // A clipped level min of 255 leaves no range to spread the gain over.
  const float span = static_cast<float>(kMaxMicLevel - clipped_level_min_);
  const float extra =
      span > 0 ? floorf((kMaxMicLevel - max_level_) / span * 6.0f + 0.5f) : 0;
  max_compression_gain_ = max_gain_base_ + static_cast<int32_t>(extra);
}

void AgcManagerDirect::MoveLevel(int32_t new_level) {
  const int32_t v = mic_volume_->mic_volume();
  if (v < 1 || v > kMaxMicLevel)
    return;
  if (v > level_ + kLevelQuantizationSlack ||
      v < level_ - kLevelQuantizationSlack) {
    // The user moved the level: adopt it.
    level_ = v;
    if (v > max_level_)
      LimitMaxLevel(v);
    analyzer_->Reset();
    return;
  }
  if (new_level > max_level_)
    new_level = max_level_;
  if (new_level != level_) {
    mic_volume_->set_mic_volume(new_level);
    level_ = new_level;
  }
}

int32_t AgcManagerDirect::Initialize(int32_t max_gain_base) {
  max_level_ = kMaxMicLevel;
  max_gain_base_ = max_gain_base;
  max_compression_gain_ = max_gain_base;
  const int32_t t = digital_adaptive_off_ ? 0 : 7;
  target_compression_ = t;
  last_target_ = t;
  compression_ = t;
  compression_accumulator_ = static_cast<float>(t);
  muted_ = false;
  check_volume_next_ = true;
  if (gain_control_->set_mode(2) != 0)
    return -1;
  if (gain_control_->set_target_level(digital_adaptive_off_ ? 0 : 2) != 0)
    return -1;
  if (gain_control_->set_compression_gain(t) != 0)
    return -1;
  if (gain_control_->set_limiter_enabled(!digital_adaptive_off_) != 0)
    return -1;
  return 0;
}

void AgcManagerDirect::AnalyzeClipping(const int16_t* samples,
                                       size_t channels,
                                       size_t samples_per_channel) {
  if (muted_)
    return;
  if (frames_since_clipped_ < kClippedWaitFrames) {
    ++frames_since_clipped_;
    return;
  }
  if (samples == nullptr)
    return;
  const float ratio =
      analyzer_->ClippedRatio(samples, channels * samples_per_channel);
  if (!(ratio > kClippedRatioThreshold))
    return;
  const int32_t lowered = max_level_ - kClippedLevelStep;
  LimitMaxLevel(lowered > clipped_level_min_ ? lowered : clipped_level_min_);
  if (level_ > clipped_level_min_) {
    const int32_t target = level_ - kClippedLevelStep;
    MoveLevel(target > clipped_level_min_ ? target : clipped_level_min_);
    analyzer_->Reset();
  }
  frames_since_clipped_ = 0;
}

int32_t AgcManagerDirect::CheckVolumeAndReset() {
  int32_t v = mic_volume_->mic_volume();
  if (v == 0 && !startup_)
    return 0;
  if (v < 0 || v > kMaxMicLevel)
    return -1;
  const int32_t minimum = startup_ ? startup_min_level_ : kMinMicLevel;
  if (v < minimum) {
    VoiceLogPrintf(GetVoiceLogHandler(), 0, kVoiceLogInfo,
                   "[%s][%s][::%s] Initial volume too low, raising to %d",
                   kVoiceLogModule, kManagerClass, "CheckVolumeAndReset",
                   minimum);
    mic_volume_->set_mic_volume(minimum);
    v = minimum;
  }
  analyzer_->Reset();
  level_ = v;
  startup_ = false;
  return 0;
}

void AgcManagerDirect::Process(const int16_t* samples,
                               size_t length,
                               int32_t sample_rate) {
  if (muted_)
    return;
  if (check_volume_next_) {
    check_volume_next_ = false;
    CheckVolumeAndReset();
  }
  analyzer_->Analyze(samples, length, sample_rate);
  ApplyLevelError();
  if (!digital_adaptive_off_)
    StepCompression();
}

void AgcManagerDirect::ApplyLevelError() {
  int32_t error = 0;
  if (!analyzer_->GetLevelError(&error))
    return;
  int32_t raw = 0;
  if (error != 0) {
    const int32_t reported = error;
    error += 2;
    raw = reported <= 0                   ? 2
          : error < max_compression_gain_ ? error
                                          : max_compression_gain_;
    if ((raw == max_compression_gain_ &&
         target_compression_ == max_compression_gain_ - 1) ||
        (raw == 2 && target_compression_ == 3)) {
      target_compression_ = raw;
    } else {
      target_compression_ += (raw - target_compression_) / 2;
    }
    last_target_ = target_compression_;
  }
  if (analog_mode_ == 0) {
    const int32_t half = last_target_ / 2;
    target_compression_ =
        target_compression_ > half ? target_compression_ - 1 : half;
    return;
  }
  if (error == 0)
    return;
  int32_t residual = error - raw;
  if (residual > kMaxResidualGainChange)
    residual = kMaxResidualGainChange;
  if (residual < -kMaxResidualGainChange)
    residual = -kMaxResidualGainChange;
  if (residual == 0)
    return;
  const int32_t before = level_;
  MoveLevel(LevelForGainChange(residual, level_));
  if (level_ != before)
    analyzer_->Reset();
}

void AgcManagerDirect::StepCompression() {
  if (compression_ == target_compression_)
    return;
  if (target_compression_ > compression_)
    compression_accumulator_ += kCompressionGainStep;
  else
    compression_accumulator_ -= kCompressionGainStep;
  const float rounded = floorf(compression_accumulator_ + 0.5f);
  const int32_t candidate =
      fabsf(compression_accumulator_ - rounded) < kCompressionGainStep / 2
          ? static_cast<int32_t>(rounded)
          : compression_;
  if (candidate == compression_)
    return;
  if (gain_control_->set_compression_gain(candidate) != 0) {
    // The gain control kept its previous gain: stay with it and approach
    // again from there.
    static std::atomic<int32_t> refused{0};
    if (refused.fetch_add(1) % kRefusedCompressionLogEvery == 0) {
      VoiceLogPrintf(GetVoiceLogHandler(), 0, kVoiceLogWarning,
                     "[%s][%s][::%s] compression gain %d refused, kept %d",
                     kVoiceLogModule, kManagerClass, "StepCompression",
                     candidate, compression_);
    }
    compression_accumulator_ = static_cast<float>(compression_);
    return;
  }
  compression_ = candidate;
  compression_accumulator_ = static_cast<float>(candidate);
}

void AgcManagerDirect::SetMuted(bool muted) {
  if (muted == muted_)
    return;
  muted_ = muted;
  if (!muted)
    check_volume_next_ = true;
}

void AgcManagerDirect::SetAnalogMode(int32_t mode) {
  if (static_cast<uint32_t>(mode) > 1 || mode == analog_mode_)
    return;
  analog_mode_ = mode;
  analyzer_ = std::make_unique<AgcLoudnessAnalyzer>(mode);
}

void AgcManagerDirect::SetMaxGainBase(int32_t base) {
  if (base > 1) {
    max_gain_base_ = base;
    max_compression_gain_ = base;
  }
}

}  // namespace nimbra
