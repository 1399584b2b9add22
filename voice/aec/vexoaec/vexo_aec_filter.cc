#include "voice/aec/vexoaec/vexo_aec_filter.h"

#include <string.h>

#include <algorithm>
#include <cmath>
#include <new>

#include "voice/base/voice_log.h"

namespace nbr {
namespace {

using Complex = VexoAecFilter::Complex;

constexpr char kFilterClass[] = "VexoAecFilter";
// Smoothing weights: the single-precision 1 - 0.92, 1 - 0.6 and 1 - 0.95.
constexpr float kSlowKeep = 0.92f;
constexpr float kShortCrossKeep = 0.6f;
constexpr float kBackgroundCrossKeep = 0.95f;
constexpr float kOneAndHalfDb = 0.70794576f;
constexpr float kThreeDb = 1.9952624f;
constexpr float kSixDb = 3.981072f;
constexpr float kNineDb = 7.943282f;
constexpr float kEpsilon = 0.0001f;

// a * conj(b) without the library's NaN recovery path.
inline Complex MultiplyConj(Complex a, Complex b) {
  return Complex(a.real() * b.real() + a.imag() * b.imag(),
                 a.imag() * b.real() - a.real() * b.imag());
}

inline float BinPower(Complex a) {
  return a.real() * a.real() + a.imag() * a.imag();
}

// Sum of coeffs[i] * h[i] over `taps` entries (no conjugation).
Complex FilterDot(const Complex* coeffs, const Complex* h, int32_t taps) {
  float re = 0.0f;
  float im = 0.0f;
  for (int32_t i = 0; i < taps; ++i) {
    re += coeffs[i].real() * h[i].real() - coeffs[i].imag() * h[i].imag();
    im += coeffs[i].real() * h[i].imag() + coeffs[i].imag() * h[i].real();
  }
  return Complex(re, im);
}

// coeffs[i] += mu * e * conj(h[i]).
void FilterAdapt(Complex* coeffs,
                 const Complex* h,
                 int32_t taps,
                 float mu,
                 Complex e) {
  const Complex step(mu * e.real(), mu * e.imag());
  for (int32_t i = 0; i < taps; ++i)
    coeffs[i] += MultiplyConj(step, h[i]);
}

// Distance from the last tap of the largest |w|^2 among the newest `span`
// taps; a later (older) tap wins only when strictly larger.
int32_t FilterPeakLag(const Complex* coeffs, int32_t taps, int32_t span) {
  if (span <= 1 || taps <= 0)
    return 0;
  const int32_t searched = std::min(span, taps);
  int32_t lag = 0;
  float best = BinPower(coeffs[taps - 1]);
  for (int32_t d = 1; d < searched; ++d) {
    const float p = BinPower(coeffs[taps - 1 - d]);
    if (p > best) {
      best = p;
      lag = d;
    }
  }
  return lag;
}

void ReportFilterLayout(const char* reason, int32_t value) {
  nimbra::VoiceLogPrintf(nimbra::GetVoiceLogHandler(), 0,
                         nimbra::kVoiceLogError, "[%s][%s][::%s] %s (%d)",
                         nimbra::kVoiceLogModule, kFilterClass,
                         "vexo_aec_filter_create", reason, value);
}

template <typename T>
bool AllocateFilterArray(std::unique_ptr<T[]>* array, size_t count) {
  array->reset(new (std::nothrow) T[count]());
  return static_cast<bool>(*array);
}

template <typename T>
void ZeroFilterArray(const std::unique_ptr<T[]>& array, size_t count) {
  if (array)
    memset(static_cast<void*>(array.get()), 0, count * sizeof(T));
}

template <typename T>
void FillFilterArray(const std::unique_ptr<T[]>& array, size_t count, T value) {
  if (array)
    std::fill(array.get(), array.get() + count, value);
}

// Visits every per-bin array with its entry count (bins x width).
template <typename F>
void ForEachFilterArray(VexoAecFilter* f, F&& visit) {
  const size_t b = static_cast<size_t>(f->bins);
  const size_t a = static_cast<size_t>(std::max(f->max_taps, 1));
  const size_t n = static_cast<size_t>(std::max(f->short_stride, 1));
  visit(f->history, b * 2 * a);
  visit(f->main_coeffs, b * a);
  visit(f->background_coeffs, b * a);
  visit(f->short_coeffs, b * n);
  visit(f->render_power_history, b * a);
  for (auto* p :
       {&f->render_span_energy, &f->short_span_energy, &f->capture_power,
        &f->render_power, &f->main_error_power, &f->background_error_power,
        &f->short_error_power, &f->chosen_error_power, &f->background_ratio,
        &f->short_ratio, &f->short_echo_power, &f->render_threshold,
        &f->capture_threshold, &f->background_step, &f->short_step}) {
    visit(*p, b);
  }
  visit(f->choice, b);
  for (auto* p : {&f->main_echo, &f->background_echo, &f->short_echo,
                  &f->main_error, &f->background_error, &f->short_error,
                  &f->background_cross, &f->short_cross}) {
    visit(*p, b);
  }
}

void SetFilterThresholds(VexoAecFilter* f,
                         float render,
                         float capture,
                         float step) {
  const size_t b = static_cast<size_t>(f->bins);
  FillFilterArray(f->render_threshold, b, render);
  FillFilterArray(f->capture_threshold, b, capture);
  FillFilterArray(f->background_step, b, step);
  FillFilterArray(f->short_step, b, step);
}

}  // namespace

int32_t vexo_aec_filter_create(const VexoAecFilterParams& params,
                               VexoAecFilter* filter) {
  if (filter == nullptr)
    return -1;
  *filter = VexoAecFilter();
  if (params.fft_size != 320 && params.fft_size != 960)
    return kVexoAecFilterBadSize;
  const int32_t groups = params.fft_size / 160;
  const int32_t short_taps = params.short_taps;
  if (short_taps < 1 || short_taps > kVexoAecFilterMaxTaps) {
    ReportFilterLayout("short filter taps outside 1..128", short_taps);
    return -1;
  }
  int32_t longest = 0;
  for (int32_t g = 0; g < groups; ++g) {
    const int32_t taps = params.group_taps[g];
    if (taps < 0 || taps > kVexoAecFilterMaxTaps) {
      ReportFilterLayout("group taps outside 0..128", taps);
      return -1;
    }
    if (taps > 0 && taps < short_taps) {
      ReportFilterLayout("group filter shorter than the short filter", taps);
      return -1;
    }
    longest = std::max(longest, taps);
  }
  VexoAecFilter& f = *filter;
  f.fft_size = params.fft_size;
  f.hop_length = params.hop_length;
  f.group_count = groups;
  f.max_taps = longest;
  f.bins = params.fft_size / 2 + 1;
  f.short_stride = short_taps;
  for (int32_t g = 0; g < groups; ++g) {
    f.taps[g] = params.group_taps[g];
    f.short_taps[g] = short_taps;
    f.peak_span[g] = short_taps;
    f.first_bin[g] = 80 * g;
    f.end_bin[g] = g == groups - 1 ? f.bins : 80 * g + 80;
  }
  bool ok = true;
  ForEachFilterArray(&f, [&ok](auto& array, size_t count) {
    ok = AllocateFilterArray(&array, count) && ok;
  });
  if (!ok) {
    ReportFilterLayout("allocation failed for bins", f.bins);
    *filter = VexoAecFilter();
    return -1;
  }
  SetFilterThresholds(&f, 0.49f, 0.49f, 1.0f);
  return 0;
}

int32_t vexo_aec_filter_reset(VexoAecFilter* filter) {
  if (filter == nullptr || !filter->history)
    return 0;
  ForEachFilterArray(
      filter, [](auto& array, size_t count) { ZeroFilterArray(array, count); });
  filter->history_index = 0;
  SetFilterThresholds(filter, 4.1666665f, 4.0f, 0.5f);
  return 0;
}

int32_t vexo_aec_filter_free(VexoAecFilter* filter) {
  if (filter != nullptr)
    *filter = VexoAecFilter();
  return 0;
}

int32_t vexo_aec_filter_process(const std::complex<float>* capture,
                                const std::complex<float>* render,
                                std::complex<float>* echo_out,
                                std::complex<float>* error_out,
                                int32_t bins,
                                VexoAecFilter* filter,
                                VexoAecSharedState* shared) {
  if (filter == nullptr || !filter->history || bins != filter->bins ||
      capture == nullptr || render == nullptr || echo_out == nullptr ||
      error_out == nullptr) {
    return kVexoAecFilterBadBins;
  }
  VexoAecFilter& f = *filter;
  const int32_t a = f.max_taps;
  const size_t span = 2 * static_cast<size_t>(std::max(a, 1));
  // 1. Newest render spectrum into the double-length window.
  if (a > 0) {
    const bool wrap = f.history_index == a;
    for (int32_t k = 0; k < bins; ++k) {
      Complex* w = f.history.get() + k * span;
      if (!wrap) {
        w[a + f.history_index] = render[k];
      } else {
        memmove(static_cast<void*>(w), w + a + 1,
                static_cast<size_t>(a - 1) * sizeof(Complex));
        w[a - 1] = render[k];
      }
    }
    f.history_index = wrap ? 0 : f.history_index + 1;
  }
  int32_t* lags = shared != nullptr && shared->bin_values
                      ? shared->bin_values.get()
                      : nullptr;
  const float slow = 1.0f - kSlowKeep;
  const float short_fresh = 1.0f - kShortCrossKeep;
  const float cross_fresh = 1.0f - kBackgroundCrossKeep;
  const size_t stride = static_cast<size_t>(std::max(a, 1));
  const size_t short_stride = static_cast<size_t>(f.short_stride);

  for (int32_t g = 0; g < f.group_count; ++g) {
    const int32_t taps = f.taps[g];
    if (taps == 0) {
      // 2. No filter: the capture passes.
      for (int32_t k = f.first_bin[g]; k < f.end_bin[g]; ++k)
        error_out[k] = capture[k];
      continue;
    }
    const int32_t n = f.short_taps[g];
    for (int32_t k = f.first_bin[g]; k < f.end_bin[g]; ++k) {
      const Complex c = capture[k];
      const Complex x = render[k];
      const Complex* newest = f.history.get() + k * span + f.history_index;
      const Complex* h_long = newest + (a - taps);
      const Complex* h_short = newest + (a - n);
      Complex* w_main = f.main_coeffs.get() + k * stride;
      Complex* w_back = f.background_coeffs.get() + k * stride;
      Complex* w_short = f.short_coeffs.get() + k * short_stride;

      // 3.1 - 3.3: smoothed powers and the render energy of both spans.
      float& sc = f.capture_power[k];
      sc = slow * std::max(BinPower(c), 1.0f) + kSlowKeep * sc;
      const float p = std::max(BinPower(x), 1.0f);
      float* powers = f.render_power_history.get() + k * stride;
      f.render_span_energy[k] += p - powers[a - taps];
      f.short_span_energy[k] += p - powers[a - n];
      memmove(powers, powers + 1, static_cast<size_t>(a - 1) * sizeof(float));
      powers[a - 1] = p;
      float& sx = f.render_power[k];
      sx = slow * p + kSlowKeep * sx;

      // 3.4 - 3.5: the three echo estimates and errors.
      const Complex y1 = FilterDot(w_main, h_long, taps);
      const Complex y2 = FilterDot(w_back, h_long, taps);
      const Complex y3 = FilterDot(w_short, h_short, n);
      const Complex e1 = c - y1;
      Complex e2 = c - y2;
      Complex e3 = c - y3;
      f.main_echo[k] = y1;
      f.background_echo[k] = y2;
      f.short_echo[k] = y3;

      // 3.6 - 3.9: the output filter.
      float& se1 = f.main_error_power[k];
      float& se2 = f.background_error_power[k];
      float& se3 = f.short_error_power[k];
      se1 = slow * std::max(BinPower(e1), 1.0f) + kSlowKeep * se1;
      se2 = slow * std::max(BinPower(e2), 1.0f) + kSlowKeep * se2;
      const float background_ratio = se2 / (se1 + kEpsilon);
      f.background_ratio[k] = background_ratio;
      float chosen_power;
      if (background_ratio < kOneAndHalfDb) {
        echo_out[k] = y2;
        error_out[k] = e2;
        f.choice[k] = 1;
        chosen_power = std::max(BinPower(e2), 1.0f);
      } else {
        echo_out[k] = y1;
        error_out[k] = e1;
        f.choice[k] = 0;
        chosen_power = std::max(BinPower(e1), 1.0f);
      }
      se3 = slow * std::max(BinPower(e3), 1.0f) + kSlowKeep * se3;
      float& s12 = f.chosen_error_power[k];
      s12 = slow * chosen_power + kSlowKeep * s12;
      const float short_ratio = se3 / (s12 + kEpsilon);
      f.short_ratio[k] = short_ratio;
      if (short_ratio < kOneAndHalfDb) {
        echo_out[k] = y3;
        error_out[k] = e3;
        f.choice[k] = 2;
      }

      // 3.10 - 3.12: promotion and recovery of the background filter.
      Complex& phi2 = f.background_cross[k];
      phi2 = cross_fresh * MultiplyConj(c, e2) + kBackgroundCrossKeep * phi2;
      const bool active =
          sx > f.render_threshold[k] && sc > f.capture_threshold[k];
      if (active) {
        if (se2 / (sc + kEpsilon) < 0.5f && se1 / (se2 + kEpsilon) > kThreeDb &&
            1.0f - std::abs(phi2) / (sc + kEpsilon) > 0.9f) {
          memcpy(static_cast<void*>(w_main), w_back,
                 static_cast<size_t>(taps) * sizeof(Complex));
        }
        if (background_ratio > kThreeDb) {
          memcpy(static_cast<void*>(w_back), w_main,
                 static_cast<size_t>(taps) * sizeof(Complex));
          e2 = e1;
        }
        if (se2 / (sc + kEpsilon) > kNineDb) {
          memset(static_cast<void*>(w_back), 0,
                 static_cast<size_t>(taps) * sizeof(Complex));
          e2 = c;
        }
      }

      // 3.13 - 3.14: background update with the variable step.
      Complex& phi3 = f.short_cross[k];
      phi3 = short_fresh * MultiplyConj(e3, c) + kShortCrossKeep * phi3;
      float& short_echo_power = f.short_echo_power[k];
      short_echo_power =
          short_fresh * BinPower(y3) + kShortCrossKeep * short_echo_power;
      float mu = 0.0f;
      if (sx > f.render_threshold[k]) {
        const float phi3_magnitude = std::abs(phi3);
        float rho =
            phi3_magnitude / (3.0f * short_echo_power + phi3_magnitude + 1.0f);
        rho = std::min(std::max(rho, 0.0f), 1.0f);
        const float v = std::min(rho * se3, sc);
        mu = std::max(0.01f,
                      1.0f - std::sqrt(v / (std::min(se2, sc) + kEpsilon))) *
             f.background_step[k] /
             (10.0f * sx + f.render_span_energy[k] + 10.0f);
      }
      FilterAdapt(w_back, h_long, taps, mu, e2);

      // 3.15 - 3.16: reload, divergence and update of the short filter.
      if (active) {
        if (short_ratio > kSixDb) {
          memcpy(static_cast<void*>(w_short), w_main + (taps - n),
                 static_cast<size_t>(n) * sizeof(Complex));
          e3 = e1;
        }
        if (se3 / (sc + kEpsilon) > kNineDb) {
          memset(static_cast<void*>(w_short), 0,
                 static_cast<size_t>(n) * sizeof(Complex));
          e3 = c;
        }
      }
      const float mu3 =
          sx > f.render_threshold[k]
              ? f.short_step[k] / (10.0f * sx + f.short_span_energy[k] + 10.0f)
              : 0.0f;
      FilterAdapt(w_short, h_short, n, mu3, e3);
      f.main_error[k] = e1;
      f.background_error[k] = e2;
      f.short_error[k] = e3;

      // 3.17: lag of the chosen filter's strongest newest tap.
      if (lags != nullptr && k < shared->fft_size / 2 + 1) {
        const int32_t chosen = f.choice[k];
        lags[k] = chosen == 2 ? FilterPeakLag(w_short, n, f.peak_span[g])
                              : FilterPeakLag(chosen == 1 ? w_back : w_main,
                                              taps, f.peak_span[g]);
      }
    }
  }
  return 0;
}

}  // namespace nbr
