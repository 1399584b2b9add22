#include "room/manager/rtc_media_bridge.h"

#include <mutex>
#include <utility>

#include "base/engine/engine_log.h"
#include "base/engine/message_bus.h"
#include "pc/peer_connection/pc_factory_wrapper.h"
#include "room/manager/room_manager.h"
#include "room/room_bus_params.h"
#include "stats/traces/room_telemetry.h"

namespace vexo {
namespace rtc_media_bridge {

constexpr char kSourceFile[] = "rtc_media_bridge";
// A publish limit above 1280 by 720 pixels switches the layout performance
// mode on; 1280 by 720 itself does not.
constexpr int64_t kLayoutPerfPixels = 1280 * 720;

}  // namespace rtc_media_bridge

namespace rtc_media_bridge {

template <typename T>
std::function<std::shared_ptr<T>()> LockOf(std::weak_ptr<T> weak) {
  return [weak] { return weak.lock(); };
}

template <typename T>
std::shared_ptr<T> Call(const std::function<std::shared_ptr<T>()>& lookup) {
  return lookup ? lookup() : nullptr;
}

class PCFactoryBridgeFace : public MediaBridgeFactory {
 public:
  explicit PCFactoryBridgeFace(std::shared_ptr<PCFactoryWrapper> wrapper)
      : wrapper_(std::move(wrapper)) {}
  void SetNetworkThreadPriority(const std::string& config) override {
    wrapper_->SetNetworkThreadPriority(config);
  }

 private:
  std::shared_ptr<PCFactoryWrapper> wrapper_;
};

std::mutex& ObserverLookupMutex() {
  static std::mutex* const mutex = new std::mutex();
  return *mutex;
}

RoomObserverLookup& ObserverLookup() {
  static RoomObserverLookup* const lookup = new RoomObserverLookup();
  return *lookup;
}

}  // namespace rtc_media_bridge

void SetRoomObserverLookup(RoomObserverLookup lookup) {
  std::lock_guard<std::mutex> lock(rtc_media_bridge::ObserverLookupMutex());
  rtc_media_bridge::ObserverLookup() = std::move(lookup);
}

std::shared_ptr<RoomObserver> GetRoomObserverOf(
    const EngineContextRef& engine) {
  RoomObserverLookup lookup;
  {
    std::lock_guard<std::mutex> lock(rtc_media_bridge::ObserverLookupMutex());
    lookup = rtc_media_bridge::ObserverLookup();
  }
  return lookup ? lookup(engine) : nullptr;
}

std::shared_ptr<MediaBridgeFactory> FindMediaBridgeFactory(
    const EngineContextRef& engine) {
  std::shared_ptr<PCFactoryWrapper> wrapper =
      GetPCFactoryWrapper(engine).lock();
  if (!wrapper)
    return nullptr;
  return std::make_shared<rtc_media_bridge::PCFactoryBridgeFace>(
      std::move(wrapper));
}

RtcMediaBridge::RtcMediaBridge(const EngineContextRef& engine,
                               std::weak_ptr<MediaBridgeAudio> audio,
                               std::weak_ptr<MediaBridgeVideo> video,
                               std::weak_ptr<MediaBridgeFactory> factory,
                               std::weak_ptr<MediaBridgeControlConfig> config)
    : RtcMediaBridge(engine,
                     MediaBridgeParts{rtc_media_bridge::LockOf(audio),
                                      rtc_media_bridge::LockOf(video),
                                      rtc_media_bridge::LockOf(factory),
                                      rtc_media_bridge::LockOf(config)}) {}

RtcMediaBridge::RtcMediaBridge(const EngineContextRef& engine,
                               MediaBridgeParts parts)
    : engine_(engine), parts_(std::move(parts)) {}

RtcMediaBridge::~RtcMediaBridge() = default;

std::shared_ptr<MediaBridgeAudio> RtcMediaBridge::Audio() const {
  return rtc_media_bridge::Call(parts_.audio);
}

std::shared_ptr<MediaBridgeVideo> RtcMediaBridge::Video() const {
  return rtc_media_bridge::Call(parts_.video);
}

void RtcMediaBridge::Record(const char* operation) {
  std::string key;
  if (std::shared_ptr<RoomManager> rooms = GetRoomManager(engine_).lock())
    key = rooms->room_key();
  ReportRtcInvokeStatus(engine_, key, "", 0, operation, "", 0);
}

void RtcMediaBridge::OnFirstRoomJoin() {
  Record("OnFirstRoomJoin");
  if (auto audio = Audio()) {
    audio->OnJoinStarting();
    audio->EnableInternalVolumeNotify(true);
  }
}

void RtcMediaBridge::OnFirstRoomJoinSuccess(const RoomJoinConfig& record,
                                            const std::string& room_id) {
  EngineLogMessage(kEngineLogInfo,
                   SourceLocation(rtc_media_bridge::kSourceFile, __LINE__),
                   "OnFirstRoomJoinSuccess", "Media")
      << "OnFirstRoomJoinSuccess";
  Record("OnFirstRoomJoinSuccess");
  std::shared_ptr<MediaBridgeAudio> audio = Audio();
  if (audio)
    audio->ApplyConfig(record.channel_profile, record.config_text);
  std::shared_ptr<MediaBridgeFactory> factory =
      rtc_media_bridge::Call(parts_.factory);
  std::shared_ptr<MediaBridgeControlConfig> config =
      rtc_media_bridge::Call(parts_.config);
  if (factory) {
    factory->SetNetworkThreadPriority(record.config_text);
    if (audio)
      audio->ApplyWhitelistConfig(record.config_text);
  }
  if (factory && config) {
    MediaProfileLimit camera = config->GetProfile(kProfileCameraPublish);
    bool enable = static_cast<int64_t>(camera.width) * camera.height >
                  rtc_media_bridge::kLayoutPerfPixels;
    BusMessage perf(roomparam::kMediaBridgeEnableType,
                    SourceLocation(rtc_media_bridge::kSourceFile, __LINE__));
    perf.AddParam("callback_name", roomparam::MakeCallbackNameParam(126));
    perf.AddParam("enable", roomparam::MakeBoolParam(enable));
    perf.Post(engine_);
    for (MediaProfileKind kind :
         {kProfileCameraPublish, kProfileScreenSharePublish,
          kProfileScreenShareHighFpsPublish, kProfileScreenCastPublish,
          kProfileScreenCastHighFpsPublish, kProfileP2pScreenPublish,
          kProfileP2pScreenHighFpsPublish, kProfileCameraSubscribe,
          kProfileScreenSubscribe}) {
      MediaProfileLimit limit = config->GetProfile(kind);
      limit.width = 0;
      limit.height = 0;
      limit.frame_rate = 0;
      limit.kbps = 0;
      if (kind == kProfileScreenSubscribe) {
        EngineLogMessage(
            kEngineLogInfo,
            SourceLocation(rtc_media_bridge::kSourceFile, __LINE__),
            "OnFirstRoomJoinSuccess", "MeetingAPICall")
            << "SCREEN-ApplyLimitation screen subscribe"
            << ", width: " << limit.width << ", height: " << limit.height
            << ", fps: " << limit.frame_rate << ", kbps: " << limit.kbps;
      }
      config->SetProfile(kind, limit);
      if (kind == kProfileScreenSharePublish) {
        EngineLogMessage(
            kEngineLogInfo,
            SourceLocation(rtc_media_bridge::kSourceFile, __LINE__),
            "OnFirstRoomJoinSuccess", "Media")
            << "SCREEN-ApplyLimitation screen share"
            << ", width: " << limit.width << ", height: " << limit.height
            << ", fps: " << limit.frame_rate << ", kbps: " << limit.kbps;
      }
    }
    std::map<std::string, bool> flags = config->GetRoomPublishFlags();
    flags[room_id] = record.srtp;
    config->SetRoomPublishFlags(flags);
  }
  if (audio) {
    audio->SetInRoom(true);
    audio->SetJoinValue(record.push_audio_timeout);
  }
  if (auto video = Video()) {
    video->SetInRoom(true);
    video->SetMainStreamValue(record.push_video_timeout);
  }
  BusMessage done(roomparam::kMediaBridgeNotifyType,
                  SourceLocation(rtc_media_bridge::kSourceFile, __LINE__));
  done.AddParam("callback_name", roomparam::MakeOpaqueIntParam(0));
  done.Post(engine_);
}

void RtcMediaBridge::OnLastRoomLeave() {
  Record("OnLastRoomLeave");
  if (auto audio = Audio()) {
    audio->EnableInternalVolumeNotify(false);
    audio->SetInRoom(false);
  }
  if (auto video = Video())
    video->SetInRoom(false);
}

void RtcMediaBridge::OnLocalPublisherDestroy() {
  Record("OnLocalPublisherDestroy");
  if (auto video = Video())
    video->SetMainStreamPublishFlag(false);
}

void RtcMediaBridge::OnLocalPublisherCreate(const std::string& room_id) {
  Record("OnLocalPublisherCreate");
  std::shared_ptr<MediaBridgeVideo> video = Video();
  std::shared_ptr<MediaBridgeControlConfig> config =
      rtc_media_bridge::Call(parts_.config);
  if (!video || !config)
    return;
  std::map<std::string, bool> flags = config->GetRoomPublishFlags();
  auto it = flags.find(room_id);
  video->SetMainStreamPublishFlag(it != flags.end() && it->second);
}

void RtcMediaBridge::OnSceneConfigUpdated() {
  if (auto audio = Audio())
    audio->UpdateSceneConfig();
}

void RtcMediaBridge::OnClientConfigUpdated(int32_t channel_profile,
                                           const std::string& config_text) {
  if (auto audio = Audio())
    audio->ApplyConfig(channel_profile, config_text);
}

void RtcMediaBridge::SetMainVideoParams(int32_t a, int32_t b, int32_t c) {
  if (auto video = Video())
    video->SetStreamParams(0, a, b, c, 0);
}

void RtcMediaBridge::ResetAudioConfig() {
  if (auto audio = Audio())
    audio->ResetConfig();
}

void RtcMediaBridge::ApplyAudioConfig(int32_t value,
                                      const std::string& config) {
  if (auto audio = Audio())
    audio->ApplyConfig(value, config);
}

}  // namespace vexo
