/*
 * The configuration record of one audio jitter buffer node. The node owns
 * it and hands its address to the delay manager, the peak detectors and the
 * buffer level smoother, which read their fields whenever they need them.
 * Fields start at the defaults below; the node replaces most of them from the
 * engine parameters at configuration. Not thread safe: read and written
 * under the node's mutex.
 */
#ifndef MEDIA_ENGINE_AUDIO_JITTER_BUFFER_AUDIO_JITTER_BUFFER_CONFIG_H_
#define MEDIA_ENGINE_AUDIO_JITTER_BUFFER_AUDIO_JITTER_BUFFER_CONFIG_H_

#include <stdint.h>

#include "media_engine/framework/nbr_node_settings.h"

namespace nbr {

class AudioJitterBufferConfig : public NBRNodeSettings {
 public:
  ~AudioJitterBufferConfig() override = default;

  uint32_t pipeline_id = 0;
  uint32_t reserved = 0;
  uint32_t min_delay_ms = 0;
  uint32_t max_delay_ms = 2000;
  bool enable_rtx_handling = false;
  uint32_t max_packets_in_buffer = 150;
  uint32_t max_nack_list_size = 250;
  bool steady_tick_clock = true;
  uint32_t audio_stall_threshold_ms = 80;
  uint32_t buffer_level = 12;
  uint32_t buffer_level_range = 4;
  bool enable_adapt_scale = false;
  bool filtered_delay_in_dtx = true;
  bool enable_multi_check_peak = false;
  uint32_t peak_min_peak_hold_ms_level0 = 4000;
  uint32_t peak_max_peak_hold_ms_level0 = 10000;
  uint32_t peak_max_peak_height_ms_level0 = 5000;
  uint32_t peak_min_peak_hold_ms_level1 = 8000;
  uint32_t peak_max_peak_hold_ms_level1 = 20000;
  uint32_t peak_max_peak_height_ms_level1 = 400;
  uint32_t peak_min_peak_hold_ms_level2 = 30000;
  uint32_t peak_max_peak_hold_ms_level2 = 50000;
  uint32_t peak_max_peak_height_ms_level2 = 200;
  bool enable_quick_respond_histogram = false;
  int32_t quick_respond_histogram_version = 0;
  float quick_respond_up_alpha = 0.99f;
  float quick_respond_up_alpha_default = 0.9993f;
  int32_t qr_adaptive_min_packets_current_delay = 8;
  int32_t qr_adaptive_max_packets_current_delay = 20;
  int32_t qr_adaptive_min_packets_current_iat = 8;
  int32_t qr_adaptive_max_packets_current_iat = 20;
  int32_t nack_threshold_packets = 2;
  int32_t audio_nack_mode = 0;
  int32_t plc_hold_ms = 10000;
  int32_t plc_min_delay_ms = 120;
  int32_t max_plc_fb_consecutive_num = 8;
  bool disable_neteq_flush = false;
  float limit_probability = 0.97f;
  int32_t max_history_ms = 1000;
  int32_t max_nack_request_times = 15;
  bool enable_jb_hold_in_dtx = false;
  int32_t force_play_threshold_ms = 0;
  bool jb_not_stretch_in_dtx_cng = true;
  bool jb_rm_duplicates = false;
  bool jb_optimized_peak = true;
  int32_t jb_cover_high_jitter_ms = 2560;
  bool jb_share_dtx_constraint_avsync = false;
  bool jb_disorder_hist = true;
  int32_t min_declined_interval_ms = 1000;
  bool jb_peak_ignore_reordered = false;
  bool is_screen_audio = false;
  bool enable_target_level_unit_ms = false;
  int32_t target_level_unit_ms = 20;
  int32_t nack_interval_ms = 20;
  bool jb_adapt_aging = false;
  int32_t local_audio_lt_mute_ms = 0;
  bool payload_extensions = false;
  int32_t rm_duplicates_gain_ms = 0;
  uint32_t residual_loss_min_wait_ms = 0;
  int32_t max_span_delay_ms = 0;
  int32_t outlier_index_threshold = 0;
  bool adapt_reordered_hist_pct = false;
  bool new_iat_calculation = false;
  int32_t level_shift_threshold = 0;
  bool delay_opt_when_no_mute = false;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_AUDIO_JITTER_BUFFER_AUDIO_JITTER_BUFFER_CONFIG_H_
