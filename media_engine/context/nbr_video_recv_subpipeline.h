/*
 * Records of a video receive pipeline in the global context: the
 * sub-pipeline context with the track's decode-control handle, the optional
 * NBRVideoReceiveTrackStatisticsGroup, and the engine-wide video receive
 * settings block.
 */
#ifndef MEDIA_ENGINE_CONTEXT_NBR_VIDEO_RECV_SUBPIPELINE_H_
#define MEDIA_ENGINE_CONTEXT_NBR_VIDEO_RECV_SUBPIPELINE_H_

#include <stdint.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/media/nbr_metrics.h"
#include "media_engine/estimators/nbr_receive_statistics.h"

namespace nbr {

// One negotiated payload type of a received video stream.
struct NBRVideoRecvCodec {
  uint8_t payload_type = 0;
  std::string name;
  std::vector<std::pair<std::string, std::string>> parameters;
};

class NBRVideoRecvSubpipelineContext {
 public:
  std::vector<NBRVideoRecvCodec> codec_list;
  // Stored by the video decode pipeline from its configuration.
  std::shared_ptr<void> receive_context;
  uint8_t state = 0;
  // The application's local video processing values (never negative).
  std::atomic<int32_t> local_video_process_first{0};
  std::atomic<int32_t> local_video_process_second{0};
  // 1: decode usage from decode-time windows; otherwise from frame rates.
  uint8_t decode_mode = 0;
  uint8_t switch_a = 1;
  int64_t counter_a = 0;
  int32_t value_a = 0;
  std::array<uint8_t, 48> reserved_a{};
  int32_t value_b = 0;
  int64_t counter_b = 0;
  bool switch_b = true;
  std::array<uint8_t, 32> reserved_b{};
  bool switch_c = false;
  bool switch_d = true;
  // Installed by the video receive track and the parameter adaptors.
  std::shared_ptr<void> video_decode_control_;
  // 0 lets a key-frame request become a FIR (with the extended key-frame
  // switch); otherwise it travels in the PLI extension.
  int32_t key_frame_request_value = 0;
  // The last sender report, written by the RTCP receive node.
  uint32_t last_sr_ntp_seconds = 0;
  uint32_t last_sr_ntp_fraction = 0;
  uint32_t last_sr_rtp_timestamp = 0;
  // Set while the stream carries screen content (content type 1, as the
  // video jitter buffer reports it); stalls then count from 1500 ms.
  std::atomic<bool> screen_content{false};
  // The configuration word of the stream's current decoder and the RTP
  // timestamp of the last key (or refresh) frame decoded.
  std::atomic<uint32_t> decoder_config{0};
  std::atomic<uint32_t> last_key_frame_rtp_timestamp{0};
  // Set when decoded pictures stay in native handles.
  bool native_handle = false;
};

class NBRVideoReceiveTrackStatisticsGroup {
 public:
  NBRVideoReceiveTrackStatisticsGroup();
  ~NBRVideoReceiveTrackStatisticsGroup();

  std::array<uint8_t, 76> reserved_a{};
  NbrWindowedSamples samples{60};
  int64_t counter_a = 0;
  NbrStallCounter stall_a{500};
  NbrStallCounter stall_b{500};
  int64_t counter_b = 0;
  NBRSequenceArrivalTracker arrivals{500, 1000};
  int32_t ids[4] = {-1, 0, -1, 0};
  std::string texts[3];
  NbrRateStatistics rate_a{100, 20};
  int64_t counter_c = 0;
  NbrRateStatistics frame_rate_decoder_input{100, 20};
  NbrRateStatistics frame_rate_decoded{100, 20};
  NbrRateStatistics frame_rate_decode_error{100, 20};
  int32_t value_a = 0;
  // Percent; written by the video perf controller, -1 until evaluated.
  std::atomic<int32_t> decode_usage{-1};
  std::array<uint8_t, 26> reserved_b{};
  std::atomic<uint32_t> decoder_cache_frame_count{0};
  int64_t counters[6] = {};
  std::unique_ptr<NbrStallCounter> stalls_a[4];
  // The third is the decode elapse window, the fourth the post-decode one.
  std::unique_ptr<NbrWindowedSamples> windows[6];
  std::array<uint8_t, 41> reserved_c{};
  NbrRateStatistics rate_b{100, 20};
  int64_t counter_d = 0;
  std::unique_ptr<NbrStallCounter> stalls_b[4];
  NbrStallCounter stall_c{500};
  NbrStallCounter stall_d{1500};
  std::array<uint8_t, 28> reserved_d{};
  NbrRateStatistics rate_c{100, 10};
  NbrRateStatistics recv_framerate{100, 20};
  NbrRateStatistics rate_d{100, 10};
  NbrRateStatistics rate_e{100, 20};
  // What the RTCP sender's performance notification reports; written and
  // read under `decode.text_mutex`.
  std::string decoder_name;
  std::unique_ptr<NbrWindowedSamples> level_samples;  // may be absent
  int32_t size_a = 0;
  int32_t size_b = 0;

  // What the video jitter buffer node writes. SSRCs seen for the first
  // time: a rate meter and the count.
  NbrRateStatistics new_ssrc_rate{100, 20};
  std::atomic<int32_t> ssrc_count{0};
  // Frames handed to the frame buffer.
  NbrRateStatistics frames_to_frame_buffer_rate{100, 20};
  std::atomic<int32_t> key_frames_completed{0};
  std::atomic<int32_t> delta_frames_completed{0};
  std::atomic<int32_t> marked_frames{0};
  // The frame buffer's frame count after each insertion.
  NbrWindowedSamples frame_count_samples{60};
  // Six stall counters; every payload sets their last packet time. The
  // first counts frames reaching the frame buffer, the second the same
  // against the engine's stall threshold, the fifth takes that threshold
  // on every payload.
  static constexpr int kStallCounters = 6;
  std::unique_ptr<NbrStallCounter> stall_counters[kStallCounters];
  // Frames assembled by the packet buffers: two rate meters, and the
  // packet buffers' key and delta frame counts and used slots summed after
  // each assembled frame. `key_versus_delta` is the key count while only
  // key frames were counted, minus the delta count while only delta frames
  // were, and keeps its value once both kinds arrived.
  NbrRateStatistics assembled_frame_rates[2] = {{100, 20}, {100, 20}};
  std::atomic<int64_t> packet_buffer_keyframes{0};
  std::atomic<int64_t> packet_buffer_deltaframes{0};
  std::atomic<int64_t> packet_buffer_used_slots{0};
  std::atomic<int64_t> key_versus_delta{0};
  // The video timing's values after each completed frame (ms).
  struct Timings {
    std::atomic<int32_t> last_decode{0};
    std::atomic<int32_t> required_decode{0};
    std::atomic<int32_t> applied_delay{0};
    std::atomic<int32_t> target_delay{0};
    std::atomic<int32_t> jitter_delay{0};
    std::atomic<int32_t> min_playout_delay{0};
    std::atomic<int32_t> render_delay{0};
  } timings;
  // The A/V synchronization of the last sync pass (ms): the delays it
  // compared, the relative delay, the remote clock offsets and whether they
  // were used, and the audio and video targets it set.
  struct AvSyncFigures {
    std::atomic<int32_t> audio_delay{0};
    std::atomic<int32_t> video_delay{0};
    std::atomic<int32_t> relative_delay{0};
    std::atomic<int64_t> audio_offset{0};
    std::atomic<int64_t> video_offset{0};
    std::atomic<bool> offsets_used{false};
    std::atomic<int32_t> audio_target{0};
    std::atomic<int32_t> video_target{0};
  } av_sync;
  // The jitter estimator's model after each completed frame.
  struct JitterFigures {
    std::atomic<int32_t> inverse_slope{0};
    std::atomic<int32_t> offset_ms{0};
    std::atomic<int32_t> noise_threshold_ms{0};
    std::atomic<int32_t> max_frame_size{0};
    std::atomic<int32_t> avg_frame_size{0};
  } jitter;

  // What the render node writes: the render rate and count, five stall
  // counters of rendered frames and a sixth whose threshold follows the
  // stream's content, and the delay from decoder output to render (ms).
  NbrRateStatistics render_rate{100, 20};
  std::atomic<int64_t> rendered_frames{0};
  static constexpr int kRenderStallCounters = 5;
  NbrStallCounter render_stalls[kRenderStallCounters] = {
      NbrStallCounter(200), NbrStallCounter(500), NbrStallCounter(1000),
      NbrStallCounter(2000), NbrStallCounter(4000)};
  NbrStallCounter render_stall_threshold{500};
  NbrWindowedSamples decode_to_render_delay{60};

  // What the decode node writes. The receive frame rate it reads is
  // `recv_framerate`; its input, decoded and error rates are
  // `frame_rate_decoder_input`, `frame_rate_decoded` and
  // `frame_rate_decode_error`; its cached frames `decoder_cache_frame_count`.
  struct DecodeFigures {
    NbrRateStatistics received_bits{100, 20};
    std::atomic<int64_t> units_in{0};
    std::atomic<int64_t> key_frames_in{0};
    std::atomic<int64_t> units_to_decoder{0};
    std::atomic<int64_t> decoded_pictures{0};
    std::atomic<int64_t> errors{0};
    // Codes 2001..2016 at 0..15 and 2018 at 16; each stops at 9.
    static constexpr int kErrorCodes = 17;
    std::atomic<uint8_t> error_codes[kErrorCodes] = {};
    std::atomic<int64_t> key_frame_requests{0};
    std::atomic<int32_t> output_width{0};
    std::atomic<int32_t> output_height{0};
    std::atomic<int32_t> output_pixel_format{0};
    std::atomic<int32_t> output_memory_type{0};
    std::atomic<uint64_t> strategy_status{0};
    std::atomic<int64_t> init_time_ms{0};
    std::atomic<int64_t> first_decode_time_us{0};
    std::atomic<int32_t> peak_value{0};
    std::atomic<uint32_t> decoder_config{0};
    NbrWindowedSamples receive_to_decode_us{60};
    NbrWindowedSamples decode_duration_ms{60};
    NbrWindowedSamples push_duration_ms{60};
    // Units in, units in against the stall threshold, pictures out,
    // pictures out against the stall threshold.
    NbrStallCounter stalls[4] = {NbrStallCounter(500), NbrStallCounter(500),
                                 NbrStallCounter(500), NbrStallCounter(500)};
    // Implementation and codec names, under `text_mutex`.
    std::mutex text_mutex;
    std::string implementation_name;
    std::string codec_name;
  } decode;
};

// The name the jitter buffer parts use for the group.
using NBRVideoReceiveTrackStatistics = NBRVideoReceiveTrackStatisticsGroup;

// Polymorphic entries of the video receive settings.
class NBRVideoRecvSettingsEntry {
 public:
  virtual ~NBRVideoRecvSettingsEntry() = default;
};

struct NBRVideoRecvSettings {
  NBRVideoRecvSettings() { contexts.max_load_factor(1.0f); }

  uint8_t flags_a[13] = {};
  int64_t value_a = -1;
  int32_t value_b = -1;
  uint8_t value_c = 0;
  uint16_t value_d = 0;
  uint8_t flags_b[3] = {0, 0, 0};
  int32_t value_64 = 64;
  int64_t value_e = 0;
  int16_t value_f = 0;
  int32_t priority = -100;
  bool flag_c = false;
  std::vector<std::unique_ptr<NBRVideoRecvSettingsEntry>> entries;
  uint8_t value_g = 0;
  uint8_t value_5 = 5;
  uint8_t configured_a = 0;
  uint8_t configured_b = 0;
  uint8_t configured_c = 0;
  int32_t configured_1 = 1;
  int32_t configured_30 = 30;
  std::unordered_map<int32_t, std::unique_ptr<NBRVideoRecvSubpipelineContext>>
      contexts;

  // The decode configuration the engine configuration fills (keys of
  // "engine_videocodec"); read by the video decode nodes when they start
  // and when they choose a decoder. Optional values: absent takes the
  // default given here.
  struct Decode {
    // Present: true forces hardware, false software (set per peer
    // connection).
    std::optional<bool> h264_forced_hardware;
    std::optional<bool> vexovc1_forced_hardware;
    std::optional<bool> h264_hw_permission{true};
    std::optional<bool> h264_hw_permission_codec_switch{true};
    std::optional<bool> vexovc1_hw_permission{true};
    std::optional<bool> vexovc1_own_sw_decoder{true};
    std::optional<bool> vexovc1_ffmpeg_decoding{true};
    std::optional<bool> hw_option_first;
    std::optional<bool> hw_option_second;
    std::optional<bool> hook2_value{false};
    std::optional<bool> hook3_value{false};
    std::optional<bool> change_codec{false};
    bool keep_hardware_on_restart = false;
    bool bframe_check = false;
    int32_t hardware_start_delay_ms = -1;
    std::optional<int32_t> h264_threads{1};
    std::optional<int32_t> vexovc1_threads{1};
    std::optional<int32_t> vexovc1scc_threads{1};
    int32_t decode_thread_priority = -100;
    uint32_t hw_min_dimension = 64;
    float hw_max_aspect_ratio = 0.f;
    float hw_min_aspect_ratio = 0.f;
    bool disable_hw_d3dx = false;
    bool disable_vexovc1_hw_d3dx = false;
    uint32_t max_allowed_cache_frames = 1;
    uint32_t idle_sleep_ms = 30;
    int32_t output_rate_cap = -1;
    int32_t output_rate_cap_period_s = -1;
    uint8_t codec_type = 0;
    std::optional<bool> background_stop_decoding;
    bool hash_mismatch_key_frame_wait = false;
  } decode;
  // The external-stream decode node's options: the codec of the stream,
  // the hardware permissions, the hardware-engine option, the two hardware
  // options handed to the decoder factory (the first when present) and the
  // background stop.
  struct ExtStreamDecode {
    uint8_t codec_type = 0;
    std::optional<bool> h264_hw_permission{true};
    std::optional<bool> vexovc1_hw_permission{true};
    std::optional<bool> hw_engine_option{false};
    std::optional<bool> hw_option_first;
    std::optional<bool> hw_option_second{true};
    std::optional<bool> background_stop_decoding{false};
  } ext_stream;
  // Decoders that found no memory for a picture (error 2015).
  std::atomic<int32_t> decoder_allocation_failures{0};
  // Bit 0: the codec switch is on.
  std::atomic<uint8_t> codec_switch{0};
  // Non-zero while the application runs in the background.
  std::atomic<int32_t> background_state{0};
  // The engine mode (4: low latency) and its global override.
  std::atomic<int32_t> engine_mode{0};
  std::atomic<bool> low_latency_override{false};
  // A decode node runs on the shared thread pool.
  std::atomic<bool> thread_pool_in_use{false};
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_CONTEXT_NBR_VIDEO_RECV_SUBPIPELINE_H_
