// The video object's media state, first-frame, send and play state, SEI and
// audio-level events. Each handler runs on the engine's callback thread,
// copies its arguments (a null text becomes the empty string), writes its
// log lines and queues one closure; the closure builds the event object on
// the JavaScript thread. While the engine is being destroyed each writes the
// destroying warning and still queues its event.
#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

#include "node/addon/vexo_darevuro.h"
#include "node/bridge/event_object.h"
#include "node/support/om_log.h"

namespace {

std::string VexoMediaText(const char* text) {
  return text != nullptr ? std::string(text) : std::string();
}

// An enumeration without negative members, as the unsigned number it is.
template <typename Enum>
double VexoMediaUnsigned(Enum value) {
  return static_cast<double>(static_cast<uint32_t>(static_cast<int>(value)));
}

// Values of the spectrum array of an audio-level report.
constexpr int kVexoSpectrumValues = vexortc::kAudioPropertiesSpectrumLength;

// A copied remote stream key.
struct VexoMediaKey {
  std::string room_id;
  std::string user_id;
  int stream_index = 0;
};

VexoMediaKey VexoMediaCopyKey(const vexortc::RemoteStreamKey& key) {
  VexoMediaKey copy;
  copy.room_id = VexoMediaText(key.room_id);
  copy.user_id = VexoMediaText(key.user_id);
  copy.stream_index = static_cast<int>(key.stream_index);
  return copy;
}

// A copied frame information record.
struct VexoMediaFrameInfo {
  int width = 0;
  int height = 0;
  int rotation = 0;
};

VexoMediaFrameInfo VexoMediaCopyInfo(const vexortc::VideoFrameInfo& info) {
  return VexoMediaFrameInfo{info.width, info.height,
                            static_cast<int>(info.rotation)};
}

Napi::Object VexoMediaInfoObject(Napi::Env env,
                                 const VexoMediaFrameInfo& info) {
  Napi::Object object = Napi::Object::New(env);
  VexoSetNumber(object, "width", info.width);
  VexoSetNumber(object, "height", info.height);
  VexoSetNumber(object, "rotation", info.rotation);
  return object;
}

// "room_id", "stream_index", "user_id": the order of the first remote audio
// frame, the remote state events and the SEI message.
void VexoMediaSetKeyRoomFirst(Napi::Object object, const VexoMediaKey& key) {
  VexoSetString(object, "room_id", key.room_id);
  VexoSetNumber(object, "stream_index", key.stream_index);
  VexoSetString(object, "user_id", key.user_id);
}

// The audio-level object of a report record: both volumes, the voice
// activity and the 257 spectrum values, each float widened unchanged.
Napi::Object VexoMediaAudioLevel(Napi::Env env,
                                 const vexortc::AudioPropertiesInfo& info) {
  Napi::Object object = Napi::Object::New(env);
  VexoSetNumber(object, "linear_volume", info.linear_volume);
  VexoSetNumber(object, "nonlinear_volume", info.nonlinear_volume);
  VexoSetNumber(object, "vad", info.vad);
  Napi::Array spectrum = Napi::Array::New(env, kVexoSpectrumValues);
  object.Set("spectrum", spectrum);
  for (uint32_t j = 0; j < static_cast<uint32_t>(kVexoSpectrumValues); ++j)
    spectrum.Set(j, Napi::Number::New(env, info.spectrum[j]));
  return object;
}

}  // namespace

void VexoDAREvuro::onLocalAudioStateChanged(
    vexortc::LocalAudioStreamState state,
    vexortc::LocalAudioStreamError error) {
  int state_value = static_cast<int>(state);
  int error_value = static_cast<int>(error);
  OMLog::Printf(kOMLogInfo,
                "VexoDAREvuro::onLocalAudioStateChanged state=%d error=%d",
                state_value, error_value);
  WarnIfDestroying(__FUNCTION__, __LINE__);
  QueueToJavaScript(
      [state_value, error_value](Napi::Env env, Napi::Function cb) {
        OMLog::Printf(kOMLogInfo, "onLocalAudioStateChanged, +callback");
        VexoEventObject event(env, "onLocalAudioStateChanged");
        VexoSetNumber(event.data(), "state", state_value);
        VexoSetNumber(event.data(), "error", error_value);
        event.Deliver(cb);
        OMLog::Printf(kOMLogInfo, "[onLocalAudioStateChanged], -callback");
      });
}

namespace {

// The closure of the four capture start and stop events.
std::function<void(Napi::Env, Napi::Function)>
VexoMediaCaptureClosure(const char* type, std::string user, std::string room) {
  return [type, user, room](Napi::Env env, Napi::Function cb) {
    OMLog::Printf(kOMLogInfo, "%s, +callback", type);
    VexoEventObject event(env, type);
    VexoSetString(event.data(), "user_id", user);
    VexoSetString(event.data(), "room_id", room);
    event.Deliver(cb);
    OMLog::Printf(kOMLogInfo, "[%s], -callback", type);
  };
}

}  // namespace

#define VEXO_MEDIA_CAPTURE_EVENT(name)                                     \
  void VexoDAREvuro::name(const char* room_id, const char* user_id) {      \
    std::string user = VexoMediaText(user_id);                             \
    std::string room = VexoMediaText(room_id);                             \
    OMLog::Printf(kOMLogInfo, "VexoDAREvuro::" #name " user_id=%s",        \
                  user.c_str());                                           \
    WarnIfDestroying(__FUNCTION__, __LINE__);                              \
    QueueToJavaScript(                                                     \
        VexoMediaCaptureClosure(#name, std::move(user), std::move(room))); \
  }

VEXO_MEDIA_CAPTURE_EVENT(onUserStartAudioCapture)
VEXO_MEDIA_CAPTURE_EVENT(onUserStopAudioCapture)
VEXO_MEDIA_CAPTURE_EVENT(onUserStartVideoCapture)
VEXO_MEDIA_CAPTURE_EVENT(onUserStopVideoCapture)

#undef VEXO_MEDIA_CAPTURE_EVENT

namespace {

std::function<void(Napi::Env, Napi::Function)> VexoMediaLocalFrameClosure(
    const char* type,
    int index,
    VexoMediaFrameInfo info) {
  return [type, index, info](Napi::Env env, Napi::Function cb) {
    OMLog::Printf(kOMLogInfo, "%s, +callback", type);
    VexoEventObject event(env, type);
    VexoSetNumber(event.data(), "index", index);
    VexoSetObject(event.data(), "info", VexoMediaInfoObject(env, info));
    event.Deliver(cb);
    OMLog::Printf(kOMLogInfo, "%s, -callback", type);
  };
}

// The remote frame information events: "key" with the user id first.
std::function<void(Napi::Env, Napi::Function)> VexoMediaRemoteFrameClosure(
    const char* type,
    VexoMediaKey key,
    VexoMediaFrameInfo info) {
  return [type, key, info](Napi::Env env, Napi::Function cb) {
    OMLog::Printf(kOMLogInfo, "%s, +callback", type);
    VexoEventObject event(env, type);
    Napi::Object key_object = Napi::Object::New(env);
    VexoSetString(key_object, "user_id", key.user_id);
    VexoSetString(key_object, "room_id", key.room_id);
    VexoSetNumber(key_object, "stream_index", key.stream_index);
    VexoSetObject(event.data(), "key", key_object);
    VexoSetObject(event.data(), "info", VexoMediaInfoObject(env, info));
    event.Deliver(cb);
    OMLog::Printf(kOMLogInfo, "%s, -callback", type);
  };
}

}  // namespace

void VexoDAREvuro::onLocalVideoSizeChanged(
    vexortc::StreamIndex index,
    const vexortc::VideoFrameInfo& info) {
  OMLog::Printf(kOMLogInfo, "+%s(%d)", __FUNCTION__, __LINE__);
  WarnIfDestroying(__FUNCTION__, __LINE__);
  int status = QueueToJavaScript(VexoMediaLocalFrameClosure(
      "onLocalVideoSizeChanged", static_cast<int>(index),
      VexoMediaCopyInfo(info)));
  OMLog::Printf(kOMLogInfo, "-%s(%d), status: %d", __FUNCTION__, __LINE__,
                status);
}

void VexoDAREvuro::onRemoteVideoSizeChanged(
    vexortc::RemoteStreamKey key,
    const vexortc::VideoFrameInfo& info) {
  OMLog::Printf(kOMLogInfo, "+%s(%d)", __FUNCTION__, __LINE__);
  WarnIfDestroying(__FUNCTION__, __LINE__);
  int status = QueueToJavaScript(VexoMediaRemoteFrameClosure(
      "onRemoteVideoSizeChanged", VexoMediaCopyKey(key),
      VexoMediaCopyInfo(info)));
  OMLog::Printf(kOMLogInfo, "-%s(%d), status: %d", __FUNCTION__, __LINE__,
                status);
}

void VexoDAREvuro::onFirstLocalVideoFrameCaptured(
    vexortc::StreamIndex index,
    vexortc::VideoFrameInfo info) {
  OMLog::Printf(kOMLogInfo, "+%s(%d)", __FUNCTION__, __LINE__);
  WarnIfDestroying(__FUNCTION__, __LINE__);
  int status = QueueToJavaScript(VexoMediaLocalFrameClosure(
      "onFirstLocalVideoFrameCaptured", static_cast<int>(index),
      VexoMediaCopyInfo(info)));
  OMLog::Printf(kOMLogInfo, "-%s(%d), status: %d", __FUNCTION__, __LINE__,
                status);
}

void VexoDAREvuro::onFirstRemoteAudioFrame(
    const vexortc::RemoteStreamKey& key) {
  VexoMediaKey copy = VexoMediaCopyKey(key);
  OMLog::Printf(kOMLogInfo,
                "VexoDAREvuro::onFirstRemoteAudioFrame StreamIndex=%d roomId = "
                "%s, uid = %s",
                copy.stream_index, copy.room_id.c_str(), copy.user_id.c_str());
  WarnIfDestroying(__FUNCTION__, __LINE__);
  QueueToJavaScript([copy](Napi::Env env, Napi::Function cb) {
    OMLog::Printf(kOMLogInfo, "[onFirstRemoteAudioFrame], +callback");
    VexoEventObject event(env, "onFirstRemoteAudioFrame");
    VexoMediaSetKeyRoomFirst(event.data(), copy);
    event.Deliver(cb);
    OMLog::Printf(kOMLogInfo, "[onFirstRemoteAudioFrame], -callback");
  });
}

namespace {

// The remote audio and video state events: "key" (room id first), "state",
// "reason".
std::function<void(Napi::Env, Napi::Function)> VexoMediaRemoteStateClosure(
    const char* type,
    VexoMediaKey key,
    int state,
    int reason) {
  return [type, key, state, reason](Napi::Env env, Napi::Function cb) {
    OMLog::Printf(kOMLogInfo, "[%s], +callback", type);
    VexoEventObject event(env, type);
    Napi::Object key_object = Napi::Object::New(env);
    VexoMediaSetKeyRoomFirst(key_object, key);
    VexoSetObject(event.data(), "key", key_object);
    VexoSetNumber(event.data(), "state", state);
    VexoSetNumber(event.data(), "reason", reason);
    event.Deliver(cb);
    OMLog::Printf(kOMLogInfo, "[%s], -callback", type);
  };
}

}  // namespace

void VexoDAREvuro::onRemoteAudioStateChanged(
    const vexortc::RemoteStreamKey& key,
    vexortc::RemoteAudioState state,
    vexortc::RemoteAudioStateChangeReason reason) {
  VexoMediaKey copy = VexoMediaCopyKey(key);
  OMLog::Printf(kOMLogInfo,
                "VexoDAREvuro::onRemoteAudioStateChanged StreamIndex=%d roomId "
                "= %s, uid = %s",
                copy.stream_index, copy.room_id.c_str(), copy.user_id.c_str());
  WarnIfDestroying(__FUNCTION__, __LINE__);
  QueueToJavaScript(VexoMediaRemoteStateClosure(
      "onRemoteAudioStateChanged", std::move(copy), static_cast<int>(state),
      static_cast<int>(reason)));
}

void VexoDAREvuro::onLocalVideoStateChanged(
    vexortc::StreamIndex index,
    vexortc::LocalVideoStreamState state,
    vexortc::LocalVideoStreamError error) {
  int index_value = static_cast<int>(index);
  int state_value = static_cast<int>(state);
  int error_value = static_cast<int>(error);
  OMLog::Printf(kOMLogInfo,
                "VexoDAREvuro::onLocalVideoStateChanged StreamIndex=%d state = "
                "%d, error = %d",
                index_value, state_value, error_value);
  WarnIfDestroying(__FUNCTION__, __LINE__);
  QueueToJavaScript([index_value, state_value, error_value](Napi::Env env,
                                                            Napi::Function cb) {
    OMLog::Printf(kOMLogInfo, "[onLocalVideoStateChanged], +callback");
    VexoEventObject event(env, "onLocalVideoStateChanged");
    VexoSetNumber(event.data(), "streamIndex", index_value);
    VexoSetNumber(event.data(), "state", state_value);
    VexoSetNumber(event.data(), "error", error_value);
    event.Deliver(cb);
    OMLog::Printf(kOMLogInfo, "[onLocalVideoStateChanged], -callback");
  });
}

void VexoDAREvuro::onRemoteVideoStateChanged(
    vexortc::RemoteStreamKey key,
    vexortc::RemoteVideoState state,
    vexortc::RemoteVideoStateChangeReason reason) {
  VexoMediaKey copy = VexoMediaCopyKey(key);
  OMLog::Printf(kOMLogInfo,
                "VexoDAREvuro::onRemoteVideoStateChanged StreamIndex=%d roomId "
                "= %s, uid = %s",
                copy.stream_index, copy.room_id.c_str(), copy.user_id.c_str());
  WarnIfDestroying(__FUNCTION__, __LINE__);
  QueueToJavaScript(VexoMediaRemoteStateClosure(
      "onRemoteVideoStateChanged", std::move(copy), static_cast<int>(state),
      static_cast<int>(reason)));
}

void VexoDAREvuro::onFirstRemoteVideoFrameRendered(
    vexortc::RemoteStreamKey key,
    const vexortc::VideoFrameInfo& info) {
  OMLog::Printf(kOMLogInfo, "+%s(%d)", __FUNCTION__, __LINE__);
  WarnIfDestroying(__FUNCTION__, __LINE__);
  int status = QueueToJavaScript(VexoMediaRemoteFrameClosure(
      "onFirstRemoteVideoFrameRendered", VexoMediaCopyKey(key),
      VexoMediaCopyInfo(info)));
  OMLog::Printf(kOMLogInfo, "-%s(%d), status: %d", __FUNCTION__, __LINE__,
                status);
}

void VexoDAREvuro::onFirstRemoteVideoFrameDecoded(
    vexortc::RemoteStreamKey key,
    const vexortc::VideoFrameInfo& info) {
  OMLog::Printf(kOMLogInfo, "+%s(%d)", __FUNCTION__, __LINE__);
  WarnIfDestroying(__FUNCTION__, __LINE__);
  int status = QueueToJavaScript(VexoMediaRemoteFrameClosure(
      "onFirstRemoteVideoFrameDecoded", VexoMediaCopyKey(key),
      VexoMediaCopyInfo(info)));
  OMLog::Printf(kOMLogInfo, "-%s(%d) status: %d", __FUNCTION__, __LINE__,
                status);
}

void VexoDAREvuro::onFirstLocalAudioFrame(vexortc::StreamIndex index) {
  int index_value = static_cast<int>(index);
  OMLog::Printf(kOMLogInfo,
                "VexoDAREvuro::onFirstLocalAudioFrame StreamIndex=%d",
                index_value);
  WarnIfDestroying(__FUNCTION__, __LINE__);
  QueueToJavaScript([index_value](Napi::Env env, Napi::Function cb) {
    OMLog::Printf(kOMLogInfo, "onFirstLocalAudioFrame, +callback");
    VexoEventObject event(env, "onFirstLocalAudioFrame");
    VexoSetNumber(event.data(), "index", index_value);
    event.Deliver(cb);
    OMLog::Printf(kOMLogInfo, "[onFirstLocalAudioFrame], -callback");
  });
}

void VexoDAREvuro::onSEIMessageReceived(vexortc::RemoteStreamKey stream_key,
                                        const uint8_t* message,
                                        int length) {
  VexoMediaKey key = VexoMediaCopyKey(stream_key);
  // Every given octet, zero octets included; no octet for a length of 0 or
  // less.
  std::string octets;
  if (message != nullptr && length > 0)
    octets.assign(reinterpret_cast<const char*>(message),
                  static_cast<size_t>(length));
  WarnIfDestroying(__FUNCTION__, __LINE__);
  QueueToJavaScript([key, octets](Napi::Env env, Napi::Function cb) {
    OMLog::Printf(kOMLogDebug, "onSEIMessageReceived, +callback");
    VexoEventObject event(env, "onSEIMessageReceived");
    Napi::Object key_object = Napi::Object::New(env);
    VexoMediaSetKeyRoomFirst(key_object, key);
    VexoSetObject(event.data(), "stream_key", key_object);
    event.data().Set("message",
                     Napi::String::New(env, octets.data(), octets.size()));
    event.Deliver(cb);
    OMLog::Printf(kOMLogDebug,
                  "[onSEIMessageReceived], onCustomMessage, -callback msg: %s",
                  octets.c_str());
  });
}

void VexoDAREvuro::onRemoteAudioPropertiesReport(
    const vexortc::RemoteAudioPropertiesInfo* audio_properties_infos,
    int audio_properties_info_number,
    int total_remote_volume) {
  WarnIfDestroying(__FUNCTION__, __LINE__);
  std::vector<vexortc::RemoteAudioPropertiesInfo> records;
  std::vector<std::string> rooms;
  std::vector<std::string> users;
  for (int i = 0;
       audio_properties_infos != nullptr && i < audio_properties_info_number;
       ++i) {
    records.push_back(audio_properties_infos[i]);
    rooms.push_back(VexoMediaText(records.back().stream_key.room_id));
    users.push_back(VexoMediaText(records.back().stream_key.user_id));
    // The engine's texts are valid during the call only.
    records.back().stream_key.room_id = nullptr;
    records.back().stream_key.user_id = nullptr;
  }
  int count = audio_properties_info_number;
  QueueToJavaScript([records, rooms, users, count, total_remote_volume](
                        Napi::Env env, Napi::Function cb) {
    OMLog::Printf(kOMLogInfo, "onRemoteAudioPropertiesReport, +callback");
    VexoEventObject event(env, "onRemoteAudioPropertiesReport");
    Napi::Array list = Napi::Array::New(env);
    event.data().Set("audio_properties_infos", list);
    for (size_t i = 0; i < records.size(); ++i) {
      Napi::Object element = Napi::Object::New(env);
      Napi::Object key = Napi::Object::New(env);
      VexoSetString(key, "room_id", rooms[i]);
      VexoSetString(key, "user_id", users[i]);
      VexoSetNumber(key, "stream_index",
                    static_cast<int>(records[i].stream_key.stream_index));
      VexoSetObject(element, "stream_key", key);
      VexoSetObject(element, "audio_properties_info",
                    VexoMediaAudioLevel(env, records[i].audio_properties_info));
      list.Set(static_cast<uint32_t>(i), element);
    }
    VexoSetNumber(event.data(), "audio_properties_info_number", count);
    VexoSetNumber(event.data(), "total_remote_volume", total_remote_volume);
    event.Deliver(cb);
    OMLog::Printf(kOMLogInfo, "onRemoteAudioPropertiesReport, -callback");
  });
}

void VexoDAREvuro::onLocalAudioPropertiesReport(
    const vexortc::LocalAudioPropertiesInfo* audio_properties_infos,
    int audio_properties_info_number) {
  WarnIfDestroying(__FUNCTION__, __LINE__);
  std::vector<vexortc::LocalAudioPropertiesInfo> records;
  for (int i = 0;
       audio_properties_infos != nullptr && i < audio_properties_info_number;
       ++i) {
    records.push_back(audio_properties_infos[i]);
  }
  int count = audio_properties_info_number;
  QueueToJavaScript([records, count](Napi::Env env, Napi::Function cb) {
    OMLog::Printf(kOMLogInfo, "onLocalAudioPropertiesReport, +callback");
    VexoEventObject event(env, "onLocalAudioPropertiesReport");
    Napi::Array list = Napi::Array::New(env);
    event.data().Set("audio_properties_infos", list);
    for (size_t i = 0; i < records.size(); ++i) {
      Napi::Object element = Napi::Object::New(env);
      VexoSetNumber(element, "stream_index",
                    static_cast<int>(records[i].stream_index));
      VexoSetObject(element, "audio_properties_info",
                    VexoMediaAudioLevel(env, records[i].audio_properties_info));
      list.Set(static_cast<uint32_t>(i), element);
    }
    VexoSetNumber(event.data(), "audio_properties_info_number", count);
    event.Deliver(cb);
    OMLog::Printf(kOMLogInfo, "onLocalAudioPropertiesReport, -callback");
  });
}

void VexoDAREvuro::onActiveSpeaker(const char* room_id, const char* uid) {
  WarnIfDestroying(__FUNCTION__, __LINE__);
  std::string user = VexoMediaText(uid);
  std::string room = VexoMediaText(room_id);
  QueueToJavaScript([user, room](Napi::Env env, Napi::Function cb) {
    OMLog::Printf(kOMLogInfo, "onActiveSpeaker, +callback");
    VexoEventObject event(env, "onActiveSpeaker");
    VexoSetString(event.data(), "uid", user);
    VexoSetString(event.data(), "room_id", room);
    event.Deliver(cb);
    OMLog::Printf(kOMLogInfo, "onActiveSpeaker, -callback");
  });
  OMLog::Printf(kOMLogInfo, "-%s(%d)", __FUNCTION__, __LINE__);
}

namespace {

// The six first-frame send and play state events.
std::function<void(Napi::Env, Napi::Function)> VexoMediaFrameStateClosure(
    const char* type,
    std::string user,
    std::string meta,
    double state,
    std::string room) {
  return [type, user, meta, state, room](Napi::Env env, Napi::Function cb) {
    OMLog::Printf(kOMLogInfo, "[%s], +callback", type);
    VexoEventObject event(env, type);
    Napi::Object user_object = Napi::Object::New(env);
    VexoSetString(user_object, "user_id", user);
    VexoSetString(user_object, "meta_data", meta);
    VexoSetObject(event.data(), "user", user_object);
    VexoSetNumber(event.data(), "state", state);
    VexoSetString(event.data(), "room_id", room);
    event.Deliver(cb);
    OMLog::Printf(kOMLogInfo, "[%s], -callback", type);
  };
}

}  // namespace

#define VEXO_MEDIA_FRAME_STATE_EVENT(name, State)                             \
  void VexoDAREvuro::name(const char* room_id, const vexortc::RtcUser& user,  \
                          vexortc::State state) {                             \
    std::string room = VexoMediaText(room_id);                                \
    std::string user_id = VexoMediaText(user.user_id);                        \
    std::string meta = VexoMediaText(user.meta_data);                         \
    double value = VexoMediaUnsigned(state);                                  \
    OMLog::Printf(kOMLogInfo,                                                 \
                  "VexoDAREvuro::" #name                                      \
                  " userId=%s meta_data = %s, state = %d",                    \
                  user_id.c_str(), meta.c_str(), static_cast<int>(state));    \
    WarnIfDestroying(__FUNCTION__, __LINE__);                                 \
    QueueToJavaScript(VexoMediaFrameStateClosure(                             \
        #name, std::move(user_id), std::move(meta), value, std::move(room))); \
  }

VEXO_MEDIA_FRAME_STATE_EVENT(onAudioFrameSendStateChanged, FirstFrameSendState)
VEXO_MEDIA_FRAME_STATE_EVENT(onVideoFrameSendStateChanged, FirstFrameSendState)
VEXO_MEDIA_FRAME_STATE_EVENT(onScreenVideoFrameSendStateChanged,
                             FirstFrameSendState)
VEXO_MEDIA_FRAME_STATE_EVENT(onAudioFramePlayStateChanged, FirstFramePlayState)
VEXO_MEDIA_FRAME_STATE_EVENT(onVideoFramePlayStateChanged, FirstFramePlayState)
VEXO_MEDIA_FRAME_STATE_EVENT(onScreenVideoFramePlayStateChanged,
                             FirstFramePlayState)

#undef VEXO_MEDIA_FRAME_STATE_EVENT
