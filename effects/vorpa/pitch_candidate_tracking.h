// The pitch detector's candidate tracker: for each of the last history + 1
// analysis frames a list of voiced states (one per candidate) and a list of
// unvoiced states (one per remembered pitch), each scored by the best path
// leading to it (a max-product search over pitch transitions and voicing
// changes with a pruned state set). Each new frame's decision is the pitch
// the best path holds `history` frames back, or -1 when that state is
// unvoiced; the delay lets later frames correct a frame's decision. All
// storage is fixed; nothing allocates per frame. One thread at a time.
#ifndef EFFECTS_VORPA_PITCH_CANDIDATE_TRACKING_H_
#define EFFECTS_VORPA_PITCH_CANDIDATE_TRACKING_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Vorpa {

// The detector's settings; the tracker reads the first four fields from the
// previous frame's copy, trust, pitch bins and history from the detector's.
struct PitchDetectorSettings {
  float restartWeight = 1e-7f;
  float unvoicedFloor = 1e-10f;
  float transitionWidth = 2.1f;  // semitones
  float voicingSwitch = 0.01f;
  float trust = 0.9f;
  float pitchBins = 200.0f;
  int32_t sampleRate = 22050;
  uint64_t history = 3;
  uint64_t frameSize = 2048;
  uint64_t hop = 512;
  int32_t fallback = 0;
  float lowAmplitudeLevel = 0.0f;
};

struct PitchCandidate {
  float score = 0.0f;
  float pitch = 0.0f;  // MIDI note number
  bool voiced = false;
  float predecessorPitch = 0.0f;  // 0 when the path starts here
  bool predecessorVoiced = false;
};

// A list of at most 64 states; appends past the end are ignored.
class PitchStateList {
 public:
  static constexpr size_t kCapacity = 64;

  bool append(const PitchCandidate& state);
  void clear() { count_ = 0; }
  size_t size() const { return count_; }
  bool full() const { return count_ == kCapacity; }
  PitchCandidate& operator[](size_t i) { return states_[i]; }
  const PitchCandidate& operator[](size_t i) const { return states_[i]; }
  PitchCandidate* begin() { return states_.data(); }
  PitchCandidate* end() { return states_.data() + count_; }
  const PitchCandidate* begin() const { return states_.data(); }
  const PitchCandidate* end() const { return states_.data() + count_; }

 private:
  std::array<PitchCandidate, kCapacity> states_{};
  size_t count_ = 0;
};

struct TrackingFrame {
  PitchDetectorSettings settings;
  PitchStateList voiced;
  PitchStateList unvoiced;
};

// The score of the path from state `q` of the previous frame into `e`.
float pitchTransitionScore(const PitchCandidate& e,
                           const PitchCandidate& q,
                           const PitchDetectorSettings& previous);

// The best predecessor of `e` in `previous` as a fresh state: {best score,
// pitch of that predecessor (e's own pitch when none beats the restart
// score), whether it was voiced}.
PitchCandidate bestPredecessor(const PitchCandidate& e,
                               const TrackingFrame& previous);

// Sorts `states` by rising pitch (stably) and keeps, of each run whose
// pitches round to the same third of a semitone, the highest-scoring state
// (the first on ties); a pitch that rounds to NaN is a run of its own.
void mergeUnvoicedStates(PitchStateList* states);

// The ring of tracking frames and the decision per frame.
class PitchCandidateTracker {
 public:
  explicit PitchCandidateTracker(const PitchDetectorSettings& settings);

  // One analysed frame's candidates (pitches and probabilities of equal
  // count, in the detector's order) -> the delayed decision, -1 unvoiced.
  float track(const float* pitches, const float* probabilities, size_t count);
  // Empties every frame's lists; the position stays.
  void clear();

  const TrackingFrame& frame(size_t index) const { return ring_[index]; }
  size_t size() const { return ring_.size(); }
  uint32_t position() const { return position_; }

 private:
  TrackingFrame& ringAt(int64_t offset);

  PitchDetectorSettings settings_;
  std::vector<TrackingFrame> ring_;
  uint32_t position_ = 0;
  PitchStateList scratch_;
};

}  // namespace Vorpa

#endif  // EFFECTS_VORPA_PITCH_CANDIDATE_TRACKING_H_
