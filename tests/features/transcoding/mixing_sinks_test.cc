// The client mixing sinks between a recording stand-in of the media layer's
// local mixer and a recording observer: PCM made by sox and I420 frames made
// by ffmpeg reach the observer unchanged.
#include "features/transcoding/mixing_sinks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/engine/engine_log.h"

namespace vexo {
namespace {

// Standard output of a shell command; empty when it fails.
std::vector<uint8_t> CommandOutput(const std::string& command) {
  std::vector<uint8_t> out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe)
    return out;
  uint8_t buffer[4096];
  size_t n = 0;
  while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
    out.insert(out.end(), buffer, buffer + n);
  if (pclose(pipe) != 0)
    out.clear();
  return out;
}

struct MixLogLine {
  int32_t severity;
  std::string tag;
  std::string function;
  std::string text;
};

// Captures the engine log while it lives.
class MixingLogCapture {
 public:
  MixingLogCapture() {
    SetEngineLogSink([this](int32_t severity, const std::string& tag,
                            const SourceLocation&, const std::string& function,
                            const std::string& text) {
      std::lock_guard<std::mutex> lock(mutex_);
      lines_.push_back(MixLogLine{severity, tag, function, text});
    });
  }
  ~MixingLogCapture() { SetEngineLogSink(nullptr); }
  std::vector<MixLogLine> Tagged() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<MixLogLine> found;
    for (const MixLogLine& line : lines_) {
      if (line.tag == "Transcode")
        found.push_back(line);
    }
    return found;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.clear();
  }

 private:
  std::mutex mutex_;
  std::vector<MixLogLine> lines_;
};

// A mixed I420 frame over caller-owned planes and extended data.
class MixedI420Frame : public vexortc::IVideoFrame {
 public:
  MixedI420Frame(std::vector<uint8_t> pixels,
                 int width,
                 int height,
                 std::vector<uint8_t> extra,
                 int64_t timestamp_ms)
      : pixels_(std::move(pixels)),
        extra_(std::move(extra)),
        width_(width),
        height_(height),
        timestamp_ms_(timestamp_ms) {}

  int frameType() const override { return 0; }
  int pixelFormat() const override { return 1; }
  bool isBlackFrame() const override { return false; }
  int64_t timestampMs() const override { return timestamp_ms_; }
  int width() const override { return width_; }
  int height() const override { return height_; }
  int rotation() const override { return 0; }
  bool pendingFlag() const override { return false; }
  int videoRange() const override { return 0; }
  int planeCount() const override { return 3; }
  uint8_t* planeData(int plane) const override {
    uint8_t* base = const_cast<uint8_t*>(pixels_.data());
    const size_t luma = static_cast<size_t>(width_) * height_;
    switch (plane) {
      case 0:
        return base;
      case 1:
        return base + luma;
      case 2:
        return base + luma + luma / 4;
      default:
        return nullptr;
    }
  }
  int planeStride(int plane) const override {
    return plane == 0 ? width_ : plane < 3 ? width_ / 2 : 0;
  }
  uint8_t* extraData(int* size) const override {
    if (size)
      *size = static_cast<int>(extra_.size());
    return extra_.empty() ? nullptr : const_cast<uint8_t*>(extra_.data());
  }
  uint8_t* supplementaryData(int* size) const override {
    if (size)
      *size = 0;
    return nullptr;
  }
  void* pixelBuffer() const override { return nullptr; }
  void* textureContext() const override { return nullptr; }
  void textureMatrix(float matrix[16]) const override { (void)matrix; }
  int textureId() const override { return 0; }
  IVideoFrame* copy() const override { return nullptr; }
  void release() override {}
  void toI420() override {}
  int frameTag() const override { return 3; }

 private:
  std::vector<uint8_t> pixels_;
  std::vector<uint8_t> extra_;
  int width_;
  int height_;
  int64_t timestamp_ms_;
};

// Records what reaches the task's observer, in order.
class RecordingMixObserver : public vexortc::ITranscoderObserver {
 public:
  struct Audio {
    std::string task;
    std::vector<uint8_t> octets;
    int rate;
    int channels;
  };
  void onStreamMixingEvent(vexortc::StreamMixingEvent,
                           const char*,
                           vexortc::StreamMixingErrorCode,
                           vexortc::StreamMixingType) override {}
  void onStreamMixingVideoFrame(const char* task_id,
                                vexortc::IVideoFrame* frame) override {
    Enter(&inside_video_);
    std::lock_guard<std::mutex> lock(mutex_);
    order.push_back("video");
    video_tasks.push_back(task_id);
    frames.push_back(frame);
    Leave(&inside_video_);
  }
  void onStreamMixingAudioFrame(const char* task_id,
                                vexortc::IAudioFrame* frame) override {
    Enter(&inside_audio_);
    std::lock_guard<std::mutex> lock(mutex_);
    order.push_back("audio");
    audio.push_back(Audio{
        task_id,
        std::vector<uint8_t>(frame->data(), frame->data() + frame->dataSize()),
        frame->sampleRate(), frame->channel()});
    Leave(&inside_audio_);
  }
  void onStreamMixingDataFrame(const char* task_id,
                               vexortc::IDataFrame* frame) override {
    std::lock_guard<std::mutex> lock(mutex_);
    order.push_back("data");
    data_tasks.push_back(task_id);
    data.emplace_back(frame->data, frame->data + frame->size);
    data_times.push_back(frame->timestamp_us);
    EXPECT_EQ(frame->frame_type, 0);
  }

  std::vector<std::string> order;
  std::vector<Audio> audio;
  std::vector<vexortc::IVideoFrame*> frames;
  std::vector<std::string> video_tasks;
  std::vector<std::vector<uint8_t>> data;
  std::vector<std::string> data_tasks;
  std::vector<int64_t> data_times;
  std::atomic<int> overlaps{0};

 private:
  // Calls of one sink never overlap; audio and video may.
  void Enter(std::atomic<int>* inside) {
    if (inside->fetch_add(1) != 0)
      overlaps.fetch_add(1);
  }
  void Leave(std::atomic<int>* inside) { inside->fetch_sub(1); }

  std::mutex mutex_;
  std::atomic<int> inside_audio_{0};
  std::atomic<int> inside_video_{0};
};

// The messager side the sinks read: a snapshot the test sets, and the
// stream-mixing events the sinks send.
class FakeMixingHost : public MixingSinkHost {
 public:
  struct Event {
    int32_t event;
    std::string data;
    int32_t error;
  };
  MixingSinkSnapshot SinkSnapshot() const override {
    std::lock_guard<std::mutex> lock(mutex_);
    return snapshot_;
  }
  void SendStreamMixingEvent(int32_t event,
                             const std::string& data,
                             int32_t error_code) override {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(Event{event, data, error_code});
  }
  void Set(vexortc::ITranscoderObserver* observer,
           int32_t status,
           const std::string& task) {
    std::lock_guard<std::mutex> lock(mutex_);
    snapshot_.observer = observer;
    snapshot_.status = status;
    snapshot_.task_id = task;
  }
  std::vector<Event> events() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }

 private:
  mutable std::mutex mutex_;
  MixingSinkSnapshot snapshot_;
  std::vector<Event> events_;
};

// Stands in for the media layer's local mixer: it keeps the sinks the
// start-mixing calls hand it and delivers mixed output into them.
class RecordingLocalMixer {
 public:
  void StartAudioMixing(MixingAudioSink* sink) { audio_ = sink; }
  void StartVideoMixing(MixingVideoSink* sink) { video_ = sink; }
  int32_t PushPcm(const std::vector<uint8_t>& pcm, int rate, int channels) {
    VaeAudioBuffer buffer;
    buffer.payload = const_cast<uint8_t*>(pcm.data());
    buffer.length = pcm.size();
    buffer.format.sample_rate = rate;
    buffer.format.channel_num = channels;
    return audio_->on_push_audio_buffer(nullptr, buffer);
  }
  bool PushFrame(vexortc::IVideoFrame* frame) { return video_->onFrame(frame); }

 private:
  MixingAudioSink* audio_ = nullptr;
  MixingVideoSink* video_ = nullptr;
};

class MixingSinksTest : public ::testing::Test {
 protected:
  MixingSinksTest() : audio_(engine_), video_(engine_) {
    mixer_.StartAudioMixing(&audio_);
    mixer_.StartVideoMixing(&video_);
  }
  void SetUpBoth() {
    audio_.SetUp(&host_);
    video_.SetUp(&host_);
  }
  static std::vector<uint8_t> Sox(int rate, int channels) {
    return CommandOutput("sox -q -n -t raw -r " + std::to_string(rate) +
                         " -c " + std::to_string(channels) +
                         " -b 16 -e signed-integer - synth 0.01 sine 440"
                         " 2>/dev/null");
  }
  static std::vector<uint8_t> Testsrc2(int width, int height) {
    return CommandOutput(
        "ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=" +
        std::to_string(width) + "x" + std::to_string(height) +
        ":rate=1 -frames:v 1 -f rawvideo -pix_fmt yuv420p - 2>/dev/null");
  }

  EngineContextRef engine_;
  MixingLogCapture log_;
  FakeMixingHost host_;
  RecordingMixObserver observer_;
  MixingAudioSink audio_;
  MixingVideoSink video_;
  RecordingLocalMixer mixer_;
};

TEST_F(MixingSinksTest, SoxPcmReachesTheObserverUnchanged) {
  const std::vector<uint8_t> pcm = Sox(48000, 2);
  ASSERT_EQ(pcm.size(), 1920u) << "sox is missing (scripts/install_deps.sh)";
  SetUpBoth();
  host_.Set(&observer_, kControlMessagerStatusExecute, "task-a");
  EXPECT_EQ(mixer_.PushPcm(pcm, 48000, 2), 0);
  EXPECT_EQ(mixer_.PushPcm(pcm, 48000, 2), 0);
  ASSERT_EQ(observer_.audio.size(), 2u);
  for (const auto& a : observer_.audio) {
    EXPECT_EQ(a.task, "task-a");
    EXPECT_EQ(a.octets, pcm);
    EXPECT_EQ(a.rate, 48000);
    EXPECT_EQ(a.channels, 2);
  }
  const auto events = host_.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].event, 11);
  EXPECT_EQ(events[0].data,
            "[kControlMessagerStatusExecute] "
            "[kStreamMixingFirstAudioFrameByClientMix]");
  EXPECT_EQ(events[0].error, 0);
}

TEST_F(MixingSinksTest, AudioRateAndChannelsAreMapped) {
  const struct {
    int rate;
    int channels;
    int mapped_rate;
    int mapped_channels;
  } kCases[] = {{22050, 6, 48000, 2}, {44100, 1, 44100, 1}, {8000, 2, 8000, 2},
                {16000, 1, 16000, 1}, {32000, 3, 32000, 2}, {-1, -1, -1, -1},
                {96000, 0, 48000, 2}};
  SetUpBoth();
  host_.Set(&observer_, kControlMessagerStatusIdle, "t");
  const std::vector<uint8_t> pcm(320, 7);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.rate);
    observer_.audio.clear();
    ASSERT_EQ(mixer_.PushPcm(pcm, c.rate, c.channels), 0);
    ASSERT_EQ(observer_.audio.size(), 1u);
    EXPECT_EQ(observer_.audio[0].rate, c.mapped_rate);
    EXPECT_EQ(observer_.audio[0].channels, c.mapped_channels);
    EXPECT_EQ(observer_.audio[0].octets, pcm);
  }
}

TEST_F(MixingSinksTest, FfmpegFrameAndItsDataChunksReachTheObserver) {
  const int kWidth = 64;
  const int kHeight = 48;
  std::vector<uint8_t> pixels = Testsrc2(kWidth, kHeight);
  ASSERT_EQ(pixels.size(), static_cast<size_t>(kWidth * kHeight * 3 / 2))
      << "ffmpeg is missing (scripts/install_deps.sh)";
  // Chunks of 4 and 6 octets, 14 octets in all.
  const std::vector<uint8_t> extra = {4, 0, 1, 2, 3, 4, 6, 0, 9, 8, 7, 6, 5, 4};
  MixedI420Frame frame(pixels, kWidth, kHeight, extra, 1234);
  SetUpBoth();
  host_.Set(&observer_, kControlMessagerStatusExecute, "task-v");
  EXPECT_TRUE(mixer_.PushFrame(&frame));
  ASSERT_EQ(observer_.frames.size(), 1u);
  EXPECT_EQ(observer_.frames[0], &frame);
  EXPECT_EQ(observer_.video_tasks[0], "task-v");
  const size_t luma = kWidth * kHeight;
  vexortc::IVideoFrame* got = observer_.frames[0];
  EXPECT_EQ(std::vector<uint8_t>(got->planeData(0), got->planeData(0) + luma),
            std::vector<uint8_t>(pixels.begin(), pixels.begin() + luma));
  EXPECT_EQ(
      std::vector<uint8_t>(got->planeData(1), got->planeData(1) + luma / 4),
      std::vector<uint8_t>(pixels.begin() + luma,
                           pixels.begin() + luma + luma / 4));
  EXPECT_EQ(
      std::vector<uint8_t>(got->planeData(2), got->planeData(2) + luma / 4),
      std::vector<uint8_t>(pixels.begin() + luma + luma / 4, pixels.end()));
  EXPECT_EQ(observer_.order,
            (std::vector<std::string>{"data", "data", "video"}));
  EXPECT_EQ(observer_.data, (std::vector<std::vector<uint8_t>>{
                                {1, 2, 3, 4}, {9, 8, 7, 6, 5, 4}}));
  EXPECT_EQ(observer_.data_times, (std::vector<int64_t>{1234000, 1234000}));
  EXPECT_EQ(observer_.data_tasks[0], "task-v");
  const auto events = host_.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].event, 12);
  EXPECT_EQ(events[0].data,
            "[kControlMessagerStatusExecute] "
            "[kStreamMixingFirstVideoFrameByClientMix]");
  EXPECT_EQ(video_.getRenderElapse(), 0);
  video_.release();
  EXPECT_TRUE(mixer_.PushFrame(&frame));
}

TEST_F(MixingSinksTest, DataChunkWalk) {
  const struct {
    const char* name;
    std::vector<uint8_t> extra;
    std::vector<std::vector<uint8_t>> chunks;
  } kCases[] = {
      {"none", {}, {}},
      {"two octets", {0, 0}, {}},
      {"three octets", {1, 0, 5}, {{5}}},
      {"empty first chunk", {0, 0, 1}, {{}}},
      {"last empty chunk at the end", {1, 0, 7, 0, 0}, {{7}}},
      {"last empty chunk before one more octet", {1, 0, 7, 0, 0, 1}, {{7}, {}}},
      {"chunk past the end", {2, 0, 7, 8, 9, 0, 1}, {{7, 8}}},
      {"first chunk past the end", {9, 0, 1, 2}, {}},
      {"two-octet length", {0, 1}, {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    RecordingMixObserver observer;
    DeliverMixingDataFrames(&observer, "t", c.extra.data(),
                            static_cast<int32_t>(c.extra.size()), 5);
    EXPECT_EQ(observer.data, c.chunks);
  }
  std::vector<uint8_t> big(2 + 300, 1);
  big[0] = 300 & 0xff;
  big[1] = 300 >> 8;
  RecordingMixObserver observer;
  DeliverMixingDataFrames(&observer, "t", big.data(),
                          static_cast<int32_t>(big.size()), 0);
  ASSERT_EQ(observer.data.size(), 1u);
  EXPECT_EQ(observer.data[0].size(), 300u);
}

TEST_F(MixingSinksTest, FailuresReachNothingAndLogOneLine) {
  const std::vector<uint8_t> pcm(64, 1);
  MixedI420Frame frame(std::vector<uint8_t>(24, 0), 4, 4, {}, 0);

  // No messager yet.
  EXPECT_EQ(mixer_.PushPcm(pcm, 48000, 2), 1091);
  EXPECT_FALSE(mixer_.PushFrame(&frame));
  SetUpBoth();
  EXPECT_FALSE(video_.onFrame(nullptr));
  // A messager that is Inited.
  host_.Set(&observer_, kControlMessagerStatusInited, "t");
  EXPECT_EQ(mixer_.PushPcm(pcm, 48000, 2), 1091);
  EXPECT_FALSE(mixer_.PushFrame(&frame));
  EXPECT_TRUE(host_.events().empty());
  // No observer: the first-frame events still go out, once.
  host_.Set(nullptr, kControlMessagerStatusIdle, "t");
  EXPECT_EQ(mixer_.PushPcm(pcm, 48000, 2), 0);
  EXPECT_FALSE(mixer_.PushFrame(&frame));
  host_.Set(&observer_, kControlMessagerStatusIdle, "t");
  EXPECT_EQ(mixer_.PushPcm(pcm, 48000, 2), 0);
  EXPECT_TRUE(mixer_.PushFrame(&frame));
  const auto events = host_.events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].event, 11);
  EXPECT_EQ(events[0].data,
            "[kControlMessagerStatusIdle] "
            "[kStreamMixingFirstAudioFrameByClientMix]");
  EXPECT_EQ(events[1].event, 12);
  EXPECT_EQ(observer_.audio.size(), 1u);
  EXPECT_EQ(observer_.frames.size(), 1u);

  const struct {
    int32_t severity;
    const char* function;
    const char* text;
  } kLines[] = {
      {kEngineLogError, "on_push_audio_buffer",
       "Audio sink for mixing push audio buffer error, localControl messager "
       "is null"},
      {kEngineLogError, "onFrame",
       "Video sink for mixing on frame error, localControl messager is null "
       "or video frame is null"},
      {kEngineLogInfo, "SetUp", "Audio sink for mixing setup"},
      {kEngineLogInfo, "SetUp", "Video sink for mixing setup"},
      {kEngineLogError, "onFrame",
       "Video sink for mixing on frame error, localControl messager is null "
       "or video frame is null"},
      {kEngineLogError, "on_push_audio_buffer",
       "Audio sink for mixing push audio buffer error, localControl "
       "messager's status error"},
      {kEngineLogError, "onFrame",
       "Video sink for mixing on frame error, localControl messager's status "
       "error"},
      {kEngineLogInfo, "on_push_audio_buffer",
       "Audio sink for mixing will mix first audio frame"},
      {kEngineLogError, "on_push_audio_buffer",
       "Audio sink for mixing push audio buffer error, localControl "
       "messager's observer is null"},
      {kEngineLogInfo, "onFrame",
       "Video sink for mixing will mix first Video frame"},
      {kEngineLogError, "onFrame",
       "Video sink for mixing on frame error, localControl messager's "
       "observer is null"},
  };
  const auto lines = log_.Tagged();
  ASSERT_EQ(lines.size(), sizeof(kLines) / sizeof(kLines[0]));
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(lines[i].severity, kLines[i].severity);
    EXPECT_EQ(lines[i].function, kLines[i].function);
    EXPECT_EQ(lines[i].text, kLines[i].text);
  }
}

TEST_F(MixingSinksTest, FirstFrameEventsComeOncePerSetUp) {
  const std::vector<uint8_t> pcm(64, 1);
  MixedI420Frame frame(std::vector<uint8_t>(24, 0), 4, 4, {}, 0);
  SetUpBoth();
  host_.Set(&observer_, kControlMessagerStatusExecute, "t1");
  mixer_.PushPcm(pcm, 48000, 2);
  mixer_.PushFrame(&frame);
  // A stop and a new start of the task keep the sinks set up.
  host_.Set(&observer_, kControlMessagerStatusIdle, "t1");
  host_.Set(&observer_, kControlMessagerStatusExecute, "t2");
  mixer_.PushPcm(pcm, 48000, 2);
  mixer_.PushFrame(&frame);
  EXPECT_EQ(host_.events().size(), 2u);
  EXPECT_EQ(observer_.audio.back().task, "t2");
  // After a shutdown nothing is delivered; a new set-up announces again.
  audio_.ShutDown();
  video_.ShutDown();
  EXPECT_EQ(mixer_.PushPcm(pcm, 48000, 2), 1091);
  EXPECT_FALSE(mixer_.PushFrame(&frame));
  SetUpBoth();
  mixer_.PushPcm(pcm, 48000, 2);
  mixer_.PushFrame(&frame);
  const auto events = host_.events();
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[2].event, 11);
  EXPECT_EQ(events[3].event, 12);
}

TEST_F(MixingSinksTest, DeliveriesNeverOverlapAndShutDownWaitsForThem) {
  host_.Set(&observer_, kControlMessagerStatusExecute, "t");
  SetUpBoth();
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < 2; ++i) {
    threads.emplace_back([&] {
      const std::vector<uint8_t> pcm(64, 2);
      MixedI420Frame frame(std::vector<uint8_t>(24, 0), 4, 4, {1, 0, 3}, 0);
      while (!stop.load()) {
        mixer_.PushPcm(pcm, 48000, 2);
        mixer_.PushFrame(&frame);
      }
    });
  }
  for (int i = 0; i < 200; ++i) {
    audio_.ShutDown();
    video_.ShutDown();
    SetUpBoth();
  }
  stop = true;
  for (std::thread& t : threads)
    t.join();
  EXPECT_EQ(observer_.overlaps.load(), 0);
}

}  // namespace
}  // namespace vexo
