// The media engine's periodic statistics reporter. Once per report period
// the engine's report task runs Update with its four track lists: one record
// per audio and video send and receive track is gathered from the per-track
// records of the engine's global context, kept in one of four tables (the
// latest cycle's records only) and written as statistics lines into the
// log, followed by one transport-wide "STAT_META" line; the send and the
// receive bandwidth are classified into states. The peer connection's
// statistics collector copies the records out through the getters.
//
// Each table is a map keyed by track id and guarded by its own mutex; a
// lookup copies the whole record out under that mutex, so readers work on
// their copy. Update holds a kind's mutex from the clearing of its table
// until its session lines are written, never two at a time. The meta block
// and the snapshots are written only by Update and read without a lock.
#ifndef MEDIA_ENGINE_PERF_NBR_REPORT_MANAGER_H_
#define MEDIA_ENGINE_PERF_NBR_REPORT_MANAGER_H_

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "media_engine/perf/nbr_network_quality.h"
#include "media_engine/perf/nbr_report_record_fields.h"

// Declares one record field per list entry.
#define VEXO_RECORD_DECLARE_FIELD(Type, field, default_value) \
  Type field = default_value;

namespace nbr {
struct NBRTrackInfo;
class NBRGlobalContext;
class NBRNetworkStatistics;
struct NBRCongestionControlStatistics;
struct NBRAudioSendStatistics;
class NBRAudioRecvStatistics;
}  // namespace nbr

namespace vexo {

class ReportLine;

// One codec of a track: name, media kind (0 audio, 1 video, 2 data),
// payload type and, when known, clock rate.
struct NBRStatsCodec {
  std::string name;
  int media_kind = 0;
  uint32_t payload_type = 0;
  std::optional<uint32_t> clock_rate;
};

// One audio send track's record of a report cycle. The first word is the
// number of audio receive tracks of the engine.
struct AudioSendReport {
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

  // What the stream and session lines print (bitrates in bit/s).
  uint8_t is_screen = 0;
  uint32_t ssrc = 0;
  uint32_t frame_duration_ms = 0;
  uint32_t target_bitrate = 0;
  uint32_t encoder_bitrate = 0;
  uint32_t padding_bitrate = 0;
  uint32_t rtp_bitrate = 0;
  int16_t media_seq_gap = 0;
  int16_t fec_seq_gap = 0;
  int16_t retransmit_seq_gap = 0;
  uint32_t jitter = 0;
  uint32_t down_value = 0;
  uint32_t available_bitrate = 0;
  uint32_t pacer_expected_queue = 0;
  uint32_t pacer_average_queue = 0;
  uint32_t pacer_input_rtp_bitrate = 0;
  uint32_t pacer_input_media_bitrate = 0;
  uint32_t pacer_drop_bitrate = 0;
  // Bandwidth allocation: input media bitrate (bit/s); protection,
  // retransmission and FEC allocation, their targets and the encoder ratio
  // (integer hundredths).
  uint32_t bwa_input_media_bitrate = 0;
  uint32_t bwa_allocation[3] = {0, 0, 0};
  uint32_t bwa_target[3] = {0, 0, 0};
  uint32_t bwa_encoder_ratio = 0;
  // Network-MOS evaluation.
  int32_t network_quality_level = 0;
  int32_t headroom_class = 0;
  int32_t reported_level = 0;
  // The codec name of the input stream's block (empty without one).
  std::string line_codec;
};
using AudioSendStatsRecord = AudioSendReport;

// A send session's figures, shared by the audio and video session lines.
struct SendSessionReport {
  uint8_t is_screen = 0;
  uint32_t fec_bitrate = 0;
  uint32_t retransmit_bitrate = 0;  // without padding
  uint32_t media_bitrate = 0;
  uint32_t padding_bitrate = 0;
  int32_t stream_count = 1;
  uint32_t max_bitrate = 0;
  uint32_t rtp_bitrate = 0;
  uint32_t rtt = 0;
  uint32_t jitter = 0;
  double loss = 0;
  double rloss = 0;
  uint32_t available_bitrate = 0;
  uint32_t down_value = 0;
  int32_t queue_delay = 0;
  int32_t relative_delay = 0;
  uint32_t bwa_input_media_bitrate = 0;
  uint32_t bwa_allocation[3] = {0, 0, 0};
  uint32_t bwa_target[3] = {0, 0, 0};
  uint32_t bwa_encoder_ratio = 0;
};

// One active audio send track's session entry.
using AudioSendSessionReport = SendSessionReport;

// One audio receive track's record of a report cycle.
struct AudioReceiveReport {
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

  // What the stream and session lines print (bitrates in bit/s).
  uint8_t is_screen = 0;
  uint32_t ssrc = 0;
  uint32_t rtp_bitrate = 0;
  // Increases of the output stream's running counters since the previous
  // cycle; the running totals are `stuck_times`, `stuck_length` and
  // `active_length`.
  uint64_t stuck_count_increase = 0;
  uint64_t stuck_length_increase = 0;
  uint64_t active_length_increase = 0;
  uint32_t jitter = 0;
  uint32_t fec_repaired_packets = 0;
  uint32_t retransmit_repaired_packets = 0;
  uint32_t level = 0;
  uint32_t buffer_delay = 0;
  int32_t target_delay = 0;
  int32_t base_delay = 0;
  int32_t peak_delay = 0;
  int32_t disorder_delay = 0;
  float lost_ratio = 0;
  float late_ratio = 0;
  uint64_t flush_count = 0;
  uint64_t overflow_count = 0;
  uint64_t concealed_ms = 0;
  uint64_t accelerated_ms = 0;
  uint64_t preemptive_ms = 0;
  int64_t e2e_delay = 0;
  uint32_t played = 0;
  uint32_t retransmit_recovery_word = 0;
  uint32_t retransmit_recovery_duration_word = 0;
  int64_t continuous_dtx_time = 0;
  // The jitter buffer's loss figure (integer hundredths), for the session's
  // rloss.
  uint32_t jitter_buffer_loss = 0;
  float stall_ratio = 0;
  int32_t network_quality_level = 0;
  int32_t headroom_class = 0;
  int32_t reported_level = 0;
  int32_t adjusted_own_level = 0;
  // The codec name of the output stream's block (empty without one).
  std::string line_codec;
};
using AudioReceiveStatsRecord = AudioReceiveReport;

// The active receive streams of one media kind and one kind (camera or
// screen) summed: one record for audio and video, which write the same line
// under their own tags.
struct ReceiveSessionReport {
  uint8_t is_screen = 0;
  uint32_t fec_bitrate = 0;
  uint32_t retransmit_bitrate = 0;
  uint32_t media_bitrate = 0;
  int32_t stream_count = 1;
  uint32_t max_bitrate = 0;
  uint32_t rtp_bitrate = 0;
  uint32_t rtt = 0;
  uint32_t jitter = 0;
  double loss = 0;
  double rloss = 0;
  uint32_t fec_repaired_packets = 0;
  uint32_t retransmit_repaired_packets = 0;  // Repaired by NACK resends.
  uint32_t srtp_errors = 0;
  uint32_t srtcp_errors = 0;
};
using AudioReceiveSessionReport = ReceiveSessionReport;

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
  // Figures of the layer's encoder that the track object lists per layer;
  // 0 while the encoder does not report them.
  int32_t analysis_enc_bps = 0;
  int32_t hash_framerate = 0;
  uint32_t enc_iframe_qp = 0;
  uint32_t enc_pframe_qp = 0;
  double enc_qp_variance = 0;
  // The picture size subscribers asked of the layer.
  uint32_t request_width = 0;
  uint32_t request_height = 0;
  // Key frames asked of the layer.
  uint32_t requested_key_frames = 0;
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
  // The padding carried in retransmissions (bit/s) and the largest
  // sequence gaps of the layer's media, FEC and retransmission packets.
  int32_t padding_bitrate = 0;
  int16_t media_seq_gap = 0;
  int16_t fec_seq_gap = 0;
  int16_t rtx_seq_gap = 0;
};

struct VideoSendPacerEntry {
  uint32_t queue_delay = 0;
};

// One video send track's record of a report cycle.
struct VideoSendReport {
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
  // Sum of the layers' padding bitrates (bit/s).
  uint32_t padding_bitrate = 0;
  // What the lines print.
  uint8_t is_screen = 0;
  std::vector<uint32_t> ssrcs;
  uint32_t available_bitrate = 0;
  uint32_t down_value = 0;
  uint32_t network_jitter_value = 0;
  uint8_t is_p2p = 0;
  double cpu_total_usage = 0;
  int32_t network_quality_level = 0;
  int32_t headroom_class = 0;
  int32_t network_mos = 0;
};
using VideoSendStatsRecord = VideoSendReport;

// One video send track's layers summed.
struct VideoSendSessionReport : SendSessionReport {
  VideoSendSessionReport() { bwa_encoder_ratio = 100; }
  uint32_t capture_width = 0;
  uint32_t capture_height = 0;
  uint32_t capture_frame_rate = 0;
};

// One video receive track's record of a report cycle.
struct VideoReceiveReport {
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

  // What the stream and session lines print (bitrates in bit/s).
  uint8_t is_screen = 0;
  uint32_t rtp_bitrate = 0;
  uint8_t is_p2p = 0;
  double cpu_total_usage = 0;
  uint32_t stuck_count = 0;
  uint32_t stuck_length = 0;
  uint32_t network_jitter = 0;
  uint32_t jb_jitter = 0;
  uint32_t nack_repaired_packets = 0;
  uint32_t received_key_frames = 0;
  int32_t qp = 0;
  uint8_t difference_deviation = 0;
  int64_t e2e_delay = 0;
  uint64_t rtt = 0;
  uint32_t retransmit_receive_word = 0;
  uint32_t retransmit_duration_word = 0;
  uint32_t fec_rate_word = 0;
  // The video receive loss value of the track (integer hundredths).
  uint32_t loss_value = 0;
  int32_t network_quality_level = 0;
  int32_t headroom_class = 0;
  int32_t network_mos = 0;
};
using VideoReceiveStatsRecord = VideoReceiveReport;

using VideoReceiveSessionReport = ReceiveSessionReport;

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

// The engine perf controller's three state masks.
struct PerfControllerRecord {
  uint64_t unit_limit_state = 0;
  uint64_t unit_global_state = 0;
  uint64_t unit_local_state = 0;
};

// The inputs of the "STAT_META" line and the link values the session lines
// use, refreshed at the end of each cycle (rates in bit/s; loss figures in
// integer hundredths).
struct ReportMetaBlock {
  uint32_t requested_bitrate = 0;
  uint32_t network_words[4] = {0, 0, 0, 0};
  uint32_t available_bitrate = 0;
  uint32_t acknowledged_bitrate = 0;
  uint32_t sent_bitrate = 0;
  uint32_t link_words[3] = {0, 0, 0};
  double queue_delay = 0;
  uint32_t relative_delay = 0;
  uint32_t further_words[2] = {0, 0};
  uint32_t loss = 0;
  uint32_t rloss = 0;
  uint32_t receive_loss = 0;
  uint32_t padding_bitrate_cfg = 0;
  uint32_t further_word_a = 0;
  uint32_t dropped_bitrate = 0;
  uint32_t rtcp_send_rate = 0;
  uint32_t rtcp_receive_rate = 0;
  uint32_t network_dropped_packets = 0;
  uint32_t further_word_b = 0;
  uint32_t srtcp_errors = 0;
  uint32_t srtp_errors = 0;
  uint32_t further_word_c = 0;
  uint8_t is_p2p = 0;
  uint32_t min_requested_bitrate = 0;
  int32_t send_bandwidth = 0;
  uint32_t send_bandwidth_state = 0;
  int32_t receive_bandwidth = 0;
  uint32_t receive_bandwidth_state = 0;
  int32_t up_qdelay_jitter = 0;
  int32_t dn_qdelay_jitter = 0;
  int32_t receive_bandwidth_figure = 0;
};

// What the cycle reads of the engine-wide network figures of the global
// context (rates in bit/s, loss figures in integer hundredths).
struct ReportLinkInputs {
  uint32_t requested_bitrate = 0;
  uint32_t send_bandwidth = 0;
  int32_t send_bandwidth_kbps = 0;
  uint32_t acknowledged_bitrate = 0;
  uint32_t sent_bitrate = 0;
  double queue_delay = 0;
  uint32_t relative_delay = 0;
  uint32_t loss = 0;
  uint32_t rloss = 0;
  uint32_t receive_loss = 0;
  uint32_t padding_bitrate_cfg = 0;
  uint32_t dropped_bitrate = 0;
  uint32_t rtcp_send_rate = 0;
  uint32_t rtcp_receive_rate = 0;
  uint32_t network_dropped_packets = 0;
  uint32_t srtp_errors = 0;
  uint32_t srtcp_errors = 0;
  uint8_t p2p_flag = 0;
  int32_t up_qdelay_jitter = 0;
  // The network-MOS evaluation runs only in states 2 and 3.
  int32_t network_state = 0;
  int32_t downlink_quality_level = 0;
  double total_cpu_usage = 0;
};

// The statistics blocks of a track's audio stream and of the audio engine;
// a source that gives none leaves its block at these defaults.
struct AudioInputStreamBlock {
  uint8_t enabled = 1;
  uint8_t muted = 0;
  std::string codec_name;
  uint32_t frame_duration_ms = 0;
  uint32_t target_bitrate = 0;
  uint32_t encoder_bitrate = 0;
  double ceiling_value = 0;
};

struct AudioOutputStreamBlock {
  std::string codec_name;
  uint32_t sample_rate = 0;
  uint64_t concealment_events = 0;
  uint64_t concealed_samples = 0;
  uint64_t accelerated_samples = 0;
  uint64_t preemptive_samples = 0;
  uint64_t stuck_count = 0;
  uint64_t stuck_length = 0;
  uint64_t active_length = 0;
  uint64_t dtx_ms = 0;
  int64_t e2e_delay = 0;
};

struct AudioEngineSendBlock {
  double audio_level = 127.0;
};

struct AudioEngineReceiveBlock {
  double audio_level = 0;
};

// The link figures the cycle reads from the global context's records.
//
// The send-direction loss in percent (0 to 100): the link-quality
// estimate's mean loss while it holds one, else the network controller's
// loss of the last receiver reports, rounded; NaN or negative is 0.
uint32_t SendLossPercent(const nbr::NBRCongestionControlStatistics& cc);
// The uplink queue-delay jitter in ms: the largest interarrival jitter the
// remote receivers report for the engine's audio and video send pipelines;
// 0 without a context or a report.
int32_t UplinkQueueDelayJitter(nbr::NBRGlobalContext* context);
// A receive pipeline's round trip in ms, as its RRTR/DLRR exchange measured
// it; 0 before the first answer, clamped to the unsigned 32-bit range.
uint32_t ReceiveRoundTripMs(const nbr::NBRNetworkStatistics& network);

class NBRReportManager {
 public:
  using TrackList = std::vector<nbr::NBRTrackInfo>;

  NBRReportManager();
  virtual ~NBRReportManager();
  NBRReportManager(const NBRReportManager&) = delete;
  NBRReportManager& operator=(const NBRReportManager&) = delete;

  // One report cycle over the engine's track lists. The first call stores
  // `context`; a call without a context does nothing.
  void Update(const TrackList& audio_send,
              const TrackList& audio_receive,
              const TrackList& video_send,
              const TrackList& video_receive,
              nbr::NBRGlobalContext* context);

  // Copy the record of the track into `record` and answer true; false
  // leaves `record` as it was. Never creates an entry.
  bool GetAudioSendReport(const nbr::NBRTrackInfo& track,
                          AudioSendReport* record) const;
  bool GetAudioReceiveReport(const nbr::NBRTrackInfo& track,
                             AudioReceiveReport* record) const;
  bool GetVideoSendReport(const nbr::NBRTrackInfo& track,
                          VideoSendReport* record) const;
  bool GetVideoReceiveReport(const nbr::NBRTrackInfo& track,
                             VideoReceiveReport* record) const;
  // The same by track id, for the statistics collector, which keys the
  // tracks by id.
  bool GetAudioSendRecord(uint32_t track_number,
                          AudioSendStatsRecord* record) const;
  bool GetAudioReceiveRecord(uint32_t track_number,
                             AudioReceiveStatsRecord* record) const;
  bool GetVideoSendRecord(uint32_t track_number,
                          VideoSendStatsRecord* record) const;
  bool GetVideoReceiveRecord(uint32_t track_number,
                             VideoReceiveStatsRecord* record) const;
  // The meta block of the last cycle.
  void GetMetaSnapshot(ReportMetaBlock* meta) const;
  // The meta block's values under the collector's names.
  NetworkMetaRecord GetNetworkMetaRecord() const;
  // Copies of the snapshots, taken under the snapshot mutex: Update writes
  // them on the report thread while the collector reads on its own.
  PerformanceRecord GetPerformanceSnapshot() const;
  PerfControllerRecord GetPerfControllerSnapshot() const;
  PerformanceRecord performance_record() const {
    return GetPerformanceSnapshot();
  }
  PerfControllerRecord perf_controller_record() const {
    return GetPerfControllerSnapshot();
  }
  const BandwidthStateBlock& bandwidth_states() const {
    return bandwidth_states_;
  }
  // The lines use severity 2 (info) when set, else 0.
  void set_statistics_log(bool on) { statistics_log_ = on; }

  // Direct writers, for the engine's track set-up and for tests: a record
  // stored here lasts until the next cycle replaces the table.
  void SetAudioSendRecord(uint32_t track_number,
                          const AudioSendStatsRecord& record);
  void SetAudioReceiveRecord(uint32_t track_number,
                             const AudioReceiveStatsRecord& record);
  void SetVideoSendRecord(uint32_t track_number,
                          const VideoSendStatsRecord& record);
  void SetVideoReceiveRecord(uint32_t track_number,
                             const VideoReceiveStatsRecord& record);
  void RemoveTrackRecords(uint32_t track_number);
  // Replaces the codec list of one track (kind 0 audio send, 1 audio
  // receive, 2 video send, 3 video receive; others are ignored). The list
  // is kept across cycles and copied into every record the cycle builds for
  // the track; a missing record is made with the defaults.
  void SetTrackCodecs(int32_t kind,
                      uint32_t track_number,
                      std::vector<NBRStatsCodec> codecs);
  void SetNetworkMetaRecord(const NetworkMetaRecord& record);
  // For tests and set-up, while no cycle runs.
  PerformanceRecord* mutable_performance_record() { return &performance_; }
  PerfControllerRecord* mutable_perf_controller_record() {
    return &perf_controller_;
  }

  // The kinds' gatherings and lines (one cycle calls them in order).
  void GatherAudioSendReport(AudioSendReport* record,
                             nbr::NBRAudioSendStatistics* allocation,
                             nbr::NBRNetworkStatistics* network,
                             const ReportLinkInputs& link,
                             const AudioInputStreamBlock& input,
                             const AudioEngineSendBlock& engine,
                             uint8_t screen);
  void WriteAudioSendStreamLine(const nbr::NBRTrackInfo& track,
                                const AudioSendReport& record);
  void BuildAudioSendSessionReports(std::vector<AudioSendSessionReport>* out,
                                    const TrackList& tracks);
  void WriteAudioSendSessionLine(const AudioSendSessionReport& session);
  void GatherAudioReceiveReport(AudioReceiveReport* record,
                                nbr::NBRAudioRecvStatistics* jitter_buffer,
                                nbr::NBRNetworkStatistics* network,
                                const ReportLinkInputs& link,
                                const AudioOutputStreamBlock& output,
                                const AudioEngineReceiveBlock& engine,
                                uint8_t screen);
  void WriteAudioReceiveStreamLine(const nbr::NBRTrackInfo& track,
                                   const AudioReceiveReport& record);
  void BuildAudioReceiveSessionReport(
      std::vector<AudioReceiveSessionReport>* out,
      const TrackList& tracks,
      uint8_t screen);
  void WriteAudioReceiveSessionLine(const AudioReceiveSessionReport& session);

  void WriteVideoSendStreamLines(const nbr::NBRTrackInfo& track,
                                 const VideoSendReport& record);
  void BuildVideoSendSessionReports(std::vector<VideoSendSessionReport>* out,
                                    const TrackList& tracks);
  void WriteVideoSendSessionLine(const VideoSendSessionReport& session);
  void WriteVideoReceiveStreamLine(const nbr::NBRTrackInfo& track,
                                   const VideoReceiveReport& record);
  void BuildVideoReceiveSessionReport(
      std::vector<VideoReceiveSessionReport>* out,
      const TrackList& tracks,
      uint8_t screen);
  void WriteVideoReceiveSessionLine(const VideoReceiveSessionReport& session);

  // The texts of the lines (without the logger's prefix).
  static std::string VideoSendHeaderLineText(const nbr::NBRTrackInfo& track);
  // The per-layer encoder text and the detail line that embeds it.
  static std::string VideoEncoderDetailText(const VideoSendReport& record);
  static std::string VideoSendDetailLineText(const VideoSendReport& record);
  // The "STAT_VTX_STRM" line of one layer.
  static std::string VideoSendLayerLineText(const VideoSendReport& record,
                                            size_t layer);
  static std::string VideoSendSessionLineText(
      const VideoSendSessionReport& session);
  static std::string VideoReceiveStreamLineText(
      const nbr::NBRTrackInfo& track,
      const VideoReceiveReport& record);
  static std::string VideoReceiveSessionLineText(
      const VideoReceiveSessionReport& session);
  static std::string AudioSendStreamLineText(const AudioSendReport& record);
  static std::string AudioSendSessionLineText(
      const AudioSendSessionReport& session,
      uint8_t all_muted);
  static std::string AudioReceiveStreamLineText(
      const AudioReceiveReport& record);
  static std::string AudioReceiveSessionLineText(
      const AudioReceiveSessionReport& session);
  std::string MetaLineText(uint32_t rcv_total, uint32_t pad_total) const;
  // The receive session line under `tag` ("STAT_ARX_SESS", "STAT_VRX_SESS").
  static std::string ReceiveSessionLineText(const char* tag,
                                            const ReceiveSessionReport& s);
  // The send session line under `tag`; `middle` writes the kind's own
  // labels between the link figures and the allocation block.
  static std::string SendSessionLineText(
      const char* tag,
      const SendSessionReport& s,
      const std::function<void(ReportLine*)>& middle);

 protected:
  // Sources, replaceable for tests. The link inputs come from the global
  // context; the audio blocks from the track's stream and the audio engine
  // (false: no block, the defaults stay).
  virtual ReportLinkInputs ReadLinkInputs(nbr::NBRGlobalContext* context);
  virtual bool ReadInputStreamBlock(const nbr::NBRTrackInfo& track,
                                    AudioInputStreamBlock* block);
  virtual bool ReadOutputStreamBlock(const nbr::NBRTrackInfo& track,
                                     AudioOutputStreamBlock* block);
  virtual bool ReadAudioEngineSendBlock(const nbr::NBRTrackInfo& track,
                                        AudioEngineSendBlock* block);
  virtual bool ReadAudioEngineReceiveBlock(const nbr::NBRTrackInfo& track,
                                           AudioEngineReceiveBlock* block);
  // Whether a line of `severity` would be written, and the writing.
  virtual bool LineEnabled(int severity) const;
  virtual void WriteLine(int severity, const std::string& text);

 private:
  int LineSeverity() const { return statistics_log_ ? 2 : 0; }
  void CollectAudioSend(const TrackList& tracks,
                        uint32_t receive_count,
                        const ReportLinkInputs& link);
  void CollectAudioReceive(const TrackList& tracks,
                           uint32_t receive_count,
                           const ReportLinkInputs& link);
  void CollectVideoSend(const TrackList& tracks,
                        uint32_t receive_count,
                        const ReportLinkInputs& link);
  void CollectVideoReceive(const TrackList& tracks,
                           uint32_t receive_count,
                           const ReportLinkInputs& link);
  void CopyConfiguration();
  void TakeSnapshots();
  void RefreshMeta(const ReportLinkInputs& link);
  void WriteMetaLine();

  nbr::NBRGlobalContext* context_ = nullptr;
  // Guards the two snapshots and the meta block against their readers;
  // Update alone writes them and reads them without it.
  mutable std::mutex snapshot_mutex_;
  PerformanceRecord performance_;
  PerfControllerRecord perf_controller_;

  mutable std::mutex audio_send_mutex_;
  std::unordered_map<uint32_t, AudioSendReport> audio_send_;
  mutable std::mutex audio_receive_mutex_;
  std::unordered_map<uint32_t, AudioReceiveReport> audio_receive_;
  mutable std::mutex video_send_mutex_;
  std::unordered_map<uint32_t, VideoSendReport> video_send_;
  mutable std::mutex video_receive_mutex_;
  std::unordered_map<uint32_t, VideoReceiveReport> video_receive_;
  // Codec lists by kind and track, under the kind's mutex.
  std::map<uint32_t, std::vector<NBRStatsCodec>> codecs_[4];
  // The codecs kept for track `id` of table `kind` (empty when none).
  std::vector<NBRStatsCodec> TrackCodecs(int kind, uint32_t id) const {
    auto found = codecs_[kind].find(id);
    return found != codecs_[kind].end() ? found->second
                                        : std::vector<NBRStatsCodec>();
  }

  ReportMetaBlock meta_block_;
  // What the collector reads as its network meta record: the meta block
  // under the collector's names (or a record set directly).
  mutable std::mutex meta_mutex_;
  NetworkMetaRecord meta_;

  int32_t last_video_receive_event_ = 0;
  BandwidthStateBlock bandwidth_states_;
  bool statistics_log_ = false;

  // Per-cycle scratch.
  int32_t audio_send_level_[2] = {0, 0};  // camera, screen
  int32_t video_send_level_[2] = {0, 0};
  int32_t rxoribw_ = 0;
  uint32_t active_receive_streams_ = 0;
  uint32_t active_send_streams_ = 0;
  int32_t dn_qdelay_jitter_ = 0;
  uint8_t all_audio_send_muted_ = 1;
  // The output streams' running totals at the previous cycle, by track
  // (stuck count, stuck length, active length), kept as 32-bit values.
  std::map<uint32_t, std::array<uint32_t, 3>> previous_totals_;
};

}  // namespace vexo

#undef VEXO_RECORD_DECLARE_FIELD

#endif  // MEDIA_ENGINE_PERF_NBR_REPORT_MANAGER_H_
