#include "voice/aec/vexoaec/vexo_aec_mic_selector.h"

#include <gtest/gtest.h>

#include <complex>
#include <vector>

namespace nbr {
namespace {

constexpr int kBlock = 160;
constexpr int kSelectorBins = 161;

class MicSelectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vexo_aec_mic_selector_init(kSelectorBins, &selector_);
  }

  // One frame of constant blocks (RMS = the value).
  void Levels(float mic0, float mic1) {
    std::vector<float> a(kBlock, mic0);
    std::vector<float> b(kBlock, mic1);
    const float* blocks[2] = {a.data(), b.data()};
    ASSERT_EQ(
        vexo_aec_mic_selector_update_levels(blocks, 2, kBlock, &selector_), 0);
  }

  // One block of echo estimates with |Y|^2 summed over the bins = power.
  void Echo(float power0, float power1) {
    std::vector<std::complex<float>> y0(kSelectorBins), y1(kSelectorBins);
    y0[3] = std::complex<float>(std::sqrt(power0), 0.0f);
    y1[7] = std::complex<float>(0.0f, std::sqrt(power1));
    const std::complex<float>* echo[2] = {y0.data(), y1.data()};
    ASSERT_EQ(vexo_aec_mic_selector_update_echo(2, echo, nullptr, &selector_),
              0);
  }

  VexoAecMicSelector selector_;
};

// From zero votes, 201 frames with one microphone loud (> 500) and the other
// nearly silent (< 100, > 20 dB below) choose the loud one on the 201st.
TEST_F(MicSelectorTest, LevelVoteDecidesOnTheTwoHundredAndFirstFrame) {
  struct Case {
    float mic0;
    float mic1;
    int chosen;
  };
  const Case cases[] = {{1000.0f, 10.0f, 0},
                        {10.0f, 1000.0f, 1},
                        {600.0f, 50.0f, 0},
                        {0.0f, 700.0f, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    VexoAecMicSelector fresh;
    selector_ = fresh;
    vexo_aec_mic_selector_init(kSelectorBins, &selector_);
    for (int frame = 1; frame <= 200; ++frame) {
      Levels(c.mic0, c.mic1);
      ASSERT_EQ(selector_.level_choice, -1) << frame;
    }
    EXPECT_EQ(selector_.level_votes[c.chosen], 200);
    EXPECT_EQ(selector_.level_votes[1 - c.chosen], 0);
    Levels(c.mic0, c.mic1);
    EXPECT_EQ(selector_.level_choice, c.chosen);
    EXPECT_EQ(vexo_aec_mic_selector_choice(&selector_), c.chosen);
    // The decision clears both counters.
    EXPECT_EQ(selector_.level_votes[0], 0);
    EXPECT_EQ(selector_.level_votes[1], 0);
  }
}

TEST_F(MicSelectorTest, SimilarOrQuietMicrophonesNeverDecide) {
  struct Case {
    float mic0;
    float mic1;
  };
  // Both loud and within 15 dB; both above 600; both quiet; loud but only
  // 10 dB apart with the quieter above 100.
  const Case cases[] = {{800.0f, 700.0f},
                        {300.0f, 1200.0f},
                        {5000.0f, 700.0f},
                        {50.0f, 20.0f},
                        {1000.0f, 316.0f}};
  for (const Case& c : cases) {
    VexoAecMicSelector fresh;
    selector_ = fresh;
    vexo_aec_mic_selector_init(kSelectorBins, &selector_);
    for (int frame = 0; frame < 2000; ++frame)
      Levels(c.mic0, c.mic1);
    EXPECT_EQ(selector_.level_choice, -1) << c.mic0 << " " << c.mic1;
    EXPECT_EQ(vexo_aec_mic_selector_choice(&selector_), 0);
  }
}

TEST_F(MicSelectorTest, SimilarLoudMicrophonesWearDownALead) {
  for (int frame = 0; frame < 150; ++frame)
    Levels(10.0f, 1000.0f);
  EXPECT_EQ(selector_.level_votes[1], 150);
  for (int frame = 0; frame < 100; ++frame)
    Levels(900.0f, 1000.0f);
  EXPECT_EQ(selector_.level_votes[1], 50);
  EXPECT_EQ(selector_.level_votes[0], 0);
  EXPECT_EQ(selector_.level_choice, -1);
}

TEST_F(MicSelectorTest, BeforeAnyDecisionTheChoiceIsMicrophoneZero) {
  EXPECT_EQ(vexo_aec_mic_selector_choice(&selector_), 0);
  EXPECT_EQ(vexo_aec_mic_selector_phase(&selector_), 1);
  EXPECT_EQ(selector_.smoothing, 0.9f);
  EXPECT_EQ(selector_.echo_threshold, 1000.0f);
}

TEST_F(MicSelectorTest, EchoVoteIsOneShotAndClearsItsVotesABlockLater) {
  // Microphone 1 carries less echo: it gains a vote per block; 501 blocks
  // give a lead above the 500 margin.
  for (int block = 1; block <= 500; ++block) {
    Echo(40000.0f, 20000.0f);
    ASSERT_EQ(selector_.echo_choice, -1) << block;
  }
  Echo(40000.0f, 20000.0f);
  EXPECT_EQ(selector_.echo_choice, 1);
  EXPECT_EQ(selector_.echo_phase, 2);
  EXPECT_EQ(selector_.echo_votes[1], 501);
  EXPECT_EQ(vexo_aec_mic_selector_choice(&selector_), 1);
  Echo(40000.0f, 20000.0f);
  EXPECT_EQ(selector_.echo_phase, 0);
  EXPECT_EQ(selector_.echo_votes[0], 0);
  EXPECT_EQ(selector_.echo_votes[1], 0);
  // Finished: further blocks change nothing.
  Echo(10.0f, 90000.0f);
  EXPECT_EQ(selector_.echo_phase, 0);
  EXPECT_EQ(selector_.echo_votes[0], 0);
  EXPECT_EQ(vexo_aec_mic_selector_choice(&selector_), 1);
}

TEST_F(MicSelectorTest, EchoBelowTheThresholdDoesNotVote) {
  for (int block = 0; block < 1000; ++block)
    Echo(900.0f, 100000.0f);
  EXPECT_EQ(selector_.echo_votes[0], 0);
  EXPECT_EQ(selector_.echo_votes[1], 0);
  EXPECT_EQ(selector_.echo_phase, 1);
  // Ties favour microphone 0.
  for (int block = 0; block < 3; ++block)
    Echo(5000.0f, 5000.0f);
  EXPECT_EQ(selector_.echo_votes[0], 3);
}

TEST_F(MicSelectorTest, LevelDecisionOverridesAnEchoDecision) {
  for (int block = 0; block < 501; ++block)
    Echo(40000.0f, 20000.0f);
  ASSERT_EQ(vexo_aec_mic_selector_choice(&selector_), 1);
  for (int frame = 0; frame < 201; ++frame)
    Levels(1000.0f, 10.0f);
  EXPECT_EQ(vexo_aec_mic_selector_choice(&selector_), 0);
  // Re-initialisation (the canceller's reset) restarts the echo vote but
  // keeps the level history.
  selector_.level_votes[1] = 42;
  vexo_aec_mic_selector_init(kSelectorBins, &selector_);
  EXPECT_EQ(selector_.level_votes[1], 42);
  EXPECT_GT(selector_.mic_level[0], 500.0f);
  EXPECT_EQ(selector_.level_choice, -1);
  EXPECT_EQ(selector_.echo_phase, 1);
}

TEST_F(MicSelectorTest, RefusesOtherMicrophoneCounts) {
  std::vector<float> a(kBlock, 1000.0f);
  const float* blocks[3] = {a.data(), a.data(), a.data()};
  EXPECT_EQ(vexo_aec_mic_selector_update_levels(blocks, 3, kBlock, &selector_),
            -1);
  EXPECT_EQ(vexo_aec_mic_selector_update_levels(blocks, 0, kBlock, &selector_),
            -1);
  EXPECT_EQ(vexo_aec_mic_selector_update_levels(blocks, 1, kBlock, &selector_),
            0);
  EXPECT_NEAR(selector_.mic_level[0], 900.0f, 1e-3f);
  EXPECT_EQ(selector_.mic_level[1], 0.0f);
  std::vector<std::complex<float>> y(kSelectorBins);
  const std::complex<float>* echo[1] = {y.data()};
  EXPECT_EQ(vexo_aec_mic_selector_update_echo(1, echo, nullptr, &selector_),
            -1);
}

}  // namespace
}  // namespace nbr
