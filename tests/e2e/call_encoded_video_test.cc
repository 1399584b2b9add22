// Already encoded video through a whole call: x265 codes ffmpeg's testsrc2
// into a VexoVC1 stream in a temporary folder, alice's engine takes its
// access units as external encoded video (manual simulcast, one layer) and
// sends them through the local service on 127.0.0.1 as they are; bob's
// engine decodes them with its own VexoVC1 decoder and his remote video
// sink must get pictures equal, sample for sample, to ffmpeg's decode of
// the same stream. E2E_ENGINE_LOG=1 in the environment prints the engines'
// log.
//
// The stream is made with
//   ffmpeg -f lavfi -i testsrc2=size=640x360:rate=15 -t 2 -c:v libx265
//     -x265-params keyint=15:bframes=0:repeat-headers=1 -f hevc s.hevc
// and the reference pictures with
//   ffmpeg -i s.hevc -f rawvideo -pix_fmt yuv420p s.yuv
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/call_events.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/engine_figures.h"
#include "tests/e2e/two_engine_call.h"
#include "tools/test_service/server_node.h"
#include "vexortc/vexo_rtc_encoded_frame.h"
#include "vexortc/vexo_rtc_engine.h"
#include "vexortc/vexo_rtc_video_frame.h"

namespace e2e {
namespace call_encoded_video_test {

constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr int kFps = 15;
constexpr int kFrames = 30;  // two seconds
constexpr int kLumaSize = kWidth * kHeight;
constexpr int kPictureSize = kLumaSize * 3 / 2;

// Runs a shell command; true when it exits 0.
bool RunCommand(const std::string& command) {
  return std::system(command.c_str()) == 0;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                              std::istreambuf_iterator<char>());
}

// One access unit of the stream with what the push needs to know of it.
struct AccessUnit {
  std::vector<uint8_t> data;
  bool key = false;
};

// Splits an Annex B VexoVC1 stream into access units: a unit starts at a
// parameter set, an access unit delimiter or a prefix SEI that follows a
// picture's slices, or at a slice that begins a picture (its first slice
// segment flag set) after another picture's slices. A unit holding an
// IRAP slice (NAL types 16 to 23) is a key frame.
std::vector<AccessUnit> SplitAccessUnits(const std::vector<uint8_t>& s) {
  // Start code positions (at the first zero of the code).
  std::vector<size_t> starts;
  std::vector<size_t> payloads;
  for (size_t i = 0; i + 3 <= s.size(); ++i) {
    if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) {
      const size_t start = (i > 0 && s[i - 1] == 0) ? i - 1 : i;
      starts.push_back(start);
      payloads.push_back(i + 3);
      i += 2;
    }
  }
  std::vector<AccessUnit> units;
  AccessUnit current;
  bool has_slice = false;
  for (size_t n = 0; n < starts.size(); ++n) {
    const size_t end = n + 1 < starts.size() ? starts[n + 1] : s.size();
    const size_t p = payloads[n];
    if (p + 2 >= end)
      continue;
    const int type = (s[p] >> 1) & 0x3F;
    const bool slice = type < 32;
    const bool first_slice = slice && (s[p + 2] & 0x80) != 0;
    const bool opens = (type >= 32 && type <= 35) || type == 39 || first_slice;
    if (opens && has_slice) {
      units.push_back(std::move(current));
      current = AccessUnit();
      has_slice = false;
    }
    current.data.insert(current.data.end(), s.begin() + starts[n],
                        s.begin() + end);
    if (slice) {
      has_slice = true;
      if (type >= 16 && type <= 23)
        current.key = true;
    }
  }
  if (has_slice)
    units.push_back(std::move(current));
  return units;
}

// Bob's remote video sink: keeps every picture it is handed, packed I420.
class PictureSink : public vexortc::IVideoSink {
 public:
  bool onFrame(vexortc::IVideoFrame* frame) override {
    std::vector<uint8_t> packed;
    int width = frame ? frame->width() : 0;
    int height = frame ? frame->height() : 0;
    if (frame && width == kWidth && height == kHeight) {
      packed.reserve(kPictureSize);
      for (int plane = 0; plane < 3; ++plane) {
        const int w = plane == 0 ? width : width / 2;
        const int h = plane == 0 ? height : height / 2;
        const uint8_t* data = frame->planeData(plane);
        const int stride = frame->planeStride(plane);
        for (int row = 0; row < h; ++row)
          packed.insert(packed.end(), data + row * stride,
                        data + row * stride + w);
      }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    pictures_.push_back(std::move(packed));
    sizes_.push_back(std::to_string(width) + "x" + std::to_string(height));
    return true;
  }
  int getRenderElapse() override { return 0; }

  size_t count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return pictures_.size();
  }
  std::vector<std::vector<uint8_t>> pictures() {
    std::lock_guard<std::mutex> lock(mutex_);
    return pictures_;
  }
  std::vector<std::string> sizes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return sizes_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::vector<uint8_t>> pictures_;
  std::vector<std::string> sizes_;
};

// Counts the video decoders the engines set up with our own VexoVC1
// decoder, from their log lines (the race-free view of the decode
// threads' work).
class DecoderLog : public rtc::LogSink {
 public:
  DecoderLog() { rtc::LogMessage::AddLogToStream(this, rtc::LS_INFO); }
  ~DecoderLog() override { rtc::LogMessage::RemoveLogToStream(this); }
  void OnLogLine(const std::string& text) override {
    if (text.find("decoder successed, using implemenation: Vexovc1Dec") !=
        std::string::npos)
      ++vexovc1_;
  }
  int vexovc1() const { return vexovc1_.load(); }

 private:
  std::atomic<int> vexovc1_{0};
};

// Alice's external encoder event handler: counts the events of the main
// stream.
class EncoderEvents : public vexortc::IExternalVideoEncoderEventHandler {
 public:
  void onStart(vexortc::StreamIndex) override { ++starts; }
  void onStop(vexortc::StreamIndex) override { ++stops; }
  void onRateUpdate(vexortc::StreamIndex,
                    int32_t,
                    vexortc::VideoRateInfo) override {
    ++rates;
  }
  void onRequestKeyFrame(vexortc::StreamIndex, int32_t) override { ++keys; }
  std::atomic<int> starts{0};
  std::atomic<int> stops{0};
  std::atomic<int> rates{0};
  std::atomic<int> keys{0};
};

// Pushes the access units into alice's engine as external encoded video at
// the pace of real time, over and over (each round starts with the
// stream's first key frame).
class EncodedPump {
 public:
  EncodedPump(vexortc::IRtcEngine* engine, const std::vector<AccessUnit>* units)
      : engine_(engine), units_(units) {
    thread_ = std::thread([this] { Run(); });
  }
  ~EncodedPump() { Stop(); }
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
    size_t n = 0;
    while (!stop_) {
      const AccessUnit& unit = (*units_)[n % units_->size()];
      vexortc::EncodedVideoFrameBuildInfo info;
      info.codecType = 2;  // VexoVC1
      info.pictureType = unit.key ? 1 : 2;
      info.data = const_cast<uint8_t*>(unit.data.data());
      info.size = static_cast<int>(unit.data.size());
      info.width = kWidth;
      info.height = kHeight;
      info.timestampUs =
          std::chrono::duration_cast<std::chrono::microseconds>(
              std::chrono::steady_clock::now().time_since_epoch())
              .count();
      vexortc::IEncodedVideoFrame* frame = buildEncodedVideoFrame(info);
      if (frame && engine_->pushExternalEncodedVideoFrame(
                       vexortc::kStreamIndexMain, 0, frame))
        ++pushed_;
      else
        ++refused_;
      if (frame)
        frame->release();
      ++n;
      next += std::chrono::milliseconds(1000 / kFps);
      std::this_thread::sleep_until(next);
    }
  }

  vexortc::IRtcEngine* engine_;
  const std::vector<AccessUnit>* units_;
  std::atomic<bool> stop_{false};
  std::atomic<int> pushed_{0};
  std::atomic<int> refused_{0};
  std::thread thread_;
};

class CallEncodedVideoTest : public TwoEngineCall<> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StartService());
    room_ = "encoded-video";
    CountSentPayloadTypes();
    ASSERT_FALSE(dir_.path().empty());
    const std::string stream = dir_.File("s.hevc");
    const std::string yuv = dir_.File("s.yuv");
    ASSERT_TRUE(
        RunCommand("ffmpeg -v error -nostdin -f lavfi -i testsrc2=size=" +
                   std::to_string(kWidth) + "x" + std::to_string(kHeight) +
                   ":rate=" + std::to_string(kFps) +
                   " -t 2 -c:v libx265 -x265-params "
                   "keyint=15:bframes=0:repeat-headers=1:log-level=error "
                   "-f hevc '" +
                   stream + "'"))
        << "ffmpeg with libx265 could not make the stream (is ffmpeg "
           "installed with libx265?)";
    ASSERT_TRUE(RunCommand("ffmpeg -v error -nostdin -i '" + stream +
                           "' -f rawvideo -pix_fmt yuv420p '" + yuv + "'"))
        << "ffmpeg could not decode the stream";
    units_ = SplitAccessUnits(ReadFile(stream));
    ASSERT_EQ(static_cast<size_t>(kFrames), units_.size());
    ASSERT_TRUE(units_.front().key);
    const std::vector<uint8_t> pictures = ReadFile(yuv);
    ASSERT_EQ(static_cast<size_t>(kFrames) * kPictureSize, pictures.size());
    for (int i = 0; i < kFrames; ++i)
      reference_.emplace_back(pictures.begin() + i * kPictureSize,
                              pictures.begin() + (i + 1) * kPictureSize);
  }
  void TearDown() override {
    pump_.reset();
    EndCall();
  }

  // The reference picture equal to `picture`, or -1.
  int ReferenceIndex(const std::vector<uint8_t>& picture) const {
    for (size_t i = 0; i < reference_.size(); ++i) {
      if (picture == reference_[i])
        return static_cast<int>(i);
    }
    return -1;
  }

  vexo::https_test_peer::TempDir dir_;
  std::vector<AccessUnit> units_;
  std::vector<std::vector<uint8_t>> reference_;
  PictureSink sink_;
  DecoderLog decoder_log_;
  EncoderEvents encoder_events_;
  std::unique_ptr<EncodedPump> pump_;
};

// Every picture bob's sink gets is one of ffmpeg's decoded pictures, sample
// for sample, and they come in the stream's order (the index rises by one,
// wrapping at the end of the stream as the pump starts over); at least one
// and a half rounds of the stream are shown.
TEST_F(CallEncodedVideoTest, PicturesEqualFfmpegDecode) {
  alice_ = MakeEngine("app", &alice_events_);
  ASSERT_TRUE(alice_);
  ASSERT_EQ(0, alice_->setAudioSourceType(vexortc::kAudioSourceTypeExternal));
  ASSERT_TRUE(alice_->setExternalVideoEncoderEventHandler(&encoder_events_));
  alice_->setVideoSourceType(
      vexortc::kVideoSourceTypeEncodedWithoutAutoSimulcast);
  ASSERT_NO_FATAL_FAILURE(Join(alice_, &alice_events_, "alice"));
  ASSERT_NO_FATAL_FAILURE(JoinBob(0, [this](auto* bob) {
    bob->setRemoteVideoSink(RemoteKey("alice"), &sink_,
                            vexortc::IVideoSink::kI420);
  }));
  ASSERT_NO_FATAL_FAILURE(Publish(alice_, &alice_events_, "alice"));
  ASSERT_NO_FATAL_FAILURE(WaitSubscribed(&bob_events_, "alice"));
  // The send pipeline tells alice's handler that she may push.
  ASSERT_TRUE(WaitUntil([&] { return encoder_events_.starts.load() > 0; }))
      << "alice's encoder event handler was never told to start";
  pump_ = std::make_unique<EncodedPump>(alice_, &units_);

  const size_t wanted = kFrames * 3 / 2;
  ASSERT_TRUE(WaitUntil([&] { return sink_.count() >= wanted; }, 60000))
      << "bob's sink got " << sink_.count() << " pictures; alice pushed "
      << pump_->pushed() << ", refused " << pump_->refused()
      << "; RTP sent by payload type " << SentText() << "\n"
      << bob_events_.Lines();
  pump_->Stop();
  const int64_t erased = FramesErasedWithoutDecoding(bob_);

  const std::vector<std::vector<uint8_t>> pictures = sink_.pictures();
  const std::vector<std::string> sizes = sink_.sizes();
  int unequal = 0;
  // A picture that does not follow the one before it (the same again, or
  // one from earlier in the stream), and pictures skipped between two shown
  // ones (the index moving on by more than one, less than half a round).
  int out_of_order = 0;
  int missing = 0;
  int previous = -1;
  std::vector<int> shown(kFrames, 0);
  std::string indexes;
  for (size_t i = 0; i < pictures.size(); ++i) {
    const int index = ReferenceIndex(pictures[i]);
    indexes += " " + std::to_string(index);
    if (index < 0) {
      ++unequal;
      ADD_FAILURE() << "picture " << i << " (" << sizes[i]
                    << ") equals no picture of ffmpeg's decode";
      continue;
    }
    ++shown[index];
    if (previous >= 0) {
      const int step = (index - previous + kFrames) % kFrames;
      if (step == 0 || step > kFrames / 2)
        ++out_of_order;
      else
        missing += step - 1;
    }
    previous = index;
  }
  std::printf(
      "encoded video: %zu pictures shown, %d unequal to ffmpeg's decode, %d "
      "out of order, %d skipped; alice pushed %d access units (%d refused); "
      "RTP by payload type %s; alice's encoder events: %d start, %d rate, %d "
      "key frame\n",
      pictures.size(), unequal, out_of_order, missing, pump_->pushed(),
      pump_->refused(), SentText().c_str(), encoder_events_.starts.load(),
      encoder_events_.rates.load(), encoder_events_.keys.load());
  std::printf(
      "encoded video: bob's frame buffer erased %lld frames without "
      "decoding them\n",
      static_cast<long long>(erased));
  EXPECT_GT(decoder_log_.vexovc1(), 0)
      << "bob's pictures did not come from the VexoVC1 decoder";
  EXPECT_EQ(0, unequal);
  EXPECT_EQ(0, out_of_order) << "reference indexes shown:" << indexes;
  EXPECT_EQ(0, pump_->refused());
  // Every shown picture is exact, so nothing was lost before decoding; on a
  // loaded machine (two cores, a sanitizer build) bob's frame buffer skips
  // the frames that come too late for their playout, erasing them without
  // decoding, and counts them (in a ThreadSanitizer build 136 of the 185
  // pushed). Every skipped picture is one it counted, but for
  // kUnaccountedSkips (what an idle machine's runs allowed).
  constexpr int kUnaccountedSkips = 2;
  ASSERT_GE(erased, 0) << "bob's media engine could not be reached";
  EXPECT_LE(missing, erased + kUnaccountedSkips)
      << "reference indexes shown:" << indexes;
  // Every picture of the stream was shown, but for the skipped ones.
  EXPECT_LE(static_cast<int>(std::count(shown.begin(), shown.end(), 0)),
            missing);
}

TEST(SplitAccessUnitsTest, PicturesStartAtParameterSetsAndFirstSlices) {
  // VPS, SPS, PPS, IDR slice (first), a second slice of the same picture,
  // then a trailing picture's first slice.
  const std::vector<uint8_t> stream = {
      0, 0, 0, 1,    0x40, 0x01, 0xAA,  // VPS
      0, 0, 0, 1,    0x42, 0x01, 0xBB,  // SPS
      0, 0, 1, 0x44, 0x01, 0xCC,        // PPS
      0, 0, 1, 0x26, 0x01, 0x80,        // IDR_W_RADL, first slice
      0, 0, 1, 0x26, 0x01, 0x40,        // same picture, later slice
      0, 0, 0, 1,    0x02, 0x01, 0x80,  // TRAIL_R, first slice
  };
  const std::vector<AccessUnit> units = SplitAccessUnits(stream);
  ASSERT_EQ(2u, units.size());
  EXPECT_TRUE(units[0].key);
  EXPECT_FALSE(units[1].key);
  EXPECT_EQ(32u, units[0].data.size());
  EXPECT_EQ(7u, units[1].data.size());
}

}  // namespace call_encoded_video_test
}  // namespace e2e
