// The video of a stream pushed outside rooms: alice's engine pushes
// external video (ffmpeg's testsrc2 pictures at 15 fps) into a stream
// started with the C export "startPushStream"; the local service must take
// the stream's video RTP, one RTP timestamp per picture, and forward it to
// bob, who plays the stream as a public stream.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/call_events.h"
#include "tests/e2e/call_support.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/two_engine_call.h"
#include "tests/e2e/video_pump.h"
#include "tests/e2e/video_support.h"
#include "tools/test_service/server_node.h"
#include "vexortc/vexo_rtc_engine.h"
#include "vexortc/vexo_rtc_engine_exports.h"
#include "vexortc/vexo_rtc_video_frame.h"

namespace e2e {
namespace push_stream_video_test {

namespace vs = video_support;

constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr int kFps = 15;
constexpr int kSourcePictures = 30;

class PlayHandler : public call_events::CallHandler {
 public:
  void onPlayPublicStreamResult(const char* public_stream_id,
                                int error_code) override {
    std::lock_guard<std::mutex> lock(mutex_);
    plays_.push_back("play " +
                     std::string(public_stream_id ? public_stream_id : "") +
                     " " + std::to_string(error_code));
  }
  bool Played(const std::string& stream_id) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const std::string& line : plays_) {
      if (line == "play " + stream_id + " 200")
        return true;
    }
    return false;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> plays_;
};

class PushStreamVideoTest : public TwoEngineCall<PlayHandler> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StartService());
    source_ = vs::TestSource(kWidth, kHeight, kFps, kSourcePictures);
    ASSERT_EQ(static_cast<size_t>(kSourcePictures), source_.size())
        << "ffmpeg's testsrc2 could not be read (is ffmpeg installed?)";
  }
  void TearDown() override {
    pump_.reset();
    EndCall();
  }
  bool WaitUntil(const std::function<bool()>& done, int timeout_ms = 60000) {
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < end) {
      if (done())
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
  }
  // The RTP timestamps the service took per payload type of the stream.
  void TapStream() {
    local_->service().node()->SetRtpTap(
        [this](const std::string& id, const char* data, size_t size) {
          call_support::RtpPacket packet;
          if (id != stream_id_ || !call_support::ParseRtp(data, size, &packet))
            return;
          std::lock_guard<std::mutex> lock(tap_mutex_);
          timestamps_[packet.payload_type].insert(packet.timestamp);
        });
  }
  // The distinct RTP timestamps of the payload type that has the most
  // packets at the 90 kHz clock of video: at 15 fps the pictures are 6000
  // ticks apart, audio at 48 kHz 960.
  size_t VideoTimestamps() {
    std::lock_guard<std::mutex> lock(tap_mutex_);
    size_t best = 0;
    for (const auto& entry : timestamps_) {
      const std::set<uint32_t>& stamps = entry.second;
      if (stamps.size() < 2)
        continue;
      const uint32_t step = *std::next(stamps.begin()) - *stamps.begin();
      if (step >= 3000 && stamps.size() > best)
        best = stamps.size();
    }
    return best;
  }

  const std::string stream_id_ = "push-video";
  std::vector<vs::Picture> source_;
  std::unique_ptr<vs::VideoPump> pump_;
  std::mutex tap_mutex_;
  std::map<int, std::set<uint32_t>> timestamps_;
};

TEST_F(PushStreamVideoTest, PushedVideoReachesTheServiceAndThePlayer) {
  TapStream();
  alice_ = MakeEngine("app", &alice_events_);
  ASSERT_TRUE(alice_);
  ASSERT_EQ(0, alice_->setAudioSourceType(vexortc::kAudioSourceTypeExternal));
  alice_->setVideoSourceType(vexortc::kVideoSourceTypeExternal);
  ASSERT_EQ(0, startPushStream(alice_, 0, stream_id_.c_str()));
  corvane_test_service::ServerNode* node = local_->service().node();
  ASSERT_TRUE(WaitUntil([&] {
    std::vector<std::string> pushed = node->PushedStreams();
    return pushed.size() == 1 && pushed[0] == stream_id_;
  })) << "pushed streams: "
      << node->PushedStreams().size();

  bob_ = MakeEngine("app-player", &bob_events_);
  ASSERT_TRUE(bob_);
  ASSERT_EQ(0, bob_->setAudioRenderType(vexortc::kAudioRenderTypeExternal));
  ASSERT_EQ(0, bob_->startPlayPublicStream(stream_id_.c_str()));
  ASSERT_TRUE(WaitUntil([&] { return bob_events_.Played(stream_id_); }));
  // The pictures start once bob plays, so that the first key frame is
  // forwarded to him.
  pump_ = std::make_unique<vs::VideoPump>(alice_, &source_, kFps);

  // Two seconds of pictures reach the service as video of the stream and
  // are forwarded to bob.
  EXPECT_TRUE(WaitUntil([&] { return VideoTimestamps() >= 30; }))
      << "video pictures the service took: " << VideoTimestamps()
      << "; pictures pushed: " << pump_->pushed();
  EXPECT_TRUE(WaitUntil([&] {
    auto forwarded = node->forwarded();
    auto it = forwarded.find(stream_id_);
    return it != forwarded.end() && it->second.video >= 30;
  }));
}

}  // namespace push_stream_video_test
}  // namespace e2e
