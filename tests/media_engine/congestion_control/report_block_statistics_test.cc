#include "media_engine/congestion_control/report_block_statistics.h"

#include "gtest/gtest.h"

namespace nbr {
namespace {

NetworkReportRecord RbsRecord(uint32_t source, uint32_t media) {
  NetworkReportRecord record;
  record.source_ssrc = source;
  record.media_ssrc = media;
  record.target_bitrate_kbps = 800;
  return record;
}

TEST(ReportBlockStatisticsTest, StoresCurrentAndPerKeyRecords) {
  ReportBlockStatistics stats;
  EXPECT_FALSE(stats.CurrentRecord().has_value());
  stats.StoreRecord(RbsRecord(11, 100), 7, 1000);
  ASSERT_TRUE(stats.CurrentRecord().has_value());
  EXPECT_EQ(stats.CurrentRecord()->media_ssrc, 100u);
  EXPECT_EQ(stats.CurrentRecord()->store_time_ms, 1000);
  EXPECT_EQ(stats.CurrentRecord()->key, 7u);
  ASSERT_TRUE(stats.RecordForKey(7).has_value());
  EXPECT_EQ(stats.RecordForKey(7)->target_bitrate_kbps, 800u);
  ASSERT_TRUE(stats.RecordForKeyIfSingle(7).has_value());
  EXPECT_FALSE(stats.RecordForKey(8).has_value());
  EXPECT_FALSE(stats.RecordForKeyIfSingle(8).has_value());
}

TEST(ReportBlockStatisticsTest, SilentSourceGoesAfter5001Ms) {
  ReportBlockStatistics stats;
  stats.StoreRecord(RbsRecord(11, 100), 7, 1000);
  stats.Expire(6000);  // Exactly 5000 ms: stays.
  EXPECT_EQ(stats.SourceCount(), 1u);
  EXPECT_TRUE(stats.RecordForKey(7).has_value());
  stats.Expire(6001);
  EXPECT_EQ(stats.SourceCount(), 0u);
  EXPECT_FALSE(stats.CurrentRecord().has_value());
  EXPECT_FALSE(stats.RecordForKey(7).has_value());
}

TEST(ReportBlockStatisticsTest, SecondSourceEndsTheSingleSourceWatch) {
  ReportBlockStatistics stats;
  stats.StoreRecord(RbsRecord(11, 100), 1, 1000);
  stats.StoreRecord(RbsRecord(12, 200), 2, 1100);
  EXPECT_EQ(stats.SourceCount(), 2u);
  EXPECT_FALSE(stats.CurrentRecord().has_value());
  EXPECT_FALSE(stats.RecordForKeyIfSingle(1).has_value());
  EXPECT_TRUE(stats.RecordForKey(1).has_value());
  // A record that would spoil the clean mark is not watched with two.
  NetworkReportRecord lossy = RbsRecord(12, 200);
  lossy.value4 = 3;
  lossy.reported_rate_kbps = 5;
  lossy.value9 = 5;
  stats.StoreRecord(lossy, 2, 1200);
  EXPECT_TRUE(stats.IsClean());
  EXPECT_EQ(stats.FirstLossTime(), -1);
  // Once the first source expires, the watch runs again on expiry.
  stats.Expire(6101);
  EXPECT_EQ(stats.SourceCount(), 1u);
  EXPECT_FALSE(stats.IsClean());
  EXPECT_EQ(stats.FirstLossTime(), 6101);
  EXPECT_TRUE(stats.CurrentRecord().has_value());
}

TEST(ReportBlockStatisticsTest, CleanMarkAndFirstLossTime) {
  struct Case {
    uint32_t value4;
    uint32_t value7;
    bool clean;
  } cases[] = {{0, 0, true},           {2, 0, true},     {3, 0, false},
               {0, 1, false},          {0, 1499, false}, {0, 1500, true},
               {0xffffffffu, 0, false}};
  for (const Case& c : cases) {
    ReportBlockStatistics stats;
    NetworkReportRecord record = RbsRecord(11, 100);
    record.value4 = c.value4;
    record.value7 = c.value7;
    stats.StoreRecord(record, 1, 10);
    EXPECT_EQ(stats.IsClean(), c.clean) << c.value4 << " " << c.value7;
  }

  ReportBlockStatistics stats;
  NetworkReportRecord record = RbsRecord(11, 100);
  record.reported_rate_kbps = 300;
  stats.StoreRecord(record, 1, 10);  // Field 9 is 0: no loss yet.
  EXPECT_EQ(stats.FirstLossTime(), -1);
  record.value9 = 4;
  stats.StoreRecord(record, 1, 20);
  stats.StoreRecord(record, 1, 30);
  EXPECT_EQ(stats.FirstLossTime(), 20);  // Only the first mark counts.
}

TEST(ReportBlockStatisticsTest, ClearForgetsSourcesButNotKeys) {
  ReportBlockStatistics stats;
  NetworkReportRecord record = RbsRecord(11, 100);
  record.value4 = 5;
  stats.StoreRecord(record, 7, 1000);
  EXPECT_FALSE(stats.IsClean());
  stats.Clear();
  EXPECT_TRUE(stats.IsClean());
  EXPECT_EQ(stats.SourceCount(), 0u);
  // The per-key record stays, but its source is gone.
  EXPECT_FALSE(stats.RecordForKey(7).has_value());
  stats.StoreRecord(RbsRecord(11, 300), 8, 2000);
  EXPECT_TRUE(stats.RecordForKey(7).has_value());
  stats.Expire(6001);  // Key 7 was stored 5001 ms ago.
  EXPECT_FALSE(stats.RecordForKey(7).has_value());
  EXPECT_TRUE(stats.RecordForKey(8).has_value());
}

TEST(ReportBlockStatisticsTest, AtMostFiveSourcesAreAdded) {
  ReportBlockStatistics stats;
  for (uint32_t source = 1; source <= 6; ++source)
    stats.StoreRecord(RbsRecord(source, 100), source, 1000);
  EXPECT_EQ(stats.SourceCount(), 5u);
  EXPECT_FALSE(stats.RecordForKey(6).has_value());  // Source 6 not known.
  EXPECT_TRUE(stats.RecordForKey(5).has_value());
}

}  // namespace
}  // namespace nbr
