#include "vexortc/vexo_rtc_engine_exports.h"

#include <any>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/engine/persistent_cache.h"
#include "base/engine/process_parameter_table.h"
#include "engine/facade/vexo_rtc_darevuro_engine.h"
#include "engine/facade/vexo_rtc_engine.h"
#include "engine/factory/engine_access_switches.h"
#include "engine/factory/vexo_rtc_engine_factory.h"
#include "gtest/gtest.h"
#include "media_engine/video_frame/cv_pixel_buffer.h"
#include "rtc/util/logsdk/log_report.h"
#include "stats/traces/telemetry_recorder.h"
#include "tests/engine/engine_test_util.h"
#include "vexortc/vexo_rtc_darevuro.h"
#include "vexortc/vexo_rtc_engine.h"

namespace vexo {
namespace vexo_rtc_engine_exports_test_unit {

class ExportsDarEvuroHandler : public vexortc::IDAREvuroEventHandler {};
class ExportsMultiRoomHandler : public vexortc::IRtcEngineEventHandler {};

class EngineExportsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(EngineFactory::WaitForPendingReleases(test::kWaitTimeout));
    ProcessParameterTable::Clear();
    persistentcache_clear();
    // The app state is read back from the recording writer.
    InstallTelemetryRecorder();
    darevuro_ = createDAREvuro("app", &darevuro_handler_, nullptr);
    ASSERT_NE(darevuro_, nullptr);
    multi_ = createRtcEngine("app", &multi_handler_, nullptr);
    ASSERT_NE(multi_, nullptr);
  }
  void TearDown() override {
    destroyRtcEngine(multi_);
    destroyDAREvuro();
    ASSERT_TRUE(EngineFactory::WaitForPendingReleases(test::kWaitTimeout));
  }

  std::shared_ptr<LogReport> ReportOf(void* engine) {
    std::shared_ptr<EngineContext> context =
        EngineContextRegistry::FindByComponent(kSlotEngine, engine);
    if (!context)
      return nullptr;
    return GetLogReportComponent(EngineContextRef(context->engine_id()));
  }

  ExportsDarEvuroHandler darevuro_handler_;
  ExportsMultiRoomHandler multi_handler_;
  vexortc::IDAREvuro* darevuro_ = nullptr;
  vexortc::IRtcEngine* multi_ = nullptr;
};

TEST_F(EngineExportsTest, AppStateTexts) {
  const struct {
    const char* state;
    int32_t value;
  } cases[] = {
      {"active", 1},     {"inactive", 2}, {"background", 3},
      {"Background", 0}, {nullptr, 0},    {"", 0},
  };
  for (void* engine :
       {static_cast<void*>(darevuro_), static_cast<void*>(multi_)}) {
    std::shared_ptr<LogReport> report = ReportOf(engine);
    ASSERT_NE(report, nullptr);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.state ? c.state : "null");
      setAppState(engine, "active");
      setAppState(engine, c.state);
      std::optional<std::any> state =
          std::static_pointer_cast<RecordingTelemetryEventWriter>(
              report->GetEventWriter())
              ->CommonField(28);
      ASSERT_TRUE(state.has_value());
      EXPECT_EQ(std::any_cast<int32_t>(*state), c.value);
    }
  }
  // Unknown and null engines are ignored.
  int not_an_engine = 0;
  setAppState(&not_an_engine, "active");
  setAppState(nullptr, "active");
}

// A frame pushed to no engine is refused and released, as the engine would
// once it had the frame: the pixel buffer is back to the caller's one hold.
TEST_F(EngineExportsTest, FramePushedToNoEngineIsReleased) {
  nbr::CVPixelBufferRef buffer = nullptr;
  ASSERT_EQ(
      nbr::kCVReturnSuccess,
      nbr::CVPixelBufferCreate(
          nullptr, 32, 16, nbr::kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange,
          nullptr, &buffer));
  vexortc::VideoFrameDescription description;
  description.frame_type = vexortc::kVideoFrameTypePixelBuffer;
  description.pixel_format = vexortc::kVideoPixelFormatNV12;
  description.width = 32;
  description.height = 16;
  description.pixel_buffer = buffer;
  vexortc::IVideoFrame* frame = buildVideoFrame(description);
  ASSERT_NE(frame, nullptr);
  EXPECT_GT(nbr::CVPixelBufferGetRetainCount(buffer), 1);
  EXPECT_EQ(pushExternalVideoFrame(nullptr, frame), 0);
  EXPECT_EQ(1, nbr::CVPixelBufferGetRetainCount(buffer));
  nbr::CVPixelBufferRelease(buffer);
}

TEST_F(EngineExportsTest, NullEngineResults) {
  EXPECT_EQ(pushExternalVideoFrame(nullptr, nullptr), 0);
  EXPECT_EQ(startPushStream(nullptr, 0, "x"), -2);
  EXPECT_EQ(setEnv(1), -1);
  EXPECT_EQ(createHwDeviceContext(), nullptr);
  vexortc::IAudioDeviceManagerEx* devices = createAudioDeviceManager(nullptr);
  ASSERT_NE(devices, nullptr);
  vexortc::IDeviceCollection* list = devices->enumerateAudioCaptureDevices();
  ASSERT_NE(list, nullptr);
  EXPECT_GE(list->getCount(), 0);
  devices->release();
  list->release();
  setVideoSourceHWDeviceContext(nullptr, nullptr);
  setupEngineMediaIo(nullptr, nullptr);
  setCustomUserRole(nullptr, "r");
  setEngineInternalEventHandler(nullptr, nullptr);
  EXPECT_EQ(pushExternalEncodedVideoFrame(nullptr, nullptr), 0);
  EXPECT_EQ(pushExternalEncodedAudioFrame(nullptr, nullptr), 0);
}

int g_exports_released = 0;
void ExportsCountRelease(void*) {
  ++g_exports_released;
}

TEST_F(EngineExportsTest, EncodedFramesAreReleasedInEveryCase) {
  static uint8_t payload[4] = {0, 0, 0, 1};
  g_exports_released = 0;
  for (void* engine :
       {static_cast<void*>(nullptr), static_cast<void*>(darevuro_),
        static_cast<void*>(multi_)}) {
    vexortc::EncodedVideoFrameBuildInfo info;
    info.data = payload;
    info.size = 4;
    info.release_callback = &ExportsCountRelease;
    vexortc::IEncodedVideoFrame* frame = buildEncodedVideoFrame(info);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(pushExternalEncodedVideoFrame(engine, frame), 0);
  }
  EXPECT_EQ(g_exports_released, 3);
  EXPECT_EQ(pushExternalEncodedAudioFrame(darevuro_, createEncodedAudioFrame()),
            0);
}

TEST_F(EngineExportsTest, InternalEventHandlerOfTheDarEvuroEngine) {
  DAREvuroImpl* facade = CurrentDAREvuro();
  EXPECT_FALSE(facade->has_internal_event_handler());
  setEngineInternalEventHandler(darevuro_, nullptr);
  EXPECT_TRUE(facade->has_internal_event_handler());
  // The multi-room engine's own setter.
  setEngineInternalEventHandler(multi_, nullptr);
  // The custom role is for multi-room engines only.
  setCustomUserRole(darevuro_, "role");
  setCustomUserRole(multi_, "role");
  EXPECT_EQ(startPushStream(darevuro_, 0, nullptr), -1);
}

TEST(EngineAccessSwitchesTest, SwitchesStaySet) {
  setDefaultEnableQuicGetAccess();
  setDefaultEnableKcpGetAccess();
  setDefaultEnableKcpDataChannel();
  EXPECT_TRUE(DefaultEnableQuicGetAccess());
  EXPECT_TRUE(DefaultEnableKcpGetAccess());
  EXPECT_TRUE(DefaultEnableKcpDataChannel());
}

}  // namespace vexo_rtc_engine_exports_test_unit
}  // namespace vexo
