#include "voice/aec/aecx/echo_suppressor_gain.h"

#include <math.h>
#include <string.h>

#include <algorithm>

#include "voice/aec/aecx/canceller_state.h"
#include "voice/base/voice_log.h"

namespace nbr {

namespace {

// Bins of the near-end detector's sums.
constexpr int kDetectorFirstBin = 4;
constexpr int kDetectorLastBin = 63;

float SumBins(const float* x, int first, int last) {
  float s = 0.0f;
  for (int k = first; k <= last; ++k)
    s += x[k];
  return s;
}

float BandEnergy(const std::vector<float>& band) {
  float e = 0.0f;
  for (float x : band)
    e += x * x;
  return e;
}

// The render block at the view's read position, or null.
const std::vector<std::vector<float>>* ReadBlock(const RenderView* view) {
  if (!view || !view->blocks || view->blocks->size <= 0)
    return nullptr;
  const BlockRing& ring = *view->blocks;
  const int32_t pos = RingOffset(ring.read, 0, static_cast<int32_t>(ring.size));
  return &ring.blocks[static_cast<size_t>(pos)];
}

}  // namespace

DominantNearendDetector::DominantNearendDetector(
    const AecxConfig::Suppressor& config)
    : enr_threshold(config.suppressor_ratio_1),
      enr_exit_threshold(config.suppressor_ratio_2),
      snr_threshold(config.suppressor_level),
      hold_duration(config.suppressor_hold),
      trigger_threshold(config.suppressor_trigger),
      use_during_initial_phase(config.suppressor_flag_1) {}

void DominantNearendDetector::Update(const float* nearend,
                                     const float* echo,
                                     const float* noise,
                                     bool initial_hold) {
  const float ne = SumBins(nearend, kDetectorFirstBin, kDetectorLastBin);
  const float ec = SumBins(echo, kDetectorFirstBin, kDetectorLastBin);
  const float no = SumBins(noise, kDetectorFirstBin, kDetectorLastBin);
  if ((!initial_hold || use_during_initial_phase) && ec < enr_threshold * ne &&
      ne > snr_threshold * no) {
    ++trigger_count;
    if (trigger_count >= trigger_threshold) {
      hold_count = hold_duration;
      trigger_count = trigger_threshold;
    }
  } else {
    trigger_count = std::max(0, trigger_count - 1);
  }
  if (ec > enr_exit_threshold * ne && ec > snr_threshold * no)
    hold_count = 0;
  nearend_state = hold_count > 1;
  hold_count = std::max(0, hold_count - 1);
}

EchoSuppressorGain::EchoSuppressorGain(const AecxConfig& config,
                                       int simd,
                                       int rate)
    : simd_(simd),
      config_(config),
      nearend_average_(kBins, config.suppressor.suppressor_count_1),
      detector_(config.suppressor) {
  band_map_.Clear(&band_state_);
  band_map_.Build(&band_state_);
  memset(echo_smooth_, 0, sizeof(echo_smooth_));
  (void)rate;
}

EchoSuppressorGain::~EchoSuppressorGain() {
  band_map_.Release();
}

void EchoSuppressorGain::GetGain(const float* nearend,
                                 const float* upper_echo,
                                 const float* r2,
                                 const float* noise,
                                 const CancellerState& state,
                                 bool full_gain,
                                 const RenderView* front,
                                 const RenderView* main,
                                 float* echo_gain,
                                 float* gains) {
  if (!nearend || !upper_echo || !r2 || !noise || !echo_gain || !gains) {
    nimbra::VoiceLogPrintf(nimbra::GetVoiceLogHandler(), 0,
                           nimbra::kVoiceLogError,
                           "[%s][EchoSuppressorGain][::GetGain] null argument",
                           nimbra::kVoiceLogModule);
    return;
  }
  // 1. Near-end power averaged over the last blocks.
  float average[kBins];
  nearend_average_.Average(nearend, average);

  // 2.
  detector_.Update(nearend, r2, noise, initial_hold_);

  // 3. Residual echo smoothed across neighbouring bins and time.
  echo_smooth_[0] = 0.7f * echo_smooth_[0] + 0.15f * (r2[0] + r2[1]);
  for (int k = 1; k < kBins - 1; ++k) {
    echo_smooth_[k] = 0.7f * echo_smooth_[k] + 0.15f * r2[k] +
                      0.075f * (r2[k - 1] + r2[k + 1]);
  }
  echo_smooth_[kBins - 1] =
      0.7f * echo_smooth_[kBins - 1] + 0.3f * r2[kBins - 1];
  float echo[kBins];
  for (int k = 0; k < kBins; ++k)
    echo[k] = std::max(r2[k], echo_smooth_[k]);

  // 4, 5.
  ComputeBandGains(band_map_, &band_state_, average, echo, gains);
  gains[kBins - 1] = 1.0f;
  if (full_gain) {
    for (int k = 0; k < kBins; ++k)
      gains[k] = sqrtf(std::max(gains[k], 1e-6f));
  }

  // 6.
  *echo_gain = UpperBandGain(upper_echo, noise, state, front, main, gains);
  (void)simd_;
}

float EchoSuppressorGain::UpperBandGain(const float* upper_echo,
                                        const float* noise,
                                        const CancellerState& state,
                                        const RenderView* front,
                                        const RenderView* main,
                                        const float* gains) const {
  const std::vector<std::vector<float>>* front_block = ReadBlock(front);
  const std::vector<std::vector<float>>* main_block = ReadBlock(main);
  if (!front_block && !main_block)
    return 1.0f;

  float g_low = gains[128];
  for (int k = 129; k < kBins; ++k)
    g_low = std::min(g_low, gains[k]);

  if (state.echo_saturation())
    return std::min(0.001f, g_low);

  // A single-band render (16 kHz) has no upper band to protect.
  if ((front_block && front_block->size() < 2) ||
      (main_block && main_block->size() < 2))
    return 1.0f;

  float low = 0.0f;
  size_t bands = 0;
  for (const std::vector<std::vector<float>>* block :
       {front_block, main_block}) {
    if (block) {
      low += BandEnergy((*block)[0]);
      bands = std::max(bands, block->size());
    }
  }
  float high = 0.0f;
  for (size_t b = 1; b < bands; ++b) {
    float e = 0.0f;
    for (const std::vector<std::vector<float>>* block :
         {front_block, main_block}) {
      if (block && b < block->size())
        e += BandEnergy((*block)[b]);
    }
    high = std::max(high, e);
  }

  // Render whose upper bands outweigh its lowest band would howl through
  // the upper bands, which have no echo canceller of their own.
  const float anti_howling =
      high < std::max(low, 4000.0f) ? 0.8f : 0.01f * sqrtf(low / high);

  float bound = 1.0f;
  if (!detector_.nearend_state &&
      SumBins(upper_echo, 1, 31) >
          config_.suppressor.suppressor_gain_1 * SumBins(noise, 1, 31)) {
    bound = config_.suppressor.suppressor_gain_2;
  }
  return std::min(bound, std::min(anti_howling, g_low));
}

}  // namespace nbr
