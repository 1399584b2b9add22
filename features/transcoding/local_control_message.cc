#include "features/transcoding/local_control_message.h"

#include <inttypes.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_set>
#include <utility>

#include "base/engine/bus_param.h"
#include "base/engine/engine_log.h"
#include "stats/traces/callback_names.h"
#include "stats/traces/room_telemetry.h"

namespace vexo {
namespace local_control_message {

constexpr char kSourceFile[] = "local_control_message";
constexpr char kTag[] = "Transcode";
constexpr char kSubscriber[] = "MSG_TRANSCODER_EVENT";
constexpr int32_t kStreamMixingCallback = 58;
constexpr int32_t kClientMixType = 1;

// Room ids announced by room-info messages, for every engine.
std::mutex& KnownRoomIdsMutex() {
  static std::mutex mutex;
  return mutex;
}

std::unordered_set<std::string>& KnownRoomIds() {
  static std::unordered_set<std::string>* ids = [] {
    auto* made = new std::unordered_set<std::string>();
    made->max_load_factor(1.0f);
    return made;
  }();
  return *ids;
}

void AddKnownRoom(const std::string& room_id) {
  std::lock_guard<std::mutex> hold(KnownRoomIdsMutex());
  KnownRoomIds().insert(room_id);
}

void RemoveKnownRoom(const std::string& room_id) {
  std::lock_guard<std::mutex> hold(KnownRoomIdsMutex());
  KnownRoomIds().erase(room_id);
}

std::string PointerText(const void* pointer) {
  char text[32];
  std::snprintf(text, sizeof(text), "0x%016" PRIxPTR,
                reinterpret_cast<uintptr_t>(pointer));
  return text;
}

// A pointer as its typed value (readers take a T* back).
template <typename T>
std::shared_ptr<BusParam> PointerValue(T* pointer) {
  return std::make_shared<BusParam>(
      std::make_shared<T*>(pointer),
      std::make_shared<std::string>(PointerText(pointer)));
}

// A record by address, not owned: readers take the record itself.
template <typename T>
std::shared_ptr<BusParam> RecordValue(T* record) {
  return std::make_shared<BusParam>(
      std::shared_ptr<void>(static_cast<void*>(record), [](void*) {}),
      std::make_shared<std::string>(PointerText(record)));
}

std::shared_ptr<BusParam> IntValue(int32_t value) {
  return std::make_shared<BusParam>(
      std::make_shared<int32_t>(value),
      std::make_shared<std::string>(std::to_string(value)));
}

std::shared_ptr<BusParam> TextValue(const std::string& value) {
  auto shared = std::make_shared<std::string>(value);
  return std::make_shared<BusParam>(shared, shared);
}

std::string Text(const char* text) {
  return text ? std::string(text) : std::string();
}

const std::string* NamedText(const BusMessage& message, const char* name) {
  return static_cast<const std::string*>(
      BusMessage::GetParam(message, name).get());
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

// "#FF8000" -> 0xFF8000: the text after its first character as hexadecimal.
uint32_t BackgroundColour(const char* text) {
  if (!text || std::strlen(text) < 2)
    return 0;
  return static_cast<uint32_t>(std::strtoul(text + 1, nullptr, 16));
}

}  // namespace local_control_message

namespace lcm = local_control_message;

#define LCM_LOG(function)                                                      \
  EngineLogMessage(kEngineLogInfo, SourceLocation(lcm::kSourceFile, __LINE__), \
                   function, lcm::kTag)

bool IsKnownMixingRoom(const std::string& room_id) {
  std::lock_guard<std::mutex> hold(lcm::KnownRoomIdsMutex());
  return lcm::KnownRoomIds().count(room_id) != 0;
}

LocalControlMessager::LocalControlMessager(const EngineContextRef& engine)
    : engine_(engine) {}

LocalControlMessager::~LocalControlMessager() {
  Invalidate();
}

std::string LocalControlMessager::StatusName() const {
  return ControlMessagerStatusName(status_);
}

void LocalControlMessager::Publish_l() {
  std::lock_guard<std::mutex> hold(snapshot_mutex_);
  snapshot_.observer = observer_;
  snapshot_.status = status_;
  snapshot_.task_id = task_id_;
  snapshot_.room_id = room_id_;
  snapshot_.session_id = session_id_;
}

MixingSinkSnapshot LocalControlMessager::SinkSnapshot() const {
  std::lock_guard<std::mutex> hold(snapshot_mutex_);
  MixingSinkSnapshot copy;
  copy.observer = snapshot_.observer;
  copy.status = snapshot_.status;
  copy.task_id = snapshot_.task_id;
  return copy;
}

void LocalControlMessager::SendStreamMixingEvent(int32_t event,
                                                 const std::string& data,
                                                 int32_t error_code) {
  Snapshot copy;
  {
    std::lock_guard<std::mutex> hold(snapshot_mutex_);
    copy = snapshot_;
  }
  BusMessage message(kCallbackType, SourceLocation(lcm::kSourceFile, __LINE__));
  message.AddParam("callback_name",
                   std::make_shared<BusParam>(
                       std::make_shared<int32_t>(lcm::kStreamMixingCallback),
                       std::make_shared<std::string>(
                           CallbackIdName(lcm::kStreamMixingCallback))));
  message.AddParam("room_id", lcm::TextValue(copy.room_id));
  message.AddParam("session_id", lcm::TextValue(copy.session_id));
  message.AddParam("observer", lcm::PointerValue(copy.observer));
  message.AddParam("event_type", lcm::IntValue(event));
  message.AddParam("event_data", lcm::TextValue(data));
  message.AddParam("error_code", lcm::IntValue(error_code));
  message.AddParam("mix_type", lcm::IntValue(lcm::kClientMixType));
  message.AddParam("task_id", lcm::TextValue(copy.task_id));
  message.Post(engine_);
}

void LocalControlMessager::SetUp(const std::string& task_id,
                                 const std::string& content_type) {
  (void)content_type;
  std::lock_guard<std::mutex> hold(lock_);
  LCM_LOG("SetUp") << "LocalControl messager setup";
  status_ = kControlMessagerStatusInited;
  room_id_.clear();
  task_id_ = task_id;
  Publish_l();
  GuardedRef ref = GetGuardedRef();
  MessageBus::Subscribe(
      kTranscoderEventType,
      [ref](const BusMessage& message) {
        GuardedRef::Access access = ref.Lock();
        if (auto* self = access.As<LocalControlMessager>())
          self->HandleMassage(message);
      },
      lcm::kSubscriber, engine_, true);
  // A second set-up keeps the sinks the media layer may hold.
  if (!video_sink_)
    video_sink_ = std::make_unique<MixingVideoSink>(engine_);
  video_sink_->SetUp(this);
  if (!audio_sink_)
    audio_sink_ = std::make_unique<MixingAudioSink>(engine_);
  audio_sink_->SetUp(this);
  status_ = kControlMessagerStatusIdle;
  Publish_l();
}

void LocalControlMessager::SetTaskId(const std::string& task_id) {
  std::lock_guard<std::mutex> hold(lock_);
  task_id_ = task_id;
  Publish_l();
}

void LocalControlMessager::PostMediaCall(MediaCall call, const char* name) {
  ReportRtcInvokeStatus(engine_, room_id_, "", 9999, name, "", 0);
  BusMessage message(kMediaCallType,
                     SourceLocation(lcm::kSourceFile, __LINE__));
  message.AddParam("api_name", lcm::IntValue(call));
  message.Post(engine_);
}

void LocalControlMessager::SendMixingRecords(vexortc::ITranscoderParam* param,
                                             bool start) {
  VideoMixingParam video = BuildVideoMixingParam(task_id_, param);
  AudioMixingParam audio = BuildAudioMixingParam(param);
  const char* const kFunction =
      start ? "StartTranscoding" : "UpdateTranscoding";
  LCM_LOG(kFunction) << (start ? "LocalControl messager startTranscoding, "
                                 "will start audio mixing"
                               : "LocalControl messager updateTranscoding, "
                                 "will update audio mixing");
  {
    ReportRtcInvokeStatus(engine_, room_id_, "", 9999,
                          start ? "kTranscoderCallMediaStartAudioMixing"
                                : "kTranscoderCallMediaUpdateAudioMixing",
                          "", 0);
    BusMessage message(kMediaCallType,
                       SourceLocation(lcm::kSourceFile, __LINE__));
    message.AddParam("api_name", lcm::IntValue(start ? kStartAudioMixing
                                                     : kUpdateAudioMixing));
    if (start) {
      message.AddParam("audio_sink",
                       lcm::PointerValue(static_cast<VexoAudioInputStreamSink*>(
                           audio_sink_.get())));
    }
    message.AddParam("audio_param", lcm::RecordValue(&audio));
    message.Post(engine_);
  }
  LCM_LOG(kFunction) << (start ? "LocalControl messager startTranscoding, "
                                 "will start video mixing"
                               : "LocalControl messager updateTranscoding, "
                                 "will update video mixing");
  {
    ReportRtcInvokeStatus(engine_, room_id_, "", 9999,
                          start ? "kTranscoderCallMediaStartVideoMixing"
                                : "kTranscoderCallMediaUpdateVideoMixing",
                          "", 0);
    BusMessage message(kMediaCallType,
                       SourceLocation(lcm::kSourceFile, __LINE__));
    message.AddParam("api_name", lcm::IntValue(start ? kStartVideoMixing
                                                     : kUpdateVideoMixing));
    if (start) {
      message.AddParam("video_sink",
                       lcm::PointerValue(static_cast<vexortc::IVideoSink*>(
                           video_sink_.get())));
    }
    message.AddParam("video_param", lcm::RecordValue(&video));
    message.Post(engine_);
  }
}

void LocalControlMessager::StartTranscoding(
    vexortc::ITranscoderParam* param,
    vexortc::ITranscoderObserver* observer) {
  std::lock_guard<std::mutex> hold(lock_);
  observer_ = observer;
  Publish_l();
  const int32_t status = status_;
  const std::string data = "[" + StatusName() + "] [kStreamMixingStart] " +
                           lcm::Text(param ? param->getJsonContent() : nullptr);
  LCM_LOG("StartTranscoding")
      << "LocalControl messager startTranscoding, event data is: " << data
      << ", current status is" << status;
  SendStreamMixingEvent(1, data, 0);
  if (status != kControlMessagerStatusIdle &&
      status != kControlMessagerStatusExecute)
    return;
  if (!param || !CheckRoomList(param))
    return;
  status_ = kControlMessagerStatusExecute;
  Publish_l();
  SendMixingRecords(param, true);
  SendStreamMixingEvent(
      2, "[kControlMessagerStatusExecute]kStreamMixingStartSuccess", 0);
}

void LocalControlMessager::UpdateTranscoding(vexortc::ITranscoderParam* param) {
  std::lock_guard<std::mutex> hold(lock_);
  const int32_t status = status_;
  const std::string data = "[" + StatusName() + "] kStreamMixingUpdate " +
                           lcm::Text(param ? param->getJsonContent() : nullptr);
  LCM_LOG("UpdateTranscoding")
      << "LocalControl messager updateTranscoding, event data is: " << data
      << ", current status is: " << status;
  SendStreamMixingEvent(4, data, 0);
  if (status != kControlMessagerStatusIdle &&
      status != kControlMessagerStatusExecute)
    return;
  if (!param || !CheckRoomList(param))
    return;
  status_ = kControlMessagerStatusExecute;
  Publish_l();
  SendMixingRecords(param, false);
}

void LocalControlMessager::StopTranscoding() {
  std::lock_guard<std::mutex> hold(lock_);
  const int32_t status = status_;
  const std::string data = "[" + StatusName() + "] kStreamMixingStop";
  LCM_LOG("StopTranscoding")
      << "LocalControl messager stopTranscoding, event data is: " << data
      << ", current status is: " << status;
  SendStreamMixingEvent(7, data, 0);
  if (status != kControlMessagerStatusIdle &&
      status != kControlMessagerStatusExecute)
    return;
  status_ = kControlMessagerStatusIdle;
  Publish_l();
  LCM_LOG("StopTranscoding")
      << "LocalControl messager stopTranscoding, will stop video and audio "
         "mixing";
  PostMediaCall(kStopAudioMixing, "kTranscoderCallMediaStopAudioMixing");
  PostMediaCall(kStopVideoMixing, "kTranscoderCallMediaStopVideoMixing");
}

void LocalControlMessager::ShutDown() {
  std::lock_guard<std::mutex> hold(lock_);
  LCM_LOG("ShutDown") << "LocalControl messager shutdown";
  MessageBus::Unsubscribe(kTranscoderEventType, lcm::kSubscriber, engine_);
  // The media layer starts no delivery once a stop call has returned, so
  // stopping a running mix first keeps it off the sinks destroyed below.
  if (status_ == kControlMessagerStatusExecute) {
    PostMediaCall(kStopAudioMixing, "kTranscoderCallMediaStopAudioMixing");
    PostMediaCall(kStopVideoMixing, "kTranscoderCallMediaStopVideoMixing");
  }
  status_ = kControlMessagerStatusInited;
  if (!room_id_.empty())
    lcm::RemoveKnownRoom(room_id_);
  room_id_.clear();
  task_id_.clear();
  Publish_l();
  if (video_sink_) {
    video_sink_->ShutDown();
    video_sink_.reset();
  }
  if (audio_sink_) {
    audio_sink_->ShutDown();
    audio_sink_.reset();
  }
}

void LocalControlMessager::HandleMassage(const BusMessage& message) {
  LCM_LOG("HandleMassage") << "LocalControl messager handleMessage";
  const int32_t* code = lcm::IntAt(message, 0);
  if (!code)
    return;
  std::string task_id;
  {
    std::lock_guard<std::mutex> hold(snapshot_mutex_);
    task_id = snapshot_.task_id;
  }
  switch (*code) {
    case 4: {
      const std::string* task = lcm::NamedText(message, "task_id");
      const int32_t* error = lcm::IntAt(message, 2);
      if (!task || !error || *task != task_id)
        return;
      std::lock_guard<std::mutex> hold(lock_);
      SendStreamMixingEvent(16, "", *error);
      return;
    }
    case 1: {
      const std::string* room = lcm::TextAt(message, 1);
      const std::string* session = lcm::TextAt(message, 2);
      const std::string* task = lcm::NamedText(message, "task_id");
      if (!room || !session || !task)
        return;
      if (!room->empty())
        lcm::AddKnownRoom(*room);
      if (*task != task_id)
        return;
      LCM_LOG("HandleMassage")
          << "message type is room info, room id is: " << *room
          << ", session id is: " << *session;
      std::lock_guard<std::mutex> hold(lock_);
      room_id_ = *room;
      session_id_ = *session;
      Publish_l();
      return;
    }
    case 0: {
      const std::string* task = lcm::NamedText(message, "task_id");
      const auto* value = static_cast<const int32_t*>(
          BusMessage::GetParam(message, "room_status").get());
      if (!task || !value || *task != task_id)
        return;
      LCM_LOG("HandleMassage")
          << "message type is room status and status is: " << *value;
      return;
    }
    default:
      return;
  }
}

bool LocalControlMessager::CheckRoomList(vexortc::ITranscoderParam* param) {
  const int32_t count = param->getRegionCount();
  if (count < 1)
    return true;
  std::string list = "find incorrect room list: ";
  bool failed = false;
  for (int32_t i = 0; i < count; ++i) {
    const vexortc::TranscoderLayoutRegion region = param->getRegion(i);
    const std::string room = lcm::Text(region.roomId);
    if (!room.empty() && !IsKnownMixingRoom(room)) {
      list += room + ", ";
      failed = true;
    }
  }
  if (!failed)
    return true;
  SendStreamMixingEvent(
      15, "[" + StatusName() + "] kStreamMixingRequestParamError, " + list,
      1091);
  return false;
}

VideoMixingParam LocalControlMessager::BuildVideoMixingParam(
    const std::string& task_id,
    vexortc::ITranscoderParam* param) {
  VideoMixingParam video;
  if (!param)
    return video;
  LCM_LOG("bulidVideoMixingParam")
      << "LocalControl messager build video mixing param";
  const vexortc::TranscodingVideoConfig config = param->getVideoConfig();
  video.width = config.width;
  video.height = config.height;
  video.frame_rate = config.fps;
  video.background_color = lcm::BackgroundColour(param->getBackgroundColor());
  const int32_t count = param->getRegionCount();
  for (int32_t i = 0; i < count; ++i) {
    const vexortc::TranscoderLayoutRegion r = param->getRegion(i);
    if (r.contentControl == 1)
      continue;
    VideoMixingRegion region;
    region.localUser = r.localUser;
    region.screen = r.screenStream;
    region.alpha = static_cast<double>(r.alpha * 255.0f);
    region.roomId = lcm::Text(r.roomId);
    region.uid = lcm::Text(r.uid);
    region.x = r.x;
    region.y = r.y;
    region.zOrder = r.zOrder;
    region.width = r.width;
    region.height = r.height;
    region.type = r.type;
    region.renderMode = r.renderMode;
    video.regions.push_back(std::move(region));
  }
  video.local_room_id = lcm::Text(param->getRoomId());
  video.task_key = task_id;
  return video;
}

AudioMixingParam LocalControlMessager::BuildAudioMixingParam(
    vexortc::ITranscoderParam* param) {
  AudioMixingParam audio;
  if (!param)
    return audio;
  LCM_LOG("bulidAudioMixingParam")
      << "LocalControl messager build audio mixing param";
  const vexortc::TranscodingAudioConfig config = param->getAudioConfig();
  audio.mode = 0;
  audio.sample_rate = config.sampleRate;
  audio.channels = config.channels;
  audio.stream_name = "mix_" + lcm::Text(param->getRoomId());
  return audio;
}

int32_t LocalControlMessager::status() {
  std::lock_guard<std::mutex> hold(lock_);
  return status_;
}

std::string LocalControlMessager::room_id() {
  std::lock_guard<std::mutex> hold(lock_);
  return room_id_;
}

std::string LocalControlMessager::session_id() {
  std::lock_guard<std::mutex> hold(lock_);
  return session_id_;
}

std::string LocalControlMessager::task_id() {
  std::lock_guard<std::mutex> hold(lock_);
  return task_id_;
}

void CreateLocalControlMessager(const EngineContextRef& engine) {
  if (!engine.HasComponent(kSlotLocalControlMessager))
    engine.SetComponent(kSlotLocalControlMessager,
                        std::make_shared<LocalControlMessager>(engine));
}

void SetUpLocalControlMessager(const EngineContextRef& engine,
                               const std::string& task_id,
                               const std::string& content_type) {
  if (auto messager = engine.GetComponentAs<LocalControlMessager>(
          kSlotLocalControlMessager))
    messager->SetUp(task_id, content_type);
}

void ShutDownLocalControlMessager(const EngineContextRef& engine) {
  if (auto messager = engine.GetComponentAs<LocalControlMessager>(
          kSlotLocalControlMessager))
    messager->ShutDown();
}

void DestroyLocalControlMessager(const EngineContextRef& engine) {
  if (engine.HasComponent(kSlotLocalControlMessager))
    engine.RemoveComponent(kSlotLocalControlMessager);
}

std::weak_ptr<LocalControlMessager> GetLocalControlMessager(
    const EngineContextRef& engine) {
  return engine.GetComponentAs<LocalControlMessager>(kSlotLocalControlMessager);
}

#undef LCM_LOG

}  // namespace vexo
