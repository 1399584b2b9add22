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

class PushStreamCallTest : public TwoEngineCall<> {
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

  std::atomic<int> rtp_{0};
};

TEST_F(PushStreamCallTest, PushedAudioReachesTheService) {
  const std::string stream_id = "push-e2e";
  CountRtpOf(stream_id);
  alice_ = MakeEngine("app", &alice_events_);
  ASSERT_TRUE(alice_);
  ASSERT_EQ(0, alice_->setAudioSourceType(vexortc::kAudioSourceTypeExternal));
  ASSERT_EQ(0, startPushStream(alice_, 0, stream_id.c_str()));
  TonePump pump(alice_);
  corvane_test_service::ServerNode* node = local_->service().node();
  // The service answered the push: the stream is there with its SSRCs.
  ASSERT_TRUE(WaitUntil(
      [&] {
        std::vector<std::string> pushed = node->PushedStreams();
        return pushed.size() == 1 && pushed[0] == stream_id;
      },
      60000))
      << "pushed streams: " << node->PushedStreams().size();
  EXPECT_GE(node->frames_received("startPushStream"), 1u);
  EXPECT_FALSE(node->StreamSsrcs(stream_id).empty());
  // The media of the pushed stream flows: 1 s of audio at 20 ms packets.
  EXPECT_TRUE(WaitUntil([&] { return rtp_.load() >= 50; }, 60000))
      << "RTP packets of " << stream_id << ": " << rtp_.load();
  pump.Stop();
}

}  // namespace push_stream_call_test
}  // namespace e2e
