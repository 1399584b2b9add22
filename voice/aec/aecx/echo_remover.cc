#include "voice/aec/aecx/echo_remover.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "voice/aec/aecx/aecx_math.h"
#include "voice/base/cpu_features.h"
#include "voice/base/voice_log.h"

namespace nbr {

namespace {

const char kEchoRemoverClass[] = "EchoRemoverImplX";

// Bit-spectrum sampling of the main estimator: (11, 3) for variant 2.
int32_t RemoverFirstBin(const AecxConfig& config) {
  return config.echo_path.delay_estimator_variant == 2 ? 11 : 32;
}
int32_t RemoverBinStride(const AecxConfig& config) {
  return config.echo_path.delay_estimator_variant == 2 ? 3 : 4;
}

int RemoverSimd() {
  return QueryCpuFeature(kCpuFeatureSse2) != 0 ? 1 : 0;
}

int32_t RemoverRingLength(int32_t filter_length) {
  return std::max<int32_t>(filter_length, 0) + 1;
}

}  // namespace

EchoRemoverImplX::EchoRemoverImplX(const AecxConfig& config, int32_t rate)
    : config_(config),
      simd_(RemoverSimd()),
      rate_(rate),
      main_estimator_(RemoverFirstBin(config), RemoverBinStride(config)),
      capture_powers_(4, kBins),
      capture_spectra_(4),
      coherence_(0),
      subtractor_(false,
                  false,
                  config.echo_path.filter_length_a,
                  config.echo_path.filter_length_b,
                  simd_),
      suppressor_gain_(config, simd_, rate),
      comfort_noise_(simd_),
      gain_applier_(simd_, rate),
      residual_model_(config),
      state_(config) {
  main_estimator_.SetLagCount(config_.echo_path.delay_lag_count);
  coherence_.Reset();
  if (config_.echo_path.echo_remover_mode == kModeThree) {
    mode_three_filter_.reset(
        new ModeThreeEchoFilter(config_.echo_path.delay_lag_count));
  }
  mode_ = config_.echo_path.echo_remover_mode;
  if (config_.two_channel_render) {
    cascade_coherence_.reset(new CoherenceDetector(1));
    cascade_coherence_->Reset();
    cascade_subtractor_.reset(
        new SubtractorX(true, true, config_.echo_path.filter_length_a,
                        config_.echo_path.filter_length_b, simd_));
  }
  cascade_powers_.reset(new PowerRing(4, kBins));
  cascade_spectra_.reset(new FftRing(4));
  // Both scratch tables hold as many flags as the estimators have lags.
  front_candidates_.assign(main_estimator_.lag_count(), 0);
  main_candidates_.assign(main_estimator_.lag_count(), 0);
  memset(&error_, 0, sizeof(error_));
  memset(error_power_, 0, sizeof(error_power_));
  memset(linear_echo_power_, 0, sizeof(linear_echo_power_));
  memset(residual_echo_power_, 0, sizeof(residual_echo_power_));
  memset(gains_, 0, sizeof(gains_));
}

EchoRemoverImplX::~EchoRemoverImplX() = default;

void EchoRemoverImplX::SetSuppressionLevel(int32_t level) {
  level_ = level;
  main_estimator_.SetBackgroundLevel(level);
  state_.SetLevel(level);
  residual_model_.SetLevel(level);
}

void EchoRemoverImplX::ResetDelayEstimators() {
  main_estimator_.Reset();
  if (front_estimator_)
    front_estimator_->Reset();
}

void EchoRemoverImplX::HandleDeviceChange() {
  if (mode_ == kModeThree)
    return;
  EchoPathChange change;
  change.gain_changed = 1;
  change.delay_change = EchoPathChange::kNewDelay;
  change.clock_drift = 0;
  subtractor_.HandleEchoPathChange(change);
  state_.HandleEchoPathChange(change);
  if (cascade_subtractor_)
    cascade_subtractor_->HandleEchoPathChange(change);
  state_.ClearRenderCounters();
}

void EchoRemoverImplX::GetMetrics(AecxStatistics* statistics) const {
  if (statistics == nullptr)
    return;
  // The tracker keeps its loss at 0.001 or more, so the logarithm is finite.
  statistics->echo_return_loss =
      -10.0 * log10(static_cast<double>(state_.erl_full()));
  statistics->echo_return_loss_enhancement =
      static_cast<double>(Log2ToDb(state_.erle_log2()));
  statistics->reserved = 0.0;
  statistics->delay_ms = main_delay_ * 10;
}

void EchoRemoverImplX::PushSpectrum(const SplitSpectrum& spectrum,
                                    const float* power,
                                    FftRing* spectra,
                                    PowerRing* powers) {
  spectra->write = RingStepBack(spectra->write, spectra->size);
  powers->write = RingStepBack(powers->write, powers->size);
  spectra->spectra[spectra->write] = spectrum;
  float* out = powers->spectra[powers->write].data();
  if (power != nullptr) {
    memcpy(out, power, sizeof(float) * kBins);
    return;
  }
  for (int k = 0; k < kBins; ++k) {
    const float re = spectrum.re(k);
    const float im = spectrum.im(k);
    out[k] = re * re + im * im;
  }
}

void EchoRemoverImplX::RunSubtractors(bool saturated,
                                      const RenderView* front,
                                      const RenderView* main,
                                      int32_t delay_mode,
                                      bool front_active,
                                      bool main_active,
                                      int32_t front_channels,
                                      int32_t main_channels,
                                      int32_t front_raw,
                                      int32_t main_raw) {
  // Estimator flags: a held step, a decrease or an alert at a small lag
  // keep the subtractor at the full delay.
  int32_t f_off = 0;
  bool f_back = false;
  bool f_jump = false;
  if (delay_mode == 1 && front_estimator_) {
    f_off = front_estimator_->GetHeldStep();
    f_back = front_estimator_->GetLagDecreased();
    f_jump = front_estimator_->GetLagAlert();
  }
  int32_t m_off = 0;
  bool m_back = false;
  bool m_jump = false;
  if (delay_mode == 1) {
    m_off = main_estimator_.GetHeldStep();
    m_back = main_estimator_.GetLagDecreased();
    m_jump = main_estimator_.GetLagAlert();
  }
  const bool front_step = !(f_back || f_off > 0 || (front_raw < 2 && f_jump));
  const bool main_step = !(m_back || m_off > 0 || (main_raw < 2 && m_jump));
  const int32_t front_lag = std::max(f_off, 0) + front_raw;
  const int32_t main_lag = main_raw + std::max(m_off, 0);
  const int32_t fallback = front_step && main_step ? 1 : 0;

  const RenderSelection render = subtractor_.SelectRender(
      front_active, main_active, front_raw, front_step, main_raw, main_step,
      front, main, combined_render_.get());
  coherence_.SelectReference(front_active, main_active, front_lag, main_lag,
                             front, main, fallback);
  coherence_.SetThresholds(saturated);
  coherence_.Update(render.spectra, render.count, capture_spectra_,
                    capture_powers_, subtractor_.narrow_mask(),
                    subtractor_.wide_mask());
  subtractor_.SetSaturation(saturated);
  subtractor_.Process(simd_, render,
                      capture_spectra_.spectra[capture_spectra_.write],
                      coherence_.coherence(),
                      capture_powers_.spectra[capture_powers_.write].data(),
                      &error_, error_power_, &summary_, 0);

  const bool two_channels = front_channels == 2 || main_channels == 2;
  if ((front_active && main_active) || two_channels) {
    PushSpectrum(error_, error_power_, cascade_spectra_.get(),
                 cascade_powers_.get());
  }
  if (delay_mode == 1 && main_active && front_active) {
    cascade_delay_ =
        main_estimator_.Estimate(*cascade_spectra_, *cascade_powers_, main,
                                 mode_, &main_candidates_, true);
  }
  // The cascade stage exists only with two-channel render configured.
  if (!two_channels || !cascade_subtractor_ || !cascade_coherence_)
    return;
  const bool front_second = front_channels == 2;
  const bool main_second = main_channels == 2;
  const RenderSelection second = cascade_subtractor_->SelectRender(
      front_second, main_second, front_raw, front_step, main_raw, main_step,
      front, main, cascade_combined_render_.get());
  cascade_coherence_->SelectReference(front_second, main_second, front_lag,
                                      main_lag, front, main, fallback);
  cascade_coherence_->SetThresholds(saturated);
  cascade_coherence_->Update(
      second.spectra, second.count, *cascade_spectra_, *cascade_powers_,
      cascade_subtractor_->narrow_mask(), cascade_subtractor_->wide_mask());
  cascade_subtractor_->SetSaturation(saturated);
  cascade_subtractor_->Process(
      simd_, second, cascade_spectra_->spectra[cascade_spectra_->write],
      cascade_coherence_->coherence(),
      cascade_powers_->spectra[cascade_powers_->write].data(), &error_,
      error_power_, &summary_, 1);
}

void EchoRemoverImplX::RunModeThree(const RenderView* main,
                                    int32_t delay_mode,
                                    int32_t main_raw) {
  // Without a main view or a filter the block has no error spectrum: E and
  // E2 stay zero, so the whole capture counts as echo.
  if (main == nullptr || !mode_three_filter_) {
    memset(error_power_, 0, sizeof(error_power_));
    return;
  }
  mode_three_filter_->Process(main_candidates_, delay_mode == 2 ? main_raw : 0,
                              capture_spectra_, capture_powers_, main, &error_,
                              error_power_, &summary_);
}

void EchoRemoverImplX::ProcessCapture(
    EchoPathChange change,
    bool saturated,
    const RenderView* front,
    const RenderView* main,
    const std::vector<std::vector<float>>* capture_bands,
    SplitSpectrum* y,
    int32_t delay_mode,
    float* noise_reference,
    float* gain_reference,
    float* echo_gain,
    bool front_active,
    bool main_active,
    int32_t front_channels,
    int32_t main_channels) {
  (void)capture_bands;
  if (y == nullptr || noise_reference == nullptr || gain_reference == nullptr ||
      echo_gain == nullptr) {
    return;
  }
  // 1. Lazily created members.
  if (front_active) {
    if (!front_estimator_) {
      front_estimator_.reset(new EchoDelayEstimator(32, 4));
      front_estimator_->SetLagCount(config_.echo_path.delay_lag_count);
      front_estimator_->SetBackgroundLevel(config_.bgm_aec_level);
    }
    if (main_active) {
      const int32_t length =
          RemoverRingLength(config_.echo_path.filter_length_a);
      if (!combined_render_)
        combined_render_.reset(new FftRing(length));
      if (config_.two_channel_render && !cascade_combined_render_)
        cascade_combined_render_.reset(new FftRing(length));
    }
  }
  // 2, 3. Saturation and the capture rings.
  state_.set_saturated(saturated);
  PushSpectrum(*y, nullptr, &capture_spectra_, &capture_powers_);
  const SplitSpectrum& y_new = capture_spectra_.spectra[capture_spectra_.write];
  const float* y2 = capture_powers_.spectra[capture_powers_.write].data();

  // 4, 5. Delays.
  std::fill(front_candidates_.begin(), front_candidates_.end(), 0);
  std::fill(main_candidates_.begin(), main_candidates_.end(), 0);
  int32_t front_raw = 0;
  if (delay_mode == 1 && front_active && front_estimator_) {
    front_raw =
        front_estimator_->Estimate(capture_spectra_, capture_powers_, front,
                                   mode_, &front_candidates_, false);
  }
  int32_t main_raw = 0;
  if (delay_mode == 1 || delay_mode == 2) {
    if (!front_active && main_active) {
      main_raw =
          main_estimator_.Estimate(capture_spectra_, capture_powers_, main,
                                   mode_, &main_candidates_, false);
    } else if (front_active && main_active) {
      main_raw = cascade_delay_;
    }
  }

  // 6. A delay that moves by two blocks or more is a new echo path.
  if (mode_ != kModeThree) {
    if (main_raw != main_delay_ || front_raw != front_delay_) {
      if (abs(main_raw - main_delay_) >= 2 ||
          abs(front_raw - front_delay_) >= 2) {
        change.delay_change = EchoPathChange::kNewDelay;
      }
      main_delay_ = main_raw;
      front_delay_ = front_raw;
    }
    if (change.gain_changed != 0 || change.delay_change != 0) {
      subtractor_.HandleEchoPathChange(change);
      state_.HandleEchoPathChange(change);
      if (change.delay_change != 0)
        suppressor_gain_.SetInitialHold(true);
    }
  }

  // 7, 8. The linear stage.
  memset(&error_, 0, sizeof(error_));
  summary_.Clear();
  if (mode_ != kModeThree) {
    RunSubtractors(saturated, front, main, delay_mode, front_active,
                   main_active, front_channels, main_channels, front_raw,
                   main_raw);
  } else {
    RunModeThree(main, delay_mode, main_raw);
  }

  // 9, 10.
  log_count_ += 1;
  y_level_ = 0.02f * summary_.capture_level + 0.98f * y_level_;
  e_level_ = 0.02f * summary_.error_level + 0.98f * e_level_;
  if (state_.transition())
    suppressor_gain_.SetInitialHold(false);

  // 11. The linear echo estimate.
  for (int k = 0; k < kBins; ++k) {
    const float re = y_new.re(k) - error_.re(k);
    const float im = y_new.im(k) - error_.im(k);
    linear_echo_power_[k] = re * re + im * im;
  }

  // 12.
  state_.Update(delay_mode, front_raw, main_raw, front, main, error_power_, y2,
                summary_);
  linear_used_ = state_.usable_linear();
  retained_ = linear_used_ ? error_ : y_new;

  // 13, 14.
  residual_model_.SetCoherence(coherence_.overall(), coherence_.coherence());
  residual_model_.Estimate(state_, front, main, linear_echo_power_, y2,
                           error_power_, residual_echo_power_);
  comfort_noise_.Generate(state_, y2, comfort_low_.values,
                          comfort_high_.values);

  // 15, 16.
  float r_sum = 0.0f;
  for (int k = 0; k < kBins; ++k)
    noise_reference[k] = std::min(error_power_[k], y2[k]);
  for (int k = 0; k < kBins - 1; ++k)
    r_sum += residual_echo_power_[k];
  r_level_ = 0.02f * (0.125f * r_sum) + 0.98f * r_level_;

  // 17, 18. The suppression gain.
  if (level_ != 0) {
    const bool full_gain = delay_mode != 3 && !state_.echo_saturation();
    suppressor_gain_.GetGain(
        noise_reference,
        linear_used_ ? linear_echo_power_ : residual_echo_power_,
        residual_echo_power_, comfort_noise_.noise(), state_, full_gain, front,
        main, echo_gain, gains_);
  } else {
    std::fill(gains_, gains_ + kBins, 1.0f);
  }
  if (state_.echo_saturation()) {
    float sum = 0.0f;
    for (int k = 32; k < 128; ++k)
      sum += gains_[k];
    if (sum / 96.0f < 0.05f)
      std::fill(gains_, gains_ + 128, 0.0f);
  }

  // 19.
  if (log_count_ >= kLevelLogInterval) {
    log_count_ = 0;
    nimbra::VoiceLogPrintf(
        nimbra::GetVoiceLogHandler(), 0, nimbra::kVoiceLogWarning,
        "[%s][%s][::%s] Ylevel=%f, Elevel=%f, Rlevel=%f",
        nimbra::kVoiceLogModule, kEchoRemoverClass, "ProcessCapture",
        static_cast<double>(y_level_), static_cast<double>(e_level_),
        static_cast<double>(r_level_));
  }

  // 20, 21.
  gain_applier_.Apply(comfort_low_.values, gains_, retained_.values, simd_,
                      state_.capture_slow(), y->values, gain_reference);
  if (state_.long_attenuation_db() < 2.0f) {
    echo_state_ = 0;
  } else {
    echo_state_ = gain_applier_.GetRatioDb() > 12.0f ? 1 : 2;
  }
}

}  // namespace nbr
