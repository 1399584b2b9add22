// A call between two whole engines through the local service on 127.0.0.1,
// seen through the public engine API: bob's audio frame observer, enabled
// for each remote user's audio, gets alice's decoded audio (and nothing once
// disabled); the application's custom encrypt handlers seal and open the
// media; a subscribe fallback option and a business id set before the join
// go out in the join request the room sends to the service.
#include <gtest/gtest.h>
#include <json/json.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/engine/engine_log.h"
#include "tests/e2e/call_events.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/two_engine_call.h"
#include "vexortc/vexo_rtc_audio_frame.h"
#include "vexortc/vexo_rtc_engine.h"
#include "vexortc/vexo_rtc_frame_observer.h"

namespace e2e {
namespace call_observer_test {

constexpr int kRate = 48000;
constexpr int kBlock = kRate / 100;  // 10 ms, mono.

// What bob's audio frame observer is handed for each remote user: alice's
// frames counted, with their loudest sample; anything else is a fault.
class RemoteUserAudio : public vexortc::IAudioFrameObserver {
 public:
  void onRecordAudioFrame(const vexortc::IAudioFrame&) override {}
  void onPlaybackAudioFrame(const vexortc::IAudioFrame&) override {}
  void onMixedAudioFrame(const vexortc::IAudioFrame&) override {}
  void onRecordScreenAudioFrame(const vexortc::IAudioFrame&) override {}
  void onRemoteUserAudioFrame(const vexortc::RemoteStreamKey& key,
                              const vexortc::IAudioFrame& frame) override {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string user = key.user_id ? key.user_id : "";
    if (user != "alice" || !frame.data() || frame.dataSize() < 2) {
      ++foreign_;
      return;
    }
    ++frames_;
    const auto* samples = reinterpret_cast<const int16_t*>(frame.data());
    for (int i = 0; i < frame.dataSize() / 2; ++i)
      loudest_ = std::max(loudest_, std::abs(static_cast<int>(samples[i])));
  }
  int frames() {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_;
  }
  int foreign() {
    std::lock_guard<std::mutex> lock(mutex_);
    return foreign_;
  }
  int loudest() {
    std::lock_guard<std::mutex> lock(mutex_);
    return loudest_;
  }

 private:
  std::mutex mutex_;
  int frames_ = 0;
  int foreign_ = 0;
  int loudest_ = 0;
};

// Counts the decoded frames of alice's stream the remote audio observer
// gets; they keep coming whatever the audio frame callbacks are.
class RemoteAudioCount : public vexortc::IRemoteAudioFrameObserver {
 public:
  void onRemoteAudioFrame(const vexortc::IAudioFrame&,
                          const vexortc::RemoteStreamKey&) override {
    ++frames_;
  }
  int frames() const { return frames_.load(); }

 private:
  std::atomic<int> frames_{0};
};

// Pushes a 1 kHz tone into alice's engine and pulls bob's external playback
// in 10 ms blocks at the pace of real time (pulling drives bob's playout,
// which decodes).
class TonePump {
 public:
  TonePump(vexortc::IRtcEngine* source, vexortc::IRtcEngine* sink)
      : source_(source), sink_(sink) {
    thread_ = std::thread([this] { Run(); });
  }
  ~TonePump() { Stop(); }
  void Stop() {
    stop_ = true;
    if (thread_.joinable())
      thread_.join();
  }

 private:
  void Run() {
    std::vector<int16_t> block(kBlock);
    std::vector<int16_t> played(kBlock);
    int64_t at = 0;
    auto next = std::chrono::steady_clock::now();
    while (!stop_) {
      for (int16_t& sample : block) {
        sample = static_cast<int16_t>(
            8000 * std::sin(2 * 3.14159265358979 * 1000 * at / kRate));
        ++at;
      }
      vexortc::AudioFrameBuilder builder;
      builder.sample_rate = kRate;
      builder.channel = 1;
      builder.data = reinterpret_cast<uint8_t*>(block.data());
      builder.data_size = kBlock * 2;
      builder.deep_copy = true;
      if (vexortc::IAudioFrame* frame = buildAudioFrame(&builder)) {
        source_->pushExternalAudioFrame(frame);
        frame->release();
      }
      builder.data = reinterpret_cast<uint8_t*>(played.data());
      builder.deep_copy = false;
      if (vexortc::IAudioFrame* out = buildAudioFrame(&builder)) {
        sink_->pullExternalAudioFrame(out);
        out->release();
      }
      next += std::chrono::milliseconds(10);
      std::this_thread::sleep_until(next);
    }
  }

  vexortc::IRtcEngine* source_;
  vexortc::IRtcEngine* sink_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Flips every bit of each payload and counts the calls; called on the media
// threads.
class InvertingHandler : public vexortc::IEncryptHandler {
 public:
  int onEncryptRawData(const uint8_t* data,
                       int size,
                       uint8_t* out,
                       int out_capacity) override {
    ++encrypted_;
    return Invert(data, size, out, out_capacity);
  }
  int onDecryptRawData(const uint8_t* data,
                       int size,
                       uint8_t* out,
                       int out_capacity) override {
    ++decrypted_;
    return Invert(data, size, out, out_capacity);
  }
  int encrypted() const { return encrypted_.load(); }
  int decrypted() const { return decrypted_.load(); }

 private:
  static int Invert(const uint8_t* data, int size, uint8_t* out, int capacity) {
    if (size > capacity)
      return 0;
    for (int i = 0; i < size; ++i)
      out[i] = static_cast<uint8_t>(~data[i]);
    return size;
  }
  std::atomic<int> encrypted_{0};
  std::atomic<int> decrypted_{0};
};

class CallObserverTest : public TwoEngineCall<> {
 protected:
  void SetUp() override {
    // Each engine gets an audio engine of its own, so that alice's pushed
    // audio and bob's playout do not share one device.
    CallSetup setup;
    setup.own_audio_engines = true;
    setup.pipeline_video_tracks = false;
    ASSERT_NO_FATAL_FAILURE(StartService(setup));
  }
  void TearDown() override {
    pump_.reset();
    if (bob_)
      bob_->registerAudioFrameObserver(nullptr);
    EndCall();
  }

  // Members, so that they outlive the engines that call them (the engines
  // go in TearDown).
  RemoteUserAudio frames_;
  RemoteAudioCount remote_;
  InvertingHandler alice_handler_;
  InvertingHandler bob_handler_;
  std::unique_ptr<TonePump> pump_;
};

TEST_F(CallObserverTest, AudioFrameObserverGetsTheFarEndsDecodedAudio) {
  room_ = "call-observer";
  ASSERT_NO_FATAL_FAILURE(JoinAlice(false));
  ASSERT_NO_FATAL_FAILURE(JoinBob(0, [&](vexortc::IRtcEngine* bob) {
    EXPECT_TRUE(bob->registerAudioFrameObserver(&frames_));
    bob->registerRemoteAudioFrameObserver(&remote_);
    vexortc::AudioFormat format;
    format.sample_rate = vexortc::kAudioSampleRate48000;
    format.channel = vexortc::kAudioChannelMono;
    bob->enableAudioFrameCallback(vexortc::kAudioFrameCallbackRemoteUser,
                                  format);
  }));
  pump_ = std::make_unique<TonePump>(alice_, bob_);
  ASSERT_NO_FATAL_FAILURE(Publish(alice_, &alice_events_, "alice"));
  ASSERT_NO_FATAL_FAILURE(WaitSubscribed(&bob_events_, "alice"));

  // Two seconds of alice's tone reach bob's observer, decoded: the tone's
  // peak (8000) survives the codec well above silence.
  ASSERT_TRUE(WaitUntil([&] { return frames_.frames() >= 200; }, 60000))
      << "frames: " << frames_.frames()
      << ", remote frames: " << remote_.frames();
  ASSERT_TRUE(WaitUntil([&] { return frames_.loudest() > 2000; }, 20000))
      << "loudest sample: " << frames_.loudest();
  EXPECT_EQ(frames_.foreign(), 0);

  // Disabled, the observer gets nothing more while the remote audio
  // observer still gets alice's frames_.
  bob_->disableAudioFrameCallback(vexortc::kAudioFrameCallbackRemoteUser);
  // The disable runs on bob's worker queue; a frame in flight may still
  // arrive before it ran.
  const int remote_before = remote_.frames();
  ASSERT_TRUE(
      WaitUntil([&] { return remote_.frames() >= remote_before + 20; }, 20000));
  const int after_disable = frames_.frames();
  ASSERT_TRUE(WaitUntil([&] { return remote_.frames() >= remote_before + 120; },
                        20000));
  EXPECT_EQ(frames_.frames(), after_disable);
}

// With the same custom handler on both ends the call's audio goes through
// it: alice's engine seals every audio payload with her handler, bob's opens
// it with his, and his observer hears alice's tone.
TEST_F(CallObserverTest, CustomEncryptHandlerSealsAndOpensTheAudio) {
  room_ = "call-custom-crypt";
  alice_ = MakeEngine("app", &alice_events_);
  ASSERT_TRUE(alice_);
  ASSERT_EQ(0, alice_->setAudioSourceType(vexortc::kAudioSourceTypeExternal));
  alice_->setCustomizeEncryptHandler(&alice_handler_);
  ASSERT_NO_FATAL_FAILURE(Join(alice_, &alice_events_, "alice"));
  ASSERT_NO_FATAL_FAILURE(JoinBob(0, [&](vexortc::IRtcEngine* bob) {
    bob->setCustomizeEncryptHandler(&bob_handler_);
    EXPECT_TRUE(bob->registerAudioFrameObserver(&frames_));
    vexortc::AudioFormat format;
    format.sample_rate = vexortc::kAudioSampleRate48000;
    format.channel = vexortc::kAudioChannelMono;
    bob->enableAudioFrameCallback(vexortc::kAudioFrameCallbackRemoteUser,
                                  format);
  }));
  pump_ = std::make_unique<TonePump>(alice_, bob_);
  ASSERT_NO_FATAL_FAILURE(Publish(alice_, &alice_events_, "alice"));
  ASSERT_NO_FATAL_FAILURE(WaitSubscribed(&bob_events_, "alice"));
  ASSERT_TRUE(WaitUntil([&] { return frames_.loudest() > 2000; }, 60000))
      << "frames: " << frames_.frames() << ", loudest: " << frames_.loudest()
      << ", sealed by alice: " << alice_handler_.encrypted()
      << ", opened by bob: " << bob_handler_.decrypted();
  // Every audio packet goes through both handlers: a second of audio is
  // about 50 packets.
  EXPECT_TRUE(WaitUntil(
      [&] {
        return alice_handler_.encrypted() > 100 &&
               bob_handler_.decrypted() > 100;
      },
      20000))
      << "sealed by alice: " << alice_handler_.encrypted()
      << ", opened by bob: " << bob_handler_.decrypted()
      << ", frames: " << frames_.frames();
}

// The join requests the engines sent, as their signaling logs them.
class JoinRequests {
 public:
  void Install() {
    vexo::SetEngineLogMinSeverity(vexo::kEngineLogInfo);
    vexo::SetEngineLogSink([this](int32_t, const std::string&,
                                  const vexo::SourceLocation&,
                                  const std::string&, const std::string& text) {
      static const std::string kPrefix =
          "Signaling message send, type: joinRoom, message: ";
      if (text.compare(0, kPrefix.size(), kPrefix) != 0)
        return;
      Json::Value body;
      Json::CharReaderBuilder builder;
      std::string errors;
      const std::string json = text.substr(kPrefix.size());
      std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
      if (!reader->parse(json.data(), json.data() + json.size(), &body,
                         &errors))
        return;
      std::lock_guard<std::mutex> lock(mutex_);
      bodies_.push_back(body);
    });
  }
  // The last join request of `user`; null when none was sent.
  Json::Value Of(const std::string& user) {
    std::lock_guard<std::mutex> lock(mutex_);
    Json::Value found;
    for (const Json::Value& body : bodies_) {
      if (body["params"]["userId"].asString() == user)
        found = body;
    }
    return found;
  }

 private:
  std::mutex mutex_;
  std::vector<Json::Value> bodies_;
};

TEST_F(CallObserverTest, FallbackOptionAndBusinessIdGoOutWithTheJoin) {
  room_ = "call-fallback";
  JoinRequests joins;
  joins.Install();
  alice_ = MakeEngine("app", &alice_events_);
  ASSERT_TRUE(alice_);
  EXPECT_EQ(0, alice_->setSubscribeFallbackOption(
                   vexortc::kSubscribeFallbackOptionAudioOnly));
  EXPECT_EQ(0, alice_->setBusinessId("biz-observer"));
  ASSERT_NO_FATAL_FAILURE(Join(alice_, &alice_events_, "alice"));
  // Bob sets nothing: his join carries the defaults.
  bob_ = MakeEngine("app-" + room_, &bob_events_);
  ASSERT_TRUE(bob_);
  ASSERT_NO_FATAL_FAILURE(Join(bob_, &bob_events_, "bob"));

  const Json::Value alice = joins.Of("alice");
  ASSERT_TRUE(alice.isObject()) << "no join request of alice was logged";
  EXPECT_EQ(alice["options"]["subFallbackOption"].asInt(),
            static_cast<int>(vexortc::kSubscribeFallbackOptionAudioOnly));
  EXPECT_EQ(alice["params"]["businessId"].asString(), "biz-observer");
  const Json::Value bob = joins.Of("bob");
  ASSERT_TRUE(bob.isObject()) << "no join request of bob was logged";
  EXPECT_EQ(bob["options"]["subFallbackOption"].asInt(), 0);
  EXPECT_NE(bob["params"]["businessId"].asString(), "biz-observer");
}

}  // namespace call_observer_test
}  // namespace e2e
