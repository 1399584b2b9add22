// The extractor of the "track" object of a receiving video stream: the
// decoder, render and synchronisation figures go into the stream's video
// record, and the received codec, the decoded size and the video stall
// window into the stream's state.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "stats/stream_stats/stream_stats_parser.h"

namespace vexo {

void ExtractReceiveVideoTrackStats(const RTCStats& stats,
                                   StreamStatsState* state,
                                   StreamStatsRecord* record) {
  namespace f = stream_field;
  using stream_stats_rules::Read;
  using stream_stats_rules::ReadOrZero;
  using stream_stats_rules::SetListWhenPresent;
  using stream_stats_rules::SetWhenPresent;
  using stream_stats_rules::TextValue;
  const StatsMemberMap m = DefinedMemberMap(stats);

  // The track type has no member "id": the report id is always empty.
  record->Set<f::reportId>(TextValue(m, "id"));
  SetWhenPresent<f::frameWidth, uint32_t>(m, "frameWidth", record);
  SetWhenPresent<f::frameHeight, uint32_t>(m, "frameHeight", record);
  std::string codec = TextValue(m, "codecName");
  state->codec_name = codec;
  record->Set<f::codecName>(std::move(codec));
  state->frame_width = ReadOrZero<uint32_t>(m, "frameWidth");
  state->frame_height = ReadOrZero<uint32_t>(m, "frameHeight");
  // Step C: the stall window advances once more in this report.
  UpdateVideoStallWindow(state);
  if (std::optional<int32_t> boot = Read<int32_t>(m, "boot_enc_state")) {
    if (*boot != 0)
      record->Set<f::boot_enc_state>(*boot);
  }
  SetWhenPresent<f::playoutDelayMs, uint32_t>(m, "playoutDelayMs", record);
  SetWhenPresent<f::framesDecoded, uint32_t>(m, "framesDecoded", record);
  SetWhenPresent<f::framesReceived, uint32_t>(m, "framesReceived", record);
  SetWhenPresent<f::frameSeen, uint32_t>(m, "frameSeen", record);
  SetWhenPresent<f::iframesJitterbufferOut, uint32_t>(
      m, "iframesJitterbufferOut", record);
  SetWhenPresent<f::pframesJitterbufferOut, uint32_t>(
      m, "pframesJitterbufferOut", record);
  SetWhenPresent<f::pframesJbInput, uint32_t>(m, "pframesJbInput", record);
  SetWhenPresent<f::iframesJbInput, uint32_t>(m, "iframesJbInput", record);
  SetWhenPresent<f::decInputIFrames, uint32_t>(m, "decInputIFrames", record);
  SetWhenPresent<f::decInputPFrames, uint32_t>(m, "decInputPFrames", record);
  SetWhenPresent<f::decFramesFailedCount, uint32_t>(m, "decFramesFailedCount",
                                                    record);
  SetWhenPresent<f::decFramesDetailedFailedCount, uint64_t>(
      m, "decFramesDetailedFailedCount", record);
  SetWhenPresent<f::jbMinDelay, uint32_t>(m, "videoJbMinDelay", record);
  record->Set<f::codecImplementationName>(
      TextValue(m, "codecImplementationName"));
  record->Set<f::model_info>(TextValue(m, "model_info"));
  SetWhenPresent<f::decDelayMs, uint32_t>(m, "decDelayMs", record);
  SetWhenPresent<f::rtpPayloadType, int32_t>(m, "rtpPayloadType", record);
  SetWhenPresent<f::mediaPayloadType, int32_t>(m, "mediaPayloadType", record);
  SetWhenPresent<f::temporal_layer_nums, int32_t>(m, "temporal_layer_nums",
                                                  record);
  SetWhenPresent<f::down_stream_num, uint32_t>(m, "down_stream_num", record);
  SetWhenPresent<f::pre_dec_stall_500, uint32_t>(m, "pre_dec_stall_500",
                                                 record);
  SetWhenPresent<f::pre_dec_stall, uint32_t>(m, "pre_dec_stall", record);
  SetWhenPresent<f::post_dec_stall_500, uint32_t>(m, "post_dec_stall_500",
                                                  record);
  SetWhenPresent<f::post_dec_stall, uint32_t>(m, "post_dec_stall", record);
  SetWhenPresent<f::render_stall_200, uint32_t>(m, "render_stall_200", record);
  SetWhenPresent<f::render_stall_300, uint32_t>(m, "render_stall_300", record);
  SetWhenPresent<f::render_stall_400, uint32_t>(m, "render_stall_400", record);
  SetWhenPresent<f::render_stall_500, uint32_t>(m, "render_stall_500", record);
  SetWhenPresent<f::render_stall, uint32_t>(m, "render_stall", record);
  SetWhenPresent<f::jitterBufferDiscardPackets, uint32_t>(
      m, "jitterBufferDiscardPackets", record);
  SetWhenPresent<f::netRecvDelay, uint32_t>(m, "netRecvDelay", record);
  SetWhenPresent<f::videoTakeDelay, uint32_t>(m, "videoTakeDelay", record);
  SetWhenPresent<f::video_dec_bitrate, uint32_t>(m, "video_dec_bitrate",
                                                 record);
  SetWhenPresent<f::sp_count, uint32_t>(m, "received_sp_count", record);
  SetWhenPresent<f::video_decoder_cache_frame_count, uint32_t>(
      m, "video_decoder_cache_frame_count", record);
  SetWhenPresent<f::decode_usage, int32_t>(m, "decode_usage", record);
  SetWhenPresent<f::post_decode_elapse, int32_t>(m, "post_decode_elapse",
                                                 record);
  SetListWhenPresent<f::video_dec_pixelformat, std::vector<uint32_t>>(
      m, "video_dec_pixelformat", record);
  SetListWhenPresent<f::video_dec_memorytype, std::vector<uint32_t>>(
      m, "video_dec_memorytype", record);
  SetWhenPresent<f::video_super_resolution_node_state, uint32_t>(
      m, "video_super_resolution_node_state", record);
  SetWhenPresent<f::video_super_resolution_node_speed, uint32_t>(
      m, "video_super_resolution_node_speed", record);
  SetWhenPresent<f::video_strategy_status, uint64_t>(
      m, "video_strategy_status_recv", record);
  SetWhenPresent<f::video_mos_metric, int32_t>(m, "video_mos_metric", record);
  SetWhenPresent<f::video_mos_node_state, uint32_t>(m, "video_mos_node_state",
                                                    record);
  SetWhenPresent<f::video_mos_speed, int32_t>(m, "video_mos_speed", record);
  // The abnormal-picture code is the telemetry enumeration's number,
  // carried unchanged also outside the named values.
  record->Set<f::video_abnormal_code>(
      static_cast<int32_t>(ReadOrZero<uint32_t>(m, "video_abnormal_code")));
  SetWhenPresent<f::is_share, bool>(m, "is_share", record);
  SetWhenPresent<f::sync_relative_delay_ms, int32_t>(
      m, "sync_relative_delay_ms", record);
  SetWhenPresent<f::sync_audio_delay_ms, int32_t>(m, "sync_audio_delay_ms",
                                                  record);
  SetWhenPresent<f::sync_video_delay_ms, int32_t>(m, "sync_video_delay_ms",
                                                  record);
  SetWhenPresent<f::jb_target_delay, uint32_t>(m, "jb_target_delay", record);
  SetWhenPresent<f::stuck_times, uint32_t>(m, "stuck_times", record);
  SetWhenPresent<f::stuck_length, uint32_t>(m, "stuck_length", record);
  SetWhenPresent<f::active_length, uint32_t>(m, "active_length", record);
  SetWhenPresent<f::sync_min_audio_delay_ms, uint32_t>(
      m, "sync_min_audio_delay_ms", record);
  SetWhenPresent<f::sync_min_video_delay_ms, uint32_t>(
      m, "sync_min_video_delay_ms", record);
  SetListWhenPresent<f::sync_ntp_offset_ms, std::vector<int64_t>>(
      m, "sync_ntp_offset_ms", record);
  record->Set<f::sync_audio_user_id>(std::string(state->sync_audio_user_id));
  record->Set<f::net_recv_delay>(ReadOrZero<uint32_t>(m, "netRecvDelay"));
}

}  // namespace vexo
