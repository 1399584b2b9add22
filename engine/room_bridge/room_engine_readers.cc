#include "engine/room_bridge/room_engine_readers.h"

#include <mutex>
#include <string>

#include "base/engine/engine_parameter_types.h"
#include "base/engine/vexo_rtc_engine_properties.h"
#include "engine/audio/rtc_audio_manager.h"
#include "engine/components/stream_info_registry.h"
#include "engine/components/vexo_rtc_vpaas_manager.h"
#include "engine/engine_service_components.h"
#include "engine/room_bridge/room_canvas_registry_adapter.h"
#include "engine/room_bridge/room_media_control_adapter.h"
#include "engine/room_bridge/room_remote_audio_receiver.h"
#include "engine/video_manager/dar_evuro_manager.h"
#include "engine/video_manager/remote_video_sink_relay.h"
#include "features/game/spatial_audio_impl.h"
#include "pc/peer_connection/pc_factory_wrapper.h"
#include "room/connection/ice_connection_manager_engine_info.h"
#include "room/connection/signaling_manager.h"
#include "room/core/room_join_engine_info.h"
#include "room/core/room_remote_stream_table.h"
#include "room/manager/rtc_media_bridge.h"
#include "room/media_stream_description.h"
#include "room/streams/abstract_stream.h"
#include "room/streams/local_publish_stream.h"
#include "room/streams/remote_media_tracks.h"
#include "room/streams/room_audio_tracks.h"
#include "room/streams/room_video_tracks.h"
#include "rtc/util/logsdk/rtc_proxy_info.h"
#include "stats/dc_message_stats.h"
#include "stats/stream_stats/stats_cache.h"

namespace vexo {
namespace room_engine_readers {

SignalingEngineSettings ReadSettings(const EngineContextRef& engine) {
  SignalingEngineSettings settings;
  settings.app_id = engine.app_id();
  std::shared_ptr<EngineProperties> properties = GetEngineProperties(engine);
  if (!properties)
    return settings;
  settings.app_id = properties->GetAppId();
  settings.default_device_id = properties->GetDefaultDeviceId();
  settings.device_id = properties->GetDeviceId();
  settings.env = properties->GetEnvType();
  settings.config_hosts = properties->GetConfigHosts();
  settings.debug_access_host = properties->GetDebugAccessHost();
  settings.custom_media_server_ip = properties->GetCustomMediaServerIp();
  settings.access_hosts = properties->GetAccessHosts();
  settings.http_proxy = ToRtcProxyInfo(properties->GetHttpProxyInfo());
  settings.https_proxy = ToRtcProxyInfo(properties->GetHttpsProxyInfo());
  settings.socks5_proxy = ToRtcProxyInfo(properties->GetSocks5ProxyInfo());
  settings.ka_channel = properties->GetKaChannel();
  settings.enable_ka_media = properties->GetKaMedia();
  settings.vendor_type = properties->GetVendorType();
  settings.post_processing_info = properties->GetPostProcessingInfo();
  settings.expected_idc = properties->GetExpectedIdc();
  return settings;
}

SignalingManager::GetConfigEngineInfo ReadConfigInfo(
    const EngineContextRef& engine) {
  SignalingManager::GetConfigEngineInfo info;
  std::shared_ptr<EngineProperties> properties = GetEngineProperties(engine);
  if (!properties)
    return info;
  info.ab_label = properties->GetAbLabel();
  if (auto https = properties->GetHttpsProxyInfo())
    info.https_proxy_host = https->ip;
  if (auto http = properties->GetHttpProxyInfo())
    info.http_proxy_host = http->ip;
  return info;
}

RoomJoinEngineInfo ReadJoinInfo(const EngineContextRef& engine) {
  RoomJoinEngineInfo info;
  std::shared_ptr<EngineProperties> properties = GetEngineProperties(engine);
  if (!properties)
    return info;
  info.simulator_type = properties->GetAutoTestSimulatorType();
  info.default_device_id = properties->GetDefaultDeviceId();
  info.device_id = properties->GetDeviceId();
  info.channel_profile = properties->GetReserved45();
  info.service_type = properties->GetServiceType();
  info.ab_label = properties->GetAbLabel();
  info.oversea = properties->IsOversea();
  if (auto range = properties->GetP2sPortRange())
    info.cloud_game_user_ip = range->ip;
  info.cloud_proxy = !properties->GetCloudProxyList().empty();
  info.require_p2p = properties->GetReserved37();
  info.ka_media = properties->GetKaMedia();
  return info;
}

IceConnectionEngineInfo ReadIceConnectionInfo(const EngineContextRef& engine) {
  IceConnectionEngineInfo info;
  std::shared_ptr<EngineProperties> properties = GetEngineProperties(engine);
  if (!properties)
    return info;
  info.room_key = properties->GetRoomKey();
  if (auto nat64 = properties->GetNat64Config()) {
    info.nat64_enable = nat64->enable;
    info.nat64_prefix = nat64->prefix;
  }
  if (auto range = properties->GetP2sPortRange()) {
    info.has_p2s_port_range = true;
    info.p2s_start_port = range->start_port;
    info.p2s_end_port = range->end_port;
    info.p2s_ip = range->ip;
  }
  if (auto range = properties->GetLocalPortRange()) {
    info.has_local_port_range = true;
    info.local_start_port = range->start_port;
    info.local_end_port = range->end_port;
  }
  info.require_p2p = properties->GetReserved37();
  if (auto proxy = properties->GetSocks5ProxyInfo()) {
    if (!proxy->ip.empty())
      info.socks5_proxy = proxy->ip + ":" + std::to_string(proxy->port);
  }
  info.media_server_ip = properties->GetMediaServerIp();
  info.oversea = properties->IsOversea();
  info.ab_label = properties->GetAbLabel();
  return info;
}

// The engine's video manager; null before the media manager exists.
std::shared_ptr<DarEvuroManager> VideoManagerOf(
    const EngineContextRef& engine) {
  std::shared_ptr<RtcMediaManager> media = GetMediaManagerComponent(engine);
  return media ? media->GetVideoManager().lock() : nullptr;
}

}  // namespace room_engine_readers

std::shared_ptr<const RtcProxyInfo> ToRtcProxyInfo(
    const std::shared_ptr<const ParameterProxyInfo>& info) {
  if (!info)
    return nullptr;
  auto proxy = std::make_shared<RtcProxyInfo>();
  proxy->type = info->proxy_type;
  proxy->host = info->ip;
  proxy->port = info->port;
  proxy->user_name = info->username;
  proxy->password = info->password;
  proxy->enable_dual_proxy = info->enable_dual_proxy;
  return proxy;
}

void InstallRoomEngineReaders() {
  static std::once_flag once;
  std::call_once(once, [] {
    SetSignalingEngineSettingsReader(&room_engine_readers::ReadSettings);
    SignalingManager::SetGetConfigEngineInfoReader(
        &room_engine_readers::ReadConfigInfo);
    SetRoomJoinEngineInfoReader(&room_engine_readers::ReadJoinInfo);
    SetDcMessageStatsReader([](const EngineContextRef& engine) {
      std::shared_ptr<StatsReportController> controller =
          GetStatsReportController(engine);
      return controller ? controller->GetStatsCollector()
                        : std::weak_ptr<DcMessageStats>();
    });
    SetStreamInfoProviderRegistrar([](const EngineContextRef& engine,
                                      StreamInfoProvider* provider, bool add) {
      std::shared_ptr<StreamInfoRegistry> registry =
          GetStreamInfoRegistry(engine).lock();
      if (!registry)
        return;
      if (add)
        registry->AddProvider(provider);
      else
        registry->RemoveProvider(provider);
    });
    SetStatsCacheReader([](const EngineContextRef& engine) {
      std::shared_ptr<StatsReportController> controller =
          GetStatsReportController(engine);
      return controller ? controller->GetStatsCache()
                        : std::weak_ptr<StatsCache>();
    });
    SetIceConnectionEngineInfoReader(
        &room_engine_readers::ReadIceConnectionInfo);
    SetRoomCanvasRegistryLookup(&FindRoomCanvasRegistry);
    SetRoomMediaControlLookup(&FindRoomMediaControl);
    SetRoomRemoteStreamTableLookup(&FindRoomRemoteStreamTable);
    PCFactoryWrapper::SetAudioFrameReceiverMaker(&MakeRemoteAudioFrameReceiver);
    SetRoomVideoSendObserverLookup([](const EngineContextRef& engine,
                                      int32_t stream_index) -> TrackObserver* {
      std::shared_ptr<DarEvuroManager> video =
          room_engine_readers::VideoManagerOf(engine);
      std::shared_ptr<VideoManagerTrack> track =
          video ? video->GetOrCreateLocalVideoTrack(stream_index) : nullptr;
      return track ? track->GetSendTrackObserver() : nullptr;
    });
    SetRoomRemoteVideoRendererLookup(&MakeRemoteVideoSinkRelay);
    SetRoomLocalVideoTrackLookup(
        [](const EngineContextRef& engine,
           int32_t stream_index) -> std::shared_ptr<LocalVideoTrack> {
          std::shared_ptr<DarEvuroManager> video =
              room_engine_readers::VideoManagerOf(engine);
          std::shared_ptr<VideoManagerTrack> track =
              video ? video->GetOrCreateLocalVideoTrack(stream_index) : nullptr;
          return track ? track->GetRoomTrack() : nullptr;
        });
    SetRoomRemoteVideoTrackMaker(
        [](const EngineContextRef& engine,
           const StreamIdentity& stream) -> std::shared_ptr<RemoteVideoTrack> {
          std::shared_ptr<DarEvuroManager> video =
              room_engine_readers::VideoManagerOf(engine);
          std::shared_ptr<VideoManagerRemoteTrack> track =
              video ? video->MakeRemoteVideoTrack(stream.media_stream_id)
                    : nullptr;
          if (!track)
            return nullptr;
          auto description =
              std::make_shared<audio_tracks::MediaStreamDescription>();
          description->stream_key = stream.media_stream_id;
          description->stream_id = stream.media_stream_id;
          description->user_id = stream.user_id;
          description->room_id = stream.room_id;
          description->session_id = stream.room_session_id;
          description->stream_index = stream.stream_index;
          track->SetStreamDescription(description);
          return std::dynamic_pointer_cast<RemoteVideoTrack>(track);
        });
    // Each stream subscriber's audio receive track reaches an engine remote
    // audio track, which reports the stream's first played audio frame.
    SetRoomRemoteAudioReceiveObserverMaker(
        &MakeEngineRemoteAudioReceiveObserver);
    // The room observer the server configuration manager holds: the media
    // manager's bridge from its start-up to its shut-down.
    SetRoomObserverLookup(
        [](const EngineContextRef& engine) -> std::shared_ptr<RoomObserver> {
          std::shared_ptr<VpaasManager> vpaas = GetVpaasManager(engine);
          return vpaas ? vpaas->room_observer() : nullptr;
        });
    // Spatial audio switches the audio engine's spatial rendering through
    // the media manager's audio manager.
    SetEngineSpatialAudioSwitch([](const EngineContextRef& engine,
                                   bool enable) {
      std::shared_ptr<RtcMediaManager> media = GetMediaManagerComponent(engine);
      std::shared_ptr<RtcAudioManager> audio =
          media ? media->GetAudioManager().lock() : nullptr;
      if (!audio)
        return false;
      audio->EnableSpatialAudio(enable);
      return true;
    });
  });
}

}  // namespace vexo
