#include "voice/base/nbr_audio_frame.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace nbr {
namespace {

TEST(NBRAudioFrameTest, NewFrameIsMutedWithoutBuffer) {
  NBRAudioFrame frame;
  EXPECT_TRUE(frame.muted());
  EXPECT_EQ(frame.data(), nullptr);
  EXPECT_EQ(frame.capacity(), 0u);
  EXPECT_EQ(frame.vad_activity(), NBRAudioFrame::kVadUnknown);
  EXPECT_EQ(frame.speech_type(), NBRAudioFrame::kUndefined);
  EXPECT_EQ(frame.frame_time(), -1);
  EXPECT_EQ(frame.source_time_ms(), -1);
  EXPECT_EQ(frame.format(), NBRAudioFrame::kInt16);
}

TEST(NBRAudioFrameTest, SettersRefuseOutOfRangeValues) {
  NBRAudioFrame frame;
  ASSERT_TRUE(frame.set_sample_rate_hz(48000));
  ASSERT_TRUE(frame.set_num_channels(2));
  for (int32_t rate : {11025, 24000, 0, -8000})
    EXPECT_FALSE(frame.set_sample_rate_hz(rate)) << rate;
  EXPECT_TRUE(frame.set_sample_rate_hz(64000));
  EXPECT_EQ(frame.sample_rate_hz(), 64000);
  EXPECT_FALSE(frame.set_num_channels(5));
  EXPECT_FALSE(frame.set_num_channels(0));
  EXPECT_EQ(frame.num_channels(), 2u);
  frame.set_frame_time(77);
  frame.set_frame_time(-3);
  EXPECT_EQ(frame.frame_time(), 77);
  frame.set_source_time_ms(-5);
  EXPECT_EQ(frame.source_time_ms(), -1);
}

TEST(NBRAudioFrameTest, UpdateDataDerivesSamplesPerChannel) {
  struct Case {
    const char* name;
    int32_t format;
    size_t octets;
    int32_t rate;
    size_t channels;
    bool copied;
    size_t samples_per_channel;
  };
  const Case cases[] = {
      {"int16 stereo", NBRAudioFrame::kInt16, 1920, 48000, 2, true, 480},
      {"float stereo", NBRAudioFrame::kFloat32, 1920, 48000, 2, true, 240},
      {"odd rate", NBRAudioFrame::kInt16, 320, 12345, 1, false, 0},
      {"five channels", NBRAudioFrame::kInt16, 320, 16000, 5, false, 0},
      {"no channels", NBRAudioFrame::kInt16, 320, 16000, 0, false, 0},
      {"empty", NBRAudioFrame::kInt16, 0, 16000, 1, false, 0},
  };
  std::vector<uint8_t> source(1920, 0x11);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NBRAudioFrame frame;
    EXPECT_EQ(
        frame.UpdateData(source.data(), c.octets, c.format, c.rate, c.channels),
        c.copied);
    EXPECT_EQ(frame.samples_per_channel(), c.samples_per_channel);
    EXPECT_EQ(frame.muted(), !c.copied);
    EXPECT_EQ(frame.capacity(), c.copied ? c.octets : 0u);
  }
  NBRAudioFrame frame;
  EXPECT_FALSE(frame.UpdateData(nullptr, 320, 0, 16000, 1));
  EXPECT_EQ(frame.sample_rate_hz(), 0);
}

TEST(NBRAudioFrameTest, UnknownFormatStoresLayoutButCopiesNothing) {
  NBRAudioFrame frame;
  const int16_t s[4] = {1, 2, 3, 4};
  EXPECT_FALSE(frame.UpdateData(s, sizeof(s), 3, 32000, 2));
  EXPECT_EQ(frame.sample_rate_hz(), 32000);
  EXPECT_EQ(frame.num_channels(), 2u);
  EXPECT_EQ(frame.format(), 3);
  EXPECT_EQ(frame.capacity(), 0u);
  EXPECT_EQ(frame.samples_per_channel(), 0u);
  EXPECT_TRUE(frame.muted());
}

TEST(NBRAudioFrameTest, ViewsFollowTheFormat) {
  NBRAudioFrame frame;
  const float f[2] = {1.5f, -2.0f};
  ASSERT_TRUE(frame.UpdateData(f, sizeof(f), NBRAudioFrame::kFloat32, 8000, 1));
  EXPECT_EQ(frame.data(), nullptr);
  EXPECT_EQ(frame.int32_data(), nullptr);
  ASSERT_NE(frame.float_data(), nullptr);
  EXPECT_EQ(frame.float_data()[1], -2.0f);
  EXPECT_EQ(frame.data_size(), sizeof(f));
}

TEST(NBRAudioFrameTest, CopyOutOfMutedAndMismatchedFrames) {
  NBRAudioFrame frame;
  const int16_t s[50] = {7};
  ASSERT_TRUE(frame.UpdateData(s, sizeof(s), NBRAudioFrame::kInt16, 8000, 1));
  std::vector<uint8_t> out(200, 0xAB);
  // Other format: nothing written.
  frame.CopyDataOut(out.data(), out.size(), NBRAudioFrame::kFloat32, 100);
  EXPECT_EQ(out[0], 0xAB);
  // More octets than the destination holds: nothing written.
  frame.CopyDataOut(out.data(), 50, NBRAudioFrame::kInt16, 100);
  EXPECT_EQ(out[0], 0xAB);
  // Matching format: capped at the capacity.
  frame.CopyDataOut(out.data(), out.size(), NBRAudioFrame::kInt16, 200);
  EXPECT_EQ(out[0], 7);
  EXPECT_EQ(out[100], 0xAB);
  frame.Mute();
  std::fill(out.begin(), out.end(), 0xAB);
  frame.CopyDataOut(out.data(), out.size(), NBRAudioFrame::kFloat32, 100);
  for (size_t i = 0; i < 100; ++i)
    ASSERT_EQ(out[i], 0) << i;
  EXPECT_EQ(out[100], 0xAB);
}

TEST(NBRAudioFrameTest, ChannelConversionsInPlace) {
  NBRAudioFrame frame;
  const int16_t mono[3] = {1, -2, 32767};
  ASSERT_TRUE(frame.UpdateData(mono, 6, NBRAudioFrame::kInt16, 8000, 1));
  frame.MonoToStereoInPlace();  // grows the 6-octet buffer
  ASSERT_EQ(frame.num_channels(), 2u);
  EXPECT_EQ(frame.capacity(), 12u);
  const int16_t expected_stereo[6] = {1, 1, -2, -2, 32767, 32767};
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(frame.data()[i], expected_stereo[i]) << i;

  const int16_t stereo[4] = {-32768, -32768, 3, 6};
  ASSERT_TRUE(frame.UpdateData(stereo, 8, NBRAudioFrame::kInt16, 8000, 2));
  frame.StereoToMonoInPlace();
  ASSERT_EQ(frame.num_channels(), 1u);
  EXPECT_EQ(frame.data()[0], -32768);  // the mean does not overflow
  EXPECT_EQ(frame.data()[1], 4);
  frame.MonoToStereoInPlace();  // fits: duplicated backwards in place
  EXPECT_EQ(frame.capacity(), 12u);
  EXPECT_EQ(frame.data()[2], 4);
  EXPECT_EQ(frame.data()[3], 4);
}

TEST(NBRAudioFrameTest, ConversionsRefuseCountsBeyondTheBuffer) {
  NBRAudioFrame frame;
  const int16_t mono[2] = {5, 6};
  ASSERT_TRUE(frame.UpdateData(mono, 4, NBRAudioFrame::kInt16, 8000, 1));
  frame.set_samples_per_channel(1000);  // a caller's wrong count
  frame.MonoToStereoInPlace();
  EXPECT_EQ(frame.num_channels(), 1u);
  frame.set_num_channels(2);
  frame.StereoToMonoInPlace();
  EXPECT_EQ(frame.num_channels(), 2u);
}

TEST(NBRAudioFrameTest, MuteZeroesAndWritingUnmutes) {
  NBRAudioFrame frame;
  const int16_t s[2] = {100, 200};
  ASSERT_TRUE(frame.UpdateData(s, 4, NBRAudioFrame::kInt16, 8000, 1));
  EXPECT_FALSE(frame.muted());
  frame.Mute();
  EXPECT_TRUE(frame.muted());
  EXPECT_EQ(frame.data()[0], 0);
  EXPECT_EQ(frame.data()[1], 0);
  frame.mutable_data()[0] = 7;
  EXPECT_FALSE(frame.muted());
}

TEST(NBRAudioFrameTest, ReserveGrowsOnlyAndZeroesWhileMuted) {
  NBRAudioFrame frame;
  EXPECT_TRUE(frame.Reserve(64));
  ASSERT_EQ(frame.capacity(), 64u);
  for (size_t i = 0; i < 64; ++i)
    ASSERT_EQ(frame.raw_data()[i], 0) << i;
  EXPECT_TRUE(frame.Reserve(16));
  EXPECT_EQ(frame.capacity(), 64u);
  frame.ResetWithoutMuting();
  EXPECT_EQ(frame.capacity(), 64u);
  EXPECT_TRUE(frame.muted());
}

TEST(NBRAudioFrameTest, CopiesTakeMetadataAndExactlyTheData) {
  NBRAudioFrame source;
  const int16_t s[4] = {1, 2, 3, 4};
  ASSERT_TRUE(source.UpdateData(s, 8, NBRAudioFrame::kInt16, 16000, 2));
  source.Reserve(100);  // capacity beyond the data
  ASSERT_TRUE(source.UpdateData(s, 8, NBRAudioFrame::kInt16, 16000, 2));
  source.set_frame_time(5);
  source.set_source_time_ms(6);
  source.set_timestamp(7);
  NBRAudioFrame copy(source);
  EXPECT_EQ(copy.capacity(), 8u);
  EXPECT_EQ(copy.samples_per_channel(), 2u);
  EXPECT_EQ(copy.frame_time(), 5);
  EXPECT_EQ(copy.source_time_ms(), 6);
  EXPECT_EQ(copy.timestamp(), 7u);
  EXPECT_EQ(copy.data()[3], 4);

  NBRAudioFrame target;
  target.CopyFrom(source);
  EXPECT_EQ(target.data()[2], 3);
  target.CopyFrom(target);
  EXPECT_EQ(target.data()[2], 3);

  // A source without data leaves the target's samples and zeroes its count.
  NBRAudioFrame empty;
  target.CopyFrom(empty);
  EXPECT_EQ(target.samples_per_channel(), 0u);
  EXPECT_EQ(target.capacity(), 8u);
}

TEST(NBRAudioFrameTest, OctetTotalReturnsToItsStart) {
  const uint32_t start = NBRAudioFrame::TotalBufferSize();
  {
    NBRAudioFrame a(1000, NBRAudioFrame::kInt16);
    EXPECT_FALSE(a.muted());
    EXPECT_EQ(NBRAudioFrame::TotalBufferSize(), start + 1000);
    auto b = std::make_unique<NBRAudioFrame>();
    const int16_t s[240] = {0};
    ASSERT_TRUE(b->UpdateData(s, 240, NBRAudioFrame::kInt16, 8000, 1));
    ASSERT_TRUE(b->UpdateData(s, 480, NBRAudioFrame::kInt16, 8000, 2));
    b->MonoToStereoInPlace();  // not mono: no change
    EXPECT_EQ(NBRAudioFrame::TotalBufferSize(), start + 1000 + 480);
    NBRAudioFrame c(*b);
    c.Reserve(2000);
    NBRAudioFrame d;
    d.CopyFrom(a);  // a has no samples per channel: nothing allocated
    d = c;
    ASSERT_TRUE(d.UpdateData(s, 120, NBRAudioFrame::kInt16, 8000, 1));  // fits
    NBRAudioFrame mono;
    ASSERT_TRUE(mono.UpdateData(s, 480, NBRAudioFrame::kInt16, 8000, 1));
    mono.MonoToStereoInPlace();  // grows to 960
    EXPECT_EQ(NBRAudioFrame::TotalBufferSize(),
              start + 1000 + 480 + 2000 + d.capacity() + 960);
    b.reset();
  }
  EXPECT_EQ(NBRAudioFrame::TotalBufferSize(), start);
}

TEST(NBRAudioFrameTest, DuplicateMonoToStereoIgnoresNullBuffers) {
  const int16_t mono[2] = {3, -4};
  int16_t stereo[4] = {0};
  DuplicateMonoToStereo(mono, 2, stereo);
  EXPECT_EQ(stereo[2], -4);
  EXPECT_EQ(stereo[3], -4);
  DuplicateMonoToStereo(nullptr, 2, stereo);
  DuplicateMonoToStereo(mono, 0, stereo);
}

}  // namespace
}  // namespace nbr
