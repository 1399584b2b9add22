#include "voice/aec/aecx/return_loss_tracker.h"

#include <algorithm>

#include "voice/base/voice_log.h"

namespace nbr {

namespace {
// Render power per bin below which the ratio says nothing about the echo
// path.
constexpr float kErlRenderThreshold = 2.2535715e10f;
}  // namespace

ReturnLossTracker::ReturnLossTracker(int64_t startup) : startup_(startup) {
  for (float& v : erl_)
    v = 1000.0f;
  for (int32_t& h : hold_)
    h = 0;
}

void ReturnLossTracker::Update(bool converged,
                               const float* x2,
                               const float* y2) {
  if (!x2 || !y2) {
    nimbra::VoiceLogPrintf(nimbra::GetVoiceLogHandler(), 0,
                           nimbra::kVoiceLogError,
                           "[%s][ReturnLossTracker][::Update] null spectrum",
                           nimbra::kVoiceLogModule);
    return;
  }
  ++blocks_;
  if (blocks_ < startup_ || !converged)
    return;

  for (int k = 1; k < kBins - 1; ++k) {
    if (x2[k] > kErlRenderThreshold) {
      const float fresh = y2[k] / x2[k];
      if (fresh < erl_[k]) {
        hold_[k - 1] = kHoldBlocks;
        erl_[k] = std::max(0.001f, erl_[k] + 0.1f * (fresh - erl_[k]));
      }
    }
  }
  for (int k = 1; k < kBins - 1; ++k) {
    // Kept at 0 once run out, so a long quiet render cannot wrap it.
    hold_[k - 1] = std::max(hold_[k - 1] - 1, 0);
    if (hold_[k - 1] <= 0)
      erl_[k] = std::min(1000.0f, 2.0f * erl_[k]);
  }
  erl_[0] = erl_[1];
  erl_[kBins - 1] = erl_[kBins - 2];

  float x2_sum = 0.0f;
  float y2_sum = 0.0f;
  for (int k = 0; k < kBins; ++k) {
    x2_sum += x2[k];
    y2_sum += y2[k];
  }
  if (x2_sum > kErlRenderThreshold * kBins) {
    erl_full_ =
        std::max(0.001f, erl_full_ + 0.05f * (y2_sum / x2_sum - erl_full_));
  }
}

}  // namespace nbr
