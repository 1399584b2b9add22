#include "voice/aec/vexoaec/vexo_aec_mic_selector.h"

#include <algorithm>
#include <cmath>

namespace nbr {
namespace {

int32_t ClampVotes(int32_t votes, int32_t cap) {
  return std::min(std::max(votes, 0), cap);
}

}  // namespace

void vexo_aec_mic_selector_init(int32_t bins, VexoAecMicSelector* selector) {
  if (selector == nullptr)
    return;
  selector->smoothing = 0.9f;
  selector->echo_level[0] = 0.0f;
  selector->echo_level[1] = 0.0f;
  selector->echo_threshold = 1000.0f;
  selector->echo_phase = 1;
  selector->bins = bins;
  selector->echo_votes[0] = 0;
  selector->echo_votes[1] = 0;
  selector->echo_vote_cap = 1000;
  selector->level_vote_cap = 1000;
  selector->echo_margin = 500;
  selector->level_margin = 200;
  selector->echo_one_shot = 1;
  selector->echo_choice = -1;
  selector->level_choice = -1;
  selector->current = 0;
}

int32_t vexo_aec_mic_selector_update_levels(const float* const* capture_blocks,
                                            int32_t mics,
                                            int32_t n,
                                            VexoAecMicSelector* selector) {
  if (selector == nullptr || capture_blocks == nullptr || n <= 0 ||
      (mics != 1 && mics != 2)) {
    return -1;
  }
  const float keep = 1.0f - selector->smoothing;
  for (int32_t m = 0; m < mics; ++m) {
    const float* x = capture_blocks[m];
    if (x == nullptr)
      return -1;
    float energy = 0.0f;
    for (int32_t i = 0; i < n; ++i)
      energy += x[i] * x[i];
    selector->mic_level[m] =
        keep * selector->mic_level[m] +
        selector->smoothing * std::sqrt(energy / static_cast<float>(n));
  }
  const float d = selector->mic_level[0];
  const float e = selector->mic_level[1];
  const float lo = std::min(d, e);
  const float hi = std::max(d, e);
  const double r = 20.0 * std::log10((static_cast<double>(d) + 0.1) /
                                     (static_cast<double>(e) + 0.1));
  int32_t* votes = selector->level_votes;
  if (lo < 100.0f && hi > 500.0f && (r > 20.0 || r < -20.0)) {
    const int32_t louder = d > e ? 0 : 1;
    votes[louder] += 1;
    votes[1 - louder] -= 1;
  } else if (lo > 600.0f || (lo > 250.0f && r > -15.0 && r < 15.0)) {
    votes[0] -= 1;
    votes[1] -= 1;
  }
  votes[0] = ClampVotes(votes[0], selector->level_vote_cap);
  votes[1] = ClampVotes(votes[1], selector->level_vote_cap);
  if (votes[0] + selector->level_margin < votes[1]) {
    selector->level_choice = 1;
    votes[0] = 0;
    votes[1] = 0;
  } else if (votes[1] + selector->level_margin < votes[0]) {
    selector->level_choice = 0;
    votes[0] = 0;
    votes[1] = 0;
  }
  return 0;
}

int32_t vexo_aec_mic_selector_update_echo(
    int32_t mics,
    const std::complex<float>* const* echo_spectra,
    const std::complex<float>* const* /*error_spectra*/,
    VexoAecMicSelector* selector) {
  if (selector == nullptr || mics != 2)
    return -1;
  if (selector->echo_phase == 2) {
    selector->echo_phase = selector->echo_one_shot == 1 ? 0 : 1;
    selector->echo_votes[0] = 0;
    selector->echo_votes[1] = 0;
    return 0;
  }
  if (selector->echo_phase != 1)
    return 0;
  if (echo_spectra == nullptr || echo_spectra[0] == nullptr ||
      echo_spectra[1] == nullptr) {
    return -1;
  }
  for (int m = 0; m < 2; ++m) {
    float power = 0.0f;
    for (int32_t k = 0; k < selector->bins; ++k)
      power += std::norm(echo_spectra[m][k]);
    selector->echo_level[m] +=
        selector->smoothing * (power - selector->echo_level[m]);
  }
  int32_t* votes = selector->echo_votes;
  if (selector->echo_level[0] > selector->echo_threshold &&
      selector->echo_level[1] > selector->echo_threshold) {
    const int32_t quieter =
        selector->echo_level[0] <= selector->echo_level[1] ? 0 : 1;
    votes[quieter] += 1;
    votes[1 - quieter] -= 1;
  }
  votes[0] = ClampVotes(votes[0], selector->echo_vote_cap);
  votes[1] = ClampVotes(votes[1], selector->echo_vote_cap);
  if (votes[0] + selector->echo_margin < votes[1])
    selector->echo_choice = 1;
  else if (votes[1] + selector->echo_margin < votes[0])
    selector->echo_choice = 0;
  if (selector->echo_choice != -1)
    selector->echo_phase = 2;
  return 0;
}

int32_t vexo_aec_mic_selector_choice(VexoAecMicSelector* selector) {
  if (selector == nullptr)
    return 0;
  if (selector->level_choice != -1)
    selector->current = selector->level_choice;
  else if (selector->echo_choice != -1)
    selector->current = selector->echo_choice;
  return selector->current;
}

int32_t vexo_aec_mic_selector_phase(const VexoAecMicSelector* selector) {
  return selector != nullptr ? selector->echo_phase : 0;
}

}  // namespace nbr
