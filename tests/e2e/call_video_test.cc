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

#include "base/rtc/logging.h"
#include "media_engine/framework/nbr_buffer.h"
#include "media_engine/framework/nbr_test_taps.h"
#include "tests/e2e/call_events.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/engine_figures.h"
#include "tests/e2e/two_engine_call.h"
#include "tests/e2e/video_pump.h"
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

// When alice's packetizer took each key frame (IDR) her encoder coded: the
// stream's key frames are 1000 pictures apart, so any other comes from a
// receiver's request.
class KeyFrameRecord {
 public:
  void Add() {
    std::lock_guard<std::mutex> lock(mutex_);
    times_.push_back(std::chrono::steady_clock::now());
  }
  // Key frames taken at or after `since`.
  int CountSince(std::chrono::steady_clock::time_point since) {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(
        std::count_if(times_.begin(), times_.end(),
                      [&](const auto& at) { return at >= since; }));
  }

 private:
  std::mutex mutex_;
  std::vector<std::chrono::steady_clock::time_point> times_;
};

// When alice's engine was told of a key-frame request (a PLI or FIR of
// bob's), from its RTCP receive node's log lines: only alice publishes.
class KeyFrameRequestLog : public rtc::LogSink {
 public:
  KeyFrameRequestLog() { rtc::LogMessage::AddLogToStream(this, rtc::LS_INFO); }
  ~KeyFrameRequestLog() override { rtc::LogMessage::RemoveLogToStream(this); }
  void OnLogLine(const std::string& text) override {
    if (text.find("receive pli key frame request") == std::string::npos &&
        text.find("receive fir key frame request") == std::string::npos)
      return;
    std::lock_guard<std::mutex> lock(mutex_);
    times_.push_back(std::chrono::steady_clock::now());
  }
  // Requests told at or after `since`.
  int CountSince(std::chrono::steady_clock::time_point since) {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(
        std::count_if(times_.begin(), times_.end(),
                      [&](const auto& at) { return at >= since; }));
  }

 private:
  std::mutex mutex_;
  std::vector<std::chrono::steady_clock::time_point> times_;
};

class CallVideoTest : public TwoEngineCall<> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StartService());
    CountSentPayloadTypes();
    source_ = vs::TestSource(kWidth, kHeight, kFps, kSourcePictures);
    ASSERT_EQ(static_cast<size_t>(kSourcePictures), source_.size())
        << "ffmpeg's testsrc2 could not be read (is ffmpeg installed?)";
    auto taps = std::make_shared<nbr::NBRTestTaps>();
    KeyFrameRecord* keys = &key_frames_;
    taps->packetizer_input = [keys](uint32_t, uint32_t, uint32_t,
                                    const nbr::NBRBuffer& frame) {
      const nbr::NBREncodedVideoInfo* info = frame.encoded_video_info();
      // OpenH264's IDR pictures.
      if (info && info->codec_type == 0 && info->picture_type == 1)
        keys->Add();
    };
    nbr::NBRSetTestTaps(taps);
  }
  void TearDown() override {
    pump_.reset();
    EndCall();
    // The engines are gone: no tap runs any more.
    nbr::NBRSetTestTaps(nullptr);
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
    pump_ = std::make_unique<vs::VideoPump>(alice_, &source_, kFps);
  }

  std::vector<vs::Picture> source_;
  NumberSink sink_{&source_};
  KeyFrameRecord key_frames_;
  KeyFrameRequestLog key_frame_requests_;
  std::unique_ptr<vs::VideoPump> pump_;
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
  const int64_t erased = FramesErasedWithoutDecoding(bob_);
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
      "out of order, %d never shown (%lld erased late by bob's frame "
      "buffer); luma PSNR mean %.1f dB, worst %.1f dB\n",
      frames.size(), frames.front().number, frames.back().number, unreadable,
      out_of_order, missing, static_cast<long long>(erased),
      sum_psnr / std::max<size_t>(1, frames.size()), worst_psnr);
  RecordProperty("missing", missing);
  RecordProperty("worst_psnr_db", std::to_string(worst_psnr));
  EXPECT_EQ(0, unreadable);
  EXPECT_EQ(0, out_of_order);
  // On a loaded machine the pump's sleep can overrun and the next push come
  // early: the publisher's frame-rate limit (15 fps) drops that picture
  // before it is coded (kUnaccountedMissing of them); and bob's frame
  // buffer skips the frames that come too late for their playout, erasing
  // them without decoding, and counts them. Nothing else may be missing.
  constexpr int kUnaccountedMissing = 2;
  ASSERT_GE(erased, 0) << "bob's media engine could not be reached";
  EXPECT_LE(missing, erased + kUnaccountedMissing);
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

// The numbers in [first, end) among `numbers`, each counted once.
int DistinctIn(const std::vector<int>& numbers, int first, int end) {
  std::vector<int> in;
  for (int number : numbers) {
    if (number >= first && number < end)
      in.push_back(number);
  }
  std::sort(in.begin(), in.end());
  return static_cast<int>(std::unique(in.begin(), in.end()) - in.begin());
}

// Through the impairment relay on bob's leg. At 5 % random loss both ways
// for 90 pictures of the pump (six seconds) bob's engine asks again for the
// lost packets (NACK) and alice's sends them, so that nearly every picture
// pushed meanwhile is shown: at least kShownUnderLoss of them (runs on a
// loaded two-core machine show 94 to 99 %; with alice's engine ignoring
// the NACKs bob shows about a third: each loss freezes the picture until a
// key frame comes). Then an outage of kOutageMs on the relay's clock
// (every datagram both ways dropped): the numbers go on past the outage
// (pictures caught in it may come first, resent on bob's NACKs), bob's
// engine asks for a key frame (it does when it has had no decodable frame
// for a second: the outage is three, as after one second the resent
// pictures may just beat that rule on a loaded machine), and alice codes
// one after the outage began, which only such a request brings (the
// stream's own key frames are 1000 pictures apart).
TEST_F(CallVideoTest, LossAndOutageRecover) {
  constexpr int kLossPictures = 90;
  constexpr double kShownUnderLoss = 0.85;
  constexpr uint32_t kOutageMs = 3000;
  vexo_test::UdpRelayConfig config;
  config.seed = 52;
  config.server_port = local_->service().endpoints().node_port;
  vexo_test::UdpImpairmentRelay relay(config);
  ASSERT_TRUE(relay.ok());
  ASSERT_NO_FATAL_FAILURE(StartCall("video-loss", &relay));
  ASSERT_TRUE(WaitUntil([&] { return sink_.count() >= 15; }, 60000))
      << "bob's sink got " << sink_.count() << " pictures; RTP sent "
      << SentText();

  // 5 % loss while the pump pushes kLossPictures pictures.
  const size_t before_loss = sink_.count();
  const uint64_t lost_before_loss = relay.counts().lost;
  relay.SetImpairment(0.05, 0);
  const int loss_first = pump_->next_number();
  ASSERT_TRUE(WaitUntil(
      [&] { return pump_->next_number() >= loss_first + kLossPictures; },
      60000));
  relay.SetImpairment(0, 0);
  const int loss_end = pump_->next_number();
  const uint64_t lost_in_loss = relay.counts().lost - lost_before_loss;
  // Retransmissions of the last lost packets come within a round trip;
  // waited for until bob shows a picture a second past the lossy ones.
  const bool settled = WaitUntil(
      [&] {
        const std::vector<int> numbers =
            NumbersFrom(sink_.frames(), before_loss);
        return !numbers.empty() && numbers.back() >= loss_end + kFps;
      },
      60000);
  const std::vector<int> lossy = NumbersFrom(sink_.frames(), before_loss);
  const int shown = DistinctIn(lossy, loss_first, loss_end);
  const int pushed_in_loss = loss_end - loss_first;
  std::printf(
      "5 %% loss: the relay dropped %llu datagrams; bob showed %d of the %d "
      "pictures pushed meanwhile (%.0f %%), %d freezes\n",
      static_cast<unsigned long long>(lost_in_loss), shown, pushed_in_loss,
      100.0 * shown / pushed_in_loss, CountFreezes(lossy));
  RecordProperty("shown_under_loss", shown);
  RecordProperty("pushed_under_loss", pushed_in_loss);
  ASSERT_TRUE(settled) << "bob showed nothing a second past the lossy "
                          "pictures; the last shown was "
                       << (lossy.empty() ? -1 : lossy.back());
  EXPECT_GT(lost_in_loss, 0u);
  EXPECT_GE(shown, kShownUnderLoss * pushed_in_loss);

  // An outage of kOutageMs on the relay's clock, then the stream goes on.
  const int last_before = lossy.empty() ? -1 : lossy.back();
  const uint64_t outage_dropped_before = relay.counts().outage_dropped;
  const auto outage_start = std::chrono::steady_clock::now();
  relay.DropFor(kOutageMs);
  ASSERT_TRUE(WaitUntil([&] { return !relay.dropping(); }, 60000));
  const size_t after_outage = sink_.count();
  const uint64_t outage_dropped =
      relay.counts().outage_dropped - outage_dropped_before;
  // The pictures pushed by the end of the outage; pictures caught in it may
  // still come (resent on bob's NACKs), then the numbers must go on past it.
  const int pushed_by_end = pump_->next_number();
  auto past_outage = [&] {
    int count = 0;
    for (int number : NumbersFrom(sink_.frames(), after_outage))
      count += number >= pushed_by_end ? 1 : 0;
    return count;
  };
  ASSERT_TRUE(WaitUntil([&] { return past_outage() >= kFps; }, 60000))
      << "no second of pictures after the outage; the last before it was "
      << last_before << ", " << pushed_by_end << " were pushed by its end";
  const int requests_after = key_frame_requests_.CountSince(outage_start);
  const int keys_after = key_frames_.CountSince(outage_start);
  std::printf(
      "outage of %u ms: the relay dropped %llu datagrams; from its start on "
      "alice was asked for %d key frames and coded %d\n",
      kOutageMs, static_cast<unsigned long long>(outage_dropped),
      requests_after, keys_after);
  EXPECT_GT(outage_dropped, 0u);
  EXPECT_GT(requests_after, 0) << "bob asked for no key frame after the outage";
  EXPECT_GT(keys_after, 0) << "no key frame was coded after the outage";
}

}  // namespace call_video_test
}  // namespace e2e
