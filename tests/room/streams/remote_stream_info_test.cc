// The room's remote stream record built from the server's stream entry.
#include "room/streams/remote_stream_info.h"

#include <gtest/gtest.h>

#include <json/json.h>

#include <string>

#include "room/signaling/signaling_message.h"

namespace vexo {
namespace remote_stream_info_test {

SignalingStream ParseStream(const char* text) {
  Json::Value object;
  Json::Reader reader;
  EXPECT_TRUE(reader.parse(text, object)) << text;
  SignalingStream stream;
  SignalingStream::FromJson(&stream, object);
  return stream;
}

TEST(RemoteStreamInfoTest, CopiesEveryMemberOfTheEntry) {
  SignalingStream s = ParseStream(R"({
    "clientId": "u1", "streamId": "s1", "data": true, "audio": true,
    "video": false, "screen": true, "isReady": true, "elapse": 42,
    "remoteSessionId": "rs",
    "attributes": {
      "audiostream": true, "videostream": false, "localaudio": true,
      "localvideo": false, "extaudio": true, "extvideo": true,
      "firstFrameSessionId": 8589934593, "channelName": "side",
      "audioSyncClientId": "sync", "streamFlag": 4, "videoType": 3,
      "videoDescriptions": [
        {"framerate": 15, "width": 640, "height": 360, "maxkbps": 500},
        {"framerate": 30, "width": 1280, "height": 720, "maxkbps": 1500}],
      "subVideoDescriptions": [
        {"video_index": 1, "sub_index": 2, "framerate": 7, "width": 320,
         "height": 180, "maxkbps": 90}]
    }})");
  RemoteStreamInfo r(s);
  EXPECT_EQ(r.user_id, "u1");
  EXPECT_EQ(r.stream_id, "s1");
  EXPECT_EQ(r.channel_name, "side");
  EXPECT_EQ(r.stream_kind, 4);
  EXPECT_TRUE(r.has_data);
  EXPECT_TRUE(r.has_audio);
  EXPECT_FALSE(r.has_video);
  EXPECT_TRUE(r.is_screen);
  EXPECT_TRUE(r.audio_stream);
  EXPECT_FALSE(r.video_stream);
  EXPECT_TRUE(r.local_audio);
  EXPECT_FALSE(r.local_video);
  EXPECT_TRUE(r.ext_audio);
  EXPECT_TRUE(r.ext_video);
  EXPECT_EQ(r.elapse, 42);
  EXPECT_EQ(r.remote_session_id, "rs");
  EXPECT_EQ(r.first_frame_session_id, 8589934593LL);
  EXPECT_EQ(r.audio_sync_client_id, "sync");
  EXPECT_EQ(r.video_type, 3);
  // The record's own flags are not taken from the entry.
  EXPECT_FALSE(r.is_local);
  EXPECT_FALSE(r.auto_subscribe_audio);
  EXPECT_FALSE(r.auto_subscribe_video);

  ASSERT_EQ(r.video_descriptions.size(), 2u);
  const RemoteVideoDescription& v = r.video_descriptions[0];
  EXPECT_EQ((std::vector<int32_t>{v.width, v.height, v.frame_rate, v.max_kbps,
                                  v.reserved0, v.reserved1, v.reserved2,
                                  v.reserved3}),
            (std::vector<int32_t>{640, 360, 15, 500, 0, 0, 0, 1}));
  EXPECT_EQ(r.video_descriptions[1].width, 1280);
  ASSERT_EQ(r.sub_video_descriptions.size(), 1u);
  const RemoteSubVideoDescription& sv = r.sub_video_descriptions[0];
  EXPECT_EQ(
      (std::vector<int32_t>{sv.video_index, sv.sub_index, sv.width, sv.height,
                            sv.frame_rate, sv.max_kbps, sv.reserved0,
                            sv.reserved1, sv.reserved2, sv.reserved3}),
      (std::vector<int32_t>{1, 2, 320, 180, 7, 90, 0, 0, 0, 1}));
}

TEST(RemoteStreamInfoTest, OnlyTheKnownStreamFlagsAreKept) {
  struct Case {
    int32_t flag;
    int32_t expected;
  };
  const Case cases[] = {{1, 1}, {2, 2},  {3, 1},  {4, 4},
                        {8, 8}, {16, 1}, {-2, 1}, {0, 1}};
  for (const Case& c : cases) {
    SignalingStream s;
    s.media.streamFlag = c.flag;
    EXPECT_EQ(RemoteStreamInfo(s).stream_kind, c.expected) << c.flag;
  }
}

TEST(RemoteStreamInfoTest, MissingMembersReadAsDefaults) {
  // "main" comes from the signaling reader; an empty name stays empty.
  RemoteStreamInfo parsed(
      ParseStream(R"({"clientId": "u2", "attributes": {}})"));
  EXPECT_EQ(parsed.channel_name, "main");
  EXPECT_EQ(parsed.stream_kind, 1);
  EXPECT_TRUE(parsed.video_descriptions.empty());

  SignalingStream s;
  s.media.channelName = "";
  RemoteStreamInfo r(s);
  EXPECT_EQ(r.channel_name, "");
  EXPECT_EQ(r.stream_kind, 1);
}

TEST(RemoteStreamInfoTest, ConvertingTwiceGivesEqualRecords) {
  SignalingStream s = ParseStream(R"({"clientId": "u", "streamId": "x",
      "attributes": {"streamFlag": 2, "videoDescriptions": [
        {"framerate": 1, "width": 2, "height": 3, "maxkbps": 4}]}})");
  RemoteStreamInfo a(s);
  RemoteStreamInfo b(s);
  EXPECT_EQ(a.user_id, b.user_id);
  EXPECT_EQ(a.stream_kind, b.stream_kind);
  ASSERT_EQ(a.video_descriptions.size(), b.video_descriptions.size());
  EXPECT_EQ(a.video_descriptions[0].width, b.video_descriptions[0].width);
  EXPECT_EQ(s.clientId, "u");  // the argument is not changed
}

}  // namespace remote_stream_info_test
}  // namespace vexo
