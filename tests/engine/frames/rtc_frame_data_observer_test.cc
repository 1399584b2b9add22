#include "engine/frames/rtc_frame_data_observer.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/engine/message_bus.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "engine/bus/vexo_rtc_bus_params.h"
#include "gtest/gtest.h"
#include "rtc/util/logsdk/log_report.h"
#include "stats/traces/callback_names.h"
#include "tests/engine/engine_test_util.h"
#include "tests/support/telemetry_calls.h"

namespace vexo {
namespace rtc_frame_data_observer_test_unit {

// A registry over a small stream table, with the engine's bus and log
// report, and the records it posts of type 0x10008.
class FrameDataObserverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_ = std::make_shared<EngineContextRef>();
    engine_->InitRuntime();
    InstallTelemetryRecorder();
    CreateLogReportComponent(*engine_);
    streams_.AddLocalStream(MakeStreamRecord("local-main", "room", "me", 0));
    streams_.AddLocalStream(MakeStreamRecord("local-screen", "room", "me", 1));
    streams_.AddRemoteStream(
        MakeStreamRecord("remote-main", "room", "peer", 0));
    streams_.AddRemoteStream(
        MakeStreamRecord("remote-screen", "room", "peer", 1));
    streams_.AddRemoteStream(MakeStreamRecord("public-1", "", "", 0));
    registry_ = std::make_unique<FrameDataObserver>(
        *engine_, &streams_, [this] { return now_ms_.load(); });
    MessageBus::Subscribe(
        kBusEngineDataCallback,
        [this](const BusMessage& message) {
          std::lock_guard<std::mutex> lock(mutex_);
          events_.push_back(message);
        },
        "FrameDataObserverTest", *engine_);
  }
  void TearDown() override {
    registry_.reset();
    engine_->ShutdownRuntime();
    EngineContextRegistry::Destroy(engine_->engine_id());
  }

  std::vector<TelemetryCall> Telemetry(const std::string& name) {
    std::vector<TelemetryCall> found;
    if (auto report = GetLogReportComponent(*engine_)) {
      for (const TelemetryCall& event : RecordedCalls(*engine_))
        if (event.operation == WriterOperationOf(name))
          found.push_back(event);
    }
    return found;
  }
  std::vector<BusMessage> Events() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }

  static std::unique_ptr<nbr::NBREncodedVideoUnit> VideoUnit(int picture) {
    auto unit = std::make_unique<nbr::NBREncodedVideoUnit>();
    unit->set_picture_type(picture);
    return unit;
  }

  std::shared_ptr<EngineContextRef> engine_;
  RtcMediaStreamContext streams_;
  std::atomic<int64_t> now_ms_{1000};
  std::unique_ptr<FrameDataObserver> registry_;
  std::mutex mutex_;
  std::vector<BusMessage> events_;
};

// Video frame observer whose calls can be held inside the delivery.
class HoldingVideoObserver : public vexortc::IVideoFrameObserver {
 public:
  explicit HoldingVideoObserver(std::string name) : name_(std::move(name)) {}
  bool onLocalScreenFrame(vexortc::IVideoFrame*) override { return Note(); }
  bool onLocalVideoFrame(vexortc::IVideoFrame*) override { return Note(); }
  bool onRemoteScreenFrame(const char*,
                           const char*,
                           vexortc::IVideoFrame*) override {
    return Note();
  }
  bool onRemoteVideoFrame(const char*,
                          const char*,
                          vexortc::IVideoFrame*) override {
    return Note();
  }
  bool onMergeFrame(const char*, const char*, vexortc::IVideoFrame*) override {
    return Note();
  }
  bool Note() {
    ++calls;
    if (hold) {
      entered.Open();
      release.Wait();
    }
    if (on_call)
      on_call();
    return true;
  }

  std::string name_;
  std::atomic<int> calls{0};
  bool hold = false;
  test::Latch entered;
  test::Latch release;
  std::function<void()> on_call;
};

std::unique_ptr<nbr::NBRVideoFrame> SmallFrame() {
  return nbr::NBRVideoFrame::CreateI420(16, 16);
}

TEST_F(FrameDataObserverTest, ReplacingAnObserverWaitsForItsDelivery) {
  HoldingVideoObserver first("first");
  HoldingVideoObserver second("second");
  first.hold = true;
  registry_->RegisterVideoFrameObserver(&first);

  std::thread delivery(
      [this] { registry_->OnLocalVideoFrame(0, SmallFrame()); });
  ASSERT_TRUE(first.entered.Wait());
  std::atomic<bool> registered{false};
  std::thread registration([&] {
    registry_->RegisterVideoFrameObserver(&second);
    registered = true;
  });
  // Wait until the registration announced itself as a writer.
  while (registry_->PendingRegistrationsForTesting(kObserverVideoFrame) == 0)
    std::this_thread::yield();
  // A delivery arriving now waits for the registration and then goes to the
  // new observer.
  std::thread late_delivery(
      [this] { registry_->OnRemoteVideoFrame("remote-main", SmallFrame()); });
  EXPECT_FALSE(registered.load());
  first.release.Open();
  delivery.join();
  registration.join();
  late_delivery.join();
  EXPECT_TRUE(registered.load());
  EXPECT_EQ(first.calls.load(), 1);
  EXPECT_EQ(second.calls.load(), 1);

  // Null removes the observer.
  registry_->RegisterVideoFrameObserver(nullptr);
  EXPECT_FALSE(registry_->OnLocalVideoFrame(0, SmallFrame()));
  EXPECT_EQ(second.calls.load(), 1);
}

TEST_F(FrameDataObserverTest, RegisteringFromInsideOwnDeliveryIsRefused) {
  HoldingVideoObserver observer("self");
  HoldingVideoObserver replacement("replacement");
  observer.on_call = [&] {
    // Same kind: refused instead of waiting for itself.
    registry_->RegisterVideoFrameObserver(&replacement);
    // Another kind: allowed.
    registry_->RegisterMetadataObserver(nullptr);
  };
  registry_->RegisterVideoFrameObserver(&observer);
  EXPECT_TRUE(registry_->OnLocalVideoFrame(0, SmallFrame()));
  observer.on_call = nullptr;
  EXPECT_TRUE(registry_->OnLocalVideoFrame(0, SmallFrame()));
  EXPECT_EQ(observer.calls.load(), 2);
  EXPECT_EQ(replacement.calls.load(), 0);
}

class RecordingLocalObserver : public vexortc::ILocalEncodedVideoFrameObserver,
                               public IRecordingVideoObserver {
 public:
  void onLocalEncodedVideoFrame(vexortc::StreamIndex type,
                                const vexortc::IEncodedVideoFrame& f) override {
    seen.push_back(std::to_string(type) + ":" +
                   std::to_string(f.pictureType()));
  }
  void OnRecordingVideoFrame(int stream_index,
                             const vexortc::IEncodedVideoFrame& f) override {
    recorded.push_back(std::to_string(stream_index) + ":" +
                       std::to_string(f.pictureType()));
  }
  std::vector<std::string> seen;
  std::vector<std::string> recorded;
};

TEST_F(FrameDataObserverTest, FirstLocalEncodedFramesAreKeyFramesAndReported) {
  RecordingLocalObserver observer;
  registry_->RegisterLocalEncodedVideoFrameObserver(&observer);
  registry_->SetRecordingVideoObserver(&observer);
  for (int picture : {2, 3, 1, 2, 1})
    registry_->OnLocalEncodedVideoFrame("local-main", VideoUnit(picture));
  for (int picture : {2, 1, 1})
    registry_->OnLocalEncodedVideoFrame("local-screen", VideoUnit(picture));
  registry_->OnLocalEncodedVideoFrame("unknown", VideoUnit(1));

  EXPECT_EQ(observer.recorded,
            (std::vector<std::string>{"0:2", "0:3", "0:1", "0:2", "0:1", "1:2",
                                      "1:1", "1:1"}));
  EXPECT_EQ(observer.seen, (std::vector<std::string>{"0:1", "0:2", "0:1", "1:2",
                                                     "1:1", "1:1"}));
  std::vector<TelemetryCall> reports = Telemetry("RtcInvokeStatusMessage");
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(ArgText(reports[0], 2),
            "FrameDataObserver::FirstLocalEncodedVideoFrame::MainStream");
  EXPECT_EQ(ArgText(reports[1], 2),
            "FrameDataObserver::FirstLocalEncodedVideoFrame::Screen");

  // A new registration re-arms both reports.
  registry_->RegisterLocalEncodedVideoFrameObserver(&observer);
  registry_->OnLocalEncodedVideoFrame("local-main", VideoUnit(2));
  registry_->OnLocalEncodedVideoFrame("local-main", VideoUnit(1));
  registry_->OnLocalEncodedVideoFrame("local-screen", VideoUnit(1));
  EXPECT_EQ(Telemetry("RtcInvokeStatusMessage").size(), 4u);
}

class RecordingEncryptHandler : public vexortc::IEncryptHandler {
 public:
  int onEncryptRawData(const uint8_t* data,
                       int size,
                       uint8_t* out,
                       int capacity) override {
    return Transform(data, size, out, capacity);
  }
  int onDecryptRawData(const uint8_t* data,
                       int size,
                       uint8_t* out,
                       int capacity) override {
    return Transform(data, size, out, capacity);
  }
  int Transform(const uint8_t* data, int size, uint8_t* out, int capacity) {
    last_capacity = capacity;
    if (result_override >= 0)
      return result_override;
    for (int i = 0; i < size; ++i)
      out[i] = data[i] ^ 0x5A;
    return size;
  }
  int last_capacity = 0;
  int result_override = -1;
};

TEST_F(FrameDataObserverTest, CustomEncryptionCapacities) {
  auto payload = [](size_t size) {
    auto memory = std::make_shared<nbr::NBRCpuMemory>(size);
    memory->set_size(size);
    std::memset(memory->mutable_data(), 1, size);
    return memory;
  };
  // Without a handler the payload passes through.
  auto plain = payload(100);
  EXPECT_EQ(registry_->EncryptVideoFrame(plain), plain);
  EXPECT_FALSE(registry_->HasEncryptHandler());

  RecordingEncryptHandler handler;
  registry_->SetCustomizeEncryptHandler(&handler);
  EXPECT_TRUE(registry_->HasEncryptHandler());
  const struct {
    size_t size;
    bool audio;
    int capacity;
    uint64_t allocated;
  } cases[] = {
      {100, false, 121, 181},  {5, false, 10, 15},       {0, false, 10, 15},
      {900, true, 1000, 1500}, {900, false, 1081, 1621},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    EXPECT_EQ(FrameDataObserver::EncryptCapacity(c.size, c.audio), c.capacity);
    if (c.size == 0)
      continue;
    auto out = c.audio ? registry_->EncryptAudioFrame(payload(c.size))
                       : registry_->EncryptVideoFrame(payload(c.size));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(handler.last_capacity, c.capacity);
    EXPECT_EQ(out->capacity(), c.allocated);
    EXPECT_EQ(out->size(), c.size);
    EXPECT_EQ(out->data()[0], 1 ^ 0x5A);
  }
  // A handler answering 0 or more than the capacity drops the payload.
  handler.result_override = 0;
  EXPECT_EQ(registry_->DecryptAudioFrame(payload(50)), nullptr);
  handler.result_override = 1000;
  EXPECT_EQ(registry_->DecryptVideoFrame(payload(50)), nullptr);
  std::vector<TelemetryCall> errors = Telemetry("RtcCryptErrorMessage");
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(ArgInt(errors[0], 3), 3);
  EXPECT_EQ(ArgInt(errors[1], 3), 2);

  registry_->SetCustomizeEncryptHandler(nullptr);
  EXPECT_FALSE(registry_->HasEncryptHandler());
}

TEST_F(FrameDataObserverTest, PublicStreamSeiParse) {
  const struct {
    std::vector<uint8_t> data;
    std::vector<std::string> messages;
  } cases[] = {
      {{0xFF, 0xFF, 0x00, 0x02, 'A', 'B', 0x00, 0x01, 'C'}, {"AB", "C"}},
      {{'A', 'B', 'C', 'D'}, {"ABCD"}},
      {{0xFF, 0xFF, 'A', 'B'}, {}},
      {{'A', 'B', 'C'}, {}},
      // A message longer than what remains ends the parse.
      {{0xFF, 0xFF, 0x00, 0x01, 'A', 0x00, 0x09, 'B', 'C'}, {"A"}},
      {{0xFF, 0xFF, 0xFF, 0xFF, 'X'}, {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> found;
    FrameDataObserver::ParsePublicStreamSei(
        c.data.data(), static_cast<int>(c.data.size()),
        [&](const uint8_t* message, int size) {
          found.emplace_back(reinterpret_cast<const char*>(message), size);
        });
    EXPECT_EQ(found, c.messages);
  }
}

class RecordingMetadataObserver : public vexortc::IMetadataObserver,
                                  public vexortc::IStreamMetadataObserver {
 public:
  bool onProvideMetadata(vexortc::MetadataRecord& metadata) override {
    ++provided;
    if (!answer)
      return false;
    metadata.data[0] = 'M';
    metadata.size = 1;
    return true;
  }
  void onReceiveMetadata(const char* room_id,
                         const char* user_id,
                         const vexortc::MetadataRecord& metadata) override {
    received.push_back(std::string(room_id) + "/" + user_id + "/" +
                       std::to_string(metadata.size));
  }
  bool onProvideMetadata(bool, vexortc::MetadataRecord&) override {
    ++stream_provided;
    return true;
  }
  void onReceiveMetadata(bool,
                         const char*,
                         const char*,
                         const vexortc::MetadataRecord&) override {
    ++stream_received;
  }
  bool answer = true;
  int provided = 0;
  int stream_provided = 0;
  int stream_received = 0;
  std::vector<std::string> received;
};

TEST_F(FrameDataObserverTest, MetadataAndSeiEvents) {
  RecordingMetadataObserver observer;
  registry_->RegisterMetadataObserver(&observer);
  registry_->RegisterStreamMetadataObserver(&observer);
  uint8_t* main_data = nullptr;
  uint8_t* screen_data = nullptr;
  int size = -1;
  ASSERT_TRUE(registry_->CollectMetadata(0, &main_data, &size, 5));
  EXPECT_EQ(size, 1);
  EXPECT_EQ(main_data[0], 'M');
  ASSERT_TRUE(registry_->CollectMetadata(1, &screen_data, &size, 5));
  // Each stream index collects into a buffer of its own.
  EXPECT_NE(main_data, screen_data);
  EXPECT_EQ(observer.provided, 2);
  EXPECT_EQ(observer.stream_provided, 0);
  observer.answer = false;
  uint8_t* untouched = nullptr;
  size = -1;
  EXPECT_FALSE(registry_->CollectMetadata(0, &untouched, &size, 5));
  EXPECT_EQ(untouched, nullptr);
  EXPECT_EQ(size, -1);

  const uint8_t sei[] = {'h', 'i', 0, '!'};
  registry_->OnReceivedSEIMessage("remote-screen", sei, 4, 7);
  registry_->OnReceivedSEIMessage("unknown", sei, 4, 7);
  const uint8_t public_sei[] = {0xFF, 0xFF, 0x00, 0x02, 'A',
                                'B',  0x00, 0x01, 'C'};
  registry_->OnReceivedSEIMessage("public-1", public_sei, 9, 8);
  EXPECT_EQ(observer.received,
            (std::vector<std::string>{"room/peer/4", "//9"}));
  EXPECT_EQ(observer.stream_received, 0);

  std::vector<BusMessage> events = Events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(BusValueAt<int32_t>(events[0], 1), kOnSEIMessageReceived);
  EXPECT_EQ(*BusParamByName<int32_t>(events[0], "stream_index"), 1);
  EXPECT_EQ(*BusParamByName<std::string>(events[0], "data"),
            std::string("hi\0!", 4));
  EXPECT_EQ(*BusParamByName<int64_t>(events[0], "length"), 4);
  EXPECT_EQ(BusValueAt<int32_t>(events[1], 1),
            kOnPublicStreamSEIMessageReceived);
  EXPECT_EQ(*BusParamByName<std::string>(events[1], "public_stream_id"),
            "public-1");
  EXPECT_EQ(*BusParamByName<std::string>(events[1], "data"), "AB");
  EXPECT_EQ(*BusParamByName<std::string>(events[2], "data"), "C");
}

class RecordingEncoderEvents
    : public vexortc::IExternalVideoEncoderEventHandler {
 public:
  void onStart(vexortc::StreamIndex index) override {
    calls.push_back("start " + std::to_string(index));
  }
  void onStop(vexortc::StreamIndex index) override {
    calls.push_back("stop " + std::to_string(index));
  }
  void onRateUpdate(vexortc::StreamIndex index,
                    int32_t video_index,
                    vexortc::VideoRateInfo info) override {
    calls.push_back("rate " + std::to_string(index) + " " +
                    std::to_string(video_index) + " " +
                    std::to_string(info.fps) + " " +
                    std::to_string(info.bitrate_kbps));
  }
  void onRequestKeyFrame(vexortc::StreamIndex index,
                         int32_t video_index) override {
    calls.push_back("key " + std::to_string(index) + " " +
                    std::to_string(video_index));
  }
  std::vector<std::string> calls;
};

TEST_F(FrameDataObserverTest, ExternalEncoderEvents) {
  // Without a handler nothing is traced.
  registry_->OnExternalVideoEncoderStart(0);
  EXPECT_TRUE(Telemetry("RtcSdkCallbackMessage").empty());

  RecordingEncoderEvents handler;
  registry_->SetExternalVideoEncoderEventHandler(&handler);
  registry_->OnExternalVideoEncoderRateUpdate(0, 1, {15, 500});
  registry_->OnExternalVideoEncoderStart(7);
  registry_->OnExternalVideoEncoderStop(1);
  registry_->OnExternalVideoEncoderRequestKeyFrame(1, 2);
  EXPECT_EQ(handler.calls,
            (std::vector<std::string>{"rate 0 1 15 500", "start 0", "stop 1",
                                      "key 1 2"}));
  std::vector<TelemetryCall> traces = Telemetry("RtcSdkCallbackMessage");
  ASSERT_EQ(traces.size(), 4u);
  EXPECT_EQ(ArgText(traces[0], 0), "OnExternalVideoEncoderRateUpdate");
  EXPECT_EQ(ArgText(traces[0], 2),
            "pipeline_id:0 video_index:1 fps:15 bitrate_kbps:500");
  EXPECT_EQ(ArgText(traces[1], 2), "pipeline_id:7");
  EXPECT_EQ(ArgText(traces[3], 2), "pipeline_id:1 video_index:2");
}

class RecordingAudioObservers : public vexortc::IAudioFrameObserver,
                                public vexortc::IRemoteAudioFrameObserver {
 public:
  void onRecordAudioFrame(const vexortc::IAudioFrame&) override {
    calls.push_back("record");
  }
  void onPlaybackAudioFrame(const vexortc::IAudioFrame&) override {
    calls.push_back("playback");
  }
  void onRemoteUserAudioFrame(const vexortc::RemoteStreamKey& key,
                              const vexortc::IAudioFrame&) override {
    calls.push_back(std::string("remote-user ") + key.user_id);
  }
  void onMixedAudioFrame(const vexortc::IAudioFrame&) override {
    calls.push_back("mixed");
  }
  void onRecordScreenAudioFrame(const vexortc::IAudioFrame&) override {
    calls.push_back("record-screen");
  }
  void onRemoteAudioFrame(const vexortc::IAudioFrame&,
                          const vexortc::RemoteStreamKey& key) override {
    calls.push_back(std::string("remote ") + key.user_id + " " +
                    std::to_string(key.stream_index));
  }
  std::vector<std::string> calls;
};

TEST_F(FrameDataObserverTest, RemoteUserAudioOnlyWhileEnabled) {
  RecordingAudioObservers observers;
  registry_->RegisterAudioFrameObserver(&observers);
  registry_->RegisterRemoteAudioFrameObserver(&observers);
  registry_->OnRemoteAudioFrame("remote-main",
                                std::make_unique<nbr::NBRAudioUnit>());
  registry_->EnableRemoteUserAudioFrameCallback();
  registry_->OnRemoteAudioFrame("remote-screen",
                                std::make_unique<nbr::NBRAudioUnit>());
  registry_->DisableRemoteUserAudioFrameCallback();
  registry_->OnRemoteAudioFrame("remote-main",
                                std::make_unique<nbr::NBRAudioUnit>());
  registry_->OnRemoteAudioFrame("unknown",
                                std::make_unique<nbr::NBRAudioUnit>());
  EXPECT_EQ(observers.calls,
            (std::vector<std::string>{"remote peer 0", "remote-user peer",
                                      "remote peer 1", "remote peer 0"}));
}

}  // namespace rtc_frame_data_observer_test_unit
}  // namespace vexo
