// A stream pushed outside rooms over the engine's real session mux: the
// C export "startPushStream" makes the publisher, its offer goes to the
// local service as "startPushStream", the service's answer becomes the
// shared connection's remote description, and the engine's external audio
// reaches the service as RTP of the pushed stream.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/call_events.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/two_engine_call.h"
#include "tools/test_service/server_node.h"
#include "vexortc/vexo_rtc_audio_frame.h"
#include "vexortc/vexo_rtc_engine.h"
#include "vexortc/vexo_rtc_engine_exports.h"

namespace e2e {
namespace push_stream_call_test {

constexpr int kPushRate = 48000;
constexpr int kPushBlock = kPushRate / 100;  // 10 ms, mono.

// Pushes a tone into the engine as external audio in 10 ms blocks at the
// pace of real time until stopped.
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
    std::vector<int16_t> block(kPushBlock);
    int64_t at = 0;
    auto next = std::chrono::steady_clock::now();
    while (!stop_) {
      for (int16_t& sample : block) {
        sample = static_cast<int16_t>(
            8000 * std::sin(2 * 3.14159265358979 * 440.0 * at / kPushRate));
        ++at;
      }
      vexortc::AudioFrameBuilder builder;
      builder.sample_rate = kPushRate;
      builder.channel = 1;
      builder.data = reinterpret_cast<uint8_t*>(block.data());
      builder.data_size = kPushBlock * 2;
      builder.deep_copy = true;
      if (vexortc::IAudioFrame* frame = buildAudioFrame(&builder)) {
        engine_->pushExternalAudioFrame(frame);
        frame->release();
      }
      next += std::chrono::milliseconds(10);
      std::this_thread::sleep_until(next);
    }
  }

  vexortc::IRtcEngine* engine_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The call events and the results of playing public streams, as
// "play <public stream id> <code>" lines.
class PlayHandler : public call_events::CallHandler {
 public:
  void onPlayPublicStreamResult(const char* public_stream_id,
                                int error_code) override {
    std::lock_guard<std::mutex> lock(mutex_);
    plays_.push_back("play " +
                     std::string(public_stream_id ? public_stream_id : "") +
                     " " + std::to_string(error_code));
  }
  std::vector<std::string> plays() {
    std::lock_guard<std::mutex> lock(mutex_);
    return plays_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> plays_;
};

class PushStreamCallTest : public TwoEngineCall<PlayHandler> {
 protected:
  // RTP packets the service took from the publisher of `stream_id`.
  void CountRtpOf(const std::string& stream_id) {
    local_->service().node()->SetRtpTap(
        [this, stream_id](const std::string& id, const char*, size_t size) {
          if (id == stream_id && size >= 12)
            ++rtp_;
        });
  }
  bool WaitUntil(const std::function<bool()>& done, int timeout_ms) {
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < end) {
      if (done())
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
  }

  // Alice's engine pushing `stream_id` with external audio; the service
  // has the stream when it returns.
  void StartAlicePush(const std::string& stream_id) {
    alice_ = MakeEngine("app", &alice_events_);
    ASSERT_TRUE(alice_);
    ASSERT_EQ(0, alice_->setAudioSourceType(vexortc::kAudioSourceTypeExternal));
    ASSERT_EQ(0, startPushStream(alice_, 0, stream_id.c_str()));
    pump_ = std::make_unique<TonePump>(alice_);
    corvane_test_service::ServerNode* node = local_->service().node();
    ASSERT_TRUE(WaitUntil(
        [&] {
          std::vector<std::string> pushed = node->PushedStreams();
          return pushed.size() == 1 && pushed[0] == stream_id;
        },
        60000))
        << "pushed streams: " << node->PushedStreams().size();
  }
  void TearDown() override {
    pump_.reset();
    TwoEngineCall<PlayHandler>::TearDown();
  }

  std::atomic<int> rtp_{0};
  std::unique_ptr<TonePump> pump_;
};

TEST_F(PushStreamCallTest, PushedAudioReachesTheService) {
  const std::string stream_id = "push-e2e";
  CountRtpOf(stream_id);
  ASSERT_NO_FATAL_FAILURE(StartAlicePush(stream_id));
  corvane_test_service::ServerNode* node = local_->service().node();
  // The service answered the push: the stream is there with its SSRCs.
  EXPECT_GE(node->frames_received("startPushStream"), 1u);
  EXPECT_FALSE(node->StreamSsrcs(stream_id).empty());
  // The media of the pushed stream flows: 1 s of audio at 20 ms packets.
  EXPECT_TRUE(WaitUntil([&] { return rtp_.load() >= 50; }, 60000))
      << "RTP packets of " << stream_id << ": " << rtp_.load();
}

TEST_F(PushStreamCallTest, PlayedPublicStreamIsForwardedToThePlayer) {
  const std::string stream_id = "push-played";
  ASSERT_NO_FATAL_FAILURE(StartAlicePush(stream_id));
  bob_ = MakeEngine("app-player", &bob_events_);
  ASSERT_TRUE(bob_);
  ASSERT_EQ(0, bob_->setAudioRenderType(vexortc::kAudioRenderTypeExternal));
  ASSERT_EQ(0, bob_->startPlayPublicStream(stream_id.c_str()));
  corvane_test_service::ServerNode* node = local_->service().node();
  ASSERT_TRUE(WaitUntil(
      [&] {
        for (const std::string& line : bob_events_.plays()) {
          if (line == "play " + stream_id + " 200")
            return true;
        }
        return false;
      },
      60000))
      << "play results: " << bob_events_.plays().size();
  EXPECT_GE(node->frames_received("startPullStream"), 1u);
  // The service sends the pushed audio on to bob: 1 s of it.
  EXPECT_TRUE(WaitUntil(
      [&] {
        auto forwarded = node->forwarded();
        auto it = forwarded.find(stream_id);
        return it != forwarded.end() && it->second.audio >= 50;
      },
      60000));
  bob_->stopPlayPublicStream(stream_id.c_str());
  EXPECT_TRUE(WaitUntil(
      [&] { return node->frames_received("stopPullStream") >= 1; }, 60000));
}

}  // namespace push_stream_call_test
}  // namespace e2e
