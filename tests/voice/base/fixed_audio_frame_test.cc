#include "voice/base/fixed_audio_frame.h"

#include <gtest/gtest.h>

#include <vector>

#include "voice/base/voice_log.h"

namespace nimbra {
namespace {

// The length checks report through the voice log; keep it quiet here.
class FixedAudioFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = *GetVoiceLogHandler();
    *GetVoiceLogHandler() = nullptr;
  }
  void TearDown() override { *GetVoiceLogHandler() = saved_; }

  static FixedAudioFrame Frame(std::vector<int16_t> samples, size_t channels) {
    FixedAudioFrame frame;
    EXPECT_TRUE(frame.UpdateFrame(0, samples.data(), samples.size() / channels,
                                  16000, 0, 0, channels));
    return frame;
  }

  VoiceLogHandler saved_ = nullptr;
};

TEST_F(FixedAudioFrameTest, DefaultsAndResets) {
  FixedAudioFrame frame;
  EXPECT_TRUE(frame.muted());
  EXPECT_EQ(frame.speech_type_, 4);
  EXPECT_EQ(frame.vad_activity_, 2);
  EXPECT_EQ(frame.first_time_, -1);
  EXPECT_EQ(frame.data()[7679], 0);
  frame = Frame({1, 2, 3, 4}, 2);
  frame.profile_time_ = 9;
  frame.ResetWithoutMuting();
  EXPECT_FALSE(frame.muted());
  EXPECT_EQ(frame.num_channels_, 0u);
  EXPECT_EQ(frame.profile_time_, 0);
  EXPECT_EQ(frame.data()[1], 2);
  frame.Reset();
  EXPECT_TRUE(frame.muted());
}

TEST_F(FixedAudioFrameTest, CopyTakesMetadataButNotProfileTime) {
  FixedAudioFrame a = Frame({5, 6}, 1);
  a.profile_time_ = 123;
  a.second_time_ = 44;
  FixedAudioFrame b(a);
  EXPECT_EQ(b.profile_time_, 0);
  EXPECT_EQ(b.second_time_, 44);
  EXPECT_EQ(b.data()[1], 6);
  a.Mute();
  b.CopyFrom(a);
  EXPECT_TRUE(b.muted());
  // A source whose counts break the invariant is refused.
  FixedAudioFrame c = Frame({1, 2}, 1);
  FixedAudioFrame bad;
  bad.samples_per_channel_ = 4000;
  bad.num_channels_ = 2;
  c.CopyFrom(bad);
  EXPECT_EQ(c.samples_per_channel_, 2u);
}

TEST_F(FixedAudioFrameTest, UpdateFromFloatClampsAndTruncates) {
  FixedAudioFrame frame;
  const float f[5] = {-40000.0f, 40000.0f, 1.9f, -1.9f, 32767.5f};
  ASSERT_TRUE(frame.UpdateFrame(0, f, 5, 16000, 0, 0, 1));
  const int16_t expected[5] = {-32768, 32767, 1, -1, 32767};
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(frame.data()[i], expected[i]) << i;
  // Hostile counts whose product wraps are refused too.
  EXPECT_FALSE(frame.UpdateFrame(0, f, SIZE_MAX / 2 + 1, 16000, 0, 0, 2));
  EXPECT_EQ(frame.samples_per_channel_, 5u);
}

TEST_F(FixedAudioFrameTest, MonoToStereoNeedsRoomForTheResult) {
  std::vector<int16_t> samples(3840, 1);
  FixedAudioFrame frame;
  ASSERT_TRUE(frame.UpdateFrame(0, samples.data(), 3840, 48000, 0, 0, 1));
  EXPECT_EQ(frame.MonoToStereo(), -1);
  EXPECT_EQ(frame.num_channels_, 1u);
  samples[3838] = 77;
  ASSERT_TRUE(frame.UpdateFrame(0, samples.data(), 3839, 48000, 0, 0, 1));
  EXPECT_EQ(frame.MonoToStereo(), 0);
  EXPECT_EQ(frame.num_channels_, 2u);
  EXPECT_EQ(frame.data()[2 * 3838], 77);
  EXPECT_EQ(frame.data()[2 * 3838 + 1], 77);
  EXPECT_EQ(frame.MonoToStereo(), -1);
}

TEST_F(FixedAudioFrameTest, DownmixesAndLayoutErrors) {
  struct Case {
    const char* name;
    std::vector<int16_t> in;
    size_t channels;
    size_t target;
    int result;
    std::vector<int16_t> out;
  };
  const Case cases[] = {
      {"stereo to mono", {3, -4, 100, 101}, 2, 1, 0, {-1, 100}},
      {"quad to stereo", {1, 3, 10, 20, 0, 0, -5, -6}, 4, 2, 0, {2, 15, 0, -6}},
      {"quad to mono", {1, 2, 3, 4, 4, 4, 4, -32768}, 4, 1, 0, {2, -8189}},
      {"mono to mono", {1, 2}, 1, 1, -1, {1, 2}},
      {"stereo to quad", {1, 2}, 2, 4, -1, {1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FixedAudioFrame frame = Frame(c.in, c.channels);
    EXPECT_EQ(frame.DownmixChannels(c.target), c.result);
    EXPECT_EQ(frame.num_channels_, c.result == 0 ? c.target : c.channels);
    for (size_t i = 0; i < c.out.size(); ++i)
      EXPECT_EQ(frame.data()[i], c.out[i]) << i;
  }
  FixedAudioFrame mono = Frame({1, 2}, 1);
  EXPECT_EQ(mono.StereoToMono(), -1);
  EXPECT_EQ(mono.QuadToStereo(), -1);
  EXPECT_EQ(mono.QuadToMono(), -1);
  FixedAudioFrame quad = Frame({4, 4, 8, 8}, 4);
  EXPECT_EQ(quad.StereoToMono(), -1);
  EXPECT_EQ(quad.QuadToMono(), 0);
  EXPECT_EQ(quad.data()[0], 6);
}

TEST_F(FixedAudioFrameTest, PlainBufferRemixes) {
  const int16_t stereo[4] = {10, 20, -7, 8};
  int16_t mono[2];
  EXPECT_EQ(FixedAudioFrame::DownmixBuffer(stereo, 2, 2, 1, true, mono), 0);
  EXPECT_EQ(mono[0], 10);
  EXPECT_EQ(mono[1], -7);
  EXPECT_EQ(FixedAudioFrame::DownmixBuffer(stereo, 2, 2, 1, false, mono), 0);
  EXPECT_EQ(mono[1], 0);
  EXPECT_EQ(FixedAudioFrame::DownmixBuffer(stereo, 2, 2, 3, false, mono), -1);

  // In place, mono to quad: channel 2 copies the value, 3 and 4 are zero.
  int16_t buffer[8] = {5, -6, 99, 99, 99, 99, 99, 99};
  EXPECT_EQ(FixedAudioFrame::UpmixBuffer(buffer, 2, 1, 4, buffer), 8u);
  const int16_t quad[8] = {5, 5, 0, 0, -6, -6, 0, 0};
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(buffer[i], quad[i]) << i;
  int16_t three[6] = {1, 2, 3, 4, 0, 0};
  EXPECT_EQ(FixedAudioFrame::UpmixBuffer(three, 2, 2, 3, three), 6u);
  const int16_t expected_three[6] = {1, 2, 0, 3, 4, 0};
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(three[i], expected_three[i]) << i;
  EXPECT_EQ(FixedAudioFrame::UpmixBuffer(three, 2, 2, 2, three), 0u);
  EXPECT_EQ(FixedAudioFrame::UpmixBuffer(three, 2, 0, 2, three), 0u);
}

TEST_F(FixedAudioFrameTest, AddSaturatesAndCombinesMetadata) {
  FixedAudioFrame a = Frame({10000, -10000}, 1);
  FixedAudioFrame b = Frame({30000, -30000}, 1);
  a.vad_activity_ = 1;
  b.vad_activity_ = 0;
  b.speech_type_ = 2;
  ASSERT_TRUE(a.Add(b));
  EXPECT_EQ(a.data()[0], 32767);
  EXPECT_EQ(a.data()[1], -32768);
  EXPECT_EQ(a.vad_activity_, 0);
  EXPECT_EQ(a.speech_type_, 4);

  // A muted frame, or one of another length, takes the other's samples.
  FixedAudioFrame muted;
  ASSERT_TRUE(muted.Add(b));
  EXPECT_FALSE(muted.muted());
  EXPECT_EQ(muted.samples_per_channel_, 2u);
  EXPECT_EQ(muted.data()[0], 30000);
  FixedAudioFrame longer = Frame({1, 2, 3}, 1);
  ASSERT_TRUE(longer.Add(b));
  EXPECT_EQ(longer.samples_per_channel_, 2u);
  EXPECT_EQ(longer.data()[1], -30000);

  // A muted other adds nothing.
  FixedAudioFrame quiet = Frame({0, 0}, 1);
  quiet.Mute();
  FixedAudioFrame c = Frame({4, 5}, 1);
  ASSERT_TRUE(c.Add(quiet));
  EXPECT_EQ(c.data()[0], 4);

  // Same length, other channel count: refused.
  FixedAudioFrame stereo = Frame({1, 2, 3, 4}, 2);
  FixedAudioFrame mono = Frame({1, 2}, 1);
  mono.samples_per_channel_ = 2;
  stereo.samples_per_channel_ = 2;
  EXPECT_FALSE(stereo.Add(mono));
}

TEST_F(FixedAudioFrameTest, MuteWithFadeIn) {
  std::vector<int16_t> samples(480, 1000);
  FixedAudioFrame frame;
  ASSERT_TRUE(frame.UpdateFrame(0, samples.data(), 480, 48000, 0, 0, 1));
  frame.MuteWithFade(true, false);
  EXPECT_EQ(frame.data()[0], static_cast<int16_t>(1000.0f / 128));
  EXPECT_EQ(frame.data()[63], 500);
  EXPECT_EQ(frame.data()[127], 1000);
  EXPECT_EQ(frame.data()[128], 1000);
  EXPECT_EQ(frame.data()[479], 1000);
}

TEST_F(FixedAudioFrameTest, MuteWithFadeOutAndShortFrames) {
  FixedAudioFrame frame = Frame({100, 100, 100, 100, 100, 100, 100, 100}, 2);
  frame.MuteWithFade(false, true);  // 4 per channel: fade over all of them
  const int16_t expected[8] = {75, 75, 50, 50, 25, 25, 0, 0};
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(frame.data()[i], expected[i]) << i;
  frame.MuteWithFade(false, false);
  EXPECT_FALSE(frame.muted());
  frame.MuteWithFade(true, true);
  EXPECT_TRUE(frame.muted());
}

TEST_F(FixedAudioFrameTest, GainsAndSwap) {
  FixedAudioFrame frame = Frame({-3, 7, 20000, -20000}, 2);
  frame.SwapStereoChannels();
  EXPECT_EQ(frame.data()[0], 7);
  EXPECT_EQ(frame.data()[1], -3);
  frame.ApplyHalfGain();
  EXPECT_EQ(frame.data()[1], -2);  // arithmetic shift
  EXPECT_EQ(frame.data()[2], -10000);
  EXPECT_EQ(frame.ScaleStereo(2.0f, 0.5f), 0);
  EXPECT_EQ(frame.data()[0], 6);
  EXPECT_EQ(frame.data()[3], 5000);
  EXPECT_EQ(frame.ScaleWithSaturation(4.0f), 0);
  EXPECT_EQ(frame.data()[2], -32768);
  EXPECT_EQ(frame.data()[3], 20000);
  FixedAudioFrame mono = Frame({1}, 1);
  EXPECT_EQ(mono.ScaleStereo(1.0f, 1.0f), -1);
  // Operations leave a muted frame's samples alone.
  frame.Mute();
  frame.ApplyHalfGain();
  EXPECT_EQ(frame.mutable_data()[0], 0);
}

}  // namespace
}  // namespace nimbra
