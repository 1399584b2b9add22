#include "stats/nbr_report_manager.h"

#include <gtest/gtest.h>

#include <thread>

namespace vexo {
namespace nbr_report_manager_test {

TEST(NBRReportManagerTest, LookupsCopyOrLeaveTheRecordAlone) {
  NBRReportManager manager;
  AudioSendStatsRecord send;
  EXPECT_DOUBLE_EQ(127.0, send.audio_level);
  EXPECT_EQ("null", send.codec_name);
  send.audio_level = 3;
  EXPECT_FALSE(manager.GetAudioSendRecord(1, &send));
  EXPECT_DOUBLE_EQ(3, send.audio_level);

  AudioSendStatsRecord stored;
  stored.audio_level = 9;
  stored.codecs = {{"opus", 0, 111, 48000u}};
  manager.SetAudioSendRecord(1, stored);
  ASSERT_TRUE(manager.GetAudioSendRecord(1, &send));
  EXPECT_DOUBLE_EQ(9, send.audio_level);
  ASSERT_EQ(1u, send.codecs.size());
  EXPECT_FALSE(manager.GetAudioReceiveRecord(1, nullptr));

  VideoReceiveStatsRecord video;
  EXPECT_EQ("unknown", video.codec_name);
  manager.SetVideoReceiveRecord(1, video);
  manager.RemoveTrackRecords(1);
  EXPECT_FALSE(manager.GetAudioSendRecord(1, &send));
  EXPECT_FALSE(manager.GetVideoReceiveRecord(1, &video));
}

TEST(NBRReportManagerTest, WritersAndReadersOnTwoThreads) {
  NBRReportManager manager;
  std::thread writer([&] {
    for (int i = 0; i < 2000; ++i) {
      AudioReceiveStatsRecord record;
      record.codecs.resize(static_cast<size_t>(i % 5));
      record.recv_audio_level = i;
      manager.SetAudioReceiveRecord(7, record);
      NetworkMetaRecord meta;
      meta.send_net_loss_percent = i;
      manager.SetNetworkMetaRecord(meta);
    }
  });
  for (int i = 0; i < 2000; ++i) {
    AudioReceiveStatsRecord record;
    if (manager.GetAudioReceiveRecord(7, &record)) {
      EXPECT_LE(record.codecs.size(), 4u);
    }
    EXPECT_GE(manager.GetNetworkMetaRecord().send_net_loss_percent, 0);
  }
  writer.join();
}

}  // namespace nbr_report_manager_test
}  // namespace vexo
