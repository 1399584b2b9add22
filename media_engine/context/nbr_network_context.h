/*
 * Per-pipeline network records of the global context: NBRNetworkContext
 * (what the transport side shares for a pipeline id: the remote time
 * estimator, per-stream values, codec list and flags) and
 * NBRNetworkStatistics (the counters the network nodes update and the report
 * manager reads), plus the engine-wide NBRNetworkStatisticsGroup. Counters of
 * the metric classes lock themselves; plain counters are written by one node
 * each.
 */
#ifndef MEDIA_ENGINE_CONTEXT_NBR_NETWORK_CONTEXT_H_
#define MEDIA_ENGINE_CONTEXT_NBR_NETWORK_CONTEXT_H_

#include <stdint.h>

#include <array>
#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/media/nbr_locked_metrics.h"
#include "base/media/nbr_metrics.h"
#include "media_engine/estimators/nbr_receive_statistics.h"
#include "media_engine/estimators/nbr_remote_ntp_time_estimator.h"
#include "media_engine/estimators/residual_loss_estimator.h"
#include "media_engine/transport/nbr_net_recovery_metrics.h"

namespace nbr {

// Fill value of the "default" per-stream entries.
constexpr uint8_t kNetworkDefaultFlag = 1;
constexpr int32_t kNetworkDefaultStreamValue = -1;

class NBRNetworkContext : public NBRRemoteNtpTimeEstimator {
 public:
  NBRNetworkContext();
  ~NBRNetworkContext() override;

  // Registration step for `stream_count` streams (see the global context).
  void Register(size_t stream_count);

  // The SSRC a receive pipeline uses in its own RTCP: `local_rtcp_ssrc`, or
  // when that is 0 the default, 1 for video and 0xFA17FA17 otherwise.
  uint32_t LocalRtcpSsrc() const;
  // Fills `rtcp_ssrcs`, the list the RTCP send node makes one sender per
  // entry of: a send pipeline reports as each of its streams (`ssrc_list`),
  // a receive pipeline as its local RTCP SSRC. Run whenever the stream list,
  // the direction or the local RTCP SSRC changes.
  void UpdateRtcpSsrcs();

  int32_t reserved_a = 0;
  std::vector<int32_t> stream_values_a;
  std::vector<uint32_t> stream_values_b;
  uint32_t stream_value = 0;
  std::vector<std::pair<int32_t, int32_t>> id_entries;
  std::vector<uint8_t> stream_flags;
  uint8_t flag_a = 0;
  uint8_t flag_b = 1;
  int32_t reserved_b = 0;
  int16_t value = -1;
  std::string parameters_text;
  std::string track_text;
  uint64_t reserved_c = 0;
  // 1 filled by the send-side adaptors or the network probe, 2 receive side.
  int32_t parameters_role = 0;
  uint8_t parameters_flag = 0;
  uint8_t track_mode_flag = 0;
  std::set<uint32_t> ordered_set;
  std::map<int32_t, std::string> codec_map;
  int32_t value_a = 0;
  int16_t value_b = 0;
  NBRReceiveStatistics receive_statistics;
  int32_t reserved_d = 0;
  int32_t stream_counter = 0;
  std::vector<int32_t> stream_values_c;
  std::vector<int64_t> stream_values_d;
  std::vector<int64_t> stream_values_e;
  std::vector<uint8_t> stream_flags_2;
  std::vector<std::unique_ptr<NbrWindowedSamples>> stream_rings_a;
  std::vector<std::unique_ptr<NbrWindowedSamples>> stream_rings_b;
  uint64_t reserved_e = 0;

  // Streams and switches the parameter adaptors fill and the RTP/RTCP nodes
  // read. The lists may change while senders exist: readers check indices.
  uint32_t ssrc = 0;  // the media SSRC that feedback refers to
  std::vector<uint32_t> ssrc_list;
  std::vector<uint32_t> rtcp_ssrcs;  // one RTCP sender per entry
  std::vector<uint32_t> csrc_list;
  int32_t media_kind = 0;  // 1 audio, 2 video
  bool is_sender = false;
  uint32_t local_rtcp_ssrc = 0;  // 0: default
  std::string cname;
  int32_t clock_rate = 0;  // Hz
  int32_t rtp_timestamp_offset = 0;
  bool rrtr_enabled = false;
  bool sys_feedback_enabled = false;
  bool frame_ack_enabled = false;
  // Written by the RTCP receive node on each sender report, read by the RTCP
  // sender's report blocks; the pair is used under `last_sr_mutex`.
  std::mutex last_sr_mutex;
  int64_t last_sr_receive_time_us = 0;
  uint32_t last_sr_compact_ntp = 0;
  // Per SSRC index of a sending pipeline, written by the packetizer node and
  // read by the RTCP sender on its own thread: the three lists and the flag
  // below are used under `send_timing_mutex`.
  std::mutex send_timing_mutex;
  std::vector<uint32_t> last_rtp_timestamps;
  std::vector<int64_t> last_capture_times_ms;
  // The packetizer's wall-clock mapping of each stream's last frame (steady
  // ms), and whether the mapping has started (set with the first frame
  // carrying a composition time); sender reports then use the mapping.
  std::vector<int64_t> capture_ntp_times_ms;
  bool use_recorded_capture = false;
  // Further stream identity: retransmission maps, payload types and header
  // extensions, and the peer's SSRC for probe streams.
  std::map<uint32_t, uint32_t> rtx_ssrcs;  // media SSRC -> RTX SSRC
  std::vector<int32_t> payload_type_list;
  std::map<int32_t, int32_t> associated_payload_types;     // RTX PT -> media PT
  std::vector<std::pair<int32_t, int32_t>> extension_map;  // (type, id)
  uint32_t remote_ssrc = 0;
  bool probe_stream = false;
  // What the transport node reads when it links the pipeline to its RTP
  // transport: the MID and RTP stream id the demuxer may route by, further
  // SSRCs and payload types of the stream, whether the pipeline receives no
  // RTP through a demuxer sink (send pipelines), the send priority of its
  // media packets and the SSRC the transport takes off its waiting list.
  std::string mid;
  std::string rsid;
  std::set<uint32_t> ssrc_set;
  std::set<uint8_t> payload_type_set;
  bool no_demux_sink = false;
  uint8_t send_priority = 0;
  uint32_t registered_ssrc = 0;
  // Written by the video receive track.
  int32_t stream_direction = 0;
  // The remote user's role, set by the room side of the engine: 2 audience,
  // 1 host, 0 not known. The video A/V sync keeps an audience's delay floor.
  std::atomic<int32_t> role{0};
  // Written by the media engine when it adds the track.
  bool is_screen = false;
  std::string stream_id;
  // The negotiated header extensions (id, URI) of the remote description.
  std::vector<std::pair<int32_t, std::string>> header_extensions;
  // Written by the media parameter adaptors from the track's description.
  std::string name;                 // the track's name text (send tracks)
  std::vector<uint32_t> fec_ssrcs;  // one per primary SSRC (send side)
  // 0 when the FEC packets travel in a stream of their own (Reed-Solomon).
  uint8_t no_separate_fec_stream = 1;
  std::map<uint8_t, uint8_t> rtx_payload_types;  // media PT -> RTX PT
  uint8_t red_payload_type = 255;                // 255: none
  uint8_t kvfec_payload_type = 255;              // 255: none
  bool transport_cc_enabled = false;
  bool transport_cc_feedback = false;
  bool nack_enabled = false;
  // FEC: octets per packet the FEC generator adds (written by it, read when
  // packets are sized), whether received media is FEC-protected, and the
  // last sequence number the jitter buffer took (0: none; the packet
  // recovery node forgets older FEC groups).
  std::atomic<int32_t> fec_overhead{0};
  std::atomic<bool> fec_protected{false};
  std::atomic<uint16_t> last_taken_sequence_number{0};
};

// Maximum, minimum and average of one quantity.
struct NBRMinMaxAverage {
  NbrMaxMetric maximum;
  NbrMinMetric minimum;
  NbrAverageMetric average;
};

class NBRNetworkStatistics {
 public:
  explicit NBRNetworkStatistics(bool send);
  ~NBRNetworkStatistics();

  // Send registration: sizes the per-stream vectors and appends stall
  // counters for `stream_count` streams.
  void RegisterSend(size_t stream_count);
  bool is_send() const { return send_; }

  // End-to-end delays (ms, capture on the sender to hand-over here) of
  // received frames. The receive side adds them, the reports take them; at
  // most kMaxEndToEndDelaySamples wait, the oldest go first.
  static constexpr size_t kMaxEndToEndDelaySamples = 1000;
  void AddEndToEndDelay(int64_t delay_ms);
  std::vector<int64_t> TakeEndToEndDelays();

  // The video jitter buffer's NACK timer runs while this is set: a received
  // packet sets it, a long silence clears it.
  std::atomic<bool> nack_running{false};

  // Uplink figures the send-side controller writes (read by the probe).
  std::atomic<int32_t> uplink_rtt_ms{0};
  std::atomic<int32_t> uplink_jitter_ms{0};
  std::atomic<double> uplink_tcc_loss_rate{0.0};
  // The send-side node's copy of the last allocation: first FEC level,
  // encoder rate and remainder.
  std::atomic<int32_t> allocation_fec_level{0};
  std::atomic<uint32_t> allocation_encoder_rate{0};
  std::atomic<uint32_t> allocation_remainder{0};

  // 1. Per-stream vectors (the packet and octet counts of each stream are
  // `packets_sent` and `octets_sent` below).
  std::vector<int32_t> stream_c;
  std::vector<int16_t> stream_d;
  std::vector<int32_t> stream_e;  // default-filled
  std::vector<int32_t> stream_f;
  std::vector<int16_t> stream_g;
  std::vector<int32_t> stream_h;  // default-filled
  std::vector<int32_t> stream_i;
  std::vector<int16_t> stream_j;
  std::vector<int32_t> stream_k;  // default-filled
  std::array<std::vector<int32_t>, 5> stream_l;
  std::vector<std::unique_ptr<NbrStallCounter>> stall_counters_a;
  std::vector<std::unique_ptr<NbrStallCounter>> stall_counters_b;
  int64_t counters_1[4] = {};
  // 2. Send only.
  std::unique_ptr<NbrRateStatistics> send_rates[2];
  // 3.
  int64_t counters_3[4] = {};
  int32_t counters_3b[4] = {};
  // 4.
  NBRReceiveStatistics receive_statistics;
  NBRJitterStatisticsRecord jitter_records[3];
  // 5.
  int64_t counters_5[4] = {};
  // 6. Receive only.
  std::unique_ptr<NbrRateStatistics> receive_rates[5];
  // 7.
  NbrMaxMetric max_metric;
  // 8. Receive only unless noted.
  std::unique_ptr<NbrAverageMetric> averages_a[2];  // send and receive
  std::unique_ptr<NbrMaxMetric> max_a;
  std::unique_ptr<NbrAverageMetric> average_b;
  std::unique_ptr<NbrHistogram> histogram_a;
  std::vector<std::unique_ptr<NbrCounter>> gauges_a;  // 3, then 1, 1, 1, 1
  int64_t zero_counter = 0;
  std::vector<std::unique_ptr<NbrAverageMetric>> averages_c;  // 1 + 2 + 5
  std::unique_ptr<NbrHistogram> histogram_b;
  std::vector<std::unique_ptr<NbrCounter>> gauges_b;  // 11 + 18 + 2
  std::unique_ptr<NBRMinMaxAverage> min_max_average[2];
  // 9.
  NBRSequenceRecord sequence_record;
  // 10. Receive only.
  std::unique_ptr<NbrWindowedSamples> samples;
  int64_t values_10[2] = {};
  std::unique_ptr<NbrAverageMetric> averages_d[3];
  // 11.
  int64_t values_11[2] = {};
  NbrRateStatistics rate{100, 20};
  int64_t last_value = 0;

  // What the RTCP nodes count and read. Per-SSRC vectors follow the network
  // context's SSRC indices; a missing entry reads as 0. The send-side node
  // counts the packets and octets each stream sent (the sender reports'
  // counts); the two lists, the per-stream sequence-gap lists and the
  // per-stream send rates (`stream_c` to `stream_l`) are used under
  // `send_counts_mutex` (the send-side node, the RTCP sender and the report
  // cycle run on different threads).
  std::mutex send_counts_mutex;
  std::vector<uint32_t> packets_sent;
  std::vector<uint32_t> octets_sent;
  std::vector<int32_t> send_activity_counts;
  // Written by the packet recovery node, read by the RTCP sender and the
  // video jitter buffer.
  std::atomic<uint32_t> jitter_q4{0};
  NbrRateStatistics receive_rate{100, 20};
  int32_t fir_sent_count = 0;
  int32_t pli_sent_count = 0;
  int32_t nack_sent_packets = 0;
  int32_t nack_last_size = 0;
  int32_t nack_total = 0;
  // Feedback ratios (0..1) of the receive side.
  float feedback_ratio_a = 0;
  float feedback_ratio_b = 0;
  NbrAverageMetric quality_average;
  // Written by the RTCP receive node.
  int64_t first_rtcp_time_ms = -1;
  // Atomic: the report cycle reads them on its own thread.
  std::atomic<uint32_t> rtt_ms{0};
  std::atomic<uint32_t> jitter_ms{0};
  std::atomic<float> loss_fraction{0};
  std::atomic<double> loss_fraction_precise{0};
  // Atomic: the RTCP receive node writes them from extended reports while
  // the audio jitter buffer reads them on its pull thread.
  std::atomic<int64_t> receiver_rtt_ms{0};
  std::atomic<int64_t> receiver_rtt_without_delay_ms{0};
  uint32_t rnqr_value1 = 0;
  uint32_t rnqr_value2 = 0;
  uint32_t rnqr_value3 = 0;
  std::atomic<uint32_t> nack_packets{0};
  uint32_t nack_requests = 0;
  uint32_t unique_nack_requests = 0;
  uint32_t fir_count = 0;
  uint32_t pli_count = 0;
  int32_t qos_values[10] = {};
  bool remote_video_decreased = false;
  bool local_decreased = false;
  // Residual loss after repair, fed by the audio jitter buffer: media packets
  // only, every packet except FEC recoveries, and all packets.
  ResidualLossEstimator residual_loss_media;
  ResidualLossEstimator residual_loss_without_fec;
  ResidualLossEstimator residual_loss_all;
  // Retransmissions seen by the audio jitter buffer's NACK tracker.
  struct RetransmissionStats {
    int64_t arrived = 0;
    int64_t count = 0;
    int64_t delay_sum_ms = 0;
    int64_t delay_samples = 0;
    int64_t delay_histogram[8] = {};  // <20, <40, <80, <160, <320, <640, ...
    int32_t requested_packets = 0;
    int32_t redundant_retransmissions = 0;
    int32_t abandoned_packets = 0;
    int64_t retries_sum = 0;  // In thousandths.
    int64_t retries_samples = 0;
    int64_t retries_max = 0;
    int64_t late = 0;
    int64_t late_delay_sum_ms = 0;
  } retransmission;
  // The NACK tracker's callbacks write `retransmission` on the packet
  // thread through UpdateRetransmission; another thread reads it through
  // RetransmissionFigures, a copy taken under the same lock.
  template <typename Update>
  void UpdateRetransmission(Update update) {
    std::lock_guard<std::mutex> lock(retransmission_mutex_);
    update(retransmission);
  }
  RetransmissionStats RetransmissionFigures() const {
    std::lock_guard<std::mutex> lock(retransmission_mutex_);
    return retransmission;
  }
  // FEC recovery, receive classes and payload encryption figures.
  NBRNetRecoveryMetrics recovery;
  // The video frame buffer's selection figures: frames erased without
  // decoding, the pulls whose selection skipped a frame for each reason
  // (late drop; not continuous or not decodable; older than the last
  // decoded; not a complete superframe start or not the key frame
  // required), and the buffered and target delay at the last pull.
  struct FrameBufferSelection {
    std::atomic<int64_t> erased_without_decoding{0};
    std::atomic<int64_t> skipped_late{0};
    std::atomic<int64_t> skipped_not_decodable{0};
    std::atomic<int64_t> skipped_older{0};
    std::atomic<int64_t> skipped_incomplete{0};
    std::atomic<int64_t> buffered_delay_ms{0};
    std::atomic<int64_t> target_delay_ms{0};
  } frame_buffer_selection;
  // The packet buffers' frame assembly counts (sums over the stream's
  // packet buffers after the last assembled frame): frames assembled,
  // completed by retransmission only, by FEC only, by both, and incomplete
  // frames dropped; `total` is the sum of the five.
  struct PacketBufferAssembly {
    std::atomic<int64_t> assembled{0};
    std::atomic<int64_t> retransmission_only{0};
    std::atomic<int64_t> fec_only{0};
    std::atomic<int64_t> both{0};
    std::atomic<int64_t> incomplete_dropped{0};
    std::atomic<int64_t> total{0};
  } packet_buffer_assembly;
  // The video frame delay estimator's figures after the last assembled
  // frame: assembly, inter-frame and decode estimates (ms), a reserved 0,
  // stalls, incomplete frames (percent), the largest incomplete age (ms)
  // and the delay-trend slope code.
  struct FrameDelayEstimatorFigures {
    std::atomic<int32_t> assembly_estimate{0};
    std::atomic<int32_t> inter_frame_estimate{0};
    std::atomic<int32_t> decode_estimate{0};
    std::atomic<int32_t> reserved{0};
    std::atomic<int32_t> stall_count{0};
    std::atomic<int32_t> incomplete_percent{0};
    std::atomic<int32_t> largest_incomplete_age{0};
    std::atomic<int32_t> slope_code{0};
  } frame_delay_estimator;

 private:
  const bool send_;
  std::mutex end_to_end_mutex_;
  std::deque<int64_t> end_to_end_delays_ms_;
  mutable std::mutex retransmission_mutex_;
};

struct NBRNetworkCounters {
  NBRNetworkCounters();

  std::array<uint8_t, 112> zeroed{};
  NbrCounter gauge_999_a{999, 0, 0};
  NbrCounter gauge_999_b{999, 0, 0};
  int64_t counters[3] = {0, 0, 0};
  NbrCounter gauge_9999_a{9999, 0, 0};
  NbrCounter gauge_9999_b{9999, 0, 0};
  NbrCounter gauge_big_a{999999999, 0, 0};
  NbrCounter gauge_big_b{999999999, 0, 0};
  NbrCounter gauge_9999_c{9999, 0, 0};
  NbrWindowedSamples samples_a{200};
  NbrCounter gauge_40{40, 0, 0};
  NbrCounter gauges_99[5] = {{99, 0, 0},
                             {99, 0, 0},
                             {99, 0, 0},
                             {99, 0, 0},
                             {99, 0, 0}};
  NbrWindowedSamples samples_b{200};
  std::vector<int32_t> values = std::vector<int32_t>(10, 0);
};

// What the transport keeps per received track and the jitter buffer reads
// or writes: the receive statistics of the track, the arrival time of the
// last sender report and the last sequence number handed to the decoder.
struct NBRTransportTrackContext {
  NBRReceiveStatistics* receive_statistics = nullptr;
  std::atomic<int64_t> sr_arrival_time_us{0};
  std::atomic<int32_t> last_decoded_sequence_number{-1};
};

class NBRNetworkStatisticsGroup {
 public:
  NBRNetworkStatisticsGroup();
  ~NBRNetworkStatisticsGroup();

  std::unique_ptr<NbrRateStatistics> traffic_rates[4];
  int64_t counter_a = 0;
  NBRNetworkCounters counters;
  int64_t counter_b = 0;
  std::unique_ptr<NBRSequenceHistory> receive_history;
  uint64_t values_a[2] = {0, 0};
  double value_b = 0.0;
  int32_t value_c = 0;
  int32_t value_d = 6;
  int64_t counter_c = 0;
  std::unordered_map<uint32_t, std::unique_ptr<NBRNetworkStatistics>>
      network_statistics;

  // The engine-wide receive loss window (300 packets, minimum wait 20) and
  // the network quality octets of the RTCP nodes.
  NBRReceiveLossWindow receive_loss_window{300, 20};
  // Bits of RTCP sent and received.
  NbrRateStatistics rtcp_send_bitrate{100, 20};
  NbrRateStatistics rtcp_receive_bitrate{100, 20};
  uint8_t quality_octet = 0;
  uint8_t lnqr_value = 0;
  bool lnqr_locked = false;
  // Sources of the report statistics the send-side controller keeps.
  std::atomic<int64_t> report_block_sources{0};
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_CONTEXT_NBR_NETWORK_CONTEXT_H_
