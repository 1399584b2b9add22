#include "stats/traces/callback_records.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace vexo {
namespace {

TEST(RecordingInfoMessageValueTest, CarriesPathCodecAndSize) {
  struct Case {
    int32_t codec;
    vexortc::VideoCodecType expected;
  };
  for (const Case& c : {Case{1, vexortc::kVideoCodecTypeH264},
                        Case{2, vexortc::kVideoCodecTypeByteVC1},
                        Case{0, vexortc::kVideoCodecTypeUnknown},
                        Case{7, vexortc::kVideoCodecTypeUnknown}}) {
    std::shared_ptr<BusParam> value =
        MakeRecordingInfoMessageValue("/tmp/r/a.mp4", c.codec, 640, 360);
    ASSERT_TRUE(value && value->text);
    EXPECT_EQ(*value->text, "unknow_conversion");
    std::shared_ptr<RecordingInfoRecord> record =
        value->ValueAs<RecordingInfoRecord>();
    vexortc::RecordingInfo info = record->Public();
    EXPECT_STREQ(info.file_path, "/tmp/r/a.mp4");
    EXPECT_EQ(info.video_codec_type, c.expected) << c.codec;
    EXPECT_EQ(info.width, 640);
    EXPECT_EQ(info.height, 360);
  }
}

// Short texts live inside the string objects, so a view that is not re-aimed
// after a move points into the source record.
TEST(CallbackRecordsTest, ViewsFollowMovesCopiesAndListGrowth) {
  for (const std::string& text : {std::string("short"), std::string(64, 'L')}) {
    const std::string meta = text + "-meta";
    std::vector<RtcUserRecord> users;
    std::vector<OwnedRemoteStreamKey> keys;
    std::vector<RemoteStreamSwitchRecord> switches;
    std::vector<RemoteStreamStatsRecord> stats;
    for (int i = 0; i < 20; ++i) {
      RtcUserRecord user(vexortc::RtcUser{text.c_str(), meta.c_str()});
      users.push_back(std::move(user));
      keys.push_back(MakeOwnedRemoteStreamKey(vexortc::RemoteStreamKey{
          text.c_str(), meta.c_str(), vexortc::kStreamIndexScreen}));
      vexortc::RemoteStreamSwitch event;
      event.uid = text.c_str();
      switches.emplace_back(event);
      vexortc::RemoteStreamStats s;
      s.uid = text.c_str();
      stats.emplace_back(s);
    }
    RtcUserRecord assigned;
    assigned = users.back();
    RtcUserRecord moved(std::move(users.front()));
    for (const RtcUserRecord* u : {&users.back(), &assigned, &moved}) {
      EXPECT_EQ(u->ToPublicRtcUser().user_id, u->user_id.c_str());
      EXPECT_EQ(std::string(u->ToPublicRtcUser().meta_data), meta);
    }
    for (const OwnedRemoteStreamKey& key : keys) {
      EXPECT_EQ(key.get().room_id, key.room_id.c_str());
      EXPECT_EQ(std::string(key.get().user_id), meta);
      EXPECT_EQ(key.get().stream_index, vexortc::kStreamIndexScreen);
    }
    for (const RemoteStreamSwitchRecord& r : switches)
      EXPECT_EQ(r.ToPublicRemoteStreamSwitch().uid, r.user_id.c_str());
    for (const RemoteStreamStatsRecord& r : stats)
      EXPECT_EQ(r.PublicStats().uid, r.user_id.c_str());
  }
}

TEST(CallbackRecordsTest, NullTextsBecomeEmptyTexts) {
  RtcUserRecord user(vexortc::RtcUser{nullptr, nullptr});
  EXPECT_STREQ(user.ToPublicRtcUser().user_id, "");
  EXPECT_STREQ(user.ToPublicRtcUser().meta_data, "");
  OwnedRemoteStreamKey key = MakeOwnedRemoteStreamKey({});
  EXPECT_STREQ(key.get().room_id, "");
  UserInfoRecord info(vexortc::UserInfo{});
  EXPECT_STREQ(info.ToPublicUserInfo().uid, "");
  AudioVolumeRecord local;
  EXPECT_STREQ(local.ToPublicAudioVolumeInfo().uid, "");
}

TEST(CallbackRecordsTest, StreamInfoKeepsOnlyCountedProfiles) {
  vexortc::VideoSolutionDescription profiles[3];
  profiles[0].width = 1;
  profiles[1].width = 2;
  vexortc::MediaStreamInfo info;
  info.user_id = "u";
  info.video_stream_descriptions = profiles;
  for (int count : {0, -1}) {
    info.video_stream_description_count = count;
    MediaStreamInfoRecord record(info);
    vexortc::MediaStreamInfo view = ToPublicMediaStreamInfo(record);
    EXPECT_EQ(view.video_stream_description_count, 0);
  }
  info.video_stream_description_count = 2;
  MediaStreamInfoRecord record(info);
  MediaStreamInfoRecord moved(std::move(record));
  vexortc::MediaStreamInfo view;
  moved.ToPublicMediaStreamInfo(&view);
  ASSERT_EQ(view.video_stream_description_count, 2);
  EXPECT_EQ(view.video_stream_descriptions[1].width, 2);
  EXPECT_STREQ(view.user_id, "u");
}

TEST(CallbackRecordsTest, NetworkQualityViewTakesTheSixPublicFields) {
  NetworkQualityRecord record;
  record.user_id = "me";
  record.rtt = 42;
  record.fraction_lost = 0.25;
  record.total_bandwidth = 900;
  record.tx_quality = 2;
  record.rx_quality = 3;
  record.room_value = 99;
  NetworkQualityRecord copy = record;
  vexortc::NetworkQualityStats stats;
  copy.ToPublicNetworkQualityStats(&stats);
  EXPECT_EQ(stats.uid, copy.user_id.c_str());
  EXPECT_EQ(stats.rtt, 42);
  EXPECT_DOUBLE_EQ(stats.fraction_lost, 0.25);
  EXPECT_EQ(stats.total_bandwidth, 900);
  EXPECT_EQ(stats.tx_quality, 2);
  EXPECT_EQ(stats.rx_quality, 3);
}

}  // namespace
}  // namespace vexo
