// The pipeline manager's node controls (filters, ear-monitor switches,
// loopback sources) and its screen-audio capture.
#include "audio/engine/vae_audio_screen_input_pipeline.h"
#include "audio/engine/vae_pipeline_manager.h"
#include "audio/node/audio_frame_filter.h"
#include "audio/node/nbr_audio_device_node.h"
#include "audio/node/nbr_audio_postprocess_node.h"
#include "audio/node/nbr_audio_preprocess_node.h"
#include "base/rtc/logging.h"

namespace vexo {

namespace vae_pipeline_controls_internal {

nbr::AudioFrameFilter* FilterOf(void* filter) {
  return static_cast<nbr::AudioFrameFilter*>(filter);
}

}  // namespace vae_pipeline_controls_internal

void VexoAudioPipelineManager::add_preprocess_filter(int32_t list,
                                                     void* filter) {
  if (!pre_process_ || !filter)
    return;
  nbr::AudioFrameFilter* f = vae_pipeline_controls_internal::FilterOf(filter);
  if (list == 0)
    pre_process_->add_raw_filter(f);
  else
    pre_process_->add_processed_filter(f);
}

void VexoAudioPipelineManager::remove_preprocess_filter(int32_t list,
                                                        void* filter) {
  if (!pre_process_ || !filter)
    return;
  nbr::AudioFrameFilter* f = vae_pipeline_controls_internal::FilterOf(filter);
  if (list == 0)
    pre_process_->remove_raw_filter(f);
  else
    pre_process_->remove_processed_filter(f);
}

void VexoAudioPipelineManager::add_postprocess_filter(int32_t list,
                                                      void* filter) {
  if (!post_process_ || !filter)
    return;
  nbr::AudioFrameFilter* f = vae_pipeline_controls_internal::FilterOf(filter);
  if (list == 0)
    post_process_->add_mix_filter(f);
  else
    post_process_->add_stream_filter(f);
}

void VexoAudioPipelineManager::remove_postprocess_filter(int32_t list,
                                                         void* filter) {
  if (!post_process_ || !filter)
    return;
  nbr::AudioFrameFilter* f = vae_pipeline_controls_internal::FilterOf(filter);
  if (list == 0)
    post_process_->remove_mix_filter(f);
  else
    post_process_->remove_stream_filter(f);
}

void VexoAudioPipelineManager::set_ear_monitor_enabled(bool enable) {
  if (pre_process_)
    pre_process_->set_ear_monitor_enabled(enable);
}

void VexoAudioPipelineManager::set_hf_ear_monitor_enabled(bool enable) {
  if (pre_process_)
    pre_process_->set_hf_ear_monitor_enabled(enable);
}

int32_t VexoAudioPipelineManager::push_loopback_audio(
    int32_t source_id,
    const VaeAudioFrame& frame,
    int64_t timestamp) {
  if (!loopback_)
    return 1;
  nbr::LoopbackAudioChunk chunk;
  chunk.samples = static_cast<const int16_t*>(frame.data);
  chunk.size = frame.data ? frame.size : 0;
  chunk.sample_rate = frame.sample_rate;
  chunk.channels = frame.channels;
  chunk.frame_ms = frame.timestamp_ms;
  chunk.flag = frame.flag;
  return loopback_->push(static_cast<uint64_t>(source_id), chunk,
                         static_cast<uint64_t>(timestamp));
}

int32_t VexoAudioPipelineManager::remove_loopback_source(int32_t source_id) {
  if (!loopback_)
    return 1;
  return loopback_->remove(static_cast<uint64_t>(source_id));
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
    LinkScreenPipeline(screen_pipeline_.get());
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
