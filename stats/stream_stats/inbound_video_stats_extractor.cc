// The extractor of the "inbound-rtp" object of a receiving video stream:
// the network, jitter-buffer, loss-repair and delay figures go into the
// stream's video record, and the link figures into the stream's state.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "stats/stream_stats/stream_stats_parser.h"

namespace vexo {

void ExtractInboundVideoStats(const RTCStats& stats,
                              StreamStatsState* state,
                              StreamStatsRecord* record) {
  namespace f = stream_field;
  using stream_stats_rules::Read;
  using stream_stats_rules::ReadOrZero;
  using stream_stats_rules::SetListWhenPresent;
  using stream_stats_rules::SetWhenPresent;
  const StatsMemberMap m = DefinedMemberMap(stats);

  // Rows 1 to 7: quality grades (the remote ones never negative in the
  // state) and the receive-side estimate.
  state->remote_rx_quality =
      std::max(0, ReadOrZero<int32_t>(m, "remote_rx_quality"));
  state->remote_tx_quality =
      std::max(0, ReadOrZero<int32_t>(m, "remote_tx_quality"));
  state->remote_tx_qoe_quality =
      std::max(0, ReadOrZero<int32_t>(m, "remote_tx_qoe_quality"));
  state->local_rx_quality = ReadOrZero<int32_t>(m, "local_rx_quality");
  state->network_quality = ReadOrZero<int32_t>(m, "network_quality");
  state->local_rx_bwe_status = ReadOrZero<int32_t>(m, "local_rx_bwe_status");
  state->local_rx_bwe_kbps = ReadOrZero<int32_t>(m, "local_rx_bwe_kbps");

  // Rows 8 and 9 with the octet delta, which never goes below 0 on the
  // receiving side.
  const uint64_t octets = ReadOrZero<uint64_t>(m, "bytesReceived");
  const double bandwidth = ReadOrZero<double>(m, "bandwidth");
  state->video_octets_delta =
      stream_stats_rules::DeltaSinceLast(octets, &state->video_last_octets);
  state->bandwidth = static_cast<float>(bandwidth);
  record->Set<f::bandwidth>(bandwidth);

  // Rows 10 to 22.
  state->downlink_lost_rate =
      static_cast<float>(ReadOrZero<double>(m, "downlink_lostrate"));
  const uint32_t rtt = ReadOrZero<uint32_t>(m, "rttms");
  record->Set<f::rttms>(static_cast<int32_t>(rtt));
  state->rtt_ms = static_cast<int32_t>(rtt);
  state->framerate_decoded = ReadOrZero<uint32_t>(m, "framerateDecoded");
  const uint32_t e2e_delay = ReadOrZero<uint32_t>(m, "e2eDelayMS");
  state->e2e_delay_ms = e2e_delay;
  state->fraction_lost =
      static_cast<float>(ReadOrZero<double>(m, "fractionLost"));
  const uint32_t half_rtt = ReadOrZero<uint32_t>(m, "totalRttMS") >> 1;
  record->Set<f::half_total_rtt_ms>(half_rtt);
  state->half_total_rtt_ms = half_rtt;
  const uint32_t cap_to_enc = ReadOrZero<uint32_t>(m, "cap_to_enc_elapse");
  record->Set<f::cap_to_enc_elapse>(static_cast<int32_t>(cap_to_enc));
  state->cap_to_enc_elapse = cap_to_enc;
  const int32_t qdelay_jitter = ReadOrZero<int32_t>(m, "qos_qdelay_jitter");
  record->Set<f::qos_qdelay_jitter>(qdelay_jitter);
  state->qos_qdelay_jitter = qdelay_jitter;
  // Step B: the total delay of the received video, in 32-bit arithmetic
  // that wraps; 0 without an end-to-end delay.
  const uint32_t total_delay =
      e2e_delay == 0
          ? 0u
          : cap_to_enc + e2e_delay +
                static_cast<uint32_t>(
                    state->video_receive_values.video_recv_state_1015);
  record->Set<f::total_delay>(static_cast<int32_t>(total_delay));
  state->jitter_ms = 0;
  if (std::optional<double> jitter = Read<double>(m, "jitter"))
    state->jitter_ms =
        static_cast<int32_t>(stream_stats_rules::Rounded(*jitter));
  state->recv_bitrate = ReadOrZero<uint32_t>(m, "recv_bitrate");
  if (std::optional<bool> decreased = Read<bool>(m, "remote_video_decreased"))
    state->remote_video_decreased = *decreased;
  if (std::optional<bool> decreased = Read<bool>(m, "local_downlink_decreased"))
    state->local_downlink_decreased = *decreased;
  if (std::optional<double> ratio = Read<double>(m, "fraction_net_loss_ratio"))
    state->recv_fraction_net_loss_ratio = *ratio;

  // Rows 23 to 114: copied only when present.
  SetWhenPresent<f::ssrc, uint32_t>(m, "ssrc", record);
  SetWhenPresent<f::framerateRcvd, uint32_t>(m, "framerateRcvd", record);
  SetWhenPresent<f::framerateDecoderInput, uint32_t>(m, "framerateDecoderInput",
                                                     record);
  SetWhenPresent<f::framerateOutput, uint32_t>(m, "framerateOutput", record);
  SetWhenPresent<f::framerateDecoded, uint32_t>(m, "framerateDecoded", record);
  SetWhenPresent<f::codecBitratebps, uint32_t>(m, "dec_bitrate_bps", record);
  SetWhenPresent<f::pliCount, uint32_t>(m, "pliCount", record);
  SetWhenPresent<f::packetsLost, int32_t>(m, "packetsLost", record);
  SetWhenPresent<f::firCount, uint32_t>(m, "pliCount", record);
  SetWhenPresent<f::codec_time_ms, uint32_t>(m, "decodeMS", record);
  SetWhenPresent<f::renderDelayMS, uint32_t>(m, "renderDelayMS", record);
  SetWhenPresent<f::net_recv_stall_500, uint32_t>(m, "net_recv_stall_500",
                                                  record);
  SetWhenPresent<f::net_recv_stall, uint32_t>(m, "net_recv_stall", record);
  SetWhenPresent<f::downlink_lostrate, double>(m, "downlink_lostrate", record);
  SetWhenPresent<f::jitterBufferMS, uint32_t>(m, "jitterBufferMS", record);
  SetWhenPresent<f::currentDelayMS, uint32_t>(m, "currentDelayMS", record);
  SetWhenPresent<f::fractionLost, double>(m, "fractionLost", record);
  SetWhenPresent<f::jitter, double>(m, "jitter", record);
  SetWhenPresent<f::intervalFramesSeen, uint32_t>(m, "intervalFramesSeen",
                                                  record);
  SetWhenPresent<f::intervalFramesRendered, uint32_t>(
      m, "intervalFramesRendered", record);
  SetWhenPresent<f::intervalPacketsInsert, uint32_t>(m, "intervalPacketsInsert",
                                                     record);
  SetWhenPresent<f::recvMediaBitratebps, int32_t>(m, "recvMediaBitratebps",
                                                  record);
  SetWhenPresent<f::recvFecBitratebps, int32_t>(m, "recvFecBitratebps", record);
  SetWhenPresent<f::recvRetransmitBitratebps, int32_t>(
      m, "recvRetransmitBitratebps", record);
  SetWhenPresent<f::frameListNums, int32_t>(m, "frameListNums", record);
  SetWhenPresent<f::packetBufferNums, int32_t>(m, "packetBufferNums", record);
  SetWhenPresent<f::nackListSize, int32_t>(m, "nackListSize", record);
  SetWhenPresent<f::nackListMax, int32_t>(m, "nackListMax", record);
  SetWhenPresent<f::fecUsageRate, double>(m, "fecUsageRate", record);
  SetWhenPresent<f::nackCount, uint32_t>(m, "nackCount", record);
  SetWhenPresent<f::longTimeLostRate, int32_t>(m, "longTimeLostRate", record);
  SetWhenPresent<f::disorderRate, double>(m, "disorderRate", record);
  SetWhenPresent<f::disorderSeqnoMax, uint32_t>(m, "disorderSeqnoMax", record);
  SetWhenPresent<f::consecutiveLostMax, uint32_t>(m, "consecutiveLostMax",
                                                  record);
  SetWhenPresent<f::consecutiveLostTimes, uint32_t>(m, "consecutiveLostTimes",
                                                    record);
  SetWhenPresent<f::packetsReceived, uint32_t>(m, "packetsReceived", record);
  SetWhenPresent<f::packetsMediaReceived, uint32_t>(m, "packetsMediaReceived",
                                                    record);
  SetWhenPresent<f::packetsFecReceived, uint32_t>(m, "packetsFecReceived",
                                                  record);
  SetWhenPresent<f::packetsRetransmitReceived, uint32_t>(
      m, "packetsRetransmitReceived", record);
  SetWhenPresent<f::packetsDisorderReceived, uint32_t>(
      m, "packetsDisorderReceived", record);
  SetWhenPresent<f::playout_delay_min, int32_t>(m, "playout_delay_min", record);
  SetWhenPresent<f::playout_delay_max, int32_t>(m, "playout_delay_max", record);
  SetWhenPresent<f::totalRttMS, uint32_t>(m, "totalRttMS", record);
  SetWhenPresent<f::e2eDelayMS, uint32_t>(m, "e2eDelayMS", record);
  SetWhenPresent<f::downlinkMediaBr, uint32_t>(m, "downlinkMediaBr", record);
  SetWhenPresent<f::downlinkLossRate, uint32_t>(m, "downlinkLossRate", record);
  SetWhenPresent<f::downlinkRtt, uint32_t>(m, "downlinkRtt", record);
  SetWhenPresent<f::downlinkJitter, uint32_t>(m, "downlinkJitter", record);
  SetWhenPresent<f::downlinkCapacity, uint32_t>(m, "downlinkCapacity", record);
  SetWhenPresent<f::downlinkLossBwe, uint32_t>(m, "downlinkLossBwe", record);
  SetWhenPresent<f::downlinkTccBwe, uint32_t>(m, "downlinkTccBwe", record);
  if (std::optional<uint32_t> bwe = Read<uint32_t>(m, "downlinkSendSideBwe")) {
    record->Set<f::downlinkSendSideBwe>(static_cast<int32_t>(*bwe));
    state->downlink_send_side_bwe = *bwe;
  }
  SetWhenPresent<f::rembBandwidthBps, uint32_t>(m, "rembBandwidthBps", record);
  SetWhenPresent<f::totalBandwidth, uint32_t>(m, "totalBandwidth", record);
  SetWhenPresent<f::recovered_fec_packets, uint32_t>(m, "recovered_fec_packets",
                                                     record);
  SetWhenPresent<f::retrans_cost_delay_infor, uint32_t>(
      m, "retrans_cost_delay_infor", record);
  SetWhenPresent<f::retrans_recovered_packets_infor, uint32_t>(
      m, "retrans_recovered_packets_infor", record);
  SetWhenPresent<f::retrans_request_times_infor, uint32_t>(
      m, "retrans_request_times_infor", record);
  SetWhenPresent<f::retrans_fec_lossrate_infor, uint32_t>(
      m, "retrans_fec_lossrate_infor", record);
  SetWhenPresent<f::fec_group_packets_infor, uint32_t>(
      m, "fec_group_packets_infor", record);
  SetWhenPresent<f::fec_cost_delay_infor, uint32_t>(m, "fec_cost_delay_infor",
                                                    record);
  SetWhenPresent<f::fec_fail_group_packets_infor, uint32_t>(
      m, "fec_fail_group_packets_infor", record);
  SetWhenPresent<f::fec_fail_group_nums, uint32_t>(m, "fec_fail_group_nums",
                                                   record);
  SetWhenPresent<f::fec_recovered_reasons_infor, uint32_t>(
      m, "fec_recovered_reasons_infor", record);
  SetWhenPresent<f::mlos, uint32_t>(m, "mlos", record);
  SetWhenPresent<f::retrans_fec_mix_recovered_frames, uint32_t>(
      m, "retrans_fec_mix_recovered_frames", record);
  SetWhenPresent<f::damaged_frames_recovered_infor, uint32_t>(
      m, "damaged_frames_recovered_infor", record);
  SetWhenPresent<f::fec_group_recovered_infor, uint32_t>(
      m, "fec_group_recovered_infor", record);
  SetWhenPresent<f::packet_trigger, bool>(m, "packet_trigger", record);
  SetWhenPresent<f::frames_dropped_by_framebuffer, uint32_t>(
      m, "frames_dropped_by_framebuffer", record);
  SetWhenPresent<f::nextframe_invoke_interval, uint32_t>(
      m, "nextframe_invoke_interval", record);
  SetWhenPresent<f::recv_rtp_interval, uint32_t>(m, "recv_rtp_interval",
                                                 record);
  SetWhenPresent<f::frame_buffer_in_interval, uint32_t>(
      m, "frame_buffer_in_interval", record);
  SetWhenPresent<f::frame_buffer_out_interval, uint32_t>(
      m, "frame_buffer_out_interval", record);
  SetListWhenPresent<f::rev_ltr_info, std::vector<uint32_t>>(m, "rev_ltr_info",
                                                             record);
  SetListWhenPresent<f::rev_rtp_info, std::vector<uint32_t>>(m, "rev_rtp_info",
                                                             record);
  SetWhenPresent<f::frame_complete_delay, uint32_t>(m, "frame_complete_delay",
                                                    record);
  SetWhenPresent<f::frame_relative_delay, uint32_t>(m, "frame_relative_delay",
                                                    record);
  SetWhenPresent<f::frame_decode_delay, uint32_t>(m, "frame_decode_delay",
                                                  record);
  SetWhenPresent<f::frame_trend_delay, uint32_t>(m, "frame_trend_delay",
                                                 record);
  SetListWhenPresent<f::frame_interval_changes, std::vector<uint32_t>>(
      m, "frame_interval_changes", record);
  SetWhenPresent<f::residual_loss_pr, uint32_t>(m, "residual_loss_pr", record);
  SetWhenPresent<f::srtp_unprotect_errors, uint32_t>(m, "srtp_unprotect_errors",
                                                     record);
  SetWhenPresent<f::srtcp_unprotect_errors, uint32_t>(
      m, "srtcp_unprotect_errors", record);
  SetWhenPresent<f::rtcp_recv_bitrate, uint32_t>(m, "rtcp_recv_bitrate",
                                                 record);
  SetWhenPresent<f::gcc_recv_bitrate, uint32_t>(m, "gcc_recv_bitrate", record);
  SetWhenPresent<f::post_proc_elapse, uint32_t>(m, "post_proc_elapse", record);
  SetWhenPresent<f::jb_kf_theta0_inv, uint32_t>(m, "jb_kf_theta0_inv", record);
  SetWhenPresent<f::jb_kf_est_noise, uint32_t>(m, "jb_kf_est_noise", record);
  SetWhenPresent<f::jb_kf_max_fs, uint32_t>(m, "jb_kf_max_fs", record);
  SetWhenPresent<f::jb_kf_avg_fs, uint32_t>(m, "jb_kf_avg_fs", record);
  SetWhenPresent<f::video_stall_threshold, uint32_t>(m, "video_stall_threshold",
                                                     record);
}

}  // namespace vexo
