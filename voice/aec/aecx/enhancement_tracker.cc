#include "voice/aec/aecx/enhancement_tracker.h"

#include <algorithm>

#include "voice/aec/aecx/aecx_math.h"
#include "voice/base/voice_log.h"

namespace nbr {

namespace {

// Render power per bin below which a bin counts as poorly excited.
constexpr float kErleRenderThreshold = 44015068.0f;
constexpr int32_t kErlePoints = 6;
constexpr int32_t kOnsetHoldBlocks = 250;

}  // namespace

void FullBandEnhancement::Reset() {
  valid = false;
  points = 0;
  e2_sum = 0.0f;
  y2_sum = 0.0f;
  quality = 0.0f;
  inst_max = -10.0f;
  inst_min = 33.0f;
  erle_log2 = min_log2;
  hold = 0;
}

void FullBandEnhancement::Update(const float* x2,
                                 const float* y2,
                                 const float* e2,
                                 bool converged) {
  constexpr int kBins = SubbandEnhancement::kBins;
  if (converged) {
    float x2_sum = 0.0f;
    for (int k = 0; k < kBins; ++k)
      x2_sum += x2[k];
    if (x2_sum > kErleRenderThreshold * kBins) {
      for (int k = 0; k < kBins; ++k) {
        e2_sum += e2[k];
        y2_sum += y2[k];
      }
      ++points;
      if (points == kErlePoints) {
        if (e2_sum > 0.0f) {
          inst_log2 = FastLog2(y2_sum / e2_sum + 0.001f);
          valid = true;
          inst_max = inst_log2 > inst_max ? inst_log2 : inst_max - 0.0004f;
          inst_min = inst_log2 < inst_min ? inst_log2 : inst_min + 0.0004f;
          const float q = inst_max > inst_min
                              ? (inst_log2 - inst_min) / (inst_max - inst_min)
                              : 0.0f;
          quality = q > quality ? q : quality + 0.07f * (q - quality);
          hold = 100;
          erle_log2 = std::min(
              max_log2,
              std::max(min_log2, erle_log2 + 0.1f * (inst_log2 - erle_log2)));
        }
        points = 0;
        e2_sum = 0.0f;
        y2_sum = 0.0f;
      }
    }
  }
  // Stops at -1 once run out: "exactly 0" marks the one block in which the
  // estimate turns invalid, and a long hold-off cannot wrap the counter.
  hold = std::max(hold - 1, -1);
  if (hold <= 0)
    erle_log2 = std::max(min_log2, erle_log2 - 0.044f);
  if (hold == 0) {
    valid = false;
    quality = 0.0f;
    points = 0;
    e2_sum = 0.0f;
    y2_sum = 0.0f;
  }
}

void SubbandEnhancement::Reset() {
  for (int k = 0; k < kBins; ++k) {
    erle[k] = min;
    onset[k] = min;
    coming_onset[k] = true;
    y2[k] = 0.0f;
    e2[k] = 0.0f;
    low_render[k] = false;
  }
  for (int32_t& h : hold)
    h = 0;
  points = 0;
}

void SubbandEnhancement::Update(const float* x2,
                                const float* y2_in,
                                const float* e2_in,
                                bool converged,
                                bool onset_detection) {
  if (converged) {
    if (points == kErlePoints) {
      for (int k = 0; k < kBins; ++k) {
        y2[k] = 0.0f;
        e2[k] = 0.0f;
        low_render[k] = false;
      }
      points = 0;
    }
    for (int k = 0; k < kBins; ++k) {
      y2[k] += y2_in[k];
      e2[k] += e2_in[k];
      low_render[k] = low_render[k] || x2[k] < kErleRenderThreshold;
    }
    ++points;
    if (points == kErlePoints) {
      for (int k = 1; k < kBins - 1; ++k) {
        if (!(e2[k] > 0.0f))
          continue;
        const float fresh = y2[k] / e2[k];
        if (onset_detection && !low_render[k]) {
          // Onset values are only learnt when not frozen, and they always
          // are: onsets stay at the minimum.
          if (coming_onset[k])
            coming_onset[k] = false;
          hold[k - 1] = kOnsetHoldBlocks;
        }
        float alpha = 0.05f;
        if (fresh < erle[k])
          alpha = low_render[k] ? 0.0f : 0.1f;
        erle[k] = std::min(max[k],
                           std::max(min, erle[k] + alpha * (fresh - erle[k])));
      }
    }
  }
  if (onset_detection) {
    for (int k = 1; k < kBins - 1; ++k) {
      int32_t& h = hold[k - 1];
      --h;
      if (h <= 150 && erle[k] > onset[k])
        erle[k] = std::max(onset[k], 0.97f * erle[k]);
      if (h <= 0) {
        coming_onset[k] = true;
        h = 0;
      }
    }
  }
  erle[0] = erle[1];
  erle[kBins - 1] = erle[kBins - 2];
}

EnhancementTracker::EnhancementTracker(int64_t startup,
                                       const AecxConfig& config)
    : startup_(startup) {
  const AecxConfig::EchoPath& bounds = config.echo_path;
  full_band_.min_log2 = FastLog2(bounds.erle_min + 0.001f);
  full_band_.max_log2 = FastLog2(bounds.erle_max_low + 0.001f);
  full_band_.inst_log2 = 0.0f;
  full_band_.Reset();
  subband_.min = bounds.erle_min;
  subband_.onsets_frozen = true;
  for (int k = 0; k < kBins; ++k)
    subband_.max[k] = k < 128 ? bounds.erle_max_low : bounds.erle_max_high;
  subband_.Reset();
}

void EnhancementTracker::Reset(bool full) {
  full_band_.Reset();
  subband_.Reset();
  if (full)
    blocks_ = 0;
}

void EnhancementTracker::Update(const float* x2,
                                const float* y2,
                                const float* e2,
                                bool converged,
                                bool onset_detection) {
  if (!x2 || !y2 || !e2) {
    nimbra::VoiceLogPrintf(nimbra::GetVoiceLogHandler(), 0,
                           nimbra::kVoiceLogError,
                           "[%s][EnhancementTracker][::Update] null spectrum",
                           nimbra::kVoiceLogModule);
    return;
  }
  ++blocks_;
  if (blocks_ < startup_)
    return;
  subband_.Update(x2, y2, e2, converged, onset_detection);
  full_band_.Update(x2, y2, e2, converged);
}

void EnhancementTracker::SetLimits(float max_low,
                                   float max_high,
                                   float max_full) {
  for (int k = 0; k < kBins; ++k)
    subband_.max[k] = k < 128 ? max_low : max_high;
  full_band_.max_log2 = FastLog2(max_full + 0.001f);
}

}  // namespace nbr
