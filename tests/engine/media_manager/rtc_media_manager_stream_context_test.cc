// The media manager's stream contexts as the room layer asks for them
// through the stream manager: local streams by media stream id or stream
// id, remote streams by stream id or by room, user and screen flag; empty
// for unknown streams and once the media manager left the stream manager.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/engine_service_components.h"
#include "engine/media_manager/rtc_media_manager.h"
#include "room/core/stream_key.h"
#include "room/stream_manager/rtc_stream_manager.h"
#include "tests/engine/kit/kit_test_engine.h"

namespace vexo {
namespace rtc_media_manager_stream_context_test {

std::shared_ptr<MediaStreamDescription> Description(const std::string& id,
                                                    const std::string& room,
                                                    const std::string& user,
                                                    int index) {
  auto description = std::make_shared<MediaStreamDescription>();
  description->stream_id = id;
  description->room_id = room;
  description->user_id = user;
  description->stream_index = index;
  return description;
}

StreamKey Key(const std::string& stream_id,
              const std::string& room,
              const std::string& user,
              bool remote,
              bool screen) {
  StreamKey key;
  key.stream_id = stream_id;
  key.room_id = room;
  key.user_id = user;
  key.remote = remote;
  key.is_screen = screen;
  return key;
}

TEST(MediaManagerStreamContextTest,
     StreamManagerFindsTheMediaManagersContexts) {
  test::KitTestEngine engine;
  CreateStreamManager(engine.engine());
  std::shared_ptr<StreamManager> streams = GetStreamManager(engine.engine());
  ASSERT_TRUE(streams);
  std::shared_ptr<RtcMediaManager> media =
      GetMediaManagerComponent(engine.engine());
  ASSERT_TRUE(media);
  streams->SetMediaManager(media);

  std::shared_ptr<MediaStreamDescription> local =
      Description("local-1", "room-1", "me", 0);
  std::shared_ptr<MediaStreamDescription> remote =
      Description("remote-1", "room-1", "peer", 1);
  ASSERT_TRUE(media->AddSendStream(local));
  ASSERT_TRUE(media->AddReceiveStream(remote));

  StreamKey by_media_id = Key("server-id", "room-1", "me", false, false);
  by_media_id.media_stream_id = "local-1";
  const struct {
    const char* name;
    StreamKey key;
    std::shared_ptr<MediaStreamDescription> expected;
  } cases[] = {
      {"local by media stream id", by_media_id, local},
      {"local by stream id", Key("local-1", "", "", false, false), local},
      {"remote by stream id", Key("remote-1", "", "", true, true), remote},
      {"remote by room, user and screen", Key("", "room-1", "peer", true, true),
       remote},
      {"remote of the main index", Key("", "room-1", "peer", true, false),
       nullptr},
      {"unknown local", Key("nobody", "", "", false, false), nullptr},
      {"remote id asked as local", Key("remote-1", "", "", false, false),
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(streams->GetMediaStreamContext(c.key), c.expected);
  }

  // Removed streams and a media manager that left give nothing.
  media->RemoveReceiveStream("remote-1");
  EXPECT_EQ(streams->GetMediaStreamContext(Key("remote-1", "", "", true, true)),
            nullptr);
  streams->ClearMediaManager(media.get());
  EXPECT_EQ(
      streams->GetMediaStreamContext(Key("local-1", "", "", false, false)),
      nullptr);
}

TEST(MediaManagerStreamContextTest, StreamManagerMakesMediaStreamsWithIt) {
  test::KitTestEngine engine;
  CreateStreamManager(engine.engine());
  std::shared_ptr<StreamManager> streams = GetStreamManager(engine.engine());
  std::shared_ptr<RtcMediaManager> media =
      GetMediaManagerComponent(engine.engine());
  ASSERT_TRUE(streams && media);
  // Without the media manager nothing is made, and the refusal is logged
  // as such (no stand-in).
  // The stream manager's streams live on the worker queue.
  auto on_worker = [&](auto work) {
    WeakQueueRef(engine.engine().GetWorkerQueue(), VEXO_FROM_HERE)
        .InvokeSync(work);
  };
  on_worker([&] { EXPECT_EQ(streams->CreatePublisher("push-1"), nullptr); });
  EXPECT_TRUE(engine.LogContains(
      "AddSendStream without a media manager, stream_id: push-1"));
  EXPECT_FALSE(engine.LogContains("RtcMediaManager not available"));
  streams->SetMediaManager(media);
  on_worker([&] {
    EXPECT_NE(streams->CreatePublisher("push-1"), nullptr);
    EXPECT_NE(streams->CreateSubscriber("public-1"), nullptr);
  });
  EXPECT_NE(media->GetLocalStream("push-1"), nullptr);
  EXPECT_NE(media->GetRemoteStream("public-1"), nullptr);
  on_worker([&] { streams->Shutdown(); });
}

}  // namespace rtc_media_manager_stream_context_test
}  // namespace vexo
