/*
 * PostProcessVolumeStage: the playback volume stage of the post-process
 * node. It applies the node's playback volume (percent) to each frame
 * through a volume controller and records the node's DRC and EQ switches
 * and the frame's format in its statistics; it performs no DRC or EQ.
 * Used by the post-process node under its lock.
 */
#ifndef VOICE_DSP_POST_PROCESS_VOLUME_STAGE_H_
#define VOICE_DSP_POST_PROCESS_VOLUME_STAGE_H_

#include <stdint.h>

#include <memory>

#include "voice/base/nbr_audio_frame.h"
#include "voice/signal/nbr_audio_volume_controller.h"

namespace nbr {

struct PostProcessVolumeStats {
  bool drc_enable = false;
  bool eq_enable = false;
  int32_t sample_rate_hz = 0;
  int32_t num_channels = 0;
  float applied_volume = 0.0f;  // percent
  int32_t volume_percent = 100;
};

class PostProcessVolumeStage {
 public:
  PostProcessVolumeStage() = default;
  virtual ~PostProcessVolumeStage() = default;

  // Switches off, volume 100, a new volume controller.
  virtual int32_t Init();
  virtual void SetDrcEnable(bool enable) { drc_enable_ = enable; }
  virtual void SetEqEnable(bool enable) { eq_enable_ = enable; }
  virtual void SetVolume(int32_t percent) { volume_percent_ = percent; }
  // Applies the volume (unless 100) and fills the statistics.
  virtual int32_t Process(NBRAudioFrame* frame);
  virtual const PostProcessVolumeStats* GetStats() const { return &stats_; }

 private:
  bool drc_enable_ = false;
  bool eq_enable_ = false;
  int32_t volume_percent_ = 100;
  std::unique_ptr<NBRAudioVolumeController> controller_;
  PostProcessVolumeStats stats_;
};

}  // namespace nbr

#endif  // VOICE_DSP_POST_PROCESS_VOLUME_STAGE_H_
