#include "features/transcoding/transcoder.h"

#include <utility>
#include <vector>

#include "base/engine/bus_param.h"
#include "base/engine/engine_log.h"
#include "base/engine/message_bus.h"

namespace vexo {
namespace transcoder {

constexpr char kStreamerSource[] = "public_streamer";
constexpr char kStreamerTag[] = "PublicStream";

std::string Text(const char* text) {
  return text ? std::string(text) : std::string();
}

// A parameter text for a log line, its secrets masked.
std::string Masked(const char* text) {
  std::shared_ptr<ControlRequestOutlet> outlet = GetControlRequestOutlet();
  return outlet ? outlet->Mask(Text(text)) : std::string();
}

ControlMessageParam ParamOf(PublicStreamParam* param) {
  ControlMessageParam made;
  made.json = Text(param->getJsonContent());
  made.public_stream_id = Text(param->getPublicStreamId());
  made.room_id = Text(param->getRoomId());
  return made;
}

std::shared_ptr<BusParam> TextValue(const std::string& value) {
  auto shared = std::make_shared<std::string>(value);
  return std::make_shared<BusParam>(shared, shared);
}

// An int as the room posts it; the status text is its decimal form.
std::shared_ptr<BusParam> IntValue(int32_t value) {
  return std::make_shared<BusParam>(
      std::make_shared<int32_t>(value),
      std::make_shared<std::string>(std::to_string(value)));
}

}  // namespace transcoder

Transcoder::Transcoder(const EngineContextRef& engine) : engine_(engine) {}

void Transcoder::Record(const std::string& call) {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.push_back(call);
}

std::vector<std::string> Transcoder::calls() {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

void Transcoder::Setup(const std::string& task_id,
                       const std::string& content_type) {
  task_id_ = task_id;
  content_type_ = content_type;
  Record("setup " + task_id + " " + content_type);
}

int Transcoder::StartTranscoding(const std::string& json,
                                 int32_t mixing_type,
                                 void* observer) {
  (void)observer;
  if (json.empty())
    return 1091;
  Record("start " + json + " mixing " + std::to_string(mixing_type));
  return 0;
}

int Transcoder::StopTranscoding() {
  Record("stop");
  return 0;
}

int Transcoder::UpdateTranscoding(const std::string& json) {
  Record("update " + json);
  return 0;
}

int Transcoder::StartPushSingleStream(void* observer, const std::string& json) {
  (void)observer;
  Record("push " + json);
  return 0;
}

void Transcoder::OnRoomStatus(int32_t status) {
  Record("status " + std::to_string(status));
}

void Transcoder::OnRoomLeaving() {
  Record("leaving");
}

void Transcoder::Shutdown() {
  Record("shutdown");
}

#define PUBLIC_STREAMER_LOG(severity, function)                           \
  EngineLogMessage(severity,                                              \
                   SourceLocation(transcoder::kStreamerSource, __LINE__), \
                   function, transcoder::kStreamerTag)

PublicStreamer::PublicStreamer(const EngineContextRef& engine,
                               std::shared_ptr<ControlTimerQueue> timers)
    : engine_(engine), timers_(std::move(timers)) {
  tasks_.max_load_factor(1.0f);
  last_params_.max_load_factor(1.0f);
}

PublicStreamer::~PublicStreamer() = default;

int PublicStreamer::Setup(const std::string& content_type) {
  std::lock_guard<std::mutex> hold(mutex_);
  PUBLIC_STREAMER_LOG(kEngineLogInfo, "Setup") << "PublicStreamer Setup";
  content_type_ = content_type;
  started_ = false;
  room_status_ = 2;
  return 0;
}

int PublicStreamer::StartPushPublicStream(PublicStreamParam* param) {
  std::lock_guard<std::mutex> hold(mutex_);
  if (!param) {
    PUBLIC_STREAMER_LOG(kEngineLogInfo, "StartPushPublicStream")
        << "PublicStreamer start failed with invalid param";
    return kInvalidRequest;
  }
  PUBLIC_STREAMER_LOG(kEngineLogInfo, "StartPushPublicStream")
      << "PublicStreamer start: param: "
      << transcoder::Masked(param->getJsonContent());
  const std::string id = transcoder::Text(param->getPublicStreamId());
  std::unique_ptr<ServerControlMessager>& task = tasks_[id];
  if (!task) {
    task = std::make_unique<ServerControlMessager>(engine_, timers_);
    task->SetUp(id, content_type_);
  }
  if (!tasks_.empty())
    started_ = true;
  task->StartTranscoding(transcoder::ParamOf(param), nullptr);
  return 0;
}

int PublicStreamer::StopPushPublicStream(const std::string& stream_id) {
  std::lock_guard<std::mutex> hold(mutex_);
  if (!started_) {
    PUBLIC_STREAMER_LOG(kEngineLogInfo, "StopPushPublicStream")
        << "PublicStreamer has not started.";
    return kNotStarted;
  }
  auto it = tasks_.find(stream_id);
  if (it == tasks_.end()) {
    PUBLIC_STREAMER_LOG(kEngineLogError, "StopPushPublicStream")
        << "PublicStreamer stop failed";
    return kInvalidRequest;
  }
  PUBLIC_STREAMER_LOG(kEngineLogInfo, "StopPushPublicStream")
      << "PublicStreamer stop, streamId: " << stream_id;
  it->second->StopTranscoding();
  return 0;
}

bool PublicStreamer::IdenticalToStored(PublicStreamParam* stored,
                                       PublicStreamParam* param) {
  using transcoder::Text;
  if (stored->getLayoutMode() != param->getLayoutMode() ||
      stored->getInterpolationMode() != param->getInterpolationMode() ||
      Text(stored->getBackgroundImage()) != Text(param->getBackgroundImage()) ||
      Text(stored->getExtraText()) != Text(param->getExtraText()))
    return false;
  const vexortc::PublicStreamAudioConfig a = stored->getAudioConfig();
  const vexortc::PublicStreamAudioConfig b = param->getAudioConfig();
  if (a.sampleRate != b.sampleRate || a.channels != b.channels ||
      a.bitrate != b.bitrate)
    return false;
  const vexortc::PublicStreamVideoConfig v = stored->getVideoConfig();
  const vexortc::PublicStreamVideoConfig w = param->getVideoConfig();
  if (v.width != w.width || v.height != w.height || v.fps != w.fps ||
      v.bitrate != w.bitrate)
    return false;
  const int32_t count = stored->getRegionCount();
  if (count != param->getRegionCount())
    return false;
  std::unordered_map<std::string, vexortc::PublicStreamRegion> by_user;
  for (int32_t i = 0; i < count; ++i) {
    vexortc::PublicStreamRegion region = param->getRegion(i);
    by_user.emplace(Text(region.userId), region);
  }
  for (int32_t i = 0; i < count; ++i) {
    const vexortc::PublicStreamRegion old = stored->getRegion(i);
    auto found = by_user.find(Text(old.userId));
    if (found == by_user.end())
      return false;
    const vexortc::PublicStreamRegion& now = found->second;
    if (old.x != now.x || old.y != now.y || old.width != now.width ||
        old.height != now.height || old.alpha != now.alpha ||
        old.zOrder != now.zOrder || Text(old.roomId) != Text(now.roomId) ||
        Text(old.alternateImage) != Text(now.alternateImage) ||
        old.streamType != now.streamType || old.mediaType != now.mediaType ||
        old.renderMode != now.renderMode ||
        old.sourceCrop.locationX != now.sourceCrop.locationX ||
        old.sourceCrop.locationY != now.sourceCrop.locationY ||
        old.sourceCrop.widthProportion != now.sourceCrop.widthProportion ||
        old.sourceCrop.heightProportion != now.sourceCrop.heightProportion)
      return false;
  }
  return true;
}

int PublicStreamer::UpdatePublicStreamParam(
    std::unique_ptr<PublicStreamParam>* holder) {
  std::lock_guard<std::mutex> hold(mutex_);
  PublicStreamParam* param = holder ? holder->get() : nullptr;
  if (!param || room_status_ != 3) {
    PUBLIC_STREAMER_LOG(kEngineLogInfo, "UpdatePublicStreamParam")
        << "PublicStreamer update failed with invalid param";
    return kInvalidRequest;
  }
  PUBLIC_STREAMER_LOG(kEngineLogInfo, "UpdatePublicStreamParam")
      << "PublicStreamer update parameter, param: "
      << transcoder::Masked(param->getJsonContent());
  if (!started_) {
    PUBLIC_STREAMER_LOG(kEngineLogInfo, "UpdatePublicStreamParam")
        << "PublicStreamer update failed for streamer has not started.";
    return kNotStarted;
  }
  const std::string id = transcoder::Text(param->getPublicStreamId());
  auto task = tasks_.find(id);
  if (task == tasks_.end()) {
    PUBLIC_STREAMER_LOG(kEngineLogError, "UpdatePublicStreamParam")
        << "PublicStreamer stop failed";
    return kInvalidRequest;
  }
  const std::string text = transcoder::Text(param->getJsonContent());
  const bool parsed = param->inflatten(text.c_str()) != nullptr;
  if (text.find("\"type\":\"publicstream\"") == std::string::npos) {
    PUBLIC_STREAMER_LOG(kEngineLogInfo, "UpdatePublicStreamParam")
        << "PublicStreamer update failed with error type";
    return kInvalidRequest;
  }
  auto stored = last_params_.find(id);
  if (stored != last_params_.end() &&
      (!parsed || IdenticalToStored(stored->second.get(), param))) {
    PUBLIC_STREAMER_LOG(kEngineLogInfo, "UpdatePublicStreamParam")
        << "Parameter is identical.";
    return 0;
  }
  task->second->UpdateTranscoding(transcoder::ParamOf(param));
  last_params_[id] = std::move(*holder);
  return 0;
}

int PublicStreamer::ShutDown() {
  std::lock_guard<std::mutex> hold(mutex_);
  PUBLIC_STREAMER_LOG(kEngineLogInfo, "ShutDown") << "PublicStreamer Shutdown";
  for (auto& task : tasks_)
    task.second->ShutDown();
  tasks_.clear();
  started_ = false;
  content_type_.clear();
  return 0;
}

int PublicStreamer::NotifyRoomInfo(const std::string& room_id,
                                   const std::string& session_id) {
  std::vector<std::string> ids;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    for (const auto& task : tasks_)
      ids.push_back(task.first);
  }
  for (const std::string& id : ids) {
    BusMessage message(ServerControlMessager::kTranscoderEventType,
                       SourceLocation(transcoder::kStreamerSource, __LINE__));
    message.AddParam("transcoder_event", transcoder::IntValue(1));
    message.AddParam("room_id", transcoder::TextValue(room_id));
    message.AddParam("session_id", transcoder::TextValue(session_id));
    message.AddParam("task_id", transcoder::TextValue(id));
    message.Post(engine_);
  }
  return 0;
}

int PublicStreamer::NotifyRoomStatus(const std::string& room_id,
                                     int32_t status) {
  std::vector<std::string> ids;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    room_status_ = status;
    for (const auto& task : tasks_)
      ids.push_back(task.first);
  }
  for (const std::string& id : ids) {
    BusMessage message(ServerControlMessager::kTranscoderEventType,
                       SourceLocation(transcoder::kStreamerSource, __LINE__));
    message.AddParam("transcoder_event", transcoder::IntValue(0));
    message.AddParam("room_id", transcoder::TextValue(room_id));
    message.AddParam("room_status", transcoder::IntValue(status));
    message.AddParam("task_id", transcoder::TextValue(id));
    message.Post(engine_);
  }
  return 0;
}

ServerControlMessager* PublicStreamer::FindTask(const std::string& stream_id) {
  std::lock_guard<std::mutex> hold(mutex_);
  auto it = tasks_.find(stream_id);
  return it == tasks_.end() ? nullptr : it->second.get();
}

bool PublicStreamer::started() {
  std::lock_guard<std::mutex> hold(mutex_);
  return started_;
}

#undef PUBLIC_STREAMER_LOG

}  // namespace vexo
