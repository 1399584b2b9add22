#include "engine/video_track/remote_video_track.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/media_manager/frame_forwarder.h"
#include "media_engine/engine/nbr_engine_event_hub.h"
#include "media_engine/tracks/nbr_track_hub_observers.h"
#include "media_engine/tracks/nbr_track_params.h"
#include "media_engine/tracks/nbr_tracks.h"
#include "media_engine/video_frame/nbr_video_frame.h"
#include "room/signaling/signaling_message.h"
#include "room/streams/remote_stream_info.h"
#include "room/streams/stream_subscriber.h"
#include "rtc/util/logsdk/telemetry_event_args.h"
#include "stats/traces/fail_report_manager.h"
#include "stats/traces/frame_traces.h"
#include "stats/traces/telemetry_recorder.h"
#include "tests/engine/video_source/video_source_test_support.h"

namespace vexo {
namespace video_tracks {
namespace {

using video_source_test::RecordedMessage;
using video_source_test::TestEngine;

// A receive track that records what the remote track asks of it.
class RecordingReceiveTrack : public nbr::NBRVideoReceiveTrackInterface {
 public:
  RecordingReceiveTrack()
      : nbr::NBRVideoReceiveTrackInterface(
            "VRT1",
            nbr::create_track_config(nbr::kNBRVideoReceiveTrack, 1),
            nullptr) {}
  void release_pipelines() override {}
  std::shared_ptr<nbr::NBRPipeline> get_pipeline(int32_t) override {
    return nullptr;
  }
  bool link_pipelines() override { return true; }
  int32_t set_state(int32_t) override { return 0; }
  int32_t get_parameters(nbr::VideoReceiveTrackParams&) override { return 0; }
  int32_t set_parameters(nbr::VideoReceiveTrackParams&) override { return 0; }
  int32_t update_parameters(RtpParameters) override { return 0; }
  void set_subscribe_event_session_id(uint16_t id) override {
    session_ids.push_back(id);
  }
  void update_subscribe_params(nbr::NBRVideoSubscribeParams p) override {
    subscribe_params.push_back(p);
  }
  void set_jitter_buffer_minimum_delay(uint16_t) override {}
  void set_event_observer(nbr::NBRTrackEventObserver* o) override {
    observers.push_back(o);
  }
  int32_t set_video_sink(VideoSinkInterface*) override { return 0; }
  int32_t set_video_render(std::shared_ptr<nbr::NBRVideoRender> r) override {
    renders.push_back(r);
    return 0;
  }
  bool has_video_render() override { return !renders.empty(); }
  int32_t set_video_encoded_sink(
      std::shared_ptr<nbr::NBREncodedFrameSink>) override {
    ++encoded_sinks;
    return 0;
  }
  int32_t set_video_decoder_controller(
      std::shared_ptr<nbr::NBRVideoDecoderController>) override {
    return 0;
  }
  int32_t set_mute(bool mute) override {
    mutes.push_back(mute);
    return 0;
  }
  int32_t set_stream_direction(int32_t d) override {
    directions.push_back(d);
    return 0;
  }
  int32_t set_avsync_stream_id(std::string id) override {
    sync_ids.push_back(id);
    return 0;
  }

  std::vector<uint16_t> session_ids;
  std::vector<nbr::NBRVideoSubscribeParams> subscribe_params;
  std::vector<nbr::NBRTrackEventObserver*> observers;
  std::vector<std::shared_ptr<nbr::NBRVideoRender>> renders;
  int encoded_sinks = 0;
  std::vector<bool> mutes;
  std::vector<int32_t> directions;
  std::vector<std::string> sync_ids;
};

// The track with the media engine's answer given by the test.
class AnsweredTrack : public RemoteVideoTrack {
 public:
  using RemoteVideoTrack::RemoteVideoTrack;
  MaxSubscribeLayerResult QueryMaxSubscribeLayer(
      const SubscribeLayerRequest& request) override {
    requests.push_back(request);
    if (!answer)
      return RemoteVideoTrack::QueryMaxSubscribeLayer(request);
    return *answer;
  }
  std::optional<MaxSubscribeLayerResult> answer;
  std::vector<SubscribeLayerRequest> requests;
};

class CountingListener : public SubscribeListener {
 public:
  void OnSubscribeChanged() override { ++changes; }
  void OnFirstPacketArrived(int32_t kind,
                            const std::string& stream_id,
                            const std::string&,
                            int64_t value) override {
    first_packets.push_back({kind, stream_id, value});
  }
  struct FirstPacket {
    int32_t kind;
    std::string stream_id;
    int64_t value;
  };
  int changes = 0;
  std::vector<FirstPacket> first_packets;
};

class RecordingSubscriberObserver : public SubscriberObserver {
 public:
  void OnDecodeStall(const std::string&,
                     const std::string&,
                     bool stalled) override {
    stalls.push_back(stalled);
  }
  void OnFirstPacket(const std::string&, const std::string&) override {
    ++first_packets;
  }
  void OnFirstFrameDecoded(const std::string&, const std::string&) override {
    ++first_decoded;
  }
  std::vector<bool> stalls;
  int first_packets = 0;
  int first_decoded = 0;
};

MaxSubscribeLayerResult Answer(bool muted, uint8_t index, uint8_t layer) {
  MaxSubscribeLayerResult r;
  r.muted = muted;
  r.spatial = index;
  r.temporal = layer;
  r.valid = false;
  return r;
}

std::unique_ptr<VideoReceiveEvent> Event(uint32_t type,
                                         int64_t utc_ms = 1000,
                                         uint16_t first = 7,
                                         uint16_t second = 9) {
  auto event = std::make_unique<VideoReceiveEvent>();
  event->type = type;
  event->utc_ms = utc_ms;
  event->first = first;
  event->second = second;
  return event;
}

class RemoteVideoTrackTest : public ::testing::Test {
 protected:
  RemoteVideoTrackTest() {
    for (int32_t type : {0x10002, 0x10005}) {
      MessageBus::SubscribeAnonymous(
          type,
          [this, type](const BusMessage& m) {
            std::lock_guard<std::mutex> lock(mutex_);
            RecordedMessage record;
            record.type = type;
            record.message = m;
            records_.push_back(record);
          },
          env_.engine());
    }
    Make("stream-0001", 0);
  }
  ~RemoteVideoTrackTest() override {
    env_.Drain();
    track_.reset();
    env_.Drain();
  }

  void Make(const std::string& stream_id, int32_t index) {
    track_ = std::make_shared<AnsweredTrack>(env_.engine(), stream_id, nullptr);
    auto record = std::make_shared<ReceiveStreamRecord>();
    record->stream_id = stream_id;
    record->event_session_id = "pc-1";
    record->user_id = "bob";
    record->room_id = "room";
    record->session_id = "sess";
    record->stream_index = index;
    track_->SetStreamInfo(record);
    track_->SetClocksForTesting([this] { return now_ns_; },
                                [this] { return now_ms_; });
    track_->SetSubscribeListener(&listener_);
  }
  void Describe(int profiles) {
    RemoteStreamDescription d;
    d.user_id = "bob";
    for (int i = 0; i < profiles; ++i)
      d.video_profiles.push_back({1280 >> i, 720 >> i, 30, 1500 >> i});
    d.sub_layers.push_back({1, 5, 320, 180, 15, 200});
    d.sub_layers.push_back({2, 6, 160, 90, 15, 100});
    track_->SetRemoteStreamDescription(d);
  }
  void Subscribe(int32_t index, int32_t layer, bool video = true) {
    SubscribeVideoConfig c;
    c.subscribe_video = video;
    c.video_index = index;
    c.svc_layer = layer;
    c.framerate = 15;
    track_->SetSubscribeConfig(c);
  }
  void Post(std::unique_ptr<VideoReceiveEvent> event, int32_t kind = 2) {
    track_->OnTrackEvent(kind, std::move(event));
    env_.Drain();
  }
  std::vector<RecordedMessage> Callbacks(int32_t id) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<RecordedMessage> out;
    for (const auto& r : records_) {
      if (r.Callback() == id)
        out.push_back(r);
    }
    return out;
  }
  void AddTrace(bool screen = false) {
    reports_ = std::make_shared<FailReportManager>(env_.engine());
    reports_->AddRecvFrameTrace(
        RecvFrameTrace(env_.engine(), "room", "sess", "bob", screen));
    track_->SetFailReportManager(reports_);
  }
  RecvFrameTrace* Trace(bool screen = false) {
    return reports_->FindRecvFrameTrace("room", "sess", "bob", screen);
  }

  TestEngine env_;
  std::mutex mutex_;
  std::vector<RecordedMessage> records_;
  CountingListener listener_;
  std::shared_ptr<AnsweredTrack> track_;
  std::shared_ptr<FailReportManager> reports_;
  int64_t now_ns_ = 5'000'000'000;
  int64_t now_ms_ = 5000;
};

TEST_F(RemoteVideoTrackTest, PerformanceLimitsAdjustTheReceivedLayer) {
  const struct {
    int profiles;
    int32_t user_index, user_layer;
    uint8_t perf_index, perf_layer;
    bool perf_muted;
    int32_t index, layer;
    bool enabled;
  } rows[] = {
      // user_svc_layer 0 takes any limit; a larger one is lowered; a
      // smaller one stays.
      {2, 0, 0, 0, 2, false, 0, 2, true},
      {2, 0, 3, 0, 2, false, 0, 2, true},
      {2, 0, 1, 0, 2, false, 0, 1, true},
      // A smaller picture than the user's is imposed; one past the
      // profiles, or the no-answer 255, changes nothing.
      {2, 0, 0, 1, 0, false, 1, 0, true},
      {2, 0, 0, 2, 0, false, 0, 0, true},
      {2, 1, 0, 0, 0, false, 1, 0, true},
      {2, 0, 0, 255, 255, false, 0, 0, true},
      {2, 0, 0, 255, 2, false, 0, 0, true},
      {3, 0, 0, 255, 0, true, 0, 0, false},
  };
  for (const auto& row : rows) {
    Describe(row.profiles);
    Subscribe(row.user_index, row.user_layer);
    track_->answer = Answer(row.perf_muted, row.perf_index, row.perf_layer);
    SubscribeState state;
    track_->GetSubscribeState(true, &state);
    EXPECT_EQ(state.video_index, row.index) << int{row.perf_index};
    EXPECT_EQ(state.svc_layer, row.layer) << int{row.perf_layer};
    EXPECT_EQ(state.enabled, row.enabled);
    EXPECT_EQ(state.framerate, 15);
    if (row.index != row.user_index) {
      EXPECT_EQ(track_->fallback_index(), -1);
    }
  }
  // The request carries the stream's pictures and the earlier adjustment.
  ASSERT_FALSE(track_->requests.empty());
  const SubscribeLayerRequest& last = track_->requests.back();
  EXPECT_EQ(last.layers.size(), 3u);
  EXPECT_EQ(last.layers[1].width, 640);
  EXPECT_EQ(last.layers[1].framerate, 30);
  EXPECT_FALSE(last.screen);
}

TEST_F(RemoteVideoTrackTest, WithoutProfilesOrFactoryNothingIsAdjusted) {
  Describe(2);
  Subscribe(0, 0);
  track_->answer = Answer(false, 1, 1);
  SubscribeState state;
  track_->GetSubscribeState(true, &state);
  EXPECT_EQ(track_->adjusted_index(), 1);
  // No profiles: the adjustment goes and the engine is not asked.
  Describe(0);
  const size_t asked = track_->requests.size();
  track_->GetSubscribeState(true, &state);
  EXPECT_EQ(track_->requests.size(), asked);
  EXPECT_EQ(track_->adjusted_index(), -1);
  EXPECT_EQ(track_->adjusted_svc_layer(), -1);
  EXPECT_FALSE(track_->adjusted_mute());
  // No peer-connection factory: the defaults (255, 255) leave all at -1 and
  // nothing is reported.
  Describe(2);
  track_->answer.reset();
  track_->GetSubscribeState(true, &state);
  EXPECT_EQ(track_->adjusted_index(), -1);
  EXPECT_EQ(track_->adjusted_svc_layer(), -1);
  EXPECT_TRUE(Callbacks(154).empty());
  // A reported answer is published as "GetMaxSubscribeLayer".
  MaxSubscribeLayerResult reported = Answer(false, 1, 0);
  reported.valid = true;
  reported.state_name = "level2";
  track_->answer = reported;
  track_->GetSubscribeState(true, &state);
  auto records = Callbacks(154);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].type, 0x10005);
  EXPECT_EQ(records[0].Text("remoteUser"), "bob");
  EXPECT_EQ(records[0].Text("degradeLevel"), "level2");
}

TEST_F(RemoteVideoTrackTest, ServerUpdatesMoveTheLayerAndTellTheListener) {
  Describe(3);
  Subscribe(1, 2);
  auto update = [&](bool muted, uint32_t sid, uint32_t tid) {
    auto event = Event(11);
    event->perf_muted = muted ? 1 : 0;
    event->perf_sub_sid = sid;
    event->perf_sub_tid = tid;
    event->degrade_level = "L";
    Post(std::move(event));
  };
  // Muted: only the mute flag changes (and the listener hears of it).
  update(true, 2, 1);
  EXPECT_TRUE(track_->adjusted_mute());
  EXPECT_EQ(track_->adjusted_index(), -1);
  EXPECT_EQ(listener_.changes, 1);
  // An index below the user's is ignored; the unmute is a change.
  update(false, 0, 0);
  EXPECT_FALSE(track_->adjusted_mute());
  EXPECT_EQ(track_->adjusted_index(), -1);
  EXPECT_EQ(listener_.changes, 2);
  // A smaller picture and a lower layer.
  update(false, 2, 1);
  EXPECT_EQ(track_->GetCurrentVideoIndex(), 2);
  EXPECT_EQ(track_->current_svc_layer(), 1);
  EXPECT_EQ(track_->GetCurrentSubIndex(), 6);
  EXPECT_EQ(listener_.changes, 3);
  // Layer 0 brings the user's layer back and tells the listener.
  update(false, 2, 0);
  EXPECT_EQ(track_->current_svc_layer(), 2);
  EXPECT_EQ(listener_.changes, 4);
  // Nothing changes: nothing told.
  update(false, 2, 0);
  EXPECT_EQ(listener_.changes, 4);
  // Each update was reported as "OnUpdateSubscribeInfo".
  auto records = Callbacks(153);
  ASSERT_EQ(records.size(), 5u);
  EXPECT_EQ(records[0].Text("degradeLevel"), "L");
  // Unsubscribed video: updates change nothing.
  Subscribe(1, 2, false);
  update(true, 2, 1);
  EXPECT_FALSE(track_->adjusted_mute());
}

TEST_F(RemoteVideoTrackTest, FirstEventsAreKeptOnceAndTracedEachTime) {
  AddTrace();
  RecordingSubscriberObserver observer;
  SharedObserver holder(&observer);
  track_->SetSubscriberObserver(holder.Share());
  track_->SetSubscribeStartTime(4000);
  Post(Event(0, 100));
  Post(Event(0, 200));
  EXPECT_EQ(observer.first_packets, 1);
  Post(Event(1, 300));
  Post(Event(1, 400, 8, 9));
  Post(Event(2, 500));
  Post(Event(3, 600));
  Post(Event(3, 700));
  EXPECT_EQ(observer.first_decoded, 1);
  // The trace reported each first packet and first frame it was given, the
  // last first frame for the pair (local 9, remote 8).
  std::shared_ptr<RecordingTelemetryEventWriter> recorder =
      GetTelemetryRecorder(env_.engine());
  ASSERT_NE(recorder, nullptr);
  int first_packets = 0;
  std::vector<uint32_t> first_frame_remotes;
  for (const TelemetryCall& call : recorder->Calls()) {
    if (call.operation == "WriteRtcRecvFirstPacket")
      ++first_packets;
    if (call.operation != "WriteRtcRecvFirstFrame")
      continue;
    const auto& args =
        std::any_cast<const FirstFrameEventArgs&>(call.args.at(0));
    first_frame_remotes.push_back(*args.remote_event_session_id);
  }
  EXPECT_EQ(first_packets, 2);
  ASSERT_EQ(first_frame_remotes.size(), 2u);
  EXPECT_EQ(first_frame_remotes.back(), 8u);
  auto count = [&recorder](const char* operation) {
    int n = 0;
    for (const TelemetryCall& call : recorder->Calls())
      n += call.operation == operation ? 1 : 0;
    return n;
  };
  EXPECT_EQ(count("WriteRtcDecodeFirstFrame"), 1);
  // The same pair of ids succeeds once.
  EXPECT_EQ(count("WriteRtcFirstFrame"), 1);
  auto renders = env_.Telemetry("FirstRemoteVideoRenderMessage");
  ASSERT_EQ(renders.size(), 1u);
  EXPECT_EQ(renders[0].room_key, "room_sess");
  EXPECT_EQ(ArgInt(renders[0], 3), 1000);
  // Zero ids write no milestone.
  Post(Event(0, 800, 0, 5));
  EXPECT_EQ(count("WriteRtcRecvFirstPacket"), 2);
  // The media start report needs every first time and the render time.
  track_->SetMediaStartValue(42);
  EXPECT_TRUE(env_.Telemetry("MediaStartProcessMessage").empty());
  track_->MarkFirstRenderTime();
  track_->SetMediaStartValue(0);
  EXPECT_TRUE(env_.Telemetry("MediaStartProcessMessage").empty());
  track_->SetMediaStartValue(7);
  track_->SetMediaStartValue(8);
  auto starts = env_.Telemetry("MediaStartProcessMessage");
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(MediaStartText(starts[0]).rfind("7|300|500|600|", 0), 0u)
      << MediaStartText(starts[0]);
  holder.Reset();
}

TEST_F(RemoteVideoTrackTest, EventsBecomeCallbackRecords) {
  // Size change: rotation 45 reads 0; 270 stays.
  auto size = Event(5);
  size->width = 640;
  size->height = 360;
  size->rotation = 45;
  Post(std::move(size));
  auto turned = Event(5);
  turned->rotation = 270;
  Post(std::move(turned));
  auto sizes = Callbacks(52);
  ASSERT_EQ(sizes.size(), 2u);
  EXPECT_EQ(sizes[0].Value<VideoFrameInfo>("info").rotation, 0);
  EXPECT_EQ(sizes[0].Value<VideoFrameInfo>("info").width, 640);
  EXPECT_EQ(sizes[1].Value<VideoFrameInfo>("info").rotation, 270);
  // The render proxy's size notice keeps its rotation.
  track_->OnVideoSizeChanged(320, 180, 45, 0);
  EXPECT_EQ(Callbacks(52).back().Value<VideoFrameInfo>("info").rotation, 45);
  // External surface: every time, "elapsed" 0, with telemetry.
  Post(Event(6));
  Post(Event(6));
  auto surfaces = Callbacks(151);
  ASSERT_EQ(surfaces.size(), 2u);
  EXPECT_EQ(surfaces[1].Value<int32_t>("elapsed", -1), 0);
  EXPECT_EQ(env_.Telemetry("FirstRemoteVideoRenderMessage").size(), 2u);
  // Internal surface (7, 9), codec exception (8), ignored (10, 12, kind 1).
  Post(Event(7));
  Post(Event(9));
  Post(Event(8));
  Post(Event(10));
  Post(Event(12));
  Post(Event(7), 1);
  EXPECT_EQ(Callbacks(152).size(), 2u);
  auto errors = env_.Telemetry("RtcErrorMessage");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(ArgInt(errors[0], 1), 9999);
  // Fallback: the reason table and the announced index.
  const struct {
    uint8_t kind, before, after;
    int32_t reason;
  } fallbacks[] = {{1, 0, 1, 1}, {4, 0, 2, 4}, {4, 2, 0, 6}, {9, 0, 1, -1}};
  for (const auto& f : fallbacks) {
    auto event = Event(4);
    event->reason_kind = f.kind;
    event->before_index = f.before;
    event->after_index = f.after;
    event->after_enable = true;
    Post(std::move(event));
    EXPECT_EQ(
        Callbacks(68).back().Value<SubscribeFallbackEvent>("event").reason,
        f.reason);
    EXPECT_EQ(track_->fallback_index(), f.after);
  }
  EXPECT_EQ(Callbacks(68).front().Text("event"),
            "user_id: bob, is_screen: 0,before_video_index: 0, "
            "after_video_index: 1, before_enable: 0, after_enable: 1, "
            "reason: subscribe_fallback_by_performance");
}

TEST_F(RemoteVideoTrackTest, EventHubRecordsBecomeTrackEvents) {
  // What the media engine's event hub relays for a video receive track.
  Describe(3);
  Subscribe(0, 0);
  nbr::NBRReceiveEventRecord size;
  size.kind = 5;
  size.width = 640;
  size.height = 360;
  size.rotation = 90;
  track_->OnEvent(2, std::make_unique<nbr::NBRReceiveHubEvent>(size));
  nbr::NBRReceiveEventRecord limits;
  limits.kind = 11;
  limits.f3203 = 2;
  limits.f3204 = 1;
  limits.f3206 = 3;
  limits.text = "kMainToS1";
  track_->OnEvent(2, std::make_unique<nbr::NBRReceiveHubEvent>(limits));
  nbr::NBRReceiveEventRecord fallback;
  fallback.kind = 4;
  fallback.f1010 = 0;
  fallback.f1008 = 0;
  fallback.f1009 = 1;
  fallback.f1011 = true;
  track_->OnEvent(2, std::make_unique<nbr::NBRReceiveHubEvent>(fallback));
  env_.Drain();
  auto sizes = Callbacks(52);
  ASSERT_EQ(sizes.size(), 1u);
  EXPECT_EQ(sizes[0].Value<VideoFrameInfo>("info").height, 360);
  EXPECT_EQ(sizes[0].Value<VideoFrameInfo>("info").rotation, 90);
  auto updates = Callbacks(153);
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_EQ(updates[0].Text("degradeLevel"), "kMainToS1");
  EXPECT_EQ(track_->GetCurrentVideoIndex(), 2);
  EXPECT_EQ(track_->current_svc_layer(), 1);
  auto fallbacks = Callbacks(68);
  ASSERT_EQ(fallbacks.size(), 1u);
  const auto fb = fallbacks[0].Value<SubscribeFallbackEvent>("event");
  EXPECT_EQ(fb.after_video_index, 1);
  EXPECT_TRUE(fb.after_enable);
  EXPECT_EQ(fb.reason, 0);
}

// Where the callback dispatcher reads them: the remote stream key's room
// id, user id and stream index at the fourth to sixth places, the frame
// information at the seventh.
void ExpectKeyAndInfoPlaces(const RecordedMessage& record) {
  const auto& params = record.message.params();
  ASSERT_GE(params.size(), 7u);
  EXPECT_EQ(params[3].first, "stream_room_id");
  EXPECT_EQ(*params[3].second->text, record.Text("room_id"));
  EXPECT_EQ(params[4].first, "user_id");
  EXPECT_EQ(params[6].first, "info");
}

TEST_F(RemoteVideoTrackTest, RenderNoticesAndStreamType) {
  track_->OnFirstFrameDecoded(640, 360, 0);
  auto decoded = Callbacks(53);
  ASSERT_EQ(decoded.size(), 1u);
  EXPECT_EQ(decoded[0].type, 0x10005);
  ExpectKeyAndInfoPlaces(decoded[0]);
  track_->OnFirstFrameRendered(640, 360, 0);
  ASSERT_EQ(Callbacks(54).size(), 1u);
  ExpectKeyAndInfoPlaces(Callbacks(54)[0]);
  track_->OnVideoSizeChanged(320, 180, 90, 0);
  ExpectKeyAndInfoPlaces(Callbacks(52).back());
  // A public stream (no room ids) reports on the engine's message type.
  Make("public-1", 0);
  auto record = std::make_shared<ReceiveStreamRecord>();
  record->stream_id = "public-1";
  track_->SetStreamInfo(record);
  track_->OnFirstFrameDecoded(320, 180, 0);
  auto public_decoded = Callbacks(100);
  ASSERT_EQ(public_decoded.size(), 1u);
  EXPECT_EQ(public_decoded[0].type, 0x10002);
  EXPECT_EQ(public_decoded[0].Text("stream_id"), "public-1");
  // Stream type 1 after 0: "event" 0; the same type again: nothing.
  track_->OnSetVideoStreamType(1);
  track_->OnSetVideoStreamType(1);
  auto sei = Callbacks(104);
  ASSERT_EQ(sei.size(), 1u);
  EXPECT_EQ(sei[0].Value<int32_t>("event", -1), 0);
  track_->OnSetVideoStreamType(2);
  EXPECT_EQ(Callbacks(104).back().Value<int32_t>("event", -1), 1);
}

TEST_F(RemoteVideoTrackTest, AttachReplaysAndDetachLetsGo) {
  AddTrace();
  Describe(2);
  Subscribe(1, 0);
  track_->SetSubscribeEventSessionId(12);  // waits for the receive track
  track_->SetAVSyncStreamId("audio-src", "audio-1");
  track_->SetAVSyncStreamId("audio-src", "audio-1");
  EXPECT_TRUE(Callbacks(150).empty());
  track_->SetStreamDirection(3);
  RecordingReceiveTrack receive;
  track_->OnVideoReceiveTrackReady("stream-0001", &receive);
  EXPECT_EQ(receive.session_ids, std::vector<uint16_t>{12});
  EXPECT_EQ(Trace()->track_session_id(2), 12);
  EXPECT_EQ(receive.sync_ids, std::vector<std::string>{"audio-1"});
  EXPECT_EQ(Callbacks(150).size(), 1u);
  ASSERT_EQ(receive.observers.size(), 1u);
  EXPECT_EQ(receive.observers[0], track_.get());
  ASSERT_EQ(receive.renders.size(), 1u);
  EXPECT_EQ(receive.renders[0], track_->GetRenderSink());
  EXPECT_EQ(receive.mutes, std::vector<bool>{false});
  ASSERT_EQ(receive.subscribe_params.size(), 1u);
  EXPECT_EQ(receive.subscribe_params[0].max_width, 640);
  EXPECT_TRUE(receive.directions.empty());  // not replayed
  // The same id again sends nothing; a new one goes on at once.
  track_->SetAVSyncStreamId("audio-src", "audio-1");
  track_->SetAVSyncStreamId("audio-src", "audio-2");
  EXPECT_EQ(receive.sync_ids.back(), "audio-2");
  EXPECT_EQ(Callbacks(150).size(), 2u);
  track_->SetRenderEnabled(false);
  EXPECT_EQ(receive.mutes.back(), true);
  track_->SetAsPriority(4);
  EXPECT_EQ(receive.subscribe_params.size(), 2u);
  track_->SetAsPriority(4);
  EXPECT_EQ(receive.subscribe_params.size(), 2u);
  // Events relayed by the receive track arrive through the observer face.
  std::unique_ptr<nbr::NBRTrackEvent> relayed = Event(7);
  receive.observers[0]->OnEvent(2, std::move(relayed));
  env_.Drain();
  EXPECT_EQ(Callbacks(152).size(), 1u);
  track_->DetachRender();
  EXPECT_EQ(track_->receive_track(), nullptr);
  EXPECT_EQ(receive.observers.back(), nullptr);
  EXPECT_EQ(receive.renders.back(), nullptr);
  EXPECT_FALSE(track_->subscribe_video());
  // Without a receive track the calls keep their values.
  track_->SetStreamDirection(5);
  EXPECT_EQ(receive.directions.size(), 0u);
}

TEST_F(RemoteVideoTrackTest, RestartedStreamAttachesItsTrackAsSubscribed) {
  // A stream that is stopped (DetachSink) and started again (AttachSink),
  // as a played public stream is after a lost connection, attaches its new
  // receive track with the subscription it had: a public stream never gets
  // a subscribe config, a room stream keeps its last one.
  struct Case {
    const char* name;
    int configured;  // -1: no subscribe config, else its subscribe_video
    bool muted;
  };
  const Case cases[] = {
      {"public stream", -1, false},
      {"subscribed", 1, false},
      {"unsubscribed", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Make("stream-0001", 0);
    Describe(1);
    if (c.configured >= 0)
      Subscribe(0, 0, c.configured == 1);
    track_->AttachSink();
    RecordingReceiveTrack first;
    track_->OnVideoReceiveTrackReady("stream-0001", &first);
    ASSERT_FALSE(first.mutes.empty());
    EXPECT_EQ(first.mutes.back(), c.muted);
    track_->DetachSink();
    EXPECT_FALSE(track_->subscribe_video());
    track_->AttachSink();
    EXPECT_EQ(track_->subscribe_video(), !c.muted);
    RecordingReceiveTrack second;
    track_->OnVideoReceiveTrackReady("stream-0001", &second);
    ASSERT_FALSE(second.mutes.empty());
    EXPECT_EQ(second.mutes.back(), c.muted);
    track_->DetachSink();
    env_.Drain();
  }
}

TEST_F(RemoteVideoTrackTest, StatisticsTakeActiveTimeAndReportStalls) {
  RecordingSubscriberObserver observer;
  SharedObserver holder(&observer);
  track_->SetSubscriberObserver(holder.Share());
  Describe(2);
  // Decode rates by frames between snapshots one second apart.
  RemoteVideoRenderStats stats;
  track_->GetStreamStats(&stats);  // first snapshot: no rate yet
  auto frames = [&](int n) {
    for (int i = 0; i < n; ++i) {
      auto frame = std::make_unique<nbr::NBRVideoFrame>(nbr::kPixelFormatI420);
      frame->set_width(64);
      frame->set_height(36);
      track_->GetRenderProxy()->OnFrame(std::move(frame));
    }
    now_ms_ += 1000;
    track_->GetStreamStats(&stats);
  };
  observer.stalls.clear();
  frames(3);
  EXPECT_EQ(stats.decode_fps, 3);
  EXPECT_TRUE(observer.stalls.empty());
  frames(1);
  frames(5);
  EXPECT_EQ(observer.stalls, (std::vector<bool>{true, false}));
  EXPECT_EQ(stats.decode_count, 9);
  // Active render time: paused at start; resumed 1.5 s, paused, 0.7 s
  // more after a resume.
  EXPECT_EQ(stats.active_render_ms, 0);
  track_->ResumeRenderStats();
  now_ns_ += 1'500'000'000;
  track_->PauseRenderStats();
  now_ns_ += 9'000'000'000;
  track_->ResumeRenderStats();
  now_ns_ += 700'000'000;
  track_->GetStreamStats(&stats);
  EXPECT_EQ(stats.active_render_ms, 2200);
  now_ns_ += 300'000'000;
  track_->GetStreamStats(&stats);
  EXPECT_EQ(stats.active_render_ms, 300);
  EXPECT_EQ(stats.reported_index, 0);
  EXPECT_FALSE(stats.muted);
  // Screen streams give no stall notice.
  Make("screen-1", 1);
  track_->SetSubscriberObserver(holder.Share());
  observer.stalls.clear();
  track_->GetStreamStats(&stats);
  now_ms_ += 1000;
  track_->GetStreamStats(&stats);
  EXPECT_TRUE(observer.stalls.empty());
  EXPECT_EQ(stats.stream_index, 1);
  holder.Reset();
}

TEST_F(RemoteVideoTrackTest, SubscribeResolutionAndFirstPacket) {
  track_->OnFirstPacketArrived("stream-0001", "track", "video", 77);
  ASSERT_EQ(listener_.first_packets.size(), 1u);
  EXPECT_EQ(listener_.first_packets[0].kind, 2);
  EXPECT_EQ(listener_.first_packets[0].value, 77);
  // The sub-layer row when one is chosen, else the user's profile row;
  // negative and missing rows name nothing.
  Describe(2);
  const struct {
    int32_t sub_index, video_index;
    bool chosen;
    int32_t width, height;
  } rows[] = {
      {-1, 1, true, 640, 360}, {0, 1, true, 320, 180}, {1, 0, true, 160, 90},
      {2, 0, false, 0, 0},     {-3, 0, false, 0, 0},   {-1, 2, false, 0, 0},
      {-1, -1, false, 0, 0},
  };
  for (const auto& row : rows) {
    SubscribeVideoConfig c;
    c.sub_index = row.sub_index;
    c.video_index = row.video_index;
    track_->SetSubscribeConfig(c);
    int32_t width = 0, height = 0;
    EXPECT_EQ(track_->ChooseSubscribeResolution(&width, &height), row.chosen)
        << row.sub_index << " " << row.video_index;
    EXPECT_EQ(width, row.width);
    EXPECT_EQ(height, row.height);
    // Without a peer-connection factory nothing is handed on.
    track_->ApplySubscribeResolution();
  }
}

TEST_F(RemoteVideoTrackTest, TeardownWhileEventsArePosted) {
  // Events posted from a media thread while the track goes: the queued
  // tasks run after the destructor and do nothing.
  for (int round = 0; round < 20; ++round) {
    Make("stream-race", 0);
    std::weak_ptr<AnsweredTrack> weak = track_;
    RemoteVideoTrack* raw = track_.get();
    std::thread poster([raw] {
      for (int i = 0; i < 200; ++i)
        raw->OnTrackEvent(2, Event(i % 2 ? 5 : 7));
    });
    poster.join();
    // The worker runs the queued tasks while the track goes: the destructor
    // waits for a running task and the later ones do nothing.
    track_.reset();
    env_.Drain();
    EXPECT_TRUE(weak.expired());
  }
  Make("stream-0001", 0);
}

TEST_F(RemoteVideoTrackTest, RenderFramesAgainstSubscribeCalls) {
  // The render proxy's thread delivers frames (first frame and size
  // notices reach the track) while the worker changes the subscription and
  // reads statistics. The proxy drops a frame while two wait or while a
  // call holds its lock, so under load all of the first 300 may be
  // dropped: frames go on (bounded) until the first-frame notice came.
  Describe(3);
  track_->AttachRender();
  ASSERT_TRUE(track_->StartRender());
  std::atomic<bool> done{false};
  std::thread render([&] {
    constexpr int kMaxFrames = 2000000;
    for (int i = 0; i < kMaxFrames && (i < 300 || Callbacks(53).empty()); ++i) {
      auto frame = std::make_unique<nbr::NBRVideoFrame>(nbr::kPixelFormatI420);
      frame->set_width(64);
      frame->set_height(36);
      track_->GetRenderProxy()->OnFrame(std::move(frame));
      track_->MarkFirstRenderTime();
    }
    done.store(true);
  });
  int i = 0;
  while (!done.load()) {
    Subscribe(i % 3, i % 2);
    SubscribeState state;
    track_->GetSubscribeState(false, &state);
    RemoteVideoRenderStats stats;
    track_->GetStreamStats(&stats);
    track_->SetMediaStartValue(i + 1);
    ++i;
  }
  render.join();
  track_->GetRenderProxy()->FlushForTesting();
  track_->DetachRender();
  EXPECT_EQ(Callbacks(53).size(), 1u);
}

// ---------------------------------------------------------------------------
// The track as the room's stream subscriber drives it.

class RecordingTrackEvents : public SubscribeTrackEvents {
 public:
  void RefreshRequestConfig() override { ++refreshes; }
  void OnFirstFrameReceived(int32_t kind) override { firsts.push_back(kind); }
  void OnRemoteVideoStarting() override { steps.push_back("starting"); }
  void OnRemoteVideoDecoding() override { steps.push_back("decoding"); }
  int refreshes = 0;
  std::vector<int32_t> firsts;
  std::vector<std::string> steps;
};

// A renderer that keeps the sizes of the frames it got.
class SizeRecordingRender : public nbr::NBRVideoRender {
 public:
  int32_t OnFrame(std::unique_ptr<nbr::NBRVideoFrame> frame) override {
    widths.push_back(frame ? frame->width() : -1);
    return 0;
  }
  std::vector<int32_t> widths;
};

RemoteStreamInfo RoomStream(int profiles) {
  RemoteStreamInfo info;
  info.user_id = "bob";
  info.local_video = true;
  for (int i = 0; i < profiles; ++i)
    info.video_descriptions.push_back({1280 >> i, 720 >> i, 30, 1500 >> i});
  info.sub_video_descriptions.push_back({1, 5, 320, 180, 15, 200});
  return info;
}

TEST_F(RemoteVideoTrackTest, RoomSubscriptionFillsTheRequestFromTheTrackState) {
  ::vexo::RemoteVideoTrack& face = *track_;
  face.SetRemoteStream(RoomStream(3));
  const struct {
    bool sub_video;
    int32_t index, sub_index, layer;
    // The media engine's answer, when it has one.
    bool answered;
    uint8_t perf_index;
    bool perf_muted;
    // The request: video flag, spatial layer and sub layer, temporal layer.
    bool video;
    int32_t spatial, spatial_sub, temporal;
  } rows[] = {
      // Without an answer the user's own choice goes out.
      {true, 0, -1, 0, false, 0, false, true, 0, -1, 0},
      {true, 1, 5, 2, false, 0, false, true, 1, 5, 2},
      {false, 0, -1, 0, false, 0, false, false, 0, -1, 0},
      // A smaller picture imposed by the limits, with its sub layer row.
      {true, 0, -1, 0, true, 1, false, true, 1, 5, 0},
      // Muted by the limits.
      {true, 0, -1, 0, true, 255, true, false, 0, -1, 0},
  };
  for (const auto& row : rows) {
    SubscribeConfig config;
    config.sub_video = row.sub_video;
    config.video_index = row.index;
    config.sub_video_index = row.sub_index;
    config.svc_layer = row.layer;
    config.priority = 2;
    config.framerate = 24;
    face.SetSubscribeConfig(config);
    track_->answer.reset();
    if (row.answered)
      track_->answer = Answer(row.perf_muted, row.perf_index, 0);
    SubscribeConfigInfo info;
    face.FillSubscribeConfig(&info, true);
    EXPECT_EQ(info.video, row.video) << row.index << " " << row.answered;
    EXPECT_EQ(info.spatialLayer, row.spatial);
    EXPECT_EQ(info.spatialSubLayer, row.spatial_sub);
    EXPECT_EQ(info.temporalLayer, row.temporal);
    EXPECT_EQ(info.priority, 2);
    EXPECT_EQ(info.framerate, 24);
  }
  // The room's record of the stream became the track's description.
  SubscribeLayerRequest request;
  ASSERT_TRUE(track_->FillSubscribeLayerRequest(&request));
  ASSERT_EQ(request.layers.size(), 3u);
  EXPECT_EQ(request.layers[2].width, 320);
  EXPECT_EQ(request.layers[2].height, 180);
  EXPECT_EQ(request.layers[0].maxkbps, 1500);
}

TEST_F(RemoteVideoTrackTest, RoomSubscriberHearsOfUpdatesAndTheFirstPacket) {
  RecordingTrackEvents events;
  ::vexo::RemoteVideoTrack& face = *track_;
  face.RegisterEvents(&events);
  face.SetRemoteStream(RoomStream(3));
  SubscribeConfig config;
  face.SetSubscribeConfig(config);
  auto update = [&](uint32_t index) {
    auto event = Event(11);
    event->perf_sub_sid = index;
    Post(std::move(event));
  };
  update(2);
  EXPECT_EQ(events.refreshes, 1);
  // The first video packet, once, is the stream's first received media.
  Post(Event(0));
  Post(Event(0, 2000));
  EXPECT_EQ(events.firsts, std::vector<int32_t>{2});
  // The remote video state: starting at the first packet, decoding at the
  // first decoded frame, each once.
  EXPECT_EQ(events.steps, std::vector<std::string>{"starting"});
  Post(Event(1));
  Post(Event(2));
  Post(Event(3));
  Post(Event(3, 3000));
  EXPECT_EQ(events.steps, (std::vector<std::string>{"starting", "decoding"}));
  update(2);  // the same layer again changes nothing
  EXPECT_EQ(events.refreshes, 1);
  face.RegisterEvents(nullptr);
  update(1);
  EXPECT_EQ(events.refreshes, 1);
}

TEST_F(RemoteVideoTrackTest, RoomTraceHooksReachTheReceiveTrack) {
  RecordingReceiveTrack receive;
  ::vexo::RemoteVideoTrack& face = *track_;
  // Kept without a receive track, replayed when it comes.
  face.SetFrameTraceValue(41);
  face.SetReceiveTrack(&receive);
  EXPECT_EQ(face.receive_track(), &receive);
  EXPECT_EQ(receive.session_ids, std::vector<uint16_t>{41});
  face.SetFrameTraceValue(42);
  face.ClearFrameTraceValue();
  EXPECT_EQ(receive.session_ids, (std::vector<uint16_t>{41, 42, 0}));
  face.SetReceiveTrack(nullptr);
  EXPECT_EQ(face.receive_track(), nullptr);
  EXPECT_EQ(receive.observers.back(), nullptr);

  // The two hooks without arguments pause and resume the render time.
  face.OnFrameTraceHook4();
  now_ns_ += 700'000'000;
  face.OnFrameTraceHook3();
  now_ns_ += 900'000'000;
  RemoteVideoRenderStats stats;
  track_->GetStreamStats(&stats);
  EXPECT_EQ(stats.active_render_ms, 700);
}

TEST_F(RemoteVideoTrackTest, RoomSyncSinkTakesTheStateInsteadOfTheCallback) {
  RecordingReceiveTrack receive;
  ::vexo::RemoteVideoTrack& face = *track_;
  std::vector<int32_t> states;
  face.SetAVSyncStateSink([&](int32_t state) { states.push_back(state); });
  face.SetReceiveTrack(&receive);
  face.SetAVSyncStreamId("alice", "audio-1");
  // Unbinding reaches the receive track but reports no state.
  face.SetAVSyncStreamId("", "");
  env_.Drain();
  EXPECT_EQ(receive.sync_ids, (std::vector<std::string>{"audio-1", ""}));
  EXPECT_EQ(states, std::vector<int32_t>{3});
  EXPECT_TRUE(Callbacks(150).empty());
  face.SetReceiveTrack(nullptr);
}

TEST_F(RemoteVideoTrackTest, PreparedReceiveTrackRendersThroughTheProxy) {
  auto downstream = std::make_shared<SizeRecordingRender>();
  nbr::VideoReceiveTrackParams params;
  params.video_renderer =
      std::static_pointer_cast<nbr::NBRVideoRender>(downstream);
  ::vexo::RemoteVideoTrack& face = *track_;
  face.PrepareReceiveTrack(&params);
  std::shared_ptr<VideoRenderProxy> proxy = track_->GetRenderProxy();
  ASSERT_EQ(params.video_renderer,
            std::static_pointer_cast<nbr::NBRVideoRender>(proxy));
  ASSERT_TRUE(track_->StartRender());
  for (int32_t width : {64, 32}) {
    auto frame = std::make_unique<nbr::NBRVideoFrame>(nbr::kPixelFormatI420);
    frame->set_width(width);
    frame->set_height(width / 2);
    proxy->OnFrame(std::move(frame));
    proxy->FlushForTesting();
  }
  // Every frame goes on to the renderer the room made, counted on the way.
  EXPECT_EQ(downstream->widths, (std::vector<int32_t>{64, 32}));
  RenderStatsSnapshot stats;
  proxy->GetStats(&stats, 1000);
  EXPECT_EQ(stats.decode_count, 2);
  EXPECT_EQ(stats.render_width, 32);
  // The proxy the track made carries the media manager's forwarder of the
  // stream.
  auto forwarder =
      std::dynamic_pointer_cast<FrameForwarder>(proxy->GetForwarder());
  ASSERT_NE(forwarder, nullptr);
  EXPECT_EQ("remote_video_render_" + forwarder->stream_name(),
            proxy->GetName());
}

}  // namespace
}  // namespace video_tracks
}  // namespace vexo
