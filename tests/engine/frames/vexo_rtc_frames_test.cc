#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/frames/vexo_rtc_audio_frame.h"
#include "engine/frames/vexo_rtc_encoded_frame.h"
#include "gtest/gtest.h"

namespace vexo {
namespace vexo_rtc_frames_test_unit {

struct FrameDeleter {
  void operator()(vexortc::IAudioFrame* frame) const { frame->release(); }
  void operator()(vexortc::IEncodedVideoFrame* frame) const {
    frame->release();
  }
};

TEST(AudioFrameTest, DeepCopyOwnsItsSamples) {
  std::vector<uint8_t> samples(960, 7);
  vexortc::AudioFrameBuilder builder;
  builder.sample_rate = 22050;
  builder.channel = 6;
  builder.timestamp_us = (int64_t{1} << 31) + 5;
  builder.data = samples.data();
  builder.data_size = static_cast<int64_t>(samples.size());
  builder.deep_copy = true;
  std::unique_ptr<vexortc::IAudioFrame, FrameDeleter> copy(
      buildAudioFrame(&builder));
  builder.deep_copy = false;
  std::unique_ptr<vexortc::IAudioFrame, FrameDeleter> view(
      buildAudioFrame(&builder));
  ASSERT_TRUE(copy && view);
  samples[0] = 9;
  EXPECT_EQ(copy->data()[0], 7);
  EXPECT_EQ(view->data()[0], 9);
  EXPECT_EQ(copy->timestampUs(), (int64_t{1} << 31) + 5);
  EXPECT_EQ(copy->sampleRate(), 48000);
  EXPECT_EQ(view->sampleRate(), 22050);
  EXPECT_EQ(copy->channel(), 2);
  EXPECT_EQ(view->channel(), 6);
  EXPECT_EQ(copy->dataSize(), 960);
  EXPECT_TRUE(copy->isMuted());  // the raw-audio flag is clear
  EXPECT_FALSE(view->isMuted());
  EXPECT_EQ(copy->frameType(), 0);
  static_cast<AudioFrameImpl*>(copy.get())->unit()->set_flag(1);
  EXPECT_FALSE(copy->isMuted());
  EXPECT_EQ(buildAudioFrame(nullptr), nullptr);
}

TEST(AudioFrameTest, FormatChecks) {
  EXPECT_FALSE(IsValidAudioSampleRate(-1));
  EXPECT_FALSE(IsValidAudioSampleRate(22050));
  EXPECT_TRUE(IsValidAudioSampleRate(48000));
  EXPECT_EQ(NormalizeAudioSampleRate(-1), -1);
  EXPECT_EQ(NormalizeAudioSampleRate(22050), 48000);
  EXPECT_EQ(NormalizeAudioChannel(-1), -1);
  EXPECT_EQ(NormalizeAudioChannel(3), 2);
  EXPECT_TRUE(IsValidAudioChannel(2));
  EXPECT_FALSE(IsValidAudioChannel(0));
  AudioEngineFrameView empty(nullptr);
  EXPECT_EQ(empty.sampleRate(), 48000);
  EXPECT_EQ(empty.channel(), 1);
}

int g_released = 0;
void CountRelease(void* data) {
  ++g_released;
  delete[] static_cast<uint8_t*>(data);
}

TEST(EncodedFrameTest, VideoFrameFromBuildInfo) {
  g_released = 0;
  vexortc::EncodedVideoFrameBuildInfo info;
  info.codecType = 2;
  info.pictureType = 3;
  info.rotation = 45;
  info.data = new uint8_t[16]();
  info.size = 16;
  info.width = 640;
  info.height = 360;
  info.timestampUs = 1000000;
  info.timestampDtsUs = 1000000 - 34500;
  info.release_callback = &CountRelease;
  std::unique_ptr<vexortc::IEncodedVideoFrame, FrameDeleter> frame(
      buildEncodedVideoFrame(info));
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->codecType(), 2);
  EXPECT_EQ(frame->pictureType(), 3);
  EXPECT_EQ(frame->rotation(), 0);
  EXPECT_EQ(frame->timestampDtsUs(), 34000);
  EXPECT_EQ(frame->timestampUs(), 1000000);
  EXPECT_EQ(frame->dataSize(), 16);
  EXPECT_EQ(frame->data(), info.data);
  // A shallow copy keeps the data alive after the frame goes.
  std::unique_ptr<vexortc::IEncodedVideoFrame, FrameDeleter> copy(
      frame->shallowCopy());
  frame.reset();
  EXPECT_EQ(g_released, 0);
  EXPECT_EQ(copy->data(), info.data);
  copy.reset();
  EXPECT_EQ(g_released, 1);
}

TEST(EncodedFrameTest, RefusedBuildInfoLeavesTheDataToTheCaller) {
  g_released = 0;
  uint8_t data[4] = {};
  vexortc::EncodedVideoFrameBuildInfo info;
  info.data = data;
  info.size = 4;
  info.release_callback = &CountRelease;
  info.codecType = 3;
  EXPECT_EQ(buildEncodedVideoFrame(info), nullptr);
  info.codecType = 1;
  info.pictureType = -1;
  EXPECT_EQ(buildEncodedVideoFrame(info), nullptr);
  EXPECT_EQ(g_released, 0);
  info.pictureType = 0;
  info.timestampDtsUs = 0;
  info.release_callback = nullptr;
  std::unique_ptr<vexortc::IEncodedVideoFrame, FrameDeleter> frame(
      buildEncodedVideoFrame(info));
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->timestampDtsUs(), 0);
  EXPECT_EQ(frame->pictureType(), 0);
  // Taking the unit out empties the frame.
  auto unit = static_cast<EncodedVideoFrameImpl*>(frame.get())->TakeUnit();
  EXPECT_EQ(frame->data(), nullptr);
  EXPECT_EQ(frame->dataSize(), 0);
}

TEST(EncodedFrameTest, AudioFrameFields) {
  std::unique_ptr<vexortc::IEncodedAudioFrame> frame(createEncodedAudioFrame());
  frame->setCodecType(2);
  frame->setCodecType(3);
  EXPECT_EQ(frame->codecType(), 2);
  frame->setTimestampUs(1234);
  EXPECT_EQ(frame->ptsUs(), 1234);
  frame->setPtsUs(99);
  EXPECT_EQ(frame->timestampUs(), 99);
  EXPECT_EQ(frame->frameCount(), 1);
  EXPECT_EQ(frame->clockRate(), 90000);
  uint8_t payload[8] = {1, 2, 3};
  vexortc::EncodedFrameData data;
  data.data = payload;
  data.size = sizeof(payload);
  frame->setData(data);
  EXPECT_EQ(frame->data(), payload);
  EXPECT_EQ(frame->dataSize(), sizeof(payload));
  auto unit = static_cast<EncodedAudioFrameImpl*>(frame.get())->TakeUnit();
  EXPECT_EQ(frame->codecType(), 0);
  EXPECT_EQ(frame->data(), nullptr);
}

}  // namespace vexo_rtc_frames_test_unit
}  // namespace vexo
