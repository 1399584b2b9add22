#include "engine/factory/engine_parameters.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/engine/cached_config_lifetime.h"
#include "base/engine/engine_log.h"
#include "base/engine/persistent_cache.h"
#include "base/engine/process_parameter_table.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "base/engine/vexo_rtc_engine_properties.h"
#include "engine/factory/vexo_rtc_engine_factory.h"
#include "gtest/gtest.h"
#include "rtc/util/logsdk/src/log_sdk_env.h"
#include "tests/engine/engine_test_util.h"

namespace vexo {
namespace engine_parameters_test_unit {

int32_t SetParameters(const char* text,
                      const std::shared_ptr<EngineProperties>& store) {
  return EngineParameters::Instance().SetParameters(text, store);
}

using Table = ProcessParameterTable;

class ParametersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(EngineFactory::WaitForPendingReleases(test::kWaitTimeout));
    Table::Clear();
  }
  void TearDown() override { Table::Clear(); }
};

// Each key's handler and its value rules, applied to the process-wide table.
TEST_F(ParametersTest, KeyHandlersWriteTheirEntries) {
  struct Case {
    const char* parameters;
    std::function<void()> check;
  };
  const Case cases[] = {
      {R"({"rtc.enable_dead_assert": true})",
       [] { EXPECT_TRUE(*Table::GetDeadAssert()); }},
      {R"({"rtc.post_processing_info": {"role": "r", "room_id": "x",
                                         "user_id": "u"}})",
       [] {
         auto info = Table::GetPostProcessingInfo();
         ASSERT_NE(info, nullptr);
         EXPECT_EQ(info->role + info->room_id + info->user_id, "rxu");
       }},
      {R"({"config_hosts": ["https://c1/", "", "c2//", "http://"]})",
       [] {
         EXPECT_EQ(*Table::GetConfigHosts(), (TextList{"c1", "c2"}));
       }},
      {R"({"access_hosts": ["", "https://"]})",
       [] { EXPECT_TRUE(Table::GetRaw(11) == nullptr); }},
      {R"({"rtc.domain_config": {"decision": ["https://d1/"],
                                  "dispatch": ["p1"],
                                  "default_ip": ["10.0.0.1"]}})",
       [] {
         // The decision list is taken as given, without normalising.
         EXPECT_EQ(*Table::GetConfigHosts(), (TextList{"https://d1/"}));
         EXPECT_EQ(*Table::GetAccessHosts(), (TextList{"p1", "10.0.0.1"}));
       }},
      {R"({"rtc.debug_access_host": "", "rtc.custom_media_server_ip": "m",
           "simulator_type": "", "rtc.ab_label": "ab"})",
       [] {
         EXPECT_TRUE(Table::GetRaw(12) == nullptr);
         EXPECT_EQ(*Table::GetCustomMediaServerIp(), "m");
         EXPECT_TRUE(Table::GetRaw(17) == nullptr);
         EXPECT_EQ(*Table::GetAbLabel(), "ab");
       }},
      {R"({"rtc.video_encoder": {"codec_name": "vexovc1"}})",
       [] {
         EXPECT_EQ(*Table::GetVideoEncoderPreference(), 2);
         EXPECT_EQ(*Table::GetVideoEncoderMode(), 0);
       }},
      {R"({"rtc.video_encoder": {"codec_name": "vp9",
                                  "codec_mode": "software"}})",
       [] {
         EXPECT_TRUE(Table::GetRaw(16) == nullptr);
         EXPECT_TRUE(Table::GetRaw(18) == nullptr);
       }},
      {R"({"rtc.video_encoder": {"codec_name": "h264",
                                  "codec_mode": "turbo"}})",
       [] { EXPECT_TRUE(Table::GetRaw(16) == nullptr); }},
      {R"({"rtc.proxy_info": {
             "http": {"ip": "127.0.0.1", "port": 8080, "username": "u",
                      "password": "p", "enable_dual_proxy": true},
             "socks5": {"ip": "127.0.0.1", "port": 1080}}})",
       [] {
         auto http = Table::GetHttpProxyInfo();
         ASSERT_NE(http, nullptr);
         EXPECT_EQ(http->proxy_type, 3);
         EXPECT_EQ(http->port, 8080);
         EXPECT_TRUE(http->enable_dual_proxy);
         EXPECT_EQ(Table::GetHttpsProxyInfo(), nullptr);
         EXPECT_EQ(Table::GetSocks5ProxyInfo(), nullptr);
       }},
      {R"({"rtc.iceconnection_localportrange": {"start_port": 5000,
                                                 "end_port": 5000}})",
       [] {
         auto range = Table::GetLocalPortRange();
         ASSERT_NE(range, nullptr);
         EXPECT_EQ(range->start_port, 5000);
       }},
      {R"({"rtc.iceconnection_localportrange": {"start_port": 5000,
                                                 "end_port": 70000}})",
       [] { EXPECT_EQ(Table::GetLocalPortRange(), nullptr); }},
      {R"({"rtc.iceconnection_p2sportrange": {"start_port": 10,
                                               "end_port": 20,
                                               "ip": "127.0.0.1"}})",
       [] {
         auto range = Table::GetP2sPortRange();
         ASSERT_NE(range, nullptr);
         EXPECT_EQ(range->end_port, 20);
         EXPECT_EQ(range->ip, "127.0.0.1");
       }},
      {R"({"rtc.iceconnection_p2sportrange": {"start_port": 20,
                                               "end_port": 10}})",
       [] { EXPECT_EQ(Table::GetP2sPortRange(), nullptr); }},
      {R"({"rtc.audio_source_numbers": 100})",
       [] { EXPECT_EQ(*Table::GetAudioSourceNumbers(), 100); }},
      {R"({"rtc.audio_source_numbers": 0})",
       [] { EXPECT_TRUE(Table::GetRaw(53) == nullptr); }},
      {R"({"rtc.video_encode_config": {"max_qp": 40, "min_qp": 10,
                                        "bitrate_mode": "CBR"}})",
       [] {
         auto config = Table::GetVideoEncodeConfig();
         ASSERT_NE(config, nullptr);
         EXPECT_EQ(config->max_qp, 40);
         EXPECT_EQ(config->min_qp, 10);
         EXPECT_EQ(config->bitrate_mode, 2);
       }},
      {R"({"rtc.video_encode_config": {"max_qp": 10, "min_qp": 11}})",
       [] { EXPECT_EQ(Table::GetVideoEncodeConfig(), nullptr); }},
      {R"({"rtc.enable_android_app_memory_rss": true})",
       [] { EXPECT_EQ(*Table::GetReportAppMemory(), 1); }},
      {R"({"rtc.vendor_config": {"oversea": true}})",
       [] {
         EXPECT_EQ(*Table::GetVendorType(), 0);
         EXPECT_TRUE(*Table::GetOversea());
         ASSERT_TRUE(Table::GetRaw(43) != nullptr);
         EXPECT_EQ(*Table::GetServiceType(), "");
       }},
      {R"({"rtc.ka_configure": {}})",
       [] { ASSERT_TRUE(Table::GetRaw(39) != nullptr); }},
      {R"({"webrtc.log_level": {"log_level": "verbose"}})",
       [] { EXPECT_EQ(*Table::GetWebrtcLogLevel(), "verbose"); }},
      {R"({"rtc.auto_test_params": {"a": 1}})",
       [] { EXPECT_EQ(*Table::GetAutoTestParams(), "{\"a\":1}\n"); }},
      {R"({"rtc.log_expire_params": {"days": 3}})",
       [] { EXPECT_EQ(*Table::GetLogExpireParams(), "{\"days\":3}\n"); }},
      {R"({"rtc.nat64": {"enable": true, "prefix": "64:ff9b::"}})",
       [] {
         auto nat64 = Table::GetNat64Config();
         ASSERT_NE(nat64, nullptr);
         EXPECT_TRUE(nat64->enable);
         EXPECT_EQ(nat64->prefix, "64:ff9b::");
       }},
      {R"({"rtc.resource_manager_url": "https://r"})",
       [] { EXPECT_EQ(*Table::GetResourceManagerUrl(), "https://r"); }},
      // A value of another JSON type is ignored.
      {R"({"rtc.enable_dead_assert": 1, "rtc.aid": 5, "config_hosts": "h"})",
       [] {
         EXPECT_TRUE(Table::GetRaw(6) == nullptr);
         EXPECT_TRUE(Table::GetRaw(25) == nullptr);
         EXPECT_TRUE(Table::GetRaw(9) == nullptr);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parameters);
    Table::Clear();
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
                                "enable_file_cache": true,
                                "file_path": ""},
                              "rtc.log_expire_params": {"d": 1},
                              "rtc.resource_manager_url": "https://r"})",
                          store),
            0);
  EXPECT_EQ(store->GetExpectedIdc(), "idc");
  EXPECT_TRUE(Table::GetRaw(34) == nullptr);
  EXPECT_EQ(store->GetCoverageFileName(), "cov");
  EXPECT_EQ(store->GetEngineWhitelistConfig(),
            "{\"engine_whitelist_config\":\"w\"}\n");
  EXPECT_EQ(*Table::GetLogLocation(), "/tmp/logs");
  EXPECT_TRUE(*Table::GetAutoTest());
  EXPECT_TRUE(Table::GetPersistentCacheConfig()->enable_file_cache);
  EXPECT_EQ(*Table::GetLogExpireParams(), "{\"d\":1}\n");
  // Property 59 is written through the store's setter, which writes the
  // table; the store reads it back through its fallback.
  EXPECT_EQ(*Table::GetResourceManagerUrl(), "https://r");
  EXPECT_EQ(store->GetResourceManagerUrl(), "https://r");
  // The keys of the engine store alone do nothing without a store.
  ASSERT_EQ(SetParameters(R"({"rtc.coverage_file_name": "other"})", nullptr),
            0);
  EXPECT_TRUE(Table::GetRaw(49) == nullptr);
  DestroyEngineProperties(engine);
  EngineContextRegistry::Destroy(engine.engine_id());
}

// Results of whole texts: what parses, what is refused, what still applies.
TEST_F(ParametersTest, TextResults) {
  struct Case {
    const char* text;
    int32_t result;
  };
  const Case cases[] = {
      {"{}", 0},
      {"[]", -1},
      {"5", -1},
      {"{\"rtc.aid\": ", -1},
      {nullptr, -1},
      {"{\"rtc.aid\": 5}", 0},
      {"// a comment\n{\"rtc.enable_dead_assert\": true /* on */}", 0},
      {"{\"rtc.aid\": \"a\", \"no.such.key\": 1}", -1},
      {"{\"engine_whitelist_config\": {\"x\": 1}}", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "null");
    Table::Clear();
    EXPECT_EQ(SetParameters(c.text, nullptr), c.result);
  }
  // The unknown key does not stop the known one.
  Table::Clear();
  ASSERT_EQ(SetParameters(R"({"rtc.aid": "a", "no.such.key": 1})", nullptr),
            -1);
  EXPECT_EQ(*Table::GetTelemetryAppId(), "a");
  // Without a store the whitelist changes nothing.
  EXPECT_TRUE(Table::GetRaw(46) == nullptr);
}

TEST_F(ParametersTest, RegistryHoldsTheThirtyNineKeysInOrder) {
  std::vector<std::string> keys = EngineParameters::Instance().Keys();
  EXPECT_EQ(keys.size(), 39u);
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  EXPECT_EQ(keys.front(), "access_hosts");
  EXPECT_EQ(keys.back(), "webrtc.log_level");
}

TEST_F(ParametersTest, HostListsAndDomainConfig) {
  ASSERT_EQ(SetParameters(R"({"config_hosts": ["https://h.example:443/", 7,
                                               "bare.example//", "://"]})",
                          nullptr),
            0);
  EXPECT_EQ(*Table::GetConfigHosts(),
            (TextList{"h.example:443", "bare.example"}));
  // An empty or useless list leaves the entry as it was.
  ASSERT_EQ(SetParameters(R"({"config_hosts": []})", nullptr), 0);
  ASSERT_EQ(SetParameters(R"({"config_hosts": [7]})", nullptr), 0);
  EXPECT_EQ(Table::GetConfigHosts()->size(), 2u);
  // "rtc.domain_config" runs after "config_hosts" and wins.
  Table::Clear();
  ASSERT_EQ(SetParameters(R"({"config_hosts": ["c"],
                              "rtc.domain_config": {"decision": ["d"]}})",
                          nullptr),
            0);
  EXPECT_EQ(*Table::GetConfigHosts(), (TextList{"d"}));
  Table::Clear();
  ASSERT_EQ(
      SetParameters(R"({"rtc.domain_config": {"default_ip": ["10.1.1.1"]}})",
                    nullptr),
      0);
  EXPECT_EQ(*Table::GetAccessHosts(), (TextList{"10.1.1.1"}));
  EXPECT_TRUE(Table::GetRaw(9) == nullptr);
}

TEST_F(ParametersTest, CodecPreferences) {
  ASSERT_EQ(SetParameters(R"({"rtc.video_encoder": {"codec_name": "H264"}})",
                          nullptr),
            0);
  EXPECT_TRUE(Table::GetRaw(16) == nullptr);
  ASSERT_EQ(
      SetParameters(R"({"rtc.video_encoder": {"codec_mode": "hardware"}})",
                    nullptr),
      0);
  EXPECT_EQ(*Table::GetVideoEncoderPreference(), 0);
  EXPECT_EQ(*Table::GetVideoEncoderMode(), 1);
  ASSERT_EQ(SetParameters(R"({"rtc.video_decoder": [
                   {"codec_name": "h264", "codec_mode": "hardware"},
                   {"codec_name": "h264", "codec_mode": "software"},
                   {"codec_name": "vp8", "codec_mode": "software"},
                   {"codec_mode": "software"}, 5]})",
                          nullptr),
            0);
  auto list = Table::GetVideoDecoderPreferences();
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ((*list)[0].codec, 1);
  EXPECT_EQ((*list)[0].mode, 2);
  // An empty array clears the preferences.
  ASSERT_EQ(SetParameters(R"({"rtc.video_decoder": []})", nullptr), 0);
  EXPECT_TRUE(Table::GetVideoDecoderPreferences()->empty());
}

TEST_F(ParametersTest, RangesAndLimits) {
  struct Case {
    const char* text;
    int index;
    bool stored;
  };
  const Case cases[] = {
      {R"({"rtc.iceconnection_localportrange":
             {"start_port": 5000, "end_port": 4000}})",
       50, false},
      {R"({"rtc.iceconnection_localportrange":
             {"start_port": -1, "end_port": 4000}})",
       50, false},
      {R"({"rtc.iceconnection_p2sportrange":
             {"start_port": 1, "end_port": 70000}})",
       55, false},
      {R"({"rtc.video_encode_config": {"max_qp": 51, "min_qp": 10,
                                        "bitrate_mode": "VBR"}})",
       54, true},
      {R"({"rtc.video_encode_config": {"max_qp": 52, "min_qp": 10}})", 54,
       false},
      {R"({"rtc.audio_source_numbers": 1})", 53, true},
      {R"({"rtc.audio_source_numbers": 101})", 53, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Table::Clear();
    ASSERT_EQ(SetParameters(c.text, nullptr), 0);
    EXPECT_EQ(Table::GetRaw(c.index) != nullptr, c.stored);
  }
  Table::Clear();
  ASSERT_EQ(SetParameters(R"({"rtc.video_encode_config": {"max_qp": 51,
                              "min_qp": 10, "bitrate_mode": "VBR"}})",
                          nullptr),
            0);
  auto config = Table::GetVideoEncodeConfig();
  EXPECT_EQ(config->max_qp, 51);
  EXPECT_EQ(config->min_qp, 10);
  EXPECT_EQ(config->bitrate_mode, 1);
}

// Proxy records: required members, the engine-store clearing rule, and the
// password kept out of the log line.
TEST_F(ParametersTest, ProxyInfoAndMaskedLog) {
  std::vector<std::string> lines;
  std::mutex lines_mutex;
  SetEngineLogSink([&](int32_t, const std::string& tag, const SourceLocation&,
                       const std::string&, const std::string& text) {
    std::lock_guard<std::mutex> lock(lines_mutex);
    if (tag == "Talv")
      lines.push_back(text);
  });
  const char* text = R"({"rtc.proxy_info": {
      "http": {"ip": "", "port": 3128, "username": "u",
               "password": "s3cr3t-http"},
      "https": {"ip": "10.0.0.2", "port": 443, "username": "u"},
      "socks5": {"ip": "10.0.0.3", "port": "1080", "username": "u",
                 "password": "s3cr3t-socks"}}})";
  ASSERT_EQ(SetParameters(text, nullptr), 0);
  // Without a store an empty ip is still stored as the default.
  auto http = Table::GetHttpProxyInfo();
  ASSERT_NE(http, nullptr);
  EXPECT_EQ(http->ip, "");
  EXPECT_EQ(http->password, "s3cr3t-http");
  // No password, or a port of the wrong type: that proxy stays unchanged.
  EXPECT_EQ(Table::GetHttpsProxyInfo(), nullptr);
  EXPECT_EQ(Table::GetSocks5ProxyInfo(), nullptr);
  // An unparsable text is logged by its length only.
  EXPECT_EQ(
      SetParameters(R"({"rtc.proxy_info": {"password": "s3cr3t-x")", nullptr),
      -1);
  SetEngineLogSink(nullptr);
  std::lock_guard<std::mutex> lock(lines_mutex);
  ASSERT_EQ(lines.size(), 2u);
  for (const std::string& line : lines) {
    EXPECT_EQ(line.rfind("SetParameters: ", 0), 0u) << line;
    EXPECT_EQ(line.find("s3cr3t"), std::string::npos) << line;
  }
  EXPECT_NE(lines[0].find("******"), std::string::npos);
  EXPECT_NE(lines[0].find("3128"), std::string::npos);

  // With an engine store an empty ip clears the entry.
  EngineContextRef engine;
  engine.SetAppId("app");
  CreateEngineProperties(engine);
  std::shared_ptr<EngineProperties> store = GetEngineProperties(engine);
  ASSERT_EQ(SetParameters(R"({"rtc.proxy_info": {"http": {"ip": "1.2.3.4",
                              "port": 1, "username": "", "password": ""}}})",
                          store),
            0);
  ASSERT_NE(store->GetHttpProxyInfo(), nullptr);
  ASSERT_EQ(SetParameters(R"({"rtc.proxy_info": {"http": {"ip": "",
                              "port": 1, "username": "", "password": ""}}})",
                          store),
            0);
  EXPECT_EQ(store->GetRaw(28), nullptr);
  DestroyEngineProperties(engine);
  EngineContextRegistry::Destroy(engine.engine_id());
}

TEST_F(ParametersTest, ProcessWideSettingsOfTheLogSdkAndCache) {
  const double days = GetCachedConfigLifetimeDays();
  ASSERT_EQ(SetParameters(R"({"rtc.config_expire_time": 14,
                              "rtc.log_path": "/tmp/vexo-logs"})",
                          nullptr),
            0);
  EXPECT_EQ(GetCachedConfigLifetimeDays(), 14.0);
  EXPECT_EQ(LogSdkEnv::Instance().LogDir(), "/tmp/vexo-logs/rtc-sdk");
  EXPECT_TRUE(LogSdkEnv::Instance().SdkLogEnabled());
  ASSERT_EQ(SetParameters(R"({"rtc.log_path": [1]})", nullptr), 0);
  EXPECT_EQ(LogSdkEnv::Instance().LogDir(), "/tmp/vexo-logs/rtc-sdk");
  ASSERT_EQ(SetParameters(R"({"rtc.config_expire_time": "x"})", nullptr), 0);
  EXPECT_EQ(GetCachedConfigLifetimeDays(), 14.0);
  SetCachedConfigLifetimeDays(days);
  LogSdkEnv::Instance().SetLogPath("");
}

}  // namespace engine_parameters_test_unit
}  // namespace vexo
