#include "engine/audio/internal_audio_source.h"

#include <cstring>
#include <string>

#include "audio/device/audio_device_parameters.h"
#include "base/engine/engine_log.h"
#include "base/media/vae_audio_types.h"
#include "engine/bus/engine_message_values.h"
#include "engine/bus/vexo_rtc_bus_params.h"
#include "engine/permissions/media_permission.h"
#include "stats/traces/api_call_report.h"
#include "stats/traces/callback_names.h"
#include "stats/traces/video_capture_report.h"

namespace vexo {

namespace internal_audio_source_internal {

// Device and local-audio notices (no component of the engine subscribes).
constexpr int32_t kBusDeviceNotice = 0x10022;
constexpr int32_t kWarnRecordingPermissionDenied = -5002;
constexpr int32_t kErrorRecordingPermissionDenied = -4002;
constexpr int32_t kCaptureStateFailed = 3;
constexpr int32_t kCaptureErrorPermission = 2;
constexpr int32_t kCaptureErrorNoDevice = 4;

// The engine's filter point of a processor kind; -1 for other kinds.
int32_t FilterPointOf(int32_t kind) {
  return kind >= 0 && kind <= 2 ? kind + 2 : -1;
}

constexpr int32_t kObserverFilterPoint = 2;

}  // namespace internal_audio_source_internal

void AudioFrameObserverForwarder::Set(vexortc::IAudioProcessor* observer) {
  std::lock_guard<std::mutex> lock(mutex_);
  observer_ = observer;
}

int AudioFrameObserverForwarder::processAudioFrame(
    const vexortc::IAudioFrame& frame) {
  std::lock_guard<std::mutex> lock(mutex_);
  return observer_ ? observer_->processAudioFrame(frame) : 0;
}

void AudioProcessorForwarder::Set(vexortc::IAudioFrameProcessor* processor) {
  std::lock_guard<std::mutex> lock(mutex_);
  processor_ = processor;
}

int AudioProcessorForwarder::onProcessRecordAudioFrame(
    const vexortc::IAudioFrame& frame) {
  std::lock_guard<std::mutex> lock(mutex_);
  return processor_ ? processor_->onProcessRecordAudioFrame(frame) : 0;
}

int AudioProcessorForwarder::onProcessPlayBackAudioFrame(
    const vexortc::IAudioFrame& frame) {
  std::lock_guard<std::mutex> lock(mutex_);
  return processor_ ? processor_->onProcessPlayBackAudioFrame(frame) : 0;
}

int AudioProcessorForwarder::onProcessRemoteUserAudioFrame(
    const vexortc::RemoteStreamKey& key,
    const vexortc::IAudioFrame& frame) {
  std::lock_guard<std::mutex> lock(mutex_);
  return processor_ ? processor_->onProcessRemoteUserAudioFrame(key, frame) : 0;
}

InternalAudioSource::InternalAudioSource(const EngineContextRef& context,
                                         int32_t kind,
                                         IVexoAudioEngine* engine,
                                         AudioCaptureDelegate* delegate)
    : AudioSource(context, kind, engine, delegate),
      device_(engine ? engine->device_interface() : nullptr),
      context_copy_(context),
      observer_forwarder_(std::make_unique<AudioFrameObserverForwarder>()),
      processor_forwarder_(std::make_unique<AudioProcessorForwarder>()) {}

InternalAudioSource::~InternalAudioSource() {
  if (engine_) {
    if (observer_filter_)
      engine_->unregister_audio_filter(
          internal_audio_source_internal::kObserverFilterPoint,
          observer_filter_.get());
    for (int32_t kind = 0; kind < 3; ++kind) {
      if (processor_filters_[kind])
        engine_->unregister_audio_filter(
            internal_audio_source_internal::FilterPointOf(kind),
            processor_filters_[kind].get());
    }
  }
  observer_filter_.reset();
  for (auto& filter : processor_filters_)
    filter.reset();
  screen_index_set_ = false;
  device_ = nullptr;
  // A permission answer running now finishes first; later ones do nothing.
  Close();
  observer_forwarder_.reset();
  processor_forwarder_.reset();
}

int32_t InternalAudioSource::SetVolume(int32_t volume) {
  const int32_t result = AudioSource::SetVolume(volume);
  stored_volume_ = volume;
  return result;
}

void InternalAudioSource::ApplyCaptureVolume(bool use_stored) {
  if (kind_ != 0 || !engine_)
    return;
  if (!use_stored) {
    engine_->set_value(kEngineOptRecordVolume, VaeValue(int32_t{100}));
    return;
  }
  if (stored_volume_ != INT32_MAX)
    engine_->set_value(kEngineOptRecordVolume, VaeValue(stored_volume_));
}

int32_t InternalAudioSource::StartCapture() {
  if (kind_ != 0 || !engine_)
    return -1;
  RegisterPermissionCheck();
  if (!stream_) {
    stream_ = MakeStream("rtc_capture_stream");
    if (!stream_)
      return -1;
    ApplyStreamFormat(stream_.get());
    stream_->set_value(kStreamOptMixScreenAudio, VaeValue(MixesScreenAudio()));
  }
  stream_->set_value(kStreamOptNeedsRecordingDevice, VaeValue(true));
  stream_->start_stream();
  active_ = true;
  return 0;
}

int32_t InternalAudioSource::StopCapture() {
  if (kind_ != 0)
    return -1;
  if (!active_)
    return 0;
  if (stream_) {
    if (started_) {
      stream_->set_value(kStreamOptNeedsRecordingDevice, VaeValue(false));
    } else {
      stream_->stop_stream();
      stream_.reset();
    }
  }
  active_ = false;
  return 0;
}

void InternalAudioSource::RegisterPermissionCheck() {
  GuardedRef ref = GetGuardedRef();
  CheckMediaPermission(kMediaPermissionAudio, [ref](int32_t answer) {
    GuardedRef::Access access = ref.Lock();
    if (!access)
      return;
    access.As<InternalAudioSource>()->OnPermission(answer);
  });
}

void InternalAudioSource::OnPermission(int32_t answer) {
  ReportRtcPermission(context_copy_, 1, answer == 0 ? 1 : 0,
                      answer == 0 ? 1 : 0);
  if (answer != 0)
    return;
  PublishPermissionDenied();
}

void InternalAudioSource::PublishPermissionDenied() {
  using namespace internal_audio_source_internal;  // NOLINT
  {
    BusMessage warning(kBusEngineCallback, VEXO_FROM_HERE);
    warning.AddParam("callback_name", MakeCallbackNameParam(kOnWarning));
    warning.AddParam("warn", MakeIntParam(kWarnRecordingPermissionDenied));
    warning.Post(context_copy_);
  }
  {
    BusMessage error(kBusDeviceNotice, VEXO_FROM_HERE);
    error.AddParam("callback_name", MakeCallbackNameParam(kOnMediaDeviceError));
    error.AddParam("device_type", MakeIntMessageValue(1));
    error.AddParam("error_code",
                   MakeIntMessageValue(kErrorRecordingPermissionDenied));
    error.AddParam("device_id", MakeTextParam(""));
    error.Post(context_copy_);
  }
  if (device_ && device_->get_devices_num(kDeviceTypeRecord) > 0) {
    ReportRtcAudioDevice(context_copy_, 2, "recorder access is denied", 1004);
    SetCaptureState(kCaptureStateFailed, kCaptureErrorPermission);
  } else {
    SetCaptureState(kCaptureStateFailed, kCaptureErrorNoDevice);
  }
  char name[kVexoAudioDeviceTextSize] = {0};
  char id[kVexoAudioDeviceTextSize] = {0};
  if (device_)
    device_->get_device_by_option(kDeviceTypeRecord, 0, name, id);
  BusMessage state(kBusEngineCallback, VEXO_FROM_HERE);
  state.AddParam("callback_name",
                 MakeCallbackNameParam(kOnMediaDeviceStateChanged));
  state.AddParam("id", MakeTextParam(std::string(id)));
  state.AddParam("type", MakeDeviceTypeMessageValue(1));
  state.AddParam("state", MakeDeviceStateMessageValue(3));
  state.AddParam("error", MakeDeviceErrorMessageValue(1));
  state.Post(context_copy_);
}

void InternalAudioSource::SetAudioFrameObserver(
    vexortc::IAudioProcessor* observer,
    vexortc::AudioFormat format) {
  using internal_audio_source_internal::kObserverFilterPoint;
  if (kind_ != 0 || !engine_)
    return;
  if (observer_filter_)
    engine_->unregister_audio_filter(kObserverFilterPoint,
                                     observer_filter_.get());
  if (!observer) {
    observer_filter_.reset();
    return;
  }
  observer_forwarder_->Set(observer);
  observer_filter_ =
      std::make_unique<AudioProcessFilter>(observer_forwarder_.get(), format);
  engine_->register_audio_filter(kObserverFilterPoint, observer_filter_.get());
}

void InternalAudioSource::SetAudioProcessor(
    vexortc::IAudioFrameProcessor* processor) {
  if (kind_ != 0 || !engine_)
    return;
  processor_forwarder_->Set(processor);
}

void InternalAudioSource::EnableAudioProcessor(int32_t kind,
                                               vexortc::AudioFormat format) {
  const int32_t point = internal_audio_source_internal::FilterPointOf(kind);
  if (point < 0 || !engine_)
    return;
  std::unique_ptr<AudioFrameProcessorFilter>& slot = processor_filters_[kind];
  if (slot) {
    engine_->unregister_audio_filter(point, slot.get());
    slot.reset();
  }
  slot = std::make_unique<AudioFrameProcessorFilter>(
      processor_forwarder_.get(), format, kind, context_copy_);
  engine_->register_audio_filter(point, slot.get());
}

void InternalAudioSource::DisableAudioProcessor(int32_t kind) {
  const int32_t point = internal_audio_source_internal::FilterPointOf(kind);
  if (point < 0)
    return;
  std::unique_ptr<AudioFrameProcessorFilter>& slot = processor_filters_[kind];
  if (engine_ && slot)
    engine_->unregister_audio_filter(point, slot.get());
  slot.reset();
}

bool InternalAudioSource::SetCaptureState(int32_t state, int32_t error) {
  if (state == capture_state_.load())
    return false;
  capture_state_ = state;
  capture_error_ = error;
  std::lock_guard<std::mutex> lock(state_observer_mutex_);
  if (state_observer_)
    state_observer_->OnCaptureStateChanged(state, error);
  return true;
}

void InternalAudioSource::SetCaptureStateObserver(
    AudioCaptureStateObserver* observer) {
  std::lock_guard<std::mutex> lock(state_observer_mutex_);
  state_observer_ = observer;
  if (observer)
    observer->OnCaptureStateChanged(capture_state_, capture_error_);
}

void InternalAudioSource::FillFilterStats(AudioSourceFilterStats* stats) {
  if (!stats)
    return;
  if (observer_filter_)
    observer_filter_->ReadStats(&stats->frame_observer);
  if (processor_filters_[0])
    processor_filters_[0]->ReadStats(&stats->record_processor);
}

}  // namespace vexo
