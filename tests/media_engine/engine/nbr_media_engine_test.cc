#include "media_engine/engine/nbr_media_engine.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/media/nbr_clock.h"
#include "base/rtc/thread.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/engine/nbr_configure_push_message.h"
#include "media_engine/engine/nbr_engine_event_observer.h"
#include "media_engine/engine/nbr_model_provider.h"
#include "media_engine/engine/nbr_pipeline_manager.h"
#include "media_engine/engine/nbr_rtp_transport_observer.h"
#include "media_engine/ext_stream/external_video_source.h"
#include "media_engine/framework/nbr_message_filter.h"
#include "media_engine/perf/nbr_perf_controller.h"
#include "media_engine/perf/nbr_perf_monitor.h"
#include "media_engine/perf/nbr_report_manager.h"
#include "media_engine/perf/nbr_video_perf_controller.h"
#include "media_engine/pipelines/nbr_pipeline_config.h"
#include "media_engine/pipelines/nbr_video_encode_pipeline.h"
#include "media_engine/pipelines/nbr_video_input_pipeline.h"
#include "media_engine/session/codec.h"
#include "media_engine/tracks/nbr_audio_send_track.h"
#include "media_engine/tracks/nbr_payload_encryption_context.h"
#include "media_engine/tracks/nbr_track_hub_observers.h"
#include "media_engine/tracks/nbr_tracks.h"
#include "media_engine/tracks/nbr_video_receive_track.h"
#include "media_engine/tracks/nbr_video_send_track_proxy.h"
#include "media_engine/transport/rtp_packet_hook.h"
#include "media_engine/transport/rtp_transport.h"
#include "pc/api/peer_connection_factory_interface.h"
#include "rtc/util/logsdk/engine_services.h"
#include "tests/media_engine/log_capture.h"
#include "tests/support/temp_dir.h"

namespace nbr {
namespace nbr_media_engine_test {

class FakeAudioEngine : public VaeEngine {
 public:
  VexoAudioOutputStream* create_output_stream(const std::string&) override {
    return nullptr;
  }
  void destroy_output_stream(VexoAudioOutputStream*) override {}
  size_t get_parameter_size(int32_t) override { return 0; }
  int32_t get_parameter(int32_t, void*, size_t) override { return -1; }
  int32_t add_event_handler(VaeEngineEventHandler* handler) override {
    std::lock_guard<std::mutex> lock(mutex);
    handlers.push_back(handler);
    return 0;
  }
  int32_t remove_event_handler(VaeEngineEventHandler* handler) override {
    std::lock_guard<std::mutex> lock(mutex);
    removed.push_back(handler);
    return 0;
  }
  int32_t set_value(int32_t key, const VaeValue& value) override {
    std::lock_guard<std::mutex> lock(mutex);
    values.emplace_back(key, value.AsInt32());
    return 0;
  }
  int32_t set_text_value(int32_t key, const std::string& text) override {
    std::lock_guard<std::mutex> lock(mutex);
    texts.emplace_back(key, text);
    return 0;
  }
  std::vector<std::pair<int32_t, std::string>> Texts() {
    std::lock_guard<std::mutex> lock(mutex);
    return texts;
  }

  std::mutex mutex;
  std::vector<VaeEngineEventHandler*> handlers;
  std::vector<VaeEngineEventHandler*> removed;
  std::vector<std::pair<int32_t, int32_t>> values;
  std::vector<std::pair<int32_t, std::string>> texts;
};

struct RecordedEvent {
  std::string category;
  int32_t code;
  std::string message;
  std::string name;
};

class RecordingObserver : public vexo::NBREngineEventObserver {
 public:
  void OnEngineEvent(const std::string& category,
                     int32_t code,
                     const std::string& message,
                     const std::string& name) override {
    events.push_back({category, code, message, name});
  }
  std::vector<RecordedEvent> events;
};

class RecordingHandler : public NBRMessageHandler {
 public:
  int32_t on_message(const NBRMessage& message) override {
    std::lock_guard<std::mutex> lock(mutex);
    messages.push_back(message);
    return 0;
  }
  std::vector<NBRMessage> Take() {
    std::lock_guard<std::mutex> lock(mutex);
    return std::move(messages);
  }
  std::mutex mutex;
  std::vector<NBRMessage> messages;
};

class ManualClock : public NbrClock {
 public:
  int64_t NowNs() override { return now_ms * 1000000; }
  int64_t now_ms = 100000;
};

// The engine with its topology task callable from the tests.
class TestEngine : public NBRMediaEngine {
 public:
  using NBRMediaEngine::NBRMediaEngine;
  ~TestEngine() override { StopTasks(); }
  using NBRMediaEngine::print_topology_task;
};

class MediaEngineTest : public ::testing::Test {
 protected:
  MediaEngineTest()
      : signaling_(rtc::Thread::Create()),
        network_(rtc::Thread::Create()),
        worker_(rtc::Thread::Create()) {
    signaling_->Start();
    network_->Start();
    worker_->Start();
  }
  ~MediaEngineTest() override {
    DestroyEngine();
    worker_->Stop();
    network_->Stop();
    signaling_->Stop();
  }

  void CreateEngine(NBRMediaEngineOptions options = NBRMediaEngineOptions(),
                    bool init = true) {
    OnWorker([&] {
      engine_ = std::make_unique<TestEngine>(signaling_.get(), network_.get(),
                                             worker_.get(), &observer_, nullptr,
                                             &audio_, options);
      if (init)
        engine_->Init();
    });
  }
  // Waits until the tasks posted to the worker so far have run (a
  // synchronous call may overtake posted tasks).
  void FlushWorker() {
    std::promise<void> done;
    worker_->PostTask(RTC_FROM_HERE, [&] { done.set_value(); });
    done.get_future().wait();
  }
  void DestroyEngine() {
    OnWorker([&] { engine_.reset(); });
  }
  template <typename Fn>
  void OnWorker(Fn fn) {
    worker_->Invoke<void>(RTC_FROM_HERE, fn);
  }
  static NBRTrackInfo Info(const std::string& stream_id,
                           const std::string& connection = "pc",
                           uint32_t ssrc = 0) {
    NBRTrackInfo info;
    info.stream_id = stream_id;
    info.connection_id = connection;
    info.ssrc = ssrc;
    return info;
  }
  // Adds a track of `kind` on the worker thread; returns its id.
  uint32_t Add(int32_t kind, NBRTrackInfo info) {
    uint32_t id = 0;
    OnWorker([&] {
      auto description = std::make_shared<NBRTrackMediaDescription>();
      switch (kind) {
        case kNBRAudioSendTrack:
          engine_->AddAudioSendTrack(info, AudioSendTrackParams(), description);
          break;
        case kNBRAudioReceiveTrack:
          engine_->AddAudioReceiveTrack(info, AudioReceiveTrackParams(),
                                        description);
          break;
        case kNBRVideoSendTrack:
          engine_->AddVideoSendTrack(info, VideoSendTrackParams(), description);
          break;
        default:
          engine_->AddVideoReceiveTrack(info, VideoReceiveTrackParams(),
                                        description);
          break;
      }
      id = info.id;
    });
    return id;
  }
  void Remove(uint32_t id, int32_t kind) {
    OnWorker([&] { engine_->RemoveTrack(id, kind); });
  }

  std::unique_ptr<rtc::Thread> signaling_;
  std::unique_ptr<rtc::Thread> network_;
  std::unique_ptr<rtc::Thread> worker_;
  FakeAudioEngine audio_;
  RecordingObserver observer_;
  std::unique_ptr<TestEngine> engine_;
};

// A track whose pipeline cannot be built is not added: the add answers
// null, the engine keeps no track and no pipeline record for it, and one
// line names the missing node factory. With the factory back, the same add
// works (the refused id stays used).
TEST_F(MediaEngineTest, TrackWhosePipelineCannotBeBuiltIsNotAdded) {
  CreateEngine();
  const struct {
    int32_t kind;
    const char* missing;
  } cases[] = {
      {kNBRAudioReceiveTrack, "packet_recovery"},
      {kNBRAudioSendTrack, "net_fec_generator"},
      {kNBRVideoReceiveTrack, "packet_recovery"},
      {kNBRVideoReceiveTrack, "video_render"},
      {kNBRVideoSendTrack, "video_input"},
  };
  NBRNodeFactoryRegistry* registry =
      engine_->pipeline_manager()->node_factory_registry();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " without " + c.missing);
    std::unique_ptr<NBRNodeFactory> taken = std::move((*registry)[c.missing]);
    ASSERT_NE(nullptr, taken);
    NBRTrackInfo info = Info("refused");
    bool added = true;
    test::LogCapture log;
    OnWorker([&] {
      auto description = std::make_shared<NBRTrackMediaDescription>();
      switch (c.kind) {
        case kNBRAudioSendTrack:
          added = engine_->AddAudioSendTrack(info, AudioSendTrackParams(),
                                             description) != nullptr;
          break;
        case kNBRAudioReceiveTrack:
          added = engine_->AddAudioReceiveTrack(info, AudioReceiveTrackParams(),
                                                description) != nullptr;
          break;
        case kNBRVideoSendTrack:
          added = engine_->AddVideoSendTrack(info, VideoSendTrackParams(),
                                             description) != nullptr;
          break;
        default:
          added = engine_->AddVideoReceiveTrack(info, VideoReceiveTrackParams(),
                                                description) != nullptr;
          break;
      }
    });
    EXPECT_FALSE(added);
    EXPECT_EQ(1, log.Count(std::string("missing node factory: ") + c.missing))
        << log.All();
    EXPECT_TRUE(engine_->GetTrackInfos(c.kind).empty());
    EXPECT_EQ(nullptr, engine_->GetTrackInternal(info.id));
    EXPECT_EQ(nullptr,
              engine_->global_context()->find_network_context(info.id));
    registry->set(c.missing, std::move(taken));
    const uint32_t id = Add(c.kind, Info("accepted"));
    EXPECT_NE(info.id, id);
    EXPECT_NE(nullptr, engine_->GetTrackInternal(id));
    Remove(id, c.kind);
  }
}

TEST(MediaEngineReportIntervalTest, NonPositiveIntervalUsesFloor) {
  const struct {
    int32_t given;
    int32_t used;
  } cases[] = {{0, 2000},  {-1, 2000},   {-30000, 2000}, {1, 1},
               {500, 500}, {2000, 2000}, {7000, 7000}};
  for (const auto& c : cases)
    EXPECT_EQ(c.used, NBREffectiveReportInterval(c.given)) << c.given;
}

TEST_F(MediaEngineTest, ZeroReportIntervalDoesNotSpinTheWorker) {
  NBRMediaEngineOptions options;
  options.report_interval_ms = 0;
  CreateEngine(options);
  // Once the first run of the statistics task (which hands its worker part
  // to the worker) is done, the earliest periodic message is due about
  // 2000 ms later, not now.
  while (engine_->ran_tasks().size() < 4)
    std::this_thread::yield();
  engine_->stats_thread()->Invoke<void>(RTC_FROM_HERE, [] {});
  FlushWorker();
  int delay = 0;
  OnWorker([&] { delay = worker_->GetDelay(); });
  EXPECT_GT(delay, 1000);
  EXPECT_GE(engine_->ran_tasks().size(), 3u);
}

TEST_F(MediaEngineTest, DestroyRightAfterInitLeavesNoPeriodicMessage) {
  CreateEngine();
  NBRMediaEngine* gone = engine_.get();
  DestroyEngine();
  rtc::MessageList removed;
  OnWorker([&] { worker_->Clear(gone, rtc::MQID_ANY, &removed); });
  EXPECT_TRUE(removed.empty());
}

TEST_F(MediaEngineTest, RegistersWithAudioEngineAndUnregistersOnTeardown) {
  CreateEngine();
  ASSERT_EQ(1u, audio_.handlers.size());
  VaeEngineEventHandler* handler = audio_.handlers[0];
  EXPECT_EQ(static_cast<VaeEngineEventHandler*>(engine_.get()), handler);
  DestroyEngine();
  ASSERT_EQ(1u, audio_.removed.size());
  EXPECT_EQ(handler, audio_.removed[0]);
}

TEST_F(MediaEngineTest, ChannelProfile7AppendsOpenH264Configurations) {
  NBRMediaEngineOptions options;
  options.channel_profile = 7;
  CreateEngine(options);
  const std::vector<uint32_t>& codecs = engine_->video_codecs();
  ASSERT_GE(codecs.size(), 3u);
  EXPECT_EQ((std::vector<uint32_t>{0x02010100, 0x02030100, 0x02040100}),
            std::vector<uint32_t>(codecs.end() - 3, codecs.end()));
  EXPECT_EQ(codecs, engine_->global_context()->video_codec_configs);
}

// Every negotiable video codec announces the feedback the send side lives
// on: without transport-cc the far end sends no transport-wide feedback and
// the estimate never leaves its start value.
TEST_F(MediaEngineTest, VideoCodecsAnnounceTheirRtcpFeedback) {
  NBRMediaEngineOptions options;
  options.channel_profile = 7;
  CreateEngine(options);
  const std::vector<vexo::VideoCodec> codecs = engine_->GetVideoCodecs();
  ASSERT_GE(codecs.size(), 3u);
  for (const vexo::VideoCodec& codec : codecs) {
    // The resilience codecs (RTX, RED, kvfec) carry no feedback of their own.
    if (codec.name == "rtx" || codec.name == "red" || codec.name == "kvfec")
      continue;
    EXPECT_TRUE(vexo::CodecHasTransportCc(codec)) << codec.name;
    EXPECT_TRUE(vexo::CodecHasNack(codec)) << codec.name;
    EXPECT_TRUE(codec.HasFeedbackParam(vexo::CodecFeedbackParam("nack", "pli")))
        << codec.name;
    EXPECT_TRUE(codec.HasFeedbackParam(vexo::CodecFeedbackParam("ccm", "fir")))
        << codec.name;
    EXPECT_TRUE(codec.HasFeedbackParam(vexo::CodecFeedbackParam("goog-remb")))
        << codec.name;
    if (codec.name == "H264") {
      EXPECT_TRUE(vexo::CodecHasRrtr(codec));
    }
  }
}

// An engine whose audio engine reports opus 48000/2 and PCMA 8000/1 and
// whose video encoder supports H264 (codec words as the encoder factory
// gives them).
class CodecListEngine : public TestEngine {
 public:
  using TestEngine::TestEngine;
  // The engine's periodic tasks end before this level goes: a task the
  // statistics thread is running calls through the object's virtual table.
  ~CodecListEngine() override { StopTasks(); }
  std::vector<NBRAudioCodecCapability> build_audio_codec_list() override {
    NBRAudioCodecCapability opus;
    opus.codec_type = 10001;
    opus.sample_rate = 48000;
    opus.channels = 2;
    NBRAudioCodecCapability pcma;
    pcma.codec_type = 10002;
    pcma.sample_rate = 8000;
    pcma.channels = 1;
    return {opus, pcma};
  }
  std::vector<uint32_t> build_video_codec_list() override {
    return {0x00010000};  // H264, profile 1
  }
};

struct CodecLine {
  int id;
  std::string name;
  int clockrate;
  int apt;                                                  // -1: no "apt"
  std::vector<std::pair<std::string, std::string>> params;  // besides apt
  std::vector<std::pair<std::string, std::string>> feedback;
};

template <class C>
void ExpectCodecLines(const std::vector<CodecLine>& want,
                      const std::vector<C>& codecs) {
  ASSERT_EQ(want.size(), codecs.size());
  for (size_t i = 0; i < want.size(); ++i) {
    const C& codec = codecs[i];
    SCOPED_TRACE(std::to_string(i) + ": " + codec.name);
    EXPECT_EQ(want[i].id, codec.id);
    EXPECT_EQ(want[i].name, codec.name);
    EXPECT_EQ(want[i].clockrate, codec.clockrate);
    int apt = -1;
    codec.GetParam("apt", &apt);
    EXPECT_EQ(want[i].apt, apt);
    for (const auto& param : want[i].params) {
      std::string value;
      EXPECT_TRUE(codec.GetParam(param.first, &value)) << param.first;
      EXPECT_EQ(param.second, value) << param.first;
    }
    std::vector<std::pair<std::string, std::string>> feedback;
    for (const vexo::CodecFeedbackParam& f : codec.feedback_params.params())
      feedback.emplace_back(f.id(), f.param());
    EXPECT_EQ(want[i].feedback, feedback);
  }
}

// The engine builds the codec capability tables when it starts and keeps
// them in the global context: payload types from the allocators, RTX codecs
// pointing at their codecs, the RED and kvfec codecs, format parameters and
// feedback. It announces both lists as they are.
TEST_F(MediaEngineTest, AnnouncedCodecsAreTheCapabilityTables) {
  OnWorker([&] {
    engine_ = std::make_unique<CodecListEngine>(
        signaling_.get(), network_.get(), worker_.get(), &observer_, nullptr,
        &audio_, NBRMediaEngineOptions());
    engine_->Init();
  });
  const std::vector<std::pair<std::string, std::string>> video_feedback = {
      {"goog-remb", ""}, {"transport-cc", ""}, {"ccm", "fir"},    {"nack", ""},
      {"nack", "pli"},   {"sys-feedback", ""}, {"frame-ack", ""}, {"rrtr", ""}};
  const std::vector<vexo::VideoCodec> video =
      engine_->global_context()->video_settings().supported_video_codecs;
  ExpectCodecLines<vexo::VideoCodec>(
      {{96,
        "H264",
        90000,
        -1,
        {{"profile-level-id", "42e01f"}, {"level-asymmetry-allowed", "1"}},
        video_feedback},
       {97, "rtx", 90000, 96, {}, {}},
       {98, "VexoVC1", 90000, -1, {}, video_feedback},
       {99, "rtx", 90000, 98, {}, {}},
       {101, "red", 90000, -1, {}, {}},
       {102, "rtx", 90000, 101, {}, {}},
       {103, "kvfec", 90000, -1, {}, {}}},
      video);
  EXPECT_EQ(video, engine_->GetVideoCodecs());

  const std::vector<std::pair<std::string, std::string>> audio_feedback = {
      {"rrtr", ""}, {"transport-cc", ""}, {"nack", ""}};
  const std::vector<vexo::AudioCodec> audio = engine_->GetAudioCodecs();
  ExpectCodecLines<vexo::AudioCodec>(
      {{111,
        "opus",
        48000,
        -1,
        {{"minptime", "10"}, {"useinbandfec", "1"}},
        audio_feedback},
       {114, "rtx", 48000, 111, {}, {}},
       {8, "PCMA", 8000, -1, {}, audio_feedback},
       {121, "kvfec", 48000, -1, {}, {}},
       {122, "red", 48000, -1, {}, {}},
       {115, "rtx", 48000, 122, {}, {}}},
      audio);
  EXPECT_EQ(
      audio,
      engine_->global_context()->audio_send_settings().supported_audio_codecs);
}

// Under channel profile 7 the engine offers the H264 profiles as distinct
// codecs (and the packetization mode 0 variants), all on payload type 96
// with RTX 97.
TEST_F(MediaEngineTest, ChannelProfile7OffersH264ProfilesOnOnePayloadType) {
  NBRMediaEngineOptions options;
  options.channel_profile = 7;
  OnWorker([&] {
    engine_ = std::make_unique<CodecListEngine>(
        signaling_.get(), network_.get(), worker_.get(), &observer_, nullptr,
        &audio_, options);
    engine_->Init();
  });
  std::vector<std::string> profiles;
  for (const vexo::VideoCodec& codec :
       engine_->global_context()->video_settings().supported_video_codecs) {
    if (codec.name == "H264") {
      EXPECT_EQ(96, codec.id);
      std::string profile;
      codec.GetParam("profile-level-id", &profile);
      profiles.push_back(profile);
    }
    int apt = -1;
    if (codec.name == "rtx" && codec.GetParam("apt", &apt) && apt == 96) {
      EXPECT_EQ(97, codec.id);
    }
  }
  // The configured H264 (profile 1) and the three appended ones: the
  // repeated profile 1 is dropped; each kept one also in mode 0.
  EXPECT_EQ((std::vector<std::string>{"42e01f", "42e01f", "4d0032", "4d0032",
                                      "640c32", "640c32"}),
            profiles);
}

TEST_F(MediaEngineTest, HeaderExtensionListsKeepOneIdPerUri) {
  CreateEngine();
  auto audio = engine_->audio_rtp_header_extensions();
  auto again = engine_->audio_rtp_header_extensions();
  auto video = engine_->video_rtp_header_extensions();
  EXPECT_EQ(8u, audio.size());
  EXPECT_EQ(18u, video.size());
  EXPECT_EQ(audio, again);
  again[0].id = 99;  // an independent copy
  EXPECT_EQ(1, engine_->audio_rtp_header_extensions()[0].id);
  for (const auto& a : audio) {
    EXPECT_FALSE(a.encrypt);
    for (const auto& v : video) {
      if (a.uri == v.uri) {
        EXPECT_EQ(a.id, v.id) << a.uri;
      }
      if (a.id == v.id) {
        EXPECT_EQ(a.uri, v.uri) << a.id;
      }
    }
  }
  EXPECT_EQ(vexo::RtpExtension::kDecodingTimestampUri, audio[4].uri);
  EXPECT_EQ(18, audio[4].id);
  EXPECT_EQ(59, video[16].id);
}

TEST_F(MediaEngineTest, ClientMinJitterBufferDelayRange) {
  CreateEngine();
  const struct {
    int32_t given;
    int32_t stored;
  } cases[] = {{0, 0}, {-5, 0},        {100000, 0},
               {1, 1}, {99999, 99999}, {250, 250}};
  for (const auto& c : cases) {
    OnWorker([&] { engine_->SetClientMinJbDelay(c.given); });
    EXPECT_EQ(c.stored, engine_->global_context()->min_jb_ms_by_sdk())
        << c.given;
  }
}

TEST_F(MediaEngineTest, MediaTransportOptionsRefusedWhileTracksExist) {
  CreateEngine();
  test::LogCapture log;
  NBRMediaTransportOptions options{3, 4};
  const uint32_t id = Add(kNBRAudioReceiveTrack, Info("a"));
  OnWorker([&] {
    EXPECT_EQ(2, engine_->set_media_transport_options(options));
    EXPECT_EQ(0, engine_->media_transport_options().audio_input_type);
  });
  Remove(id, kNBRAudioReceiveTrack);
  OnWorker(
      [&] { EXPECT_EQ(0, engine_->set_media_transport_options(options)); });
  EXPECT_EQ(2, log.Count("set_media_transport_options media_transport_options"
                         ", audio_input_type:3, audio_output_type:4"));
  EXPECT_EQ(3, engine_->media_transport_options().audio_input_type);
  EXPECT_EQ(4, engine_->media_transport_options().audio_output_type);
}

TEST_F(MediaEngineTest, EncodedCallbackOptionsSetAndClearFlags) {
  CreateEngine();
  NBRGlobalContext* context = engine_->global_context();
  context->add_video_send_pipeline(4, 1, 1);
  context->add_video_send_pipeline(6, 1, 1);
  test::LogCapture log;
  OnWorker([&] {
    EXPECT_EQ(1, engine_->stop_local_video_enccallback_options({2, 0}));
    EXPECT_EQ(0, engine_->start_local_video_enccallback_options({1, 0}));
  });
  EXPECT_TRUE(log.Contains("stop invalid media type: 2"));
  for (int32_t id : {4, 6}) {
    auto* sub = context->find_video_send_subpipeline_context(id);
    ASSERT_NE(nullptr, sub);
    EXPECT_TRUE(sub->encoded_callback.load());
    EXPECT_TRUE(sub->encoded_callback_was_enabled.load());
  }
  OnWorker([&] {
    EXPECT_EQ(0, engine_->stop_local_video_enccallback_options({1, 0}));
  });
  for (int32_t id : {4, 6}) {
    auto* sub = context->find_video_send_subpipeline_context(id);
    EXPECT_FALSE(sub->encoded_callback.load());
    EXPECT_TRUE(sub->encoded_callback_was_enabled.load());
  }
  // The stored input type stays 1, so later video send tracks get the flag.
  EXPECT_EQ(1, engine_->local_video_enccallback_options().video_input_type);
}

TEST_F(MediaEngineTest, BrokenConfigurationStillPushesSixNamesInOrder) {
  CreateEngine();
  RecordingHandler nodes;
  engine_->pipeline_manager()->subscribe(&nodes, NBRMessageFilter(4000));
  int full = 0;
  int audio_only = 0;
  OnWorker([&] {
    full = engine_->UpdateConfigure("{");
    audio_only = engine_->UpdateAudioConfigure("{");
  });
  EXPECT_EQ(-1, full);
  EXPECT_EQ(-1, audio_only);
  std::vector<NBRMessage> messages = nodes.Take();
  const std::vector<std::string> names = {"NFG",  "SSCC", "net_remote_cc",
                                          "PkRc", "NAJb", "NVJb"};
  ASSERT_EQ(12u, messages.size());
  for (size_t i = 0; i < messages.size(); ++i) {
    const NbrMessageValue* value = messages[i].find_value(4002);
    ASSERT_NE(nullptr, value);
    EXPECT_EQ(10, value->type());
    EXPECT_EQ(
        names[i % 6],
        std::string(static_cast<const char*>(value->AsData()), value->size()));
    EXPECT_EQ(1u, messages[i].fields().size());
  }
  OnWorker([&] { EXPECT_EQ(0, engine_->UpdateConfigure("")); });
  EXPECT_EQ(6u, nodes.Take().size());
  engine_->pipeline_manager()->unsubscribe_all(&nodes);
}

TEST_F(MediaEngineTest, DeviceEventTextsWithNullFields) {
  CreateEngine();
  VaeDeviceOperationInfo start;
  start.direction = 1;
  start.code = 7;
  start.type = 4;
  start.system_error = -3;
  start.device_id = "mic";
  start.scenario = "call";
  VaeDeviceOperationInfo silent_start = start;
  silent_start.type = 3;
  silent_start.code = 0;
  VaeDeviceOperationInfo bad_direction = start;
  bad_direction.direction = 2;
  engine_->on_device_operation(start);
  engine_->on_device_operation(silent_start);
  engine_->on_device_operation(bad_direction);
  engine_->on_audio_device_state_changed(nullptr, 2, 1, nullptr);
  engine_->on_volume_changed(0, 55, true, false, nullptr);
  engine_->on_volume_changed(2, 55, true, false, "x");
  engine_->on_default_device_changed(1, "speaker");
  engine_->on_event(1105, 9, "quiet");
  engine_->on_event(7777, 9, "ignored");
  const std::vector<RecordedEvent> expected = {
      {"audio_device_event", 7,
       "device_id:\"mic\", device_name:\"\", sys_api:\"\", call_params:\"\", "
       "sys_err:-3, verbose:\"\", location:\"\", media_mode\"\", "
       "scenario\"call\", event_session_id\"\", device_vid\"\", "
       "device_pid\"\", ",
       "start_record"},
      {"audio_device_event", 0,
       "device_id:, device_type:2, device_state:1, device_info:\"\", ",
       "device_state_changed"},
      {"audio_device_event", 0, "volume:55, muted:1, system:0, msg:\"\", ",
       "play_device_vol_changed"},
      {"audio_device_event", 0, "speaker", "default_device_changed"},
      {"audio_device_event", 9, "quiet", "record_silence"},
  };
  ASSERT_EQ(expected.size(), observer_.events.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(expected[i].category, observer_.events[i].category);
    EXPECT_EQ(expected[i].code, observer_.events[i].code);
    EXPECT_EQ(expected[i].message, observer_.events[i].message);
    EXPECT_EQ(expected[i].name, observer_.events[i].name);
  }
}

TEST_F(MediaEngineTest, PendingTrackReactivatesAt2000MsOrWhenForced) {
  ManualClock clock;
  CreateEngine();
  engine_->set_clock_for_testing(&clock);
  test::LogCapture log;
  engine_->MoveIntoPendingTrack(9);
  clock.now_ms += 500;
  engine_->MoveIntoPendingTrack(9);  // keeps the first parking time
  EXPECT_EQ(100000, engine_->PendingSince(9).value_or(0));
  clock.now_ms = 100000 + 1999;
  engine_->RemoveFromPendingTrack(9, false);
  EXPECT_TRUE(engine_->IsPendingTrack(9));
  clock.now_ms = 100000 + 2000;
  engine_->RemoveFromPendingTrack(9, false);
  EXPECT_FALSE(engine_->IsPendingTrack(9));
  // No registered track behind the id: the re-activation stops with a line.
  EXPECT_TRUE(log.Contains("no video receive track to activate, id=9"));

  engine_->MoveIntoPendingTrack(10);
  engine_->RemoveFromPendingTrack(10, true);
  EXPECT_FALSE(engine_->IsPendingTrack(10));
  // Re-activating an active id does nothing.
  engine_->RemoveFromPendingTrack(10, true);
  EXPECT_EQ(1, log.Count("no video receive track to activate, id=10"));
}

TEST_F(MediaEngineTest, AvsyncBindSequence) {
  CreateEngine();
  RecordingHandler buffer;
  engine_->pipeline_manager()->subscribe(&buffer, NBRMessageFilter(1028));
  struct Sent {
    uint32_t audio, video;
    bool bind;
  };
  auto sent = [&] {
    std::vector<Sent> out;
    for (const NBRMessage& m : buffer.Take()) {
      out.push_back({m.fields().get_uint32(3).value_or(99),
                     m.fields().get_uint32(3005).value_or(99),
                     m.fields().get_bool(3011).value_or(false)});
    }
    return out;
  };
  auto expect = [](const std::vector<Sent>& got,
                   const std::vector<Sent>& want) {
    ASSERT_EQ(want.size(), got.size());
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(want[i].audio, got[i].audio) << i;
      EXPECT_EQ(want[i].video, got[i].video) << i;
      EXPECT_EQ(want[i].bind, got[i].bind) << i;
    }
  };
  EXPECT_FALSE(engine_->AvsyncBind(5, 0));
  expect(sent(), {});
  EXPECT_TRUE(engine_->AvsyncBind(5, 9));
  expect(sent(), {{5, 9, true}});
  EXPECT_TRUE(engine_->AvsyncBind(6, 9));
  expect(sent(), {{5, 0, false}, {6, 9, true}});
  EXPECT_EQ(6u, engine_->AvsyncBinding(9).value_or(0));
  EXPECT_TRUE(engine_->AvsyncBind(0, 9));
  expect(sent(), {{6, 9, false}});
  EXPECT_FALSE(engine_->AvsyncBinding(9).has_value());
  EXPECT_TRUE(engine_->AvsyncBind(0, 9));
  expect(sent(), {});
  engine_->pipeline_manager()->unsubscribe_all(&buffer);
}

TEST_F(MediaEngineTest, SurfacesKeepLastNonNullForNonEmptyStream) {
  CreateEngine();
  int a = 0, b = 0;
  engine_->set_external_surface("s", &a);
  engine_->set_external_surface("s", nullptr);
  EXPECT_EQ(&a, engine_->SurfaceFor("s"));
  engine_->set_external_surface("s", &b);
  EXPECT_EQ(&b, engine_->SurfaceFor("s"));
  engine_->set_external_surface("", &a);
  EXPECT_EQ(nullptr, engine_->SurfaceFor(""));
  EXPECT_TRUE(engine_->SetTransportWritable("unused"));
}

TEST_F(MediaEngineTest, RunTaskRunsAtOnceAndDropsEmptyTask) {
  CreateEngine();
  int runs = 0;
  engine_->RunTask([&] { ++runs; });
  EXPECT_EQ(1, runs);
  engine_->RunTask(std::function<void()>());
  EXPECT_EQ(1, runs);
}

// A sink that counts frames and answers a fixed code.
class CountingSink : public NBREncodedAudioPushSink {
 public:
  explicit CountingSink(int32_t code) : code_(code) {}
  int32_t kind() const override { return 3; }
  int32_t push(std::unique_ptr<NBRBuffer> buffer) override {
    if (buffer)
      ++frames;
    return code_;
  }
  std::atomic<int> frames{0};

 private:
  const int32_t code_;
};

TEST_F(MediaEngineTest, PushEncodedAudioReachesOnlyAudioSendSinks) {
  CreateEngine();
  CountingSink sink(0);
  NBRMediaTransport* transport = engine_->nbr_media_transport();
  ASSERT_NE(nullptr, transport);
  Add(kNBRAudioReceiveTrack, Info("r"));
  Add(kNBRVideoSendTrack, Info("v"));
  Add(kNBRAudioSendTrack, Info("s"));
  EXPECT_EQ(2, transport->push_encoded_audio("r", NBRBuffer::Create(3)));
  EXPECT_EQ(2, transport->push_encoded_audio("v", NBRBuffer::Create(3)));
  EXPECT_EQ(2, transport->push_encoded_audio("none", NBRBuffer::Create(3)));
  // No external input node has filled the slot.
  EXPECT_EQ(2, transport->push_encoded_audio("s", NBRBuffer::Create(3)));
  NBRStreamRecord* record = nullptr;
  OnWorker(
      [&] { record = engine_->FindStreamRecord("s", kNBRAudioSendTrack); });
  ASSERT_NE(nullptr, record);
  EXPECT_EQ("s", record->stream_id);
  record->sink_slot.set_receiver(&sink);
  EXPECT_EQ(0, transport->push_encoded_audio("s", NBRBuffer::Create(3)));
  CountingSink refusing(2);
  record->sink_slot.set_receiver(&refusing);
  EXPECT_EQ(2, transport->push_encoded_audio("s", NBRBuffer::Create(3)));
  EXPECT_EQ(1, sink.frames.load());
  EXPECT_EQ(1, refusing.frames.load());
  record->sink_slot.clear_receiver();
}

TEST_F(MediaEngineTest, PushEncodedAudioWhileTracksComeAndGo) {
  CreateEngine();
  NBRMediaTransport* transport = engine_->nbr_media_transport();
  CountingSink sink(0);
  std::atomic<bool> stop{false};
  std::atomic<int> taken{0};
  std::thread pusher([&] {
    while (!stop.load()) {
      if (transport->push_encoded_audio("s", NBRBuffer::Create(3)) == 0)
        ++taken;
    }
  });
  for (int round = 0; round < 40; ++round) {
    OnWorker([&] {
      NBRTrackInfo info = Info("s");
      engine_->AddAudioSendTrack(info, AudioSendTrackParams(),
                                 std::make_shared<NBRTrackMediaDescription>());
      // What the external input node does when it is built and destroyed.
      NBRStreamRecord* record =
          engine_->FindStreamRecord("s", kNBRAudioSendTrack);
      ASSERT_NE(nullptr, record);
      record->sink_slot.set_receiver(&sink);
      record->sink_slot.clear_receiver();
      record->sink_slot.set_receiver(&sink);
    });
    OnWorker([&] {
      const NBRTrackInfo* info =
          engine_->FindTrackInfoByStreamId("s", kNBRAudioSendTrack);
      ASSERT_NE(nullptr, info);
      const uint32_t id = info->id;
      engine_->FindStreamRecord("s", kNBRAudioSendTrack)
          ->sink_slot.clear_receiver();
      engine_->RemoveTrack(id, kNBRAudioSendTrack);
    });
  }
  stop = true;
  pusher.join();
  EXPECT_EQ(taken.load(), sink.frames.load());
  EXPECT_EQ(2, transport->push_encoded_audio("s", NBRBuffer::Create(3)));
}

TEST_F(MediaEngineTest, TopologyLinesAreCappedPerRun) {
  CreateEngine();
  for (int i = 0; i < 30; ++i)
    Add(kNBRAudioSendTrack, Info("send-" + std::to_string(i)));
  Add(kNBRAudioReceiveTrack, Info("recv-a"));
  Add(kNBRAudioReceiveTrack, Info("recv-b"));
  Add(kNBRVideoReceiveTrack, Info("recv-v"));
  Add(kNBRVideoReceiveTrack, Info("recv-w"));
  test::LogCapture capture;
  OnWorker([&] { engine_->print_topology_task(); });
  // 21 lines of the first table, then one of each later table with tracks.
  EXPECT_EQ(23, capture.Count("Topology:trk:"));
  // Off the worker thread the task logs nothing.
  test::LogCapture off_worker;
  engine_->print_topology_task();
  EXPECT_EQ(0, off_worker.Count("Topology:"));
}

// A received audio track gets the transport record its jitter buffer
// publishes the synchronisation data into; other tracks get none.
TEST_F(MediaEngineTest, AudioReceiveTrackGetsItsTransportRecord) {
  CreateEngine();
  const uint32_t receive = Add(kNBRAudioReceiveTrack, Info("r"));
  const uint32_t send = Add(kNBRAudioSendTrack, Info("s"));
  NBRGlobalContext* context = engine_->global_context();
  EXPECT_NE(nullptr, context->find_transport_track_context(receive));
  EXPECT_EQ(nullptr, context->find_transport_track_context(send));
  Remove(receive, kNBRAudioReceiveTrack);
  Remove(send, kNBRAudioSendTrack);
}

TEST_F(MediaEngineTest, TrackIdsSkipTheProbePipelineId) {
  CreateEngine();
  OnWorker([&] { engine_->set_track_id_counter_for_testing(43979); });
  EXPECT_EQ(43980u, Add(kNBRAudioReceiveTrack, Info("a")));
  EXPECT_EQ(43982u, Add(kNBRVideoReceiveTrack, Info("b")));
  EXPECT_EQ(43983u, Add(kNBRAudioSendTrack, Info("c")));
  NBRTrack* track = nullptr;
  OnWorker([&] { track = engine_->GetTrackInternal(43982); });
  ASSERT_NE(nullptr, track);
  EXPECT_EQ(kNBRVideoReceiveTrack, track->type());
  OnWorker([&] { EXPECT_EQ(nullptr, engine_->GetTrackInternal(43981)); });
}

TEST_F(MediaEngineTest, SsrcPairingPerConnection) {
  CreateEngine();
  NBRGlobalContext* context = engine_->global_context();
  const uint32_t receive = Add(kNBRAudioReceiveTrack, Info("r", "pc1", 1111));
  const uint32_t other = Add(kNBRAudioReceiveTrack, Info("o", "pc2", 3333));
  ASSERT_NE(nullptr, context->find_network_context(receive));
  EXPECT_EQ(1111u, context->find_network_context(receive)->remote_ssrc);
  EXPECT_EQ(0u, context->find_network_context(receive)->local_rtcp_ssrc);
  Add(kNBRAudioSendTrack, Info("s", "pc1", 2222));
  EXPECT_EQ(2222u, context->find_network_context(receive)->local_rtcp_ssrc);
  EXPECT_EQ(0u, context->find_network_context(other)->local_rtcp_ssrc);
  // A second send track of the connection changes nothing.
  Add(kNBRAudioSendTrack, Info("s2", "pc1", 4444));
  EXPECT_EQ(2222u, context->find_network_context(receive)->local_rtcp_ssrc);
  // A receive track added later takes the connection's first send SSRC;
  // video does not pair with audio.
  const uint32_t late = Add(kNBRAudioReceiveTrack, Info("l", "pc1", 5555));
  EXPECT_EQ(2222u, context->find_network_context(late)->local_rtcp_ssrc);
  const uint32_t video = Add(kNBRVideoReceiveTrack, Info("v", "pc1", 6666));
  EXPECT_EQ(0u, context->find_network_context(video)->local_rtcp_ssrc);
}

TEST_F(MediaEngineTest, TrackCodecsReachTheStatisticsRecord) {
  CreateEngine();
  uint32_t audio_id = 0;
  uint32_t video_id = 0;
  OnWorker([&] {
    auto audio = std::make_shared<NBRTrackMediaDescription>();
    audio->audio_codecs = {vexo::AudioCodec(111, "opus", 48000, 0, 2),
                           vexo::AudioCodec(13, "CN", 0, 0, 1)};
    NBRTrackInfo info = Info("a");
    engine_->AddAudioReceiveTrack(info, AudioReceiveTrackParams(), audio);
    audio_id = info.id;
    auto video = std::make_shared<NBRTrackMediaDescription>();
    video->video_codecs = {vexo::VideoCodec(96, "H264")};
    NBRTrackInfo video_info = Info("v");
    engine_->AddVideoReceiveTrack(video_info, VideoReceiveTrackParams(), video);
    video_id = video_info.id;
  });
  vexo::NBRReportManager* records = engine_->report_manager();
  vexo::AudioReceiveStatsRecord audio;
  ASSERT_TRUE(records->GetAudioReceiveRecord(audio_id, &audio));
  ASSERT_EQ(2u, audio.codecs.size());
  EXPECT_EQ("opus", audio.codecs[0].name);
  EXPECT_EQ(0, audio.codecs[0].media_kind);
  EXPECT_EQ(111u, audio.codecs[0].payload_type);
  EXPECT_EQ(std::optional<uint32_t>(48000), audio.codecs[0].clock_rate);
  EXPECT_EQ(std::nullopt, audio.codecs[1].clock_rate) << "no clock rate";
  vexo::VideoReceiveStatsRecord video;
  ASSERT_TRUE(records->GetVideoReceiveRecord(video_id, &video));
  ASSERT_EQ(1u, video.codecs.size());
  EXPECT_EQ("H264", video.codecs[0].name);
  EXPECT_EQ(1, video.codecs[0].media_kind);
  EXPECT_EQ(std::optional<uint32_t>(90000), video.codecs[0].clock_rate);
  // Only the record of the track's own kind is made.
  vexo::AudioSendStatsRecord other;
  EXPECT_FALSE(records->GetAudioSendRecord(audio_id, &other));
  // A new description replaces the list; removal takes the record away.
  OnWorker([&] {
    NBRTrackMediaDescription update;
    update.audio_codecs = {vexo::AudioCodec(9, "G722", 8000, 0, 1)};
    engine_->RecordTrackCodecs(audio_id, kNBRAudioReceiveTrack, update);
  });
  ASSERT_TRUE(records->GetAudioReceiveRecord(audio_id, &audio));
  ASSERT_EQ(1u, audio.codecs.size());
  EXPECT_EQ("G722", audio.codecs[0].name);
  Remove(audio_id, kNBRAudioReceiveTrack);
  EXPECT_FALSE(records->GetAudioReceiveRecord(audio_id, &audio));
  EXPECT_TRUE(records->GetVideoReceiveRecord(video_id, &video));
}

// A removal under a kind the id has no track of leaves the track and the
// network context it shares with its id (which its RTCP sender reads).
TEST_F(MediaEngineTest, RemoveTrackOfWrongKindKeepsTheTrack) {
  CreateEngine();
  const uint32_t id = Add(kNBRVideoReceiveTrack, Info("v"));
  test::LogCapture log;
  Remove(id, kNBRVideoSendTrack);
  EXPECT_TRUE(log.Contains("the track to be removed is not found id: " +
                           std::to_string(id)));
  OnWorker([&] { EXPECT_NE(nullptr, engine_->GetVideoReceiveTrack(id)); });
  EXPECT_NE(nullptr, engine_->global_context()->find_network_context(id));
  Remove(id, kNBRVideoReceiveTrack);
  OnWorker([&] {
    EXPECT_EQ(nullptr, engine_->GetVideoReceiveTrack(id));
    EXPECT_EQ(nullptr, engine_->FindTrackInfo(id, kNBRVideoReceiveTrack));
  });
}

TEST_F(MediaEngineTest, RtpTransportUpdateWarningsLeaveTrackAlone) {
  CreateEngine();
  const uint32_t id = Add(kNBRAudioSendTrack, Info("s"));
  // Real transports: the transport node links the pipeline to them.
  std::unique_ptr<vexo::RtpTransport> owned_a, owned_b;
  network_->Invoke<void>(RTC_FROM_HERE, [&] {
    owned_a = std::make_unique<vexo::RtpTransport>(true);
    owned_b = std::make_unique<vexo::RtpTransport>(true);
  });
  vexo::RtpTransport* transport_a = owned_a.get();
  vexo::RtpTransport* transport_b = owned_b.get();
  test::LogCapture log;
  OnWorker([&] {
    engine_->update_rtp_transport(id, kNBRAudioSendTrack, nullptr);
    engine_->update_rtp_transport(999, kNBRAudioSendTrack, transport_a);
    engine_->update_rtp_transport(id, kNBRAudioSendTrack, transport_a);
    engine_->update_rtp_transport(id, kNBRAudioSendTrack, transport_a);
    engine_->update_rtp_transport(id, 7, transport_b);
  });
  EXPECT_TRUE(log.Contains("update rtp_transport but its null, track id: " +
                           std::to_string(id)));
  EXPECT_TRUE(
      log.Contains("the current rtp_transport of track id:999 type:0 "
                   "is nullptr"));
  EXPECT_EQ(1, log.Count("the updated rtp_transport is already exist at id:" +
                         std::to_string(id)));
  EXPECT_TRUE(log.Contains("illegal pipeline type:7"));
  NBRTrack* track = nullptr;
  OnWorker([&] { track = engine_->GetTrackInternal(id); });
  EXPECT_EQ(transport_b, track->get_config()->rtp_transport);
  Remove(id, kNBRAudioSendTrack);
  network_->Invoke<void>(RTC_FROM_HERE, [&] {
    owned_a.reset();
    owned_b.reset();
  });
}

TEST_F(MediaEngineTest, TrackMessageType8NeedsTrackAndSessionId) {
  CreateEngine();
  const uint32_t id = Add(kNBRVideoReceiveTrack, Info("v"));
  RecordingHandler nodes;
  engine_->pipeline_manager()->subscribe(&nodes, NBRMessageFilter(8));
  NBRMessage no_track(8);
  no_track.fields().set(3, NbrMessageValue::FromUint32(777));
  no_track.fields().set(11, NbrMessageValue::FromUint16(5));
  NBRMessage no_session(8);
  no_session.fields().set(3, NbrMessageValue::FromUint32(id));
  NBRMessage good(8);
  good.fields().set(3, NbrMessageValue::FromUint32(id));
  good.fields().set(11, NbrMessageValue::FromUint16(42));
  OnWorker([&] {
    EXPECT_FALSE(engine_->post_track_message(no_track));
    EXPECT_FALSE(engine_->post_track_message(no_session));
    EXPECT_TRUE(engine_->post_track_message(good));
  });
  EXPECT_EQ(1u, nodes.Take().size());
  NBRTrack* track = nullptr;
  OnWorker([&] { track = engine_->GetTrackInternal(id); });
  EXPECT_EQ(42, static_cast<NBRVideoReceiveTrackConfig*>(track->get_config())
                    ->subscribe_event_session_id);
  engine_->pipeline_manager()->unsubscribe_all(&nodes);
}

TEST_F(MediaEngineTest, PendingReactivationOfWrongKindStopsWithLine) {
  ManualClock clock;
  CreateEngine();
  engine_->set_clock_for_testing(&clock);
  const uint32_t audio = Add(kNBRAudioReceiveTrack, Info("a"));
  const uint32_t video = Add(kNBRVideoReceiveTrack, Info("v"));
  test::LogCapture log;
  OnWorker([&] {
    engine_->MoveIntoPendingTrack(audio);
    engine_->RemoveFromPendingTrack(audio, true);
    engine_->MoveIntoPendingTrack(video);
  });
  EXPECT_TRUE(log.Contains("no video receive track to activate, id=" +
                           std::to_string(audio)));
  NBRVideoReceiveTrackConfig* config = nullptr;
  OnWorker([&] {
    config = static_cast<NBRVideoReceiveTrackConfig*>(
        engine_->GetTrackInternal(video)->get_config());
  });
  EXPECT_EQ(nullptr, config->video_decode_pipeline);
  int surface = 0;
  engine_->set_external_surface("v", &surface);
  OnWorker([&] { engine_->RemoveFromPendingTrack(video, true); });
  EXPECT_NE(nullptr, config->video_decode_pipeline);
  EXPECT_NE(nullptr, config->video_output_pipeline);
  EXPECT_TRUE(
      log.Contains("active track, engine set surface to decoder, "
                   "streamidv,pipeline_id:" +
                   std::to_string(video)));
  // A removed track's id leaves the pending map.
  OnWorker([&] { engine_->MoveIntoPendingTrack(video); });
  Remove(video, kNBRVideoReceiveTrack);
  EXPECT_FALSE(engine_->IsPendingTrack(video));
}

// A resource manager whose downloaders hand their completion to the test.
class HeldDownloader : public vexo::ResourceDownloader {
 public:
  explicit HeldDownloader(std::promise<Completion>* held)
      : vexo::ResourceDownloader(""), held_(held) {}
  int32_t Fetch(const vexo::ResourceFetchOptions&,
                const std::map<std::string, std::string>& parameters,
                Completion completion,
                int32_t) override {
    EXPECT_EQ("1", parameters.at("complexity"));
    held_->set_value(std::move(completion));
    return 0;
  }

 private:
  std::promise<Completion>* const held_;
};

class HoldingResourceManager : public vexo::ResourceManager {
 public:
  std::unique_ptr<vexo::ResourceDownloader> CreateDownloader() override {
    return std::make_unique<HeldDownloader>(&held);
  }
  std::promise<vexo::ResourceDownloader::Completion> held;
};

TEST_F(MediaEngineTest, ModelDownloadHandsLocalFileToAudioEngine) {
  std::string directory_buffer = vexo_test::TempRoot() + "/nbr_model_XXXXXX";
  char* directory = directory_buffer.data();
  ASSERT_NE(nullptr, mkdtemp(directory));
  const std::string path = std::string(directory) + "/mobile_crn";
  FILE* file = fopen(path.c_str(), "w");
  ASSERT_NE(nullptr, file);
  fputs("model", file);
  fclose(file);
  auto manager = std::make_shared<vexo::ResourceManager>();
  manager->set_local_directory(directory);
  CreateEngine();
  engine_->global_context()->resource_manager = manager;
  test::LogCapture log;
  engine_->on_event(5300, 0, "mobile_crn 3000");
  engine_->on_event(5300, 0, "aecainr_denoise");
  engine_->on_event(5300, 0, "../etc");  // not a name of the directory
  DestroyEngine();                       // waits for the fetches
  auto texts = audio_.Texts();
  ASSERT_EQ(1u, texts.size());
  EXPECT_EQ(46, texts[0].first);
  EXPECT_EQ(path, texts[0].second);
  EXPECT_TRUE(log.Contains("aecainr_denoise init downloader failed"));
  EXPECT_TRUE(log.Contains("../etc init downloader failed"));
  unlink(path.c_str());
  rmdir(directory);
}

TEST_F(MediaEngineTest, LateModelFetchAfterEngineGoneDoesNothing) {
  auto manager = std::make_shared<HoldingResourceManager>();
  auto future = manager->held.get_future();
  CreateEngine();
  engine_->global_context()->resource_manager = manager;
  engine_->on_event(5300, 0, "mobile_crn");
  vexo::ResourceDownloader::Completion completion = future.get();
  DestroyEngine();
  completion("/tmp/late_model", 0);
  EXPECT_TRUE(audio_.Texts().empty());
}

// A receive track on a real RTP transport: the observer follows the
// transport's writable state, follows a replaced transport, and is told
// writable by name.
TEST_F(MediaEngineTest, TransportObserverFollowsWritabilityAndUpdates) {
  CreateEngine();
  std::unique_ptr<vexo::RtpTransport> first, second;
  network_->Invoke<void>(RTC_FROM_HERE, [&] {
    first = std::make_unique<vexo::RtpTransport>(true);
    second = std::make_unique<vexo::RtpTransport>(true);
  });
  uint32_t id = 0;
  NBRRtpTransportObserver* observer = nullptr;
  OnWorker([&] {
    NBRTrackInfo info = Info("v");
    info.transport_name = "bundle0";
    VideoReceiveTrackParams params;
    params.rtp_transport = first.get();
    engine_->AddVideoReceiveTrack(info, params,
                                  std::make_shared<NBRTrackMediaDescription>());
    id = info.id;
    observer =
        engine_->GetTrackInternal(id)->get_config()->transport_observer.get();
  });
  ASSERT_NE(nullptr, observer);
  EXPECT_TRUE(observer->connected());
  EXPECT_EQ(3, observer->transport_state());
  auto fire = [&](vexo::RtpTransport* transport, bool writable) {
    network_->Invoke<void>(RTC_FROM_HERE, [&] {
      transport->SignalWritableStateChanged(writable);
    });
    FlushWorker();  // runs the posted state change
  };
  fire(first.get(), true);
  EXPECT_EQ(2, observer->transport_state());
  fire(first.get(), true);  // unchanged: nothing posted
  EXPECT_EQ(2, observer->transport_state());

  OnWorker([&] {
    engine_->update_rtp_transport(id, kNBRVideoReceiveTrack, second.get());
  });
  EXPECT_EQ(second.get(), observer->rtp_transport());
  EXPECT_TRUE(observer->connected());
  fire(first.get(), false);  // the old transport is no longer heard
  EXPECT_EQ(2, observer->transport_state());
  fire(second.get(), false);
  EXPECT_EQ(3, observer->transport_state());

  test::LogCapture log;
  OnWorker([&] {
    EXPECT_TRUE(engine_->SetTransportWritable("other"));
    EXPECT_TRUE(engine_->SetTransportWritable("bundle0"));
  });
  FlushWorker();
  EXPECT_EQ(1, log.Count("on_writable_state set to true"));
  EXPECT_EQ(2, observer->transport_state());

  Remove(id, kNBRVideoReceiveTrack);
  network_->Invoke<void>(RTC_FROM_HERE, [&] {
    first.reset();
    second.reset();
  });
}

TEST_F(MediaEngineTest, LocalVideoProcessValuesNeverNegative) {
  CreateEngine();
  const uint32_t id = Add(kNBRVideoReceiveTrack, Info("v"));
  auto* sub = engine_->global_context()->find_video_recv_subpipeline_context(
      static_cast<int32_t>(id));
  ASSERT_NE(nullptr, sub);
  OnWorker([&] {
    EXPECT_EQ(0, engine_->set_local_video_process_options(std::nullopt));
    EXPECT_EQ(0, engine_->set_local_video_process_options(
                     NBRLocalVideoProcessEntry{"none", 4, 5}));
    EXPECT_EQ(0, engine_->set_local_video_process_options(
                     NBRLocalVideoProcessEntry{"v", -4, 7}));
  });
  EXPECT_EQ(0, sub->local_video_process_first.load());
  EXPECT_EQ(7, sub->local_video_process_second.load());
}

class VolumeInputStream : public VexoAudioInputStream {
 public:
  int32_t set_value(int32_t, const VaeValue&) override { return 0; }
  void set_mute(bool) override {}
  void update_stream_format(const VaeAudioFormat&) override {}
  void set_stream_format(const VaeAudioFormat&) override {}
  int32_t start_stream() override { return 0; }
  int32_t stop_stream() override { return 0; }
  void set_input_stream_sink(VexoAudioInputStreamSink*) override {}
  int32_t get_value(int32_t key, int32_t* value) override {
    *value = key == 10013 ? 31 : key == 10010 ? 77 : 0;
    return key == 10013 || key == 10010 ? 0 : -1;
  }
};

class VolumeOutputStream : public VexoAudioOutputStream {
 public:
  void set_stream_format(const VaeAudioFormat&) override {}
  void set_gain(int32_t) override {}
  int32_t set_value(int32_t, const VaeValue&) override { return 0; }
  int32_t start_stream() override { return 0; }
  int32_t stop_stream() override { return 0; }
  void set_output_stream_sink(VexoAudioOutputStreamSink*) override {}
  void set_frame_observer(VexoAudioFrameObserver*) override {}
  int32_t id() const override { return 5; }
  int32_t get_value(int32_t key, int32_t* value) override {
    if (key == 30002) {
      *value = 12;
      return 0;
    }
    return -1;  // no overall playout value
  }
  VaeOutputStreamInfo info() const override { return {900, 4}; }
};

class VolumeAudioEngine : public FakeAudioEngine {
 public:
  VexoAudioOutputStream* create_output_stream(const std::string&) override {
    return &output;
  }
  VexoAudioInputStream* create_input_stream(const std::string&) override {
    return &input;
  }
  void destroy_input_stream(VexoAudioInputStream*) override {}
  VolumeInputStream input;
  VolumeOutputStream output;
};

TEST(MediaEngineVolumeTest, ReportFillsKnownTracksOnly) {
  auto worker = rtc::Thread::Create();
  worker->Start();
  VolumeAudioEngine audio;
  worker->Invoke<void>(RTC_FROM_HERE, [&] {
    NBRMediaEngine engine(nullptr, nullptr, worker.get(), nullptr, nullptr,
                          &audio, NBRMediaEngineOptions());
    engine.Init();
    NBRTrackInfo send;
    send.stream_id = "s";
    send.sender_id = "me";
    engine.AddAudioSendTrack(send, AudioSendTrackParams(),
                             std::make_shared<NBRTrackMediaDescription>());
    NBRTrackInfo receive;
    receive.stream_id = "r";
    receive.sender_id = "you";
    engine.AddAudioReceiveTrack(receive, AudioReceiveTrackParams(),
                                std::make_shared<NBRTrackMediaDescription>());
    EXPECT_EQ(&audio.input, send.input_stream);
    EXPECT_EQ(receive.id, engine.FindTrackIdByAudioStream(5));
    NBRTrackInfo unknown;
    unknown.id = 999;
    unknown.stream_id = "x";
    AudioVolumeReport report;
    report.receive.resize(5);  // surplus entries are dropped
    EXPECT_EQ(0, engine.ReportAudioVolume({unknown, send}, {receive}, &report));
    ASSERT_EQ(2u, report.send.size());
    EXPECT_EQ("", report.send[0].stream_id);
    EXPECT_EQ(0, report.send[0].volume);
    EXPECT_EQ("s", report.send[1].stream_id);
    EXPECT_EQ("me", report.send[1].sender_id);
    EXPECT_EQ(31, report.send[1].volume);
    EXPECT_EQ(77, report.send_total);
    ASSERT_EQ(1u, report.receive.size());
    EXPECT_EQ("you", report.receive[0].sender_id);
    EXPECT_EQ(12, report.receive[0].volume);
    EXPECT_EQ(900, report.receive[0].value64);
    EXPECT_EQ(4, report.receive[0].value32);
    EXPECT_EQ(0, report.receive_total);
  });
  worker->Stop();
}

// Records what reaches a send relay's observer.
class RelaySendObserver : public NBRTrackEventObserver {
 public:
  void OnEvent(int32_t id, std::unique_ptr<NBRTrackEvent> event) override {
    std::lock_guard<std::mutex> lock(mutex);
    events.push_back({id, event->kind, event->value, event->short_value});
  }
  struct Seen {
    int32_t id;
    int32_t kind;
    int64_t value;
    uint16_t short_value;
  };
  std::mutex mutex;
  std::vector<Seen> events;
};

class RelayReceiveObserver : public NBRTrackEventObserver {
 public:
  void OnEvent(int32_t kind, std::unique_ptr<NBRTrackEvent> event) override {
    std::lock_guard<std::mutex> lock(mutex);
    const auto* hub_event = dynamic_cast<NBRReceiveHubEvent*>(event.get());
    events.push_back(
        {kind, event->kind, hub_event ? hub_event->record().width16 : -1});
  }
  struct Seen {
    int32_t media_type;
    int32_t kind;
    int32_t width;
  };
  std::mutex mutex;
  std::vector<Seen> events;
};

// The add-track entries register the tracks' event relays with the event
// hub; the hub's records reach the relays on the event thread, and nothing
// reaches them once the track is removed.
TEST_F(MediaEngineTest, TrackRelaysHearTheEventHubUntilRemoved) {
  CreateEngine();
  auto send_relay = std::make_shared<NBRSendTrackEventRelay>();
  RelaySendObserver send_observer;
  send_relay->set_event_observer(&send_observer);
  uint32_t send_id = 0;
  uint32_t receive_id = 0;
  RelayReceiveObserver receive_observer;
  OnWorker([&] {
    NBRTrackInfo info = Info("a");
    AudioSendTrackParams params;
    params.event_relay = send_relay;
    engine_->AddAudioSendTrack(info, params,
                               std::make_shared<NBRTrackMediaDescription>());
    send_id = info.id;
    NBRTrackInfo receive = Info("v");
    engine_->AddVideoReceiveTrack(receive, VideoReceiveTrackParams(),
                                  std::make_shared<NBRTrackMediaDescription>());
    receive_id = receive.id;
    auto* config = static_cast<NBRVideoReceiveTrackConfig*>(
        engine_->GetTrackInternal(receive_id)->get_config());
    config->event_relay->set_event_observer(&receive_observer);
  });
  auto flush_events = [&] {
    std::promise<void> done;
    signaling_->PostTask(RTC_FROM_HERE, [&] { done.set_value(); });
    done.get_future().wait();
  };
  auto send_message = [&](int32_t type, uint32_t id, uint32_t media) {
    NBRMessage message(type);
    message.fields().set(kFieldPipelineId, NbrMessageValue::FromUint32(id));
    message.fields().set(kFieldMediaKind, NbrMessageValue::FromUint32(media));
    message.fields().set(10, NbrMessageValue::FromUint16(640));
    message.fields().set(11, NbrMessageValue::FromUint16(360));
    message.fields().set(5, NbrMessageValue::FromInt64(7000000));
    return engine_->event_hub()->on_message(message);
  };
  EXPECT_TRUE(send_message(2000, send_id, 1));     // send kind 0
  EXPECT_TRUE(send_message(2002, receive_id, 2));  // receive kind 3
  flush_events();
  {
    std::lock_guard<std::mutex> lock(send_observer.mutex);
    ASSERT_EQ(1u, send_observer.events.size());
    EXPECT_EQ(1, send_observer.events[0].id);  // the media type
    EXPECT_EQ(0, send_observer.events[0].kind);
    EXPECT_EQ(640, send_observer.events[0].short_value);
    EXPECT_NE(0, send_observer.events[0].value);  // wall-clock ms
  }
  {
    // The track's own video nodes may report events of theirs too (kind 7
    // from the decode side): the hub's record is the one of kind 3.
    std::lock_guard<std::mutex> lock(receive_observer.mutex);
    ASSERT_EQ(1, std::count_if(receive_observer.events.begin(),
                               receive_observer.events.end(),
                               [](const RelayReceiveObserver::Seen& e) {
                                 return e.kind == 3;
                               }));
    for (const auto& e : receive_observer.events) {
      if (e.kind != 3)
        continue;
      EXPECT_EQ(2, e.media_type);
      EXPECT_EQ(640, e.width);
    }
  }

  Remove(send_id, kNBRAudioSendTrack);
  Remove(receive_id, kNBRVideoReceiveTrack);
  send_message(2000, send_id, 1);
  send_message(2002, receive_id, 2);
  flush_events();
  std::lock_guard<std::mutex> lock(send_observer.mutex);
  EXPECT_EQ(1u, send_observer.events.size());
  std::lock_guard<std::mutex> receive_lock(receive_observer.mutex);
  EXPECT_EQ(
      1, std::count_if(
             receive_observer.events.begin(), receive_observer.events.end(),
             [](const RelayReceiveObserver::Seen& e) { return e.kind == 3; }));
}

// A hook that passes packets through unchanged.
class PassThroughHook : public RtpPacketHook {
 public:
  std::vector<RtpPacketHookRecord> OnOutgoingPacket(
      RtpPacketHookRecord record) override {
    std::vector<RtpPacketHookRecord> out;
    out.push_back(std::move(record));
    return out;
  }
  std::vector<RtpPacketHookRecord> OnIncomingPacket(
      RtpPacketHookRecord record) override {
    std::vector<RtpPacketHookRecord> out;
    out.push_back(std::move(record));
    return out;
  }
};

// Every track's RTP transport gets the engine's received-packet hook, also
// the transport that replaces it.
TEST_F(MediaEngineTest, RtpTransportsGetTheReceivedPacketHook) {
  CreateEngine();
  PassThroughHook hook;
  std::unique_ptr<vexo::RtpTransport> first, second, plain;
  network_->Invoke<void>(RTC_FROM_HERE, [&] {
    first = std::make_unique<vexo::RtpTransport>(true);
    second = std::make_unique<vexo::RtpTransport>(true);
    plain = std::make_unique<vexo::RtpTransport>(true);
  });
  uint32_t without_hook = 0;
  OnWorker([&] {
    // Before a hook is set, a transport gets none.
    NBRTrackInfo info = Info("a0");
    AudioReceiveTrackParams params;
    params.rtp_transport = plain.get();
    engine_->AddAudioReceiveTrack(info, params,
                                  std::make_shared<NBRTrackMediaDescription>());
    without_hook = info.id;
  });
  uint32_t id = 0;
  OnWorker([&] {
    engine_->set_received_packet_hook(&hook);
    NBRTrackInfo info = Info("a1");
    AudioReceiveTrackParams params;
    params.rtp_transport = first.get();
    engine_->AddAudioReceiveTrack(info, params,
                                  std::make_shared<NBRTrackMediaDescription>());
    id = info.id;
  });
  auto hook_of = [&](vexo::RtpTransport* transport) {
    return network_->Invoke<RtpPacketHook*>(
        RTC_FROM_HERE, [transport] { return transport->packet_hook(); });
  };
  EXPECT_EQ(nullptr, hook_of(plain.get()));
  EXPECT_EQ(&hook, hook_of(first.get()));
  EXPECT_EQ(nullptr, hook_of(second.get()));
  OnWorker([&] {
    engine_->update_rtp_transport(id, kNBRAudioReceiveTrack, second.get());
  });
  EXPECT_EQ(&hook, hook_of(second.get()));

  Remove(id, kNBRAudioReceiveTrack);
  Remove(without_hook, kNBRAudioReceiveTrack);
  network_->Invoke<void>(RTC_FROM_HERE, [&] {
    first.reset();
    second.reset();
    plain.reset();
  });
}

// A context the cipher library above might install.
class InstalledTestContext : public NBRVideoPayloadEncryptionContext {
 public:
  using NBRVideoPayloadEncryptionContext::NBRVideoPayloadEncryptionContext;
};

// With payload encryption through the application's handler, every track
// gets a context of its kind made from its stream id and the handler, and
// its pipelines get it as their custom handler; without encryption none.
TEST_F(MediaEngineTest, CustomEncryptionGivesTracksTheirContexts) {
  int handler_token = 0;
  OnWorker([&] {
    engine_ = std::make_unique<TestEngine>(
        signaling_.get(), network_.get(), worker_.get(), &observer_,
        &handler_token, &audio_, NBRMediaEngineOptions());
    engine_->Init();
    NBREncryptionOptions options;
    options.key = {1, 2, 3};
    options.mode = 2;
    options.custom_encryption = true;
    engine_->set_encryption_options(options);
  });
  const uint32_t audio_id = Add(kNBRAudioSendTrack, Info("mic"));
  const uint32_t video_id = Add(kNBRVideoReceiveTrack, Info("cam"));
  OnWorker([&] {
    auto* audio = static_cast<NBRAudioSendTrackConfig*>(
        engine_->GetTrackInternal(audio_id)->get_config());
    ASSERT_TRUE(audio->encryption_context);
    EXPECT_NE(nullptr, dynamic_cast<NBRAudioPayloadEncryptionContext*>(
                           audio->encryption_context.get()));
    EXPECT_EQ("mic", audio->encryption_context->stream_id());
    EXPECT_EQ(&handler_token, audio->encryption_context->custom_handler());
    EXPECT_EQ(2, audio->encryption_mode);
    std::shared_ptr<NBRAudioSendPipelineConfig> record =
        make_audio_send_pipeline_config(*audio);
    EXPECT_EQ(audio->encryption_context.get(),
              record->custom_encryption_handler.get());

    auto* video = static_cast<NBRVideoReceiveTrackConfig*>(
        engine_->GetTrackInternal(video_id)->get_config());
    ASSERT_TRUE(video->encryption_context);
    EXPECT_TRUE(video->encryption_context->video());
    EXPECT_EQ("cam", video->encryption_context->stream_id());
    EXPECT_EQ(video->encryption_context.get(),
              make_video_decode_pipeline_config(*video)
                  ->custom_encryption_handler.get());
  });

  // A maker installed from above makes the contexts.
  NBRInstallPayloadEncryptionContextMaker(
      [](bool video, const std::string& stream_id,
         void* handler) -> std::shared_ptr<NBRPayloadEncryptionContext> {
        if (!video)
          return nullptr;  // the plain audio context
        return std::make_shared<InstalledTestContext>(stream_id, handler);
      });
  const uint32_t second_video = Add(kNBRVideoSendTrack, Info("screen"));
  const uint32_t second_audio = Add(kNBRAudioReceiveTrack, Info("remote"));
  NBRInstallPayloadEncryptionContextMaker(nullptr);
  OnWorker([&] {
    EXPECT_NE(nullptr, dynamic_cast<InstalledTestContext*>(
                           engine_->GetTrackInternal(second_video)
                               ->get_config()
                               ->encryption_context.get()));
    EXPECT_NE(nullptr, dynamic_cast<NBRAudioPayloadEncryptionContext*>(
                           engine_->GetTrackInternal(second_audio)
                               ->get_config()
                               ->encryption_context.get()));
    NBREncryptionOptions off;
    off.custom_encryption = true;  // mode 0: no payload encryption
    engine_->set_encryption_options(off);
  });
  const uint32_t plain = Add(kNBRAudioSendTrack, Info("plain"));
  OnWorker([&] {
    NBRTrackConfig* config = engine_->GetTrackInternal(plain)->get_config();
    EXPECT_FALSE(config->encryption_context);
    EXPECT_EQ(0, config->encryption_mode);
  });
  for (auto [id, kind] : {std::pair<uint32_t, int32_t>{audio_id, 0},
                          {video_id, 3},
                          {second_video, 2},
                          {second_audio, 1},
                          {plain, 0}}) {
    Remove(id, kind);
  }
}

// Clearing or replacing the engine's hook reaches every transport that got
// the previous one; a transport with a hook of its own keeps it.
TEST_F(MediaEngineTest, ReceivedPacketHookClearReachesItsTransports) {
  CreateEngine();
  PassThroughHook hook, replacement, foreign;
  std::unique_ptr<vexo::RtpTransport> audio, video, own;
  network_->Invoke<void>(RTC_FROM_HERE, [&] {
    audio = std::make_unique<vexo::RtpTransport>(true);
    video = std::make_unique<vexo::RtpTransport>(true);
    own = std::make_unique<vexo::RtpTransport>(true);
  });
  uint32_t audio_id = 0, video_id = 0, own_id = 0;
  OnWorker([&] {
    engine_->set_received_packet_hook(&hook);
    NBRTrackInfo a = Info("a");
    AudioReceiveTrackParams audio_params;
    audio_params.rtp_transport = audio.get();
    engine_->AddAudioReceiveTrack(a, audio_params,
                                  std::make_shared<NBRTrackMediaDescription>());
    audio_id = a.id;
    NBRTrackInfo v = Info("v");
    VideoReceiveTrackParams video_params;
    video_params.rtp_transport = video.get();
    engine_->AddVideoReceiveTrack(v, video_params,
                                  std::make_shared<NBRTrackMediaDescription>());
    video_id = v.id;
    NBRTrackInfo o = Info("o");
    AudioReceiveTrackParams own_params;
    own_params.rtp_transport = own.get();
    engine_->AddAudioReceiveTrack(o, own_params,
                                  std::make_shared<NBRTrackMediaDescription>());
    own_id = o.id;
  });
  auto hook_of = [&](vexo::RtpTransport* transport) {
    return network_->Invoke<RtpPacketHook*>(
        RTC_FROM_HERE, [transport] { return transport->packet_hook(); });
  };
  // Someone else installs a hook of its own on one transport.
  network_->Invoke<void>(RTC_FROM_HERE, [&] { own->SetPacketHook(&foreign); });

  OnWorker([&] { engine_->set_received_packet_hook(&replacement); });
  EXPECT_EQ(&replacement, hook_of(audio.get()));
  EXPECT_EQ(&replacement, hook_of(video.get()));
  EXPECT_EQ(&foreign, hook_of(own.get()));

  OnWorker([&] { engine_->set_received_packet_hook(nullptr); });
  EXPECT_EQ(nullptr, hook_of(audio.get()));
  EXPECT_EQ(nullptr, hook_of(video.get()));
  EXPECT_EQ(&foreign, hook_of(own.get()));
  EXPECT_EQ(nullptr, engine_->received_packet_hook());

  Remove(audio_id, kNBRAudioReceiveTrack);
  Remove(video_id, kNBRVideoReceiveTrack);
  Remove(own_id, kNBRAudioReceiveTrack);
  network_->Invoke<void>(RTC_FROM_HERE, [&] {
    audio.reset();
    video.reset();
    own.reset();
  });
}

using MediaEngineDeathTest = MediaEngineTest;

// A track kind outside 0 to 3 given to a lookup ends the process with the
// fatal-error block of the engine's fatal check.
TEST_F(MediaEngineDeathTest, LookupWithKindOutsideTheFourKindsIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  CreateEngine();
  NBRMediaEngine* engine = engine_.get();
  const int32_t kinds[] = {-1, 4, 1000};
  for (int32_t kind : kinds) {
    EXPECT_DEATH(engine->FindTrackInfo(1, kind),
                 "Fatal error in: nbr_media_engine.cc, line 1576.*Check "
                 "failed: FATAL\\(\\)")
        << kind;
  }
  EXPECT_DEATH(engine->GetTrackInfos(4), "FATAL\\(\\)");
  EXPECT_DEATH(engine->FindTrackInfoByStreamId("s", 4), "FATAL\\(\\)");
  EXPECT_DEATH(engine->FindTrackInfoByStreamAndSender("s", "u", -2),
               "FATAL\\(\\)");
  EXPECT_DEATH(engine->FindStreamRecord("s", 9), "FATAL\\(\\)");
  EXPECT_DEATH(engine->RemoveTrack(1, 4),
               "line 1576.*Check failed: FATAL\\(\\)");
}

// The engine's performance parts after Init: the video perf controller is
// the perf controller's video handler, and the settings operations reach
// them.
TEST_F(MediaEngineTest, PerfControllersTakeTheSettingsOperations) {
  class Observer : public vexo::PerfAdjustObserver {
   public:
    void OnPerfAdjustResult(int32_t, int32_t) override {}
  } observer;
  CreateEngine();
  ASSERT_NE(nullptr, engine_->perf_controller());
  ASSERT_NE(nullptr, engine_->video_perf_controller());
  ASSERT_NE(nullptr, engine_->performance_controller());
  EXPECT_EQ(engine_->video_perf_controller(),
            engine_->perf_controller()->handler_of_kind(1));
  test::LogCapture log;
  OnWorker([&] {
    // Before manual adjustment started: 2, logged with its result.
    EXPECT_EQ(2, engine_->SetManualPerfNextAdjustUnit(4, 1, 0.5));
    EXPECT_FALSE(engine_->StartManualPerfAdjust(nullptr));
    EXPECT_TRUE(engine_->StartManualPerfAdjust(&observer));
    // The video handler cannot degrade a unit now: limit reached.
    EXPECT_EQ(4, engine_->SetManualPerfNextAdjustUnit(4, 1, 0.5));
    EXPECT_EQ(4, engine_->SetManualPerfNextAdjustUnit(4, 1, 0.5));
  });
  EXPECT_TRUE(log.Contains(
      "set_manual_perf_next_adjust_unit unit:4 direction:1 target cpu:0.5 "
      "result:2"));
  EXPECT_TRUE(
      log.Contains("Engine Perf Controller start_manual_perf_adjust success"));
  EXPECT_EQ(engine_->perf_controller()->limit_mask() & (uint64_t{1} << 35),
            uint64_t{1} << 35);

  const uint32_t video = Add(kNBRVideoReceiveTrack, Info("cam"));
  OnWorker([&] {
    EXPECT_TRUE(engine_->GetMaxSubscribeLayer(false).valid);
    EXPECT_EQ(2, engine_->GetMaxSubscribeLayer(true).decision);
    engine_->update_subscribe_params(video, "layer=1");
  });
  ASSERT_NE(nullptr, engine_->video_perf_controller()->subscribe_params(video));
  Remove(video, kNBRVideoReceiveTrack);
  EXPECT_EQ(nullptr, engine_->video_perf_controller()->subscribe_params(video));
  EXPECT_TRUE(log.Contains("track was removed id: " + std::to_string(video)));
}

// Without a perf controller's nomination the settings are re-read on every
// full update; the audio update re-reads only the perf controller's.
TEST_F(MediaEngineTest, ConfigurationUpdatesRefreshThePerfControllers) {
  CreateEngine();
  const std::string text = R"({
    "engine_PerfController": {"manual_enabled": false, "auto_enabled": true,
                              "high_consecutive_count": 7},
    "engine_VPM": {"SubDynamicPerf": {"DecUsageHigh": 91,
                                      "EnableLocalPerfAdjust": true}},
    "engine_ResourceManager": {"enable_rtc_downloader": true}
  })";
  OnWorker([&] { EXPECT_EQ(0, engine_->UpdateConfigure(text)); });
  NBRPerfController* perf = engine_->perf_controller();
  NBRVideoPerfController* video = engine_->video_perf_controller();
  EXPECT_FALSE(perf->manual_enabled());
  EXPECT_TRUE(perf->auto_enabled());
  EXPECT_EQ(7u, perf->high_consecutive_count());
  EXPECT_DOUBLE_EQ(0.75, perf->target_high_threshold_cpu());
  EXPECT_EQ(91, video->decode_usage_high());
  EXPECT_EQ(50, video->decode_usage_low());  // absent: kept
  EXPECT_TRUE(video->local_perf_adjust());
  EXPECT_TRUE(engine_->model_provider()->enabled());

  // The audio update leaves the video perf controller and the downloader
  // switch alone.
  OnWorker([&] {
    EXPECT_EQ(0, engine_->UpdateAudioConfigure(
                     R"({"engine_VPM": {"SubDynamicPerf": {"DecUsageHigh": 5}},
                         "engine_ResourceManager": {}})"));
  });
  EXPECT_EQ(91, video->decode_usage_high());
  EXPECT_TRUE(engine_->model_provider()->enabled());

  // A later full update without the section turns the downloader off.
  OnWorker([&] { EXPECT_EQ(-1, engine_->UpdateConfigure("{")); });
  EXPECT_TRUE(engine_->model_provider()->enabled());  // not JSON: unchanged
  OnWorker([&] { EXPECT_EQ(0, engine_->UpdateConfigure("{}")); });
  EXPECT_FALSE(engine_->model_provider()->enabled());
}

TEST(ConfigurePushMessageTest, CarriesTheNameWithoutItsEnd) {
  const std::string name = "net_remote_cc";
  NBRConfigurePushMessage message(name);
  EXPECT_EQ(4000, message.type());
  EXPECT_EQ(nullptr, message.sender());
  EXPECT_EQ(0, message.reserved());
  EXPECT_EQ(1u, message.fields().size());
  const NbrMessageValue* value = message.find_value(4002);
  ASSERT_NE(nullptr, value);
  EXPECT_EQ(10, value->type());
  EXPECT_EQ(name.size(), value->size());
  EXPECT_EQ(name, NBRConfigurePushMessage::NodeName(message));
  NBRMessage other(11);
  EXPECT_EQ("", NBRConfigurePushMessage::NodeName(other));
}

// A runner that serves the download job from a local file.
struct RunnerCalls {
  std::mutex mutex;
  std::vector<std::string> calls;
};

class FileModelRunner : public NBRModelRunner {
 public:
  FileModelRunner(std::string path, int32_t init_result, RunnerCalls* log)
      : path_(std::move(path)), init_result_(init_result), log_(log) {}
  int32_t init(const std::string& version,
               int32_t environment_type,
               const std::string& extra) override {
    std::lock_guard<std::mutex> lock(log_->mutex);
    log_->calls.push_back("init:" + version + ":" +
                          std::to_string(environment_type) + ":" + extra);
    return init_result_;
  }
  int32_t fetch(int32_t kind,
                const std::string& model_name,
                uint32_t timeout_ms,
                std::string* path) override {
    std::lock_guard<std::mutex> lock(log_->mutex);
    log_->calls.push_back("fetch:" + std::to_string(kind) + ":" + model_name +
                          ":" + std::to_string(timeout_ms));
    *path = path_;
    return 1;
  }
  void stop() override {
    std::lock_guard<std::mutex> lock(log_->mutex);
    log_->calls.push_back("stop");
  }

 private:
  const std::string path_;
  const int32_t init_result_;
  RunnerCalls* const log_;
};

class RunnerProvider : public NBRModelProvider {
 public:
  explicit RunnerProvider(int32_t init_result)
      : NBRModelProvider(nullptr), init_result_(init_result) {}
  std::unique_ptr<NBRModelRunner> create_runner() override {
    ++created;
    return std::make_unique<FileModelRunner>("/tmp/peltra.model", init_result_,
                                             &log);
  }
  int created = 0;
  // Outlives the runner, which the engine owns.
  RunnerCalls log;

 private:
  const int32_t init_result_;
};

// The noise-suppression model goes through the provider's runner on the
// download thread: init with the engine's version and environment and the
// extra word, fetch, then value 19; the runner is made once and stopped
// with the engine.
// A send track given an external encoded stream (object B) takes its
// encoder mode: the input pipeline gets the external-stream source and the
// encode pipeline passes the pushed units through; without one the track
// encodes (mode 1).
TEST_F(MediaEngineTest, VideoSendTrackTakesTheEncoderModeOfObjectB) {
  CreateEngine();
  const struct {
    int32_t mode;  // 0: no object B
    int32_t expected;
  } cases[] = {{0, 1}, {3, 3}, {2, 2}};
  int n = 0;
  for (const auto& c : cases) {
    NBRTrackInfo info = Info("encoded-" + std::to_string(n++));
    int32_t input_kind = -1;
    int32_t encode_mode = -1;
    OnWorker([&] {
      VideoSendTrackParams params;
      params.encodings.resize(1);
      if (c.mode != 0) {
        std::shared_ptr<ExternalVideoSource> stream =
            std::make_shared<ExternalVideoSource>(c.mode);
        params.sender_object_b = stream;
      }
      auto description = std::make_shared<NBRTrackMediaDescription>();
      NBRVideoSendTrackProxyWithInternal* track =
          engine_->AddVideoSendTrack(info, params, description);
      if (!track)
        return;
      auto* input = dynamic_cast<NBRVideoInputPipeline*>(
          track->get_pipeline(kPipelineTypeVideoInput).get());
      auto* encode = dynamic_cast<NBRVideoEncodePipeline*>(
          track->get_pipeline(kPipelineTypeVideoEncode).get());
      if (input)
        input_kind = input->input_kind();
      if (encode)
        encode_mode = encode->mode();
    });
    EXPECT_EQ(c.expected, input_kind) << c.mode;
    EXPECT_EQ(c.expected, encode_mode) << c.mode;
    Remove(info.id, kNBRVideoSendTrack);
  }
}

TEST_F(MediaEngineTest, NoiseSuppressionModelGoesThroughTheRunner) {
  const struct {
    int32_t init_result;
    bool delivered;
  } cases[] = {{1, true}, {0, false}};
  for (const auto& c : cases) {
    NBRMediaEngineOptions options;
    options.first_text = "4.2.1";
    options.environment_type = 1;
    CreateEngine(options, false);
    auto provider = std::make_shared<RunnerProvider>(c.init_result);
    OnWorker([&] {
      engine_->set_model_provider_for_testing(provider);
      engine_->Init();
    });
    engine_->on_event(5300, 0, "peltra_noise_suppression 2500 dnn");
    engine_->on_event(5300, 0, "peltra_noise_suppression");
    DestroyEngine();  // joins the download thread
    EXPECT_EQ(1, provider->created);
    std::vector<std::string> expected = {"init:4.2.1:1:dnn"};
    if (c.delivered)
      expected.push_back("fetch:1:peltra_noise_suppression:2500");
    expected.push_back("init:4.2.1:1:");
    if (c.delivered)
      expected.push_back("fetch:1:peltra_noise_suppression:60000");
    // The engine stops the runner before it joins the download thread, so
    // "stop" may come before the second job's calls.
    std::vector<std::string> calls = provider->log.calls;
    const auto stops = std::count(calls.begin(), calls.end(), "stop");
    EXPECT_EQ(1, stops);
    calls.erase(std::remove(calls.begin(), calls.end(), "stop"), calls.end());
    EXPECT_EQ(expected, calls);
    auto texts = audio_.Texts();
    if (c.delivered) {
      ASSERT_EQ(2u, texts.size());
      EXPECT_EQ(19, texts[0].first);
      EXPECT_EQ("/tmp/peltra.model", texts[0].second);
    } else {
      EXPECT_TRUE(texts.empty());
    }
    std::lock_guard<std::mutex> lock(audio_.mutex);
    audio_.texts.clear();
  }
}

// The audio engine lists its codecs through the size of value 101 and an
// array of 36-octet records.
TEST(MediaEngineAudioCodecsTest, CapabilityRecordsBecomeCodecEntries) {
  class ListingEngine : public FakeAudioEngine {
   public:
    size_t get_parameter_size(int32_t key) override {
      return key == 101 ? sizeof(AudioCodecCapability) * records.size() + 5 : 0;
    }
    int32_t get_parameter(int32_t key, void* data, size_t size) override {
      if (key != 101 || size < records.size() * sizeof(AudioCodecCapability))
        return -1;
      memcpy(data, records.data(), records.size() * sizeof(records[0]));
      return 0;
    }
    std::vector<AudioCodecCapability> records;
  } engine;
  size_t size = 7;
  EXPECT_EQ(-1, engine.get_value_size(40, &size));
  EXPECT_EQ(0u, size);
  EXPECT_TRUE(NBRReadAudioCodecCapabilities(&engine, false).empty());

  AudioCodecCapability opus;
  opus.clock_rate = 48000;
  opus.channels = 2;
  opus.bitrate = 32000;
  opus.profile = 2;
  opus.codec_id = 10001;
  AudioCodecCapability aac = opus;
  aac.codec_id = 10004;
  AudioCodecCapability other = opus;
  other.codec_id = 0;
  other.profile = -3;
  other.object = 7;
  engine.records = {opus, aac, other};
  EXPECT_EQ(0, engine.get_value_size(101, &size));
  EXPECT_EQ(3 * 36u + 5, size);
  std::vector<NBRAudioCodecCapability> list =
      NBRReadAudioCodecCapabilities(&engine, false);
  ASSERT_EQ(2u, list.size());
  EXPECT_EQ(10001, list[0].codec_type);
  EXPECT_EQ(48000, list[0].sample_rate);
  EXPECT_EQ(2, list[0].channels);
  EXPECT_EQ(32000, list[0].alloc_bitrate);
  EXPECT_EQ(2, list[0].aac_trans_type);
  EXPECT_EQ(-1, list[0].aac_aot);
  EXPECT_EQ(10006, list[1].codec_type);
  EXPECT_EQ(5, list[1].aac_trans_type);
  EXPECT_EQ(7, list[1].aac_aot);
}

// An output stream that keeps the frame observer the receive pipeline sets.
class ObservedOutputStream : public VexoAudioOutputStream {
 public:
  void set_stream_format(const VaeAudioFormat&) override {}
  void set_gain(int32_t) override {}
  int32_t set_value(int32_t, const VaeValue&) override { return 0; }
  int32_t start_stream() override { return 0; }
  int32_t stop_stream() override { return 0; }
  void set_output_stream_sink(VexoAudioOutputStreamSink*) override {}
  void set_frame_observer(VexoAudioFrameObserver* observer) override {
    observer_ = observer;
  }
  int32_t id() const override { return 7; }
  VexoAudioFrameObserver* observer_ = nullptr;
};

class OutputStreamAudioEngine : public FakeAudioEngine {
 public:
  VexoAudioOutputStream* create_output_stream(const std::string&) override {
    return &stream;
  }
  ObservedOutputStream stream;
};

// Counts the decoded blocks handed to it and keeps their samples.
class CollectingFrameReceiver : public NBRAudioFrameReceiver {
 public:
  void on_audio_unit(std::unique_ptr<NBRAudioUnit> unit) override {
    ++units;
    const auto* data = reinterpret_cast<const int16_t*>(unit->data());
    samples.insert(samples.end(), data, data + unit->size() / 2);
    rate = unit->sample_rate();
  }
  void on_output_stream_id(int32_t) override {}
  int units = 0;
  int rate = 0;
  std::vector<int16_t> samples;
};

// The receiver the engine's maker makes for a new audio receive track gets
// the blocks its output stream decodes; the maker is asked with the track's
// stream id and screen flag, and a track added while it returns null has
// no receiver (its decoded audio stays inside the audio engine).
TEST(MediaEngineAudioFrameReceiverTest, DecodedBlocksReachTheMadeReceiver) {
  std::unique_ptr<rtc::Thread> signaling = rtc::Thread::Create();
  std::unique_ptr<rtc::Thread> network = rtc::Thread::Create();
  std::unique_ptr<rtc::Thread> worker = rtc::Thread::Create();
  signaling->Start();
  network->Start();
  worker->Start();
  OutputStreamAudioEngine audio;
  RecordingObserver observer;
  auto receiver = std::make_shared<CollectingFrameReceiver>();
  std::vector<std::string> asked;
  worker->Invoke<void>(RTC_FROM_HERE, [&] {
    NBRMediaEngine engine(signaling.get(), network.get(), worker.get(),
                          &observer, nullptr, &audio, NBRMediaEngineOptions());
    engine.Init();
    engine.set_audio_frame_receiver_maker(
        [&](const std::string& stream_id, bool screen) {
          asked.push_back(stream_id + (screen ? " screen" : " main"));
          return stream_id == "remote" ? receiver : nullptr;
        });
    NBRTrackInfo info;
    info.stream_id = "remote";
    info.is_screen = true;
    ASSERT_TRUE(engine.AddAudioReceiveTrack(
        info, AudioReceiveTrackParams(),
        std::make_shared<NBRTrackMediaDescription>()));
    ASSERT_TRUE(audio.stream.observer_);
    const int16_t block[4] = {1, -2, 300, -400};
    VaeAudioFrame frame;
    frame.data = block;
    frame.size = sizeof(block);
    frame.sample_rate = 48000;
    frame.channels = 1;
    audio.stream.observer_->on_frame(&audio.stream, frame);
    EXPECT_EQ(1, receiver->units);
    EXPECT_EQ(48000, receiver->rate);
    EXPECT_EQ((std::vector<int16_t>{1, -2, 300, -400}), receiver->samples);

    audio.stream.observer_ = nullptr;
    NBRTrackInfo other;
    other.stream_id = "other";
    ASSERT_TRUE(engine.AddAudioReceiveTrack(
        other, AudioReceiveTrackParams(),
        std::make_shared<NBRTrackMediaDescription>()));
    ASSERT_TRUE(audio.stream.observer_);
    audio.stream.observer_->on_frame(&audio.stream, frame);
    EXPECT_EQ(1, receiver->units) << "a track without receiver handed on";
  });
  EXPECT_EQ((std::vector<std::string>{"remote screen", "other main"}), asked);
  worker->Stop();
  network->Stop();
  signaling->Stop();
}

}  // namespace nbr_media_engine_test
}  // namespace nbr
