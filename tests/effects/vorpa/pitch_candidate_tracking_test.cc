#include "effects/vorpa/pitch_candidate_tracking.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "effects/vorpa/pitch_tracker.h"

namespace Vorpa {
namespace {

float trackOne(PitchCandidateTracker* tracker,
               std::vector<float> pitches,
               std::vector<float> probabilities) {
  return tracker->track(pitches.data(), probabilities.data(), pitches.size());
}

TEST(VorpaPitchTracking, FirstFrameStartsPathsAndDecidesNothing) {
  PitchCandidateTracker tracker(f0DetectionSettings(16000));
  EXPECT_EQ(trackOne(&tracker, {60.0f, 72.0f}, {0.6f, 0.3f}), -1.0f);
  const TrackingFrame& first = tracker.frame(0);
  ASSERT_EQ(first.voiced.size(), 2u);
  EXPECT_EQ(first.unvoiced.size(), 0u);
  EXPECT_NEAR(first.voiced[0].score, 2.0f / 3.0f, 1e-6);
  EXPECT_NEAR(first.voiced[1].score, 1.0f / 3.0f, 1e-6);
  EXPECT_EQ(first.voiced[0].predecessorPitch, 0.0f);
  EXPECT_FALSE(first.voiced[0].predecessorVoiced);
  EXPECT_EQ(tracker.position(), 1u);
}

TEST(VorpaPitchTracking, SteadyToneIsDecidedThreeFramesLate) {
  PitchCandidateTracker tracker(f0DetectionSettings(16000));
  for (int t = 0; t < 20; ++t) {
    const float pitch = 60.0f + 0.01f * t;
    const float decision =
        trackOne(&tracker, {pitch, pitch + 12.0f}, {0.8f, 0.1f});
    if (t < 3)
      EXPECT_EQ(decision, -1.0f) << t;
    else
      EXPECT_FLOAT_EQ(decision, 60.0f + 0.01f * (t - 3)) << t;
  }
}

TEST(VorpaPitchTracking, AJumpOfThreeSemitonesGivesARunOfUnvoicedDecisions) {
  PitchCandidateTracker tracker(f0DetectionSettings(16000));
  std::vector<float> decisions;
  for (int t = 0; t < 30; ++t) {
    const float pitch = t < 10 ? 60.0f : 63.0f;
    decisions.push_back(trackOne(&tracker, {pitch}, {0.9f}));
  }
  // Frame 10 starts a fresh path (no predecessor within 2.1 semitones), so
  // the decisions whose backtracking reaches it are unvoiced: 60 up to the
  // decision after frame 10, then a run of -1, then 63 (frame 10 on).
  for (size_t t = 0; t < decisions.size(); ++t) {
    const float expected = t < 3     ? -1.0f
                           : t <= 10 ? 60.0f
                           : t <= 12 ? -1.0f
                                     : 63.0f;
    EXPECT_EQ(decisions[t], expected) << t;
  }
}

TEST(VorpaPitchTracking, UnvoicedStatesMergeByThirdsOfASemitone) {
  struct Case {
    std::vector<float> pitches;
    std::vector<float> scores;
    std::vector<float> keptPitches;
  } cases[] = {
      {{60.15f, 60.1f}, {0.5f, 0.2f}, {60.15f}},  // both round to 60.0
      {{60.1f, 60.15f}, {0.5f, 0.2f}, {60.1f}},
      {{60.2f, 60.1f}, {0.5f, 0.2f}, {60.1f, 60.2f}},  // 60.0 and 60.333
      {{61.0f, NAN, 61.0f}, {0.1f, 0.2f, 0.3f}, {61.0f, NAN}},
  };
  for (const Case& c : cases) {
    PitchStateList states;
    for (size_t i = 0; i < c.pitches.size(); ++i)
      states.append({c.scores[i], c.pitches[i], false, c.pitches[i], false});
    mergeUnvoicedStates(&states);
    ASSERT_EQ(states.size(), c.keptPitches.size());
    for (size_t i = 0; i < states.size(); ++i) {
      if (std::isnan(c.keptPitches[i]))
        EXPECT_TRUE(std::isnan(states[i].pitch));
      else
        EXPECT_EQ(states[i].pitch, c.keptPitches[i]);
    }
  }
  // Equal pitches and scores: the first collected wins, every time.
  PitchStateList ties;
  ties.append({0.5f, 62.0f, false, 1.0f, true});
  ties.append({0.5f, 62.0f, false, 2.0f, false});
  mergeUnvoicedStates(&ties);
  ASSERT_EQ(ties.size(), 1u);
  EXPECT_EQ(ties[0].predecessorPitch, 1.0f);
}

TEST(VorpaPitchTracking, ListsStopAtSixtyFourStates) {
  PitchCandidateTracker tracker(f0DetectionSettings(16000));
  std::vector<float> pitches, probabilities;
  for (int i = 0; i < 70; ++i) {
    pitches.push_back(40.0f + i);
    probabilities.push_back(0.01f);
  }
  tracker.track(pitches.data(), probabilities.data(), pitches.size());
  EXPECT_EQ(tracker.frame(0).voiced.size(), 64u);
  EXPECT_EQ(tracker.frame(0).voiced[63].pitch, 103.0f);
  tracker.track(pitches.data(), probabilities.data(), pitches.size());
  EXPECT_LE(tracker.frame(1).unvoiced.size(), 64u);
  EXPECT_GT(tracker.frame(1).unvoiced.size(), 0u);
}

TEST(VorpaPitchTracking, PredecessorSearchPrefersVoicedOnTies) {
  TrackingFrame previous;
  previous.settings = f0DetectionSettings(16000);
  previous.voiced.append({0.5f, 60.0f, true, 0.0f, false});
  previous.unvoiced.append({0.5f, 60.0f, false, 60.0f, true});
  const PitchCandidate e{0.9f, 60.5f, true, 0.0f, false};
  PitchCandidate best = bestPredecessor(e, previous);
  EXPECT_TRUE(best.voiced);
  EXPECT_EQ(best.pitch, 60.0f);
  EXPECT_NEAR(best.score, (1.6f / 2.1f) * 0.9f * 0.5f * 0.99f, 1e-6);
  // Nothing close enough: the restart score and e's own pitch.
  const PitchCandidate far{0.9f, 70.0f, true, 0.0f, false};
  best = bestPredecessor(far, previous);
  EXPECT_EQ(best.pitch, 70.0f);
  EXPECT_FLOAT_EQ(best.score, 1e-7f * 0.9f);
}

}  // namespace
}  // namespace Vorpa
