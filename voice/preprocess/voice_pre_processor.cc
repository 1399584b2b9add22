#include "voice/preprocess/voice_pre_processor.h"

namespace nbr {

void VXDefaultPreProcessImpl::set_router_changed(bool value) {
  std::lock_guard<std::mutex> lock(mutex_);
  router_changed_ = value;
}

void VXDefaultPreProcessImpl::set_aec_scene(int32_t value) {
  std::lock_guard<std::mutex> lock(mutex_);
  aec_scene_ = value;
}

int32_t VXDefaultPreProcessImpl::get_aec_scene() {
  std::lock_guard<std::mutex> lock(mutex_);
  return aec_scene_;
}

void VXDefaultPreProcessImpl::set_front_aec_config(const PrepAecConfig& value) {
  std::lock_guard<std::mutex> lock(mutex_);
  front_aec_ = value;
}

PrepAecConfig VXDefaultPreProcessImpl::get_front_aec_config() {
  std::lock_guard<std::mutex> lock(mutex_);
  return front_aec_;
}

void VXDefaultPreProcessImpl::set_aec_config(const PrepAecConfig& value) {
  std::lock_guard<std::mutex> lock(mutex_);
  aec_ = value;
}

PrepAecConfig VXDefaultPreProcessImpl::get_aec_config() {
  std::lock_guard<std::mutex> lock(mutex_);
  return aec_;
}

void VXDefaultPreProcessImpl::set_ans_config(const PrepAnsConfig& value) {
  std::lock_guard<std::mutex> lock(mutex_);
  ans_ = value;
}

PrepAnsConfig VXDefaultPreProcessImpl::get_ans_config() {
  std::lock_guard<std::mutex> lock(mutex_);
  return ans_;
}

void VXDefaultPreProcessImpl::set_model_path_config(
    const PrepModelPathConfig& value) {
  std::lock_guard<std::mutex> lock(mutex_);
  model_path_ = value;
}

PrepModelPathConfig VXDefaultPreProcessImpl::get_model_path_config() {
  std::lock_guard<std::mutex> lock(mutex_);
  return model_path_;
}

void VXDefaultPreProcessImpl::set_peltra_ns_config(
    const PrepPeltraNsConfig& value) {
  std::lock_guard<std::mutex> lock(mutex_);
  peltra_ns_ = value;
}

PrepPeltraNsConfig VXDefaultPreProcessImpl::get_peltra_ns_config() {
  std::lock_guard<std::mutex> lock(mutex_);
  return peltra_ns_;
}

void VXDefaultPreProcessImpl::set_agc_config(const PrepAgcConfig& value) {
  std::lock_guard<std::mutex> lock(mutex_);
  agc_ = value;
}

PrepAgcConfig VXDefaultPreProcessImpl::get_agc_config() {
  std::lock_guard<std::mutex> lock(mutex_);
  return agc_;
}

void VXDefaultPreProcessImpl::set_vad_config(const PrepVadConfig& value) {
  std::lock_guard<std::mutex> lock(mutex_);
  vad_ = value;
}

PrepVadConfig VXDefaultPreProcessImpl::get_vad_config() {
  std::lock_guard<std::mutex> lock(mutex_);
  return vad_;
}

void VXDefaultPreProcessImpl::set_mic_select(int32_t value) {
  std::lock_guard<std::mutex> lock(mutex_);
  mic_select_ = value;
}

int32_t VXDefaultPreProcessImpl::get_mic_select() {
  std::lock_guard<std::mutex> lock(mutex_);
  return mic_select_;
}

void VXDefaultPreProcessImpl::set_headset_on(bool value) {
  std::lock_guard<std::mutex> lock(mutex_);
  headset_on_ = value;
}

bool VXDefaultPreProcessImpl::get_headset_on() {
  std::lock_guard<std::mutex> lock(mutex_);
  return headset_on_;
}

void VXDefaultPreProcessImpl::set_audio_router(const std::string& value) {
  std::lock_guard<std::mutex> lock(mutex_);
  audio_router_ = value;
}

std::string VXDefaultPreProcessImpl::get_audio_router() {
  std::lock_guard<std::mutex> lock(mutex_);
  return audio_router_;
}

std::unique_ptr<VoicePreProcessor> CreateVoicePreProcessor() {
  return std::make_unique<VXDefaultPreProcessImpl>();
}

}  // namespace nbr
