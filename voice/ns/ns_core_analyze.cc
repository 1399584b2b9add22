// Analysis step of the classic noise suppressor: noise estimate, features,
// learnt thresholds, speech probability and the noise update.
#include <math.h>
#include <string.h>

#include <algorithm>

#include "voice/ns/ns_core.h"
#include "voice/ns/ns_core_internal.h"

namespace nimbra {
namespace {

// Floor of a magnitude inside the start-up model's logarithms: a bin of
// exactly 0 would give -inf there, and the NaN that follows in the
// parametric noise would be kept for good by the decision-directed loop.
constexpr float kNsLogMagnitudeFloor = 1e-10f;
constexpr float kNsSqrtPi = 1.7724538f;
constexpr float kNsPriorComplement = 0.0199999809f;
constexpr float kNsSlowComplement = 0.00999999f;

float ClampNs(float v, float lo, float hi) {
  return std::min(std::max(v, lo), hi);
}

void UpdateQuantiles(NsCoreState* s, const float* magn, float* noise) {
  const int n = static_cast<int>(s->bin_count);
  if (s->update_counter < kNsQuantileUpdates) {
    ++s->update_counter;
  }
  float lmagn[kNsMaxBins];
  for (int i = 0; i < n; ++i) {
    lmagn[i] = logf(magn[i]);
  }
  for (int t = 0; t < kNsQuantileTrackers; ++t) {
    const float step = 1.0f / static_cast<float>(s->tracker_counter[t] + 1);
    float* lq = s->log_quantile + t * kNsMaxBins;
    float* density = s->density + t * kNsMaxBins;
    for (int i = 0; i < n; ++i) {
      const float delta = density[i] > 1.0f ? 40.0f / density[i] : 40.0f;
      if (lmagn[i] > lq[i]) {
        lq[i] += 0.25f * delta * step;
      } else {
        lq[i] -= 0.75f * delta * step;
      }
      if (fabsf(lmagn[i] - lq[i]) < 0.01f) {
        density[i] =
            (static_cast<float>(s->tracker_counter[t]) * density[i] + 50.0f) *
            step;
      }
    }
    if (s->tracker_counter[t] >= kNsQuantileUpdates) {
      s->tracker_counter[t] = 0;
      if (s->update_counter >= kNsQuantileUpdates) {
        for (int i = 0; i < n; ++i) {
          s->quantile[i] = expf(lq[i]);
        }
      }
    }
    ++s->tracker_counter[t];
  }
  if (s->update_counter < kNsQuantileUpdates) {
    const float* lq = s->log_quantile + (kNsQuantileTrackers - 1) * kNsMaxBins;
    for (int i = 0; i < n; ++i) {
      s->quantile[i] = expf(lq[i]);
    }
  }
  memcpy(noise, s->quantile, sizeof(float) * static_cast<size_t>(n));
}

void AddToHistogram(int32_t* histogram, float value, float bin_size) {
  if (value >= 0.0f &&
      value < static_cast<float>(kNsHistogramSize) * bin_size) {
    const int j = static_cast<int>(value / bin_size);
    if (j >= 0 && j < kNsHistogramSize) {
      ++histogram[j];
    }
  }
}

struct NsPeaks {
  float first_position;
  float second_position;
  int first_weight;
  int second_weight;
};

NsPeaks FindPeaks(const int32_t* histogram, float bin_size) {
  NsPeaks p = {0.0f, 0.0f, 0, 0};
  for (int j = 0; j < kNsHistogramSize; ++j) {
    const float mid = (static_cast<float>(j) + 0.5f) * bin_size;
    if (histogram[j] > p.first_weight) {
      p.second_weight = p.first_weight;
      p.second_position = p.first_position;
      p.first_weight = histogram[j];
      p.first_position = mid;
    } else if (histogram[j] > p.second_weight) {
      p.second_weight = histogram[j];
      p.second_position = mid;
    }
  }
  return p;
}

void MergePeaks(NsPeaks* p, float spacing, float weight_limit) {
  if (fabsf(p->second_position - p->first_position) < spacing &&
      static_cast<float>(p->second_weight) >
          weight_limit * static_cast<float>(p->first_weight)) {
    p->first_weight += p->second_weight;
    p->first_position = 0.5f * (p->first_position + p->second_position);
  }
}

void ExtractThresholds(NsCoreState* s) {
  const NsFeatureConstants& c = s->constants;
  const float window = static_cast<float>(s->model_update[1]);
  float average = 0.0f;
  float count = 0.0f;
  float square = 0.0f;
  float complement = 0.0f;
  for (int j = 0; j < kNsHistogramSize; ++j) {
    const float mid = (static_cast<float>(j) + 0.5f) * c.bin_size_lrt;
    const float h = static_cast<float>(s->histogram_lrt[j]);
    if (mid <= c.lrt_range) {
      average += h * mid;
      count += h;
    }
    square += h * mid * mid;
    complement += h * mid;
  }
  if (count > 0.0f) {
    average /= count;
  }
  const float fluctuation = square / window - (complement / window) * average;
  if (fluctuation < c.lrt_fluctuation_limit) {
    s->prior_model[0] = c.lrt_max;
  } else {
    s->prior_model[0] =
        ClampNs(c.threshold_factor_lrt * average, c.lrt_min, c.lrt_max);
  }

  NsPeaks flat = FindPeaks(s->histogram_flatness, c.bin_size_flatness);
  MergePeaks(&flat, c.flatness_peak_spacing, c.flatness_weight_limit);
  int use_flatness = 0;
  if (flat.first_weight >= c.flatness_min_weight &&
      flat.first_position >= c.flatness_peak_limit) {
    use_flatness = 1;
    s->prior_model[1] =
        ClampNs(c.threshold_factor_flatness * flat.first_position,
                c.flatness_min, c.flatness_max);
  }

  NsPeaks diff = FindPeaks(s->histogram_difference, c.bin_size_difference);
  MergePeaks(&diff, c.difference_peak_spacing, c.difference_weight_limit);
  s->prior_model[3] =
      ClampNs(c.threshold_factor_difference * diff.first_position,
              c.difference_min, c.difference_max);
  const int use_difference = (fluctuation >= c.lrt_fluctuation_limit &&
                              diff.first_weight >= c.difference_min_weight)
                                 ? 1
                                 : 0;

  const float used = static_cast<float>(1 + use_flatness + use_difference);
  s->prior_model[4] = 1.0f / used;
  s->prior_model[5] = static_cast<float>(use_flatness) / used;
  s->prior_model[6] = static_cast<float>(use_difference) / used;
}

void UpdateThresholds(NsCoreState* s) {
  if (s->model_update[0] <= 0) {
    return;
  }
  const int32_t before = s->model_update[3];
  s->model_update[3] = before - 1;
  if (before > 1) {
    AddToHistogram(s->histogram_lrt, s->features[3], s->constants.bin_size_lrt);
    AddToHistogram(s->histogram_flatness, s->features[0],
                   s->constants.bin_size_flatness);
    AddToHistogram(s->histogram_difference, s->features[4],
                   s->constants.bin_size_difference);
  }
  if (s->model_update[3] != 0) {
    return;
  }
  ExtractThresholds(s);
  memset(s->histogram_lrt, 0, sizeof(s->histogram_lrt));
  memset(s->histogram_flatness, 0, sizeof(s->histogram_flatness));
  memset(s->histogram_difference, 0, sizeof(s->histogram_difference));
  s->model_update[3] = s->model_update[1];
  if (s->model_update[0] == 1) {
    s->model_update[0] = 0;
  } else {
    s->features[5] =
        0.5f * (s->features[5] +
                s->features[6] / static_cast<float>(s->model_update[1]));
    s->features[6] = 0.0f;
  }
}

}  // namespace

void NsCoreAnalyze(NsCoreState* state,
                   const float* power_in,
                   float energy,
                   float voice) {
  if (!NsCoreCheckFrame(state, power_in, "NsCoreAnalyze")) {
    return;
  }
  NsCoreState* s = state;
  const int n = static_cast<int>(s->bin_count);
  s->external_voice = voice;
  if (energy == 0.0f) {
    s->signal_energy = 0.0f;
    return;
  }
  const float* power = NsCoreSanitizePower(s, power_in);
  ++s->block_index;
  const int64_t b = s->block_index;
  const float bf = static_cast<float>(b);

  float magn[kNsMaxBins];
  float sum_power = 0.0f;
  float sum_magn = 0.0f;
  for (int i = 0; i < n; ++i) {
    magn[i] = sqrtf(power[i]);
    sum_power += power[i];
    sum_magn += magn[i];
  }
  s->signal_energy = sum_power / static_cast<float>(n);
  s->magnitude_sum = sum_magn;
  float sum_log_i = 0.0f;
  float sum_log_i_sq = 0.0f;
  float sum_log_magn = 0.0f;
  float sum_log_i_log_magn = 0.0f;
  if (b < kNsStartupBlocks) {
    for (int i = 5; i < n; ++i) {
      const float log_i = logf(static_cast<float>(i));
      const float log_magn = logf(std::max(magn[i], kNsLogMagnitudeFloor));
      sum_log_i += log_i;
      sum_log_i_sq += log_i * log_i;
      sum_log_magn += log_magn;
      sum_log_i_log_magn += log_i * log_magn;
    }
  }

  float noise[kNsMaxBins] = {0.0f};
  if (s->mode == 1) {
    ImcraEstimate(power, &s->imcra, noise);
  } else {
    UpdateQuantiles(s, magn, noise);
  }

  if (b < kNsStartupBlocks) {
    s->white_noise_level += sum_magn / static_cast<float>(n) * s->overdrive;
    const float m = static_cast<float>(n - 5);
    const float den = m * sum_log_i_sq - sum_log_i * sum_log_i;
    s->pink_numerator += std::max(
        0.0f,
        (sum_log_i_sq * sum_log_magn - sum_log_i * sum_log_i_log_magn) / den);
    s->pink_exponent += ClampNs(
        (sum_log_i * sum_log_magn - m * sum_log_i_log_magn) / den, 0.0f, 1.0f);
    float num = 0.0f;
    float exponent = 0.0f;
    if (s->pink_exponent > 0.0f) {
      num = expf(s->pink_numerator / (bf + 1.0f)) * (bf + 1.0f);
      exponent = s->pink_exponent / (bf + 1.0f);
    }
    for (int i = 0; i < n; ++i) {
      if (s->pink_exponent == 0.0f) {
        s->parametric_noise[i] = s->white_noise_level;
      } else {
        s->parametric_noise[i] =
            num / powf(static_cast<float>(std::max(i, 5)), exponent);
      }
      noise[i] = (noise[i] * bf + s->parametric_noise[i] *
                                      (kNsStartupBlocks - bf) / (bf + 1.0f)) /
                 static_cast<float>(kNsStartupBlocks);
    }
  }

  if (b < kNsQuantileUpdates) {
    s->features[5] = (s->features[5] * bf + s->signal_energy) / (bf + 1.0f);
  }

  float post[kNsMaxBins];
  float prior[kNsMaxBins];
  for (int i = 0; i < n; ++i) {
    post[i] = magn[i] > noise[i] ? magn[i] / (noise[i] + 0.0001f) - 1.0f : 0.0f;
    float p = 0.98f * s->previous_analysed_magnitude[i] /
                  (s->previous_noise[i] + 0.0001f) * s->smoothed_gain[i] +
              kNsPriorComplement * post[i];
    const float ratio = p / (1.0f + p);
    p = ratio * ratio * post[i] + kNsSqrtPi * p / (1.0f + kNsSqrtPi * p);
    prior[i] = p;
  }

  // Spectral flatness.
  bool zero_bin = false;
  float sum_log = 0.0f;
  for (int i = 1; i < n; ++i) {
    if (!(magn[i] > 0.0f)) {
      zero_bin = true;
      break;
    }
    sum_log += logf(magn[i]);
  }
  if (zero_bin) {
    s->features[0] *= 0.7f;
  } else {
    const float num = sum_log / static_cast<float>(n);
    const float den = (sum_magn - magn[0]) / static_cast<float>(n);
    s->features[0] += 0.3f * (expf(num) / den - s->features[0]);
  }

  // Spectral difference against the pause average.
  {
    float avg_pause = 0.0f;
    float avg_magn = 0.0f;
    for (int i = 0; i < n; ++i) {
      avg_pause += s->pause_average[i];
      avg_magn += magn[i];
    }
    avg_pause /= static_cast<float>(n);
    avg_magn /= static_cast<float>(n);
    float covariance = 0.0f;
    float var_pause = 0.0f;
    float var_magn = 0.0f;
    for (int i = 0; i < n; ++i) {
      const float dm = magn[i] - avg_magn;
      const float dp = s->pause_average[i] - avg_pause;
      covariance += dm * dp;
      var_pause += dp * dp;
      var_magn += dm * dm;
    }
    covariance /= static_cast<float>(n);
    var_pause /= static_cast<float>(n);
    var_magn /= static_cast<float>(n);
    s->features[6] += s->signal_energy;
    const float diff =
        (var_magn - covariance * covariance / (var_pause + 0.0001f)) /
        (s->features[5] + 0.0001f);
    s->features[4] += 0.3f * (diff - s->features[4]);
  }

  UpdateThresholds(s);

  // Speech probability.
  float sum_lrt = 0.0f;
  for (int i = 0; i < n; ++i) {
    const float t1 = 1.0f + 2.0f * prior[i];
    const float t2 = 2.0f * prior[i] / (t1 + 0.0001f);
    s->log_lrt[i] += 0.5f * ((post[i] + 1.0f) * t2 - logf(t1) - s->log_lrt[i]);
    sum_lrt += s->log_lrt[i];
  }
  s->features[3] = sum_lrt / static_cast<float>(n);
  const float* pm = s->prior_model;
  const float lrt = s->features[3];
  const float w0 = lrt < pm[0] ? 8.0f : 4.0f;
  const float indicator0 = 0.5f * (tanhf(w0 * (lrt - pm[0])) + 1.0f);
  const int sign = static_cast<int>(pm[2]);
  const float flatness = s->features[0];
  const float w1 =
      ((sign == 1 && flatness > pm[1]) || (sign == -1 && flatness < pm[1]))
          ? 8.0f
          : 4.0f;
  const float indicator1 =
      0.5f * (tanhf(static_cast<float>(sign) * w1 * (pm[1] - flatness)) + 1.0f);
  const float difference = s->features[4];
  const float w2 = difference < pm[3] ? 8.0f : 4.0f;
  const float indicator2 = 0.5f * (tanhf(w2 * (difference - pm[3])) + 1.0f);
  float psp = s->prior_speech_probability;
  psp += 0.1f *
         (pm[4] * indicator0 + pm[5] * indicator1 + pm[6] * indicator2 - psp);
  psp = ClampNs(psp, 0.01f, 1.0f);
  s->prior_speech_probability = psp;
  const float odds = (1.0f - psp) / (psp + 0.0001f);
  const bool coupling = s->vad_coupling != 0;
  for (int i = 0; i < n; ++i) {
    // With a prior of 1 the odds are 0 and the product below must not
    // become 0 x inf.
    float p = odds > 0.0f ? 1.0f / (1.0f + odds * expf(-s->log_lrt[i])) : 1.0f;
    if (coupling && voice < 0.5f) {
      p = static_cast<float>(static_cast<double>(p) - 0.2);
      if (p < 0.01f) {
        p = 0.01f;
      }
    }
    s->speech_probability[i] = p;
  }

  // Noise update.
  const float base_rate = coupling ? 0.4f : 0.9f;
  for (int i = 0; i < n; ++i) {
    const float p = s->speech_probability[i];
    const float q = 1.0f - p;
    float rate;
    if (coupling) {
      rate = (p > 0.2f || voice > 0.5f) ? 1.0f : 0.4f;
    } else {
      rate = p > 0.2f ? 0.99f : 0.9f;
    }
    if (p < 0.2f) {
      s->pause_average[i] += 0.05f * (magn[i] - s->pause_average[i]);
    }
    const float mix = p * s->previous_noise[i] + q * magn[i];
    if (rate == base_rate) {
      noise[i] = base_rate * s->previous_noise[i] + (1.0f - base_rate) * mix;
      s->slow_noise[i] =
          0.4f * s->slow_noise[i] + 0.6f * (q * magn[i] + p * s->slow_noise[i]);
    } else {
      const float slow =
          0.99f * s->slow_noise[i] +
          kNsSlowComplement * (q * magn[i] + p * s->slow_noise[i]);
      noise[i] = rate * s->previous_noise[i] + (1.0f - rate) * mix;
      s->slow_noise[i] = slow;
      if (noise[i] > slow && (!coupling || voice > 0.5f)) {
        noise[i] = slow;
      }
    }
  }
  memcpy(s->noise, noise, sizeof(float) * static_cast<size_t>(n));
  memcpy(s->previous_analysed_magnitude, magn,
         sizeof(float) * static_cast<size_t>(n));
}

}  // namespace nimbra
