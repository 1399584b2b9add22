// Encoded audio of a call between two whole engines through the local
// service on 127.0.0.1: alice switches her engine's audio encoding off
// (setupEngineMediaIo) and pushes Opus frames made with libopus; bob's
// remote encoded audio frame observer must see the very payloads alice
// pushed, before his engine decodes them, and his local encoded audio frame
// observer the frames his own encoder makes of the tone he pushes as
// external audio. Alice's local encoded observer sees what she sent.
#include <gtest/gtest.h>
#include <opus/opus.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/call_events.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/two_engine_call.h"
#include "vexortc/vexo_rtc_audio_frame.h"
#include "vexortc/vexo_rtc_encoded_frame.h"
#include "vexortc/vexo_rtc_engine.h"
#include "vexortc/vexo_rtc_engine_exports.h"
#include "vexortc/vexo_rtc_frame_observer.h"

namespace e2e {
namespace call_encoded_audio_test {

constexpr int kRate = 48000;
constexpr int kFrameSamples = kRate / 50;  // 20 ms, mono.

using Payload = std::vector<uint8_t>;

// 20 ms Opus frames of a sweeping tone, each different from the others.
std::vector<Payload> OpusFrames(int count) {
  std::vector<Payload> frames;
  int error = 0;
  OpusEncoder* encoder =
      opus_encoder_create(kRate, 1, OPUS_APPLICATION_AUDIO, &error);
  if (!encoder || error != OPUS_OK)
    return frames;
  opus_encoder_ctl(encoder, OPUS_SET_BITRATE(32000));
  std::vector<int16_t> pcm(kFrameSamples);
  std::vector<uint8_t> out(1500);
  int64_t at = 0;
  for (int i = 0; i < count; ++i) {
    for (int16_t& sample : pcm) {
      const double f = 300.0 + (at % kRate) * 0.01;
      sample = static_cast<int16_t>(
          9000 * std::sin(2 * 3.14159265358979 * f * at / kRate));
      ++at;
    }
    const int n = opus_encode(encoder, pcm.data(), kFrameSamples, out.data(),
                              static_cast<opus_int32>(out.size()));
    if (n <= 0)
      break;
    frames.emplace_back(out.begin(), out.begin() + n);
  }
  opus_encoder_destroy(encoder);
  return frames;
}

// Pushes the Opus frames into an engine at the pace of real time through
// the C export, which owns each frame; the data is the engine's copy,
// freed by its release callback.
class OpusPump {
 public:
  OpusPump(vexortc::IRtcEngine* engine, const std::vector<Payload>* frames)
      : engine_(engine), frames_(frames) {
    thread_ = std::thread([this] { Run(); });
  }
  ~OpusPump() { Stop(); }
  void Stop() {
    stop_ = true;
    if (thread_.joinable())
      thread_.join();
  }
  int pushed() const { return pushed_.load(); }

 private:
  void Run() {
    auto next = std::chrono::steady_clock::now();
    const auto start = next;
    for (size_t i = 0; !stop_ && i < frames_->size(); ++i) {
      const Payload& payload = (*frames_)[i];
      vexortc::IEncodedAudioFrame* frame = createEncodedAudioFrame();
      frame->setCodecType(1);  // Opus
      frame->setSampleRate(kRate);
      frame->setChannel(1);
      frame->setTimestampUs(
          std::chrono::duration_cast<std::chrono::microseconds>(next - start)
              .count() +
          1000000);
      vexortc::EncodedFrameData data;
      data.data = static_cast<uint8_t*>(std::malloc(payload.size()));
      std::memcpy(data.data, payload.data(), payload.size());
      data.size = payload.size();
      data.release_callback = [](void* p) { std::free(p); };
      frame->setData(data);
      pushExternalEncodedAudioFrame(engine_, frame);
      ++pushed_;
      next += std::chrono::milliseconds(20);
      std::this_thread::sleep_until(next);
    }
  }

  vexortc::IRtcEngine* engine_;
  const std::vector<Payload>* frames_;
  std::atomic<bool> stop_{false};
  std::atomic<int> pushed_{0};
  std::thread thread_;
};

// Pushes a tone as external PCM audio in 10 ms blocks until stopped, and
// pulls the engine's external playout at the same pace: the playout is what
// takes the remote frames from the jitter buffer.
class TonePump {
 public:
  explicit TonePump(vexortc::IRtcEngine* engine) : engine_(engine) {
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
    std::vector<int16_t> block(kRate / 100);
    std::vector<int16_t> played(kRate / 100);
    int64_t at = 0;
    auto next = std::chrono::steady_clock::now();
    while (!stop_) {
      for (int16_t& sample : block) {
        sample = static_cast<int16_t>(
            8000 * std::sin(2 * 3.14159265358979 * 440.0 * at / kRate));
        ++at;
      }
      vexortc::AudioFrameBuilder builder;
      builder.sample_rate = kRate;
      builder.channel = 1;
      builder.data = reinterpret_cast<uint8_t*>(block.data());
      builder.data_size = block.size() * 2;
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
      next += std::chrono::milliseconds(10);
      std::this_thread::sleep_until(next);
    }
  }

  vexortc::IRtcEngine* engine_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The payloads an encoded audio observer is handed, with the frames that
// were not Opus of one channel at 48 kHz or came from another user.
class EncodedRecord {
 public:
  void Add(const std::string& user, const vexortc::IEncodedAudioFrame& frame) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++frames_;
    if (user != user_ || frame.codecType() != 1 ||
        frame.sampleRate() != kRate || !frame.data() || frame.dataSize() == 0) {
      if (foreign_++ == 0)
        first_foreign_ = user + " codec " + std::to_string(frame.codecType()) +
                         " rate " + std::to_string(frame.sampleRate()) +
                         " size " + std::to_string(frame.dataSize());
      return;
    }
    payloads_.emplace_back(frame.data(), frame.data() + frame.dataSize());
  }
  void set_user(const std::string& user) { user_ = user; }
  size_t count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return payloads_.size();
  }
  int foreign() {
    std::lock_guard<std::mutex> lock(mutex_);
    return foreign_;
  }
  // The first foreign frame, as "<user> codec <type> rate <rate> size <n>".
  std::string first_foreign() {
    std::lock_guard<std::mutex> lock(mutex_);
    return first_foreign_;
  }
  std::vector<Payload> payloads() {
    std::lock_guard<std::mutex> lock(mutex_);
    return payloads_;
  }

 private:
  std::mutex mutex_;
  std::string user_;
  int frames_ = 0;
  int foreign_ = 0;
  std::string first_foreign_;
  std::vector<Payload> payloads_;
};

class RemoteEncodedRecorder : public vexortc::IRemoteEncodedAudioFrameObserver {
 public:
  void onRemoteEncodedAudioFrame(
      const vexortc::RemoteStreamKey& key,
      const vexortc::IEncodedAudioFrame& frame) override {
    record.Add(key.user_id ? key.user_id : "", frame);
  }
  EncodedRecord record;
};

class LocalEncodedRecorder : public vexortc::ILocalEncodedAudioFrameObserver {
 public:
  void onLocalEncodedAudioFrame(
      vexortc::StreamIndex type,
      const vexortc::IEncodedAudioFrame& frame) override {
    record.Add(type == vexortc::kStreamIndexMain ? "main" : "screen", frame);
  }
  EncodedRecord record;
};

class CallEncodedAudioTest : public TwoEngineCall<> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StartService());
    CountSentPayloadTypes();
    frames_ = OpusFrames(500);
    ASSERT_EQ(500u, frames_.size()) << "libopus could not encode the tone";
    remote_.record.set_user("alice");
    bob_local_.record.set_user("main");
    alice_local_.record.set_user("main");
  }
  void TearDown() override {
    opus_pump_.reset();
    tone_pump_.reset();
    if (alice_)
      registerLocalEncodedAudioFrameObserver(alice_, nullptr);
    if (bob_) {
      registerRemoteEncodedAudioFrameObserver(bob_, nullptr);
      registerLocalEncodedAudioFrameObserver(bob_, nullptr);
    }
    EndCall();
  }

  std::vector<Payload> frames_;
  RemoteEncodedRecorder remote_;
  LocalEncodedRecorder bob_local_;
  LocalEncodedRecorder alice_local_;
  std::unique_ptr<OpusPump> opus_pump_;
  std::unique_ptr<TonePump> tone_pump_;
};

// How many of `seen` are among `pushed`.
size_t CountPushed(const std::vector<Payload>& seen,
                   const std::vector<Payload>& pushed) {
  const std::set<Payload> known(pushed.begin(), pushed.end());
  size_t n = 0;
  for (const Payload& p : seen)
    n += known.count(p);
  return n;
}

TEST_F(CallEncodedAudioTest, PushedOpusReachesTheRemoteEncodedObserver) {
  room_ = "encoded-audio";
  alice_ = MakeEngine("app", &alice_events_);
  ASSERT_TRUE(alice_);
  // Audio encoding off, the rest on.
  const uint8_t media_io[4] = {0, 1, 1, 1};
  setupEngineMediaIo(alice_, media_io);
  registerLocalEncodedAudioFrameObserver(alice_, &alice_local_);
  ASSERT_NO_FATAL_FAILURE(Join(alice_, &alice_events_, "alice"));
  ASSERT_NO_FATAL_FAILURE(JoinBob(0, [this](vexortc::IRtcEngine* bob) {
    ASSERT_EQ(0, bob->setAudioSourceType(vexortc::kAudioSourceTypeExternal));
    registerRemoteEncodedAudioFrameObserver(bob, &remote_);
    registerLocalEncodedAudioFrameObserver(bob, &bob_local_);
  }));
  ASSERT_NO_FATAL_FAILURE(Publish(alice_, &alice_events_, "alice"));
  ASSERT_NO_FATAL_FAILURE(Publish(bob_, &bob_events_, "bob"));
  ASSERT_NO_FATAL_FAILURE(WaitSubscribed(&bob_events_, "alice"));
  opus_pump_ = std::make_unique<OpusPump>(alice_, &frames_);
  tone_pump_ = std::make_unique<TonePump>(bob_);

  // Four seconds of alice's frames reach bob's observer undecoded: every
  // payload it sees is one alice pushed.
  EXPECT_TRUE(WaitUntil([&] { return remote_.record.count() >= 200; }))
      << "bob's remote encoded observer: " << remote_.record.count()
      << " frames (" << remote_.record.foreign()
      << " foreign, the first: " << remote_.record.first_foreign()
      << "); alice pushed " << opus_pump_->pushed()
      << "; RTP sent by payload type " << SentText() << "\n"
      << bob_events_.Lines();
  const std::vector<Payload> seen = remote_.record.payloads();
  EXPECT_EQ(seen.size(), CountPushed(seen, frames_));
  EXPECT_EQ(0, remote_.record.foreign());
  // Alice's local encoded observer sees the frames her engine sends: the
  // pushed ones.
  const std::vector<Payload> sent = alice_local_.record.payloads();
  EXPECT_GE(sent.size(), 200u);
  EXPECT_EQ(sent.size(), CountPushed(sent, frames_));
  // Bob's local encoded observer sees his own encoder's Opus frames of the
  // tone: none of them is one of alice's.
  EXPECT_TRUE(WaitUntil([&] { return bob_local_.record.count() >= 50; }))
      << "bob's local encoded observer: " << bob_local_.record.count()
      << " frames (" << bob_local_.record.foreign()
      << " foreign, the first: " << bob_local_.record.first_foreign() << ")";
  EXPECT_EQ(0u, CountPushed(bob_local_.record.payloads(), frames_));
  EXPECT_EQ(0, bob_local_.record.foreign());
}

}  // namespace call_encoded_audio_test
}  // namespace e2e
