#include "engine/video_source/video_input_pipeline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "media_engine/framework/nbr_media_unit.h"
#include "media_engine/framework/nbr_memory.h"
#include "tests/engine/video_source/video_source_test_support.h"

namespace vexo {
namespace {

using video_source_test::RecordingFactory;
using video_source_test::TestEngine;

// The downstream sink: counts frames and can block the capture thread.
class DownstreamSink : public NBRVideoSourceCallback {
 public:
  void on_frame(std::unique_ptr<nbr::NBRVideoFrame>* frame) override {
    std::unique_lock<std::mutex> lock(mutex_);
    widths.push_back((*frame)->width());
    timestamps.push_back((*frame)->timestamp_ns());
    cond_.notify_all();
    cond_.wait(lock, [this] { return !hold; });
  }
  bool WaitFor(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cond_.wait_for(lock, std::chrono::seconds(10),
                          [&] { return widths.size() >= count; });
  }
  void Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    hold = false;
    cond_.notify_all();
  }
  size_t count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return widths.size();
  }

  bool hold = false;
  std::vector<int32_t> widths;
  std::vector<int64_t> timestamps;

 private:
  std::mutex mutex_;
  std::condition_variable cond_;
};

class SignalRecorder : public rtc::SignalReceiver {
 public:
  void OnFake(bool on) { fake.push_back(on); }
  void OnProfiles(std::vector<VideoProfile> profiles) {
    profile_lists.push_back(profiles);
  }
  void OnCapture(bool on) { capture.push_back(on); }
  void OnType(int32_t type) { types.push_back(type); }
  std::vector<bool> fake;
  std::vector<std::vector<VideoProfile>> profile_lists;
  std::vector<bool> capture;
  std::vector<int32_t> types;
};

class VideoInputPipelineTest : public ::testing::Test {
 protected:
  void Make(int32_t index) {
    factory_ = std::make_shared<RecordingFactory>(env_.engine());
    VideoInputPipelineParams params;
    params.stream_index = index;
    params.is_screen = index == 1;
    params.source.source_kind =
        index == 1 ? kVideoSourceExternal : kVideoSourceCamera;
    params.source.source_factory = factory_;
    pipeline_ = std::make_unique<VideoInputPipeline>(env_.engine(), params);
    pipeline_->SignalFakeSourceChanged.Connect(&signals_,
                                               &SignalRecorder::OnFake);
    pipeline_->SignalEncodeProfilesChanged.Connect(&signals_,
                                                   &SignalRecorder::OnProfiles);
    pipeline_->SignalCaptureStateChanged.Connect(&signals_,
                                                 &SignalRecorder::OnCapture);
    pipeline_->SignalSourceTypeChanged.Connect(&signals_,
                                               &SignalRecorder::OnType);
  }
  ~VideoInputPipelineTest() override {
    sink_.Release();
    pipeline_.reset();
    env_.Drain();
  }

  TestEngine env_;
  std::shared_ptr<RecordingFactory> factory_;
  DownstreamSink sink_;
  SignalRecorder signals_;
  std::unique_ptr<VideoInputPipeline> pipeline_;
};

TEST_F(VideoInputPipelineTest, SourceTypeFollowsStreamIndex) {
  Make(0);
  EXPECT_EQ(pipeline_->GetSourceType(), 0);
  EXPECT_EQ(pipeline_->is_screen(), 0);
  Make(1);
  EXPECT_EQ(pipeline_->GetSourceType(), 1);
  EXPECT_EQ(pipeline_->is_screen(), 1);
  pipeline_->SetSourceType(1);
  pipeline_->SetSourceType(3);
  EXPECT_EQ(signals_.types, (std::vector<int32_t>{3}));
  EXPECT_NE(pipeline_->GetEncodedSource(), nullptr);
}

// Encoded frames go to the encoded source adapter: refused while the
// source type is not an encoded one, taken once the adapter has a sink.
TEST_F(VideoInputPipelineTest, EncodedFramesGoThroughTheAdapter) {
  class Taker : public EncodedSourceSink {
   public:
    bool PushEncodedFrame(
        int32_t video_index,
        std::unique_ptr<nbr::NBREncodedVideoUnit> unit) override {
      layers.push_back(video_index);
      return unit != nullptr;
    }
    std::vector<int32_t> layers;
  };
  auto delta = [] {
    auto unit = std::make_unique<nbr::NBREncodedVideoUnit>();
    auto memory = std::make_shared<nbr::NBRCpuMemory>(2);
    memory->set_size(2);
    unit->set_data(memory);
    unit->set_codec_type(1);
    unit->set_picture_type(2);
    return unit;
  };
  Make(0);
  EXPECT_FALSE(pipeline_->PushEncodedFrame(0, delta()));
  pipeline_->SetSourceType(2);
  std::shared_ptr<EncodedVideoSourceAdapter> adapter =
      pipeline_->GetEncodedSource();
  ASSERT_NE(adapter, nullptr);
  EXPECT_FALSE(pipeline_->PushEncodedFrame(1, delta()));  // no sink yet
  auto taker = std::make_shared<Taker>();
  adapter->SetSink(taker);
  EXPECT_TRUE(pipeline_->PushEncodedFrame(1, delta()));
  EXPECT_EQ(taker->layers, std::vector<int32_t>({1}));
  // Back to raw frames: refused again (state 1).
  pipeline_->SetSourceType(0);
  EXPECT_FALSE(pipeline_->PushEncodedFrame(1, delta()));
  EXPECT_EQ(taker->layers.size(), 1u);
}

TEST_F(VideoInputPipelineTest, PushedFramesReachTheDownstreamSink) {
  Make(1);
  pipeline_->register_source_callback(&sink_);
  pipeline_->state()->target_width = 0;  // No scaling.
  auto frame = nbr::NBRVideoFrame::CreateI420(32, 16);
  ASSERT_TRUE(pipeline_->PushVideoFrame(&frame));
  ASSERT_TRUE(sink_.WaitFor(1));
  EXPECT_EQ(sink_.widths[0], 32);
  // The capture thread counts the frame after handing it to the sink.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (pipeline_->state()->statistics.delivered_total.load() < 1 &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  EXPECT_EQ(pipeline_->state()->statistics.delivered_total.load(), 1);
  pipeline_->deregister_source_callback(&sink_);
}

TEST_F(VideoInputPipelineTest, SlowSinkSeesTheNewestFrame) {
  Make(1);
  pipeline_->state()->target_width = 0;
  pipeline_->register_source_callback(&sink_);
  sink_.hold = true;
  for (int32_t width : {16, 18, 20, 22}) {
    auto frame = nbr::NBRVideoFrame::CreateI420(width, 16);
    pipeline_->PushVideoFrame(&frame);
    if (width == 16) {
      ASSERT_TRUE(sink_.WaitFor(1));  // The thread now blocks in the sink.
    }
  }
  sink_.Release();
  ASSERT_TRUE(sink_.WaitFor(2));
  // 18 and 20 were replaced in the one-frame slot by 22.
  std::this_thread::yield();
  EXPECT_EQ(sink_.widths[1], 22);
}

TEST_F(VideoInputPipelineTest, SeiWithStoppedCameraUsesFakeSource) {
  Make(0);
  pipeline_->SetCaptureSource(kVideoSourceCamera, "cam");  // Stopped.
  EXPECT_FALSE(pipeline_->SetFakeSourceEnabled(true));
  auto message = std::make_shared<std::vector<uint8_t>>(4, 1);
  EXPECT_EQ(pipeline_->SendSEIMessage(message, 2), 2);
  EXPECT_TRUE(pipeline_->fake_mode());
  ASSERT_EQ(signals_.profile_lists.size(), 1u);
  ASSERT_EQ(signals_.profile_lists[0].size(), 1u);
  EXPECT_EQ(signals_.profile_lists[0][0], VideoInputPipeline::FakeProfile());
  EXPECT_EQ(signals_.fake, (std::vector<bool>{true}));
  // A second message re-arms; no new signals.
  EXPECT_EQ(pipeline_->SendSEIMessage(message, 1), 1);
  EXPECT_EQ(signals_.fake.size(), 1u);
  // The 60 s timer's task leaves fake mode with the configured profiles.
  pipeline_->LeaveFakeMode();
  EXPECT_FALSE(pipeline_->fake_mode());
  EXPECT_EQ(signals_.fake, (std::vector<bool>{true, false}));
  ASSERT_EQ(signals_.profile_lists.size(), 2u);
  EXPECT_TRUE(signals_.profile_lists[1].empty());  // No configurator.
}

TEST_F(VideoInputPipelineTest, SeiWhileCapturingQueuesOnProcessor) {
  Make(0);
  pipeline_->SetFakeSourceEnabled(true);
  pipeline_->SetCaptureSource(kVideoSourceCamera, "cam");
  ASSERT_TRUE(pipeline_->StartCapture());
  auto message = std::make_shared<std::vector<uint8_t>>(4, 1);
  EXPECT_EQ(pipeline_->SendSEIMessage(message, 2), 3);
  EXPECT_FALSE(pipeline_->fake_mode());
  EXPECT_TRUE(signals_.fake.empty());
  EXPECT_EQ(pipeline_->processor_node()->queued_sei(), 3u);
  pipeline_->StopCapture();
  EXPECT_EQ(signals_.capture, (std::vector<bool>{true, false}));
}

class BothRoles : public VideoPipelineFrameObservers {
 public:
  bool ProvideSei(int32_t, std::vector<uint8_t>* data, int64_t) override {
    data->assign(2, 0x5a);
    ++sei;
    return true;
  }
  bool OnCaptureFrame(int32_t, std::unique_ptr<nbr::NBRVideoFrame>) override {
    ++frames;
    return true;
  }
  int sei = 0;
  int frames = 0;
};

TEST_F(VideoInputPipelineTest, FrameObserversPlayBothRoles) {
  Make(1);
  pipeline_->state()->target_width = 0;
  BothRoles observer;
  pipeline_->SetFrameObservers(&observer);
  auto frame = nbr::NBRVideoFrame::CreateI420(16, 16);
  pipeline_->PushVideoFrame(&frame);
  EXPECT_EQ(observer.sei, 1);
  EXPECT_EQ(observer.frames, 1);
  pipeline_->SetFrameObservers(nullptr);
  frame = nbr::NBRVideoFrame::CreateI420(16, 16);
  pipeline_->PushVideoFrame(&frame);
  EXPECT_EQ(observer.sei, 1);
  EXPECT_EQ(observer.frames, 1);
}

TEST_F(VideoInputPipelineTest, StatsWindowOfZeroMillisecondsDividesByOne) {
  Make(0);
  int64_t now = 5000;
  pipeline_->SetClockForTesting([&now] { return now; });
  CaptureStatsSnapshot first;
  pipeline_->GetCaptureStats(&first);
  auto& stats = pipeline_->state()->statistics;
  stats.captured_in_window = 3;
  stats.delivered_in_window = 2;
  CaptureStatsSnapshot second;
  pipeline_->GetCaptureStats(&second);
  EXPECT_EQ(second.cap_fps, 3000);
  EXPECT_EQ(second.enc_fps, 2000);
  now += 1000;
  stats.captured_in_window = 30;
  stats.dropped_in_window = 10;
  stats.crop_time_sum_ms = 40;
  stats.external_latency_samples = 4;
  stats.external_latency_sum_ms = 100;
  CaptureStatsSnapshot third;
  pipeline_->GetCaptureStats(&third);
  EXPECT_EQ(third.cap_fps, 30);
  EXPECT_EQ(third.cap_drop_fps, 10);
  EXPECT_EQ(third.crop_cost, 2);  // 40 ms over 20 processed frames.
  EXPECT_EQ(third.excap_cost, 25);
  EXPECT_EQ(stats.captured_in_window.load(), 0);
}

TEST_F(VideoInputPipelineTest, MirrorTypes) {
  Make(0);
  pipeline_->state()->capture_source_kind = kVideoSourceCamera;
  pipeline_->state()->target_width = 0;
  struct Case {
    int32_t type;
    bool preview_mirrored;
    bool encoder_mirrored;
  };
  const Case cases[] = {
      {-1, true, false}, {1, true, false}, {3, true, true}, {0, false, false}};
  for (const Case& c : cases) {
    pipeline_->SetMirrorType(c.type);
    auto frame = nbr::NBRVideoFrame::CreateI420(16, 16);
    pipeline_->processor_node()->OnFrame(&frame);
    EXPECT_EQ(pipeline_->state()->preview_mirrored.load(), c.preview_mirrored)
        << c.type;
  }
}

}  // namespace
}  // namespace vexo

namespace vexo {
namespace {

// Frames pushed on one thread while another reconfigures the chain and the
// capture thread delivers: every frame is either delivered or dropped, and
// nothing races (run under ThreadSanitizer).
TEST_F(VideoInputPipelineTest, FramesAgainstConfigurationCalls) {
  Make(1);
  pipeline_->register_source_callback(&sink_);
  std::atomic<bool> done{false};
  std::thread pusher([&] {
    for (int i = 0; i < 200; ++i) {
      auto frame = nbr::NBRVideoFrame::CreateI420(64 + (i % 2) * 16, 36);
      frame->set_timestamp_ns(i * 33333333LL);
      pipeline_->PushVideoFrame(&frame);
    }
    done = true;
  });
  NBRVideoCaptureCapability capability;
  int round = 0;
  while (!done.load()) {
    capability.width = 32 + (round % 3) * 16;
    capability.height = 18 + (round % 3) * 9;
    capability.max_fps = 15 + round % 2;
    pipeline_->UpdateCaptureCapability(capability, false);
    pipeline_->SetRotationOverride(round % 2 ? 90 : -1);
    pipeline_->SetMirrorType(round % 4 - 1);
    pipeline_->SetRenderMode(round % 3);
    CaptureStatsSnapshot snapshot;
    pipeline_->GetCaptureStats(&snapshot);
    ++round;
  }
  pusher.join();
  auto& stats = pipeline_->state()->statistics;
  EXPECT_LE(stats.delivered_total.load(), 200);
  pipeline_->deregister_source_callback(&sink_);
}

}  // namespace
}  // namespace vexo
