/*
 * What the video encode nodes read and write besides their own state:
 *  - NBRVideoEncodeConfig, the video-encode section of the engine's video
 *    settings (encoder switches, key-frame rules, the skip gate thresholds,
 *    the thread tables) together with the engine-wide values the encode
 *    side reads at run time (round-trip time, multi-slice switches);
 *  - NBRVideoEncodeLayerFeedback, one per layer of a send stream: the
 *    requests and feedback that other nodes leave for the layer's encoder
 *    (key-frame requests, FIR/PLI times, gate value, feedback frame rate,
 *    override bitrate);
 *  - NBRVideoEncodeLayerStatistics, one per layer: the encode side's
 *    counters and samples.
 * Values written while encoders run are atomic; the samples and texts of
 * the statistics sit under the record's mutex.
 */
#ifndef MEDIA_ENGINE_CONTEXT_NBR_VIDEO_ENCODE_CONFIG_H_
#define MEDIA_ENGINE_CONTEXT_NBR_VIDEO_ENCODE_CONFIG_H_

#include <stdint.h>

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/media/nbr_metrics.h"

namespace nbr {

// One row of a thread table: frames of at least width x height pixels use
// `threads` encoder threads.
struct NBREncodeThreadEntry {
  int32_t width = 0;
  int32_t height = 0;
  int32_t threads = 1;
};

struct NBRVideoEncodeConfig {
  // Priority of "video_encode_thread" (-100: none given).
  int32_t thread_priority = -100;
  // Key-frame requests answered without the minimum interval.
  std::optional<int32_t> key_frame_responses;
  // The adaptive reference's parameter and switches.
  int32_t adaptive_ref_param = 0;
  std::optional<bool> ltr_enabled;
  std::optional<int32_t> ltr_count;
  // The encoder is created with the first frame instead of at thread start.
  bool lazy_encoder_creation = false;
  // Frame rate of layers in boot mode; the input limiter's reference.
  int32_t boot_frame_rate = 15;
  // The input frame-rate limiter runs even in multi-slice mode.
  bool force_frame_limiter = false;
  // The far end's frame-rate feedback may lower a layer's frame rate.
  bool end_to_end_fps_feedback = false;
  // A VideoToolbox layer re-enabled after this long (ms) is re-created.
  std::optional<int32_t> reenable_interval_ms;
  // OpenH264's motion estimation of large screen pictures (absent: unset).
  std::optional<int32_t> fast_motion_estimation;
  int32_t camera_key_frame_interval = 1000;
  int32_t screen_key_frame_interval = 1000;
  std::optional<int32_t> vbv_buffer_seconds;
  bool face_qp_enabled = false;
  int32_t face_qp_param = 0;
  int32_t scene_change_value = 0;
  uint8_t scene_change_flag = 0;
  // Quality values reported by the encoder, per stream kind, and their
  // period in frames.
  std::optional<bool> camera_quality_metrics;
  std::optional<bool> screen_quality_metrics;
  std::optional<int32_t> quality_metrics_period;
  bool low_latency = false;
  // Per codec type (0 H.264, 1 VexoVC1, 5 VexoVC1Scc): the thread table;
  // absent codecs use the built-in one.
  std::map<uint8_t, std::vector<NBREncodeThreadEntry>> thread_tables;
  // Bitrate adjuster choice.
  bool fps_monitor = false;
  bool hardware_fixed_framerate = false;
  bool external_vbv = false;
  int32_t vbv_buffer_ms = 500;
  int32_t vbv_max_drop_ms = 7000;
  // Large texture downscales: their filter, and whether such frames are
  // first converted to I420 in CPU memory.
  int32_t large_downscale_filter = 3;
  bool large_downscale_to_i420 = false;
  // Every N-th encoded frame carries its digest in the SEI (0: none).
  int32_t hash_interval = 0;
  // Key-frame rules of the section.
  bool pacer_check = false;
  int32_t rtt_factor = 0;
  int64_t camera_key_interval_ms = 1000;
  uint32_t super_p_period = 0;
  int32_t super_p_as_key = 0;
  uint32_t callback_frame_interval = 0;

  // Engine-wide values.
  std::atomic<bool> multi_slice_feature{false};
  std::atomic<bool> multi_slice_mode{false};
  // 3: the stream-memory pool of each layer is doubled.
  int32_t encode_mode = 0;
  std::atomic<uint32_t> rtt_ms{0};
  int64_t screen_key_interval_ms = 1000;
  int64_t low_bitrate_key_interval_ms = 1000;
  int32_t low_bitrate_threshold = 0;
  // Skip gate thresholds by stream kind.
  int64_t camera_skip_enter = INT64_MAX;
  int64_t camera_skip_leave = INT64_MAX;
  int64_t screen_skip_enter = INT64_MAX;
  int64_t screen_skip_leave = INT64_MAX;
  std::atomic<int32_t> camera_stall_threshold_ms{500};
  // Encoded frames the encoders could not allocate memory for.
  std::atomic<int64_t> allocation_failures{0};
};

struct NBRVideoEncodeLayerFeedback {
  // Read and cleared by the encoder side.
  std::atomic<bool> key_frame_request{false};
  // When the pacer last sent a key or SP frame of the layer (ms, -1 none).
  std::atomic<int64_t> last_key_frame_sent_ms{-1};
  std::atomic<int64_t> last_sp_frame_sent_ms{-1};
  // The skip gate's input.
  std::atomic<int64_t> skip_gate_value{0};
  // The far end's frame rate (0: none).
  std::atomic<int32_t> feedback_frame_rate{0};
  // The rate entry: an override bitrate used while set.
  std::atomic<bool> has_rate_entry{false};
  std::atomic<int32_t> override_bitrate{0};
};

struct NBRVideoEncodeLayerStatistics {
  // Input.
  NbrRateStatistics input_rate{1000, 10};
  NbrRateStatistics accepted_rate{1000, 10};
  std::atomic<int64_t> limiter_drops{0};
  std::atomic<int64_t> queue_drops{0};
  std::atomic<int32_t> queue_size{0};
  std::atomic<int64_t> layer_off_drops{0};
  std::atomic<int64_t> gate_drops{0};
  std::atomic<int64_t> rate_drops{0};
  std::atomic<int64_t> scale_or_encoder_drops{0};
  // Encoder.
  std::atomic<int64_t> frames_to_encoder{0};
  NbrRateStatistics encode_rate{1000, 10};
  std::atomic<int64_t> encoder_creations{0};
  std::atomic<int64_t> encoder_errors{0};
  std::atomic<int32_t> target_bitrate{0};
  std::atomic<int32_t> frame_rate{0};
  std::atomic<int32_t> face_qp_result{-1};
  std::atomic<int32_t> key_frames_filtered{0};
  std::atomic<int32_t> key_frames_ignored{0};
  std::atomic<uint8_t> ltr_flag{0};
  std::atomic<int32_t> ltr_state{0};
  std::atomic<int32_t> ltr_count{0};
  // Decimal digits of the encode status (tens: thread priority).
  std::atomic<uint64_t> encode_status{0};
  // Output.
  std::atomic<int64_t> key_frames{0};
  std::atomic<int64_t> delta_frames{0};
  std::atomic<int64_t> sp_frames{0};
  std::atomic<int64_t> frames_between_key_frames{0};
  std::atomic<int32_t> last_key_frame_qp{-1};
  std::atomic<int64_t> frames_without_output{0};
  std::atomic<int32_t> width{0};
  std::atomic<int32_t> height{0};
  std::atomic<int32_t> frames_in_flight{0};
  NbrRateStatistics output_rate{1000, 10};
  NbrRateStatistics output_bit_rate{1000, 10};
  NbrRateStatistics sei_bit_rate{1000, 10};
  NbrRateStatistics hash_rate{1000, 10};
  NbrRateStatistics latency_rate{1000, 10};
  // Stall counters of the encoder input.
  NbrStallCounter input_stalls{500};
  NbrStallCounter output_stalls{500};

  // Under `mutex`.
  mutable std::mutex mutex;
  std::string codec_name;
  std::string implementation;
  std::string stream_kind;
  NbrWindowedSamples qp{300};
  NbrWindowedSamples key_frame_sizes{30};
  NbrWindowedSamples delta_frame_sizes{300};
  NbrWindowedSamples sp_frame_sizes{30};
  NbrWindowedSamples latency_ms{300};
  NbrWindowedSamples encode_duration_us{300};
  NbrWindowedSamples input_delay_us{300};
  // Temporal id + 1 of each frame.
  NbrWindowedSamples temporal_ids{300};
  // Quality values x 10, key frames and others.
  NbrWindowedSamples key_frame_quality{30};
  NbrWindowedSamples frame_quality{300};
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_CONTEXT_NBR_VIDEO_ENCODE_CONFIG_H_
