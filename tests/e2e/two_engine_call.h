// The fixture of the two-engine call tests: a local service on 127.0.0.1,
// the process-wide settings a call needs (engine logs, local video tracks
// over the video input pipelines, engines pointed at the service), alice's
// and bob's engines with their event handlers, and the steps of a call
// (making an engine, joining, publishing, subscribing). Everything it set
// is undone by `EndCall`, which also reports the service's recent log when
// the test failed.
#ifndef TESTS_E2E_TWO_ENGINE_CALL_H_
#define TESTS_E2E_TWO_ENGINE_CALL_H_

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "base/engine/engine_log.h"
#include "engine/video_track/video_manager_track_factory.h"
#include "rtc/util/logsdk/default_hosts.h"
#include "rtc/util/logsdk/http_client_factory.h"
#include "tests/e2e/call_events.h"
#include "tests/e2e/e2e_support.h"
#include "tools/test_service/server_node.h"
#include "tools/test_service/service_log.h"
#include "vexortc/vexo_rtc_engine.h"

namespace e2e {

// How a call's engines are set up.
struct CallSetup {
  // Each engine gets an audio engine of its own (see `PointEnginesAt`).
  bool own_audio_engines = false;
  // Local video tracks over the video input pipelines, as the framework
  // library installs them when it loads; audio-only calls go without.
  bool pipeline_video_tracks = true;
};

template <typename Handler = call_events::CallHandler>
class TwoEngineCall : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(StartService()); }
  void TearDown() override { EndCall(); }

  // Starts the service (in the network namespace of the calling thread)
  // and makes the process-wide settings.
  void StartService(const CallSetup& setup = CallSetup()) {
    corvane_test_service::ServiceLog::SetQuiet(true);
    // The calls join with the empty token, which only a service without a
    // secret takes.
    local_ = std::make_unique<LocalService>("");
    ASSERT_TRUE(local_->started()) << local_->error();
    if (setup.pipeline_video_tracks) {
      vexo::SetDefaultVideoManagerTrackFactory(
          std::make_shared<vexo::video_tracks::PipelineVideoTrackFactory>());
    }
    RouteEngineLogsFromEnvironment();
    parameters_ = PointEnginesAt(*local_, setup.own_audio_engines);
  }

  // Ends the call: bob's remote sinks removed, both engines destroyed, the
  // service's RTP tap and the process-wide settings undone. Whatever pushes
  // into the engines must be stopped before.
  void EndCall() {
    if (bob_) {
      bob_->setRemoteVideoSink(RemoteKey("alice"), nullptr,
                               vexortc::IVideoSink::kI420);
      bob_->registerRemoteAudioFrameObserver(nullptr);
    }
    for (vexortc::IRtcEngine* engine : {alice_, bob_}) {
      if (engine)
        destroyRtcEngine(engine);
    }
    alice_ = nullptr;
    bob_ = nullptr;
    if (!local_)
      return;
    local_->service().node()->SetRtpTap(nullptr);
    local_->service().AnnounceNodePort(0);
    vexo::SetEngineLogSink(nullptr);
    vexo::AsyncHttpClientFactory::SetDefaultCaFileForTesting("");
    vexo::DefaultHosts::OverrideForTesting({}, {});
    if (this->HasFailure()) {
      for (const std::string& line : corvane_test_service::ServiceLog::Recent())
        ADD_FAILURE() << "service log: " << line;
    }
    local_.reset();
  }

  // An engine of application `app` pointed at the service; null when the
  // engine could not be made.
  vexortc::IRtcEngine* MakeEngine(const std::string& app, Handler* events) {
    return createRtcEngine(app.c_str(), events, parameters_.c_str());
  }

  // `engine` joins `room_` as `user`; fails the test unless the room
  // answers within `timeout_ms`.
  void Join(vexortc::IRtcEngine* engine,
            Handler* events,
            const std::string& user,
            int timeout_ms = 60000) {
    vexortc::UserInfo info{user.c_str(), ""};
    ASSERT_EQ(0, engine->joinRoom("", room_.c_str(), info,
                                  vexortc::kRoomProfileTypeCommunication));
    ASSERT_TRUE(
        events->WaitFor("room " + room_ + " " + user + " 0", timeout_ms))
        << events->Lines();
  }

  // Alice's engine ("app"), pushing external audio and, with `video`,
  // external video, joined to `room_`.
  void JoinAlice(bool video = true) {
    alice_ = MakeEngine("app", &alice_events_);
    ASSERT_TRUE(alice_);
    ASSERT_EQ(0, alice_->setAudioSourceType(vexortc::kAudioSourceTypeExternal));
    if (video)
      alice_->setVideoSourceType(vexortc::kVideoSourceTypeExternal);
    ASSERT_NO_FATAL_FAILURE(Join(alice_, &alice_events_, "alice"));
  }

  // Bob's engine, rendering audio externally, made while the service
  // announces `node_port` as its node's (the relay's front port, or 0 for
  // the node itself) and joined to `room_`; `before_join` runs on his
  // engine before it joins (sinks and observers). An engine reaches for
  // its node as soon as it is made; it has an application id of its own,
  // as engines of one application share their access cache.
  template <typename BeforeJoin>
  void JoinBob(uint16_t node_port, BeforeJoin before_join) {
    if (node_port)
      local_->service().AnnounceNodePort(node_port);
    bob_ = MakeEngine("app-" + room_, &bob_events_);
    ASSERT_TRUE(bob_);
    ASSERT_EQ(0, bob_->setAudioRenderType(vexortc::kAudioRenderTypeExternal));
    before_join(bob_);
    ASSERT_NO_FATAL_FAILURE(Join(bob_, &bob_events_, "bob"));
    local_->service().AnnounceNodePort(0);
  }

  // `engine` publishes and its handler hears it.
  void Publish(vexortc::IRtcEngine* engine,
               Handler* events,
               const std::string& user) {
    engine->publish();
    ASSERT_TRUE(events->WaitFor("published " + user, 60000)) << events->Lines();
  }

  // The handler hears that the stream of `publisher` is subscribed.
  void WaitSubscribed(Handler* events, const std::string& publisher) {
    ASSERT_TRUE(events->WaitFor("subscribed " + publisher + " 0", 60000))
        << events->Lines();
  }

  // The key of `user`'s main stream in this call's room.
  vexortc::RemoteStreamKey RemoteKey(const char* user) const {
    vexortc::RemoteStreamKey key;
    key.room_id = room_.c_str();
    key.user_id = user;
    return key;
  }

  // Counts the RTP packets the publishers send, by payload type.
  void CountSentPayloadTypes() {
    local_->service().node()->SetRtpTap(
        [this](const std::string&, const char* data, size_t size) {
          if (size < 12)
            return;
          std::lock_guard<std::mutex> lock(sent_mutex_);
          ++sent_by_type_[static_cast<uint8_t>(data[1]) & 0x7F];
        });
  }
  // "payload type: packets" of every type counted.
  std::string SentText() {
    std::lock_guard<std::mutex> lock(sent_mutex_);
    std::string text;
    for (const auto& entry : sent_by_type_)
      text += std::to_string(entry.first) + ": " +
              std::to_string(entry.second) + " ";
    return text;
  }

  std::unique_ptr<LocalService> local_;
  std::string room_;
  std::string parameters_;
  Handler alice_events_;
  Handler bob_events_;
  vexortc::IRtcEngine* alice_ = nullptr;
  vexortc::IRtcEngine* bob_ = nullptr;

 private:
  std::mutex sent_mutex_;
  std::map<int, int> sent_by_type_;
};

}  // namespace e2e

#endif  // TESTS_E2E_TWO_ENGINE_CALL_H_
