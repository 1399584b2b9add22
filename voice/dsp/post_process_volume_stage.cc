#include "voice/dsp/post_process_volume_stage.h"

namespace nbr {

int32_t PostProcessVolumeStage::Init() {
  drc_enable_ = false;
  eq_enable_ = false;
  volume_percent_ = 100;
  controller_ = std::make_unique<NBRAudioVolumeController>();
  return 0;
}

int32_t PostProcessVolumeStage::Process(NBRAudioFrame* frame) {
  if (frame == nullptr)
    return 0;
  float applied = 100.0f;
  if (volume_percent_ != 100) {
    if (!controller_)
      controller_ = std::make_unique<NBRAudioVolumeController>();
    controller_->SetGain(volume_percent_ / 100.0);
    controller_->ProcessFrame(frame);
    applied = static_cast<float>(volume_percent_);
  }
  stats_.drc_enable = drc_enable_;
  stats_.eq_enable = eq_enable_;
  stats_.sample_rate_hz = frame->sample_rate_hz();
  stats_.num_channels = static_cast<int32_t>(frame->num_channels());
  stats_.applied_volume = applied;
  stats_.volume_percent = volume_percent_;
  return 0;
}

}  // namespace nbr
