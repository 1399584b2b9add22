#include "video/quality/nbr_video_target_bitrate_analysis.h"

#include "gtest/gtest.h"
#include "tests/media_engine/log_capture.h"

namespace nbr {
namespace nbr_video_target_bitrate_analysis_test {

TEST(TargetBitrateTableTest, LookupsInOneResolution) {
  NBRVideoTargetBitrateAnalysis table(
      TargetBitrateTable{{921600, {{15, 800000}, {30, 1200000}}}});
  struct Case {
    int32_t pixels;
    int32_t fps;
    int32_t bps;
  } cases[] = {
      {921600, 24, 1200000},  // First entry of at least the frame rate.
      {921600, 15, 800000},
      {921600, 60, 1200000},   // Above the last frame rate: the last entry.
      {2073600, 30, 1200000},  // No larger key: the largest one.
      {230400, 10, 800000},    // The first key not below.
  };
  for (const Case& c : cases)
    EXPECT_EQ(table.TargetBitrate(c.pixels, c.fps), c.bps) << c.pixels;
}

TEST(TargetBitrateTableTest, EmptyListsFallBackToNeighbours) {
  test::LogCapture logs;
  NBRVideoTargetBitrateAnalysis table(
      TargetBitrateTable{{57600, {{15, 150000}, {30, 200000}}},
                         {230400, {{15, 400000}, {30, 500000}}},
                         {518400, {}},
                         {921600, {}},
                         {2073600, {{30, 2500000}, {60, 3500000}}}});
  // A larger resolution contributes its first entry.
  EXPECT_EQ(table.TargetBitrate(518400, 60), 2500000);
  EXPECT_TRUE(logs.Contains("auto_bitrate_table[518400] is an empty list"));
  EXPECT_TRUE(logs.Contains("found auto_bitrate_table[2073600]"));

  NBRVideoTargetBitrateAnalysis smaller(
      TargetBitrateTable{{57600, {{15, 150000}, {30, 200000}}},
                         {230400, {{30, 500000}, {60, 600000}}},
                         {921600, {}}});
  logs.Clear();
  // No larger key has entries: a smaller one's last entry.
  EXPECT_EQ(smaller.TargetBitrate(921600, 30), 600000);
  EXPECT_TRUE(logs.Contains("auto_bitrate_table[921600] is an empty list"));
  EXPECT_TRUE(logs.Contains(
      "try to find the first entry smaller than the given resolution 921600"));
  EXPECT_TRUE(logs.Contains("found auto_bitrate_table[230400]"));
  // Above every key the largest key's (empty) list is the start.
  EXPECT_EQ(smaller.TargetBitrate(8294400, 30), 600000);
}

TEST(TargetBitrateTableTest, TheIssueCaseOfOneSmallerEntry) {
  NBRVideoTargetBitrateAnalysis table(
      TargetBitrateTable{{230400, {{30, 500000}}}, {921600, {}}});
  EXPECT_EQ(table.TargetBitrate(921600, 30), 500000);
}

TEST(TargetBitrateTableTest, EmptyTablesGiveTheDefault) {
  test::LogCapture logs(rtc::LS_INFO);
  EXPECT_EQ(NBRVideoTargetBitrateAnalysis(TargetBitrateTable{})
                .TargetBitrate(921600, 30),
            800000);
  EXPECT_TRUE(logs.Contains(
      "auto_bitrate_table is empty, using default bitrate 800000 bps"));
  logs.Clear();
  EXPECT_EQ(NBRVideoTargetBitrateAnalysis(
                TargetBitrateTable{{230400, {}}, {921600, {}}})
                .TargetBitrate(300000, 30),
            800000);
  EXPECT_TRUE(logs.Contains(
      "auto_bitrate_table is empty, using default bitrate 800000 bps"));
}

TEST(TargetBitrateTableTest, ConfiguredPairsAndTheBuiltInTable) {
  NBREngineConfigure engine;
  ASSERT_EQ(engine.Parse(R"({"engine_VPM": {"auto_bitrate": {
      "720": [[15, 800], [30, 1200]], "360": [[30, 500]]}}})"),
            0);
  ASSERT_TRUE(engine.rc.auto_bitrate);
  NBRVideoTargetBitrateAnalysis table(
      NBRVideoTargetBitrateAnalysis::FromPairs(*engine.rc.auto_bitrate));
  EXPECT_EQ(table.TargetBitrate(1280 * 720, 24), 1200000);
  EXPECT_EQ(table.TargetBitrate(640 * 360, 30), 500000);
  // The built-in table answers for every size.
  NBRVideoTargetBitrateAnalysis built_in(DefaultTargetBitrateTable());
  EXPECT_GT(built_in.TargetBitrate(1280 * 720, 30), 0);
  EXPECT_GT(built_in.TargetBitrate(2147483647, 30), 0);
}

}  // namespace nbr_video_target_bitrate_analysis_test
}  // namespace nbr
