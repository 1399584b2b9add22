#include "engine/video_source/video_source_node.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/engine/engine_clock.h"
#include "base/media/nbr_clock.h"
#include "engine/permissions/media_permission.h"
#include "tests/engine/video_source/video_source_test_support.h"

namespace vexo {
namespace {

using video_source_test::RecordedMessage;
using video_source_test::RecordingFactory;
using video_source_test::TestEngine;

class CountingSink : public VideoFrameSink {
 public:
  void OnFrame(std::unique_ptr<nbr::NBRVideoFrame>* frame) override {
    frames.push_back((*frame)->timestamp_us());
    rotations.push_back((*frame)->rotation());
    uint64_t arrival = 0;
    arrivals.push_back((*frame)->find_side_data(
        ('v' << 24) | ('x' << 16) | ('i' << 8) | 'n', &arrival));
    if (take)
      kept.push_back(std::move(*frame));
  }
  bool take = false;
  std::vector<int64_t> frames;
  std::vector<int32_t> rotations;
  std::vector<bool> arrivals;
  std::vector<std::unique_ptr<nbr::NBRVideoFrame>> kept;
};

class StateRecorder : public VideoCaptureStateObserver {
 public:
  void OnCaptureStateChanged(int32_t state, int32_t error) override {
    calls.emplace_back(state, error);
  }
  std::vector<std::pair<int32_t, int32_t>> calls;
};

std::unique_ptr<nbr::NBRVideoFrame> SmallFrame(int64_t timestamp_us,
                                               int32_t rotation = 0) {
  auto frame = nbr::NBRVideoFrame::CreateI420(16, 8);
  frame->set_timestamp_us(timestamp_us);
  frame->set_rotation(rotation);
  return frame;
}

class VideoSourceNodeTest : public ::testing::Test {
 protected:
  VideoSourceNodeTest() {
    grant_ = 1;
    SetMediaPermissionChecker(
        kMediaPermissionVideo,
        [](MediaPermissionCallback callback) { callback(grant_); });
  }
  ~VideoSourceNodeTest() override {
    node_.reset();
    env_.Drain();
    SetMediaPermissionChecker(kMediaPermissionVideo, nullptr);
  }

  void MakeNode(int32_t kind,
                const std::string& device_id = "cam-0",
                bool screen_stream = false) {
    state_ = std::make_shared<VideoInputPipelineState>(screen_stream ? 1 : 0,
                                                       screen_stream);
    factory_ = std::make_shared<RecordingFactory>(env_.engine());
    VideoSourceNodeConfig config;
    config.state = state_;
    config.source_kind = kind;
    config.device_id = device_id;
    config.source_factory = factory_;
    node_ = std::make_unique<VideoSourceNode>(env_.engine(), config);
    // The pipeline tells the node its kind and device before starting.
    if (kind != kVideoSourceExternal)
      node_->SetCaptureSource(kind, device_id);
    env_.ClearMessages();
  }
  std::vector<RecordedMessage> Notifications() {
    return env_.Messages(0x10012);
  }

  TestEngine env_;
  // The registry takes plain functions: the answer they give lives here.
  static inline int32_t grant_ = 1;
  std::shared_ptr<VideoInputPipelineState> state_;
  std::shared_ptr<RecordingFactory> factory_;
  std::unique_ptr<VideoSourceNode> node_;
};

TEST_F(VideoSourceNodeTest, StartBuildsCapabilityAndPublishes) {
  MakeNode(kVideoSourceCamera, "cam-0");
  ASSERT_TRUE(node_->UpdateCaptureCapability(1280, 720, 30, false));
  ASSERT_TRUE(node_->StartCapture());
  EXPECT_EQ(node_->IsStopped(), 0);
  auto& log = *factory_->log;
  ASSERT_EQ(log.starts, 1);
  EXPECT_EQ(log.inits, 1);
  EXPECT_EQ(log.sink, static_cast<NBRVideoSourceCallback*>(node_.get()));
  EXPECT_EQ(log.observer,
            static_cast<NBRVideoCaptureEventObserver*>(node_.get()));
  EXPECT_EQ(log.last_capability.width, 1280);
  EXPECT_EQ(log.last_capability.height, 720);
  EXPECT_EQ(log.last_capability.max_fps, 30);
  EXPECT_EQ(log.last_capability.format, 4u);
  EXPECT_TRUE(log.last_capability.enable_face_ae);
  EXPECT_TRUE(log.last_capability.enable_camera2);
  auto notes = Notifications();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].Value<int32_t>("internal_notify"), 11);
  EXPECT_EQ(notes[0].Value<int32_t>("state"), 0);
  EXPECT_EQ(notes[0].Value<int32_t>("pipeline"), 0);
  EXPECT_EQ(node_->permission_result(), 1);
  // A second start creates nothing.
  EXPECT_TRUE(node_->StartCapture());
  EXPECT_EQ(factory_->creations(), 1);
  EXPECT_EQ(log.starts, 1);
}

// Restart table of UpdateCaptureCapability on a camera started at 1280x720@30.
TEST_F(VideoSourceNodeTest, UpdateCaptureCapabilityRestartsOnlyWhenNeeded) {
  struct Case {
    int32_t width, height, fps;
    bool changed;
    bool restarted;
  };
  const Case cases[] = {
      {1280, 720, 30, false, false},  // Same.
      {1280, 720, 15, false, false},  // Same size, lower rate.
      {640, 360, 30, true, false},    // Smaller, same aspect ratio.
      {640, 480, 30, true, true},     // Other aspect ratio.
      {1280, 720, 60, true, true},    // Higher rate than at start.
      {1920, 1080, 30, true, true},   // Wider than at start.
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) +
                 "@" + std::to_string(c.fps));
    MakeNode(kVideoSourceCamera, "cam-0");
    node_->UpdateCaptureCapability(1280, 720, 30, false);
    ASSERT_TRUE(node_->StartCapture());
    int starts = factory_->log->starts;
    EXPECT_EQ(node_->UpdateCaptureCapability(c.width, c.height, c.fps, false),
              c.changed);
    EXPECT_EQ(factory_->log->starts - starts, c.restarted ? 1 : 0);
    EXPECT_EQ(node_->IsStopped(), 0);
    if (c.changed) {
      EXPECT_EQ(state_->target_width.load(), c.width);
      EXPECT_EQ(state_->target_fps.load(), c.fps);
    }
  }
}

TEST_F(VideoSourceNodeTest, ForcedUpdateRestartsAndScreenNeverRestarts) {
  MakeNode(kVideoSourceCamera);
  node_->StartCapture();
  EXPECT_TRUE(node_->UpdateCaptureCapability(320, 180, 15, true));
  EXPECT_EQ(factory_->log->starts, 2);

  MakeNode(kVideoSourceScreen);
  node_->StartCapture();
  EXPECT_TRUE(node_->UpdateCaptureCapability(3840, 2160, 60, true));
  EXPECT_EQ(factory_->log->starts, 1);
  EXPECT_EQ(state_->target_width.load(), 3840);
}

TEST_F(VideoSourceNodeTest, ExternalKindStartsAtOnceWithoutSource) {
  MakeNode(kVideoSourceCamera);
  ASSERT_EQ(node_->IsStopped(), 1);
  node_->SetCaptureSource(kVideoSourceExternal, "any");
  EXPECT_EQ(node_->IsStopped(), 0);
  auto notes = Notifications();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].Value<int32_t>("state"), 0);
  EXPECT_TRUE(node_->StartCapture());
  EXPECT_EQ(factory_->creations(), 0);
  EXPECT_EQ(Notifications().size(), 1u);
  EXPECT_EQ(state_->capture_source_kind.load(), kVideoSourceExternal);
}

TEST_F(VideoSourceNodeTest, SameKindAndDeviceDoesNothing) {
  MakeNode(kVideoSourceCamera, "cam-0");
  node_->SetCaptureSource(kVideoSourceCamera, "cam-0");
  EXPECT_EQ(node_->IsStopped(), 1);
  EXPECT_TRUE(Notifications().empty());
  // A stopped node only records another device.
  node_->SetCaptureSource(kVideoSourceCamera, "cam-1");
  EXPECT_EQ(node_->IsStopped(), 1);
  EXPECT_EQ(node_->GetDeviceId(), "cam-1");
}

TEST_F(VideoSourceNodeTest, AutoDeviceChoice) {
  struct Case {
    std::vector<int32_t> kinds;
    std::string expected;
  };
  const Case cases[] = {
      {{2, 0}, "dev1"}, {{0, 2}, "dev0"}, {{2}, "dev0"},
      {{2, 2}, "dev0"}, {{}, "auto"},
  };
  for (const Case& c : cases) {
    MakeNode(kVideoSourceCamera, "auto");
    for (size_t i = 0; i < c.kinds.size(); ++i) {
      VideoCaptureDeviceInfo info;
      info.kind = c.kinds[i];
      info.device_id = "dev" + std::to_string(i);
      info.device_name = "Camera " + std::to_string(i);
      factory_->devices.push_back(info);
    }
    node_->StartCapture();
    EXPECT_EQ(node_->GetDeviceId(), c.expected);
    ASSERT_FALSE(factory_->camera_ids.empty());
    EXPECT_EQ(factory_->camera_ids.back(), c.expected);
  }
}

TEST_F(VideoSourceNodeTest, SelectCaptureDevice) {
  MakeNode(kVideoSourceCamera, "front");
  VideoCaptureDeviceInfo a{0, "front", "Front", 0, 0, false};
  VideoCaptureDeviceInfo b{2, "back", "Back", 0, 0, false};
  factory_->devices = {a, b};
  node_->StartCapture();
  // Device kind 3 and source kind 1 are ignored.
  node_->SelectCaptureDevice(kVideoSourceCamera, 3);
  node_->SelectCaptureDevice(kVideoSourceScreen, 2);
  EXPECT_EQ(node_->GetDeviceId(), "front");
  EXPECT_EQ(factory_->log->starts, 1);

  node_->SelectCaptureDevice(kVideoSourceCamera, 2);
  EXPECT_EQ(node_->GetDeviceId(), "back");
  EXPECT_EQ(node_->device_name(), "Back");
  EXPECT_EQ(state_->camera_facing.load(), 2);
  EXPECT_EQ(factory_->log->starts, 2);
  EXPECT_EQ(factory_->log->last_capability.cam_id, 2);
  EXPECT_EQ(env_.Telemetry("DarEvuroDeviceMessage").size(), 1u);
}

TEST_F(VideoSourceNodeTest, ScreenErrorReleasesSourceAndReports) {
  MakeNode(kVideoSourceScreen);
  node_->StartCapture();
  ASSERT_EQ(factory_->screen_params.size(), 1u);
  EXPECT_EQ(factory_->screen_params[0].width, 1920);
  EXPECT_EQ(factory_->screen_params[0].highlight.border_color, 0xFF29CCA3u);
  env_.ClearMessages();
  node_->on_capture_error(-1004, 0, "gone");
  env_.Drain();
  EXPECT_EQ(factory_->log->stops, 1);
  EXPECT_EQ(factory_->log->uninits, 1);
  EXPECT_EQ(node_->GetCaptureSource(), nullptr);
  auto state = env_.Callbacks(69);
  ASSERT_EQ(state.size(), 1u);
  EXPECT_EQ(state[0].Value<int32_t>("type"), 4);
  EXPECT_EQ(state[0].Value<int32_t>("state"), 3);
  EXPECT_EQ(state[0].Value<int32_t>("error"), 5);
  auto notes = Notifications();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].Value<int32_t>("state"), 1);
  EXPECT_EQ(node_->IsStopped(), 1);
}

// Error codes of a camera map to the "error" of the device state record.
TEST_F(VideoSourceNodeTest, CameraErrorCodesToEvents) {
  struct Case {
    int32_t code;
    int32_t error;
  };
  const Case cases[] = {{-1000, 1}, {-1001, 2}, {-1002, 3},
                        {-1003, 4}, {-1004, 5}, {-1005, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    MakeNode(kVideoSourceCamera);
    StateRecorder recorder;
    node_->SetCaptureStateObserver(&recorder);
    node_->StartCapture();
    size_t permissions = env_.Telemetry("RtcPermissionMessage").size();
    env_.ClearMessages();
    recorder.calls.clear();
    node_->on_capture_error(c.code, 42, "x");
    env_.Drain();
    auto state = env_.Callbacks(69);
    ASSERT_EQ(state.size(), 1u);
    EXPECT_EQ(state[0].Value<int32_t>("type"), 3);
    EXPECT_EQ(state[0].Value<int32_t>("state"), 3);
    EXPECT_EQ(state[0].Value<int32_t>("error"), c.error);
    ASSERT_EQ(recorder.calls.size(), 1u);
    EXPECT_EQ(recorder.calls[0], std::make_pair(3, c.error));
    EXPECT_EQ(node_->IsStopped(), 1);
    EXPECT_EQ(env_.Telemetry("RtcPermissionMessage").size() - permissions,
              c.code == -1000 ? 1u : 0u);
    node_->SetCaptureStateObserver(nullptr);
  }
}

TEST_F(VideoSourceNodeTest, StartedEventReportsStateAndClearsError) {
  MakeNode(kVideoSourceCamera);
  node_->StartCapture();
  env_.ClearMessages();
  node_->on_capture_started();
  env_.Drain();
  auto state = env_.Callbacks(69);
  ASSERT_EQ(state.size(), 1u);
  EXPECT_EQ(state[0].Value<int32_t>("state"), 1);
  auto error = env_.Callbacks(109);
  ASSERT_EQ(error.size(), 1u);
  EXPECT_EQ(error[0].Value<int32_t>("error_code"), 0);
  EXPECT_EQ(error[0].Value<int32_t>("device_type"), 3);
}

TEST_F(VideoSourceNodeTest, PauseAndResumeOnlyForScreens) {
  MakeNode(kVideoSourceCamera);
  node_->StartCapture();
  env_.ClearMessages();
  node_->on_capture_paused(1);
  node_->on_capture_resumed();
  env_.Drain();
  EXPECT_TRUE(env_.Callbacks(69).empty());

  MakeNode(kVideoSourceScreen);
  node_->StartCapture();
  env_.ClearMessages();
  node_->on_capture_paused(1);
  node_->on_capture_resumed();
  env_.Drain();
  auto state = env_.Callbacks(69);
  ASSERT_EQ(state.size(), 2u);
  EXPECT_EQ(state[0].Value<int32_t>("state"), 4);
  EXPECT_EQ(state[1].Value<int32_t>("state"), 5);
}

TEST_F(VideoSourceNodeTest, StateObserverGetsCurrentStateAtOnce) {
  MakeNode(kVideoSourceCamera);
  StateRecorder stopped;
  node_->SetCaptureStateObserver(&stopped);
  ASSERT_EQ(stopped.calls.size(), 1u);
  EXPECT_EQ(stopped.calls[0], std::make_pair(2, 0));
  node_->StartCapture();
  StateRecorder running;
  node_->SetCaptureStateObserver(&running);
  EXPECT_EQ(running.calls[0], std::make_pair(1, 0));
  node_->SetCaptureStateObserver(nullptr);
}

TEST_F(VideoSourceNodeTest, RefusedPermissionWarnsButKeepsCapturing) {
  grant_ = 0;
  MakeNode(kVideoSourceCamera, "cam-9");
  node_->StartCapture();
  EXPECT_EQ(node_->permission_result(), 0);
  EXPECT_EQ(node_->IsStopped(), 0);
  auto error = env_.Callbacks(109);
  ASSERT_EQ(error.size(), 1u);
  EXPECT_EQ(error[0].Value<int32_t>("error_code"), -3002);
  EXPECT_EQ(error[0].Value<int32_t>("device_type"), 3);
  EXPECT_EQ(error[0].Value<std::string>("device_id"), "cam-9");
  auto warning = env_.Callbacks(2);
  ASSERT_EQ(warning.size(), 1u);
  EXPECT_EQ(warning[0].Value<int32_t>("warn"), -5001);
}

TEST_F(VideoSourceNodeTest, NoCheckerRefusesPermission) {
  SetMediaPermissionChecker(kMediaPermissionVideo, nullptr);
  MakeNode(kVideoSourceCamera);
  node_->StartCapture();
  EXPECT_EQ(node_->permission_result(), 0);
}

TEST_F(VideoSourceNodeTest, NoSourceLeavesNodeStopped) {
  MakeNode(kVideoSourceCamera, "");
  EXPECT_FALSE(node_->StartCapture());
  EXPECT_EQ(node_->IsStopped(), 1);
  EXPECT_TRUE(Notifications().empty());
  MakeNode(kVideoSourceDeviceA, "x");
  EXPECT_FALSE(node_->StartCapture());
}

TEST_F(VideoSourceNodeTest, StopReleasesSourceAndReportsStopped) {
  MakeNode(kVideoSourceCamera);
  node_->StartCapture();
  env_.ClearMessages();
  node_->StopCapture();
  EXPECT_EQ(factory_->log->stops, 1);
  EXPECT_EQ(factory_->log->uninits, 1);
  EXPECT_EQ(factory_->log->destroyed, 1);
  EXPECT_EQ(node_->permission_result(), -1);
  auto state = env_.Callbacks(69);
  ASSERT_EQ(state.size(), 1u);
  EXPECT_EQ(state[0].Value<int32_t>("state"), 2);
  // One capture session: start then stop before a frame, result 7.
  int results = 0;
  for (const auto& e : env_.Telemetry("DarEvuroCaptureEventMessage")) {
    auto fields =
        video_source_test::Fields(video_source_test::CaptureEventText(e));
    if (fields["kind"] == "1") {
      ++results;
      EXPECT_EQ(fields["result"], "7");
    }
  }
  EXPECT_EQ(results, 1);
}

TEST_F(VideoSourceNodeTest, FollowGravityKeepsOldFlagWhenRefused) {
  MakeNode(kVideoSourceCamera);
  EXPECT_EQ(node_->EnableFollowGravity(true), 0);  // No source yet.
  node_->StartCapture();
  ASSERT_EQ(factory_->log->follow_gravity_calls.size(), 1u);
  auto source = node_->GetCaptureSource();
  static_cast<video_source_test::RecordingSource*>(source.get())
      ->follow_gravity_answer = -1;
  EXPECT_EQ(node_->EnableFollowGravity(false), -1);
  EXPECT_EQ(state_->follow_gravity.load(), 1);
}

TEST_F(VideoSourceNodeTest, ServerConfigReachesNextStart) {
  MakeNode(kVideoSourceCamera);
  nbr::NBRMessageFieldMap config;
  config.set(kVideoConfigCamera2, nbr::NbrMessageValue::FromBool(0));
  config.set(kVideoConfigCaptureBufferType, nbr::NbrMessageValue::FromInt32(2));
  config.set(kVideoConfigDynamicFps,
             nbr::NbrMessageValue::FromObject(
                 std::make_shared<VideoDynamicFpsConfig>(true, 7), 0));
  config.set(kVideoConfigQZCamera, nbr::NbrMessageValue::FromBool(0));
  node_->OnVideoServerConfig(config);
  node_->StartCapture();
  const auto& cap = factory_->log->last_capability;
  EXPECT_FALSE(cap.enable_camera2);
  EXPECT_EQ(cap.capture_buffer_type, 2);
  EXPECT_TRUE(cap.enable_dynamic_fps);
  EXPECT_EQ(cap.min_dynamic_fps, 7);
  // Face AE stays on in the configuration but the QZ camera is off.
  EXPECT_FALSE(cap.enable_face_ae);
}

// Rotation to apply for an override of 90 by kind and camera facing.
TEST_F(VideoSourceNodeTest, RotationOverrideByKindAndFacing) {
  struct Case {
    int32_t kind;
    int32_t facing;
    int32_t expected;
  };
  const Case cases[] = {{kVideoSourceCamera, 0, 270},
                        {kVideoSourceCamera, 2, 90},
                        {kVideoSourceScreen, 0, 90}};
  for (const Case& c : cases) {
    MakeNode(c.kind);
    node_->StartCapture();
    state_->camera_facing = c.facing;
    node_->SetRotationOverride(90);
    auto frame = SmallFrame(1000, 180);
    node_->on_frame(&frame);
    EXPECT_EQ(state_->rotation_to_apply.load(), c.expected);
    node_->SetRotationOverride(-1);
    node_->on_frame(&frame);
    EXPECT_EQ(state_->rotation_to_apply.load(), 180);
  }
}

TEST_F(VideoSourceNodeTest, FramesReachSinksAsCopiesAndUpdateStatistics) {
  MakeNode(kVideoSourceCamera);
  node_->StartCapture();
  CountingSink a, b;
  b.take = true;
  node_->AddSink(&a);
  node_->AddSink(&a);
  node_->AddSink(&b);
  auto frame = SmallFrame(123456);
  node_->on_frame(&frame);
  ASSERT_TRUE(frame);  // The frame stays with the caller.
  EXPECT_EQ(a.frames.size(), 1u);
  EXPECT_EQ(b.frames.size(), 1u);
  EXPECT_TRUE(a.arrivals[0]);
  EXPECT_EQ(node_->last_frame_width(), 16);
  EXPECT_EQ(state_->statistics.captured_total.load(), 1);
  EXPECT_EQ(state_->statistics.captured_width.load(), 16);
  // Frames are stamped with the aligned time: increasing and never ahead of
  // the monotonic clock.
  int64_t first = frame->timestamp_us();
  auto next = SmallFrame(123457);
  node_->on_frame(&next);
  EXPECT_GE(next->timestamp_us(), first);
  EXPECT_LE(next->timestamp_us(), MonotonicNowUs());
  node_->RemoveSink(&a);
  node_->RemoveSink(&b);
  auto third = SmallFrame(123458);
  node_->on_frame(&third);
  EXPECT_EQ(a.frames.size(), 2u);
  EXPECT_EQ(state_->statistics.captured_total.load(), 3);
}

TEST_F(VideoSourceNodeTest, CameraFramesFeedFirstFrameUntilReported) {
  MakeNode(kVideoSourceCamera);
  node_->StartCapture();
  auto frame = SmallFrame(1);
  node_->on_frame(&frame);
  node_->on_frame(&frame);
  env_.Drain();
  EXPECT_TRUE(node_->statistics().finished());
  int results = 0;
  for (const auto& e : env_.Telemetry("DarEvuroCaptureEventMessage"))
    results += video_source_test::Fields(
                   video_source_test::CaptureEventText(e))["kind"] == "1";
  EXPECT_EQ(results, 1);
}

TEST_F(VideoSourceNodeTest, FramesAreDroppedWhileConfigurationHoldsMutex) {
  MakeNode(kVideoSourceCamera);
  node_->StartCapture();
  CountingSink sink;
  node_->AddSink(&sink);
  std::atomic<bool> locked{false}, release{false};
  std::thread holder([&] {
    std::lock_guard<std::recursive_mutex> lock(state_->mutex);
    locked = true;
    while (!release)
      std::this_thread::yield();
  });
  while (!locked)
    std::this_thread::yield();
  auto frame = SmallFrame(1);
  node_->on_frame(&frame);
  release = true;
  holder.join();
  EXPECT_TRUE(sink.frames.empty());
  EXPECT_EQ(state_->statistics.captured_total.load(), 0);
  node_->on_frame(&frame);
  EXPECT_EQ(sink.frames.size(), 1u);
}

TEST_F(VideoSourceNodeTest, ScreenLatencyAndInvalidTimestamps) {
  MakeNode(kVideoSourceScreen, "", true);
  node_->StartCapture();
  int64_t now_us = nbr::WallClockNowNs() / 1000;
  auto stale = SmallFrame(now_us - 25000000);
  node_->on_frame(&stale);
  auto future = SmallFrame(now_us + 60000000);
  node_->on_frame(&future);
  EXPECT_EQ(state_->statistics.external_latency_samples.load(), 0);
  auto recent = SmallFrame(nbr::WallClockNowNs() / 1000 - 40000);
  node_->on_frame(&recent);
  EXPECT_EQ(state_->statistics.external_latency_samples.load(), 1);
  EXPECT_GE(state_->statistics.external_latency_sum_ms.load(), 40);
}

TEST_F(VideoSourceNodeTest, PushAcceptedOnlyForScreenAndExternal) {
  struct Case {
    int32_t kind;
    bool accepted;
  };
  const Case cases[] = {{kVideoSourceCamera, false},
                        {kVideoSourceScreen, true},
                        {kVideoSourceExternal, true}};
  for (const Case& c : cases) {
    MakeNode(c.kind);
    CountingSink sink;
    node_->AddSink(&sink);
    auto frame = SmallFrame(5);
    EXPECT_EQ(node_->PushVideoFrame(&frame), c.accepted);
    EXPECT_EQ(frame == nullptr, c.accepted);
    EXPECT_EQ(sink.frames.size(), c.accepted ? 1u : 0u);
    node_->RemoveSink(&sink);
  }
}

TEST_F(VideoSourceNodeTest, PushedFrameGoesToTheLastSinkItself) {
  MakeNode(kVideoSourceExternal);
  CountingSink a, b;
  a.take = true;
  b.take = true;
  node_->AddSink(&a);
  node_->AddSink(&b);
  auto frame = SmallFrame(5);
  const nbr::NBRVideoFrame* pushed = frame.get();
  ASSERT_TRUE(node_->PushVideoFrame(&frame));
  ASSERT_EQ(a.kept.size(), 1u);
  ASSERT_EQ(b.kept.size(), 1u);
  // The first sink has a copy sharing the pixels, the last the frame.
  EXPECT_NE(a.kept[0].get(), pushed);
  EXPECT_EQ(b.kept[0].get(), pushed);
  EXPECT_EQ(a.kept[0]->plane_data(0), b.kept[0]->plane_data(0));
  EXPECT_TRUE(a.arrivals[0]);
  EXPECT_TRUE(b.arrivals[0]);
  // A frame from a capture source stays with it: every sink gets a copy.
  auto captured = SmallFrame(6);
  node_->on_frame(&captured);
  ASSERT_TRUE(captured);
  ASSERT_EQ(b.kept.size(), 2u);
  EXPECT_NE(b.kept[1].get(), captured.get());
  node_->RemoveSink(&a);
  node_->RemoveSink(&b);
}

TEST_F(VideoSourceNodeTest, PushWatchReportsStartStallAndRestart) {
  MakeNode(kVideoSourceCamera);
  node_->SetCaptureSource(kVideoSourceExternal, "");
  int64_t now = 10000;
  node_->SetSteadyClockForTesting([&now] { return now; });
  EXPECT_FALSE(node_->SetExternalPush(true));
  env_.ClearMessages();
  for (int i = 0; i < 4; ++i) {
    auto frame = SmallFrame(i);
    node_->PushVideoFrame(&frame);
    now += 500;
  }
  auto pushes = env_.Messages(0x10020);
  ASSERT_EQ(pushes.size(), 1u);
  EXPECT_TRUE(pushes[0].Value<bool>("push"));
  EXPECT_EQ(pushes[0].Value<int64_t>("elapse"), 0);
  EXPECT_EQ(pushes[0].Value<int32_t>("media_type"), 1);
  // Ticks before the threshold say nothing.
  now += 4000;
  node_->CheckPushStall();
  EXPECT_EQ(env_.Messages(0x10020).size(), 1u);
  now += 2000;
  node_->CheckPushStall();
  pushes = env_.Messages(0x10020);
  ASSERT_EQ(pushes.size(), 2u);
  EXPECT_FALSE(pushes[1].Value<bool>("push"));
  EXPECT_GE(pushes[1].Value<int64_t>("elapse"), 5000);
  node_->CheckPushStall();
  EXPECT_EQ(env_.Messages(0x10020).size(), 2u);
  auto frame = SmallFrame(9);
  node_->PushVideoFrame(&frame);
  pushes = env_.Messages(0x10020);
  ASSERT_EQ(pushes.size(), 3u);
  EXPECT_TRUE(pushes[2].Value<bool>("push"));
  // Switching off says "push" false once more.
  EXPECT_FALSE(node_->SetExternalPush(false));
  pushes = env_.Messages(0x10020);
  ASSERT_EQ(pushes.size(), 4u);
  EXPECT_FALSE(pushes[3].Value<bool>("push"));
  EXPECT_EQ(pushes[3].Value<int64_t>("elapse"), 0);
}

TEST_F(VideoSourceNodeTest, CustomStallThreshold) {
  MakeNode(kVideoSourceScreen);
  int64_t now = 1000;
  node_->SetSteadyClockForTesting([&now] { return now; });
  node_->SetExternalPush(true);
  node_->SetExternalPushTimeout(1500);
  auto frame = SmallFrame(1);
  node_->PushVideoFrame(&frame);
  env_.ClearMessages();
  now += 1600;
  node_->CheckPushStall();
  ASSERT_EQ(env_.Messages(0x10020).size(), 1u);
}

TEST_F(VideoSourceNodeTest, EventsPostedBeforeDestructionDoNothing) {
  MakeNode(kVideoSourceCamera);
  node_->StartCapture();
  // Keep the worker queue busy so the error closure waits behind it.
  std::atomic<bool> release{false};
  auto queue = env_.engine().GetWorkerQueue().lock();
  queue->PostTask(VEXO_FROM_HERE, [&release] {
    while (!release)
      std::this_thread::yield();
  });
  node_->on_capture_error(-1004, 0, "late");
  node_->on_capture_log(2, "late line", true);
  node_.reset();
  release = true;
  env_.ClearMessages();
  env_.Drain();
  EXPECT_TRUE(env_.Callbacks(69).empty());
}

}  // namespace
}  // namespace vexo
