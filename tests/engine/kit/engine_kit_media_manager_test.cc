// The engine kit's recording and screen capture calls reach the engine's
// media manager on the worker queue.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/engine/vexo_rtc_engine_properties.h"
#include "engine/audio/rtc_audio_manager.h"
#include "engine/engine_service_components.h"
#include "engine/kit/engine_kit_impl_base.h"
#include "tests/engine/kit/kit_test_engine.h"

namespace vexo {
namespace engine_kit_media_manager_test {

class RequestLog : public RecordingMuxerManager {
 public:
  void Init() override {}
  void Shutdown() override {}
  void StartRecording(const RecordingRequest& r) override {
    std::lock_guard<std::mutex> lock(mutex);
    calls.push_back("start " + std::to_string(r.stream_index) + " " +
                    r.directory + " " + std::to_string(r.file_type) + " " +
                    std::to_string(r.recording_type));
  }
  void StopRecording(int32_t index) override {
    std::lock_guard<std::mutex> lock(mutex);
    calls.push_back("stop " + std::to_string(index));
  }
  IRecordingVideoObserver* GetRecordingVideoObserver() override {
    return nullptr;
  }
  std::mutex mutex;
  std::vector<std::string> calls;
};

class EngineKitMediaManagerTest : public ::testing::Test {
 protected:
  EngineKitMediaManagerTest()
      : log_(std::make_shared<RequestLog>()), installed_(Install(log_)) {
    CreateEngineProperties(engine_.engine());
    kit_ = std::make_unique<EngineKitImplBase>(engine_.engine(), "app");
  }
  ~EngineKitMediaManagerTest() override {
    kit_.reset();
    SetDefaultRecordingMuxerManagerFactory(nullptr);
  }
  static bool Install(std::shared_ptr<RequestLog> log) {
    SetDefaultRecordingMuxerManagerFactory(
        [log](const EngineContextRef&, RTCMediaSteramContextManager*) {
          return log;
        });
    return true;
  }
  std::shared_ptr<RequestLog> log_;
  bool installed_;
  test::KitTestEngine engine_;
  std::unique_ptr<EngineKitImplBase> kit_;
};

TEST_F(EngineKitMediaManagerTest, RecordingCallsReachTheMuxerManager) {
  ASSERT_EQ(GetMediaManagerComponent(engine_.engine())->GetMuxerManager(),
            log_.get());
  vexortc::RecordingConfig config;
  config.dir_path = "/tmp/records";
  config.file_type = vexortc::kRecordingFileTypeMp4;
  EXPECT_EQ(kit_->StartFileRecording(vexortc::kStreamIndexMain, config,
                                     vexortc::kRecordVideoAndAudio),
            0);
  kit_->StopFileRecording(vexortc::kStreamIndexMain);
  engine_.Flush();
  std::lock_guard<std::mutex> lock(log_->mutex);
  EXPECT_EQ(log_->calls,
            std::vector<std::string>({"start 0 /tmp/records/ 1 2", "stop 0"}));
}

TEST_F(EngineKitMediaManagerTest, ScreenCaptureWithContextStartsScreenAudio) {
  int context = 0;
  kit_->StartScreenCapture(vexortc::kScreenMediaTypeAudioOnly, &context);
  engine_.Flush();
  EXPECT_TRUE(engine_.audio_manager()->GetState().screen_capturing);
  kit_->UpdateScreenCapture(vexortc::kScreenMediaTypeVideoOnly);
  engine_.Flush();
  EXPECT_FALSE(engine_.audio_manager()->GetState().screen_capturing);
}

}  // namespace engine_kit_media_manager_test
}  // namespace vexo
