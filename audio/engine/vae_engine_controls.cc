// The engine's screen-capture, filter, loopback and device-state
// operations, and the destroy of aux streams handed out through the engine
// interface.
#include <stdio.h>

#include <string>

#include "audio/engine/vae_engine_configure.h"
#include "audio/engine/vae_engine_impl.h"
#include "audio/node/nbr_audio_preprocess_node.h"
#include "base/rtc/logging.h"
#include "base/rtc/time_utils.h"

namespace vexo {

namespace vae_engine_controls_internal {

std::string PointerText(const void* pointer) {
  char text[32];
  snprintf(text, sizeof(text), "%p", pointer);
  return text;
}

template <size_t N>
void CopyText(char (&out)[N], const std::string& text) {
  snprintf(out, N, "%s", text.c_str());
}

// The device state as the engine hands it out.
VexoAudioDeviceStateInfo StateInfo(VaeAudioDeviceState& state) {
  VexoAudioDeviceStateInfo info;
  const int32_t layer = state.audio_layer;
  CopyText(info.audio_layer, layer < 0 || layer > 15
                                 ? std::string("unknown")
                                 : std::string(vae_audio_layer_name(layer)));
  info.level_value_a = state.level_value_a;
  info.level_value_b = state.level_value_b;
  info.peak_level = state.peak_level;
  info.statistics_a = state.statistics_a;
  info.statistics_b = state.statistics_b;
  info.system_volume = state.system_volume;
  info.volume_flag = state.volume_flag;
  CopyText(info.device_name, state.device_name);
  CopyText(info.device_id, state.device_id);
  info.data_rate = state.data_rate.AverageRate();
  info.running = state.running;
  info.screen_on_platform_device = state.screen_on_platform_device;
  return info;
}

}  // namespace vae_engine_controls_internal

void VexoAudioEngineImp::destroy_aux_stream(::VexoAudioAuxStream* stream) {
  auto* own = dynamic_cast<VexoAudioAuxStreamImpl*>(stream);
  if (stream && !own) {
    report_api("destroy_aux_stream", {}, -3, 0, "destroy released aux stream");
    return;
  }
  destroy_aux_stream(own);
}

bool VexoAudioEngineImp::get_engine_stats(VaeEngineLevelStats* out) {
  if (!out)
    return false;
  VaeEngineLevelStats stats;
  const bool ran = invoke_sync(worker_thread_.get(), RTC_FROM_HERE, [&] {
    nbr::NBRAudioPreprocessNode* node =
        pipeline_manager_ ? pipeline_manager_->preprocess_node() : nullptr;
    if (!node)
      return;
    const nbr::PreprocessNodeStats figures = node->stats();
    stats.capture_level = figures.rms_level;
    stats.pushed_capture_level = figures.rms_level;
    stats.has_spectrum = figures.has_spectrum;
    stats.spectrum = figures.spectrum;
    stats.vad = figures.vad_indication;
  });
  if (!ran)
    return false;
  *out = stats;
  return true;
}

int32_t VexoAudioEngineImp::set_screen_device_id(const char* device_id) {
  int32_t result = -1;
  invoke_sync(worker_thread_.get(), RTC_FROM_HERE, [&] {
    if (device_manager_)
      device_manager_->set_screen_device_id(device_id);
    if (pipeline_manager_)
      result = pipeline_manager_->set_screen_device_id(device_id);
  });
  return result;
}

int32_t VexoAudioEngineImp::enable_screen_capture(bool enable,
                                                  bool is_external_source) {
  report_api("enable_screen_capture",
             {{"enable", enable ? "true" : "false"},
              {"is_external_source", is_external_source ? "true" : "false"}},
             0, 0, "");
  int32_t result = -1;
  invoke_sync(worker_thread_.get(), RTC_FROM_HERE, [&] {
    screen_need_playback_ = enable && !is_external_source;
    audio_device_process_strategy(enable ? "enable_screen_capture"
                                         : "disable_screen_capture");
    RTC_LOG(LS_INFO) << prefix("enable_screen_capture")
                     << "enable_screen_capture(), enable: " << enable
                     << ", screen_need_playback_: " << screen_need_playback_
                     << ", is_external_source: " << is_external_source;
    if (device_manager_)
      device_manager_->enable_screen_capture(enable);
    if (pipeline_manager_) {
      if (enable) {
        result =
            pipeline_manager_->start_screen_capture(is_external_source ? 1 : 0);
      } else {
        result = pipeline_manager_->stop_screen_capture();
        if (device_manager_)
          device_manager_->set_screen_device_id("");
      }
    }
    screen_capture_active_ = enable && result == 0;
    RTC_LOG(LS_INFO) << prefix("enable_screen_capture")
                     << "enable_screen_capture(), exit, ret = " << result;
  });
  return result;
}

void VexoAudioEngineImp::restart_screen_capture() {
  report_api("restart_screen_capture",
             {{"from", screen_capture_active_ ? "true" : "false"}}, 0, 0, "");
  if (pipeline_manager_ && screen_capture_active_)
    pipeline_manager_->restart_screen_capture_device();
}

void VexoAudioEngineImp::register_audio_filter(int32_t position, void* filter) {
  const std::string pointer = vae_engine_controls_internal::PointerText(filter);
  report_api("register_audio_filter",
             {{"position", std::to_string(position)}, {"filter", pointer}}, 0,
             0, "");
  if (!filter) {
    report_api("register_audio_filter",
               {{"position", std::to_string(position)}, {"filter", pointer}},
               -2, 0, "invalid filter");
    return;
  }
  invoke_sync(worker_thread_.get(), RTC_FROM_HERE, [&] {
    RTC_LOG(LS_INFO) << prefix("register_audio_filter")
                     << "register_input_filter: " << pointer
                     << ", position: " << position;
    if (!pipeline_manager_)
      return;
    // Positions 1 and 2: the pre-process node's second and first lists;
    // 3 and 4: the post-process node's first and second.
    switch (position) {
      case 1:
        pipeline_manager_->add_preprocess_filter(1, filter);
        break;
      case 2:
        pipeline_manager_->add_preprocess_filter(0, filter);
        break;
      case 3:
        pipeline_manager_->add_postprocess_filter(0, filter);
        break;
      case 4:
        pipeline_manager_->add_postprocess_filter(1, filter);
        break;
      default:
        break;
    }
  });
}

void VexoAudioEngineImp::unregister_audio_filter(int32_t position,
                                                 void* filter) {
  const std::string pointer = vae_engine_controls_internal::PointerText(filter);
  report_api("unregister_audio_filter",
             {{"position", std::to_string(position)}, {"filter", pointer}}, 0,
             0, "");
  if (!filter) {
    report_api("unregister_audio_filter",
               {{"position", std::to_string(position)}, {"filter", pointer}},
               -2, 0, "invalid filter");
    return;
  }
  invoke_sync(worker_thread_.get(), RTC_FROM_HERE, [&] {
    RTC_LOG(LS_INFO) << prefix("unregister_audio_filter")
                     << "unregister_input_filter: " << pointer
                     << ", position: " << position;
    if (!pipeline_manager_)
      return;
    switch (position) {
      case 1:
        pipeline_manager_->remove_preprocess_filter(1, filter);
        break;
      case 2:
        pipeline_manager_->remove_preprocess_filter(0, filter);
        break;
      case 3:
        pipeline_manager_->remove_postprocess_filter(0, filter);
        break;
      case 4:
        pipeline_manager_->remove_postprocess_filter(1, filter);
        break;
      default:
        break;
    }
  });
}

VexoAudioDeviceStateInfo VexoAudioEngineImp::get_capture_device_info() {
  VexoAudioDeviceStateInfo info =
      vae_engine_controls_internal::StateInfo(context_->capture_device_state);
  if (device_manager_)
    device_manager_->fill_device_state(1, &info);
  return info;
}

VexoAudioDeviceStateInfo VexoAudioEngineImp::get_playout_device_info() {
  VexoAudioDeviceStateInfo info =
      vae_engine_controls_internal::StateInfo(context_->playout_device_state);
  if (device_manager_)
    device_manager_->fill_device_state(0, &info);
  return info;
}

int32_t VexoAudioEngineImp::remove_loopback_source(int32_t source_id) {
  if (!pipeline_manager_)
    return 1;
  return pipeline_manager_->remove_loopback_source(source_id);
}

int32_t VexoAudioEngineImp::push_loopback_audio(int32_t source_id,
                                                const VaeAudioFrame& frame,
                                                int64_t timestamp) {
  if (!pipeline_manager_)
    return 1;
  return pipeline_manager_->push_loopback_audio(source_id, frame, timestamp);
}

}  // namespace vexo
