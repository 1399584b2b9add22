#include "engine/kit/engine_kit_impl_base.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

#include <json/json.h>

#include "base/engine/engine_clock.h"
#include "base/engine/engine_log.h"
#include "base/engine/message_bus.h"
#include "base/engine/vexo_rtc_engine_properties.h"
#include "engine/audio/rtc_audio_manager.h"
#include "engine/bus/vexo_rtc_api_params.h"
#include "engine/bus/vexo_rtc_bus_params.h"
#include "engine/engine_service_components.h"
#include "engine/frames/media_holders.h"
#include "engine/frames/rtc_frame_data_observer.h"
#include "engine/kit/kit_operation.h"
#include "engine/media_manager/rtc_media_manager.h"
#include "engine/video_manager/dar_evuro_manager.h"
#include "media_engine/engine/nbr_media_engine.h"
#include "pc/api/peer_connection_factory_interface.h"
#include "pc/peer_connection/pc_factory_wrapper.h"
#include "room/connection/network_probe_signaling.h"
#include "room/connection/signaling_manager.h"
#include "room/manager/room_manager.h"
#include "room/manager/vexo_rtc_post_process_manager.h"
#include "rtc/util/logsdk/async_http_client.h"
#include "rtc/util/logsdk/engine_services.h"
#include "rtc/util/logsdk/log_report.h"
#include "rtc/util/logsdk/wlan_monitor.h"
#include "stats/network_probe/network_probe_manager.h"
#include "stats/traces/callback_names.h"
#include "stats/traces/room_telemetry.h"
#include "stats/traces/telemetry_identity.h"

#define ENGINE_KIT_LOG VEXO_ENGINE_LOG(kEngineLogInfo, "RtcApiCall")

namespace vexo {
namespace engine_kit_impl_base {

constexpr int32_t kBusSignalingEvent = 0x1000E;
constexpr int kSignalingIceInterrupt = 9;
constexpr size_t kEncryptionKeySize = 36;
constexpr int kBusinessIdInvalid = -6002;
constexpr size_t kMaxBusinessIdSize = 128;
constexpr int kAudioOptionPreprocessSubthread = 12;

std::string TextOrEmpty(const char* text) {
  return text ? std::string(text) : std::string();
}

bool BusinessIdValid(const char* id) {
  if (!id || !*id)
    return false;
  size_t size = std::strlen(id);
  if (size > kMaxBusinessIdSize)
    return false;
  for (size_t i = 0; i < size; ++i) {
    char c = id[i];
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
              (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '@' ||
              c == '_';
    if (!ok)
      return false;
  }
  return true;
}

// Octets the built-in cipher of a type reads from the key.
size_t CipherKeySize(int cipher_type) {
  return (cipher_type == 2 || cipher_type == 4) ? 32 : 16;
}

const char* ScreenMediaTypeName(int type) {
  switch (type) {
    case 0:
      return "VideoOnly";
    case 1:
      return "AudioOnly";
    case 2:
      return "VideoAndAudio";
    default:
      return "unknow_MediaType";
  }
}

}  // namespace engine_kit_impl_base

const std::map<int, std::string>& NetworkTypeNames() {
  static const auto* names = new std::map<int, std::string>{
      {-1, "NetworkTypeUnknown"}, {0, "NetworkTypeDisconnected"},
      {1, "NetworkTypeLAN"},      {2, "NetworkTypeWIFI"},
      {3, "NetworkTypeMobile2G"}, {4, "NetworkTypeMobile3G"},
      {5, "NetworkTypeMobile4G"}, {6, "NetworkTypeMobile5G"},
  };
  return *names;
}

const char* NetworkTypeShortName(int type) {
  static const char* const kShortNames[] = {"DISCONNECTED", "LAN", "WIFI", "2G",
                                            "3G",           "4G",  "5G"};
  if (type < 0 || type > 6)
    return "UNKNOWN";
  return kShortNames[type];
}

EngineKitImplBase::EngineKitImplBase(const EngineContextRef& engine,
                                     const std::string& app_id)
    : engine_(engine),
      app_id_(app_id),
      probe_manager_(std::make_unique<NetworkProbeManager>(app_id, engine_)) {
  if (std::shared_ptr<RtcMediaManager> media =
          GetMediaManagerComponent(engine_)) {
    audio_manager_ = media->GetAudioManager();
    frame_data_observer_ = media->GetFrameDataObserver();
  }
  room_manager_ = GetRoomManager(engine_);
  media_control_ = GetMediaControlConfigerComponent(engine_);
  subscriber_name_ = KitPointerText(this);
  MessageBus::Subscribe(
      engine_kit_impl_base::kBusSignalingEvent,
      Wrap([this](const BusMessage& message) { OnSignalingEvent(message); }),
      subscriber_name_, engine_);
  if (std::shared_ptr<NetworkProbeSignaling> signaling =
          MakeNetworkProbeSignaling(engine_))
    probe_manager_->SetSignalingManager(signaling);
  stream_manager_ = GetStreamManager(engine_);
}

EngineKitImplBase::~EngineKitImplBase() {
  MessageBus::Unsubscribe(engine_kit_impl_base::kBusSignalingEvent,
                          subscriber_name_, engine_);
  probe_manager_->Shutdown();
  probe_manager_->ReleaseResources();
  business_id_.clear();
  SetTelemetryBusinessId(engine_, std::string());
  Invalidate();
  probe_manager_.reset();
}

void EngineKitImplBase::Record(const char* api_name,
                               const std::string& params,
                               int32_t status) {
  RecordKitApiCall(engine_, api_name, status, params);
}

template <typename F>
bool EngineKitImplBase::Post(F work) {
  return PostGuardedTask(engine_.GetWorkerQueue(), *this, VEXO_FROM_HERE,
                         std::move(work));
}

// Settings -------------------------------------------------------------------

int EngineKitImplBase::SetPublishFallbackOption(
    vexortc::PublishFallbackOption option) {
  Record("SetPublishFallbackOption",
         FormatApiParamInt("option", static_cast<int>(option)));
  std::weak_ptr<RoomManager> rooms = room_manager_;
  int32_t value = static_cast<int32_t>(option);
  Post([rooms, value] {
    if (std::shared_ptr<RoomManager> manager = rooms.lock())
      manager->SetPublishFallbackOption(value);
  });
  return 0;
}

int EngineKitImplBase::SetSubscribeFallbackOption(
    vexortc::SubscribeFallbackOption option) {
  Record("SetSubscribeFallbackOption",
         FormatApiParamInt("option", static_cast<int>(option)));
  std::weak_ptr<RoomManager> rooms = room_manager_;
  int32_t value = static_cast<int32_t>(option);
  Post([rooms, value] {
    if (std::shared_ptr<RoomManager> manager = rooms.lock())
      manager->SetSubscribeFallbackOption(value);
  });
  return 0;
}

int EngineKitImplBase::SetRemoteUserPriority(
    const char* room_id,
    const char* user_id,
    vexortc::RemoteUserPriority priority) {
  std::string room = engine_kit_impl_base::TextOrEmpty(room_id);
  std::string user = engine_kit_impl_base::TextOrEmpty(user_id);
  int value = priority;
  Record("SetRemoteUserPriority",
         FormatApiParams(
             {{"room_id", room}, {"user_id", user}, {"priority", value}}));
  ENGINE_KIT_LOG << "SetRemoteUserPriority,room_id " << room
                 << " user_id: " << user << " priority: " << value;
  Post([rooms = room_manager_, room, user, value] {
    if (std::shared_ptr<RoomManager> manager = rooms.lock())
      manager->SetRemoteUserPriority(room, user, value);
  });
  return 0;
}

int EngineKitImplBase::SetRemoteAudioPlaybackVolume(const char* room_id,
                                                    const char* user_id,
                                                    int volume) {
  std::string room = engine_kit_impl_base::TextOrEmpty(room_id);
  std::string user = engine_kit_impl_base::TextOrEmpty(user_id);
  Record("SetRemoteAudioPlaybackVolume",
         FormatApiParams(
             {{"room_id", room}, {"user_id", user}, {"volume", volume}}));
  Post([rooms = room_manager_, room, user, volume] {
    if (std::shared_ptr<RoomManager> manager = rooms.lock())
      manager->SetRemoteAudioPlaybackVolume(room, user, volume);
  });
  return 0;
}

int EngineKitImplBase::SetBusinessId(const char* business_id) {
  if (!engine_kit_impl_base::BusinessIdValid(business_id))
    return engine_kit_impl_base::kBusinessIdInvalid;
  std::string id(business_id);
  if (id == business_id_)
    return 0;
  business_id_ = id;
  ENGINE_KIT_LOG << "SetBusinessId, business_id: " << id;
  Post([rooms = room_manager_, id] {
    if (std::shared_ptr<RoomManager> manager = rooms.lock())
      manager->SetBusinessId(id);
  });
  if (std::shared_ptr<EngineProperties> properties =
          GetEngineProperties(engine_))
    properties->SetBusinessId(id);
  return 0;
}

std::string EngineKitImplBase::GetBusinessId() {
  return business_id_;
}

// Encryption
// -------------------------------------------------------------------

void EngineKitImplBase::SetEncryptInfo(vexortc::EncryptType aes_type,
                                       const char* key,
                                       int key_size) {
  if (!key || key_size <= 0)
    return;
  int cipher_type = aes_type;
  ENGINE_KIT_LOG << "SetEncryptInfo, encrypt_type: " << cipher_type;
  std::string params = FormatApiParamInt("encrypt_type", cipher_type);
  if (cipher_type < 0 || cipher_type > 4) {
    // An unknown cipher never switches encryption off.
    VEXO_ENGINE_LOG(kEngineLogWarning, "RtcApiCall")
        << "SetEncryptInfo, unknown encrypt_type: " << cipher_type;
    Record("SetEncryptInfo", params, kKitApiCallFailed);
    return;
  }
  Record("SetEncryptInfo", params);
  if (cipher_type != 0 &&
      static_cast<size_t>(key_size) <
          engine_kit_impl_base::CipherKeySize(cipher_type)) {
    VEXO_ENGINE_LOG(kEngineLogWarning, "RtcApiCall")
        << "SetEncryptInfo, key shorter than the cipher uses, encrypt_type: "
        << cipher_type << ", key_size: " << key_size;
  }
  PostEncryptInfo(std::vector<uint8_t>(key, key + key_size), cipher_type);
}

void EngineKitImplBase::PostEncryptInfo(std::vector<uint8_t> key,
                                        int cipher_type) {
  Post([engine = engine_, registry = frame_data_observer_, key = std::move(key),
        cipher_type] {
    EncryptionSettings settings;
    if (cipher_type != 0) {
      // Peers pad the key with 0x01 to 36 octets the same way.
      settings.key.assign(engine_kit_impl_base::kEncryptionKeySize, 0x01);
      size_t copy = std::min(key.size(), settings.key.size());
      std::copy(key.begin(), key.begin() + copy, settings.key.begin());
      settings.cipher = cipher_type + 1;
      settings.custom_handler = false;
    } else {
      // Without a cipher of its own the media is handed to the
      // application's handler when one is registered.
      std::shared_ptr<FrameDataObserver> frames = registry.lock();
      settings.custom_handler = frames && frames->HasEncryptHandler();
      settings.cipher = settings.custom_handler ? 1 : 0;
    }
    if (std::shared_ptr<PCFactoryWrapper> wrapper =
            GetPCFactoryWrapper(engine).lock())
      wrapper->SetEncryptInfo(settings);
  });
}

void EngineKitImplBase::SetCustomizeEncryptHandler(
    vexortc::IEncryptHandler* handler) {
  ENGINE_KIT_LOG << "SetCustomizeEncryptHandler, handler: "
                 << static_cast<const void*>(handler);
  Record("SetCustomizeEncryptHandler",
         FormatApiParamString("handler", KitPointerText(handler)));
  // Directly on the caller's thread: when this returns, no payload is
  // handed to the previous handler any more.
  if (std::shared_ptr<FrameDataObserver> registry = frame_data_observer_.lock())
    registry->SetCustomizeEncryptHandler(handler);
  PostEncryptInfo(std::vector<uint8_t>(), 0);
}

void EngineKitImplBase::EnableAutoPublish(bool enable) {
  ENGINE_KIT_LOG << "EnableAutoPublish, auto_publish: " << enable;
  Record("EnableAutoPublish", FormatApiParams({{"auto_publish", enable}}));
  // The rooms read automatic publishing from the room manager when they
  // join, so it follows the engine property.
  Post([engine = engine_, rooms = room_manager_, enable] {
    if (std::shared_ptr<EngineProperties> properties =
            GetEngineProperties(engine))
      properties->SetAutoPublish(enable);
    if (std::shared_ptr<RoomManager> manager = rooms.lock())
      manager->set_auto_publish(enable);
  });
}

// Feedback and network detection ---------------------------------------------

int EngineKitImplBase::FeedBack(vexortc::ProblemFeedbackOption* type,
                                int count,
                                const char* problem_desc) {
  int types = 0;
  // Applications pass option bits beyond the named ones; read the raw
  // integers rather than loading values of the enumeration.
  for (int i = 0; type && i < count; ++i) {
    std::underlying_type_t<vexortc::ProblemFeedbackOption> bits;
    std::memcpy(&bits, type + i, sizeof(bits));
    types |= static_cast<int>(bits);
  }
  std::string desc = engine_kit_impl_base::TextOrEmpty(problem_desc);
  Record("FeedBack",
         FormatApiParams({{"type", types}, {"problem_desc", desc}}));
  return InvokeKitSync(
      engine_.GetWorkerQueue(), VEXO_FROM_HERE, -1, [this, types, desc] {
        std::shared_ptr<FeedbackClient> client =
            GetFeedbackClientComponent(engine_);
        if (!client)
          return -1;
        auto name = NetworkTypeNames().find(network_type_);
        std::string network_name = name != NetworkTypeNames().end()
                                       ? name->second
                                       : std::string("NetworkTypeUnknown");
        // The options arrive combined into one value (none: no types).
        return client->Feedback(&types, types == 0 ? 0 : 1, desc, network_name);
      });
}

vexortc::NetworkDetectionStartReturn EngineKitImplBase::StartNetworkDetection(
    bool is_test_uplink,
    int expected_uplink_bitrate,
    bool is_test_downlink,
    int expected_downlink_bitrate) {
  RecordKitApiCall(
      engine_, "StartNetworkDetection", 0,
      FormatApiParams(
          {{"probe_uplink", is_test_uplink},
           {"expected_uplink_bitrate", expected_uplink_bitrate},
           {"probe_downlink", is_test_downlink},
           {"expected_downlink_biterate", expected_downlink_bitrate}}),
      /*with_room_key=*/false);
  int result = InvokeKitSync(
      engine_.GetWorkerQueue(), VEXO_FROM_HERE,
      static_cast<int>(vexortc::kNetworkDetectionStartReturnNotSupport),
      [this, is_test_uplink, expected_uplink_bitrate, is_test_downlink,
       expected_downlink_bitrate] {
        return probe_manager_->StartNetworkDetection(
            is_test_uplink, expected_uplink_bitrate, is_test_downlink,
            expected_downlink_bitrate);
      });
  return static_cast<vexortc::NetworkDetectionStartReturn>(result);
}

void EngineKitImplBase::StopNetworkDetection() {
  RecordKitApiCall(engine_, "StopNetworkDetection", 0, "", false);
  NetworkProbeManager* probe = probe_manager_.get();
  Post([probe] { probe->StopNetworkDetection(); });
}

// Runtime parameters
// -----------------------------------------------------------

void EngineKitImplBase::SetRuntimeParameters(const char* json_string) {
  std::string text = engine_kit_impl_base::TextOrEmpty(json_string);
  Json::Value root;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  bool parsed =
      reader->parse(text.data(), text.data() + text.size(), &root, &errors);
  Record("SetRuntimeParameters", FormatApiParamString("parameters", text));
  if (!parsed || !root.isObject())
    return;
  static const char* const kKeys[] = {
      "rtc.common_extra_info",    "rtc.fg_config",
      "rtc.signaling_timeout",    "rtc.shared_source_uid",
      "rtc.shared_stream_id",     "rtc.user_worker_type",
      "rtc.audio_scene_id",       "rtc.audio_preprocess_subthread",
      "rtc.cellular_enhancement", "engine_whitelist_config"};
  for (const char* key : kKeys) {
    if (!root.isMember(key))
      continue;
    const Json::Value& value = root[key];
    std::string name(key);
    if (name == "rtc.audio_preprocess_subthread") {
      if (!value.isBool())
        return;
      bool enable = value.asBool();
      Post([audio_manager = audio_manager_, enable] {
        if (std::shared_ptr<RtcAudioManager> audio = audio_manager.lock())
          audio->SetAudioOption(
              engine_kit_impl_base::kAudioOptionPreprocessSubthread,
              enable ? 1 : 0);
      });
      return;
    }
    // The other settings' components are not built in yet.
    NotAvailableVoid("SetRuntimeParameters", key);
    return;
  }
}

// Cloud proxy
// ------------------------------------------------------------------

void EngineKitImplBase::StartCloudProxy(
    const vexortc::CloudProxyConfiguration& proxies,
    bool enable) {
  const int64_t start_time_ms = SteadyNowMs();
  TextList addresses;
  IntList ports;
  std::vector<std::string> proxy_addresses;
  std::vector<uint16_t> proxy_ports;
  std::string items;
  if (proxies.cloud_proxies) {
    for (int i = 0; i < proxies.cloud_proxy_count; ++i) {
      const vexortc::CloudProxyInfo& info = proxies.cloud_proxies[i];
      // Entries without an address are left out.
      if (!info.cloud_proxy_ip)
        continue;
      std::string ip = info.cloud_proxy_ip;
      addresses.push_back(ip);
      ports.push_back(info.cloud_proxy_port);
      proxy_addresses.push_back(ip);
      proxy_ports.push_back(static_cast<uint16_t>(info.cloud_proxy_port));
      if (!items.empty())
        items += ", ";
      items +=
          ParamsToString_StrStr("cloud_proxy_ip", ip, "cloud_proxy_port",
                                std::to_string(info.cloud_proxy_port) + "\n");
    }
  }
  if (enable) {
    Record("StartCloudProxy",
           FormatApiParamString("cloud_proxies_info", "[" + items + "]"));
  } else {
    Record("StopCloudProxy", "");
  }
  std::shared_ptr<EngineProperties> properties = GetEngineProperties(engine_);
  if (!properties)
    return;
  properties->SetCloudProxyList(addresses);
  properties->SetCloudProxyPorts(ports);
  SetCloudProxyList(proxy_addresses, proxy_ports);
  // The log upload goes through the same proxies.
  if (std::shared_ptr<LogReport> report = GetLogReportComponent(engine_))
    report->ApplyCloudProxies();
  if (std::shared_ptr<SignalingManager> signaling =
          GetSignalingManager(engine_)) {
    const int64_t change_time_ms = enable ? start_time_ms : 0;
    std::weak_ptr<SignalingManager> weak = signaling;
    signaling.reset();
    WeakQueueRef(engine_.GetWorkerQueue(), VEXO_FROM_HERE)
        .InvokeSync([weak, enable, change_time_ms] {
          if (std::shared_ptr<SignalingManager> manager = weak.lock())
            manager->ChangeCloudProxy(enable, change_time_ms);
        });
  }
  FlushLogSdk();
}

// Network type and ICE interruption -------------------------------------------

void EngineKitImplBase::SetNetworkType(int network_type,
                                       const char* extra_info) {
  std::string extra = engine_kit_impl_base::TextOrEmpty(extra_info);
  Post([this, network_type, extra] { ApplyNetworkType(network_type, extra); });
}

void EngineKitImplBase::SetNetworkType(int network_type, int64_t extra) {
  SetNetworkType(network_type, std::to_string(extra).c_str());
}

void EngineKitImplBase::ApplyNetworkType(int type,
                                         const std::string& extra_info) {
  // Type -1 is the first value (0) of the telemetry's network types.
  SetTelemetryNetworkType(engine_, type + 1);
  std::shared_ptr<EngineProperties> properties = GetEngineProperties(engine_);
  ReportRtcSdkCallback(engine_,
                       properties ? properties->GetRoomKey() : std::string(),
                       CallbackIdName(kOnNetworkTypeChanged), 0,
                       ParamsToString_StrStr("type", NetworkTypeShortName(type),
                                             "extra_info", extra_info));
  // The signaling manager tells the rooms (their network quality reads the
  // type) and the ICE connection, in a task of its own: its notice comes
  // back to this kit's bus handlers, which enter the kit's guard again, and
  // a nested entry would wait for good behind a destruction of the kit that
  // waits for this task.
  if (std::shared_ptr<SignalingManager> signaling =
          GetSignalingManager(engine_)) {
    if (std::shared_ptr<TaskQueue> queue = engine_.GetWorkerQueue().lock()) {
      std::weak_ptr<SignalingManager> weak = signaling;
      queue->PostTask(VEXO_FROM_HERE, [weak, type] {
        if (std::shared_ptr<SignalingManager> manager = weak.lock())
          manager->SetNetworkType(type);
      });
    }
  }
  int32_t wifi_band = 0;
  if (type == 2) {
    if (WlanMonitor* wlan = GetWlanMonitor(engine_.engine_id()))
      wifi_band = wlan->GetChannelBand();
  }
  SetTelemetryWifiFrequency(engine_, wifi_band);
  network_type_ = type;
  BusMessage message(kBusEngineDataCallback, VEXO_FROM_HERE);
  message.AddParam("callback_name",
                   MakeCallbackNameParam(kOnNetworkTypeChanged));
  message.AddParam("type", MakeIntTextParam(network_type_));
  message.Post(engine_);
  VEXO_ENGINE_LOG(kEngineLogInfo, "RtcApiCall")
      << "SetNetworkType, type:" << type << ", revise type:" << network_type_
      << ", extra_info:" << extra_info;
}

void EngineKitImplBase::OnSignalingEvent(const BusMessage& message) {
  const int32_t* code = BusParamByName<int32_t>(message, "sig_name");
  if (!code || *code != engine_kit_impl_base::kSignalingIceInterrupt)
    return;
  const bool* interrupted = BusParamByName<bool>(message, "interrupted");
  PostIceInterruptState(interrupted && *interrupted);
}

void EngineKitImplBase::PostIceInterruptState(bool interrupted) {
  Post([this, interrupted] { SetIceInterruptState(interrupted); });
}

void EngineKitImplBase::SetIceInterruptState(bool interrupted) {
  ice_interrupted_ = interrupted;
  VEXO_ENGINE_LOG(kEngineLogInfo, "Talv")
      << "SetIceInterruptState, interrupted:" << (interrupted ? 1 : 0);
}

// Media operations
// --------------------------------------------------------------

int EngineKitImplBase::StartFileRecording(
    vexortc::StreamIndex type,
    vexortc::RecordingConfig config,
    vexortc::RecordingType recording_type) {
  int stream_index = type;
  int file_type = config.file_type;
  int recording = recording_type;
  std::string path = engine_kit_impl_base::TextOrEmpty(config.dir_path);
  Record("StartFileRecording",
         FormatApiParams({{"stream_index", stream_index},
                          {"path", path},
                          {"file_type", file_type},
                          {"recording_type", recording}}));
  if (!config.dir_path)
    return -1;
  if (file_type != 0 && file_type != 1)
    return -1;
  if (stream_index != 0 && stream_index != 1)
    return -1;
  if (recording < 0 || recording > 2)
    return -1;
  if (stream_index == 1 && recording != 1)
    return -1;
  if (file_type == 0 && recording != 0)
    return -1;
  if (path.empty())
    return -1;
  if (path.back() != '/' && path.back() != '\\')
    path += '/';
  RecordingRequest request;
  request.stream_index = stream_index;
  request.directory = path;
  request.file_type = file_type;
  request.recording_type = recording;
  Post([engine = engine_, request] {
    if (std::shared_ptr<RtcMediaManager> media =
            GetMediaManagerComponent(engine))
      media->StartRecording(request);
  });
  return 0;
}

void EngineKitImplBase::StopFileRecording(vexortc::StreamIndex type) {
  Record("StopFileRecording",
         FormatApiParamInt("stream_index", static_cast<int>(type)));
  const uint32_t stream_index = static_cast<uint32_t>(type);
  Post([engine = engine_, stream_index] {
    if (std::shared_ptr<RtcMediaManager> media =
            GetMediaManagerComponent(engine))
      media->StopRecording(stream_index);
  });
}

int EngineKitImplBase::SetupEngineMediaIo(const void* media_io) {
  if (!media_io)
    return -1;
  const uint8_t* flags = static_cast<const uint8_t*>(media_io);
  bool audio_encoding = flags[0] != 0;
  bool video_encoding = flags[1] != 0;
  bool audio_decoding = flags[2] != 0;
  bool video_decoding = flags[3] != 0;
  Record("SetupEngineMediaIo",
         FormatApiParams({{"SetupEngineMediaIo", ""},
                          {"enable_audio_encoding", audio_encoding},
                          {"enable_video_encoding", video_encoding},
                          {"enable_audio_decoding", audio_decoding},
                          {"enable_video_decoding", video_decoding}}));
  bool posted = Post([engine = engine_, audio_encoding, video_encoding,
                      audio_decoding] {
    nbr::NBRMediaTransportOptions options;
    options.audio_input_type = audio_encoding ? 1 : 2;
    options.audio_output_type = audio_decoding ? 1 : 2;
    std::shared_ptr<RtcMediaManager> media = GetMediaManagerComponent(engine);
    std::shared_ptr<PCFactoryWrapper> wrapper =
        GetPCFactoryWrapper(engine).lock();
    PeerConnectionFactoryInterface* factory =
        wrapper ? wrapper->GetFactory() : nullptr;
    if (factory) {
      int32_t result = factory->set_media_transport_options(options);
      if (result != 0) {
        // The engine keeps its options while tracks exist.
        ENGINE_KIT_LOG << "SetupEngineMediaIo, media transport options kept: "
                       << result;
      }
      if ((!audio_encoding || !video_encoding) && media)
        media->SetEncodedMediaTransport(factory->nbr_media_transport());
    }
    if (!video_encoding && media) {
      if (std::shared_ptr<DarEvuroManager> video =
              media->GetVideoManager().lock())
        video->SetVideoSourceType(0, 1);
    }
  });
  return KitPostResult(posted);
}

int EngineKitImplBase::StartPushStream(int stream_type, const char* settings) {
  (void)stream_type;
  if (!settings || !*settings)
    return -1;
  // The text names the stream; this form of the operation carries no token.
  std::string stream_id = settings;
  std::weak_ptr<StreamManager> manager = stream_manager_;
  Post([manager, stream_id] {
    if (std::shared_ptr<StreamManager> streams = manager.lock())
      streams->StartPushStream(stream_id, std::string());
  });
  return 0;
}

void EngineKitImplBase::StartScreenCapture(vexortc::ScreenMediaType type,
                                           void* context) {
  int media_type = type;
  Record(
      "StartScreenCapture",
      FormatApiParams({{"media_type",
                        engine_kit_impl_base::ScreenMediaTypeName(media_type)},
                       {"context", KitPointerText(context)}}));
  // The kit's context keeps the application's context retained while the
  // media manager holds it.
  auto holder = std::make_shared<ScreenCaptureContextHolder>(context);
  Post([engine = engine_, media_type, holder] {
    if (std::shared_ptr<RtcMediaManager> media =
            GetMediaManagerComponent(engine))
      media->StartScreenCapture(media_type, holder);
  });
}

void EngineKitImplBase::StartScreenCaptureOfBundle(
    vexortc::ScreenMediaType type,
    const char* bundle_id) {
  int media_type = type;
  std::string bundle = engine_kit_impl_base::TextOrEmpty(bundle_id);
  Record("StartScreenCapture",
         "ScreenMediaType: " + std::to_string(media_type) +
             ", bundle_id: " + bundle);
  Post([engine = engine_, media_type, bundle] {
    if (std::shared_ptr<RtcMediaManager> media =
            GetMediaManagerComponent(engine))
      media->StartScreenCapture(media_type, bundle);
  });
}

void EngineKitImplBase::UpdateScreenCapture(vexortc::ScreenMediaType type) {
  int media_type = type;
  Record(
      "UpdateScreenCapture",
      FormatApiParamCString(
          "media_type", engine_kit_impl_base::ScreenMediaTypeName(media_type)));
  Post([engine = engine_, media_type] {
    if (std::shared_ptr<RtcMediaManager> media =
            GetMediaManagerComponent(engine))
      media->UpdateScreenCapture(media_type);
  });
}

void EngineKitImplBase::SetExtensionConfig(const char* group_id) {
  std::string group = engine_kit_impl_base::TextOrEmpty(group_id);
  Record("SetExtensionConfig", "group_id: " + group);
  Post([engine = engine_, group] {
    if (std::shared_ptr<RtcMediaManager> media =
            GetMediaManagerComponent(engine))
      media->SetExtensionConfig(group.c_str());
  });
}

void EngineKitImplBase::SendScreenCaptureExtensionMessage(const char* message,
                                                          size_t size) {
  if (!message || size == 0)
    return;
  size_t text_size = strnlen(message, size);
  Record("SendScreenCaptureExtensionMessage",
         "message: " + std::string(message, text_size));
  auto buffer = std::make_shared<std::vector<uint8_t>>(message, message + size);
  Post([engine = engine_, buffer] {
    if (std::shared_ptr<RtcMediaManager> media =
            GetMediaManagerComponent(engine))
      media->SendExtensionMessage(reinterpret_cast<const char*>(buffer->data()),
                                  static_cast<unsigned>(buffer->size()));
  });
}

int EngineKitImplBase::StartPlayPublicStream(const char* public_stream_id) {
  if (!public_stream_id || !*public_stream_id) {
    VEXO_ENGINE_LOG(kEngineLogError, "RtcApiCall")
        << "StartPlayPublicStream with invalide streamid";
    return -1;
  }
  Record("StartPlayPublicStream",
         FormatApiParamCString("publicStreamId", public_stream_id));
  std::string stream_id = public_stream_id;
  std::weak_ptr<StreamManager> manager = stream_manager_;
  Post([manager, stream_id] {
    if (std::shared_ptr<StreamManager> streams = manager.lock())
      streams->StartPlayPublicStream(stream_id, std::string(),
                                     PublicStreamPlayOptions());
  });
  return 0;
}

int EngineKitImplBase::StopPlayPublicStream(const char* public_stream_id) {
  if (!public_stream_id || !*public_stream_id) {
    VEXO_ENGINE_LOG(kEngineLogError, "RtcApiCall")
        << "StopPlayPublicStream with invalide streamid";
    return -1;
  }
  Record("StopPlayPublicStream",
         FormatApiParamCString("publicStreamId", public_stream_id));
  std::string stream_id = public_stream_id;
  std::weak_ptr<StreamManager> manager = stream_manager_;
  Post([manager, stream_id] {
    if (std::shared_ptr<StreamManager> streams = manager.lock())
      streams->StopPlayPublicStream(stream_id);
  });
  return 0;
}

// The transcoding, CDN push and public-stream calls go to the post-process
// manager on the calling thread; without it they answer -1.
int EngineKitImplBase::StartLiveTranscoding(
    const char* task_id,
    vexortc::ITranscoderParam* param,
    vexortc::ITranscoderObserver* observer) {
  std::shared_ptr<PostProcessManager> manager =
      GetPostProcessManager(engine_).lock();
  if (!manager)
    return -1;
  manager->StartLiveTranscoding(task_id, param, observer);
  return 0;
}

int EngineKitImplBase::StopLiveTranscoding(const char* task_id) {
  std::shared_ptr<PostProcessManager> manager =
      GetPostProcessManager(engine_).lock();
  if (!manager)
    return -1;
  manager->StopLiveTranscoding(task_id);
  return 0;
}

int EngineKitImplBase::UpdateLiveTranscoding(const char* task_id,
                                             vexortc::ITranscoderParam* param) {
  std::shared_ptr<PostProcessManager> manager =
      GetPostProcessManager(engine_).lock();
  if (!manager)
    return -1;
  manager->UpdateLiveTranscoding(task_id, param);
  return 0;
}

int EngineKitImplBase::StartPushPublicStream(
    const char* public_stream_id,
    vexortc::IPublicStreamParam* param) {
  std::shared_ptr<PostProcessManager> manager =
      GetPostProcessManager(engine_).lock();
  return manager ? manager->StartPushPublicStream(public_stream_id, param) : -1;
}

int EngineKitImplBase::StopPushPublicStream(const char* public_stream_id) {
  std::shared_ptr<PostProcessManager> manager =
      GetPostProcessManager(engine_).lock();
  return manager ? manager->StopPushPublicStream(public_stream_id) : -1;
}

int EngineKitImplBase::UpdatePublicStreamParam(
    const char* public_stream_id,
    vexortc::IPublicStreamParam* param) {
  std::shared_ptr<PostProcessManager> manager =
      GetPostProcessManager(engine_).lock();
  return manager ? manager->UpdatePublicStreamParam(public_stream_id, param)
                 : -1;
}

void EngineKitImplBase::StartPushSingleStreamToCDN(
    const char* task_id,
    const vexortc::PushSingleStreamParam& param,
    vexortc::IPushSingleStreamToCDNObserver* observer) {
  if (std::shared_ptr<PostProcessManager> manager =
          GetPostProcessManager(engine_).lock())
    manager->StartPushSingleStreamToCDN(task_id, param, observer);
}

void EngineKitImplBase::StopPushStreamToCDN(const char* task_id) {
  if (std::shared_ptr<PostProcessManager> manager =
          GetPostProcessManager(engine_).lock())
    manager->StopPushStreamToCDN(task_id);
}

}  // namespace vexo

#undef ENGINE_KIT_LOG
