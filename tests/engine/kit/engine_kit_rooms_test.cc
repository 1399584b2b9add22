// The engine kit's room settings (fallback options, remote user priority and
// playback volume, the business id) reach the room manager with their
// arguments; the custom encrypt handler reaches the frame and data observer
// registry and decides the encryption settings the factory gets.
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/engine/vexo_rtc_engine_properties.h"
#include "engine/engine_service_components.h"
#include "engine/frames/rtc_frame_data_observer.h"
#include "engine/kit/engine_kit_impl_base.h"
#include "engine/kit/kit_operation.h"
#include "gtest/gtest.h"
#include "media_engine/framework/nbr_memory.h"
#include "room/connection/signaling_manager.h"
#include "room/manager/room_manager.h"
#include "room/manager/room_settings_observer.h"
#include "rtc/util/logsdk/engine_services.h"
#include "tests/engine/kit/kit_test_engine.h"
#include "tests/support/telemetry_calls.h"
#include "vexortc/vexo_rtc_frame_observer.h"

namespace vexo {
namespace test {
namespace engine_kit_rooms_test {

// Records the room manager's broadcasts as "<operation> <arguments>".
class RecordingRoomSettings : public RoomSettingsObserver {
 public:
  void SetPublishFallbackOption(int32_t option) override {
    Add("pub_fallback " + std::to_string(option));
  }
  void SetBusinessId(const std::string& id) override { Add("bid " + id); }
  void SetSubscribeFallbackOption(int32_t option) override {
    Add("sub_fallback " + std::to_string(option));
  }
  void OnNetworkTypeChanged(int32_t) override {}
  void SetRemoteUserPriority(const std::string& room_id,
                             const std::string& user_id,
                             int32_t priority) override {
    Add("priority " + room_id + " " + user_id + " " + std::to_string(priority));
  }
  void SetRemoteAudioPlaybackVolume(const std::string& room_id,
                                    const std::string& user_id,
                                    int32_t volume) override {
    Add("volume " + room_id + " " + user_id + " " + std::to_string(volume));
  }
  void SetFgLabels(const std::string&) override {}
  void SetSharedSourceUserId(const std::string&) override {}
  void SetSharedStreamId(const std::string&, bool) override {}
  void SetUserWorkerType(int32_t) override {}
  void SetGameInfo(const std::string&,
                   const std::string&,
                   const std::string&) override {}
  void SetRemoteVideoConfig(const std::string&,
                            const RoomRemoteVideoConfig&) override {}
  void SetPublisherProfileFlag(bool) override {}

  std::vector<std::string> calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }

 private:
  void Add(const std::string& call) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(call);
  }
  std::mutex mutex_;
  std::vector<std::string> calls_;
};

// Flips every bit of the payload.
class InvertingHandler : public vexortc::IEncryptHandler {
 public:
  int onEncryptRawData(const uint8_t* data,
                       int size,
                       uint8_t* out,
                       int out_capacity) override {
    return Invert(data, size, out, out_capacity);
  }
  int onDecryptRawData(const uint8_t* data,
                       int size,
                       uint8_t* out,
                       int out_capacity) override {
    return Invert(data, size, out, out_capacity);
  }
  int calls = 0;

 private:
  int Invert(const uint8_t* data, int size, uint8_t* out, int capacity) {
    ++calls;
    if (size > capacity)
      return 0;
    for (int i = 0; i < size; ++i)
      out[i] = static_cast<uint8_t>(~data[i]);
    return size;
  }
};

class EngineKitRoomsTest : public ::testing::Test {
 protected:
  EngineKitRoomsTest() {
    CreateEngineProperties(engine_.engine());
    CreateRoomManagerComponent(engine_.engine());
    rooms_ = GetRoomManager(engine_.engine()).lock();
    rooms_->AddSettingsObserver(&observer_);
    kit_ = std::make_unique<EngineKitImplBase>(engine_.engine(), "app");
  }
  ~EngineKitRoomsTest() override {
    kit_.reset();
    rooms_->RemoveSettingsObserver(&observer_);
  }

  std::string LastCallMessage(const std::string& name) {
    std::string message = "(none)";
    for (const TelemetryCall& event : engine_.ApiCalls())
      if (ArgText(event, 0) == name)
        message = ArgText(event, 2);
    return message;
  }

  KitTestEngine engine_;
  std::shared_ptr<RoomManager> rooms_;
  RecordingRoomSettings observer_;
  std::unique_ptr<EngineKitImplBase> kit_;
};

TEST_F(EngineKitRoomsTest, RoomSettingsReachTheRoomManager) {
  EXPECT_EQ(kit_->SetPublishFallbackOption(
                static_cast<vexortc::PublishFallbackOption>(1)),
            0);
  EXPECT_EQ(kit_->SetSubscribeFallbackOption(
                static_cast<vexortc::SubscribeFallbackOption>(2)),
            0);
  EXPECT_EQ(
      kit_->SetRemoteUserPriority(
          "room-1", "peer", static_cast<vexortc::RemoteUserPriority>(200)),
      0);
  EXPECT_EQ(kit_->SetRemoteAudioPlaybackVolume("room-1", "peer", 35), 0);
  // Null texts are read as empty.
  EXPECT_EQ(kit_->SetRemoteAudioPlaybackVolume(nullptr, nullptr, 0), 0);
  EXPECT_EQ(kit_->SetBusinessId("biz-7"), 0);
  engine_.Flush();
  EXPECT_EQ(observer_.calls(),
            (std::vector<std::string>{
                "pub_fallback 1", "sub_fallback 2", "priority room-1 peer 200",
                "volume room-1 peer 35", "volume   0", "bid biz-7"}));
  RoomSettings settings = rooms_->GetRoomSettings();
  EXPECT_EQ(settings.publish_fallback_option, 1);
  EXPECT_EQ(settings.subscribe_fallback_option, 2);
  EXPECT_EQ(settings.business_id, "biz-7");
  EXPECT_EQ(settings.remote_user_priorities["room-1"]["peer"], 200);

  EXPECT_EQ(LastCallMessage("SetPublishFallbackOption"), "{option: 1}");
  EXPECT_EQ(LastCallMessage("SetSubscribeFallbackOption"), "{option: 2}");
  EXPECT_EQ(LastCallMessage("SetRemoteUserPriority"),
            "{room_id: room-1, user_id: peer, priority: 200}");
  EXPECT_EQ(LastCallMessage("SetRemoteAudioPlaybackVolume"),
            "{room_id: , user_id: , volume: 0}");
  EXPECT_TRUE(engine_.LogContains(
      "SetRemoteUserPriority,room_id room-1 user_id: peer priority: 200"));
  EXPECT_FALSE(engine_.LogContains("RoomManager not available"));
}

TEST_F(EngineKitRoomsTest, UnchangedSettingsAreNotBroadcastAgain) {
  kit_->SetSubscribeFallbackOption(
      static_cast<vexortc::SubscribeFallbackOption>(1));
  kit_->SetSubscribeFallbackOption(
      static_cast<vexortc::SubscribeFallbackOption>(1));
  kit_->SetBusinessId("same");
  kit_->SetBusinessId("same");
  // A refused id reaches nobody.
  EXPECT_EQ(kit_->SetBusinessId("no spaces"), -6002);
  engine_.Flush();
  EXPECT_EQ(observer_.calls(),
            (std::vector<std::string>{"sub_fallback 1", "bid same"}));
}

TEST(EngineKitNoRoomsTest, RoomSettingsWithoutARoomManagerDoNothing) {
  KitTestEngine engine;
  CreateEngineProperties(engine.engine());
  EngineKitImplBase kit(engine.engine(), "app");
  EXPECT_EQ(kit.SetPublishFallbackOption(
                static_cast<vexortc::PublishFallbackOption>(1)),
            0);
  EXPECT_EQ(kit.SetRemoteAudioPlaybackVolume("r", "u", 10), 0);
  EXPECT_EQ(kit.SetBusinessId("biz"), 0);
  engine.Flush();
  EXPECT_EQ(kit.GetBusinessId(), "biz");
  EXPECT_FALSE(engine.LogContains("RoomManager not available"));
}

TEST_F(EngineKitRoomsTest, CustomEncryptHandlerReachesTheRegistry) {
  std::shared_ptr<FrameDataObserver> registry =
      GetFrameDataObserverOf(engine_.engine());
  ASSERT_TRUE(registry);
  InvertingHandler handler;
  kit_->SetCustomizeEncryptHandler(&handler);
  // Registered on the caller's thread, before the posted settings run.
  EXPECT_TRUE(registry->HasEncryptHandler());
  engine_.Flush();
  EncryptionSettings settings = engine_.factory_wrapper()->encrypt_info();
  EXPECT_TRUE(settings.key.empty());
  EXPECT_EQ(settings.cipher, 1);
  EXPECT_TRUE(settings.custom_handler);
  EXPECT_EQ(LastCallMessage("SetCustomizeEncryptHandler"),
            "{handler: " + KitPointerText(&handler) + "}");

  // The media side's payloads go through the application's handler.
  auto payload = std::make_shared<nbr::NBRCpuMemory>(4);
  payload->set_size(4);
  std::memcpy(payload->mutable_data(), "\x01\x02\x03\x04", 4);
  std::shared_ptr<nbr::NBRCpuMemory> sealed =
      registry->EncryptAudioFrame(payload);
  ASSERT_TRUE(sealed);
  ASSERT_EQ(sealed->size(), 4u);
  EXPECT_EQ(sealed->data()[0], 0xFE);
  EXPECT_EQ(handler.calls, 1);

  // A later cipher type 0 keeps the custom handler.
  kit_->SetEncryptInfo(static_cast<vexortc::EncryptType>(0), "k", 1);
  engine_.Flush();
  EXPECT_EQ(engine_.factory_wrapper()->encrypt_info().cipher, 1);
  EXPECT_TRUE(engine_.factory_wrapper()->encrypt_info().custom_handler);

  // Null removes the handler and switches custom encryption off.
  kit_->SetCustomizeEncryptHandler(nullptr);
  EXPECT_FALSE(registry->HasEncryptHandler());
  engine_.Flush();
  EXPECT_EQ(engine_.factory_wrapper()->encrypt_info().cipher, 0);
  EXPECT_FALSE(engine_.factory_wrapper()->encrypt_info().custom_handler);
  EXPECT_EQ(LastCallMessage("SetCustomizeEncryptHandler"),
            "{handler: 0x0000000000000000}");
  EXPECT_EQ(registry->EncryptAudioFrame(payload), payload);
  EXPECT_EQ(handler.calls, 1);
  EXPECT_FALSE(engine_.LogContains("FrameDataObserver not available"));
}

TEST_F(EngineKitRoomsTest, MediaIoWithoutAFactoryOnlyRecords) {
  // The flags are four octets: audio encoding, video encoding, audio
  // decoding, video decoding.
  const uint8_t flags[4] = {1, 0, 1, 1};
  EXPECT_EQ(kit_->SetupEngineMediaIo(flags), 0);
  EXPECT_EQ(kit_->SetupEngineMediaIo(nullptr), -1);
  engine_.Flush();
  EXPECT_EQ(LastCallMessage("SetupEngineMediaIo"),
            "{SetupEngineMediaIo: , enable_audio_encoding: 1, "
            "enable_video_encoding: 0, enable_audio_decoding: 1, "
            "enable_video_decoding: 1}");
  EXPECT_FALSE(engine_.LogContains("PCFactoryWrapper not available"));
}

TEST(EngineKitCloudProxyTest, ProxyChangeReachesTheSignalingManager) {
  KitTestEngine engine;
  CreateEngineProperties(engine.engine());
  CreateNetworkThreadComponent(engine.engine());
  CreateSignalingManager(engine.engine());
  ASSERT_TRUE(GetSignalingManager(engine.engine()));
  {
    EngineKitImplBase kit(engine.engine(), "app");
    vexortc::CloudProxyInfo info;
    info.cloud_proxy_ip = "10.0.0.2";
    info.cloud_proxy_port = 8080;
    vexortc::CloudProxyConfiguration config;
    config.cloud_proxies = &info;
    config.cloud_proxy_count = 1;
    // The change runs on the worker queue while the caller waits: the
    // signaling manager has logged it when the call returns.
    kit.StartCloudProxy(config, true);
    EXPECT_TRUE(engine.LogContains("Signaling manager change cloud proxy"));
    EXPECT_FALSE(engine.LogContains("SignalingManager not available"));
  }
  DestroySignalingManager(engine.engine());
}

}  // namespace engine_kit_rooms_test
}  // namespace test
}  // namespace vexo
