#include "room/vexo_rtc_room_event_sender.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/engine/engine_log.h"
#include "base/engine/engine_utils.h"
#include "base/engine/message_bus.h"
#include "room/room_bus_params.h"
#include "stats/traces/callback_names.h"
#include "stats/traces/callback_records.h"
#include "stats/traces/record_text_formatters.h"

namespace vexo {
namespace room_event_sender {

constexpr char kSourceFile[] = "vexo_rtc_room_event_sender";
constexpr char kTag[] = "Room";

// A null text is sent as an empty text.
std::string Text(const char* text) {
  return text ? std::string(text) : std::string();
}

// A negative size or count is taken as 0.
size_t NonNegative(int value) {
  return value > 0 ? static_cast<size_t>(value) : 0;
}

template <typename Item, typename F>
std::string JoinTexts(const std::vector<Item>& items, F&& text_of) {
  std::string text = "{";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i)
      text += ",";
    text += text_of(items[i]);
  }
  return text + "}";
}

StreamRecord MakeStreamRecord(const vexortc::MediaStreamInfo& info) {
  StreamRecord record;
  record.user_id = Text(info.user_id);
  record.is_screen = info.is_screen;
  record.has_audio = info.has_audio;
  record.has_video = info.has_video;
  if (info.video_stream_descriptions) {
    for (size_t i = 0; i < NonNegative(info.video_stream_description_count);
         ++i)
      record.video_descriptions.push_back(info.video_stream_descriptions[i]);
  }
  record.max_description = info.max_profile;
  return record;
}

}  // namespace room_event_sender

// One callback record under construction; posted by Post().
class RTCRoomEventSender::Record {
 public:
  Record(RTCRoomEventSender* sender,
         int32_t type,
         int line,
         int32_t callback_id,
         bool with_session = true)
      : sender_(sender),
        message_(type, SourceLocation(room_event_sender::kSourceFile, line)) {
    message_.AddParam("callback_name",
                      roomparam::MakeCallbackNameParam(callback_id));
    message_.AddParam("room_id", roomparam::MakeTextParam(sender->room_id_));
    if (with_session)
      message_.AddParam("session_id",
                        roomparam::MakeTextParam(sender->session_id_));
  }
  Record& Add(const char* name, std::shared_ptr<BusParam> param) {
    message_.AddParam(name, std::move(param));
    return *this;
  }
  Record& Text(const char* name, const char* text) {
    return Add(name, roomparam::MakeTextParam(room_event_sender::Text(text)));
  }
  Record& Int(const char* name, int32_t value) {
    return Add(name, roomparam::MakeIntMessageValue(value));
  }
  Record& Bool(const char* name, bool value) {
    return Add(name, roomparam::MakeEncodedSourceFlagMessageValue(value));
  }
  void Post() { message_.Post(sender_->engine_); }

 private:
  RTCRoomEventSender* sender_;
  BusMessage message_;
};

#define ROOM_SENDER_LOG(function) \
  EngineLogMessage(kEngineLogInfo, VEXO_FROM_HERE, function, "Room")

RTCRoomEventSender::RTCRoomEventSender(const EngineContextRef& engine,
                                       const std::string& room_id,
                                       const std::string& session_id)
    : room_id_(room_id), session_id_(session_id), engine_(engine) {}

RTCRoomEventSender::~RTCRoomEventSender() = default;

void RTCRoomEventSender::SetSessionId(const std::string& session_id) {
  session_id_ = session_id;
}

void RTCRoomEventSender::AddObserver(RoomLifecycleObserver* observer) {
  if (!observer)
    return;
  GateWriteScope scope(observer_gate_);
  observers_.insert(observer);
}

void RTCRoomEventSender::RemoveObserver(RoomLifecycleObserver* observer) {
  GateWriteScope scope(observer_gate_);
  observers_.erase(observer);
}

bool RTCRoomEventSender::AddRoomId(const std::string& room_id) {
  std::lock_guard<std::mutex> lock(room_ids_mutex_);
  const bool first = room_ids_.empty();
  room_ids_.insert(room_id);
  return first;
}

void RTCRoomEventSender::RemoveRoomId(const std::string& room_id) {
  {
    std::lock_guard<std::mutex> lock(room_ids_mutex_);
    if (room_ids_.erase(room_id) == 0 || !room_ids_.empty())
      return;
  }
  GateReadScope scope(observer_gate_);
  for (RoomLifecycleObserver* observer : observers_)
    observer->OnLastRoomLeave();
}

size_t RTCRoomEventSender::room_id_count() {
  std::lock_guard<std::mutex> lock(room_ids_mutex_);
  return room_ids_.size();
}

void RTCRoomEventSender::NotifyLocalPublisherCreate(
    const std::string& room_id) {
  GateReadScope scope(observer_gate_);
  for (RoomLifecycleObserver* observer : observers_)
    observer->OnLocalPublisherCreate(room_id);
}

void RTCRoomEventSender::NotifyLocalPublisherDestroy() {
  GateReadScope scope(observer_gate_);
  for (RoomLifecycleObserver* observer : observers_)
    observer->OnLocalPublisherDestroy();
}

void RTCRoomEventSender::OnRoomStateChanged(const char* room_id,
                                            const char* user_id,
                                            int state,
                                            const char* extra_info) {
  Record(this, roomparam::kRoomCallbackType, __LINE__, kOnRoomStateChanged)
      .Text("room_id", room_id)
      .Text("user_id", user_id)
      .Int("state", state)
      .Text("extra_info", extra_info)
      .Post();
}

void RTCRoomEventSender::OnStreamStateChanged(const char* room_id,
                                              const char* user_id,
                                              int state,
                                              const char* extra_info) {
  Record(this, roomparam::kRoomCallbackType, __LINE__, kOnStreamStateChanged)
      .Text("room_id", room_id)
      .Text("user_id", user_id)
      .Int("state", state)
      .Text("extra_info", extra_info)
      .Post();
}

void RTCRoomEventSender::OnLeaveRoom(const vexortc::RtcRoomStats& stats) {
  EngineLogMessage(kEngineLogError, VEXO_FROM_HERE, "onLeaveRoom", "Room")
      << "RTCRoomEventSender::OnLeaveRoom";
  Record(this, roomparam::kRoomCallbackType, __LINE__, kOnLeaveRoom)
      .Add("stats", roomparam::MakeValueParam(stats, ParamText(stats)))
      .Post();
}

void RTCRoomEventSender::OnRoomWarning(int warning) {
  EngineLogMessage(kEngineLogError, VEXO_FROM_HERE, "onRoomWarning", "Room")
      << "RTCRoomEventSender::OnRoomWarning. warning_code:" << warning;
  Record(this, roomparam::kRoomCallbackType, __LINE__, kOnWarning)
      .Int("warn", warning)
      .Post();
}

void RTCRoomEventSender::OnRoomError(int error) {
  Record(this, roomparam::kRoomCallbackType, __LINE__, kOnError)
      .Int("err", error)
      .Post();
}

void RTCRoomEventSender::OnTokenWillExpire() {
  Record(this, roomparam::kRoomCallbackType, __LINE__, kOnTokenWillExpire)
      .Post();
}

void RTCRoomEventSender::OnRtcStats(const vexortc::RtcRoomStats& stats) {
  Record(this, roomparam::kRoomDataCallbackType, __LINE__, kOnRtcStats)
      .Add("stats", roomparam::MakeValueParam(stats, ParamText(stats)))
      .Post();
}

void RTCRoomEventSender::OnLocalStreamStats(
    const vexortc::LocalStreamStats& stats) {
  Record(this, roomparam::kRoomDataCallbackType, __LINE__, kOnLocalStreamStats)
      .Add("stats", roomparam::MakeValueParam(stats, "unknow_conversion"))
      .Post();
}

void RTCRoomEventSender::OnRemoteStreamStats(
    const vexortc::RemoteStreamStats& stats) {
  RemoteStreamStatsRecord record(stats);
  std::string text = ParamText(record);
  Record(this, roomparam::kRoomDataCallbackType, __LINE__, kOnRemoteStreamStats)
      .Add("stats", roomparam::MakeValueParam(std::move(record), text))
      .Post();
}

void RTCRoomEventSender::OnUserJoined(const vexortc::UserInfo& user_info,
                                      int elapsed) {
  UserInfoRecord record{room_event_sender::Text(user_info.uid),
                        room_event_sender::Text(user_info.extra_info)};
  std::string text = ParamText(record);
  Record(this, roomparam::kRoomCallbackType, __LINE__, kOnUserJoined)
      .Add("user_info", roomparam::MakeValueParam(std::move(record), text))
      .Int("elapsed", elapsed)
      .Post();
}

void RTCRoomEventSender::OnUserOffline(const char* user_id, int reason) {
  ROOM_SENDER_LOG("onUserLeave")
      << "RTCRoomEventSender::OnUserOffline. uid:"
      << room_event_sender::Text(user_id) << ", reason:" << reason
      << ", room_id:" << room_id_;
  Record(this, roomparam::kRoomCallbackType, __LINE__, kOnUserLeave)
      .Text("user_id", user_id)
      .Int("reason", reason)
      .Post();
}

void RTCRoomEventSender::OnMuteAllRemoteAudio(const char* user_id,
                                              int mute_state) {
  ROOM_SENDER_LOG("onMuteAllRemoteAudio")
      << "RTCRoomEventSender::OnMuteAllRemoteAudio. uid:"
      << room_event_sender::Text(user_id) << ", muted:" << (mute_state == 1)
      << ", room_id:" << room_id_;
  Record(this, roomparam::kRoomCallbackType, __LINE__, kOnMuteAllRemoteAudio)
      .Text("user_id", user_id)
      .Add("mute_state", roomparam::MakeValueParam<int32_t>(
                             mute_state, MuteStateToString(mute_state)))
      .Post();
}

void RTCRoomEventSender::OnMuteAllRemoteVideo(const char* user_id,
                                              int mute_state) {
  ROOM_SENDER_LOG("onMuteAllRemoteVideo")
      << "RTCRoomEventSender::OnMuteAllRemoteVideo. uid:"
      << room_event_sender::Text(user_id) << ", muted:" << (mute_state == 1)
      << ", room_id:" << room_id_;
  Record(this, roomparam::kRoomCallbackType, __LINE__, kOnMuteAllRemoteVideo)
      .Text("user_id", user_id)
      .Add("muted", roomparam::MakeValueParam<int32_t>(
                        mute_state, MuteStateToString(mute_state)))
      .Post();
}

void RTCRoomEventSender::OnStreamRemove(const vexortc::MediaStreamInfo& stream,
                                        int reason) {
  StreamRecord record = room_event_sender::MakeStreamRecord(stream);
  std::string text = ParamText(record);
  ROOM_SENDER_LOG("onStreamRemove")
      << "RTCRoomEventSender::OnStreamRemove. stream:" << text
      << ", reason:" << reason << ", room_id:" << room_id_;
  Record(this, roomparam::kRoomCallbackType, __LINE__, kOnStreamRemove)
      .Add("stream", roomparam::MakeValueParam(std::move(record), text))
      .Int("reason", reason)
      .Post();
}

void RTCRoomEventSender::OnStreamAdd(const vexortc::MediaStreamInfo& stream) {
  StreamRecord record = room_event_sender::MakeStreamRecord(stream);
  std::string text = ParamText(record);
  ROOM_SENDER_LOG("onStreamAdd")
      << "RTCRoomEventSender::OnStreamAdd. stream:" << text
      << ", room_id:" << room_id_;
  Record(this, roomparam::kRoomCallbackType, __LINE__, kOnStreamAdd)
      .Add("stream", roomparam::MakeValueParam(std::move(record), text))
      .Post();
}

void RTCRoomEventSender::OnUserPublishStream(const char* user_id, int type) {
  ROOM_SENDER_LOG("onUserPublishStream")
      << "RTCRoomEventSender::OnUserPublishStream. user_id:"
      << room_event_sender::Text(user_id) << ", MediaStreamType:" << type
      << ", room_id:" << room_id_;
  Record(this, roomparam::kRoomCallbackType, __LINE__, kOnUserPublishStream)
      .Text("user_id", user_id)
      .Int("type", type)
      .Post();
}

void RTCRoomEventSender::OnUserUnPublishStream(const char* user_id,
                                               int type,
                                               int reason) {
  ROOM_SENDER_LOG("onUserUnpublishStream")
      << "RTCRoomEventSender::OnUserUnPublishStream. user_id:"
      << room_event_sender::Text(user_id) << ", MediaStreamType:" << type
      << ", reason:" << reason << ", room_id:" << room_id_;
  Record(this, roomparam::kRoomCallbackType, __LINE__, kOnUserUnpublishStream)
      .Text("user_id", user_id)
      .Int("type", type)
      .Int("reason", reason)
      .Post();
}

void RTCRoomEventSender::OnUserPublishScreen(const char* user_id, int type) {
  ROOM_SENDER_LOG("onUserPublishScreen")
      << "RTCRoomEventSender::OnUserPublishStream. user_id:"
      << room_event_sender::Text(user_id) << ", MediaStreamType:" << type
      << ", room_id:" << room_id_;
  Record(this, roomparam::kRoomCallbackType, __LINE__, kOnUserPublishScreen)
      .Text("user_id", user_id)
      .Int("type", type)
      .Post();
}

void RTCRoomEventSender::OnUserUnPublishScreen(const char* user_id,
                                               int type,
                                               int reason) {
  ROOM_SENDER_LOG("onUserUnpublishScreen")
      << "RTCRoomEventSender::OnUserUnPublishStream. user_id:"
      << room_event_sender::Text(user_id) << ", MediaStreamType:" << type
      << ", reason:" << reason << ", room_id:" << room_id_;
  Record(this, roomparam::kRoomCallbackType, __LINE__, kOnUserUnpublishScreen)
      .Text("user_id", user_id)
      .Int("type", type)
      .Int("reason", reason)
      .Post();
}

void RTCRoomEventSender::OnStreamSubscribed(
    int state,
    const char* user_id,
    const vexortc::SubscribeConfig& info) {
  ROOM_SENDER_LOG("onStreamSubscribed")
      << "RTCRoomEventSender::OnStreamSubscribed. stateCode:" << state
      << ", user_id:" << room_event_sender::Text(user_id)
      << ", info.is_screen:" << info.is_screen
      << ", info.priority:" << info.priority
      << ", info.sub_audio:" << info.sub_audio
      << ", info.sub_video:" << info.sub_video
      << ", info.video_index:" << info.video_index << ", room_id:" << room_id_;
  Record(this, roomparam::kRoomCallbackType, __LINE__, kOnStreamSubscribed)
      .Int("state_code", state)
      .Text("user_id", user_id)
      .Add("info", roomparam::MakeValueParam(info, ParamText(info)))
      .Post();
}

void RTCRoomEventSender::OnStreamPublishSucceed(const char* user_id,
                                                bool is_screen) {
  ROOM_SENDER_LOG("onStreamPublishSuccess")
      << "RTCRoomEventSender::OnStreamPublishSucceed. user_id:"
      << room_event_sender::Text(user_id) << ", is_screen:" << is_screen
      << ", room_id:" << room_id_;
  Record(this, roomparam::kRoomCallbackType, __LINE__, kOnStreamPublishSucceed)
      .Text("user_id", user_id)
      .Bool("is_screen", is_screen)
      .Post();
}

void RTCRoomEventSender::OnRoomMessageReceived(const char* user_id,
                                               const char* message) {
  Record(this, roomparam::kRoomDataCallbackType, __LINE__,
         kOnRoomMessageReceived, false)
      .Text("user_id", user_id)
      .Text("message", message)
      .Post();
}

void RTCRoomEventSender::OnRoomBinaryMessageReceived(const char* user_id,
                                                     int size,
                                                     const uint8_t* message) {
  size_t length = message ? room_event_sender::NonNegative(size) : 0;
  std::string data(reinterpret_cast<const char*>(message), length);
  Record(this, roomparam::kRoomDataCallbackType, __LINE__,
         kOnRoomBinaryMessageReceived, false)
      .Text("user_id", user_id)
      .Int("size", static_cast<int32_t>(length))
      .Add("message", roomparam::MakeTextParam(data))
      .Post();
}

void RTCRoomEventSender::OnUserMessageReceived(const char* user_id,
                                               const char* message) {
  Record(this, roomparam::kRoomDataCallbackType, __LINE__,
         kOnUserMessageReceived, false)
      .Text("user_id", user_id)
      .Text("message", message)
      .Post();
}

void RTCRoomEventSender::OnUserBinaryMessageReceived(const char* user_id,
                                                     int size,
                                                     const uint8_t* message) {
  size_t length = message ? room_event_sender::NonNegative(size) : 0;
  std::string data(reinterpret_cast<const char*>(message), length);
  Record(this, roomparam::kRoomDataCallbackType, __LINE__,
         kOnUserBinaryMessageReceived, false)
      .Text("user_id", user_id)
      .Int("size", static_cast<int32_t>(length))
      .Add("message", roomparam::MakeTextParam(data))
      .Post();
}

void RTCRoomEventSender::OnUserMessageSendResult(int64_t message_id,
                                                 int error) {
  Record(this, roomparam::kRoomDataCallbackType, __LINE__,
         kOnUserMessageSendResult, false)
      .Add("msg_id", roomparam::MakeInt64Param(message_id))
      .Int("error", error)
      .Post();
}

void RTCRoomEventSender::OnRoomMessageSendResult(int64_t message_id,
                                                 int error) {
  Record(this, roomparam::kRoomDataCallbackType, __LINE__,
         kOnRoomMessageSendResult, false)
      .Add("msg_id", roomparam::MakeInt64Param(message_id))
      .Int("error", error)
      .Post();
}

void RTCRoomEventSender::OnRoomModeChanged(int mode) {
  Record(this, roomparam::kRoomCallbackType, __LINE__, kOnRoomModeChanged)
      .Int("room_mode", mode)
      .Post();
}

void RTCRoomEventSender::OnSubscribe(const char* user_id, bool is_reconnect) {
  ROOM_SENDER_LOG("onSubscribe")
      << "RTCRoomEventSender::OnSubscribe. uid:"
      << room_event_sender::Text(user_id) << ", isReconnect:" << is_reconnect;
  Record(this, roomparam::kRoomCallbackType, __LINE__, kOnSubscribe)
      .Text("user_id", user_id)
      .Bool("is_reconnect", is_reconnect)
      .Post();
}

void RTCRoomEventSender::OnUnSubscribe(const char* user_id, bool is_reconnect) {
  ROOM_SENDER_LOG("onUnSubscribe")
      << "RTCRoomEventSender::OnUnSubscribe. uid:"
      << room_event_sender::Text(user_id) << ", isReconnect:" << is_reconnect;
  Record(this, roomparam::kRoomCallbackType, __LINE__, kOnUnSubscribe)
      .Text("user_id", user_id)
      .Bool("is_reconnect", is_reconnect)
      .Post();
}

void RTCRoomEventSender::OnNeedAvatar(const char* user_id) {
  ROOM_SENDER_LOG("onNeedAvatar") << "RTCRoomEventSender::OnNeedAvatar. uid:"
                                  << room_event_sender::Text(user_id);
  Record(this, roomparam::kRoomCallbackType, __LINE__, kOnNeedAvatar, false)
      .Text("user_id", user_id)
      .Post();
}

void RTCRoomEventSender::OnVideoStreamBanned(const char* user_id, bool banned) {
  Record(this, roomparam::kRoomCallbackType, __LINE__, kOnVideoStreamBanned)
      .Text("user", user_id)
      .Bool("banned", banned)
      .Post();
}

void RTCRoomEventSender::OnAVSyncStateChange(int state) {
  Record(this, roomparam::kRoomCallbackType, __LINE__, kOnAVSyncStateChange)
      .Int("sync_state", state)
      .Post();
}

void RTCRoomEventSender::OnAudioStreamBanned(const char* user_id, bool banned) {
  Record(this, roomparam::kRoomCallbackType, __LINE__, kOnAudioStreamBanned)
      .Text("user", user_id)
      .Bool("banned", banned)
      .Post();
}

void RTCRoomEventSender::OnForwardStreamStateChanged(
    const vexortc::ForwardStreamStateInfo* infos,
    int count) {
  std::vector<OwnedForwardStreamStateInfo> list;
  size_t n = infos ? room_event_sender::NonNegative(count) : 0;
  for (size_t i = 0; i < n; ++i) {
    list.push_back({room_event_sender::Text(infos[i].room_id),
                    static_cast<int>(infos[i].state),
                    static_cast<int>(infos[i].error)});
  }
  std::string text = room_event_sender::JoinTexts(
      list, [](const ForwardStreamStateRecord& r) { return ParamText(r); });
  int32_t size = static_cast<int32_t>(list.size());
  Record(this, roomparam::kRoomCallbackType, __LINE__,
         kOnForwardStreamStateChanged)
      .Add("infos", roomparam::MakeValueParam(std::move(list), text))
      .Add("info_count", roomparam::MakeUintMessageValue(size))
      .Post();
}

void RTCRoomEventSender::OnForwardStreamEvent(
    const vexortc::ForwardStreamEventInfo* infos,
    int count) {
  std::vector<OwnedForwardStreamEventInfo> list;
  size_t n = infos ? room_event_sender::NonNegative(count) : 0;
  for (size_t i = 0; i < n; ++i) {
    list.push_back({room_event_sender::Text(infos[i].room_id),
                    static_cast<int>(infos[i].event)});
  }
  std::string text = room_event_sender::JoinTexts(
      list, [](const ForwardStreamEventRecord& r) { return ParamText(r); });
  int32_t size = static_cast<int32_t>(list.size());
  Record(this, roomparam::kRoomCallbackType, __LINE__, kOnForwardStreamEvent)
      .Add("infos", roomparam::MakeValueParam(std::move(list), text))
      .Add("info_count", roomparam::MakeUintMessageValue(size))
      .Post();
}

int NonlinearTotalVolume(int total_volume) {
  double x = 20.0 * std::log(static_cast<double>(total_volume) / 255.0 + 1e-20);
  if (std::isnan(x))
    x = -127.0;
  x = std::max(x, -127.0);
  return static_cast<int>(x);
}

void RTCRoomEventSender::OnAudioVolumeIndication(
    const SpeakerVolumeEntry* speakers,
    uint32_t count,
    int total_volume) {
  std::vector<SpeakerRecord> list;
  for (uint32_t i = 0; speakers && i < count; ++i) {
    list.push_back({room_event_sender::Text(speakers[i].user_id),
                    static_cast<int>(speakers[i].linear_volume),
                    static_cast<int>(speakers[i].nonlinear_volume)});
  }
  std::string text = room_event_sender::JoinTexts(
      list, [](const AudioVolumeRecord& s) { return ParamText(s); });
  Record(this, roomparam::kRoomDataCallbackType, __LINE__,
         kOnAudioVolumeIndication)
      .Add("speakers", roomparam::MakeValueParam(std::move(list), text))
      .Add("speaker_number", roomparam::MakeUIntParam(count))
      .Int("total_volume", total_volume)
      .Add("nonlinear_total_volume",
           roomparam::MakeIntParam(NonlinearTotalVolume(total_volume)))
      .Post();
}

void RTCRoomEventSender::OnUserMuteAudio(const char* user_id, int mute_state) {
  ROOM_SENDER_LOG("OnUserMuteAudio")
      << "RTCRoomEventSender::OnUserMuteAudio. uid:"
      << room_event_sender::Text(user_id) << ", muted:" << (mute_state == 1)
      << ", room_id:" << room_id_;
  Record(this, roomparam::kRoomCallbackType, __LINE__, kOnUserMuteAudio)
      .Text("user_id", user_id)
      .Add("mute_state", roomparam::MakeValueParam<int32_t>(
                             mute_state, MuteStateToString(mute_state)))
      .Post();
}

void RTCRoomEventSender::OnUserEnableLocalAudio(const char* user_id,
                                                bool enabled) {
  ROOM_SENDER_LOG("OnUserEnableLocalAudio")
      << "RTCRoomEventSender::OnUserEnableLocalAudio. uid:"
      << room_event_sender::Text(user_id) << ", enabled:" << enabled
      << ", room_id:" << room_id_;
  Record(this, roomparam::kRoomCallbackType, __LINE__, kOnUserEnableLocalAudio)
      .Text("user_id", user_id)
      .Bool("enabled", enabled)
      .Post();
}

void RTCRoomEventSender::OnUserStartAudioCapture(const char* user_id) {
  Record(this, roomparam::kRoomCallbackType, __LINE__, kOnUserStartAudioCapture)
      .Text("user_id", user_id)
      .Post();
}

void RTCRoomEventSender::OnUserStopAudioCapture(const char* user_id) {
  Record(this, roomparam::kRoomCallbackType, __LINE__, kOnUserStopAudioCapture)
      .Text("user_id", user_id)
      .Post();
}

void RTCRoomEventSender::OnUserStartVideoCapture(const char* user_id) {
  Record(this, roomparam::kRoomCallbackType, __LINE__, kOnUserStartVideoCapture)
      .Text("user_id", user_id)
      .Post();
}

void RTCRoomEventSender::OnUserStopVideoCapture(const char* user_id) {
  Record(this, roomparam::kRoomCallbackType, __LINE__, kOnUserStopVideoCapture)
      .Text("user_id", user_id)
      .Post();
}

void RTCRoomEventSender::OnFirstLocalAudioFrame(int index) {
  ROOM_SENDER_LOG("OnFirstLocalAudioFrame")
      << "RTCRoomEventSender::OnFirstLocalAudioFrame room_id:" << room_id_
      << ", is_screen: " << (index == 1);
  Record(this, roomparam::kRoomCallbackType, __LINE__, kOnFirstLocalAudioFrame)
      .Add("index", roomparam::MakeStreamIndexMessageValue(index))
      .Post();
}

void RTCRoomEventSender::OnFirstRemoteAudioFrame(
    const vexortc::RemoteStreamKey& key) {
  OwnedRemoteStreamKey owned = MakeOwnedRemoteStreamKey(key);
  ROOM_SENDER_LOG("OnFirstRemoteAudioFrame")
      << "RTCRoomEventSender::OnFirstRemoteAudioFrame. uid:" << owned.user_id
      << ", room_id:" << room_id_;
  Record(this, roomparam::kRoomCallbackType, __LINE__, kOnFirstRemoteAudioFrame)
      .Add("remote_stream_key",
           roomparam::MakeRemoteStreamKeyParam(std::move(owned)))
      .Post();
}

void RTCRoomEventSender::OnLocalAudioStateChanged(int state, int error) {
  ROOM_SENDER_LOG("OnLocalAudioStateChanged")
      << "RTCRoomEventSender::OnLocalAudioStateChanged. state:"
      << AudioRecordingStateToString(state)
      << ", error:" << AudioRecordingErrorToString(error)
      << ", room_id:" << room_id_;
  Record(this, roomparam::kRoomCallbackType, __LINE__,
         kOnLocalAudioStateChanged)
      .Add("state", roomparam::MakeLocalAudioStateMessageValue(state))
      .Add("error", roomparam::MakeValueParam<int32_t>(
                        error, AudioRecordingErrorToString(error)))
      .Post();
}

void RTCRoomEventSender::OnRemoteAudioStateChanged(
    const vexortc::RemoteStreamKey& key,
    int state,
    int reason) {
  ROOM_SENDER_LOG("OnRemoteAudioStateChanged")
      << "RTCRoomEventSender::OnRemoteAudioStateChanged. state:"
      << RemoteAudioStateToString(state) << ", reason:" << reason;
  OwnedRemoteStreamKey owned = MakeOwnedRemoteStreamKey(key);
  Record(this, roomparam::kRoomCallbackType, __LINE__,
         kOnRemoteAudioStateChanged)
      .Add("remote_stream_key",
           roomparam::MakeRemoteStreamKeyParam(std::move(owned)))
      .Add("state", roomparam::MakeValueParam<int32_t>(
                        state, RemoteAudioStateToString(state)))
      .Int("reason", reason)
      .Post();
}

void RTCRoomEventSender::OnSimulcastSubscribeFallback(
    const vexortc::RemoteStreamSwitch& event) {
  ROOM_SENDER_LOG("OnSimulcastSubscribeFallback")
      << "RTCRoomEventSender::OnSimulcastSubscribeFallback. uid:"
      << room_event_sender::Text(event.uid) << ", is_screen:" << event.is_screen
      << ", before_video_index:" << event.before_video_index
      << ", after_video_index:" << event.after_video_index
      << ", before_enable:" << event.before_enable
      << ", after_enable:" << event.after_enable << ", reason:" << event.reason;
  OwnedRemoteStreamSwitch record = MakeOwnedRemoteStreamSwitch(event);
  std::string text = ParamText(record);
  Record(this, roomparam::kRoomCallbackType, __LINE__,
         kOnSimulcastSubscribeFallback)
      .Add("event", roomparam::MakeValueParam(std::move(record), text))
      .Post();
}

void RTCRoomEventSender::OnFirstLocalVideoFrameCaptured(
    int index,
    vexortc::VideoFrameInfo info) {
  ROOM_SENDER_LOG("OnFirstLocalVideoFrameCaptured")
      << "RTCRoomEventSender::OnFirstLocalVideoFrameCaptured. width:"
      << info.width << ", height:" << info.height
      << ", is_screen: " << (index == 1);
  Record(this, roomparam::kRoomCallbackType, __LINE__,
         kOnFirstLocalVideoFrameCaptured)
      .Add("index", roomparam::MakeStreamIndexMessageValue(index))
      .Add("info", roomparam::MakeVideoFrameInfoMessageValue(info))
      .Post();
}

void RTCRoomEventSender::OnLocalVideoSizeChanged(
    int index,
    const vexortc::VideoFrameInfo& info) {
  ROOM_SENDER_LOG("OnLocalVideoSizeChanged")
      << "RTCRoomEventSender::OnLocalVideoSizeChanged width:" << info.width
      << ", height:" << info.height
      << ", rotation:" << static_cast<int>(info.rotation)
      << ", is_screen: " << (index == 1);
  Record(this, roomparam::kRoomCallbackType, __LINE__, kOnLocalVideoSizeChanged)
      .Add("index", roomparam::MakeStreamIndexMessageValue(index))
      .Add("info", roomparam::MakeVideoFrameInfoMessageValue(info))
      .Post();
}

void RTCRoomEventSender::OnRemoteVideoKeyEvent(
    int32_t callback_id,
    const char* index_name,
    const vexortc::RemoteStreamKey& key,
    const vexortc::VideoFrameInfo& info) {
  Record(this, roomparam::kRoomCallbackType, __LINE__, callback_id)
      .Text("room_id", key.room_id)
      .Text("user_id", key.user_id)
      .Add(index_name, roomparam::MakeStreamIndexMessageValue(key.stream_index))
      .Add("info", roomparam::MakeVideoFrameInfoMessageValue(info))
      .Post();
}

void RTCRoomEventSender::OnRemoteVideoSizeChanged(
    vexortc::RemoteStreamKey key,
    const vexortc::VideoFrameInfo& info) {
  ROOM_SENDER_LOG("OnRemoteVideoSizeChanged")
      << "RTCRoomEventSender::OnRemoteVideoSizeChanged. uid:"
      << room_event_sender::Text(key.user_id) << ", width:" << info.width
      << ", height:" << info.height
      << ", is_screen: " << (key.stream_index == 1);
  OnRemoteVideoKeyEvent(kOnRemoteVideoSizeChanged, "index", key, info);
}

void RTCRoomEventSender::OnFirstRemoteVideoFrameRendered(
    vexortc::RemoteStreamKey key,
    const vexortc::VideoFrameInfo& info) {
  ROOM_SENDER_LOG("OnFirstRemoteVideoFrameRendered")
      << "RTCRoomEventSender::OnFirstRemoteVideoFrameRendered. uid:"
      << room_event_sender::Text(key.user_id) << ", width:" << info.width
      << ", height:" << info.height
      << ", is_screen: " << (key.stream_index == 1);
  OnRemoteVideoKeyEvent(kOnFirstRemoteVideoFrameRendered, "stream_index", key,
                        info);
}

void RTCRoomEventSender::OnUserMuteVideo(const char* user_id, int mute_state) {
  ROOM_SENDER_LOG("OnUserMuteVideo")
      << "RTCRoomEventSender::OnUserMuteVideo. uid:"
      << room_event_sender::Text(user_id) << ", muted:" << (mute_state == 1);
  Record(this, roomparam::kRoomCallbackType, __LINE__, kOnUserMuteVideo)
      .Text("user_id", user_id)
      .Add("mute", roomparam::MakeValueParam<int32_t>(
                       mute_state, MuteStateToString(mute_state)))
      .Post();
}

void RTCRoomEventSender::OnUserEnableLocalVideo(const char* user_id,
                                                bool enabled) {
  ROOM_SENDER_LOG("OnUserEnableLocalVideo")
      << "RTCRoomEventSender::OnUserEnableLocalVideo. uid:"
      << room_event_sender::Text(user_id) << ", enabled:" << enabled;
  Record(this, roomparam::kRoomCallbackType, __LINE__, kOnUserEnableLocalVideo)
      .Text("user_id", user_id)
      .Bool("enabled", enabled)
      .Post();
}

void RTCRoomEventSender::OnLocalVideoStateChanged(int index,
                                                  int state,
                                                  int error) {
  ROOM_SENDER_LOG("OnLocalVideoStateChanged")
      << "RTCRoomEventSender::OnLocalVideoStateChanged. state:"
      << LocalVideoStreamStateToString(state)
      << ", error:" << LocalVideoStreamErrorToString(error)
      << ", is_screen: " << (index == 1);
  Record(this, roomparam::kRoomCallbackType, __LINE__,
         kOnLocalVideoStateChanged)
      .Add("index", roomparam::MakeStreamIndexMessageValue(index))
      .Add("state", roomparam::MakeValueParam<int32_t>(
                        state, LocalVideoStreamStateToString(state)))
      .Add("error", roomparam::MakeValueParam<int32_t>(
                        error, LocalVideoStreamErrorToString(error)))
      .Post();
}

void RTCRoomEventSender::OnRemoteVideoStateChanged(vexortc::RemoteStreamKey key,
                                                   int state,
                                                   int reason) {
  ROOM_SENDER_LOG("OnRemoteVideoStateChanged")
      << "RTCRoomEventSender::OnRemoteVideoStateChanged. state:"
      << RemoteVideoStateToString(state) << ", reason:" << reason
      << ", is_screen: " << (key.stream_index == 1);
  Record(this, roomparam::kRoomCallbackType, __LINE__,
         kOnRemoteVideoStateChanged)
      .Text("room_id", key.room_id)
      .Text("user_id", key.user_id)
      .Add("stream_index",
           roomparam::MakeStreamIndexMessageValue(key.stream_index))
      .Add("state", roomparam::MakeValueParam<int32_t>(
                        state, RemoteVideoStateToString(state)))
      .Int("reason", reason)
      .Post();
}

void RTCRoomEventSender::OnFrameState(int32_t callback_id,
                                      const char* function,
                                      const vexortc::RtcUser& user,
                                      int state,
                                      bool send) {
  OwnedRtcUser owned = MakeOwnedRtcUser(user);
  const std::string state_text = send ? FirstFrameSendStateToString(state)
                                      : FirstFramePlayStateToString(state);
  ROOM_SENDER_LOG(function)
      << "RTCRoomEventSender::" << function << ". uid:" << owned.user_id
      << ", meta_data:" << owned.meta_data << ", state:" << state_text;
  std::string text = ParamText(owned);
  Record(this, roomparam::kRoomCallbackType, __LINE__, callback_id)
      .Add("user", roomparam::MakeValueParam(std::move(owned), text))
      .Add("state", roomparam::MakeValueParam<int32_t>(state, state_text))
      .Post();
}

void RTCRoomEventSender::OnAudioFrameSendStateChanged(
    const vexortc::RtcUser& user,
    int state) {
  OnFrameState(kOnAudioFrameSendStateChanged, "OnAudioFrameSendStateChanged",
               user, state, true);
}

void RTCRoomEventSender::OnVideoFrameSendStateChanged(
    const vexortc::RtcUser& user,
    int state) {
  OnFrameState(kOnVideoFrameSendStateChanged, "OnVideoFrameSendStateChanged",
               user, state, true);
}

void RTCRoomEventSender::OnScreenVideoFrameSendStateChanged(
    const vexortc::RtcUser& user,
    int state) {
  OnFrameState(kOnScreenVideoFrameSendStateChanged,
               "OnScreenVideoFrameSendStateChanged", user, state, true);
}

void RTCRoomEventSender::OnAudioFramePlayStateChanged(
    const vexortc::RtcUser& user,
    int state) {
  OnFrameState(kOnAudioFramePlayStateChanged, "OnAudioFramePlayStateChanged",
               user, state, false);
}

void RTCRoomEventSender::OnVideoFramePlayStateChanged(
    const vexortc::RtcUser& user,
    int state) {
  OnFrameState(kOnVideoFramePlayStateChanged, "OnVideoFramePlayStateChanged",
               user, state, false);
}

void RTCRoomEventSender::OnScreenVideoFramePlayStateChanged(
    const vexortc::RtcUser& user,
    int state) {
  OnFrameState(kOnScreenVideoFramePlayStateChanged,
               "OnScreenVideoFramePlayStateChanged", user, state, false);
}

void RTCRoomEventSender::OnNetworkQuality(
    const vexortc::NetworkQualityStats& local,
    const std::vector<vexortc::NetworkQualityStats>& remote) {
  auto copy = [](const vexortc::NetworkQualityStats& stats) {
    NetworkQualityRecord record;
    record.user_id = room_event_sender::Text(stats.uid);
    record.fraction_lost = stats.fraction_lost;
    record.rtt = stats.rtt;
    record.total_bandwidth = stats.total_bandwidth;
    record.tx_quality = stats.tx_quality;
    record.rx_quality = stats.rx_quality;
    return record;
  };
  std::vector<NetworkQualityRecord> remote_list;
  for (const vexortc::NetworkQualityStats& stats : remote)
    remote_list.push_back(copy(stats));
  std::string remote_text = room_event_sender::JoinTexts(
      remote_list,
      [](const NetworkQualityRecord&) { return "unknow_conversion"; });
  Record(this, roomparam::kRoomDataCallbackType, __LINE__, kOnNetworkQuality)
      .Add("local_net_quality",
           roomparam::MakeValueParam(copy(local), "unknow_conversion"))
      .Add("remote_net_qualities",
           roomparam::MakeValueParam(std::move(remote_list), remote_text))
      .Post();
}

void RTCRoomEventSender::onRoomStateChanged(const char* room_id,
                                            const char* uid,
                                            int state,
                                            const char* extra_info) {
  OnRoomStateChanged(room_id, uid, state, extra_info);
}

void RTCRoomEventSender::onStreamStateChanged(const char* room_id,
                                              const char* uid,
                                              int state,
                                              const char* extra_info) {
  OnStreamStateChanged(room_id, uid, state, extra_info);
}

void RTCRoomEventSender::onLeaveRoom(const vexortc::RtcRoomStats& stats) {
  OnLeaveRoom(stats);
}

void RTCRoomEventSender::onRoomWarning(int warn) {
  OnRoomWarning(warn);
}

void RTCRoomEventSender::onRoomError(int err) {
  OnRoomError(err);
}

void RTCRoomEventSender::onTokenWillExpire() {
  OnTokenWillExpire();
}

void RTCRoomEventSender::onRoomStats(const vexortc::RtcRoomStats& stats) {
  OnRtcStats(stats);
}

void RTCRoomEventSender::onUserJoined(const vexortc::UserInfo& user_info,
                                      int elapsed) {
  OnUserJoined(user_info, elapsed);
}

void RTCRoomEventSender::onUserLeave(const char* uid,
                                     vexortc::UserOfflineReason reason) {
  OnUserOffline(uid, reason);
}

#undef ROOM_SENDER_LOG

}  // namespace vexo
