// The four callback dispatchers of the event handler manager. Each runs on
// "rtc_callback_queue" with a copied record, reads the record's parameters by
// the positions and types its table fixes, and calls one handler operation.
// Texts reach the handlers as pointers into the record.
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "base/engine/engine_log.h"
#include "engine/bus/engine_message_values.h"
#include "engine/bus/vexo_rtc_bus_params.h"
#include "engine/callbacks/vexo_rtc_handler_manager.h"
#include "stats/traces/callback_names.h"
#include "stats/traces/callback_records.h"

namespace vexo {
namespace {

using vexortc::IDAREvuroEventHandler;
using vexortc::IRtcEngineEventHandler;
using vexortc::IRTCRoomEventHandler;

constexpr char kNoHandlers[] = "_user_handler and _room_handler are nullptrs";

int32_t IntAt(const BusMessage& m, size_t position) {
  return BusValueAt<int32_t>(m, position, 0);
}

template <typename E>
E EnumAt(const BusMessage& m, size_t position) {
  return static_cast<E>(IntAt(m, position));
}

int32_t IntByName(const BusMessage& m, const char* name) {
  const int32_t* value = BusParamByName<int32_t>(m, name);
  return value ? *value : 0;
}

// A key built from three positions: room id text, user id text, stream index.
vexortc::RemoteStreamKey KeyAt(const BusMessage& m, size_t room_position) {
  vexortc::RemoteStreamKey key;
  key.room_id = BusTextAt(m, room_position);
  key.user_id = BusTextAt(m, room_position + 1);
  key.stream_index = EnumAt<vexortc::StreamIndex>(m, room_position + 2);
  return key;
}

const vexortc::RemoteStreamKey& OwnedKeyAt(const BusMessage& m,
                                           size_t position) {
  static const vexortc::RemoteStreamKey kEmptyKey{"", "",
                                                  vexortc::kStreamIndexMain};
  const OwnedRemoteStreamKey* owned =
      BusParamAt<OwnedRemoteStreamKey>(m, position);
  return owned ? owned->get() : kEmptyKey;
}

template <typename T>
const T& RecordAt(const BusMessage& m, size_t position) {
  static const T kEmpty{};
  const T* value = BusParamAt<T>(m, position);
  return value ? *value : kEmpty;
}

template <typename T>
const T& RecordByName(const BusMessage& m, const char* name) {
  static const T kEmpty{};
  const T* value = BusParamByName<T>(m, name);
  return value ? *value : kEmpty;
}

const uint8_t* OctetsAt(const BusMessage& m, size_t position) {
  const std::string* text = BusParamAt<std::string>(m, position);
  return text ? reinterpret_cast<const uint8_t*>(text->data()) : nullptr;
}

// A length stored as int64 is passed as its low 32 bits.
int LengthAt(const BusMessage& m, size_t position) {
  return static_cast<int>(
      static_cast<uint32_t>(BusValueAt<int64_t>(m, position, 0)));
}

vexortc::SysStats SysStatsAt(const BusMessage& m) {
  vexortc::SysStats stats;
  stats.cpu_cores = BusValueAt<uint32_t>(m, 2);
  stats.cpu_app_usage = BusValueAt<double>(m, 3);
  stats.cpu_total_usage = BusValueAt<double>(m, 4);
  stats.memory_usage = BusValueAt<double>(m, 5);
  stats.full_memory = BusValueAt<uint64_t>(m, 6);
  stats.total_memory_usage = BusValueAt<uint64_t>(m, 7);
  stats.free_memory = BusValueAt<uint64_t>(m, 8);
  stats.memory_ratio = BusValueAt<double>(m, 9);
  stats.total_memory_ratio = BusValueAt<double>(m, 10);
  return stats;
}

std::vector<vexortc::RemoteAudioPropertiesInfo> RemoteAudioPropertiesAt(
    const BusMessage& m,
    size_t position) {
  std::vector<vexortc::RemoteAudioPropertiesInfo> infos;
  if (const auto* list =
          BusParamAt<std::vector<RemoteAudioPropertyRecord>>(m, position)) {
    for (const RemoteAudioPropertyRecord& record : *list)
      infos.push_back(record.Public());
  }
  return infos;
}

// The local report's entries as the public records. The bus carries the
// audio manager's entries (stream index, volumes, spectrum, voice activity);
// they are converted field by field, never read as the public type.
std::vector<vexortc::LocalAudioPropertiesInfo> LocalAudioPropertiesAt(
    const BusMessage& m,
    size_t position) {
  std::vector<vexortc::LocalAudioPropertiesInfo> infos;
  const auto* list =
      BusParamAt<std::vector<LocalAudioPropertiesInfo>>(m, position);
  if (!list)
    return infos;
  infos.reserve(list->size());
  for (const LocalAudioPropertiesInfo& entry : *list) {
    vexortc::LocalAudioPropertiesInfo info;
    info.stream_index = static_cast<vexortc::StreamIndex>(entry.stream_index);
    vexortc::AudioPropertiesInfo& level = info.audio_properties_info;
    level.linear_volume = entry.linear_volume;
    level.nonlinear_volume = entry.nonlinear_volume;
    static_assert(sizeof(level.spectrum) == sizeof(entry.spectrum),
                  "both spectra hold 257 floats");
    memcpy(level.spectrum, entry.spectrum.data(), sizeof(level.spectrum));
    level.vad = entry.vad;
    infos.push_back(info);
  }
  return infos;
}

template <typename T>
const T* DataOrNull(const std::vector<T>& list) {
  return list.empty() ? nullptr : list.data();
}

bool IsAudioDeviceType(int32_t type) {
  return type == -1 || type == 0 || type == 1 || type == 5;
}

vexortc::RTCAudioDeviceType ToAudioDeviceType(int32_t type) {
  switch (type) {
    case 0:
      return vexortc::kRTCAudioDeviceTypeRenderDevice;
    case 1:
      return vexortc::kRTCAudioDeviceTypeCaptureDevice;
    case 5:
      return vexortc::kRTCAudioDeviceTypeScreenCaptureDevice;
    default:
      return vexortc::kRTCAudioDeviceTypeUnknown;
  }
}

bool IsVideoDeviceType(int32_t type) {
  return type >= 2 && type <= 4;
}

void WriteDiagnostic(const char* text) {
  std::cerr << text << std::endl;
}

void WriteUnhandled(const char* prefix, int32_t id) {
  std::cerr << prefix << CallbackIdName(id) << std::endl;
}

// A room record without a row goes to the engine log, where the application
// routes or silences it like every other engine line.
void LogUnknownRoomCallback(int32_t id) {
  VEXO_ENGINE_LOG(kEngineLogWarning, "EventHandlerManager")
      << "Unknow Callback Name: " << CallbackIdName(id);
}

// Calls `f` on the engine handler when installed, else on the DAREvuro one.
template <typename F>
void CallEither(vexortc::IRtcEngineEventHandler* engine,
                vexortc::IDAREvuroEventHandler* darevuro,
                F&& f) {
  if (engine)
    f(*engine);
  else if (darevuro)
    f(*darevuro);
}

// Calls `f` on each installed handler, the engine handler first.
template <typename F>
void CallBoth(vexortc::IRtcEngineEventHandler* engine,
              vexortc::IDAREvuroEventHandler* darevuro,
              F&& f) {
  if (engine)
    f(*engine);
  if (darevuro)
    f(*darevuro);
}

// The rows that engine callbacks and engine data callbacks share (same
// positions and types in both): system statistics, audio properties, the
// playback device test volume and the messages outside rooms. Calls the
// engine handler when installed, else the DAREvuro handler. False for any
// other id.
bool DispatchSharedEngineRow(int32_t id,
                             const BusMessage& m,
                             vexortc::IRtcEngineEventHandler* e,
                             vexortc::IDAREvuroEventHandler* d) {
  switch (id) {
    case kOnSysStats: {
      vexortc::SysStats stats = SysStatsAt(m);
      CallEither(e, d, [&](auto& h) { h.onSysStats(stats); });
      return true;
    }
    case kOnLocalAudioPropertiesReport: {
      std::vector<vexortc::LocalAudioPropertiesInfo> list =
          LocalAudioPropertiesAt(m, 2);
      CallEither(e, d, [&](auto& h) {
        h.onLocalAudioPropertiesReport(DataOrNull(list),
                                       static_cast<int>(list.size()));
      });
      return true;
    }
    case kOnRemoteAudioPropertiesReport: {
      std::vector<vexortc::RemoteAudioPropertiesInfo> infos =
          RemoteAudioPropertiesAt(m, 2);
      CallEither(e, d, [&](auto& h) {
        h.onRemoteAudioPropertiesReport(
            DataOrNull(infos), static_cast<int>(infos.size()), IntAt(m, 3));
      });
      return true;
    }
    case kOnAudioPlaybackDeviceTestVolume:
      CallEither(e, d, [&](auto& h) {
        h.onAudioPlaybackDeviceTestVolume(IntAt(m, 2));
      });
      return true;
    case kOnUserMessageReceivedOutsideRoom:
      CallEither(e, d, [&](auto& h) {
        h.onUserMessageReceivedOutsideRoom(BusTextAt(m, 2), BusTextAt(m, 3));
      });
      return true;
    case kOnUserBinaryMessageReceivedOutsideRoom:
      CallEither(e, d, [&](auto& h) {
        h.onUserBinaryMessageReceivedOutsideRoom(BusTextAt(m, 2), IntAt(m, 3),
                                                 OctetsAt(m, 4));
      });
      return true;
    case kOnUserMessageSendResultOutsideRoom:
      CallEither(e, d, [&](auto& h) {
        h.onUserMessageSendResultOutsideRoom(BusValueAt<int64_t>(m, 2),
                                             IntAt(m, 3));
      });
      return true;
    case kOnServerMessageSendResult:
      CallEither(e, d, [&](auto& h) {
        h.onServerMessageSendResult(BusValueAt<int64_t>(m, 2), IntAt(m, 3),
                                    RecordAt<vexortc::ServerACKMsg>(m, 4));
      });
      return true;
    default:
      return false;
  }
}

}  // namespace

void DispatchEngineCallback(EventHandlerManager* manager, const BusMessage& m) {
  GateReadScope engine_scope(manager->engine_gate_);
  GateReadScope darevuro_scope(manager->darevuro_gate_);
  std::shared_ptr<vexortc::IRtcEngineEventHandler> engine_holder =
      manager->engine_holder_;
  std::shared_ptr<vexortc::IDAREvuroEventHandler> darevuro_holder =
      manager->darevuro_holder_;
  vexortc::IRtcEngineEventHandler* e = engine_holder.get();
  vexortc::IDAREvuroEventHandler* d = darevuro_holder.get();
  if (!e && !d)
    return;
  const int32_t id = BusValueAt<int32_t>(m, 1, -1);
  switch (id) {
    case kOnStreamStateChanged:
      if (e)
        e->onStreamStateChanged(BusTextAt(m, 4), BusTextAt(m, 5), IntAt(m, 6),
                                BusTextAt(m, 7));
      break;
    case kOnWarning:
      CallEither(e, d, [&](auto& h) { h.onWarning(IntAt(m, 2)); });
      break;
    case kOnError:
      CallEither(e, d, [&](auto& h) { h.onError(IntAt(m, 2)); });
      break;
    case kOnAudioMixingFinished:
      if (e)
        e->onAudioMixingFinished();
      break;
    case kOnAudioMixingStateChanged:
      CallEither(e, d, [&](auto& h) {
        h.onAudioMixingStateChanged(IntAt(m, 2),
                                    EnumAt<vexortc::AudioMixingState>(m, 3),
                                    EnumAt<vexortc::AudioMixingError>(m, 4));
      });
      break;
    case kOnAudioEffectFinished:
      if (e)
        e->onAudioEffectFinished(IntAt(m, 2));
      break;
    case kOnAudioPlaybackDeviceChanged:
      CallEither(e, d, [&](auto& h) {
        h.onAudioPlaybackDeviceChanged(
            EnumAt<vexortc::AudioPlaybackDevice>(m, 2));
      });
      break;
    case kOnAudioRouteChanged:
      CallEither(e, d, [&](auto& h) {
        h.onAudioRouteChanged(EnumAt<vexortc::AudioRoute>(m, 2));
      });
      break;
    case kOnConnecting:
    case kOnReconnecting:
    case kOnConnected:
    case kOnReconnected:
    case kOnDisconnected:
    case kOnConnectionLost:
    case kOnConnectionFailed: {
      static const vexortc::ConnectionState kStates[] = {
          vexortc::kConnectionStateConnecting,
          vexortc::kConnectionStateReconnecting,
          vexortc::kConnectionStateConnected,
          vexortc::kConnectionStateReconnected,
          vexortc::kConnectionStateDisconnected,
          vexortc::kConnectionStateLost,
          vexortc::kConnectionStateFailed};
      vexortc::ConnectionState state = kStates[id - kOnConnecting];
      CallEither(e, d, [&](auto& h) { h.onConnectionStateChanged(state); });
      break;
    }
    case kOnConnectionStateChanged:
      CallEither(e, d, [&](auto& h) {
        h.onConnectionStateChanged(EnumAt<vexortc::ConnectionState>(m, 2));
      });
      break;
    case kOnCloudProxyConnected:
      CallEither(e, d, [&](auto& h) { h.onCloudProxyConnected(IntAt(m, 2)); });
      break;
    case kOnFirstLocalVideoFrameCaptured: {
      vexortc::VideoFrameInfo info =
          RecordByName<vexortc::VideoFrameInfo>(m, "info");
      auto index = static_cast<vexortc::StreamIndex>(IntByName(m, "index"));
      CallEither(e, d, [&](auto& h) {
        h.onFirstLocalVideoFrameCaptured(index, info);
      });
      break;
    }
    case kOnLocalVideoSizeChanged: {
      auto index = static_cast<vexortc::StreamIndex>(IntByName(m, "index"));
      const auto& info = RecordByName<vexortc::VideoFrameInfo>(m, "info");
      CallEither(e, d,
                 [&](auto& h) { h.onLocalVideoSizeChanged(index, info); });
      break;
    }
    case kOnRemoteVideoSizeChanged:
      CallEither(e, d, [&](auto& h) {
        h.onRemoteVideoSizeChanged(KeyAt(m, 2),
                                   RecordAt<vexortc::VideoFrameInfo>(m, 5));
      });
      break;
    case kOnPerformanceAlarms:
      CallEither(e, d, [&](auto& h) {
        h.onPerformanceAlarms(EnumAt<vexortc::PerformanceAlarmMode>(m, 5),
                              BusTextAt(m, 4),
                              EnumAt<vexortc::PerformanceAlarmReason>(m, 2),
                              RecordAt<vexortc::SourceWantedData>(m, 3));
      });
      break;
    case kOnLocalAudioStateChanged:
      CallEither(e, d, [&](auto& h) {
        h.onLocalAudioStateChanged(
            EnumAt<vexortc::LocalAudioStreamState>(m, 3),
            EnumAt<vexortc::LocalAudioStreamError>(m, 4));
      });
      break;
    case kOnRemoteAudioStateChanged:
      CallEither(e, d, [&](auto& h) {
        h.onRemoteAudioStateChanged(
            OwnedKeyAt(m, 3), EnumAt<vexortc::RemoteAudioState>(m, 4),
            EnumAt<vexortc::RemoteAudioStateChangeReason>(m, 5));
      });
      break;
    case kOnLocalVideoStateChanged:
      CallEither(e, d, [&](auto& h) {
        h.onLocalVideoStateChanged(
            EnumAt<vexortc::StreamIndex>(m, 2),
            EnumAt<vexortc::LocalVideoStreamState>(m, 3),
            EnumAt<vexortc::LocalVideoStreamError>(m, 4));
      });
      break;
    case kOnRemoteVideoStateChanged:
      CallEither(e, d, [&](auto& h) {
        h.onRemoteVideoStateChanged(
            KeyAt(m, 2), EnumAt<vexortc::RemoteVideoState>(m, 5),
            EnumAt<vexortc::RemoteVideoStateChangeReason>(m, 6));
      });
      break;
    case kOnMediaDeviceStateChanged: {
      const std::string device_id = BusTextAt(m, 2);
      const int32_t type = IntAt(m, 3);
      auto state = EnumAt<vexortc::MediaDeviceState>(m, 4);
      auto error = EnumAt<vexortc::MediaDeviceError>(m, 5);
      CallEither(e, d, [&](auto& h) {
        h.onMediaDeviceStateChanged(device_id.c_str(),
                                    static_cast<vexortc::MediaDeviceType>(type),
                                    state, error);
        if (IsAudioDeviceType(type))
          h.onAudioDeviceStateChanged(device_id.c_str(),
                                      ToAudioDeviceType(type), state, error);
        else if (IsVideoDeviceType(type))
          h.onVideoDeviceStateChanged(
              device_id.c_str(),
              static_cast<vexortc::DAREvuroDeviceType>(type - 2), state, error);
      });
      break;
    }
    case kOnMediaDeviceWarning: {
      const std::string device_id = BusTextAt(m, 2);
      const int32_t type = IntAt(m, 3);
      auto warning = EnumAt<vexortc::MediaDeviceWarning>(m, 4);
      CallEither(e, d, [&](auto& h) {
        h.onMediaDeviceWarning(device_id.c_str(),
                               static_cast<vexortc::MediaDeviceType>(type),
                               warning);
        if (IsAudioDeviceType(type))
          h.onAudioDeviceWarning(device_id.c_str(), ToAudioDeviceType(type),
                                 warning);
        else if (IsVideoDeviceType(type))
          h.onVideoDeviceWarning(
              device_id.c_str(),
              static_cast<vexortc::DAREvuroDeviceType>(type - 2), warning);
      });
      break;
    }
    case kOnHttpProxyStats:
      CallEither(e, d, [&](auto& h) { h.onHttpProxyState(IntAt(m, 2)); });
      break;
    case kOnHttpsProxyStats:
      CallEither(e, d, [&](auto& h) { h.onHttpsProxyState(IntAt(m, 2)); });
      break;
    case kOnSocks5ProxyStats:
      CallEither(e, d, [&](auto& h) {
        h.onSocks5ProxyState(IntAt(m, 6), BusTextAt(m, 2), BusTextAt(m, 3),
                             BusTextAt(m, 4), BusTextAt(m, 5));
      });
      break;
    case kOnRecordingStateUpdate: {
      vexortc::RecordingInfo info =
          RecordAt<RecordingInfoRecord>(m, 5).Public();
      CallEither(e, d, [&](auto& h) {
        h.onRecordingStateUpdate(EnumAt<vexortc::StreamIndex>(m, 2),
                                 EnumAt<vexortc::RecordingState>(m, 3),
                                 EnumAt<vexortc::RecordingErrorCode>(m, 4),
                                 info);
      });
      break;
    }
    case kOnStreamSyncInfoReceived:
      CallEither(e, d, [&](auto& h) {
        h.onStreamSyncInfoReceived(OwnedKeyAt(m, 2),
                                   vexortc::kSyncInfoStreamTypeAudio,
                                   OctetsAt(m, 3), IntAt(m, 4));
      });
      break;
    case kOnNetworkDetectionResult:
      CallEither(e, d, [&](auto& h) {
        h.onNetworkDetectionResult(
            EnumAt<vexortc::NetworkDetectionLinkType>(m, 2),
            EnumAt<vexortc::NetworkQuality>(m, 3), IntAt(m, 4),
            BusValueAt<double>(m, 5), IntAt(m, 6), IntAt(m, 7));
      });
      break;
    case kOnNetworkDetectionStopped:
      CallEither(e, d, [&](auto& h) {
        h.onNetworkDetectionStopped(
            EnumAt<vexortc::NetworkDetectionStopReason>(m, 2));
      });
      break;
    case kOnFirstPublicStreamVideoFrameDecoded:
      CallEither(e, d, [&](auto& h) {
        h.onFirstPublicStreamVideoFrameDecoded(
            BusTextAt(m, 2), RecordAt<vexortc::VideoFrameInfo>(m, 3));
      });
      break;
    case kOnFirstPublicStreamAudioFrame:
      CallEither(e, d, [&](auto& h) {
        h.onFirstPublicStreamAudioFrame(BusTextAt(m, 2));
      });
      break;
    case kOnSEIStreamUpdate:
      CallBoth(e, d, [&](auto& h) {
        h.onSEIStreamUpdate(OwnedKeyAt(m, 4),
                            EnumAt<vexortc::SEIStreamEventType>(m, 5));
      });
      break;
    case kOnEchoTestResult:
      CallBoth(e, d, [&](auto& h) {
        h.onEchoTestResult(EnumAt<vexortc::EchoTestResult>(m, 2));
      });
      break;
    case kOnLoginResult:
      CallEither(e, d, [&](auto& h) {
        h.onLoginResult(BusTextAt(m, 2), IntAt(m, 4), IntAt(m, 6));
      });
      break;
    case kOnLogout:
      CallEither(e, d, [&](auto& h) { h.onLogout(); });
      break;
    case kOnSetServerParams:
      CallEither(e, d,
                 [&](auto& h) { h.onServerParamsSetResult(IntAt(m, 4)); });
      break;
    case kOnGetPeerOnlineStatus:
      CallEither(e, d, [&](auto& h) {
        h.onGetPeerOnlineStatus(BusTextAt(m, 5), IntAt(m, 6));
      });
      break;
    case kOnPlayPublicStreamResult:
      CallEither(e, d, [&](auto& h) {
        h.onPlayPublicStreamResult(BusTextAt(m, 2), IntAt(m, 3));
      });
      break;
    case kOnCreateRoomStateChanged:
      if (d)
        d->onCreateRoomStateChanged(BusTextAt(m, 2), IntAt(m, 3));
      break;
    default:
      if (!DispatchSharedEngineRow(id, m, e, d))
        WriteUnhandled("Unhandled callback: ", id);
      break;
  }
}

void DispatchEngineDataCallback(EventHandlerManager* manager,
                                const BusMessage& m) {
  GateReadScope engine_scope(manager->engine_gate_);
  GateReadScope darevuro_scope(manager->darevuro_gate_);
  std::shared_ptr<vexortc::IRtcEngineEventHandler> engine_holder =
      manager->engine_holder_;
  std::shared_ptr<vexortc::IDAREvuroEventHandler> darevuro_holder =
      manager->darevuro_holder_;
  vexortc::IRtcEngineEventHandler* e = engine_holder.get();
  vexortc::IDAREvuroEventHandler* d = darevuro_holder.get();
  if (!e && !d)
    return;
  const int32_t id = BusValueAt<int32_t>(m, 1, -1);
  switch (id) {
    case kOnAudioMixingPlayingProgress:
      CallEither(e, d, [&](auto& h) {
        h.onAudioMixingPlayingProgress(IntAt(m, 2), BusValueAt<int64_t>(m, 3));
      });
      break;
    case kOnNetworkTypeChanged:
      CallEither(e, d, [&](auto& h) {
        h.onNetworkTypeChanged(EnumAt<vexortc::NetworkType>(m, 2));
      });
      break;
    case kOnRecordingProgressUpdate: {
      vexortc::RecordingInfo info =
          RecordAt<RecordingInfoRecord>(m, 4).Public();
      CallEither(e, d, [&](auto& h) {
        h.onRecordingProgressUpdate(EnumAt<vexortc::StreamIndex>(m, 2),
                                    RecordAt<vexortc::RecordingProgress>(m, 3),
                                    info);
      });
      break;
    }
    case kOnActiveSpeaker:
      CallEither(e, d, [&](auto& h) {
        h.onActiveSpeaker(BusTextAt(m, 2), BusTextAt(m, 3));
      });
      break;
    case kOnStreamSyncInfoReceived:
      CallEither(e, d, [&](auto& h) {
        h.onStreamSyncInfoReceived(OwnedKeyAt(m, 2),
                                   vexortc::kSyncInfoStreamTypeAudio,
                                   OctetsAt(m, 3), LengthAt(m, 4));
      });
      break;
    case kOnEchoTestStarted:
      manager->set_echo_test_active(true);
      break;
    case kOnEchoTestStopped:
      manager->set_echo_test_active(false);
      break;
    case kOnSEIMessageReceived: {
      const std::string user_id = BusTextAt(m, 2);
      const std::string room_id = BusTextAt(m, 3);
      vexortc::RemoteStreamKey key;
      key.room_id = room_id.c_str();
      key.user_id = user_id.c_str();
      key.stream_index = EnumAt<vexortc::StreamIndex>(m, 4);
      CallEither(e, d, [&](auto& h) {
        h.onSEIMessageReceived(key, OctetsAt(m, 5), LengthAt(m, 6));
      });
      break;
    }
    case kOnPublicStreamSEIMessageReceived:
      CallEither(e, d, [&](auto& h) {
        h.onPublicStreamSEIMessageReceived(BusTextAt(m, 2), OctetsAt(m, 3),
                                           LengthAt(m, 4));
      });
      break;
    default:
      if (!DispatchSharedEngineRow(id, m, e, d))
        WriteUnhandled("unhandler callback: ", id);
      break;
  }
}

namespace {

bool IsLocalMediaCallback(int32_t id) {
  return id == kOnFirstLocalAudioFrame ||
         id == kOnFirstLocalVideoFrameCaptured ||
         id == kOnLocalVideoSizeChanged || id == kOnLocalAudioStateChanged ||
         id == kOnLocalVideoStateChanged;
}

std::vector<vexortc::AudioVolumeInfo> SpeakersAt(const BusMessage& m,
                                                 size_t position) {
  std::vector<vexortc::AudioVolumeInfo> speakers;
  if (const auto* list = BusParamAt<std::vector<SpeakerRecord>>(m, position)) {
    for (const SpeakerRecord& record : *list)
      speakers.push_back(ToPublicAudioVolumeInfo(record));
  }
  return speakers;
}

// The speaker count the sender gives, never beyond the list it sent.
int SpeakerCount(const BusMessage& m,
                 const std::vector<vexortc::AudioVolumeInfo>& speakers) {
  int count = IntByName(m, "speaker_number");
  if (count < 0 || static_cast<size_t>(count) > speakers.size())
    count = static_cast<int>(speakers.size());
  return count;
}

template <typename Record, typename Info>
std::vector<Info> PublicListAt(const BusMessage& m, size_t position) {
  std::vector<Info> infos;
  if (const auto* list = BusParamAt<std::vector<Record>>(m, position)) {
    for (const Record& record : *list)
      infos.push_back(record.Public());
  }
  return infos;
}

int InfoCount(const BusMessage& m, size_t list_size) {
  int count = IntByName(m, "info_count");
  if (count < 0 || static_cast<size_t>(count) > list_size)
    count = static_cast<int>(list_size);
  return count;
}

// The rows that room callbacks and room data callbacks share: the room's
// text and binary messages, whose parameters start at `first` (4 for room
// callbacks, 3 for room data callbacks), and the three statistics records at
// position 4. `target` calls its argument on the handler the mode selects.
// False for any other id.
template <typename Target>
bool DispatchSharedRoomRow(int32_t id,
                           const BusMessage& m,
                           size_t first,
                           Target&& target) {
  switch (id) {
    case kOnRtcStats:
      target([&](auto& h) {
        h.onRoomStats(RecordAt<vexortc::RtcRoomStats>(m, 4));
      });
      return true;
    case kOnLocalStreamStats:
      target([&](auto& h) {
        h.onLocalStreamStats(RecordAt<vexortc::LocalStreamStats>(m, 4));
      });
      return true;
    case kOnRemoteStreamStats:
      target([&](auto& h) {
        h.onRemoteStreamStats(
            RecordAt<RemoteStreamStatsRecord>(m, 4).PublicStats());
      });
      return true;
    case kOnUserMessageReceived:
      target([&](auto& h) {
        h.onUserMessageReceived(BusTextAt(m, first), BusTextAt(m, first + 1));
      });
      return true;
    case kOnUserBinaryMessageReceived:
      target([&](auto& h) {
        h.onUserBinaryMessageReceived(BusTextAt(m, first), IntAt(m, first + 1),
                                      OctetsAt(m, first + 2));
      });
      return true;
    case kOnUserMessageSendResult:
      target([&](auto& h) {
        h.onUserMessageSendResult(BusValueAt<int64_t>(m, first),
                                  IntAt(m, first + 1));
      });
      return true;
    case kOnRoomMessageReceived:
      target([&](auto& h) {
        h.onRoomMessageReceived(BusTextAt(m, first), BusTextAt(m, first + 1));
      });
      return true;
    case kOnRoomBinaryMessageReceived:
      target([&](auto& h) {
        h.onRoomBinaryMessageReceived(BusTextAt(m, first), IntAt(m, first + 1),
                                      OctetsAt(m, first + 2));
      });
      return true;
    case kOnRoomMessageSendResult:
      target([&](auto& h) {
        h.onRoomMessageSendResult(BusValueAt<int64_t>(m, first),
                                  IntAt(m, first + 1));
      });
      return true;
    default:
      return false;
  }
}

}  // namespace

void DispatchRoomCallback(EventHandlerManager* manager, const BusMessage& m) {
  const int32_t id = BusValueAt<int32_t>(m, 1, -1);
  const std::string room_id = BusTextAt(m, 2);
  if (manager->echo_test_active() && !IsLocalMediaCallback(id))
    return;
  GateReadScope room_scope(manager->room_gate_);
  GateReadScope engine_scope(manager->engine_gate_);
  GateReadScope darevuro_scope(manager->darevuro_gate_);
  std::shared_ptr<vexortc::IRtcEngineEventHandler> engine_holder =
      manager->engine_holder_;
  std::shared_ptr<vexortc::IDAREvuroEventHandler> darevuro_holder =
      manager->darevuro_holder_;
  vexortc::IRtcEngineEventHandler* e = engine_holder.get();
  vexortc::IDAREvuroEventHandler* d = darevuro_holder.get();
  std::shared_ptr<vexortc::IRTCRoomEventHandler> room_holder;
  if (d) {
    room_holder = manager->FindRoomHandlerLocked(room_id);
  } else if (!e) {
    WriteDiagnostic(kNoHandlers);
    return;
  }
  vexortc::IRTCRoomEventHandler* r = room_holder.get();
  const bool darevuro_mode = d != nullptr;
  // Room rows: the room's handler in DAREvuro mode, the engine handler else.
  auto room_or_engine = [&](auto&& f) {
    if (!darevuro_mode)
      f(*e);
    else if (r)
      f(*r);
  };
  // DAREvuro rows with the same arguments on both interfaces.
  auto darevuro_or_engine = [&](auto&& f) {
    if (darevuro_mode)
      f(*d);
    else
      f(*e);
  };
  // DAREvuro rows whose DAREvuro operation takes the room id first.
  auto with_room_id = [&](auto darevuro_op, auto engine_op, auto&&... args) {
    if (darevuro_mode)
      (d->*darevuro_op)(room_id.c_str(), args...);
    else
      (e->*engine_op)(args...);
  };
  switch (id) {
    case kOnRoomStateChanged:
      room_or_engine([&](auto& h) {
        h.onRoomStateChanged(BusTextAt(m, 4), BusTextAt(m, 5), IntAt(m, 6),
                             BusTextAt(m, 7));
      });
      break;
    case kOnStreamStateChanged:
      room_or_engine([&](auto& h) {
        h.onStreamStateChanged(BusTextAt(m, 4), BusTextAt(m, 5), IntAt(m, 6),
                               BusTextAt(m, 7));
      });
      break;
    case kOnWarning:
      if (!darevuro_mode)
        e->onWarning(IntAt(m, 4));
      else if (r)
        r->onRoomWarning(IntAt(m, 4));
      break;
    case kOnError:
      if (!darevuro_mode)
        e->onError(IntAt(m, 4));
      else if (r)
        r->onRoomError(IntAt(m, 4));
      break;
    case kOnAudioVolumeIndication:
      if (!darevuro_mode) {
        std::vector<vexortc::AudioVolumeInfo> speakers = SpeakersAt(m, 4);
        e->onAudioVolumeIndication(DataOrNull(speakers),
                                   SpeakerCount(m, speakers),
                                   IntByName(m, "total_volume"));
      }
      break;
    case kOnLeaveRoom:
      room_or_engine([&](auto& h) {
        h.onLeaveRoom(RecordAt<vexortc::RtcRoomStats>(m, 4));
      });
      break;
    case kOnUserJoined: {
      vexortc::UserInfo info = RecordAt<UserInfoRecord>(m, 4).Public();
      room_or_engine([&](auto& h) { h.onUserJoined(info, IntAt(m, 5)); });
      break;
    }
    case kOnUserLeave:
      room_or_engine([&](auto& h) {
        h.onUserLeave(BusTextAt(m, 4),
                      EnumAt<vexortc::UserOfflineReason>(m, 5));
      });
      break;
    case kOnTokenWillExpire:
      room_or_engine([&](auto& h) { h.onTokenWillExpire(); });
      break;
    case kOnMuteAllRemoteAudio:
      room_or_engine([&](auto& h) {
        h.onMuteAllRemoteAudio(BusTextAt(m, 4),
                               EnumAt<vexortc::MuteState>(m, 5));
      });
      break;
    case kOnMuteAllRemoteVideo:
      room_or_engine([&](auto& h) {
        h.onMuteAllRemoteVideo(BusTextAt(m, 4),
                               EnumAt<vexortc::MuteState>(m, 5));
      });
      break;
    case kOnUserMuteAudio:
      with_room_id(&vexortc::IDAREvuroEventHandler::onUserMuteAudio,
                   &vexortc::IRtcEngineEventHandler::onUserMuteAudio,
                   BusTextAt(m, 4), EnumAt<vexortc::MuteState>(m, 5));
      break;
    case kOnUserEnableLocalAudio:
      if (!darevuro_mode)
        e->onUserEnableLocalAudio(BusTextAt(m, 4), BusValueAt<bool>(m, 5));
      break;
    case kOnFirstLocalAudioFrame:
      darevuro_or_engine([&](auto& h) {
        h.onFirstLocalAudioFrame(EnumAt<vexortc::StreamIndex>(m, 4));
      });
      break;
    case kOnFirstRemoteAudioFrame:
      darevuro_or_engine(
          [&](auto& h) { h.onFirstRemoteAudioFrame(OwnedKeyAt(m, 4)); });
      break;
    case kOnStreamRemove:
    case kOnStreamAdd: {
      const StreamRecord& record = RecordAt<StreamRecord>(m, 4);
      vexortc::MediaStreamInfo info = ToPublicMediaStreamInfo(record);
      if (id == kOnStreamAdd)
        room_or_engine([&](auto& h) { h.onStreamAdd(info); });
      else
        room_or_engine([&](auto& h) {
          h.onStreamRemove(info, EnumAt<vexortc::StreamRemoveReason>(m, 5));
        });
      break;
    }
    case kOnUserPublishStream:
      room_or_engine([&](auto& h) {
        h.onUserPublishStream(BusTextAt(m, 4),
                              EnumAt<vexortc::MediaStreamType>(m, 5));
      });
      break;
    case kOnUserUnpublishStream:
      room_or_engine([&](auto& h) {
        h.onUserUnpublishStream(BusTextAt(m, 4),
                                EnumAt<vexortc::MediaStreamType>(m, 5),
                                EnumAt<vexortc::StreamRemoveReason>(m, 6));
      });
      break;
    case kOnUserPublishScreen:
      room_or_engine([&](auto& h) {
        h.onUserPublishScreen(BusTextAt(m, 4),
                              EnumAt<vexortc::MediaStreamType>(m, 5));
      });
      break;
    case kOnUserUnpublishScreen:
      room_or_engine([&](auto& h) {
        h.onUserUnpublishScreen(BusTextAt(m, 4),
                                EnumAt<vexortc::MediaStreamType>(m, 5),
                                EnumAt<vexortc::StreamRemoveReason>(m, 6));
      });
      break;
    case kOnStreamSubscribed:
      room_or_engine([&](auto& h) {
        h.onStreamSubscribed(EnumAt<vexortc::SubscribeState>(m, 4),
                             BusTextAt(m, 5),
                             RecordAt<vexortc::SubscribeConfig>(m, 6));
      });
      break;
    case kOnStreamPublishSucceed:
      room_or_engine([&](auto& h) {
        h.onStreamPublishSuccess(BusTextAt(m, 4), BusValueAt<bool>(m, 5));
      });
      break;
    case kOnFirstLocalVideoFrameCaptured: {
      vexortc::VideoFrameInfo info =
          RecordByName<vexortc::VideoFrameInfo>(m, "info");
      auto index = static_cast<vexortc::StreamIndex>(IntByName(m, "index"));
      darevuro_or_engine(
          [&](auto& h) { h.onFirstLocalVideoFrameCaptured(index, info); });
      break;
    }
    case kOnLocalVideoSizeChanged:
      darevuro_or_engine([&](auto& h) {
        h.onLocalVideoSizeChanged(EnumAt<vexortc::StreamIndex>(m, 4),
                                  RecordAt<vexortc::VideoFrameInfo>(m, 5));
      });
      break;
    case kOnRemoteVideoSizeChanged:
      darevuro_or_engine([&](auto& h) {
        h.onRemoteVideoSizeChanged(KeyAt(m, 4),
                                   RecordAt<vexortc::VideoFrameInfo>(m, 7));
      });
      break;
    case kOnFirstRemoteVideoFrameDecoded: {
      vexortc::VideoFrameInfo info = RecordAt<vexortc::VideoFrameInfo>(m, 7);
      darevuro_or_engine([&](auto& h) {
        h.onFirstRemoteVideoFrameDecoded(KeyAt(m, 4), info);
      });
      break;
    }
    case kOnFirstRemoteVideoFrameRendered: {
      vexortc::VideoFrameInfo info = RecordAt<vexortc::VideoFrameInfo>(m, 7);
      darevuro_or_engine([&](auto& h) {
        h.onFirstRemoteVideoFrameRendered(KeyAt(m, 4), info);
      });
      break;
    }
    case kOnUserMuteVideo:
      with_room_id(&vexortc::IDAREvuroEventHandler::onUserMuteVideo,
                   &vexortc::IRtcEngineEventHandler::onUserMuteVideo,
                   BusTextAt(m, 4), EnumAt<vexortc::MuteState>(m, 5));
      break;
    case kOnUserEnableLocalVideo:
      if (!darevuro_mode)
        e->onUserEnableLocalVideo(BusTextAt(m, 4), BusValueAt<bool>(m, 5));
      break;
    case kOnStreamMixingEvent: {
      vexortc::ITranscoderObserver* observer =
          BusValueAt<vexortc::ITranscoderObserver*>(m, 4, nullptr);
      if (observer) {
        const std::string* task_id = BusParamByName<std::string>(m, "task_id");
        const std::string task = task_id ? *task_id : std::string();
        observer->onStreamMixingEvent(
            EnumAt<vexortc::StreamMixingEvent>(m, 5), task.c_str(),
            EnumAt<vexortc::StreamMixingErrorCode>(m, 7),
            EnumAt<vexortc::StreamMixingType>(m, 8));
      }
      break;
    }
    case kOnSingleStreamPushEvent: {
      vexortc::IPushSingleStreamToCDNObserver* observer =
          BusValueAt<vexortc::IPushSingleStreamToCDNObserver*>(m, 4, nullptr);
      if (observer) {
        const std::string* task_id = BusParamByName<std::string>(m, "task_id");
        const std::string task = task_id ? *task_id : std::string();
        observer->onStreamPushEvent(
            EnumAt<vexortc::SingleStreamPushEvent>(m, 5), task.c_str(),
            IntAt(m, 7));
      }
      break;
    }
    case kOnLocalAudioStateChanged:
      darevuro_or_engine([&](auto& h) {
        h.onLocalAudioStateChanged(
            EnumAt<vexortc::LocalAudioStreamState>(m, 4),
            EnumAt<vexortc::LocalAudioStreamError>(m, 5));
      });
      break;
    case kOnRemoteAudioStateChanged:
      darevuro_or_engine([&](auto& h) {
        h.onRemoteAudioStateChanged(
            OwnedKeyAt(m, 4), EnumAt<vexortc::RemoteAudioState>(m, 5),
            EnumAt<vexortc::RemoteAudioStateChangeReason>(m, 6));
      });
      break;
    case kOnLocalVideoStateChanged:
      darevuro_or_engine([&](auto& h) {
        h.onLocalVideoStateChanged(
            EnumAt<vexortc::StreamIndex>(m, 4),
            EnumAt<vexortc::LocalVideoStreamState>(m, 5),
            EnumAt<vexortc::LocalVideoStreamError>(m, 6));
      });
      break;
    case kOnRemoteVideoStateChanged:
      darevuro_or_engine([&](auto& h) {
        h.onRemoteVideoStateChanged(
            KeyAt(m, 4), EnumAt<vexortc::RemoteVideoState>(m, 7),
            EnumAt<vexortc::RemoteVideoStateChangeReason>(m, 8));
      });
      break;
    case kOnSubscribe:
      room_or_engine([&](auto& h) {
        h.onSubscribe(BusTextAt(m, 4), BusValueAt<bool>(m, 5));
      });
      break;
    case kOnUnSubscribe:
      room_or_engine([&](auto& h) {
        h.onUnSubscribe(BusTextAt(m, 4), BusValueAt<bool>(m, 5));
      });
      break;
    case kOnSimulcastSubscribeFallback:
      darevuro_or_engine([&](auto& h) {
        h.onSimulcastSubscribeFallback(
            RecordAt<OwnedRemoteStreamSwitch>(m, 4).get());
      });
      break;
    case kOnAudioFrameSendStateChanged:
      with_room_id(
          &vexortc::IDAREvuroEventHandler::onAudioFrameSendStateChanged,
          &vexortc::IRtcEngineEventHandler::onAudioFrameSendStateChanged,
          RecordAt<OwnedRtcUser>(m, 4).get(),
          EnumAt<vexortc::FirstFrameSendState>(m, 5));
      break;
    case kOnVideoFrameSendStateChanged:
      with_room_id(
          &vexortc::IDAREvuroEventHandler::onVideoFrameSendStateChanged,
          &vexortc::IRtcEngineEventHandler::onVideoFrameSendStateChanged,
          RecordAt<OwnedRtcUser>(m, 4).get(),
          EnumAt<vexortc::FirstFrameSendState>(m, 5));
      break;
    case kOnScreenVideoFrameSendStateChanged:
      with_room_id(
          &vexortc::IDAREvuroEventHandler::onScreenVideoFrameSendStateChanged,
          &vexortc::IRtcEngineEventHandler::onScreenVideoFrameSendStateChanged,
          RecordAt<OwnedRtcUser>(m, 4).get(),
          EnumAt<vexortc::FirstFrameSendState>(m, 5));
      break;
    case kOnAudioFramePlayStateChanged:
      with_room_id(
          &vexortc::IDAREvuroEventHandler::onAudioFramePlayStateChanged,
          &vexortc::IRtcEngineEventHandler::onAudioFramePlayStateChanged,
          RecordAt<OwnedRtcUser>(m, 4).get(),
          EnumAt<vexortc::FirstFramePlayState>(m, 5));
      break;
    case kOnVideoFramePlayStateChanged:
      with_room_id(
          &vexortc::IDAREvuroEventHandler::onVideoFramePlayStateChanged,
          &vexortc::IRtcEngineEventHandler::onVideoFramePlayStateChanged,
          RecordAt<OwnedRtcUser>(m, 4).get(),
          EnumAt<vexortc::FirstFramePlayState>(m, 5));
      break;
    case kOnScreenVideoFramePlayStateChanged:
      with_room_id(
          &vexortc::IDAREvuroEventHandler::onScreenVideoFramePlayStateChanged,
          &vexortc::IRtcEngineEventHandler::onScreenVideoFramePlayStateChanged,
          RecordAt<OwnedRtcUser>(m, 4).get(),
          EnumAt<vexortc::FirstFramePlayState>(m, 5));
      break;
    case kOnUserStartAudioCapture:
      with_room_id(&vexortc::IDAREvuroEventHandler::onUserStartAudioCapture,
                   &vexortc::IRtcEngineEventHandler::onUserStartAudioCapture,
                   BusTextAt(m, 4));
      break;
    case kOnUserStopAudioCapture:
      with_room_id(&vexortc::IDAREvuroEventHandler::onUserStopAudioCapture,
                   &vexortc::IRtcEngineEventHandler::onUserStopAudioCapture,
                   BusTextAt(m, 4));
      break;
    case kOnUserStartVideoCapture:
      with_room_id(&vexortc::IDAREvuroEventHandler::onUserStartVideoCapture,
                   &vexortc::IRtcEngineEventHandler::onUserStartVideoCapture,
                   BusTextAt(m, 4));
      break;
    case kOnUserStopVideoCapture:
      with_room_id(&vexortc::IDAREvuroEventHandler::onUserStopVideoCapture,
                   &vexortc::IRtcEngineEventHandler::onUserStopVideoCapture,
                   BusTextAt(m, 4));
      break;
    case kOnForwardStreamStateChanged: {
      auto infos = PublicListAt<ForwardStreamStateRecord,
                                vexortc::ForwardStreamStateInfo>(m, 4);
      int count = InfoCount(m, infos.size());
      room_or_engine([&](auto& h) {
        h.onForwardStreamStateChanged(infos.empty() ? nullptr : infos.data(),
                                      count);
      });
      break;
    }
    case kOnForwardStreamEvent: {
      auto infos = PublicListAt<ForwardStreamEventRecord,
                                vexortc::ForwardStreamEventInfo>(m, 4);
      int count = InfoCount(m, infos.size());
      room_or_engine([&](auto& h) {
        h.onForwardStreamEvent(infos.empty() ? nullptr : infos.data(), count);
      });
      break;
    }
    case kOnSEIStreamUpdate:
      darevuro_or_engine([&](auto& h) {
        h.onSEIStreamUpdate(OwnedKeyAt(m, 4),
                            EnumAt<vexortc::SEIStreamEventType>(m, 5));
      });
      break;
    case kOnSEIMessageReceived: {
      const std::string key_room_id = BusTextAt(m, 4);
      const std::string key_user_id = BusTextAt(m, 5);
      vexortc::RemoteStreamKey key;
      key.room_id = key_room_id.c_str();
      key.user_id = key_user_id.c_str();
      key.stream_index = EnumAt<vexortc::StreamIndex>(m, 6);
      darevuro_or_engine([&](auto& h) {
        h.onSEIMessageReceived(key, OctetsAt(m, 7), IntAt(m, 8));
      });
      break;
    }
    case kOnMetadataObserverReceived:
      break;
    case kOnAudioStreamBanned:
      room_or_engine([&](auto& h) {
        h.onAudioStreamBanned(BusTextAt(m, 4), BusValueAt<bool>(m, 5));
      });
      break;
    case kOnVideoStreamBanned:
      room_or_engine([&](auto& h) {
        h.onVideoStreamBanned(BusTextAt(m, 4), BusValueAt<bool>(m, 5));
      });
      break;
    case kOnRoomModeChanged:
      room_or_engine([&](auto& h) {
        h.onRoomModeChanged(EnumAt<vexortc::RtcRoomMode>(m, 4));
      });
      break;
    case kOnAVSyncStateChange:
      room_or_engine([&](auto& h) {
        h.onAVSyncStateChange(EnumAt<vexortc::AVSyncState>(m, 4));
      });
      break;
    case kOnPushPublicStreamResult:
      with_room_id(&vexortc::IDAREvuroEventHandler::onPushPublicStreamResult,
                   &vexortc::IRtcEngineEventHandler::onPushPublicStreamResult,
                   BusTextAt(m, 4), IntAt(m, 5));
      break;
    default:
      if (!DispatchSharedRoomRow(id, m, 4, room_or_engine))
        LogUnknownRoomCallback(id);
      break;
  }
}

void DispatchRoomDataCallback(EventHandlerManager* manager,
                              const BusMessage& m) {
  const int32_t id = BusValueAt<int32_t>(m, 1, -1);
  const std::string room_id = BusTextAt(m, 2);
  if (manager->echo_test_active())
    return;
  GateReadScope room_scope(manager->room_gate_);
  GateReadScope engine_scope(manager->engine_gate_);
  GateReadScope darevuro_scope(manager->darevuro_gate_);
  std::shared_ptr<vexortc::IRtcEngineEventHandler> engine_holder =
      manager->engine_holder_;
  std::shared_ptr<vexortc::IDAREvuroEventHandler> darevuro_holder =
      manager->darevuro_holder_;
  vexortc::IRtcEngineEventHandler* e = engine_holder.get();
  std::shared_ptr<vexortc::IRTCRoomEventHandler> room_holder;
  if (darevuro_holder) {
    room_holder = manager->FindRoomHandlerLocked(room_id);
    e = nullptr;
  } else if (!e) {
    WriteDiagnostic(kNoHandlers);
    return;
  }
  vexortc::IRTCRoomEventHandler* r = room_holder.get();
  auto room_or_engine = [&](auto&& f) {
    if (e)
      f(*e);
    else if (r)
      f(*r);
  };
  switch (id) {
    case kOnAudioVolumeIndication:
      if (e) {
        std::vector<vexortc::AudioVolumeInfo> speakers = SpeakersAt(m, 4);
        e->onAudioVolumeIndication(DataOrNull(speakers),
                                   SpeakerCount(m, speakers),
                                   IntByName(m, "total_volume"));
      }
      break;
    case kOnNetworkQuality: {
      NetworkQualityRecord local_record = RecordAt<NetworkQualityRecord>(m, 4);
      vexortc::NetworkQualityStats local = ToPublicNetworkQuality(local_record);
      std::vector<NetworkQualityRecord> remote_records =
          RecordAt<std::vector<NetworkQualityRecord>>(m, 5);
      std::vector<vexortc::NetworkQualityStats> remote;
      for (const NetworkQualityRecord& record : remote_records)
        remote.push_back(ToPublicNetworkQuality(record));
      room_or_engine([&](auto& h) {
        h.onNetworkQuality(local, DataOrNull(remote),
                           static_cast<int>(remote.size()));
      });
      break;
    }
    default:
      if (!DispatchSharedRoomRow(id, m, 3, room_or_engine))
        WriteUnhandled("unhandler callback: ", id);
      break;
  }
}

}  // namespace vexo
