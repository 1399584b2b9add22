#include "voice/base/audio_rtf_meter.h"

#include <limits>

#include <gtest/gtest.h>

namespace nbr {
namespace {

// 0 until the 201st sample; the sums then start again.
TEST(AudioRtfMeterTest, PublishesOnThe201stSample) {
  AudioRtfMeter meter;
  for (int i = 0; i < 200; ++i)
    meter.AddSample(1000000, 10e6);
  EXPECT_EQ(meter.GetRtf(), 0.0);
  meter.AddSample(1000000, 10e6);
  EXPECT_DOUBLE_EQ(meter.GetRtf(), 0.1);
  for (int i = 0; i < 200; ++i)
    meter.AddSample(5000000, 10e6);
  EXPECT_DOUBLE_EQ(meter.GetRtf(), 0.1);
  meter.AddSample(5000000, 10e6);
  EXPECT_DOUBLE_EQ(meter.GetRtf(), 0.5);
}

// Reset clears the counter and the factor but keeps the sums.
TEST(AudioRtfMeterTest, ResetKeepsTheSums) {
  AudioRtfMeter meter;
  for (int i = 0; i < 100; ++i)
    meter.AddSample(3000000, 10e6);
  meter.Reset();
  EXPECT_EQ(meter.GetRtf(), 0.0);
  for (int i = 0; i < 200; ++i)
    meter.AddSample(1000000, 10e6);
  EXPECT_EQ(meter.GetRtf(), 0.0);
  meter.AddSample(1000000, 10e6);
  EXPECT_DOUBLE_EQ(meter.GetRtf(), (100 * 3.0 + 201 * 1.0) / (301 * 10.0));
}

TEST(AudioRtfMeterTest, RefusedSamplesDoNotCount) {
  AudioRtfMeter meter;
  for (int i = 0; i < 200; ++i) {
    meter.AddSample(-1, 10e6);
    meter.AddSample(1, 0.0);
    meter.AddSample(1, std::numeric_limits<double>::quiet_NaN());
    meter.AddSample(1, std::numeric_limits<double>::infinity());
    meter.AddSample(2000000, 10e6);
  }
  EXPECT_EQ(meter.GetRtf(), 0.0);
  meter.AddSample(2000000, 10e6);
  EXPECT_DOUBLE_EQ(meter.GetRtf(), 0.2);
}

}  // namespace
}  // namespace nbr
