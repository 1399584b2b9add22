#include "voice/base/audio_level_meter.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace nbr {
namespace {

TEST(AudioLevelMeterTest, PeakPublishedEveryEleventhUpdateThenDecays) {
  AudioLevelMeter meter;
  std::vector<int16_t> loud(480, -32768);
  std::vector<int16_t> quiet(480, 0);
  meter.Update(loud.data(), loud.size(), false, 0.01);
  for (int i = 0; i < 9; ++i)
    meter.Update(quiet.data(), quiet.size(), false, 0.01);
  EXPECT_EQ(meter.LevelFullRange(), 0);  // ten updates: nothing published
  meter.Update(quiet.data(), quiet.size(), false, 0.01);
  EXPECT_EQ(meter.LevelFullRange(), 32767);
  for (int i = 0; i < 11; ++i)
    meter.Update(quiet.data(), quiet.size(), false, 0.01);
  EXPECT_EQ(meter.LevelFullRange(), 32767 / 4);
  EXPECT_NEAR(meter.TotalDuration(), 0.22, 1e-9);
  EXPECT_NEAR(meter.TotalEnergy(), 0.01, 1e-9);  // one full-scale block
}

TEST(AudioLevelMeterTest, MutedAndEmptyInput) {
  AudioLevelMeter meter;
  std::vector<int16_t> loud(480, 20000);
  for (int i = 0; i < 11; ++i)
    meter.Update(loud.data(), loud.size(), true, 0.01);
  EXPECT_EQ(meter.LevelFullRange(), 0);
  EXPECT_EQ(meter.TotalEnergy(), 0.0);
  meter.Update(loud.data(), 0, false, 0.01);
  meter.Update(nullptr, 480, false, 0.01);
  EXPECT_NEAR(meter.TotalDuration(), 0.11, 1e-9);
}

TEST(AudioLevelMeterTest, RmsLevelEveryHundredthCall) {
  AudioLevelMeter meter;
  std::vector<int16_t> half(480, 16384);
  for (int i = 0; i < 99; ++i)
    meter.UpdateRmsLevel(half.data(), half.size());
  EXPECT_EQ(meter.RmsLevelDb(), 127.0);
  meter.UpdateRmsLevel(half.data(), half.size());
  EXPECT_NEAR(meter.RmsLevelDb(), 6.0206, 1e-3);
  meter.ResetRms();
  EXPECT_EQ(meter.RmsLevelDb(), 127.0);
}

TEST(AudioLevelMeterTest, ReadersAndWriterOnTwoThreads) {
  AudioLevelMeter meter;
  std::vector<int16_t> s(480, 1000);
  std::thread writer([&] {
    for (int i = 0; i < 2000; ++i) {
      meter.Update(s.data(), s.size(), false, 0.01);
      meter.UpdateRmsLevel(s.data(), s.size());
    }
  });
  for (int i = 0; i < 2000; ++i) {
    EXPECT_LE(meter.LevelFullRange(), 1000);
    EXPECT_GE(meter.RmsLevelDb(), 0.0);
  }
  writer.join();
  EXPECT_NEAR(meter.TotalDuration(), 20.0, 1e-6);
  EXPECT_EQ(meter.LevelFullRange(), 1000);
}

}  // namespace
}  // namespace nbr
