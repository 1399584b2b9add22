#include "room/connection/signaling_manager.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/engine/vexo_basic_engine_context.h"
#include "base/rtc/thread.h"
#include "room/access/client_config.h"
#include "room/signaling/signaling_request.h"
#include "tests/room/connection/signaling_manager_test_support.h"
#include "tests/support/telemetry_calls.h"

namespace vexo {

namespace signaling_manager_test {

class HookEngine {
 public:
  HookEngine() {
    engine_.SetAppId("app");
    engine_.InitRuntime();
  }
  ~HookEngine() {
    engine_.ShutdownRuntime();
    EngineContextRegistry::Destroy(engine_.engine_id());
  }
  EngineContextRef& engine() { return engine_; }

 private:
  EngineContextRef engine_;
};

}  // namespace signaling_manager_test

TEST(SignalingManagerHooksTest, WithoutNetworkThreadNothingIsCreated) {
  signaling_manager_test::HookEngine env;
  EngineContextRef& engine = env.engine();
  engine.RemoveComponent(kSlotNetworkThread);
  CreateSignalingManager(engine);
  EXPECT_EQ(GetSignalingManager(engine), nullptr);
  StartSignalingManager(engine);
  StopSignalingManager(engine);
  DestroySignalingManager(engine);
  EXPECT_EQ(GetSignalingManager(engine), nullptr);
}

TEST(SignalingManagerHooksTest, CreateOnceStartAndDestroy) {
  signaling_manager_test::HookEngine env;
  EngineContextRef& engine = env.engine();
  std::shared_ptr<rtc::Thread> network(rtc::Thread::CreateWithSocketServer());
  network->Start();
  engine.SetComponent(kSlotNetworkThread, network);
  engine.RemoveComponent(kSlotSignalingManager);
  CreateSignalingManager(engine);
  std::shared_ptr<SignalingManager> first = GetSignalingManager(engine);
  ASSERT_NE(first, nullptr);
  CreateSignalingManager(engine);
  EXPECT_EQ(GetSignalingManager(engine), first);
  // Requests stay on this host (nothing listens there).
  first->SetCustomAccessHosts({"127.0.0.1"});
  first->SetCustomConfigHosts({"127.0.0.1"});
  StartSignalingManager(engine);
  EXPECT_TRUE(first->started());
  StopSignalingManager(engine);
  DestroySignalingManager(engine);
  EXPECT_EQ(GetSignalingManager(engine), nullptr);
  EXPECT_FALSE(first->started());  // Still valid for its holder.
  engine.RemoveComponent(kSlotNetworkThread);
  network->Stop();
}

TEST(SignalingManagerHooksTest, WithoutNetworkThreadStartsWithoutConnecting) {
  signaling_manager_test::HookEngine env;
  signaling_test::LogCapture log;
  // The built-in ICE connection manager factory makes nothing without a
  // network thread: the manager starts and takes requests, and no access
  // request goes out.
  auto manager = std::make_shared<SignalingManager>(env.engine());
  manager->SetHttpClientFactory(
      std::make_unique<signaling_test::NoHttpClientFactory>());
  manager->Startup();
  EXPECT_TRUE(manager->started());
  EXPECT_EQ(manager->GetConnectionState(), 0);
  EXPECT_EQ(manager->SendSignalingMessageImpl(
                std::make_shared<LeaveRoomRequest>(), 0),
            0);
  EXPECT_EQ(manager->GetRttEstimate(), 0);
  EXPECT_EQ(manager->CreateChannelToCurrentNode(), nullptr);
  // Without a signaling connection the peer connections get no transport
  // from it (and the manager builds no ICE transport of its own).
  PreIceTransportProvider* provider = manager->GetPeerConnectionSignaling();
  EXPECT_EQ(provider->CreateIceTransport("audio", 1), nullptr);
  EXPECT_EQ(provider->CreateDtlsTransport(nullptr, CryptoOptions(), "conn"),
            nullptr);
  manager->Shutdown();
  EXPECT_EQ(provider->GetIceRole(), 2);
  EXPECT_EQ(provider->CreateDtlsTransport(nullptr, CryptoOptions(), ""),
            nullptr);
  EXPECT_TRUE(log.Containing("Init access cache").empty());
}

namespace signaling_manager_test {

struct SetterCase {
  const char* method;
  std::function<int32_t(SignalingManager*)> call;
  const char* line;   // Log text before ", started_: ".
  const char* value;  // Telemetry message.
  std::function<bool(const SignalingSettings&)> stored;
};

std::vector<SetterCase> SetterCases() {
  auto proxy = std::make_shared<RtcProxyInfo>();
  proxy->type = kRtcProxyTypeHttp;
  proxy->host = "10.0.0.8";
  proxy->port = 3128;
  proxy->user_name = "bob";
  proxy->password = "hunter2";
  return {
      {"SetAppId", [](SignalingManager* m) { return m->SetAppId("app9"); },
       "SetAppId appId: app9", "app9",
       [](const SignalingSettings& s) { return s.GetAppId() == "app9"; }},
      {"SetDeviceId", [](SignalingManager* m) { return m->SetDeviceId("d1"); },
       "SetDeviceId deviceId: d1", "d1",
       [](const SignalingSettings& s) { return s.GetDeviceId() == "d1"; }},
      {"SetRtcSid", [](SignalingManager* m) { return m->SetRtcSid("sid"); },
       "SetRtcSid rtcSid: sid", "sid",
       [](const SignalingSettings& s) { return s.GetRtcSid() == "sid"; }},
      {"SetEnv", [](SignalingManager* m) { return m->SetEnv(2); },
       "SetEnv env: test", "test",
       [](const SignalingSettings& s) { return s.GetEnv() == 2; }},
      {"SetCustomConfigHosts",
       [](SignalingManager* m) {
         return m->SetCustomConfigHosts({"a.example", "b.example"});
       },
       "SetCustomConfigHosts hosts: a.example;b.example;",
       "a.example;b.example;",
       [](const SignalingSettings& s) {
         return s.GetCustomConfigHosts().size() == 2;
       }},
      {"SetCustomAccessHosts",
       [](SignalingManager* m) { return m->SetCustomAccessHosts({"x"}); },
       "SetCustomAccessHosts hosts: x;", "x;",
       [](const SignalingSettings& s) {
         return s.GetCustomAccessHosts().size() == 1;
       }},
      {"SetCustomMediaServerIP",
       [](SignalingManager* m) { return m->SetCustomMediaServerIP("1.2.3.4"); },
       "SetCustomMediaServerIP mediaServerIP: 1.2.3.4", "1.2.3.4",
       [](const SignalingSettings& s) {
         return s.GetCustomMediaServerIP() == "1.2.3.4";
       }},
      {"SetKaChannel", [](SignalingManager* m) { return m->SetKaChannel("k"); },
       "SetKaChannel channel: k", "k",
       [](const SignalingSettings& s) { return s.GetKaChannel() == "k"; }},
      {"SetEnableKAMedia",
       [](SignalingManager* m) { return m->SetEnableKAMedia(false); },
       "SetEnableKAMedia: 0", "0",
       [](const SignalingSettings& s) { return !s.GetEnableKAMedia(); }},
      {"SetPostProcessingInfo",
       [](SignalingManager* m) {
         return m->SetPostProcessingInfo("host", "r1", "u1");
       },
       "SetPostProcessingInfo info: role: host, room_id: r1, user_id:u1",
       "role: host, room_id: r1, user_id:u1",
       [](const SignalingSettings& s) {
         return s.GetPostProcessingInfo() &&
                s.GetPostProcessingInfo()->room_id == "r1";
       }},
      {"SetProxyInfo",
       [proxy](SignalingManager* m) { return m->SetProxyInfo(proxy); },
       "SetProxyInfo info: type:3, host: 10.0.0.8, port: 3128, "
       "auto_config_url: , auto_detect: 0, bypass_list: , user_name: bob, "
       "password: ***, auto_fallback: 0, enable_dual_proxy: 0",
       "type:3, host: 10.0.0.8, port: 3128, auto_config_url: , auto_detect: "
       "0, bypass_list: , user_name: bob, password: ***, auto_fallback: 0, "
       "enable_dual_proxy: 0",
       [](const SignalingSettings& s) {
         return s.GetProxyInfo(kRtcProxyTypeHttp) != nullptr;
       }},
  };
}

TEST(SignalingManagerSettersTest, StoreBeforeStartAndRefuseWhileStarted) {
  for (const SetterCase& c : SetterCases()) {
    signaling_test::SignalingTestEngine env;
    EXPECT_EQ(c.call(env.manager()), 0) << c.method;
    EXPECT_TRUE(c.stored(env.manager()->settings())) << c.method;
    std::vector<signaling_test::LogLine> lines =
        env.log().Containing(std::string(c.line) + ", started_: 0");
    ASSERT_EQ(lines.size(), 1u) << c.method;
    EXPECT_EQ(lines[0].function, c.method);
    EXPECT_EQ(lines[0].tag, "Signaling");
    EXPECT_EQ(lines[0].severity, 2);
    std::vector<TelemetryCall> events = env.Telemetry("RtcInvokeStatusMessage");
    ASSERT_EQ(events.size(), 1u) << c.method;
    EXPECT_EQ(ArgText(events[0], 2),
              std::string("SignalingManager::") + c.method);
    EXPECT_EQ(ArgText(events[0], 0), c.value);
    EXPECT_FALSE(env.log().AnyContains("hunter2"));
  }
  for (const SetterCase& c : SetterCases()) {
    signaling_test::SignalingTestEngine env;
    env.StartAndConnect();
    EXPECT_EQ(c.call(env.manager()), -1) << c.method;
    EXPECT_FALSE(c.stored(env.manager()->settings())) << c.method;
    EXPECT_TRUE(env.log().AnyContains(std::string(c.line) + ", started_: 1"))
        << c.method;
    EXPECT_TRUE(env.Telemetry("RtcInvokeStatusMessage").empty()) << c.method;
  }
}

TEST(SignalingManagerSettersTest, VendorTypeRange) {
  struct Case {
    int32_t type;
    int32_t result;
  };
  const Case cases[] = {{0, -1}, {1, -1}, {2, 0}, {255, 0}, {256, -1}};
  for (const Case& c : cases) {
    signaling_test::SignalingTestEngine env;
    EXPECT_EQ(env.manager()->SetVendorType(c.type), c.result) << c.type;
    const bool failed_line = env.log().AnyContains(
        "SetVendorType failed, type: " + std::to_string(c.type) +
        ", started_: 0");
    EXPECT_EQ(failed_line, c.result != 0) << c.type;
    EXPECT_EQ(env.manager()->settings().GetVendorType(),
              c.result == 0 ? c.type : 0);
  }
  signaling_test::SignalingTestEngine env;
  env.StartAndConnect();
  EXPECT_EQ(env.manager()->SetVendorType(2), -1);
  EXPECT_TRUE(
      env.log().AnyContains("SetVendorType failed, type: 2, started_: 1"));
}

TEST(SignalingManagerSettersTest, EngineSettingsWhileStartedOnlyDropProxies) {
  signaling_test::SignalingTestEngine env;
  SignalingEngineSettings settings;
  settings.app_id = "first";
  settings.env = 7;  // Unknown environments map to 0.
  auto proxy = std::make_shared<RtcProxyInfo>();
  proxy->type = kRtcProxyTypeHttps;
  proxy->host = "p";
  settings.https_proxy = proxy;
  env.manager()->ApplyEngineSettings(settings);
  EXPECT_EQ(env.manager()->settings().GetAppId(), "first");
  EXPECT_EQ(env.manager()->settings().GetEnv(), 0);
  ASSERT_NE(env.manager()->settings().GetProxyInfo(kRtcProxyTypeHttps),
            nullptr);
  // Without a vendor configuration the type is 0 and refused.
  EXPECT_TRUE(env.log().AnyContains("SetVendorType failed, type: 0"));

  env.StartAndConnect();
  settings.app_id = "second";
  settings.https_proxy.reset();
  env.manager()->ApplyEngineSettings(settings);
  EXPECT_EQ(env.manager()->settings().GetAppId(), "first");
  EXPECT_EQ(env.manager()->settings().GetProxyInfo(kRtcProxyTypeHttps),
            nullptr);
  EXPECT_TRUE(env.log().AnyContains("RemoveProxyInfo type: 1"));
  EXPECT_EQ(env.manager()->SetExpectedIdc("idc"), -1);
}

TEST(SignalingManagerSettersTest, InitReadsTheInstalledReader) {
  SetSignalingEngineSettingsReader([](const EngineContextRef& engine) {
    SignalingEngineSettings settings;
    settings.app_id = engine.app_id() + "-read";
    settings.env = 1;
    settings.vendor_type = 3;
    settings.expected_idc = "east";
    return settings;
  });
  signaling_test::SignalingTestEngine env;
  env.manager()->InitSignalingManager();
  SetSignalingEngineSettingsReader(nullptr);
  EXPECT_EQ(env.manager()->settings().GetAppId(), "app-read");
  EXPECT_EQ(env.manager()->settings().GetEnv(), 1);
  EXPECT_EQ(env.manager()->settings().GetVendorType(), 3);
  EXPECT_EQ(env.manager()->settings().GetExpectedIdc(), "east");
  EXPECT_TRUE(env.log().AnyContains("InitSignalingManager"));
}

// A host store that starts with a given list.
class PresetHostStore : public ConfigHostStore {
 public:
  PresetHostStore(const std::string& key, std::vector<std::string> hosts)
      : ConfigHostStore(key), hosts_(std::move(hosts)) {}
  void Load() override { ConfigHostStore::Set(hosts_); }

 private:
  std::vector<std::string> hosts_;
};

class PresetStoreFactory : public ClientConfigStoreFactory {
 public:
  explicit PresetStoreFactory(std::vector<std::string> hosts)
      : hosts_(std::move(hosts)) {}
  std::unique_ptr<ConfigHostStore> CreateConfigHostStore(
      const std::string& key) override {
    return std::make_unique<PresetHostStore>(key, hosts_);
  }

 private:
  std::vector<std::string> hosts_;
};

TEST(SignalingManagerStartupTest, ConfigHostStoreFollowsTheCustomHosts) {
  struct Case {
    std::vector<std::string> custom;
    std::vector<std::string> stored;
    std::vector<std::string> after;
  };
  const Case cases[] = {
      // Equal as multisets: the stored order stays.
      {{"b", "a"}, {"a", "b"}, {"a", "b"}},
      {{"a"}, {"a", "a"}, {"a"}},
      {{"c"}, {"a", "b"}, {"c"}},
      // An empty custom list empties the store.
      {{}, {"a"}, {}},
      {{}, {}, {}},
  };
  for (const Case& c : cases) {
    signaling_test::SignalingTestEngine env;
    env.manager()->SetClientConfigStoreFactory(
        std::make_unique<PresetStoreFactory>(c.stored));
    if (!c.custom.empty())
      env.manager()->SetCustomConfigHosts(c.custom);
    env.manager()->Startup();
    EXPECT_EQ(env.manager()->GetCachedConfigHosts(), c.after)
        << c.custom.size() << " custom, " << c.stored.size() << " stored";
  }
}

}  // namespace signaling_manager_test

}  // namespace vexo
