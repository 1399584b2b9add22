#include "pc/peer_connection/pc_factory_wrapper.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/engine/vae_engine_impl.h"
#include "audio/vexo_audio_engine_component.h"
#include "base/engine/engine_log.h"
#include "base/engine/persistent_cache.h"
#include "base/engine/task_thread.h"
#include "base/rtc/thread.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/engine/nbr_sdk_media_engine.h"
#include "rtc/util/logsdk/log_report.h"
#include "tests/support/telemetry_calls.h"

namespace vexo {
namespace pc_factory_wrapper_test {

// An engine context with the components the wrapper's start hook needs.
class PCFactoryWrapperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    persistentcache_clear();
    network_ =
        std::shared_ptr<rtc::Thread>(rtc::Thread::CreateWithSocketServer());
    network_->SetName("webrtc_network_thread", nullptr);
    ASSERT_TRUE(network_->Start());
    signaling_ = std::make_shared<TaskThread>();
    signaling_->SetName("pc_signal_thread", signaling_.get());
    engine_.SetComponent(kSlotNetworkThread, network_);
    engine_.SetComponent(kSlotPcSignalThread, signaling_);
    engine_.SetComponent(kSlotMediaManager, std::make_shared<int>(19));
    SetEngineLogMinSeverity(kEngineLogVerbose);
    SetEngineLogSink([this](int32_t, const std::string&, const SourceLocation&,
                            const std::string&, const std::string& text) {
      std::lock_guard<std::mutex> lock(mutex_);
      lines_.push_back(text);
    });
  }
  void TearDown() override {
    SetEngineLogSink(nullptr);
    StopPCFactoryWrapperComponent(engine_);
    signaling_->Stop();
    network_->Stop();
    engine_.RemoveComponent(kSlotNetworkThread);
    engine_.RemoveComponent(kSlotPcSignalThread);
    engine_.RemoveComponent(kSlotMediaManager);
    persistentcache_clear();
  }
  std::shared_ptr<PCFactoryWrapper> Started() {
    CreatePCFactoryWrapperComponent(engine_);
    StartPCFactoryWrapperComponent(engine_, PCFactoryWrapperSettings());
    return GetPCFactoryWrapper(engine_).lock();
  }
  bool Logged(const std::string& needle) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const std::string& line : lines_) {
      if (line.find(needle) != std::string::npos)
        return true;
    }
    return false;
  }

  EngineContextRef engine_;
  std::shared_ptr<rtc::Thread> network_;
  std::shared_ptr<TaskThread> signaling_;
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

TEST_F(PCFactoryWrapperTest, CreateHookTwiceKeepsOneWrapperAndWorker) {
  CreatePCFactoryWrapperComponent(engine_);
  std::shared_ptr<void> wrapper =
      engine_.GetComponent(kSlotPeerConnectionFactory);
  std::shared_ptr<void> worker = engine_.GetComponent(kSlotPcWorkerThread);
  CreatePCFactoryWrapperComponent(engine_);
  EXPECT_EQ(wrapper, engine_.GetComponent(kSlotPeerConnectionFactory));
  EXPECT_EQ(worker, engine_.GetComponent(kSlotPcWorkerThread));
  EXPECT_TRUE(std::static_pointer_cast<TaskThread>(worker)->IsRunning());
}

TEST_F(PCFactoryWrapperTest, MissingMediaManagerLeavesNoFactory) {
  engine_.RemoveComponent(kSlotMediaManager);
  auto wrapper = Started();
  ASSERT_TRUE(wrapper);
  EXPECT_EQ(nullptr, wrapper->GetFactory());
  EXPECT_EQ(-1, wrapper->set_encryption_options(nbr::NBREncryptionOptions()));
  EXPECT_EQ(-1, wrapper->UpdateBandwidthConfig(1, 2, 3));
  wrapper->SetClientMinJbDelay(10);  // Nothing to forward to.
}

TEST_F(PCFactoryWrapperTest, StartMakesFactoryOnRealThreads) {
  auto wrapper = Started();
  ASSERT_TRUE(wrapper);
  ASSERT_NE(nullptr, wrapper->GetFactory());
  EXPECT_TRUE(wrapper->factory_created());
  EXPECT_TRUE(signaling_->IsRunning());
  ASSERT_NE(nullptr, wrapper->media_engine());
  EXPECT_EQ(wrapper->media_engine(), wrapper->GetFactory()->media_engine());
  EXPECT_EQ(2000, wrapper->GetFactory()->GetOptions().stats_freq_ms);
  EXPECT_EQ("3.45.114", wrapper->GetFactory()->GetOptions().sdk_version);
  EXPECT_TRUE(Logged("Get cached vendor id: 0"));
}

// The media engine's audio tracks make their streams on the engine's audio
// engine (slot 13); the wrapper hands it the cached vendor id and puts the
// two volume options back to 100 when it releases the factory.
TEST_F(PCFactoryWrapperTest, MediaEngineGetsTheEnginesAudioEngine) {
  persistentcache_set_value(engine_.app_id() + "audio_render_id", "17x", 0, -1);
  CreateAudioEngineComponent(engine_, true, false);
  std::shared_ptr<VexoAudioEngineImp> audio =
      engine_.GetComponentAs<VexoAudioEngineImp>(kSlotAudioEngine);
  ASSERT_TRUE(audio);
  auto wrapper = Started();
  ASSERT_NE(nullptr, wrapper->media_engine());
  EXPECT_EQ(static_cast<::VaeEngine*>(audio.get()),
            wrapper->media_engine()->audio_engine());
  ASSERT_TRUE(audio->sync_worker());
  EXPECT_EQ(17, audio->audio_context()->vendor_id);
  audio->set_value(kEngineOptPlaybackVolume, VaeValue(int32_t{40}));
  audio->set_value(kEngineOptRecordVolume, VaeValue(int32_t{60}));
  ASSERT_TRUE(audio->sync_worker());
  wrapper->DestroyFactory();
  ASSERT_TRUE(audio->sync_worker());
  EXPECT_EQ(
      100,
      audio->audio_context()->audio_output_pipeline_context.playback_volume);
  EXPECT_EQ(100,
            audio->audio_context()->audio_input_pipeline_context.record_volume);
  wrapper.reset();
  StopPCFactoryWrapperComponent(engine_);
  DestroyAudioEngineComponent(engine_);
}

TEST_F(PCFactoryWrapperTest, WithoutAudioEngineTheMediaEngineHasNone) {
  auto wrapper = Started();
  ASSERT_NE(nullptr, wrapper->media_engine());
  EXPECT_EQ(nullptr, wrapper->media_engine()->audio_engine());
}

TEST_F(PCFactoryWrapperTest, CachedStatsFrequency) {
  persistentcache_set_value(engine_.app_id() + "MeribeStatsFreq", "5000", 0,
                            -1);
  auto wrapper = Started();
  ASSERT_NE(nullptr, wrapper->GetFactory());
  EXPECT_EQ(5000, wrapper->GetFactory()->GetOptions().stats_freq_ms);
}

TEST_F(PCFactoryWrapperTest, NetworkThreadPriorityTable) {
  auto wrapper = Started();
  ASSERT_NE(nullptr, wrapper->GetFactory());
  const struct {
    const char* config;
    int32_t expected;
  } cases[] = {
      {R"({"other": 1})", 2},  // 2 equals the initial value: nothing
      {R"({"networkThreadPriority": 4})", 4},
      {R"({"networkThreadPriority": 4})", 4},
      {R"({"networkThreadPriority": 7})", 4},
      {"not json", 2},
      {"not json", 2},
      {R"({"networkThreadPriority": 3})", 3},
  };
  for (const auto& c : cases) {
    wrapper->SetNetworkThreadPriority(c.config);
    EXPECT_EQ(c.expected, wrapper->network_thread_priority()) << c.config;
  }
}

TEST_F(PCFactoryWrapperTest, UpdateAudioConfigKeepsOnlyJsonObjects) {
  auto wrapper = Started();
  ASSERT_NE(nullptr, wrapper->GetFactory());
  wrapper->UpdateAudioConfig(R"({"audio":1})", false);
  EXPECT_EQ(R"({"audio":1})", wrapper->media_config_text());
  wrapper->UpdateAudioConfig("[1,2]", true);
  EXPECT_EQ("", wrapper->media_config_text());
}

TEST_F(PCFactoryWrapperTest, BandwidthConfigReachesEngineInOrder) {
  auto wrapper = Started();
  ASSERT_NE(nullptr, wrapper->media_engine());
  EXPECT_EQ(0, wrapper->UpdateBandwidthConfig(100, 200, 300));
  nbr::NBRGlobalContext* context = wrapper->media_engine()->global_context();
  EXPECT_EQ(200u, context->bandwidth_low_kbps);
  EXPECT_EQ(100u, context->bandwidth_ex_low_kbps);
  EXPECT_TRUE(
      Logged("UpdateBandwidthConfig low_threshold_kbps:200 "
             "ex_low_threshold_kbps:100 addition_threshold_kbps:300"));
}

TEST_F(PCFactoryWrapperTest, StopReleasesFactoryBeforeWorkerStops) {
  auto wrapper = Started();
  ASSERT_NE(nullptr, wrapper->GetFactory());
  wrapper.reset();
  StopPCFactoryWrapperComponent(engine_);
  EXPECT_FALSE(engine_.HasComponent(kSlotPeerConnectionFactory));
  EXPECT_FALSE(engine_.HasComponent(kSlotPcWorkerThread));
}

TEST_F(PCFactoryWrapperTest, LateHolderReleasesAfterThreadsStopped) {
  // A holder that outlives the stop hook and the signaling thread: the last
  // release must neither hang nor leak.
  auto wrapper = Started();
  ASSERT_NE(nullptr, wrapper->GetFactory());
  StopPCFactoryWrapperComponent(engine_);
  signaling_->Stop();
  EXPECT_FALSE(wrapper->GetFactory()->GetMediaOptions());
  wrapper.reset();
}

TEST_F(PCFactoryWrapperTest, MediaEngineEventsBecomeTheirTelemetryEvents) {
  InstallTelemetryRecorder();
  CreateLogReportComponent(engine_);
  PCFactoryWrapper wrapper(engine_);
  NBREngineEventObserver* observer = &wrapper;
  observer->OnEngineEvent("audio_device_event", -7, "record start failed",
                          "OnRecordingStart");
  observer->OnModelDownloaderEvent("denoise_model", 0, "/tmp/models/dn.bin");
  std::vector<TelemetryCall> device =
      RecordedCalls(engine_, "WriteAudioDeviceEvent");
  std::vector<TelemetryCall> download =
      RecordedCalls(engine_, "WriteRtcResourceDownload");
  DestroyLogReportComponent(engine_);
  ASSERT_EQ(1u, device.size());
  EXPECT_EQ("record start failed", ArgText(device[0], 0));
  EXPECT_EQ(-7, ArgInt(device[0], 1));
  EXPECT_EQ("OnRecordingStart", ArgText(device[0], 2));
  ASSERT_EQ(1u, download.size());
  EXPECT_EQ("denoise_model", ArgText(download[0], 0));
  EXPECT_TRUE(ArgBool(download[0], 1));
  EXPECT_EQ("/tmp/models/dn.bin", ArgText(download[0], 4));
  EXPECT_EQ(0, ArgInt(download[0], 5));
}

}  // namespace pc_factory_wrapper_test
}  // namespace vexo
