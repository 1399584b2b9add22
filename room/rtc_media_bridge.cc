#include "room/rtc_media_bridge.h"

#include <utility>

#include "base/engine/engine_log.h"
#include "base/engine/message_bus.h"
#include "room/room_bus_params.h"
#include "room/room_manager.h"
#include "stats/traces/room_telemetry.h"

namespace vexo {
namespace rtc_media_bridge {

constexpr char kSourceFile[] = "rtc_media_bridge";
// A publish limit above 1280 by 720 pixels switches the layout performance
// mode on; 1280 by 720 itself does not.
constexpr int64_t kLayoutPerfPixels = 1280 * 720;

}  // namespace rtc_media_bridge

RtcMediaBridge::RtcMediaBridge(const EngineContextRef& engine,
                               std::weak_ptr<MediaBridgeAudio> audio,
                               std::weak_ptr<MediaBridgeVideo> video,
                               std::weak_ptr<MediaBridgeFactory> factory,
                               std::weak_ptr<MediaBridgeControlConfig> config)
    : engine_(engine),
      audio_(std::move(audio)),
      video_(std::move(video)),
      factory_(std::move(factory)),
      config_(std::move(config)) {}

RtcMediaBridge::~RtcMediaBridge() = default;

void RtcMediaBridge::Record(const char* operation) {
  std::string key;
  if (std::shared_ptr<RoomManager> rooms = GetRoomManager(engine_).lock())
    key = rooms->room_key();
  ReportRtcInvokeStatus(engine_, key, "", 0, operation, "", 0);
}

void RtcMediaBridge::OnFirstRoomJoin() {
  Record("OnFirstRoomJoin");
  if (auto audio = audio_.lock())
    audio->EnableInternalVolumeNotify(true);
}

void RtcMediaBridge::OnFirstRoomJoinSuccess(const MediaJoinRecord& record,
                                            const std::string& room_id) {
  EngineLogMessage(kEngineLogInfo,
                   SourceLocation(rtc_media_bridge::kSourceFile, __LINE__),
                   "OnFirstRoomJoinSuccess", "Media")
      << "OnFirstRoomJoinSuccess";
  Record("OnFirstRoomJoinSuccess");
  std::shared_ptr<MediaBridgeAudio> audio = audio_.lock();
  if (audio)
    audio->ApplyConfig(record.audio_config_value, record.config);
  std::shared_ptr<MediaBridgeFactory> factory = factory_.lock();
  std::shared_ptr<MediaBridgeControlConfig> config = config_.lock();
  if (factory) {
    factory->SetNetworkThreadPriority(record.config);
    if (audio)
      audio->ApplyWhitelistConfig(record.config);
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
    flags[room_id] = record.room_publish_flag;
    config->SetRoomPublishFlags(flags);
  }
  if (audio) {
    audio->SetInRoom(true);
    audio->SetJoinValue(record.audio_value);
  }
  if (auto video = video_.lock()) {
    video->SetInRoom(true);
    video->SetMainStreamValue(record.video_value);
  }
  BusMessage done(roomparam::kMediaBridgeNotifyType,
                  SourceLocation(rtc_media_bridge::kSourceFile, __LINE__));
  done.AddParam("callback_name", roomparam::MakeOpaqueIntParam(0));
  done.Post(engine_);
}

void RtcMediaBridge::OnLastRoomLeave() {
  Record("OnLastRoomLeave");
  if (auto audio = audio_.lock()) {
    audio->EnableInternalVolumeNotify(false);
    audio->SetInRoom(false);
  }
  if (auto video = video_.lock())
    video->SetInRoom(false);
}

void RtcMediaBridge::OnLocalPublisherDestroy() {
  Record("OnLocalPublisherDestroy");
  if (auto video = video_.lock())
    video->SetMainStreamPublishFlag(false);
}

void RtcMediaBridge::OnLocalPublisherCreate(const std::string& room_id) {
  Record("OnLocalPublisherCreate");
  std::shared_ptr<MediaBridgeVideo> video = video_.lock();
  std::shared_ptr<MediaBridgeControlConfig> config = config_.lock();
  if (!video || !config)
    return;
  std::map<std::string, bool> flags = config->GetRoomPublishFlags();
  auto it = flags.find(room_id);
  video->SetMainStreamPublishFlag(it != flags.end() && it->second);
}

void RtcMediaBridge::SetMainVideoParams(int32_t a, int32_t b, int32_t c) {
  if (auto video = video_.lock())
    video->SetStreamParams(0, a, b, c, 0);
}

void RtcMediaBridge::ResetAudioConfig() {
  if (auto audio = audio_.lock())
    audio->ResetConfig();
}

void RtcMediaBridge::ApplyAudioConfig(int32_t value,
                                      const std::string& config) {
  if (auto audio = audio_.lock())
    audio->ApplyConfig(value, config);
}

}  // namespace vexo
