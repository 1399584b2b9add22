#include "video/capture/camera/video_capture_source_factory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/video/capture/camera/camera_test_support.h"
#include "video/capture/camera/dummy_video_capture.h"
#include "video/capture/camera/video_capture_objc.h"
#include "video/capture/camera/video_device_change_observer.h"

namespace vexo {
namespace {

using camera_test::Flush;
using camera_test::MakeCamera;

class FactoryTest : public ::testing::Test {
 protected:
  void SetUp() override { AVCaptureDeviceRemoveAllForTesting(); }
  void TearDown() override {
    AVCaptureDeviceRemoveAllForTesting();
    EngineContextRegistry::Destroy(engine_.engine_id());
  }
  EngineContextRef engine_;
};

TEST_F(FactoryTest, CreateCameraSourceByDeviceId) {
  VideoCaptureSourceFactory factory(engine_);
  EXPECT_EQ(factory.CreateCameraSource(std::string(), 0, true), nullptr);
  auto fake =
      factory.CreateCameraSource(std::string("fake_video_capture"), 0, true);
  EXPECT_NE(dynamic_cast<DummyVideoCapture*>(fake.get()), nullptr);
  auto upper =
      factory.CreateCameraSource(std::string("FAKE_VIDEO_CAPTURE"), 0, true);
  EXPECT_NE(dynamic_cast<VideoCaptureObjC*>(upper.get()), nullptr);
  vexortc::ScreenCaptureSourceInfo screen;
  screen.type = vexortc::kScreenCaptureSourceTypeScreen;
  auto driver = factory.CreateScreenSource(nullptr, screen,
                                           ScreenCaptureParams(), nullptr);
  ASSERT_NE(driver, nullptr);
  EXPECT_EQ(driver->is_screen(), 1);
  EXPECT_EQ(factory.CreateKind2Source("x"), nullptr);
  EXPECT_EQ(factory.CreateKind4Source("x"), nullptr);
  EXPECT_EQ(factory.GetCaptureHelper(), nullptr);
}

TEST_F(FactoryTest, SourcesOfOneDeviceShareItsQueue) {
  VideoCaptureObjC a(engine_, "queue-dev-1");
  VideoCaptureObjC b(engine_, "queue-dev-1");
  VideoCaptureObjC c(engine_, "queue-dev-2");
  EXPECT_EQ(a.queue(), b.queue());
  EXPECT_NE(a.queue(), c.queue());
  EXPECT_EQ(c.queue()->name(), "VideoCaptureObjC");
}

TEST_F(FactoryTest, ListVideoDevicesKindsAndIds) {
  VideoCaptureSourceFactory factory(engine_);
  EXPECT_TRUE(factory.ListVideoDevices().empty());
  AVCaptureDevicePlugIn(MakeCamera("a"));
  auto one = factory.ListVideoDevices();
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].kind, 0);
  AVCaptureDevicePlugIn(std::make_shared<AVCaptureDevice>(
      "mic", "Microphone", "", AVMediaType::kAudio,
      std::vector<AVCaptureDeviceFormat>{}));
  AVCaptureDevicePlugIn(MakeCamera("b", {}, "FaceTime HD"));
  AVCaptureDevicePlugIn(MakeCamera("c"));
  auto three = factory.ListVideoDevices();
  ASSERT_EQ(three.size(), 3u);
  EXPECT_EQ(three[0].kind, 0);
  EXPECT_EQ(three[1].kind, 2);
  EXPECT_EQ(three[2].kind, 2);
  EXPECT_EQ(three[1].device_id, "b");
  EXPECT_EQ(three[1].device_name, "Camera b");
  EXPECT_EQ(three[0].vendor_id, 1133);
  EXPECT_EQ(three[0].product_id, 2093);
  EXPECT_EQ(three[1].vendor_id, 0);
  EXPECT_FALSE(three[2].transport_type);
}

TEST(ParseNumberAfterTest, Table) {
  struct Case {
    const char* text;
    const char* key;
    int64_t value;
  } cases[] = {
      {"UVC Camera VendorID_1133 ProductID_2093", "VendorID_", 1133},
      {"UVC Camera VendorID_1133 ProductID_2093", "ProductID_", 2093},
      {"VendorID_12ab", "VendorID_", 12},
      {"vendorid_12", "VendorID_", 0},
      {"ends with VendorID_", "VendorID_", 0},
      {"VendorID_x12", "VendorID_", 0},
      {"", "VendorID_", 0},
      {"VendorID_5", "", 0},
      {"VendorID_1 VendorID_2", "VendorID_", 1},
      {"VendorID_9223372036854775807", "VendorID_", INT64_MAX},
      {"VendorID_9223372036854775808", "VendorID_", 0},
      {"VendorID_123456789012345678901234567890", "VendorID_", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ParseNumberAfter(c.text, c.key), c.value) << c.text;
}

TEST_F(FactoryTest, VideoDeviceModelFromTheModelIdentifier) {
  AVCaptureDevicePlugIn(MakeCamera("a"));
  AVCaptureDevicePlugIn(MakeCamera("b", {}, "Built-in"));
  VideoCaptureDeviceDescription record;
  record.model = "unchanged";
  EXPECT_EQ(GetVideoDeviceModel(&record, "missing"), -1);
  EXPECT_EQ(record.model, "unchanged");
  EXPECT_EQ(GetVideoDeviceModel(&record, "a"), 0);
  EXPECT_EQ(record.model, "046D_82D ");
  EXPECT_EQ(GetVideoDeviceModel(&record, "b"), 0);
  EXPECT_EQ(record.model, "0000_0 ");
}

class RecordingListener : public VideoDeviceChangeListener {
 public:
  struct Report {
    std::string id;
    int32_t type;
    int32_t state;
    bool operator==(const Report& o) const {
      return id == o.id && type == o.type && state == o.state;
    }
  };
  void OnVideoDeviceStateChanged(const std::string& id,
                                 int32_t type,
                                 int32_t state) override {
    std::lock_guard<std::mutex> lock(mutex_);
    reports_.push_back({id, type, state});
  }
  std::vector<Report> reports() {
    std::lock_guard<std::mutex> lock(mutex_);
    return reports_;
  }

 private:
  std::mutex mutex_;
  std::vector<Report> reports_;
};

TEST_F(FactoryTest, DeviceChangesReachTheListener) {
  RecordingListener listener;
  VideoDeviceChangeObserverFactory factory(engine_);
  auto observer = factory.Create(&listener);
  observer->Start();
  observer->Start();  // Registrations are not doubled.
  AVCaptureDevicePlugIn(MakeCamera("cam-1"));
  AVCaptureDevicePlugIn(std::make_shared<AVCaptureDevice>(
      "mic-1", "Microphone", "", AVMediaType::kAudio,
      std::vector<AVCaptureDeviceFormat>{}));
  AVCaptureDeviceUnplug("cam-1");
  AVCaptureDeviceUnplug("mic-1");
  Flush(MainOperationQueue());
  using Report = RecordingListener::Report;
  EXPECT_EQ(listener.reports(),
            std::vector<Report>({{"cam-1", 3, 10}, {"cam-1", 3, 11}}));
  observer->Stop();
  observer->Stop();
  AVCaptureDevicePlugIn(MakeCamera("cam-2"));
  Flush(MainOperationQueue());
  EXPECT_EQ(listener.reports().size(), 2u);
}

}  // namespace
}  // namespace vexo
