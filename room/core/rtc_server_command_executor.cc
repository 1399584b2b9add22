#include "room/core/rtc_server_command_executor.h"

#include <mutex>
#include <utility>

#include "base/engine/engine_utils.h"
#include "room/core/rtc_room.h"
#include "room/room_bus_params.h"
#include "room/signaling/signaling_event.h"
#include "room/signaling/signaling_request.h"
#include "stats/traces/room_telemetry.h"

namespace vexo {
namespace rtc_server_command_executor {

std::mutex& StoreMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}

std::map<int64_t, std::weak_ptr<VideoEncodeProfileStore>>& Stores() {
  static auto* stores =
      new std::map<int64_t, std::weak_ptr<VideoEncodeProfileStore>>;
  return *stores;
}

// "scale_mode" and "encode_preference" take 0 to 3 only.
void ReadSmallEnum(const Json::Value& object, const char* key, int32_t* out) {
  int32_t value = 0;
  if (ReadInt32(object, key, &value) && value >= 0 && value <= 3)
    *out = value;
}

}  // namespace rtc_server_command_executor

void SetVideoEncodeProfileStore(
    const EngineContextRef& engine,
    std::shared_ptr<VideoEncodeProfileStore> store) {
  std::lock_guard<std::mutex> lock(rtc_server_command_executor::StoreMutex());
  auto& stores = rtc_server_command_executor::Stores();
  if (store)
    stores[engine.engine_id()] = store;
  else
    stores.erase(engine.engine_id());
}

std::shared_ptr<VideoEncodeProfileStore> GetVideoEncodeProfileStore(
    const EngineContextRef& engine) {
  std::lock_guard<std::mutex> lock(rtc_server_command_executor::StoreMutex());
  auto& stores = rtc_server_command_executor::Stores();
  auto it = stores.find(engine.engine_id());
  return it == stores.end() ? nullptr : it->second.lock();
}

ServerCommandExecutor::ServerCommandExecutor(const EngineContextRef& engine,
                                             RTCRoom* room)
    : observer_(this), engine_(engine), room_(room) {
  commands_["UpdateClientConfig"] = [this](const Json::Value& d) {
    UpdateClientConfig(d);
  };
  commands_["SetVideoEncoderConfig"] = [this](const Json::Value& d) {
    SetVideoEncoderConfig(d);
  };
}

ServerCommandExecutor::~ServerCommandExecutor() {
  observer_.Reset();
}

std::string ServerCommandExecutor::Key() const {
  return JoinWithUnderscore(room_->room_id(), room_->session_id());
}

void ServerCommandExecutor::Execute(const PushClientConfigEvent& event) {
  if (!room_)
    return;
  ReportRtcSignaling(engine_, Key(), 0, event.bodyText, 74, "", "", "", "",
                     true, 0, 0, false, "");
  Json::Value document;
  if (!ParseJsonObject(event.params.data(), event.params.size(), &document))
    return;
  std::string type;
  if (!ReadString(document, "type", &type))
    return;
  auto it = commands_.find(type);
  if (it != commands_.end())
    it->second(document);
}

void ServerCommandExecutor::UpdateClientConfig(const Json::Value&) {
  auto request = std::make_shared<GetClientConfigRequest>();
  request->roomId = room_->room_id();
  request->sessionId = room_->session_id();
  request->appId = engine_.app_id();
  request->userId = room_->user_id();
  ReportRtcSignaling(engine_, Key(), 0, request->ToJsonText(), 75, "", "", "",
                     "", false, 0, 0, false, "");
  PostRoomRequest(engine_, request);
}

void ServerCommandExecutor::ReportCommandError(const std::string& reason) {
  ReportRtcInvokeStatus(
      engine_, Key(),
      "{command: SetVideoEncoderConfig, reason: " + reason + "}", 10010,
      "SetVideoEncoderConfig", "", 0);
}

void ServerCommandExecutor::SetVideoEncoderConfig(const Json::Value& d) {
  if (!room_->main_publisher()) {
    ReportCommandError("user do not publish");
    return;
  }
  const Json::Value* config = ObjectMember(d, "config");
  if (!config) {
    ReportCommandError("invalid config, config null");
    return;
  }
  std::shared_ptr<VideoEncodeProfileStore> store =
      GetVideoEncodeProfileStore(engine_);
  if (!store)
    return;
  std::vector<ServerVideoEncodeProfile> profiles =
      store->GetVideoEncodeProfiles();
  if (profiles.empty())
    return;
  const Json::Value* solutions = ArrayMember(*config, "video_solutions");
  if (!solutions) {
    ReportCommandError("invalid config, video_solutions null");
    return;
  }
  for (const Json::Value& e : *solutions) {
    int32_t index = 0;
    if (!ReadInt32(e, "index", &index)) {
      ReportCommandError("invalid config, index null");
      continue;
    }
    if (index < 0 || static_cast<size_t>(index) >= profiles.size()) {
      ReportCommandError("invalid config, index out of range");
      continue;
    }
    ServerVideoEncodeProfile& p = profiles[index];
    ReadInt32(e, "width", &p.width);
    ReadInt32(e, "height", &p.height);
    ReadInt32(e, "fps", &p.fps);
    ReadInt32(e, "max_send_kbps", &p.max_send_kbps);
    rtc_server_command_executor::ReadSmallEnum(e, "scale_mode", &p.scale_mode);
    rtc_server_command_executor::ReadSmallEnum(e, "encode_preference",
                                               &p.encode_preference);
  }
  for (size_t i = 1; i < profiles.size(); ++i) {
    const int64_t area =
        static_cast<int64_t>(profiles[i].width) * profiles[i].height;
    const int64_t before =
        static_cast<int64_t>(profiles[i - 1].width) * profiles[i - 1].height;
    if (area >= before) {
      ReportCommandError("invalid config, video_solutions order error");
      return;
    }
  }
  store->SetVideoEncodeProfiles(profiles);
}

}  // namespace vexo
