// A room subscriber's mute status: with the engine configuration's
// "enable_mute_status_to_nimbra" on, each update of its request hands the
// request's video flag through the session mux to the peer connection,
// which moves the stream's video receive track to pending (no video) or
// activates it again; with the switch off nothing is handed over.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "room/session_mux/pc_session_mux.h"
#include "room/streams/stream_subscriber.h"
#include "room/vexo_rtc_room_event_sender.h"
#include "tests/room/room_test_fixture.h"
#include "tests/room/scripted_peer_connection.h"

namespace vexo {
namespace stream_subscriber_mute_status_test {

// Records the subscribe-status hand-overs of the mux.
class MuteRecordingConnection : public scripted_pc::ScriptedPeerConnection {
 public:
  void OnVideoSubscribeStatusUpdated(const std::string& stream_id,
                                     bool subscribed) override {
    statuses.emplace_back(stream_id, subscribed);
  }
  std::vector<std::pair<std::string, bool>> statuses;
};

class SubscriberMuteStatusTest : public ::testing::Test {
 protected:
  SubscriberMuteStatusTest() {
    env_.mux()->SetPeerConnectionMaker([this](const RTCConfiguration&,
                                              const MuxFactoryOptions&,
                                              PeerConnectionObserver*) {
      pc_ = rtc::scoped_refptr<MuteRecordingConnection>(
          new rtc::RefCountedObject<MuteRecordingConnection>());
      return rtc::scoped_refptr<PeerConnectionInterface>(pc_.get());
    });
    env_.OnWorker([this] { env_.mux()->Start(); });
    sender_ =
        std::make_shared<RTCRoomEventSender>(env_.engine(), "room-1", "sess");
    auto info = std::make_shared<StreamIdentity>();
    info->media_stream_id = "s1";
    info->stream_id = "s1";
    info->user_id = "u";
    info->room_id = "room-1";
    info->local_user_id = "me";
    info->room_session_id = "sess";
    SignalingStreamRecord record;
    record.stream_id = "s1";
    record.user_id = "u";
    record.has_audio = true;
    record.has_video = true;
    env_.OnWorker([&] {
      subscriber_ = std::make_unique<StreamSubscriber>(
          env_.engine(), info, GetPCSessionMux(env_.engine()), sender_, record);
      subscriber_->SetJoined(true);
    });
  }
  ~SubscriberMuteStatusTest() override {
    env_.OnWorker([this] {
      subscriber_.reset();
      env_.mux()->Stop();
    });
  }

  static SubscribeConfig Config(bool video) {
    SubscribeConfig c;
    c.sub_audio = true;
    c.sub_video = video;
    return c;
  }
  // Subscribes "s1" and answers the request with 200.
  void Subscribed() {
    env_.OnWorker([&] {
      ASSERT_EQ(0, subscriber_->Start(Config(true), 3));
      StreamSubscriber* s = subscriber_.get();
      ASSERT_TRUE(env_.mux()->FireCreateSessionDescription(s, 0, ""));
      ASSERT_TRUE(env_.mux()->FireLocalSdp(s, "s1", "v=0\r\n",
                                           s->GetEventSessionId(), "pc-1"));
    });
    auto requests = env_.RequestsNamed("subscribe");
    ASSERT_FALSE(requests.empty());
    const std::string body = R"({"code":200})";
    std::shared_ptr<SignalingAck> ack =
        ParseSignalingAck(kAckSubscribe, body.data(), body.size());
    ASSERT_NE(nullptr, ack);
    env_.OnWorker(
        [&] { subscriber_->OnSignalingSubscribeAck(*ack, *requests.back()); });
    env_.Drain();
  }
  std::vector<std::pair<std::string, bool>> Statuses() {
    std::vector<std::pair<std::string, bool>> out;
    env_.OnWorker([&] { out = pc_->statuses; });
    return out;
  }

  room_test::RoomTestEngine env_;
  rtc::scoped_refptr<MuteRecordingConnection> pc_;
  std::shared_ptr<RTCRoomEventSender> sender_;
  std::unique_ptr<StreamSubscriber> subscriber_;
};

TEST_F(SubscriberMuteStatusTest, VideoFlagOfEachUpdateReachesTheConnection) {
  ASSERT_NO_FATAL_FAILURE(Subscribed());
  env_.OnWorker([&] {
    subscriber_->OnEngineConfig({{19, true}});
    subscriber_->UpdateSubscribeConfig(Config(false));
    subscriber_->UpdateSubscribeConfig(Config(true));
  });
  EXPECT_EQ(2u, env_.RequestsNamed("updateSubscribe").size());
  EXPECT_EQ(
      (std::vector<std::pair<std::string, bool>>{{"s1", false}, {"s1", true}}),
      Statuses());
}

TEST_F(SubscriberMuteStatusTest, WithTheSwitchOffNothingIsHandedOver) {
  ASSERT_NO_FATAL_FAILURE(Subscribed());
  env_.OnWorker([&] {
    subscriber_->OnEngineConfig({{19, false}});
    subscriber_->UpdateSubscribeConfig(Config(false));
  });
  EXPECT_EQ(1u, env_.RequestsNamed("updateSubscribe").size());
  EXPECT_TRUE(Statuses().empty());
}

}  // namespace stream_subscriber_mute_status_test
}  // namespace vexo
