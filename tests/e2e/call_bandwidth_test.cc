// The publisher's send-side estimate in a clean call between two whole
// engines through the local service on 127.0.0.1 (no relay, no
// impairment). Alice pushes 1280x720 testsrc2 pictures at 30 fps as
// external video; the media engine's test tap shows the video encoder rate
// her send-side node stores. On an unconstrained link the estimate has to
// climb from its start towards what a 720p30 encoder asks for, and bob has
// to get the pictures at close to the pushed rate. The tap is process-wide:
// bob's engine has a send pipeline of its own that sends nothing and keeps
// the rate of its start, so alice's climb is read as the highest rate
// stored.
// E2E_ENGINE_LOG=1 in the environment prints the engines' log.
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

#include "media_engine/framework/nbr_test_taps.h"
#include "tests/e2e/call_events.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/two_engine_call.h"
#include "tests/e2e/video_support.h"
#include "tools/test_service/server_node.h"
#include "vexortc/vexo_rtc_engine.h"
#include "vexortc/vexo_rtc_video_frame.h"

namespace e2e {
namespace call_bandwidth_test {

namespace vs = video_support;

constexpr int kBandwidthWidth = 1280;
constexpr int kBandwidthHeight = 720;
constexpr int kBandwidthFps = 30;
constexpr int kBandwidthPictures = 30;

// The encoder rates alice's send-side node stored, from its thread.
class RateRecord {
 public:
  void Add(uint32_t rate_bps) {
    std::lock_guard<std::mutex> lock(mutex_);
    rates_.push_back(rate_bps);
  }
  uint32_t last() {
    std::lock_guard<std::mutex> lock(mutex_);
    return rates_.empty() ? 0 : rates_.back();
  }
  uint32_t first() {
    std::lock_guard<std::mutex> lock(mutex_);
    return rates_.empty() ? 0 : rates_.front();
  }
  // The highest rate stored: alice's, as bob's stays at its start.
  uint32_t highest() {
    std::lock_guard<std::mutex> lock(mutex_);
    uint32_t high = 0;
    for (uint32_t rate : rates_)
      high = std::max(high, rate);
    return high;
  }
  size_t count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return rates_.size();
  }

 private:
  std::mutex mutex_;
  std::vector<uint32_t> rates_;
};

class FrameCountingSink : public vexortc::IVideoSink {
 public:
  bool onFrame(vexortc::IVideoFrame* frame) override {
    if (frame)
      width_ = frame->width();
    ++count_;
    return true;
  }
  int getRenderElapse() override { return 0; }
  int count() const { return count_.load(); }
  int width() const { return width_.load(); }

 private:
  std::atomic<int> count_{0};
  std::atomic<int> width_{0};
};

// Pushes the source pictures into alice's engine at 30 fps; each picture's
// time is on its own schedule, so the publisher's frame-rate limit sees an
// even 30 fps whatever the sleeps do.
class PicturePump {
 public:
  PicturePump(vexortc::IRtcEngine* engine,
              const std::vector<vs::Picture>* source)
      : engine_(engine), source_(source), thread_([this] { Run(); }) {}
  ~PicturePump() {
    stop_ = true;
    thread_.join();
  }
  int64_t pushed() const { return pushed_.load(); }

 private:
  void Run() {
    const auto start = std::chrono::steady_clock::now();
    const int64_t start_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(
            start.time_since_epoch())
            .count();
    for (int64_t number = 0; !stop_; ++number) {
      const vs::Picture& p = (*source_)[number % source_->size()];
      vexortc::VideoFrameDescription d = vs::I420Description(p);
      d.timestamp_ms = start_ms + number * 1000 / kBandwidthFps;
      // The engine owns a pushed frame.
      if (vexortc::IVideoFrame* frame = buildVideoFrame(d))
        engine_->pushExternalVideoFrame(frame);
      ++pushed_;
      // The pace of a camera, not a wait for a result.
      std::this_thread::sleep_until(
          start +
          std::chrono::milliseconds((number + 1) * 1000 / kBandwidthFps));
    }
  }

  vexortc::IRtcEngine* engine_;
  const std::vector<vs::Picture>* source_;
  std::atomic<bool> stop_{false};
  std::atomic<int64_t> pushed_{0};
  std::thread thread_;
};

class CallBandwidthTest : public TwoEngineCall<> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StartService());
    source_ = vs::TestSource(kBandwidthWidth, kBandwidthHeight, kBandwidthFps,
                             kBandwidthPictures);
    ASSERT_EQ(static_cast<size_t>(kBandwidthPictures), source_.size())
        << "ffmpeg's testsrc2 could not be read (is ffmpeg installed?)";
    auto taps = std::make_shared<nbr::NBRTestTaps>();
    RateRecord* rates = &rates_;
    taps->video_encoder_rate = [rates](const void*, uint32_t, uint32_t rate) {
      rates->Add(rate);
    };
    // Only alice publishes video: every frame a packetizer took is hers.
    std::atomic<int64_t>* packetized = &packetized_;
    taps->packetizer_input = [packetized](uint32_t, uint32_t, uint32_t,
                                          const nbr::NBRBuffer&) {
      ++*packetized;
    };
    nbr::NBRSetTestTaps(taps);
  }
  void TearDown() override {
    pump_.reset();
    EndCall();
    // The engines are gone: no tap runs any more.
    nbr::NBRSetTestTaps(nullptr);
  }

  // Alice publishes pushed video, bob subscribes with a remote video sink;
  // the pictures start once he is subscribed.
  void StartCall(const std::string& room) {
    room_ = room;
    alice_ = MakeEngine("app", &alice_events_);
    ASSERT_TRUE(alice_);
    ASSERT_EQ(0, alice_->setAudioSourceType(vexortc::kAudioSourceTypeExternal));
    alice_->setVideoSourceType(vexortc::kVideoSourceTypeExternal);
    // A 720p30 publisher with room to climb: without a configuration the
    // main stream's profile is 640x360 at 600 kbit/s, which caps the
    // allocation's video maximum there.
    vexortc::VideoEncoderConfig encoder;
    encoder.width = kBandwidthWidth;
    encoder.height = kBandwidthHeight;
    encoder.frame_rate = kBandwidthFps;
    encoder.max_bitrate = 2500;
    ASSERT_EQ(0, alice_->setVideoEncoderConfig(encoder));
    ASSERT_NO_FATAL_FAILURE(Join(alice_, &alice_events_, "alice"));
    ASSERT_NO_FATAL_FAILURE(JoinBob(0, [this](auto* bob) {
      bob->setRemoteVideoSink(RemoteKey("alice"), &sink_,
                              vexortc::IVideoSink::kI420);
    }));
    ASSERT_NO_FATAL_FAILURE(Publish(alice_, &alice_events_, "alice"));
    ASSERT_NO_FATAL_FAILURE(WaitSubscribed(&bob_events_, "alice"));
    pump_ = std::make_unique<PicturePump>(alice_, &source_);
  }

  RateRecord rates_;
  // Frames alice's encoder coded and her packetizer took.
  std::atomic<int64_t> packetized_{0};
  std::vector<vs::Picture> source_;
  FrameCountingSink sink_;
  std::unique_ptr<PicturePump> pump_;
};

// With nothing on the link but loopback, alice's stored encoder rate climbs
// from the 350 kbit/s start above 1.2 Mbit/s within a bounded wait (the
// service's configuration leaves delay-based estimation off, so the climb
// is the loss-based one: 8 % per loss report without loss; about 18 s on a
// loaded two-core machine), and bob then renders nearly every picture
// alice's engine coded: over a window of 120 pushed pictures at least
// kRenderedShare of the frames her packetizer took (runs on a loaded
// two-core machine and in ThreadSanitizer builds render 99 to 100 % of
// them). How many of the pushed pictures her encoder codes is the
// machine's to say (116 of 120 on the loaded machine, 36 to 97 in
// ThreadSanitizer builds with four calls at once: a slow one codes 720p30
// slower than real time); it is printed, and at least one in
// kPushedPerCoded is asked for.
TEST_F(CallBandwidthTest, EstimateRampsUpOnACleanLink) {
  constexpr uint32_t kRampBps = 1200000;
  constexpr double kRenderedShare = 0.8;
  constexpr int64_t kPushedPerCoded = 8;
  ASSERT_NO_FATAL_FAILURE(StartCall("bandwidth-clean"));
  const auto ramp_start = std::chrono::steady_clock::now();
  const bool ramped =
      WaitUntil([&] { return rates_.highest() > kRampBps; }, 120000);
  // Printed, not judged: how long the climb took.
  const double ramp_seconds = std::chrono::duration<double>(
                                  std::chrono::steady_clock::now() - ramp_start)
                                  .count();
  std::printf(
      "encoder rate: first %u bit/s, highest %u, last %u (%zu "
      "refreshes); above %u after %.1f s of video\n",
      rates_.first(), rates_.highest(), rates_.last(), rates_.count(), kRampBps,
      ramp_seconds);
  ASSERT_TRUE(ramped) << "the encoder rate stayed at " << rates_.last()
                      << " bit/s (highest " << rates_.highest() << ")";

  // Over a window of 120 pushed pictures (4 s of video at the pump's
  // 30 fps): what alice coded and what bob rendered meanwhile.
  constexpr int64_t kWindowPictures = 120;
  const int rendered_before = sink_.count();
  const int64_t coded_before = packetized_.load();
  const int64_t pushed_before = pump_->pushed();
  ASSERT_TRUE(WaitUntil(
      [&] { return pump_->pushed() >= pushed_before + kWindowPictures; },
      60000));
  const int64_t coded = packetized_.load() - coded_before;
  const int rendered = sink_.count() - rendered_before;
  const double fps = static_cast<double>(rendered) * kBandwidthFps /
                     static_cast<double>(kWindowPictures);
  std::printf(
      "alice coded %lld and bob rendered %d of %lld pushed pictures (%.1f "
      "fps), width %d; encoder rate %u bit/s\n",
      static_cast<long long>(coded), rendered,
      static_cast<long long>(kWindowPictures), fps, sink_.width(),
      rates_.last());
  RecordProperty("coded", static_cast<int>(coded));
  RecordProperty("rendered", rendered);
  EXPECT_GE(coded * kPushedPerCoded, kWindowPictures)
      << "alice's engine coded almost none of the pushed pictures";
  EXPECT_GE(rendered, kRenderedShare * coded)
      << "bob rendered " << rendered << " of the " << coded
      << " frames alice coded";
}

}  // namespace call_bandwidth_test
}  // namespace e2e
