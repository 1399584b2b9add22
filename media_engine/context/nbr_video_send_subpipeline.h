/*
 * Records of a video send pipeline in the global context: the sub-pipeline
 * context (per-stream and per-layer encode-side state, FEC parameters,
 * perf_active_streams) and NBRSubPipelineStatistics (per-stream counters and
 * windows). Both are sized by the stream and layer counts at construction.
 */
#ifndef MEDIA_ENGINE_CONTEXT_NBR_VIDEO_SEND_SUBPIPELINE_H_
#define MEDIA_ENGINE_CONTEXT_NBR_VIDEO_SEND_SUBPIPELINE_H_

#include <stdint.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/media/nbr_metrics.h"
#include "media_engine/context/nbr_audio_subpipeline.h"
#include "media_engine/context/nbr_encoder_config.h"
#include "media_engine/context/nbr_layer_bitrate_record.h"
#include "media_engine/context/nbr_video_encode_config.h"
#include "media_engine/context/nbr_video_layer_codec_state.h"
#include "media_engine/video_quality/nbr_encode_frame_result.h"
#include "media_engine/video_quality/nbr_overuse_frame_detector.h"
#include "media_engine/video_quality/nbr_quality_scaler.h"

namespace nbr {

// Layouts filled by the encode-side nodes; zeroed at start.
struct NBRVideoLayerRecord {
  std::array<uint8_t, 52> octets{};
};
struct NBRVideoStreamRecord {
  std::array<uint8_t, 92> octets{};
};
struct NBRVideoStreamState {
  int64_t values[4] = {};
};

// The encoder side's configuration of one send layer, written from the RTP
// sender's encodings. Entries: 0, 1, 5, 6, 7, 8 the encoding's own values,
// 2 maximum bitrate ("maxEncBps"), 3 minimum bitrate, 4 maximum frame rate,
// 9 degradation mode (0 balanced, 1 keep resolution, 2 keep frame rate).
struct NBRVideoStreamConfig {
  std::array<int32_t, 10> entries{};
  std::optional<uint8_t> option_1;
  std::optional<uint8_t> option_2;
  std::optional<uint8_t> option_3;  // video codec type
  int32_t layer_index = 0;
};

class NBRVideoSendSubpipelineContext {
 public:
  NBRVideoSendSubpipelineContext(int32_t stream_count, int32_t layer_count);
  ~NBRVideoSendSubpipelineContext();

  // Encoded frames of the local video go to the application's callback.
  std::atomic<bool> encoded_callback{false};
  std::atomic<bool> encoded_callback_was_enabled{false};

  // The description's codecs and whether the frame descriptor extension was
  // negotiated when the track was added, and on a later description.
  std::vector<vexo::VideoCodec> codec_list;
  bool frame_descriptor_on_add = false;
  bool frame_descriptor_on_update = false;

  // Set by the video encode pipeline from its configuration.
  std::shared_ptr<void> send_context;
  // 1: screen content.
  int32_t content_type = 0;
  // The packetizer writes the content type extension only in mode 1; the
  // override value replaces content_type while its flag is set.
  int32_t content_type_mode = 0;
  bool content_type_override = false;
  int32_t content_type_override_value = 0;
  // Playout delay limits of the stream (ms, negative when unset).
  int32_t playout_delay_min_ms = -1;
  int32_t playout_delay_max_ms = -1;
  std::array<uint8_t, 66> flags{};
  std::vector<NBRVideoLayerRecord> layer_entries_a;
  std::vector<NBRVideoLayerRecord> layer_entries_b;
  const int32_t stream_count;
  const int32_t layer_count;
  int32_t ids[2] = {-1, -1};
  std::vector<NBRVideoStreamRecord> stream_entries;
  int32_t limits[2] = {8, 10};
  int32_t reserved_a = 0;
  std::vector<std::unique_ptr<NbrWindowedSamples>> stream_windows;
  int32_t intervals[2] = {600000, 100000};
  int32_t interval_ms = 600000;
  int32_t id = -1;
  // Simulcast streams the performance control allows; -1 not limited.
  std::atomic<int32_t> perf_active_streams{-1};
  // Per encoder layer (stream_count entries): the overuse frame detector
  // and the quality scaler the encode node reports every frame to, and the
  // ring of encode results (capacity 5). Made with the context, unconfigured.
  std::vector<NBROveruseFrameDetector> overuse_detectors;
  std::vector<NBRQualityScaler> quality_scalers;
  std::vector<EncodeFrameResultQueue> encode_results;

  // The performance control's request (1 adapt down, 2 adapt up, 0 none),
  // written on its own thread. The quality analyses take it once per frame
  // and clear it with ClearPerformanceRequest, so that a request written in
  // between is kept for the next frame instead of being lost.
  int64_t TakePerformanceRequest() const {
    return performance_request_.load(std::memory_order_acquire);
  }
  void SetPerformanceRequest(int64_t request) {
    performance_request_.store(request, std::memory_order_release);
  }
  // Clears the request only while it still holds `taken`; false when a
  // newer request replaced it.
  bool ClearPerformanceRequest(int64_t taken) {
    return performance_request_.compare_exchange_strong(
        taken, 0, std::memory_order_acq_rel);
  }

  int64_t reserved_b = 0;
  uint8_t reserved_c = 0;
  std::vector<double> stream_values_a, stream_values_b, stream_values_c,
      stream_values_d;
  std::vector<uint8_t> stream_flags;
  NBRGuardedFecParameters fec_parameters_1;
  NBRGuardedFecParameters fec_parameters_2;
  int32_t guarded_value() const;
  void set_guarded_value(int32_t v);
  std::vector<bool> stream_switches_on;
  std::vector<bool> stream_switches_off;
  std::vector<NBRVideoStreamState> stream_objects_a;
  std::vector<NBRVideoStreamState> stream_objects_b;
  // The stream-output node passes encoded units on only while set.
  std::atomic<bool> output_enabled{false};
  // Written by the video send track's mute; read by the send pipeline.
  std::atomic<bool> mute{false};
  // Written by the RTP parameters adaptors; sized with the context from
  // the stream count (the larger of the encoding counts).
  int32_t internal_content_type = 0;  // 1 screen, 0 camera
  bool internal_content_forced_camera = false;
  std::vector<NBRVideoStreamConfig> stream_configs;
  int32_t value_x = 0;  // 0: unset
  int32_t value_y = 0;  // 0: unset
  // Written from the track's encodings on the signalling thread, read by
  // the congestion controller's statistics task.
  std::atomic<int32_t> adaptation_flag{0};
  int32_t active_layer_count = 0;
  uint32_t active_layer_mask = 0;
  // Encoding position -> stream configuration index.
  std::vector<int32_t> encoding_config_index;
  std::vector<int32_t> encoding_config_index_2;
  // What the encoder side reads: a copy of stream_configs.
  std::vector<NBRVideoStreamConfig> applied_stream_configs;
  // One per encoding; written by the encoder side.
  std::vector<NBRVideoStreamState> layer_states;
  bool source_flag = false;
  std::vector<int64_t> stream_values_64;
  std::vector<int32_t> stream_values_32;
  std::vector<NBRVideoStreamState> stream_objects_c;

  // Key-frame request stamps (ms) per stream in the order of the network
  // context's SSRC list, written by the RTCP receive node for each FIR and
  // PLI received, read and cleared by the stream's encode nodes (0: none).
  // Both lists are sized once at registration; their entries are guarded
  // by key_frame_request_mutex.
  std::mutex key_frame_request_mutex;
  std::vector<int64_t> fir_request_times_ms;
  std::vector<int64_t> pli_request_times_ms;
  // Reads and clears stream `index`'s two stamps (0 for an index outside
  // the lists); what the encode nodes give their key-frame controller.
  void TakeKeyFrameRequests(size_t index, int64_t* fir_ms, int64_t* pli_ms);
  uint32_t last_on_demand_stat = 0;
  // Even split of video frames into packets, written by send-side congestion
  // control: low 32 bits the target octets per packet (0: off), high 32 bits
  // the minimum packet count.
  std::atomic<int64_t> even_split{0};
  // The far end's demand per layer (layer_count entries), written by the
  // reliable message node from the subscribers' demand reports.
  std::vector<int32_t> demand_kbps;
  std::vector<int32_t> demand_fps;
  std::vector<int32_t> demand_subscribers;
  // The allocation's encoder target, written by the send-side node.
  NBRSendSideEncoderTarget send_side_target;
  // What the pre-analysis node reads and keeps in step: the screen auto mode
  // flag, the simulcast stream count, the configured encoder list, the
  // working list derived from it, a further per-layer list, the working
  // entry of each layer, each layer's state and the change flag the quality
  // wishes raise.
  bool screen_auto_mode = false;
  uint32_t simulcast_stream_count = 1;
  std::vector<EncoderConfig> cfg_enc_params;
  std::vector<EncoderConfig> working_enc_params;
  std::vector<EncoderConfig> layer_enc_params;
  std::vector<int32_t> encode_engine_cfg_index_map;
  std::vector<EncodeLayerConfig> layer_configs;
  std::atomic<bool> change_flag{false};
  // The quality analyses' per-layer records (stream_count entries): the
  // frame rate cap the performance adaptation allows (INT32_MAX: none).
  std::vector<int32_t> perf_max_framerates;
  // The pipeline publishes a screen cast (not a screen share on a camera
  // pipeline); the analyses pick their screen-cast grade tables and
  // settings by it.
  bool screen_cast = false;
  // The subscribers' demand mask (bit i: layer i), -1 until a demand
  // report arrived.
  std::atomic<int32_t> on_demand_streams{-1};

  // The bitrate analysis's records. The simulcast fallback option (1 turns
  // the fallback on unless configured otherwise) and for each layer state
  // the allocation index it takes its bitrate from.
  int32_t fallback_option = 0;
  std::vector<int32_t> layer_allocation_map;
  // The limits of the network bitrate allocation for the layers in demand
  // and the layers' bitrate configurations, published by the bitrate
  // analysis and read by the send side's allocation.
  void SetNetworkBitrateLimits(int32_t min_enc_bps,
                               int32_t max_enc_bps,
                               const std::vector<LayerBitrateConfig>& layers);
  std::vector<LayerBitrateConfig> layer_bitrate_configs() const;
  std::atomic<int32_t> min_enc_bps{0};
  std::atomic<int32_t> max_enc_bps{0};

  // Codec analysis: the source type (1 screen sharing; 0 camera, which also
  // enables the codec priority list), each layer's encoder choice and coding
  // options (resized to layer_count by the analysis), the minimum frame
  // rates of the SVC and ROI rules, the rule mask of the last choice and
  // the number of receivers of the stream.
  int32_t source_type = 0;
  std::vector<VideoLayerCodecState> layer_codec_states;
  int32_t svc_min_framerate = 8;
  int32_t roi_min_framerate = 10;
  int32_t encoder_rule_mask = 0;
  std::atomic<uint64_t> receiver_count{0};
  // Read by the send-side performance controller: the bitrate the stream is
  // allocated (bit/s), the layer mask (one bit per encoder configuration,
  // -1 unset) and the screen upgrade override.
  std::atomic<int32_t> allocated_bitrate{600000};
  std::atomic<int32_t> layer_mask{-1};
  std::atomic<bool> screen_upgrade_override{false};
  // The quality metric of the layers: runs while set (the metric tee node
  // sets and clears it); layers excluded from it and layers whose encoder
  // takes the unconverted input, one bit per layer index.
  std::atomic<bool> metric_flag{false};
  std::atomic<uint32_t> excluded_layers{0};
  std::atomic<uint32_t> unconverted_input_layers{0};
  // Raw frames the metric tee node failed to convert to I420.
  std::atomic<int32_t> metric_conversion_failures{0};
  // Writers of layer_configs and the encode nodes, which copy a layer's
  // entry once per frame and write its long-term-reference fields, hold
  // this mutex.
  mutable std::mutex layer_configs_mutex;

  // The encode side's per-layer requests and feedback (stream_count
  // entries), the layers whose encoder is a hardware one and those whose
  // encoder reports quality values (a bit per layer index), the one-shot
  // callback-frame request and the background-detection option octet and
  // mode value handed to the encoders.
  std::vector<std::unique_ptr<NBRVideoEncodeLayerFeedback>> encode_feedback;
  std::atomic<uint32_t> hardware_encoder_layers{0};
  std::atomic<uint32_t> quality_reporting_layers{0};
  std::atomic<bool> callback_frame_request{false};
  uint8_t background_detection_option = 0;
  int32_t background_detection_mode = 0;

 private:
  mutable std::mutex guarded_mutex_;
  int32_t guarded_value_ = 1;
  std::atomic<int64_t> performance_request_{0};
  mutable std::mutex layer_bitrate_mutex_;
  std::vector<LayerBitrateConfig> layer_bitrate_configs_;
};

class NBRSubPipelineStatistics {
 public:
  explicit NBRSubPipelineStatistics(int32_t stream_count);
  ~NBRSubPipelineStatistics();

  int64_t counters_a[2] = {0, 0};
  std::shared_ptr<NbrRateStatistics> rate;
  std::unique_ptr<NbrStallCounter> stall_counters[4];
  std::unique_ptr<NbrStallCounter> stall_counter;
  std::string encoder_name = "unknown";
  int64_t id = -1;
  double value = 0.0;
  std::vector<std::string> stream_texts;
  std::vector<std::atomic<int32_t>> stream_counters;
  std::vector<int32_t> stream_values;
  std::unique_ptr<NbrWindowedSamples> windows[12];
  int64_t counters_b[2] = {0, 0};
  int64_t value_100 = 100;

  // External encoded video, per output index or layer (0..3): units pushed
  // by the application, and the local encoder's units received, copied,
  // delivered to the application and finished by the output node.
  static constexpr size_t kExtLayers = 4;
  struct EncodedOutputCounters {
    std::atomic<int64_t> received{0};
    std::atomic<int64_t> copied{0};
    std::atomic<int64_t> delivered{0};
    std::atomic<int64_t> finished{0};
  };
  std::array<std::atomic<int64_t>, kExtLayers> external_pushes{};
  std::array<EncodedOutputCounters, kExtLayers> encoded_output;
  // Written by the send-side congestion-control node; one layer per stream.
  NBRSendSideStatistics send_side;
  // Written by the video input node: the size of the last frame it took,
  // the frames it took and the duplicate screen frames it dropped.
  std::atomic<int32_t> input_width{0};
  std::atomic<int32_t> input_height{0};
  std::atomic<int64_t> input_frame_count{0};
  std::atomic<int64_t> duplicate_frame_count{0};
  // Written by the pre-analysis node: copies of the encoder lists, two
  // configuration values and the last gear change ("gear,down,W*H*F*T").
  std::vector<EncoderConfig> enc_params;
  std::vector<EncoderConfig> layer_enc_params;
  float preanalysis_value = 0.0f;
  int32_t preanalysis_option = 0;
  std::string gear_text;
  // Written by the bitrate analysis: the layers sent, the demand in force
  // (0xFFFF before one), the perf-active mask, per layer index the
  // configured and initial bitrate, per layer state the rate-control
  // quality mode, and copies of the send context's per-layer demand counts,
  // demanded frame rates and bitrate caps.
  uint32_t layer_bits = 0;
  uint32_t demand_mask = 0xFFFF;
  // The perf-active mask (written by the simulcast quality analysis).
  std::atomic<int32_t> perf_active_streams{-1};
  std::vector<int32_t> configured_bitrates;
  std::vector<int32_t> initial_bitrates;
  std::vector<int32_t> rc_quality_modes;
  std::vector<int32_t> demand_counts;
  std::vector<int32_t> demand_framerates;
  std::vector<int32_t> bitrate_caps_kbps;
  // Per layer (up to kExtLayers): the encoder's unrecoverable errors so far,
  // counted by the encode path; a change makes the codec analysis drop that
  // encoder. The codec analysis writes the name of the codec in effect into
  // `encoder_name`; the gear analysis writes its last gear into
  // `gear_history_text`.
  std::array<std::atomic<int32_t>, kExtLayers> encoder_errors{};
  std::string gear_history_text;
  // Written by the quality analyses on the pre-analysis node's thread, read
  // by statistics readers: per layer the encoder usage (%) and the input
  // frame rate; the degradation state word (decimal digits, digit 0 the
  // low-bitrate rule); the screen auto analysis' on flag, frame rate,
  // preset pixels and whether the content counts as screen; the screen
  // quality analysis' averaged QP and frame rate cap.
  std::vector<std::atomic<int32_t>> encode_usage;
  std::vector<std::unique_ptr<NbrRateStatistics>> input_rates;
  std::atomic<uint64_t> degradation_state{0};
  std::atomic<bool> screen_auto{false};
  std::atomic<int32_t> screen_auto_fps{0};
  std::atomic<int64_t> screen_auto_pixels{0};
  std::atomic<bool> screen_auto_content_is_screen{false};
  std::atomic<int32_t> screen_quality_qp{0};
  std::atomic<int32_t> screen_bitrate_max_fps{0};
  // The encode side's frames of the first layer: dropped (rate limit,
  // encoder, unsupported scale), encoded frames and encoded bits as rates.
  std::array<std::atomic<int64_t>, 3> dropped_frames{};
  std::unique_ptr<NbrRateStatistics> encode_frame_rate;
  std::unique_ptr<NbrRateStatistics> encoded_bit_rate;
  // The last adaptation ("simulcast,up|down,W*H*F,ms"), under text_mutex.
  std::mutex text_mutex;
  std::string last_adaption_text;
  // Written by the metric node: per layer the PSNR (tenths of a decibel)
  // of key frames and of other frames, Y, U and V.
  struct PsnrSamples {
    NbrWindowedSamples key[3] = {NbrWindowedSamples(60), NbrWindowedSamples(60),
                                 NbrWindowedSamples(60)};
    NbrWindowedSamples other[3] = {
        NbrWindowedSamples(60), NbrWindowedSamples(60), NbrWindowedSamples(60)};
  };
  std::vector<std::unique_ptr<PsnrSamples>> psnr;
  // Written by the external-stream decode node.
  struct ExtStreamDecodeFigures {
    NbrRateStatistics input_rate{100, 20};
    std::atomic<int32_t> units_in{0};
    std::atomic<int32_t> key_frames_in{0};
    NbrRateStatistics input_bits{100, 20};
    NbrStallCounter input_stall{500};
    NbrStallCounter output_stall{500};
    NbrWindowedSamples decode_ms{60};
    NbrWindowedSamples output_ms{60};
    std::atomic<int32_t> output_width{0};
    std::atomic<int32_t> output_height{0};
    std::atomic<int32_t> pixel_format{0};
    std::atomic<int32_t> memory_type{0};
    std::atomic<uint32_t> queued_units{0};
    // Codes 2001 to 2015, each stopping at 9.
    static constexpr int kErrorCodes = 15;
    std::atomic<uint8_t> error_codes[kErrorCodes] = {};
    // Under `text_mutex`.
    std::mutex text_mutex;
    std::string implementation_name;
  } ext_decode;
  // Written by the encode nodes: one record per layer (stream_count
  // entries).
  std::vector<std::unique_ptr<NBRVideoEncodeLayerStatistics>> encode_layers;
  // Per layer (stream_count entries) the encode time of each encoded frame
  // in ms, the last 150: added by the encode node, averaged by the
  // simulcast quality analysis, from different threads.
  void AddEncodeTime(size_t layer, int32_t ms);
  // Over the last `window_ms`; 0 without samples or for an unknown layer.
  int32_t AverageEncodeTime(size_t layer, int64_t window_ms);
  std::vector<std::unique_ptr<NbrWindowedSamples>> encode_times;

 private:
  std::mutex encode_times_mutex_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_CONTEXT_NBR_VIDEO_SEND_SUBPIPELINE_H_
