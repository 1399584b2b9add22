#include "audio/engine/vae_pipeline_manager.h"

#include <utility>

#include "base/rtc/logging.h"

namespace vexo {

const char* vae_state_name(int32_t state) {
  switch (state) {
    case kNull:
      return "kNull";
    case kReady:
      return "kReady";
    case kPlaying:
      return "kPlaying";
    case kPaused:
      return "kPaused";
    default:
      return "unknown";
  }
}

void VexoAudioPipelineManager::set_audio_input_state(int32_t state) {
  RTC_LOG(LS_INFO) << "VexoAudioPipelineManager.set_audio_input_state, "
                   << vae_state_name(state);
  input_state_ = state;
}

void VexoAudioPipelineManager::set_audio_output_state(int32_t state) {
  RTC_LOG(LS_INFO) << "VexoAudioPipelineManager.set_audio_output_state, "
                   << vae_state_name(state);
  output_state_ = state;
}

int32_t VexoAudioPipelineManager::add_audio_encode_stream(int32_t stream_id) {
  return encode_.emplace(stream_id, kNull).second ? 0 : -1;
}

int32_t VexoAudioPipelineManager::remove_audio_encode_stream(
    int32_t stream_id) {
  return encode_.erase(stream_id) ? 0 : -1;
}

int32_t VexoAudioPipelineManager::add_audio_decode_stream(int32_t stream_id) {
  return decode_.emplace(stream_id, kNull).second ? 0 : -1;
}

int32_t VexoAudioPipelineManager::remove_audio_decode_stream(
    int32_t stream_id) {
  return decode_.erase(stream_id) ? 0 : -1;
}

int32_t VexoAudioPipelineManager::set_input_stream_state(int32_t state,
                                                         int32_t stream_id) {
  auto found = encode_.find(stream_id);
  if (found == encode_.end())
    return -1;
  found->second = state;
  return 0;
}

int32_t VexoAudioPipelineManager::set_output_stream_state(int32_t state,
                                                          int32_t stream_id) {
  auto found = decode_.find(stream_id);
  if (found == decode_.end())
    return -1;
  found->second = state;
  return 0;
}

std::vector<VaeCodecCapabilityEntry>
VexoAudioPipelineManager::codec_capabilities(int32_t table) const {
  auto found = capabilities_.find(table);
  return found == capabilities_.end() ? std::vector<VaeCodecCapabilityEntry>()
                                      : found->second;
}

void VexoAudioPipelineManager::set_codec_capabilities(
    int32_t table,
    std::vector<VaeCodecCapabilityEntry> entries) {
  capabilities_[table] = std::move(entries);
}

}  // namespace vexo
