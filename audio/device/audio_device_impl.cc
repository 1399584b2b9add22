#include "audio/device/audio_device_impl.h"

#include <utility>

#include "audio/device/audio_device_event_observer.h"
#include "audio/device/mac/audio_device_enumerator_mac.h"
#include "audio/device/mac/audio_device_utils_mac.h"
#include "audio/device/mac/audio_device_volume_controller_mac.h"
#include "audio/device/mac/audio_record_au_mac.h"
#include "audio/device/mac/audio_record_external.h"
#include "audio/device/mac/audio_render_au_mac.h"
#include "audio/device/mac/audio_render_external.h"
#include "audio/device/mac/mute_audio_pusher.h"
#include "audio/device/mac/null_audio_poller.h"
#include "base/rtc/logging.h"

namespace vexo {
namespace {

bool IsModuleDirection(int32_t direction) {
  return direction == kDeviceTypePlayout || direction == kDeviceTypeRecord;
}

}  // namespace

AudioDeviceModuleImpl::AudioDeviceModuleImpl(AudioDeviceParameters* config,
                                             AudioDeviceEventObserver* owner)
    : audio_buffer_(this),
      config_(config),
      owner_(owner),
      runtime_stats_(std::make_unique<AudioDeviceRuntimeStats>(owner)) {}

AudioDeviceModuleImpl::~AudioDeviceModuleImpl() {
  stop(kDeviceTypePlayout);
  stop_fake_device(kDeviceTypePlayout);
  audio_buffer_.StopPlayout();
  stop(kDeviceTypeRecord);
  stop_fake_device(kDeviceTypeRecord);
  audio_buffer_.StopRecording();
  enumerator_.reset();
  volume_controller_.reset();
  runtime_stats_.reset();
  mute_pusher_.reset();
  null_poller_.reset();
  std::unique_ptr<AudioRenderGeneric> render;
  std::unique_ptr<AudioRecordGeneric> capture;
  std::unique_ptr<AudioUnsplitGeneric> unsplit;
  {
    std::lock_guard<std::mutex> lock(impl_mutex_);
    render = std::move(render_impl_);
    capture = std::move(capture_impl_);
    unsplit = std::move(unsplit_impl_);
  }
  render.reset();
  capture.reset();
  unsplit.reset();
}

AudioDeviceGenericBase* AudioDeviceModuleImpl::impl_for(
    int32_t direction) const {
  if (direction == kDeviceTypeRecord && capture_impl_)
    return capture_impl_.get();
  if (direction == kDeviceTypePlayout && render_impl_)
    return render_impl_.get();
  return unsplit_impl_.get();
}

int32_t AudioDeviceModuleImpl::active_audio_layer(int32_t direction,
                                                  int32_t* layer) const {
  if (!IsModuleDirection(direction))
    return -2;
  AudioDeviceGenericBase* impl = impl_for(direction);
  if (impl == nullptr)
    return -3;
  return impl->active_audio_layer(layer);
}

int32_t AudioDeviceModuleImpl::attach_audio_input(
    AudioInputTransport* transport) {
  runtime_stats_->attach_audio_input(transport);
  audio_buffer_.attach_audio_input(runtime_stats_->input_face());
  return 0;
}

void AudioDeviceModuleImpl::dettach_audio_input() {
  audio_buffer_.dettach_audio_input();
  runtime_stats_->dettach_audio_input();
}

int32_t AudioDeviceModuleImpl::attach_audio_output(
    AudioOutputTransport* transport) {
  runtime_stats_->attach_audio_output(transport);
  audio_buffer_.attach_audio_output(runtime_stats_->output_face());
  return 0;
}

void AudioDeviceModuleImpl::dettach_audio_output() {
  audio_buffer_.dettach_audio_output();
  runtime_stats_->dettach_audio_output();
}

int32_t AudioDeviceModuleImpl::init() {
  if (initialized_)
    return 0;
  if (!volume_controller_) {
    volume_controller_ = std::make_shared<AudioDeviceVolumeControllerMac>();
    volume_controller_->init(owner_);
  }
  if (!enumerator_) {
    enumerator_ = std::make_shared<AudioDeviceEnumeratorMac>();
    enumerator_->init(owner_);
  }
  std::lock_guard<std::mutex> lock(impl_mutex_);
  initialized_ = true;
  return 0;
}

int32_t AudioDeviceModuleImpl::terminate() {
  if (!initialized_)
    return 0;
  // Taken out under the lock, deleted after it: a push still running holds
  // the lock, later ones see the module uninitialised.
  std::unique_ptr<AudioRecordGeneric> capture;
  std::unique_ptr<AudioRenderGeneric> render;
  std::unique_ptr<AudioUnsplitGeneric> unsplit;
  {
    std::lock_guard<std::mutex> lock(impl_mutex_);
    capture = std::move(capture_impl_);
    render = std::move(render_impl_);
    unsplit = std::move(unsplit_impl_);
    initialized_ = false;
  }
  capture.reset();
  render.reset();
  unsplit.reset();
  if (volume_controller_) {
    volume_controller_->terminate();
    volume_controller_.reset();
  }
  return 0;
}

bool AudioDeviceModuleImpl::initialized() const {
  return initialized_;
}

int32_t AudioDeviceModuleImpl::reset_audio_layer(int32_t direction,
                                                 int32_t layer) {
  if (IsModuleDirection(direction))
    runtime_stats_->reset_check_points(direction);
  if (layer != kPlatformDefaultAudio && layer != kMacAudioUnitAudio &&
      layer != kPlatformExternalAudio) {
    RTC_LOG(LS_ERROR) << "reset_audio_layer failed, device_type:" << direction
                      << " audio_layer:" << layer;
    return -2;
  }
  int32_t from = 0;
  if (IsModuleDirection(direction)) {
    const bool record = direction == kDeviceTypeRecord;
    from = record ? capture_layer_ : render_layer_;
    // The old implementation is stopped and set aside; it is destroyed only
    // once a new one exists, so a failed switch leaves the (stopped) old one
    // in place instead of none.
    std::unique_ptr<AudioRecordGeneric> old_capture;
    std::unique_ptr<AudioRenderGeneric> old_render;
    if (record) {
      if (capture_impl_)
        capture_impl_->stop(kDeviceTypeRecord);
      else if (unsplit_impl_)
        unsplit_impl_->stop(kDeviceTypeRecord);
      old_capture = set_capture_impl(nullptr);
    } else {
      if (render_impl_)
        render_impl_->stop(kDeviceTypePlayout);
      else if (unsplit_impl_)
        unsplit_impl_->stop(kDeviceTypePlayout);
      old_render = set_render_impl(nullptr);
    }
    if (create_platform_generic(direction, layer) != 0) {
      if (record)
        set_capture_impl(std::move(old_capture));
      else
        set_render_impl(std::move(old_render));
      RTC_LOG(LS_ERROR)
          << "reset_audio_layer create_platform_generic failed, device_type:"
          << direction << " audio_layer:" << layer;
      return -1;
    }
    old_capture.reset();
    old_render.reset();
    AudioDeviceGenericBase* impl = impl_for(direction);
    if (impl != nullptr)
      impl->active_audio_layer(record ? &capture_layer_ : &render_layer_);
  }
  RTC_LOG(LS_INFO) << "reset_audio_layer success, device_type:" << direction
                   << " audio_layer from:" << from << " to:" << layer;
  return 0;
}

std::unique_ptr<AudioRecordGeneric> AudioDeviceModuleImpl::set_capture_impl(
    std::unique_ptr<AudioRecordGeneric> impl) {
  std::lock_guard<std::mutex> lock(impl_mutex_);
  capture_impl_.swap(impl);
  return impl;
}

std::unique_ptr<AudioRenderGeneric> AudioDeviceModuleImpl::set_render_impl(
    std::unique_ptr<AudioRenderGeneric> impl) {
  std::lock_guard<std::mutex> lock(impl_mutex_);
  render_impl_.swap(impl);
  return impl;
}

int32_t AudioDeviceModuleImpl::create_platform_generic(int32_t direction,
                                                       int32_t layer) {
  // The new implementation is made whole before it is placed, where a push
  // may reach it at once.
  if (direction == kDeviceTypeRecord) {
    std::unique_ptr<AudioRecordGeneric> capture;
    if (layer == kMacAudioUnitAudio) {
      capture = std::make_unique<AudioRecordAUMac>(
          config_, owner_, std::make_shared<CoreAudioPropertyAccessor>());
    } else if (layer == kPlatformExternalAudio) {
      capture = std::make_unique<AudioRecordExternal>(config_, owner_);
    }
    if (!capture) {
      RTC_LOG(LS_ERROR) << "Failed to create the platform specific capture ADM "
                           "implementation.";
      return -1;
    }
    capture->attach_audio_buffer(&audio_buffer_);
    set_capture_impl(std::move(capture));
    return 0;
  }
  if (direction == kDeviceTypePlayout) {
    std::unique_ptr<AudioRenderGeneric> render;
    if (layer == kMacAudioUnitAudio) {
      render = std::make_unique<AudioRenderAUMac>(
          config_, owner_, std::make_shared<CoreAudioPropertyAccessor>());
    } else if (layer == kPlatformExternalAudio) {
      render = std::make_unique<AudioRenderExternal>(config_, owner_);
    }
    if (!render) {
      RTC_LOG(LS_ERROR) << "Failed to create the platform specific render ADM "
                           "implementation.";
      return -1;
    }
    render->attach_audio_buffer(&audio_buffer_);
    set_render_impl(std::move(render));
    return 0;
  }
  return 0;
}

int32_t AudioDeviceModuleImpl::get_device_count(int32_t direction) {
  if (!initialized_)
    return -3;
  if (!enumerator_)
    return 0;
  return enumerator_->get_device_count(direction);
}

int32_t AudioDeviceModuleImpl::get_device_by_index(int32_t direction,
                                                   int32_t index,
                                                   std::string* name,
                                                   std::string* guid) {
  if (!initialized_)
    return -3;
  if (!enumerator_)
    return -2;
  return enumerator_->get_device_by_index(direction, index, name, guid);
}

int32_t AudioDeviceModuleImpl::get_device_info(int32_t direction,
                                               const std::string& guid,
                                               VexoAudioDeviceInfo* info) {
  if (!initialized_)
    return -3;
  if (!enumerator_)
    return -2;
  return enumerator_->get_device_info(direction, guid, info);
}

int32_t AudioDeviceModuleImpl::get_device_by_option(int32_t direction,
                                                    int32_t option,
                                                    std::string* name,
                                                    std::string* guid) {
  if (!initialized_)
    return -3;
  // A direction without an implementation leaves the layer unset: it is
  // asked of the enumerator like any layer other than 15.
  int32_t layer = -1;
  active_audio_layer(direction, &layer);
  if (option == 0 && layer == kPlatformExternalAudio)
    return -2;
  if (!enumerator_)
    return -2;
  return enumerator_->get_device_by_option(direction, option, name, guid);
}

int32_t AudioDeviceModuleImpl::check_device(int32_t direction,
                                            const std::string& id) {
  if (!initialized_)
    return -3;
  if (!IsModuleDirection(direction))
    return -2;
  AudioDeviceGenericBase* impl = impl_for(direction);
  if (impl == nullptr)
    return -3;
  return impl->check_device(direction, id);
}

int32_t AudioDeviceModuleImpl::set_device(int32_t direction,
                                          const std::string& guid) {
  if (!initialized_)
    return -3;
  if (!IsModuleDirection(direction))
    return -2;
  runtime_stats_->reset_check_points(direction);
  AudioDeviceGenericBase* impl = impl_for(direction);
  if (impl == nullptr)
    return -3;
  const int32_t r = impl->set_device(direction, guid);
  if (r != 0)
    return r;
  if (enumerator_)
    enumerator_->update_current_device_info(direction, guid);
  return 0;
}

int32_t AudioDeviceModuleImpl::start(int32_t direction) {
  if (!initialized_)
    return -3;
  if (!IsModuleDirection(direction))
    return -2;
  if (is_started(direction))
    return 0;
  if (direction == kDeviceTypePlayout)
    audio_buffer_.MarkPlayoutStart();
  else
    audio_buffer_.MarkRecordingStart();
  AudioDeviceGenericBase* impl = impl_for(direction);
  if (impl == nullptr)
    return -3;
  const int32_t r = impl->start(direction);
  if (r != 0)
    return r;
  if (direction == kDeviceTypePlayout)
    audio_buffer_.StartPlayout();
  else
    audio_buffer_.StartRecording();
  return 0;
}

int32_t AudioDeviceModuleImpl::stop(int32_t direction) {
  if (!initialized_)
    return -3;
  if (!IsModuleDirection(direction))
    return -2;
  AudioDeviceGenericBase* impl = impl_for(direction);
  const int32_t r = impl != nullptr ? impl->stop(direction) : -3;
  if (direction == kDeviceTypePlayout)
    audio_buffer_.StopPlayout();
  else
    audio_buffer_.StopRecording();
  return r;
}

bool AudioDeviceModuleImpl::is_started(int32_t direction) const {
  if (!initialized_ || !IsModuleDirection(direction))
    return false;
  AudioDeviceGenericBase* impl = impl_for(direction);
  return impl != nullptr && impl->is_started(direction);
}

int32_t AudioDeviceModuleImpl::start_fake_device(int32_t direction) {
  if (!initialized_)
    return -3;
  if (direction == kDeviceTypePlayout) {
    null_poller_.reset();
    null_poller_ = std::make_unique<NullAudioPoller>(&audio_buffer_, config_);
  } else if (direction == kDeviceTypeRecord) {
    RTC_LOG(LS_WARNING)
        << "AudioDeviceModuleImpl::start_fake_device, mute_audio_pusher_ begin";
    mute_pusher_.reset();
    mute_pusher_ = std::make_unique<MuteAudioPusher>(&audio_buffer_, config_);
    RTC_LOG(LS_WARNING)
        << "AudioDeviceModuleImpl::start_fake_device, mute_audio_pusher_ end";
  }
  return 0;
}

int32_t AudioDeviceModuleImpl::stop_fake_device(int32_t direction) {
  if (!initialized_)
    return -3;
  if (direction == kDeviceTypePlayout) {
    null_poller_.reset();
  } else if (direction == kDeviceTypeRecord) {
    if (mute_pusher_) {
      RTC_LOG(LS_WARNING)
          << "AudioDeviceModuleImpl::stop_fake_device, mute_audio_pusher_ "
             "begin";
      mute_pusher_.reset();
      RTC_LOG(LS_WARNING)
          << "AudioDeviceModuleImpl::stop_fake_device, mute_audio_pusher_ end";
    } else {
      RTC_LOG(LS_WARNING)
          << "AudioDeviceModuleImpl::stop_fake_device, mute_audio_pusher_ "
             "emptry";
    }
  }
  return 0;
}

#define VEXO_MODULE_VOLUME_OP(call)                                        \
  if (!initialized_)                                                       \
    return -3;                                                             \
  if (!volume_controller_)                                                 \
    return -1;                                                             \
  AudioDeviceGenericBase* impl =                                           \
      IsModuleDirection(direction) ? impl_for(direction) : nullptr;        \
  const std::string id = impl ? impl->current_device_id() : std::string(); \
  return volume_controller_->call;

int32_t AudioDeviceModuleImpl::set_volume(int32_t direction, uint32_t volume){
    VEXO_MODULE_VOLUME_OP(set_volume(id, direction, volume))}

int32_t AudioDeviceModuleImpl::get_volume(int32_t direction, uint32_t* volume){
    VEXO_MODULE_VOLUME_OP(get_volume(id, direction, volume))}

int32_t AudioDeviceModuleImpl::set_mute(int32_t direction, bool mute){
    VEXO_MODULE_VOLUME_OP(set_mute(id, direction, mute))}

int32_t AudioDeviceModuleImpl::get_mute(int32_t direction, bool* mute){
    VEXO_MODULE_VOLUME_OP(get_mute(id, direction, mute))}

int32_t AudioDeviceModuleImpl::volume_is_available(int32_t direction,
                                                   bool* available){
    VEXO_MODULE_VOLUME_OP(volume_is_available(id, direction, available))}

int32_t AudioDeviceModuleImpl::mute_is_available(int32_t direction,
                                                 bool* available){
    VEXO_MODULE_VOLUME_OP(mute_is_available(id, direction, available))}
#undef VEXO_MODULE_VOLUME_OP

int32_t AudioDeviceModuleImpl::playout_delay(uint16_t* delay_ms) const {
  if (!initialized_)
    return -3;
  int32_t r = -3;
  if (render_impl_)
    r = render_impl_->playout_delay(delay_ms);
  else if (unsplit_impl_)
    r = unsplit_impl_->playout_delay(delay_ms);
  if (r != 0)
    RTC_LOG(LS_ERROR) << "failed to retrieve the playout delay";
  return r;
}

#define VEXO_MODULE_CAPTURE_QUERY(name)      \
  bool AudioDeviceModuleImpl::name() const { \
    if (!initialized_)                       \
      return false;                          \
    if (capture_impl_)                       \
      return capture_impl_->name();          \
    if (unsplit_impl_)                       \
      return unsplit_impl_->name();          \
    return false;                            \
  }
VEXO_MODULE_CAPTURE_QUERY(capture_processing_query_1)
VEXO_MODULE_CAPTURE_QUERY(capture_processing_query_2)
VEXO_MODULE_CAPTURE_QUERY(capture_processing_query_3)
#undef VEXO_MODULE_CAPTURE_QUERY

#define VEXO_MODULE_CAPTURE_SWITCH(name)             \
  int32_t AudioDeviceModuleImpl::name(bool enable) { \
    if (!initialized_)                               \
      return -3;                                     \
    if (capture_impl_)                               \
      return capture_impl_->name(enable);            \
    if (unsplit_impl_)                               \
      return unsplit_impl_->name(enable);            \
    return -3;                                       \
  }
VEXO_MODULE_CAPTURE_SWITCH(capture_processing_switch_1)
VEXO_MODULE_CAPTURE_SWITCH(capture_processing_switch_2)
VEXO_MODULE_CAPTURE_SWITCH(capture_processing_switch_3)
#undef VEXO_MODULE_CAPTURE_SWITCH

int32_t AudioDeviceModuleImpl::push_external_record_buffer(
    VaeAudioBuffer* frame,
    int64_t* result) {
  std::lock_guard<std::mutex> lock(impl_mutex_);
  if (!initialized_)
    return -3;
  if (capture_impl_)
    return capture_impl_->push_external_audio_buffer(frame, result);
  if (unsplit_impl_)
    return unsplit_impl_->push_external_record_buffer(frame, result);
  return -3;
}

int32_t AudioDeviceModuleImpl::push_external_playout_buffer(
    VaeAudioBuffer* frame,
    int64_t* result) {
  std::lock_guard<std::mutex> lock(impl_mutex_);
  if (!initialized_)
    return -3;
  if (render_impl_)
    return render_impl_->push_external_audio_buffer(frame, result);
  if (unsplit_impl_)
    return unsplit_impl_->push_external_playout_buffer(frame, result);
  return -3;
}

AudioDeviceParameters* AudioDeviceModuleImpl::device_config() const {
  return config_;
}

int32_t AudioDeviceModuleImpl::set_value(int32_t direction,
                                         int32_t key,
                                         const VaeDeviceOptionValue& value) {
  if (!initialized_)
    return -3;
  if (direction == kDeviceTypeRecord) {
    if (capture_impl_)
      return capture_impl_->set_value(key, value);
  } else if (direction == kDeviceTypePlayout) {
    if (render_impl_)
      return render_impl_->set_value(key, value);
  } else {
    return -1;
  }
  if (unsplit_impl_)
    return unsplit_impl_->set_value(key, value);
  return -3;
}

void AudioDeviceModuleImpl::update_info_for_system_event(
    int32_t direction,
    int32_t event_key,
    const std::string& device_id) {
  if (enumerator_)
    enumerator_->update_info_for_system_event(direction, event_key, device_id);
  if (volume_controller_)
    volume_controller_->update_info_for_system_event(direction, event_key,
                                                     device_id);
}

void AudioDeviceModuleImpl::SendFirstFrameEvents(int32_t direction,
                                                 int64_t elapsed_ms) {
  if (owner_ == nullptr)
    return;
  const bool record = direction == kDeviceTypeRecord;
  auto first = std::make_unique<nbr::NBRMessage>(record ? 2003 : 2005);
  first->fields().set(2300, nbr::NbrMessageValue::FromInt64(elapsed_ms));
  owner_->on_event(record ? kEventFirstRecordedData : kEventFirstPlayoutData, 0,
                   first);
  const std::string text =
      record ? "First frame audio is arriving. it takes" +
                   std::to_string(elapsed_ms) + " ms to capture first frame"
             : "First frame audio is playing. it takes" +
                   std::to_string(elapsed_ms) + " ms to play first frame";
  auto report = std::make_unique<nbr::NBRMessage>(2106);
  auto& f = report->fields();
  f.set(2013, nbr::NbrMessageValue::FromInt32(direction));
  f.set_text(2100, std::string());
  f.set(2101, nbr::NbrMessageValue::FromInt32(0));
  f.set(2102, nbr::NbrMessageValue::FromInt32(100));
  f.set_text(2103, std::string());
  f.set_text(2104, std::string());
  f.set_text(2105, text);
  f.set(2107, nbr::NbrMessageValue::FromInt64(elapsed_ms > 0 ? elapsed_ms : 1));
  owner_->on_event(kEventDeviceReport, 0, report);
}

void AudioDeviceModuleImpl::SendCheckEvent(int32_t key, int32_t check_period) {
  if (owner_ == nullptr)
    return;
  auto message = std::make_unique<nbr::NBRMessage>(2004);
  message->fields().set(2301, nbr::NbrMessageValue::FromInt32(check_period));
  owner_->on_event(key, 0, message);
}

void AudioDeviceModuleImpl::on_first_recorded_data(int64_t ms_since_start) {
  SendFirstFrameEvents(kDeviceTypeRecord, ms_since_start);
}

void AudioDeviceModuleImpl::on_recording_no_callback(int32_t check_period) {
  SendCheckEvent(kEventRecordingNoCallback, check_period);
}

void AudioDeviceModuleImpl::on_first_playout_data(int64_t ms_since_start) {
  SendFirstFrameEvents(kDeviceTypePlayout, ms_since_start);
}

void AudioDeviceModuleImpl::on_playout_no_callback(int32_t check_period) {
  SendCheckEvent(kEventPlayoutNoCallback, check_period);
}

}  // namespace vexo
