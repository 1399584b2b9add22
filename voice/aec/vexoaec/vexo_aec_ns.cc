#include "voice/aec/vexoaec/vexo_aec_ns.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <new>

#include "voice/base/voice_log.h"

namespace nbr {

namespace {

void LogNsRefusal(const char* operation, const char* reason) {
  nimbra::VoiceLogPrintf(nimbra::GetVoiceLogHandler(), 0,
                         nimbra::kVoiceLogError, "[%s][VexoAecNs][::%s] %s",
                         nimbra::kVoiceLogModule, operation, reason);
}

std::unique_ptr<float[]> ZeroedFloats(size_t n) {
  return std::unique_ptr<float[]>(new (std::nothrow) float[n]());
}

float SquaredMagnitude(const std::complex<float>& x) {
  return x.real() * x.real() + x.imag() * x.imag();
}

bool NsHasArrays(const VexoAecNs* ns) {
  return ns != nullptr && ns->bins > 0 && ns->magnitude && ns->short_hist &&
         ns->long_hist && ns->smoothed && ns->noise && ns->gain_sq;
}

}  // namespace

int32_t vexo_aec_ns_create(const VexoAecNsParams& params, VexoAecNs* ns) {
  if (ns == nullptr) {
    LogNsRefusal("vexo_aec_ns_create", "null stage");
    return -1;
  }
  *ns = VexoAecNs();
  const int32_t bins = params.fft_size / 2 + 1;
  if (params.fft_size < 2 || params.short_history < 1 ||
      params.long_history < 1 || params.check_first_bin < 0 ||
      params.check_end_bin > bins ||
      params.check_first_bin > params.check_end_bin ||
      !(params.unity_snr > params.floor_snr)) {
    LogNsRefusal("vexo_aec_ns_create", "parameters refused");
    return -1;
  }
  ns->params = params;
  const size_t n = static_cast<size_t>(bins);
  ns->magnitude = ZeroedFloats(n);
  ns->short_hist = ZeroedFloats(n * params.short_history);
  ns->long_hist = ZeroedFloats(n * params.long_history);
  ns->smoothed = ZeroedFloats(n);
  ns->noise = ZeroedFloats(n);
  ns->gain_sq = ZeroedFloats(n);
  ns->bins = bins;
  if (!NsHasArrays(ns)) {
    *ns = VexoAecNs();
    LogNsRefusal("vexo_aec_ns_create", "allocation failed");
    return -1;
  }
  ns->gain_slope =
      (1.0f - params.min_gain) / (params.unity_snr - params.floor_snr);
  ns->gain_offset = 1.0f - ns->gain_slope * params.unity_snr;
  ns->block_count = 0;
  ns->check_phase = 0;
  ns->range_flag = 1.0f;
  ns->speech_flag = 1.0f;
  return 0;
}

int32_t vexo_aec_ns_reset(VexoAecNs* ns) {
  if (!NsHasArrays(ns))
    return -1;
  const size_t n = static_cast<size_t>(ns->bins);
  ns->block_count = 0;
  ns->range_flag = 1.0f;
  memset(ns->magnitude.get(), 0, n * sizeof(float));
  memset(ns->short_hist.get(), 0, n * ns->params.short_history * sizeof(float));
  memset(ns->long_hist.get(), 0, n * ns->params.long_history * sizeof(float));
  memset(ns->smoothed.get(), 0, n * sizeof(float));
  memset(ns->noise.get(), 0, n * sizeof(float));
  memset(ns->gain_sq.get(), 0, n * sizeof(float));
  return 0;
}

int32_t vexo_aec_ns_free(VexoAecNs* ns) {
  if (ns != nullptr)
    *ns = VexoAecNs();
  return 0;
}

int32_t vexo_aec_ns_process(const std::complex<float>* spectrum,
                            std::complex<float>* out_spectrum,
                            float* gain_out,
                            int32_t bins,
                            VexoAecNs* ns) {
  if (!NsHasArrays(ns) || spectrum == nullptr ||
      (gain_out == nullptr && out_spectrum == nullptr))
    return -1;
  if (bins != ns->bins)
    return 5;
  const VexoAecNsParams& p = ns->params;
  const int n = ns->bins;
  float* mag = ns->magnitude.get();
  float* smoothed = ns->smoothed.get();
  float* noise = ns->noise.get();
  float* gain_sq = ns->gain_sq.get();

  // 1. Magnitudes, floored.
  for (int k = 0; k < n; ++k)
    mag[k] = std::max(sqrtf(SquaredMagnitude(spectrum[k])), 0.02f);

  // 2. Frequency smoothing into the newest short-history entry; a missing
  // neighbour at the edges is replaced by the bin itself.
  const int sh = p.short_history;
  const float c = p.freq_center_weight;
  const float s = (1.0f - c) * 0.5f;
  for (int k = 0; k < n; ++k) {
    float* hist = ns->short_hist.get() + static_cast<size_t>(k) * sh;
    memmove(hist, hist + 1, (sh - 1) * sizeof(float));
    const float left = k > 0 ? mag[k - 1] : mag[k];
    const float right = k + 1 < n ? mag[k + 1] : mag[k];
    float value;
    if (k == 0)
      value = (s + c) * mag[0] + s * right;
    else if (k == n - 1)
      value = (s + c) * mag[k] + s * left;
    else
      value = s * left + c * mag[k] + s * right;
    hist[sh - 1] = value;
  }

  // 3. Dynamic-range check once per short history.
  ns->check_phase = (ns->check_phase + 1) % sh;
  if (ns->check_phase == 0) {
    ns->range_flag = 0.0f;
    const int lh = p.long_history;
    for (int k = p.check_first_bin; k < p.check_end_bin; ++k) {
      const float* shist = ns->short_hist.get() + static_cast<size_t>(k) * sh;
      float* lhist = ns->long_hist.get() + static_cast<size_t>(k) * lh;
      memmove(lhist, lhist + 1, (lh - 1) * sizeof(float));
      float sum = 0.0f;
      for (int i = 0; i < sh; ++i)
        sum += shist[i];
      lhist[lh - 1] = sum;
      const float hi = *std::max_element(lhist, lhist + lh);
      const float lo = *std::min_element(lhist, lhist + lh);
      if (p.range_threshold < hi / (lo + 0.00001f))
        ns->range_flag = 1.0f;
    }
  }

  // 4. Temporal smoothing and the noise floor.
  ns->block_count = std::min(ns->block_count, p.warmup_blocks) + 1;
  const float a = p.mag_smoothing;
  const float one_minus_a = 1.0f - a;
  const float ns_old = p.noise_smoothing;
  const float ns_new = 1.0f - ns_old;
  const bool tracking = ns->block_count >= p.warmup_blocks;
  const float rise = 1.0f + ns_new * (1.0f - ns->range_flag) * p.noise_rise;
  const bool quiet = ns->range_flag < 0.3f;
  for (int k = 0; k < n; ++k) {
    const float newest = ns->short_hist[static_cast<size_t>(k) * sh + sh - 1];
    smoothed[k] = one_minus_a * newest + a * smoothed[k];
    if (!tracking) {
      noise[k] = smoothed[k];
      continue;
    }
    if (smoothed[k] < noise[k]) {
      noise[k] = ns_new * smoothed[k] + ns_old * noise[k];
    } else {
      noise[k] = noise[k] * rise;
      if (quiet && noise[k] < 2.5f &&
          smoothed[k] / (noise[k] + 0.00001f) > 4.0f)
        noise[k] = noise[k] + p.noise_jump * smoothed[k];
    }
  }

  // 5. Gains.
  for (int k = 0; k < n; ++k) {
    const float r = smoothed[k] / (noise[k] + 0.00001f);
    float g;
    if (r < p.floor_snr)
      g = p.min_gain;
    else if (r > p.unity_snr)
      g = 1.0f;
    else
      g = ns->gain_slope * r + ns->gain_offset;
    gain_sq[k] = g * g;
  }

  // 6. Speech flag: the squared gain applied twice.
  float total = 0.0f;
  float kept = 0.0f;
  for (int k = p.check_first_bin; k < p.check_end_bin; ++k) {
    const float x2 = SquaredMagnitude(spectrum[k]);
    total += x2;
    kept += x2 * gain_sq[k] * gain_sq[k];
  }
  ns->speech_flag = kept / (total + 0.0001f) > 0.2f ? 1.0f : 0.0f;

  // 7. Output.
  if (gain_out != nullptr) {
    memcpy(gain_out, gain_sq, n * sizeof(float));
  } else {
    for (int k = 0; k < n; ++k)
      out_spectrum[k] = std::complex<float>(spectrum[k].real() * gain_sq[k],
                                            spectrum[k].imag() * gain_sq[k]);
  }
  return 0;
}

float vexo_aec_ns_speech_flag(const VexoAecNs* ns) {
  return ns != nullptr ? ns->speech_flag : 1.0f;
}

float vexo_aec_ns_snr_db(const VexoAecNs* ns) {
  if (!NsHasArrays(ns))
    return 0.0f;
  float sum_p = 0.0f;
  float sum_n = 0.0f;
  for (int k = 0; k < ns->bins; ++k) {
    sum_p += ns->smoothed[k];
    sum_n += ns->noise[k];
  }
  const float m = std::min(sum_p, sum_n);
  return 10.0f * log10f((sum_p - m) / (m + 0.00001f) + 0.00001f);
}

float vexo_aec_ns_band_speech(const std::complex<float>* spectrum,
                              const float* gains,
                              int32_t first,
                              int32_t end) {
  if (spectrum == nullptr || gains == nullptr || first >= end)
    return 0.0f;
  float total = 0.0f;
  float kept = 0.0f;
  for (int k = first; k < end; ++k) {
    const float x2 = SquaredMagnitude(spectrum[k]);
    total += x2;
    kept += x2 * gains[k] * gains[k];
  }
  return kept / (total + 0.0001f) > 0.2f ? 1.0f : 0.0f;
}

}  // namespace nbr
