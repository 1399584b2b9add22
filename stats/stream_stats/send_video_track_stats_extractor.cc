// The extractor of the "track" object of a sending video stream: the
// encoder, capture, pre-processing, simulcast and codec-change figures go
// into the stream's video record by position, and the configured encoder
// size, the frame counts, the sent codec, the encoder's error growth and
// the simulcast stream counts into the stream's state.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "stats/stream_stats/stream_stats_parser.h"

namespace vexo {
namespace {

// The growth of a frame counter since the previous report; a counter that
// went back started again, so all of it is new.
uint64_t FrameCountIncrease(uint64_t current, uint64_t previous) {
  return current >= previous ? current - previous : current;
}

// Adds a frame count's increase to the 32-bit accumulator; the sum wraps
// like the counter it mirrors instead of overflowing.
void AddFrames(uint64_t increase, int32_t* total) {
  *total = static_cast<int32_t>(static_cast<uint32_t>(*total) +
                                static_cast<uint32_t>(increase));
}

// The automatic screen-content mode as the telemetry counts it.
SccMode SccModeOf(uint32_t value) {
  switch (value) {
    case 0:
      return SccMode::kVideo;
    case 1:
      return SccMode::kScreen;
    default:
      return SccMode::kUnknown;
  }
}

}  // namespace

void StreamStatsParser::ExtractVideoSenderTrack(const RTCStats& stats,
                                                StreamStatsState& state,
                                                StreamStatsRecord& record_ref) {
  namespace f = stream_field;
  using stream_stats_rules::Read;
  using stream_stats_rules::ReadOrZero;
  using stream_stats_rules::SetListWhenPresent;
  using stream_stats_rules::SetWhenPresent;
  using stream_stats_rules::TextValue;
  StreamStatsRecord* record = &record_ref;
  const StatsMemberMap m = DefinedMemberMap(stats);

  // Step 2: the figures the stream's entry carries.
  const StreamStatsEntry& entry = state.entry;
  record->Set<f::video_send_state_1569>(entry.video_send_state_1569);
  record->Set<f::video_send_state_1570>(entry.video_send_state_1570);
  record->Set<f::video_send_state_1567>(entry.video_send_state_1567);
  record->Set<f::video_send_state_1568>(entry.video_send_state_1568);

  // Steps 3 and 4: the configured size and the frames encoded since the
  // previous report.
  state.enc_cfg_width = ReadOrZero<int32_t>(m, "encCfgWidth");
  state.enc_cfg_height = ReadOrZero<int32_t>(m, "encCfgHeight");
  const uint64_t iframes = ReadOrZero<uint64_t>(m, "encIFrameNums");
  AddFrames(FrameCountIncrease(iframes, state.prev_iframe_count),
            &state.encoded_frame_count);
  state.prev_iframe_count = iframes;
  const uint64_t pframes = ReadOrZero<uint64_t>(m, "encPFrameNums");
  AddFrames(FrameCountIncrease(pframes, state.prev_pframe_count),
            &state.encoded_frame_count);
  state.prev_pframe_count = pframes;

  // Step 5.
  SetWhenPresent<f::cpuCores, uint32_t>(m, "cpuCores", record);
  std::string codec = TextValue(m, "codecName");
  state.first_codec_name = codec;
  record->Set<f::codecName>(std::move(codec));
  record->Set<f::denoise_model_info>(TextValue(m, "denoise_model_info"));
  const uint32_t input_rate =
      ReadOrZero<uint32_t>(m, "orignal_input_framerate");
  record->Set<f::orignal_input_framerate>(input_rate);
  state.source_input_framerate = input_rate;
  // The three drop counters are capped at 1000 per interval.
  auto capped = [&m](const char* name) {
    return std::min<uint32_t>(ReadOrZero<uint32_t>(m, name), 1000u);
  };
  record->Set<f::frameDroppedOnSinkUnwanted>(
      capped("frameDroppedOnSinkUnwanted"));
  record->Set<f::frameDroppedOnImporperArrive>(
      capped("frameDroppedOnImporperArrive"));
  record->Set<f::frameDroppedOnUnexpectedRotation>(
      capped("frameDroppedOnUnexpectedRotation"));
  const int32_t errors = ReadOrZero<int32_t>(m, "encodeErrorCount");
  state.encode_error_increase = static_cast<int32_t>(
      static_cast<uint32_t>(errors) -
      static_cast<uint32_t>(state.last_encode_error_count));
  state.last_encode_error_count = errors;

  // Step 6: the pre-encode delay with the entry's offset, rounded half up
  // for sums of 0 and more.
  const double pre_enc_delay =
      static_cast<double>(ReadOrZero<uint32_t>(m, "preEncDelay")) +
      (static_cast<double>(entry.pre_enc_delay_offset) + 0.5);
  record->Set<f::pre_enc_delay_sum>(static_cast<int32_t>(
      stream_stats_rules::TruncatedToInt64(pre_enc_delay)));

  // Step 7: scalar members, when present.
  SetWhenPresent<f::down_stream_num, uint32_t>(m, "down_stream_num", record);
  SetWhenPresent<f::frameWidth, uint32_t>(m, "frameWidth", record);
  SetWhenPresent<f::frameHeight, uint32_t>(m, "frameHeight", record);
  SetWhenPresent<f::capFrameNums, uint64_t>(m, "capFrameNums", record);
  SetWhenPresent<f::screen_duplicate_framedrop_count, uint64_t>(
      m, "screen_duplicate_framedrop_count", record);
  SetWhenPresent<f::encInputFrameNums, uint64_t>(m, "encInputFrameNums",
                                                 record);
  SetWhenPresent<f::encIFrameNums, uint64_t>(m, "encIFrameNums", record);
  SetWhenPresent<f::encPFrameNums, uint64_t>(m, "encPFrameNums", record);
  SetWhenPresent<f::enc_gop_size, uint32_t>(m, "enc_gop_size", record);
  SetWhenPresent<f::encode_err_count, int32_t>(m, "encode_err_count", record);
  SetWhenPresent<f::encIFrameQP, int32_t>(m, "encIFrameQP", record);
  SetWhenPresent<f::encPFrameQP, int32_t>(m, "encPFrameQP", record);
  SetWhenPresent<f::sim1_enc_iframe_qp, int32_t>(m, "sim1_enc_iframe_qp",
                                                 record);
  SetWhenPresent<f::sim2_enc_iframe_qp, int32_t>(m, "sim2_enc_iframe_qp",
                                                 record);
  SetWhenPresent<f::sim1_enc_pframe_qp, int32_t>(m, "sim1_enc_pframe_qp",
                                                 record);
  SetWhenPresent<f::sim2_enc_pframe_qp, int32_t>(m, "sim2_enc_pframe_qp",
                                                 record);
  SetWhenPresent<f::enc_qp_variance, double>(m, "enc_qp_variance", record);
  SetWhenPresent<f::sim1_enc_qp_variance, double>(m, "sim1_enc_qp_variance",
                                                  record);
  SetWhenPresent<f::sim2_enc_qp_variance, double>(m, "sim2_enc_qp_variance",
                                                  record);
  SetWhenPresent<f::iframe_psnr, uint32_t>(m, "iframe_psnr", record);
  SetWhenPresent<f::pframe_psnr, uint32_t>(m, "pframe_psnr", record);
  SetWhenPresent<f::sim1_iframe_psnr, uint32_t>(m, "sim1_iframe_psnr", record);
  SetWhenPresent<f::sim2_iframe_psnr, uint32_t>(m, "sim2_iframe_psnr", record);
  SetWhenPresent<f::sim1_pframe_psnr, uint32_t>(m, "sim1_pframe_psnr", record);
  SetWhenPresent<f::sim2_pframe_psnr, uint32_t>(m, "sim2_pframe_psnr", record);
  SetWhenPresent<f::iframe_sr_psnr, uint32_t>(m, "iframe_sr_psnr", record);
  SetWhenPresent<f::pframe_sr_psnr, uint32_t>(m, "pframe_sr_psnr", record);
  SetWhenPresent<f::iframe_bicubic_psnr, uint32_t>(m, "iframe_bicubic_psnr",
                                                   record);
  SetWhenPresent<f::pframe_bicubic_psnr, uint32_t>(m, "pframe_bicubic_psnr",
                                                   record);
  SetWhenPresent<f::video_strategy_status, uint64_t>(
      m, "video_strategy_status_send", record);
  SetWhenPresent<f::video_denoise_node_state, uint32_t>(
      m, "video_denoise_node_state", record);
  SetWhenPresent<f::video_denoise_node_speed, uint32_t>(
      m, "video_denoise_node_speed", record);
  SetWhenPresent<f::video_noise_level, uint32_t>(m, "video_noise_level",
                                                 record);
  if (std::optional<uint32_t> scc = Read<uint32_t>(m, "auto_scc"))
    record->Set<f::auto_scc>(SccModeOf(*scc));
  SetWhenPresent<f::auto_target_fps, uint32_t>(m, "auto_target_fps", record);
  SetWhenPresent<f::auto_target_pixel, uint32_t>(m, "auto_target_pixel",
                                                 record);
  SetWhenPresent<f::vsa_node_state, uint32_t>(m, "vsa_node_state", record);
  SetWhenPresent<f::vsa_node_speed, uint32_t>(m, "vsa_node_speed", record);
  SetWhenPresent<f::roi_status, int32_t>(m, "roi_status", record);
  SetWhenPresent<f::bitrate_adapt_fps, int32_t>(m, "bitrate_adapt_fps", record);
  if (std::optional<uint32_t> n = Read<uint32_t>(m, "active_sim_streams")) {
    record->Set<f::active_sim_streams>(*n);
    state.active_sim_streams = *n;
  }
  if (std::optional<uint32_t> n = Read<uint32_t>(m, "on_demand_streams")) {
    record->Set<f::on_demand_streams>(*n);
    state.on_demand_streams = *n;
  }
  if (std::optional<uint32_t> n = Read<uint32_t>(m, "perf_active_streams")) {
    record->Set<f::perf_active_streams>(*n);
    state.perf_active_streams = *n;
  }
  SetWhenPresent<f::encode_score, double>(m, "encode_score", record);
  SetWhenPresent<f::overall_score, double>(m, "overall_score", record);
  SetWhenPresent<f::encoderReconfiguredTimes, int32_t>(
      m, "encoderReconfiguredTimes", record);
  SetWhenPresent<f::encCfgWidth, int32_t>(m, "encCfgWidth", record);
  SetWhenPresent<f::encCfgHeight, int32_t>(m, "encCfgHeight", record);
  SetWhenPresent<f::hugeFramesSent, uint32_t>(m, "hugeFramesSent", record);
  SetWhenPresent<f::encIFrameMax, uint32_t>(m, "encIFrameMax", record);
  SetWhenPresent<f::encIFrameMin, uint32_t>(m, "encIFrameMin", record);
  SetWhenPresent<f::encPFrameMax, uint32_t>(m, "encPFrameMax", record);
  SetWhenPresent<f::encPFrameMin, uint32_t>(m, "encPFrameMin", record);
  SetWhenPresent<f::sp_count, uint64_t>(m, "sp_count", record);
  SetWhenPresent<f::sp_max_size, uint32_t>(m, "sp_max_size", record);
  SetWhenPresent<f::encodeMaxDelayMs, uint32_t>(m, "encodeMaxDelayMs", record);

  // Step 8: codec-change texts and counters, capture size.
  record->Set<f::roomTargetCodec>(TextValue(m, "roomTargetCodec"));
  SetWhenPresent<f::codecChangeTimeConsumeMs, uint64_t>(
      m, "codecChangeTimeConsumeMs", record);
  record->Set<f::channelTargetCodec>(TextValue(m, "channelTargetCodec"));
  SetWhenPresent<f::codecChangeSameName, uint32_t>(m, "codecChangeSameName",
                                                   record);
  SetWhenPresent<f::codecChangeInvalidName, uint32_t>(
      m, "codecChangeInvalidName", record);
  SetWhenPresent<f::codecChangeSucess, uint32_t>(m, "codecChangeSucess",
                                                 record);
  SetWhenPresent<f::capWidth, uint32_t>(m, "capWidth", record);
  SetWhenPresent<f::capHeight, uint32_t>(m, "capHeight", record);
  record->Set<f::codecImplementationName>(
      TextValue(m, "codecImplementationName"));
  record->Set<f::content_type>(TextValue(m, "content_type"));

  // Step 9: stall and delay figures.
  SetWhenPresent<f::cap_stall_200, uint32_t>(m, "cap_stall_200", record);
  SetWhenPresent<f::cap_stall_300, uint32_t>(m, "cap_stall_300", record);
  SetWhenPresent<f::cap_stall_400, uint32_t>(m, "cap_stall_400", record);
  SetWhenPresent<f::cap_stall_500, uint32_t>(m, "cap_stall_500", record);
  SetWhenPresent<f::cap_stall, uint32_t>(m, "cap_stall", record);
  SetWhenPresent<f::pre_enc_stall_500, uint32_t>(m, "pre_enc_stall_500",
                                                 record);
  SetListWhenPresent<f::pre_enc_stall, std::vector<uint32_t>>(
      m, "pre_enc_stall", record);
  SetWhenPresent<f::post_enc_stall_500, uint32_t>(m, "post_enc_stall_500",
                                                  record);
  SetListWhenPresent<f::post_enc_stall, std::vector<uint32_t>>(
      m, "post_enc_stall", record);
  SetWhenPresent<f::preEncDelay, uint32_t>(m, "preEncDelay", record);
  SetWhenPresent<f::netSendDelay, uint32_t>(m, "netSendDelay", record);
  SetWhenPresent<f::temporal_layer_nums, int32_t>(m, "temporal_layer_nums",
                                                  record);

  // Step 10: per-layer lists of the simulcast layers.
  SetListWhenPresent<f::sim_enc_target_framerate, std::vector<uint32_t>>(
      m, "sim_enc_target_framerate", record);
  SetListWhenPresent<f::sim_enc_height, std::vector<uint32_t>>(
      m, "sim_enc_height", record);
  SetListWhenPresent<f::sim_enc_width, std::vector<uint32_t>>(
      m, "sim_enc_width", record);
  SetListWhenPresent<f::sim_cfg_encode_bps, std::vector<int32_t>>(
      m, "sim_cfg_encode_bps", record);
  SetListWhenPresent<f::sim_cfg_analysis_enc_bps, std::vector<int32_t>>(
      m, "sim_cfg_analysis_enc_bps", record);
  SetListWhenPresent<f::sim_enc_target_bps, std::vector<int32_t>>(
      m, "sim_enc_target_bps", record);
  SetListWhenPresent<f::sim_enc_bps, std::vector<int32_t>>(m, "sim_enc_bps",
                                                           record);
  SetListWhenPresent<f::sim_enc_framerate, std::vector<int32_t>>(
      m, "sim_enc_framerate", record);
  SetListWhenPresent<f::sim_hash_framerate, std::vector<int32_t>>(
      m, "sim_hash_framerate", record);
  SetListWhenPresent<f::sim_iframe_psnr, std::vector<uint32_t>>(
      m, "sim_iframe_psnr", record);
  SetListWhenPresent<f::sim_pframe_psnr, std::vector<uint32_t>>(
      m, "sim_pframe_psnr", record);
  SetListWhenPresent<f::sim_enc_iframe_qp, std::vector<uint32_t>>(
      m, "sim_enc_iframe_qp", record);
  SetListWhenPresent<f::sim_enc_pframe_qp, std::vector<uint32_t>>(
      m, "sim_enc_pframe_qp", record);
  SetListWhenPresent<f::sim_enc_qp_variance, std::vector<double>>(
      m, "sim_enc_qp_variance", record);
  SetListWhenPresent<f::sim_packets_sent, std::vector<uint32_t>>(
      m, "sim_packets_sent", record);
  SetListWhenPresent<f::sim_fec_bitrate, std::vector<uint32_t>>(
      m, "sim_fec_bitrate", record);
  SetListWhenPresent<f::sim_rtx_bitrate, std::vector<uint32_t>>(
      m, "sim_rtx_bitrate", record);
  SetListWhenPresent<f::sim_media_bitrate, std::vector<uint32_t>>(
      m, "sim_media_bitrate", record);
  SetListWhenPresent<f::sim_request_height, std::vector<uint32_t>>(
      m, "sim_request_height", record);
  SetListWhenPresent<f::sim_request_width, std::vector<uint32_t>>(
      m, "sim_request_width", record);
  SetListWhenPresent<f::sim_transmitted_key_frames, std::vector<uint32_t>>(
      m, "sim_transmitted_key_frames", record);
  SetListWhenPresent<f::sim_requested_key_frames, std::vector<uint32_t>>(
      m, "sim_requested_key_frames", record);
  SetListWhenPresent<f::sim_rcquality_mode, std::vector<int32_t>>(
      m, "sim_rcquality_mode", record);
  SetListWhenPresent<f::e2e_feedback_subscribers, std::vector<uint32_t>>(
      m, "e2e_feedback_subscribers", record);
  SetListWhenPresent<f::e2e_feedback_framerate, std::vector<uint32_t>>(
      m, "e2e_feedback_framerate", record);
  SetListWhenPresent<f::e2e_feedback_bitrate, std::vector<uint32_t>>(
      m, "e2e_feedback_bitrate", record);

  // Step 11: per-layer encoder figures, layer by layer.
  SetWhenPresent<f::sim0EncBitratebps, int32_t>(m, "sim0EncBitratebps", record);
  SetWhenPresent<f::sim0CfgEncodebps, int32_t>(m, "sim0CfgEncodebps", record);
  SetWhenPresent<f::sim0AnalysisEncbps, int32_t>(m, "sim0AnalysisEncbps",
                                                 record);
  SetWhenPresent<f::sim0EncFramerate, int32_t>(m, "sim0EncFramerate", record);
  SetWhenPresent<f::sim0HashFramerate, int32_t>(m, "sim0HashFramerate", record);
  SetWhenPresent<f::sim0EncTargetBitratebps, int32_t>(
      m, "sim0EncTargetBitratebps", record);
  SetWhenPresent<f::sim1EncBitratebps, int32_t>(m, "sim1EncBitratebps", record);
  SetWhenPresent<f::sim1CfgEncodebps, int32_t>(m, "sim1CfgEncodebps", record);
  SetWhenPresent<f::sim1AnalysisEncbps, int32_t>(m, "sim1AnalysisEncbps",
                                                 record);
  SetWhenPresent<f::sim1EncFramerate, int32_t>(m, "sim1EncFramerate", record);
  SetWhenPresent<f::sim1HashFramerate, int32_t>(m, "sim1HashFramerate", record);
  SetWhenPresent<f::sim1EncTargetBitratebps, int32_t>(
      m, "sim1EncTargetBitratebps", record);
  SetWhenPresent<f::sim2EncBitratebps, int32_t>(m, "sim2EncBitratebps", record);
  SetWhenPresent<f::sim2CfgEncodebps, int32_t>(m, "sim2CfgEncodebps", record);
  SetWhenPresent<f::sim2AnalysisEncbps, int32_t>(m, "sim2AnalysisEncbps",
                                                 record);
  SetWhenPresent<f::sim2EncFramerate, int32_t>(m, "sim2EncFramerate", record);
  SetWhenPresent<f::sim2HashFramerate, int32_t>(m, "sim2HashFramerate", record);
  SetWhenPresent<f::sim2EncTargetBitratebps, int32_t>(
      m, "sim2EncTargetBitratebps", record);
  SetWhenPresent<f::sim3EncBitratebps, int32_t>(m, "sim3EncBitratebps", record);
  SetWhenPresent<f::sim3CfgEncodebps, int32_t>(m, "sim3CfgEncodebps", record);
  SetWhenPresent<f::sim3AnalysisEncbps, int32_t>(m, "sim3AnalysisEncbps",
                                                 record);
  SetWhenPresent<f::sim3EncFramerate, int32_t>(m, "sim3EncFramerate", record);
  SetWhenPresent<f::sim3HashFramerate, int32_t>(m, "sim3HashFramerate", record);
  SetWhenPresent<f::sim3EncTargetBitratebps, int32_t>(
      m, "sim3EncTargetBitratebps", record);

  // Step 12.
  SetWhenPresent<f::is_share, bool>(m, "is_share", record);

  // Step 13: per-layer transport figures, row by row.
  SetWhenPresent<f::sim0_packets_sent, uint32_t>(m, "sim0_packets_sent",
                                                 record);
  SetWhenPresent<f::sim1_packets_sent, uint32_t>(m, "sim1_packets_sent",
                                                 record);
  SetWhenPresent<f::sim2_packets_sent, uint32_t>(m, "sim2_packets_sent",
                                                 record);
  SetWhenPresent<f::sim3_packets_sent, uint32_t>(m, "sim3_packets_sent",
                                                 record);
  SetWhenPresent<f::sim0_fec_bitrate, uint32_t>(m, "sim0_fec_bitrate", record);
  SetWhenPresent<f::sim1_fec_bitrate, uint32_t>(m, "sim1_fec_bitrate", record);
  SetWhenPresent<f::sim2_fec_bitrate, uint32_t>(m, "sim2_fec_bitrate", record);
  SetWhenPresent<f::sim3_fec_bitrate, uint32_t>(m, "sim3_fec_bitrate", record);
  SetWhenPresent<f::sim0_rtx_bitrate, uint32_t>(m, "sim0_rtx_bitrate", record);
  SetWhenPresent<f::sim1_rtx_bitrate, uint32_t>(m, "sim1_rtx_bitrate", record);
  SetWhenPresent<f::sim2_rtx_bitrate, uint32_t>(m, "sim2_rtx_bitrate", record);
  SetWhenPresent<f::sim3_rtx_bitrate, uint32_t>(m, "sim3_rtx_bitrate", record);
  SetWhenPresent<f::sim0_media_bitrate, uint32_t>(m, "sim0_media_bitrate",
                                                  record);
  SetWhenPresent<f::sim1_media_bitrate, uint32_t>(m, "sim1_media_bitrate",
                                                  record);
  SetWhenPresent<f::sim2_media_bitrate, uint32_t>(m, "sim2_media_bitrate",
                                                  record);
  SetWhenPresent<f::sim3_media_bitrate, uint32_t>(m, "sim3_media_bitrate",
                                                  record);
  SetWhenPresent<f::sim0_request_height, uint32_t>(m, "sim0_request_height",
                                                   record);
  SetWhenPresent<f::sim1_request_height, uint32_t>(m, "sim1_request_height",
                                                   record);
  SetWhenPresent<f::sim2_request_height, uint32_t>(m, "sim2_request_height",
                                                   record);
  SetWhenPresent<f::sim3_request_height, uint32_t>(m, "sim3_request_height",
                                                   record);
  SetWhenPresent<f::sim0_request_width, uint32_t>(m, "sim0_request_width",
                                                  record);
  SetWhenPresent<f::sim1_request_width, uint32_t>(m, "sim1_request_width",
                                                  record);
  SetWhenPresent<f::sim2_request_width, uint32_t>(m, "sim2_request_width",
                                                  record);
  SetWhenPresent<f::sim3_request_width, uint32_t>(m, "sim3_request_width",
                                                  record);
  SetWhenPresent<f::sim0_transmitted_key_frames, uint32_t>(
      m, "sim0_transmitted_key_frames", record);
  SetWhenPresent<f::sim1_transmitted_key_frames, uint32_t>(
      m, "sim1_transmitted_key_frames", record);
  SetWhenPresent<f::sim2_transmitted_key_frames, uint32_t>(
      m, "sim2_transmitted_key_frames", record);
  SetWhenPresent<f::sim3_transmitted_key_frames, uint32_t>(
      m, "sim3_transmitted_key_frames", record);
  SetWhenPresent<f::sim0_requested_key_frames, uint32_t>(
      m, "sim0_requested_key_frames", record);
  SetWhenPresent<f::sim1_requested_key_frames, uint32_t>(
      m, "sim1_requested_key_frames", record);
  SetWhenPresent<f::sim2_requested_key_frames, uint32_t>(
      m, "sim2_requested_key_frames", record);
  SetWhenPresent<f::sim3_requested_key_frames, uint32_t>(
      m, "sim3_requested_key_frames", record);
  SetWhenPresent<f::sim0_enc_ms, uint32_t>(m, "sim0_enc_ms", record);
  SetWhenPresent<f::sim1_enc_ms, uint32_t>(m, "sim1_enc_ms", record);
  SetWhenPresent<f::sim2_enc_ms, uint32_t>(m, "sim2_enc_ms", record);
  SetWhenPresent<f::sim3_enc_ms, uint32_t>(m, "sim3_enc_ms", record);

  // Step 14: simulcast and configuration texts.
  record->Set<f::simulcastStreams>(TextValue(m, "simulcastStreams"));
  record->Set<f::simulcast_resolution>(TextValue(m, "simulcast_resolution"));
  record->Set<f::external_cfg_params>(TextValue(m, "externalCfgParams"));
  // The track type carries no "capStallDuration".
  SetWhenPresent<f::capStallDuration, uint32_t>(m, "capStallDuration", record);
  record->Set<f::roomCodec>(TextValue(m, "roomCodec"));
  record->Set<f::gear_pos>(TextValue(m, "gear_pos"));
  record->Set<f::video_callbak_event>(TextValue(m, "video_callbak_event"));

  // Step 15: encoder callback counters.
  SetWhenPresent<f::enccallback_before_nums, uint32_t>(
      m, "enccallback_before_nums", record);
  SetWhenPresent<f::enccallback_nums, uint32_t>(m, "enccallback_nums", record);
  SetWhenPresent<f::enccallback_after_nums, uint32_t>(
      m, "enccallback_after_nums", record);
  SetWhenPresent<f::enccallback_enable_nums, uint64_t>(
      m, "enccallback_enable_nums", record);

  // Step 16: reference-frame lists.
  SetListWhenPresent<f::send_ltr_info, std::vector<uint32_t>>(
      m, "send_ltr_info", record);
  SetListWhenPresent<f::send_ltr_info_ext, std::vector<uint32_t>>(
      m, "send_ltr_info_ext", record);
  SetListWhenPresent<f::adaptiveref_enable_info, std::vector<uint32_t>>(
      m, "adaptiveref_enable_info", record);
  SetListWhenPresent<f::adaptiveref_ltr_frames, std::vector<uint32_t>>(
      m, "adaptiveref_ltr_frames", record);
  SetListWhenPresent<f::adaptiveref_ltr_info, std::vector<uint32_t>>(
      m, "adaptiveref_ltr_info", record);
  SetListWhenPresent<f::adaptiveref_list_info, std::vector<uint32_t>>(
      m, "adaptiveref_list_info", record);
  SetListWhenPresent<f::adaptiveref_mark_info, std::vector<uint32_t>>(
      m, "adaptiveref_mark_info", record);
  SetListWhenPresent<f::encode_parse_stream, std::vector<uint32_t>>(
      m, "encode_parse_stream", record);
}

}  // namespace vexo
