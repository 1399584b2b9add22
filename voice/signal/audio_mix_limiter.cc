#include "voice/signal/audio_mix_limiter.h"

#include <math.h>

#include <algorithm>

#include "voice/base/voice_checks.h"

namespace nbr {

namespace {

constexpr float kLimiterIdentityEnd = 30057.297f;
constexpr float kLimiterKneeEnd = 33724.844f;
constexpr float kLimiterSaturationStart = 36766.3f;
constexpr float kLimiterDecay = 0.9998849f;
constexpr float kLimiterDecayComplement = 0.00011509657f;
constexpr size_t kLimiterPieces = 32;

constexpr float kLimiterPieceStart[kLimiterPieces] = {
    30057.2969f, 30148.9863f, 30240.6758f, 30424.0527f, 30607.4297f,
    30790.8066f, 30974.1836f, 31157.5605f, 31340.9395f, 31524.3164f,
    31707.6934f, 31891.0703f, 32074.4473f, 32257.8242f, 32441.2012f,
    32624.5801f, 32807.957f,  32991.332f,  33174.7109f, 33358.0898f,
    33541.4648f, 33724.8438f, 33819.5352f, 34009.5391f, 34200.0586f,
    34389.8164f, 34674.4883f, 35054.375f,  35434.8633f, 35814.8164f,
    36195.168f,  36575.0312f};
constexpr float kLimiterPieceSlope[kLimiterPieces] = {
    -3.51523568e-07f, -1.05025163e-06f, -2.08521374e-06f, -3.44300474e-06f,
    -4.77384947e-06f, -6.07737593e-06f, -7.35325784e-06f, -8.60121963e-06f,
    -9.82101301e-06f, -1.10124338e-05f, -1.21753264e-05f, -1.33095691e-05f,
    -1.44150754e-05f, -1.54917925e-05f, -1.65397068e-05f, -1.75588284e-05f,
    -1.85491845e-05f, -1.95108678e-05f, -2.04439802e-05f, -2.13486273e-05f,
    -2.22249691e-05f, -2.26537468e-05f, -2.24257092e-05f, -2.22012204e-05f,
    -2.19802096e-05f, -2.1762602e-05f,  -2.13373169e-05f, -2.09248192e-05f,
    -2.0524596e-05f,  -2.01361545e-05f, -1.97590307e-05f, -1.9392779e-05f};
constexpr float kLimiterPieceOffset[kLimiterPieces] = {
    1.01056588f, 1.03163183f, 1.06292975f, 1.10423923f, 1.14497304f,
    1.18510962f, 1.22462904f, 1.26351249f, 1.30174196f, 1.33930063f,
    1.37617326f, 1.41234553f, 1.44780397f, 1.48253655f, 1.51653218f,
    1.54978061f, 1.58227217f, 1.61399937f, 1.64495504f, 1.67513239f,
    1.70452619f, 1.71898663f, 1.7112745f,  1.70363975f, 1.69608116f,
    1.68859768f, 1.67385113f, 1.65939128f, 1.64520943f, 1.63129747f,
    1.61764741f, 1.60425174f};

// 10 ms frames are 441 samples at 44.1 kHz: 20 sub-frames of 22, the last
// taking the 441st sample.
bool LimiterIsOddFrame(size_t samples_in_frame) {
  return samples_in_frame % kLimiterSubFrames == 1 && samples_in_frame == 441;
}

// Reports, as the failed check it is, why a view of `n` samples per channel
// at `sample_rate` cannot be limited.
void ReportUnlimitedView(size_t sample_rate, size_t n, bool has_channels) {
  static const nimbra::CheckArgType kDivisibleArgs[] = {
      nimbra::kCheckArgULong, nimbra::kCheckArgCharP, nimbra::kCheckArgULong,
      nimbra::kCheckArgEnd};
  if (!VOICE_CHECK(has_channels))
    return;
  const size_t per_10ms = sample_rate * 10;
  if (per_10ms % 1000 != 0) {
    nimbra::FatalLog(__FILE__, __LINE__, "a % b == 0", kDivisibleArgs,
                     static_cast<unsigned long>(per_10ms),
                     " is not evenly divisible by ", 1000ul);
    return;
  }
  const size_t frame = per_10ms / 1000;
  if (!VOICE_CHECK_GT(frame, 0u) ||
      !VOICE_CHECK_LE(frame, kLimiterMaxSamplesPerChannel)) {
    return;
  }
  if (!LimiterIsOddFrame(frame) && frame % kLimiterSubFrames != 0) {
    nimbra::FatalLog(__FILE__, __LINE__, "a % b == 0", kDivisibleArgs,
                     static_cast<unsigned long>(frame),
                     " is not evenly divisible by ",
                     static_cast<unsigned long>(kLimiterSubFrames));
    return;
  }
  VOICE_CHECK_EQ(n, frame);
}

}  // namespace

float LimiterGainCurve::LookUpGainToApply(float level) {
  int region = 3;
  if (level < kLimiterIdentityEnd)
    region = 0;
  else if (level < kLimiterKneeEnd)
    region = 1;
  else if (level < kLimiterSaturationStart)
    region = 2;
  switch (region) {
    case 0:
      ++stats_.look_ups_identity_region;
      break;
    case 1:
      ++stats_.look_ups_knee_region;
      break;
    case 2:
      ++stats_.look_ups_limiter_region;
      break;
    default:
      ++stats_.look_ups_saturation_region;
      break;
  }
  stats_.available = true;
  if (region == stats_.region) {
    ++stats_.region_duration_frames;
  } else {
    stats_.region_duration_frames = 0;
    stats_.region = region;
  }

  if (level <= kLimiterIdentityEnd)
    return 1.0f;
  if (level >= kLimiterSaturationStart)
    return 32768.0f / level;
  const float* start = std::lower_bound(
      kLimiterPieceStart, kLimiterPieceStart + kLimiterPieces, level);
  const size_t k = static_cast<size_t>(start - kLimiterPieceStart);
  const size_t piece = k > 0 ? k - 1 : 0;
  return kLimiterPieceSlope[piece] * level + kLimiterPieceOffset[piece];
}

LimiterLevelEstimator::LimiterLevelEstimator(size_t sample_rate) {
  SetSampleRate(sample_rate);
}

bool LimiterLevelEstimator::SetSampleRate(size_t sample_rate) {
  sample_rate_ = sample_rate;
  framed_ = false;
  samples_in_frame_ = 0;
  samples_in_sub_frame_ = 0;
  if (sample_rate * 10 % 1000 != 0)
    return false;
  const size_t frame = sample_rate * 10 / 1000;
  if (frame == 0 || frame > kLimiterMaxSamplesPerChannel)
    return false;
  if (LimiterIsOddFrame(frame)) {
    samples_in_sub_frame_ = (frame - 1) / kLimiterSubFrames;
  } else if (frame % kLimiterSubFrames == 0) {
    samples_in_sub_frame_ = frame / kLimiterSubFrames;
  } else {
    return false;
  }
  samples_in_frame_ = frame;
  framed_ = true;
  return true;
}

std::array<float, kLimiterSubFrames> LimiterLevelEstimator::ComputeLevel(
    const AudioFrameView& view) {
  std::array<float, kLimiterSubFrames> envelope{};
  if (!framed_ || view.samples_per_channel != samples_in_frame_)
    return envelope;
  const size_t s = samples_in_sub_frame_;
  for (size_t c = 0; c < view.num_channels; ++c) {
    const float* samples = view.channels[c];
    for (size_t j = 0; j < kLimiterSubFrames; ++j) {
      for (size_t i = j * s; i < j * s + s; ++i)
        envelope[j] = std::max(envelope[j], fabsf(samples[i]));
    }
    if (LimiterIsOddFrame(samples_in_frame_)) {
      envelope[kLimiterSubFrames - 1] =
          std::max(envelope[kLimiterSubFrames - 1],
                   fabsf(samples[samples_in_frame_ - 1]));
    }
  }
  // Each sub-frame looks one ahead, so the gain has fallen when a peak
  // arrives.
  for (size_t j = 0; j + 1 < kLimiterSubFrames; ++j) {
    if (envelope[j] < envelope[j + 1])
      envelope[j] = envelope[j + 1];
  }
  for (size_t j = 0; j < kLimiterSubFrames; ++j) {
    if (envelope[j] > filter_state_level_) {
      filter_state_level_ = envelope[j];
    } else {
      filter_state_level_ = envelope[j] * kLimiterDecayComplement +
                            filter_state_level_ * kLimiterDecay;
    }
    envelope[j] = filter_state_level_;
  }
  return envelope;
}

AudioLimiter::AudioLimiter(size_t sample_rate, const std::string& name)
    : level_estimator_(sample_rate), sample_rate_(sample_rate) {
  (void)name;
}

AudioLimiter::~AudioLimiter() = default;

void AudioLimiter::SetSampleRate(size_t sample_rate) {
  sample_rate_ = sample_rate;
  level_estimator_.SetSampleRate(sample_rate);
}

void AudioLimiter::Reset() {
  level_estimator_.Reset();
}

float AudioLimiter::LastAudioLevel() const {
  return level_estimator_.level();
}

void AudioLimiter::Process(const AudioFrameView& view,
                           std::vector<float>* gains) {
  const size_t n = view.samples_per_channel;
  if (!level_estimator_.framed() || n != level_estimator_.samples_per_frame() ||
      (view.num_channels > 0 && view.channels == nullptr)) {
    // Once per rate, so that a stream of such views does not flood the log.
    if (reported_rate_ != sample_rate_ + 1) {
      reported_rate_ = sample_rate_ + 1;
      ReportUnlimitedView(sample_rate_, n,
                          view.num_channels == 0 || view.channels != nullptr);
    }
    if (gains != nullptr)
      gains->assign(n, 1.0f);
    return;
  }
  const std::array<float, kLimiterSubFrames> envelope =
      level_estimator_.ComputeLevel(view);
  scaling_factors_[0] = last_scaling_factor_;
  for (size_t j = 0; j < kLimiterSubFrames; ++j)
    scaling_factors_[j + 1] = gain_curve_.LookUpGainToApply(envelope[j]);

  const bool odd = LimiterIsOddFrame(n);
  const size_t s = level_estimator_.samples_per_sub_frame();
  size_t first = 0;
  if (scaling_factors_[0] > scaling_factors_[1]) {
    // A falling gain follows a steep curve through the first sub-frame.
    const float drop = scaling_factors_[0] - scaling_factors_[1];
    for (size_t i = 0; i < s; ++i) {
      const float t = 1.0f - static_cast<float>(i) / static_cast<float>(s);
      per_sample_scaling_factors_[i] =
          powf(t, 8.0f) * drop + scaling_factors_[1];
    }
    first = 1;
  }
  for (size_t j = first; j < kLimiterSubFrames; ++j) {
    const size_t length = (odd && j + 1 == kLimiterSubFrames) ? s + 1 : s;
    const float step = (scaling_factors_[j + 1] - scaling_factors_[j]) /
                       static_cast<float>(length);
    for (size_t i = 0; i < length; ++i) {
      per_sample_scaling_factors_[j * s + i] =
          scaling_factors_[j] + static_cast<float>(i) * step;
    }
  }
  for (size_t c = 0; c < view.num_channels; ++c) {
    float* samples = view.channels[c];
    for (size_t i = 0; i < n; ++i) {
      samples[i] = std::min(
          32767.0f,
          std::max(-32768.0f, samples[i] * per_sample_scaling_factors_[i]));
    }
  }
  if (gains != nullptr)
    gains->assign(per_sample_scaling_factors_.begin(),
                  per_sample_scaling_factors_.begin() + n);
  last_scaling_factor_ = scaling_factors_[kLimiterSubFrames];
}

}  // namespace nbr
