/*
 * The part of the audio engine's pipeline configuration that belongs to the
 * mixing nodes: the device states and routing switches they read, the send
 * streams' status records the input mix node writes and the playback
 * statistics the playback mixer node writes. It is a member of the engine's
 * context record (VaeAudioContext::mixing), which the nodes reach through
 * NodeCompositeContext.
 *
 * The switches are atomics: the engine's worker and device threads write
 * them while the capture and render threads read them. The status records
 * are made by the engine when a send stream is added, before the input mix
 * node gets the stream's output port, and the node writes into them only
 * from its own cycles.
 */
#ifndef AUDIO_VAE_MIXING_CONTEXT_H_
#define AUDIO_VAE_MIXING_CONTEXT_H_

#include <stdint.h>

#include <atomic>
#include <map>

namespace nbr {

// A send stream's status record in the pipeline configuration.
struct VaeInputMixStatus {
  int32_t mix_mask = 0;
  int32_t out_sample_rate = 0;
  int32_t out_channels = 0;
  int32_t out_peak = 0;
};

// The playback statistics the playback mixer node writes after every mixed
// pull.
struct VaePlaybackStats {
  int32_t headset_monitor_gain = 100;
  double file_rms_level = 127;
  double file_duration = 0;
  double ducking_rtf = 0;
  double aux_input_rms = 127;
  double speech_input_rms = 127;
  double aux_output_rms = 127;
  double speech_output_rms = 127;
};

}  // namespace nbr

namespace vexo {

struct VaeMixingPipelineContext {
  // The real recording device and the playout device run.
  std::atomic<bool> recording_device_running{false};
  std::atomic<bool> playout_device_running{false};
  // Playout routing: a headset is the output, and the ear monitor is routed
  // to it by the device rather than mixed by the playback mixer.
  std::atomic<bool> headset_on{false};
  std::atomic<bool> ear_monitor_route{false};
  // 1: music gets an echo reference of its own (the front reference);
  // other values keep it in the voice reference; below 0: not configured.
  std::atomic<int32_t> reference_mode{-1};
  // One record per send stream id.
  std::map<int32_t, nbr::VaeInputMixStatus> input_mix_status;
  nbr::VaePlaybackStats playback_stats;
};

}  // namespace vexo

#endif  // AUDIO_VAE_MIXING_CONTEXT_H_
