#include "room/game/game_rtc_room.h"

#include <json/json.h>

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "base/engine/bus_param.h"
#include "base/engine/message_bus.h"
#include "base/engine/source_location.h"
#include "features/game/range_audio_impl.h"
#include "features/game/spatial_audio_impl.h"
#include "room/core/rtc_room.h"
#include "room/facade/room_media_control.h"
#include "room/game/game_message_body.h"
#include "room/game/game_server_messager.h"
#include "room/manager/room_manager.h"
#include "room/room_bus_params.h"
#include "room/signaling/signaling_ack.h"
#include "room/streams/remote_stream_info.h"
#include "room/vexo_rtc_room_event_sender.h"
#include "stats/traces/event_reports.h"
#include "stats/traces/record_text_formatters.h"
#include "stats/traces/room_telemetry.h"

namespace vexo {
namespace game_rtc_room {

constexpr char kSourceFile[] = "game_rtc_room";
constexpr int32_t kRequestBusType = 0x1000c;
constexpr int32_t kHandlerUpdateBusType = 0x10006;
constexpr int32_t kStateSubscribed = 2;
constexpr int32_t kStateDroppedByRange = 1;
constexpr int32_t kStateNotSubscribed = 0;
// Fields of an attribute announcement.
constexpr int kFieldMicrophone = 0;
constexpr int kFieldAudioSend = 1;
constexpr int kFieldSpeaker = 2;

// "{name: value, name: value}".
class ParamText {
 public:
  ParamText& Add(const char* name, const std::string& value) {
    text_ += (text_.size() > 1 ? ", " : "") + std::string(name) + ": " + value;
    return *this;
  }
  std::string Text() const { return text_ + "}"; }

 private:
  std::string text_ = "{";
};

// The subscription the game room asks for: the main stream's audio only.
vexortc::SubscribeConfig AudioOnlySubscription() {
  vexortc::SubscribeConfig config;
  config.is_screen = false;
  config.sub_video = false;
  config.sub_audio = true;
  config.video_index = 0;
  config.sub_width = 0;
  config.sub_height = 0;
  return config;
}

// Factor (percent) times volume in 64 bits, clamped to 32 bits: the server's
// factor and the application's volume are both unbounded.
int32_t ScaledVolume(int32_t factor, int32_t volume) {
  int64_t scaled = static_cast<int64_t>(factor) * volume / 100;
  scaled = std::max<int64_t>(std::numeric_limits<int32_t>::min(), scaled);
  scaled = std::min<int64_t>(std::numeric_limits<int32_t>::max(), scaled);
  return static_cast<int32_t>(scaled);
}

const char* TextOf(const char* text) {
  return text ? text : "";
}

struct AttributeRow {
  const char* callback;
  const char* text;
  int32_t kind;
};

constexpr AttributeRow kAttributeRows[] = {
    {"GOnMicrophoneEnabled",
     ", microphone_enabled: ", kGameCallbackMicrophoneEnabled},
    {"GOnAudioSendEnabled",
     ", audio_send_enabled: ", kGameCallbackAudioSendEnabled},
    {"GOnSpeakerphoneEnabled",
     ", speaker_enabled: ", kGameCallbackSpeakerphoneEnabled},
};

}  // namespace game_rtc_room

namespace grr = game_rtc_room;

GameRtcRoom::GameRtcRoom(const EngineContextRef& engine,
                         const std::string& room_id,
                         bool enable_range_audio,
                         bool enable_spatial_audio,
                         bool enable_remote_orient)
    : RoomBase(engine, room_id),
      enable_range_audio_(enable_range_audio),
      enable_spatial_audio_(enable_spatial_audio),
      enable_remote_orient_(enable_remote_orient) {
  std::shared_ptr<RTCRoom> core = room_core();
  // The game room decides itself whom to subscribe.
  RecordApiCall(
      "EnableAutoSubscribe",
      grr::ParamText().Add("audio_mode", "1").Add("video_mode", "1").Text());
  if (core)
    core->EnableAutoSubscribe(1, 1);
  messager_ = std::make_shared<GameServerMessager>(
      engine_, std::weak_ptr<RTCRoom>(core), room_id_);
  if (enable_range_audio_) {
    range_audio_ = std::make_unique<RangeAudioImpl>(
        engine_, std::weak_ptr<GameVoiceRoom>(core), room_id_);
    range_audio_->enableRangeAudio(true);
    messager_->EnableRangeAudio(true);
  }
  if (enable_spatial_audio_) {
    spatial_audio_ = std::make_unique<SpatialAudioImpl>(
        engine_, std::weak_ptr<GameVoiceRoom>(core), room_id_);
    if (!enable_remote_orient_)
      spatial_audio_->disableRemoteOrientation();
    spatial_audio_->enableSpatialAudio(true);
    if (!enable_remote_orient_)
      messager_->DisableRemoteOrientation();
    messager_->EnableSpatialAudio(true);
  }
  messager_->SetAudioRecvMode(0);
  messager_->SetAudioSendMode(0);
  if (core)
    core->SetGameServerMessager(messager_);
  messager_->SetRangeSelectionReceiver(this);
}

GameRtcRoom::~GameRtcRoom() {
  BusMessage update(grr::kHandlerUpdateBusType,
                    SourceLocation(grr::kSourceFile, __LINE__));
  update.AddParam("room_id", roomparam::MakeTextParam(room_id_));
  update.AddParam(
      "handler",
      roomparam::MakePointerParam<vexortc::IRTCRoomEventHandler>(nullptr));
  update.Post(engine_);
  RecordApiCall("DestroyRoom",
                grr::ParamText()
                    .Add("room_id", room_id_)
                    .Add("session_id", session_id())
                    .Add("room_disable", room_disabled() ? "true" : "false")
                    .Text());
  RemoveTelemetryRoom(engine_, room_id_);
  if (messager_)
    messager_->SetRangeSelectionReceiver(nullptr);
  user_id_.clear();
  range_audio_.reset();
  spatial_audio_.reset();
  messager_.reset();
}

std::string GameRtcRoom::Key() const {
  std::string session = session_id();
  return session.empty() ? room_id_ : room_id_ + "_" + session;
}

void GameRtcRoom::RecordApiCall(const std::string& name,
                                const std::string& params) {
  ReportRtcSdkApiCall(engine_, Key(), name, 0, params);
}

void GameRtcRoom::RecordCallback(const std::string& name,
                                 const std::string& text) {
  ReportRtcSdkCallback(engine_, Key(), name, 0, text);
}

void GameRtcRoom::SetSessionId(const std::string& session_id) {
  std::lock_guard<std::mutex> lock(core_mutex_);
  session_id_ = session_id;
}

bool GameRtcRoom::IsJoined() const {
  std::shared_ptr<RTCRoom> core = room_core();
  if (!core)
    return false;
  const int32_t state = core->room_state();
  return state == 2 || state == 3;
}

int GameRtcRoom::JoinRoom(const std::string& user_id,
                          const std::string& token) {
  if (joined_)
    return -1;
  user_id_ = user_id;
  const std::string session = session_id();
  // The token stays out of every record.
  RecordApiCall("JoinRoom", grr::ParamText()
                                .Add("room_id", room_id_)
                                .Add("session_id", session)
                                .Add("user_id", user_id_)
                                .Add("user_info", "")
                                .Add("profile_type", "2")
                                .Add("autosub_affect_screen", "false")
                                .Text());
  if (std::shared_ptr<RTCRoom> core = room_core()) {
    if (range_audio_)
      range_audio_->SetTelemetryKeySuffix(session);
    if (spatial_audio_)
      spatial_audio_->SetTelemetryKeySuffix(session);
    core->SetRoomSession(room_id_, session);
    if (std::shared_ptr<RTCRoomEventSender> sender = event_sender())
      sender->SetSessionId(session);
    std::shared_ptr<RoomManager> manager = room_manager_.lock();
    const int32_t interval =
        manager ? manager->volume_indication_interval() : 0;
    if (interval > 0)
      core->EnableAudioVolumeIndication(interval);
    // The game room sends no video.
    core->UnpublishStream(2);
    const bool auto_publish = manager ? manager->auto_publish() : false;
    core->EnableAutoPublish(auto_publish);
    core->SetAutoSubFlagAffectScreen(false);
    core->JoinRoom(token, user_id_, "", room_profile_);
    if (messager_) {
      messager_->SetSessionId(session);
      messager_->SetRoomProfile(room_profile_);
    }
    if (auto_publish)
      core->Publish();
  }
  joined_ = true;
  return 0;
}

int GameRtcRoom::LeaveRoom() {
  if (std::shared_ptr<RTCRoom> core = room_core())
    core->LeaveRoom();
  user_id_.clear();
  SetSessionId("");
  joined_ = false;
  return 0;
}

int GameRtcRoom::UpdateToken(const std::string& token) {
  RecordApiCall("UpdateToken",
                grr::ParamText().Add("room_id", room_id_).Text());
  if (std::shared_ptr<RTCRoom> core = room_core()) {
    if (IsJoined())
      core->SetRoomSession(room_id_, session_id());
    core->UpdateToken(token);
  }
  return 0;
}

int GameRtcRoom::SetTeamId(const std::set<std::string>& team_ids) {
  if (messager_)
    messager_->SetTeamId(team_ids);
  return 0;
}

int GameRtcRoom::UpdateReceiveRange(int32_t min, int32_t max) {
  if (!range_audio_)
    return -1;
  vexortc::AudioReceiveRange range;
  range.min = min;
  range.max = max;
  if (messager_)
    messager_->UpdateReceiveRange(range);
  return range_audio_->updateReceiveRange(range);
}

int GameRtcRoom::SetAttenuationModel(int32_t type, float coefficient) {
  if (!range_audio_)
    return -1;
  const int32_t normalised = (type == 0 || type == 2) ? type : 1;
  if (messager_)
    messager_->SetAttenuationModel(normalised, coefficient);
  return range_audio_->setAttenuationModel(normalised, coefficient);
}

int GameRtcRoom::UpdatePosition(int32_t x, int32_t y, int32_t z) {
  if (!range_audio_ && !spatial_audio_)
    return -1;
  vexortc::SpatialPosition position;
  position.x = x;
  position.y = y;
  position.z = z;
  if (range_audio_)
    range_audio_->updatePosition(position);
  if (spatial_audio_)
    spatial_audio_->updatePosition(position);
  if (messager_)
    messager_->UpdatePosition(position);
  return 0;
}

int GameRtcRoom::UpdateSelfOrientation(const vexortc::SpatialVector& forward,
                                       const vexortc::SpatialVector& right,
                                       const vexortc::SpatialVector& up) {
  if (!spatial_audio_)
    return -1;
  vexortc::SpatialOrientation orientation;
  orientation.forward = forward;
  orientation.right = right;
  orientation.up = up;
  if (messager_)
    messager_->UpdateSelfOrientation(orientation);
  return spatial_audio_->updateSelfOrientation(orientation);
}

// Attributes and send mode.

int GameRtcRoom::Announce(uint8_t* last, bool enable, int field) {
  const uint8_t value = enable ? 1 : 0;
  if (value == *last)
    return 0;
  *last = value;
  auto request = std::make_shared<game::UpdateUserAttributesRequest>();
  request->roomId = room_id_;
  request->sessionId = session_id();
  if (field == grr::kFieldMicrophone)
    request->microphone = value;
  else if (field == grr::kFieldAudioSend)
    request->audioSend = value;
  else
    request->speaker = value;
  std::shared_ptr<SignalingRequest> shared = request;
  BusMessage(grr::kRequestBusType, SourceLocation(grr::kSourceFile, __LINE__))
      .AddParam("request_obj",
                std::make_shared<BusParam>(
                    shared, std::make_shared<std::string>("Obj")))
      .Post(engine_);
  return 0;
}

int GameRtcRoom::EnableMicrophone(bool enable) {
  return Announce(&microphone_value_, enable, grr::kFieldMicrophone);
}

int GameRtcRoom::EnableAudioSend(bool enable) {
  return Announce(&audio_send_value_, enable, grr::kFieldAudioSend);
}

int GameRtcRoom::EnableSpeakerphone(bool enable) {
  return Announce(&speakerphone_value_, enable, grr::kFieldSpeaker);
}

int GameRtcRoom::SetAudioSendMode(int32_t mode) {
  if (mode == send_mode_)
    return 0;
  std::shared_ptr<RTCRoom> core = room_core();
  const std::string params = grr::ParamText().Add("room_id", room_id_).Text();
  if (mode != 0) {
    RecordApiCall("Publish", params);
    if (core)
      core->Publish();
    audio_published_ = true;
  } else {
    RecordApiCall("Unpublish", params);
    if (core)
      core->Unpublish();
    audio_published_ = false;
  }
  send_mode_ = mode;
  if (messager_)
    messager_->SetAudioSendMode(mode);
  return 0;
}

void GameRtcRoom::MuteLocalAudio(int32_t stream_index, int32_t mute_state) {
  if (std::shared_ptr<RTCRoom> core = room_core())
    core->SetLocalStreamMuteState(1, stream_index == 1,
                                  mute_state == 1 ? 1 : 0);
}

void GameRtcRoom::ReportAttribute(const std::string& user_id,
                                  int kind,
                                  int32_t value) {
  const grr::AttributeRow& row = grr::kAttributeRows[kind];
  RecordCallback(row.callback, "room_id: " + room_id_ + ", user_id: " +
                                   user_id + row.text + std::to_string(value));
  PostGameCallback(row.kind, user_id, value != 0);
}

void GameRtcRoom::PostGameCallback(int32_t kind,
                                   const std::string& user_id,
                                   bool status) {
  BusMessage message(kGameCallbackBusType,
                     SourceLocation(grr::kSourceFile, __LINE__));
  message.AddParam("api_name", roomparam::MakeOpaqueIntParam(kind));
  message.AddParam("room_id", roomparam::MakeTextParam(room_id_));
  message.AddParam("user_id", roomparam::MakeTextParam(user_id));
  if (kind != kGameCallbackUserJoined)
    message.AddParam("status", roomparam::MakeBoolParam(status));
  message.Post(engine_);
}

void GameRtcRoom::OnUserAttributesChanged(const Json::Value& body) {
  UserAttributesEvent event;
  ReadUserAttributesEvent(body, &event);
  const int32_t values[] = {event.attributes.microphone,
                            event.attributes.audioSend,
                            event.attributes.speaker};
  for (int kind = 0; kind < 3; ++kind) {
    if (values[kind] != -1)
      ReportAttribute(event.clientId, kind, values[kind]);
  }
}

// Users and subscriptions.

bool GameRtcRoom::HasUser(const std::string& user_id) const {
  return users_.count(user_id) != 0;
}

GameRoomUserEntry* GameRtcRoom::FindUser(const std::string& user_id) {
  auto it = users_.find(user_id);
  return it == users_.end() ? nullptr : &it->second;
}

bool GameRtcRoom::IsTeammate(const std::string& user_id) const {
  return checker_ && checker_->IsTeammate(user_id);
}

bool GameRtcRoom::SamplingOn() const {
  return messager_ && messager_->IsLevelSamplingEnabled();
}

void GameRtcRoom::OnJoinRoomAck(const Json::Value& body) {
  GameJoinRoomAck ack;
  ReadGameJoinRoomAck(body, &ack);
  if (ack.code != 200)
    return;
  RecordCallback("GOnJoinRoomAck", "");
  for (const auto& entry : ack.users) {
    const std::string& user = entry.first;
    // The local user and nameless entries are no other users.
    if (user.empty() || user == user_id_)
      continue;
    users_.emplace(user, GameRoomUserEntry());
    RecordCallback("GOnUserJoined", "{ flag: OnJoinRoomAck, room_id: " +
                                        room_id_ + ", user_id: " + user + " }");
    PostGameCallback(kGameCallbackUserJoined, user, false);
    const int32_t values[] = {entry.second.microphone, entry.second.audioSend,
                              entry.second.speaker};
    for (int kind = 0; kind < 3; ++kind) {
      if (values[kind] != -1)
        ReportAttribute(user, kind, values[kind]);
    }
  }
  JoinRoomAck streams;
  streams.Parse(body);
  for (const SignalingStream& stream : streams.streams) {
    if (stream.streamId.empty() || stream.clientId == user_id_)
      continue;
    RemoteStreamInfo record(stream);
    std::vector<vexortc::VideoSolutionDescription> profiles;
    vexortc::MediaStreamInfo info = RTCRoom::MakeStreamInfo(record, &profiles);
    OnStreamAdd(info);
  }
}

void GameRtcRoom::OnUserJoined(const Json::Value& body) {
  std::string user;
  if (body.isObject() && body["clientId"].isString())
    user = body["clientId"].asString();
  users_.emplace(user, GameRoomUserEntry());
  RecordCallback("GOnUserJoined", "{ flag: OnUserJoined, room_id: " + room_id_ +
                                      ", user_id: " + user + " }");
  PostGameCallback(kGameCallbackUserJoined, user, false);
  OnUserAttributesChanged(body);
}

void GameRtcRoom::OnUserLeave(const std::string& user_id) {
  users_.erase(user_id);
  if (std::shared_ptr<RTCRoom> core = room_core())
    core->ForgetUserSubscriptions(user_id, false);
}

void GameRtcRoom::BaseStreamAdd(const vexortc::MediaStreamInfo& stream) {
  const std::string user = grr::TextOf(stream.user_id);
  bool existed = false;
  if (GameRoomUserEntry* entry = FindUser(user)) {
    if (entry->state == grr::kStateSubscribed) {
      if (std::shared_ptr<RTCRoom> core = room_core())
        core->UnsubscribeStream(user, false, false);
      existed = true;
    }
    entry->state = grr::kStateNotSubscribed;
    entry->audio_stream = true;
  }
  RecordCallback("GOnStreamAdd", "userId: " + user + ", is_existed_before: " +
                                     (existed ? "true" : "false"));
}

void GameRtcRoom::OnStreamAdd(const vexortc::MediaStreamInfo& stream) {
  BaseStreamAdd(stream);
}

void GameRtcRoom::OnStreamRemove(const vexortc::MediaStreamInfo& stream) {
  const std::string user = grr::TextOf(stream.user_id);
  if (!stream.is_screen) {
    if (GameRoomUserEntry* entry = FindUser(user)) {
      entry->audio_stream = false;
      entry->state = grr::kStateNotSubscribed;
    }
  }
  RecordCallback("GOnStreamRemove", "userId: " + user);
}

void GameRtcRoom::SubscribeUser(const std::string& user_id) {
  std::string text = "userId: " + user_id;
  if (GameRoomUserEntry* entry = FindUser(user_id)) {
    bool subscribed = false;
    std::shared_ptr<RTCRoom> core = room_core();
    if (entry->audio_stream && entry->state != grr::kStateSubscribed && core) {
      core->SubscribeStream(user_id, grr::AudioOnlySubscription());
      entry->state = grr::kStateSubscribed;
      subscribed = true;
    }
    ApplyPlaybackVolume(user_id, entry->volume, true);
    if (subscribed)
      text += ", ret: 1";
  }
  RecordApiCall("GSubscribeUser", text);
}

void GameRtcRoom::UnsubscribeUser(const std::string& user_id) {
  std::string text = "userId: " + user_id + ", ret: ";
  GameRoomUserEntry* entry = FindUser(user_id);
  std::shared_ptr<RTCRoom> core = room_core();
  if (entry && entry->state == grr::kStateSubscribed && core) {
    core->UnsubscribeStream(user_id, false, false);
    entry->state = grr::kStateNotSubscribed;
    text += "1";
  }
  RecordApiCall("GUnsubscribeUser", text);
}

void GameRtcRoom::SubscribeAllUsers() {
  std::string text = "{";
  std::shared_ptr<RTCRoom> core = room_core();
  for (auto& entry : users_) {
    GameRoomUserEntry& user = entry.second;
    if (user.audio_stream && user.state == grr::kStateNotSubscribed && core &&
        !SamplingOn()) {
      core->SubscribeStream(entry.first, grr::AudioOnlySubscription());
      user.state = grr::kStateSubscribed;
      text += "uid: " + entry.first + ";";
    }
    ApplyPlaybackVolume(entry.first, user.volume, true);
  }
  RecordApiCall("GSubscribeAllUsers", text + "}");
}

void GameRtcRoom::UnsubscribeAllUsers() {
  std::string text = "{";
  std::shared_ptr<RTCRoom> core = room_core();
  for (auto& entry : users_) {
    GameRoomUserEntry& user = entry.second;
    if (user.audio_stream && user.state == grr::kStateSubscribed) {
      if (core)
        core->UnsubscribeStream(entry.first, false, false);
      user.state = grr::kStateNotSubscribed;
      text += "uid: " + entry.first + ";";
    }
  }
  RecordCallback("GUnsubscribeAllUsers", text + "}");
}

void GameRtcRoom::SubscribeTeammate() {
  std::string text = "{";
  // Copied: a teammate check may reach back into the engine.
  std::vector<std::string> ids;
  for (const auto& entry : users_)
    ids.push_back(entry.first);
  for (const std::string& id : ids) {
    if (IsTeammate(id) && !SamplingOn()) {
      SubscribeUser(id);
      text += "uid: " + id + ";";
    }
  }
  RecordApiCall("SubscribeTeammate", text + "}");
}

void GameRtcRoom::SubscribeNonTeammate() {
  std::string text = "{";
  std::vector<std::string> ids;
  for (const auto& entry : users_)
    ids.push_back(entry.first);
  for (const std::string& id : ids) {
    if (!IsTeammate(id) && !SamplingOn() && !range_audio_) {
      SubscribeUser(id);
      text += "uid: " + id + ";";
    }
  }
  RecordApiCall("SubscribeNonTeammate", text + "}");
}

void GameRtcRoom::StoreRecvMode(int32_t mode) {
  if (mode == recv_mode_)
    return;
  recv_mode_ = mode;
  if (messager_)
    messager_->SetAudioRecvMode(mode);
}

void GameRtcRoom::OnRangeAudioSelection(const vexortc::RangeAudioInfo* infos,
                                        int32_t count) {
  std::set<std::string> kept;
  for (int32_t i = 0; infos && i < count; ++i) {
    const std::string user = grr::TextOf(infos[i].uid);
    GameRoomUserEntry* entry = FindUser(user);
    if (!entry)
      continue;
    if (infos[i].factor <= 0) {
      if (!SamplingOn())
        UnsubscribeUser(user);
      entry->state = grr::kStateDroppedByRange;
    } else {
      if (entry->state != grr::kStateSubscribed)
        SubscribeUser(user);
      kept.insert(user);
    }
    ApplyPlaybackVolume(user, grr::ScaledVolume(infos[i].factor, entry->volume),
                        false);
  }
  if (!SamplingOn())
    return;
  std::vector<std::string> dropped;
  for (const auto& entry : users_) {
    if (entry.second.state == grr::kStateSubscribed && !kept.count(entry.first))
      dropped.push_back(entry.first);
  }
  for (const std::string& user : dropped)
    UnsubscribeUser(user);
}

int GameRtcRoom::EnableAudioReceive(bool enable, const std::string& user_id) {
  MuteRemoteAudio(user_id, enable ? 0 : 1);
  return 0;
}

void GameRtcRoom::MuteRemoteAudio(const std::string& user_id,
                                  int32_t mute_state) {
  RecordApiCall("MuteRemoteAudio",
                grr::ParamText()
                    .Add("user_id", user_id)
                    .Add("mute_state", MuteStateToString(mute_state))
                    .Add("room_id", room_id_)
                    .Text());
  if (std::shared_ptr<RTCRoom> core = room_core())
    core->MuteRemoteAudio(user_id, mute_state == 1);
}

int GameRtcRoom::SetRemoteAudioPlaybackVolume(const std::string& user_id,
                                              int32_t volume) {
  ApplyPlaybackVolume(user_id, volume, true);
  return 0;
}

void GameRtcRoom::ApplyPlaybackVolume(const std::string& user_id,
                                      int32_t volume,
                                      bool store) {
  RecordApiCall("SetRemoteAudioPlaybackVolume",
                grr::ParamText()
                    .Add("user_id", user_id)
                    .Add("volume", std::to_string(volume))
                    .Text());
  if (store) {
    if (GameRoomUserEntry* entry = FindUser(user_id))
      entry->volume = volume;
  }
  if (std::shared_ptr<RTCRoom> core = room_core())
    core->SetRemoteAudioPlaybackVolume("", user_id, volume);
}

int GameRtcRoom::SetAudioVolumeIndicationInterval(int32_t interval) {
  RecordApiCall("SetAudioVolumeIndicationInterval",
                grr::ParamText()
                    .Add("interval", std::to_string(interval))
                    .Add("room_id", room_id_)
                    .Text());
  if (std::shared_ptr<RoomMediaControl> control = GetRoomMediaControl(engine_))
    control->SetVolumeReportEnabled(interval > 0);
  if (std::shared_ptr<RTCRoom> core = room_core())
    core->EnableAudioVolumeIndication(interval);
  return 0;
}

// The two kinds.

GameRtcBasicRoom::GameRtcBasicRoom(const EngineContextRef& engine,
                                   const std::string& room_id,
                                   bool enable_spatial_audio,
                                   bool enable_remote_orient)
    : GameRtcRoom(engine,
                  room_id,
                  false,
                  enable_spatial_audio,
                  enable_remote_orient) {}

int GameRtcBasicRoom::SetAudioRecvMode(int32_t mode) {
  StoreRecvMode(mode);
  if (mode != 0)
    SubscribeAllUsers();
  else
    UnsubscribeAllUsers();
  return 0;
}

void GameRtcBasicRoom::OnStreamAdd(const vexortc::MediaStreamInfo& stream) {
  BaseStreamAdd(stream);
  if (stream.is_screen)
    return;
  const std::string user = grr::TextOf(stream.user_id);
  if (HasUser(user) && GetAudioRecvMode() != 0 && !SamplingOn())
    SubscribeUser(user);
}

GameRtcTeamRoom::GameRtcTeamRoom(const EngineContextRef& engine,
                                 const std::string& room_id,
                                 bool enable_range_audio,
                                 bool enable_spatial_audio,
                                 bool enable_remote_orient)
    : GameRtcRoom(engine,
                  room_id,
                  enable_range_audio,
                  enable_spatial_audio,
                  enable_remote_orient) {}

int GameRtcTeamRoom::SetAudioRecvMode(int32_t mode) {
  const int32_t previous = GetAudioRecvMode();
  StoreRecvMode(mode);
  switch (mode) {
    case 2:
      SubscribeTeammate();
      SubscribeNonTeammate();
      break;
    case 1:
      if (previous != 0) {
        std::vector<std::string> others;
        for (const auto& entry : users_) {
          if (!IsTeammate(entry.first))
            others.push_back(entry.first);
        }
        for (const std::string& user : others)
          UnsubscribeUser(user);
      } else {
        SubscribeTeammate();
      }
      break;
    case 0:
      UnsubscribeAllUsers();
      break;
    default:
      break;
  }
  return 0;
}

void GameRtcTeamRoom::OnStreamAdd(const vexortc::MediaStreamInfo& stream) {
  BaseStreamAdd(stream);
  if (stream.is_screen)
    return;
  const std::string user = grr::TextOf(stream.user_id);
  GameRoomUserEntry* entry = FindUser(user);
  if (!entry)
    return;
  entry->audio_stream = true;
  bool subscribe = false;
  switch (GetAudioRecvMode()) {
    case 2:
      // With range audio the others wait for the range selection.
      subscribe = !enable_range_audio_ || IsTeammate(user);
      break;
    case 1:
      subscribe = IsTeammate(user);
      break;
    default:
      return;
  }
  if (subscribe && !SamplingOn())
    SubscribeUser(user);
}

void GameRtcTeamRoom::OnStreamRemove(const vexortc::MediaStreamInfo& stream) {
  if (GameRoomUserEntry* entry = FindUser(grr::TextOf(stream.user_id))) {
    entry->audio_stream = false;
    entry->state = grr::kStateNotSubscribed;
  }
}

}  // namespace vexo
