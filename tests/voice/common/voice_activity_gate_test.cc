#include "voice/common/voice_activity_gate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "voice/base/voice_log.h"
#include "voice/common/voice_audio_buffer.h"

namespace nbr {
namespace {

constexpr float kGateLevel = 1000.0f;

std::vector<std::string>* g_gate_lines = nullptr;
void CollectGateLines(int /*level*/, const char* text) {
  g_gate_lines->push_back(text);
}

// A capture buffer of `channels` x `frames`, as the gate sees it after the
// band merge.
std::unique_ptr<VoiceAudioBuffer> MakeGateBuffer(size_t frames,
                                                 size_t channels) {
  return std::make_unique<VoiceAudioBuffer>(frames, channels, frames, channels,
                                            frames);
}

// Channel c of frame `tag` holds the constant tag x 100 + c + 1.
float GateTagValue(int tag, size_t channel) {
  return static_cast<float>(tag * 100 + static_cast<int>(channel) + 1);
}

void FillGateBuffer(VoiceAudioBuffer* buffer, float value_of_channel0) {
  float* const* audio = buffer->FullBandF();
  for (size_t c = 0; c < buffer->ChannelCount(); ++c) {
    for (size_t j = 0; j < buffer->FrameCount(); ++j)
      audio[c][j] = value_of_channel0 + static_cast<float>(c);
  }
}

void FillTagged(VoiceAudioBuffer* buffer, int tag) {
  FillGateBuffer(buffer, GateTagValue(tag, 0));
}

enum class Shape { kUnchanged, kClosing, kOpening, kZero };

// Whether channel `c` holds `value` shaped as `shape`.
::testing::AssertionResult ChannelIs(VoiceAudioBuffer* buffer,
                                     size_t c,
                                     float value,
                                     Shape shape) {
  const float* samples = buffer->FullBandFConst()[c];
  const size_t n = buffer->FrameCount();
  for (size_t j = 0; j < n; ++j) {
    float expected = value;
    switch (shape) {
      case Shape::kUnchanged:
        break;
      case Shape::kClosing:
        expected = value * static_cast<float>(n - j) / static_cast<float>(n);
        break;
      case Shape::kOpening:
        expected = value * static_cast<float>(j + 1) / static_cast<float>(n);
        break;
      case Shape::kZero:
        expected = 0.0f;
        break;
    }
    if (std::fabs(samples[j] - expected) > 1e-3f * std::fabs(value) + 1e-6f) {
      return ::testing::AssertionFailure()
             << "channel " << c << " sample " << j << " is " << samples[j]
             << ", expected " << expected;
    }
  }
  return ::testing::AssertionSuccess();
}

class VoiceActivityGateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    slot_ = nimbra::GetVoiceLogHandler();
    saved_ = *slot_;
    g_gate_lines = &lines_;
    *slot_ = CollectGateLines;
  }
  void TearDown() override {
    *slot_ = saved_;
    g_gate_lines = nullptr;
  }

  // Runs one frame of constant kGateLevel (+ channel) through the gate.
  int Run(VoiceAudioBuffer* buffer,
          const std::vector<int32_t>& activity,
          bool force) {
    FillGateBuffer(buffer, kGateLevel);
    return gate_.Process(buffer, activity, force);
  }

  VoiceActivityGate gate_;
  std::vector<std::string> lines_;
  nimbra::VoiceLogHandler* slot_ = nullptr;
  nimbra::VoiceLogHandler saved_ = nullptr;
};

TEST_F(VoiceActivityGateTest, ClosesOnTheTwentiethSilentFrame) {
  auto buffer = MakeGateBuffer(160, 1);
  // Frame 1 primes the gate; frames 1..19 count the silent run only.
  for (int frame = 1; frame <= 19; ++frame) {
    EXPECT_EQ(Run(buffer.get(), {1}, false), 0) << "frame " << frame;
    EXPECT_TRUE(ChannelIs(buffer.get(), 0, kGateLevel, Shape::kUnchanged))
        << "frame " << frame;
  }
  EXPECT_EQ(Run(buffer.get(), {1}, false), 1);
  EXPECT_TRUE(ChannelIs(buffer.get(), 0, kGateLevel, Shape::kClosing));
  for (int frame = 21; frame <= 25; ++frame) {
    EXPECT_EQ(Run(buffer.get(), {1}, false), 1);
    EXPECT_TRUE(ChannelIs(buffer.get(), 0, kGateLevel, Shape::kZero))
        << "frame " << frame;
  }
  EXPECT_EQ(Run(buffer.get(), {0}, false), 0);
  EXPECT_TRUE(ChannelIs(buffer.get(), 0, kGateLevel, Shape::kOpening));
  EXPECT_EQ(Run(buffer.get(), {0}, false), 0);
  EXPECT_TRUE(ChannelIs(buffer.get(), 0, kGateLevel, Shape::kUnchanged));
  // The run starts again from zero after speech.
  for (int frame = 1; frame <= 19; ++frame)
    EXPECT_EQ(Run(buffer.get(), {1}, false), 0) << "frame " << frame;
  EXPECT_EQ(Run(buffer.get(), {1}, false), 1);
  EXPECT_TRUE(lines_.empty());
}

TEST_F(VoiceActivityGateTest, ForceClosesAtOnceAndHoldsTheRun) {
  auto buffer = MakeGateBuffer(160, 1);
  EXPECT_EQ(Run(buffer.get(), {0}, false), 0);  // primes, open
  EXPECT_EQ(Run(buffer.get(), {0}, true), 1);
  EXPECT_TRUE(ChannelIs(buffer.get(), 0, kGateLevel, Shape::kClosing));
  // The forced frame set the run to 20: an unforced silent frame stays shut.
  EXPECT_EQ(Run(buffer.get(), {1}, false), 1);
  EXPECT_TRUE(ChannelIs(buffer.get(), 0, kGateLevel, Shape::kZero));
  EXPECT_EQ(Run(buffer.get(), {}, true), 1);
  EXPECT_TRUE(ChannelIs(buffer.get(), 0, kGateLevel, Shape::kZero));
  EXPECT_EQ(Run(buffer.get(), {0}, false), 0);
  EXPECT_TRUE(ChannelIs(buffer.get(), 0, kGateLevel, Shape::kOpening));
}

TEST_F(VoiceActivityGateTest, EmptyActivityWithoutForceNeverCloses) {
  auto buffer = MakeGateBuffer(480, 2);
  for (int frame = 0; frame < 300; ++frame) {
    ASSERT_EQ(Run(buffer.get(), {}, false), 0);
    ASSERT_TRUE(ChannelIs(buffer.get(), 0, kGateLevel, Shape::kUnchanged));
    ASSERT_TRUE(
        ChannelIs(buffer.get(), 1, kGateLevel + 1.0f, Shape::kUnchanged));
  }
  EXPECT_EQ(gate_.GatedFrameRatio(), 0.0f);
}

// Channels without a flag of their own follow channel 0 (an empty list or a
// single flag with stereo capture used to read past the list).
TEST_F(VoiceActivityGateTest, MissingFlagsFollowChannelZero) {
  struct Case {
    const char* what;
    std::vector<int32_t> activity;
    bool force;
    int frames_to_close;
  };
  const Case cases[] = {
      {"empty list, forced", {}, true, 1},
      {"one flag, forced", {0}, true, 1},
      {"one silent flag", {1}, false, 20},
  };
  for (const Case& c : cases) {
    VoiceActivityGate gate;
    auto buffer = MakeGateBuffer(320, 2);
    FillGateBuffer(buffer.get(), kGateLevel);
    gate.Process(buffer.get(), {0}, false);  // primes both channels open
    for (int frame = 1; frame < c.frames_to_close; ++frame) {
      FillGateBuffer(buffer.get(), kGateLevel);
      EXPECT_EQ(gate.Process(buffer.get(), c.activity, c.force), 0) << c.what;
    }
    FillGateBuffer(buffer.get(), kGateLevel);
    EXPECT_EQ(gate.Process(buffer.get(), c.activity, c.force), 1) << c.what;
    EXPECT_TRUE(ChannelIs(buffer.get(), 0, kGateLevel, Shape::kClosing))
        << c.what;
    EXPECT_TRUE(ChannelIs(buffer.get(), 1, kGateLevel + 1, Shape::kClosing))
        << c.what;
    FillGateBuffer(buffer.get(), kGateLevel);
    gate.Process(buffer.get(), c.activity, c.force);
    EXPECT_TRUE(ChannelIs(buffer.get(), 1, kGateLevel + 1, Shape::kZero))
        << c.what;
  }
}

TEST_F(VoiceActivityGateTest, ChannelsWithTheirOwnFlagGateApart) {
  auto buffer = MakeGateBuffer(160, 2);
  for (int frame = 1; frame <= 19; ++frame)
    Run(buffer.get(), {1, 0}, false);
  EXPECT_EQ(Run(buffer.get(), {1, 0}, false), 1);
  EXPECT_TRUE(ChannelIs(buffer.get(), 0, kGateLevel, Shape::kClosing));
  EXPECT_TRUE(ChannelIs(buffer.get(), 1, kGateLevel + 1, Shape::kUnchanged));
  // A longer list than channels is fine; its extra flags touch nothing.
  auto mono = MakeGateBuffer(160, 1);
  VoiceActivityGate gate;
  FillGateBuffer(mono.get(), kGateLevel);
  gate.Process(mono.get(), {0, 1, 1}, false);
  FillGateBuffer(mono.get(), kGateLevel);
  EXPECT_EQ(gate.Process(mono.get(), {0, 1, 1}, true), 1);
  EXPECT_TRUE(ChannelIs(mono.get(), 0, kGateLevel, Shape::kClosing));
}

TEST_F(VoiceActivityGateTest, DelayOfFourLagsByFortyMilliseconds) {
  gate_.SetDelay(4);
  EXPECT_EQ(gate_.Delay(), 4);
  auto buffer = MakeGateBuffer(480, 2);
  // The first frame only primes the gate and passes as it came.
  FillTagged(buffer.get(), 0);
  gate_.Process(buffer.get(), {0, 0}, false);
  EXPECT_TRUE(
      ChannelIs(buffer.get(), 0, GateTagValue(0, 0), Shape::kUnchanged));
  for (int frame = 1; frame <= 4; ++frame) {
    FillTagged(buffer.get(), frame);
    gate_.Process(buffer.get(), {0, 0}, false);
    EXPECT_TRUE(ChannelIs(buffer.get(), 0, 1.0f, Shape::kZero))
        << "frame " << frame;
    EXPECT_TRUE(ChannelIs(buffer.get(), 1, 1.0f, Shape::kZero))
        << "frame " << frame;
  }
  for (int frame = 5; frame <= 12; ++frame) {
    FillTagged(buffer.get(), frame);
    gate_.Process(buffer.get(), {0, 0}, false);
    for (size_t c = 0; c < 2; ++c) {
      EXPECT_TRUE(ChannelIs(buffer.get(), c, GateTagValue(frame - 4, c),
                            Shape::kUnchanged))
          << "frame " << frame;
    }
  }
  // The gate acts on the delayed audio: frame 13 is forced shut, so the
  // audio of frame 9 comes out ramped down.
  FillTagged(buffer.get(), 13);
  EXPECT_EQ(gate_.Process(buffer.get(), {0, 0}, true), 1);
  EXPECT_TRUE(ChannelIs(buffer.get(), 0, GateTagValue(9, 0), Shape::kClosing));
  EXPECT_TRUE(lines_.empty());
}

TEST_F(VoiceActivityGateTest, ChangingTheDelayDropsOrInsertsFrames) {
  gate_.SetDelay(4);
  auto buffer = MakeGateBuffer(160, 1);
  int frame = 0;
  auto next = [&](int expected_tag) {
    FillTagged(buffer.get(), frame);
    gate_.Process(buffer.get(), {}, false);
    const float value = expected_tag < 0 ? 1.0f : GateTagValue(expected_tag, 0);
    EXPECT_TRUE(ChannelIs(buffer.get(), 0, value,
                          expected_tag < 0 ? Shape::kZero : Shape::kUnchanged))
        << "frame " << frame;
    ++frame;
  };
  next(0);
  for (int i = 0; i < 4; ++i)
    next(-1);
  next(1);
  next(2);            // frame 6
  gate_.SetDelay(2);  // the two oldest frames (3 and 4) are dropped
  next(5);
  next(6);
  gate_.SetDelay(4);  // two silent frames join at the newest end
  next(7);
  next(8);
  next(-1);
  next(-1);
  next(9);
  gate_.SetDelay(0);
  next(frame);
}

TEST_F(VoiceActivityGateTest, RatiosOverTheLastTwoHundredFrames) {
  auto buffer = MakeGateBuffer(160, 1);
  Run(buffer.get(), {0}, false);  // primes; not counted
  for (int frame = 0; frame < 150; ++frame)
    Run(buffer.get(), {0}, false);
  for (int frame = 0; frame < 50; ++frame)
    Run(buffer.get(), {0}, true);
  EXPECT_FLOAT_EQ(gate_.GatedFrameRatio(), 0.25f);
  // Of the gated frames only the ramped first one carries level.
  double ramp_energy = 0.0;
  for (int j = 0; j < 160; ++j) {
    const double s = kGateLevel * (160.0 - j) / 160.0;
    ramp_energy += s * s;
  }
  const double ramp_rms = std::sqrt(ramp_energy / 160.0);
  EXPECT_NEAR(gate_.GatedLevelRatio(),
              ramp_rms / (150.0 * kGateLevel + ramp_rms), 1e-6);
  // 150 further open frames push the first 150 out: 50 of 200 still gated.
  for (int frame = 0; frame < 150; ++frame)
    Run(buffer.get(), {0}, false);
  EXPECT_FLOAT_EQ(gate_.GatedFrameRatio(), 0.25f);
  for (int frame = 0; frame < 50; ++frame)
    Run(buffer.get(), {0}, false);
  EXPECT_EQ(gate_.GatedFrameRatio(), 0.0f);
  EXPECT_NEAR(gate_.GatedLevelRatio(), 0.0, 1e-9);
}

// With a delay set, buffers the delay lines cannot hold pass unchanged and
// leave the gate as it was; without a delay the gate takes them.
TEST_F(VoiceActivityGateTest, BuffersTooLargeForTheDelayPassUnchanged) {
  gate_.SetDelay(4);
  auto stereo = MakeGateBuffer(160, 2);
  Run(stereo.get(), {0}, false);  // primes, open
  auto wide = MakeGateBuffer(160, 3);
  auto long_frame = MakeGateBuffer(960, 1);
  for (int repeat = 0; repeat < 3; ++repeat) {
    EXPECT_EQ(Run(wide.get(), {}, true), 0);
    for (size_t c = 0; c < 3; ++c) {
      EXPECT_TRUE(ChannelIs(wide.get(), c, kGateLevel + static_cast<float>(c),
                            Shape::kUnchanged));
    }
    EXPECT_EQ(Run(long_frame.get(), {}, true), 0);
    EXPECT_TRUE(ChannelIs(long_frame.get(), 0, kGateLevel, Shape::kUnchanged));
  }
  ASSERT_EQ(lines_.size(), 1u);
  EXPECT_EQ(lines_[0].rfind("[VexoVoice][VoiceActivityGate][::Process] ", 0),
            0u)
      << lines_[0];
  EXPECT_EQ(gate_.GatedFrameRatio(), 0.0f);
  // The refused frames were not forced closed: the next forced frame still
  // ramps down (it comes from the delay line, silent here).
  FillGateBuffer(stereo.get(), kGateLevel);
  EXPECT_EQ(gate_.Process(stereo.get(), {}, true), 1);

  VoiceActivityGate undelayed;
  FillGateBuffer(wide.get(), kGateLevel);
  undelayed.Process(wide.get(), {}, false);
  FillGateBuffer(wide.get(), kGateLevel);
  EXPECT_EQ(undelayed.Process(wide.get(), {}, true), 1);
  for (size_t c = 0; c < 3; ++c) {
    EXPECT_TRUE(ChannelIs(wide.get(), c, kGateLevel + static_cast<float>(c),
                          Shape::kClosing));
  }
}

TEST_F(VoiceActivityGateTest, UnusableDelaysAreRefused) {
  gate_.SetDelay(3);
  gate_.SetDelay(-1);
  gate_.SetDelay(VoiceActivityGate::kMaxDelayFrames + 1);
  EXPECT_EQ(gate_.Delay(), 3);
  EXPECT_EQ(lines_.size(), 1u);
  gate_.SetDelay(VoiceActivityGate::kMaxDelayFrames);
  EXPECT_EQ(gate_.Delay(), VoiceActivityGate::kMaxDelayFrames);
  EXPECT_EQ(gate_.Process(nullptr, {}, true), 0);
  EXPECT_EQ(lines_.size(), 2u);
}

}  // namespace
}  // namespace nbr
