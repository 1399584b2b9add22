// The audio kit's observer registrations, pass-through request and encoded
// audio push, through the kit and into the engine's components: the frame
// and data observer registry, the audio manager and the media manager's
// encoded-frame pusher.
#include <memory>
#include <string>
#include <vector>

#include "audio/vexo_audio_engine_component.h"
#include "engine/audio/rtc_audio_manager.h"
#include "engine/engine_service_components.h"
#include "engine/frames/media_holders.h"
#include "engine/frames/rtc_frame_data_observer.h"
#include "engine/frames/vexo_rtc_encoded_frame.h"
#include "engine/kit/audio_kit_impl_base.h"
#include "engine/kit/kit_operation.h"
#include "engine/media_manager/rtc_media_manager.h"
#include "engine/media_manager/rtc_media_stream_context.h"
#include "gtest/gtest.h"
#include "tests/engine/kit/kit_test_engine.h"
#include "tests/support/telemetry_calls.h"
#include "vexortc/vexo_rtc_frame_observer.h"

namespace vexo {
namespace test {
namespace audio_kit_observers_test {

class RecordingAudioFrames : public vexortc::IAudioFrameObserver {
 public:
  void onRecordAudioFrame(const vexortc::IAudioFrame& frame) override {
    calls.push_back("record " + std::to_string(frame.sampleRate()));
  }
  void onPlaybackAudioFrame(const vexortc::IAudioFrame& frame) override {
    calls.push_back("playback " + std::to_string(frame.sampleRate()));
  }
  void onRemoteUserAudioFrame(const vexortc::RemoteStreamKey& key,
                              const vexortc::IAudioFrame&) override {
    calls.push_back(std::string("remote ") + (key.user_id ? key.user_id : ""));
  }
  void onMixedAudioFrame(const vexortc::IAudioFrame&) override {
    calls.push_back("mixed");
  }
  void onRecordScreenAudioFrame(const vexortc::IAudioFrame&) override {
    calls.push_back("screen");
  }
  std::vector<std::string> calls;
};

class RecordingRemoteEncodedAudio
    : public vexortc::IRemoteEncodedAudioFrameObserver {
 public:
  void onRemoteEncodedAudioFrame(
      const vexortc::RemoteStreamKey& key,
      const vexortc::IEncodedAudioFrame& frame) override {
    calls.push_back(std::string(key.room_id ? key.room_id : "") + "/" +
                    (key.user_id ? key.user_id : "") + " " +
                    std::to_string(frame.sampleRate()));
  }
  std::vector<std::string> calls;
};

class NoLocalEncodedAudio : public vexortc::ILocalEncodedAudioFrameObserver {
 public:
  void onLocalEncodedAudioFrame(vexortc::StreamIndex,
                                const vexortc::IEncodedAudioFrame&) override {}
};

class RecordingTransport : public MediaTransport {
 public:
  int SendEncodedAudio(
      const MediaStreamRecord& stream,
      std::unique_ptr<nbr::NBREncodedAudioUnit> unit) override {
    sent.push_back(stream.stream_id);
    return unit ? status : -1;
  }
  int status = 0;
  std::vector<std::string> sent;
};

class AudioKitObserversTest : public ::testing::Test {
 protected:
  AudioKitObserversTest() : kit_(engine_.engine()) {
    registry_ = GetFrameDataObserverOf(engine_.engine());
    media_ = GetMediaManagerComponent(engine_.engine());
  }

  struct FrameRelease {
    void operator()(vexortc::IAudioFrame* frame) const { frame->release(); }
  };
  using FramePtr = std::unique_ptr<vexortc::IAudioFrame, FrameRelease>;

  // A 10 ms frame of silence at `rate`, mono.
  static FramePtr Frame(int rate) {
    samples_.assign(static_cast<size_t>(rate / 100), 0);
    vexortc::AudioFrameBuilder builder;
    builder.sample_rate = rate;
    builder.channel = 1;
    builder.data = reinterpret_cast<uint8_t*>(samples_.data());
    builder.data_size = static_cast<int64_t>(samples_.size() * sizeof(int16_t));
    builder.deep_copy = true;
    return FramePtr(buildAudioFrame(&builder));
  }

  std::string LastCallMessage(const std::string& name) {
    std::string message = "(none)";
    for (const TelemetryCall& event : engine_.ApiCalls())
      if (ArgText(event, 0) == name)
        message = ArgText(event, 2);
    return message;
  }

  static std::vector<int16_t> samples_;
  KitTestEngine engine_;
  AudioKitImplBase kit_;
  std::shared_ptr<FrameDataObserver> registry_;
  std::shared_ptr<RtcMediaManager> media_;
};

std::vector<int16_t> AudioKitObserversTest::samples_;

TEST_F(AudioKitObserversTest, AudioFrameObserverIsRegisteredInTheRegistry) {
  ASSERT_TRUE(registry_);
  RecordingAudioFrames observer;
  EXPECT_TRUE(kit_.RegisterAudioFrameObserver(&observer));
  EXPECT_EQ(LastCallMessage("RegisterAudioFrameObserver"),
            "{AudioFrameObserver: " + KitPointerText(&observer) + "}");
  registry_->OnRecordAudioFrame(*Frame(48000));
  registry_->OnPlaybackAudioFrame(*Frame(16000));
  EXPECT_EQ(observer.calls,
            (std::vector<std::string>{"record 48000", "playback 16000"}));
  // Null clears the registration: later frames reach nobody.
  EXPECT_TRUE(kit_.RegisterAudioFrameObserver(nullptr));
  EXPECT_EQ(LastCallMessage("RegisterAudioFrameObserver"),
            "{AudioFrameObserver: 0x0000000000000000}");
  registry_->OnRecordAudioFrame(*Frame(48000));
  EXPECT_EQ(observer.calls.size(), 2u);
}

TEST_F(AudioKitObserversTest, RemoteEncodedAudioReachesThePublicObserver) {
  ASSERT_TRUE(registry_ && media_);
  media_->GetStreamContextManager()->AddRemoteStream(
      MakeStreamRecord("remote-main", "room-1", "peer", 0));
  RecordingRemoteEncodedAudio observer;
  EXPECT_TRUE(kit_.RegisterRemoteEncodedAudioFrameObserver(&observer));
  EXPECT_EQ(LastCallMessage("RegisterRemoteEncodedAudioFrameObserver"),
            "{IAudioStreamObserver: " + KitPointerText(&observer) + "}");
  auto unit = std::make_unique<nbr::NBREncodedAudioUnit>();
  unit->set_sample_rate(48000);
  registry_->OnRemoteEncodedAudioFrame("remote-main", std::move(unit));
  // A stream the engine does not know is not delivered.
  registry_->OnRemoteEncodedAudioFrame(
      "unknown", std::make_unique<nbr::NBREncodedAudioUnit>());
  EXPECT_EQ(observer.calls, (std::vector<std::string>{"room-1/peer 48000"}));

  // A replacement takes over; null removes it.
  RecordingRemoteEncodedAudio second;
  EXPECT_TRUE(kit_.RegisterRemoteEncodedAudioFrameObserver(&second));
  registry_->OnRemoteEncodedAudioFrame(
      "remote-main", std::make_unique<nbr::NBREncodedAudioUnit>());
  EXPECT_TRUE(kit_.RegisterRemoteEncodedAudioFrameObserver(nullptr));
  registry_->OnRemoteEncodedAudioFrame(
      "remote-main", std::make_unique<nbr::NBREncodedAudioUnit>());
  EXPECT_EQ(observer.calls.size(), 1u);
  EXPECT_EQ(second.calls.size(), 1u);
}

TEST_F(AudioKitObserversTest, KitGoneLeavesNoAdapterInTheRegistry) {
  ASSERT_TRUE(registry_ && media_);
  media_->GetStreamContextManager()->AddRemoteStream(
      MakeStreamRecord("remote-main", "room-1", "peer", 0));
  RecordingRemoteEncodedAudio observer;
  {
    AudioKitImplBase other(engine_.engine());
    EXPECT_TRUE(other.RegisterRemoteEncodedAudioFrameObserver(&observer));
  }
  // The registry outlived the kit; a delivery must not reach a freed
  // adapter (AddressSanitizer reports it) nor the observer.
  registry_->OnRemoteEncodedAudioFrame(
      "remote-main", std::make_unique<nbr::NBREncodedAudioUnit>());
  EXPECT_TRUE(observer.calls.empty());
}

TEST_F(AudioKitObserversTest, LocalEncodedAudioObserverIsAccepted) {
  NoLocalEncodedAudio observer;
  EXPECT_TRUE(kit_.RegisterLocalEncodedAudioFrameObserver(&observer));
  EXPECT_EQ(
      LastCallMessage("RegisterLocalEncodedAudioFrameObserver"),
      "{ILocalEncodedAudioFrameObserver: " + KitPointerText(&observer) + "}");
  EXPECT_TRUE(kit_.RegisterLocalEncodedAudioFrameObserver(nullptr));
}

TEST(AudioKitObserversNoComponentsTest, RegistrationsFailWithoutARegistry) {
  KitTestEngine engine(false);
  AudioKitImplBase kit(engine.engine());
  RecordingAudioFrames frames;
  RecordingRemoteEncodedAudio remote;
  NoLocalEncodedAudio local;
  EXPECT_FALSE(kit.RegisterAudioFrameObserver(&frames));
  EXPECT_FALSE(kit.RegisterRemoteEncodedAudioFrameObserver(&remote));
  EXPECT_FALSE(kit.RegisterLocalEncodedAudioFrameObserver(&local));
  EncodedAudioFrameImpl frame(std::make_unique<nbr::NBREncodedAudioUnit>());
  EXPECT_FALSE(kit.PushExternalEncodedAudioFrame(&frame));
  EXPECT_EQ(kit.PassAudioManagerRequest(
                RtcAudioManager::kAudioManagerRequestEngineOption, 2, 1,
                nullptr, nullptr),
            -1);
}

TEST_F(AudioKitObserversTest, EncodedAudioGoesThroughTheMediaManagersPusher) {
  ASSERT_TRUE(media_);
  std::shared_ptr<EncodedFramePusher> pusher =
      media_->GetEncodedFramePusher().lock();
  ASSERT_TRUE(pusher);
  RecordingTransport transport;
  auto frame = [] {
    return std::make_unique<EncodedAudioFrameImpl>(
        std::make_unique<nbr::NBREncodedAudioUnit>());
  };
  // No transport yet (the media I/O was not switched to external encoding).
  EXPECT_FALSE(kit_.PushExternalEncodedAudioFrame(frame().get()));
  pusher->SetMediaTransport(&transport);
  // No local main stream yet.
  EXPECT_FALSE(kit_.PushExternalEncodedAudioFrame(frame().get()));
  auto description = std::make_shared<audio_tracks::MediaStreamDescription>();
  description->stream_id = "main-1";
  description->stream_index = 0;
  ASSERT_TRUE(media_->AddSendStream(description));
  std::unique_ptr<EncodedAudioFrameImpl> pushed = frame();
  EXPECT_TRUE(kit_.PushExternalEncodedAudioFrame(pushed.get()));
  // The transport took the unit; the frame is empty now.
  EXPECT_FALSE(kit_.PushExternalEncodedAudioFrame(pushed.get()));
  transport.status = 2;
  EXPECT_FALSE(kit_.PushExternalEncodedAudioFrame(frame().get()));
  EXPECT_EQ(transport.sent, (std::vector<std::string>{"main-1", "main-1"}));
  // The stream's removal takes it from the pusher.
  media_->RemoveSendStream("main-1");
  transport.status = 0;
  EXPECT_FALSE(kit_.PushExternalEncodedAudioFrame(frame().get()));
  pusher->SetMediaTransport(nullptr);
}

TEST(AudioKitRequestTest, AudioManagerRequestPassesItsValuesThrough) {
  // An engine whose audio manager has an audio engine, so that engine
  // options are taken.
  KitTestEngine engine(false);
  CreateAudioEngineComponent(engine.engine(), true, false);
  InstallTelemetryRecorder();
  CreateLogReportComponent(engine.engine());
  CreateMediaManagerComponent(engine.engine());
  StartMediaManagerComponent(engine.engine());
  AudioKitImplBase kit(engine.engine());
  // Request 1 is an engine option: the audio manager's answer comes back
  // (0 taken, -1 for a kind outside the option table); other requests are
  // refused with a warning.
  const struct {
    int request;
    int kind;
    int value;
    int expected;
  } cases[] = {{1, 2, 1, 0},  {1, 3, 2, 0},  {1, 99, 0, -1},
               {1, 0, 1, -1}, {0, 2, 1, -1}, {7, 1, 1, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.request) + " " + std::to_string(c.kind));
    EXPECT_EQ(kit.PassAudioManagerRequest(c.request, c.kind, c.value, nullptr,
                                          nullptr),
              c.expected);
  }
  EXPECT_TRUE(
      engine.LogContains("PassAudioManagerRequest, unknown request: 7"));
  EXPECT_FALSE(engine.LogContains("not available: PassAudioManagerRequest"));
}

}  // namespace audio_kit_observers_test
}  // namespace test
}  // namespace vexo
