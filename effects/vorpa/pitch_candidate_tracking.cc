#include "effects/vorpa/pitch_candidate_tracking.h"

#include <algorithm>
#include <cmath>

namespace Vorpa {

bool PitchStateList::append(const PitchCandidate& state) {
  if (count_ == kCapacity)
    return false;
  states_[count_++] = state;
  return true;
}

float pitchTransitionScore(const PitchCandidate& e,
                           const PitchCandidate& q,
                           const PitchDetectorSettings& previous) {
  const float width = previous.transitionWidth;
  const float s = previous.voicingSwitch;
  const float closeness =
      std::max(0.0f, (width - std::fabs(e.pitch - q.pitch)) / width);
  const float same = e.voiced == q.voiced ? 1.0f : 0.0f;
  return closeness * e.score * q.score * ((1.0f - 2.0f * s) * same + s);
}

PitchCandidate bestPredecessor(const PitchCandidate& e,
                               const TrackingFrame& previous) {
  PitchCandidate best{previous.settings.restartWeight * e.score, e.pitch, false,
                      0.0f, false};
  for (const PitchStateList* list : {&previous.voiced, &previous.unvoiced}) {
    for (const PitchCandidate& q : *list) {
      const float value = pitchTransitionScore(e, q, previous.settings);
      if (value > best.score) {
        best.score = value;
        best.pitch = q.pitch;
        best.voiced = q.voiced;
      }
    }
  }
  return best;
}

namespace {

float thirdOfSemitone(float pitch) {
  return static_cast<float>(std::trunc(pitch * 3.0f + 0.5f)) / 3.0f;
}

}  // namespace

void mergeUnvoicedStates(PitchStateList* states) {
  // An insertion sort: stable, so equal pitches keep their collection order
  // and runs repeat, and without the temporary buffer std::stable_sort
  // allocates (at most 64 states, once per frame on the audio path). A pitch
  // that is not a number sorts last, keeping the order strict.
  auto before = [](const PitchCandidate& a, const PitchCandidate& b) {
    return a.pitch < b.pitch || (!std::isnan(a.pitch) && std::isnan(b.pitch));
  };
  for (size_t i = 1; i < states->size(); ++i) {
    const PitchCandidate moving = (*states)[i];
    size_t j = i;
    while (j > 0 && before(moving, (*states)[j - 1])) {
      (*states)[j] = (*states)[j - 1];
      --j;
    }
    (*states)[j] = moving;
  }
  size_t kept = 0;
  size_t i = 0;
  const size_t count = states->size();
  while (i < count) {
    const float rounded = thirdOfSemitone((*states)[i].pitch);
    size_t best = i;
    size_t j = i + 1;
    while (j < count && thirdOfSemitone((*states)[j].pitch) == rounded) {
      if ((*states)[j].score > (*states)[best].score)
        best = j;
      ++j;
    }
    (*states)[kept++] = (*states)[best];
    i = j;
  }
  PitchStateList merged;
  for (size_t k = 0; k < kept; ++k)
    merged.append((*states)[k]);
  *states = merged;
}

PitchCandidateTracker::PitchCandidateTracker(
    const PitchDetectorSettings& settings)
    : settings_(settings) {
  ring_.resize(static_cast<size_t>(settings.history) + 1);
  for (TrackingFrame& frame : ring_)
    frame.settings = settings;
}

TrackingFrame& PitchCandidateTracker::ringAt(int64_t offset) {
  const int64_t size = static_cast<int64_t>(ring_.size());
  int64_t index = (static_cast<int64_t>(position_) + offset) % size;
  if (index < 0)
    index += size;
  return ring_[static_cast<size_t>(index)];
}

void PitchCandidateTracker::clear() {
  for (TrackingFrame& frame : ring_) {
    frame.voiced.clear();
    frame.unvoiced.clear();
  }
}

float PitchCandidateTracker::track(const float* pitches,
                                   const float* probabilities,
                                   size_t count) {
  const TrackingFrame& previous = ringAt(-1);
  TrackingFrame& current = ringAt(0);
  const PitchDetectorSettings& was = previous.settings;
  current.voiced.clear();
  current.unvoiced.clear();

  float voicedMass = 0.0f;
  for (size_t i = 0; i < count; ++i) {
    PitchCandidate e{settings_.trust * probabilities[i], pitches[i], true, 0.0f,
                     false};
    float best = was.restartWeight * e.score;
    for (const PitchCandidate& q : previous.voiced) {
      const float value = pitchTransitionScore(e, q, was);
      if (value > best) {
        best = value;
        e.predecessorPitch = q.pitch;
        e.predecessorVoiced = true;
      }
    }
    for (const PitchCandidate& q : previous.unvoiced) {
      const float value = pitchTransitionScore(e, q, was);
      if (value > best) {
        best = value;
        e.predecessorPitch = q.pitch;
        e.predecessorVoiced = false;
      }
    }
    e.score = best;
    current.voiced.append(e);
    voicedMass += settings_.trust * probabilities[i];
  }

  const float perBin = (1.0f - voicedMass) / settings_.pitchBins * 0.5f;
  const float s = was.voicingSwitch;
  scratch_.clear();
  for (const PitchCandidate& q : previous.voiced) {
    if (scratch_.full())
      break;
    const float v = q.score * s * perBin;
    if (v > was.unvoicedFloor)
      scratch_.append({v, q.pitch, false, q.pitch, true});
  }
  for (const PitchCandidate& q : previous.unvoiced) {
    if (scratch_.full())
      break;
    const float v = q.score * (1.0f - s) * perBin;
    if (v > was.unvoicedFloor)
      scratch_.append({v, q.pitch, false, q.pitch, false});
  }
  mergeUnvoicedStates(&scratch_);
  current.unvoiced = scratch_;

  float total = 0.0f;
  for (const PitchCandidate& state : current.unvoiced)
    total += state.score;
  for (const PitchCandidate& state : current.voiced)
    total += state.score;
  if (total > 0.0f) {
    for (PitchCandidate& state : current.unvoiced)
      state.score /= total;
    for (PitchCandidate& state : current.voiced)
      state.score /= total;
  }

  PitchCandidate cur;
  for (const PitchStateList* list : {&current.voiced, &current.unvoiced}) {
    for (const PitchCandidate& state : *list) {
      if (state.score > cur.score)
        cur = state;
    }
  }
  for (uint64_t step = 1; step < settings_.history; ++step) {
    const TrackingFrame& back = ringAt(-static_cast<int64_t>(step));
    const PitchStateList& list =
        cur.predecessorVoiced ? back.voiced : back.unvoiced;
    PitchCandidate found;
    for (const PitchCandidate& state : list) {
      if (state.pitch == cur.predecessorPitch) {
        found = state;
        break;
      }
    }
    cur = found;
  }
  position_ = static_cast<uint32_t>((position_ + 1) % ring_.size());
  return cur.predecessorVoiced ? cur.predecessorPitch : -1.0f;
}

}  // namespace Vorpa
