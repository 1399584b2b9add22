#include "room/manager/vexo_rtc_post_process_manager.h"

#include <cstring>
#include <utility>

#include "base/engine/engine_log.h"
#include "base/engine/engine_utils.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "features/transcoding_data_manager.h"
#include "room/core/rtc_room.h"
#include "room/manager/room_manager.h"
#include "room/signaling/signaling_message.h"
#include "stats/traces/api_call_report.h"
#include "stats/traces/callback_names.h"

namespace vexo {
namespace post_process_manager {

constexpr char kSourceFile[] = "vexo_rtc_post_process_manager";

std::string Text(const char* text) {
  return text ? std::string(text) : std::string();
}

std::string Params(const std::string& a_name,
                   const std::string& a,
                   const std::string& b_name = std::string(),
                   const std::string& b = std::string(),
                   const std::string& c_name = std::string(),
                   const std::string& c = std::string()) {
  std::string text = "{" + a_name + ": " + a;
  if (!b_name.empty())
    text += ", " + b_name + ": " + b;
  if (!c_name.empty())
    text += ", " + c_name + ": " + c;
  return text + "}";
}

}  // namespace post_process_manager

#define POST_PROCESS_LOG(function, tag)                                        \
  EngineLogMessage(                                                            \
      kEngineLogWarning,                                                       \
      SourceLocation(post_process_manager::kSourceFile, __LINE__), (function), \
      (tag))

bool IsValidPublicStreamId(const char* id) {
  if (!id)
    return false;
  size_t length = std::strlen(id);
  if (length == 0 || length > 128)
    return false;
  for (size_t i = 0; i < length; ++i) {
    char c = id[i];
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
              (c >= '0' && c <= '9') || c == '@' || c == '.' || c == '_' ||
              c == '-';
    if (!ok)
      return false;
  }
  return true;
}

PostProcessManager::PostProcessManager(const EngineContextRef& engine)
    : observer_(this), engine_(engine) {}

PostProcessManager::~PostProcessManager() {
  {
    GateWriteScope scope(gate_);
    rooms_.clear();
  }
  observer_.Reset();
}

void PostProcessManager::RegisterRoom(const std::string& room_id,
                                      RoomPostProcessObserver* observer) {
  GateWriteScope scope(gate_);
  rooms_[room_id] = observer;
}

void PostProcessManager::UnregisterRoom(const std::string& room_id,
                                        RoomPostProcessObserver* observer) {
  GateWriteScope scope(gate_);
  auto it = rooms_.find(room_id);
  if (it != rooms_.end() && it->second == observer)
    rooms_.erase(it);
}

bool PostProcessManager::HasRoom(const std::string& room_id) {
  GateReadScope scope(gate_);
  return rooms_.count(room_id) != 0;
}

RoomPostProcessObserver* PostProcessManager::FindRoom(
    const std::string& room_id) {
  auto it = rooms_.find(room_id);
  return it == rooms_.end() ? nullptr : it->second;
}

bool PostProcessManager::Post(std::function<void()> task) {
  std::shared_ptr<TaskQueue> queue = engine_.GetWorkerQueue().lock();
  if (!queue)
    return false;
  queue->PostTask(SourceLocation(post_process_manager::kSourceFile, __LINE__),
                  observer_.Guard(std::move(task)));
  return true;
}

std::string PostProcessManager::RoomKey() {
  if (std::shared_ptr<RoomManager> rooms = GetRoomManager(engine_).lock())
    return rooms->room_key();
  return std::string();
}

void PostProcessManager::StartLiveTranscoding(
    const char* task_id,
    vexortc::ITranscoderParam* param,
    vexortc::ITranscoderObserver* observer) {
  if (!param) {
    POST_PROCESS_LOG("StartLiveTranscoding", "Transcode")
        << "Transcoder startLiveTranscoding error, parameter is nullptr";
    return;
  }
  std::string task = post_process_manager::Text(task_id);
  RegisterLayoutImages(engine_, task.c_str(), param);
  if (!IsValidJsonText(post_process_manager::Text(param->getJsonContent()))) {
    POST_PROCESS_LOG("StartLiveTranscoding", "Transcode")
        << "Transcoder startLiveTranscoding error, json content is  invailid";
    param->flatten("transcode", "started");
  }
  const char* param_room = param->getRoomId();
  if (!param_room || !*param_room) {
    std::string own = post_process_manager::Text(param->getJsonContent());
    param->inflatten(own.c_str());
  }
  std::string room_id = post_process_manager::Text(param->getRoomId());
  std::string json = post_process_manager::Text(param->getJsonContent());
  Json::Value record(Json::objectValue);
  record["room_id"] = room_id;
  record["task_id"] = task;
  Json::Value parsed;
  if (ParseJsonObject(json.data(), json.size(), &parsed))
    record["transcode_json_string"] = parsed;
  else
    record["transcode_json_string"] = Json::Value();
  ReportRtcSdkApiCall(engine_, RoomKey(), ApiIdName(35), 0, JsonToText(record));
  {
    GateReadScope scope(gate_);
    if (!FindRoom(room_id)) {
      POST_PROCESS_LOG("StartLiveTranscoding", "Transcode")
          << "Transcoder startLiveTranscoding error, no transcoder for "
             "special roomId: "
          << room_id;
      return;
    }
  }
  void* target = observer;
  Post([this, task, room_id, json, target] {
    task_rooms_[task] = room_id;
    GateReadScope scope(gate_);
    if (RoomPostProcessObserver* room = FindRoom(room_id))
      room->StartLiveTranscoding(task, json, target);
  });
}

void PostProcessManager::StopLiveTranscoding(const char* task_id) {
  std::string task = post_process_manager::Text(task_id);
  ReportRtcSdkApiCall(engine_, RoomKey(), ApiIdName(36), 0,
                      post_process_manager::Params("task_id", task));
  Post([this, task] {
    auto it = task_rooms_.find(task);
    if (it == task_rooms_.end())
      return;
    std::string room_id = it->second;
    task_rooms_.erase(it);
    GateReadScope scope(gate_);
    if (RoomPostProcessObserver* room = FindRoom(room_id))
      room->StopLiveTranscoding(task);
  });
}

void PostProcessManager::UpdateLiveTranscoding(
    const char* task_id,
    vexortc::ITranscoderParam* param) {
  if (!param) {
    POST_PROCESS_LOG("UpdateLiveTranscoding", "Transcode")
        << "Transcoder UpdateLiveTranscoding error, parameter is nullptr";
    return;
  }
  std::string task = post_process_manager::Text(task_id);
  RegisterLayoutImages(engine_, task.c_str(), param);
  if (!IsValidJsonText(post_process_manager::Text(param->getJsonContent()))) {
    POST_PROCESS_LOG("UpdateLiveTranscoding", "Transcode")
        << "Transcoder updateLiveTranscoding error, json content is  invailid";
    param->flatten("transcode", "layoutChanged");
  }
  std::string json = post_process_manager::Text(param->getJsonContent());
  ReportRtcSdkApiCall(engine_, RoomKey(), ApiIdName(37), 0,
                      post_process_manager::Params("transcode_json_string",
                                                   json, "task_id", task));
  Post([this, task, json] {
    auto it = task_rooms_.find(task);
    if (it == task_rooms_.end())
      return;
    GateReadScope scope(gate_);
    if (RoomPostProcessObserver* room = FindRoom(it->second))
      room->UpdateLiveTranscoding(task, json);
  });
}

void PostProcessManager::StartPushSingleStreamToCDN(
    const char* task_id,
    const PushSingleStreamParam& param,
    vexortc::IPushSingleStreamToCDNObserver* cdn_observer) {
  void* observer = cdn_observer;
  std::string task = post_process_manager::Text(task_id);
  std::string room_id = post_process_manager::Text(param.room_id);
  std::string user_id = post_process_manager::Text(param.user_id);
  std::string uri = post_process_manager::Text(param.uri);
  bool screen = param.is_screen_stream;
  ReportRtcSdkApiCall(engine_, RoomKey(), ApiIdName(38), 0,
                      post_process_manager::Params("url", uri, "screen",
                                                   screen ? "true" : "false"));
  {
    GateReadScope scope(gate_);
    if (!FindRoom(room_id)) {
      POST_PROCESS_LOG("StartPushSingleStreamToCDN", "Transcode")
          << "StartPushSingleStreamToCDN error, no room for roomId: "
          << room_id;
      return;
    }
  }
  Json::Value push(Json::objectValue);
  push["roomId"] = room_id;
  push["userId"] = user_id;
  push["url"] = uri;
  push["isScreen"] = screen;
  std::string json = JsonToText(push);
  Post([this, task, room_id, json, observer] {
    task_rooms_[task] = room_id;
    GateReadScope scope(gate_);
    if (RoomPostProcessObserver* room = FindRoom(room_id))
      room->StartPushSingleStreamToCDN(task, json, observer);
  });
}

void PostProcessManager::StopPushStreamToCDN(const char* task_id) {
  std::string task = post_process_manager::Text(task_id);
  ReportRtcSdkApiCall(engine_, RoomKey(), ApiIdName(39), 0,
                      post_process_manager::Params("task_id", task));
  Post([this, task] {
    auto it = task_rooms_.find(task);
    if (it == task_rooms_.end())
      return;
    std::string room_id = it->second;
    task_rooms_.erase(it);
    GateReadScope scope(gate_);
    if (RoomPostProcessObserver* room = FindRoom(room_id))
      room->StopPushStreamToCDN(task);
  });
}

int PostProcessManager::StartPushPublicStream(
    const char* stream_id,
    vexortc::IPublicStreamParam* param) {
  if (!IsValidPublicStreamId(stream_id) || !param) {
    POST_PROCESS_LOG("StartPushPublicStream", "PublicStream")
        << "PublicStream StartPushPublicStream error, json content is "
           "invailid";
    return -1;
  }
  std::string id = stream_id;
  std::string json =
      post_process_manager::Text(param->flatten("publicstream", "started"));
  std::string room_id = post_process_manager::Text(param->getRoomId());
  if (!param->checkParameter(json.c_str())) {
    POST_PROCESS_LOG("StartPushPublicStream", "PublicStream")
        << "PublicStream StartPushPublicStream error, parameter is invailid";
    ReportRtcSdkApiCall(
        engine_, RoomKey(), ApiIdName(272), 0,
        post_process_manager::Params("publicStreamId", id, "param", json,
                                     "error", "parameter checks failed"));
    return -1;
  }
  ReportRtcSdkApiCall(
      engine_, RoomKey(), ApiIdName(272), 0,
      post_process_manager::Params("publicStreamId", id, "param", json));
  {
    GateReadScope scope(gate_);
    if (!FindRoom(room_id)) {
      POST_PROCESS_LOG("StartPushPublicStream", "PublicStream")
          << "Transcoder StartPushPublicStream error, no transcoder for "
             "special roomId: "
          << room_id;
      return -1;
    }
  }
  bool posted = Post([this, id, room_id, json] {
    public_stream_rooms_[id] = room_id;
    GateReadScope scope(gate_);
    if (RoomPostProcessObserver* room = FindRoom(room_id))
      room->StartPushPublicStream(id, json);
  });
  return posted ? 0 : -1;
}

int PostProcessManager::StopPushPublicStream(const char* stream_id) {
  if (!stream_id) {
    POST_PROCESS_LOG("StopPushPublicStream", "PublicStream")
        << "PublicStream StopPushPublicStream error, streamid is null.";
    return -1;
  }
  std::string id = stream_id;
  ReportRtcSdkApiCall(engine_, RoomKey(), ApiIdName(273), 0,
                      post_process_manager::Params("publicStreamId", id));
  bool posted = Post([this, id] {
    auto it = public_stream_rooms_.find(id);
    if (it == public_stream_rooms_.end())
      return;
    GateReadScope scope(gate_);
    if (RoomPostProcessObserver* room = FindRoom(it->second))
      room->StopPushPublicStream(id);
  });
  return posted ? 0 : -1;
}

int PostProcessManager::UpdatePublicStreamParam(
    const char* stream_id,
    vexortc::IPublicStreamParam* param) {
  if (!stream_id || !param) {
    POST_PROCESS_LOG("UpdatePublicStreamParam", "PublicStream")
        << "PublicStream UpdatePublicStreamParam error, stream id or "
           "parameter is null";
    return -1;
  }
  std::string id = stream_id;
  std::string json = post_process_manager::Text(
      param->flatten("publicstream", "layoutChanged"));
  if (!param->checkParameter(json.c_str())) {
    POST_PROCESS_LOG("UpdatePublicStreamParam", "PublicStream")
        << "PublicStream UpdatePublicStreamParam error, parameter is "
           "invailid.";
    ReportRtcSdkApiCall(
        engine_, RoomKey(), ApiIdName(274), 0,
        post_process_manager::Params("publicStreamId", id, "param", json,
                                     "error", "parameter checks failed"));
    return -1;
  }
  ReportRtcSdkApiCall(
      engine_, RoomKey(), ApiIdName(274), 0,
      post_process_manager::Params("publicStreamId", id, "param", json));
  bool posted = Post([this, id, json] {
    auto it = public_stream_rooms_.find(id);
    if (it == public_stream_rooms_.end())
      return;
    GateReadScope scope(gate_);
    if (RoomPostProcessObserver* room = FindRoom(it->second))
      room->UpdatePublicStreamParam(id, json);
  });
  return posted ? 0 : -1;
}

void CreatePostProcessManagerComponent(const EngineContextRef& engine) {
  if (!engine.HasComponent(kSlotPostProcessManager))
    engine.SetComponent(kSlotPostProcessManager,
                        std::make_shared<PostProcessManager>(engine));
}

void DestroyPostProcessManagerComponent(const EngineContextRef& engine) {
  if (engine.HasComponent(kSlotPostProcessManager))
    engine.RemoveComponent(kSlotPostProcessManager);
}

std::weak_ptr<PostProcessManager> GetPostProcessManager(
    const EngineContextRef& engine) {
  return engine.GetComponentAs<PostProcessManager>(kSlotPostProcessManager);
}

#undef POST_PROCESS_LOG

}  // namespace vexo
