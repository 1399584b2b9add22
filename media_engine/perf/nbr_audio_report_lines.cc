// The audio part of the report cycle: one record per audio send and receive
// track, the "STAT_ATX_STRM" and "STAT_ARX_STRM" stream lines and the
// "STAT_ATX_SESS" and "STAT_ARX_SESS" session lines.
#include <algorithm>
#include <cmath>

#include "media_engine/context/nbr_global_context.h"
#include "media_engine/engine/nbr_media_engine.h"
#include "media_engine/perf/nbr_report_line.h"
#include "media_engine/perf/nbr_report_manager.h"

namespace vexo {
namespace nbr_audio_report_lines {

constexpr int64_t kAudioRateWindowMs = 2000;

uint32_t AudioRate(nbr::NbrRateStatistics& rate) {
  const double value = rate.Rate(kAudioRateWindowMs);
  return value > 0 ? static_cast<uint32_t>(value) : 0;
}

template <typename T>
T At(const std::vector<T>& values, size_t index) {
  return index < values.size() ? values[index] : T();
}

uint32_t NonNegative(int64_t value) {
  if (value <= 0)
    return 0;
  return value > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(value);
}

bool SendActive(const AudioSendReport& r) {
  return r.media_bitratebps != 0 || r.retransmit_bitratebps != 0 ||
         r.fec_bitratebps != 0;
}

bool ReceiveActive(const AudioReceiveReport& r) {
  return r.recv_media_bitratebps != 0 || r.recv_retransmit_bitratebps != 0 ||
         r.recv_fec_bitratebps != 0;
}

}  // namespace nbr_audio_report_lines

bool NBRReportManager::ReadInputStreamBlock(const nbr::NBRTrackInfo& track,
                                            AudioInputStreamBlock* block) {
  // The engine's input streams offer no statistics block.
  (void)track;
  (void)block;
  return false;
}

bool NBRReportManager::ReadOutputStreamBlock(const nbr::NBRTrackInfo& track,
                                             AudioOutputStreamBlock* block) {
  (void)track;
  (void)block;
  return false;
}

bool NBRReportManager::ReadAudioEngineSendBlock(const nbr::NBRTrackInfo& track,
                                                AudioEngineSendBlock* block) {
  (void)track;
  (void)block;
  return false;
}

bool NBRReportManager::ReadAudioEngineReceiveBlock(
    const nbr::NBRTrackInfo& track,
    AudioEngineReceiveBlock* block) {
  (void)track;
  (void)block;
  return false;
}

void NBRReportManager::CollectAudioSend(const TrackList& tracks,
                                        uint32_t receive_count,
                                        const ReportLinkInputs& link) {
  namespace lines = nbr_audio_report_lines;
  std::lock_guard<std::mutex> lock(audio_send_mutex_);
  audio_send_.clear();
  uint8_t all_muted = 1;
  for (const nbr::NBRTrackInfo& track : tracks) {
    const int32_t id = static_cast<int32_t>(track.id);
    nbr::NBRNetworkStatistics* network =
        context_->find_network_statistics(track.id);
    nbr::NBRAudioSendStatistics* allocation =
        context_->find_audio_send_statistics(id);
    nbr::NBRAudioSendSubpipelineContext* parameters =
        context_->find_audio_send_subpipeline_context(id);
    if (!network || !allocation || !parameters)
      continue;
    AudioSendReport record;
    record.down_stream_num = receive_count;
    record.ssrc = track.ssrc;
    record.codecs = TrackCodecs(0, track.id);
    AudioInputStreamBlock input;
    const bool has_input = ReadInputStreamBlock(track, &input);
    AudioEngineSendBlock engine;
    ReadAudioEngineSendBlock(track, &engine);
    const uint8_t screen = track.is_screen ? 1 : 0;
    GatherAudioSendReport(&record, allocation, network, link, input, engine,
                          screen);
    // Without a block of the stream, the mute the track set on its send
    // parameters tells whether this stream sends.
    const bool muted = has_input ? (input.muted || !input.enabled)
                                 : parameters->send_muted.load();
    if (!muted)
      all_muted = 0;
    audio_send_[track.id] = record;
    WriteAudioSendStreamLine(track, record);
    if (lines::SendActive(record))
      ++active_send_streams_;
    audio_send_level_[screen] = record.network_quality_level;
  }
  all_audio_send_muted_ = all_muted;
  std::vector<AudioSendSessionReport> sessions;
  BuildAudioSendSessionReports(&sessions, tracks);
  for (const AudioSendSessionReport& session : sessions)
    WriteAudioSendSessionLine(session);
}

void NBRReportManager::GatherAudioSendReport(
    AudioSendReport* record,
    nbr::NBRAudioSendStatistics* allocation,
    nbr::NBRNetworkStatistics* network,
    const ReportLinkInputs& link,
    const AudioInputStreamBlock& input,
    const AudioEngineSendBlock& engine,
    uint8_t screen) {
  namespace lines = nbr_audio_report_lines;
  AudioSendReport& r = *record;
  r.is_screen = screen;
  r.frame_duration_ms = input.frame_duration_ms;
  r.line_codec = input.codec_name;
  r.target_bitrate = input.target_bitrate;
  r.encoder_bitrate = input.encoder_bitrate;
  r.codec_name = !input.codec_name.empty() ? input.codec_name
                 : !r.codecs.empty()       ? r.codecs.front().name
                                           : r.codec_name;
  r.enc_target_bitratebps = static_cast<int32_t>(input.target_bitrate);
  r.audio_level = engine.audio_level;
  if (network) {
    // The first stream entry: the send-side node counts under this mutex.
    std::lock_guard<std::mutex> lock(network->send_counts_mutex);
    r.packets_sent = lines::At(network->packets_sent, 0);
    r.bytes_sent = lines::At(network->octets_sent, 0);
    const uint32_t media =
        lines::NonNegative(lines::At(network->stream_l[0], 0));
    const uint32_t fec = lines::NonNegative(lines::At(network->stream_l[1], 0));
    const uint32_t retransmit =
        lines::NonNegative(lines::At(network->stream_l[2], 0));
    r.padding_bitrate = lines::NonNegative(lines::At(network->stream_l[3], 0));
    r.media_bitratebps = static_cast<int32_t>(media);
    r.fec_bitratebps = static_cast<int32_t>(fec);
    r.retransmit_bitratebps = static_cast<int32_t>(retransmit);
    r.media_seq_gap = lines::At(network->stream_j, 0);
    r.fec_seq_gap = lines::At(network->stream_d, 0);
    r.retransmit_seq_gap = lines::At(network->stream_g, 0);
  }
  r.rtp_bitrate = static_cast<uint32_t>(r.media_bitratebps) +
                  static_cast<uint32_t>(r.retransmit_bitratebps) +
                  static_cast<uint32_t>(r.fec_bitratebps);
  r.transmit_bitratebps = static_cast<int32_t>(r.rtp_bitrate);
  float loss = 0;
  double precise_loss = 0;
  if (network) {
    r.rtt = network->rtt_ms.load();
    r.jitter = network->jitter_ms.load();
    r.network_jitter = static_cast<int32_t>(r.jitter);
    r.nack_count = network->nack_packets.load();
    loss = network->loss_fraction.load();
    precise_loss = network->loss_fraction_precise.load();
    r.fraction_lost = loss;
    r.uplink_lostrate = precise_loss;
  }
  if (allocation) {
    nbr::NBRSendSideStatistics& send = allocation->send_side;
    std::lock_guard<std::mutex> lock(send.mutex);
    r.available_bitrate = send.allocation_total;
    if (!send.layers.empty()) {
      r.pacer_average_queue =
          lines::NonNegative(send.layers[0].pacer_values[0]);
      r.pacer_expected_queue =
          lines::NonNegative(send.layers[0].pacer_values[1]);
    }
  }
  r.allocated_bitrate = r.available_bitrate;
  r.pacer_queue_delay = r.pacer_average_queue;
  if (link.network_state == 2 || link.network_state == 3) {
    NetworkMosInput in;
    in.send_side = 1;
    in.audio = 1;
    in.screen = screen;
    in.rtt = static_cast<int32_t>(r.rtt);
    in.loss = std::max(loss, static_cast<float>(precise_loss));
    in.rate_ratio = 1.0f;
    in.remote_loss = link.rloss / 100.0f;
    in.cpu_usage = static_cast<float>(link.total_cpu_usage);
    EvaluateNetworkMos(bandwidth_states_.config, in, &r.network_quality_level,
                       &r.headroom_class, &r.reported_level);
  } else {
    r.network_quality_level = 5;
    r.headroom_class = 0;
    r.reported_level = 5;
  }
  r.network_quality = r.reported_level;
}

std::string NBRReportManager::AudioSendStreamLineText(
    const AudioSendReport& r) {
  ReportLine line("STAT_ATX_STRM", r.is_screen != 0);
  line.D(", netMOS: ", r.reported_level)
      .U(", ssrc: ", r.ssrc)
      .Kbps(", br: { rtp/m/r/f: ", r.rtp_bitrate)
      .Kbps("/", static_cast<uint32_t>(r.media_bitratebps))
      .Kbps("/", static_cast<uint32_t>(r.retransmit_bitratebps))
      .Kbps("/", static_cast<uint32_t>(r.fec_bitratebps))
      .Kbps(", tar: ", r.target_bitrate)
      .Kbps(", enc: ", r.encoder_bitrate)
      .Kbps(", pinRtp/pinM: ", r.pacer_input_rtp_bitrate)
      .Kbps("/", r.pacer_input_media_bitrate)
      .Kbps(", pdrop: ", r.pacer_drop_bitrate)
      .Kbps(", pad: ", r.padding_bitrate)
      .Text(" }, codec: ", r.line_codec)
      .U(", frameMs: ", r.frame_duration_ms)
      .U(", pkt: ", r.packets_sent)
      .U(", exp_q/avg_q: ", r.pacer_expected_queue)
      .U("/", r.pacer_average_queue)
      .U(", nacks: ", r.nack_count)
      .D(", seqgap: { m/f/r: ", r.media_seq_gap)
      .D("/", r.fec_seq_gap)
      .D("/", r.retransmit_seq_gap)
      .Text(" }");
  return line.str();
}

void NBRReportManager::WriteAudioSendStreamLine(const nbr::NBRTrackInfo& track,
                                                const AudioSendReport& record) {
  (void)track;
  if (!nbr_audio_report_lines::SendActive(record))
    return;
  const int severity = LineSeverity();
  if (LineEnabled(severity))
    WriteLine(severity, AudioSendStreamLineText(record));
}

void NBRReportManager::BuildAudioSendSessionReports(
    std::vector<AudioSendSessionReport>* out,
    const TrackList& tracks) {
  for (const nbr::NBRTrackInfo& track : tracks) {
    auto found = audio_send_.find(track.id);
    if (found == audio_send_.end() ||
        !nbr_audio_report_lines::SendActive(found->second))
      continue;
    const AudioSendReport& r = found->second;
    AudioSendSessionReport s;
    s.is_screen = r.is_screen;
    s.fec_bitrate = static_cast<uint32_t>(r.fec_bitratebps);
    const int64_t without_padding =
        static_cast<int64_t>(r.retransmit_bitratebps) - r.padding_bitrate;
    s.retransmit_bitrate = nbr_audio_report_lines::NonNegative(without_padding);
    s.media_bitrate = static_cast<uint32_t>(r.media_bitratebps);
    s.padding_bitrate = r.padding_bitrate;
    s.stream_count = 1;
    s.max_bitrate = 3 * r.target_bitrate;
    s.rtp_bitrate = s.media_bitrate + s.fec_bitrate +
                    static_cast<uint32_t>(r.retransmit_bitratebps);
    s.rtt = static_cast<uint32_t>(r.rtt);
    s.jitter = r.jitter;
    s.loss = meta_block_.loss / 100.0;
    s.rloss = meta_block_.rloss / 100.0;
    s.available_bitrate = r.available_bitrate;
    s.down_value = r.down_value;
    s.queue_delay = static_cast<int32_t>(meta_block_.queue_delay);
    s.relative_delay = static_cast<int32_t>(meta_block_.relative_delay);
    s.bwa_input_media_bitrate = r.bwa_input_media_bitrate;
    std::copy(r.bwa_allocation, r.bwa_allocation + 3, s.bwa_allocation);
    std::copy(r.bwa_target, r.bwa_target + 3, s.bwa_target);
    s.bwa_encoder_ratio = r.bwa_encoder_ratio;
    out->push_back(s);
  }
}

std::string NBRReportManager::AudioSendSessionLineText(
    const AudioSendSessionReport& s,
    uint8_t all_muted) {
  return SendSessionLineText("STAT_ATX_SESS", s, [all_muted](ReportLine* line) {
    line->D(", allTxMute:", all_muted);
  });
}

void NBRReportManager::WriteAudioSendSessionLine(
    const AudioSendSessionReport& session) {
  const int severity = LineSeverity();
  if (LineEnabled(severity))
    WriteLine(severity,
              AudioSendSessionLineText(session, all_audio_send_muted_));
}

void NBRReportManager::CollectAudioReceive(const TrackList& tracks,
                                           uint32_t receive_count,
                                           const ReportLinkInputs& link) {
  namespace lines = nbr_audio_report_lines;
  std::lock_guard<std::mutex> lock(audio_receive_mutex_);
  audio_receive_.clear();
  for (const nbr::NBRTrackInfo& track : tracks) {
    const int32_t id = static_cast<int32_t>(track.id);
    nbr::NBRNetworkStatistics* network =
        context_->find_network_statistics(track.id);
    nbr::NBRAudioRecvStatistics* jitter_buffer =
        context_->find_audio_jitter_buffer_statistics(id);
    nbr::NBRAudioRecvSubpipelineContext* receive_context =
        context_->find_audio_recv_subpipeline_context(id);
    if (!network || !jitter_buffer || !receive_context)
      continue;
    AudioReceiveReport record;
    record.down_stream_num = receive_count;
    record.ssrc = track.ssrc;
    record.codecs = TrackCodecs(1, track.id);
    AudioOutputStreamBlock output;
    if (!ReadOutputStreamBlock(track, &output)) {
      // The jitter buffer's own report (refreshed by message 11 right
      // before the cycle) counts the concealment and time stretching.
      output.sample_rate =
          static_cast<uint32_t>(std::max(0, receive_context->sample_rate));
      output.concealment_events = jitter_buffer->lifetime.concealment_events;
      output.concealed_samples = jitter_buffer->lifetime.concealed_samples;
      output.accelerated_samples = jitter_buffer->operations.accelerate_samples;
      output.preemptive_samples = jitter_buffer->operations.preemptive_samples;
    }
    AudioEngineReceiveBlock engine;
    ReadAudioEngineReceiveBlock(track, &engine);
    const uint8_t screen = track.is_screen ? 1 : 0;
    GatherAudioReceiveReport(&record, jitter_buffer, network, link, output,
                             engine, screen);
    // Running counters: the increase since the previous cycle.
    std::array<uint32_t, 3>& previous = previous_totals_[track.id];
    const uint64_t totals[3] = {output.stuck_count, output.stuck_length,
                                output.active_length};
    uint64_t increase[3];
    for (int i = 0; i < 3; ++i) {
      increase[i] = totals[i] >= previous[i] ? totals[i] - previous[i] : 0;
      previous[i] = static_cast<uint32_t>(totals[i]);
    }
    record.stuck_count_increase = increase[0];
    record.stuck_length_increase = increase[1];
    record.active_length_increase = increase[2];
    record.stuck_times = totals[0];
    record.stuck_length = totals[1];
    record.active_length = totals[2];
    float ratio = static_cast<float>(increase[1]) /
                  (static_cast<float>(increase[2]) + 1.0f);
    record.stall_ratio = ratio > 1.0f ? 0.0f : ratio;
    if (link.network_state == 2 || link.network_state == 3) {
      NetworkMosInput in;
      in.send_side = 0;
      in.audio = 1;
      in.screen = screen;
      in.mos_level_in = meta_block_.is_p2p ? record.local_rx_quality
                                           : link.downlink_quality_level;
      in.e2e_delay = output.e2e_delay;
      in.stall_ratio = record.stall_ratio;
      EvaluateNetworkMos(bandwidth_states_.config, in,
                         &record.network_quality_level, &record.headroom_class,
                         &record.reported_level);
      int32_t secondary = 0;
      AdjustNetworkLevel(bandwidth_states_.config, record.headroom_class,
                         record.local_rx_quality, &record.adjusted_own_level,
                         &secondary);
    } else {
      record.network_quality_level = 5;
      record.headroom_class = 0;
      record.reported_level = 5;
    }
    record.network_quality = record.reported_level;
    audio_receive_[track.id] = record;
    WriteAudioReceiveStreamLine(track, record);
    if (lines::ReceiveActive(record))
      ++active_receive_streams_;
  }
  for (uint8_t screen : {uint8_t{0}, uint8_t{1}}) {
    std::vector<AudioReceiveSessionReport> sessions;
    BuildAudioReceiveSessionReport(&sessions, tracks, screen);
    for (const AudioReceiveSessionReport& session : sessions)
      WriteAudioReceiveSessionLine(session);
  }
}

void NBRReportManager::GatherAudioReceiveReport(
    AudioReceiveReport* record,
    nbr::NBRAudioRecvStatistics* jitter_buffer,
    nbr::NBRNetworkStatistics* network,
    const ReportLinkInputs& link,
    const AudioOutputStreamBlock& output,
    const AudioEngineReceiveBlock& engine,
    uint8_t screen) {
  namespace lines = nbr_audio_report_lines;
  (void)link;
  AudioReceiveReport& r = *record;
  r.is_screen = screen;
  r.line_codec = output.codec_name;
  if (!output.codec_name.empty())
    r.codec_name = output.codec_name;
  else if (!r.codecs.empty())
    r.codec_name = r.codecs.front().name;
  if (network) {
    nbr::NBRNetRecoveryMetrics& recovery = network->recovery;
    r.recv_media_bitratebps =
        static_cast<int32_t>(lines::AudioRate(recovery.class4_rate));
    r.recv_retransmit_bitratebps =
        static_cast<int32_t>(lines::AudioRate(recovery.class6_rate));
    r.recv_fec_bitratebps =
        static_cast<int32_t>(lines::AudioRate(recovery.class1_rate));
    r.jitter = static_cast<uint32_t>(
        nbr::ReceiveJitterQ4ToUnits(int64_t{network->jitter_q4.load()}));
    r.jitter_us = static_cast<int32_t>(r.jitter * 1000);
    r.fec_repaired_packets =
        lines::NonNegative(recovery.rebuilt_packets.load());
    r.retransmit_repaired_packets =
        lines::NonNegative(recovery.class6_packets.load());
    r.packets_received = lines::NonNegative(recovery.total_packets.load());
    const int64_t octets = recovery.total_octets.load();
    r.bytes_received = octets > 0 ? static_cast<uint64_t>(octets) : 0;
    // One interval of the network record's receive statistics per cycle; the
    // RTCP sender keeps its own in the network context.
    const nbr::ReceiveReportStats report =
        network->receive_statistics.CalculateRtcpStatistics();
    r.fraction_lost = report.fraction_lost_float;
    r.downlink_lostrate = report.fraction_lost_float;
    // The receive side's own round trip, from the answers to its RRTR.
    r.rttms = ReceiveRoundTripMs(*network);
  }
  r.rtp_bitrate = static_cast<uint32_t>(r.recv_media_bitratebps) +
                  static_cast<uint32_t>(r.recv_retransmit_bitratebps) +
                  static_cast<uint32_t>(r.recv_fec_bitratebps);
  r.level =
      static_cast<uint32_t>(std::max(0.0, std::trunc(engine.audio_level)));
  if (jitter_buffer) {
    const nbr::NetEqNetworkStats& net = jitter_buffer->network;
    r.buffer_delay = net.current_buffer_ms;
    r.target_delay = net.preferred_buffer_ms;
    r.lost_ratio = net.loss_rate;
    r.late_ratio = net.old_drop_rate;
    r.flush_count = jitter_buffer->operations.buffer_flushes;
    r.local_long_term_mute = jitter_buffer->long_term_mute;
    r.jitter_buffer_loss =
        static_cast<uint32_t>(std::max(0.0f, net.loss_rate) * 100.0f);
    r.jitter_buffer_ms = r.buffer_delay;
    r.jb_pkt_lost_ratio = r.lost_ratio;
    r.jb_pkt_late_ratio = r.late_ratio;
    r.jitter_buffer_flushes = r.flush_count;
  }
  r.concealment_events = output.concealment_events;
  r.concealed_samples = output.concealed_samples;
  r.accelerated_samples = output.accelerated_samples;
  r.preemptive_samples = output.preemptive_samples;
  if (output.sample_rate != 0) {
    r.concealed_ms = output.concealed_samples * 1000 / output.sample_rate;
    r.accelerated_ms = output.accelerated_samples * 1000 / output.sample_rate;
    r.preemptive_ms = output.preemptive_samples * 1000 / output.sample_rate;
  }
  r.e2e_delay = output.e2e_delay;
  r.dtx_ms = output.dtx_ms;
}

std::string NBRReportManager::AudioReceiveStreamLineText(
    const AudioReceiveReport& r) {
  ReportLine line("STAT_ARX_STRM", r.is_screen != 0);
  line.D(", netMOS: ", r.reported_level)
      .U(", ssrc: ", r.ssrc)
      .Kbps(", br: { rtp/m/r/f: ", r.rtp_bitrate)
      .Kbps("/", static_cast<uint32_t>(r.recv_media_bitratebps))
      .Kbps("/", static_cast<uint32_t>(r.recv_retransmit_bitratebps))
      .Kbps("/", static_cast<uint32_t>(r.recv_fec_bitratebps))
      .Text(" }, codec: ", r.line_codec)
      .Llu(", stuckCnt: ", r.stuck_count_increase)
      .Llu(", stuckLen: ", r.stuck_length_increase)
      .Llu(", activLen: ", r.active_length_increase)
      .U(", jitter: ", r.jitter)
      .U(", fecRcvr/nackRcvr: ", r.fec_repaired_packets)
      .U("/", r.retransmit_repaired_packets)
      .U(", level: ", r.level)
      .U(", jb: { Dly: { Buff: ", r.buffer_delay)
      .D(", Tar: ", r.target_delay)
      .D(", Base: ", r.base_delay)
      .D(", Peak: ", r.peak_delay)
      .D(", Disorder: ", r.disorder_delay)
      .G(" }, PktLost/PktLate: ", r.lost_ratio)
      .G("/", r.late_ratio)
      .Llu(", Flush/Overflow: ", r.flush_count)
      .Llu("/", r.overflow_count)
      .Llu(" }, plcEvts:", r.concealment_events)
      .Llu(", plcMs: ", r.concealed_ms)
      .Llu(", accMs: ", r.accelerated_ms)
      .Llu(", prmptMs: ", r.preemptive_ms)
      .Lld(", e2eDly: ", r.e2e_delay)
      .U(", pkt: ", r.packets_received)
      .U(", play: ", r.played)
      .Llu(", dtxMs: ", r.dtx_ms)
      .U(", nacks: ", r.nack_count)
      .U(", rtxRcvrTimes: ", r.retransmit_recovery_word % 1000)
      .U(", rtxRcvrDur: ", r.retransmit_recovery_duration_word % 10000)
      .Lld(", conDtxTime: ", r.continuous_dtx_time)
      .D(", localLTMute: ", r.local_long_term_mute ? 1 : 0);
  return line.str();
}

void NBRReportManager::WriteAudioReceiveStreamLine(
    const nbr::NBRTrackInfo& track,
    const AudioReceiveReport& record) {
  (void)track;
  if (record.recv_media_bitratebps == 0 && record.recv_fec_bitratebps == 0 &&
      record.rtp_bitrate == 0)
    return;
  const int severity = LineSeverity();
  if (LineEnabled(severity))
    WriteLine(severity, AudioReceiveStreamLineText(record));
}

void NBRReportManager::BuildAudioReceiveSessionReport(
    std::vector<AudioReceiveSessionReport>* out,
    const TrackList& tracks,
    uint8_t screen) {
  AudioReceiveSessionReport s;
  s.is_screen = screen;
  uint32_t matched = 0;
  uint64_t rloss_sum = 0;
  for (const nbr::NBRTrackInfo& track : tracks) {
    auto found = audio_receive_.find(track.id);
    if (found == audio_receive_.end() || found->second.is_screen != screen ||
        !nbr_audio_report_lines::ReceiveActive(found->second))
      continue;
    const AudioReceiveReport& r = found->second;
    ++matched;
    s.fec_bitrate += static_cast<uint32_t>(r.recv_fec_bitratebps);
    s.retransmit_bitrate += static_cast<uint32_t>(r.recv_retransmit_bitratebps);
    s.media_bitrate += static_cast<uint32_t>(r.recv_media_bitratebps);
    s.rtt = std::max(s.rtt, r.rttms);
    s.jitter = std::max(s.jitter, r.jitter);
    s.loss = std::max(s.loss, meta_block_.receive_loss / 100.0);
    rloss_sum += r.jitter_buffer_loss;
    s.fec_repaired_packets += r.fec_repaired_packets;
    s.retransmit_repaired_packets += r.retransmit_repaired_packets;
  }
  if (matched == 0)
    return;
  s.stream_count = 1;
  s.max_bitrate = 0;
  s.rtp_bitrate = s.fec_bitrate + s.retransmit_bitrate + s.media_bitrate;
  s.rloss = static_cast<double>(rloss_sum) / (matched * 100.0);
  s.srtp_errors = meta_block_.srtp_errors;
  s.srtcp_errors = meta_block_.srtcp_errors;
  out->push_back(s);
}

std::string NBRReportManager::AudioReceiveSessionLineText(
    const AudioReceiveSessionReport& s) {
  return ReceiveSessionLineText("STAT_ARX_SESS", s);
}

void NBRReportManager::WriteAudioReceiveSessionLine(
    const AudioReceiveSessionReport& session) {
  const int severity = LineSeverity();
  if (LineEnabled(severity))
    WriteLine(severity, AudioReceiveSessionLineText(session));
}

}  // namespace vexo
