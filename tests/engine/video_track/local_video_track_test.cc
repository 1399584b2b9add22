#include "engine/video_track/local_video_track.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine_service_components.h"
#include "engine/video_track/media_control_profiles.h"
#include "engine/video_track/video_profile.h"
#include "media_engine/tracks/nbr_tracks.h"
#include "room/signaling/signaling_message.h"
#include "room/streams/local_publish_stream.h"
#include "stats/traces/fail_report_manager.h"
#include "stats/traces/frame_traces.h"
#include "tests/engine/video_source/video_source_test_support.h"

namespace vexo {
namespace video_tracks {
namespace {

using video_source_test::RecordedMessage;
using video_source_test::RecordingFactory;
using video_source_test::TestEngine;

VideoProfile Layer(int32_t w, int32_t h, int32_t fps = 15, int32_t kbps = 500) {
  return {w, h, fps, kbps, 0, 0, 0, 1};
}

// A send track that records what the local track asks of it.
class RecordingSendTrack : public nbr::NBRVideoSendTrackInterface {
 public:
  explicit RecordingSendTrack(uint32_t id)
      : nbr::NBRVideoSendTrackInterface("VST" + std::to_string(id),
                                        nbr::create_track_config(2, id),
                                        nullptr) {}
  void release_pipelines() override {}
  std::shared_ptr<nbr::NBRPipeline> get_pipeline(int32_t) override {
    return nullptr;
  }
  bool link_pipelines() override { return true; }
  int32_t set_state(int32_t) override { return 0; }
  int32_t get_parameters(nbr::VideoSendTrackParams&) override {
    ++parameter_reads;
    return 0;
  }
  int32_t update_rtp_parameters(RtpParameters parameters) override {
    updates.push_back(parameters);
    return 0;
  }
  uint32_t ssrc() override { return 1; }
  int32_t set_mute(bool mute) override {
    mutes.push_back(mute);
    return 0;
  }
  void set_publish_event_session_id(uint16_t id) override {
    session_ids.push_back(id);
  }
  void set_event_observer(nbr::NBRTrackEventObserver* observer) override {
    observers.push_back(observer);
  }

  int parameter_reads = 0;
  std::vector<RtpParameters> updates;
  std::vector<bool> mutes;
  std::vector<uint16_t> session_ids;
  std::vector<nbr::NBRTrackEventObserver*> observers;
};

class TrackChangeCounter : public LocalVideoTrackObserver {
 public:
  void OnLocalVideoTrackChanged() override { ++changes; }
  void OnFirstPacketArrived(int32_t kind, int64_t value) override {
    first_packets.push_back({kind, value});
  }
  int changes = 0;
  std::vector<std::pair<int32_t, int64_t>> first_packets;
};

class TrackConfigurator : public LocalVideoTrackConfigurator {
 public:
  std::vector<VideoProfile> GetScreenSubVideoProfile() override {
    return screen_sub;
  }
  bool GetFlag7() override { return flag7; }
  std::vector<std::vector<VideoProfile>> GetCameraSubVideoProfiles() override {
    return camera_subs;
  }
  VideoProfile GetMaxPublishProfile() override { return {}; }
  std::vector<VideoProfile> GetVideoEncodeProfiles() override { return encode; }
  int32_t GetCapturePreference() override { return preference; }

  std::vector<VideoProfile> screen_sub;
  bool flag7 = false;
  std::vector<std::vector<VideoProfile>> camera_subs;
  std::vector<VideoProfile> encode;
  int32_t preference = 0;
};

class LocalVideoTrackTest : public ::testing::Test {
 protected:
  LocalVideoTrackTest() {
    for (int32_t type : {0x10005, 0x10025}) {
      MessageBus::SubscribeAnonymous(
          type,
          [this, type](const BusMessage& m) {
            std::lock_guard<std::mutex> lock(mutex_);
            RecordedMessage record;
            record.type = type;
            record.message = m;
            extra_.push_back(record);
          },
          env_.engine());
    }
  }
  ~LocalVideoTrackTest() override {
    env_.Drain();
    track_.reset();
    pipeline_.reset();
    env_.Drain();
  }

  void Make(int32_t index) {
    factory_ = std::make_shared<RecordingFactory>(env_.engine());
    VideoInputPipelineParams params;
    params.stream_index = index;
    params.is_screen = index == 1;
    params.source.source_kind =
        index == 1 ? kVideoSourceExternal : kVideoSourceCamera;
    params.source.source_factory = factory_;
    pipeline_ = std::make_shared<VideoInputPipeline>(env_.engine(), params);
    track_ = std::make_unique<LocalVideoTrack>(env_.engine(), index, pipeline_);
    descriptor_ = std::make_shared<PublishStreamDescriptor>();
    descriptor_->texts[1] = "local-session";
    descriptor_->texts[6] = "room";
    descriptor_->texts[7] = "trace-stream";
    descriptor_->texts[8] = "user";
    track_->SetStreamDescriptor(descriptor_);
  }

  void Event(int32_t type,
             uint16_t value,
             int64_t time = 0,
             int32_t a = 0,
             int32_t b = 0,
             int32_t c = 0) {
    auto event = std::make_unique<VideoSendTrackEvent>();
    event->type = type;
    event->value = value;
    event->time = time;
    event->a = a;
    event->b = b;
    event->c = c;
    track_->OnSendTrackEvent(2, std::move(event));
    env_.Drain();
  }

  std::vector<RecordedMessage> Extra(int32_t type, int32_t callback = -1) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<RecordedMessage> out;
    for (const auto& m : extra_) {
      if (m.type == type && (callback < 0 || m.Callback() == callback))
        out.push_back(m);
    }
    return out;
  }

  TestEngine env_;
  std::shared_ptr<RecordingFactory> factory_;
  std::shared_ptr<VideoInputPipeline> pipeline_;
  // Declared before the track, so they outlive it.
  RecordingSendTrack send_a_{1};
  RecordingSendTrack send_b_{2};
  std::unique_ptr<LocalVideoTrack> track_;
  std::shared_ptr<PublishStreamDescriptor> descriptor_;
  std::mutex mutex_;
  std::vector<RecordedMessage> extra_;
};

TEST_F(LocalVideoTrackTest, ActiveLayerRecordsCompareEachBitWithTheLastMask) {
  Make(0);
  track_->SetVideoProfiles(
      {Layer(1280, 720), Layer(640, 360), Layer(320, 180)});
  Event(7, 0b001);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    extra_.clear();
  }
  Event(7, 0b101);

  const std::vector<RecordedMessage> layers = Extra(0x10005, 121);
  ASSERT_EQ(layers.size(), 3u);
  const struct {
    int32_t width;
    bool active;
    bool dup;
  } expected[] = {{1280, true, true}, {640, false, true}, {320, true, false}};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(layers[i].Value<int32_t>("width"), expected[i].width);
    EXPECT_EQ(layers[i].Value<bool>("active"), expected[i].active);
    EXPECT_EQ(layers[i].Value<bool>("dup"), expected[i].dup);
    EXPECT_EQ(layers[i].Text("room_id"), "room");
    EXPECT_EQ(layers[i].Text("session_id"), "user");
  }
  EXPECT_EQ(track_->active_layer_mask(), 0b101);
}

TEST_F(LocalVideoTrackTest, ActiveLayersWithoutProfilesOnlyStoreTheMask) {
  Make(0);
  Event(7, 0b11);
  EXPECT_TRUE(Extra(0x10005, 121).empty());
  EXPECT_EQ(track_->active_layer_mask(), 0b11);
}

TEST_F(LocalVideoTrackTest, AlarmNotifiesOnChangeAndPublishesEveryTime) {
  Make(0);
  TrackChangeCounter observer;
  track_->SetTrackObserver(&observer);
  // Type 6: a = third value, b = width, c = height; reason index 5.
  Event(6, 5, 0, 7, 640, 360);
  Event(6, 5, 0, 7, 640, 360);
  EXPECT_EQ(observer.changes, 1);
  EXPECT_EQ(track_->alarm_reason(), "");
  const auto alarms = env_.Callbacks(60);
  ASSERT_EQ(alarms.size(), 2u);
  EXPECT_EQ(alarms[0].Value<int32_t>("reason"), 3);
  EXPECT_EQ(alarms[0].Value<int32_t>("mode"), 1);
  // No configurator: frame rate 15.
  EXPECT_EQ(alarms[0].Text("data"), "width: 640, height: 360, frameRate: 15, ");

  Event(6, 2, 0, 7, 640, 360);
  EXPECT_EQ(track_->alarm_reason(), "perf-fallback");
  EXPECT_EQ(observer.changes, 2);
}

TEST_F(LocalVideoTrackTest, AlarmWithoutTrackObserverPublishesNothing) {
  Make(0);
  Event(6, 1, 0, 7, 640, 360);
  EXPECT_TRUE(env_.Callbacks(60).empty());
  EXPECT_EQ(track_->alarm_reason(), "");
}

TEST_F(LocalVideoTrackTest, AlarmFrameRateComesFromTheLastMatchingProfile) {
  Make(0);
  TrackConfigurator configurator;
  configurator.encode = {Layer(640, 360, 10), Layer(320, 180, 20),
                         Layer(360, 640, 24)};
  track_->SetConfigurator(&configurator);
  TrackChangeCounter observer;
  track_->SetTrackObserver(&observer);
  Event(6, 0, 0, 0, 640, 360);
  const auto alarms = env_.Callbacks(60);
  ASSERT_EQ(alarms.size(), 1u);
  EXPECT_EQ(alarms[0].Text("data"), "width: 640, height: 360, frameRate: 24, ");
  EXPECT_EQ(alarms[0].Value<int32_t>("reason"), 0);
}

TEST_F(LocalVideoTrackTest, SourceWishGoesToTheCallbackOrToTheScreenBus) {
  struct Case {
    int32_t index;
    size_t fps_updates;
    size_t screen_wishes;
    size_t perf_alarms;
  } cases[] = {{0, 1, 0, 1}, {1, 0, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    track_.reset();
    env_.ClearMessages();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      extra_.clear();
    }
    Make(c.index);
    // Type 5: a = width, b = height, c = frame rate; reason index 1.
    Event(5, 1, 0, 640, 360, 12);
    EXPECT_EQ(env_.Callbacks(123).size(), c.fps_updates);
    EXPECT_EQ(Extra(0x10025).size(), c.screen_wishes);
    EXPECT_EQ(env_.Callbacks(60).size(), c.perf_alarms);
    if (c.index == 0) {
      EXPECT_EQ(env_.Callbacks(123)[0].Value<int32_t>("fps"), 12);
      EXPECT_EQ(env_.Callbacks(60)[0].Value<int32_t>("reason"), 3);
    } else {
      EXPECT_EQ(Extra(0x10025)[0].Value<int32_t>("pixels_wanted"), 640 * 360);
    }
    const auto invoke = env_.Telemetry("RtcInvokeStatusMessage");
    ASSERT_FALSE(invoke.empty());
    EXPECT_EQ(ArgText(invoke.back(), 0),
              std::string("perf_want_fps:12 is_screen:") +
                  (c.index == 1 ? "1" : "0"));
  }
}

TEST_F(LocalVideoTrackTest,
       StartUpIsReportedOnceAfterAllThreeStepsAgainAfterStop) {
  Make(0);
  Event(2, 1, 300);
  Event(0, 1, 200);
  EXPECT_TRUE(env_.Telemetry("MediaStartProcessMessage").empty());
  Event(1, 1, 100);
  Event(0, 1, 400);
  auto reports = env_.Telemetry("MediaStartProcessMessage");
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(MediaStartText(reports[0]), "0|100|200|0|300|0|local-session|0|1|");
  EXPECT_EQ(reports[0].room_key, "room_user");

  track_->Stop();
  track_->SetStreamDescriptor(descriptor_);
  Event(0, 1, 10);
  Event(1, 1, 20);
  Event(2, 1, 30);
  EXPECT_EQ(env_.Telemetry("MediaStartProcessMessage").size(), 2u);
}

TEST_F(LocalVideoTrackTest, CaptureStatsCutLongIdsToEightCharacters) {
  Make(0);
  descriptor_->texts[1] = "0123456789abcdef0123456789abcdef";
  descriptor_->texts[2] = "abcdef";
  const std::string line = track_->LogCaptureProxyStats();
  EXPECT_EQ(line.rfind("capture_stats local_sid:01234567 strm_id:abcdef "
                       "strm_idx:0 mute:0",
                       0),
            0u)
      << line;
  EXPECT_NE(line.find(" cap_sim_fps:{} "), std::string::npos) << line;
  EXPECT_NE(line.find(" processed_frame_rotation:"), std::string::npos);
}

TEST_F(LocalVideoTrackTest, SecondReadyTrackClearsTheFirstOnesObserver) {
  Make(0);
  RecordingSendTrack& first = send_a_;
  RecordingSendTrack& second = send_b_;
  track_->SetVideoEnabled(false);
  track_->OnVideoSendTrackReady("s", &first);
  track_->OnVideoSendTrackReady("s", &second);
  ASSERT_EQ(first.observers.size(), 2u);
  EXPECT_EQ(first.observers[0], track_.get());
  EXPECT_EQ(first.observers[1], nullptr);
  ASSERT_EQ(second.observers.size(), 1u);
  EXPECT_EQ(second.observers[0], track_.get());
  EXPECT_EQ(second.mutes, std::vector<bool>{true});

  track_->OnVideoSendTrackRemove("s");
  EXPECT_EQ(second.observers.back(), nullptr);
  EXPECT_EQ(track_->send_track(), nullptr);
}

TEST_F(LocalVideoTrackTest, VideoEnabledReachesSendTrackAndTraceOnlyOnChange) {
  Make(0);
  auto manager = std::make_shared<FailReportManager>(env_.engine());
  manager->AddSendFrameTrace(
      SendFrameTrace(env_.engine(), "room", "user", "trace-stream", false));
  track_->SetFailReportManager(manager);
  RecordingSendTrack& send = send_a_;
  track_->OnVideoSendTrackReady("s", &send);
  send.mutes.clear();

  track_->SetVideoEnabled(true);
  EXPECT_TRUE(send.mutes.empty());
  track_->SetVideoEnabled(false);
  EXPECT_EQ(send.mutes, std::vector<bool>{true});
  SendFrameTrace* trace =
      manager->FindSendFrameTrace("room", "user", "trace-stream", false);
  ASSERT_NE(trace, nullptr);
  EXPECT_FALSE(trace->video_unmuted());
  EXPECT_FALSE(track_->IsVideoEnabled());
  track_->OnVideoSendTrackRemove("s");
}

TEST_F(LocalVideoTrackTest, PublishEventSessionIdReachesTrackAndTrace) {
  Make(0);
  auto manager = std::make_shared<FailReportManager>(env_.engine());
  manager->AddSendFrameTrace(
      SendFrameTrace(env_.engine(), "room", "user", "trace-stream", false));
  track_->SetFailReportManager(manager);
  // Stored without a send track, passed on when it arrives.
  track_->SetPublishEventSessionId(9);
  RecordingSendTrack& send = send_a_;
  track_->OnVideoSendTrackReady("s", &send);
  EXPECT_EQ(send.session_ids, std::vector<uint16_t>{9});
  track_->ResetSendTrackEventSessionId();
  EXPECT_EQ(send.session_ids, (std::vector<uint16_t>{9, 0}));
  SendFrameTrace* trace =
      manager->FindSendFrameTrace("room", "user", "trace-stream", false);
  ASSERT_NE(trace, nullptr);
  EXPECT_EQ(trace->track_session_id(2), 9);

  // The success of id 9 ends it; a second success of it changes nothing.
  Event(8, 9);
  EXPECT_FALSE(trace->IsVideoInFlight());
  trace->SetOnDemandPublish(true);
  Event(7, 0);
  EXPECT_FALSE(trace->video_on_demand());
  track_->Stop();
}

TEST_F(LocalVideoTrackTest, PrepareFillsTheSendTrackParams) {
  for (int32_t index : {0, 1}) {
    SCOPED_TRACE(index);
    track_.reset();
    Make(index);
    auto extra = std::make_shared<int>(5);
    track_->SetSendTrackExtra(extra);
    nbr::VideoSendTrackParams params;
    track_->OnPrepareVideoSendTrack("s", &params);
    EXPECT_EQ(params.input_pipeline.get(), pipeline_.get());
    EXPECT_EQ(params.extra.get(), extra.get());
    EXPECT_EQ(params.capture_helper, pipeline_->GetCaptureHelper());
    if (index == 0) {
      EXPECT_EQ(params.capture_helper, nullptr);
    }
  }
}

TEST_F(LocalVideoTrackTest, PipelineSignalsSetStateAndNotify) {
  Make(0);
  TrackChangeCounter observer;
  track_->SetTrackObserver(&observer);
  pipeline_->SignalCaptureStateChanged(true);
  pipeline_->SignalCaptureStateChanged(true);
  EXPECT_TRUE(track_->capturing());
  EXPECT_EQ(observer.changes, 1);

  pipeline_->SignalSourceTypeChanged(1);
  EXPECT_EQ(track_->source_type(), 1u);
  EXPECT_FALSE(track_->capturing());
  EXPECT_EQ(observer.changes, 2);

  pipeline_->SignalFakeSourceChanged(true);
  env_.Drain();
  EXPECT_TRUE(track_->fake_source_active());
  EXPECT_EQ(observer.changes, 3);
  bool capturing = true, enabled = false, external = false;
  track_->GetVideoState(&capturing, &enabled, &external);
  EXPECT_FALSE(capturing);
  EXPECT_TRUE(enabled);
  EXPECT_TRUE(external);
}

TEST_F(LocalVideoTrackTest, PushStateCountsOnlyForThePushSource) {
  Make(0);
  TrackChangeCounter observer;
  track_->SetTrackObserver(&observer);
  auto push = [this](bool on) {
    BusMessage(0x10020, VEXO_FROM_HERE)
        .AddParam("media_type", MakeIntParam(1))
        .AddParam("push", MakeBoolParam(on))
        .AddParam("elapse", MakeInt64Param(40))
        .Post(env_.engine());
    env_.Drain();
  };
  push(true);
  EXPECT_FALSE(track_->capturing());  // Source type 0: not a push source.
  pipeline_->SignalSourceTypeChanged(1);
  const int before = observer.changes;
  push(true);
  EXPECT_TRUE(track_->capturing());
  EXPECT_EQ(observer.changes, before + 1);
  push(true);
  EXPECT_EQ(observer.changes, before + 1);
}

// A send trace made after the source switched to pushed frames and the
// pushing began starts from those states when the track is attached to it:
// with every other condition holding, the video session begins at once.
TEST_F(LocalVideoTrackTest, SendTraceStartsFromTheCurrentSourceAndPushState) {
  Make(0);
  pipeline_->SignalSourceTypeChanged(1);
  BusMessage(0x10020, VEXO_FROM_HERE)
      .AddParam("media_type", MakeIntParam(1))
      .AddParam("push", MakeBoolParam(true))
      .AddParam("elapse", MakeInt64Param(0))
      .Post(env_.engine());
  env_.Drain();
  ASSERT_TRUE(track_->capturing());

  auto manager = std::make_shared<FailReportManager>(env_.engine());
  SendFrameTrace fresh(env_.engine(), "room", "user", "trace-stream", false);
  fresh.SetLogin(true);
  manager->AddSendFrameTrace(fresh);
  track_->SetFailReportManager(manager);
  SendFrameTrace* trace =
      manager->FindSendFrameTrace("room", "user", "trace-stream", false);
  ASSERT_NE(trace, nullptr);
  EXPECT_TRUE(trace->video_source_external());
  EXPECT_TRUE(trace->video_pushed());
  EXPECT_FALSE(trace->IsVideoInFlight());  // still being configured
  trace->Build();
  EXPECT_TRUE(trace->IsVideoInFlight());
}

// The media manager's stream record becomes the track's identity: room id,
// user id and session id find the stream's send trace.
TEST(PublishDescriptorOfTest, NamesTheTraceByRoomSessionAndUser) {
  audio_tracks::MediaStreamDescription d;
  d.stream_key = "key";
  d.stream_id = "stream";
  d.pc_session_id = "pc";
  d.room_id = "room";
  d.user_id = "alice";
  d.session_id = "sess";
  std::shared_ptr<PublishStreamDescriptor> out = PublishDescriptorOf(d);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ("key", out->text(1));
  EXPECT_EQ("stream", out->text(2));
  EXPECT_EQ("pc", out->text(3));
  EXPECT_EQ("room", out->text(6));
  EXPECT_EQ("alice", out->text(7));
  EXPECT_EQ("sess", out->text(8));
}

TEST_F(LocalVideoTrackTest, CaptureResolutionNoticeSetsTheCaptureProfile) {
  Make(0);
  BusMessage(0x10012, VEXO_FROM_HERE)
      .AddParam("internal_notify", MakeIntParam(6))
      .AddParam("width", MakeIntParam(1280))
      .AddParam("height", MakeIntParam(720))
      .AddParam("fps", MakeIntParam(30))
      .Post(env_.engine());
  EXPECT_EQ(track_->GetCaptureProfile(),
            (VideoProfile{1280, 720, 30, 0, 0, 0, 0, 1}));
}

TEST_F(LocalVideoTrackTest,
       SizeChangeIsPublishedAndAdoptedForNonCameraSources) {
  Make(0);
  TrackConfigurator configurator;
  track_->SetConfigurator(&configurator);
  track_->SetVideoProfiles({Layer(640, 360)});
  // The camera's size is adopted only when the capture follows the encoder.
  const struct {
    int32_t kind;
    int32_t preference;
    int32_t width;
    int32_t expected_width;
  } cases[] = {{0, 0, 800, 640}, {0, 2, 800, 800}, {3, 0, 1024, 1024}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind * 10 + c.preference);
    configurator.preference = c.preference;
    track_->OnLocalVideoSizeChanged(0, c.width, 450, 90, c.kind);
    EXPECT_EQ(track_->GetVideoProfiles()[0].width, c.expected_width);
  }
  const auto sizes = Extra(0x10005, 51);
  ASSERT_EQ(sizes.size(), 3u);
  EXPECT_EQ(sizes[0].Text("info"), "{width: 800, height: 450, rotation: 90}");
  EXPECT_EQ(sizes[0].Text("index"), "Main");
}

TEST_F(LocalVideoTrackTest, StartLoadsProfilesFromTheConfigurator) {
  Make(0);
  TrackConfigurator configurator;
  configurator.encode = {Layer(1280, 720)};
  configurator.camera_subs = {{Layer(320, 180)}};
  track_->SetConfigurator(&configurator);
  track_->Start();
  EXPECT_TRUE(track_->GetVideoProfiles().empty());  // Flag 7 off.
  configurator.flag7 = true;
  track_->Start();
  EXPECT_EQ(track_->GetVideoProfiles(),
            std::vector<VideoProfile>{Layer(1280, 720)});
  EXPECT_EQ(track_->GetSubVideoProfiles().size(), 1u);
  track_->Stop();
}

TEST_F(LocalVideoTrackTest, FirstFrameReportsTheTracksOwnIndexWithoutRotation) {
  Make(1);
  track_->OnFirstLocalVideoFrameCaptured(0, 1920, 1080, 33);
  const auto first = env_.Callbacks(50);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].Text("index"), "Screen");
  EXPECT_EQ(first[0].Text("info"), "{width: 1920, height: 1080, rotation: 0}");
}

TEST_F(LocalVideoTrackTest, ScreenStartTakesTheSubProfileAndTheOutputSize) {
  Make(1);
  TrackConfigurator configurator;
  configurator.screen_sub = {Layer(960, 540)};
  track_->SetConfigurator(&configurator);
  track_->SetVideoProfiles({Layer(1920, 1080)});
  track_->Start();
  EXPECT_EQ(track_->GetSubVideoProfiles(),
            (std::vector<std::vector<VideoProfile>>{{Layer(960, 540)}}));
  // Nothing came out of the pipeline yet: the first profile takes 0 x 0
  // and the track is not capturing.
  EXPECT_EQ(track_->GetVideoProfiles()[0].width, 0);
  EXPECT_FALSE(track_->capturing());
  track_->Stop();
}

TEST_F(LocalVideoTrackTest, TasksPostedBeforeDestructionDoNothingAfterIt) {
  Make(0);
  TrackChangeCounter observer;
  track_->SetTrackObserver(&observer);
  std::shared_ptr<TaskQueue> queue = env_.engine().GetWorkerQueue().lock();
  ASSERT_TRUE(queue);
  std::mutex gate;
  gate.lock();
  // Hold the worker queue so the track's task is still pending when the
  // track goes.
  queue->PostTask(VEXO_FROM_HERE, [&gate] {
    gate.lock();
    gate.unlock();
  });
  pipeline_->SignalFakeSourceChanged(true);
  track_.reset();
  gate.unlock();
  env_.Drain();
  EXPECT_EQ(observer.changes, 0);
}

TEST_F(LocalVideoTrackTest, FramesOfChangingSizeAgainstProfileCalls) {
  // A pusher delivers frames of two sizes (each a size change the track
  // adopts into its first profile) while the worker side replaces the
  // profiles, toggles the video and reads the state back.
  Make(1);
  TrackChangeCounter observer;
  track_->SetTrackObserver(&observer);
  track_->SetVideoProfiles({Layer(1280, 720)});
  track_->Start();
  std::atomic<bool> done{false};
  std::thread pusher([&] {
    for (int i = 0; i < 200; ++i) {
      auto frame = i % 2 ? nbr::NBRVideoFrame::CreateI420(64, 36)
                         : nbr::NBRVideoFrame::CreateI420(32, 18);
      frame->set_timestamp_ns((i + 1) * 33333333LL);
      pipeline_->PushVideoFrame(&frame);
    }
    done.store(true);
  });
  std::shared_ptr<TaskQueue> worker = env_.engine().GetWorkerQueue().lock();
  ASSERT_TRUE(worker);
  int i = 0;
  while (!done.load()) {
    // The owner's calls run on the worker queue, as in the engine.
    worker->PostTaskAndWait(VEXO_FROM_HERE, [&] {
      track_->SetVideoProfiles({Layer(1280 - 16 * (i % 4), 720)});
      track_->SetVideoEnabled(i % 2 == 0);
      LocalVideoProperty property;
      track_->FillInLocalVideoProperty(&property);
      EXPECT_EQ(track_->GetVideoProfiles().size(), 1u);
      bool capturing = false, enabled = false, external = false;
      track_->GetVideoState(&capturing, &enabled, &external);
    });
    ++i;
  }
  pusher.join();
  env_.Drain();
  track_->Stop();
  track_->SetTrackObserver(nullptr);
}

TEST(MediaControlProfilesTest, QueriesAndDefaults) {
  auto configer = std::make_shared<MediaControlConfiger>();
  MediaControlProfiles profiles(configer);
  EXPECT_FALSE(profiles.GetFlag7());
  configer->SetSimulcastMode(true);
  EXPECT_TRUE(profiles.GetFlag7());
  // Without a configer: one group with the default camera profile; with
  // one, the configer's layer groups (checked below).
  EXPECT_EQ(MediaControlProfiles(nullptr).GetCameraSubVideoProfiles(),
            (std::vector<std::vector<VideoProfile>>{
                {{640, 360, 15, 600, 1, 0, 0, 0}}}));
  EXPECT_TRUE(profiles.GetScreenSubVideoProfile().empty());
  VideoEncodeProfile sub;
  sub.width = 640;
  sub.height = 360;
  sub.fps = 5;
  sub.max_send_kbps = 300;
  sub.encode_preference = 2;
  configer->SetScreenSubVideoProfile({sub});
  EXPECT_EQ(profiles.GetScreenSubVideoProfile(),
            (std::vector<VideoProfile>{{640, 360, 5, 300, 2, 0, 0, 0}}));
  EXPECT_EQ(profiles.GetMaxPublishProfile(), VideoProfile());
  MediaProfileLimit portrait;
  portrait.width = 720;
  portrait.height = 1280;
  portrait.frame_rate = 30;
  configer->SetMaxPublishProfile(portrait);
  const VideoProfile max = profiles.GetMaxPublishProfile();
  EXPECT_EQ(max.width, 1280);
  EXPECT_EQ(max.height, 720);
  EXPECT_EQ(max.fps, 30);
  VideoEncodeProfile encode;
  encode.width = 640;
  encode.height = 360;
  encode.fps = 15;
  encode.max_send_kbps = 800;
  encode.codec_name = 1;
  encode.codec_mode = 2;
  // Without simulcast the single profile is published as given (simulcast
  // would complete it to a ladder of smaller layers).
  configer->SetSimulcastMode(false);
  configer->SetVideoEncodeProfiles({encode}, true);
  EXPECT_EQ(profiles.GetVideoEncodeProfiles(),
            (std::vector<VideoProfile>{{640, 360, 15, 800, 0, 1, 0, 2}}));
  VideoCaptureSettings capture;
  capture.capture_preference = 2;
  configer->SetVideoCaptureConfig(capture);
  EXPECT_EQ(profiles.GetCapturePreference(), 2);
  EXPECT_FALSE(MediaControlProfiles(nullptr).GetFlag7());

  // With simulcast, the sub profiles are the configer's layer groups.
  configer->SetSimulcastMode(true);
  encode.width = 1280;
  encode.height = 720;
  encode.max_send_kbps = 1500;
  configer->SetVideoEncodeProfiles({encode}, true);
  const auto groups = configer->GetSimulcastLayerGroups();
  const auto subs = profiles.GetCameraSubVideoProfiles();
  ASSERT_EQ(subs.size(), groups.size());
  ASSERT_FALSE(groups.empty());
  for (size_t g = 0; g < groups.size(); ++g) {
    ASSERT_EQ(subs[g].size(), groups[g].size());
    for (size_t i = 0; i < groups[g].size(); ++i) {
      EXPECT_EQ(subs[g][i].width, groups[g][i].width);
      EXPECT_EQ(subs[g][i].height, groups[g][i].height);
      EXPECT_EQ(subs[g][i].kbps, groups[g][i].max_send_kbps);
    }
  }
}

// ---------------------------------------------------------------------------
// The track as the room's stream publisher drives it.

class RecordingPublishEvents : public PublishTrackEvents {
 public:
  void OnAttributesChanged() override { ++attribute_changes; }
  void OnFirstFrameSent(int32_t kind) override { first_frames.push_back(kind); }
  void OnTrackNotice() override {}
  int attribute_changes = 0;
  std::vector<int32_t> first_frames;
};

TEST_F(LocalVideoTrackTest, RoomStreamFlagAndTraceHooksAreTheTracksOwnState) {
  Make(0);
  ::vexo::LocalVideoTrack& face = *track_;
  RecordingSendTrack& send = send_a_;
  track_->OnVideoSendTrackReady("s", &send);
  send.mutes.clear();

  face.SetStreamFlag(false);
  EXPECT_FALSE(face.stream_flag());
  EXPECT_FALSE(track_->IsVideoEnabled());
  EXPECT_EQ(send.mutes, std::vector<bool>{true});
  face.FrameTraceHook1(17);
  SignalingStreamMedia attributes;
  attributes.localvideo = true;
  face.FillInLocalVideoProperty(&attributes);
  EXPECT_FALSE(attributes.localvideo);
  EXPECT_EQ(attributes.firstFrameSessionId, 17);
  face.FrameTraceHook2(17);
  EXPECT_EQ(send.session_ids, (std::vector<uint16_t>{17, 0}));
  face.SetStreamFlag(true);
  face.FillInLocalVideoProperty(&attributes);
  EXPECT_TRUE(attributes.localvideo);
  track_->OnVideoSendTrackRemove("s");
}

TEST_F(LocalVideoTrackTest,
       RoomPublisherHearsChangesAndFirstPacketOnTheWorker) {
  Make(0);
  ::vexo::LocalVideoTrack& face = *track_;
  RecordingPublishEvents events;
  face.RegisterEvents(&events);
  pipeline_->SignalCaptureStateChanged(true);
  track_->OnFirstPacketArrived("s", 5);
  env_.Drain();
  EXPECT_EQ(events.attribute_changes, 1);
  EXPECT_EQ(events.first_frames, std::vector<int32_t>{2});
  face.RegisterEvents(nullptr);
  track_->OnFirstPacketArrived("s", 6);
  env_.Drain();
  EXPECT_EQ(events.first_frames, std::vector<int32_t>{2});
}

}  // namespace
}  // namespace video_tracks
}  // namespace vexo
