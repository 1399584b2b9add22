#include "voice/aec/aecx/coherence_detector.h"

#include <float.h>
#include <string.h>

namespace nbr {
namespace {

// A capture power ring that disagrees with the capture spectra (zero power
// under a non-zero spectrum) would push a ratio past the float range.
float CoherenceRatio(double num, double den) {
  const double ratio = num / den;
  return ratio < FLT_MAX ? static_cast<float>(ratio) : FLT_MAX;
}

// The reference position `lag` blocks behind the read position of the
// view's spectra, or -1 when the view has no usable ring.
int32_t ViewReferenceIndex(const RenderView* view, int32_t lag) {
  if (view == nullptr || view->spectra == nullptr || view->spectra->size <= 0)
    return -1;
  return RingOffset(view->spectra->read, lag, view->spectra->size);
}

}  // namespace

CoherenceDetector::CoherenceDetector(int32_t kind) : kind_(kind) {
  memset(coherence_, 0, sizeof(coherence_));
  memset(reference_power_, 0, sizeof(reference_power_));
  memset(capture_power_, 0, sizeof(capture_power_));
  memset(cross_, 0, sizeof(cross_));
  memset(instant_, 0, sizeof(instant_));
}

void CoherenceDetector::Reset() {
  memset(coherence_, 0, sizeof(coherence_));
  memset(reference_power_, 0, sizeof(reference_power_));
  memset(capture_power_, 0, sizeof(capture_power_));
  memset(cross_, 0, sizeof(cross_));
  memset(instant_, 0, sizeof(instant_));
  overall_ = 0.0f;
  frame_count_ = 0;
  first_bin_ = 20;
  end_bin_ = 80;
}

void CoherenceDetector::SelectReference(bool front_active,
                                        bool main_active,
                                        int32_t front_lag,
                                        int32_t main_lag,
                                        const RenderView* front,
                                        const RenderView* main,
                                        int32_t fallback_index) {
  int32_t index = -1;
  if (front_active && !main_active)
    index = ViewReferenceIndex(front, front_lag);
  else if (main_active && !front_active)
    index = ViewReferenceIndex(main, main_lag);
  reference_index_ = index >= 0 ? index : fallback_index;
}

void CoherenceDetector::SetThresholds(bool relaxed) {
  overall_threshold_ = relaxed ? 0.6f : 0.7f;
  main_threshold_ = relaxed ? 0.6f : 0.7f;
  second_threshold_ = relaxed ? 0.55f : 0.6f;
}

void CoherenceDetector::Update(const SplitSpectrum* reference,
                               int32_t reference_count,
                               const FftRing& capture_spectra,
                               const PowerRing& capture_powers,
                               uint64_t* first_mask,
                               uint64_t* second_mask) {
  frame_count_ += 1;
  const int slot = static_cast<int>(frame_count_ % kFrames);

  const SplitSpectrum* a = nullptr;
  if (reference != nullptr && reference_count > 0)
    a = &reference[RingOffset(reference_index_, 0, reference_count)];
  const SplitSpectrum* b = nullptr;
  const float* pb = nullptr;
  const int32_t newest = capture_spectra.write;
  if (newest >= 0 && newest < capture_spectra.size)
    b = &capture_spectra.spectra[newest];
  if (newest >= 0 && newest < capture_powers.size &&
      capture_powers.spectra[newest].size() >= static_cast<size_t>(kBins)) {
    pb = capture_powers.spectra[newest].data();
  }

  float* ref_power = reference_power_[slot];
  float* cap_power = capture_power_[slot];
  float* cross = cross_[slot];
  for (int k = 0; k < kBins; ++k) {
    const float ar = a ? a->re(k) : 0.0f;
    const float ai = a ? a->im(k) : 0.0f;
    const float br = b ? b->re(k) : 0.0f;
    const float bi = b ? b->im(k) : 0.0f;
    ref_power[k] = ar * ar + ai * ai;
    cap_power[k] = pb ? pb[k] : 0.0f;
    cross[2 * k] = ar * br + ai * bi;
    cross[2 * k + 1] = ar * bi - ai * br;
  }

  // Sums of products of powers reach 1e29 at full scale: double keeps
  // them clear of the float range.
  double band_num = 0.0;
  double band_den = 1e-20;
  for (int k = 0; k < kBins; ++k) {
    double cross_re = 0.0, cross_im = 0.0, ref_sum = 0.0, cap_sum = 0.0;
    for (int j = 0; j < kFrames; ++j) {
      cross_re += cross_[j][2 * k];
      cross_im += cross_[j][2 * k + 1];
      ref_sum += reference_power_[j][k];
      cap_sum += capture_power_[j][k];
    }
    const double num = cross_re * cross_re + cross_im * cross_im;
    const double den = ref_sum * cap_sum;
    const float c = CoherenceRatio(num, den + 1e-20);
    instant_[k] = c;
    coherence_[k] = 0.43f * c + 0.57f * coherence_[k];
    if (k >= first_bin_ && k < end_bin_) {
      band_num += num;
      band_den += den;
    }
  }

  const float ratio = CoherenceRatio(band_num, band_den);
  overall_ = ratio > overall_ ? ratio : 0.2f * ratio + 0.8f * overall_;

  const bool enabled = overall_ > overall_threshold_;
  for (int k = 0; k < kBins; ++k) {
    const uint64_t first = enabled && instant_[k] > main_threshold_ ? 1 : 0;
    const uint64_t second = enabled && instant_[k] > second_threshold_ ? 1 : 0;
    if (first_mask != nullptr)
      first_mask[k] = first;
    if (second_mask != nullptr)
      second_mask[k] = second;
  }
}

}  // namespace nbr
