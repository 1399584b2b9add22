// Screen sharing and video frame observers in a call between two whole
// engines through the local service on 127.0.0.1: alice publishes her
// screen stream, fed by pushed frames (each carrying its frame number in a
// block code of the luma plane), and bob's remote screen sink reads the
// numbers back; bob's video frame observer sees alice's decoded camera
// frames with her room and user id; her capture of a virtual X display
// reaches bob's screen sink. E2E_ENGINE_LOG=1 in the environment
// prints the engines' log.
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
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/two_engine_call.h"
#include "tests/e2e/video_support.h"
#include "tests/video/capture/desktop/xvfb_server.h"
#include "vexortc/vexo_rtc_engine.h"
#include "vexortc/vexo_rtc_frame_observer.h"
#include "vexortc/vexo_rtc_screen_capture_source_list.h"
#include "vexortc/vexo_rtc_video_frame.h"

namespace e2e {
namespace call_screen_test {

namespace vs = video_support;

constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr int kFps = 15;
constexpr int kSourcePictures = 30;

// The call's room events, with the screen streams' publications told
// apart from the main streams'.
class ScreenHandler : public call_events::CallHandler {
 public:
  void onStreamPublishSuccess(const char* uid, bool is_screen) override {
    call_events::CallHandler::onStreamPublishSuccess(
        (std::string(is_screen ? "screen " : "") + (uid ? uid : "")).c_str(),
        is_screen);
  }
};

// What one picture handed to bob read: its number and size.
struct Seen {
  int number = -1;
  int width = 0;
  int height = 0;
};

// Numbers and sizes of the pictures handed over, from any thread.
class SeenLog {
 public:
  void Add(vexortc::IVideoFrame* frame) {
    Seen seen;
    if (frame) {
      seen.width = frame->width();
      seen.height = frame->height();
      seen.number = vs::ReadNumber(frame->planeData(0), frame->planeStride(0),
                                   seen.width, seen.height);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    seen_.push_back(seen);
  }
  size_t count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_.size();
  }
  std::vector<Seen> seen() {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
  }
  // Pictures whose number read back.
  int readable() {
    std::lock_guard<std::mutex> lock(mutex_);
    int count = 0;
    for (const Seen& s : seen_)
      count += s.number >= 0 ? 1 : 0;
    return count;
  }

 private:
  std::mutex mutex_;
  std::vector<Seen> seen_;
};

class LogSink : public vexortc::IVideoSink {
 public:
  explicit LogSink(SeenLog* log) : log_(log) {}
  bool onFrame(vexortc::IVideoFrame* frame) override {
    log_->Add(frame);
    return true;
  }
  int getRenderElapse() override { return 0; }

 private:
  SeenLog* log_;
};

// Bob's video frame observer: the remote frames by kind, with the room and
// user each came with.
class RemoteFrameObserver : public vexortc::IVideoFrameObserver {
 public:
  bool onLocalScreenFrame(vexortc::IVideoFrame*) override { return false; }
  bool onLocalVideoFrame(vexortc::IVideoFrame*) override { return false; }
  bool onRemoteScreenFrame(const char* room_id,
                           const char* user_id,
                           vexortc::IVideoFrame* frame) override {
    Note(room_id, user_id);
    screen.Add(frame);
    return true;
  }
  bool onRemoteVideoFrame(const char* room_id,
                          const char* user_id,
                          vexortc::IVideoFrame* frame) override {
    Note(room_id, user_id);
    video.Add(frame);
    return true;
  }
  bool onMergeFrame(const char*, const char*, vexortc::IVideoFrame*) override {
    return false;
  }
  std::string Senders() {
    std::lock_guard<std::mutex> lock(mutex_);
    return senders_;
  }

  SeenLog video;
  SeenLog screen;

 private:
  void Note(const char* room_id, const char* user_id) {
    const std::string sender =
        std::string(room_id ? room_id : "") + "/" + (user_id ? user_id : "");
    std::lock_guard<std::mutex> lock(mutex_);
    if (senders_.find(sender) == std::string::npos)
      senders_ += sender + " ";
  }

  std::mutex mutex_;
  std::string senders_;
};

// Pushes numbered source pictures into an engine at the pace of real time
// through `push` (the main or the screen stream's push).
class FramePump {
 public:
  using Push = std::function<bool(vexortc::IVideoFrame*)>;
  FramePump(const std::vector<vs::Picture>* source, Push push)
      : source_(source), push_(std::move(push)) {
    thread_ = std::thread([this] { Run(); });
  }
  ~FramePump() { Stop(); }
  void Stop() {
    stop_ = true;
    if (thread_.joinable())
      thread_.join();
  }
  int pushed() const { return pushed_.load(); }
  int refused() const { return refused_.load(); }

 private:
  void Run() {
    auto next = std::chrono::steady_clock::now();
    int number = 0;
    while (!stop_) {
      vs::Picture p = (*source_)[number % source_->size()];
      vs::StampNumber(&p, number);
      vexortc::VideoFrameDescription d = vs::I420Description(p);
      d.timestamp_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count();
      // The engine owns a pushed frame.
      vexortc::IVideoFrame* frame = buildVideoFrame(d);
      if (frame && push_(frame))
        ++pushed_;
      else
        ++refused_;
      ++number;
      next += std::chrono::milliseconds(1000 / kFps);
      std::this_thread::sleep_until(next);
    }
  }

  const std::vector<vs::Picture>* source_;
  Push push_;
  std::atomic<bool> stop_{false};
  std::atomic<int> pushed_{0};
  std::atomic<int> refused_{0};
  std::thread thread_;
};

class CallScreenTest : public TwoEngineCall<ScreenHandler> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StartService());
    CountSentPayloadTypes();
    source_ = vs::TestSource(kWidth, kHeight, kFps, kSourcePictures);
    ASSERT_EQ(static_cast<size_t>(kSourcePictures), source_.size())
        << "ffmpeg's testsrc2 could not be read (is ffmpeg installed?)";
  }
  void TearDown() override {
    pump_.reset();
    if (bob_) {
      vexortc::RemoteStreamKey key = RemoteKey("alice");
      key.stream_index = vexortc::kStreamIndexScreen;
      bob_->setRemoteVideoSink(key, nullptr, vexortc::IVideoSink::kI420);
      bob_->registerVideoFrameObserver(nullptr);
    }
    EndCall();
  }

  // Diagnostics of a call whose pictures did not come.
  std::string Report() {
    return "alice pushed " + std::to_string(pump_ ? pump_->pushed() : 0) +
           ", refused " + std::to_string(pump_ ? pump_->refused() : 0) +
           "; RTP sent by payload type " + SentText() + "\nalice:\n" +
           alice_events_.Lines() + "bob:\n" + bob_events_.Lines();
  }

  std::vector<vs::Picture> source_;
  // Bob's screen sink and video frame observer outlive his engine.
  SeenLog sink_log_;
  LogSink sink_{&sink_log_};
  RemoteFrameObserver observer_;
  std::unique_ptr<FramePump> pump_;
  // A virtual X display stays up until the engines are gone: the capture
  // and its highlight border talk to it until then.
  std::unique_ptr<vexo::xvfb_test::XvfbServer> display_;
};

// Pushed screen frames reach bob's remote screen sink: pictures of the
// screen profile's size whose numbers rise, and bob's video frame observer
// sees them as alice's screen frames.
TEST_F(CallScreenTest, PushedScreenFramesReachTheFarEnd) {
  room_ = "screen-push";
  ASSERT_NO_FATAL_FAILURE(JoinAlice(/*video=*/false));
  vexortc::ScreenVideoEncoderConfig screen;
  screen.width = kWidth;
  screen.height = kHeight;
  screen.frame_rate = kFps;
  screen.max_bitrate = 1200;
  ASSERT_EQ(0, alice_->setScreenVideoEncoderConfig(screen));
  ASSERT_NO_FATAL_FAILURE(JoinBob(0, [&](vexortc::IRtcEngine* bob) {
    vexortc::RemoteStreamKey key = RemoteKey("alice");
    key.stream_index = vexortc::kStreamIndexScreen;
    bob->setRemoteVideoSink(key, &sink_, vexortc::IVideoSink::kI420);
    bob->registerVideoFrameObserver(&observer_);
  }));
  alice_->publishScreen();
  ASSERT_TRUE(alice_events_.WaitFor("published screen alice", 60000))
      << Report();
  ASSERT_TRUE(bob_events_.WaitFor("subscribed alice 0", 60000)) << Report();
  pump_ = std::make_unique<FramePump>(
      &source_, [engine = alice_](vexortc::IVideoFrame* frame) {
        return engine->pushScreenCaptureFrame(frame);
      });
  ASSERT_TRUE(WaitUntil([&] { return sink_log_.readable() >= 30; }, 60000))
      << "bob's screen sink got " << sink_log_.count() << " pictures, "
      << sink_log_.readable() << " readable; " << Report();
  pump_->Stop();
  EXPECT_GT(pump_->pushed(), 0);
  EXPECT_EQ(pump_->refused(), 0);
  int last = -1;
  int out_of_order = 0;
  for (const Seen& s : sink_log_.seen()) {
    if (s.number < 0)
      continue;
    EXPECT_EQ(s.width, kWidth);
    EXPECT_EQ(s.height, kHeight);
    if (s.number <= last)
      ++out_of_order;
    last = s.number;
  }
  EXPECT_EQ(out_of_order, 0);
  EXPECT_GE(observer_.screen.readable(), 1);
  EXPECT_EQ(observer_.Senders(), room_ + "/alice ");
}

// On a virtual X display of its own, alice's capture of the first screen
// of her source list is sent: bob's remote screen sink gets pictures of the
// display's size once the capture started, and none come before.
TEST_F(CallScreenTest, CapturedDisplayReachesTheFarEnd) {
  display_ = std::make_unique<vexo::xvfb_test::XvfbServer>(kWidth, kHeight);
  ASSERT_TRUE(display_->ok()) << display_->error();
  room_ = "screen-capture";
  ASSERT_NO_FATAL_FAILURE(JoinAlice(/*video=*/false));
  vexortc::ScreenVideoEncoderConfig screen;
  screen.width = kWidth;
  screen.height = kHeight;
  screen.frame_rate = kFps;
  screen.max_bitrate = 1200;
  ASSERT_EQ(0, alice_->setScreenVideoEncoderConfig(screen));
  ASSERT_NO_FATAL_FAILURE(JoinBob(0, [&](vexortc::IRtcEngine* bob) {
    vexortc::RemoteStreamKey key = RemoteKey("alice");
    key.stream_index = vexortc::kStreamIndexScreen;
    bob->setRemoteVideoSink(key, &sink_, vexortc::IVideoSink::kI420);
  }));
  alice_->publishScreen();
  ASSERT_TRUE(alice_events_.WaitFor("published screen alice", 60000))
      << Report();
  ASSERT_TRUE(bob_events_.WaitFor("subscribed alice 0", 60000)) << Report();
  EXPECT_EQ(sink_log_.count(), 0u);

  vexortc::IScreenCaptureSourceList* list =
      alice_->getScreenCaptureSourceList();
  ASSERT_TRUE(list);
  vexortc::ScreenCaptureSourceInfo first_screen;
  for (int i = 0; i < list->getSourceCount(); ++i) {
    vexortc::ScreenCaptureSourceInfo info = list->getSourceInfo(i);
    if (info.type == vexortc::kScreenCaptureSourceTypeScreen) {
      first_screen = info;
      break;
    }
  }
  list->release();
  ASSERT_EQ(first_screen.type, vexortc::kScreenCaptureSourceTypeScreen)
      << "the display " << display_->display() << " lists no screen";
  first_screen.source_name = nullptr;
  first_screen.application = nullptr;
  ASSERT_EQ(0, alice_->startScreenVideoCapture(
                   first_screen, vexortc::ScreenCaptureParameters()));
  ASSERT_TRUE(WaitUntil([&] { return sink_log_.count() >= 15; }, 60000))
      << "bob's screen sink got " << sink_log_.count() << " pictures; "
      << Report();
  for (const Seen& s : sink_log_.seen()) {
    EXPECT_EQ(s.width, kWidth);
    EXPECT_EQ(s.height, kHeight);
  }
  alice_->stopScreenVideoCapture();
}

// Bob's video frame observer gets alice's decoded camera pictures (with
// their numbers) as her remote video frames.
TEST_F(CallScreenTest, VideoFrameObserverSeesDecodedFrames) {
  room_ = "video-observer";
  ASSERT_NO_FATAL_FAILURE(JoinAlice());
  ASSERT_NO_FATAL_FAILURE(JoinBob(0, [&](vexortc::IRtcEngine* bob) {
    bob->registerVideoFrameObserver(&observer_);
  }));
  ASSERT_NO_FATAL_FAILURE(Publish(alice_, &alice_events_, "alice"));
  ASSERT_NO_FATAL_FAILURE(WaitSubscribed(&bob_events_, "alice"));
  pump_ = std::make_unique<FramePump>(
      &source_, [engine = alice_](vexortc::IVideoFrame* frame) {
        return engine->pushExternalVideoFrame(frame);
      });
  ASSERT_TRUE(
      WaitUntil([&] { return observer_.video.readable() >= 30; }, 60000))
      << "bob's observer got " << observer_.video.count() << " pictures, "
      << observer_.video.readable() << " readable; " << Report();
  EXPECT_EQ(observer_.Senders(), room_ + "/alice ");
  for (const Seen& s : observer_.video.seen()) {
    if (s.number < 0)
      continue;
    EXPECT_EQ(s.width, kWidth);
    EXPECT_EQ(s.height, kHeight);
  }
  EXPECT_EQ(observer_.screen.count(), 0u);
}

}  // namespace call_screen_test
}  // namespace e2e
