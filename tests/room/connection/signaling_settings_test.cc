#include "room/connection/signaling_settings.h"

#include <mutex>
#include <string>

#include "base/engine/engine_log.h"
#include "gtest/gtest.h"
#include "rtc/util/logsdk/default_hosts.h"

namespace vexo {
namespace {

TEST(SignalingSettingsTest, FreshObjectDefaults) {
  SignalingSettings settings;
  EXPECT_EQ("unknown", settings.GetAppId());
  EXPECT_EQ("unknown", settings.GetDeviceId());
  EXPECT_EQ("", settings.GetRtcSid());
  EXPECT_EQ("product", settings.GetEnvName());
  EXPECT_EQ("", settings.GetVendorName());
  EXPECT_TRUE(settings.GetEnableKAMedia());
  EXPECT_EQ("default", settings.GetDefaultTag());
  EXPECT_EQ(1u, settings.GetConfigHosts().size());
  EXPECT_EQ(4u, settings.GetAccessHosts().size());
  EXPECT_EQ(DefaultHosts::Get().GetConfigHosts(0), settings.GetConfigHosts());
  EXPECT_EQ(nullptr, settings.GetPostProcessingInfo());
}

TEST(SignalingSettingsTest, HostListsByEnvironmentAndCustomLists) {
  struct Case {
    int32_t env;
    const char* name;
    size_t config_hosts;
    size_t access_hosts;
  } cases[] = {{0, "product", 1, 4},
               {1, "kelm", 0, 0},
               {2, "test", 0, 0},
               {7, "unknown", 1, 4},
               {-1, "unknown", 1, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.env);
    SignalingSettings settings;
    settings.SetEnv(c.env);
    EXPECT_EQ(c.name, settings.GetEnvName());
    EXPECT_EQ(c.config_hosts, settings.GetConfigHosts().size());
    EXPECT_EQ(c.access_hosts, settings.GetAccessHosts().size());
    settings.SetCustomAccessHosts({"a1.example", "a2.example"});
    settings.SetCustomConfigHosts({"c1.example"});
    EXPECT_EQ((std::vector<std::string>{"a1.example", "a2.example"}),
              settings.GetAccessHosts());
    EXPECT_EQ((std::vector<std::string>{"c1.example"}),
              settings.GetConfigHosts());
    settings.SetCustomAccessHosts({});
    EXPECT_EQ(c.access_hosts, settings.GetAccessHosts().size());
  }
}

TEST(SignalingSettingsTest, VendorNames) {
  struct Case {
    int32_t type;
    const char* name;
  } cases[] = {{2, "rtc"},
               {3, "pembry_rtc"},
               {4, "pembry_pre"},
               {240, "test_pre"},
               {241, "test_gauss"},
               {255, "test_default"},
               {0, ""},
               {5, ""},
               {256, ""}};
  for (const Case& c : cases) {
    SignalingSettings settings;
    settings.SetVendorType(c.type);
    EXPECT_EQ(c.name, settings.GetVendorName()) << c.type;
    EXPECT_EQ(c.name, SignalingSettings::VendorNameOf(c.type));
  }
}

TEST(SignalingSettingsTest, ProxySlotsByType) {
  SignalingSettings settings;
  auto make = [](int32_t type) {
    auto proxy = std::make_shared<RtcProxyInfo>();
    proxy->type = type;
    proxy->host = "proxy" + std::to_string(type);
    return proxy;
  };
  settings.SetProxyInfo(make(4));
  settings.SetProxyInfo(nullptr);
  for (int32_t type : {0, 1, 2, 3, 4})
    EXPECT_EQ(nullptr, settings.GetProxyInfo(type)) << type;
  settings.SetProxyInfo(make(1));
  settings.SetProxyInfo(make(2));
  settings.SetProxyInfo(make(3));
  EXPECT_EQ("proxy1", settings.GetProxyInfo(1)->host);
  EXPECT_EQ("proxy2", settings.GetProxyInfo(2)->host);
  EXPECT_EQ("proxy3", settings.GetProxyInfo(3)->host);
  settings.RemoveProxyInfo(7);
  settings.RemoveProxyInfo(1);
  EXPECT_EQ(nullptr, settings.GetProxyInfo(1));
  EXPECT_NE(nullptr, settings.GetProxyInfo(2));
  EXPECT_NE(nullptr, settings.GetProxyInfo(3));
}

TEST(SignalingSettingsTest, PostProcessingInfoIsCopiedAndSharedCopiesSurvive) {
  SignalingSettings settings;
  PostProcessingInfo info{"host", "room1", "user1"};
  settings.SetPostProcessingInfo(&info);
  info.role = "changed";
  auto held = settings.GetPostProcessingInfo();
  ASSERT_NE(nullptr, held);
  settings.SetPostProcessingInfo(nullptr);
  EXPECT_EQ(nullptr, settings.GetPostProcessingInfo());
  EXPECT_EQ("host", held->role);
  EXPECT_EQ("room1", held->room_id);
  EXPECT_EQ("user1", held->user_id);
}

// Collects the engine log lines of the test.
class SignalingSettingsLog {
 public:
  SignalingSettingsLog() {
    SetEngineLogSink([this](int32_t severity, const std::string&,
                            const SourceLocation&, const std::string&,
                            const std::string& text) {
      std::lock_guard<std::mutex> lock(mutex_);
      lines_ += std::to_string(severity) + " " + text + "\n";
    });
  }
  ~SignalingSettingsLog() { SetEngineLogSink(nullptr); }
  std::string lines() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }

 private:
  std::mutex mutex_;
  std::string lines_;
};

TEST(SignalingSettingsTest, DebugAccessHostIgnoredWhileSwitchIsOff) {
  ASSERT_FALSE(SignalingSettings::IsDebugAccessHostAllowed());
  SignalingSettingsLog log;
  SignalingSettings settings;
  settings.SetDebugAccessHost("debug.example:8080");
  EXPECT_EQ("", settings.GetDebugAccessHost());
  EXPECT_NE(std::string::npos, log.lines().find("debug.example:8080"));
  EXPECT_NE(std::string::npos, log.lines().find("ignored"));
}

TEST(SignalingSettingsTest, DebugAccessHostTakenWithWarningUnderSwitch) {
  SignalingSettings::SetDebugAccessHostAllowed(true);
  {
    SignalingSettingsLog log;
    SignalingSettings settings;
    settings.SetDebugAccessHost("debug.example:8080");
    EXPECT_EQ("debug.example:8080", settings.GetDebugAccessHost());
    EXPECT_NE(std::string::npos,
              log.lines().find("3 debug access host debug.example:8080"));
    EXPECT_NE(std::string::npos, log.lines().find("unencrypted"));
    settings.SetDebugAccessHost("");
    EXPECT_EQ("", settings.GetDebugAccessHost());
    // Switching it off later also hides a host set while it was on.
    settings.SetDebugAccessHost("debug.example:8080");
    SignalingSettings::SetDebugAccessHostAllowed(false);
    EXPECT_EQ("", settings.GetDebugAccessHost());
  }
  SignalingSettings::SetDebugAccessHostAllowed(false);
}

}  // namespace
}  // namespace vexo
