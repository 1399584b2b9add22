#include "voice/aec/aecx/echo_delay_estimator.h"

#include <algorithm>

#include "voice/base/voice_log.h"

namespace nbr {
namespace {

constexpr char kEchoDelayEstimatorClass[] = "EchoDelayEstimator";

// Weights of the 21-tap local mean, centre first, then offsets 1..10.
constexpr float kLocalMeanWeights[11] = {
    0.091912f, 0.089842f, 0.083837f, 0.074484f, 0.062697f, 0.049632f,
    0.036567f, 0.024781f, 0.015427f, 0.009422f, 0.007353f};
constexpr int32_t kLocalMeanReach = 10;
constexpr int32_t kBitCount = 32;
constexpr int32_t kPowerBins = 257;
constexpr float kBitDensityStep = 0.03125f;
// 2^-15: the energy test's scale of the sampled bins' sum.
constexpr float kEnergyScale = 1.0f / 32768.0f;
constexpr int32_t kDefaultFirstBin = 32;
constexpr int32_t kDefaultBinStride = 4;
// The coherence check: even bins 32..110 over three block pairs.
constexpr int32_t kCoherenceFirstBin = 32;
constexpr int32_t kCoherenceBinCount = 40;
constexpr int32_t kCoherenceBlocks = 3;
// At most this many candidates from the groups and the extra search.
constexpr int32_t kCandidateLimit = 15;
// Wins a new lag needs in a row, in two-level mode, before it is returned.
constexpr int32_t kTwoLevelWins = 11;
// The hit counters stop here instead of wrapping.
constexpr int32_t kHitCountCap = 1 << 30;

bool SampledBinsFit(int32_t first_bin, int32_t bin_stride) {
  if (bin_stride < 1 || first_bin < kLocalMeanReach)
    return false;
  const int64_t last = static_cast<int64_t>(first_bin) +
                       static_cast<int64_t>(kBitCount - 1) * bin_stride;
  return last + kLocalMeanReach < kPowerBins;
}

int32_t ClippedLag(int32_t lag, int32_t count) {
  return std::min(std::max(lag, 0), count - 1);
}

}  // namespace

BitSpectrumEntry ComputeBitSpectrum(const float* power,
                                    int32_t first_bin,
                                    int32_t bin_stride,
                                    bool render,
                                    bool energy_test,
                                    bool two_level_mode) {
  BitSpectrumEntry entry;
  if (power == nullptr || !SampledBinsFit(first_bin, bin_stride))
    return entry;
  const float bias = render ? 1e-7f : -1e-7f;
  uint32_t bits = 0;
  int32_t set = 0;
  float sampled_sum = 0.0f;
  for (int32_t k = 0; k < kBitCount; ++k) {
    const int32_t b = first_bin + k * bin_stride;
    float mean = kLocalMeanWeights[0] * power[b];
    for (int32_t d = 1; d <= kLocalMeanReach; ++d)
      mean += kLocalMeanWeights[d] * (power[b - d] + power[b + d]);
    if (power[b] + bias > mean) {
      bits |= 1u << k;
      ++set;
    }
    sampled_sum += power[b];
  }
  entry.bits = bits;
  const float density = static_cast<float>(set) * kBitDensityStep;
  bool quiet = false;
  if (energy_test) {
    const float limit = !render ? 100.0f : (two_level_mode ? 15.0f : 10.0f);
    quiet = sampled_sum * kEnergyScale < limit;
  }
  entry.valid = !quiet && density > 0.1f && density < 0.9f;
  return entry;
}

EchoDelayEstimator::EchoDelayEstimator(int32_t first_bin, int32_t bin_stride)
    : first_bin_(first_bin), bin_stride_(bin_stride) {
  if (!SampledBinsFit(first_bin, bin_stride)) {
    nimbra::VoiceLogPrintf(
        nimbra::GetVoiceLogHandler(), 0, nimbra::kVoiceLogWarning,
        "[%s][%s][::%s] sampled bins %d + k * %d leave the spectrum, "
        "using %d + k * %d",
        nimbra::kVoiceLogModule, kEchoDelayEstimatorClass, "EchoDelayEstimator",
        first_bin, bin_stride, kDefaultFirstBin, kDefaultBinStride);
    first_bin_ = kDefaultFirstBin;
    bin_stride_ = kDefaultBinStride;
  }
  std::fill(lag_scores_, lag_scores_ + kMaxLags, 0.5f);
  std::fill(lag_hits_, lag_hits_ + kMaxLags, 0);
  std::fill(candidates_, candidates_ + kMaxCandidates, 0);
  std::fill(candidate_mark_, candidate_mark_ + kMaxLags, false);
  std::fill(coherence_, coherence_ + kMaxCandidates, 0.0f);
  ClearSimilarity();
}

void EchoDelayEstimator::SetLagCount(int32_t count) {
  const int32_t clamped = std::min(std::max(count, 1), kMaxLags);
  if (clamped != count) {
    nimbra::VoiceLogPrintf(
        nimbra::GetVoiceLogHandler(), 0, nimbra::kVoiceLogWarning,
        "[%s][%s][::%s] lag count %d outside 1..%d, using %d",
        nimbra::kVoiceLogModule, kEchoDelayEstimatorClass, "SetLagCount", count,
        kMaxLags, clamped);
  }
  lag_count_ = clamped;
  render_history_size_ = clamped + 4;
  std::fill(capture_history_, capture_history_ + kCaptureHistory,
            BitSpectrumEntry());
  std::fill(lag_scores_, lag_scores_ + kMaxLags, 0.5f);
  std::fill(lag_hits_, lag_hits_ + kMaxLags, 0);
  update_count_ = 0;
  current_lag_ = 0;
  ClearSimilarity();
  // The render history may have shrunk under its position.
  if (render_position_ >= render_history_size_)
    render_position_ = 0;
}

void EchoDelayEstimator::Reset() {
  capture_position_ = 0;
  render_position_ = 0;
  update_count_ = 0;
  std::fill(capture_history_, capture_history_ + kCaptureHistory,
            BitSpectrumEntry());
  std::fill(render_history_, render_history_ + kMaxRenderHistory,
            BitSpectrumEntry());
  ClearSimilarity();
  current_lag_ = 0;
  held_score_ = 0.0f;
  held_step_ = 0;
  std::fill(lag_scores_, lag_scores_ + kMaxLags, 0.5f);
  std::fill(lag_hits_, lag_hits_ + kMaxLags, 0);
  enough_activity_ = true;
}

void EchoDelayEstimator::SetBackgroundLevel(int32_t level) {
  two_level_mode_ = level < 2 ? 1 : 0;
}

void EchoDelayEstimator::ClearSimilarity() {
  for (SimilarityTable* table : {&similarity_, &smoothed_similarity_}) {
    std::fill(table->values, table->values + kMaxLags, 0.0f);
    table->maximum = 0.0f;
    table->index = 0;
  }
}

bool EchoDelayEstimator::RingsUsable(const FftRing& capture_spectra,
                                     const PowerRing& capture_powers,
                                     const RenderView* view) {
  const auto powers_fit = [](const PowerRing* ring) {
    if (ring == nullptr || ring->size < 1 ||
        ring->spectra.size() < static_cast<size_t>(ring->size))
      return false;
    for (const std::vector<float>& s : ring->spectra) {
      if (s.size() < static_cast<size_t>(kPowerBins))
        return false;
    }
    return true;
  };
  const auto spectra_fit = [](const FftRing* ring) {
    return ring != nullptr && ring->size >= 1 &&
           ring->spectra.size() >= static_cast<size_t>(ring->size);
  };
  if (spectra_fit(&capture_spectra) && powers_fit(&capture_powers) &&
      view != nullptr && spectra_fit(view->spectra) && powers_fit(view->powers))
    return true;
  if (!bad_rings_logged_) {
    bad_rings_logged_ = true;
    nimbra::VoiceLogPrintf(
        nimbra::GetVoiceLogHandler(), 0, nimbra::kVoiceLogError,
        "[%s][%s][::%s] missing or empty spectrum rings, estimate kept",
        nimbra::kVoiceLogModule, kEchoDelayEstimatorClass, "Estimate");
  }
  return false;
}

int32_t EchoDelayEstimator::Estimate(const FftRing& capture_spectra,
                                     const PowerRing& capture_powers,
                                     const RenderView* view,
                                     int32_t mode,
                                     std::vector<int32_t>* candidates,
                                     bool allow_step_down) {
  const bool candidate_mode = mode == kCandidateMode;
  const bool usable_flags =
      candidates != nullptr &&
      candidates->size() >= static_cast<size_t>(lag_count_);
  if (usable_flags)
    std::fill(candidates->begin(), candidates->begin() + lag_count_, 0);
  if (!RingsUsable(capture_spectra, capture_powers, view))
    return candidate_mode ? 0 : current_lag_;

  const bool energy_test = !candidate_mode;
  const bool two_level = two_level_mode_ != 0;
  capture_position_ = (capture_position_ + 1) % kCaptureHistory;
  const int32_t capture_write =
      RingOffset(capture_powers.write, 0, capture_powers.size);
  capture_history_[capture_position_] = ComputeBitSpectrum(
      capture_powers.spectra[capture_write].data(), first_bin_, bin_stride_,
      false, energy_test, two_level);
  render_position_ = (render_position_ + 1) % render_history_size_;
  const int32_t render_read =
      RingOffset(view->powers->read, 0, view->powers->size);
  render_history_[render_position_] =
      ComputeBitSpectrum(view->powers->spectra[render_read].data(), first_bin_,
                         bin_stride_, true, energy_test, two_level);

  UpdateSimilarity(mode);
  if (usable_flags) {
    SelectCandidates(mode);
    for (int32_t i = 0; i < candidate_count_; ++i)
      (*candidates)[candidates_[i]] = 1;
  } else {
    candidate_count_ = 0;
    std::fill(candidate_mark_, candidate_mark_ + kMaxLags, false);
  }
  if (candidate_mode)
    return candidate_count_;

  UpdateScores(ComputeCoherence(capture_spectra, capture_powers, *view));
  return Decide(allow_step_down);
}

void EchoDelayEstimator::UpdateSimilarity(int32_t mode) {
  const bool per_pair = mode != kCandidateMode && two_level_mode_ != 0;
  similarity_.maximum = 0.0f;
  similarity_.index = 0;
  int32_t zero_lags = 0;
  for (int32_t lag = 0; lag < lag_count_; ++lag) {
    int32_t agreement = 0;
    int32_t pairs = 0;
    for (int32_t j = 0; j < kCaptureHistory; ++j) {
      const BitSpectrumEntry& capture =
          capture_history_[RingOffset(capture_position_, -j, kCaptureHistory)];
      const BitSpectrumEntry& render = render_history_[RingOffset(
          render_position_, -lag - j, render_history_size_)];
      if (!capture.valid || !render.valid)
        continue;
      ++pairs;
      agreement += kBitCount - __builtin_popcount(capture.bits ^ render.bits);
    }
    float value;
    if (per_pair) {
      value = pairs == 0 ? 0.0f
                         : static_cast<float>(agreement) /
                               (static_cast<float>(kBitCount) * pairs);
    } else {
      value = static_cast<float>(agreement) / 160.0f;
    }
    similarity_.values[lag] = value;
    if (value > similarity_.maximum) {
      similarity_.maximum = value;
      similarity_.index = lag;
    }
    zero_lags += value == 0.0f ? 1 : 0;
  }
  enough_activity_ =
      static_cast<float>(zero_lags) / static_cast<float>(lag_count_) <=
      zero_fraction_limit_;

  const bool candidate_mode = mode == kCandidateMode;
  if (similarity_.maximum <= (candidate_mode ? 0.85f : 0.7f))
    return;
  float a;
  if (update_count_ < 4)
    a = 0.3f;
  else if (update_count_ < 20)
    a = 0.6f;
  else
    a = candidate_mode ? 0.987f : 0.95f;
  update_count_ = std::min(update_count_ + 1, 20);
  smoothed_similarity_.maximum = 0.0f;
  smoothed_similarity_.index = 0;
  for (int32_t lag = 0; lag < lag_count_; ++lag) {
    const float value = (1.0f - a) * similarity_.values[lag] +
                        a * smoothed_similarity_.values[lag];
    smoothed_similarity_.values[lag] = value;
    if (value > smoothed_similarity_.maximum) {
      smoothed_similarity_.maximum = value;
      smoothed_similarity_.index = lag;
    }
  }
}

void EchoDelayEstimator::AddCandidate(int32_t lag) {
  candidate_mark_[lag] = true;
  candidates_[candidate_count_++] = lag;
}

void EchoDelayEstimator::SelectCandidates(int32_t mode) {
  const bool candidate_mode = mode == kCandidateMode;
  const bool two_level = two_level_mode_ != 0;
  candidate_count_ = 0;
  std::fill(candidate_mark_, candidate_mark_ + kMaxLags, false);
  const float floor = candidate_mode ? 0.7f : 0.63f;

  const float current_limit = std::max(0.7f * similarity_.maximum, floor);
  const int32_t current_from = ClippedLag(similarity_.index - 4, lag_count_);
  const int32_t current_to = ClippedLag(similarity_.index + 3, lag_count_);
  for (int32_t lag = current_from; lag <= current_to; ++lag) {
    if (similarity_.values[lag] > current_limit)
      AddCandidate(lag);
  }

  const float smoothed_limit =
      std::max(0.85f * smoothed_similarity_.maximum, floor);
  const int32_t w = candidate_mode || two_level ? 4 : 2;
  const int32_t smoothed_from =
      ClippedLag(smoothed_similarity_.index - w, lag_count_);
  const int32_t smoothed_to =
      ClippedLag(smoothed_similarity_.index + w - 1, lag_count_);
  for (int32_t lag = smoothed_from;
       lag <= smoothed_to && candidate_count_ < kCandidateLimit; ++lag) {
    if (!candidate_mark_[lag] &&
        smoothed_similarity_.values[lag] > smoothed_limit)
      AddCandidate(lag);
  }

  if ((candidate_mode || !two_level) &&
      !candidate_mark_[smoothed_similarity_.index])
    AddCandidate(smoothed_similarity_.index);

  if (!candidate_mode)
    return;
  const float h = std::max(current_limit, smoothed_limit);
  while (candidate_count_ < kCandidateLimit) {
    float best = 0.1f;
    int32_t best_lag = -1;
    for (int32_t lag = 0; lag < lag_count_; ++lag) {
      if (candidate_mark_[lag])
        continue;
      float value =
          std::max(similarity_.values[lag], smoothed_similarity_.values[lag]);
      if (value <= h)
        value = 0.0f;
      if (value > best) {
        best = value;
        best_lag = lag;
      }
    }
    if (best_lag < 0 || best <= h)
      break;
    AddCandidate(best_lag);
  }
}

float EchoDelayEstimator::ComputeCoherence(const FftRing& capture_spectra,
                                           const PowerRing& capture_powers,
                                           const RenderView& view) {
  float best = 0.0f;
  const FftRing& render_spectra = *view.spectra;
  const PowerRing& render_powers = *view.powers;
  for (int32_t c = 0; c < candidate_count_; ++c) {
    const int32_t lag = candidates_[c];
    const SplitSpectrum* y[kCoherenceBlocks];
    const SplitSpectrum* x[kCoherenceBlocks];
    const float* py[kCoherenceBlocks];
    const float* px[kCoherenceBlocks];
    for (int32_t j = 0; j < kCoherenceBlocks; ++j) {
      y[j] = &capture_spectra.spectra[RingOffset(capture_spectra.write, j,
                                                 capture_spectra.size)];
      py[j] =
          capture_powers
              .spectra[RingOffset(capture_powers.write, j, capture_powers.size)]
              .data();
      x[j] = &render_spectra.spectra[RingOffset(render_spectra.read, lag + j,
                                                render_spectra.size)];
      px[j] = render_powers
                  .spectra[RingOffset(render_powers.read, lag + j,
                                      render_powers.size)]
                  .data();
    }
    // Double sums: powers of 16-bit-range spectra reach 1e14, their
    // products overflow float precision long before float range.
    double cross_energy = 0.0;
    double power_product = 0.0;
    for (int32_t i = 0; i < kCoherenceBinCount; ++i) {
      const int32_t k = kCoherenceFirstBin + 2 * i;
      double cre = 0.0;
      double cim = 0.0;
      double sy = 0.0;
      double sx = 0.0;
      for (int32_t j = 0; j < kCoherenceBlocks; ++j) {
        const double yr = y[j]->re(k);
        const double yi = y[j]->im(k);
        const double xr = x[j]->re(k);
        const double xi = x[j]->im(k);
        // Y * conj(X).
        cre += yr * xr + yi * xi;
        cim += yi * xr - yr * xi;
        sy += py[j][k];
        sx += px[j][k];
      }
      cross_energy += cre * cre + cim * cim;
      power_product += sy * sx;
    }
    coherence_[c] = static_cast<float>(cross_energy / (power_product + 1e-10));
    best = std::max(best, coherence_[c]);
  }
  return best;
}

void EchoDelayEstimator::UpdateScores(float best_coherence) {
  const bool two_level = two_level_mode_ != 0;
  if (best_coherence <= (two_level ? 0.8f : 0.9f) || !enough_activity_)
    return;
  float r;
  if (update_count_ < 5)
    r = 0.3f;
  else if (update_count_ < 20)
    r = 0.6f;
  else
    r = two_level ? 0.975f : 0.987f;
  if (!two_level) {
    for (int32_t lag = 0; lag < lag_count_; ++lag) {
      if (!candidate_mark_[lag] && lag_scores_[lag] > 0.75f)
        lag_scores_[lag] *= 0.99f;
    }
  } else {
    const int32_t from = ClippedLag(current_lag_ - 2, lag_count_);
    const int32_t to = ClippedLag(current_lag_ + 3, lag_count_);
    for (int32_t lag = from; lag <= to; ++lag) {
      if (!candidate_mark_[lag] && lag_scores_[lag] > 0.6f)
        lag_scores_[lag] *= 0.99f;
    }
  }
  for (int32_t c = 0; c < candidate_count_; ++c) {
    float& score = lag_scores_[candidates_[c]];
    score = (1.0f - r) * coherence_[c] + r * score;
  }
}

int32_t EchoDelayEstimator::Decide(bool allow_step_down) {
  int32_t result = 0;
  for (int32_t lag = 1; lag < lag_count_; ++lag) {
    if (lag_scores_[lag] > lag_scores_[result])
      result = lag;
  }
  const float score = lag_scores_[result];
  const bool two_level = two_level_mode_ != 0;
  if (two_level) {
    if (current_lag_ > 0 && score < 0.9f * held_score_)
      result = current_lag_;
    if (result != current_lag_)
      held_score_ = std::max(score, 0.8f);
    for (int32_t lag = 0; lag < lag_count_; ++lag) {
      lag_hits_[lag] =
          lag == result ? std::min(lag_hits_[lag] + 1, kHitCountCap) : 0;
    }
    if (lag_hits_[result] < kTwoLevelWins)
      result = current_lag_;
  }

  const int32_t diff = result - current_lag_;
  held_step_ = 0;
  bool alert_from_score = true;
  bool step_rules = true;
  if (two_level) {
    if (result >= 3 && (diff == 1 || diff == 2)) {
      held_step_ = diff;
      result = current_lag_;
    }
  } else if (result >= 3 && diff == 1) {
    held_step_ = 1;
    result = current_lag_;
    step_rules = false;
  }
  if (step_rules) {
    if (allow_step_down) {
      if (diff == -1) {
        lag_decreased_ = true;
      } else if (diff >= 2) {
        lag_decreased_ = false;
        lag_alert_ = true;
        alert_from_score = false;
      }
    } else if (diff >= 2) {
      lag_alert_ = true;
      alert_from_score = false;
    }
  }
  if (alert_from_score && (result == 0 || result == 1))
    lag_alert_ = lag_scores_[result] > 0.8f;
  current_lag_ = result;
  return result;
}

}  // namespace nbr
