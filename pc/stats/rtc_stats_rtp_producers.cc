// The collector's inbound and outbound RTP stream objects, filled on the
// network thread from the media engine's per-track records and its network
// meta record.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "pc/stats/rtc_stats_collector.h"
#include "stats/model/rtcstats_objects.h"

namespace vexo {

namespace rtc_stats_rtp_producers {

// The bandwidth-allocation inputs and results packed as decimal digit
// groups.
uint32_t PackBwaInput(const uint32_t inputs[3]) {
  return ((inputs[0] / 10) % 999) * 10000 + ((inputs[1] / 10) % 99) * 100 +
         ((inputs[2] / 10) % 99);
}

uint32_t PackBwaResult(const uint32_t results[4]) {
  return ((results[0] / 10) % 999) * 1000000 +
         ((results[1] / 10) % 99) * 10000 + ((results[2] / 10) % 99) * 100 +
         (results[3] % 99);
}

template <typename Stats>
void SetCommonMembers(const TrackInfo& info,
                      bool outbound,
                      const char* kind,
                      Stats* stats) {
  stats->media_type = kind;
  stats->kind = kind;
  stats->ssrc = info.ssrc;
  stats->track_id = RTCMediaStreamTrackStatsId(outbound, info.track_id);
}

size_t SelectedLayer(const VideoSendStatsRecord& record) {
  for (size_t i = 0; i < record.layer_active.size(); ++i) {
    if (record.layer_active[i])
      return i;
  }
  return 0;
}

}  // namespace rtc_stats_rtp_producers

#define VEXO_COPY_RECORD_FIELD(record_field, stats_field) \
  stats->stats_field = record.record_field;
#define VEXO_COPY_META_FIELD(record_field, stats_field) \
  stats->stats_field = meta.record_field;

void RTCStatsCollector::ProduceOutboundAudioRtpStats(
    int64_t timestamp_us,
    RTCStatsReport* report) const {
  NBRReportManager* source = gather_.report_source;
  if (!source)
    return;
  for (const TrackInfo& info : gather_.local_audio) {
    const NetworkMetaRecord meta = source->GetNetworkMetaRecord();
    AudioSendStatsRecord record;
    if (!source->GetAudioSendRecord(info.track_id, &record))
      continue;
    auto stats = std::make_unique<RTCOutboundRtpStreamStats>(
        RTCRtpStreamStatsId(true, true, info.ssrc), timestamp_us);
    rtc_stats_rtp_producers::SetCommonMembers(info, true, "audio", stats.get());
    VEXO_AUDIO_SEND_RECORD_RTP_COPIES(VEXO_COPY_RECORD_FIELD)
    VEXO_NETWORK_META_RECORD_OUTBOUND_COPIES(VEXO_COPY_META_FIELD)
    stats->gcc_send_bitrate = record.bandwidth;
    stats->total_bandwidth =
        static_cast<uint32_t>(static_cast<int64_t>(record.bandwidth));
    stats->net_jitter = static_cast<double>(record.network_jitter);
    stats->fraction_net_loss_ratio = meta.send_net_loss_percent / 100.0;
    stats->residual_loss_ratio = meta.residual_loss_percent / 100.0;
    stats->sendside_total_delay = static_cast<uint32_t>(
        record.send_delay_queue + std::ceil(record.send_delay_pacer) +
        record.send_delay_network);
    stats->bwa_input = rtc_stats_rtp_producers::PackBwaInput(record.bwa_inputs);
    stats->bwa_result =
        rtc_stats_rtp_producers::PackBwaResult(record.bwa_results);
    stats->sent_bitrate =
        static_cast<uint32_t>(record.media_bitratebps + record.fec_bitratebps +
                              record.retransmit_bitratebps);
    report->AddStats(std::move(stats));
  }
}

void RTCStatsCollector::ProduceOutboundVideoRtpStats(
    int64_t timestamp_us,
    RTCStatsReport* report) const {
  NBRReportManager* source = gather_.report_source;
  if (!source)
    return;
  for (const TrackInfo& info : gather_.local_video) {
    const NetworkMetaRecord meta = source->GetNetworkMetaRecord();
    VideoSendStatsRecord record;
    source->GetVideoSendRecord(info.track_id, &record);
    auto stats = std::make_unique<RTCOutboundRtpStreamStats>(
        RTCRtpStreamStatsId(true, false, info.ssrc), timestamp_us);
    rtc_stats_rtp_producers::SetCommonMembers(info, true, "video", stats.get());
    const size_t selected = rtc_stats_rtp_producers::SelectedLayer(record);

    std::vector<uint32_t> by_capturer, by_queue, by_encoder, by_disabled,
        by_limiter, by_pacer;
    for (const VideoSendDropEntry& drop : record.drops) {
      by_capturer.push_back(drop.by_capturer);
      by_queue.push_back(drop.by_encoder_queue);
      by_encoder.push_back(drop.by_encoder);
      by_disabled.push_back(drop.by_enc_disabled);
      by_limiter.push_back(drop.by_rate_limiter);
      by_pacer.push_back(drop.by_pacer);
    }
    if (selected < record.drops.size()) {
      const VideoSendDropEntry& drop = record.drops[selected];
      stats->frames_dropped_by_capturer = drop.by_capturer;
      stats->frames_dropped_by_encoder_queue = drop.by_encoder_queue;
      stats->frames_dropped_by_encoder = drop.by_encoder;
      stats->frames_dropped_by_enc_disabled = drop.by_enc_disabled;
      stats->frames_dropped_by_rate_limiter = drop.by_rate_limiter;
      stats->frames_dropped_due_to_pacer = drop.by_pacer;
    }
    stats->frames_dropby_capturer = by_capturer;
    stats->frames_dropby_encoder_queue = by_queue;
    stats->frames_dropby_encoder = by_encoder;
    stats->frames_dropby_enc_disabled = by_disabled;
    stats->frames_dropby_rate_limiter = by_limiter;
    stats->frames_drop_feedback_by_pacer = by_pacer;

    if (selected < record.encoders.size()) {
      const VideoSendEncoderLayerStats& encoder = record.encoders[selected];
      stats->enc_queue_size = encoder.enc_queue_size;
      stats->target_enc_bitratebps = encoder.target_enc_bitratebps;
      stats->sei_bitrate_bps = encoder.sei_bitrate_bps;
      stats->encode_usage = encoder.encode_usage;
      stats->enc_bitratebps = encoder.enc_bitratebps;
      stats->enc_target_framerate = encoder.enc_target_framerate;
      stats->avg_encode_ms = encoder.avg_encode_ms;
    }
    if (selected < record.rates.size()) {
      const VideoSendRateEntry& rate = record.rates[selected];
      stats->framerate_input = rate.framerate_input;
      stats->enc_input_frame_rate = rate.enc_input_frame_rate;
      stats->framerate_sent = rate.framerate_sent;
    }
    if (selected < record.last_gops.size())
      stats->last_gop = record.last_gops[selected];
    if (selected < record.api_quality_modes.size())
      stats->api_quality_mode = record.api_quality_modes[selected];
    if (selected < record.push_stream_buffer_times.size())
      stats->push_stream_buffer_time =
          record.push_stream_buffer_times[selected];
    if (selected < record.push_packet_send_delays.size())
      stats->push_packet_send_delay = record.push_packet_send_delays[selected];

    if (!record.rtp.empty()) {
      uint64_t bytes_sent = 0;
      uint32_t packets = 0, media = 0, fec = 0, rtx = 0;
      int32_t media_bps = 0, fec_bps = 0, rtx_bps = 0;
      std::vector<uint32_t> stalls;
      for (const VideoSendRtpEntry& rtp : record.rtp) {
        bytes_sent += rtp.bytes_sent;
        packets += rtp.packets_sent;
        media += rtp.media_packets;
        fec += rtp.fec_packets;
        rtx += rtp.rtx_packets;
        media_bps += rtp.media_bitrate;
        fec_bps += rtp.fec_bitrate;
        rtx_bps += rtp.rtx_bitrate;
        stalls.push_back(rtp.stall);
      }
      stats->bytes_sent = bytes_sent;
      stats->send_rtp_packets = packets;
      stats->packets_media_sent = media;
      stats->packets_fec_sent = fec;
      stats->packets_retransmit_sent = rtx;
      stats->media_bitratebps = media_bps;
      stats->media_bitratebps_2 = media_bps;
      stats->fec_bitratebps = fec_bps;
      stats->retransmit_bitratebps = rtx_bps;
      const VideoSendRtpEntry& chosen =
          selected < record.rtp.size() ? record.rtp[selected] : record.rtp[0];
      stats->net_send_stall_500 = chosen.stall_500;
      if (selected < record.rtp.size()) {
        stats->sent_bitrate = static_cast<uint32_t>(
            chosen.media_bitrate + chosen.fec_bitrate + chosen.rtx_bitrate);
      }
      stats->net_send_stall = stalls;
    }
    stats->max_rtx_duration =
        record.rtx_durations.empty()
            ? 0
            : *std::max_element(record.rtx_durations.begin(),
                                record.rtx_durations.end());
    stats->max_rtx_times = record.rtx_counts.empty()
                               ? 0
                               : *std::max_element(record.rtx_counts.begin(),
                                                   record.rtx_counts.end());
    uint32_t pacer_delay = 0;
    for (const VideoSendPacerEntry& pacer : record.pacers)
      pacer_delay = std::max(pacer_delay, pacer.queue_delay);
    stats->pacer_queue_delay = pacer_delay;

    VEXO_VIDEO_SEND_RECORD_RTP_COPIES(VEXO_COPY_RECORD_FIELD)
    VEXO_NETWORK_META_RECORD_OUTBOUND_VIDEO_COPIES(VEXO_COPY_META_FIELD)
    stats->gcc_send_bitrate = record.bandwidth;
    stats->total_bandwidth =
        static_cast<uint32_t>(static_cast<int64_t>(record.bandwidth));
    stats->net_jitter = static_cast<double>(record.network_jitter);
    stats->fraction_net_loss_ratio = meta.send_net_loss_percent / 100.0;
    stats->residual_loss_ratio = meta.residual_loss_percent / 100.0;
    stats->bwa_input = rtc_stats_rtp_producers::PackBwaInput(record.bwa_inputs);
    stats->bwa_result =
        rtc_stats_rtp_producers::PackBwaResult(record.bwa_results);
    report->AddStats(std::move(stats));
  }
}

void RTCStatsCollector::ProduceInboundAudioRtpStats(
    int64_t timestamp_us,
    RTCStatsReport* report) const {
  NBRReportManager* source = gather_.report_source;
  if (!source)
    return;
  for (const TrackInfo& info : gather_.remote_audio) {
    const NetworkMetaRecord meta = source->GetNetworkMetaRecord();
    AudioReceiveStatsRecord record;
    source->GetAudioReceiveRecord(info.track_id, &record);
    auto stats = std::make_unique<RTCInboundRtpStreamStats>(
        RTCRtpStreamStatsId(false, true, info.ssrc), timestamp_us);
    rtc_stats_rtp_producers::SetCommonMembers(info, false, "audio",
                                              stats.get());
    VEXO_AUDIO_RECEIVE_RECORD_RTP_COPIES(VEXO_COPY_RECORD_FIELD)
    VEXO_NETWORK_META_RECORD_INBOUND_AUDIO_COPIES(VEXO_COPY_META_FIELD)
    stats->fraction_net_loss_ratio = meta.receive_net_loss_percent / 100.0;
    stats->long_time_lost_rate = static_cast<int32_t>(record.long_term_loss);
    stats->jitter =
        static_cast<double>(static_cast<float>(record.jitter_us) / 1000.0f);
    const uint32_t bandwidth =
        static_cast<uint32_t>(static_cast<int64_t>(record.bandwidth));
    stats->total_bandwidth = bandwidth;
    stats->gcc_recv_bitrate = bandwidth;
    stats->downlink_send_side_bwe =
        static_cast<uint32_t>(record.send_side_estimate * 1000);
    stats->recvside_total_delay = static_cast<uint32_t>(
        std::ceil(record.receive_delay) + record.receive_delay_extra);
    stats->recv_bitrate = static_cast<uint32_t>(
        record.recv_media_bitratebps + record.recv_fec_bitratebps +
        record.recv_retransmit_bitratebps);
    report->AddStats(std::move(stats));
  }
}

void RTCStatsCollector::ProduceInboundVideoRtpStats(
    int64_t timestamp_us,
    RTCStatsReport* report) const {
  NBRReportManager* source = gather_.report_source;
  if (!source)
    return;
  for (const TrackInfo& info : gather_.remote_video) {
    const NetworkMetaRecord meta = source->GetNetworkMetaRecord();
    VideoReceiveStatsRecord record;
    if (!source->GetVideoReceiveRecord(info.track_id, &record))
      continue;
    auto stats = std::make_unique<RTCInboundRtpStreamStats>(
        RTCRtpStreamStatsId(false, false, info.ssrc), timestamp_us);
    rtc_stats_rtp_producers::SetCommonMembers(info, false, "video",
                                              stats.get());
    VEXO_VIDEO_RECEIVE_RECORD_RTP_COPIES(VEXO_COPY_RECORD_FIELD)
    VEXO_NETWORK_META_RECORD_INBOUND_VIDEO_COPIES(VEXO_COPY_META_FIELD)
    stats->framerate_rcvd = static_cast<uint32_t>(record.framerate_received);
    stats->framerate_decoder_input =
        static_cast<uint32_t>(record.framerate_decoder_input);
    stats->interval_frames_seen = record.frames_seen;
    stats->fraction_net_loss_ratio = meta.receive_net_loss_percent / 100.0;
    stats->long_time_lost_rate = static_cast<int32_t>(record.long_term_loss);
    stats->downlink_send_side_bwe =
        static_cast<uint32_t>(record.send_side_estimate * 1000);
    const uint32_t bandwidth =
        static_cast<uint32_t>(static_cast<int64_t>(record.bandwidth));
    stats->total_bandwidth = bandwidth;
    stats->gcc_recv_bitrate = bandwidth;
    stats->rev_ltr_info =
        std::vector<uint32_t>{static_cast<uint32_t>(record.ltr_receive[0]),
                              static_cast<uint32_t>(record.ltr_receive[1]),
                              static_cast<uint32_t>(record.ltr_receive[2]),
                              static_cast<uint32_t>(record.ltr_receive_index)};
    std::vector<uint32_t> rtp_info{record.rtp_receive_seq[0],
                                   record.rtp_receive_seq[1],
                                   record.rtp_receive_timestamp / 90};
    for (int32_t value : record.rtp_receive_rest)
      rtp_info.push_back(static_cast<uint32_t>(value));
    stats->rev_rtp_info = rtp_info;
    std::vector<uint32_t> changes;
    for (int32_t value : record.frame_interval_change_list)
      changes.push_back(static_cast<uint32_t>(value));
    stats->frame_interval_changes = changes;
    stats->recv_bitrate = static_cast<uint32_t>(
        record.recv_media_bitratebps + record.recv_fec_bitratebps +
        record.recv_retransmit_bitratebps);
    report->AddStats(std::move(stats));
  }
}

#undef VEXO_COPY_META_FIELD
#undef VEXO_COPY_RECORD_FIELD

}  // namespace vexo
