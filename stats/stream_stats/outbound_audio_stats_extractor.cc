// The extractor of the "outbound-rtp" object of a sending audio stream: the
// network and sender figures of the audio RTP stream go into the stream's
// audio record, and a set of them into the stream's state.
#include <cstdint>

#include "stats/stream_stats/stream_stats_parser.h"

namespace vexo {

void ExtractOutboundAudioStats(const RTCStats& stats,
                               StreamStatsState* state,
                               StreamStatsRecord* record) {
  namespace f = stream_field;
  using stream_stats_rules::Read;
  using stream_stats_rules::ReadOrZero;
  using stream_stats_rules::SetWhenPresent;
  // Of the two members named "mediaBitratebps" the map keeps the later one
  // when it is defined.
  const StatsMemberMap m = DefinedMemberMap(stats);

  const int32_t local_tx = ReadOrZero<int32_t>(m, "local_tx_quality");
  record->Set<f::local_tx_quality>(local_tx);
  state->audio_local_tx_quality = local_tx;
  state->audio_network_quality = ReadOrZero<int32_t>(m, "network_quality");
  state->local_tx_bwe_status = ReadOrZero<int32_t>(m, "local_tx_bwe_status");
  state->local_tx_bwe_kbps = ReadOrZero<int32_t>(m, "local_tx_bwe_kbps");

  // The octet counter: a plain difference, negative after a restart.
  const uint64_t bytes_sent = ReadOrZero<uint64_t>(m, "bytesSent");
  const double bandwidth = ReadOrZero<double>(m, "bandwidth");
  state->audio_octets_delta =
      static_cast<int64_t>(bytes_sent - state->audio_last_octets);
  state->audio_last_octets = bytes_sent;
  state->audio_bandwidth = static_cast<float>(bandwidth);
  record->Set<f::bandwidth>(bandwidth);

  const int32_t rtt = static_cast<int32_t>(ReadOrZero<int64_t>(m, "rtt"));
  state->audio_rtt_ms = rtt;
  record->Set<f::rttms>(rtt);
  state->audio_fraction_lost =
      static_cast<float>(ReadOrZero<double>(m, "fractionLost"));
  state->audio_uplink_lost_rate =
      static_cast<float>(ReadOrZero<double>(m, "uplink_lostrate"));
  const int32_t qdelay_jitter = ReadOrZero<int32_t>(m, "qos_qdelay_jitter");
  record->Set<f::qos_qdelay_jitter>(qdelay_jitter);
  state->qos_qdelay_jitter = qdelay_jitter;
  // Cleared on every call; the jitter is stored as the collector gave it.
  state->audio_net_jitter_ms = 0;
  if (std::optional<double> jitter = Read<double>(m, "net_jitter")) {
    record->Set<f::jitter>(*jitter);
    state->audio_net_jitter_ms =
        static_cast<int32_t>(stream_stats_rules::Rounded(*jitter));
  }
  state->audio_sent_bitrate = ReadOrZero<uint32_t>(m, "sent_bitrate");
  if (std::optional<double> ratio = Read<double>(m, "fraction_net_loss_ratio"))
    state->send_fraction_net_loss_ratio = *ratio;

  SetWhenPresent<f::fractionLost, double>(m, "fractionLost", record);
  SetWhenPresent<f::packetsSent, uint32_t>(m, "packetsSent", record);
  SetWhenPresent<f::sendBwe, int32_t>(m, "sendBwe", record);
  SetWhenPresent<f::recvRetransmitBitratebps, int32_t>(
      m, "retransmitBitratebps", record);
  SetWhenPresent<f::recvFecBitratebps, int32_t>(m, "fecBitratebps", record);
  SetWhenPresent<f::recvMediaBitratebps, int32_t>(m, "mediaBitratebps", record);
  SetWhenPresent<f::nackCount, uint32_t>(m, "nackCount", record);
  SetWhenPresent<f::totalBandwidth, uint32_t>(m, "totalBandwidth", record);
  SetWhenPresent<f::uplink_lostrate, double>(m, "uplink_lostrate", record);
  SetWhenPresent<f::sendside_total_delay, uint32_t>(m, "sendside_total_delay",
                                                    record);
  SetWhenPresent<f::pacer_queue_delay, uint32_t>(m, "pacer_queue_delay",
                                                 record);
  SetWhenPresent<f::max_rtx_duration, uint32_t>(m, "max_rtx_duration", record);
  SetWhenPresent<f::max_rtx_times, uint32_t>(m, "max_rtx_times", record);
  SetWhenPresent<f::sei_bitrate_bps, int32_t>(m, "sei_bitrate_bps", record);
  SetWhenPresent<f::stream_sync_info_count, uint32_t>(
      m, "stream_sync_info_count", record);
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
}

}  // namespace vexo
