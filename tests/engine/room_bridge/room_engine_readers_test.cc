#include "engine/room_bridge/room_engine_readers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/engine/engine_parameter_types.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "base/engine/vexo_rtc_engine_properties.h"
#include "features/game/spatial_audio_impl.h"
#include "room/connection/signaling_manager.h"
#include "room/core/room_join_engine_info.h"
#include "rtc/util/logsdk/rtc_proxy_info.h"
#include "tests/engine/kit/kit_test_engine.h"

namespace vexo {
namespace {

TEST(RoomEngineReadersTest, ManagerTakesTheEnginePropertiesAtCreation) {
  EngineContextRef engine;
  engine.SetAppId("app-readers");
  CreateEngineProperties(engine);
  std::shared_ptr<EngineProperties> store = GetEngineProperties(engine);
  ASSERT_NE(store, nullptr);
  store->SetConfigHosts({"cfg.example"});
  store->SetAccessHosts({"access.example"});
  store->SetEnvType(1);
  store->SetKaChannel("ka-1");
  ParameterProxyInfo http;
  http.proxy_type = 3;
  http.ip = "10.0.0.8";
  http.port = 3128;
  http.username = "user";
  http.password = "pass";
  store->SetHttpProxyInfo(&http);

  InstallRoomEngineReaders();
  SignalingManager manager(engine);
  manager.InitSignalingManager();
  const SignalingSettings& settings = manager.settings();
  EXPECT_EQ(settings.GetAppId(), "app-readers");
  EXPECT_EQ(settings.GetConfigHosts(), std::vector<std::string>{"cfg.example"});
  EXPECT_EQ(settings.GetEnv(), 1);
  EXPECT_EQ(settings.GetKaChannel(), "ka-1");
  std::shared_ptr<const RtcProxyInfo> proxy =
      settings.GetProxyInfo(kRtcProxyTypeHttp);
  ASSERT_NE(proxy, nullptr);
  EXPECT_EQ(proxy->host, "10.0.0.8");
  EXPECT_EQ(proxy->port, 3128);
  EXPECT_EQ(proxy->user_name, "user");
  EXPECT_EQ(proxy->password, "pass");
  EXPECT_EQ(settings.GetProxyInfo(kRtcProxyTypeSocks5), nullptr);

  // The join request's values come from the same store.
  store->SetReserved45(9);
  store->SetOversea(true);
  store->SetKaMedia(false);
  store->SetCloudProxyList({"proxy.example"});
  P2sPortRange range;
  range.ip = "10.1.2.3";
  store->SetP2sPortRange(&range);
  const RoomJoinEngineInfo join = ReadRoomJoinEngineInfo(engine);
  EXPECT_EQ(join.channel_profile, 9);
  EXPECT_TRUE(join.oversea);
  EXPECT_FALSE(join.ka_media);
  EXPECT_TRUE(join.cloud_proxy);
  EXPECT_EQ(join.cloud_game_user_ip, "10.1.2.3");
  EXPECT_EQ(join.device_id, store->GetDeviceId());

  DestroyEngineProperties(engine);
  EngineContextRegistry::Destroy(engine.engine_id());
}

TEST(RoomEngineReadersTest, EmptyProxyEntryGivesNoRecord) {
  EXPECT_EQ(ToRtcProxyInfo(nullptr), nullptr);
  auto socks = std::make_shared<ParameterProxyInfo>();
  socks->proxy_type = 2;
  socks->ip = "1.2.3.4";
  socks->port = 1080;
  std::shared_ptr<const RtcProxyInfo> proxy = ToRtcProxyInfo(socks);
  ASSERT_NE(proxy, nullptr);
  EXPECT_EQ(proxy->type, kRtcProxyTypeSocks5);
  EXPECT_EQ(proxy->port, 1080);
}

// Spatial audio's switch of the audio engine's spatial rendering reaches
// the engine's audio manager; an engine without a media manager has none.
TEST(RoomEngineReadersTest, SpatialAudioSwitchReachesTheAudioManager) {
  InstallRoomEngineReaders();
  EngineContextRef bare;
  EXPECT_FALSE(SwitchEngineSpatialAudio(bare, true));
  EngineContextRegistry::Destroy(bare.engine_id());

  test::KitTestEngine kit;
  ASSERT_NE(kit.audio_manager(), nullptr);
  EXPECT_TRUE(SwitchEngineSpatialAudio(kit.engine(), true));
  EXPECT_TRUE(SwitchEngineSpatialAudio(kit.engine(), false));
}

}  // namespace
}  // namespace vexo
