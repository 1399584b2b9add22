// The extractor of the "inbound-rtp" object of a receiving audio stream: the
// network-level receive statistics (quality grades, octets and bandwidth,
// round-trip time, loss, jitter, stalls, error correction and
// retransmission counters) go into the stream's audio record, and a set of
// them into the stream's state.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "stats/stream_stats/stream_stats_parser.h"

namespace vexo {
namespace {

using stream_stats_rules::Read;
using stream_stats_rules::ReadOrZero;
using stream_stats_rules::SetWhenPresent;

int32_t NonNegativeGrade(int32_t value) {
  return value < 0 ? 0 : value;
}

}  // namespace

void ExtractInboundAudioStats(const RTCStats& stats,
                              StreamStatsState* state,
                              StreamStatsRecord* record) {
  namespace f = stream_field;
  const StatsMemberMap m = DefinedMemberMap(stats);

  // Rows 1 to 7: quality grades and the receive-side estimate. A negative
  // grade reaches the record bit for bit and the state as 0.
  const int32_t remote_rx = ReadOrZero<int32_t>(m, "remote_rx_quality");
  record->Set<f::remote_rx_quality>(static_cast<uint32_t>(remote_rx));
  state->audio_remote_rx_quality = NonNegativeGrade(remote_rx);
  const int32_t remote_tx = ReadOrZero<int32_t>(m, "remote_tx_quality");
  record->Set<f::remote_tx_quality>(static_cast<uint32_t>(remote_tx));
  state->audio_remote_tx_quality = NonNegativeGrade(remote_tx);
  state->audio_remote_tx_qoe_quality =
      NonNegativeGrade(ReadOrZero<int32_t>(m, "remote_tx_qoe_quality"));
  const int32_t local_rx = ReadOrZero<int32_t>(m, "local_rx_quality");
  record->Set<f::local_rx_quality>(static_cast<uint32_t>(local_rx));
  state->audio_local_rx_quality = local_rx;
  state->audio_network_quality = ReadOrZero<int32_t>(m, "network_quality");
  state->local_rx_bwe_status = ReadOrZero<int32_t>(m, "local_rx_bwe_status");
  state->local_rx_bwe_kbps = ReadOrZero<int32_t>(m, "local_rx_bwe_kbps");

  // Row 8 and the octet delta.
  state->audio_octets_delta = stream_stats_rules::DeltaSinceLast(
      ReadOrZero<uint64_t>(m, "bytesReceived"), &state->audio_last_octets);

  // Rows 9 to 19.
  const double bandwidth = ReadOrZero<double>(m, "bandwidth");
  record->Set<f::bandwidth>(bandwidth);
  state->audio_bandwidth = static_cast<float>(bandwidth);
  const uint32_t rtt = ReadOrZero<uint32_t>(m, "rttms");
  record->Set<f::rttms>(static_cast<int32_t>(rtt));
  state->audio_rtt_ms = static_cast<int32_t>(rtt);
  state->audio_total_rtt_ms = ReadOrZero<uint32_t>(m, "totalRttMS");
  state->audio_fraction_lost =
      static_cast<float>(ReadOrZero<double>(m, "fractionLost"));
  state->audio_downlink_lost_rate =
      static_cast<float>(ReadOrZero<double>(m, "downlink_lostrate"));
  state->audio_e2e_delay_ms = ReadOrZero<uint32_t>(m, "e2eDelayMS");
  state->audio_stall_time_ms = ReadOrZero<uint32_t>(m, "audioStallTime");
  state->audio_stall_count = ReadOrZero<uint32_t>(m, "audioStallCount");
  const uint32_t cap_to_enc = ReadOrZero<uint32_t>(m, "cap_to_enc_elapse");
  record->Set<f::cap_to_enc_elapse>(static_cast<int32_t>(cap_to_enc));
  state->audio_cap_to_enc_elapse = cap_to_enc;
  const int32_t qdelay_jitter = ReadOrZero<int32_t>(m, "qos_qdelay_jitter");
  record->Set<f::qos_qdelay_jitter>(qdelay_jitter);
  state->qos_qdelay_jitter = qdelay_jitter;
  state->audio_recv_bitrate = ReadOrZero<uint32_t>(m, "recv_bitrate");

  // Rows 20 to 25.
  SetWhenPresent<f::ssrc, uint32_t>(m, "ssrc", record);
  SetWhenPresent<f::jitterBufferMS, uint32_t>(m, "jitterBufferMS", record);
  SetWhenPresent<f::stall_time, uint32_t>(m, "audioStallTime", record);
  SetWhenPresent<f::stall_count, uint32_t>(m, "audioStallCount", record);
  if (std::optional<std::vector<int64_t>> starts =
          Read<std::vector<int64_t>>(m, "stall_start_time"))
    SetInt64ListField<f::stall_start_time>(*record, *starts);
  if (std::optional<std::vector<uint32_t>> durations =
          Read<std::vector<uint32_t>>(m, "stall_segment_duration"))
    SetUInt32ListField<f::stall_segment_duration>(*record, *durations);

  // Row 26: jitter in milliseconds, unrounded in the record and rounded in
  // the state, with the two fixed fields beside it.
  const double jitter_ms = ReadOrZero<double>(m, "jitter") * 1000.0;
  record->Set<f::jitter>(jitter_ms);
  state->audio_jitter_ms =
      static_cast<int32_t>(stream_stats_rules::Rounded(jitter_ms));
  record->Set<f::inbound_fixed_one>(1.0);
  record->Set<f::inbound_fixed_zero>(0.0);

  // Rows 27 to 29.
  record->Set<f::fractionLost>(ReadOrZero<double>(m, "fractionLost"));
  if (std::optional<uint32_t> bwe = Read<uint32_t>(m, "downlinkSendSideBwe"))
    state->downlink_send_side_bwe = *bwe;
  if (std::optional<double> ratio = Read<double>(m, "fraction_net_loss_ratio"))
    state->recv_fraction_net_loss_ratio = *ratio;

  // Rows 30 to 72: copied only when present.
  SetWhenPresent<f::downlink_lostrate, double>(m, "downlink_lostrate", record);
  SetWhenPresent<f::packetsLost, int32_t>(m, "packetsLost", record);
  SetWhenPresent<f::packetsReceived, uint32_t>(m, "packetsReceived", record);
  SetWhenPresent<f::longTimeLostRate, int32_t>(m, "longTimeLostRate", record);
  SetWhenPresent<f::disorderRate, double>(m, "disorderRate", record);
  SetWhenPresent<f::disorderSeqnoMax, uint32_t>(m, "disorderSeqnoMax", record);
  SetWhenPresent<f::consecutiveLostMax, uint32_t>(m, "consecutiveLostMax",
                                                  record);
  SetWhenPresent<f::consecutiveLostTimes, uint32_t>(m, "consecutiveLostTimes",
                                                    record);
  SetWhenPresent<f::recvMediaBitratebps, int32_t>(m, "recvMediaBitratebps",
                                                  record);
  SetWhenPresent<f::recvFecBitratebps, int32_t>(m, "recvFecBitratebps", record);
  SetWhenPresent<f::recvRetransmitBitratebps, int32_t>(
      m, "recvRetransmitBitratebps", record);
  SetWhenPresent<f::nackCount, uint32_t>(m, "nackCount", record);
  SetWhenPresent<f::totalRttMS, uint32_t>(m, "totalRttMS", record);
  SetWhenPresent<f::e2eDelayMS, uint32_t>(m, "e2eDelayMS", record);
  SetWhenPresent<f::totalBandwidth, uint32_t>(m, "totalBandwidth", record);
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
  // Low 32 bits of the 64-bit counters.
  SetWhenPresent<f::stuck_times, uint64_t>(m, "stuck_times", record);
  SetWhenPresent<f::active_length, uint64_t>(m, "active_length", record);
  SetWhenPresent<f::stuck_length, uint64_t>(m, "stuck_length", record);
  SetWhenPresent<f::nack_recovered, uint32_t>(m, "nack_recovered", record);
  SetWhenPresent<f::playback_count, uint32_t>(m, "playback_count", record);
  SetWhenPresent<f::dtx_ms, uint64_t>(m, "dtx_ms", record);
  SetWhenPresent<f::residual_loss_pr, uint32_t>(m, "residual_loss_pr", record);
  SetWhenPresent<f::srtp_unprotect_errors, uint32_t>(m, "srtp_unprotect_errors",
                                                     record);
  SetWhenPresent<f::srtcp_unprotect_errors, uint32_t>(
      m, "srtcp_unprotect_errors", record);
  SetWhenPresent<f::rtcp_recv_bitrate, uint32_t>(m, "rtcp_recv_bitrate",
                                                 record);
  SetWhenPresent<f::gcc_recv_bitrate, uint32_t>(m, "gcc_recv_bitrate", record);
  SetWhenPresent<f::downlinkMediaBr, uint32_t>(m, "downlinkMediaBr", record);
  SetWhenPresent<f::recvside_total_delay, uint32_t>(m, "recvside_total_delay",
                                                    record);
  SetWhenPresent<f::receive_stream_sync_info_count, uint32_t>(
      m, "receive_stream_sync_info_count", record);
}

}  // namespace vexo
