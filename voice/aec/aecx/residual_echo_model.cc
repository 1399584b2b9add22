#include "voice/aec/aecx/residual_echo_model.h"

#include <math.h>
#include <string.h>

#include <algorithm>

#include "voice/aec/aecx/canceller_state.h"
#include "voice/base/voice_log.h"

namespace nbr {

namespace {

// Smoothing weights (new, old) and scale of the linear estimate per level;
// the last row serves every level above 4.
struct ResidualLevelRow {
  float new_weight;
  float old_weight;
  float scale;
};
constexpr ResidualLevelRow kResidualLevelRows[] = {
    {0.3f, 0.7f, 0.2f},   {0.3f, 0.7f, 0.6f},   {0.15f, 0.85f, 1.0f},
    {0.15f, 0.85f, 1.5f}, {0.15f, 0.85f, 2.5f}, {0.3f, 0.7f, 2.5f},
};

const ResidualLevelRow& ResidualRow(int32_t level) {
  const int32_t i = std::min<int32_t>(std::max<int32_t>(level, 0), 5);
  return kResidualLevelRows[i];
}

// A configured enhancement minimum of 0 would divide by zero in bins that
// never learnt; such bins count as 0.001.
float UsableErle(float erle) {
  return erle > 1e-3f ? erle : 1e-3f;
}

// Band weight of the level-5 estimate.
float LevelFiveWeight(int k) {
  if (k <= 15)
    return 0.4f;
  if (k <= 31)
    return 0.6f;
  if (k <= 63)
    return 0.8f;
  if (k <= 195)
    return 1.0f;
  return 1.5f;
}

// Raises `out` to the per-bin maximum of the `count` power spectra from the
// read position back in time (fewer when the ring is shorter).
void MaxOverHistory(const PowerRing& ring, int32_t count, float* out) {
  const int32_t n = std::min(count, ring.size);
  for (int32_t d = 0; d < n; ++d) {
    const std::vector<float>& x =
        ring.spectra[static_cast<size_t>(RingOffset(ring.read, d, ring.size))];
    const int bins = std::min<int>(kAecxPowerBins, static_cast<int>(x.size()));
    for (int k = 0; k < bins; ++k)
      out[k] = std::max(out[k], x[k]);
  }
}

bool InRange(int32_t v, int32_t lo, int32_t hi) {
  return v >= lo && v <= hi;
}

}  // namespace

ResidualEchoModel::ResidualEchoModel(const AecxConfig& config)
    : config_(config) {
  for (int k = 0; k < kBins; ++k) {
    noise_floor_[k] = config_.noise_floor.min_noise_floor_power;
    floor_hold_[k] = config_.noise_floor.noise_floor_hold;
  }
  memset(echo_smooth_, 0, sizeof(echo_smooth_));
  memset(coherence_, 0, sizeof(coherence_));
}

void ResidualEchoModel::SetLevel(int32_t level) {
  work_level_ = level;
  level_ = level;
}

void ResidualEchoModel::SetCoherence(float overall, const float* per_bin) {
  coherence_overall_ = overall;
  if (per_bin)
    memcpy(coherence_, per_bin, sizeof(coherence_));
}

void ResidualEchoModel::Estimate(const CancellerState& state,
                                 const RenderView* front,
                                 const RenderView* main,
                                 const float* s2,
                                 const float* y2,
                                 const float* e2,
                                 float* r2) {
  if (!s2 || !y2 || !e2 || !r2) {
    nimbra::VoiceLogPrintf(nimbra::GetVoiceLogHandler(), 0,
                           nimbra::kVoiceLogError,
                           "[%s][ResidualEchoModel][::Estimate] null spectrum",
                           nimbra::kVoiceLogModule);
    return;
  }
  // 1. A loud converged echo lifts a level-1 table to level 2, once.
  if (!loud_ && state.converged()) {
    float low = 0.0f;
    for (int k = 0; k < 64; ++k)
      low += s2[k];
    loud_energy_ = 0.9f * loud_energy_ + 0.1f * log10f(1.0f + low);
    loud_ = loud_energy_ > 11.5f;
    if (loud_ && work_level_ == 1)
      work_level_ = 2;
  }
  // 2.
  main_active_now_ = state.main_active_now();

  if (state.usable_linear()) {
    // 3. From the linear estimate.
    const float* erle = state.erle().erle();
    if (state.echo_saturation()) {
      memcpy(r2, s2, sizeof(float) * kBins);
    } else if (level_ == 5) {
      LevelFiveEstimate(erle, s2, e2, r2);
    } else {
      LinearEstimate(erle, s2, r2);
      Shape(e2, r2);
    }
    if (state.echo_saturation()) {
      for (int k = 0; k < kBins; ++k)
        r2[k] *= 16.0f;
    }
    return;
  }
  // 4. From the render power.
  RenderEstimate(state, front, main, y2, r2);
}

void ResidualEchoModel::LinearEstimate(const float* erle,
                                       const float* s2,
                                       float* r2) {
  const ResidualLevelRow& row = ResidualRow(work_level_);
  const bool coherent = coherence_overall_ > 0.7f;
  for (int k = 0; k < kBins; ++k) {
    echo_smooth_[k] = std::max(
        s2[k], row.new_weight * s2[k] + row.old_weight * echo_smooth_[k]);
    r2[k] = row.scale * echo_smooth_[k];
    // A coherent echo with a barely learnt enhancement keeps its full
    // estimate.
    if (!(coherent && erle[k] > 1.1f && erle[k] < 1.5f))
      r2[k] /= UsableErle(erle[k]);
  }
}

void ResidualEchoModel::Shape(const float* e2, float* r2) {
  float left = 0.0f;
  float total = 0.0f;
  for (int k = 5; k <= 45; ++k) {
    left += e2[k] - std::min(e2[k], r2[k]);
    total += e2[k];
  }
  const float r = left / (total + 1e-20f);
  near_ratio_ = 0.15f * r + 0.85f * near_ratio_;

  const float h0 = std::max(0.0f, (0.6f - near_ratio_) * 1.5f + 1.0f);
  const float h1 = std::max(0.0f, (0.7f - near_ratio_) * 1.5f + 0.7f);
  for (int k = 0; k <= 25; ++k)
    r2[k] *= h0;
  for (int k = 26; k <= 65; ++k)
    r2[k] *= h1;
  const float c = work_level_ < 4
                      ? std::max(0.0f, (0.8f - near_ratio_) * 1.2f + 1.2f)
                      : std::max(0.0f, (1.0f - near_ratio_) * 1.5f + 1.3f);
  for (int k = 66; k < kBins; ++k)
    r2[k] *= c;
  const float m = work_level_ > 2 ? 1.2f : 1.0f;
  for (int k = 0; k < kBins; ++k)
    r2[k] = std::min(r2[k], m * e2[k]);
}

void ResidualEchoModel::LevelFiveEstimate(const float* erle,
                                          const float* s2,
                                          const float* e2,
                                          float* r2) {
  for (int k = 0; k < kBins; ++k) {
    const float e = UsableErle(erle[k]);
    const float rho = coherence_[k];
    const float w = LevelFiveWeight(k);
    echo_smooth_[k] = std::max(s2[k], 0.15f * s2[k] + 0.85f * echo_smooth_[k]);
    const float q = echo_smooth_[k] / e;
    if (e > 100.0f) {
      r2[k] = q;
    } else if (e < 1.1f && rho < 0.5f) {
      r2[k] = 0.0f;
    } else {
      const float f = (rho - 1.0f) * e + 1.0f;
      if (e <= 4.0f) {
        // f is negative once (1 - rho) x e exceeds 1: no echo is left
        // there. A negative power would make the band gains ignore the
        // whole frame's echo (bin 0) or count the bin as echo-free anyway.
        const float fe = std::max(0.0f, f * e2[k]);
        r2[k] = rho > 0.75f ? w * fe : w * std::min(q, fe);
      } else if (rho > 0.75f) {
        r2[k] = main_active_now_ ? 0.25f * w * echo_smooth_[k]
                                 : w * std::max(q, f * e2[k]);
      } else {
        r2[k] = w * q;
      }
    }
  }
}

void ResidualEchoModel::RenderEstimate(const CancellerState& state,
                                       const RenderView* front,
                                       const RenderView* main,
                                       const float* y2,
                                       float* r2) {
  // 1. Recent front render power.
  float xf[kBins] = {};
  if (front && front->powers)
    MaxOverHistory(*front->powers, kRenderHistory, xf);

  // 2. Recent main render power above its stationary floor.
  float xm[kBins] = {};
  if (main && main->powers && main->powers->size > 0) {
    const PowerRing& ring = *main->powers;
    const std::vector<float>& x = ring.spectra[static_cast<size_t>(ring.read)];
    const int bins = std::min<int>(kBins, static_cast<int>(x.size()));
    const AecxConfig::NoiseFloor& nf = config_.noise_floor;
    for (int k = 0; k < bins; ++k) {
      if (x[k] < noise_floor_[k]) {
        noise_floor_[k] = x[k];
        floor_hold_[k] = 0;
      } else if (floor_hold_[k] < nf.noise_floor_hold) {
        ++floor_hold_[k];
      } else {
        noise_floor_[k] =
            std::max(nf.min_noise_floor_power, 1.1f * noise_floor_[k]);
      }
    }
    MaxOverHistory(ring, kRenderHistory, xm);
    for (int k = 0; k < kBins; ++k) {
      xm[k] =
          std::max(0.0f, xm[k] - nf.stationary_gate_slope * noise_floor_[k]);
    }
  }

  // 3. Echo path gain.
  float g;
  if (level_ == 4) {
    g = state.transparent() ? 0.01f : config_.echo_path.echo_path_gain_1;
  } else if (InRange(state.front_active_capped(), 1, 49) ||
             InRange(state.main_active_capped(), 1, 49)) {
    g = 2.0f;
  } else {
    g = 0.01f;
  }
  // 4.
  const float g2 = g * g;
  for (int k = 0; k < kBins; ++k)
    r2[k] = g2 * (xf[k] + xm[k]);
  // 5. Level 4 suppresses everything while a reference has just started.
  if (level_ == 4 && (InRange(state.front_strong(), 1, 79) ||
                      InRange(state.main_strong(), 1, 79))) {
    memcpy(r2, y2, sizeof(float) * kBins);
  }
}

}  // namespace nbr
