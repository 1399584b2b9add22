#include "engine/vexo_rtc_parameters.h"

#include <functional>
#include <memory>
#include <string>

#include "base/engine/vexo_basic_engine_context.h"
#include "engine/process_parameter_table.h"
#include "engine/vexo_rtc_engine_factory.h"
#include "engine/vexo_rtc_engine_properties.h"
#include "gtest/gtest.h"
#include "tests/engine/engine_test_util.h"

namespace vexo {
namespace {

using ParamTable = ProcessParameterTable;

class ParametersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(EngineFactory::WaitForPendingReleases(test::kWaitTimeout));
    ParamTable::Clear();
  }
  void TearDown() override { ParamTable::Clear(); }
};

// Each key's handler and its value rules, applied to the process-wide table.
TEST_F(ParametersTest, KeyHandlersWriteTheirEntries) {
  struct Case {
    const char* parameters;
    std::function<void()> check;
  };
  const Case cases[] = {
      {R"({"rtc.enable_dead_assert": true})",
       [] { EXPECT_TRUE(*ParamTable::GetDeadAssert()); }},
      {R"({"rtc.post_processing_info": {"role": "r", "room_id": "x",
                                         "user_id": "u"}})",
       [] {
         auto info = ParamTable::GetPostProcessingInfo();
         ASSERT_NE(info, nullptr);
         EXPECT_EQ(info->role + info->room_id + info->user_id, "rxu");
       }},
      {R"({"config_hosts": ["https://c1/", "", "c2//", "http://"]})",
       [] {
         EXPECT_EQ(*ParamTable::GetConfigHosts(), (TextList{"c1", "c2"}));
       }},
      {R"({"access_hosts": ["", "https://"]})",
       [] { EXPECT_TRUE(ParamTable::GetRaw(11) == nullptr); }},
      {R"({"rtc.domain_config": {"decision": ["https://d1/"],
                                  "dispatch": ["p1"],
                                  "default_ip": ["10.0.0.1"]}})",
       [] {
         EXPECT_EQ(*ParamTable::GetConfigHosts(), (TextList{"d1"}));
         EXPECT_EQ(*ParamTable::GetAccessHosts(), (TextList{"p1", "10.0.0.1"}));
       }},
      {R"({"rtc.debug_access_host": "", "rtc.custom_media_server_ip": "m",
           "simulator_type": "", "rtc.ab_label": "ab"})",
       [] {
         EXPECT_TRUE(ParamTable::GetRaw(12) == nullptr);
         EXPECT_EQ(*ParamTable::GetCustomMediaServerIp(), "m");
         EXPECT_TRUE(ParamTable::GetRaw(17) == nullptr);
         EXPECT_EQ(*ParamTable::GetAbLabel(), "ab");
       }},
      {R"({"rtc.video_encoder": {"codec_name": "vexovc1"}})",
       [] {
         EXPECT_EQ(*ParamTable::GetVideoEncoderPreference(), 2);
         EXPECT_EQ(*ParamTable::GetVideoEncoderMode(), 0);
       }},
      {R"({"rtc.video_encoder": {"codec_name": "vp9",
                                  "codec_mode": "software"}})",
       [] {
         EXPECT_TRUE(ParamTable::GetRaw(16) == nullptr);
         EXPECT_TRUE(ParamTable::GetRaw(18) == nullptr);
       }},
      {R"({"rtc.video_encoder": {"codec_name": "h264",
                                  "codec_mode": "turbo"}})",
       [] { EXPECT_TRUE(ParamTable::GetRaw(16) == nullptr); }},
      {R"({"rtc.proxy_info": {
             "http": {"ip": "127.0.0.1", "port": 8080, "username": "u",
                      "password": "p", "enable_dual_proxy": true},
             "socks5": {"ip": "127.0.0.1", "port": 1080}}})",
       [] {
         auto http = ParamTable::GetHttpProxyInfo();
         ASSERT_NE(http, nullptr);
         EXPECT_EQ(http->proxy_type, 3);
         EXPECT_EQ(http->port, 8080);
         EXPECT_TRUE(http->enable_dual_proxy);
         EXPECT_EQ(ParamTable::GetHttpsProxyInfo(), nullptr);
         EXPECT_EQ(ParamTable::GetSocks5ProxyInfo(), nullptr);
       }},
      {R"({"rtc.iceconnection_localportrange": {"start_port": 5000,
                                                 "end_port": 5000}})",
       [] {
         auto range = ParamTable::GetLocalPortRange();
         ASSERT_NE(range, nullptr);
         EXPECT_EQ(range->start_port, 5000);
       }},
      {R"({"rtc.iceconnection_localportrange": {"start_port": 5000,
                                                 "end_port": 70000}})",
       [] { EXPECT_EQ(ParamTable::GetLocalPortRange(), nullptr); }},
      {R"({"rtc.iceconnection_p2sportrange": {"start_port": 10,
                                               "end_port": 20,
                                               "ip": "127.0.0.1"}})",
       [] {
         auto range = ParamTable::GetP2sPortRange();
         ASSERT_NE(range, nullptr);
         EXPECT_EQ(range->end_port, 20);
         EXPECT_EQ(range->ip, "127.0.0.1");
       }},
      {R"({"rtc.iceconnection_p2sportrange": {"start_port": 20,
                                               "end_port": 10}})",
       [] { EXPECT_EQ(ParamTable::GetP2sPortRange(), nullptr); }},
      {R"({"rtc.audio_source_numbers": 100})",
       [] { EXPECT_EQ(*ParamTable::GetAudioSourceNumbers(), 100); }},
      {R"({"rtc.audio_source_numbers": 0})",
       [] { EXPECT_TRUE(ParamTable::GetRaw(53) == nullptr); }},
      {R"({"rtc.video_encode_config": {"max_qp": 40, "min_qp": 10,
                                        "bitrate_mode": "CBR"}})",
       [] {
         auto config = ParamTable::GetVideoEncodeConfig();
         ASSERT_NE(config, nullptr);
         EXPECT_EQ(config->max_qp, 40);
         EXPECT_EQ(config->min_qp, 10);
         EXPECT_EQ(config->bitrate_mode, 2);
       }},
      {R"({"rtc.video_encode_config": {"max_qp": 10, "min_qp": 11}})",
       [] { EXPECT_EQ(ParamTable::GetVideoEncodeConfig(), nullptr); }},
      {R"({"rtc.enable_android_app_memory_rss": true})",
       [] { EXPECT_EQ(*ParamTable::GetReportAppMemory(), 1); }},
      {R"({"rtc.vendor_config": {"oversea": true}})",
       [] {
         EXPECT_EQ(*ParamTable::GetVendorType(), 0);
         EXPECT_TRUE(*ParamTable::GetOversea());
         ASSERT_TRUE(ParamTable::GetRaw(43) != nullptr);
         EXPECT_EQ(*ParamTable::GetServiceType(), "");
       }},
      {R"({"rtc.ka_configure": {}})",
       [] { ASSERT_TRUE(ParamTable::GetRaw(39) != nullptr); }},
      {R"({"webrtc.log_level": {"log_level": "verbose"}})",
       [] { EXPECT_EQ(*ParamTable::GetWebrtcLogLevel(), "verbose"); }},
      {R"({"rtc.auto_test_params": {"a": 1}})",
       [] { EXPECT_EQ(*ParamTable::GetAutoTestParams(), R"({"a":1})"); }},
      {R"({"rtc.log_expire_params": {"days": 3}})",
       [] { EXPECT_EQ(*ParamTable::GetLogExpireParams(), R"({"days":3})"); }},
      {R"({"rtc.nat64": {"enable": true, "prefix": "64:ff9b::"}})",
       [] {
         auto nat64 = ParamTable::GetNat64Config();
         ASSERT_NE(nat64, nullptr);
         EXPECT_TRUE(nat64->enable);
         EXPECT_EQ(nat64->prefix, "64:ff9b::");
       }},
      {R"({"rtc.resource_manager_url": "https://r"})",
       [] { EXPECT_EQ(*ParamTable::GetResourceManagerUrl(), "https://r"); }},
      // A value of another JSON type is ignored.
      {R"({"rtc.enable_dead_assert": 1, "rtc.aid": 5, "config_hosts": "h"})",
       [] {
         EXPECT_TRUE(ParamTable::GetRaw(6) == nullptr);
         EXPECT_TRUE(ParamTable::GetRaw(25) == nullptr);
         EXPECT_TRUE(ParamTable::GetRaw(9) == nullptr);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parameters);
    ParamTable::Clear();
    ASSERT_EQ(SetParameters(c.parameters, nullptr), 0);
    c.check();
  }
}

// With an engine store, keys write the store, except the four keys that
// always write the process-wide table.
TEST_F(ParametersTest, StoreKeysAndTableKeys) {
  EngineContextRef engine;
  engine.SetAppId("app");
  CreateEngineProperties(engine);
  std::shared_ptr<EngineProperties> store = GetEngineProperties(engine);
  ASSERT_NE(store, nullptr);
  ASSERT_EQ(SetParameters(R"({"rtc.expected_idc": "idc",
                              "rtc.coverage_file_name": "cov",
                              "engine_whitelist_config": "w",
                              "rtc.log_location": "/tmp/logs",
                              "rtc.enable_auto_test": true,
                              "rtc.persistent_cache_config": {
                                "enable_file_cache": true},
                              "rtc.log_expire_params": {"d": 1},
                              "rtc.resource_manager_url": "https://r"})",
                          store),
            0);
  EXPECT_EQ(store->GetExpectedIdc(), "idc");
  EXPECT_TRUE(ParamTable::GetRaw(34) == nullptr);
  EXPECT_EQ(store->GetCoverageFileName(), "cov");
  EXPECT_EQ(store->GetEngineWhitelistConfig(), "w");
  EXPECT_EQ(*ParamTable::GetLogLocation(), "/tmp/logs");
  EXPECT_TRUE(*ParamTable::GetAutoTest());
  EXPECT_TRUE(ParamTable::GetPersistentCacheConfig()->enable_file_cache);
  EXPECT_EQ(*ParamTable::GetLogExpireParams(), R"({"d":1})");
  // Property 59 is written through the store's setter, which writes the
  // table; the store reads it back through its fallback.
  EXPECT_EQ(*ParamTable::GetResourceManagerUrl(), "https://r");
  EXPECT_EQ(store->GetResourceManagerUrl(), "https://r");
  // The keys of the engine store alone do nothing without a store.
  ASSERT_EQ(SetParameters(R"({"rtc.coverage_file_name": "other"})", nullptr),
            0);
  EXPECT_TRUE(ParamTable::GetRaw(49) == nullptr);
  DestroyEngineProperties(engine);
  EngineContextRegistry::Destroy(engine.engine_id());
}

}  // namespace
}  // namespace vexo
