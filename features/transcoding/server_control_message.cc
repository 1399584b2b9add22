#include "features/transcoding/server_control_message.h"

#include <inttypes.h>

#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/engine/bus_param.h"
#include "base/engine/engine_log.h"
#include "base/engine/engine_utils.h"
#include "base/engine/not_available.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "stats/traces/callback_names.h"
#include "stats/traces/room_telemetry.h"

namespace vexo {
namespace server_control_message {

constexpr char kSourceFile[] = "server_control_message";
constexpr char kTag[] = "Transcode";
constexpr char kSubscriber[] = "MSG_TRANSCODER_EVENT";
constexpr int32_t kStreamMixingCallback = 58;
constexpr int32_t kPushEventCallback = 59;
constexpr int32_t kPublicStreamCallback = 156;
constexpr int32_t kControlMessageSignalingEvent = 45;

// The process-wide records below are made on first use and never freed:
// engine threads still running while the process exits (an engine the
// application never destroyed) may use them after the static destructors
// ran.
std::mutex& OutletMutex() {
  static auto* mutex = new std::mutex();
  return *mutex;
}

std::shared_ptr<ControlRequestOutlet>& Outlet() {
  static auto* outlet = new std::shared_ptr<ControlRequestOutlet>();
  return *outlet;
}

// Room id -> session id for every messager of the process.
std::mutex& SessionMapMutex() {
  static auto* mutex = new std::mutex();
  return *mutex;
}

std::unordered_map<std::string, std::string>& SessionMap() {
  static auto* map = new std::unordered_map<std::string, std::string>();
  return *map;
}

void StoreSession(const std::string& room_id, const std::string& session_id) {
  std::lock_guard<std::mutex> hold(SessionMapMutex());
  SessionMap()[room_id] = session_id;
}

void EraseSession(const std::string& room_id) {
  std::lock_guard<std::mutex> hold(SessionMapMutex());
  SessionMap().erase(room_id);
}

bool FindSession(const std::string& room_id, std::string* session_id) {
  std::lock_guard<std::mutex> hold(SessionMapMutex());
  auto it = SessionMap().find(room_id);
  if (it == SessionMap().end())
    return false;
  if (session_id)
    *session_id = it->second;
  return true;
}

std::shared_ptr<BusParam> Text(const std::string& value) {
  auto shared = std::make_shared<std::string>(value);
  return std::make_shared<BusParam>(shared, shared);
}

std::shared_ptr<BusParam> Int(int32_t value) {
  return std::make_shared<BusParam>(
      std::make_shared<int32_t>(value),
      std::make_shared<std::string>(std::to_string(value)));
}

std::shared_ptr<BusParam> CallbackName(int32_t id) {
  return std::make_shared<BusParam>(
      std::make_shared<int32_t>(id),
      std::make_shared<std::string>(CallbackIdName(id)));
}

template <typename T>
std::shared_ptr<BusParam> Pointer(T* pointer) {
  char text[32];
  std::snprintf(text, sizeof(text), "0x%016" PRIxPTR,
                reinterpret_cast<uintptr_t>(pointer));
  return std::make_shared<BusParam>(std::make_shared<T*>(pointer),
                                    std::make_shared<std::string>(text));
}

const std::string* TextAt(const BusMessage& message, size_t position) {
  const auto& params = message.params();
  if (position >= params.size() || !params[position].second)
    return nullptr;
  return static_cast<const std::string*>(params[position].second->value.get());
}

const int32_t* IntAt(const BusMessage& message, size_t position) {
  const auto& params = message.params();
  if (position >= params.size() || !params[position].second)
    return nullptr;
  return static_cast<const int32_t*>(params[position].second->value.get());
}

const std::string* NamedText(const BusMessage& message, const char* name) {
  return static_cast<const std::string*>(
      BusMessage::GetParam(message, name).get());
}

const int32_t* NamedInt(const BusMessage& message, const char* name) {
  return static_cast<const int32_t*>(BusMessage::GetParam(message, name).get());
}

// The server's error code of a transcode or push result as reported.
int32_t MapServerError(int32_t code) {
  switch (code) {
    case 0:
      return 0;
    case 1:
      return 1095;
    case 2:
      return 1096;
    case 3:
      return 1097;
    case 4:
      return 1098;
    case 9999:
      return 1102;
    default:
      return 1090;
  }
}

std::string JsonMemberText(const Json::Value& value) {
  if (value.isString())
    return value.asString();
  if (value.isBool() || value.isNumeric())
    return value.asString();
  return std::string();
}

const Json::Value& Member(const Json::Value& object, const char* name) {
  static const Json::Value kNull;
  if (!object.isObject())
    return kNull;
  const Json::Value* found = object.find(name, name + std::strlen(name));
  return found ? *found : kNull;
}

const char* OrEmpty(const char* text) {
  return text ? text : "";
}

// Runs the messager's delayed tasks on the engine's worker queue.
class WorkerTimerQueue : public ControlTimerQueue {
 public:
  explicit WorkerTimerQueue(const EngineContextRef& engine) : engine_(engine) {}
  void PostDelayed(int64_t delay_ns,
                   std::function<void()> task,
                   int64_t task_id) override {
    std::shared_ptr<TaskQueue> queue = WorkerQueue();
    if (queue)
      queue->PostDelayedTask(SourceLocation(kSourceFile, __LINE__), delay_ns,
                             std::move(task), task_id);
  }
  void Cancel(int64_t task_id) override {
    std::shared_ptr<TaskQueue> queue = WorkerQueue();
    if (queue)
      queue->CancelTask(task_id);
  }

 private:
  std::shared_ptr<TaskQueue> WorkerQueue() {
    std::lock_guard<std::mutex> hold(mutex_);
    return engine_.GetWorkerQueue().lock();
  }

  std::mutex mutex_;
  EngineContextRef engine_;
};

}  // namespace server_control_message

namespace scm = server_control_message;

#define SCM_LOG(severity, function)                                      \
  EngineLogMessage(severity, SourceLocation(scm::kSourceFile, __LINE__), \
                   function, scm::kTag)

void SetControlRequestOutlet(std::shared_ptr<ControlRequestOutlet> outlet) {
  std::lock_guard<std::mutex> hold(scm::OutletMutex());
  scm::Outlet() = std::move(outlet);
}

std::shared_ptr<ControlRequestOutlet> GetControlRequestOutlet() {
  std::lock_guard<std::mutex> hold(scm::OutletMutex());
  return scm::Outlet();
}

std::string ControlSessionOfRoom(const std::string& room_id) {
  std::string session;
  scm::FindSession(room_id, &session);
  return session;
}

ServerControlMessager::ServerControlMessager(
    const EngineContextRef& engine,
    std::shared_ptr<ControlTimerQueue> timers)
    : engine_(engine), timers_(std::move(timers)) {
  if (!timers_)
    timers_ = std::make_shared<scm::WorkerTimerQueue>(engine_);
}

ServerControlMessager::~ServerControlMessager() {
  Invalidate();
}

std::string ServerControlMessager::StatusName() {
  return ControlMessagerStatusName(status_);
}

std::string ServerControlMessager::Masked(const std::string& body) {
  std::shared_ptr<ControlRequestOutlet> outlet = GetControlRequestOutlet();
  // Without the room's masking no body text leaves the messager.
  return outlet ? outlet->Mask(body) : std::string();
}

void ServerControlMessager::SetUp(const std::string& task_id,
                                  const std::string& content_type) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  SCM_LOG(kEngineLogInfo, "SetUp") << "ServerControl messager setup";
  status_ = kControlMessagerStatusInited;
  last_room_status_ = 2;
  transcoder_observer_ = nullptr;
  push_observer_ = nullptr;
  last_start_body_.clear();
  last_update_body_.clear();
  queue_.clear();
  post_process_timer_id_ = 0;
  start_timer_id_ = 0;
  stop_timer_id_ = 0;
  update_timer_id_ = 0;
  retry_count_ = 0;
  room_id_.clear();
  public_stream_id_.clear();
  content_type_ = content_type;
  task_id_ = task_id;
  GuardedRef ref = GetGuardedRef();
  MessageBus::Subscribe(
      kTranscoderEventType,
      [ref](const BusMessage& message) {
        GuardedRef::Access access = ref.Lock();
        if (auto* self = access.As<ServerControlMessager>())
          self->HandleMassage(message);
      },
      scm::kSubscriber, engine_, true);
}

void ServerControlMessager::Enqueue_l(int32_t status,
                                      ControlMessageEntry entry) {
  if (status == kControlMessagerStatusIdle) {
    status_ = kControlMessagerStatusExecute;
    queue_.push_back(std::move(entry));
    ControlMessageEntry head = queue_.front();
    Emit_l(head);
    return;
  }
  queue_.push_back(std::move(entry));
}

void ServerControlMessager::StartTranscoding(
    const ControlMessageParam& param,
    vexortc::ITranscoderObserver* observer) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  push_mode_ = false;
  const int32_t status = status_;
  transcoder_observer_ = observer;
  const std::string& body = param.json;
  if (body.find("\"type\":\"publicstream\"") != std::string::npos) {
    public_stream_id_ = param.public_stream_id;
    if (room_id_.empty() && !param.room_id.empty())
      room_id_ = param.room_id;
  }
  const std::string event_data = "[task_id: " + task_id_ + "],[" +
                                 StatusName() + "] kStreamMixingStart " +
                                 Masked(body);
  SCM_LOG(kEngineLogInfo, "StartTranscoding")
      << "ServerControl messager startTranscoding, event data is: "
      << event_data << ", current status is" << status;
  EmitMixingEvent(1, event_data, 0, 0);
  Enqueue_l(status, {body, "started", ControlMessageEntry::kNormal});
  CancelPostProcessTimer();
  RunStartMsgTimerForPostProcess_l();
  CompactQueue();
}

std::string ServerControlMessager::PushSingleStreamBody(
    const PushSingleStreamInfo& info) {
  Json::Value stream(Json::objectValue);
  stream["roomId"] = scm::OrEmpty(info.room_id);
  stream["userId"] = scm::OrEmpty(info.user_id);
  stream["screen"] = info.is_screen;
  Json::Value meta(Json::objectValue);
  meta["pushURL"] = scm::OrEmpty(info.push_url);
  meta["stream"] = stream;
  Json::Value body(Json::objectValue);
  body["type"] = "pushSingleStream";
  body["action"] = "started";
  body["singleStreamMeta"] = meta;
  return JsonToText(body);
}

void ServerControlMessager::StartPushSingleStream(
    vexortc::IPushSingleStreamToCDNObserver* observer,
    PushSingleStreamInfo info) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  push_mode_ = true;
  const int32_t status = status_;
  push_observer_ = observer;
  const std::string body = PushSingleStreamBody(info);
  const std::string event_data = "[task_id: " + task_id_ + "],[" +
                                 StatusName() + "] kSingStreamPushStart " +
                                 Masked(body);
  SCM_LOG(kEngineLogInfo, "StartPushSingleStream")
      << "ServerControl messager StartPushSingleStream, event data is: "
      << event_data << ", current status is" << status;
  EmitPushEvent(1, event_data, 0);
  Enqueue_l(status, {body, "started", ControlMessageEntry::kNormal});
  CancelPostProcessTimer();
  RunStartMsgTimerForPostProcess_l();
  CompactQueue();
}

void ServerControlMessager::UpdateTranscoding(
    const ControlMessageParam& param) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  if (push_mode_)
    return;
  const int32_t status = status_;
  const std::string& body = param.json;
  const std::string event_data = "[task_id: " + task_id_ + "],[" +
                                 StatusName() + "] kStreamMixingUpdate, " +
                                 Masked(body);
  SCM_LOG(kEngineLogInfo, "UpdateTranscoding")
      << "ServerControl messager updateTranscoding, event data is: "
      << event_data << ", current status is: " << status;
  EmitMixingEvent(4, event_data, 0, 0);
  Enqueue_l(status, {body, "update", ControlMessageEntry::kNormal});
  CompactQueue();
}

std::string ServerControlMessager::StopBody(const std::string& content_type,
                                            const std::string& task_id) {
  if (content_type == "transcode")
    return "{\"type\":\"transcode\",\"action\":\"stopped\"}";
  if (content_type == "render")
    return "{\"type\":\"render\",\"action\":\"stopped\"}";
  if (content_type == "publicstream") {
    return "{\"type\":\"publicstream\",\"action\":\"stopped\","
           "\"publicStreamID\":" +
           Json::valueToQuotedString(task_id.c_str()) + "}";
  }
  if (content_type == "pushSingleStream")
    return "{\"type\":\"pushSingleStream\",\"action\":\"stopped\"}";
  return std::string();
}

void ServerControlMessager::StopTranscoding() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  const int32_t status = status_;
  const std::string body = StopBody(content_type_, task_id_);
  const std::string event_data = "[task_id: " + task_id_ + "],[" +
                                 StatusName() + "] kStreamMixingStop," + body;
  SCM_LOG(kEngineLogInfo, "StopTranscoding")
      << "ServerControl messager stopTranscoding, event data is: " << event_data
      << ", current status is: " << status;
  if (push_mode_)
    EmitPushEvent(4, event_data, 0);
  else
    EmitMixingEvent(7, event_data, 0, 0);
  ControlMessageEntry stop{body, "stopped", ControlMessageEntry::kNormal};
  if (status == kControlMessagerStatusExecute) {
    last_start_body_.clear();
    last_update_body_.clear();
    CancelStopTimer();
    CancelUpdateTimer();
    CancelStartTimer();
    queue_.clear();
    queue_.push_back(stop);
    Emit_l(stop);
  } else {
    Enqueue_l(status, stop);
  }
  CancelPostProcessTimer();
  CompactQueue();
}

void ServerControlMessager::ShutDown() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  SCM_LOG(kEngineLogInfo, "ShutDown") << "ServerControl messager shutdown";
  status_ = kControlMessagerStatusInited;
  last_room_status_ = 2;
  transcoder_observer_ = nullptr;
  push_observer_ = nullptr;
  if (!room_id_.empty()) {
    scm::EraseSession(room_id_);
    room_id_.clear();
  }
  task_id_.clear();
  public_stream_id_.clear();
  last_start_body_.clear();
  last_update_body_.clear();
  queue_.clear();
  CancelPostProcessTimer();
  CancelStartTimer();
  CancelStopTimer();
  CancelUpdateTimer();
}

void ServerControlMessager::Emit_l(const ControlMessageEntry& entry) {
  ControlRequestFields fields;
  fields.body = entry.body;
  fields.room_id = room_id_;
  std::string session;
  scm::FindSession(room_id_, &session);
  session_id_ = session;
  fields.session_id = session;
  fields.event_session_id = CreateRandomHexString32();
  fields.task_id = task_id_;

  if (entry.action == "started") {
    CancelStartTimer();
    ArmStartTimer();
  } else if (entry.action == "stopped") {
    CancelStopTimer();
    ArmStopTimer();
  } else {
    CancelUpdateTimer();
    ArmUpdateTimer();
  }

  std::shared_ptr<ControlRequestOutlet> outlet = GetControlRequestOutlet();
  if (!outlet) {
    ReportNotAvailable("control request outlet", "send control message");
    return;
  }
  ControlRequest request = outlet->Make(fields);
  if (!request.object)
    return;
  if (!push_mode_ && !CheckRequest(request.json))
    return;
  SCM_LOG(kEngineLogInfo, "Emit_l")
      << "ServerControl messager check msg success and send, msg type is: "
      << entry.action << " event status : " << static_cast<int32_t>(entry.kind)
      << ", msg is: " << outlet->Mask(entry.body);
  BusMessage message(kRequestType, SourceLocation(scm::kSourceFile, __LINE__));
  message.AddParam("request_obj",
                   std::make_shared<BusParam>(
                       request.object, std::make_shared<std::string>("Obj")));
  message.Post(engine_);
  ReportRtcSignaling(engine_, JoinWithUnderscore(room_id_, session_id_), 0,
                     request.masked_text, scm::kControlMessageSignalingEvent,
                     "", "", "", "", false, 0, 0, false, "");
}

bool ServerControlMessager::CheckRequest(const Json::Value& request) {
  const std::string room = scm::JsonMemberText(scm::Member(request, "roomId"));
  if (room.empty())
    return true;
  std::string reason = "find unset key: ";
  bool failed = false;
  const Json::Value& meta = scm::Member(request, "transcodeMeta");
  if (!meta.isNull()) {
    const Json::Value& layout = scm::Member(meta, "layout");
    if (layout.isNull()) {
      reason += "layout";
      failed = true;
    } else {
      const Json::Value& regions = scm::Member(layout, "regions");
      if (regions.isArray() && !regions.empty()) {
        reason = "incorrect room list: ";
        for (Json::ArrayIndex i = 0; i < regions.size(); ++i) {
          const std::string id =
              scm::JsonMemberText(scm::Member(regions[i], "roomID"));
          if (!id.empty() && id != room && !scm::FindSession(id, nullptr)) {
            reason += id + ", ";
            failed = true;
          }
        }
      }
    }
  }
  if (!failed)
    return true;
  EmitMixingEvent(15,
                  "[task_id: " + task_id_ + "],[" + StatusName() +
                      "] kStreamMixingRequestParamError, " + reason,
                  1091, 0);
  return false;
}

void ServerControlMessager::HandleMsgAck_l(const std::string& action) {
  SCM_LOG(kEngineLogInfo, "HandleMsgAck_l")
      << "ServerControl messager handle msg ack, and current status is: "
      << status_ << ", and action status is: " << action;
  if (status_ != kControlMessagerStatusExecute || queue_.empty())
    return;
  if (queue_.front().action != action) {
    SCM_LOG(kEngineLogInfo, "HandleMsgAck_l")
        << "ServerControl messager handle msg ack , unexpected ack ("
        << queue_.front().action << " VS " << action << ")";
    return;
  }
  ControlMessageEntry head = queue_.front();
  queue_.pop_front();
  if (action == "started") {
    last_stop_body_.clear();
    last_start_body_ = head.body;
    CancelStartTimer();
  } else if (action == "stopped") {
    last_stop_body_.clear();
    last_start_body_.clear();
    last_update_body_.clear();
    CancelStopTimer();
    CancelUpdateTimer();
    CancelStartTimer();
  } else {
    last_update_body_ = head.body;
    CancelUpdateTimer();
  }
  if (!queue_.empty()) {
    SCM_LOG(kEngineLogInfo, "HandleMsgAck_l")
        << "ServerControl messager handle msg ack and event queue is not "
           "empty, will send msg to signaling";
    ControlMessageEntry next = queue_.front();
    Emit_l(next);
    status_ = kControlMessagerStatusExecute;
  } else {
    SCM_LOG(kEngineLogInfo, "HandleMsgAck_l")
        << "ServerControl messager handle msg ack and event queue is empty";
    status_ = kControlMessagerStatusIdle;
  }
}

void ServerControlMessager::HandleMassage(const BusMessage& message) {
  const int32_t* code = scm::IntAt(message, 0);
  if (!code || *code < 0 || *code > 6)
    return;
  switch (*code) {
    case 0: {
      const std::string* task = scm::NamedText(message, "task_id");
      const int32_t* value = scm::NamedInt(message, "room_status");
      if (!task || !value) {
        SCM_LOG(kEngineLogError, "HandleMassage")
            << "room status msg without task id or room status, ignored";
        return;
      }
      std::lock_guard<std::recursive_mutex> hold(lock_);
      if (*task != task_id_)
        return;
      SCM_LOG(kEngineLogInfo, "HandleMassage")
          << "message type is room status msg and status is: "
          << (*value == 3 ? "online" : "offline");
      HandleRoomStatus_l(*value);
      return;
    }
    case 1: {
      const std::string* room = scm::TextAt(message, 1);
      const std::string* session = scm::TextAt(message, 2);
      const std::string* task = scm::NamedText(message, "task_id");
      if (!room || !session || !task) {
        SCM_LOG(kEngineLogError, "HandleMassage")
            << "room info msg without room, session or task id, ignored";
        return;
      }
      std::lock_guard<std::recursive_mutex> hold(lock_);
      if (*task != task_id_)
        return;
      if (!room->empty() && !session->empty())
        scm::StoreSession(*room, *session);
      room_id_ = *room;
      SCM_LOG(kEngineLogInfo, "HandleMassage")
          << "message type is room info msg and room id is: " << *room
          << ", session id is: " << *session;
      return;
    }
    case 2:
      HandlePostProcessEvent(message);
      return;
    case 3: {
      const std::string* task = scm::NamedText(message, "task_id");
      const std::string* action = scm::TextAt(message, 3);
      if (!task || !action) {
        SCM_LOG(kEngineLogError, "HandleMassage")
            << "signaling ack without task id or action, ignored";
        return;
      }
      std::lock_guard<std::recursive_mutex> hold(lock_);
      if (*task != task_id_)
        return;
      SCM_LOG(kEngineLogInfo, "HandleMassage")
          << "message type is signaling ack";
      HandleMsgAck_l(*action == "started"   ? "started"
                     : *action == "stopped" ? "stopped"
                                            : "update");
      return;
    }
    case 4: {
      const std::string* task = scm::NamedText(message, "task_id");
      const int32_t* error = scm::IntAt(message, 2);
      if (!task || !error) {
        SCM_LOG(kEngineLogError, "HandleMassage")
            << "image error msg without task id or error code, ignored";
        return;
      }
      std::lock_guard<std::recursive_mutex> hold(lock_);
      if (*task != task_id_)
        return;
      EmitMixingEvent(16, "", *error, 0);
      return;
    }
    case 5:
      HandlePublicStreamPostProcessEvent(message);
      return;
    case 6: {
      const std::string* stream = scm::NamedText(message, "public_stream_id");
      const std::string* action = scm::TextAt(message, 2);
      if (!stream || !action) {
        SCM_LOG(kEngineLogError, "HandleMassage")
            << "public stream signaling ack without stream id or action, "
               "ignored";
        return;
      }
      std::lock_guard<std::recursive_mutex> hold(lock_);
      if (*stream != task_id_)
        return;
      SCM_LOG(kEngineLogInfo, "HandleMassage")
          << "message type is signaling ack for public stream";
      HandleMsgAck_l(*action == "started"   ? "started"
                     : *action == "stopped" ? "stopped"
                                            : "update");
      return;
    }
    default:
      return;
  }
}

void ServerControlMessager::HandleRoomStatus_l(int32_t value) {
  if (value == last_room_status_)
    return;
  last_room_status_ = value;
  if (value == 1) {
    room_id_.clear();
    queue_.clear();
    last_start_body_.clear();
    last_update_body_.clear();
    status_ = kControlMessagerStatusInited;
    last_room_status_ = 2;
    return;
  }
  if (value == 2) {
    status_ = kControlMessagerStatusInited;
    return;
  }
  if (value != 3 || status_ != kControlMessagerStatusInited)
    return;
  status_ = kControlMessagerStatusIdle;
  if (!last_stop_body_.empty()) {
    last_start_body_.clear();
    last_update_body_.clear();
    queue_.push_front(
        {last_stop_body_, "stopped", ControlMessageEntry::kRetry});
  }
  if (!last_update_body_.empty())
    queue_.push_front(
        {last_update_body_, "update", ControlMessageEntry::kRetry});
  if (!last_start_body_.empty())
    queue_.push_front(
        {last_start_body_, "started", ControlMessageEntry::kRetry});
  if (!queue_.empty()) {
    SCM_LOG(kEngineLogInfo, "HandleRoomStatus_l")
        << "ServerControl messager handle room status and status is idle, "
           "will send msg to signaling";
    ControlMessageEntry head = queue_.front();
    Emit_l(head);
    status_ = kControlMessagerStatusExecute;
  }
}

void ServerControlMessager::CompactQueue() {
  if (queue_.size() <= 64)
    return;
  std::list<ControlMessageEntry> kept;
  bool other_taken = false;
  bool ended_at_stop = false;
  for (auto it = queue_.rbegin(); it != queue_.rend(); ++it) {
    if (it->action == "stopped") {
      kept.push_front(*it);
      ended_at_stop = true;
      break;
    }
    if (it->action == "started") {
      kept.push_front(*it);
    } else if (!other_taken) {
      kept.push_front(*it);
      other_taken = true;
    }
  }
  if (ended_at_stop)
    kept.push_front(queue_.front());
  queue_.swap(kept);
}

void ServerControlMessager::EmitMixingEvent(int32_t event_type,
                                            const std::string& event_data,
                                            int32_t error_code,
                                            int32_t mix_type) {
  if (content_type_ == "publicstream")
    return;
  BusMessage message(kCallbackType, SourceLocation(scm::kSourceFile, __LINE__));
  message.AddParam("callback_name",
                   scm::CallbackName(scm::kStreamMixingCallback));
  message.AddParam("room_id", scm::Text(room_id_));
  message.AddParam("session_id", scm::Text(session_id_));
  message.AddParam("observer", scm::Pointer(transcoder_observer_));
  message.AddParam("event_type", scm::Int(event_type));
  message.AddParam("event_data", scm::Text(event_data));
  message.AddParam("error_code", scm::Int(error_code));
  message.AddParam("mix_type", scm::Int(mix_type));
  message.AddParam("content_type", scm::Text(content_type_));
  message.AddParam("task_id", scm::Text(task_id_));
  message.Post(engine_);
}

void ServerControlMessager::EmitPushEvent(int32_t event_type,
                                          const std::string& event_data,
                                          int32_t error_code) {
  if (content_type_ != "pushSingleStream")
    return;
  BusMessage message(kCallbackType, SourceLocation(scm::kSourceFile, __LINE__));
  message.AddParam("callback_name", scm::CallbackName(scm::kPushEventCallback));
  message.AddParam("room_id", scm::Text(room_id_));
  message.AddParam("session_id", scm::Text(session_id_));
  message.AddParam("observer", scm::Pointer(push_observer_));
  message.AddParam("event_type", scm::Int(event_type));
  message.AddParam("event_data", scm::Text(event_data));
  message.AddParam("error_code", scm::Int(error_code));
  message.AddParam("content_type", scm::Text(content_type_));
  message.AddParam("task_id", scm::Text(task_id_));
  message.Post(engine_);
}

void ServerControlMessager::PostPublicStreamRecord(
    const std::string& room_id,
    const std::string& session_id,
    const std::string& stream_id,
    int32_t error_code) {
  BusMessage message(kCallbackType, SourceLocation(scm::kSourceFile, __LINE__));
  message.AddParam("callback_name",
                   scm::CallbackName(scm::kPublicStreamCallback));
  message.AddParam("room_id", scm::Text(room_id));
  message.AddParam("session_id", scm::Text(session_id));
  message.AddParam("public_stream_id", scm::Text(stream_id));
  message.AddParam("error_code", scm::Int(error_code));
  message.Post(engine_);
}

void ServerControlMessager::ReportTimeout_l(int32_t event_type,
                                            const std::string& event_data,
                                            int32_t error_code) {
  if (content_type_ == "publicstream") {
    PostPublicStreamRecord(room_id_, session_id_, public_stream_id_, 1196);
    return;
  }
  BusMessage message(kCallbackType, SourceLocation(scm::kSourceFile, __LINE__));
  if (push_mode_) {
    message.AddParam("callback_name",
                     scm::CallbackName(scm::kPushEventCallback));
    message.AddParam("room_id", scm::Text(room_id_));
    message.AddParam("session_id", scm::Text(session_id_));
    message.AddParam("observer", scm::Pointer(push_observer_));
    message.AddParam("event_type", scm::Int(event_type));
    message.AddParam("event_data", scm::Text(event_data));
    message.AddParam("error_code", scm::Int(error_code));
  } else {
    message.AddParam("callback_name",
                     scm::CallbackName(scm::kStreamMixingCallback));
    message.AddParam("room_id", scm::Text(room_id_));
    message.AddParam("session_id", scm::Text(session_id_));
    message.AddParam("observer", scm::Pointer(transcoder_observer_));
    message.AddParam("event_type", scm::Int(event_type));
    message.AddParam("event_data", scm::Text(event_data));
    message.AddParam("error_code", scm::Int(error_code));
    message.AddParam("mix_type", scm::Int(0));
  }
  message.AddParam("task_id", scm::Text(task_id_));
  message.Post(engine_);
}

// ---------------------------------------------------------------------------
// Timers.

void ServerControlMessager::ArmTimer(int64_t* id,
                                     int64_t delay_ns,
                                     void (ServerControlMessager::*run)()) {
  *id = TaskQueue::NextTaskId();
  GuardedRef ref = GetGuardedRef();
  timers_->PostDelayed(
      delay_ns,
      [ref, run]() {
        GuardedRef::Access access = ref.Lock();
        if (auto* self = access.As<ServerControlMessager>())
          (self->*run)();
      },
      *id);
}

void ServerControlMessager::CancelTimer(int64_t* id) {
  if (*id == 0)
    return;
  timers_->Cancel(*id);
  *id = 0;
}

void ServerControlMessager::ArmStartTimer() {
  ArmTimer(&start_timer_id_, kStartDelayNs,
           &ServerControlMessager::OnStartTimer);
}

void ServerControlMessager::ArmStopTimer() {
  ArmTimer(&stop_timer_id_, kStopDelayNs, &ServerControlMessager::OnStopTimer);
}

void ServerControlMessager::ArmUpdateTimer() {
  ArmTimer(&update_timer_id_, kUpdateDelayNs,
           &ServerControlMessager::OnUpdateTimer);
}

void ServerControlMessager::CancelPostProcessTimer() {
  if (post_process_timer_id_ == 0)
    return;
  CancelTimer(&post_process_timer_id_);
  retry_count_ = 0;
}

void ServerControlMessager::CancelStartTimer() {
  CancelTimer(&start_timer_id_);
}

void ServerControlMessager::CancelStopTimer() {
  if (stop_timer_id_ == 0)
    return;
  CancelTimer(&stop_timer_id_);
  retry_count_ = 0;
}

void ServerControlMessager::CancelUpdateTimer() {
  CancelTimer(&update_timer_id_);
}

void ServerControlMessager::RunStartMsgTimerForPostProcess_l() {
  const int64_t id = TaskQueue::NextTaskId();
  post_process_timer_id_ = id;
  SCM_LOG(kEngineLogInfo, "RunStartMsgTimerForPostProcess_l")
      << "ServerControl messager run timer for post process, try count is: "
      << retry_count_;
  const int32_t n = retry_count_;
  retry_count_ = n + 1;
  if (n < 3) {
    GuardedRef ref = GetGuardedRef();
    timers_->PostDelayed(
        kPostProcessDelayNs,
        [ref]() {
          GuardedRef::Access access = ref.Lock();
          if (auto* self = access.As<ServerControlMessager>())
            self->OnPostProcessTimer();
        },
        id);
    return;
  }
  retry_count_ = 0;
  ReportTimeout_l(3,
                  "[task_id: " + task_id_ +
                      "], start transcoding timeout when access to post "
                      "process server",
                  1094);
}

void ServerControlMessager::OnPostProcessTimer() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  SCM_LOG(kEngineLogInfo, "operator()")
      << "ServerControl messager run timer for post process, status: "
      << status_;
  if (status_ == kControlMessagerStatusExecute) {
    if (!queue_.empty() && queue_.front().action == "started") {
      SCM_LOG(kEngineLogInfo, "operator()")
          << "ServerControl messager run timer for post process, "
          << "event queue not empty, and will send fornt msg to signaling";
      ControlMessageEntry copy = queue_.front();
      copy.kind = ControlMessageEntry::kRetry;
      queue_.push_front(copy);
    }
  } else if (status_ == kControlMessagerStatusIdle) {
    if (!last_start_body_.empty()) {
      status_ = kControlMessagerStatusExecute;
      SCM_LOG(kEngineLogInfo, "operator()")
          << "ServerControl messager run timer for post process, event queue "
             "empty"
          << ", and will send last start msg to signaling";
      ControlMessageEntry entry{last_start_body_, "started",
                                ControlMessageEntry::kRetry};
      queue_.push_front(entry);
      Emit_l(entry);
    }
  }
  RunStartMsgTimerForPostProcess_l();
  CompactQueue();
}

void ServerControlMessager::OnStartTimer() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  if (push_mode_) {
    ReportTimeout_l(5,
                    "[task_id: " + task_id_ +
                        "], update transcoding timeout when access to "
                        "signaling server",
                    1099);
  } else {
    ReportTimeout_l(14,
                    "[task_id: " + task_id_ +
                        "], start transcoding timeout when access to "
                        "singaling server",
                    1099);
  }
  if (queue_.empty())
    return;
  SCM_LOG(kEngineLogInfo, "operator()")
      << "ServerControl messager run start timer for signaling, action is: "
      << queue_.front().action;
  if (queue_.front().action == "started") {
    SCM_LOG(kEngineLogInfo, "operator()")
        << "ServerControl messager will send start ack to handle";
    HandleMsgAck_l("started");
  }
}

void ServerControlMessager::OnStopTimer() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  if (queue_.empty())
    return;
  SCM_LOG(kEngineLogInfo, "operator()")
      << "ServerControl messager run stop timer for signaling, action is: "
      << queue_.front().action;
  if (queue_.front().action != "stopped")
    return;
  SCM_LOG(kEngineLogInfo, "operator()")
      << "ServerControl messager will send stop ack to handle";
  const std::string body = queue_.front().body;
  HandleMsgAck_l("stopped");
  last_stop_body_ = body;
}

void ServerControlMessager::OnUpdateTimer() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  ReportTimeout_l(push_mode_ ? 5 : 13,
                  "[task_id: " + task_id_ +
                      "], update transcoding timeout when access to signaling "
                      "server",
                  1099);
  if (queue_.empty())
    return;
  SCM_LOG(kEngineLogInfo, "operator()")
      << "ServerControl messager run update timer for signaling, action is: "
      << queue_.front().action;
  if (queue_.front().action == "update") {
    SCM_LOG(kEngineLogInfo, "operator()")
        << "ServerControl messager will send update ack to handle";
    HandleMsgAck_l("update");
  }
}

// ---------------------------------------------------------------------------
// Post-process results.

void ServerControlMessager::HandlePostProcessEvent(const BusMessage& message) {
  const std::string* task = scm::NamedText(message, "task_id");
  const int32_t* server_code = scm::IntAt(message, 4);
  if (!task || !server_code) {
    SCM_LOG(kEngineLogError, "HandleMassage")
        << "postProcess event without task id or error code, ignored";
    return;
  }
  std::string status_name;
  bool push_mode = false;
  {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (*task != task_id_)
      return;
    status_name = StatusName();
    push_mode = push_mode_;
  }
  const int32_t code = scm::MapServerError(*server_code);
  if (push_mode) {
    std::string name = "kSingleStreamPushSuccess";
    if (code != 0) {
      SCM_LOG(kEngineLogError, "HandleMassage")
          << "message type is postProcess event and error code is: " << code
          << ", and mixing start failed";
      name = "kSingleStreamPushFailed";
    }
    HandleMediaProcessorMsgEvent("[" + status_name + "]" + name, "", code);
    return;
  }
  const std::string* protocol = scm::NamedText(message, "protocol_version");
  const std::string name =
      code == 0 ? "kStreamMixingStartSuccess" : "kStreamMixingStartFailed";
  if (protocol && !protocol->empty()) {
    const std::string* type_text = scm::TextAt(message, 5);
    const std::string* server_text = scm::TextAt(message, 6);
    const std::string type = type_text ? *type_text : std::string();
    const std::string server_message =
        server_text ? *server_text : std::string();
    if (code != 0) {
      SCM_LOG(kEngineLogError, "HandleMassage")
          << "message type is postProcess event and error code is: " << code
          << ", and mixing start failed,"
          << "msg from server: " << server_message
          << "transcode type: " << type;
    }
    HandleMediaProcessorMsgEvent(
        "[" + status_name + "]" + name + ", [transcode_event_type: " + type +
            ", message from server: " + server_message + "]",
        type, code);
    return;
  }
  if (code != 0) {
    SCM_LOG(kEngineLogError, "HandleMassage")
        << "message type is postProcess event and error code is: " << code
        << ", and mixing start failed";
  }
  HandleMediaProcessorMsgEvent("[" + status_name + "]" + name, "", code);
}

void ServerControlMessager::HandleMediaProcessorMsgEvent(
    const std::string& event_data,
    const std::string& transcode_type,
    int32_t code) {
  std::unique_lock<std::recursive_mutex> hold(lock_);
  SCM_LOG(kEngineLogInfo, "HandleMediaProcessorMsgEvent")
      << "--- ServerControl messager handle post process event, code is: "
      << code;
  if (push_mode_) {
    const int32_t event_type = code == 0 ? 2 : 3;
    SCM_LOG(kEngineLogInfo, "HandleMediaProcessorMsgEvent")
        << "---  event is: " << event_type;
    CancelPostProcessTimer();
    BusMessage message(kCallbackType,
                       SourceLocation(scm::kSourceFile, __LINE__));
    message.AddParam("callback_name",
                     scm::CallbackName(scm::kPushEventCallback));
    message.AddParam("room_id", scm::Text(room_id_));
    message.AddParam("session_id", scm::Text(session_id_));
    message.AddParam("observer", scm::Pointer(push_observer_));
    message.AddParam("event_type", scm::Int(event_type));
    message.AddParam("event_data",
                     scm::Text("[task_id: " + task_id_ + "]" + event_data));
    message.AddParam("error_code", scm::Int(code));
    message.AddParam("task_id", scm::Text(task_id_));
    hold.unlock();
    message.Post(engine_);
    return;
  }
  int32_t event_type = 0;
  bool ends_wait = false;
  if (transcode_type.empty()) {
    event_type = code == 0 ? 2 : 3;
    ends_wait = true;
  } else if (transcode_type == "TranscodeStarted") {
    event_type = code == 0 ? 1 : 3;
    ends_wait = true;
  } else if (transcode_type == "TranscodeStateChanged") {
    event_type = code == 0 ? 2 : 3;
  } else if (transcode_type == "TranscodeUpdated") {
    event_type = code == 0 ? 5 : 6;
  } else if (transcode_type == "TranscodeStoped") {
    event_type = code == 0 ? 8 : 9;
  } else {
    return;
  }
  if (ends_wait)
    CancelPostProcessTimer();
  BusMessage message(kCallbackType, SourceLocation(scm::kSourceFile, __LINE__));
  message.AddParam("callback_name",
                   scm::CallbackName(scm::kStreamMixingCallback));
  message.AddParam("room_id", scm::Text(room_id_));
  message.AddParam("session_id", scm::Text(session_id_));
  message.AddParam("observer", scm::Pointer(transcoder_observer_));
  message.AddParam("event_type", scm::Int(event_type));
  message.AddParam("event_data",
                   scm::Text("[task_id: " + task_id_ + "]" + event_data));
  message.AddParam("error_code", scm::Int(code));
  message.AddParam("mix_type", scm::Int(0));
  message.AddParam("task_id", scm::Text(task_id_));
  hold.unlock();
  message.Post(engine_);
}

void ServerControlMessager::HandlePublicStreamPostProcessEvent(
    const BusMessage& message) {
  const std::string* stream = scm::NamedText(message, "public_stream_id");
  const int32_t* code = scm::IntAt(message, 2);
  if (!stream || !code) {
    SCM_LOG(kEngineLogError, "HandleMassage")
        << "public stream postProcess event without stream id or error "
           "code, ignored";
    return;
  }
  {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (*stream != task_id_)
      return;
  }
  if (*code != 0) {
    SCM_LOG(kEngineLogError, "HandleMassage")
        << "message type is postProcess event and error code is: " << *code
        << ", and public stream start failed";
  }
  EmitPublicStreamResult(*code);
}

void ServerControlMessager::EmitPublicStreamResult(int32_t code) {
  std::string room;
  std::string session;
  std::string stream;
  {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    room = room_id_;
    session = session_id_;
    stream = public_stream_id_;
    CancelPostProcessTimer();
  }
  PostPublicStreamRecord(room, session, stream, code == 0 ? 200 : 1195);
}

// ---------------------------------------------------------------------------
// Views.

int32_t ServerControlMessager::status() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  return status_;
}

std::list<ControlMessageEntry> ServerControlMessager::queue() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  return queue_;
}

std::string ServerControlMessager::room_id() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  return room_id_;
}

std::string ServerControlMessager::last_start_body() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  return last_start_body_;
}

std::string ServerControlMessager::last_update_body() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  return last_update_body_;
}

std::string ServerControlMessager::last_stop_body() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  return last_stop_body_;
}

int32_t ServerControlMessager::retry_count() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  return retry_count_;
}

}  // namespace vexo

#undef SCM_LOG
