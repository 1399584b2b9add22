#include "video/quality/nbr_video_balance_quality_adapter.h"

#include <gtest/gtest.h>

#include <vector>

#include "media_engine/config/vexortc_engine_configure.h"
#include "media_engine/context/nbr_global_config.h"

namespace nbr {
namespace nbr_video_balance_quality_adapter_test {

using Adapter = NBRVideoBalanceQualityAdapter;

GradeConfig Grade(float pixel_rate,
                  float fps_rate,
                  std::vector<GradeRow> rows) {
  GradeConfig config;
  config.pixel_adaption_rate = pixel_rate;
  config.fps_adaption_rate = fps_rate;
  config.table = std::move(rows);
  return config;
}

TEST(NBRVideoBalanceQualityAdapterTest, BuiltInCameraStepsFrameRateOnly) {
  Adapter adapter(Adapter::kStreamCamera, Adapter::kGradeSmooth);
  adapter.Configure(nullptr);
  ASSERT_NE(nullptr, adapter.grade_config());
  EXPECT_EQ(33177600, adapter.min_pixels());
  int32_t w = 1280, h = 720, f = 30;
  std::vector<int32_t> steps;
  while (adapter.Downgrade(&w, &h, &f) == Adapter::kFramerateChanged)
    steps.push_back(f);
  EXPECT_EQ((std::vector<int32_t>{24, 19, 15, 12, 9, 7, 5, 4, 3, 2}), steps);
  EXPECT_EQ(1280, w);
  EXPECT_EQ(720, h);
  EXPECT_EQ(Adapter::kNothingChanged, adapter.Downgrade(&w, &h, &f));
}

TEST(NBRVideoBalanceQualityAdapterTest, ConfiguredTableIsSortedAndUsed) {
  NBRVpmConfig config;
  GradeMap map;
  // Given smallest first; the adapter sorts it largest first.
  map[Adapter::kGradeSmooth] = Grade(
      0.75f, 0.75f, {{57600, 15, 10}, {921600, 30, 20}, {230400, 30, 15}});
  config.camera = map;
  Adapter adapter(Adapter::kStreamCamera, Adapter::kGradeSmooth);
  adapter.Configure(&config);
  ASSERT_NE(nullptr, adapter.grade_config());
  EXPECT_EQ(921600, adapter.grade_config()->table[0][0]);
  EXPECT_EQ(57600, adapter.min_pixels());
  // The 230400 row floors the frame rate at 15: the size goes down.
  int32_t w = 640, h = 360, f = 15;
  EXPECT_EQ(Adapter::kResolutionChanged, adapter.Downgrade(&w, &h, &f));
  EXPECT_EQ(480, w);
  EXPECT_EQ(270, h);
  EXPECT_EQ(15, f);
}

TEST(NBRVideoBalanceQualityAdapterTest, MissingModeFallsBackToBuiltIn) {
  NBRVpmConfig config;
  GradeMap map;
  map[Adapter::kGradeClear] = Grade(0.5f, 0.5f, {{100, 10, 5}});
  map[Adapter::kGradeSmooth] = Grade(0.5f, 0.5f, {});
  config.screen_share = map;
  Adapter adapter(Adapter::kStreamScreenShare, Adapter::kGradeSmooth);
  adapter.Configure(&config);
  ASSERT_NE(nullptr, adapter.grade_config());
  EXPECT_EQ((GradeRow{33177600, 120, 2}), adapter.grade_config()->table[0]);
}

// Below the minimum pixels the square-root rule keeps the aspect ratio.
TEST(NBRVideoBalanceQualityAdapterTest, MinimumPixelsKeepAspect) {
  NBRVpmConfig config;
  GradeMap map;
  map[Adapter::kGradeClear] = Grade(0.4f, 0.8f, {{14400, 30, 15}});
  config.screen_cast = map;
  Adapter adapter(Adapter::kStreamScreenCast, Adapter::kGradeClear);
  adapter.Configure(&config);
  int32_t w = 320, h = 180, f = 15;
  EXPECT_EQ(Adapter::kResolutionChanged, adapter.Downgrade(&w, &h, &f));
  EXPECT_EQ(160, w);
  EXPECT_EQ(90, h);
  // At the minimum nothing more.
  EXPECT_EQ(Adapter::kNothingChanged, adapter.Downgrade(&w, &h, &f));
}

TEST(NBRVideoBalanceQualityAdapterTest, OddResultsRoundUpToEven) {
  NBRVpmConfig config;
  GradeMap map;
  map[Adapter::kGradeClear] = Grade(0.5f, 0.8f, {{100, 30, 30}});
  config.camera = map;
  Adapter adapter(Adapter::kStreamCamera, Adapter::kGradeClear);
  adapter.Configure(&config);
  int32_t w = 482, h = 302, f = 30;
  EXPECT_EQ(Adapter::kResolutionChanged, adapter.Downgrade(&w, &h, &f));
  EXPECT_EQ(242, w);  // 241 rounds up.
  EXPECT_EQ(152, h);  // 151 rounds up.
}

TEST(NBRVideoBalanceQualityAdapterTest, Upgrade) {
  Adapter adapter(Adapter::kStreamCamera, Adapter::kGradeClear);
  adapter.Configure(nullptr);
  int32_t w = 640, h = 360, f = 15;
  // Limit 0: the row's cap (30).
  EXPECT_EQ(Adapter::kFramerateChanged, adapter.Upgrade(&w, &h, &f, 0));
  EXPECT_EQ(19, f);
  EXPECT_EQ(Adapter::kFramerateChanged, adapter.Upgrade(&w, &h, &f, 0));
  EXPECT_EQ(24, f);
  EXPECT_EQ(Adapter::kFramerateChanged, adapter.Upgrade(&w, &h, &f, 0));
  EXPECT_EQ(30, f);
  // At the cap the resolution goes up (by 1 / 1.0 here: unchanged size).
  EXPECT_EQ(Adapter::kResolutionChanged, adapter.Upgrade(&w, &h, &f, 0));
  EXPECT_EQ(640, w);
  // A limit below the cap caps the frame rate.
  f = 15;
  EXPECT_EQ(Adapter::kFramerateChanged, adapter.Upgrade(&w, &h, &f, 16));
  EXPECT_EQ(16, f);
}

TEST(NBRVideoBalanceQualityAdapterTest, InvalidStreamTypesAndArguments) {
  for (int32_t type : {4, 7, -1}) {
    Adapter adapter(type, Adapter::kGradeClear);
    adapter.Configure(nullptr);
    EXPECT_EQ(nullptr, adapter.grade_config()) << type;
    int32_t w = 640, h = 360, f = 30;
    EXPECT_EQ(Adapter::kNothingChanged, adapter.Downgrade(&w, &h, &f));
    EXPECT_EQ(Adapter::kNothingChanged, adapter.Upgrade(&w, &h, &f, 0));
    EXPECT_EQ(30, f);
  }
  Adapter adapter(Adapter::kStreamCamera, Adapter::kGradeClear);
  adapter.Configure(nullptr);
  int32_t w = 640, f = 30;
  EXPECT_EQ(Adapter::kNothingChanged, adapter.Downgrade(&w, nullptr, &f));
  adapter.Reset();
  EXPECT_EQ(nullptr, adapter.grade_config());
}

TEST(NBRVideoBalanceQualityAdapterTest, ZeroRatesNeverDivide) {
  NBRVpmConfig config;
  GradeMap map;
  map[Adapter::kGradeClear] = Grade(0.0f, 0.0f, {{100, 30, 2}});
  config.camera = map;
  Adapter adapter(Adapter::kStreamCamera, Adapter::kGradeClear);
  adapter.Configure(&config);
  int32_t w = 640, h = 360, f = 10;
  EXPECT_EQ(Adapter::kNothingChanged, adapter.Upgrade(&w, &h, &f, 0));
  EXPECT_EQ(10, f);
}

// The media engine's copy of the grade maps: the adapter keeps its own
// sorted copy (the settings stay as given) and falls back to the built-in
// map for a mode the settings lack.
TEST(NBRVideoBalanceQualityAdapterTest, ConfiguredFromTheMediaEngineSettings) {
  NBRVideoSettings settings;
  GradeMap map;
  map[Adapter::kGradeSmooth] = Grade(
      0.75f, 0.75f, {{57600, 15, 10}, {921600, 30, 20}, {230400, 30, 15}});
  settings.screen_share_grades = map;
  Adapter adapter(Adapter::kStreamScreenShare, Adapter::kGradeSmooth);
  adapter.ConfigureFromSettings(&settings);
  ASSERT_NE(nullptr, adapter.grade_config());
  EXPECT_EQ(921600, adapter.grade_config()->table[0][0]);
  EXPECT_EQ(57600, adapter.min_pixels());
  EXPECT_EQ(57600,
            (*settings.screen_share_grades)[Adapter::kGradeSmooth].table[0][0]);
  Adapter clear(Adapter::kStreamScreenShare, Adapter::kGradeClear);
  clear.ConfigureFromSettings(&settings);
  ASSERT_NE(nullptr, clear.grade_config());
  EXPECT_EQ(33177600, clear.min_pixels());
  Adapter none(Adapter::kStreamCamera, Adapter::kGradeSmooth);
  none.ConfigureFromSettings(nullptr);
  EXPECT_EQ(33177600, none.min_pixels());
}

}  // namespace nbr_video_balance_quality_adapter_test
}  // namespace nbr
