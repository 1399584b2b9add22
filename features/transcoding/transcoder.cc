#include "features/transcoding/transcoder.h"

#include <json/json.h>

#include <cstring>
#include <utility>
#include <vector>

#include "base/engine/bus_param.h"
#include "base/engine/engine_log.h"
#include "base/engine/message_bus.h"
#include "features/transcoding/local_control_message.h"
#include "features/transcoding/transcoder_parameter.h"

namespace vexo {
namespace transcoder {

constexpr char kTranscoderSource[] = "transcoder";
constexpr char kTranscoderTag[] = "Transcode";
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

ControlMessageParam ParamOf(vexortc::ITranscoderParam* param) {
  ControlMessageParam made;
  made.json = Text(param->getJsonContent());
  made.room_id = Text(param->getRoomId());
  return made;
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

#define TRANSCODER_LOG(severity, function)                                  \
  EngineLogMessage(severity,                                                \
                   SourceLocation(transcoder::kTranscoderSource, __LINE__), \
                   function, transcoder::kTranscoderTag)

Transcoder::Transcoder(const EngineContextRef& engine,
                       std::shared_ptr<ControlTimerQueue> timers)
    : engine_(engine), timers_(std::move(timers)) {}

Transcoder::~Transcoder() = default;

Transcoder* CreateTranscoder(const EngineContextRef& engine) {
  return new Transcoder(engine);
}

void DestroyTranscoder(Transcoder* transcoder) {
  if (!transcoder)
    return;
  TRANSCODER_LOG(kEngineLogInfo, "DestroyTranscoder") << "Transcoder destroy";
  delete transcoder;
}

int Transcoder::Setup(const std::string& task_id,
                      const std::string& content_type) {
  TRANSCODER_LOG(kEngineLogInfo, "Setup")
      << "Transcoder setup, content type: " << content_type;
  std::lock_guard<std::mutex> hold(lock_);
  start_param_.reset();
  update_param_.reset();
  observer_ = nullptr;
  server_state_ = kTaskIdle;
  client_state_ = kTaskIdle;
  mix_mode_ = 0;
  content_type_ = content_type;
  task_id_ = task_id;
  if (!engine_.HasComponent(kSlotLocalControlMessager)) {
    CreateLocalControlMessager(engine_);
    SetUpLocalControlMessager(engine_, task_id, content_type);
  }
  if (server_messager_)
    server_messager_->ShutDown();
  server_messager_ = std::make_unique<ServerControlMessager>(engine_, timers_);
  server_messager_->SetUp(task_id, content_type);
  return 0;
}

void Transcoder::RemoveImageRegions(vexortc::ITranscoderParam* param) {
  const int32_t count = param->getRegionCount();
  std::vector<vexortc::TranscoderLayoutRegion> kept;
  std::vector<std::string> texts;
  texts.reserve(static_cast<size_t>(count > 0 ? count : 0) * 2);
  for (int32_t i = 0; i < count; ++i) {
    vexortc::TranscoderLayoutRegion region = param->getRegion(i);
    if (region.type == 1)
      continue;
    kept.push_back(region);
  }
  // Copies of the texts: setLayout replaces the storage they point into.
  for (vexortc::TranscoderLayoutRegion& region : kept) {
    texts.push_back(transcoder::Text(region.uid));
    region.uid = texts.back().c_str();
    texts.push_back(transcoder::Text(region.roomId));
    region.roomId = texts.back().c_str();
  }
  const std::string colour = transcoder::Text(param->getBackgroundColor());
  const std::string app_data = transcoder::Text(param->getAppData());
  param->setLayout(kept.data(), static_cast<int32_t>(kept.size()),
                   colour.c_str(), app_data.c_str());
}

void Transcoder::RebuildForServer(vexortc::ITranscoderParam* param,
                                  const char* action) {
  TranscoderParam scratch;
  const std::string body = transcoder::Text(param->getJsonContent());
  scratch.inflatten(body.c_str());
  RemoveImageRegions(&scratch);
  const std::string rebuilt =
      transcoder::Text(scratch.flatten("transcode", action));
  param->setJsonContent(rebuilt.c_str());
}

int Transcoder::StartTranscoding(vexortc::ITranscoderParam* param,
                                 vexortc::ITranscoderObserver* observer) {
  std::lock_guard<std::mutex> hold(lock_);
  if (!param) {
    TRANSCODER_LOG(kEngineLogError, "StartTranscoding")
        << "Transcoder startTranscoding error, param is null";
    return kInvalidParam;
  }
  if (!param->getJsonContent()) {
    TRANSCODER_LOG(kEngineLogError, "StartTranscoding")
        << "Transcoder startTranscoding error, param's json content is null";
    delete param;
    return kInvalidParam;
  }
  observer_ = observer;
  start_param_.reset(param);
  mix_mode_ = param->getMixingType();
  if (mix_mode_ != 0 && observer && observer->isSupportClientPushStream()) {
    if (mix_mode_ == 1) {
      client_state_ = kTaskStarted;
      if (std::shared_ptr<LocalControlMessager> local =
              GetLocalControlMessager(engine_).lock()) {
        local->SetTaskId(task_id_);
        local->StartTranscoding(start_param_.get(), observer);
      }
    }
    return 0;
  }
  mix_mode_ = 0;
  server_state_ = kTaskStarted;
  RebuildForServer(start_param_.get(), "started");
  if (server_messager_) {
    server_messager_->StartTranscoding(transcoder::ParamOf(start_param_.get()),
                                       observer);
  }
  return 0;
}

int Transcoder::StopTranscoding() {
  std::lock_guard<std::mutex> hold(lock_);
  if (client_state_ == kTaskStarted) {
    client_state_ = kTaskStopped;
    if (std::shared_ptr<LocalControlMessager> local =
            GetLocalControlMessager(engine_).lock())
      local->StopTranscoding();
  }
  if (server_state_ == kTaskStarted) {
    server_state_ = kTaskStopped;
    if (server_messager_)
      server_messager_->StopTranscoding();
  }
  return 0;
}

int Transcoder::StartPushSingleStream(
    vexortc::IPushSingleStreamToCDNObserver* observer,
    PushSingleStreamInfo info) {
  std::lock_guard<std::mutex> hold(lock_);
  server_state_ = kTaskStarted;
  if (server_messager_)
    server_messager_->StartPushSingleStream(observer, info);
  return 0;
}

bool Transcoder::AppDataChangeOnly(vexortc::ITranscoderParam* before,
                                   vexortc::ITranscoderParam* now) {
  using transcoder::Text;
  if (!before || !now)
    return false;
  if (before->getMixingType() != now->getMixingType())
    return false;
  const vexortc::TranscodingAudioConfig a = before->getAudioConfig();
  const vexortc::TranscodingAudioConfig b = now->getAudioConfig();
  if (a.sampleRate != b.sampleRate || a.channels != b.channels ||
      a.kBitRate != b.kBitRate || a.profile != b.profile)
    return false;
  const vexortc::TranscodingVideoConfig v = before->getVideoConfig();
  const vexortc::TranscodingVideoConfig w = now->getVideoConfig();
  if (v.width != w.width || v.height != w.height || v.fps != w.fps ||
      v.gop != w.gop || v.kBitRate != w.kBitRate || v.codec != w.codec ||
      v.lowLatency != w.lowLatency)
    return false;
  if (Text(before->getBackgroundColor()) != Text(now->getBackgroundColor()))
    return false;
  const int32_t count = before->getRegionCount();
  if (count != now->getRegionCount())
    return false;
  for (int32_t i = 0; i < count; ++i) {
    const vexortc::TranscoderLayoutRegion old = before->getRegion(i);
    bool found = false;
    for (int32_t j = 0; j < count && !found; ++j) {
      const vexortc::TranscoderLayoutRegion region = now->getRegion(j);
      if (Text(region.uid) != Text(old.uid))
        continue;
      found = true;
      const bool rooms_agree =
          (!old.roomId && !region.roomId) ||
          (old.roomId && region.roomId && Text(old.roomId) == region.roomId);
      // Floats compare as numbers: a NaN never agrees.
      if (!rooms_agree || !(old.x == region.x) || !(old.y == region.y) ||
          !(old.width == region.width) || !(old.height == region.height) ||
          !(old.alpha == region.alpha) || old.zOrder != region.zOrder ||
          old.localUser != region.localUser ||
          old.screenStream != region.screenStream ||
          old.contentControl != region.contentControl ||
          old.renderMode != region.renderMode)
        return false;
    }
    if (!found)
      return false;
  }
  return true;
}

int Transcoder::UpdateTranscoding(vexortc::ITranscoderParam* param) {
  std::lock_guard<std::mutex> hold(lock_);
  if (!param) {
    TRANSCODER_LOG(kEngineLogError, "UpdateTranscoding")
        << "Transcoder updateTranscoding error, param is null";
    return kInvalidParam;
  }
  if (!param->getJsonContent()) {
    TRANSCODER_LOG(kEngineLogError, "UpdateTranscoding")
        << "Transcoder updateTranscoding error, param's json content is null";
    delete param;
    return kInvalidParam;
  }
  std::string text = param->getJsonContent();
  if (content_type_ == "render") {
    update_param_.reset(param);
    mix_mode_ = 0;
    param->setMixingType(0);
  } else {
    if (!param->inflatten(text.c_str())) {
      TRANSCODER_LOG(kEngineLogError, "UpdateTranscoding")
          << "Transcoder updateTranscoding error, param is invalid";
      delete param;
      return kInvalidParam;
    }
    if (mix_mode_ != 0) {
      param->setJsonContent(text.c_str());
      update_param_.reset(param);
    } else {
      static constexpr char kTranscodeKey[] = "\"transcode\":{";
      static constexpr char kFlagFalse[] = "\"appDataChangeOnly\":false,";
      static constexpr char kFlagTrue[] = "\"appDataChangeOnly\":true,";
      const size_t at =
          text.size() < 13 ? std::string::npos : text.find(kTranscodeKey);
      if (at == std::string::npos) {
        TRANSCODER_LOG(kEngineLogError, "UpdateTranscoding")
            << "Transcoder updateTranscoding error, param is invalid";
        delete param;
        return kInvalidParam;
      }
      text.insert(at, kFlagFalse);
      if (AppDataChangeOnly(update_param_.get(), param)) {
        TRANSCODER_LOG(kEngineLogInfo, "AppDataChangeOnly")
            << "Transcoder updateTranscoding, only appdata change";
        const size_t flag = text.find(std::string(kFlagFalse, 18));
        if (flag != std::string::npos)
          text.replace(flag, 26, kFlagTrue);
      }
      param->setJsonContent(text.c_str());
      update_param_.reset(param);
    }
  }
  if (mix_mode_ == 0) {
    RebuildForServer(update_param_.get(), "layoutChanged");
    if (server_messager_) {
      server_messager_->UpdateTranscoding(
          transcoder::ParamOf(update_param_.get()));
    }
  } else if (mix_mode_ == 1) {
    if (std::shared_ptr<LocalControlMessager> local =
            GetLocalControlMessager(engine_).lock())
      local->UpdateTranscoding(update_param_.get());
  }
  return 0;
}

int Transcoder::ShutDown() {
  TRANSCODER_LOG(kEngineLogInfo, "ShutDown") << "Transcoder shutdown";
  std::lock_guard<std::mutex> hold(lock_);
  start_param_.reset();
  update_param_.reset();
  observer_ = nullptr;
  client_state_ = kTaskShutDown;
  server_state_ = kTaskShutDown;
  mix_mode_ = 0;
  if (server_messager_) {
    TRANSCODER_LOG(kEngineLogInfo, "ShutDown")
        << "ServerControl messager shutdown in transcoder";
    server_messager_->ShutDown();
    server_messager_.reset();
  }
  return 0;
}

int Transcoder::StartTranscoding(const std::string& json,
                                 int32_t mixing_type,
                                 vexortc::ITranscoderObserver* observer) {
  auto param = std::make_unique<TranscoderParam>();
  param->setJsonContent(json.c_str());
  param->inflatten(json.c_str());
  param->setMixingType(mixing_type);
  return StartTranscoding(param.release(), observer);
}

int Transcoder::UpdateTranscoding(const std::string& json) {
  auto param = std::make_unique<TranscoderParam>();
  param->setJsonContent(json.c_str());
  param->inflatten(json.c_str());
  return UpdateTranscoding(param.release());
}

int Transcoder::StartPushSingleStream(
    vexortc::IPushSingleStreamToCDNObserver* observer,
    const std::string& json) {
  Json::Value value;
  Json::Reader reader;
  if (!reader.parse(json, value) || !value.isObject())
    value = Json::Value(Json::objectValue);
  auto text = [&value](const char* name) {
    const Json::Value* member = value.find(name, name + std::strlen(name));
    return member && member->isString() ? member->asString() : std::string();
  };
  const std::string room = text("roomId");
  const std::string user = text("userId");
  const std::string url = text("url");
  const Json::Value* screen = value.find("isScreen", "isScreen" + 8);
  PushSingleStreamInfo info;
  info.room_id = room.c_str();
  info.user_id = user.c_str();
  info.push_url = url.c_str();
  info.is_screen = screen && screen->isBool() && screen->asBool();
  return StartPushSingleStream(observer, info);
}

std::string Transcoder::task_id() {
  std::lock_guard<std::mutex> hold(lock_);
  return task_id_;
}

std::string Transcoder::content_type() {
  std::lock_guard<std::mutex> hold(lock_);
  return content_type_;
}

int32_t Transcoder::mix_mode() {
  std::lock_guard<std::mutex> hold(lock_);
  return mix_mode_;
}

int32_t Transcoder::server_state() {
  std::lock_guard<std::mutex> hold(lock_);
  return server_state_;
}

int32_t Transcoder::client_state() {
  std::lock_guard<std::mutex> hold(lock_);
  return client_state_;
}

ServerControlMessager* Transcoder::server_messager() {
  std::lock_guard<std::mutex> hold(lock_);
  return server_messager_.get();
}

#undef TRANSCODER_LOG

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
