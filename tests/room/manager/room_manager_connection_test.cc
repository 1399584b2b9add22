#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "room/core/rtc_room.h"
#include "room/facade/room_base.h"
#include "room/facade/vexo_rtc_room.h"
#include "room/manager/room_manager.h"
#include "tests/room/room_test_fixture.h"
#include "tests/support/telemetry_calls.h"

namespace vexo {

namespace room_manager_connection_test {

class RecordingConnection : public RoomConnectionObserver {
 public:
  void OnConnectionStateChanged(int32_t state, const std::string& id) override {
    calls.push_back("state " + std::to_string(state) + " " + id);
  }
  void OnIceConnectionChange(int32_t state, int32_t detail) override {
    calls.push_back("ice " + std::to_string(state) + " " +
                    std::to_string(detail));
  }
  void OnIceInterrupted(bool interrupted) override {
    calls.push_back(std::string("interrupted ") + (interrupted ? "1" : "0"));
  }
  void SetSdpOfferStatus(int32_t status, const std::string& sdp) override {
    calls.push_back("sdp " + std::to_string(status) + " " + sdp);
  }
  void OnSdpOfferCreateInAdvance(int32_t status,
                                 const std::string& sdp,
                                 const std::string& id) override {
    calls.push_back("offer " + std::to_string(status) + " " + sdp + " " + id);
  }
  // Written on the worker queue, read after draining it.
  std::vector<std::string> calls;
};

// Publishes a signaling event as the signaling manager does.
void PostSignalingEvent(const EngineContextRef& engine,
                        int32_t kind,
                        const std::string& connection_id,
                        bool interrupted = false) {
  BusMessage message(0x1000E, VEXO_FROM_HERE);
  message.AddParam("sig_name", roomparam::MakeIntParam(kind));
  if (kind == 9)
    message.AddParam("interrupted", roomparam::MakeBoolParam(interrupted));
  else
    message.AddParam("conn_id", roomparam::MakeTextParam(connection_id));
  if (kind == 8)
    message.AddParam("network", roomparam::MakeIntParam(4));
  message.Post(engine);
}

}  // namespace room_manager_connection_test

using room_manager_connection_test::PostSignalingEvent;
using room_manager_connection_test::RecordingConnection;

TEST(RoomManagerConnectionTest, SignalingEventsReachEveryRoomOnTheWorker) {
  const struct {
    int32_t kind;
    int32_t stored_state;
    std::vector<std::string> calls;
  } kCases[] = {
      {0, 1, {"state 1 "}},
      {1, 2, {"state 2 "}},
      {2, 3, {"state 3 c1"}},
      // A reconnection also forgets the offer made in advance.
      {3, 3, {"sdp -1 ", "state 4 c1"}},
      {4, 0, {"state 0 "}},
      {5, 5, {"state 5 "}},
      {6, 7, {}},
      {7, 7, {}},
      {9, 7, {"interrupted 1"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.kind);
    room_test::RoomTestEngine env;
    std::shared_ptr<RoomManager> manager = env.rooms();
    manager->SetSignalingState(7);  // a value no event stores
    manager->SetSdpOffer(0, "v=0");
    RecordingConnection observer;
    manager->AddConnectionObserver(&observer);
    PostSignalingEvent(env.engine(), c.kind, "c1", true);
    env.Drain();
    EXPECT_EQ(observer.calls, c.calls);
    RoomSettings settings = manager->GetRoomSettings();
    EXPECT_EQ(settings.signaling_state, c.stored_state);
    EXPECT_EQ(settings.sdp_offer_status, c.kind == 3 ? -1 : 0);
    manager->RemoveConnectionObserver(&observer);
  }
}

TEST(RoomManagerConnectionTest, ConnectionsReachTheSessionMuxAndTelemetry) {
  const struct {
    int32_t kind;
    const char* connection_id;
    bool recorded;
  } kCases[] = {
      {2, "c-up", true},
      {3, "c-again", true},
      {1, "", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.kind);
    room_test::RoomTestEngine env;
    std::shared_ptr<RoomManager> manager = env.rooms();
    manager->set_room_key("key-1");
    env.mux()->SetConnectionId("before");
    PostSignalingEvent(env.engine(), c.kind, c.connection_id);
    env.Drain();
    std::vector<TelemetryCall> events =
        env.Telemetry("RtcIceWorkerInvokeMessage");
    EXPECT_EQ(env.mux()->conn_id(), c.recorded ? c.connection_id : "before");
    ASSERT_EQ(events.size(), c.recorded ? 1u : 0u);
    if (c.recorded) {
      EXPECT_EQ(ArgText(events[0], 0), c.connection_id);
      EXPECT_EQ(events[0].room_key, "key-1");
    }
  }
}

// An interruption notice whose second value is another publisher's text is
// not read as a flag.
TEST(RoomManagerConnectionTest, InterruptionWithoutItsFlagIsIgnored) {
  room_test::RoomTestEngine env;
  std::shared_ptr<RoomManager> manager = env.rooms();
  RecordingConnection observer;
  manager->AddConnectionObserver(&observer);
  BusMessage message(0x1000E, VEXO_FROM_HERE);
  message.AddParam("sig_name", roomparam::MakeIntParam(9));
  message.AddParam("network", roomparam::MakeTextParam("sig.example:443"));
  message.Post(env.engine());
  env.Drain();
  EXPECT_TRUE(observer.calls.empty());
  manager->RemoveConnectionObserver(&observer);
}

TEST(RoomManagerConnectionTest, NetworkTypeAndMuxReports) {
  room_test::RoomTestEngine env;
  std::shared_ptr<RoomManager> manager = env.rooms();
  RecordingConnection observer;
  manager->AddConnectionObserver(&observer);
  PostSignalingEvent(env.engine(), 8, "");
  env.Drain();
  EXPECT_EQ(manager->GetRoomSettings().network_type, 4);
  env.OnWorker([&] {
    manager->OnSdpOfferCreateInAdvance(0, "v=0 offer", "c2");
    manager->OnIceConnectionChange(3, 1);
  });
  EXPECT_EQ(observer.calls,
            (std::vector<std::string>{"offer 0 v=0 offer c2", "ice 3 1"}));
  EXPECT_EQ(manager->GetRoomSettings().sdp, "v=0 offer");
  manager->RemoveConnectionObserver(&observer);
  // An event without its kind is dropped.
  BusMessage bare(0x1000E, VEXO_FROM_HERE);
  bare.Post(env.engine());
  env.Drain();
  EXPECT_EQ(observer.calls.size(), 2u);
}

TEST(RoomManagerConnectionTest, RoomCoreFollowsTheSignalingConnection) {
  room_test::RoomTestEngine env;
  RTCRoomImpl* room = env.rooms()->CreateRoom(env.engine(), "R", true, true);
  ASSERT_NE(room, nullptr);
  PostSignalingEvent(env.engine(), 2, "conn-7");
  env.Drain();
  env.OnWorker([&] { EXPECT_EQ(room->room_core()->signaling_state(), 3); });
  PostSignalingEvent(env.engine(), 4, "");
  env.Drain();
  env.OnWorker([&] { EXPECT_EQ(room->room_core()->signaling_state(), 0); });
  // Out of range states change nothing.
  env.OnWorker([&] { room->OnConnectionStateChanged(6, "x"); });
  env.OnWorker([&] { EXPECT_EQ(room->room_core()->signaling_state(), 0); });
  room->destroy();
  // The destroyed room is no longer told.
  PostSignalingEvent(env.engine(), 2, "conn-8");
  env.Drain();
}

TEST(RoomManagerConnectionTest, NewRoomTakesStoredSettings) {
  const struct {
    const char* name;
    std::map<std::string, std::map<std::string, int32_t>> priorities;
    int32_t want_priority_a;  // -1: no entry
  } kCases[] = {
      {"own and everyone's", {{"R", {{"a", 5}}}, {"", {{"a", 9}}}}, 5},
      {"everyone's only", {{"", {{"a", 9}}}}, 9},
      {"another room's only", {{"Q", {{"a", 7}}}}, -1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    room_test::RoomTestEngine env;
    std::shared_ptr<RoomManager> manager = env.rooms();
    for (const auto& room : c.priorities)
      for (const auto& user : room.second)
        manager->SetRemoteUserPriority(room.first, user.first, user.second);
    manager->SetSignalingState(3);
    manager->SetBusinessId("biz");
    RTCRoomImpl* room = manager->CreateRoom(env.engine(), "R", true, true);
    ASSERT_NE(room, nullptr);
    env.Drain();
    env.OnWorker([&] {
      std::shared_ptr<RTCRoom> core = room->room_core();
      EXPECT_EQ(core->signaling_state(), 3);
      EXPECT_EQ(core->business_id(), "biz");
      const auto* entry = core->subscribe_storage().FindUserEntry("a");
      EXPECT_EQ(entry ? entry->priority : -1, c.want_priority_a);
    });
    room->destroy();
  }
}

TEST(RoomManagerConnectionTest, DefaultRemoteVideoAppliedOnlyWhenComplete) {
  const struct {
    const char* user;
    int32_t width;
    int32_t height;
    bool applied;
  } kCases[] = {
      {"u", 640, 360, true}, {"", 640, 360, false}, {"u", 0, 360, false},
      {"u", 640, 0, false},  {"u", 640, -1, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.user) + " " + std::to_string(c.width) + "x" +
                 std::to_string(c.height));
    RoomSettings settings;
    settings.default_remote_video_user_id = c.user;
    settings.default_remote_video_config.width = c.width;
    settings.default_remote_video_config.height = c.height;
    settings.game_info[""] = {"game_rtc", R"({"sendMode":1})"};
    room_test::RoomTestEngine env;
    env.OnWorker([&] {
      auto core = std::make_shared<RTCRoom>(
          env.engine(), "R", "app", 0, std::weak_ptr<FailReportManager>(),
          std::weak_ptr<LocalStreamOwner>(), MessageStatistics());
      RoomBase::ApplyRoomSettings(settings, "R", core.get());
      SubscribeConfig effective =
          core->subscribe_storage().GetSubscribeOption("u", false, nullptr);
      EXPECT_EQ(effective.sub_width == c.width && c.width > 0, c.applied);
      core->Destroy();
    });
  }
}

// Rooms are made and destroyed while the worker broadcasts connection
// events to them: the manager never calls into a room whose vtable is being
// written (ThreadSanitizer reports the race when the room itself is the
// registered observer).
TEST(RoomManagerConnectionTest, RoomsComeAndGoDuringBroadcasts) {
  room_test::RoomTestEngine env;
  std::shared_ptr<RoomManager> manager = env.rooms();
  RecordingConnection observer;
  std::atomic<bool> done{false};
  std::thread broadcaster([&] {
    while (!done.load())
      env.OnWorker([&] { manager->OnIceConnectionChange(2, 0); });
  });
  for (int i = 0; i < 40; ++i) {
    RTCRoomImpl* room = manager->CreateRoom(
        env.engine(), "R" + std::to_string(i % 4), true, true);
    ASSERT_NE(room, nullptr);
    room->destroy();
  }
  done.store(true);
  broadcaster.join();
  // The manager still reaches the observers that remain.
  manager->AddConnectionObserver(&observer);
  env.OnWorker([&] { manager->OnIceConnectionChange(3, 1); });
  EXPECT_EQ(observer.calls, std::vector<std::string>{"ice 3 1"});
  manager->RemoveConnectionObserver(&observer);
}

}  // namespace vexo
