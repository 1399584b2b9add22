#include "voice/aec/aecx/canceller_state.h"

#include <math.h>
#include <string.h>

#include <limits>

#include "voice/base/voice_log.h"

namespace nbr {

namespace {

constexpr int32_t kStateBlockSamples = 160;
constexpr int32_t kStateConservativeBlocks = 500;
constexpr int32_t kStateActiveCap = 10000;
constexpr uint64_t kStateUnconvergedAfterChange = 10000;
constexpr float kStateReverbDecay = 0.83f;

// Counters that only gate thresholds stop at the top of their type instead
// of wrapping after months of render.
void CountUp(int32_t* counter, bool step) {
  if (step && *counter < std::numeric_limits<int32_t>::max())
    ++*counter;
}

// The power spectrum `delay` entries behind the ring's read position, or
// null for a missing or empty ring or a spectrum shorter than 257 bins.
const float* PowerAt(const PowerRing* ring, int32_t delay) {
  if (!ring || ring->size <= 0)
    return nullptr;
  const std::vector<float>& x = ring->spectra[static_cast<size_t>(
      RingOffset(ring->read, delay, ring->size))];
  return x.size() >= static_cast<size_t>(kAecxPowerBins) ? x.data() : nullptr;
}

float PowerRatioDb(float num, float den) {
  return 10.0f * log10f(num / (den + 1e-10f));
}

}  // namespace

CancellerState::CancellerState(const AecxConfig& config)
    : config_(config),
      conservative_start_(config.echo_path.conservative_start),
      initial_seconds_(config.echo_path.initial_seconds),
      bounded_erl_(config.echo_path.bounded_erl),
      erl_(kTrackerStartup),
      erle_(kTrackerStartup, config) {
  memset(reverb_, 0, sizeof(reverb_));
}

void CancellerState::SetLevel(int32_t level) {
  level_ = level;
  if (level == 5) {
    erle_.SetLimits(400.0f, 1.5f, 400.0f);
  } else {
    erle_.SetLimits(config_.echo_path.erle_max_low,
                    config_.echo_path.erle_max_high,
                    config_.echo_path.erle_max_low);
  }
}

void CancellerState::HandleEchoPathChange(EchoPathChange change) {
  if (change.delay_change != 0) {
    front_strong_ = 0;
    main_strong_ = 0;
    saturated_ = false;
    initial_phase_ = true;
    strong_blocks_ = 0;
    unconverged_run_ = kStateUnconvergedAfterChange;
    diverged_run_ = 0;
    transparent_blocks_ = 0;
    erle_.Reset(true);
    erl_.Reset();
    usable_linear_ = false;
    strong_since_change_ = 0;
  } else if (change.gain_changed != 0) {
    erle_.Reset(false);
  }
  levels_ = CancellerLevels();
}

void CancellerState::ClearRenderCounters() {
  front_strong_ = 0;
  main_strong_ = 0;
  front_active_capped_ = 0;
  main_active_capped_ = 0;
}

void CancellerState::UpdateLevels(float error_level, float capture_level) {
  CancellerLevels& l = levels_;
  const float a = error_level;
  const float c = capture_level;
  l.capture_slow = c > l.capture_slow ? 0.3f * c + 0.7f * l.capture_slow
                                      : 0.1f * c + 0.9f * l.capture_slow;
  l.error_slow = a > l.error_slow ? 0.3f * a + 0.7f * l.error_slow
                                  : 0.1f * a + 0.9f * l.error_slow;
  l.attenuation_db = PowerRatioDb(l.capture_slow, l.error_slow);
  l.capture_sym = 0.3f * c + 0.7f * l.capture_sym;
  l.error_sym = 0.3f * a + 0.7f * l.error_sym;
  l.long_attenuation_db = PowerRatioDb(l.capture_sym, l.error_sym);
  l.strongly_converged = c > 1.6e9f && a < 0.5f * c;
  l.diverged = a > 1.5f * c && c > 5.76e8f;
  l.converged = a < 0.28f * c && c > 5.76e8f;
}

bool CancellerState::BlockActive(const RenderView* view, int32_t delay) const {
  if (!view || !view->blocks || view->blocks->size <= 0)
    return false;
  const BlockRing& ring = *view->blocks;
  const int32_t pos =
      RingOffset(ring.read, -delay, static_cast<int32_t>(ring.size));
  const std::vector<std::vector<float>>& block =
      ring.blocks[static_cast<size_t>(pos)];
  if (block.empty())
    return false;
  float energy = 0.0f;
  for (float x : block[0])
    energy += x * x;
  const float limit = config_.echo_path.active_render_limit;
  return energy > limit * limit * kStateBlockSamples;
}

void CancellerState::Update(int32_t delay_mode,
                            int32_t front_delay,
                            int32_t main_delay,
                            const RenderView* front,
                            const RenderView* main,
                            const float* e2,
                            const float* y2,
                            const SubtractorSummary& summary) {
  if (!e2 || !y2) {
    nimbra::VoiceLogPrintf(nimbra::GetVoiceLogHandler(), 0,
                           nimbra::kVoiceLogError,
                           "[%s][CancellerState][::Update] null spectrum",
                           nimbra::kVoiceLogModule);
    return;
  }
  // 1. Levels and convergence verdicts of this block.
  UpdateLevels(summary.error_level, summary.capture_level);
  const bool strongly_converged = levels_.strongly_converged;

  // 2. Render activity per reference.
  bool fa = false;
  bool ma = false;
  if (front) {
    fa = BlockActive(front, front_delay);
    CountUp(&front_strong_, fa && !saturated_);
    CountUp(&front_active_capped_,
            fa && front_active_capped_ < kStateActiveCap);
  }
  if (main) {
    ma = BlockActive(main, main_delay);
    CountUp(&main_strong_, ma && !saturated_);
    CountUp(&main_active_capped_, ma && main_active_capped_ < kStateActiveCap);
  }
  main_active_now_ = ma;

  // 3. Echo power: the main render power at its delay plus the
  // reverberation tail.
  float x2[kBins] = {};
  const float* main_x2 = main ? PowerAt(main->powers, main_delay) : nullptr;
  if (main_x2) {
    for (int k = 0; k < kBins; ++k)
      x2[k] = main_x2[k];
    if (config_.echo_path.echo_audibility_flag) {
      const float* older = PowerAt(main->powers, main_delay + 1);
      for (int k = 0; older && k < kBins; ++k)
        reverb_[k] = (reverb_[k] + older[k]) * kStateReverbDecay;
    }
    for (int k = 0; k < kBins; ++k)
      x2[k] += reverb_[k];
  }

  // 4. The initial phase ended in the previous block.
  if (transition_)
    erle_.Reset(false);

  // 5. The trackers learn from the main reference only.
  if (main_x2) {
    const float* fx2 = front ? PowerAt(front->powers, front_delay) : nullptr;
    for (int k = 0; fx2 && k < kBins; ++k)
      x2[k] += fx2[k];
    erle_.Update(x2, y2, e2, strongly_converged,
                 config_.echo_path.erle_onset_detection);
    erl_.Update(strongly_converged, main_x2, y2);
  }

  // 6. A saturated capture that the canceller still attenuates carries
  // echo.
  echo_saturation_ = levels_.attenuation_db > 3.5f && saturated_;

  // 7, 8. Initial phase.
  const bool strong = (fa || ma) && !saturated_;
  CountUp(&strong_blocks_, strong);
  const bool initial_now =
      conservative_start_
          ? strong_blocks_ < kStateConservativeBlocks
          : initial_seconds_ * 100.0f > static_cast<float>(strong_blocks_);
  transition_ = initial_phase_ && !initial_now;
  initial_phase_ = initial_now;

  // 9. Transparent mode counter.
  CountUp(&transparent_blocks_, strong);

  // 10. Convergence bookkeeping.
  if (levels_.converged) {
    ++converged_blocks_;
    if (converged_blocks_ > 50)
      finite_erl_ = true;
    unconverged_run_ = 0;
    active_unconverged_run_ = 0;
  } else {
    ++unconverged_run_;
    if (unconverged_run_ > 2000)
      converged_blocks_ = 0;
    if (fa || ma) {
      ++active_unconverged_run_;
      if (active_unconverged_run_ > 6000)
        finite_erl_ = false;
    }
  }

  // 11. A diverged filter counts as far from convergence.
  if (levels_.diverged) {
    ++diverged_run_;
    if (diverged_run_ >= 24)
      unconverged_run_ = kStateUnconvergedAfterChange;
  } else {
    diverged_run_ = 0;
  }

  // 12. Transparency.
  if (bounded_erl_ || finite_erl_)
    transparent_ = false;
  else
    transparent_ = transparent_blocks_ > 400;
  if (level_ <= 1)
    transparent_ = false;

  // 13. Usable linear estimate.
  strong_since_change_ += strong;
  strong_total_ += strong;
  ever_converged_ = ever_converged_ || strongly_converged;
  const bool recent = strong_total_ > 40 && strong_since_change_ > 20 &&
                      (ever_converged_ || front_delay != 0 || main_delay != 0);
  usable_linear_ =
      delay_mode == 3 || (!transparent_ && (levels_.converged || recent));
}

}  // namespace nbr
