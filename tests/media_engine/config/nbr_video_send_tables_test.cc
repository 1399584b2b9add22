#include "media_engine/config/nbr_video_send_tables.h"

#include <gtest/gtest.h>

#include <vector>

namespace nbr {
namespace nbr_video_send_tables_test {

TEST(VideoSendTablesTest, TargetBitrateTable) {
  const TargetBitrateTable& table = DefaultTargetBitrateTable();
  EXPECT_EQ(17u, table.size());
  EXPECT_EQ(14400, table.begin()->first);
  EXPECT_EQ(50000, table.at(14400)[0].bitrate_bps);
  // Only the 307200 list has a 10 fps entry.
  for (const auto& [pixels, entries] : table) {
    for (const TargetBitrateEntry& e : entries) {
      if (e.framerate == 10) {
        EXPECT_EQ(307200, pixels);
      }
    }
  }
  ASSERT_EQ(3u, table.at(307200).size());
  EXPECT_EQ(10, table.at(307200)[0].framerate);
  EXPECT_EQ(400000, table.at(307200)[0].bitrate_bps);
  // No 15 fps entry in the two largest lists; 8294400 gives 6.5 Mbit/s for
  // both of its rates.
  for (int32_t pixels : {3686400, 8294400})
    EXPECT_EQ(30, table.at(pixels)[0].framerate) << pixels;
  EXPECT_EQ(6500000, table.at(8294400)[0].bitrate_bps);
  EXPECT_EQ(6500000, table.at(8294400)[1].bitrate_bps);
  EXPECT_EQ(4780000, table.at(2073600)[2].bitrate_bps);
  EXPECT_EQ(&table, &DefaultTargetBitrateTable());
}

TEST(VideoSendTablesTest, GradeMaps) {
  struct Case {
    const char* name;
    const GradeMap* map;
    int32_t cap;
  } const kCases[] = {{"camera", DefaultCameraGradeMap(), 30},
                      {"share", DefaultScreenShareGradeMap(), 120},
                      {"cast", DefaultScreenCastGradeMap(), 120},
                      {"cast p2p", DefaultScreenCastP2pGradeMap(), 120}};
  for (const Case& c : kCases) {
    ASSERT_EQ(2u, c.map->size()) << c.name;
    for (const auto& [mode, config] : *c.map) {
      EXPECT_FLOAT_EQ(1.0f, config.pixel_adaption_rate) << c.name;
      EXPECT_FLOAT_EQ(0.8f, config.fps_adaption_rate) << c.name;
      ASSERT_EQ(1u, config.table.size()) << c.name << mode;
      EXPECT_EQ((GradeRow{33177600, c.cap, 2}), config.table[0]) << c.name;
    }
  }
  const GradeMap* simulcast = DefaultSimulcastGradeMap();
  ASSERT_EQ(1u, simulcast->at(0).table.size());
  const std::vector<GradeRow>& smooth = simulcast->at(1).table;
  ASSERT_EQ(7u, smooth.size());
  for (size_t i = 1; i < smooth.size(); ++i)
    EXPECT_GT(smooth[i - 1][0], smooth[i][0]);  // Largest first.
  EXPECT_EQ((GradeRow{2073600, 30, 23}), smooth[2]);
  EXPECT_EQ((GradeRow{14400, 7, 2}), smooth[6]);
}

}  // namespace nbr_video_send_tables_test
}  // namespace nbr
