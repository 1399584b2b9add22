// One misuse, one answer: the single-object engine (its default room) and the
// multi-room engine (its IRTCRoom objects) refuse the same wrong ids and
// states with the same codes, whichever joinRoom overload is called.
#include <string>

#include "base/engine/persistent_cache.h"
#include "base/engine/process_parameter_table.h"
#include "engine/facade/vexo_rtc_darevuro_engine.h"
#include "engine/facade/vexo_rtc_engine.h"
#include "engine/factory/vexo_rtc_engine_factory.h"
#include "gtest/gtest.h"
#include "tests/engine/engine_test_util.h"
#include "vexortc/vexo_rtc_darevuro.h"
#include "vexortc/vexo_rtc_engine.h"
#include "vexortc/vexo_rtc_room.h"

namespace vexo {
namespace misuse_answers_test_unit {

const std::string& Longest() {
  static const std::string text(128, 'a');
  return text;
}
const std::string& TooLong() {
  static const std::string text(129, 'a');
  return text;
}

// An id misuse: the room id or the user id breaks the rule (1 to 128 of
// A-Z a-z 0-9 "-" "." "@" "_"). Every one is refused with -1 by a join; a
// bad room id is refused by createRTCRoom already (null, -1007).
struct IdCase {
  const char* name;
  const char* room_id;
  const char* user_id;
};

const IdCase kIdMisuses[] = {
    {"empty room id", "", "u-1"},
    {"null room id", nullptr, "u-1"},
    {"room id with a space", "a b", "u-1"},
    {"room id with #", "room#1", "u-1"},
    {"room id of 129 characters", TooLong().c_str(), "u-1"},
    {"null user id", "room-1", nullptr},
    {"empty user id", "room-1", ""},
    {"user id with a space", "room-1", "a b"},
    {"user id with a slash", "room-1", "a/b"},
    {"user id of 129 characters", "room-1", TooLong().c_str()},
};

bool RoomIdIsValid(const IdCase& c) {
  return c.room_id == nullptr ? false : IsValidDAREvuroRoomId(c.room_id);
}

class RoomEventLog : public vexortc::IDAREvuroEventHandler {
 public:
  void onCreateRoomStateChanged(const char* room_id, int error_code) override {
    log.Add("onCreateRoomStateChanged [" + std::string(room_id ? room_id : "") +
            "] " + std::to_string(error_code));
  }
  test::EventLog log;
};

class EngineEventLog : public vexortc::IRtcEngineEventHandler {};

class MisuseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(EngineFactory::WaitForPendingReleases(test::kWaitTimeout));
    ProcessParameterTable::Clear();
    persistentcache_clear();
  }
  void TearDown() override {
    ASSERT_TRUE(EngineFactory::WaitForPendingReleases(test::kWaitTimeout));
  }
};

TEST_F(MisuseTest, EngineRefusesBadIdsWithBothOverloads) {
  EngineEventLog handler;
  vexortc::IRtcEngine* engine = createRtcEngine("app", &handler, nullptr);
  ASSERT_NE(engine, nullptr);
  auto* impl = static_cast<VexoRtcEngine*>(engine);
  for (const IdCase& c : kIdMisuses) {
    SCOPED_TRACE(c.name);
    vexortc::UserInfo user{c.user_id, nullptr};
    EXPECT_EQ(engine->joinRoom("t", c.room_id, user,
                               vexortc::kRoomProfileTypeCommunication),
              -1);
    EXPECT_EQ(engine->joinRoom("t", c.room_id, user, vexortc::RoomConfig()),
              -1);
    // A refused join makes no default room.
    EXPECT_EQ(impl->default_room(), nullptr);
  }
  // The longest valid ids are accepted by the profile overload; a second
  // join of the joined room is a state misuse: -2 from both overloads.
  vexortc::UserInfo user{Longest().c_str(), nullptr};
  EXPECT_EQ(engine->joinRoom("t", Longest().c_str(), user,
                             vexortc::kRoomProfileTypeCommunication),
            0);
  EXPECT_EQ(engine->joinRoom("t", Longest().c_str(), user,
                             vexortc::kRoomProfileTypeCommunication),
            -2);
  EXPECT_EQ(
      engine->joinRoom("t", Longest().c_str(), user, vexortc::RoomConfig()),
      -2);
  engine->leaveRoom();
  destroyRtcEngine(engine);
}

TEST_F(MisuseTest, RoomsRefuseBadIdsWithBothOverloads) {
  RoomEventLog handler;
  vexortc::IDAREvuro* engine = createDAREvuro("app", &handler, nullptr);
  ASSERT_NE(engine, nullptr);
  for (const IdCase& c : kIdMisuses) {
    SCOPED_TRACE(c.name);
    vexortc::IRTCRoom* room = engine->createRTCRoom(c.room_id);
    if (!RoomIdIsValid(c)) {
      EXPECT_EQ(room, nullptr);
      EXPECT_TRUE(handler.log.WaitFor("onCreateRoomStateChanged [" +
                                      std::string(c.room_id ? c.room_id : "") +
                                      "] -1007"));
      continue;
    }
    ASSERT_NE(room, nullptr);
    vexortc::UserInfo user{c.user_id, nullptr};
    EXPECT_EQ(room->joinRoom("t", user, vexortc::kRoomProfileTypeCommunication),
              -1);
    EXPECT_EQ(room->joinRoom("t", user, vexortc::RoomConfig()), -1);
    room->destroy();
  }
  vexortc::IRTCRoom* room = engine->createRTCRoom(Longest().c_str());
  ASSERT_NE(room, nullptr);
  vexortc::UserInfo user{Longest().c_str(), nullptr};
  EXPECT_EQ(room->joinRoom("t", user, vexortc::kRoomProfileTypeCommunication),
            0);
  EXPECT_EQ(room->joinRoom("t", user, vexortc::kRoomProfileTypeCommunication),
            -2);
  EXPECT_EQ(room->joinRoom("t", user, vexortc::RoomConfig()), -2);
  room->leaveRoom();
  room->destroy();
  destroyDAREvuro();
}

// A room id already held by a room of the engine: no second object, the
// refusal reported as -1013; the id is free again once the holder is gone.
TEST_F(MisuseTest, DuplicateRoomIdIsRefused) {
  RoomEventLog handler;
  vexortc::IDAREvuro* engine = createDAREvuro("app", &handler, nullptr);
  ASSERT_NE(engine, nullptr);
  vexortc::IRTCRoom* first = engine->createRTCRoom("room-1");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(engine->createRTCRoom("room-1"), nullptr);
  EXPECT_TRUE(handler.log.WaitFor("onCreateRoomStateChanged [room-1] -1013"));
  // Another id is not affected, and the first room is still usable.
  vexortc::IRTCRoom* other = engine->createRTCRoom("room-2");
  ASSERT_NE(other, nullptr);
  vexortc::UserInfo user{"u-1", nullptr};
  EXPECT_EQ(first->joinRoom("t", user, vexortc::RoomConfig()), 0);
  first->leaveRoom();
  first->destroy();
  vexortc::IRTCRoom* again = engine->createRTCRoom("room-1");
  EXPECT_NE(again, nullptr);
  if (again)
    again->destroy();
  other->destroy();
  destroyDAREvuro();
}

}  // namespace misuse_answers_test_unit
}  // namespace vexo
