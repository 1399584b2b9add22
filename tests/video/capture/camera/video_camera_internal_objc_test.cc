#include "video/capture/camera/video_camera_internal_objc.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "media_engine/video_frame/nbr_cv_pixel_buffer_memory.h"
#include "tests/video/capture/camera/camera_test_support.h"
#include "video/capture/camera/video_capture_objc.h"

namespace vexo {
namespace {

using camera_test::CaptureEvent;
using camera_test::Flush;
using camera_test::Format;
using camera_test::k420f;
using camera_test::k420v;
using camera_test::LogRecorder;
using camera_test::MakeCamera;
using camera_test::RecordingObserver;
using camera_test::RecordingSink;

NBRVideoCaptureCapability Cap(int w, int h, int fps) {
  NBRVideoCaptureCapability cap;
  cap.width = w;
  cap.height = h;
  cap.max_fps = fps;
  cap.format = 4;
  return cap;
}

class CameraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AVCaptureDeviceRemoveAllForTesting();
    SetAVCaptureSessionFaultsForTesting({});
  }
  void TearDown() override {
    AVCaptureDeviceRemoveAllForTesting();
    SetAVCaptureSessionFaultsForTesting({});
    EngineContextRegistry::Destroy(engine_.engine_id());
  }

  // A camera source with the recording sink and observer, started with
  // `cap`; the queue has run what the start posted.
  std::unique_ptr<VideoCaptureObjC> StartSource(
      const std::string& id,
      const NBRVideoCaptureCapability& cap) {
    auto source = std::make_unique<VideoCaptureObjC>(engine_, id);
    source->set_event_observer(&observer_);
    source->register_source_callback(&sink_);
    EXPECT_EQ(source->start(&cap), 0);
    Flush(source->queue());
    return source;
  }

  EngineContextRef engine_;
  RecordingObserver observer_;
  RecordingSink sink_;
};

TEST_F(CameraTest, StartFailuresAreReportedAsEvents) {
  auto device = MakeCamera("cam-a");
  AVCaptureDevicePlugIn(device);
  NSError denied{-11852, "denied", "not authorised"};
  NSError busy{-11800, "busy", ""};
  NSError lock_error{-11801, "cannot lock", "reason"};
  struct Case {
    const char* name;
    std::string id;
    NBRVideoCaptureCapability cap;
    std::function<void()> inject;
    CaptureEvent event;
    const char* log;
  } cases[] = {
      {"empty id",
       "",
       Cap(640, 480, 30),
       [] {},
       {"error", -1003, -43, "empty device id"},
       "empty device id!"},
      {"fps 121",
       "cam-a",
       Cap(640, 480, 121),
       [] {},
       {"error", -1002, 32767, "unexpected framerate"},
       "Unexpected max framerate: 121"},
      {"fps -1",
       "cam-a",
       Cap(640, 480, -1),
       [] {},
       {"error", -1002, 32767, "unexpected framerate"},
       "Unexpected max framerate: -1"},
      {"width 4001",
       "cam-a",
       Cap(4001, 480, 30),
       [] {},
       {"error", -1002, 32767, "unexpected resolution"},
       "Unexpected max resolution, width: 4001, height: 480"},
      {"width -1",
       "cam-a",
       Cap(-1, 480, 30),
       [] {},
       {"error", -1002, 32767, "unexpected resolution"},
       nullptr},
      {"height 4001",
       "cam-a",
       Cap(640, 4001, 30),
       [] {},
       {"error", -1002, 32767, "unexpected resolution"},
       nullptr},
      {"no device",
       "cam-x",
       Cap(640, 480, 30),
       [] {},
       {"error", -1003, -43, "device not found"},
       "can not find target camera width unique id: cam-x"},
      {"not authorised",
       "cam-a",
       Cap(640, 480, 30),
       [&] { device->SetInputFailureForTesting(denied); },
       {"error", -1000, -11852, "not authorised"},
       "deviceInputWithDevice error:not authorised"},
      {"input refused",
       "cam-a",
       Cap(640, 480, 30),
       [&] { device->SetInputFailureForTesting(busy); },
       {"error", -1005, -11800, "null"},
       "deviceInputWithDevice error:null"},
      {"session refuses input",
       "cam-a",
       Cap(640, 480, 30),
       [] {
         SetAVCaptureSessionFaultsForTesting({true, false});
       },
       {"error", -1005, 32767, "addInput failed"},
       "AVCaptureSession addInput failed."},
      {"lock fails",
       "cam-a",
       Cap(640, 480, 30),
       [&] { device->SetLockFailureForTesting(lock_error); },
       {"error", -1005, -11801, "cannot lock"},
       "lockForConfiguration error:cannot lock"},
      {"session refuses output",
       "cam-a",
       Cap(640, 480, 30),
       [] {
         SetAVCaptureSessionFaultsForTesting({false, true});
       },
       {"error", -1005, 32767, "addOutput failed"},
       "can not add output to AVCaptureSession"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    device->SetInputFailureForTesting(std::nullopt);
    device->SetLockFailureForTesting(std::nullopt);
    SetAVCaptureSessionFaultsForTesting({});
    c.inject();
    LogRecorder log;
    RecordingObserver observer;
    auto source = std::make_unique<VideoCaptureObjC>(engine_, c.id);
    source->set_event_observer(&observer);
    // The event has arrived when start returns.
    EXPECT_EQ(source->start(&c.cap), 0);
    EXPECT_EQ(observer.events(), std::vector<CaptureEvent>{c.event});
    if (c.log) {
      EXPECT_TRUE(log.Has(std::string("[VideoCaptureLog]") + c.log));
    }
    Flush(source->queue());
    EXPECT_FALSE(source->camera()->running_for_testing());
    EXPECT_EQ(observer.events().size(), 1u);
  }
}

TEST_F(CameraTest, LimitsAreInclusive) {
  AVCaptureDevicePlugIn(MakeCamera("cam-a"));
  auto source = StartSource("cam-a", Cap(4000, 4000, 120));
  EXPECT_TRUE(source->camera()->running_for_testing());
  EXPECT_EQ(observer_.events(),
            std::vector<CaptureEvent>({{"started", 0, 0, ""}}));
  source->stop();
  Flush(source->queue());
}

TEST_F(CameraTest, FormatChoiceTable) {
  struct Case {
    const char* name;
    std::vector<AVCaptureDeviceFormat> formats;
    int w, h;
    int expected;
  } cases[] = {
      {"closest",
       {Format(320, 240, k420v, {}), Format(1280, 720, k420v, {}),
        Format(640, 480, k420v, {})},
       600,
       400,
       2},
      {"first of equals stays",
       {Format(640, 480, k420f, {}), Format(640, 480, k420f, {})},
       640,
       480,
       0},
      {"later 420v at the same distance wins",
       {Format(640, 480, k420f, {}), Format(640, 480, k420v, {}),
        Format(640, 480, k420f, {})},
       640,
       480,
       1},
      {"sum of both sides",
       {Format(700, 400, k420v, {}), Format(600, 500, k420v, {})},
       640,
       480,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AVCaptureDeviceRemoveAllForTesting();
    auto device = MakeCamera("cam-f", c.formats);
    AVCaptureDevicePlugIn(device);
    LogRecorder log;
    auto source = StartSource("cam-f", Cap(c.w, c.h, 30));
    EXPECT_EQ(device->activeFormatIndex(), c.expected);
    EXPECT_TRUE(log.Has(
        "[VideoCaptureLog]format[0]: " + std::to_string(c.formats[0].width) +
        "x" + std::to_string(c.formats[0].height) + " " +
        (c.formats[0].media_subtype == k420v ? "420v" : "420f")));
    source->stop();
    Flush(source->queue());
  }
}

TEST_F(CameraTest, FrameDurationTable) {
  const AVFrameRateRange r1_30 = MakeAVFrameRateRange(1, 30);
  const AVFrameRateRange r15_30 = MakeAVFrameRateRange(15, 30);
  const AVFrameRateRange r20_30 = MakeAVFrameRateRange(20, 30);
  struct Case {
    const char* name;
    AVFrameRateRange range;
    int fps;
    bool dynamic;
    int min_dynamic;
    double min_s;
    double max_s;
  } cases[] = {
      {"pinned", r1_30, 30, false, 0, 1.0 / 30, 1.0 / 30},
      {"dynamic down to D", r1_30, 30, true, 15, 1.0 / 30, 1.0 / 15},
      {"dynamic D >= F", r1_30, 30, true, 30, 1.0 / 30, 1.0 / 30},
      {"dynamic, range min above D", r20_30, 30, true, 15, 1.0 / 30, 1.0 / 20},
      {"above range, no dynamic", r1_30, 60, false, 0, 1.0 / 30, 1.0 / 30},
      {"above range, dynamic, Rmin <= D", r1_30, 60, true, 10, 1.0 / 30,
       1.0 / 10},
      {"above range, dynamic, Rmin > D", r15_30, 60, true, 10, 1.0 / 30,
       1.0 / 15},
      {"above range, dynamic, Rmax <= D", r15_30, 60, true, 40, 1.0 / 30,
       1.0 / 30},
      {"below range", r15_30, 5, false, 0, 1.0 / 15, 1.0 / 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AVCaptureDeviceRemoveAllForTesting();
    auto device = MakeCamera("cam-r", {Format(640, 480, k420v, {c.range})});
    AVCaptureDevicePlugIn(device);
    NBRVideoCaptureCapability cap = Cap(640, 480, c.fps);
    cap.enable_dynamic_fps = c.dynamic;
    cap.min_dynamic_fps = c.min_dynamic;
    auto source = StartSource("cam-r", cap);
    EXPECT_NEAR(CMTimeGetSeconds(device->activeVideoMinFrameDuration()),
                c.min_s, 1e-6);
    EXPECT_NEAR(CMTimeGetSeconds(device->activeVideoMaxFrameDuration()),
                c.max_s, 1e-6);
    source->stop();
    Flush(source->queue());
  }
}

TEST_F(CameraTest, ClosestRangeFirstOfEquals) {
  auto device = MakeCamera("cam-r", {Format(640, 480, k420v,
                                            {MakeAVFrameRateRange(1, 25),
                                             MakeAVFrameRateRange(5, 35),
                                             MakeAVFrameRateRange(2, 24)})});
  AVCaptureDevicePlugIn(device);
  auto source = StartSource("cam-r", Cap(640, 480, 30));
  // 25 and 35 are equally close; the first stays: 30 is above its max.
  EXPECT_NEAR(CMTimeGetSeconds(device->activeVideoMinFrameDuration()), 1.0 / 25,
              1e-6);
  source->stop();
  Flush(source->queue());
}

TEST_F(CameraTest, FramesArriveAsNV12PacedByTheFrameDuration) {
  AVCaptureDevicePlugIn(MakeCamera(
      "cam-a", {Format(320, 240, k420v, {MakeAVFrameRateRange(1, 10)})}));
  auto source = StartSource("cam-a", Cap(320, 240, 10));
  ASSERT_TRUE(source->camera()->running_for_testing());
  const int64_t start_ns = SimulatedCameraClock::NowNs();
  SimulatedCameraClock::AdvanceNs(250000000);  // Frames at 0, 100, 200 ms.
  Flush(source->queue());
  auto frames = sink_.Take();
  ASSERT_EQ(frames.size(), 3u);
  for (size_t i = 0; i < frames.size(); ++i) {
    const nbr::NBRVideoFrame& frame = *frames[i];
    EXPECT_EQ(frame.pixel_format(), nbr::kPixelFormatNV12);
    EXPECT_EQ(frame.width(), 320);
    EXPECT_EQ(frame.height(), 240);
    EXPECT_EQ(frame.rotation(), 0);
    const int64_t expected_ns = start_ns + static_cast<int64_t>(i) * 100000000;
    EXPECT_NEAR(static_cast<double>(frame.timestamp_ns()),
                static_cast<double>(expected_ns), 1000.0);
    uint64_t side = 0;
    ASSERT_TRUE(frame.find_side_data(kVideoCaptureTimestampKey, &side));
    EXPECT_EQ(static_cast<int64_t>(side), frame.timestamp_ns());
    // The pixels are the platform buffer's, not a copy.
    auto memory = frame.first_memory();
    ASSERT_TRUE(memory && memory->as_pixel_buffer_memory());
    nbr::CVPixelBufferRef pixels =
        memory->as_pixel_buffer_memory()->pixel_buffer();
    nbr::CVPixelBufferRef expected = nullptr;
    ASSERT_EQ(
        nbr::CVPixelBufferCreate(nullptr, 320, 240, k420v, nullptr, &expected),
        nbr::kCVReturnSuccess);
    FillNV12TestPattern(expected, static_cast<int64_t>(i));
    for (int plane = 0; plane < 2; ++plane) {
      const size_t rows = nbr::CVPixelBufferGetHeightOfPlane(pixels, plane);
      const size_t row_bytes = 320;
      for (size_t y = 0; y < rows; ++y) {
        const uint8_t* a =
            static_cast<uint8_t*>(
                nbr::CVPixelBufferGetBaseAddressOfPlane(pixels, plane)) +
            y * nbr::CVPixelBufferGetBytesPerRowOfPlane(pixels, plane);
        const uint8_t* b =
            static_cast<uint8_t*>(
                nbr::CVPixelBufferGetBaseAddressOfPlane(expected, plane)) +
            y * nbr::CVPixelBufferGetBytesPerRowOfPlane(expected, plane);
        ASSERT_EQ(memcmp(a, b, row_bytes), 0)
            << "plane " << plane << " row " << y;
      }
    }
    nbr::CVPixelBufferRelease(expected);
  }
  source->stop();
  Flush(source->queue());
}

TEST_F(CameraTest, NoFrameReachesTheSinkAfterStopReturns) {
  AVCaptureDevicePlugIn(MakeCamera(
      "cam-a", {Format(64, 48, k420v, {MakeAVFrameRateRange(1, 30)})}));
  auto source = StartSource("cam-a", Cap(64, 48, 30));
  SimulatedCameraClock::AdvanceNs(100000000);
  // Samples are queued on the device queue, not all delivered yet.
  source->stop();
  const size_t at_stop = sink_.count();
  SimulatedCameraClock::AdvanceNs(500000000);
  Flush(source->queue());
  EXPECT_EQ(sink_.count(), at_stop);
  // The node's observer was detached before the camera's own stop.
  EXPECT_EQ(observer_.events(),
            std::vector<CaptureEvent>({{"started", 0, 0, ""}}));
  EXPECT_FALSE(source->camera()->running_for_testing());
}

TEST_F(CameraTest, StartWhileRunningDoesNothing) {
  AVCaptureDevicePlugIn(MakeCamera("cam-a"));
  auto source = StartSource("cam-a", Cap(640, 480, 30));
  LogRecorder log;
  auto session = source->camera()->session_for_testing();
  NBRVideoCaptureCapability cap = Cap(1280, 720, 30);
  source->start(&cap);
  EXPECT_EQ(source->camera()->session_for_testing(), session);
  EXPECT_FALSE(log.Has("[VideoCaptureLog]now starting capture. id=cam-a"));
  source->stop();
  Flush(source->queue());
}

TEST_F(CameraTest, DisconnectionAndRuntimeErrors) {
  AVCaptureDevicePlugIn(MakeCamera("cam-a"));
  {
    auto source = StartSource("cam-a", Cap(640, 480, 30));
    auto session = source->camera()->session_for_testing();
    session->PostRuntimeErrorForTesting(NSError{-11819, "media reset", ""});
    Flush(source->queue());
    EXPECT_EQ(observer_.events().back(),
              (CaptureEvent{"error", -1005, -11819, "media reset"}));
    EXPECT_FALSE(source->camera()->running_for_testing());
    EXPECT_FALSE(session->isRunning());
    // A runtime error while not running only logs.
    LogRecorder log;
    const size_t events = observer_.events().size();
    source->camera()->HandleNotificationForTesting(
        {kAVCaptureSessionRuntimeErrorNotification, session.get(), nullptr,
         NSError{-1, "late", ""}});
    EXPECT_EQ(observer_.events().size(), events);
    EXPECT_TRUE(log.Has(
        "[VideoCaptureLog]AVCaptureSessionRuntimeErrorNotification received! "
        "code=-1 msg:late"));
  }
  RecordingObserver observer;
  auto source = std::make_unique<VideoCaptureObjC>(engine_, "cam-a");
  source->set_event_observer(&observer);
  NBRVideoCaptureCapability cap = Cap(640, 480, 30);
  source->start(&cap);
  Flush(source->queue());
  auto session = source->camera()->session_for_testing();
  AVCaptureDeviceUnplug("cam-a");
  Flush(source->queue());
  EXPECT_EQ(observer.events().back(),
            (CaptureEvent{"error", -1004, 32767, "device disconnected"}));
  EXPECT_FALSE(source->camera()->running_for_testing());
  EXPECT_FALSE(session->isRunning());
}

TEST_F(CameraTest, ControlsAnswerTheFixedValues) {
  auto device = MakeCamera("cam-a");
  AVCaptureDevicePlugIn(device);
  auto source = StartSource("cam-a", Cap(640, 480, 30));
  EXPECT_EQ(source->set_camera_zoom_ratio(2.0f), -1);
  EXPECT_FLOAT_EQ(source->get_camera_zoom_max_ratio(), 1.0f);
  EXPECT_FALSE(source->is_camera_zoom_supported());
  EXPECT_FALSE(source->is_camera_torch_supported());
  EXPECT_EQ(source->enable_camera_torch(true), -1);
  device->SetTorchAvailableForTesting(true);
  EXPECT_TRUE(source->is_camera_torch_supported());
  EXPECT_EQ(source->enable_camera_torch(true), 0);
  EXPECT_EQ(source->enable_follow_gravity(true), -1);
  EXPECT_FALSE(source->is_camera_focus_position_supported());
  EXPECT_EQ(source->set_camera_exposure_position(0.1f, 0.1f), -1);
  EXPECT_EQ(source->is_screen(), 0);
  source->stop();
  Flush(source->queue());
}

TEST_F(CameraTest, LogLinesWithoutSinkAreInvalid) {
  AVCaptureDevicePlugIn(MakeCamera("cam-a"));
  LogRecorder log;
  auto source = std::make_unique<VideoCaptureObjC>(engine_, "cam-a");
  NBRVideoCaptureCapability cap = Cap(640, 480, 30);
  source->start(&cap);
  Flush(source->queue());
  EXPECT_TRUE(log.Has("[VideoCaptureLog]inst is invalid."));
  bool found = false;
  for (const auto& line : log.lines()) {
    if (line.text == "[VideoCaptureLog]now starting capture. id=cam-a") {
      found = true;
      EXPECT_EQ(line.severity, 2);
      EXPECT_EQ(line.tag, "Talv");
      EXPECT_EQ(line.file, "video_camera_internal_objc");
      EXPECT_EQ(line.function, "~CamLogger");
    }
  }
  EXPECT_TRUE(found);
  source->stop();
  Flush(source->queue());
}

TEST_F(CameraTest, FaceExposureFollowsTheLargestFace) {
  auto device = MakeCamera("cam-a");
  AVCaptureDevicePlugIn(device);
  auto source = StartSource("cam-a", Cap(640, 480, 30));
  auto camera = source->camera();
  int64_t now_ms = 10000;
  std::vector<std::string> system_log;
  camera->SetClockForTesting([&] { return now_ms; });
  camera->SetSystemLogSinkForTesting(
      [&](const std::string& line) { system_log.push_back(line); });
  auto face = [](double x, double y, double w, double h, double t) {
    AVMetadataFaceObject f;
    f.x = x;
    f.y = y;
    f.width = w;
    f.height = h;
    f.time = CMTimeMake(static_cast<int64_t>(t * 1000), 1000);
    return f;
  };
  source->queue()->PostTaskAndWait(VEXO_FROM_HERE, [&] {
    camera->captureOutputMetadata(
        {face(0.0, 0.0, 0.1, 0.1, 5.0), face(0.6, 0.6, 0.2, 0.2, 5.0)});
  });
  EXPECT_NEAR(device->exposurePointOfInterest().x, 0.7, 1e-6);
  EXPECT_NEAR(device->exposurePointOfInterest().y, 0.7, 1e-6);
  EXPECT_EQ(device->exposureMode(), 2);
  ASSERT_GE(system_log.size(), 2u);
  EXPECT_EQ(system_log[0], "face detected for AE: cnt=2");
  EXPECT_EQ(system_log[1], "face AE set interest point to 0.7000, 0.7000");
  // Within a second of media time nothing changes.
  now_ms += 100;
  source->queue()->PostTaskAndWait(VEXO_FROM_HERE, [&] {
    camera->captureOutputMetadata({face(0.0, 0.0, 0.2, 0.2, 5.5)});
  });
  EXPECT_NEAR(device->exposurePointOfInterest().x, 0.7, 1e-6);
  // No face for more than a second: the next frame resets the point.
  now_ms += 1500;
  SimulatedCameraClock::AdvanceNs(40000000);
  Flush(source->queue());
  EXPECT_NEAR(camera->last_ae_point_for_testing().x, 0.5, 1e-9);
  EXPECT_EQ(system_log[2],
            "face AE: no face detected, retset interest point to (0.5, 0.5)");
  source->stop();
  Flush(source->queue());
}

}  // namespace
}  // namespace vexo
