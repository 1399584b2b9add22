#include "voice/aec/aecx/mode_three_echo_filter.h"

#include <string.h>

#include <algorithm>

#include "voice/aec/aecx/echo_delay_estimator.h"
#include "voice/base/voice_log.h"

namespace nbr {
namespace {

constexpr char kModeThreeClass[] = "ModeThreeEchoFilter";
// Partition weights of the adaptation step.
constexpr float kPartitionWeights[ModeThreeEchoFilter::kPartitions] = {
    1.0f, 0.7f, 0.49f};
// A bin whose capture power exceeds this many times its render power has no
// usable coherence.
constexpr double kCaptureDominance = 10000.0;
constexpr double kCoherenceFloor = 1e-7;
constexpr float kPowerFloor = 1e-7f;
// Error bins kept in a candidate's output; its error energy counts from
// bin 1.
constexpr int32_t kFirstOutputBin = 2;
constexpr int32_t kLastOutputBin = 254;
// An error bin above this many times the capture power is replaced by it.
constexpr float kErrorLimit = 1.15f;

int32_t CheckedLagCount(int32_t count) {
  const int32_t clamped =
      std::min(std::max(count, 1), EchoDelayEstimator::kMaxLags);
  if (clamped != count) {
    nimbra::VoiceLogPrintf(
        nimbra::GetVoiceLogHandler(), 0, nimbra::kVoiceLogWarning,
        "[%s][%s][::%s] lag count %d outside 1..%d, using %d",
        nimbra::kVoiceLogModule, kModeThreeClass, "ModeThreeEchoFilter", count,
        EchoDelayEstimator::kMaxLags, clamped);
  }
  return clamped;
}

void ZeroSpectrum(SplitSpectrum* s) {
  memset(s->values, 0, sizeof(s->values));
}

}  // namespace

ModeThreeEchoFilter::ModeThreeEchoFilter(int32_t delay_lag_count)
    : lag_count_(CheckedLagCount(delay_lag_count)),
      coeffs_(static_cast<size_t>(kPartitions * lag_count_)),
      cross_(static_cast<size_t>(kPartitions * lag_count_)),
      power_(static_cast<size_t>(kPartitions * lag_count_),
             std::vector<float>(kBins, 0.0f)) {
  for (SplitSpectrum& s : coeffs_)
    ZeroSpectrum(&s);
  for (SplitSpectrum& s : cross_)
    ZeroSpectrum(&s);
  std::fill(bin_coherence_, bin_coherence_ + kBins, 0.0f);
  std::fill(sxy_re_, sxy_re_ + kBins, 0.0);
  std::fill(sxy_im_, sxy_im_ + kBins, 0.0);
  std::fill(sxx_, sxx_ + kBins, 0.0);
  std::fill(syy_, syy_ + kBins, 0.0);
  ZeroSpectrum(&response_);
  ZeroSpectrum(&candidate_);
}

bool ModeThreeEchoFilter::RingsUsable(const FftRing& capture_spectra,
                                      const PowerRing& capture_powers,
                                      const RenderView* view) {
  const auto powers_fit = [](const PowerRing* ring) {
    if (ring == nullptr || ring->size < 1 ||
        ring->spectra.size() < static_cast<size_t>(ring->size))
      return false;
    for (const std::vector<float>& s : ring->spectra) {
      if (s.size() < static_cast<size_t>(kBins))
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
        "[%s][%s][::%s] missing or empty spectrum rings, no error spectrum",
        nimbra::kVoiceLogModule, kModeThreeClass, "Process");
  }
  return false;
}

void ModeThreeEchoFilter::Process(const std::vector<int32_t>& flags,
                                  int32_t candidates,
                                  const FftRing& capture_spectra,
                                  const PowerRing& capture_powers,
                                  const RenderView* main_view,
                                  SplitSpectrum* error,
                                  float* error_power,
                                  SubtractorSummary* summary) {
  if (error == nullptr || error_power == nullptr || summary == nullptr)
    return;
  ZeroSpectrum(error);
  std::fill(error_power, error_power + kBins, 0.0f);
  summary->error_level = 0.0f;
  summary->capture_level = 0.0f;
  if (!RingsUsable(capture_spectra, capture_powers, main_view))
    return;

  const SplitSpectrum& y =
      capture_spectra
          .spectra[RingOffset(capture_spectra.write, 0, capture_spectra.size)];
  const std::vector<float>& y2 =
      capture_powers
          .spectra[RingOffset(capture_powers.write, 0, capture_powers.size)];

  const int32_t lags = std::min(lag_count_, static_cast<int32_t>(flags.size()));
  int32_t processed = 0;
  float best = 0.0f;
  for (int32_t lag = 0; lag < lags && processed < candidates; ++lag) {
    if (flags[lag] != 1)
      continue;
    Coherence(lag, capture_spectra, capture_powers, *main_view);
    const float e = Filter(lag, y, *main_view, &candidate_);
    if (processed == 0)
      best = e + 0.1f;
    if (e < 1.1f * best) {
      best = e;
      *error = candidate_;
    }
    ++processed;
  }

  float error_level = 0.0f;
  float capture_level = 0.0f;
  for (int32_t k = 0; k < kBins; ++k) {
    float e2 = error->re(k) * error->re(k) + error->im(k) * error->im(k);
    if (e2 > kErrorLimit * y2[k]) {
      error->re(k) = y.re(k);
      error->im(k) = y.im(k);
      e2 = y2[k];
    }
    error_power[k] = e2;
    capture_level += 0.125f * y2[k];
    error_level += 0.125f * e2;
  }
  summary->error_level = error_level;
  summary->capture_level = capture_level;
}

void ModeThreeEchoFilter::Coherence(int32_t lag,
                                    const FftRing& capture_spectra,
                                    const PowerRing& capture_powers,
                                    const RenderView& view) {
  const FftRing& render_spectra = *view.spectra;
  const PowerRing& render_powers = *view.powers;
  const SplitSpectrum* y[kHistory];
  const SplitSpectrum* x[kHistory];
  const float* y2[kHistory];
  const float* x2[kHistory];
  for (int32_t j = 0; j < kHistory; ++j) {
    y[j] = &capture_spectra.spectra[RingOffset(capture_spectra.write, j,
                                               capture_spectra.size)];
    y2[j] =
        capture_powers
            .spectra[RingOffset(capture_powers.write, j, capture_powers.size)]
            .data();
    x[j] = &render_spectra.spectra[RingOffset(render_spectra.read, lag + j,
                                              render_spectra.size)];
    x2[j] = render_powers
                .spectra[RingOffset(render_powers.read, lag + j,
                                    render_powers.size)]
                .data();
  }
  // The four-block sums of every bin; the overall value needs the band
  // only, the per-bin values (computed when it passes) all of them.
  for (int32_t k = 0; k < kBins; ++k) {
    double re = 0.0;
    double im = 0.0;
    double sxx = 0.0;
    double syy = 0.0;
    for (int32_t j = 0; j < kHistory; ++j) {
      const double yr = y[j]->re(k);
      const double yi = y[j]->im(k);
      const double xr = x[j]->re(k);
      const double xi = x[j]->im(k);
      // Y * conj(X).
      re += yr * xr + yi * xi;
      im += yi * xr - yr * xi;
      sxx += x2[j][k];
      syy += y2[j][k];
    }
    sxy_re_[k] = re;
    sxy_im_[k] = im;
    sxx_[k] = sxx;
    syy_[k] = syy;
  }
  double cross = 0.0;
  double product = 0.0;
  for (int32_t k = kBandLow; k < kBandHigh; ++k) {
    cross += sxy_re_[k] * sxy_re_[k] + sxy_im_[k] * sxy_im_[k];
    product += sxx_[k] * syy_[k];
  }
  overall_ = static_cast<float>(cross / std::max(product, kCoherenceFloor));
  if (overall_ < lag_threshold_) {
    std::fill(bin_coherence_, bin_coherence_ + kBins, 0.0f);
    return;
  }
  bin_coherence_[0] = overall_;
  for (int32_t k = 1; k < kBins; ++k) {
    if (syy_[k] > kCaptureDominance * sxx_[k]) {
      bin_coherence_[k] = 0.0f;
      continue;
    }
    const double c = sxy_re_[k] * sxy_re_[k] + sxy_im_[k] * sxy_im_[k];
    bin_coherence_[k] =
        static_cast<float>(c / std::max(sxx_[k] * syy_[k], kCoherenceFloor));
  }
}

float ModeThreeEchoFilter::Filter(int32_t lag,
                                  const SplitSpectrum& capture,
                                  const RenderView& view,
                                  SplitSpectrum* output) {
  const FftRing& render_spectra = *view.spectra;
  float mu[kBins];
  mu[0] = 0.0f;
  for (int32_t k = 1; k < kBins; ++k) {
    const float m = (bin_coherence_[k] - bin_threshold_ + 0.001f) * step_ /
                    (1.00001f - bin_threshold_);
    mu[k] = m < 0.0f ? 0.0001f : m;
  }
  const bool adapt = overall_ > lag_threshold_;
  const float lag_rate =
      (overall_ - lag_threshold_ + 0.01f) / (1.00001f - lag_threshold_);

  SplitSpectrum& s = response_;
  ZeroSpectrum(&s);
  for (int32_t p = 0; p < kPartitions; ++p) {
    const SplitSpectrum& x = render_spectra.spectra[RingOffset(
        render_spectra.read, lag + p, render_spectra.size)];
    const size_t index = static_cast<size_t>(kPartitions * lag + p);
    SplitSpectrum& h = coeffs_[index];
    SplitSpectrum& c = cross_[index];
    float* power = power_[index].data();
    if (adapt) {
      const float w = kPartitionWeights[p];
      for (int32_t k = 1; k < kBins; ++k) {
        if (!(bin_coherence_[k] > bin_threshold_))
          continue;
        const float er = capture.re(k) - s.re(k);
        const float ei = capture.im(k) - s.im(k);
        const float xr = x.re(k);
        const float xi = x.im(k);
        const float lambda = lag_rate * w * mu[k];
        // e * conj(X).
        c.re(k) = lambda * (er * xr + ei * xi) + (1.0f - lambda) * c.re(k);
        c.im(k) = lambda * (ei * xr - er * xi) + (1.0f - lambda) * c.im(k);
        power[k] = lambda * (xr * xr + xi * xi) + (1.0f - lambda) * power[k];
        const float floor = std::max(power[k], kPowerFloor);
        h.re(k) = c.re(k) / floor;
        h.im(k) = c.im(k) / floor;
      }
    }
    for (int32_t k = 1; k < kBins; ++k) {
      s.re(k) += h.re(k) * x.re(k) - h.im(k) * x.im(k);
      s.im(k) += h.re(k) * x.im(k) + h.im(k) * x.re(k);
    }
  }

  ZeroSpectrum(output);
  float energy = 0.0f;
  for (int32_t k = 1; k <= kLastOutputBin; ++k) {
    const float er = capture.re(k) - s.re(k);
    const float ei = capture.im(k) - s.im(k);
    energy += er * er + ei * ei;
    if (k >= kFirstOutputBin) {
      output->re(k) = er;
      output->im(k) = ei;
    }
  }
  return energy;
}

}  // namespace nbr
