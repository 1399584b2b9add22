#include "room/game/game_server_messager.h"

#include <json/json.h>

#include <cmath>
#include <cstdlib>
#include <utility>

#include "base/engine/bus_param.h"
#include "base/engine/engine_log.h"
#include "base/engine/message_bus.h"
#include "base/engine/not_available.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "base/engine/vexo_basic_timer.h"
#include "base/engine/vexo_rtc_engine_properties.h"
#include "features/game/game_message_values.h"
#include "room/core/rtc_room.h"
#include "room/game/game_server_request.h"
#include "room/room_bus_params.h"
#include "rtc/util/logsdk/engine_services.h"
#include "stats/traces/callback_names.h"

namespace vexo {
namespace game_server_messager {

constexpr int32_t kRequestBusType = 0x1000c;
constexpr int32_t kUserCallbackBusType = 0x10005;
constexpr int32_t kRegisterPushBusType = 0x20002;
constexpr int32_t kForwardedPushBusType = 0x20004;
constexpr int32_t kGameServerMessageType = 0x120001;
constexpr int kSamplingIntervalMs = 20;
constexpr int kReportIntervalMs = 200;
constexpr int32_t kSilentLevel = 127;
constexpr int32_t kLevelStep = 9;
constexpr int32_t kQuietTicksPerReport = 8;

#define MESSAGER_LOG(severity, function, tag) \
  EngineLogMessage((severity), VEXO_FROM_HERE, (function), (tag))

// The engine's repeating timer on its worker queue.
class WorkerQueueTimer : public MessagerTimer {
 public:
  explicit WorkerQueueTimer(const std::shared_ptr<TaskQueue>& queue) {
    if (queue)
      timer_.SetTaskQueue(queue);
  }
  void Start(std::function<void()> task, int interval_ms) override {
    timer_.Start(std::move(task), interval_ms, false);
  }
  void Stop() override { timer_.Stop(); }

 private:
  RepeatingTimer timer_;
};

bool SamePosition(const SpatialPosition& a, const SpatialPosition& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z;
}

}  // namespace game_server_messager

namespace gsm = game_server_messager;

GameServerMessager::GameServerMessager(const EngineContextRef& engine,
                                       std::weak_ptr<RTCRoom> room,
                                       const std::string& room_id,
                                       MessagerTimerFactory timers,
                                       SpeechLevelReader level_reader)
    : room_(std::move(room)),
      room_id_(room_id),
      engine_(engine),
      level_reader_(std::move(level_reader)) {
  app_id_ = engine_.app_id();
  if (timers) {
    sampling_timer_ = timers();
    report_timer_ = timers();
  } else {
    std::shared_ptr<TaskQueue> worker = engine_.GetWorkerQueue().lock();
    sampling_timer_ = std::make_unique<gsm::WorkerQueueTimer>(worker);
    report_timer_ = std::make_unique<gsm::WorkerQueueTimer>(worker);
  }
  MessageBus::SubscribeAnonymous(
      gsm::kForwardedPushBusType,
      Wrap([this](const BusMessage& message) { OnBusPush(message); }), engine_);
}

GameServerMessager::~GameServerMessager() {
  level_sampling_on_ = false;
  range_audio_on_ = false;
  range_audio_flag_.store(false);
  spatial_audio_on_ = false;
  position_set_ = false;
  team_ids_.clear();
  if (sampling_timer_)
    sampling_timer_->Stop();
  if (report_timer_)
    report_timer_->Stop();
  // Waits for a running bus handler or task; later ones do nothing.
  Invalidate();
}

// ---------------------------------------------------------------------------
// Settings.

void GameServerMessager::EnableLevelSampling(bool enable) {
  if (enable == level_sampling_on_)
    return;
  level_sampling_on_ = enable;
  sampling_timer_->Start(Wrap([this] { OnSamplingTick(); }),
                         gsm::kSamplingIntervalMs);
}

void GameServerMessager::EnableRangeAudio(bool enable) {
  if (enable == range_audio_on_)
    return;
  range_audio_on_ = enable;
  range_audio_flag_.store(enable);
  range_audio_off_ = !enable;
  if (enable)
    SendEnableRangeAudioReq();
}

void GameServerMessager::EnableSpatialAudio(bool enable) {
  if (enable == spatial_audio_on_)
    return;
  spatial_audio_on_ = enable;
  if (enable)
    SendEnableSpatialAudioReq();
}

void GameServerMessager::SetSessionId(const std::string& session_id) {
  if (session_id != session_id_)
    session_id_ = session_id;
}

void GameServerMessager::SetTeamId(const std::set<std::string>& team_ids) {
  if (team_ids == team_ids_)
    return;
  team_ids_ = team_ids;
  if (is_in_room_)
    SendTeamIdReq();
}

int32_t GameServerMessager::UpdateReceiveRange(const AudioReceiveRange& range) {
  receive_range_set_ = true;
  receive_range_ = range;
  SendUpdateReceiveRangeReq();
  return 0;
}

int32_t GameServerMessager::UpdatePosition(const SpatialPosition& position) {
  if (position_set_ && gsm::SamePosition(position, position_))
    return 0;
  if (!position_set_) {
    position_set_ = true;
    report_timer_->Start(Wrap([this] { OnReportTick(); }),
                         gsm::kReportIntervalMs);
  }
  position_ = position;
  if ((range_audio_on_ || spatial_audio_on_) && min_user_numbers_ != 0)
    EnableLevelSampling(true);
  return 0;
}

int32_t GameServerMessager::UpdateSelfOrientation(
    const SpatialOrientation& orientation) {
  orientation_ = orientation;
  return 0;
}

void GameServerMessager::DisableRemoteOrientation() {
  orientation_on_ = false;
  if (spatial_audio_on_)
    SendEnableSpatialAudioReq();
}

void GameServerMessager::SetAudioSendMode(int32_t mode) {
  if (mode == send_mode_)
    return;
  send_mode_ = mode;
  SendUpdateSendModeReq();
}

void GameServerMessager::SetAudioRecvMode(int32_t mode) {
  if (mode == recv_mode_)
    return;
  recv_mode_ = mode;
  SendUpdateRecvModeReq();
}

int32_t GameServerMessager::SetAttenuationModel(int32_t type,
                                                float coefficient) {
  // A NaN coefficient never compares equal and is always sent.
  if (type == attenuation_type_ && coefficient == attenuation_coefficient_)
    return 0;
  attenuation_type_ = type;
  attenuation_coefficient_ = coefficient;
  SendSetAttenuationModelReq();
  return 0;
}

void GameServerMessager::SetRoomProfile(int32_t profile) {
  room_profile_ = profile;
}

void GameServerMessager::RegisterRangeAudioObserver(
    vexortc::IRangeAudioObserver* observer) {
  std::lock_guard<std::mutex> lock(observer_mutex_);
  observer_ = observer;
}

void GameServerMessager::SetRangeSelectionReceiver(
    RangeSelectionReceiver* receiver) {
  std::lock_guard<std::mutex> lock(receiver_mutex_);
  receiver_ = receiver;
}

// ---------------------------------------------------------------------------
// Room events.

void GameServerMessager::OnJoinRoom(const std::string& user_id,
                                    const std::string& session_id,
                                    const std::string& business_id) {
  is_in_room_ = true;
  user_id_ = user_id;
  session_id_ = session_id;
  business_id_ = business_id;
}

void GameServerMessager::OnLeaveRoom() {
  is_in_room_ = false;
  position_set_ = false;
  position_ = SpatialPosition();
  receive_range_ = AudioReceiveRange();
  receive_range_set_ = false;
  user_id_.clear();
  session_id_.clear();
  business_id_.clear();
  users_.clear();
}

void GameServerMessager::SetCanSendSignaling(bool can_send) {
  can_send_signaling_ = can_send;
}

void GameServerMessager::OnJoinRoomResult(const std::string& text,
                                          int32_t error) {
  (void)text;
  if (error != 0)
    return;
  is_in_room_ = true;
  ReadMinUserNumbers();
  // The whole state again, but the attenuation model.
  if (range_audio_on_)
    SendEnableRangeAudioReq();
  if (spatial_audio_on_)
    SendEnableSpatialAudioReq();
  SendUpdateSendModeReq();
  SendUpdateRecvModeReq();
  SendTeamIdReq();
  if (position_set_)
    SendUpdatePositionReq();
  if (receive_range_set_)
    SendUpdateReceiveRangeReq();
  BusMessage(gsm::kRegisterPushBusType, VEXO_FROM_HERE)
      .AddParam("register_type", roomparam::MakeTextParam("gameServerMessage"))
      .AddParam("message_type",
                roomparam::MakeIntParam(gsm::kGameServerMessageType))
      .Post(engine_);
}

void GameServerMessager::ReadMinUserNumbers() {
  std::shared_ptr<EngineVpaasConfig> config = GetEngineVpaasConfig(engine_);
  if (!config)
    return;
  const std::string text = config->GetConfigText();
  Json::Value root;
  if (text.empty() || !Json::Reader().parse(text, root, false) ||
      !root.isObject())
    return;
  const Json::Value& selection = root["gameAudioSelection"];
  if (!selection.isObject())
    return;
  const Json::Value& number = selection["minUserNumbers"];
  // Only a number that a 32-bit integer holds exactly.
  if (number.isNumeric() && !number.isBool() && number.isInt())
    min_user_numbers_ = number.asInt();
}

void GameServerMessager::OnUserJoined(const vexortc::UserInfo& user) {
  const std::string user_id = user.uid ? user.uid : "";
  if (!user_id.empty())
    users_[user_id] = 0;
  if (min_user_numbers_ != 0 &&
      static_cast<int64_t>(users_.size()) >=
          static_cast<int64_t>(min_user_numbers_) - 1 &&
      !level_sampling_on_ && (room_profile_ == 2 || room_profile_ == 8))
    EnableLevelSampling(true);
}

void GameServerMessager::OnUserLeave(const std::string& user_id,
                                     int32_t reason) {
  (void)reason;
  users_.erase(user_id);
}

// ---------------------------------------------------------------------------
// Requests.

bool GameServerMessager::CanSend(const char* sender,
                                 const char* literal,
                                 const char* tag) {
  if (is_in_room_ && can_send_signaling_)
    return true;
  MESSAGER_LOG(kEngineLogWarning, sender, tag)
      << literal << (is_in_room_ ? 1 : 0) << ", can_send_signaling_"
      << (can_send_signaling_ ? 1 : 0);
  return false;
}

template <typename Request>
std::shared_ptr<Request> GameServerMessager::NewRequest() {
  auto request = std::make_shared<Request>();
  request->roomId = room_id_;
  request->sessionId = session_id_;
  request->appId = app_id_;
  request->userId = user_id_;
  request->businessId = business_id_;
  return request;
}

void GameServerMessager::Post(
    const std::shared_ptr<SignalingRequest>& request) {
  BusMessage(gsm::kRequestBusType, VEXO_FROM_HERE)
      .AddParam("request_obj",
                std::make_shared<BusParam>(
                    request, std::make_shared<std::string>("Obj")))
      .Post(engine_);
}

int32_t GameServerMessager::MaxAudience() {
  std::shared_ptr<EngineProperties> properties = GetEngineProperties(engine_);
  return MaxAudienceFromProperty(
      properties ? properties->GetAudioSourceNumbers() : 0);
}

void GameServerMessager::SendEnableRangeAudioReq() {
  if (!CanSend("SendEnableRangeAudioReq",
               "SendEnableRangeAudioReq failed, is_in_room_: ", "RangeAudio"))
    return;
  auto request = NewRequest<EnableRangeAudioReq>();
  request->enable = 1;
  request->maxAudience = MaxAudience();
  Post(request);
}

void GameServerMessager::SendEnableSpatialAudioReq() {
  if (!CanSend(
          "SendEnableSpatialAudioReq",
          "SendEnableSpatialAudioReq failed, is_in_room_: ", "SpatialAudio"))
    return;
  auto request = NewRequest<EnableSpatialAudioReq>();
  request->enable = 1;
  request->maxAudience = MaxAudience();
  request->orientation = orientation_on_ ? 1 : 0;
  Post(request);
}

void GameServerMessager::SendTeamIdReq() {
  if (!CanSend("SendTeamIdReq",
               "SendTeamIdReq failed, is_in_room_: ", "RangeAudio"))
    return;
  auto request = NewRequest<TeamIdReq>();
  request->teamIds = team_ids_;
  Post(request);
}

void GameServerMessager::SendUpdateReceiveRangeReq() {
  if (!CanSend("SendUpdateReceiveRangeReq",
               "SendUpdateReceiveRangeReq failed, is_in_room_: ", "RangeAudio"))
    return;
  auto request = NewRequest<UpdateReceiveRangeReq>();
  request->min = receive_range_.min;
  request->max = receive_range_.max;
  Post(request);
}

void GameServerMessager::SendUpdatePositionReq() {
  if (!CanSend("SendUpdatePositionReq",
               "SendUpdatePositionReq failed, is_in_room_: ", "RangeAudio"))
    return;
  auto request = NewRequest<UpdatePositionReq>();
  request->x = position_.x;
  request->y = position_.y;
  request->z = position_.z;
  request->hasOrientation = orientation_on_;
  if (orientation_on_) {
    PackedOrientation packed =
        PackOrientation(orientation_.forward, orientation_.right);
    request->u = packed.u;
    request->v = packed.v;
    request->w = packed.w;
  }
  request->hasLevel = level_sampling_on_;
  if (level_sampling_on_)
    request->level = last_level_;
  Post(request);
}

void GameServerMessager::SendUpdateSendModeReq() {
  if (!CanSend("SendUpdateSendModeReq",
               "SendUpdateSendModeReq failed, is_in_room_: ", "RangeAudio"))
    return;
  auto request = NewRequest<UpdateSendModeReq>();
  request->mode = send_mode_;
  Post(request);
}

void GameServerMessager::SendUpdateRecvModeReq() {
  if (!CanSend("SendUpdateRecvModeReq",
               "SendUpdateRecvModeReq failed, is_in_room_: ", "RangeAudio"))
    return;
  auto request = NewRequest<UpdateRecvModeReq>();
  request->mode = recv_mode_;
  Post(request);
}

void GameServerMessager::SendSetAttenuationModelReq() {
  if (!CanSend(
          "SendSetAttenuationModelReq",
          "SendSetAttenuationModelReq failed, is_in_room_: ", "RangeAudio"))
    return;
  auto request = NewRequest<SetAttenuationModelReq>();
  request->attenuationType = attenuation_type_;
  request->coefficient = attenuation_coefficient_;
  Post(request);
}

// ---------------------------------------------------------------------------
// Timers.

void GameServerMessager::OnSamplingTick() {
  if (!level_sampling_on_)
    return;
  double level = 0;
  float volume = 0;
  if (level_reader_) {
    if (!level_reader_(&level, &volume))
      return;
  } else {
    // The audio engine offers no status record to read the level from.
    ReportNotAvailable("AudioEngine", "GetAudioEngineStatus");
    return;
  }
  const double scaled = static_cast<double>(volume) * level / 100.0;
  const int64_t amplitude = std::isfinite(scaled)
                                ? static_cast<int64_t>(std::trunc(
                                      std::fmin(std::fmax(scaled, 0.0), 1e18)))
                                : 0;
  const double db = 20.0 * std::log10(static_cast<double>(amplitude) / 32767.0 +
                                      0.00000000000000000001);
  const int32_t s = static_cast<int32_t>(std::trunc(db));
  level_samples_.push_back(s < -gsm::kSilentLevel ? gsm::kSilentLevel : -s);
}

void GameServerMessager::OnReportTick() {
  if (!level_sampling_on_ && !position_set_)
    return;
  int32_t average = gsm::kSilentLevel;
  if (!level_samples_.empty()) {
    int64_t sum = 0;
    for (int32_t sample : level_samples_)
      sum += sample;
    average =
        static_cast<int32_t>(sum / static_cast<int64_t>(level_samples_.size()));
  }
  level_samples_.clear();
  if (std::abs(average - last_level_) <= gsm::kLevelStep) {
    const int32_t count = quiet_ticks_++;
    if (count <= gsm::kQuietTicksPerReport &&
        gsm::SamePosition(position_, reported_position_))
      return;
    quiet_ticks_ = 0;
  }
  last_level_ = average;
  reported_position_ = position_;
  SendUpdatePositionReq();
}

// ---------------------------------------------------------------------------
// Server pushes.

void GameServerMessager::OnBusPush(const BusMessage& message) {
  const auto& params = message.params();
  if (params.size() < 2 || !params[0].second || !params[1].second ||
      !params[0].second->value || !params[1].second->value)
    return;
  const std::string& name =
      *static_cast<const std::string*>(params[0].second->value.get());
  if (name != "gameServerMessage")
    return;
  std::string text =
      *static_cast<const std::string*>(params[1].second->value.get());
  std::shared_ptr<TaskQueue> worker = engine_.GetWorkerQueue().lock();
  if (!worker)
    return;
  worker->PostTask(VEXO_FROM_HERE, Wrap([this, text = std::move(text)] {
                     HandleServerMessage(text);
                   }));
}

void GameServerMessager::HandleServerMessage(const std::string& text) {
  Json::Value root;
  if (!Json::Reader().parse(text, root, false) || !root.isObject())
    return;
  const Json::Value& room = root["roomId"];
  if (!room.isString() || room.asString() != room_id_)
    return;
  DispatchRangeAudioInfo(root);
}

void GameServerMessager::DispatchRangeAudioInfo(const Json::Value& root) {
  PositionChangedEvent event;
  event.Parse(root);
  std::lock_guard<std::mutex> observer_lock(observer_mutex_);
  std::vector<RangeAudioEntry> all;
  for (const PositionChangedEvent::Entry& entry : event.entries)
    all.push_back({entry.userId, entry.factor});
  BusMessage(gsm::kUserCallbackBusType, VEXO_FROM_HERE)
      .AddParam("callback_name",
                roomparam::MakeCallbackNameParam(kOnRangeAudioInfoChanged))
      .AddParam("room_id", roomparam::MakeTextParam(room_id_))
      .AddParam("session_id", roomparam::MakeTextParam(session_id_))
      .AddParam("range_audio_info",
                roomparam::MakeTextParam(RangeAudioInfoText(all)))
      .Post(engine_);
  std::vector<vexortc::RangeAudioInfo> known;
  for (const PositionChangedEvent::Entry& entry : event.entries) {
    auto user = users_.find(entry.userId);
    if (user == users_.end())
      continue;
    user->second = entry.factor;
    vexortc::RangeAudioInfo info;
    info.uid = entry.userId.c_str();
    info.factor = entry.factor;
    known.push_back(info);
  }
  const int32_t count = static_cast<int32_t>(known.size());
  if (!range_audio_off_ && position_set_) {
    if (std::shared_ptr<RTCRoom> room = room_.lock())
      room->ApplyRangeAudioFactors(known.data(), count);
  }
  if (known.empty())
    return;
  if (observer_)
    observer_->onRangeAudioInfo(known.data(), count);
  std::lock_guard<std::mutex> receiver_lock(receiver_mutex_);
  if (receiver_)
    receiver_->OnRangeAudioSelection(known.data(), count);
}

}  // namespace vexo
