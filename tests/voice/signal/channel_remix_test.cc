#include "voice/signal/channel_remix.h"

#include <gtest/gtest.h>

#include <vector>

namespace nbr {
namespace {

TEST(ChannelRemixTest, UpmixRefusesCountsThatDoNotGrow) {
  const int16_t source[4] = {1, 2, 3, 4};
  int16_t destination[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  struct Case {
    size_t in;
    size_t out;
  };
  for (const Case& c : {Case{2, 2}, Case{4, 2}, Case{0, 2}, Case{1, 1}}) {
    SCOPED_TRACE(c.in * 10 + c.out);
    EXPECT_EQ(0u, RemixUpmix16(source, c.in, destination, c.out, 2));
  }
  EXPECT_EQ(0u, RemixUpmix16(nullptr, 1, destination, 2, 2));
  EXPECT_EQ(0u, RemixUpmix16(source, 1, destination, 2, 0));
  for (int16_t v : destination)
    EXPECT_EQ(9, v);
}

TEST(ChannelRemixTest, UpmixMonoToFourCopiesAndInPlace) {
  const int16_t mono[2] = {7, -3};
  const std::vector<int16_t> expected = {7, 7, 0, 0, -3, -3, 0, 0};
  std::vector<int16_t> out(8, 99);
  EXPECT_EQ(8u, RemixUpmix16(mono, 1, out.data(), 4, 2));
  EXPECT_EQ(expected, out);
  std::vector<int16_t> in_place = {7, -3, 99, 99, 99, 99, 99, 99};
  EXPECT_EQ(8u, RemixUpmix16(in_place.data(), 1, in_place.data(), 4, 2));
  EXPECT_EQ(expected, in_place);
  // Stereo to four channels in place: the added channels are silent.
  std::vector<int16_t> stereo = {1, 2, 3, 4, 99, 99, 99, 99};
  EXPECT_EQ(8u, RemixUpmix16(stereo.data(), 2, stereo.data(), 4, 2));
  EXPECT_EQ((std::vector<int16_t>{1, 2, 0, 0, 3, 4, 0, 0}), stereo);
}

TEST(ChannelRemixTest, DownmixRulesRoundTowardsMinusInfinity) {
  struct Case {
    std::vector<int16_t> frame;
    size_t out_channels;
    bool left_only;
    std::vector<int16_t> expected;
  };
  const Case cases[] = {
      {{-1, -2}, 1, false, {-2}},
      {{32767, 32767}, 1, false, {32767}},
      {{-1, -2}, 1, true, {-1}},
      {{32767, 32767}, 1, true, {32767}},
      {{-32768, -32768, -32768, -32768}, 1, false, {-32768}},
      {{1, 2, -3, -4}, 2, false, {1, -4}},
      {{32767, 32767, -32768, -32767}, 2, false, {32767, -32768}},
      {{1, 1, 1, 2}, 1, false, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame[0]);
    std::vector<int16_t> out(c.out_channels, 99);
    RemixDownmix16(c.frame.data(), c.frame.size(), 1, c.out_channels,
                   out.data(), c.left_only);
    EXPECT_EQ(c.expected, out);
    // The float forms follow the same rules with exact halves.
    std::vector<float> frame_f(c.frame.begin(), c.frame.end());
    std::vector<float> out_f(c.out_channels, 99.0f);
    RemixDownmixFloat(frame_f.data(), frame_f.size(), 1, c.out_channels,
                      out_f.data(), c.left_only);
    double sum = 0;
    for (int16_t v : c.frame)
      sum += v;
    if (c.out_channels == 1 && !c.left_only) {
      EXPECT_FLOAT_EQ(static_cast<float>(sum / c.frame.size()), out_f[0]);
    }
  }
}

TEST(ChannelRemixTest, DownmixOfOtherCountsWritesNothing) {
  const int16_t source[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  int16_t out[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  RemixDownmix16(source, 2, 2, 2, out, false);
  RemixDownmix16(source, 3, 2, 1, out, false);
  RemixDownmix16(source, 4, 2, 3, out, false);
  RemixDownmix16(source, 2, 0, 1, out, false);
  RemixDownmix16(nullptr, 2, 2, 1, out, false);
  for (int16_t v : out)
    EXPECT_EQ(9, v);
}

TEST(ChannelRemixTest, UpmixFloatRoundsAndSaturates) {
  struct Case {
    float in;
    int16_t out;
  };
  const Case cases[] = {{0.5f, 1},          {-0.5f, 0},          {-1.5f, -1},
                        {32766.6f, 32767},  {-40000.0f, -32768}, {2.4f, 2},
                        {-32767.4f, -32767}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    const float mono[1] = {c.in};
    int16_t out[2] = {0, 0};
    EXPECT_EQ(2u, RemixUpmixFloatTo16(mono, 1, out, 2, 1));
    EXPECT_EQ(c.out, out[0]);
    EXPECT_EQ(c.out, out[1]);
  }
  // Equal counts only convert; more input than output channels is refused.
  const float stereo[2] = {1.6f, -1.6f};
  int16_t out[2] = {0, 0};
  EXPECT_EQ(2u, RemixUpmixFloatTo16(stereo, 2, out, 2, 1));
  EXPECT_EQ(2, out[0]);
  EXPECT_EQ(-2, out[1]);
  int16_t mono_out[2] = {5, 5};
  EXPECT_EQ(1u, RemixUpmixFloatTo16(stereo, 1, mono_out, 1, 1));
  EXPECT_EQ(5, mono_out[1]);  // nothing past the one channel
  EXPECT_EQ(0u, RemixUpmixFloatTo16(stereo, 2, out, 1, 1));
}

TEST(ChannelRemixTest, PickChannel) {
  const int16_t stereo[4] = {1, 2, 3, 4};
  int16_t out[2] = {9, 9};
  RemixPickChannel16(stereo, 2, out, 1);
  EXPECT_EQ(2, out[0]);
  EXPECT_EQ(4, out[1]);
  RemixPickChannel16(stereo, 2, out, 0);
  EXPECT_EQ(1, out[0]);
  EXPECT_EQ(3, out[1]);
  int16_t untouched[2] = {9, 9};
  RemixPickChannel16(stereo, 2, untouched, 2);
  EXPECT_EQ(9, untouched[0]);
  EXPECT_EQ(9, untouched[1]);
}

}  // namespace
}  // namespace nbr
