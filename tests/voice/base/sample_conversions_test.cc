#include "voice/base/sample_conversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "voice/base/int_float_channel_buffer.h"

namespace nimbra {
namespace {

TEST(SampleConversionsTest, FloatS16ToS16RoundsHalfAwayAndSaturates) {
  const struct {
    float in;
    int16_t out;
  } cases[] = {
      {32766.4f, 32766},
      {32766.5f, 32767},
      {40000.0f, 32767},
      {-32767.4f, -32767},
      {-32767.5f, -32768},
      {-40000.0f, -32768},
      {0.5f, 1},
      {-0.5f, -1},
      {0.49f, 0},
      {0.0f, 0},
      {std::numeric_limits<float>::quiet_NaN(), 0},
  };
  for (const auto& c : cases) {
    int16_t out = 123;
    FloatS16ToS16(&c.in, 1, &out);
    EXPECT_EQ(out, c.out) << c.in;
  }
}

TEST(SampleConversionsTest, UnitRangeConversions) {
  const float in[6] = {1.0f, -1.0f, 0.5f, 2.0f, -3.0f, -0.5f};
  int16_t out[6];
  FloatToS16(in, 6, out);
  const int16_t expected[6] = {32767, -32768, 16384, 32767, -32768, -16384};
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(out[i], expected[i]) << i;

  const int16_t s[3] = {-32768, 32767, 0};
  float f[3];
  S16ToFloat(s, 3, f);
  EXPECT_EQ(f[0], -1.0f);
  EXPECT_EQ(f[1], 1.0f);
  EXPECT_EQ(f[2], 0.0f);

  const float unit[2] = {1.0f, -1.0f};
  float scaled[2];
  FloatToFloatS16(unit, 2, scaled);
  EXPECT_EQ(scaled[0], 32767.0f);
  EXPECT_EQ(scaled[1], -32768.0f);
  float back[2];
  FloatS16ToFloat(scaled, 2, back);
  EXPECT_EQ(back[0], 1.0f);
  EXPECT_EQ(back[1], -1.0f);

  // A count of 0 writes nothing.
  int16_t untouched = 5;
  FloatToS16(in, 0, &untouched);
  EXPECT_EQ(untouched, 5);
}

TEST(SampleConversionsTest, DownmixToMonoTruncatesTowardZero) {
  const int16_t pair[2] = {3, -4};
  int16_t mono = 99;
  DownmixInterleavedToMono(pair, 1, 2, &mono);
  EXPECT_EQ(mono, 0);
  const int16_t quad[8] = {32767, 32767, 32767, 32767, -1, -1, -1, 0};
  int16_t two[2];
  DownmixInterleavedToMono(quad, 2, 4, two);
  EXPECT_EQ(two[0], 32767);  // summed in 32 bits
  EXPECT_EQ(two[1], 0);
  const float f[6] = {1.0f, 2.0f, 4.0f, -3.0f, 0.0f, 0.0f};
  float fm[2];
  DownmixInterleavedToMono(f, 2, 3, fm);
  EXPECT_FLOAT_EQ(fm[0], 7.0f / 3.0f);
  EXPECT_FLOAT_EQ(fm[1], -1.0f);
  int16_t copy[2] = {0, 0};
  DownmixInterleavedToMono(pair, 2, 1, copy);
  EXPECT_EQ(copy[1], -4);
  DownmixInterleavedToMono(pair, 0, 2, &mono);
  EXPECT_EQ(mono, 0);
}

TEST(IntFloatChannelBufferTest, FormsRefreshOnDemand) {
  IntFloatChannelBuffer buffer(4, 2);
  EXPECT_EQ(buffer.num_frames(), 4u);
  EXPECT_EQ(buffer.num_bands(), 1u);
  buffer.fbuf()->Channels()[1][2] = 1000.6f;
  buffer.fbuf()->Channels()[0][0] = -40000.0f;
  EXPECT_EQ(buffer.ibuf_const()->ChannelsConst()[1][2], 1001);
  EXPECT_EQ(buffer.ibuf_const()->ChannelsConst()[0][0], -32768);
  // Reading the int16 form did not invalidate the float one.
  EXPECT_EQ(buffer.fbuf_const()->ChannelsConst()[1][2], 1000.6f);

  buffer.ibuf()->Channels()[0][3] = 7;
  EXPECT_EQ(buffer.fbuf_const()->ChannelsConst()[0][3], 7.0f);
  EXPECT_EQ(buffer.fbuf_const()->ChannelsConst()[1][2], 1001.0f);
}

TEST(IntFloatChannelBufferTest, ChannelCountTravelsWithTheWrite) {
  IntFloatChannelBuffer buffer(8, 3, 2);
  EXPECT_EQ(buffer.num_frames_per_band(), 4u);
  buffer.set_num_channels(2);
  EXPECT_EQ(buffer.num_channels(), 2u);
  ChannelBuffer<float>* f = buffer.fbuf();
  f->SetChannelCount(1);
  f->Channels()[0][7] = 2.4f;
  f->Channels()[1][7] = 9.0f;  // beyond the channel count: not converted
  EXPECT_EQ(buffer.num_channels(), 1u);  // the float form is current
  const ChannelBuffer<int16_t>* i = buffer.ibuf_const();
  EXPECT_EQ(i->ChannelCount(), 1u);
  EXPECT_EQ(i->ChannelsConst()[0][7], 2);
  EXPECT_EQ(i->ChannelsConst()[1][7], 0);
}

}  // namespace
}  // namespace nimbra
