#include "room/core/room_audio_volume.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "room/core/rtc_room.h"
#include "room/facade/vexo_rtc_room.h"
#include "room/manager/room_manager.h"
#include "room/session_mux/pc_session_mux.h"
#include "room/streams/stream_subscriber.h"
#include "stats/traces/callback_names.h"
#include "stats/traces/callback_records.h"
#include "tests/room/room_test_fixture.h"

namespace vexo {

TEST(RoomAudioVolumeTest, VolumeScales) {
  const struct {
    int32_t volume;
    int32_t linear;
    int32_t nonlinear;
  } kCases[] = {
      {32767, 255, 0}, {0, 0, -127}, {16384, 127, -6}, {3276, 25, -20},
      {33, 0, -59},    {32, 0, -60}, {1, 0, -90},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(LinearVolume(c.volume), c.linear) << c.volume;
    EXPECT_EQ(NonLinearVolume(c.volume), c.nonlinear) << c.volume;
  }
}

TEST(RoomAudioVolumeTest, CodecTypes) {
  const struct {
    const char* text;
    int32_t type;
  } kCases[] = {
      {"H264", 1},
      {"VexoVC0+opus", 1},
      {"VexoVC1+H264", 2},
      {"H264+VexoVC1", 1},
      {"opus+VexoVC1", 2},
      {"VP8", 0},
      {"", 0},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(CodecTypeOfText(c.text), c.type) << c.text;
}

TEST(RoomAudioVolumeTest, QualitySmoothing) {
  const struct {
    std::vector<int32_t> tx;
    int32_t want;
  } kCases[] = {
      {{3, 1}, 1}, {{0, 4}, 4}, {{4, 0}, 4}, {{2, 5, 3}, 3}, {{0, 0}, 0},
  };
  for (const auto& c : kCases) {
    NetworkQualitySmoother smoother;
    int32_t tx = -1;
    int32_t rx = -1;
    for (int32_t value : c.tx)
      smoother.Add(value, 0, &tx, &rx);
    EXPECT_EQ(tx, c.want);
    EXPECT_EQ(rx, 0);
  }
}

namespace room_audio_volume_test {

// A joined room with the subscribed streams "s1" of "u1" and "s2" of "u2".
class RoomStatisticsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    room_ = env_.rooms()->CreateRoom(env_.engine(), "room-1", true, true);
    ASSERT_NE(room_, nullptr);
    env_.OnWorker([this] {
      room_->room_core()->SetSdpOfferStatus(0, "v=0");
      room_->room_core()->OnConnected("conn-1");
    });
    vexortc::UserInfo info{"me", ""};
    vexortc::RoomConfig config;
    config.is_auto_publish = false;
    ASSERT_EQ(room_->joinRoom("tok", info, config), 0);
    env_.Drain();
    env_.Ack(kAckJoinRoom, env_.RequestsNamed("joinRoom").back(),
             R"({"code":200})");
    for (const char* n : {"1", "2"}) {
      env_.Push(kEventAddStream, "{\"roomId\":\"room-1\",\"sessionId\":\"" +
                                     room_->session_id() +
                                     "\",\"streamId\":\"s" + n +
                                     "\",\"clientId\":\"u" + n +
                                     "\",\"audio\":true,\"video\":true}");
    }
    MessageBus::Subscribe(
        0x10008,
        [this](const BusMessage& m) {
          auto uid = std::static_pointer_cast<std::string>(
              BusMessage::GetParam(m, "uid"));
          std::lock_guard<std::mutex> lock(mutex_);
          speakers_.push_back(uid ? *uid : "?");
        },
        "RoomStatisticsTest", env_.engine());
  }
  void TearDown() override {
    MessageBus::Unsubscribe(0x10008, "RoomStatisticsTest", env_.engine());
    room_->destroy();
  }
  std::vector<std::string> ActiveSpeakers() {
    std::lock_guard<std::mutex> lock(mutex_);
    return speakers_;
  }
  static StreamQualityInfo Entry(const std::string& id,
                                 int32_t audio,
                                 int32_t video) {
    StreamQualityInfo e;
    e.stream_id = id;
    e.audio_network_quality = audio;
    e.video_network_quality = video;
    return e;
  }

  room_test::RoomTestEngine env_;
  RTCRoomImpl* room_ = nullptr;
  std::mutex mutex_;
  std::vector<std::string> speakers_;
};

}  // namespace room_audio_volume_test

using room_audio_volume_test::RoomStatisticsTest;

TEST_F(RoomStatisticsTest, ActiveSpeakerNeedsTwoEntriesAndALoudOne) {
  const struct {
    std::vector<RoomVolumeEntry> remote;
    std::vector<std::string> speakers;
    bool s1_speaking;
  } kCases[] = {
      // A single entry never names an active speaker.
      {{{"s1", 32767}}, {}, true},
      // Two entries, the loudest at -60: nobody.
      {{{"s1", 32}, {"s2", 10}}, {}, false},
      {{{"s1", 33}, {"s2", 10}}, {"u1"}, true},
      {{{"s1", 100}, {"s2", 30000}}, {"u2"}, true},
      // Unknown streams still count towards two entries.
      {{{"nope", 32767}, {"s2", 200}}, {"u2"}, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.remote.size());
    RoomVolumeReport report;
    report.remote = c.remote;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      speakers_.clear();
    }
    env_.OnWorker([&] {
      std::shared_ptr<RTCRoom> core = room_->room_core();
      ASSERT_NE(core->FindSubscriber("s1"), nullptr);
      core->OnAudioVolumeInfo(report);
      EXPECT_EQ(core->FindSubscriber("s1")->audio_track()->speaking(),
                c.s1_speaking);
    });
    EXPECT_EQ(ActiveSpeakers(), c.speakers);
  }
}

// The peer connection's volume report reaches the room through the room
// manager: its send entries of unknown streams and its receive entries of
// streams nobody subscribed are left out, the subscribed streams' users get
// their volumes on the 0..255 and -127..0 scales, and the total is the
// playout total.
TEST_F(RoomStatisticsTest, PeerConnectionReportBecomesTheVolumeIndication) {
  auto entry = [](const std::string& stream, int32_t raw) {
    RemoteAudioVolumeEntry e;
    e.stream_id = stream;
    e.raw_volume = raw;
    return e;
  };
  RemoteAudioVolumeReport report;
  report.entries = {entry("s1", 32767), entry("s2", 0), entry("", 500),
                    entry("gone", 1000), entry("s1", 40000)};
  report.other_entries = {entry("not-mine", 32767)};
  report.value = 32767;
  report.total_raw_volume = 16384;
  env_.ClearRecords();
  env_.OnWorker([&] { env_.rooms()->OnRemoteAudioVolume(report); });
  env_.Drain();
  std::vector<BusMessage> records = env_.RecordsOf(kOnAudioVolumeIndication);
  ASSERT_EQ(records.size(), 1u);
  auto speakers = std::static_pointer_cast<std::vector<AudioVolumeRecord>>(
      BusMessage::GetParam(records[0], "speakers"));
  ASSERT_TRUE(speakers);
  ASSERT_EQ(speakers->size(), 3u);
  const struct {
    const char* user;
    int linear;
    int nonlinear;
  } kWant[] = {{"u1", 255, 0}, {"u2", 0, -127}, {"u1", 255, 0}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ((*speakers)[i].user_id, kWant[i].user) << i;
    EXPECT_EQ((*speakers)[i].linear_volume, kWant[i].linear) << i;
    EXPECT_EQ((*speakers)[i].nonlinear_volume, kWant[i].nonlinear) << i;
  }
  auto total = std::static_pointer_cast<int32_t>(
      BusMessage::GetParam(records[0], "total_volume"));
  ASSERT_TRUE(total);
  EXPECT_EQ(*total, 127);

  // A report without any entry of this room's streams gives no indication.
  RemoteAudioVolumeReport empty;
  empty.entries = {entry("", 0)};
  env_.ClearRecords();
  env_.OnWorker([&] { env_.rooms()->OnRemoteAudioVolume(empty); });
  env_.Drain();
  EXPECT_TRUE(env_.RecordsOf(kOnAudioVolumeIndication).empty());
}

TEST(RoomVolumeReportTest, IntervalsBecomePeriods) {
  const struct {
    int32_t interval;
    int32_t period;
  } kCases[] = {{-5, 0}, {0, 0}, {1, 100}, {99, 100}, {100, 100}, {250, 250}};
  for (const auto& c : kCases)
    EXPECT_EQ(VolumeIndicationPeriod(c.interval), c.period) << c.interval;
}

TEST_F(RoomStatisticsTest, ReceiveQualityAndNoNetwork) {
  std::vector<StreamQualityInfo> entries = {Entry("s1", 2, 3),
                                            Entry("s2", 3, 2)};
  env_.OnWorker([&] {
    std::shared_ptr<RTCRoom> core = room_->room_core();
    EXPECT_FALSE(core->OnNetworkQualityStats("other", entries));
    core->OnNetworkTypeChanged(1);
    core->OnIceInterrupted(false);
    ASSERT_TRUE(core->OnNetworkQualityStats("room-1", entries));
    int32_t tx = -1;
    int32_t rx = -1;
    core->GetNetworkQuality(&tx, &rx);
    EXPECT_EQ(rx, 2);  // 2 and 3 counted twice each: the smaller wins.
    EXPECT_EQ(tx, 0);
    core->OnNetworkTypeChanged(0);
    ASSERT_TRUE(core->OnNetworkQualityStats("room-1", entries));
    core->GetNetworkQuality(&tx, &rx);
    EXPECT_EQ(tx, 5);
    EXPECT_EQ(rx, 5);
    // The windows kept the computed values.
    core->OnNetworkTypeChanged(1);
    ASSERT_TRUE(core->OnNetworkQualityStats("room-1", entries));
    core->GetNetworkQuality(&tx, &rx);
    EXPECT_EQ(rx, 2);
  });
}

TEST_F(RoomStatisticsTest, IceFailureReachesSubscribers) {
  const struct {
    int32_t status;
    int32_t second;
    int32_t failures;
  } kCases[] = {{4, 0, 1}, {3, 1, 1}, {4, 1, 2}, {3, 0, 0}};
  for (const auto& c : kCases) {
    env_.OnWorker([&] {
      std::shared_ptr<RTCRoom> core = room_->room_core();
      StreamSubscriber* s = core->FindSubscriber("s1");
      ASSERT_NE(s, nullptr);
      int32_t before = s->failures();
      core->OnIceConnectionChange(c.status, c.second);
      EXPECT_EQ(s->failures() - before, c.failures)
          << c.status << " " << c.second;
    });
  }
}

TEST_F(RoomStatisticsTest, RoomStatsSumOctetsOverPeriods) {
  env_.ClearRecords();
  RTCRoom::RoomStatsRecord period;
  period.sent_octets = 1000;
  period.received_octets = 3000;
  period.rtt_sum = 301;
  period.rtt_samples = 3;
  period.tx_audio_kbitrate = 30;
  period.tx_video_kbitrate = 500;
  period.tx_screen_kbitrate = 70;
  period.rx_audio_kbitrate = 20;
  env_.OnWorker([&] {
    std::shared_ptr<RTCRoom> core = room_->room_core();
    core->OnRoomStats("room-1", period);
    core->OnRoomStats("other", period);  // another room's figures
    period.rtt_samples = 0;
    core->OnRoomStats("room-1", period);
    EXPECT_EQ(core->total_sent_octets(), 2000u);
    EXPECT_EQ(core->total_received_octets(), 6000u);
  });
  std::vector<BusMessage> records = env_.RecordsOf(kOnRtcStats);
  ASSERT_EQ(records.size(), 2u);
  const auto* first =
      room_test::ParamValue<vexortc::RtcRoomStats>(records[0], 4);
  const auto* second =
      room_test::ParamValue<vexortc::RtcRoomStats>(records[1], 4);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->tx_bytes, 1000u);
  EXPECT_EQ(second->tx_bytes, 2000u);
  EXPECT_EQ(second->rx_bytes, 6000u);
  EXPECT_EQ(first->rtt, 100);
  EXPECT_EQ(second->rtt, 0);
  EXPECT_EQ(first->tx_kbitrate, 600u);
  EXPECT_EQ(first->rx_kbitrate, 20u);
  EXPECT_EQ(first->user_count, 1u);  // no remote user joined
}

// The statistics cache's room totals, as the room's observer receives them,
// become the application's room statistics: loss fractions as they are (an
// unknown -1 as 0), the average round trip, per-kind and summed rates,
// jitter and cellular rates (kept within their 16 bits).
TEST_F(RoomStatisticsTest, TransportStatsBecomeTheRoomStatistics) {
  env_.ClearRecords();
  RoomTransportStats period;
  period.tx_lost_rate = 0.25f;
  period.rtt_sum = 90;
  period.rtt_samples = 2;
  period.sent_octets = 4000;
  period.received_octets = 7000;
  period.tx_audio_kbitrate = 32;
  period.tx_video_kbitrate = 480;
  period.rx_audio_kbitrate = 24;
  period.rx_video_kbitrate = 400;
  period.rx_screen_kbitrate = 150;
  period.tx_jitter = 7;
  period.rx_jitter = 11;
  period.tx_cellular_kbitrate = 120.9f;
  period.rx_cellular_kbitrate = 70000.0f;
  env_.OnWorker([&] {
    std::shared_ptr<RTCRoom> core = room_->room_core();
    StatsObserver& observer = *core;
    observer.OnTransportStats("other", period);
    observer.OnTransportStats("room-1", period);
    EXPECT_EQ(core->total_sent_octets(), 4000u);
    EXPECT_EQ(core->total_received_octets(), 7000u);
  });
  std::vector<BusMessage> records = env_.RecordsOf(kOnRtcStats);
  ASSERT_EQ(records.size(), 1u);
  const auto* out = room_test::ParamValue<vexortc::RtcRoomStats>(records[0], 4);
  ASSERT_NE(out, nullptr);
  EXPECT_FLOAT_EQ(out->tx_lostrate, 0.25f);
  EXPECT_EQ(out->rx_lostrate, 0.0f);
  EXPECT_EQ(out->rtt, 45);
  EXPECT_EQ(out->tx_bytes, 4000u);
  EXPECT_EQ(out->rx_bytes, 7000u);
  EXPECT_EQ(out->tx_kbitrate, 512);
  EXPECT_EQ(out->rx_kbitrate, 574);
  EXPECT_EQ(out->tx_audio_kbitrate, 32);
  EXPECT_EQ(out->rx_video_kbitrate, 400);
  EXPECT_EQ(out->rx_screen_kbitrate, 150);
  EXPECT_EQ(out->tx_screen_kbitrate, 0);
  EXPECT_EQ(out->tx_jitter, 7);
  EXPECT_EQ(out->rx_jitter, 11);
  EXPECT_EQ(out->tx_cellular_kbitrate, 120);
  EXPECT_EQ(out->rx_cellular_kbitrate, 65535);
  EXPECT_EQ(out->cpu_app_usage, 0.0);
}

// The cache asks the room for its network quality through the observer:
// only its own room is accepted, and the levels it hands back are those it
// just computed and reported; half a subscribed stream's round trip
// reaches the stream's audio track.
TEST_F(RoomStatisticsTest, RoomAnswersTheCachesQualityRequests) {
  env_.ClearRecords();
  std::vector<StreamQualityInfo> infos = {Entry("s1", 2, 3), Entry("s2", 3, 2)};
  env_.OnWorker([&] {
    std::shared_ptr<RTCRoom> core = room_->room_core();
    core->OnNetworkTypeChanged(1);
    StatsObserver& observer = *core;
    uintptr_t word = 5;
    EXPECT_FALSE(observer.OnRoomQualityInfos("other", infos, &word));
    ASSERT_TRUE(observer.OnRoomQualityInfos("room-1", infos, &word));
    int32_t tx = -1;
    int32_t rx = -1;
    observer.GetRoomNetworkQuality("room-1", &tx, &rx, word);
    EXPECT_EQ(tx, 0);
    EXPECT_EQ(rx, 2);
    observer.OnRemoteStreamValue("room-1", "s1", 61);
    EXPECT_EQ(core->FindSubscriber("s1")->audio_track()->audio_value(), 61);
    observer.OnRemoteStreamValue("other", "s1", 9);
    EXPECT_EQ(core->FindSubscriber("s1")->audio_track()->audio_value(), 61);
  });
  EXPECT_EQ(env_.RecordsOf(kOnNetworkQuality).size(), 1u);
}

TEST_F(RoomStatisticsTest, StreamStatsOfASubscribedStream) {
  env_.ClearRecords();
  RTCRoom::StreamStatsRecord stats;
  stats.stream_id = "s2";
  stats.codec = "VexoVC1+opus";
  stats.remote_audio.audio_loss_rate = 0.25f;
  stats.remote_tx_quality = 3;
  env_.OnWorker([&] {
    std::shared_ptr<RTCRoom> core = room_->room_core();
    core->OnStreamStats("other", stats);
    core->OnStreamStats("room-1", stats);
    stats.stream_id = "unknown";
    core->OnStreamStats("room-1", stats);
  });
  std::vector<BusMessage> records = env_.RecordsOf(kOnRemoteStreamStats);
  ASSERT_EQ(records.size(), 1u);
  const auto* record =
      room_test::ParamValue<RemoteStreamStatsRecord>(records[0], 4);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->user_id, "u2");
  EXPECT_EQ(record->stats.video_stats.codec_type,
            vexortc::kVideoCodecTypeByteVC1);
  EXPECT_EQ(record->stats.remote_tx_quality, 3);
  EXPECT_TRUE(env_.RecordsOf(kOnLocalStreamStats).empty());
}

// The statistics cache's summary of a subscribed stream reaches the remote
// stream statistics figure by figure: the decoded size, the audio's round
// trip, delays, stalls, jitter buffer delay and channels, the video's delay,
// stalls and stalled share; a counter past INT_MAX reads as INT_MAX.
TEST_F(RoomStatisticsTest, SummaryOfASubscribedStreamReachesRemoteStatistics) {
  env_.ClearRecords();
  StreamStatsSummary summary;
  summary.stream_id = "s2";
  summary.second_codec_name = "H264";
  summary.interval_ms = 2000;
  summary.frame_width = 640;
  summary.frame_height = 360;
  summary.audio_loss = 0.05f;
  summary.video_loss = 0.1f;
  summary.audio_rtt_ms = 40;
  summary.video_rtt_ms = 50;
  summary.sample_rate = 48000;
  summary.audio_channels = 2;
  summary.audio_total_rtt_ms = 90;
  summary.audio_e2e_delay_ms = 120;
  summary.audio_stall_count = 3;
  summary.audio_stall_time_ms = 0x90000000u;
  summary.jitter_buffer_delay_ms = 60;
  summary.video_e2e_delay_ms = 150;
  summary.video_stall_count = 2;
  summary.video_stall_time_ms = 400;
  summary.video_stall_percent = 33;
  summary.decoded_frame_rate = 14.6f;
  env_.OnWorker([&] {
    StatsObserver& observer = *room_->room_core();
    observer.OnStreamStats("room-1", summary);
  });
  std::vector<BusMessage> records = env_.RecordsOf(kOnRemoteStreamStats);
  ASSERT_EQ(records.size(), 1u);
  const auto* record =
      room_test::ParamValue<RemoteStreamStatsRecord>(records[0], 4);
  ASSERT_NE(record, nullptr);
  const vexortc::RemoteAudioStats& audio = record->stats.audio_stats;
  const vexortc::RemoteVideoStats& video = record->stats.video_stats;
  EXPECT_EQ(video.width, 640);
  EXPECT_EQ(video.height, 360);
  EXPECT_EQ(video.rtt, 50);
  EXPECT_FLOAT_EQ(video.video_loss_rate, 0.1f);
  EXPECT_EQ(video.decoder_output_frame_rate, 14);
  EXPECT_EQ(video.e2e_delay, 150);
  EXPECT_EQ(video.stall_count, 2);
  EXPECT_EQ(video.stall_duration, 400);
  EXPECT_EQ(video.frozen_rate, 33);
  EXPECT_EQ(video.stats_interval, 2000);
  EXPECT_EQ(audio.rtt, 40);
  EXPECT_FLOAT_EQ(audio.audio_loss_rate, 0.05f);
  EXPECT_EQ(audio.total_rtt, 90);
  EXPECT_EQ(audio.e2e_delay, 120);
  EXPECT_EQ(audio.stall_count, 3);
  EXPECT_EQ(audio.stall_duration, INT32_MAX);
  EXPECT_EQ(audio.jitter_buffer_delay, 60);
  EXPECT_EQ(audio.num_channels, 2);
  EXPECT_EQ(audio.received_sample_rate, 48000);
  EXPECT_EQ(audio.playout_sample_rate, 48000);
  EXPECT_TRUE(env_.RecordsOf(kOnLocalStreamStats).empty());
}

TEST_F(RoomStatisticsTest, AudioValueAndUsers) {
  env_.Push(
      kEventUserConnectionList,
      "{\"roomId\":\"room-1\",\"sessionId\":\"" + room_->session_id() +
          "\",\"userList\":[{\"clientId\":\"u2\"},{\"clientId\":\"u1\"}]}");
  env_.OnWorker([&] {
    std::shared_ptr<RTCRoom> core = room_->room_core();
    core->SetRemoteStreamAudioValue("other", "s1", 7);
    core->SetRemoteStreamAudioValue("room-1", "nope", 8);
    EXPECT_EQ(core->FindSubscriber("s1")->audio_track()->audio_value(), 0);
    core->SetRemoteStreamAudioValue("room-1", "s1", 9);
    EXPECT_EQ(core->FindSubscriber("s1")->audio_track()->audio_value(), 9);
    std::vector<RoomUserRecord> users;
    core->GetUsers(&users);
    ASSERT_EQ(users.size(), 2u);
    EXPECT_EQ(users[0].userId, "u1");
    EXPECT_EQ(users[1].userId, "u2");
  });
}

}  // namespace vexo
