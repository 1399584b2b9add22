#include "engine/media_manager/rtc_media_stream_context_manager.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/engine/engine_log.h"
#include "gtest/gtest.h"

namespace vexo {
namespace stream_context_manager_test {

using MediaStreamDescription = audio_tracks::MediaStreamDescription;

std::shared_ptr<MediaStreamDescription> Stream(const std::string& id,
                                               const std::string& room,
                                               const std::string& user,
                                               int index) {
  auto d = std::make_shared<MediaStreamDescription>();
  d->stream_id = id;
  d->room_id = room;
  d->user_id = user;
  d->stream_index = index;
  return d;
}

vexortc::RemoteStreamKey Key(const char* room, const char* user, int index) {
  vexortc::RemoteStreamKey key;
  key.room_id = room;
  key.user_id = user;
  key.stream_index = static_cast<vexortc::StreamIndex>(index);
  return key;
}

TEST(StreamKeyTextTest, Texts) {
  struct Case {
    vexortc::RemoteStreamKey key;
    const char* text;
  };
  const Case cases[] = {
      {Key("room", "alice", 0), "alice@room_of_#CAM#"},
      {Key("room", "alice", 1), "alice@room_of_#SCR#"},
      {Key("room", "alice", 2), "alice@room_of_#CAM#"},
      {Key("", "", 0), "@_of_#CAM#"},
      {Key(nullptr, nullptr, 1), "@_of_#SCR#"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(StreamKeyText(c.key), c.text);
}

TEST(StreamContextManagerTest, LocalStreamsByIdAndIndex) {
  RTCMediaSteramContextManager manager;
  auto first = Stream("s1", "", "", 0);
  auto second = Stream("s2", "", "", 0);
  auto screen = Stream("s3", "", "", 1);
  manager.AddLocalStreamContext(first);
  manager.AddLocalStreamContext(second);
  manager.AddLocalStreamContext(screen);
  // A second add of a present id changes nothing.
  manager.AddLocalStreamContext(Stream("s1", "", "", 1));
  EXPECT_EQ(manager.GetLocalStreamContext("s1"), first);
  EXPECT_EQ(manager.GetLocalStreamContext("s2"), second);
  EXPECT_EQ(manager.GetLocalStreamContextByIndex(0), first);
  EXPECT_EQ(manager.GetLocalStreamContextByIndex(1), screen);
  EXPECT_EQ(manager.GetLocalStreamContext("nope"), nullptr);

  // Removing either stream of an index removes the index entry.
  manager.RemoveLocalStreamContext("s2");
  EXPECT_EQ(manager.GetLocalStreamContext("s2"), nullptr);
  EXPECT_EQ(manager.GetLocalStreamContextByIndex(0), nullptr);
  EXPECT_EQ(manager.GetLocalStreamContext("s1"), first);
  manager.RemoveLocalStreamContext("absent");
  EXPECT_EQ(manager.GetLocalStreamContextByIndex(1), screen);
}

TEST(StreamContextManagerTest, ReceiveStreamsByIdKeyAndNumber) {
  RTCMediaSteramContextManager manager;
  auto cam = Stream("r1", "room", "bob", 0);
  auto scr = Stream("r2", "room", "bob", 1);
  manager.AddReceiveStream(cam);
  manager.AddReceiveStream(scr);
  EXPECT_EQ(manager.GetReceiveStreamContext("r1"), cam);
  EXPECT_EQ(manager.GetReceiveStreamContextByKey(Key("room", "bob", 0)), cam);
  EXPECT_EQ(manager.GetReceiveStreamContextByKey(Key("room", "bob", 1)), scr);
  EXPECT_EQ(manager.GetReceiveStreamContextByKey(Key("room", "eve", 0)),
            nullptr);

  manager.SetReceiveStreamNumber("bob@room_of_#CAM#", 7);
  manager.SetReceiveStreamNumber("bob@room_of_#SCR#", 8);
  EXPECT_EQ(manager.GetReceiveStreamContextByNumber(7), cam);
  EXPECT_EQ(manager.GetReceiveStreamContextByNumber(8), scr);
  EXPECT_EQ(manager.GetReceiveStreamContextByNumber(9), nullptr);
  // A later number binding replaces the earlier one.
  manager.SetReceiveStreamNumber("bob@room_of_#SCR#", 7);
  EXPECT_EQ(manager.GetReceiveStreamContextByNumber(7), scr);

  // By id: both entries go; the number now names a removed stream.
  manager.RemoveReceiveStream("r2");
  EXPECT_EQ(manager.GetReceiveStreamContext("r2"), nullptr);
  EXPECT_EQ(manager.GetReceiveStreamContextByKey(Key("room", "bob", 1)),
            nullptr);
  EXPECT_EQ(manager.GetReceiveStreamContextByNumber(7), nullptr);

  // By key: the id entry stays.
  manager.RemoveReceiveStream(Key("room", "bob", 0));
  EXPECT_EQ(manager.GetReceiveStreamContextByKey(Key("room", "bob", 0)),
            nullptr);
  EXPECT_EQ(manager.GetReceiveStreamContext("r1"), cam);
  // Adding by key only leaves the id map alone.
  auto other = Stream("r9", "x", "y", 0);
  manager.AddReceiveStream(Key("x", "y", 0), other);
  EXPECT_EQ(manager.GetReceiveStreamContextByKey(Key("x", "y", 0)), other);
  EXPECT_EQ(manager.GetReceiveStreamContext("r9"), nullptr);
}

TEST(StreamContextManagerTest, EmptyRoomAndUserStillGetAKey) {
  RTCMediaSteramContextManager manager;
  auto d = Stream("r", "", "", 0);
  manager.AddReceiveStream(d);
  manager.SetReceiveStreamNumber("@_of_#CAM#", 1);
  EXPECT_EQ(manager.GetReceiveStreamContextByNumber(1), d);
}

TEST(StreamContextManagerTest, ReceiveLogLines) {
  std::vector<std::string> lines;
  std::mutex mutex;
  SetEngineLogSink([&](int32_t, const std::string& tag, const SourceLocation&,
                       const std::string& function, const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex);
    lines.push_back(tag + "|" + function + "|" + text);
  });
  RTCMediaSteramContextManager manager;
  manager.AddReceiveStream(Stream("r1", "room", "bob", 0));
  manager.AddReceiveStream(Stream("r1", "room", "bob", 0));
  manager.RemoveReceiveStream("r1");
  manager.RemoveReceiveStream("r1");
  SetEngineLogSink(nullptr);
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "Talv|AddReceiveStream|RTCMediaSteramContextManager::"
                       "AddReceiveStream by id:r1",
                       "Talv|AddReceiveStream|RTCMediaSteramContextManager::"
                       "AddReceiveStream by key:bob@room_of_#CAM#",
                       "Talv|RemoveReceiveStream|RTCMediaSteramContextManager::"
                       "RemoveReceiveStream by keybob@room_of_#CAM#",
                       "Talv|RemoveReceiveStream|RTCMediaSteramContextManager::"
                       "RemoveReceiveStream by idr1"}));
}

// The worker queue adds and removes streams while a media thread looks them
// up by number and key.
TEST(StreamContextManagerTest, LookupsWhileStreamsComeAndGo) {
  RTCMediaSteramContextManager manager;
  manager.SetReceiveStreamNumber("u@r_of_#CAM#", 1);
  std::thread reader([&manager] {
    for (int i = 0; i < 2000; ++i) {
      auto d = manager.GetReceiveStreamContextByNumber(1);
      if (d) {
        EXPECT_EQ(d->user_id, "u");
      }
      manager.GetLocalStreamContextByIndex(0);
    }
  });
  for (int i = 0; i < 500; ++i) {
    manager.AddReceiveStream(Stream("id", "r", "u", 0));
    manager.AddLocalStreamContext(Stream("l", "", "", 0));
    manager.RemoveReceiveStream("id");
    manager.RemoveLocalStreamContext("l");
  }
  reader.join();
}

}  // namespace stream_context_manager_test
}  // namespace vexo
