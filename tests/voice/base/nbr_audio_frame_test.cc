#include "voice/base/nbr_audio_frame.h"

#include <gtest/gtest.h>

#include <vector>

namespace nbr {
namespace {

TEST(NBRAudioFrameTest, UpdateDataRefusesBadLayouts) {
  struct Case {
    const char* name;
    size_t n;
    size_t octets;
    int32_t rate;
    size_t channels;
    bool ok;
  };
  const Case cases[] = {
      {"valid", 160, 320, 16000, 1, true},
      {"octets mismatch", 160, 318, 16000, 1, false},
      {"odd rate", 160, 320, 12345, 1, false},
      {"five channels", 32, 320, 16000, 5, false},
      {"no channels", 160, 320, 16000, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int16_t> s(c.octets / 2 + 1, 5);
    NBRAudioFrame frame;
    EXPECT_EQ(frame.UpdateData(s.data(), c.n, c.octets, 0, c.rate, c.channels),
              c.ok);
    EXPECT_EQ(frame.samples_per_channel(), c.ok ? c.n : 0u);
  }
}

TEST(NBRAudioFrameTest, ChannelConversionsInPlace) {
  NBRAudioFrame frame;
  const int16_t mono[3] = {1, -2, 32767};
  ASSERT_TRUE(frame.UpdateData(mono, 3, 6, 0, 8000, 1));
  frame.MonoToStereo();
  ASSERT_EQ(frame.num_channels(), 2u);
  const int16_t expected_stereo[6] = {1, 1, -2, -2, 32767, 32767};
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(frame.data()[i], expected_stereo[i]) << i;

  const int16_t stereo[4] = {-32768, -32768, 3, 6};
  ASSERT_TRUE(frame.UpdateData(stereo, 2, 8, 0, 8000, 2));
  frame.StereoToMono();
  ASSERT_EQ(frame.num_channels(), 1u);
  EXPECT_EQ(frame.data()[0], -32768);  // the mean does not overflow
  EXPECT_EQ(frame.data()[1], 4);
}

TEST(NBRAudioFrameTest, MuteZeroesAndWritingUnmutes) {
  NBRAudioFrame frame;
  const int16_t s[2] = {100, 200};
  ASSERT_TRUE(frame.UpdateData(s, 2, 4, 0, 8000, 1));
  EXPECT_FALSE(frame.muted());
  frame.Mute();
  EXPECT_TRUE(frame.muted());
  EXPECT_EQ(frame.data()[0], 0);
  EXPECT_EQ(frame.data()[1], 0);
  frame.mutable_data()[0] = 7;
  EXPECT_FALSE(frame.muted());
  EXPECT_FALSE(frame.set_sample_rate_hz(12345));
  EXPECT_EQ(frame.sample_rate_hz(), 8000);
  frame.set_source_time_ms(-5);
  EXPECT_EQ(frame.source_time_ms(), -1);
}

}  // namespace
}  // namespace nbr
