#include "audio/engine/vae_engine_device_manager.h"

#include <stdio.h>

#include <utility>

#include "audio/engine/vae_device_doctor.h"
#include "base/rtc/logging.h"

namespace vexo {

namespace vae_engine_device_internal {

// The device doctor as the device manager drives it; its time-out reports
// go back to the manager as event 5501.
class DoctorControl : public VaeDeviceDoctorControl {
 public:
  explicit DoctorControl(VexoAudioDeviceManager* manager)
      : doctor_([manager](int32_t event_id,
                          std::unique_ptr<nbr::NBRMessage> message) {
          std::unique_ptr<nbr::NBRMessage> owned = std::move(message);
          manager->on_event(event_id, 0, owned);
        }) {}

  void init() override { doctor_.init(); }
  void set_threshold(int32_t threshold_ms) override {
    doctor_.set_threshold(threshold_ms);
  }
  void start() override { doctor_.start(); }
  void stop() override { doctor_.stop(); }
  void uninit() override { doctor_.uninit(); }
  void on_api_trace(std::unique_ptr<nbr::NBRMessage> message) override {
    if (message)
      doctor_.add_api_trace(*message);
  }

 private:
  VaeDeviceDoctor doctor_;
};

// The engine's context as the device manager reads it, with the doctor the
// configuration asks for.
class EngineContext : public VaeEngineDeviceContext {
 public:
  using VaeEngineDeviceContext::VaeEngineDeviceContext;

  std::unique_ptr<VaeDeviceDoctorControl> create_device_doctor(
      VexoAudioDeviceManager* manager) override {
    return std::make_unique<DoctorControl>(manager);
  }
};

}  // namespace vae_engine_device_internal

VaeEngineDeviceContext::VaeEngineDeviceContext(
    VaeAudioContext* context,
    VexoAudioEngineConfigure* configure)
    : pipeline_context_(context), configure_(configure) {
  refresh();
}

void VaeEngineDeviceContext::refresh() {
  if (!configure_)
    return;
  const VexoAudioEngineConfigure& c = *configure_;
  adm.record_sr = c.adm.record.sr;
  adm.record_chn = c.adm.record.chn;
  adm.record_sr_voip = c.adm.record.sr_voip;
  adm.record_chn_voip = c.adm.record.chn_voip;
  if (c.adm.record.framesize_ms > 0)
    adm.record_framesize_ms = c.adm.record.framesize_ms;
  adm.record_mic_select = c.adm.record.mic_select;
  adm.play_sr = c.adm.play.sr;
  adm.play_chn = c.adm.play.chn;
  adm.play_mix_nums = c.adm.play.mix_nums;
  adm.play_gain = c.adm.play.gain;
  adm.audio_layer = c.adm.audio_layer != 0
                        ? c.adm.audio_layer
                        : VexoAudioEngineConfigure::default_audio_layer();
  preprocess.has_server_update_configuration =
      c.preprocess.has_server_update_configuration;
  preprocess.sr_media = c.preprocess.sr_media;
  preprocess.chn_media = c.preprocess.chn_media;
  preprocess.sr_voip = c.preprocess.sr_voip;
  preprocess.chn_voip = c.preprocess.chn_voip;
  preprocess.aec_sw.present = c.aec.sw.has;
  preprocess.aec_sw.value = c.aec.sw.value;
  config_text_map_a.clear();
  config_text_map_a.insert(c.device_map_a.begin(), c.device_map_a.end());
  config_text_map_b.clear();
  config_text_map_b.insert(c.device_map_b.begin(), c.device_map_b.end());
  if (pipeline_context_)
    meetings_rooms_flag = pipeline_context_->vendor_id.load();
  play_sample_rate_ = c.adm.play.sr;
  play_channels_ = c.adm.play.chn;
  capture_sample_rate_ = c.adm.record.sr;
  capture_channels_ = c.adm.record.chn;
  doctor_enabled_ = c.engine_ADM_doctor.enable;
  doctor_threshold_ = c.engine_ADM_doctor.report_threshold;
}

void VaeEngineDeviceContext::publish_pipeline_formats() {
  if (!pipeline_context_)
    return;
  VaeAudioInputPipelineContext& input =
      pipeline_context_->audio_input_pipeline_context;
  if (input_record_sample_rate > 0 && input_record_channels > 0) {
    input.capture_sample_rate = input_record_sample_rate;
    input.capture_channels = input_record_channels;
  }
  input.mic_select.store(input_mic_select);
  VaeAudioOutputPipelineContext& output =
      pipeline_context_->audio_output_pipeline_context;
  if (output_play_sample_rate > 0 && output_play_channels > 0) {
    output.play_sample_rate = output_play_sample_rate;
    output.play_channels = output_play_channels;
  }
  output.play_gain = output_play_gain;
  if (output_mix_nums > 0)
    output.play_mix_count = output_mix_nums;
}

void VaeEngineDeviceContext::publish_running_states() {
  if (!pipeline_context_)
    return;
  pipeline_context_->mixing.recording_device_running.store(
      capture_running.load());
  pipeline_context_->mixing.playout_device_running.store(
      playout_running.load());
  pipeline_context_->audio_input_pipeline_context.fake_device_running.store(
      fake_device.load());
}

VaeEngineDeviceManagerImpl::VaeEngineDeviceManagerImpl(
    bool has_real_device,
    VaeAudioContext* context,
    VexoAudioEngineConfigure* configure)
    : context_(std::make_unique<vae_engine_device_internal::EngineContext>(
          context,
          configure)),
      manager_(std::make_unique<VexoAudioDeviceManager>(
          has_real_device,
          context_.get(),
          std::make_unique<AudioDeviceModuleFactory>())) {}

VaeEngineDeviceManagerImpl::~VaeEngineDeviceManagerImpl() {
  // The manager stops its device thread before the context it reads goes.
  manager_.reset();
  context_.reset();
}

int32_t VaeEngineDeviceManagerImpl::initialize() {
  manager_->initialize();
  return manager_->device_thread_active() ? 0 : -1;
}

void VaeEngineDeviceManagerImpl::add_event_observer(
    AudioDeviceManagerObserver* observer) {
  manager_->add_event_observer(observer);
}

void VaeEngineDeviceManagerImpl::remove_event_observer(
    AudioDeviceManagerObserver* observer) {
  manager_->remove_event_observer(observer);
}

AudioDeviceModuleImpl* VaeEngineDeviceManagerImpl::current_audio_device() {
  return manager_->current_audio_device();
}

void VaeEngineDeviceManagerImpl::refresh_configuration() {
  VaeEngineDeviceContext* context = context_.get();
  if (!manager_->run_on_device_thread([context] { context->refresh(); })) {
    RTC_LOG(LS_WARNING) << "VaeEngineDeviceManagerImpl.refresh_configuration, "
                           "device thread not running, configuration kept";
  }
}

int32_t VaeEngineDeviceManagerImpl::remove_enable_audio_route_reference() {
  return manager_->remove_enable_audio_route_reference();
}

int32_t VaeEngineDeviceManagerImpl::add_enable_audio_route_reference() {
  return manager_->add_enable_audio_route_reference();
}

int32_t VaeEngineDeviceManagerImpl::get_route_device_status() {
  return manager_->get_route_device_status();
}

void VaeEngineDeviceManagerImpl::on_event(
    int32_t key,
    int32_t value,
    std::unique_ptr<nbr::NBRMessage> message) {
  manager_->on_event(key, value, message);
}

int32_t VaeEngineDeviceManagerImpl::set_mute(int32_t device_type, bool mute) {
  return manager_->set_mute(device_type, mute);
}

int32_t VaeEngineDeviceManagerImpl::get_mute(int32_t device_type, bool* mute) {
  return manager_->get_mute(device_type, mute);
}

int32_t VaeEngineDeviceManagerImpl::set_volume(int32_t device_type,
                                               int32_t volume) {
  // A negative volume would wrap to a huge unsigned one.
  if (volume < 0)
    return -2;
  return manager_->set_volume(device_type, static_cast<uint32_t>(volume));
}

int32_t VaeEngineDeviceManagerImpl::get_volume(int32_t device_type,
                                               uint32_t* volume) {
  return manager_->get_volume(device_type, volume);
}

int32_t VaeEngineDeviceManagerImpl::get_audio_route() {
  return manager_->get_audio_route();
}

int32_t VaeEngineDeviceManagerImpl::shutdown_current_device() {
  manager_->shutdown_current_device();
  return 0;
}

int32_t VaeEngineDeviceManagerImpl::start_device(int32_t device_type) {
  return manager_->start_device(device_type);
}

int32_t VaeEngineDeviceManagerImpl::stop_device(int32_t device_type) {
  return manager_->stop_device(device_type);
}

int32_t VaeEngineDeviceManagerImpl::set_audio_route(int32_t route) {
  return manager_->set_audio_route(route);
}

int32_t VaeEngineDeviceManagerImpl::set_default_audio_route(int32_t route) {
  return manager_->set_default_audio_route(route);
}

int32_t VaeEngineDeviceManagerImpl::update_audio_device(
    const std::string& reason,
    bool need_start_record,
    bool real_local_capture,
    bool need_start_playout,
    int32_t device_mode) {
  manager_->update_audio_device(reason, need_start_record, real_local_capture,
                                need_start_playout, device_mode != 0);
  return 0;
}

int32_t VaeEngineDeviceManagerImpl::get_devices_num(int32_t device_type) {
  return manager_->get_devices_num(device_type);
}

int32_t VaeEngineDeviceManagerImpl::set_device(int32_t device_type,
                                               const char* device_id) {
  return manager_->set_device(device_type, device_id);
}

void VaeEngineDeviceManagerImpl::follow_system_playback_device(bool follow) {
  manager_->follow_system_playback_device(follow);
}

void VaeEngineDeviceManagerImpl::follow_system_capture_device(bool follow) {
  manager_->follow_system_capture_device(follow);
}

int32_t VaeEngineDeviceManagerImpl::get_device_by_index(
    int32_t device_type,
    int32_t index,
    char name[kVexoAudioDeviceTextSize],
    char guid[kVexoAudioDeviceTextSize]) {
  return manager_->get_device_by_index(device_type, index, name, guid);
}

int32_t VaeEngineDeviceManagerImpl::get_device_by_option(
    int32_t device_type,
    int32_t option,
    char name[kVexoAudioDeviceTextSize],
    char guid[kVexoAudioDeviceTextSize]) {
  return manager_->get_device_by_option(device_type, option, name, guid);
}

int32_t VaeEngineDeviceManagerImpl::get_device_info(int32_t device_type,
                                                    const char* device_id,
                                                    VexoAudioDeviceInfo* info) {
  return manager_->get_device_info(device_type, device_id, info);
}

int32_t VaeEngineDeviceManagerImpl::check_device_active(int32_t device_type,
                                                        const char* device_id) {
  return manager_->check_device_active(device_type, device_id);
}

int32_t
VaeEngineDeviceManagerImpl::set_ios_external_audio_session_configuration(
    int32_t category,
    int32_t options,
    int32_t mode) {
  return manager_->set_ios_external_audio_session_configuration(category,
                                                                options, mode);
}

int32_t VaeEngineDeviceManagerImpl::init_hardware_ear_monitor() {
  return manager_->init_hardware_ear_monitor();
}

void VaeEngineDeviceManagerImpl::set_device_value(int32_t device_type,
                                                  int32_t key,
                                                  const VaeValue& value) {
  manager_->set_value(device_type, key, value);
}

int32_t VaeEngineDeviceManagerImpl::set_external_audio_device(
    int32_t device_type,
    bool enable) {
  return manager_->set_external_audio_device(device_type, enable);
}

int32_t VaeEngineDeviceManagerImpl::push_external_record_frame(
    VaeAudioBuffer* buffer) {
  return manager_->push_external_record_frame(buffer);
}

int32_t VaeEngineDeviceManagerImpl::push_external_playout_frame(
    VaeAudioBuffer* buffer) {
  return manager_->push_external_playout_frame(buffer);
}

int32_t VaeEngineDeviceManagerImpl::check_extern_device_format(
    int32_t sample_rate,
    int32_t channels) {
  return manager_->check_extern_device_format(sample_rate, channels);
}

void VaeEngineDeviceManagerImpl::set_screen_device_id(const char* id) {
  manager_->set_screen_device_id(id);
}

void VaeEngineDeviceManagerImpl::enable_screen_capture(bool enable) {
  manager_->enable_screen_capture(enable);
}

void VaeEngineDeviceManagerImpl::fill_device_state(
    int32_t device_type,
    VexoAudioDeviceStateInfo* info) {
  if (!info || (device_type != 0 && device_type != 1))
    return;
  // Read on the device thread first: the device tasks posted before this
  // call have run when the flags below are read.
  const std::string guid = manager_->current_device_guid(device_type);
  const std::string name = manager_->current_device_name(device_type);
  if (!guid.empty())
    snprintf(info->device_id, sizeof(info->device_id), "%s", guid.c_str());
  if (!name.empty())
    snprintf(info->device_name, sizeof(info->device_name), "%s", name.c_str());
  const bool capture = device_type == 1;
  info->running = capture ? context_->capture_running.load()
                          : context_->playout_running.load();
  info->system_volume = capture ? context_->capture_volume.load()
                                : context_->playout_volume.load();
  info->volume_flag =
      capture ? context_->capture_mute.load() : context_->playout_mute.load();
  const int32_t layer =
      capture ? context_->active_capture_layer : context_->active_render_layer;
  if (layer >= 0 && layer <= 15)
    snprintf(info->audio_layer, sizeof(info->audio_layer), "%s",
             vae_audio_layer_name(layer));
}

void VaeEngineDeviceObserver::on_api_call_entry(const std::string& api,
                                                const std::string& file,
                                                int line,
                                                const std::string& params) {
  engine_->on_api_call_entry(api.c_str(), file.c_str(), line, params.c_str());
}

void VaeEngineDeviceObserver::on_api_call_error(const std::string& api,
                                                const std::string& file,
                                                int line,
                                                int32_t code,
                                                const std::string& params) {
  engine_->on_api_call_error(api.c_str(), file.c_str(), line, code,
                             params.c_str());
}

void VaeEngineDeviceObserver::on_event(int32_t key,
                                       int32_t value,
                                       const std::string& text) {
  engine_->on_event(key, value, text.c_str());
}

void VaeEngineDeviceObserver::on_audio_device_state_changed(
    const std::string& device_id,
    int32_t device_type,
    int32_t state,
    const std::string& text) {
  engine_->on_audio_device_state_changed(device_id.c_str(), device_type, state,
                                         text.c_str());
}

void VaeEngineDeviceObserver::on_default_device_changed(
    int32_t device_type,
    const std::string& text) {
  engine_->on_default_device_changed(device_type, text.c_str());
}

void VaeEngineDeviceObserver::on_volume_changed(int32_t device_type,
                                                int32_t volume,
                                                bool mute,
                                                bool system,
                                                const std::string& device_id) {
  engine_->on_volume_changed(device_type, volume, mute, system,
                             device_id.c_str());
}

void VaeEngineDeviceObserver::on_audio_share_device_system_default_changed() {
  engine_->on_audio_share_device_system_default_changed();
}

void VaeEngineDeviceObserver::on_notify_engine_strategy(
    const std::string& text) {
  engine_->on_notify_engine_strategy(text.c_str());
}

void VaeEngineDeviceObserver::on_event_info(
    const VexoAudioDeviceEventInfo& info) {
  engine_->on_event_info(info);
}

}  // namespace vexo
