// The extractor of the "outbound-rtp" object of a stream's video, whatever
// the stream's direction: the network, encoder, frame-drop, pacing and
// congestion-control figures go into the stream's video record, and the
// link and encoder figures into the stream's state.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "stats/stream_stats/stream_stats_parser.h"

namespace vexo {

void ExtractOutboundVideoStats(const RTCStats& stats,
                               StreamStatsState* state,
                               StreamStatsRecord* record) {
  namespace f = stream_field;
  using stream_stats_rules::Read;
  using stream_stats_rules::ReadOrZero;
  using stream_stats_rules::SetListWhenPresent;
  using stream_stats_rules::SetWhenPresent;
  // Of the two members named "mediaBitratebps" the map keeps the later one
  // when it is defined.
  const StatsMemberMap m = DefinedMemberMap(stats);

  // Rows 1 to 4.
  state->local_tx_quality = ReadOrZero<int32_t>(m, "local_tx_quality");
  state->network_quality = ReadOrZero<int32_t>(m, "network_quality");
  state->local_tx_bwe_status = ReadOrZero<int32_t>(m, "local_tx_bwe_status");
  state->local_tx_bwe_kbps = ReadOrZero<int32_t>(m, "local_tx_bwe_kbps");

  // Rows 5 and 6 with the octet delta, which goes negative when the
  // sender's counter went back.
  const uint64_t octets = ReadOrZero<uint64_t>(m, "bytesSent");
  const double bandwidth = ReadOrZero<double>(m, "bandwidth");
  state->video_octets_delta =
      static_cast<int64_t>(octets - state->video_last_octets);
  state->video_last_octets = octets;
  state->bandwidth = static_cast<float>(bandwidth);
  record->Set<f::bandwidth>(bandwidth);

  // Rows 7 to 17.
  const int32_t rtt = static_cast<int32_t>(ReadOrZero<int64_t>(m, "rtt"));
  record->Set<f::rttms>(rtt);
  state->rtt_ms = rtt;
  state->enc_target_framerate = ReadOrZero<int32_t>(m, "encTargetFramerate");
  state->framerate_sent = ReadOrZero<uint32_t>(m, "framerateSent");
  state->fraction_lost =
      static_cast<float>(ReadOrZero<double>(m, "fractionLost"));
  state->uplink_lost_rate =
      static_cast<float>(ReadOrZero<double>(m, "uplink_lostrate"));
  state->target_media_bitrate_bps =
      ReadOrZero<int32_t>(m, "targetMediaBitratebps");
  state->enc_bitrate_kbps = ReadOrZero<int32_t>(m, "encBitratebps") / 1000;
  state->sent_bitrate = ReadOrZero<uint32_t>(m, "sent_bitrate");
  const int32_t qdelay_jitter = ReadOrZero<int32_t>(m, "qos_qdelay_jitter");
  record->Set<f::qos_qdelay_jitter>(qdelay_jitter);
  state->qos_qdelay_jitter = qdelay_jitter;
  state->net_jitter_ms = 0;
  if (std::optional<double> jitter = Read<double>(m, "net_jitter")) {
    record->Set<f::jitter>(*jitter);
    state->net_jitter_ms =
        static_cast<int32_t>(stream_stats_rules::Rounded(*jitter));
  }
  if (std::optional<double> ratio = Read<double>(m, "fraction_net_loss_ratio"))
    state->send_fraction_net_loss_ratio = *ratio;

  // Rows 18 to 114: copied only when present.
  SetWhenPresent<f::ssrc, uint32_t>(m, "ssrc", record);
  SetWhenPresent<f::fractionLost, double>(m, "fractionLost", record);
  SetWhenPresent<f::framerateSent, uint32_t>(m, "framerateSent", record);
  SetWhenPresent<f::framerateInput, uint32_t>(m, "framerateInput", record);
  SetWhenPresent<f::pliCount, uint32_t>(m, "pliCount", record);
  SetWhenPresent<f::codec_time_ms, uint32_t>(m, "avgEncodeMS", record);
  SetWhenPresent<f::net_send_stall_500, uint32_t>(m, "net_send_stall_500",
                                                  record);
  SetListWhenPresent<f::net_send_stall, std::vector<uint32_t>>(
      m, "net_send_stall", record);
  SetWhenPresent<f::framesEncoded, uint32_t>(m, "framesEncoded", record);
  SetWhenPresent<f::nackCount, uint32_t>(m, "nackCount", record);
  SetWhenPresent<f::intervalPacketsSent, uint32_t>(m, "intervalPacketsSent",
                                                   record);
  SetWhenPresent<f::intervalFecPacketsSent, uint32_t>(
      m, "intervalFecPacketsSent", record);
  SetWhenPresent<f::framesDroppedByCapturer, uint32_t>(
      m, "framesDroppedByCapturer", record);
  SetListWhenPresent<f::frames_dropby_capturer, std::vector<uint32_t>>(
      m, "frames_dropby_capturer", record);
  SetWhenPresent<f::framesDroppedByEncoderQueue, uint32_t>(
      m, "framesDroppedByEncoderQueue", record);
  SetListWhenPresent<f::frames_dropby_encoder_queue, std::vector<uint32_t>>(
      m, "frames_dropby_encoder_queue", record);
  SetWhenPresent<f::framesDroppedByRateLimiter, uint32_t>(
      m, "framesDroppedByRateLimiter", record);
  SetListWhenPresent<f::frames_dropby_rate_limiter, std::vector<uint32_t>>(
      m, "frames_dropby_rate_limiter", record);
  SetWhenPresent<f::framesDroppedByEncoder, uint32_t>(
      m, "framesDroppedByEncoder", record);
  SetListWhenPresent<f::frames_dropby_encoder, std::vector<uint32_t>>(
      m, "frames_dropby_encoder", record);
  SetWhenPresent<f::frames_dropped_due_to_pacer, uint32_t>(
      m, "frames_dropped_due_to_pacer", record);
  SetListWhenPresent<f::frames_drop_feedback_by_pacer, std::vector<uint32_t>>(
      m, "frames_drop_feedback_by_pacer", record);
  SetListWhenPresent<f::frames_dropby_enc_disabled, std::vector<uint32_t>>(
      m, "frames_dropby_enc_disabled", record);
  SetWhenPresent<f::targetMediaBitratebps, int32_t>(m, "targetMediaBitratebps",
                                                    record);
  SetWhenPresent<f::recvMediaBitratebps, int32_t>(m, "mediaBitratebps", record);
  SetWhenPresent<f::adaptReason, uint32_t>(m, "adaptReason", record);
  SetWhenPresent<f::encodeUsage, int32_t>(m, "encodeUsage", record);
  SetWhenPresent<f::encInputFrameRate, int32_t>(m, "encInputFrameRate", record);
  SetWhenPresent<f::encTargetFramerate, int32_t>(m, "encTargetFramerate",
                                                 record);
  SetWhenPresent<f::sei_bitrate_bps, int32_t>(m, "sei_bitrate_bps", record);
  SetWhenPresent<f::encQueueSize, int32_t>(m, "encQueueSize", record);
  SetWhenPresent<f::sendBwe, int32_t>(m, "sendBwe", record);
  SetWhenPresent<f::targetTransmitBitratebps, int32_t>(
      m, "targetTransmitBitratebps", record);
  SetWhenPresent<f::targetProtectionBitratebps, int32_t>(
      m, "targetProtectionBitratebps", record);
  SetWhenPresent<f::targetPacketizationBitratebps, int32_t>(
      m, "targetPacketizationBitratebps", record);
  SetWhenPresent<f::targetEncBitratebps, int32_t>(m, "targetEncBitratebps",
                                                  record);
  SetWhenPresent<f::codecBitratebps, int32_t>(m, "encBitratebps", record);
  SetWhenPresent<f::recvFecBitratebps, int32_t>(m, "fecBitratebps", record);
  SetWhenPresent<f::recvRetransmitBitratebps, int32_t>(
      m, "retransmitBitratebps", record);
  SetWhenPresent<f::packetizationBitratebps, int32_t>(
      m, "packetizationBitratebps", record);
  SetWhenPresent<f::sendQueueSize, int32_t>(m, "sendQueueSize", record);
  SetWhenPresent<f::sendQueueMax, int32_t>(m, "sendQueueMax", record);
  SetWhenPresent<f::fecRate, int32_t>(m, "fecRate", record);
  SetWhenPresent<f::fecArrayMax, int32_t>(m, "fecArrayMax", record);
  SetWhenPresent<f::fecArrayMin, int32_t>(m, "fecArrayMin", record);
  SetWhenPresent<f::protectedFrames, int32_t>(m, "protectedFrames", record);
  SetWhenPresent<f::firCount, uint32_t>(m, "pliCount", record);
  SetWhenPresent<f::packetsSent, uint32_t>(m, "packetsSent", record);
  SetWhenPresent<f::packetsMediaSent, uint32_t>(m, "packetsMediaSent", record);
  SetWhenPresent<f::packetsFecSent, uint32_t>(m, "packetsFecSent", record);
  SetWhenPresent<f::packetsRetransmitSent, uint32_t>(m, "packetsRetransmitSent",
                                                     record);
  SetWhenPresent<f::gccBweIncomingbps, int32_t>(m, "gccBweIncomingbps", record);
  SetWhenPresent<f::gccDelayBaseBitratebps, int32_t>(
      m, "gccDelayBaseBitratebps", record);
  SetWhenPresent<f::gccNewBitratebps, int32_t>(m, "gccNewBitratebps", record);
  SetWhenPresent<f::gccDelayBaseNetState, int32_t>(m, "gccDelayBaseNetState",
                                                   record);
  SetWhenPresent<f::receiver_count_based_on_qos_feedback, uint32_t>(
      m, "receiver_count_based_on_qos_feedback", record);
  SetWhenPresent<f::netEstCapacity, int32_t>(m, "netEstCapacity", record);
  SetWhenPresent<f::netEstRtt, int32_t>(m, "netEstRtt", record);
  SetWhenPresent<f::netEstLossRate, int32_t>(m, "netEstLossRate", record);
  SetWhenPresent<f::netEstJitter, int32_t>(m, "netEstJitter", record);
  SetWhenPresent<f::netEstSceneType, int32_t>(m, "netEstSceneType", record);
  SetWhenPresent<f::netEstSafeSendbps, int32_t>(m, "netEstSafeSendbps", record);
  SetWhenPresent<f::uplink_lostrate, double>(m, "uplink_lostrate", record);
  SetWhenPresent<f::sendRtpPackets, uint32_t>(m, "sendRtpPackets", record);
  SetWhenPresent<f::totalBandwidth, uint32_t>(m, "totalBandwidth", record);
  SetWhenPresent<f::bandwidth_adjust_infor, uint32_t>(
      m, "bandwidth_adjust_infor", record);
  SetWhenPresent<f::bandwidth_stable_durations_infor, uint32_t>(
      m, "bandwidth_stable_durations_infor", record);
  SetWhenPresent<f::active_prober_bandwidth, uint32_t>(
      m, "active_prober_bandwidth", record);
  SetWhenPresent<f::active_prober_use_infor, double>(
      m, "active_prober_use_infor", record);
  SetWhenPresent<f::uplink_loss_infor, uint32_t>(m, "uplink_loss_infor",
                                                 record);
  SetWhenPresent<f::active_prober_sample_infor, uint32_t>(
      m, "active_prober_sample_infor", record);
  SetWhenPresent<f::active_prober_rate_infor, uint32_t>(
      m, "active_prober_rate_infor", record);
  SetWhenPresent<f::active_prober_sharp_down, uint32_t>(
      m, "active_prober_sharp_down", record);
  SetWhenPresent<f::apiQualityMode, uint32_t>(m, "apiQualityMode", record);
  SetWhenPresent<f::probing_bps, uint32_t>(m, "probing_bps", record);
  SetWhenPresent<f::padding_sent_bps, uint32_t>(m, "padding_sent_bps", record);
  SetWhenPresent<f::pacer_queue_delay, uint32_t>(m, "pacer_queue_delay",
                                                 record);
  SetWhenPresent<f::max_rtx_duration, uint32_t>(m, "max_rtx_duration", record);
  SetWhenPresent<f::max_rtx_times, uint32_t>(m, "max_rtx_times", record);
  SetWhenPresent<f::residual_loss_ratio, double>(m, "residual_loss_ratio",
                                                 record);
  SetWhenPresent<f::smoothed_delay, double>(m, "smoothed_delay", record);
  SetWhenPresent<f::allocated_bitrate, uint32_t>(m, "allocated_bitrate",
                                                 record);
  SetWhenPresent<f::gcc_request_bitrate, uint32_t>(m, "gcc_request_bitrate",
                                                   record);
  if (std::optional<uint32_t> available =
          Read<uint32_t>(m, "gcc_available_bandwidth")) {
    record->Set<f::gcc_available_bandwidth>(*available);
    state->gcc_available_bandwidth = *available;
  }
  SetWhenPresent<f::gcc_send_bitrate, double>(m, "gcc_send_bitrate", record);
  SetWhenPresent<f::gcc_ack_bitrate, uint32_t>(m, "gcc_ack_bitrate", record);
  SetWhenPresent<f::probe_count, uint32_t>(m, "probe_count", record);
  SetWhenPresent<f::probe_success_count, uint32_t>(m, "probe_success_count",
                                                   record);
  SetWhenPresent<f::padding_bitrate_cfg_bps, uint32_t>(
      m, "padding_bitrate_cfg_bps", record);
  SetWhenPresent<f::padding_bitrate_out_bps, uint32_t>(
      m, "padding_bitrate_out_bps", record);
  SetWhenPresent<f::pacer_drop_rate_bps, uint32_t>(m, "pacer_drop_rate_bps",
                                                   record);
  SetWhenPresent<f::rtcp_send_bitrate, uint32_t>(m, "rtcp_send_bitrate",
                                                 record);
  SetWhenPresent<f::gcc_min_req_bitrate, uint32_t>(m, "gcc_min_req_bitrate",
                                                   record);
  SetWhenPresent<f::gcc_overuse_report, uint64_t>(m, "gcc_overuse_report",
                                                  record);
  SetWhenPresent<f::gcc_passratio_report, uint64_t>(m, "gcc_passratio_report",
                                                    record);
  SetWhenPresent<f::downlinkMediaBr, uint32_t>(m, "downlink_media_br", record);
  SetWhenPresent<f::video_stall_threshold, uint32_t>(m, "video_stall_threshold",
                                                     record);
}

}  // namespace vexo
