// Video of a call between two whole engines through the local service on
// 127.0.0.1: alice pushes ffmpeg's testsrc2 pictures, each carrying its
// frame number in a block code of the luma plane, as external video; bob's
// remote video sink reads the numbers back and compares each picture with
// its source. E2E_ENGINE_LOG=1 in the environment prints the engines' log.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/call_events.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/two_engine_call.h"
#include "tests/e2e/video_support.h"
#include "tests/tools/udp_relay/udp_impairment_relay.h"
#include "tools/test_service/server_node.h"
#include "vexortc/vexo_rtc_engine.h"
#include "vexortc/vexo_rtc_video_frame.h"

namespace e2e {
namespace call_video_test {

namespace vs = video_support;

constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr int kFps = 15;
// Pictures of the source; the pump pushes them over and over, numbering
// them on.
constexpr int kSourcePictures = 30;

// One picture bob's sink was handed.
struct Rendered {
  int number = -1;
  double psnr = 0;
  int width = 0;
  int height = 0;
  std::chrono::steady_clock::time_point at;
};

// Bob's remote video sink: the number of each picture, its PSNR against
// the source picture of that number, and when it came.
class NumberSink : public vexortc::IVideoSink {
 public:
  explicit NumberSink(const std::vector<vs::Picture>* source)
      : source_(source) {}
  bool onFrame(vexortc::IVideoFrame* frame) override {
    Rendered r;
    r.at = std::chrono::steady_clock::now();
    if (frame) {
      r.width = frame->width();
      r.height = frame->height();
      const uint8_t* y = frame->planeData(0);
      const int stride = frame->planeStride(0);
      r.number = vs::ReadNumber(y, stride, r.width, r.height);
      if (r.number >= 0 && r.width == kWidth && r.height == kHeight)
        r.psnr =
            vs::LumaPsnr((*source_)[r.number % source_->size()], y, stride);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    frames_.push_back(r);
    return true;
  }
  int getRenderElapse() override { return 0; }

  size_t count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_.size();
  }
  std::vector<Rendered> frames() {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_;
  }

 private:
  const std::vector<vs::Picture>* source_;
  std::mutex mutex_;
  std::vector<Rendered> frames_;
};

// Pushes the source pictures into alice's engine as external video at the
// pace of real time, stamping each with the next frame number; remembers
// when each number was pushed.
class VideoPump {
 public:
  VideoPump(vexortc::IRtcEngine* engine, const std::vector<vs::Picture>* source)
      : engine_(engine), source_(source) {
    thread_ = std::thread([this] { Run(); });
  }
  ~VideoPump() { Stop(); }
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
      if (frame && engine_->pushExternalVideoFrame(frame))
        ++pushed_;
      else
        ++refused_;
      ++number;
      next += std::chrono::milliseconds(1000 / kFps);
      std::this_thread::sleep_until(next);
    }
  }

  vexortc::IRtcEngine* engine_;
  const std::vector<vs::Picture>* source_;
  std::atomic<bool> stop_{false};
  std::atomic<int> pushed_{0};
  std::atomic<int> refused_{0};
  std::thread thread_;
};

class CallVideoTest : public TwoEngineCall<> {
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
    EndCall();
  }

  // Alice joins and publishes pushed video; bob joins (through `relay`
  // when given) with his remote video sink set and subscribes.
  void StartCall(const std::string& room,
                 vexo_test::UdpImpairmentRelay* relay) {
    room_ = room;
    ASSERT_NO_FATAL_FAILURE(JoinAlice());
    ASSERT_NO_FATAL_FAILURE(
        JoinBob(relay ? relay->front_port() : 0, [this](auto* bob) {
          bob->setRemoteVideoSink(RemoteKey("alice"), &sink_,
                                  vexortc::IVideoSink::kI420);
        }));
    ASSERT_NO_FATAL_FAILURE(Publish(alice_, &alice_events_, "alice"));
    ASSERT_NO_FATAL_FAILURE(WaitSubscribed(&bob_events_, "alice"));
    // The pictures start once bob is subscribed, so that the stream's
    // first key frame reaches him.
    pump_ = std::make_unique<VideoPump>(alice_, &source_);
  }

  std::vector<vs::Picture> source_;
  NumberSink sink_{&source_};
  std::unique_ptr<VideoPump> pump_;
};

// Without impairment every picture bob's sink gets carries a number, the
// numbers rise by one from the first picture bob decodes on (none lost, none
// out of order), and each picture is close to its source: the default camera
// profile (640x360 at 15 fps, 600 kbit/s) is coded by OpenH264 with QP 21
// to 36, which keeps testsrc2's luma above about 35 dB; the floor of 30 dB
// leaves room for a loaded machine's rate control.
TEST_F(CallVideoTest, EveryFrameArrivesInOrder) {
  ASSERT_NO_FATAL_FAILURE(StartCall("video-clean", nullptr));
  ASSERT_TRUE(WaitUntil([&] { return sink_.count() >= 45; }, 60000))
      << "bob's sink got " << sink_.count() << " pictures; alice pushed "
      << pump_->pushed() << ", refused " << pump_->refused()
      << "; RTP sent by payload type " << SentText() << "\n"
      << bob_events_.Lines();
  pump_->Stop();
  const std::vector<Rendered> frames = sink_.frames();
  int unreadable = 0;
  int out_of_order = 0;
  int missing = 0;
  double worst_psnr = 99;
  double sum_psnr = 0;
  int last = -1;
  for (const Rendered& r : frames) {
    if (r.number < 0) {
      ++unreadable;
      continue;
    }
    // Pictures coded before bob's leg could decode are never shown: the
    // sequence starts at the first key frame he decodes (the first one sent
    // after he subscribed, or the one his key-frame request brings).
    if (last < 0)
      last = r.number - 1;
    if (r.number <= last)
      ++out_of_order;
    else
      missing += r.number - last - 1;
    last = std::max(last, r.number);
    worst_psnr = std::min(worst_psnr, r.psnr);
    sum_psnr += r.psnr;
  }
  std::printf(
      "clean video: %zu pictures from number %d to %d, %d unreadable, %d "
      "out of order, %d never shown; luma PSNR mean %.1f dB, worst %.1f dB\n",
      frames.size(), frames.front().number, frames.back().number, unreadable,
      out_of_order, missing, sum_psnr / std::max<size_t>(1, frames.size()),
      worst_psnr);
  RecordProperty("missing", missing);
  RecordProperty("worst_psnr_db", std::to_string(worst_psnr));
  EXPECT_EQ(0, unreadable);
  EXPECT_EQ(0, out_of_order);
  // On a loaded machine the pump's sleep can overrun and the next push come
  // early: the publisher's frame-rate limit (15 fps) drops that picture
  // before it is coded. Nothing else may be missing.
  EXPECT_LE(missing, 2);
  EXPECT_EQ(kWidth, frames.back().width);
  EXPECT_EQ(kHeight, frames.back().height);
  EXPECT_GT(worst_psnr, 30.0);
}

// The numbers bob's sink read, in arrival order, from `from` on.
std::vector<int> NumbersFrom(const std::vector<Rendered>& frames, size_t from) {
  std::vector<int> numbers;
  for (size_t i = from; i < frames.size(); ++i) {
    if (frames[i].number >= 0)
      numbers.push_back(frames[i].number);
  }
  return numbers;
}

// Freezes: places where the numbers jump by more than one (pictures that
// never came).
int CountFreezes(const std::vector<int>& numbers) {
  int freezes = 0;
  for (size_t i = 1; i < numbers.size(); ++i) {
    if (numbers[i] > numbers[i - 1] + 1)
      ++freezes;
  }
  return freezes;
}

// Through the impairment relay on bob's leg: at 5 % random loss both ways
// bob keeps rendering pictures (rendered frames and freezes are counted);
// after a one-second outage of the relay (every datagram dropped until the
// relay counted a second of traffic lost) the stream recovers: the numbers
// continue past the outage, from a key frame bob's engine asked for
// (pictures caught in the outage may come first, resent on bob's NACKs).
TEST_F(CallVideoTest, LossAndOutageRecover) {
  vexo_test::UdpRelayConfig config;
  config.seed = 52;
  config.server_port = local_->service().endpoints().node_port;
  vexo_test::UdpImpairmentRelay relay(config);
  ASSERT_TRUE(relay.ok());
  ASSERT_NO_FATAL_FAILURE(StartCall("video-loss", &relay));
  ASSERT_TRUE(WaitUntil([&] { return sink_.count() >= 15; }, 60000))
      << "bob's sink got " << sink_.count() << " pictures; RTP sent "
      << SentText();

  // 5 % loss for about three seconds of traffic (counted at the relay).
  const size_t before_loss = sink_.count();
  relay.SetImpairment(0.05, 0);
  const uint64_t loss_start = relay.counts().received;
  ASSERT_TRUE(WaitUntil(
      [&] { return relay.counts().received >= loss_start + 400; }, 60000));
  relay.SetImpairment(0, 0);
  const std::vector<int> lossy = NumbersFrom(sink_.frames(), before_loss);
  std::printf("5 %% loss: %zu pictures rendered, %d freezes\n", lossy.size(),
              CountFreezes(lossy));
  EXPECT_GT(lossy.size(), 15u);

  // A one-second outage, then the stream goes on.
  const int last_before = lossy.empty() ? -1 : lossy.back();
  const uint64_t lost_before = relay.counts().lost;
  relay.SetImpairment(1.0, 0);
  ASSERT_TRUE(WaitUntil([&] { return relay.counts().lost >= lost_before + 60; },
                        60000));
  relay.SetImpairment(0, 0);
  const size_t after_outage = sink_.count();
  // The pictures pushed by the end of the outage; pictures caught in it may
  // still come (resent on bob's NACKs), then the numbers must go on past it.
  const int pushed_by_end = pump_->pushed() + pump_->refused();
  auto past_outage = [&] {
    int count = 0;
    for (int number : NumbersFrom(sink_.frames(), after_outage))
      count += number >= pushed_by_end ? 1 : 0;
    return count;
  };
  ASSERT_TRUE(WaitUntil([&] { return past_outage() >= 5; }, 60000))
      << "no pictures after the outage; the last before it was " << last_before
      << ", " << pushed_by_end << " were pushed by its end";
}

}  // namespace call_video_test
}  // namespace e2e
