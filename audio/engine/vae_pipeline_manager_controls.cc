// The pipeline manager's node controls (filters, ear-monitor switches,
// loopback sources) and its screen-audio capture.
#include "audio/engine/vae_audio_screen_input_pipeline.h"
#include "audio/engine/vae_pipeline_manager.h"
#include "base/engine/not_available.h"
#include "base/rtc/logging.h"

namespace vexo {

// The pre-process, post-process and loopback device nodes are not part of
// this system's pipelines yet: the controls that need them say so.

void VexoAudioPipelineManager::add_preprocess_filter(int32_t, void*) {
  ReportNotAvailable("audio pipeline manager", "add_preprocess_filter");
}

void VexoAudioPipelineManager::remove_preprocess_filter(int32_t, void*) {
  ReportNotAvailable("audio pipeline manager", "remove_preprocess_filter");
}

void VexoAudioPipelineManager::add_postprocess_filter(int32_t, void*) {
  ReportNotAvailable("audio pipeline manager", "add_postprocess_filter");
}

void VexoAudioPipelineManager::remove_postprocess_filter(int32_t, void*) {
  ReportNotAvailable("audio pipeline manager", "remove_postprocess_filter");
}

void VexoAudioPipelineManager::set_ear_monitor_enabled(bool) {
  ReportNotAvailable("audio pipeline manager", "set_ear_monitor_enabled");
}

void VexoAudioPipelineManager::set_hf_ear_monitor_enabled(bool) {
  ReportNotAvailable("audio pipeline manager", "set_hf_ear_monitor_enabled");
}

int32_t VexoAudioPipelineManager::push_loopback_audio(int32_t,
                                                      const VaeAudioFrame&,
                                                      int64_t) {
  // 1: no loopback device node takes the audio.
  ReportNotAvailable("audio pipeline manager", "push_loopback_audio");
  return 1;
}

int32_t VexoAudioPipelineManager::remove_loopback_source(int32_t) {
  ReportNotAvailable("audio pipeline manager", "remove_loopback_source");
  return 1;
}

void VexoAudioPipelineManager::destroy_screen_pipeline(
    VaeAudioScreenInputPipeline* pipeline) {
  delete pipeline;
}

VaeAudioScreenInputPipeline* VexoAudioPipelineManager::screen_input_pipeline() {
  if (!screen_pipeline_) {
    screen_pipeline_.reset(new VaeAudioScreenInputPipeline(
        context_, [this](const nbr::NBRMessage& message) {
          // 0 when the engine took the report.
          return on_pipeline_message(message) != 0 ? 0 : 4;
        }));
    screen_pipeline_ptr_.store(screen_pipeline_.get());
  }
  return screen_pipeline_.get();
}

int32_t VexoAudioPipelineManager::set_screen_device_id(const char* id) {
  return screen_input_pipeline()->set_screen_device_id(id);
}

int32_t VexoAudioPipelineManager::start_screen_capture(int32_t source_index) {
  return screen_input_pipeline()->start_screen_capture(source_index);
}

int32_t VexoAudioPipelineManager::stop_screen_capture() {
  return screen_input_pipeline()->stop_screen_capture();
}

int32_t VexoAudioPipelineManager::push_external_screen_buffer(
    VaeAudioBuffer* buffer) {
  VaeAudioScreenInputPipeline* pipeline = screen_pipeline_ptr_.load();
  if (!pipeline) {
    RTC_LOG(LS_WARNING) << "screen_input_node or capture device is nullptr!";
    return -1;
  }
  return pipeline->push_external_screen_buffer(buffer);
}

void VexoAudioPipelineManager::restart_screen_capture_device() {
  screen_input_pipeline()->restart_screen_capture_device();
}

}  // namespace vexo
