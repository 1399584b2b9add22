#include "engine/audio_mixing/audio_mixing_manager.h"

#include <sstream>
#include <utility>

#include "base/engine/guarded_post_task.h"
#include "base/engine/message_bus.h"
#include "base/engine/vexo_rtc_engine_properties.h"
#include "base/engine/weak_queue_ref.h"
#include "engine/bus/engine_message_values.h"
#include "engine/bus/vexo_rtc_bus_params.h"
#include "stats/traces/api_call_report.h"
#include "stats/traces/callback_names.h"

namespace vexo {
namespace audio_mixing_manager {

const SourceLocation kMixingHere("audio_mixing_manager", 0);
const char kPcmStreamPrefix[] = "pcm_mixing_stream_";

constexpr int kMaxVolume = 400;
constexpr int kMinPitch = -12;
constexpr int kMaxPitch = 12;
constexpr int kMinSpeed = 50;
constexpr int kMaxSpeed = 200;

bool PublishFlag(int type) {
  return type == vexortc::kAudioMixingTypePublish ||
         type == vexortc::kAudioMixingTypePlayoutAndPublish;
}

bool PlayoutFlag(int type) {
  return type == vexortc::kAudioMixingTypePlayout ||
         type == vexortc::kAudioMixingTypePlayoutAndPublish;
}

const char* MixingTypeText(int type) {
  switch (type) {
    case vexortc::kAudioMixingTypePlayout:
      return "Playout";
    case vexortc::kAudioMixingTypePublish:
      return "Publish";
    case vexortc::kAudioMixingTypePlayoutAndPublish:
      return "PlayoutAndPublish";
    default:
      return "unknow audio mixing type";
  }
}

const char* DualMonoModeText(int mode) {
  switch (mode) {
    case vexortc::kAudioMixingDualMonoModeAuto:
      return "Auto";
    case vexortc::kAudioMixingDualMonoModeLeftChannel:
      return "LeftChannel";
    case vexortc::kAudioMixingDualMonoModeRightChannel:
      return "RightChannel";
    case vexortc::kAudioMixingDualMonoModeMix:
      return "Mix";
    default:
      return "unknow audio mixing mode";
  }
}

// "{name: value, ...}" of an API-call record.
class ParamText {
 public:
  template <typename T>
  ParamText& Add(const char* name, const T& value) {
    if (!first_)
      text_ << ", ";
    first_ = false;
    text_ << name << ": " << value;
    return *this;
  }
  std::string Done() { return "{" + text_.str() + "}"; }

 private:
  std::ostringstream text_;
  bool first_ = true;
};

bool ReadValue(VexoAudioAuxStream* stream,
               int32_t key,
               VaeValue::Type type,
               VaeValue* value) {
  return stream->get_value(key, value) == 0 && value->type() == type;
}

bool ReadBool(VexoAudioAuxStream* stream, int32_t key) {
  VaeValue value;
  return ReadValue(stream, key, VaeValue::kBool, &value) && value.AsBool();
}

bool ReadInt(VexoAudioAuxStream* stream, int32_t key, int32_t* out) {
  VaeValue value;
  if (!ReadValue(stream, key, VaeValue::kInt32, &value))
    return false;
  *out = value.AsInt32();
  return true;
}

}  // namespace audio_mixing_manager

namespace amm = audio_mixing_manager;

AudioMixingManager::AudioMixingManager(const EngineContextRef& context,
                                       VexoAudioAuxStreamFactory* audio_engine)
    : audio_engine_(audio_engine), context_(context) {}

AudioMixingManager::~AudioMixingManager() {
  // No task body runs from here on; queued ones find the guard closed.
  Close();
  std::map<int32_t, StreamRef> mixings;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    mixings.swap(mixings_);
  }
  // The streams are destroyed outside the lock: a push waiting for it must
  // not hold up their destruction.
  mixings.clear();
}

void AudioMixingManager::RecordApiCall(const char* api_name,
                                       const std::string& params) {
  std::shared_ptr<EngineProperties> properties = GetEngineProperties(context_);
  ReportRtcSdkApiCall(context_,
                      properties ? properties->GetRoomKey() : std::string(),
                      api_name, 0, params);
}

bool AudioMixingManager::Post(std::function<void()> task) {
  return GuardedPostTask(context_.GetWorkerQueue(), *this, amm::kMixingHere,
                         std::move(task));
}

int AudioMixingManager::RunSync(std::function<int()> task) {
  WeakQueueRef queue(context_.GetWorkerQueue(), amm::kMixingHere);
  // Guarded like a posted task, so a getter racing the destructor reads
  // nothing that is being torn down.
  GuardedRef self = GetGuardedRef();
  std::optional<int> result = queue.InvokeSyncWithResult([&]() -> int {
    GuardedRef::Access access = self.Lock();
    return access ? task() : -1;
  });
  return result.value_or(-1);
}

AudioMixingManager::StreamRef AudioMixingManager::Lookup(int mix_id) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = mixings_.find(mix_id);
  return it == mixings_.end() ? nullptr : it->second;
}

bool AudioMixingManager::CreateMixing(int mix_id, const std::string& name) {
  if (audio_engine_ == nullptr)
    return false;
  StreamRef old;
  std::lock_guard<std::mutex> lock(mutex_);
  VexoAudioAuxStream* stream = audio_engine_->create_aux_stream(name.c_str());
  if (stream == nullptr)
    return false;
  VexoAudioAuxStreamFactory* engine = audio_engine_;
  StreamRef& entry = mixings_[mix_id];
  old = std::move(entry);
  entry = StreamRef(stream, [engine](VexoAudioAuxStream* s) {
    engine->destroy_aux_stream(s);
  });
  return true;
}

void AudioMixingManager::RemoveMixing(int mix_id) {
  StreamRef removed;
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = mixings_.find(mix_id);
  if (it == mixings_.end())
    return;
  removed = std::move(it->second);
  mixings_.erase(it);
}

bool AudioMixingManager::IsMixingKind(int mix_id, int32_t kind) {
  StreamRef stream = Lookup(mix_id);
  if (!stream)
    return true;
  int32_t stored = 0;
  if (!amm::ReadInt(stream.get(), kAuxOptionKind, &stored))
    return true;
  return stored == kind;
}

AudioMixingManager::StreamRef AudioMixingManager::Checked(int mix_id,
                                                          uint32_t checks) {
  StreamRef stream = Lookup(mix_id);
  if (!stream) {
    NotifyMixingState(mix_id, vexortc::kAudioMixingStateFailed,
                      vexortc::kAudioMixingErrorIdNotFound);
    return nullptr;
  }
  if ((checks & kCheckFileKind) && !IsMixingKind(mix_id, kAuxKindFile)) {
    NotifyMixingState(mix_id, vexortc::kAudioMixingStateFailed,
                      vexortc::kAudioMixingErrorKindMismatch);
    return nullptr;
  }
  if ((checks & kCheckRunning) &&
      !amm::ReadBool(stream.get(), kAuxOptionRunning)) {
    NotifyMixingState(mix_id, vexortc::kAudioMixingStateFailed,
                      vexortc::kAudioMixingErrorNotRunning);
    return nullptr;
  }
  return stream;
}

void AudioMixingManager::NotifyMixingState(int mix_id, int state, int error) {
  BusMessage message(kBusEngineCallback, amm::kMixingHere);
  message.AddParam("callback_name",
                   MakeCallbackNameParam(kOnAudioMixingStateChanged));
  message.AddParam("id", MakeIntMessageValue(mix_id));
  message.AddParam("state", MakeIntMessageValue(state));
  message.AddParam("error", MakeIntMessageValue(error));
  message.Post(context_);
}

void AudioMixingManager::NotifyMixingProgress(int mix_id, int64_t progress) {
  BusMessage message(kBusEngineDataCallback, amm::kMixingHere);
  message.AddParam("callback_name",
                   MakeCallbackNameParam(kOnAudioMixingPlayingProgress));
  message.AddParam("id", MakeIntMessageValue(mix_id));
  message.AddParam("progress", MakeInt64Param(progress));
  message.Post(context_);
}

void AudioMixingManager::startAudioMixing(
    int mix_id,
    const char* file_path,
    const vexortc::AudioMixingConfig& config) {
  std::string path = file_path ? file_path : "";
  RecordApiCall("StartAudioMixing",
                amm::ParamText()
                    .Add("id", mix_id)
                    .Add("file_path", path)
                    .Add("mixing_type", amm::MixingTypeText(config.type))
                    .Add("play_count", config.play_count)
                    .Add("position", config.position)
                    .Done());
  Post([this, mix_id, path, config] { StartTask(mix_id, path, config); });
}

void AudioMixingManager::StartTask(int mix_id,
                                   const std::string& path,
                                   const vexortc::AudioMixingConfig& config) {
  StreamRef stream = Lookup(mix_id);
  if (stream) {
    const bool running = amm::ReadBool(stream.get(), kAuxOptionRunning);
    const bool preloaded = amm::ReadBool(stream.get(), kAuxOptionPreloaded);
    if (!IsMixingKind(mix_id, kAuxKindFile)) {
      NotifyMixingState(mix_id, vexortc::kAudioMixingStateFailed,
                        vexortc::kAudioMixingErrorKindMismatch);
      return;
    }
    if (running) {
      stream->stop_stream();
      NotifyMixingState(mix_id, vexortc::kAudioMixingStateStopped,
                        vexortc::kAudioMixingErrorOk);
    } else if (preloaded) {
      const char* name = stream->get_name();
      if (path != (name ? name : "")) {
        NotifyMixingState(mix_id, vexortc::kAudioMixingStateFailed,
                          vexortc::kAudioMixingErrorPathMismatch);
        return;
      }
    }
  } else {
    if (!CreateMixing(mix_id, path)) {
      NotifyMixingState(mix_id, vexortc::kAudioMixingStateFailed,
                        vexortc::kAudioMixingErrorStartFailed);
      return;
    }
    stream = Lookup(mix_id);
  }
  stream->set_aux_stream_source_path(path.c_str());
  stream->set_value(kAuxOptionKind, VaeValue(int32_t{kAuxKindFile}));
  stream->set_value(kAuxOptionLoop,
                    VaeValue(static_cast<int32_t>(config.play_count - 1)));
  stream->set_value(kAuxOptionPublish, VaeValue(amm::PublishFlag(config.type)));
  stream->set_value(kAuxOptionPlayout, VaeValue(amm::PlayoutFlag(config.type)));
  stream->set_value(kAuxOptionMixId, VaeValue(static_cast<int32_t>(mix_id)));
  if (config.position >= 1)
    stream->set_value(kAuxOptionPosition,
                      VaeValue(static_cast<int32_t>(config.position)));
  if (config.callback_on_progress_interval > 0)
    stream->set_value(
        kAuxOptionProgressInterval,
        VaeValue(static_cast<int64_t>(config.callback_on_progress_interval)));
  stream->set_aux_stream_sink(this);
  stream->start_stream();
}

void AudioMixingManager::stopAudioMixing(int mix_id) {
  RecordApiCall("StopAudioMixing", amm::ParamText().Add("id", mix_id).Done());
  Post([this, mix_id] { StopTask(mix_id); });
}

void AudioMixingManager::unloadAudioMixing(int mix_id) {
  RecordApiCall("UnloadAudioMixing", amm::ParamText().Add("id", mix_id).Done());
  Post([this, mix_id] { StopTask(mix_id); });
}

void AudioMixingManager::StopTask(int mix_id) {
  StreamRef stream = Checked(mix_id, kCheckLookup | kCheckFileKind);
  if (!stream)
    return;
  stream->stop_stream();
  stream.reset();
  RemoveMixing(mix_id);
  NotifyMixingState(mix_id, vexortc::kAudioMixingStateStopped,
                    vexortc::kAudioMixingErrorOk);
}

void AudioMixingManager::pauseAudioMixing(int mix_id) {
  RecordApiCall("PauseAudioMixing", amm::ParamText().Add("id", mix_id).Done());
  Post([this, mix_id] {
    StreamRef stream =
        Checked(mix_id, kCheckLookup | kCheckFileKind | kCheckRunning);
    if (!stream)
      return;
    stream->pause_stream();
    NotifyMixingState(mix_id, vexortc::kAudioMixingStatePaused,
                      vexortc::kAudioMixingErrorOk);
  });
}

void AudioMixingManager::resumeAudioMixing(int mix_id) {
  RecordApiCall("ResumeAudioMixing", amm::ParamText().Add("id", mix_id).Done());
  Post([this, mix_id] {
    StreamRef stream =
        Checked(mix_id, kCheckLookup | kCheckFileKind | kCheckRunning);
    if (!stream)
      return;
    stream->resume_stream();
    NotifyMixingState(mix_id, vexortc::kAudioMixingStatePlaying,
                      vexortc::kAudioMixingErrorOk);
  });
}

void AudioMixingManager::preloadAudioMixing(int mix_id, const char* file_path) {
  std::string path = file_path ? file_path : "";
  RecordApiCall(
      "PreloadAudioMixing",
      amm::ParamText().Add("id", mix_id).Add("file_path", path).Done());
  Post([this, mix_id, path] { PreloadTask(mix_id, path); });
}

void AudioMixingManager::PreloadTask(int mix_id, const std::string& path) {
  if (StreamRef old = Lookup(mix_id)) {
    if (!IsMixingKind(mix_id, kAuxKindFile)) {
      NotifyMixingState(mix_id, vexortc::kAudioMixingStateFailed,
                        vexortc::kAudioMixingErrorKindMismatch);
      return;
    }
    const bool running = amm::ReadBool(old.get(), kAuxOptionRunning);
    old.reset();
    RemoveMixing(mix_id);
    if (running)
      NotifyMixingState(mix_id, vexortc::kAudioMixingStateStopped,
                        vexortc::kAudioMixingErrorOk);
  }
  if (!CreateMixing(mix_id, path)) {
    NotifyMixingState(mix_id, vexortc::kAudioMixingStateFailed,
                      vexortc::kAudioMixingErrorPreloadFailed);
    return;
  }
  StreamRef stream = Lookup(mix_id);
  stream->set_aux_stream_source_path(path.c_str());
  stream->set_value(kAuxOptionKind, VaeValue(int32_t{kAuxKindFile}));
  stream->set_gain(100);
  stream->set_aux_stream_sink(this);
  stream->set_value(kAuxOptionMixId, VaeValue(static_cast<int32_t>(mix_id)));
  if (stream->preload_stream() != 0) {
    stream.reset();
    RemoveMixing(mix_id);
    NotifyMixingState(mix_id, vexortc::kAudioMixingStateFailed,
                      vexortc::kAudioMixingErrorPreloadFailed);
    return;
  }
  NotifyMixingState(mix_id, vexortc::kAudioMixingStatePreloaded,
                    vexortc::kAudioMixingErrorOk);
}

void AudioMixingManager::setAudioMixingVolume(int mix_id,
                                              int volume,
                                              vexortc::AudioMixingType type) {
  RecordApiCall("SetAudioMixingVolume",
                amm::ParamText()
                    .Add("id", mix_id)
                    .Add("volume", volume)
                    .Add("mixing_type", amm::MixingTypeText(type))
                    .Done());
  const int type_value = static_cast<int>(type);
  Post([this, mix_id, volume, type_value] {
    SetVolumeTask(mix_id, volume, type_value);
  });
}

void AudioMixingManager::SetVolumeTask(int mix_id, int volume, int type) {
  StreamRef stream = Checked(mix_id, kCheckLookup | kCheckRunning);
  if (!stream)
    return;
  if (static_cast<unsigned>(volume) > static_cast<unsigned>(amm::kMaxVolume)) {
    NotifyMixingState(mix_id, vexortc::kAudioMixingStateFailed,
                      vexortc::kAudioMixingErrorInvalidVolume);
    return;
  }
  switch (type) {
    case vexortc::kAudioMixingTypePlayout:
      stream->set_value(kAuxOptionPlayoutVolume,
                        VaeValue(static_cast<int32_t>(volume)));
      break;
    case vexortc::kAudioMixingTypePublish:
      stream->set_value(kAuxOptionPublishVolume,
                        VaeValue(static_cast<int32_t>(volume)));
      break;
    case vexortc::kAudioMixingTypePlayoutAndPublish:
      stream->set_gain(volume);
      break;
    default:
      break;
  }
}

int AudioMixingManager::ReadIntTask(int mix_id, int32_t key) {
  StreamRef stream =
      Checked(mix_id, kCheckLookup | kCheckFileKind | kCheckRunning);
  if (!stream)
    return -1;
  int32_t value = -1;
  return amm::ReadInt(stream.get(), key, &value) ? value : -1;
}

int AudioMixingManager::getAudioMixingDuration(int mix_id) {
  RecordApiCall("GetAudioMixingDuration",
                amm::ParamText().Add("id", mix_id).Done());
  return RunSync(
      [this, mix_id] { return ReadIntTask(mix_id, kAuxOptionDuration); });
}

int AudioMixingManager::getAudioMixingCurrentPosition(int mix_id) {
  RecordApiCall("GetAudioMixingCurrentPosition",
                amm::ParamText().Add("id", mix_id).Done());
  return RunSync(
      [this, mix_id] { return ReadIntTask(mix_id, kAuxOptionPosition); });
}

int AudioMixingManager::getAudioTrackCount(int mix_id) {
  RecordApiCall("GetAudioTrackCount",
                amm::ParamText().Add("id", mix_id).Done());
  return RunSync(
      [this, mix_id] { return ReadIntTask(mix_id, kAuxOptionTrackCount); });
}

void AudioMixingManager::setAudioMixingPosition(int mix_id, int position) {
  RecordApiCall(
      "SetAudioMixingPosition",
      amm::ParamText().Add("id", mix_id).Add("position", position).Done());
  Post([this, mix_id, position] {
    StreamRef stream =
        Checked(mix_id, kCheckLookup | kCheckFileKind | kCheckRunning);
    if (!stream)
      return;
    if (stream->set_value(kAuxOptionPosition,
                          VaeValue(static_cast<int32_t>(position))) != 0) {
      NotifyMixingState(mix_id, vexortc::kAudioMixingStateFailed,
                        vexortc::kAudioMixingErrorSetPositionFailed);
    }
  });
}

void AudioMixingManager::setAudioMixingDualMonoMode(
    int mix_id,
    vexortc::AudioMixingDualMonoMode mode) {
  RecordApiCall("SetAudioMixingDualMonoMode",
                amm::ParamText()
                    .Add("id", mix_id)
                    .Add("mode", amm::DualMonoModeText(mode))
                    .Done());
  const int32_t applied = (mode >= 1 && mode <= 3) ? mode : 0;
  Post([this, mix_id, applied] {
    StreamRef stream =
        Checked(mix_id, kCheckLookup | kCheckFileKind | kCheckRunning);
    if (stream)
      stream->set_value(kAuxOptionDualMonoMode, VaeValue(applied));
  });
}

void AudioMixingManager::setAudioMixingPitch(int mix_id, int pitch) {
  RecordApiCall("SetAudioMixingPitch",
                amm::ParamText().Add("id", mix_id).Add("pitch", pitch).Done());
  Post([this, mix_id, pitch] {
    StreamRef stream = Checked(mix_id, kCheckLookup | kCheckRunning);
    if (!stream)
      return;
    if (pitch < amm::kMinPitch || pitch > amm::kMaxPitch) {
      NotifyMixingState(mix_id, vexortc::kAudioMixingStateFailed,
                        vexortc::kAudioMixingErrorInvalidPitch);
      return;
    }
    stream->set_value(kAuxOptionPitch, VaeValue(static_cast<int32_t>(pitch)));
  });
}

int AudioMixingManager::setAudioMixingPlaybackSpeed(int mix_id, int speed) {
  RecordApiCall("SetAudioMixingPlaybackSpeed",
                amm::ParamText().Add("id", mix_id).Add("speed", speed).Done());
  if (speed < amm::kMinSpeed || speed > amm::kMaxSpeed) {
    NotifyMixingState(mix_id, vexortc::kAudioMixingStateFailed,
                      vexortc::kAudioMixingErrorInvalidSpeed);
    return vexortc::kAudioMixingErrorInvalidSpeed;
  }
  const bool posted = Post([this, mix_id, speed] {
    StreamRef stream = Checked(mix_id, kCheckLookup | kCheckRunning);
    if (stream)
      stream->set_value(kAuxOptionSpeed, VaeValue(static_cast<int32_t>(speed)));
  });
  // Nothing will apply the speed once the worker queue is gone.
  return posted ? 0 : -1;
}

void AudioMixingManager::setAudioMixingProgressInterval(int mix_id,
                                                        int64_t interval) {
  RecordApiCall(
      "SetAudioMixingProgressInterval",
      amm::ParamText().Add("id", mix_id).Add("interval", interval).Done());
  Post([this, mix_id, interval] {
    StreamRef stream =
        Checked(mix_id, kCheckLookup | kCheckFileKind | kCheckRunning);
    if (stream)
      stream->set_value(kAuxOptionProgressInterval,
                        VaeValue(static_cast<int64_t>(interval)));
  });
}

void AudioMixingManager::setAudioMixingLoudness(int mix_id, float loudness) {
  RecordApiCall(
      "SetAudioMixingLoudness",
      amm::ParamText().Add("id", mix_id).Add("loudness", loudness).Done());
  Post([this, mix_id, loudness] {
    StreamRef stream = Checked(mix_id, kCheckLookup | kCheckRunning);
    if (stream)
      stream->set_value(kAuxOptionLoudness, VaeValue(loudness));
  });
}

void AudioMixingManager::selectAudioTrack(int mix_id, int audioTrackIndex) {
  RecordApiCall("SelectAudioTrack", amm::ParamText()
                                        .Add("id", mix_id)
                                        .Add("audioTrackIndex", audioTrackIndex)
                                        .Done());
  Post([this, mix_id, audioTrackIndex] {
    StreamRef stream =
        Checked(mix_id, kCheckLookup | kCheckFileKind | kCheckRunning);
    if (!stream)
      return;
    // The track count as getAudioTrackCount gives it, read directly: this
    // task already holds the guard, which must not be taken twice.
    RecordApiCall("GetAudioTrackCount",
                  amm::ParamText().Add("id", mix_id).Done());
    const int count = ReadIntTask(mix_id, kAuxOptionTrackCount);
    if (audioTrackIndex < 1 || audioTrackIndex > count) {
      NotifyMixingState(mix_id, vexortc::kAudioMixingStateFailed,
                        vexortc::kAudioMixingErrorInvalidTrackIndex);
      return;
    }
    stream->set_value(kAuxOptionAudioTrack,
                      VaeValue(static_cast<int32_t>(audioTrackIndex)));
  });
}

void AudioMixingManager::enableAudioMixingFrame(int mix_id,
                                                vexortc::AudioMixingType type) {
  RecordApiCall("EnableAudioMixingFrame",
                amm::ParamText()
                    .Add("id", mix_id)
                    .Add("mixing_type", amm::MixingTypeText(type))
                    .Done());
  const int type_value = static_cast<int>(type);
  Post([this, mix_id, type_value] { EnableFrameTask(mix_id, type_value); });
}

void AudioMixingManager::EnableFrameTask(int mix_id, int type) {
  StreamRef stream = Lookup(mix_id);
  bool running = false;
  if (stream) {
    if (!IsMixingKind(mix_id, kAuxKindPcmPushed)) {
      NotifyMixingState(mix_id, vexortc::kAudioMixingStateFailed,
                        vexortc::kAudioMixingErrorKindMismatch);
      return;
    }
    running = amm::ReadBool(stream.get(), kAuxOptionRunning);
  } else {
    if (!CreateMixing(mix_id, amm::kPcmStreamPrefix + std::to_string(mix_id))) {
      NotifyMixingState(mix_id, vexortc::kAudioMixingStateFailed,
                        vexortc::kAudioMixingErrorStartFailed);
      return;
    }
    stream = Lookup(mix_id);
  }
  stream->set_value(kAuxOptionKind, VaeValue(int32_t{kAuxKindPcmPushed}));
  stream->set_value(kAuxOptionPublish, VaeValue(amm::PublishFlag(type)));
  stream->set_value(kAuxOptionPlayout, VaeValue(amm::PlayoutFlag(type)));
  if (!running)
    stream->start_stream();
  NotifyMixingState(mix_id, vexortc::kAudioMixingStatePCMEnabled,
                    vexortc::kAudioMixingErrorOk);
}

void AudioMixingManager::disableAudioMixingFrame(int mix_id) {
  RecordApiCall("DisableAudioMixingFrame",
                amm::ParamText().Add("id", mix_id).Done());
  Post([this, mix_id] { DisableFrameTask(mix_id); });
}

void AudioMixingManager::DisableFrameTask(int mix_id) {
  StreamRef stream = Lookup(mix_id);
  if (!stream) {
    NotifyMixingState(mix_id, vexortc::kAudioMixingStateFailed,
                      vexortc::kAudioMixingErrorIdNotFound);
    return;
  }
  if (!IsMixingKind(mix_id, kAuxKindPcmPushed)) {
    NotifyMixingState(mix_id, vexortc::kAudioMixingStateFailed,
                      vexortc::kAudioMixingErrorKindMismatch);
    return;
  }
  stream->stop_stream();
  stream.reset();
  RemoveMixing(mix_id);
  NotifyMixingState(mix_id, vexortc::kAudioMixingStatePCMDisabled,
                    vexortc::kAudioMixingErrorOk);
}

int AudioMixingManager::pushAudioMixingFrame(int mix_id,
                                             vexortc::IAudioFrame* frame) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = mixings_.find(mix_id);
  if (it == mixings_.end() || frame == nullptr || !it->second)
    return -1;
  VaeAudioBuffer buffer;
  buffer.payload = frame->data();
  buffer.length =
      frame->dataSize() > 0 ? static_cast<size_t>(frame->dataSize()) : 0;
  buffer.format.sample_rate = frame->sampleRate();
  buffer.format.channel_num = frame->channel();
  buffer.format.alloc_bitrate_bps = 64000;
  buffer.format.bitrate_bps = 64000;
  buffer.format.frame_duration_ms = 20;
  buffer.format.aac_trans_type = 5;
  buffer.format.aac_aot = 0;
  buffer.format.codec_type = 10000;
  return it->second->push_audio_frame(buffer);
}

int32_t AudioMixingManager::on_pull_audio_buffer(VexoAudioAuxStream*,
                                                 VaeAudioBuffer*) {
  return 0;
}

void AudioMixingManager::on_aux_mixing_begin(VexoAudioAuxStream*) {}

void AudioMixingManager::on_aux_mixing_end(VexoAudioAuxStream* stream) {
  int32_t mix_id = 0;
  if (stream == nullptr || !amm::ReadInt(stream, kAuxOptionMixId, &mix_id))
    return;
  Post([this, mix_id] {
    RemoveMixing(mix_id);
    NotifyMixingState(mix_id, vexortc::kAudioMixingStateFinished,
                      vexortc::kAudioMixingErrorOk);
  });
}

void AudioMixingManager::on_aux_mixing_progress(VexoAudioAuxStream* stream,
                                                int64_t progress_ms) {
  int32_t mix_id = 0;
  if (stream == nullptr || !amm::ReadInt(stream, kAuxOptionMixId, &mix_id))
    return;
  NotifyMixingProgress(mix_id, progress_ms);
}

void AudioMixingManager::on_aux_file_opened(VexoAudioAuxStream* stream,
                                            bool ok) {
  Post([this, stream, ok] {
    int32_t mix_id = 0;
    bool found = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (const auto& entry : mixings_) {
        if (entry.second.get() == stream) {
          mix_id = entry.first;
          found = true;
          break;
        }
      }
    }
    if (!found)
      return;
    if (ok) {
      NotifyMixingState(mix_id, vexortc::kAudioMixingStatePlaying,
                        vexortc::kAudioMixingErrorOk);
      return;
    }
    RemoveMixing(mix_id);
    NotifyMixingState(mix_id, vexortc::kAudioMixingStateFailed,
                      vexortc::kAudioMixingErrorStartFailed);
  });
}

void AudioMixingManager::CollectAuxStreamStats(
    std::vector<AuxStreamStats>* out) {
  if (out == nullptr)
    return;
  out->clear();
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& entry : mixings_) {
    if (entry.second)
      out->push_back(entry.second->get_report_stats());
  }
}

}  // namespace vexo
