#include "base/engine/process_parameter_table.h"

#include <chrono>
#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "base/engine/persistent_cache.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "base/engine/vexo_rtc_engine_properties.h"
#include "engine/facade/vexo_rtc_engine.h"
#include "engine/factory/vexo_rtc_engine_factory.h"
#include "gtest/gtest.h"
#include "tests/engine/engine_test_util.h"
#include "vexortc/vexo_rtc_engine.h"

namespace vexo {
namespace process_parameter_table_test_unit {

class ParameterTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(EngineFactory::WaitForPendingReleases(test::kWaitTimeout));
    ProcessParameterTable::Clear();
    persistentcache_clear();
  }
  void TearDown() override {
    ASSERT_TRUE(EngineFactory::WaitForPendingReleases(test::kWaitTimeout));
    ProcessParameterTable::Clear();
  }

  vexortc::IRtcEngineEventHandler handler_;
};

TEST_F(ParameterTableTest, EmptyEntriesReadTheirDefaults) {
  EXPECT_EQ(*ProcessParameterTable::GetReserved4(), INT_MIN);
  EXPECT_TRUE(*ProcessParameterTable::GetAutoPublish());
  EXPECT_TRUE(*ProcessParameterTable::GetReserved7());
  EXPECT_TRUE(*ProcessParameterTable::GetUseSharedAudioEngine());
  EXPECT_EQ(*ProcessParameterTable::GetReserved20(), -1);
  EXPECT_EQ(*ProcessParameterTable::GetReportAppMemory(), -1);
  EXPECT_EQ(*ProcessParameterTable::GetTelemetryAppId(), "1303");
  EXPECT_FALSE(
      ProcessParameterTable::GetPersistentCacheConfig()->enable_file_cache);
  EXPECT_EQ(ProcessParameterTable::GetPersistentCacheConfig()->file_path, "");
  EXPECT_EQ(ProcessParameterTable::GetPostProcessingInfo(), nullptr);
  EXPECT_EQ(ProcessParameterTable::GetHttpProxyInfo(), nullptr);
  EXPECT_EQ(ProcessParameterTable::GetNat64Config(), nullptr);
  EXPECT_EQ(ProcessParameterTable::GetLocalPortRange(), nullptr);
  EXPECT_EQ(ProcessParameterTable::GetVideoEncodeConfig(), nullptr);
  EXPECT_EQ(ProcessParameterTable::GetP2sPortRange(), nullptr);
}

TEST_F(ParameterTableTest, GuardedSettersRefuseWhileAnEngineHasItsFacade) {
  EngineContextRef engine;
  engine.SetComponent(kSlotEngine, std::make_shared<int>(1));
  EXPECT_EQ(ProcessParameterTable::SetExpectedIdc("idc-a"), -1);
  EXPECT_EQ(*ProcessParameterTable::GetExpectedIdc(), "");
  // Unguarded entries keep taking values.
  ProcessParameterTable::SetLogLocation("/tmp/logs");
  EXPECT_EQ(*ProcessParameterTable::GetLogLocation(), "/tmp/logs");
  engine.RemoveComponent(kSlotEngine);
  EXPECT_EQ(ProcessParameterTable::SetExpectedIdc("idc-a"), 0);
  EXPECT_EQ(*ProcessParameterTable::GetExpectedIdc(), "idc-a");
  EngineContextRegistry::Destroy(engine.engine_id());
}

TEST_F(ParameterTableTest, SetWithTheEntrysOwnValueChangesNothing) {
  ProcessParameterTable::SetAbLabel("label");
  ProcessParameterTable::Value current = ProcessParameterTable::GetRaw(48);
  EXPECT_EQ(ProcessParameterTable::Set(48, current), 0);
  EXPECT_EQ(ProcessParameterTable::GetRaw(48), current);
  EXPECT_EQ(ProcessParameterTable::SetDefaultDeviceId(""), -1);
}

TEST_F(ParameterTableTest, ParametersSetBeforeCreationReachTheEngine) {
  ASSERT_EQ(
      setParameters(R"({"access_hosts": ["https://a.example/", "b.example"],
                              "rtc.audio_source_numbers": 101, "rtc.expected_idc": "idc-1",
                              "rtc.video_encoder": {"codec_name": "h264", "codec_mode": "hardware"}})"),
      0);
  EXPECT_EQ(*ProcessParameterTable::GetAudioSourceNumbers(),
            0);  // 101 is out of range
  vexortc::IRtcEngine* rtc_engine = createRtcEngine("app", &handler_, nullptr);
  ASSERT_NE(rtc_engine, nullptr);
  auto properties =
      GetEngineProperties(*static_cast<VexoRtcEngine*>(rtc_engine)->context());
  ASSERT_NE(properties, nullptr);
  // The store keeps its copy when the table forgets its values.
  ProcessParameterTable::Clear();
  EXPECT_EQ(properties->GetAccessHosts(), (TextList{"a.example", "b.example"}));
  EXPECT_EQ(properties->GetExpectedIdc(), "idc-1");
  EXPECT_EQ(properties->GetVideoEncoderPreference(), 1);
  EXPECT_EQ(properties->GetVideoEncoderMode(), 1);
  // setParameters is guarded while the engine exists.
  EXPECT_EQ(setParameters(R"({"rtc.expected_idc": "idc-2"})"), 0);
  EXPECT_EQ(*ProcessParameterTable::GetExpectedIdc(), "");
  destroyRtcEngine(rtc_engine);
}

TEST_F(ParameterTableTest, StoreGuardFollowsItsOwnEngine) {
  vexortc::IRtcEngine* rtc_engine = createRtcEngine(
      "app", &handler_, R"({"rtc.expected_idc": "at-creation"})");
  ASSERT_NE(rtc_engine, nullptr);
  auto context = static_cast<VexoRtcEngine*>(rtc_engine)->context();
  auto properties = GetEngineProperties(*context);
  ASSERT_NE(properties, nullptr);
  EXPECT_EQ(properties->GetExpectedIdc(), "at-creation");
  EXPECT_GT(properties->GetCreateTime(), 0);
  EXPECT_EQ(properties->GetAppId(), "app");
  EXPECT_EQ(properties->SetExpectedIdc("later"), -1);
  EXPECT_EQ(properties->GetExpectedIdc(), "at-creation");
  // Unguarded properties of the store take values at any time.
  EXPECT_EQ(properties->SetBusinessId("biz"), 0);
  EXPECT_EQ(properties->GetBusinessId(), "biz");
  ParameterProxyInfo proxy;
  proxy.ip = "127.0.0.1";
  properties->SetHttpProxyInfo(&proxy);
  ASSERT_NE(properties->GetHttpProxyInfo(), nullptr);
  properties->SetHttpProxyInfo(nullptr);
  EXPECT_EQ(properties->GetHttpProxyInfo(), nullptr);
  EXPECT_TRUE(properties->GetCloudProxyList().empty());
  EXPECT_TRUE(properties->GetKaMedia());
  EXPECT_EQ(properties->GetTelemetryAppId(), "1303");
  destroyRtcEngine(rtc_engine);
  // Removing slot 0 lifts the store's guard.
  EXPECT_EQ(properties->SetExpectedIdc("after"), 0);
}

TEST_F(ParameterTableTest, LastEngineGoneClearsTheTable) {
  ASSERT_EQ(
      setParameters(R"({"rtc.ab_label": "ab", "rtc.log_location": "/tmp/l"})"),
      0);
  vexortc::IRtcEngine* rtc_engine = createRtcEngine("app", &handler_, nullptr);
  ASSERT_NE(rtc_engine, nullptr);
  destroyRtcEngine(rtc_engine);
  ASSERT_TRUE(EngineFactory::WaitForPendingReleases(test::kWaitTimeout));
  EXPECT_EQ(EngineContextRegistry::Count(), 0);
  EXPECT_EQ(*ProcessParameterTable::GetAbLabel(), "");
  EXPECT_EQ(*ProcessParameterTable::GetLogLocation(), "");
}

// A component that the detached release of `rtc_engine` frees; it holds that
// release (and the clearing of the table that follows it) until `release`
// opens.
void HoldRelease(vexortc::IRtcEngine* rtc_engine, test::Latch* release) {
  struct Blocker {
    test::Latch* latch;
    ~Blocker() { latch->Wait(); }
  };
  static_cast<VexoRtcEngine*>(rtc_engine)
      ->context()
      ->SetComponent(kSlotWifiMonitor,
                     std::shared_ptr<Blocker>(new Blocker{release}));
}

// Runs `call` on a thread while a release is held, opens the release and
// returns when both are done. The call either waits for the release, or, if
// it does not, is given a moment to finish before the release goes on.
void CallDuringRelease(test::Latch* release, std::function<void()> call) {
  test::Latch returned;
  std::thread caller([&returned, &call] {
    call();
    returned.Open();
  });
  returned.WaitFor(std::chrono::milliseconds(200));
  release->Open();
  caller.join();
  ASSERT_TRUE(EngineFactory::WaitForPendingReleases(test::kWaitTimeout));
}

TEST_F(ParameterTableTest, ParametersGivenRightAfterATeardownAreKept) {
  vexortc::IRtcEngine* rtc_engine = createRtcEngine("app", &handler_, nullptr);
  ASSERT_NE(rtc_engine, nullptr);
  test::Latch release;
  HoldRelease(rtc_engine, &release);
  destroyRtcEngine(rtc_engine);
  CallDuringRelease(&release, [] {
    EXPECT_EQ(setParameters(R"({"rtc.ab_label": "kept"})"), 0);
  });
  EXPECT_EQ(*ProcessParameterTable::GetAbLabel(), "kept");
}

TEST_F(ParameterTableTest, EngineCreatedRightAfterATeardownStartsClean) {
  vexortc::IRtcEngine* first = createRtcEngine("app", &handler_, nullptr);
  ASSERT_NE(first, nullptr);
  // An unguarded entry given while the first engine lives.
  ASSERT_EQ(setParameters(R"({"rtc.custom_media_server_ip": "10.0.0.9"})"), 0);
  test::Latch release;
  HoldRelease(first, &release);
  destroyRtcEngine(first);
  vexortc::IRtcEngine* second = nullptr;
  CallDuringRelease(&release, [this, &second] {
    second = createRtcEngine("app", &handler_, nullptr);
  });
  ASSERT_NE(second, nullptr);
  // The parameters of the last engine's time are forgotten, every time.
  auto properties =
      GetEngineProperties(*static_cast<VexoRtcEngine*>(second)->context());
  ASSERT_NE(properties, nullptr);
  EXPECT_EQ(properties->GetCustomMediaServerIp(), "");
  destroyRtcEngine(second);
}

TEST_F(ParameterTableTest, DeviceIdIsStableAndPersisted) {
  std::string id = GetDeviceId();
  EXPECT_GE(id.size(), 3u);
  EXPECT_LE(id.size(), 30u);
  EXPECT_EQ(id.find_first_not_of("0123456789"), std::string::npos);
  EXPECT_EQ(GetDeviceId(), id);
  EXPECT_EQ(persistentcache_get_value("rtc_sid"), id);
  EXPECT_EQ(*GetDefaultDeviceId(), id);
  // A cleared table reads the persisted id again.
  ProcessParameterTable::Clear();
  EXPECT_EQ(GetDeviceId(), id);
}

TEST_F(ParameterTableTest, RejectedParameterTexts) {
  EXPECT_EQ(setParameters(nullptr), -1);
  EXPECT_EQ(setParameters("[1, 2]"), -1);
  EXPECT_EQ(setParameters("{not json"), -1);
  // Values of the wrong type or outside their rules are ignored.
  EXPECT_EQ(
      setParameters(
          R"({"rtc.aid": 5, "rtc.iceconnection_localportrange": {"start_port": 9, "end_port": 8},
                              "rtc.video_encode_config": {"max_qp": 52, "min_qp": 1},
                              "rtc.video_decoder": [{"codec_name": "h264", "codec_mode": "software"},
                                                    {"codec_name": "vp9"},
                                                    {"codec_name": "h264", "codec_mode": "hardware"}]})"),
      0);
  EXPECT_EQ(*ProcessParameterTable::GetTelemetryAppId(), "1303");
  EXPECT_EQ(ProcessParameterTable::GetLocalPortRange(), nullptr);
  EXPECT_EQ(ProcessParameterTable::GetVideoEncodeConfig(), nullptr);
  auto decoders = ProcessParameterTable::GetVideoDecoderPreferences();
  ASSERT_EQ(decoders->size(), 1u);
  EXPECT_EQ((*decoders)[0].codec, 1);
  EXPECT_EQ((*decoders)[0].mode, 1);
}

}  // namespace process_parameter_table_test_unit
}  // namespace vexo
