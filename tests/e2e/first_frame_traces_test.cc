// First-frame traces and stream result records of a call between two whole
// engines through the local service on 127.0.0.1: alice publishes external
// audio and video, bob subscribes (and in the first test publishes too, so
// that both directions are traced). The records are read back from each
// engine's recording telemetry writer; the frame-send and frame-play state
// callbacks from the room handlers. E2E_ENGINE_LOG=1 in the environment
// prints the engines' log.
#include <gtest/gtest.h>

#include <any>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/facade/vexo_rtc_engine.h"
#include "rtc/util/logsdk/telemetry_event_args.h"
#include "stats/traces/telemetry_recorder.h"
#include "tests/e2e/call_events.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/two_engine_call.h"
#include "tests/e2e/video_support.h"
#include "tools/test_service/server_node.h"
#include "vexortc/vexo_rtc_audio_frame.h"
#include "vexortc/vexo_rtc_engine.h"
#include "vexortc/vexo_rtc_video_frame.h"

namespace e2e {
namespace first_frame_traces_test {

namespace vs = video_support;

constexpr int kWidth = 320;
constexpr int kHeight = 180;
constexpr int kFps = 15;
constexpr int kSourcePictures = 15;
constexpr int kRate = 48000;
constexpr int kBlock = kRate / 100;  // 10 ms

// The room events plus the frame-send and frame-play state callbacks, as
// "send audio <user> <state>", "play video <user> <state>", ... lines.
class TraceHandler : public call_events::CallHandler {
 public:
  void onAudioFrameSendStateChanged(
      const vexortc::RtcUser& user,
      vexortc::FirstFrameSendState state) override {
    AddState("send audio", user, state);
  }
  void onVideoFrameSendStateChanged(
      const vexortc::RtcUser& user,
      vexortc::FirstFrameSendState state) override {
    AddState("send video", user, state);
  }
  void onAudioFramePlayStateChanged(
      const vexortc::RtcUser& user,
      vexortc::FirstFramePlayState state) override {
    AddState("play audio", user, state);
  }
  void onVideoFramePlayStateChanged(
      const vexortc::RtcUser& user,
      vexortc::FirstFramePlayState state) override {
    AddState("play video", user, state);
  }

 private:
  void AddState(const char* what, const vexortc::RtcUser& user, int state) {
    Add(std::string(what) + " " + (user.user_id ? user.user_id : "") + " " +
        std::to_string(state));
  }
};

// Pushes a 440 Hz tone in 10 ms blocks and (unless `source` is null) the
// source pictures at 15 fps into one engine, at the pace of real time, and
// pulls its played audio.
class MediaPump {
 public:
  MediaPump(vexortc::IRtcEngine* engine, const std::vector<vs::Picture>* source)
      : engine_(engine), source_(source) {
    thread_ = std::thread([this] { Run(); });
  }
  ~MediaPump() {
    stop_ = true;
    if (thread_.joinable())
      thread_.join();
  }

 private:
  void Run() {
    std::vector<int16_t> block(kBlock);
    std::vector<int16_t> played(kBlock);
    int64_t sample = 0;
    int tick = 0;
    int number = 0;
    auto next = std::chrono::steady_clock::now();
    while (!stop_) {
      for (int16_t& s : block) {
        s = static_cast<int16_t>(8000 *
                                 std::sin(2 * M_PI * 440.0 * sample / kRate));
        ++sample;
      }
      vexortc::AudioFrameBuilder builder;
      builder.sample_rate = kRate;
      builder.channel = 1;
      builder.data = reinterpret_cast<uint8_t*>(block.data());
      builder.data_size = kBlock * 2;
      builder.deep_copy = true;
      if (vexortc::IAudioFrame* frame = buildAudioFrame(&builder)) {
        engine_->pushExternalAudioFrame(frame);
        frame->release();
      }
      builder.data = reinterpret_cast<uint8_t*>(played.data());
      builder.deep_copy = false;
      if (vexortc::IAudioFrame* out = buildAudioFrame(&builder)) {
        engine_->pullExternalAudioFrame(out);
        out->release();
      }
      if (source_ && !source_->empty() &&
          tick * kFps / 100 != (tick + 1) * kFps / 100) {
        vs::Picture p = (*source_)[number % source_->size()];
        ++number;
        vexortc::VideoFrameDescription d = vs::I420Description(p);
        d.timestamp_ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now().time_since_epoch())
                .count();
        if (vexortc::IVideoFrame* frame = buildVideoFrame(d))
          engine_->pushExternalVideoFrame(frame);
      }
      ++tick;
      next += std::chrono::milliseconds(10);
      std::this_thread::sleep_until(next);
    }
  }

  vexortc::IRtcEngine* engine_;
  const std::vector<vs::Picture>* source_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Takes the decoded pictures of a subscribed video, so that they are
// rendered.
class NullSink : public vexortc::IVideoSink {
 public:
  bool onFrame(vexortc::IVideoFrame*) override { return true; }
  int getRenderElapse() override { return 0; }
};

std::shared_ptr<vexo::RecordingTelemetryEventWriter> RecorderOf(
    vexortc::IRtcEngine* engine) {
  const std::shared_ptr<vexo::EngineContextRef>& context =
      static_cast<vexo::VexoRtcEngine*>(engine)->context();
  return vexo::GetTelemetryRecorder(*context);
}

// The first-frame records ("WriteRtcFirstFrame") an engine wrote.
std::vector<vexo::FirstFrameEventArgs> FirstFrameRecords(
    vexortc::IRtcEngine* engine) {
  std::vector<vexo::FirstFrameEventArgs> records;
  if (std::shared_ptr<vexo::RecordingTelemetryEventWriter> recorder =
          RecorderOf(engine)) {
    for (const vexo::TelemetryCall& call :
         recorder->CallsOf("WriteRtcFirstFrame"))
      records.push_back(
          std::any_cast<const vexo::FirstFrameEventArgs&>(call.args[0]));
  }
  return records;
}

std::vector<vexo::TelemetryCall> CallsOf(vexortc::IRtcEngine* engine,
                                         const std::string& operation) {
  std::shared_ptr<vexo::RecordingTelemetryEventWriter> recorder =
      RecorderOf(engine);
  return recorder ? recorder->CallsOf(operation)
                  : std::vector<vexo::TelemetryCall>();
}

template <typename T>
T Or(const vexo::EventSlot<T>& slot, T fallback) {
  return slot ? *slot : fallback;
}

std::string Describe(const std::vector<vexo::FirstFrameEventArgs>& records) {
  std::string text;
  for (const vexo::FirstFrameEventArgs& r : records) {
    text += "type " + std::to_string(Or(r.event_type, -1)) + " media " +
            std::to_string(Or(r.media_type, -1)) + " id " +
            std::to_string(Or<uint32_t>(r.event_session_id, 0)) + " remote " +
            std::to_string(Or<uint32_t>(r.remote_event_session_id, 0)) +
            " success " + std::to_string(Or(r.success, false)) + " stop " +
            std::to_string(Or(r.stop_reason, -1)) + " user " +
            Or<std::string>(r.stream_user_id, "") + "\n";
  }
  return text;
}

// The records of one event type and media type.
std::vector<vexo::FirstFrameEventArgs> Of(
    const std::vector<vexo::FirstFrameEventArgs>& records,
    int32_t event_type,
    int32_t media_type) {
  std::vector<vexo::FirstFrameEventArgs> chosen;
  for (const vexo::FirstFrameEventArgs& r : records) {
    if (Or(r.event_type, -1) == event_type &&
        Or(r.media_type, -1) == media_type)
      chosen.push_back(r);
  }
  return chosen;
}

// Whether a successful end of `event_type` for `media_type` was recorded.
bool HasSuccess(const std::vector<vexo::FirstFrameEventArgs>& records,
                int32_t event_type,
                int32_t media_type) {
  for (const vexo::FirstFrameEventArgs& r :
       Of(records, event_type, media_type)) {
    if (Or(r.success, false))
      return true;
  }
  return false;
}

class FirstFrameTracesTest : public TwoEngineCall<TraceHandler> {
 protected:
  void SetUp() override {
    vexo::InstallTelemetryRecorder();
    ASSERT_NO_FATAL_FAILURE(StartService());
    source_ = vs::TestSource(kWidth, kHeight, kFps, kSourcePictures);
    ASSERT_EQ(static_cast<size_t>(kSourcePictures), source_.size())
        << "ffmpeg's testsrc2 could not be read (is ffmpeg installed?)";
  }
  void TearDown() override {
    alice_pump_.reset();
    bob_pump_.reset();
    if (alice_)
      alice_->setRemoteVideoSink(RemoteKey("bob"), nullptr,
                                 vexortc::IVideoSink::kI420);
    EndCall();
  }

  vexortc::IRtcEngine* MakeTwoWayEngine(const std::string& app,
                                        TraceHandler* events) {
    vexortc::IRtcEngine* engine = MakeEngine(app, events);
    if (!engine)
      return nullptr;
    engine->setAudioSourceType(vexortc::kAudioSourceTypeExternal);
    engine->setAudioRenderType(vexortc::kAudioRenderTypeExternal);
    engine->setVideoSourceType(vexortc::kVideoSourceTypeExternal);
    return engine;
  }

  // Alice joins and publishes with her pump running.
  void AlicePublishes() {
    alice_ = MakeTwoWayEngine("app", &alice_events_);
    ASSERT_TRUE(alice_);
    alice_->setRemoteVideoSink(RemoteKey("bob"), &alice_sink_,
                               vexortc::IVideoSink::kI420);
    ASSERT_NO_FATAL_FAILURE(Join(alice_, &alice_events_, "alice"));
    alice_pump_ = std::make_unique<MediaPump>(alice_, &source_);
    ASSERT_NO_FATAL_FAILURE(Publish(alice_, &alice_events_, "alice"));
  }

  // Bob joins (his engine subscribes to alice by itself).
  void BobJoins() {
    bob_ = MakeTwoWayEngine("app-" + room_, &bob_events_);
    ASSERT_TRUE(bob_);
    bob_->setRemoteVideoSink(RemoteKey("alice"), &bob_sink_,
                             vexortc::IVideoSink::kI420);
    ASSERT_NO_FATAL_FAILURE(Join(bob_, &bob_events_, "bob"));
    bob_pump_ = std::make_unique<MediaPump>(bob_, &source_);
  }

  // Both publish and subscribe to each other; each side must record a
  // begin and a success of sending `sent_media` and of receiving
  // `received_media`, the receive successes naming sent ids; then the
  // state callbacks and, at bob's leave, his stat records are checked.
  void CheckBothDirections(const std::vector<int32_t>& sent_media,
                           const std::vector<int32_t>& received_media);

  std::vector<vs::Picture> source_;
  NullSink alice_sink_;
  NullSink bob_sink_;
  std::unique_ptr<MediaPump> alice_pump_;
  std::unique_ptr<MediaPump> bob_pump_;
};

// Both publish and subscribe to each other: each side records a begin and
// a successful end of sending, audio and video, and of receiving video;
// the receiver's records name the sender's ids (announced in the stream
// attribute "firstFrameSessionId") as their remote ids; the state callbacks
// reach the room handlers; leaving writes the publish and subscribe stat
// records. The received audio has a case of its own below.
TEST_F(FirstFrameTracesTest, BeginAndSuccessInBothDirectionsWithPairedIds) {
  room_ = "first-frame-both";
  ASSERT_NO_FATAL_FAILURE(
      CheckBothDirections({vexo::FIRSTFRAMEINFO_MEDIATYPE_AUDIO,
                           vexo::FIRSTFRAMEINFO_MEDIATYPE_VIDEO},
                          {vexo::FIRSTFRAMEINFO_MEDIATYPE_VIDEO}));
}

// The received audio's first frames end its receive sessions with success,
// naming the sender's audio ids: the audio engine decodes the pulled
// playout audio and reports the first decoded frame of each cycle with
// both ids to the media engine, its registered handler.
TEST_F(FirstFrameTracesTest, ReceivedAudioSucceedsWithPairedIds) {
  room_ = "first-frame-audio";
  ASSERT_NO_FATAL_FAILURE(
      CheckBothDirections({vexo::FIRSTFRAMEINFO_MEDIATYPE_AUDIO},
                          {vexo::FIRSTFRAMEINFO_MEDIATYPE_AUDIO}));
}

void FirstFrameTracesTest::CheckBothDirections(
    const std::vector<int32_t>& sent_media,
    const std::vector<int32_t>& received_media) {
  ASSERT_NO_FATAL_FAILURE(AlicePublishes());
  ASSERT_NO_FATAL_FAILURE(BobJoins());
  ASSERT_NO_FATAL_FAILURE(Publish(bob_, &bob_events_, "bob"));
  ASSERT_NO_FATAL_FAILURE(WaitSubscribed(&bob_events_, "alice"));
  ASSERT_NO_FATAL_FAILURE(WaitSubscribed(&alice_events_, "bob"));

  using vexo::FIRSTFRAMEINFO_EVENTTYPE_BEGIN_RECV;
  using vexo::FIRSTFRAMEINFO_EVENTTYPE_BEGIN_SEND;
  using vexo::FIRSTFRAMEINFO_EVENTTYPE_RECV_END;
  using vexo::FIRSTFRAMEINFO_EVENTTYPE_SENT_END;
  auto complete = [&](vexortc::IRtcEngine* engine) {
    const std::vector<vexo::FirstFrameEventArgs> records =
        FirstFrameRecords(engine);
    for (int32_t media : sent_media) {
      if (!HasSuccess(records, FIRSTFRAMEINFO_EVENTTYPE_SENT_END, media))
        return false;
    }
    for (int32_t media : received_media) {
      if (!HasSuccess(records, FIRSTFRAMEINFO_EVENTTYPE_RECV_END, media))
        return false;
    }
    return true;
  };
  for (vexortc::IRtcEngine* engine : {alice_, bob_}) {
    EXPECT_TRUE(WaitUntil([&] { return complete(engine); }, 60000))
        << (engine == alice_ ? "alice" : "bob") << ":\n"
        << Describe(FirstFrameRecords(engine));
  }
  if (HasFailure())
    return;

  // Each direction: the sender's begin and success carry one id; the
  // receiver's success names it as its remote id.
  struct Direction {
    const char* sender;
    vexortc::IRtcEngine* from;
    const char* receiver;
    vexortc::IRtcEngine* to;
  };
  for (const Direction& d : {Direction{"alice", alice_, "bob", bob_},
                             Direction{"bob", bob_, "alice", alice_}}) {
    const std::vector<vexo::FirstFrameEventArgs> sent =
        FirstFrameRecords(d.from);
    const std::vector<vexo::FirstFrameEventArgs> received =
        FirstFrameRecords(d.to);
    // The sender's begin ids and the ids it reports sent, per media.
    auto sent_ids = [&](int32_t media) {
      std::set<uint32_t> begun;
      for (const vexo::FirstFrameEventArgs& b :
           Of(sent, FIRSTFRAMEINFO_EVENTTYPE_BEGIN_SEND, media)) {
        EXPECT_NE(0u, Or<uint32_t>(b.event_session_id, 0));
        begun.insert(Or<uint32_t>(b.event_session_id, 0));
      }
      std::set<uint32_t> sent_ok;
      for (const vexo::FirstFrameEventArgs& e :
           Of(sent, FIRSTFRAMEINFO_EVENTTYPE_SENT_END, media)) {
        if (Or(e.success, false)) {
          EXPECT_EQ(1u, begun.count(Or<uint32_t>(e.event_session_id, 0)))
              << "a send success of an id never begun\n"
              << Describe(sent);
          sent_ok.insert(Or<uint32_t>(e.event_session_id, 0));
        }
      }
      return std::make_pair(begun, sent_ok);
    };
    for (int32_t media : sent_media) {
      SCOPED_TRACE(std::string(d.sender) + " sends media " +
                   std::to_string(media));
      EXPECT_FALSE(sent_ids(media).first.empty()) << Describe(sent);
    }
    for (int32_t media : received_media) {
      SCOPED_TRACE(std::string(d.sender) + " to " + d.receiver + " media " +
                   std::to_string(media));
      const std::set<uint32_t> sent_ok = sent_ids(media).second;
      EXPECT_FALSE(
          Of(received, FIRSTFRAMEINFO_EVENTTYPE_BEGIN_RECV, media).empty())
          << Describe(received);
      bool paired = false;
      for (const vexo::FirstFrameEventArgs& e :
           Of(received, FIRSTFRAMEINFO_EVENTTYPE_RECV_END, media)) {
        if (!Or(e.success, false))
          continue;
        EXPECT_EQ(d.sender, Or<std::string>(e.stream_user_id, ""));
        paired =
            paired || sent_ok.count(Or<uint32_t>(e.remote_event_session_id, 0));
      }
      EXPECT_TRUE(paired) << "no receive success names a sent id\nsent:\n"
                          << Describe(sent) << "received:\n"
                          << Describe(received);
    }
  }

  // The state callbacks: "sent" (1) for one's own stream, "played" (1) for
  // the other's.
  auto kind_of = [](int32_t media) {
    return media == vexo::FIRSTFRAMEINFO_MEDIATYPE_AUDIO ? "audio" : "video";
  };
  for (int32_t media : sent_media) {
    const std::string kind = kind_of(media);
    EXPECT_TRUE(alice_events_.WaitFor("send " + kind + " alice 1", 10000))
        << alice_events_.Lines();
    EXPECT_TRUE(bob_events_.WaitFor("send " + kind + " bob 1", 10000))
        << bob_events_.Lines();
  }
  for (int32_t media : received_media) {
    const std::string kind = kind_of(media);
    EXPECT_TRUE(bob_events_.WaitFor("play " + kind + " alice 1", 10000))
        << bob_events_.Lines();
    EXPECT_TRUE(alice_events_.WaitFor("play " + kind + " bob 1", 10000))
        << alice_events_.Lines();
  }

  // Leaving: bob's publish stat (result 0, not a screen) and his subscribe
  // stat of alice's stream (result 0) are written then, not before. His
  // publication counts as succeeded from its first frame sent and his
  // subscription from its first frame received, audio or video; the leave
  // waits for the video too, so that both kinds have been seen.
  EXPECT_TRUE(bob_events_.WaitFor("send video bob 1", 10000))
      << bob_events_.Lines();
  EXPECT_TRUE(bob_events_.WaitFor("play video alice 1", 10000))
      << bob_events_.Lines();
  EXPECT_TRUE(CallsOf(bob_, "WriteRtcPublishStat").empty());
  EXPECT_TRUE(CallsOf(bob_, "WriteRtcSubscribeStat").empty());
  bob_pump_.reset();
  bob_->leaveRoom();
  auto stats_written = [&] {
    return !CallsOf(bob_, "WriteRtcPublishStat").empty() &&
           !CallsOf(bob_, "WriteRtcSubscribeStat").empty();
  };
  ASSERT_TRUE(WaitUntil(stats_written, 20000));
  const std::vector<vexo::TelemetryCall> publish =
      CallsOf(bob_, "WriteRtcPublishStat");
  ASSERT_EQ(1u, publish.size());
  EXPECT_EQ(0, std::any_cast<int32_t>(publish[0].args[0]));  // succeeded
  EXPECT_EQ(0, std::any_cast<int32_t>(publish[0].args[1]));  // main stream
  const std::vector<vexo::TelemetryCall> subscribe =
      CallsOf(bob_, "WriteRtcSubscribeStat");
  ASSERT_EQ(1u, subscribe.size());
  EXPECT_EQ(0, std::any_cast<int32_t>(subscribe[0].args[0]));  // succeeded
  EXPECT_EQ("alice", std::any_cast<std::string>(subscribe[0].args[5]));
  EXPECT_TRUE(CallsOf(bob_, "WriteRtcSubscribeFail").empty());
}

// The video flags of the first-frame records of `operation`
// ("WriteRtcPublish" or "WriteRtcSubscribe") an engine wrote.
std::vector<int32_t> FirstFrameVideoFlags(vexortc::IRtcEngine* engine,
                                          const std::string& operation) {
  std::vector<int32_t> flags;
  for (const vexo::TelemetryCall& call : CallsOf(engine, operation))
    flags.push_back(std::any_cast<int32_t>(call.args.at(7)));
  return flags;
}

// Only audio flows: alice publishes and pushes no pictures, bob subscribes
// and publishes nothing. Alice's publication succeeds from her first audio
// sent and bob's subscription from his first audio received, each with one
// first-frame record of the audio kind; at leave their stat records show
// both as succeeded and nothing as failed.
TEST_F(FirstFrameTracesTest, AudioOnlyPublishAndSubscribeSucceedAtLeave) {
  room_ = "first-frame-audio-only";
  alice_ = MakeTwoWayEngine("app", &alice_events_);
  ASSERT_TRUE(alice_);
  ASSERT_NO_FATAL_FAILURE(Join(alice_, &alice_events_, "alice"));
  alice_pump_ = std::make_unique<MediaPump>(alice_, nullptr);
  ASSERT_NO_FATAL_FAILURE(Publish(alice_, &alice_events_, "alice"));
  bob_ = MakeTwoWayEngine("app-" + room_, &bob_events_);
  ASSERT_TRUE(bob_);
  ASSERT_NO_FATAL_FAILURE(Join(bob_, &bob_events_, "bob"));
  bob_pump_ = std::make_unique<MediaPump>(bob_, nullptr);
  ASSERT_NO_FATAL_FAILURE(WaitSubscribed(&bob_events_, "alice"));

  EXPECT_TRUE(WaitUntil(
      [&] { return !FirstFrameVideoFlags(alice_, "WriteRtcPublish").empty(); },
      60000));
  EXPECT_TRUE(WaitUntil(
      [&] { return !FirstFrameVideoFlags(bob_, "WriteRtcSubscribe").empty(); },
      60000));
  EXPECT_EQ(FirstFrameVideoFlags(alice_, "WriteRtcPublish"),
            std::vector<int32_t>{0});
  EXPECT_EQ(FirstFrameVideoFlags(bob_, "WriteRtcSubscribe"),
            std::vector<int32_t>{0});
  if (HasFailure())
    return;

  EXPECT_TRUE(CallsOf(bob_, "WriteRtcSubscribeStat").empty());
  bob_pump_.reset();
  bob_->leaveRoom();
  ASSERT_TRUE(WaitUntil(
      [&] { return !CallsOf(bob_, "WriteRtcSubscribeStat").empty(); }, 20000));
  const std::vector<vexo::TelemetryCall> subscribe =
      CallsOf(bob_, "WriteRtcSubscribeStat");
  ASSERT_EQ(1u, subscribe.size());
  EXPECT_EQ(0, std::any_cast<int32_t>(subscribe[0].args[0]));  // succeeded
  EXPECT_EQ("alice", std::any_cast<std::string>(subscribe[0].args[5]));
  EXPECT_TRUE(CallsOf(bob_, "WriteRtcSubscribeFail").empty());

  EXPECT_TRUE(CallsOf(alice_, "WriteRtcPublishStat").empty());
  alice_pump_.reset();
  alice_->leaveRoom();
  ASSERT_TRUE(WaitUntil(
      [&] { return !CallsOf(alice_, "WriteRtcPublishStat").empty(); }, 20000));
  const std::vector<vexo::TelemetryCall> publish =
      CallsOf(alice_, "WriteRtcPublishStat");
  ASSERT_EQ(1u, publish.size());
  EXPECT_EQ(0, std::any_cast<int32_t>(publish[0].args[0]));  // succeeded
  EXPECT_EQ(0, std::any_cast<int32_t>(publish[0].args[1]));  // main stream
  EXPECT_TRUE(CallsOf(alice_, "WriteRtcPublishFail").empty());
}

// A subscription the service never answers: leaving the room writes its
// fail record with reason code 0 ("leave room": audio and video were
// announced), naming the stream and its user.
TEST_F(FirstFrameTracesTest, UnansweredSubscriptionFailsAtLeave) {
  room_ = "first-frame-unanswered";
  ASSERT_NO_FATAL_FAILURE(AlicePublishes());
  local_->service().node()->SetWithholdSubscribeAnswers(true);
  ASSERT_NO_FATAL_FAILURE(BobJoins());
  auto asked = [&] {
    for (const std::string& line :
         local_->service().node()->SubscriptionLog()) {
      if (line.rfind("bob subscribe ", 0) == 0)
        return true;
    }
    return false;
  };
  ASSERT_TRUE(WaitUntil(asked, 30000));
  EXPECT_TRUE(CallsOf(bob_, "WriteRtcSubscribeFail").empty());
  bob_->leaveRoom();
  ASSERT_TRUE(WaitUntil(
      [&] { return !CallsOf(bob_, "WriteRtcSubscribeFail").empty(); }, 20000));
  const std::vector<vexo::TelemetryCall> fails =
      CallsOf(bob_, "WriteRtcSubscribeFail");
  ASSERT_EQ(1u, fails.size());
  EXPECT_EQ("alice", std::any_cast<std::string>(fails[0].args[1]));
  EXPECT_EQ(0, std::any_cast<int32_t>(fails[0].args[4]));
  local_->service().node()->SetWithholdSubscribeAnswers(false);
}

}  // namespace first_frame_traces_test
}  // namespace e2e
