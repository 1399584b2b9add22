#include "voice/aec/aecx/subtractor_x.h"

#include <string.h>

#include <algorithm>

#include "voice/base/voice_log.h"

namespace nbr {
namespace {

constexpr char kSubtractorClass[] = "SubtractorX";
constexpr int kSxBins = kAecxPowerBins;
constexpr int kSxStride = SplitSpectrum::kStride;
// Bins of the levels and of the final limit; bin 256 stays out.
constexpr int kSxLevelBins = 256;

size_t PartitionCount(int64_t length) {
  return length > 0 ? static_cast<size_t>(length) : 0;
}

// The ring a view offers this subtractor: its second ring when asked for.
const FftRing* ViewRing(const RenderView* view, bool second) {
  if (view == nullptr)
    return nullptr;
  const FftRing* ring = second ? view->second_spectra : view->spectra;
  return ring != nullptr && ring->size > 0 ? ring : nullptr;
}

// Position of the render block at `delay` behind the ring's read position,
// one block earlier when `less` is set and the delay exceeds 1.
int32_t DelayedPosition(const FftRing& ring, int32_t delay, bool less) {
  const int32_t offset = delay - (less && delay > 1 ? 1 : 0);
  return RingOffset(ring.read, offset, ring.size);
}

}  // namespace

SubtractorX::SubtractorX(bool second_front,
                         bool second_main,
                         int64_t filter_length_a,
                         int64_t filter_length_b,
                         int simd)
    : nlms_(PartitionCount(filter_length_a), simd),
      stage_filter_(PartitionCount(filter_length_b)),
      cross_(PartitionCount(filter_length_b)),
      power_(PartitionCount(filter_length_b)),
      second_front_(second_front),
      second_main_(second_main),
      nlms_on_(!second_front && !second_main),
      length_a_(static_cast<int64_t>(PartitionCount(filter_length_a))),
      length_b_(static_cast<int64_t>(PartitionCount(filter_length_b))),
      stage_power_(PartitionCount(filter_length_b)) {
  memset(narrow_mask_, 0, sizeof(narrow_mask_));
  memset(wide_mask_, 0, sizeof(wide_mask_));
  std::fill(step_, step_ + kSxBins, 0.1f);
  memset(x2_, 0, sizeof(x2_));
  memset(mu_, 0, sizeof(mu_));
  memset(e2_nlms_, 0, sizeof(e2_nlms_));
  memset(e_nlms_.values, 0, sizeof(e_nlms_.values));
  memset(echo_.values, 0, sizeof(echo_.values));
  stage_sum_.fill(0.0f);
  ClearStageFilter();
}

SubtractorX::~SubtractorX() = default;

void SubtractorX::ClearStageFilter() {
  for (SplitSpectrum& h : stage_filter_)
    memset(h.values, 0, sizeof(h.values));
  for (SplitSpectrum& c : cross_)
    memset(c.values, 0, sizeof(c.values));
  for (AecxPowerSpectrum& p : power_)
    p.fill(0.0f);
}

void SubtractorX::SetSaturation(bool saturated) {
  nlms_threshold_ = saturated ? 0.6f : 0.7f;
  stage_threshold_ = saturated ? 0.5f : 0.6f;
}

void SubtractorX::HandleEchoPathChange(const EchoPathChange& change) {
  if (change.delay_change == 0)
    return;
  nlms_.Reset();
  ClearStageFilter();
}

RenderSelection SubtractorX::SelectRender(bool front_active,
                                          bool main_active,
                                          int32_t front_delay,
                                          bool front_step,
                                          int32_t main_delay,
                                          bool main_step,
                                          const RenderView* front,
                                          const RenderView* main,
                                          FftRing* combined) {
  RenderSelection selection;
  if (front_active != main_active) {
    const bool use_front = front_active;
    const FftRing* ring = use_front ? ViewRing(front, second_front_)
                                    : ViewRing(main, second_main_);
    if (ring == nullptr)
      return selection;
    render_index_ = DelayedPosition(*ring, use_front ? front_delay : main_delay,
                                    use_front ? front_step : main_step);
    selection.spectra = ring->spectra.data();
    selection.count = ring->size;
    return selection;
  }
  if (!front_active)
    return selection;
  const FftRing* front_ring = ViewRing(front, second_front_);
  const FftRing* main_ring = ViewRing(main, second_main_);
  if (front_ring == nullptr || main_ring == nullptr || combined == nullptr ||
      combined->size <= 0) {
    return selection;
  }
  const bool less = front_step && main_step;
  int32_t v = DelayedPosition(*front_ring, front_delay, less);
  int32_t w = DelayedPosition(*main_ring, main_delay, less);
  for (int32_t i = 0; i < combined->size; ++i) {
    const float* a = front_ring->spectra[v].values;
    const float* b = main_ring->spectra[w].values;
    float* sum = combined->spectra[i].values;
    for (int j = 0; j < 2 * kSxStride; ++j)
      sum[j] = a[j] + b[j];
    v = RingStepForward(v, front_ring->size);
    w = RingStepForward(w, main_ring->size);
  }
  render_index_ = 0;
  selection.spectra = combined->spectra.data();
  selection.count = combined->size;
  return selection;
}

void SubtractorX::Process(int simd,
                          const RenderSelection& render,
                          const SplitSpectrum& y,
                          const float* coherence,
                          const float* y2,
                          SplitSpectrum* e,
                          float* e2,
                          SubtractorSummary* summary,
                          int cascade_index) {
  if (coherence == nullptr || y2 == nullptr || e == nullptr || e2 == nullptr ||
      summary == nullptr) {
    return;
  }
  float capture = 0.0f;
  for (int k = 0; k < kSxLevelBins; ++k)
    capture += y2[k];
  capture *= 0.125f;

  if (render.empty()) {
    // Nothing to subtract: the capture passes unchanged.
    if (!empty_render_logged_) {
      empty_render_logged_ = true;
      nimbra::VoiceLogPrintf(
          nimbra::GetVoiceLogHandler(), 0, nimbra::kVoiceLogWarning,
          "[%s][%s][::%s] no render spectra selected, "
          "capture passed unchanged",
          nimbra::kVoiceLogModule, kSubtractorClass, "Process");
    }
    *e = y;
    float error = 0.0f;
    for (int k = 0; k < kSxBins; ++k) {
      e2[k] = y.re(k) * y.re(k) + y.im(k) * y.im(k);
      if (k < kSxLevelBins)
        error += e2[k];
    }
    summary->error_level = 0.125f * error;
    if (cascade_index == 0)
      summary->capture_level = capture;
    return;
  }

  const int32_t index = RingOffset(render_index_, 0, render.count);
  const SplitSpectrum& x = render.spectra[index];
  for (int k = 0; k < kSxBins; ++k)
    x2_[k] = x.re(k) * x.re(k) + x.im(k) * x.im(k);

  // NLMS stage.
  float nlms_level = 0.0f;
  if (nlms_on_) {
    const float scale = 1.0f / (1.0f - nlms_threshold_);
    for (int k = 0; k < kSxBins; ++k) {
      mu_[k] = std::max(
          0.0f, (coherence[k] - nlms_threshold_ + 0.1f) * step_[k] * scale);
    }
    nlms_.Filter(render.spectra, render.count, &echo_, index);
    for (int j = 0; j < 2 * kSxStride; ++j)
      e_nlms_.values[j] = y.values[j] - echo_.values[j];
    nlms_.Adapt(render.spectra, render.count, narrow_mask_, mu_, e_nlms_, index,
                x2_, length_a_);
    for (int k = 0; k < kSxBins; ++k) {
      e2_nlms_[k] =
          e_nlms_.re(k) * e_nlms_.re(k) + e_nlms_.im(k) * e_nlms_.im(k);
      if (k < kSxLevelBins)
        nlms_level += e2_nlms_[k];
    }
    nlms_level *= 0.125f;
    summary->nlms_level = nlms_level;
    // The filter never adds power to the capture.
    for (int k = 0; k < kSxBins; ++k) {
      if (e2_nlms_[k] > 1.2f * y2[k]) {
        e_nlms_.re(k) = y.re(k);
        e_nlms_.im(k) = y.im(k);
        e2_nlms_[k] = y2[k];
      }
    }
  } else {
    e_nlms_ = y;
    for (int k = 0; k < kSxBins; ++k)
      e2_nlms_[k] = y.re(k) * y.re(k) + y.im(k) * y.im(k);
  }

  // Stage-wise stage: echo_ collects S2.
  if (stage_on_) {
    const float scale = stage_step_ / (1.0f - stage_threshold_);
    for (int k = 0; k < kSxBins; ++k) {
      const float mu = (coherence[k] - stage_threshold_ + 0.1f) * scale;
      mu_[k] = mu < 0.0f ? 1e-5f : mu;
    }
    memset(echo_.values, 0, sizeof(echo_.values));
    int32_t p = index;
    for (size_t i = 0; i < stage_filter_.size(); ++i) {
      const SplitSpectrum& xi = render.spectra[p];
      SplitSpectrum& h = stage_filter_[i];
      SplitSpectrum& c = cross_[i];
      AecxPowerSpectrum& pw = power_[i];
      for (int k = 0; k < kSxBins; ++k) {
        const float xr = xi.re(k);
        const float xim = xi.im(k);
        if (wide_mask_[k] != 0 && x2_[k] > kStageMinRenderPower) {
          const float mu = mu_[k];
          const float er = e_nlms_.re(k) - echo_.re(k);
          const float ei = e_nlms_.im(k) - echo_.im(k);
          // conj(e) * X
          c.re(k) = (1.0f - mu) * c.re(k) + mu * (er * xr + ei * xim);
          c.im(k) = (1.0f - mu) * c.im(k) + mu * (er * xim - ei * xr);
          pw[k] = (1.0f - mu) * pw[k] + mu * (xr * xr + xim * xim);
          const float inv = 1.0f / (pw[k] + 1e-10f);
          h.re(k) = c.re(k) * inv;
          h.im(k) = c.im(k) * inv;
        }
        // conj(H2) * X
        echo_.re(k) += h.re(k) * xr + h.im(k) * xim;
        echo_.im(k) += h.re(k) * xim - h.im(k) * xr;
      }
      p = RingStepForward(p, render.count);
    }
    for (int j = 0; j < 2 * kSxStride; ++j)
      e->values[j] = e_nlms_.values[j] - echo_.values[j];
  } else {
    *e = e_nlms_;
  }

  for (int k = 0; k < kSxBins; ++k)
    e2[k] = e->re(k) * e->re(k) + e->im(k) * e->im(k);

  // The stage-wise filter never adds power to the NLMS output either.
  float raw = 0.0f;
  float error = 0.0f;
  for (int k = 0; k < kSxLevelBins; ++k) {
    raw += e2[k];
    if (e2[k] > 1.1f * e2_nlms_[k]) {
      e->re(k) = e_nlms_.re(k);
      e->im(k) = e_nlms_.im(k);
      e2[k] = e2_nlms_[k];
    }
    error += e2[k];
  }
  summary->error_level = 0.125f * error;
  if (cascade_index == 0)
    summary->capture_level = capture;

  float nlms_power = 0.0f;
  if (nlms_on_ && stage_on_) {
    PartitionedFilter::ComputePartitionPower(
        stage_filter_.data(), stage_filter_.size(), stage_power_.data(), simd);
    PartitionedFilter::SumPartitionPower(
        stage_power_.data(), stage_power_.size(), &stage_sum_, simd);
    const AecxPowerSpectrum& r1 = nlms_.power_sum();
    float stage_power = 0.0f;
    for (int k = 0; k < kSxBins; ++k) {
      step_[k] =
          0.3f * stage_sum_[k] / (r1[k] + stage_sum_[k] + 1e-10f) + 0.001f;
      if (k < kSxLevelBins) {
        nlms_power += r1[k];
        stage_power += stage_sum_[k];
      }
    }
    nlms_power *= 0.125f;
    summary->nlms_power = nlms_power;
    summary->stage_power = 0.125f * stage_power;
  }

  // Divergence: judged only where both stages ran (nlms_power is 0
  // otherwise) and above a minimum capture level.
  if (capture > kDivergenceMinCapture) {
    if (nlms_level > 10000.0f * capture && nlms_power > 1e28f) {
      nlms_.Reset();
      nimbra::VoiceLogPrintf(
          nimbra::GetVoiceLogHandler(), 0, nimbra::kVoiceLogWarning,
          "[%s][%s][::%s] NLMS Diverage Find!!", nimbra::kVoiceLogModule,
          kSubtractorClass, "Process");
    }
    if (raw > 5000.0f * capture && nlms_power > 1e26f) {
      ClearStageFilter();
      nimbra::VoiceLogPrintf(
          nimbra::GetVoiceLogHandler(), 0, nimbra::kVoiceLogWarning,
          "[%s][%s][::%s] stage-wise Diverage Find!!", nimbra::kVoiceLogModule,
          kSubtractorClass, "Process");
    }
  }
}

}  // namespace nbr
