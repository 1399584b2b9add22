#include "sdk/objc/vexo_rtc_transcoder_observer_occ.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vexo {
namespace {

// Records the messages the facade receives.
class RecordingFacade : public TranscoderResponder {
 public:
  struct Mixing {
    int32_t event;
    std::string task;
    int32_t error;
    int32_t mix_type;
  };
  bool IsSupportClientPushStream() override { return supports_push; }
  void OnStreamMixingEvent(int32_t event,
                           const char* task_id,
                           int32_t error,
                           int32_t mix_type) override {
    mixing.push_back(Mixing{event, task_id, error, mix_type});
  }
  void OnMixingVideoFrame(vexortc::IVideoFrame* frame,
                          const char* task_id) override {
    video.push_back(frame);
    tasks.push_back(task_id);
  }
  void OnMixingAudioFrame(const MixingAudioFrameView* frame,
                          const char* task_id) override {
    audio_null = frame == nullptr;
    if (frame)
      audio.push_back(*frame);
    tasks.push_back(task_id);
  }
  void OnMixingDataFrame(const MixingDataFrameView& frame,
                         const char* task_id) override {
    data.push_back(frame);
    tasks.push_back(task_id);
  }
  void OnStreamPushEvent(int32_t event,
                         const char* task_id,
                         int32_t error) override {
    pushes.push_back(Mixing{event, task_id, error, -1});
  }

  bool supports_push = true;
  bool audio_null = false;
  std::vector<Mixing> mixing;
  std::vector<Mixing> pushes;
  std::vector<vexortc::IVideoFrame*> video;
  std::vector<MixingAudioFrameView> audio;
  std::vector<MixingDataFrameView> data;
  std::vector<std::string> tasks;
};

// An audio frame over caller-owned octets.
class ViewAudioFrame : public vexortc::IAudioFrame {
 public:
  ViewAudioFrame(std::vector<uint8_t>* octets, int rate, int channels)
      : octets_(octets), rate_(rate), channels_(channels) {}
  int64_t timestampUs() const override { return 0; }
  int sampleRate() const override { return rate_; }
  int channel() const override { return channels_; }
  uint8_t* data() const override { return octets_->data(); }
  int dataSize() const override { return static_cast<int>(octets_->size()); }
  int frameType() const override { return 0; }
  void release() override {}
  bool isMuted() const override { return false; }

 private:
  std::vector<uint8_t>* octets_;
  int rate_;
  int channels_;
};

TEST(TranscoderObserverBridgeTest, ValuesAreMappedIntoTheirRanges) {
  const struct {
    int32_t in;
    int32_t event;
    int32_t error;
    int32_t mix_type;
    int32_t push_event;
  } kCases[] = {
      {0, 0, 0, 0, 0},       {1, 1, 1090, 1, 1},    {2, 2, 1090, 0, 2},
      {6, 6, 1090, 0, 6},    {7, 7, 1090, 0, 0},    {16, 16, 1090, 0, 0},
      {17, 0, 1090, 0, 0},   {-1, 0, 1090, 0, 0},   {1090, 0, 1090, 0, 0},
      {1091, 0, 1091, 0, 0}, {1095, 0, 1095, 0, 0}, {1101, 0, 1101, 0, 0},
      {1102, 0, 1090, 0, 0},
  };
  auto facade = std::make_shared<RecordingFacade>();
  TranscoderObserverBridge mixing(facade);
  PushStreamObserverBridge push(facade);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.in);
    facade->mixing.clear();
    facade->pushes.clear();
    mixing.onStreamMixingEvent(
        static_cast<vexortc::StreamMixingEvent>(c.in), "task-1",
        static_cast<vexortc::StreamMixingErrorCode>(c.in),
        static_cast<vexortc::StreamMixingType>(c.in));
    push.onStreamPushEvent(static_cast<vexortc::SingleStreamPushEvent>(c.in),
                           "push-1", -5);
    ASSERT_EQ(facade->mixing.size(), 1u);
    EXPECT_EQ(facade->mixing[0].event, c.event);
    EXPECT_EQ(facade->mixing[0].error, c.error);
    EXPECT_EQ(facade->mixing[0].mix_type, c.mix_type);
    EXPECT_EQ(facade->mixing[0].task, "task-1");
    ASSERT_EQ(facade->pushes.size(), 1u);
    EXPECT_EQ(facade->pushes[0].event, c.push_event);
    EXPECT_EQ(facade->pushes[0].error, -5);
    EXPECT_EQ(facade->pushes[0].task, "push-1");
  }
}

TEST(TranscoderObserverBridgeTest, AudioFramesBecomeViewsWithSampleCounts) {
  const struct {
    size_t octets;
    int rate;
    int channels;
    int32_t mapped_rate;
    int32_t mapped_channel;
    uint64_t samples;
  } kCases[] = {
      {3840, 48000, 2, 48000, 2, 960},  {3840, 22050, 1, 48000, 1, 1920},
      {3840, 44100, 1, 44100, 1, 1920}, {3840, 8000, -1, 8000, 1, 0},
      {882, 44100, 2, 44100, 2, 220},   {0, 16000, 2, 16000, 2, 0},
  };
  auto facade = std::make_shared<RecordingFacade>();
  TranscoderObserverBridge bridge(facade);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.rate);
    std::vector<uint8_t> octets(c.octets, 5);
    ViewAudioFrame frame(&octets, c.rate, c.channels);
    facade->audio.clear();
    bridge.onStreamMixingAudioFrame("t", &frame);
    ASSERT_EQ(facade->audio.size(), 1u);
    const MixingAudioFrameView& view = facade->audio[0];
    EXPECT_EQ(view.data, octets.data());
    EXPECT_EQ(view.size, c.octets);
    EXPECT_EQ(view.sample_rate, c.mapped_rate);
    EXPECT_EQ(view.channel, c.mapped_channel);
    EXPECT_EQ(view.samples, c.samples);
  }
  bridge.onStreamMixingAudioFrame("t", nullptr);
  EXPECT_TRUE(facade->audio_null);
}

TEST(TranscoderObserverBridgeTest, DataAndVideoFramesPassWithoutCopies) {
  auto facade = std::make_shared<RecordingFacade>();
  TranscoderObserverBridge bridge(facade);
  const uint8_t octets[] = {1, 2, 3};
  vexortc::IDataFrame data;
  data.data = octets;
  data.size = 3;
  data.timestamp_us = 9;
  bridge.onStreamMixingDataFrame("task-d", &data);
  ASSERT_EQ(facade->data.size(), 1u);
  EXPECT_EQ(facade->data[0].data, octets);
  EXPECT_EQ(facade->data[0].size, 3u);
  EXPECT_EQ(facade->data[0].frame_type, 0);
  bridge.onStreamMixingVideoFrame("task-v", nullptr);
  ASSERT_EQ(facade->video.size(), 1u);
  EXPECT_EQ(facade->video[0], nullptr);
  EXPECT_EQ(facade->tasks, (std::vector<std::string>{"task-d", "task-v"}));
  EXPECT_TRUE(bridge.isSupportClientPushStream());
  facade->supports_push = false;
  EXPECT_FALSE(bridge.isSupportClientPushStream());
}

TEST(TranscoderObserverBridgeTest, FacadeGoneMeansNothingAndNoClientPush) {
  auto facade = std::make_shared<RecordingFacade>();
  std::weak_ptr<RecordingFacade> watch = facade;
  TranscoderObserverBridge mixing(facade);
  PushStreamObserverBridge push(facade);
  // The bridges do not keep the facade alive.
  facade.reset();
  EXPECT_TRUE(watch.expired());
  EXPECT_FALSE(mixing.isSupportClientPushStream());
  std::vector<uint8_t> octets(64, 1);
  ViewAudioFrame frame(&octets, 48000, 2);
  vexortc::IDataFrame data;
  mixing.onStreamMixingEvent(vexortc::kStreamMixingEventStart, "t",
                             vexortc::kStreamMixingErrorCodeOK,
                             vexortc::kStreamMixingTypeByClient);
  mixing.onStreamMixingAudioFrame("t", &frame);
  mixing.onStreamMixingVideoFrame("t", nullptr);
  mixing.onStreamMixingDataFrame("t", &data);
  push.onStreamPushEvent(vexortc::kSingleStreamPushEventStart, "t", 0);
}

}  // namespace
}  // namespace vexo
