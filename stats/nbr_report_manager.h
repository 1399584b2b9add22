// The media engine's store of per-track statistics records, read by the
// peer connection's stats collector. Each record kind lives in its own map
// keyed by track number and guarded by its own mutex; a lookup copies the
// whole record out under that mutex, so readers work on their copy without
// locks. The media engine writes records with the Set operations from its
// own threads. A record that was never set keeps the defaults below.
#ifndef STATS_NBR_REPORT_MANAGER_H_
#define STATS_NBR_REPORT_MANAGER_H_

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <optional>
#include "stats/nbr_report_record_fields.h"

// Declares one record field per list entry.
#define VEXO_RECORD_DECLARE_FIELD(Type, field, default_value) \
  Type field = default_value;

namespace vexo {

// One codec of a track: name, media kind (0 audio, 1 video, 2 data),
// payload type and, when known, clock rate.
struct NBRStatsCodec {
  std::string name;
  int media_kind = 0;
  uint32_t payload_type = 0;
  std::optional<uint32_t> clock_rate;
};

struct AudioSendStatsRecord {
  uint32_t down_stream_num = 0;
  VEXO_AUDIO_SEND_RECORD_FIELDS(VEXO_RECORD_DECLARE_FIELD)
  // Smoothed level from 0 to 32767, and its integer form.
  double smoothed_level = 0;
  int32_t smoothed_level_int = 127;
  bool pitch_vad = false;
  float volume_value = 0;
  // Bandwidth-allocation inputs and results.
  uint32_t bwa_inputs[3] = {0, 0, 0};
  uint32_t bwa_results[4] = {0, 0, 0, 0};
  int32_t network_jitter = 0;
  // The three parts of the send-side delay.
  int32_t send_delay_queue = 0;
  double send_delay_pacer = 0;
  double send_delay_network = 0;
  std::vector<NBRStatsCodec> codecs;
};

struct AudioReceiveStatsRecord {
  uint32_t down_stream_num = 0;
  VEXO_AUDIO_RECEIVE_RECORD_FIELDS(VEXO_RECORD_DECLARE_FIELD)
  int32_t smoothed_level_int = 0;
  double decoded_duration = 0;
  float playback_volume_value = 0;
  uint64_t concealed_samples_count = 0;
  uint64_t accelerated_samples = 0;
  uint64_t preemptive_samples = 0;
  double long_term_loss = 0;
  int32_t jitter_us = 0;
  double send_side_estimate = 0;
  double receive_delay = 0;
  double receive_delay_extra = 0;
  std::vector<NBRStatsCodec> codecs;
};

// Per-layer entries of a video send record.
struct VideoSendFrameLayerStats {
  VEXO_VIDEO_SEND_FRAME_LAYER_FIELDS(VEXO_RECORD_DECLARE_FIELD)
};

struct VideoSendEncoderLayerStats {
  VEXO_VIDEO_SEND_ENCODER_LAYER_FIELDS(VEXO_RECORD_DECLARE_FIELD)
  uint32_t temporal_layer_count = 0;
  std::string layer_codec_name;
  std::string implementation_name;
  // Configured width, height, frame rate, bitrate (bps) and quality.
  int64_t cfg_values[5] = {0, 0, 0, 0, 0};
  uint32_t pre_enc_stall = 0;
  uint32_t post_enc_stall = 0;
  int32_t enc_queue_size = 0;
  int32_t target_enc_bitratebps = 0;
  int32_t sei_bitrate_bps = 0;
  int32_t encode_usage = 0;
  int32_t enc_bitratebps = 0;
  int32_t enc_target_framerate = 0;
  uint32_t avg_encode_ms = 0;
  int32_t enc_bps = 0;
  uint32_t iframe_psnr = 0;
  uint32_t pframe_psnr = 0;
  uint32_t enc_ms = 0;
  uint32_t fec_bitrate_bps = 0;
  uint32_t rtx_bitrate_bps = 0;
};

struct VideoSendRateEntry {
  uint32_t framerate_input = 0;
  int32_t enc_input_frame_rate = 0;
  uint32_t framerate_sent = 0;
};

struct VideoSendDropEntry {
  uint32_t by_capturer = 0;
  uint32_t by_encoder_queue = 0;
  uint32_t by_encoder = 0;
  uint32_t by_enc_disabled = 0;
  uint32_t by_rate_limiter = 0;
  uint32_t by_pacer = 0;
};

struct VideoSendRtpEntry {
  uint64_t bytes_sent = 0;
  uint32_t packets_sent = 0;
  uint32_t media_packets = 0;
  uint32_t fec_packets = 0;
  uint32_t rtx_packets = 0;
  int32_t media_bitrate = 0;
  int32_t fec_bitrate = 0;
  int32_t rtx_bitrate = 0;
  uint32_t stall_500 = 0;
  uint32_t stall = 0;
};

struct VideoSendPacerEntry {
  uint32_t queue_delay = 0;
};

struct VideoSendStatsRecord {
  uint32_t down_stream_num = 0;
  VEXO_VIDEO_SEND_RECORD_FIELDS(VEXO_RECORD_DECLARE_FIELD)
  std::vector<bool> layer_active;
  std::vector<VideoSendEncoderLayerStats> encoders;
  std::vector<VideoSendFrameLayerStats> frames;
  std::vector<VideoSendRateEntry> rates;
  std::vector<VideoSendDropEntry> drops;
  std::vector<VideoSendRtpEntry> rtp;
  std::vector<VideoSendPacerEntry> pacers;
  std::vector<uint32_t> last_gops;
  std::vector<uint32_t> api_quality_modes;
  std::vector<int64_t> push_stream_buffer_times;
  std::vector<int64_t> push_packet_send_delays;
  std::vector<uint32_t> rtx_durations;
  std::vector<uint32_t> rtx_counts;
  uint32_t decoder_input_frames = 0;
  uint32_t decoder_input_i_frames = 0;
  uint32_t bwa_inputs[3] = {0, 0, 0};
  uint32_t bwa_results[4] = {0, 0, 0, 0};
  int32_t network_jitter = 0;
  std::vector<NBRStatsCodec> codecs;
};

struct VideoReceiveStatsRecord {
  uint32_t down_stream_num = 0;
  VEXO_VIDEO_RECEIVE_RECORD_FIELDS(VEXO_RECORD_DECLARE_FIELD)
  uint32_t decoder_input_frames = 0;
  uint32_t decoder_input_i_frames = 0;
  uint32_t receive_path_delay = 0;
  int64_t ntp_offsets[2] = {0, 0};
  // Stall time x 1000 + stall count, of the main and the screen stream.
  uint64_t main_stall_packed = 0;
  uint64_t screen_stall_packed = 0;
  double framerate_received = 0;
  double framerate_decoder_input = 0;
  uint32_t frames_seen = 0;
  double long_term_loss = 0;
  double send_side_estimate = 0;
  // Long-term-reference receive entry; the last value is 16-bit.
  int32_t ltr_receive[3] = {0, 0, 0};
  uint16_t ltr_receive_index = 0;
  // RTP receive entry: two 16-bit values, an RTP timestamp (90 kHz) and
  // further values.
  uint16_t rtp_receive_seq[2] = {0, 0};
  uint32_t rtp_receive_timestamp = 0;
  std::vector<int32_t> rtp_receive_rest;
  std::vector<int32_t> frame_interval_change_list;
  std::vector<NBRStatsCodec> codecs;
};

struct NetworkMetaRecord {
  VEXO_NETWORK_META_RECORD_FIELDS(VEXO_RECORD_DECLARE_FIELD)
  bool is_p2p = false;
  int32_t send_net_loss_percent = 0;
  int32_t receive_net_loss_percent = 0;
  int32_t residual_loss_percent = 0;
};

// The quantities of the "RTCPerformance" object, same names.
struct PerformanceRecord {
  double cpu_app_usage = 0;
  double cpu_total_usage = 0;
  double device_time_cpu_app_usage = 0;
  double device_time_cpu_total_usage = 0;
  double app_memory_usage = 0;
  uint32_t cpu_cores = 0;
  uint32_t thread_count = 0;
  int32_t charge_status = 0;
  int32_t thermal_state = 0;
  int32_t battery_level = 0;
  int32_t battery_save_status = 0;
  int32_t battery_temperature = 0;
  uint64_t full_memory = 0;
  uint64_t total_memory_usage = 0;
  uint64_t free_memory = 0;
  double app_memory_ratio = 0;
  double total_memory_ratio = 0;
  double gpu_app_usage = 0;
  double gpu_total_usage = 0;
  int32_t screen_brightness = 0;
  int64_t cpu_cur_frequency = 0;
  uint32_t cpu_state_change = 0;
  uint32_t bad_alloc_count = 0;
};

struct PerfControllerRecord {
  double unit_limit_state = 0;
  double unit_global_state = 0;
  double unit_local_state = 0;
};

class NBRReportManager {
 public:
  NBRReportManager();
  ~NBRReportManager();
  NBRReportManager(const NBRReportManager&) = delete;
  NBRReportManager& operator=(const NBRReportManager&) = delete;

  // Copy the record of `track_number` into `record` and answer true; false
  // leaves `record` as it was.
  bool GetAudioSendRecord(uint32_t track_number,
                          AudioSendStatsRecord* record) const;
  bool GetAudioReceiveRecord(uint32_t track_number,
                             AudioReceiveStatsRecord* record) const;
  bool GetVideoSendRecord(uint32_t track_number,
                          VideoSendStatsRecord* record) const;
  bool GetVideoReceiveRecord(uint32_t track_number,
                             VideoReceiveStatsRecord* record) const;
  NetworkMetaRecord GetNetworkMetaRecord() const;
  // Read by reference; the media engine writes them on its report thread.
  const PerformanceRecord& performance_record() const { return performance_; }
  const PerfControllerRecord& perf_controller_record() const {
    return perf_controller_;
  }

  void SetAudioSendRecord(uint32_t track_number,
                          const AudioSendStatsRecord& record);
  void SetAudioReceiveRecord(uint32_t track_number,
                             const AudioReceiveStatsRecord& record);
  void SetVideoSendRecord(uint32_t track_number,
                          const VideoSendStatsRecord& record);
  void SetVideoReceiveRecord(uint32_t track_number,
                             const VideoReceiveStatsRecord& record);
  void RemoveTrackRecords(uint32_t track_number);
  // Replaces the codec list of one track's record (kind 0 audio send, 1
  // audio receive, 2 video send, 3 video receive; others are ignored). A
  // missing record is made with the defaults; the other fields are kept.
  // A later whole-record Set replaces the list with the record's.
  void SetTrackCodecs(int32_t kind,
                      uint32_t track_number,
                      std::vector<NBRStatsCodec> codecs);
  void SetNetworkMetaRecord(const NetworkMetaRecord& record);
  PerformanceRecord* mutable_performance_record() { return &performance_; }
  PerfControllerRecord* mutable_perf_controller_record() {
    return &perf_controller_;
  }

 private:
  mutable std::mutex audio_send_mutex_;
  std::map<uint32_t, AudioSendStatsRecord> audio_send_;
  mutable std::mutex audio_receive_mutex_;
  std::map<uint32_t, AudioReceiveStatsRecord> audio_receive_;
  mutable std::mutex video_send_mutex_;
  std::map<uint32_t, VideoSendStatsRecord> video_send_;
  mutable std::mutex video_receive_mutex_;
  std::map<uint32_t, VideoReceiveStatsRecord> video_receive_;
  mutable std::mutex meta_mutex_;
  NetworkMetaRecord meta_;
  PerformanceRecord performance_;
  PerfControllerRecord perf_controller_;
};

}  // namespace vexo

#undef VEXO_RECORD_DECLARE_FIELD

#endif  // STATS_NBR_REPORT_MANAGER_H_
