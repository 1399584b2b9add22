// Building the range-audio object of a room and registering its core.
#include "room/range_audio.h"

#include <gtest/gtest.h>

#include <memory>

namespace vexo {
namespace range_audio_test {

class RecordingRegistry : public RangeAudioCoreRegistry {
 public:
  void RegisterRangeAudioCore(std::weak_ptr<RangeAudioCore> core) override {
    cores.push_back(core);
  }
  std::vector<std::weak_ptr<RangeAudioCore>> cores;
};

TEST(CreateRangeAudioTest, RegistersTheCoreWithALiveRoom) {
  EngineContextRef engine = EngineContextRef::Attach(0);
  auto room = std::make_shared<RecordingRegistry>();
  std::unique_ptr<RangeAudio> range_audio(
      CreateRangeAudio(engine, room, "room-1"));
  ASSERT_TRUE(range_audio);
  ASSERT_TRUE(range_audio->core());
  EXPECT_EQ("room-1", range_audio->room_id());
  EXPECT_EQ("room-1", range_audio->core()->room_id());
  EXPECT_EQ(room, range_audio->core()->room());
  ASSERT_EQ(1u, room->cores.size());
  EXPECT_EQ(range_audio->core(), room->cores[0].lock());
  // The room holds the core weakly: it goes with the range-audio object.
  range_audio.reset();
  EXPECT_TRUE(room->cores[0].expired());
}

TEST(CreateRangeAudioTest, AGoneRoomGetsNoRegistrationButTheObjectIsMade) {
  EngineContextRef engine = EngineContextRef::Attach(0);
  std::weak_ptr<RecordingRegistry> gone;
  {
    auto room = std::make_shared<RecordingRegistry>();
    gone = room;
  }
  std::unique_ptr<RangeAudio> range_audio(CreateRangeAudio(engine, gone, "r"));
  ASSERT_TRUE(range_audio);
  ASSERT_TRUE(range_audio->core());
  EXPECT_FALSE(range_audio->core()->room());
}

}  // namespace range_audio_test
}  // namespace vexo
