// IRtcEngine operations that act on the default room. Each keeps its setting
// for the next default room, then calls the room when there is one; without a
// room it records the API call itself, so every call is recorded once.
#include <string>

#include "base/engine/vexo_rtc_engine_properties.h"
#include "engine/bus/vexo_rtc_api_params.h"
#include "engine/facade/vexo_rtc_engine.h"
#include "stats/traces/api_call_report.h"

namespace vexo {
namespace {

// The token never reaches the telemetry.
constexpr char kRedactedToken[] = "******";

const char* Text(const char* text) {
  return text ? text : "";
}

bool HasAudio(int media_stream_type) {
  return (media_stream_type & vexortc::kMediaStreamTypeAudio) != 0;
}

bool HasVideo(int media_stream_type) {
  return (media_stream_type & vexortc::kMediaStreamTypeVideo) != 0;
}

}  // namespace

std::string VexoRtcEngine::RoomKey() {
  std::shared_ptr<EngineProperties> properties = GetEngineProperties(*engine_);
  return properties ? properties->GetRoomKey() : std::string();
}

void VexoRtcEngine::RecordWithoutRoom(const char* api_name,
                                      const std::string& params) {
  ReportRtcSdkApiCall(*engine_, RoomKey(), api_name, 0, params);
}

void VexoRtcEngine::setUserRole(vexortc::UserRoleType role) {
  GateReadScope scope(engine_gate_);
  {
    std::lock_guard<std::mutex> lock(settings_mutex_);
    pending_settings_.role_set = 1;
    pending_settings_.role = role;
  }
  if (default_room_)
    default_room_->setUserRole(role);
  else
    RecordWithoutRoom(
        "SetUserRole",
        ParamsToString_StrCstr("role", RoleText(role), "room_id", ""));
}

void VexoRtcEngine::setUserVisibility(bool enable) {
  GateReadScope scope(engine_gate_);
  {
    std::lock_guard<std::mutex> lock(settings_mutex_);
    pending_settings_.visibility_set = 1;
    pending_settings_.visible = enable ? 1 : 0;
  }
  if (default_room_)
    default_room_->setUserVisibility(enable);
  else
    RecordWithoutRoom("SetUserVisibility",
                      ParamsToString_CstrCstr(
                          "enable", enable ? "true" : "false", "room_id", ""));
}

void VexoRtcEngine::updateToken(const char* token) {
  GateReadScope scope(engine_gate_);
  if (default_room_)
    default_room_->updateToken(token);
  else
    RecordWithoutRoom("UpdateToken",
                      ParamsToString_CstrCstr(
                          "token", token ? kRedactedToken : "token is nullptr",
                          "room_id", ""));
}

int64_t VexoRtcEngine::sendUserMessage(const char* uid,
                                       const char* message,
                                       vexortc::MessageConfig config) {
  GateReadScope scope(engine_gate_);
  return default_room_ ? default_room_->sendUserMessage(uid, message, config)
                       : -1;
}

int64_t VexoRtcEngine::sendUserBinaryMessage(const char* uid,
                                             int length,
                                             const uint8_t* message,
                                             vexortc::MessageConfig config) {
  GateReadScope scope(engine_gate_);
  return default_room_ ? default_room_->sendUserBinaryMessage(uid, length,
                                                              message, config)
                       : -1;
}

int64_t VexoRtcEngine::sendRoomMessage(const char* message) {
  GateReadScope scope(engine_gate_);
  return default_room_ ? default_room_->sendRoomMessage(message) : -1;
}

int64_t VexoRtcEngine::sendRoomBinaryMessage(int length,
                                             const uint8_t* message) {
  GateReadScope scope(engine_gate_);
  return default_room_ ? default_room_->sendRoomBinaryMessage(length, message)
                       : -1;
}

void VexoRtcEngine::publish() {
  GateReadScope scope(engine_gate_);
  if (default_room_)
    default_room_->publish();
  else
    RecordWithoutRoom("Publish", FormatApiParamCString("room_id", ""));
}

void VexoRtcEngine::publishStream(vexortc::MediaStreamType type) {
  if (checkInEchoTesting())
    return;
  GateReadScope scope(engine_gate_);
  {
    std::lock_guard<std::mutex> lock(settings_mutex_);
    if (HasAudio(type))
      pending_settings_.main_audio_off = false;
    if (HasVideo(type))
      pending_settings_.main_video_off = false;
  }
  if (default_room_)
    default_room_->publishStream(type);
  else
    RecordWithoutRoom("PublishStream",
                      FormatApiParamString("type", std::to_string(type)));
}

void VexoRtcEngine::unpublish() {
  GateReadScope scope(engine_gate_);
  if (default_room_)
    default_room_->unpublish();
  else
    RecordWithoutRoom("Unpublish", FormatApiParamCString("room_id", ""));
}

void VexoRtcEngine::unpublishStream(vexortc::MediaStreamType type) {
  if (checkInEchoTesting())
    return;
  GateReadScope scope(engine_gate_);
  {
    std::lock_guard<std::mutex> lock(settings_mutex_);
    if (HasAudio(type))
      pending_settings_.main_audio_off = true;
    if (HasVideo(type))
      pending_settings_.main_video_off = true;
  }
  if (default_room_)
    default_room_->unpublishStream(type);
  else
    RecordWithoutRoom("UnpublishStream",
                      FormatApiParamString("type", std::to_string(type)));
}

void VexoRtcEngine::publishScreen(const vexortc::ScreenSize& screen_size) {
  GateReadScope scope(engine_gate_);
  if (default_room_)
    default_room_->publishScreen(screen_size);
  else
    RecordWithoutRoom("PublishScreen", FormatApiParamCString("room_id", ""));
}

void VexoRtcEngine::publishScreen() {
  GateReadScope scope(engine_gate_);
  if (default_room_)
    default_room_->publishScreen();
  else
    RecordWithoutRoom("PublishScreen", FormatApiParamCString("room_id", ""));
}

void VexoRtcEngine::publishScreen(vexortc::MediaStreamType type) {
  GateReadScope scope(engine_gate_);
  {
    std::lock_guard<std::mutex> lock(settings_mutex_);
    if (HasAudio(type))
      pending_settings_.screen_audio_off = false;
    if (HasVideo(type))
      pending_settings_.screen_video_off = false;
  }
  if (default_room_)
    default_room_->publishScreen(type);
  else
    RecordWithoutRoom("PublishScreen",
                      FormatApiParamString("type", std::to_string(type)));
}

void VexoRtcEngine::unpublishScreen() {
  GateReadScope scope(engine_gate_);
  if (default_room_)
    default_room_->unpublishScreen();
  else
    RecordWithoutRoom("UnpublishScreen", FormatApiParamCString("room_id", ""));
}

void VexoRtcEngine::unpublishScreen(vexortc::MediaStreamType type) {
  GateReadScope scope(engine_gate_);
  {
    std::lock_guard<std::mutex> lock(settings_mutex_);
    if (HasAudio(type))
      pending_settings_.screen_audio_off = true;
    if (HasVideo(type))
      pending_settings_.screen_video_off = true;
  }
  if (default_room_)
    default_room_->unpublishScreen(type);
  else
    RecordWithoutRoom("UnpublishScreen",
                      FormatApiParamString("type", std::to_string(type)));
}

void VexoRtcEngine::subscribeStream(const char* user_id,
                                    const vexortc::SubscribeConfig& info) {
  GateReadScope scope(engine_gate_);
  if (default_room_) {
    default_room_->subscribeStream(user_id, info);
    return;
  }
  std::string nested = ParamsToString_BoolBoolInt(
      "subVideo", info.sub_video, "subAudio", info.sub_audio, "videoIndex",
      info.video_index);
  RecordWithoutRoom(
      "SubscribeStream",
      ParamsToString_StrStrBoolCstr("user_id", Text(user_id), "info", nested,
                                    "isScreen", info.is_screen, "room_id", ""));
}

void VexoRtcEngine::subscribeUserStream(
    const char* user_id,
    vexortc::StreamType stream_type,
    vexortc::MediaStreamType media_type,
    const vexortc::SubscribeVideoConfig& video_config) {
  GateReadScope scope(engine_gate_);
  if (default_room_) {
    default_room_->subscribeStream(user_id, stream_type, media_type,
                                   video_config);
    return;
  }
  std::string nested = ParamsToString_BoolBoolInt(
      "subVideo", HasVideo(media_type), "subAudio", HasAudio(media_type),
      "videoIndex", video_config.video_index);
  RecordWithoutRoom(
      "SubscribeUserStream",
      ParamsToString_StrStrBoolCstr(
          "user_id", Text(user_id), "info", nested, "isScreen",
          stream_type == vexortc::kStreamTypeScreen, "room_id", ""));
}

namespace {

std::string MediaTypeParams(const char* user_id, int type) {
  std::string nested = ParamsToString_BoolBoolCstr(
      "subVideo", HasVideo(type), "subAudio", HasAudio(type), "room_id", "");
  return ParamsToString_StrStr("user_id", Text(user_id), "info", nested);
}

}  // namespace

void VexoRtcEngine::subscribeStream(const char* user_id,
                                    vexortc::MediaStreamType type) {
  GateReadScope scope(engine_gate_);
  if (default_room_)
    default_room_->subscribeStream(user_id, type);
  else
    RecordWithoutRoom("SubscribeStream", MediaTypeParams(user_id, type));
}

void VexoRtcEngine::unsubscribeStream(const char* user_id,
                                      vexortc::MediaStreamType type) {
  GateReadScope scope(engine_gate_);
  if (default_room_)
    default_room_->unsubscribeStream(user_id, type);
  else
    RecordWithoutRoom("UnsubscribeStream", MediaTypeParams(user_id, type));
}

void VexoRtcEngine::subscribeScreen(const char* user_id,
                                    vexortc::MediaStreamType type) {
  GateReadScope scope(engine_gate_);
  if (default_room_)
    default_room_->subscribeScreen(user_id, type);
  else
    RecordWithoutRoom("SubscribeScreen", MediaTypeParams(user_id, type));
}

void VexoRtcEngine::unsubscribeScreen(const char* user_id,
                                      vexortc::MediaStreamType type) {
  GateReadScope scope(engine_gate_);
  if (default_room_)
    default_room_->unsubscribeScreen(user_id, type);
  else
    RecordWithoutRoom("UnsubscribeScreen", MediaTypeParams(user_id, type));
}

void VexoRtcEngine::unsubscribe(const char* user_id, bool is_screen) {
  GateReadScope scope(engine_gate_);
  if (default_room_)
    default_room_->unsubscribe(user_id, is_screen);
  else
    RecordWithoutRoom("Unsubscribe", ParamsToString_StrCstrBool(
                                         "user_id", Text(user_id), "room_id",
                                         "", "is_screen", is_screen));
}

void VexoRtcEngine::enableSubscribeLocalStream(bool enable) {
  GateReadScope scope(engine_gate_);
  {
    std::lock_guard<std::mutex> lock(settings_mutex_);
    pending_settings_.subscribe_self_set = 1;
    pending_settings_.subscribe_self = enable ? 1 : 0;
  }
  if (default_room_)
    default_room_->enableSubscribeLocalStream(enable);
  else
    RecordWithoutRoom("EnableSubscribeLocalStream",
                      ParamsToString_BoolCstr("enable", enable, "room_id", ""));
}

void VexoRtcEngine::setAudioVolumeIndicationInterval(int interval) {
  GateReadScope scope(engine_gate_);
  {
    std::lock_guard<std::mutex> lock(settings_mutex_);
    pending_settings_.volume_indication_set = 1;
    pending_settings_.volume_indication_interval = interval;
  }
  if (default_room_)
    default_room_->setAudioVolumeIndicationInterval(interval);
  else
    RecordWithoutRoom(
        "SetAudioVolumeIndicationInterval",
        ParamsToString_IntCstr("interval", interval, "room_id", ""));
}

void VexoRtcEngine::setRemoteAudioPlaybackVolume(const char* user_id,
                                                 int volume) {
  GateReadScope scope(engine_gate_);
  if (default_room_)
    default_room_->setRemoteAudioPlaybackVolume(user_id, volume);
  else
    RecordWithoutRoom(
        "SetRemoteAudioPlaybackVolume",
        ParamsToString_CstrInt("user_id", Text(user_id), "volume", volume));
}

void VexoRtcEngine::muteAllRemoteAudio(vexortc::MuteState mute_state) {
  GateReadScope scope(engine_gate_);
  {
    std::lock_guard<std::mutex> lock(settings_mutex_);
    pending_settings_.mute_all_remote_audio_set = 1;
    pending_settings_.mute_all_remote_audio_state = mute_state;
  }
  if (default_room_)
    default_room_->muteAllRemoteAudio(mute_state);
  else
    RecordWithoutRoom(
        "MuteAllRemoteAudio",
        ParamsToString_StrCstr("mute_state", MuteStateText(mute_state),
                               "room_id", ""));
}

namespace {

void WritePause(PendingRoomSettings* settings, int media_type, bool paused) {
  if (media_type == vexortc::kRTCPauseResumeControlMediaTypeAudio ||
      media_type == vexortc::kRTCPauseResumeControlMediaTypeVideoAndAudio) {
    settings->audio_pause_set = paused ? 1 : 0;
    settings->audio_paused = paused ? 1 : 0;
  }
  if (media_type == vexortc::kRTCPauseResumeControlMediaTypeVideo ||
      media_type == vexortc::kRTCPauseResumeControlMediaTypeVideoAndAudio) {
    settings->video_pause_set = paused ? 1 : 0;
    settings->video_paused = paused ? 1 : 0;
  }
}

}  // namespace

void VexoRtcEngine::pauseAllSubscribedStream(
    vexortc::PauseResumeMediaType media_type) {
  GateReadScope scope(engine_gate_);
  {
    std::lock_guard<std::mutex> lock(settings_mutex_);
    WritePause(&pending_settings_, media_type, true);
  }
  if (default_room_)
    default_room_->pauseAllSubscribedStream(media_type);
  else
    RecordWithoutRoom(
        "PauseAllSubscribedStream",
        ParamsToString_StrCstr("media_type", MediaTypeText(media_type),
                               "room_id", ""));
}

void VexoRtcEngine::resumeAllSubscribedStream(
    vexortc::PauseResumeMediaType media_type) {
  GateReadScope scope(engine_gate_);
  {
    std::lock_guard<std::mutex> lock(settings_mutex_);
    WritePause(&pending_settings_, media_type, false);
  }
  if (default_room_)
    default_room_->resumeAllSubscribedStream(media_type);
  else
    RecordWithoutRoom(
        "ResumeAllSubscribedStream",
        ParamsToString_StrCstr("media_type", MediaTypeText(media_type),
                               "room_id", ""));
}

void VexoRtcEngine::muteRemoteAudio(const char* user_id,
                                    vexortc::MuteState mute_state) {
  GateReadScope scope(engine_gate_);
  if (default_room_)
    default_room_->muteRemoteAudio(user_id, mute_state);
  else
    RecordWithoutRoom(
        "MuteRemoteAudio",
        ParamsToString_CstrStrCstr("user_id", Text(user_id), "mute_state",
                                   MuteStateText(mute_state), "room_id", ""));
}

void VexoRtcEngine::updateCloudRending(const char* cloudrender_json_string) {
  GateReadScope scope(engine_gate_);
  if (default_room_)
    default_room_->updateCloudRending(cloudrender_json_string);
  else
    RecordWithoutRoom(
        "UpdateCloudRending",
        ParamsToString_CstrCstr("cloudrender_json_string",
                                Text(cloudrender_json_string), "room_id", ""));
}

void VexoRtcEngine::setMultiDeviceAVSync(const char* audio_user_id) {
  GateReadScope scope(engine_gate_);
  std::string user_id = Text(audio_user_id);
  {
    std::lock_guard<std::mutex> lock(settings_mutex_);
    pending_settings_.multi_device_sync_set = 1;
    pending_settings_.multi_device_sync_user_id = user_id;
  }
  if (default_room_)
    default_room_->setMultiDeviceAVSync(user_id.c_str());
  else
    RecordWithoutRoom("SetMultiDeviceAVSync",
                      ParamsToString_CstrCstr("audio_user_id_sync",
                                              user_id.c_str(), "room_id", ""));
}

void VexoRtcEngine::setRemoteVideoCanvas(const char* user_id,
                                         vexortc::StreamIndex index,
                                         const vexortc::VideoCanvas& canvas) {
  GateReadScope scope(engine_gate_);
  if (default_room_) {
    default_room_->setRemoteVideoCanvas(user_id, index, canvas);
    return;
  }
  RecordWithoutRoom(
      "SetRemoteVideoCanvas",
      ParamsToString_StrStrCstrStr(
          "user_id", Text(user_id), "view", PointerText(canvas.view), "room_id",
          "", "isScreen",
          index == vexortc::kStreamIndexScreen ? "true" : "false"));
}

void VexoRtcEngine::removeAllRemoteVideo() {
  GateReadScope scope(engine_gate_);
  if (default_room_)
    default_room_->removeAllRemoteVideo();
  else
    RecordWithoutRoom("RemoveAllRemoteVideo",
                      FormatApiParamCString("room_id", ""));
}

void VexoRtcEngine::removeAllRemoteScreen() {
  GateReadScope scope(engine_gate_);
  if (default_room_)
    default_room_->removeAllRemoteScreen();
  else
    RecordWithoutRoom("RemoveAllRemoteScreen",
                      FormatApiParamCString("room_id", ""));
}

void VexoRtcEngine::muteAllRemoteVideo(vexortc::MuteState mute) {
  GateReadScope scope(engine_gate_);
  {
    std::lock_guard<std::mutex> lock(settings_mutex_);
    pending_settings_.mute_all_remote_video_set = 1;
    pending_settings_.mute_all_remote_video_state = mute;
  }
  if (default_room_)
    default_room_->muteAllRemoteVideo(mute);
  else
    RecordWithoutRoom("MuteAllRemoteVideo",
                      ParamsToString_IntCstr("mute", mute, "room_id", ""));
}

void VexoRtcEngine::muteRemoteVideo(const char* user_id,
                                    vexortc::MuteState mute) {
  GateReadScope scope(engine_gate_);
  if (default_room_)
    default_room_->muteRemoteVideo(user_id, mute);
  else
    RecordWithoutRoom("MuteRemoteVideo",
                      ParamsToString_StrIntCstr("user_id", Text(user_id),
                                                "mute", mute, "room_id", ""));
}

void VexoRtcEngine::setCustomUserRole(const char* role) {
  GateReadScope scope(engine_gate_);
  {
    std::lock_guard<std::mutex> lock(settings_mutex_);
    pending_settings_.custom_role_set = 1;
    pending_settings_.custom_role = Text(role);
  }
  if (default_room_)
    default_room_->setCustomUserRole(role);
  else
    RecordWithoutRoom(
        "SetCustomUserRole",
        ParamsToString_CstrCstr("role", Text(role), "room_id", ""));
}

void VexoRtcEngine::enableAutoSubscribe(vexortc::SubscribeMode audio_mode,
                                        vexortc::SubscribeMode video_mode) {
  GateReadScope scope(engine_gate_);
  {
    std::lock_guard<std::mutex> lock(settings_mutex_);
    // Kept for the room core, which counts 1 as manual and 0 as automatic;
    // the public enumeration counts the other way round.
    pending_settings_.auto_subscribe_audio_set = 1;
    pending_settings_.auto_subscribe_audio_mode =
        audio_mode == vexortc::kSubscribeModeAuto ? 0 : 1;
    pending_settings_.auto_subscribe_video_set = 1;
    pending_settings_.auto_subscribe_video_mode =
        video_mode == vexortc::kSubscribeModeAuto ? 0 : 1;
  }
  if (default_room_)
    default_room_->enableAutoSubscribe(audio_mode, video_mode);
  else
    RecordWithoutRoom(
        "EnableAutoSubscribe",
        ParamsToString_StrStr("audio_mode", std::to_string(audio_mode),
                              "video_mode", std::to_string(video_mode)));
}

int VexoRtcEngine::startForwardStreamToRooms(
    const vexortc::ForwardStreamConfiguration& configuration) {
  GateReadScope scope(engine_gate_);
  if (default_room_)
    return default_room_->startForwardStreamToRooms(configuration);
  RecordWithoutRoom("StartForwardStreamToRooms",
                    ParamsToString_CstrCstr("message", "", "room_id", ""));
  return -1;
}

int VexoRtcEngine::updateForwardStreamToRooms(
    const vexortc::ForwardStreamConfiguration& configuration) {
  GateReadScope scope(engine_gate_);
  if (default_room_)
    return default_room_->updateForwardStreamToRooms(configuration);
  RecordWithoutRoom("UpdateForwardStreamToRooms",
                    ParamsToString_CstrCstr("message", "", "room_id", ""));
  return -1;
}

void VexoRtcEngine::stopForwardStreamToRooms() {
  GateReadScope scope(engine_gate_);
  if (default_room_)
    default_room_->stopForwardStreamToRooms();
  else
    RecordWithoutRoom("StopForwardStreamToRooms",
                      FormatApiParamCString("room_id", ""));
}

void VexoRtcEngine::pauseForwardStreamToAllRooms() {
  GateReadScope scope(engine_gate_);
  if (default_room_)
    default_room_->pauseForwardStreamToAllRooms();
  else
    RecordWithoutRoom("PauseForwardStreamToAllRooms",
                      FormatApiParamCString("room_id", ""));
}

void VexoRtcEngine::resumeForwardStreamToAllRooms() {
  GateReadScope scope(engine_gate_);
  if (default_room_)
    default_room_->resumeForwardStreamToAllRooms();
  else
    RecordWithoutRoom("ResumeForwardStreamToAllRooms",
                      FormatApiParamCString("room_id", ""));
}

void VexoRtcEngine::muteLocalAudio(vexortc::MuteState mute_state) {
  if (checkInEchoTesting())
    return;
  GateReadScope scope(engine_gate_);
  {
    std::lock_guard<std::mutex> lock(settings_mutex_);
    pending_settings_.main_audio_off = mute_state == vexortc::kMuteStateOn;
  }
  RecordWithoutRoom(
      "MuteLocalAudio",
      FormatApiParamString("mute_state", MuteStateText(mute_state)));
  if (default_room_)
    default_room_->muteLocalMedia(1, vexortc::kStreamIndexMain, mute_state);
}

void VexoRtcEngine::muteLocalVideo(vexortc::MuteState mute_state) {
  if (checkInEchoTesting())
    return;
  GateReadScope scope(engine_gate_);
  {
    std::lock_guard<std::mutex> lock(settings_mutex_);
    pending_settings_.main_video_off = mute_state == vexortc::kMuteStateOn;
  }
  RecordWithoutRoom(
      "MuteLocalVideo",
      FormatApiParamString("mute_state", MuteStateText(mute_state)));
  if (default_room_)
    default_room_->muteLocalMedia(2, vexortc::kStreamIndexMain, mute_state);
}

}  // namespace vexo
