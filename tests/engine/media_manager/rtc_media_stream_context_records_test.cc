// The stream index's older face (records, handles) over the same maps as
// its description face.
#include <gtest/gtest.h>

#include <memory>

#include "engine/media_manager/rtc_media_stream_context.h"
#include "engine/media_manager/rtc_media_stream_context_manager.h"

namespace vexo {
namespace {

vexortc::RemoteStreamKey KeyOf(const char* room, const char* user, int index) {
  vexortc::RemoteStreamKey key;
  key.room_id = room;
  key.user_id = user;
  key.stream_index = static_cast<vexortc::StreamIndex>(index);
  return key;
}

TEST(RtcMediaStreamContextRecordsTest, RecordsShareTheDescriptionMaps) {
  RtcMediaStreamContext streams;
  streams.AddLocalStream(MakeStreamRecord("main", "room", "me", 0));
  streams.AddRemoteStream(MakeStreamRecord("peer-main", "room", "peer", 0));
  ASSERT_TRUE(streams.GetLocalStreamContextByIndex(0));
  EXPECT_EQ(streams.GetLocalStreamContextByIndex(0)->stream_id, "main");
  ASSERT_TRUE(streams.GetReceiveStreamContextByKey(KeyOf("room", "peer", 0)));
  EXPECT_EQ(streams.FindRemoteStream("peer-main")->user_id, "peer");
  // A stream id entered again takes the new record, index entry included.
  streams.AddLocalStream(MakeStreamRecord("main", "room-2", "me", 0));
  EXPECT_EQ(streams.FindLocalStream("main")->room_id, "room-2");
  EXPECT_EQ(streams.GetLocalStreamContextByIndex(0)->room_id, "room-2");
  streams.RemoveStream("main");
  EXPECT_FALSE(streams.FindLocalStream("main"));
  EXPECT_FALSE(streams.GetLocalStreamContextByIndex(0));
  streams.RemoveRemoteStream("peer-main");
  EXPECT_FALSE(streams.GetReceiveStreamContextByKey(KeyOf("room", "peer", 0)));
}

// A handle names a local stream first, else the remote one of that id.
TEST(RtcMediaStreamContextRecordsTest, HandlesPreferTheLocalStream) {
  RtcMediaStreamContext streams;
  streams.AddLocalStream(MakeStreamRecord("same", "room", "me", 0));
  streams.AddRemoteStream(MakeStreamRecord("same", "room", "peer", 0));
  EXPECT_FALSE(streams.FindStreamByHandle(7));
  streams.BindHandle("same", 7);
  EXPECT_EQ(streams.FindStreamByHandle(7)->user_id, "me");
  streams.RemoveLocalStreamContext("same");
  EXPECT_EQ(streams.FindStreamByHandle(7)->user_id, "peer");
  streams.BindHandle("other", 7);
  EXPECT_FALSE(streams.FindStreamByHandle(7));
}

// Two streams without room and user share one key: the key stays the first
// stream's, and removing the second leaves it.
TEST(RtcMediaStreamContextRecordsTest, SharedKeyStaysWithItsStream) {
  RtcMediaStreamContext streams;
  streams.AddRemoteStream(MakeStreamRecord("public-1", "", "", 0));
  streams.AddRemoteStream(MakeStreamRecord("public-2", "", "", 0));
  streams.RemoveRemoteStream("public-2");
  ASSERT_TRUE(streams.GetReceiveStreamContextByKey(KeyOf("", "", 0)));
  EXPECT_EQ(streams.GetReceiveStreamContextByKey(KeyOf("", "", 0))->stream_id,
            "public-1");
  EXPECT_TRUE(streams.FindRemoteStream("public-1"));
}

}  // namespace
}  // namespace vexo
