// A pushed stream's video played as a public stream: alice's engine pushes
// external video (ffmpeg's testsrc2 pictures at 15 fps, each stamped with
// its number) into a stream started with the C export "startPushStream";
// bob plays it with startPlayPublicStream and sets a video sink for the
// public stream. Bob's engine must decode the stream: the application hears
// onFirstPublicStreamVideoFrameDecoded with the pushed size, and the sink
// gets the pushed pictures at that size, in the order they were pushed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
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
namespace play_public_stream_video_test {

namespace vs = video_support;

constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr int kFps = 15;
constexpr int kSourcePictures = 30;

// The public stream's sink: the size and stamped number of each picture.
class NumberedPictureSink : public vexortc::IVideoSink {
 public:
  struct Seen {
    int width = 0;
    int height = 0;
    int number = -1;
  };
  bool onFrame(vexortc::IVideoFrame* frame) override {
    Seen seen;
    if (frame) {
      seen.width = frame->width();
      seen.height = frame->height();
      seen.number = vs::ReadNumber(frame->planeData(0), frame->planeStride(0),
                                   seen.width, seen.height);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    seen_.push_back(seen);
    return true;
  }
  int getRenderElapse() override { return 0; }
  std::vector<Seen> seen() {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
  }

 private:
  std::mutex mutex_;
  std::vector<Seen> seen_;
};

class PlayerHandler : public call_events::CallHandler {
 public:
  void onPlayPublicStreamResult(const char* public_stream_id,
                                int error_code) override {
    Add("play " + Text(public_stream_id) + " " + std::to_string(error_code));
  }
  void onFirstPublicStreamVideoFrameDecoded(
      const char* public_stream_id,
      const vexortc::VideoFrameInfo& info) override {
    Add("decoded " + Text(public_stream_id) + " " + std::to_string(info.width) +
        "x" + std::to_string(info.height));
  }
  bool Has(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const std::string& l : lines_) {
      if (l == line)
        return true;
    }
    return false;
  }
  std::vector<std::string> lines() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }

 private:
  static std::string Text(const char* text) { return text ? text : ""; }
  void Add(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(line);
  }
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

class PlayPublicStreamVideoTest : public TwoEngineCall<PlayerHandler> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StartService());
    source_ = vs::TestSource(kWidth, kHeight, kFps, kSourcePictures);
    ASSERT_EQ(static_cast<size_t>(kSourcePictures), source_.size())
        << "ffmpeg's testsrc2 could not be read (is ffmpeg installed?)";
  }
  void TearDown() override {
    pump_.reset();
    if (bob_)
      bob_->setPublicStreamVideoSink(stream_id_.c_str(), nullptr,
                                     vexortc::IVideoSink::kI420);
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
  // The sink's pictures whose number could be read.
  std::vector<NumberedPictureSink::Seen> Numbered() {
    std::vector<NumberedPictureSink::Seen> numbered;
    for (const NumberedPictureSink::Seen& s : sink_.seen()) {
      if (s.number >= 0)
        numbered.push_back(s);
    }
    return numbered;
  }

  const std::string stream_id_ = "public-video";
  std::vector<vs::Picture> source_;
  std::unique_ptr<vs::VideoPump> pump_;
  NumberedPictureSink sink_;
};

TEST_F(PlayPublicStreamVideoTest, PlayedStreamIsDecodedForThePublicStreamSink) {
  alice_ = MakeEngine("app", &alice_events_);
  ASSERT_TRUE(alice_);
  ASSERT_EQ(0, alice_->setAudioSourceType(vexortc::kAudioSourceTypeExternal));
  alice_->setVideoSourceType(vexortc::kVideoSourceTypeExternal);
  ASSERT_EQ(0, startPushStream(alice_, 0, stream_id_.c_str()));
  corvane_test_service::ServerNode* node = local_->service().node();
  ASSERT_TRUE(WaitUntil([&] {
    std::vector<std::string> pushed = node->PushedStreams();
    return pushed.size() == 1 && pushed[0] == stream_id_;
  }));

  bob_ = MakeEngine("app-player", &bob_events_);
  ASSERT_TRUE(bob_);
  ASSERT_EQ(0, bob_->setAudioRenderType(vexortc::kAudioRenderTypeExternal));
  bob_->setPublicStreamVideoSink(stream_id_.c_str(), &sink_,
                                 vexortc::IVideoSink::kI420);
  ASSERT_EQ(0, bob_->startPlayPublicStream(stream_id_.c_str()));
  ASSERT_TRUE(WaitUntil(
      [&] { return bob_events_.Has("play " + stream_id_ + " 200"); }));
  // The pictures start once bob plays, so that the first key frame is
  // forwarded to him.
  pump_ = std::make_unique<vs::VideoPump>(alice_, &source_, kFps);

  // Two seconds of pictures reach bob's sink decoded.
  EXPECT_TRUE(WaitUntil([&] { return Numbered().size() >= 30; }))
      << "pictures in the sink: " << sink_.seen().size()
      << ", numbered: " << Numbered().size()
      << "; pictures pushed: " << pump_->pushed();
  pump_.reset();
  const std::string decoded = "decoded " + stream_id_ + " " +
                              std::to_string(kWidth) + "x" +
                              std::to_string(kHeight);
  EXPECT_TRUE(WaitUntil([&] { return bob_events_.Has(decoded); }, 10000))
      << "bob's events: " << bob_events_.lines().size();

  // Every picture has the pushed size, and the numbers only grow.
  std::vector<NumberedPictureSink::Seen> seen = sink_.seen();
  ASSERT_FALSE(seen.empty());
  for (const NumberedPictureSink::Seen& s : seen) {
    EXPECT_EQ(kWidth, s.width);
    EXPECT_EQ(kHeight, s.height);
  }
  std::vector<NumberedPictureSink::Seen> numbered = Numbered();
  for (size_t i = 1; i < numbered.size(); ++i)
    EXPECT_LT(numbered[i - 1].number, numbered[i].number)
        << "picture " << i << " of the sink";

  // Without the sink bob's engine shows the stream to nobody; the play
  // stops cleanly.
  bob_->setPublicStreamVideoSink(stream_id_.c_str(), nullptr,
                                 vexortc::IVideoSink::kI420);
  EXPECT_EQ(0, bob_->stopPlayPublicStream(stream_id_.c_str()));
}

}  // namespace play_public_stream_video_test
}  // namespace e2e
