// The video part of the report cycle: one record per video send and
// receive track, from the per-pipeline records of the global context.
#include <algorithm>
#include <string>

#include "media_engine/context/nbr_global_context.h"
#include "media_engine/context/nbr_video_encode_config.h"
#include "media_engine/engine/nbr_media_engine.h"
#include "media_engine/perf/nbr_report_line.h"
#include "media_engine/perf/nbr_report_manager.h"

namespace vexo {
namespace nbr_video_report_gathering {

uint32_t VideoRate(nbr::NbrRateStatistics& rate, int64_t window_ms) {
  const double value = rate.Rate(window_ms);
  return value > 0 ? static_cast<uint32_t>(value) : 0;
}

template <typename T>
T ValueAt(const std::vector<T>& values, size_t index) {
  return index < values.size() ? values[index] : T();
}

int32_t Positive(int32_t value) {
  return std::max(0, value);
}

}  // namespace nbr_video_report_gathering

void NBRReportManager::CollectVideoSend(const TrackList& tracks,
                                        uint32_t receive_count,
                                        const ReportLinkInputs& link) {
  namespace g = nbr_video_report_gathering;
  std::lock_guard<std::mutex> lock(video_send_mutex_);
  video_send_.clear();
  for (const nbr::NBRTrackInfo& track : tracks) {
    nbr::NBRNetworkStatistics* network =
        context_->find_network_statistics(track.id);
    nbr::NBRSubPipelineStatistics* pipeline =
        context_->find_sub_pipeline_statistics(static_cast<int32_t>(track.id));
    // The gathering needs both records, as the receive side does.
    if (!network || !pipeline)
      continue;
    VideoSendReport record;
    record.down_stream_num = receive_count;
    record.is_screen = track.is_screen ? 1 : 0;
    record.codecs = TrackCodecs(2, track.id);
    if (!record.codecs.empty())
      record.codec_name = record.codecs.front().name;
    if (nbr::NBRNetworkContext* network_context =
            context_->find_network_context(track.id)) {
      record.ssrcs = network_context->ssrc_list;
    }
    uint32_t padding = 0;
    {
      std::lock_guard<std::mutex> counts(network->send_counts_mutex);
      const size_t layers = network->packets_sent.size();
      for (size_t i = 0; i < layers; ++i) {
        VideoSendRtpEntry rtp;
        rtp.bytes_sent = g::ValueAt(network->octets_sent, i);
        rtp.packets_sent = g::ValueAt(network->packets_sent, i);
        rtp.media_packets = static_cast<uint32_t>(
            g::Positive(g::ValueAt(network->stream_i, i)));
        rtp.fec_packets = static_cast<uint32_t>(
            g::Positive(g::ValueAt(network->stream_c, i)));
        rtp.rtx_packets = static_cast<uint32_t>(
            g::Positive(g::ValueAt(network->stream_f, i)));
        rtp.media_bitrate = g::Positive(g::ValueAt(network->stream_l[0], i));
        rtp.fec_bitrate = g::Positive(g::ValueAt(network->stream_l[1], i));
        rtp.rtx_bitrate = g::Positive(g::ValueAt(network->stream_l[2], i));
        rtp.padding_bitrate = g::Positive(g::ValueAt(network->stream_l[3], i));
        rtp.media_seq_gap = g::ValueAt(network->stream_j, i);
        rtp.fec_seq_gap = g::ValueAt(network->stream_d, i);
        rtp.rtx_seq_gap = g::ValueAt(network->stream_g, i);
        padding += static_cast<uint32_t>(rtp.padding_bitrate);
        record.layer_active.push_back(rtp.media_bitrate != 0 ||
                                      rtp.fec_bitrate != 0 ||
                                      rtp.rtx_bitrate != 0);
        record.rtp.push_back(rtp);
      }
    }
    record.padding_bitrate = padding;
    for (size_t i = 0; i < record.rtp.size(); ++i) {
      VideoSendRateEntry rate;
      VideoSendEncoderLayerStats encoder;
      if (i < pipeline->encode_layers.size() && pipeline->encode_layers[i]) {
        nbr::NBRVideoEncodeLayerStatistics& layer = *pipeline->encode_layers[i];
        rate.framerate_input = g::VideoRate(layer.input_rate, 1000);
        rate.enc_input_frame_rate =
            static_cast<int32_t>(g::VideoRate(layer.encode_rate, 1000));
        // Every encoded frame the encoder hands on is sent.
        rate.framerate_sent = g::VideoRate(layer.output_rate, 1000);
        encoder.target_enc_bitratebps = layer.target_bitrate.load();
        encoder.enc_bitratebps =
            static_cast<int32_t>(g::VideoRate(layer.output_bit_rate, 1000));
        encoder.enc_target_framerate = layer.frame_rate.load();
        encoder.enc_queue_size = layer.queue_size.load();
        encoder.frame_width =
            static_cast<uint32_t>(std::max(0, layer.width.load()));
        encoder.frame_height =
            static_cast<uint32_t>(std::max(0, layer.height.load()));
        // The encoder runs at the size it is configured to (pictures are
        // scaled to it before encoding), so its configured size is the
        // size of its latest output.
        encoder.enc_cfg_width = std::max(0, layer.width.load());
        encoder.enc_cfg_height = std::max(0, layer.height.load());
      }
      record.rates.push_back(rate);
      record.encoders.push_back(encoder);
    }
    record.cap_width =
        static_cast<uint32_t>(std::max(0, pipeline->input_width.load()));
    record.cap_height =
        static_cast<uint32_t>(std::max(0, pipeline->input_height.load()));
    if (pipeline->rate)
      record.orignal_input_framerate = g::VideoRate(*pipeline->rate, 1000);
    for (bool active : record.layer_active) {
      if (active)
        ++active_send_streams_;
    }
    record.rtt = static_cast<int64_t>(network->rtt_ms.load());
    const float loss = network->loss_fraction.load();
    const double precise_loss = network->loss_fraction_precise.load();
    record.fraction_lost = precise_loss;
    record.network_jitter_value = network->jitter_ms.load();
    record.network_jitter = static_cast<int32_t>(record.network_jitter_value);
    record.nack_count = network->nack_packets.load();
    record.available_bitrate = link.send_bandwidth;
    record.is_p2p = meta_block_.is_p2p;
    record.cpu_total_usage = link.total_cpu_usage;
    if (link.network_state == 2 || link.network_state == 3) {
      NetworkMosInput in;
      in.send_side = 1;
      in.screen = record.is_screen;
      in.loss = std::max(loss, static_cast<float>(precise_loss));
      in.rtt = static_cast<int32_t>(record.rtt);
      float ratio = static_cast<float>(link.send_bandwidth) /
                    (static_cast<float>(meta_block_.requested_bitrate) + 1.0f);
      if (ratio < 0.001f || ratio > 1.0f)
        ratio = 1.0f;
      in.rate_ratio = ratio;
      in.remote_loss = link.rloss / 100.0f;
      in.cpu_usage = static_cast<float>(link.total_cpu_usage);
      EvaluateNetworkMos(bandwidth_states_.config, in,
                         &record.network_quality_level, &record.headroom_class,
                         &record.network_mos);
    } else {
      record.network_quality_level = 5;
      record.headroom_class = 0;
      record.network_mos = 5;
    }
    record.network_quality = record.network_mos;
    video_send_level_[record.is_screen] = record.network_quality_level;
    video_send_[track.id] = record;
    WriteVideoSendStreamLines(track, record);
  }
  std::vector<VideoSendSessionReport> sessions;
  BuildVideoSendSessionReports(&sessions, tracks);
  for (const VideoSendSessionReport& session : sessions)
    WriteVideoSendSessionLine(session);
}

std::string NBRReportManager::VideoSendHeaderLineText(
    const nbr::NBRTrackInfo& track) {
  ReportLine line("track_id:", false);
  line.U("", track.id)
      .Text(" type:VideoSend")
      .Text(" stream_id:", track.stream_id)
      .Text(" send_id:", track.sender_id)
      .U(" ssrc:", track.ssrc);
  return line.str();
}

std::string NBRReportManager::VideoEncoderDetailText(const VideoSendReport& r) {
  namespace g = nbr_video_report_gathering;
  const size_t layers = r.encoders.size();
  std::string text;
  // One label, then the value of every layer, each closed by ";".
  auto list = [&](const char* label, auto value_of) {
    text += label;
    for (size_t i = 0; i < layers; ++i) {
      text += value_of(i);
      text += ";";
    }
  };
  auto u = [](uint64_t v) { return std::to_string(static_cast<uint32_t>(v)); };
  auto d = [](int32_t v) { return std::to_string(v); };
  list(" encoder: ", [&](size_t) { return r.codec_name; });
  list(" target_width: ", [&](size_t i) {
    return u(static_cast<uint32_t>(r.encoders[i].enc_cfg_width));
  });
  list(" target_height: ", [&](size_t i) {
    return u(static_cast<uint32_t>(r.encoders[i].enc_cfg_height));
  });
  list(" target_kbps: ", [&](size_t i) {
    return u(static_cast<uint32_t>(r.encoders[i].target_enc_bitratebps) /
             1000u);
  });
  list(" output_kbps: ", [&](size_t i) {
    return u(static_cast<uint32_t>(r.encoders[i].enc_bitratebps) / 1000u);
  });
  list(" target_fps: ", [&](size_t i) {
    return u(static_cast<uint32_t>(r.encoders[i].enc_target_framerate));
  });
  list(" output_fps: ",
       [&](size_t i) { return u(g::ValueAt(r.rates, i).framerate_sent); });
  list(" enc_elapse: ", [&](size_t i) { return u(r.encoders[i].enc_ms); });
  list(" iframe_max_size: ",
       [&](size_t i) { return u(g::ValueAt(r.frames, i).enc_i_frame_max); });
  list(" iframe_min_size: ",
       [&](size_t i) { return u(g::ValueAt(r.frames, i).enc_i_frame_min); });
  list(" pframe_max_size: ",
       [&](size_t i) { return u(g::ValueAt(r.frames, i).enc_p_frame_max); });
  list(" pframe_min_size: ",
       [&](size_t i) { return u(g::ValueAt(r.frames, i).enc_p_frame_min); });
  list(" pframe_count: ",
       [&](size_t i) { return u(g::ValueAt(r.frames, i).enc_p_frame_nums); });
  list(" iframe_count: ",
       [&](size_t i) { return u(g::ValueAt(r.frames, i).enc_i_frame_nums); });
  list(" request_filtered_by_interval: ", [&](size_t) { return u(0); });
  list(" request_filtered_by_pacer: ", [&](size_t) { return u(0); });
  list(" iframe_request_count: ",
       [&](size_t) { return u(r.fir_count + r.pli_count); });
  list(" pframe_QP: ", [&](size_t) { return u(0); });
  list(" Iframe_QP: ", [&](size_t) { return u(0); });
  list(" br_adp_fps: ",
       [&](size_t i) { return d(r.encoders[i].bitrate_adapt_fps); });
  list(" encode_usage: ", [&](size_t i) {
    return u(static_cast<uint32_t>(r.encoders[i].encode_usage));
  });
  list(" rcquality_mode: ", [&](size_t i) {
    return d(static_cast<int32_t>(g::ValueAt(r.api_quality_modes, i)));
  });
  text += " framedrop_count:{";
  list(" capture: ",
       [&](size_t i) { return u(g::ValueAt(r.drops, i).by_capturer); });
  list(" encode_queue: ",
       [&](size_t i) { return u(g::ValueAt(r.drops, i).by_encoder_queue); });
  list(" encode_disabled: ",
       [&](size_t i) { return u(g::ValueAt(r.drops, i).by_enc_disabled); });
  list(" encoder: ",
       [&](size_t i) { return u(g::ValueAt(r.drops, i).by_encoder); });
  list(" bitrate_adjuser: ",
       [&](size_t i) { return u(g::ValueAt(r.drops, i).by_rate_limiter); });
  list(" pacer_oversize: ",
       [&](size_t i) { return u(g::ValueAt(r.drops, i).by_pacer); });
  text += "};;";
  return text;
}

std::string NBRReportManager::VideoSendDetailLineText(
    const VideoSendReport& r) {
  namespace g = nbr_video_report_gathering;
  const VideoSendEncoderLayerStats encoder = g::ValueAt(r.encoders, 0);
  const VideoSendFrameLayerStats frames = g::ValueAt(r.frames, 0);
  const VideoSendRateEntry rate = g::ValueAt(r.rates, 0);
  const VideoSendRtpEntry rtp = g::ValueAt(r.rtp, 0);
  ReportLine line("+++on_demand: ", false);
  line.U("", r.on_demand_streams)
      .U(" perf_active: ", r.perf_active_streams)
      .U(" active_sim: ", r.active_sim_streams)
      .Text(" content:", r.content_type)
      .Text(" is_p2p:", r.is_p2p ? "1" : "0")
      .G(", cpu_total_usage: ", r.cpu_total_usage)
      .Text(" sim{", VideoEncoderDetailText(r))
      .Text("}")
      .U(" duplicate_frame_drop_count: ",
         static_cast<uint32_t>(r.screen_duplicate_framedrop_count))
      .U(" elapse(pre_enc/enc/net):", frames.pre_enc_delay)
      .U("/", encoder.enc_ms)
      .U("/", frames.net_send_delay)
      .U(" psnr(iframe/pframe/iframe_sr/pframe_sr/iframe_bicubic/"
         "pframe_bicubic):",
         encoder.iframe_psnr)
      .U("/", encoder.pframe_psnr)
      .U("/", r.iframe_sr_psnr)
      .U("/", r.pframe_sr_psnr)
      .U("/", r.iframe_bicubic_psnr)
      .U("/", r.pframe_bicubic_psnr)
      .Llu(" video_strategy_status_send:", r.video_strategy_status_send)
      .G(" fraction_lost:", r.fraction_lost)
      .U(" rtt:", static_cast<uint32_t>(r.rtt))
      .U(" net_jitter:", r.network_jitter_value)
      .Llu(" receiver_count_based_on_qos_feedback:",
           r.receiver_count_based_on_qos_feedback)
      .U(" net_est_capacity:", static_cast<uint32_t>(r.net_est_capacity))
      .U(" orignal_input_framerate:", r.orignal_input_framerate)
      .U(" encode_input_framerate:",
         static_cast<uint32_t>(rate.enc_input_frame_rate))
      .U(" framerate_sent:", rate.framerate_sent)
      .U(" media_bitrate:", static_cast<uint32_t>(rtp.media_bitrate))
      .U(" fec_bitrate:", static_cast<uint32_t>(rtp.fec_bitrate))
      .U(" retran_bitrate:", static_cast<uint32_t>(rtp.rtx_bitrate))
      .U(" fec_rate:", static_cast<uint32_t>(r.fec_rate))
      .U(" sendBwe:", static_cast<uint32_t>(r.send_bwe))
      .U(" tcc_bandwidth: ", 0)
      .U(" target_send_bandwidth: ",
         static_cast<uint32_t>(r.target_transmit_bitratebps))
      .U(" target_media_bitrate: ",
         static_cast<uint32_t>(r.target_media_bitratebps))
      .U(" target_protection_bitrate: ", 0);
  return line.str();
}

std::string NBRReportManager::VideoSendLayerLineText(const VideoSendReport& r,
                                                     size_t layer) {
  namespace g = nbr_video_report_gathering;
  const VideoSendRtpEntry rtp = g::ValueAt(r.rtp, layer);
  const VideoSendEncoderLayerStats encoder = g::ValueAt(r.encoders, layer);
  const VideoSendRateEntry rate = g::ValueAt(r.rates, layer);
  const VideoSendFrameLayerStats frames = g::ValueAt(r.frames, layer);
  const uint32_t media = static_cast<uint32_t>(rtp.media_bitrate);
  const uint32_t fec = static_cast<uint32_t>(rtp.fec_bitrate);
  const uint32_t retransmit = static_cast<uint32_t>(rtp.rtx_bitrate);
  ReportLine line("STAT_VTX_STRM", r.is_screen != 0);
  line.D(", netMOS: ", r.network_mos)
      .U(", ssrc: ", g::ValueAt(r.ssrcs, layer))
      .Kbps(", br: { rtp/m/r/f: ", media + fec + retransmit)
      .Kbps("/", media)
      .Kbps("/", retransmit)
      .Kbps("/", fec)
      .Kbps(", enc: ", static_cast<uint32_t>(encoder.enc_bitratebps))
      .Kbps(", pdrop: ", 0)
      .Kbps(", pad: ", 0)
      .Text(" }, codec: ", r.codec_name)
      .U(", txFps: ", rate.framerate_sent)
      .U(", txH/txW: ", encoder.frame_height)
      .U("/", encoder.frame_width)
      .U(", keys: { tx/req/preq/pdrop: ",
         static_cast<uint32_t>(frames.enc_i_frame_nums))
      .U("/", r.fir_count + r.pli_count)
      .U("/", 0)
      .U("/", 0)
      .U(" }, pkt: ", rtp.packets_sent)
      .U(", encMs: ", encoder.enc_ms)
      .U(", exp_q/avg_q: ", 0)
      .U("/", 0)
      .U(", avg_max/min: ", 0)
      .U("/", 0)
      .U(", exp_max/min: ", 0)
      .U("/", 0)
      .U(", dropframe: ", 0)
      .U(", framePacing: ", 0)
      .U(", PSNR: { i/p/pSR/pBic: ", encoder.iframe_psnr)
      .U("/", encoder.pframe_psnr)
      .U("/", r.pframe_sr_psnr)
      .U("/", r.pframe_bicubic_psnr)
      .U(" }, iQP/pQP: ", 0)
      .U("/", 0)
      .U(", nacks: ", r.nack_count)
      .U(", frameInfo: { pauseCnt/Ms: ", 0)
      .U("/", 0)
      .U(" unackFrame/Pkt: ", 0)
      .U("/", 0)
      .U(" pause/free: ", 0)
      .U("/", 0)
      .U(" resendPeriod:", 0)
      .Text(" }")
      .D(", seqgap: { m/f/r: ", rtp.media_seq_gap)
      .D("/", rtp.fec_seq_gap)
      .D("/", rtp.rtx_seq_gap)
      .U(" }, fb_limit_cnt: ", 0);
  return line.str();
}

void NBRReportManager::WriteVideoSendStreamLines(
    const nbr::NBRTrackInfo& track,
    const VideoSendReport& record) {
  if (LineEnabled(2))
    WriteLine(2, VideoSendHeaderLineText(track));
  const int severity = LineSeverity();
  if (!LineEnabled(severity))
    return;
  WriteLine(severity, VideoSendDetailLineText(record));
  for (size_t i = 0; i < record.encoders.size() && i < record.rtp.size(); ++i) {
    const VideoSendRtpEntry& rtp = record.rtp[i];
    if (rtp.media_bitrate == 0 && rtp.fec_bitrate == 0 && rtp.rtx_bitrate == 0)
      continue;
    WriteLine(severity, VideoSendLayerLineText(record, i));
  }
}

void NBRReportManager::BuildVideoSendSessionReports(
    std::vector<VideoSendSessionReport>* out,
    const TrackList& tracks) {
  for (const nbr::NBRTrackInfo& track : tracks) {
    auto found = video_send_.find(track.id);
    if (found == video_send_.end())
      continue;
    const VideoSendReport& r = found->second;
    VideoSendSessionReport s;
    s.is_screen = r.is_screen;
    for (size_t i = 0; i < r.rtp.size() && i < r.encoders.size(); ++i) {
      const VideoSendRtpEntry& rtp = r.rtp[i];
      if (rtp.media_bitrate == 0 && rtp.fec_bitrate == 0 &&
          rtp.rtx_bitrate == 0)
        continue;
      s.fec_bitrate += static_cast<uint32_t>(rtp.fec_bitrate);
      s.media_bitrate += static_cast<uint32_t>(rtp.media_bitrate);
      s.padding_bitrate += static_cast<uint32_t>(rtp.padding_bitrate);
      if (rtp.rtx_bitrate >= rtp.padding_bitrate)
        s.retransmit_bitrate +=
            static_cast<uint32_t>(rtp.rtx_bitrate - rtp.padding_bitrate);
    }
    s.rtp_bitrate = s.media_bitrate + s.fec_bitrate + s.retransmit_bitrate +
                    s.padding_bitrate;
    s.rtt = static_cast<uint32_t>(r.rtt);
    s.jitter = r.network_jitter_value;
    s.loss = meta_block_.loss / 100.0;
    s.rloss = meta_block_.rloss / 100.0;
    s.available_bitrate = r.available_bitrate;
    s.down_value = r.down_value;
    s.queue_delay = static_cast<int32_t>(meta_block_.queue_delay);
    s.relative_delay = static_cast<int32_t>(meta_block_.relative_delay);
    s.capture_width = r.cap_width;
    s.capture_height = r.cap_height;
    s.capture_frame_rate = r.orignal_input_framerate;
    out->push_back(s);
  }
}

std::string NBRReportManager::VideoSendSessionLineText(
    const VideoSendSessionReport& s) {
  return SendSessionLineText("STAT_VTX_SESS", s, [&s](ReportLine* line) {
    line->U(", capW/capH: ", s.capture_width)
        .U("/", s.capture_height)
        .U(", capFps: ", s.capture_frame_rate);
  });
}

void NBRReportManager::WriteVideoSendSessionLine(
    const VideoSendSessionReport& session) {
  const int severity = LineSeverity();
  if (LineEnabled(severity))
    WriteLine(severity, VideoSendSessionLineText(session));
}

void NBRReportManager::CollectVideoReceive(const TrackList& tracks,
                                           uint32_t receive_count,
                                           const ReportLinkInputs& link) {
  namespace g = nbr_video_report_gathering;
  std::lock_guard<std::mutex> lock(video_receive_mutex_);
  video_receive_.clear();
  for (const nbr::NBRTrackInfo& track : tracks) {
    nbr::NBRNetworkStatistics* network =
        context_->find_network_statistics(track.id);
    nbr::NBRVideoReceiveTrackStatisticsGroup* group =
        context_->find_video_receive_track_statistics_group(
            static_cast<int32_t>(track.id));
    // A parked track has neither record; it has no entry this cycle.
    if (!network || !group)
      continue;
    VideoReceiveReport record;
    record.down_stream_num = receive_count;
    record.is_screen = track.is_screen ? 1 : 0;
    record.is_p2p = meta_block_.is_p2p;
    record.cpu_total_usage = link.total_cpu_usage;
    record.codecs = TrackCodecs(3, track.id);
    if (!record.codecs.empty())
      record.codec_name = record.codecs.front().name;
    nbr::NBRNetRecoveryMetrics& recovery = network->recovery;
    record.recv_media_bitratebps =
        static_cast<int32_t>(g::VideoRate(recovery.class4_rate, 2000));
    record.recv_retransmit_bitratebps =
        static_cast<int32_t>(g::VideoRate(recovery.class6_rate, 2000));
    record.recv_fec_bitratebps =
        static_cast<int32_t>(g::VideoRate(recovery.class1_rate, 2000));
    record.rtp_bitrate =
        static_cast<uint32_t>(record.recv_media_bitratebps) +
        static_cast<uint32_t>(record.recv_fec_bitratebps) +
        static_cast<uint32_t>(record.recv_retransmit_bitratebps);
    const int64_t packets = recovery.total_packets.load();
    record.packets_received = packets > 0 ? static_cast<uint32_t>(packets) : 0;
    record.packets_media_received =
        static_cast<uint32_t>(std::max<int64_t>(0, recovery.class4_packets));
    record.packets_fec_received =
        static_cast<uint32_t>(std::max<int64_t>(0, recovery.class1_packets));
    record.packets_retransmit_received =
        static_cast<uint32_t>(std::max<int64_t>(0, recovery.class6_packets));
    record.recovered_fec_packets =
        static_cast<uint32_t>(std::max<int64_t>(0, recovery.rebuilt_packets));
    record.nack_repaired_packets = record.packets_retransmit_received;
    const int64_t octets = recovery.total_octets.load();
    record.bytes_received = octets > 0 ? static_cast<uint64_t>(octets) : 0;
    // One interval of the network record's receive statistics per cycle; the
    // RTCP sender keeps its own in the network context.
    const nbr::ReceiveReportStats report =
        network->receive_statistics.CalculateRtcpStatistics();
    record.fraction_lost = report.fraction_lost_float;
    record.downlink_lostrate = report.fraction_lost_float;
    // The receive side's own round trip, from the answers to its RRTR.
    record.rttms = ReceiveRoundTripMs(*network);
    record.rtt = record.rttms;
    record.network_jitter = static_cast<uint32_t>(
        nbr::ReceiveJitterQ4ToUnits(int64_t{network->jitter_q4.load()}));
    record.jitter = record.network_jitter;
    record.framerate_decoded = g::VideoRate(group->frame_rate_decoded, 1000);
    record.framerate_received = g::VideoRate(group->recv_framerate, 1000);
    record.framerate_decoder_input =
        g::VideoRate(group->frame_rate_decoder_input, 1000);
    // The size of the latest decoded picture, as the decode node keeps it
    // (0 before the first).
    record.frame_width = static_cast<uint32_t>(
        std::max<int32_t>(0, group->decode.output_width.load()));
    record.frame_height = static_cast<uint32_t>(
        std::max<int32_t>(0, group->decode.output_height.load()));
    // The stall figure of the track's kind (stall ms x 1000 + stalls).
    const uint64_t stall =
        track.is_screen ? record.screen_stall_packed : record.main_stall_packed;
    record.stuck_count = static_cast<uint32_t>(stall % 1000);
    record.stuck_length = static_cast<uint32_t>(stall / 1000);
    if (link.network_state == 2 || link.network_state == 3) {
      NetworkMosInput in;
      in.send_side = 0;
      in.screen = record.is_screen;
      in.rate_ratio = 1.0f;
      in.rtt = static_cast<int32_t>(record.rtt);
      in.fraction_lost = static_cast<float>(record.fraction_lost);
      in.mos_level_in = meta_block_.is_p2p ? record.local_rx_quality
                                           : link.downlink_quality_level;
      in.e2e_delay = record.e2e_delay;
      const float ratio = static_cast<float>(record.stuck_count) /
                          (static_cast<float>(record.active_length) + 1.0f);
      in.stall_ratio = ratio > 1.0f ? 0.0f : ratio;
      EvaluateNetworkMos(bandwidth_states_.config, in,
                         &record.network_quality_level, &record.headroom_class,
                         &record.network_mos);
    } else {
      record.network_quality_level = 5;
      record.headroom_class = 0;
      record.network_mos = 5;
    }
    record.network_quality = record.network_mos;
    if (record.rtp_bitrate != 0)
      ++active_receive_streams_;
    video_receive_[track.id] = record;
    WriteVideoReceiveStreamLine(track, record);
  }
  for (uint8_t screen : {uint8_t{0}, uint8_t{1}}) {
    std::vector<VideoReceiveSessionReport> sessions;
    BuildVideoReceiveSessionReport(&sessions, tracks, screen);
    for (const VideoReceiveSessionReport& session : sessions)
      WriteVideoReceiveSessionLine(session);
  }
}

std::string NBRReportManager::VideoReceiveStreamLineText(
    const nbr::NBRTrackInfo& track,
    const VideoReceiveReport& r) {
  ReportLine line("++-+STAT_VRX_STRM", r.is_screen != 0);
  const int64_t offset_a = r.ntp_offsets[0];
  const int64_t offset_v = r.ntp_offsets[1];
  line.D(", netMOS:", r.network_mos)
      .U(", ssrc:", track.ssrc)
      .U(", sub_id:", track.id)
      .Text(", stream_id:", track.stream_id)
      .Text(", send_id:", track.sender_id)
      .Text(", is_p2p:", r.is_p2p ? "1" : "0")
      .G(", cpu_total_usage: ", r.cpu_total_usage)
      .Kbps(", br:{ rtp/m/r/f:", r.rtp_bitrate)
      .Kbps("/", static_cast<uint32_t>(r.recv_media_bitratebps))
      .Kbps("/", static_cast<uint32_t>(r.recv_retransmit_bitratebps))
      .Kbps("/", static_cast<uint32_t>(r.recv_fec_bitratebps))
      .Text(" }, codec:", r.codec_name)
      .U(", stuckCnt:", r.stuck_count)
      .U(", stuckLen:", r.stuck_length)
      .U(", activLen:", r.active_length)
      .U(", jitter:", r.network_jitter)
      .U(", jbJitter:", r.jb_jitter)
      .U(", fecRcvr/nackRcvr:", r.recovered_fec_packets)
      .U("/", r.nack_repaired_packets)
      .U(", rxH/rxW:", r.frame_height)
      .U("/", r.frame_width)
      .U(", Fps:{ rx:", static_cast<uint32_t>(r.framerate_received))
      .U(", render:", r.framerate_output)
      .U(", decIn/decOut:", static_cast<uint32_t>(r.framerate_decoder_input))
      .U("/", r.framerate_decoded)
      .U(" }, reqKeys/rxKeys:", r.fir_count + r.pli_count)
      .U("/", r.received_key_frames)
      .U(", dec_in_frame_cnt:", r.decoder_input_frames)
      .U(", snd_pli/fir:", r.pli_count)
      .U("/", r.fir_count)
      .D(", QP:", r.qp)
      .D(", Dly:{ sync:{ Relat/A/V/OffsetA/OffsetV/OffsetVA/DiffDev:",
         r.sync_relative_delay_ms)
      .D("/", r.sync_audio_delay_ms)
      .D("/", r.sync_video_delay_ms)
      .Lld("/", offset_a)
      .Lld("/", offset_v)
      .Lld("/", offset_v - offset_a)
      .D("/", r.difference_deviation)
      .Lld(" }, e2e:", r.e2e_delay)
      .U(", pb/dec/net_recv:", r.playout_delay_ms)
      .U("/", r.decode_ms)
      .U("/", r.net_recv_delay)
      .U(", jbTar/jbBuff:", r.jb_target_delay)
      .U("/", r.jitter_buffer_ms)
      .U(" }, pkt:", r.packets_received)
      .U(", nacks:", r.nack_count)
      .U(", rtxRcvrTimes:", r.retransmit_receive_word % 1000)
      .U(", rtxRcvrDur:", r.retransmit_duration_word % 10000)
      .U(", jb_iframes(in/out):", r.iframes_jb_input)
      .U("/", r.iframes_jitterbuffer_out)
      .U(", jb_pframes(in/out):", r.pframes_jb_input)
      .U("/", r.pframes_jitterbuffer_out)
      .U(", frames_drop_by_frmbuf:", r.frames_dropped_by_framebuffer)
      .U(", frmbuf(list_nums/in_interval/out_interval):",
         static_cast<uint32_t>(r.frame_list_nums))
      .U("/", r.frame_buffer_in_interval)
      .U("/", r.frame_buffer_out_interval)
      .U(", nextframe_invoke_interval:", r.nextframe_invoke_interval)
      .G(", fraction_lost:", r.fraction_lost)
      .Llu(", rtt:", r.rtt)
      .U(", fec_rate:", r.fec_rate_word % 1000)
      .U(", retrans_fec_lossrate:", r.retrans_fec_lossrate_infor)
      .U(", fec_group_recover:", r.fec_group_recovered_infor)
      .U(", fec_cost_delay_infor:", r.fec_cost_delay_infor)
      .U(", mlos:", r.mlos)
      .U(", render_stall_500(elapse/count):", r.render_stall_500 / 1000)
      .U("/", r.render_stall_500 % 1000)
      .Text(" model_info:", r.model_info)
      .U(", video_sp_node(state/speed):", r.video_super_resolution_node_state)
      .U("/", r.video_super_resolution_node_speed)
      .Llu(", video_strategy_status_recv:", r.video_strategy_status_recv)
      .D(", video_mos(metric/node_state/speed):", r.video_mos_metric)
      .U("/", r.video_mos_node_state)
      .D("/", r.video_mos_speed)
      .D(", video_abnormal_code:", static_cast<int32_t>(r.video_abnormal_code))
      .D("temporal_layer_num: ", r.temporal_layer_nums)
      .U(", delay complete/relative/dec/trend: ",
         r.frame_complete_delay % 10000)
      .U("/", r.frame_relative_delay % 10000)
      .U("/", r.frame_decode_delay % 10000)
      .U("/", r.frame_trend_delay % 10000)
      .G(", stall/incomplete ratio:", r.frame_complete_delay / 1000000.0)
      .G("/", r.frame_relative_delay / 1000000.0);
  return line.str();
}

void NBRReportManager::WriteVideoReceiveStreamLine(
    const nbr::NBRTrackInfo& track,
    const VideoReceiveReport& record) {
  if (record.recv_media_bitratebps == 0 && record.recv_fec_bitratebps == 0 &&
      record.recv_retransmit_bitratebps == 0)
    return;
  const int severity = LineSeverity();
  if (LineEnabled(severity))
    WriteLine(severity, VideoReceiveStreamLineText(track, record));
}

void NBRReportManager::BuildVideoReceiveSessionReport(
    std::vector<VideoReceiveSessionReport>* out,
    const TrackList& tracks,
    uint8_t screen) {
  VideoReceiveSessionReport s;
  s.is_screen = screen;
  uint32_t counted = 0;
  uint64_t loss_sum = 0;
  for (const nbr::NBRTrackInfo& track : tracks) {
    if ((track.is_screen ? 1 : 0) != screen)
      continue;
    auto found = video_receive_.find(track.id);
    if (found == video_receive_.end())
      continue;
    const VideoReceiveReport& r = found->second;
    if (r.recv_media_bitratebps == 0 && r.recv_fec_bitratebps == 0 &&
        r.recv_retransmit_bitratebps == 0)
      continue;
    ++counted;
    s.fec_bitrate += static_cast<uint32_t>(r.recv_fec_bitratebps);
    s.retransmit_bitrate += static_cast<uint32_t>(r.recv_retransmit_bitratebps);
    s.media_bitrate += static_cast<uint32_t>(r.recv_media_bitratebps);
    s.fec_repaired_packets += r.recovered_fec_packets;
    s.retransmit_repaired_packets += r.nack_repaired_packets;
    loss_sum += r.loss_value;
    s.rtt = std::max(s.rtt, static_cast<uint32_t>(r.rtt & 0xffffffffu));
    s.jitter = std::max(s.jitter, r.network_jitter);
  }
  if (counted == 0)
    return;
  s.rtp_bitrate = s.fec_bitrate + s.retransmit_bitrate + s.media_bitrate;
  s.loss = meta_block_.receive_loss / 100.0;
  s.rloss = static_cast<double>(loss_sum) / (counted * 100.0);
  s.srtp_errors = meta_block_.srtp_errors;
  s.srtcp_errors = meta_block_.srtcp_errors;
  out->push_back(s);
}

std::string NBRReportManager::VideoReceiveSessionLineText(
    const VideoReceiveSessionReport& s) {
  return ReceiveSessionLineText("STAT_VRX_SESS", s);
}

void NBRReportManager::WriteVideoReceiveSessionLine(
    const VideoReceiveSessionReport& session) {
  const int severity = LineSeverity();
  if (LineEnabled(severity))
    WriteLine(severity, VideoReceiveSessionLineText(session));
}

}  // namespace vexo
