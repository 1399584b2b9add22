// The collector's media stream track objects and its audio-level report,
// filled from the media engine's per-track records on the signaling thread.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/rtc/pc_log.h"
#include "pc/stats/rtc_stats_collector.h"
#include "stats/model/rtcstats_objects.h"

namespace vexo {

namespace rtc_stats_track_producers {

// The lowest layer whose activity flag is set; layer 0 when none is.
size_t SelectedVideoLayer(const VideoSendStatsRecord& record) {
  for (size_t i = 0; i < record.layer_active.size(); ++i) {
    if (record.layer_active[i])
      return i;
  }
  return 0;
}

void AppendJoined(std::string* text, const std::string& part) {
  if (!text->empty())
    text->append("+");
  text->append(part);
}

std::unique_ptr<RTCMediaStreamTrackStats> NewTrackStats(
    const TrackInfo& info,
    bool local,
    const char* kind,
    uint32_t down_stream_num,
    int64_t timestamp_us) {
  auto stats = std::make_unique<RTCMediaStreamTrackStats>(
      RTCMediaStreamTrackStatsId(local, info.track_id), timestamp_us, kind);
  stats->track_identifier = info.sender_id;
  stats->is_share = info.is_screen;
  stats->down_stream_num = down_stream_num;
  return stats;
}

std::string AudioLevelStatsId(bool local, uint32_t track_number) {
  char buf[1024];
  snprintf(buf, sizeof(buf), "VexoRTCAudioLevelStats_stream_audio_%s_%d",
           local ? "up" : "down", static_cast<int>(track_number));
  return buf;
}

}  // namespace rtc_stats_track_producers

#define VEXO_COPY_RECORD_FIELD(record_field, stats_field) \
  stats->stats_field = record.record_field;

void RTCStatsCollector::ProduceLocalAudioTrackStats(
    int64_t timestamp_us,
    RTCStatsReport* report) const {
  if (!gather_.report_source)
    return;
  for (const TrackInfo& info : gather_.local_audio) {
    AudioSendStatsRecord record;
    if (!gather_.report_source->GetAudioSendRecord(info.track_id, &record))
      continue;
    auto stats = rtc_stats_track_producers::NewTrackStats(
        info, true, "audio", record.down_stream_num, timestamp_us);
    VEXO_AUDIO_SEND_RECORD_TRACK_COPIES(VEXO_COPY_RECORD_FIELD)
    stats->volume = record.smoothed_level * 255.0 / 32767.0;
    stats->record_volume = static_cast<int32_t>(record.volume_value);
    report->AddStats(std::move(stats));
  }
}

void RTCStatsCollector::ProduceLocalVideoTrackStats(
    int64_t timestamp_us,
    RTCStatsReport* report) const {
  if (!gather_.report_source)
    return;
  for (const TrackInfo& info : gather_.local_video) {
    VideoSendStatsRecord record;
    gather_.report_source->GetVideoSendRecord(info.track_id, &record);
    auto stats = rtc_stats_track_producers::NewTrackStats(
        info, true, "video", record.down_stream_num, timestamp_us);
    VEXO_VIDEO_SEND_RECORD_TRACK_COPIES(VEXO_COPY_RECORD_FIELD)

    const size_t selected =
        rtc_stats_track_producers::SelectedVideoLayer(record);
    if (selected < record.frames.size()) {
      const VideoSendFrameLayerStats& frame = record.frames[selected];
      (void)frame;
#define VEXO_COPY_FRAME_FIELD(record_field, stats_field) \
  stats->stats_field = frame.record_field;
      VEXO_VIDEO_SEND_FRAME_LAYER_TRACK_COPIES(VEXO_COPY_FRAME_FIELD)
#undef VEXO_COPY_FRAME_FIELD
    }
    if (selected < record.encoders.size()) {
      const VideoSendEncoderLayerStats& encoder = record.encoders[selected];
#define VEXO_COPY_ENCODER_FIELD(record_field, stats_field) \
  stats->stats_field = encoder.record_field;
      VEXO_VIDEO_SEND_ENCODER_LAYER_TRACK_COPIES(VEXO_COPY_ENCODER_FIELD)
#undef VEXO_COPY_ENCODER_FIELD
    }

    const size_t layers = std::min(record.encoders.size(), record.rates.size());
    std::string resolutions;
    std::string streams;
    std::string codec_names;
    std::string implementation_names;
    std::string cfg_params;
    int32_t temporal_layer_nums = 0;
    int32_t scale = 1;
    // One value per layer; a layer of size 0 keeps 0 in every list.
    std::vector<uint32_t> widths(layers, 0), heights(layers, 0);
    std::vector<int32_t> enc_bps(layers, 0), enc_framerate(layers, 0);
    std::vector<int32_t> enc_target_bps(layers, 0);
    std::vector<uint32_t> enc_target_framerate(layers, 0);
    std::vector<int32_t> cfg_encode_bps(layers, 0), cfg_analysis_bps(layers, 0);
    std::vector<int32_t> hash_framerate(layers, 0);
    std::vector<uint32_t> iframe_psnr(layers, 0), pframe_psnr(layers, 0);
    std::vector<uint32_t> iframe_qp(layers, 0), pframe_qp(layers, 0);
    std::vector<double> qp_variance(layers, 0);
    std::vector<uint32_t> packets_sent(layers, 0);
    std::vector<uint32_t> fec_bitrate(layers, 0), rtx_bitrate(layers, 0);
    std::vector<uint32_t> media_bitrate(layers, 0);
    std::vector<uint32_t> request_height(layers, 0), request_width(layers, 0);
    std::vector<uint32_t> transmitted_key_frames(layers, 0);
    std::vector<uint32_t> requested_key_frames(layers, 0);
    std::vector<int32_t> rcquality_mode(layers, 0);
    std::vector<uint32_t> enc_ms(layers, 0);
    std::vector<uint32_t> pre_enc_stall, post_enc_stall;
    for (size_t i = 0; i < layers; ++i, scale *= 10) {
      const VideoSendEncoderLayerStats& layer = record.encoders[i];
      const std::string size = std::to_string(layer.frame_width) + "x" +
                               std::to_string(layer.frame_height);
      rtc_stats_track_producers::AppendJoined(&resolutions, size);
      char cfg[160];
      snprintf(cfg, sizeof(cfg), "%lldx%lldx%lldx%lldx%lld",
               static_cast<long long>(layer.cfg_values[0]),
               static_cast<long long>(layer.cfg_values[1]),
               static_cast<long long>(layer.cfg_values[2]),
               static_cast<long long>(layer.cfg_values[3] / 1000),
               static_cast<long long>(layer.cfg_values[4]));
      rtc_stats_track_producers::AppendJoined(&cfg_params, cfg);
      pre_enc_stall.push_back(layer.pre_enc_stall);
      post_enc_stall.push_back(layer.post_enc_stall);
      if (static_cast<uint64_t>(layer.frame_width) * layer.frame_height == 0)
        continue;
      temporal_layer_nums +=
          static_cast<int32_t>(layer.temporal_layer_count) * scale;
      widths[i] = layer.frame_width;
      heights[i] = layer.frame_height;
      enc_bps[i] = layer.enc_bps;
      // Every frame the encoder hands on is sent: its output rate.
      enc_framerate[i] = static_cast<int32_t>(record.rates[i].framerate_sent);
      enc_target_bps[i] = layer.target_enc_bitratebps;
      enc_target_framerate[i] =
          static_cast<uint32_t>(std::max(0, layer.enc_target_framerate));
      // The configured bitrate is the fourth configured value (bps).
      cfg_encode_bps[i] = static_cast<int32_t>(layer.cfg_values[3]);
      cfg_analysis_bps[i] = layer.analysis_enc_bps;
      hash_framerate[i] = layer.hash_framerate;
      iframe_psnr[i] = layer.iframe_psnr;
      pframe_psnr[i] = layer.pframe_psnr;
      iframe_qp[i] = layer.enc_iframe_qp;
      pframe_qp[i] = layer.enc_pframe_qp;
      qp_variance[i] = layer.enc_qp_variance;
      fec_bitrate[i] = layer.fec_bitrate_bps;
      rtx_bitrate[i] = layer.rtx_bitrate_bps;
      if (i < record.rtp.size()) {
        packets_sent[i] = record.rtp[i].packets_sent;
        media_bitrate[i] =
            static_cast<uint32_t>(std::max(0, record.rtp[i].media_bitrate));
      }
      request_height[i] = layer.request_height;
      request_width[i] = layer.request_width;
      // Every encoded key frame is sent.
      if (i < record.frames.size()) {
        transmitted_key_frames[i] =
            static_cast<uint32_t>(record.frames[i].enc_i_frame_nums);
      }
      requested_key_frames[i] = layer.requested_key_frames;
      if (i < record.api_quality_modes.size())
        rcquality_mode[i] = static_cast<int32_t>(record.api_quality_modes[i]);
      enc_ms[i] = layer.enc_ms;
      if (i < record.layer_active.size() && record.layer_active[i]) {
        rtc_stats_track_producers::AppendJoined(&streams, size);
        rtc_stats_track_producers::AppendJoined(&codec_names,
                                                layer.layer_codec_name);
        rtc_stats_track_producers::AppendJoined(&implementation_names,
                                                layer.implementation_name);
      }
    }
    stats->simulcast_resolution = resolutions;
    stats->simulcast_streams = streams;
    stats->temporal_layer_nums = temporal_layer_nums;
    stats->sim_enc_width = widths;
    stats->sim_enc_height = heights;
    stats->sim_enc_bps = enc_bps;
    stats->sim_enc_framerate = enc_framerate;
    stats->sim_enc_target_bps = enc_target_bps;
    stats->sim_enc_target_framerate = enc_target_framerate;
    stats->sim_cfg_encode_bps = cfg_encode_bps;
    stats->sim_cfg_analysis_enc_bps = cfg_analysis_bps;
    stats->sim_hash_framerate = hash_framerate;
    stats->sim_iframe_psnr = iframe_psnr;
    stats->sim_pframe_psnr = pframe_psnr;
    stats->sim_enc_iframe_qp = iframe_qp;
    stats->sim_enc_pframe_qp = pframe_qp;
    stats->sim_enc_qp_variance = qp_variance;
    stats->sim_packets_sent = packets_sent;
    stats->sim_fec_bitrate = fec_bitrate;
    stats->sim_rtx_bitrate = rtx_bitrate;
    stats->sim_media_bitrate = media_bitrate;
    stats->sim_request_height = request_height;
    stats->sim_request_width = request_width;
    stats->sim_transmitted_key_frames = transmitted_key_frames;
    stats->sim_requested_key_frames = requested_key_frames;
    stats->sim_rcquality_mode = rcquality_mode;
    stats->sim_enc_ms = enc_ms;
    if (layers > 1) {
      stats->codec_name = codec_names;
      stats->codec_implementation_name = implementation_names;
    }
    stats->external_cfg_params = cfg_params;
    stats->pre_enc_stall = pre_enc_stall;
    stats->post_enc_stall = post_enc_stall;

    if (!record.decoder_name.empty()) {
      VEXO_VIDEO_SEND_RECORD_DECODER_COPIES(VEXO_COPY_RECORD_FIELD)
      stats->dec_input_i_frames = record.decoder_input_i_frames;
      stats->dec_input_p_frames =
          record.decoder_input_frames - record.decoder_input_i_frames;
    }
    report->AddStats(std::move(stats));
  }
}

void RTCStatsCollector::ProduceRemoteAudioTrackStats(
    int64_t timestamp_us,
    RTCStatsReport* report) const {
  if (!gather_.report_source)
    return;
  for (const TrackInfo& info : gather_.remote_audio) {
    AudioReceiveStatsRecord record;
    gather_.report_source->GetAudioReceiveRecord(info.track_id, &record);
    auto stats = rtc_stats_track_producers::NewTrackStats(
        info, false, "audio", record.down_stream_num, timestamp_us);
    VEXO_AUDIO_RECEIVE_RECORD_TRACK_COPIES(VEXO_COPY_RECORD_FIELD)
    stats->volume = static_cast<double>(
        static_cast<int64_t>(record.smoothed_level_int) * 255 / 32767);
    stats->dec_duration = static_cast<uint32_t>(record.decoded_duration);
    stats->playback_volume = static_cast<int32_t>(record.playback_volume_value);
    uint64_t conceal_ms = 0, accelerate_ms = 0, preemptive_ms = 0;
    if (record.dec_sample_rate != 0) {
      const uint64_t rate = static_cast<uint64_t>(record.dec_sample_rate);
      conceal_ms = record.concealed_samples_count * 1000 / rate;
      accelerate_ms = record.accelerated_samples * 1000 / rate;
      preemptive_ms = record.preemptive_samples * 1000 / rate;
    }
    stats->conceal_ms = conceal_ms;
    stats->accelerate_ms = accelerate_ms;
    stats->preemptive_ms = preemptive_ms;
    report->AddStats(std::move(stats));
  }
}

void RTCStatsCollector::ProduceRemoteVideoTrackStats(
    int64_t timestamp_us,
    RTCStatsReport* report) const {
  if (!gather_.report_source)
    return;
  for (const TrackInfo& info : gather_.remote_video) {
    VideoReceiveStatsRecord record;
    if (!gather_.report_source->GetVideoReceiveRecord(info.track_id, &record))
      continue;
    auto stats = rtc_stats_track_producers::NewTrackStats(
        info, false, "video", record.down_stream_num, timestamp_us);
    VEXO_VIDEO_RECEIVE_RECORD_TRACK_COPIES(VEXO_COPY_RECORD_FIELD)
    stats->dec_input_i_frames = record.decoder_input_i_frames;
    stats->dec_input_p_frames =
        record.decoder_input_frames - record.decoder_input_i_frames;
    stats->video_take_delay = record.net_recv_delay - record.receive_path_delay;
    stats->sync_ntp_offset_ms =
        std::vector<int64_t>{record.ntp_offsets[0], record.ntp_offsets[1]};
    const uint64_t packed =
        info.is_screen ? record.screen_stall_packed : record.main_stall_packed;
    stats->stuck_times = static_cast<uint32_t>(packed % 1000);
    stats->stuck_length = static_cast<uint32_t>(packed / 1000);
    report->AddStats(std::move(stats));
  }
}

#undef VEXO_COPY_RECORD_FIELD

void RTCStatsCollector::ProduceAudioLevelReport(bool local_only,
                                                int64_t timestamp_us,
                                                RTCStatsReport* report) const {
  // The lists of this request, never those of a gather that may be running
  // on the network thread.
  NBRReportManager* source = latest_.report_source;
  if (!source)
    return;
  for (const TrackInfo& info : latest_.local_audio) {
    if (info.is_screen)
      continue;
    AudioSendStatsRecord record;
    if (!source->GetAudioSendRecord(info.track_id, &record))
      continue;
    auto stats = std::make_unique<VexoAudioLevelInfo>(
        rtc_stats_track_producers::AudioLevelStatsId(true, info.track_id),
        timestamp_us);
    stats->track_id = info.sender_id;
    if (record.audio_level >= 0)
      stats->audio_level = record.audio_level;
    if (record.audio_level_right >= 0)
      stats->audio_level_r = record.audio_level_right;
    if (record.smoothed_level > 0 && !local_only) {
      stats->smooth_audio_level =
          static_cast<double>(static_cast<int32_t>(record.smoothed_level)) /
          32767.0;
    } else {
      stats->smooth_audio_level = 0.0;
      PC_LOG("rtc_stats_collector", LS_VERBOSE)
          << "current smooth audio level is " << record.smoothed_level_int
          << " for " << stats->id();
    }
    stats->total_energy = record.total_audio_energy;
    stats->total_duration = record.total_samples_duration;
    stats->pitch_vad = record.pitch_vad;
    report->AddStats(std::move(stats));
  }
  if (local_only)
    return;
  for (const TrackInfo& info : latest_.remote_audio) {
    if (info.is_screen)
      continue;
    AudioReceiveStatsRecord record;
    source->GetAudioReceiveRecord(info.track_id, &record);
    auto stats = std::make_unique<VexoAudioLevelInfo>(
        rtc_stats_track_producers::AudioLevelStatsId(false, info.track_id),
        timestamp_us);
    stats->track_id = info.sender_id;
    stats->audio_level = record.recv_audio_level;
    stats->smooth_audio_level = record.smoothed_level_int > 0
                                    ? record.smoothed_level_int / 32767.0
                                    : 0.0;
    stats->total_energy = record.recv_audio_energy;
    stats->total_duration = record.recv_audio_duration;
    report->AddStats(std::move(stats));
  }
}

}  // namespace vexo
