// The extractor of the "track" object of a sending audio stream: the
// capture and voice-processing chain (recording device and levels, echo
// cancellation, gain control, noise suppression, mixing and the encoder's
// input) goes into the stream's audio record, with three values kept in the
// stream's state and eight members mapped onto the telemetry's
// enumerations.
#include <cstdint>
#include <string>

#include "stats/stream_stats/stream_stats_parser.h"

namespace vexo {
namespace {

// The processing chain's type numbers as the telemetry enumerations count
// them; numbers without an entry give 0.
int32_t MicDagcType(uint32_t type) {
  switch (type) {
    case 0:
    case 1:
      return static_cast<int32_t>(type);
    case 3:
      return 2;
    default:
      return 0;
  }
}

int32_t MicAagcType(uint32_t type) {
  return type <= 2 ? static_cast<int32_t>(type) : 0;
}

int32_t MicAinrType(uint32_t type) {
  switch (type) {
    case 0:
    case 1:
      return static_cast<int32_t>(type);
    case 2:
      return 5;
    case 3:
      return 2;
    case 4:
      return 3;
    case 5:
      return 4;
    default:
      return 0;
  }
}

}  // namespace

void ExtractSendAudioTrackStats(const RTCStats& stats,
                                StreamStatsState* state,
                                StreamStatsRecord* record) {
  namespace f = stream_field;
  using stream_stats_rules::Read;
  using stream_stats_rules::ReadOrZero;
  using stream_stats_rules::SetFloatWhenPresent;
  using stream_stats_rules::SetWhenPresent;
  using stream_stats_rules::TextValue;
  using stream_stats_rules::TruncatedToInt64;
  record->Set<f::audio_send_state_1571>(state->audio_send_state_1571);
  record->Set<f::audio_send_state_1572>(state->audio_send_state_1572);
  // Of the members that share a name the map keeps the later one when it
  // is defined.
  const StatsMemberMap m = DefinedMemberMap(stats);
  state->encoder_sample_rate = ReadOrZero<int32_t>(m, "encoderSampleRate");
  state->audio_channels = ReadOrZero<uint32_t>(m, "recordChannels");
  record->Set<f::codecName>(TextValue(m, "codecName"));
  const int32_t record_rate = ReadOrZero<int32_t>(m, "recordSampleRate");
  record->Set<f::recordSampleRate>(record_rate);
  state->audio_sample_rate = record_rate < 0 ? 0 : record_rate;
  SetWhenPresent<f::recordChannels, uint32_t>(m, "recordChannels", record);
  record->Set<f::audioLevel>(static_cast<StreamFieldValue<f::audioLevel>>(
      ReadOrZero<double>(m, "audioLevel")));
  record->Set<f::audioLevelRight>(
      static_cast<StreamFieldValue<f::audioLevelRight>>(
          ReadOrZero<double>(m, "audioLevelRight")));
  record->Set<f::select_mic>(static_cast<StreamFieldValue<f::select_mic>>(
      ReadOrZero<int32_t>(m, "select_mic")));
  if (std::optional<uint32_t> mode = Read<uint32_t>(m, "aec_channel_mode"))
    record->Set<f::aec_channel_mode>(static_cast<int32_t>(*mode));
  record->Set<f::select_mic_input_level>(
      static_cast<StreamFieldValue<f::select_mic_input_level>>(
          ReadOrZero<int32_t>(m, "select_mic_input_level")));
  record->Set<f::select_mic_output_level>(
      static_cast<StreamFieldValue<f::select_mic_output_level>>(
          ReadOrZero<int32_t>(m, "select_mic_output_level")));
  record->Set<f::audio_router>(TextValue(m, "audio_router"));
  SetWhenPresent<f::prep_front_aec_enable, bool>(m, "prep_front_aec_enable",
                                                 record);
  record->Set<f::prep_front_aec_mode>(static_cast<int32_t>(
      static_cast<uint32_t>(ReadOrZero<int32_t>(m, "prep_front_aec_mode")) +
      1u));
  record->Set<f::prep_front_aec_level>(static_cast<int32_t>(
      static_cast<uint32_t>(ReadOrZero<int32_t>(m, "prep_front_aec_level")) +
      1u));
  record->Set<f::prep_front_aec_delay_ms>(
      static_cast<StreamFieldValue<f::prep_front_aec_delay_ms>>(
          ReadOrZero<int32_t>(m, "prep_front_aec_delay_ms")));
  record->Set<f::prep_aec_scene>(static_cast<int32_t>(
      static_cast<uint32_t>(ReadOrZero<int32_t>(m, "prep_aec_scene")) + 1u));
  record->Set<f::prep_front_filter_input_level>(
      static_cast<StreamFieldValue<f::prep_front_filter_input_level>>(
          ReadOrZero<int32_t>(m, "prep_front_filter_input_level")));
  SetWhenPresent<f::prep_front_filter_rtf, double>(m, "prep_front_filter_rtf",
                                                   record);
  record->Set<f::prep_front_filter_output_level>(
      static_cast<StreamFieldValue<f::prep_front_filter_output_level>>(
          ReadOrZero<int32_t>(m, "prep_front_filter_output_level")));
  record->Set<f::prep_back_filter_input_level>(
      static_cast<StreamFieldValue<f::prep_back_filter_input_level>>(
          ReadOrZero<int32_t>(m, "prep_back_filter_input_level")));
  SetWhenPresent<f::prep_back_filter_rtf, double>(m, "prep_back_filter_rtf",
                                                  record);
  record->Set<f::prep_back_filter_output_level>(
      static_cast<StreamFieldValue<f::prep_back_filter_output_level>>(
          ReadOrZero<int32_t>(m, "prep_back_filter_output_level")));
  record->Set<f::volume>(
      static_cast<uint32_t>(TruncatedToInt64(ReadOrZero<double>(m, "volume"))));
  record->Set<f::audioLayer>(TextValue(m, "audioLayer"));
  SetWhenPresent<f::record_started, bool>(m, "record_started", record);
  SetWhenPresent<f::aecEnabled, bool>(m, "aecEnabled", record);
  SetWhenPresent<f::aecmEnabled, bool>(m, "aecmEnabled", record);
  SetWhenPresent<f::aec3Enabled, bool>(m, "aec3Enabled", record);
  SetWhenPresent<f::agcEnabled, bool>(m, "agcEnabled", record);
  SetWhenPresent<f::nsEnabled, bool>(m, "nsEnabled", record);
  SetWhenPresent<f::loudnormEnabled, bool>(m, "loudnormEnabled", record);
  SetWhenPresent<f::aecmComfortNoiseEnabled, bool>(m, "aecmComfortNoiseEnabled",
                                                   record);
  SetWhenPresent<f::recordTotalSamplesDuration, double>(
      m, "totalSamplesDuration", record);
  record->Set<f::totalAudioEnergy>(
      static_cast<StreamFieldValue<f::totalAudioEnergy>>(
          ReadOrZero<double>(m, "totalAudioEnergy")));
  SetWhenPresent<f::down_stream_num, uint32_t>(m, "down_stream_num", record);
  SetWhenPresent<f::echoReturnLoss, double>(m, "echoReturnLoss", record);
  SetWhenPresent<f::echoReturnLossEnhancement, double>(
      m, "echoReturnLossEnhancement", record);
  SetWhenPresent<f::echoDelayMedianMs, int32_t>(m, "echoDelayMedianMs", record);
  SetWhenPresent<f::delayStandardDeviationMs, int32_t>(
      m, "delayStandardDeviationMs", record);
  SetWhenPresent<f::residualEchoLikelihood, double>(m, "residualEchoLikelihood",
                                                    record);
  SetWhenPresent<f::residualEchoLikelihoodRecentMax, double>(
      m, "residualEchoLikelihoodRecentMax", record);
  SetWhenPresent<f::encInputSampleRate, int32_t>(m, "encInputSampleRate",
                                                 record);
  SetWhenPresent<f::encInputChannels, uint32_t>(m, "encInputChannels", record);
  SetWhenPresent<f::encoderSampleRate, int32_t>(m, "encoderSampleRate", record);
  SetWhenPresent<f::encoderChannels, uint32_t>(m, "encoderChannels", record);
  SetWhenPresent<f::encFrameLength, int32_t>(m, "encFrameLength", record);
  SetWhenPresent<f::encTotalSamples, int32_t>(m, "encTotalSamples", record);
  SetWhenPresent<f::targetEncBitratebps, int32_t>(m, "encTargetBitratebps",
                                                  record);
  SetWhenPresent<f::codecBitratebps, int32_t>(m, "encRawBitratebps", record);
  SetWhenPresent<f::dtxCnt, uint32_t>(m, "encDtxCnt", record);
  SetWhenPresent<f::encFecOffset, uint32_t>(m, "encFecOffset", record);
  SetWhenPresent<f::bitrateActionCounter, uint32_t>(m, "bitrateActionCounter",
                                                    record);
  SetWhenPresent<f::channelActionCounter, uint32_t>(m, "channelActionCounter",
                                                    record);
  SetWhenPresent<f::dtxActionCounter, uint32_t>(m, "dtxActionCounter", record);
  SetWhenPresent<f::fecActionCounter, uint32_t>(m, "fecActionCounter", record);
  SetWhenPresent<f::frameLengthIncreaseCounter, uint32_t>(
      m, "frameLengthIncreaseCounter", record);
  SetWhenPresent<f::frameLengthDecreaseCounter, uint32_t>(
      m, "frameLengthDecreaseCounter", record);
  SetWhenPresent<f::aecMode, uint32_t>(m, "aecMode", record);
  // The two "agcMode" members differ in kind; either one gives its 32 bits.
  if (std::optional<uint32_t> agc = Read<uint32_t>(m, "agcMode"))
    record->Set<f::agcMode>(*agc);
  else if (std::optional<int32_t> signed_agc = Read<int32_t>(m, "agcMode"))
    record->Set<f::agcMode>(static_cast<uint32_t>(*signed_agc));
  SetWhenPresent<f::ansMode, uint32_t>(m, "ansMode", record);
  SetWhenPresent<f::denoiseDb, double>(m, "denoiseDb", record);
  SetWhenPresent<f::agcDb, double>(m, "agcDb", record);
  SetWhenPresent<f::encInputMute, bool>(m, "encInputMute", record);
  if (std::optional<std::string> name =
          Read<std::string>(m, "input_stream_name"))
    record->Set<f::input_stream_name>(*name);
  if (std::optional<int32_t> input = Read<int32_t>(m, "input_stream_state"))
    record->Set<f::input_stream_state>(*input >= 1 && *input <= 3 ? *input : 0);
  SetWhenPresent<f::impact_device, bool>(m, "impact_device", record);
  SetWhenPresent<f::input_sink_rtf, double>(m, "input_sink_rtf", record);
  SetWhenPresent<f::input_sink_frame_rate, double>(m, "input_sink_frame_rate",
                                                   record);
  SetWhenPresent<f::mix_source, uint32_t>(m, "mix_source", record);
  SetWhenPresent<f::mix_out_level, int32_t>(m, "mix_out_level", record);
  SetWhenPresent<f::enc_input_gain, double>(m, "enc_input_gain", record);
  SetWhenPresent<f::encInputLevel, double>(m, "encInputLevel", record);
  SetWhenPresent<f::encInputDuration, double>(m, "encInputDuration", record);
  SetWhenPresent<f::encInputEnergy, double>(m, "encInputEnergy", record);
  SetWhenPresent<f::aec_input_level, double>(m, "aec_input_level", record);
  SetWhenPresent<f::aec_output_level, double>(m, "aec_output_level", record);
  SetWhenPresent<f::ans_output_level, double>(m, "ans_output_level", record);
  SetWhenPresent<f::agc_output_level, double>(m, "agc_output_level", record);
  SetWhenPresent<f::record_volume, int32_t>(m, "record_volume", record);
  SetWhenPresent<f::prep_nolinear_process_suppression, double>(
      m, "prep_nolinear_process_suppression", record);
  SetWhenPresent<f::prep_sample_rate, int32_t>(m, "prep_sample_rate", record);
  SetWhenPresent<f::prep_channel_number, int32_t>(m, "prep_channel_number",
                                                  record);
  SetWhenPresent<f::prep_aec_rtf, double>(m, "prep_aec_rtf", record);
  SetWhenPresent<f::prep_ans_rtf, double>(m, "prep_ans_rtf", record);
  SetWhenPresent<f::prep_agc_rtf, double>(m, "prep_agc_rtf", record);
  SetWhenPresent<f::vocal_loudnorm_rtf, double>(m, "vocal_loudnorm_rtf",
                                                record);
  SetWhenPresent<f::vocal_loudnorm_input_level, double>(
      m, "vocal_loudnorm_input_level", record);
  SetWhenPresent<f::vocal_loudnorm_output_level, double>(
      m, "vocal_loudnorm_output_level", record);
  SetWhenPresent<f::enc_rtf, double>(m, "enc_rtf", record);
  SetWhenPresent<f::enc_inband_fec_rate, double>(m, "enc_inband_fec_rate",
                                                 record);
  SetWhenPresent<f::record_frame_rate, double>(m, "record_frame_rate", record);
  SetWhenPresent<f::prep_vad_enable, bool>(m, "prep_vad_enable", record);
  SetWhenPresent<f::prep_vad_enable_process, bool>(m, "prep_vad_enable_process",
                                                   record);
  SetWhenPresent<f::prep_vad_level, int32_t>(m, "prep_vad_level", record);
  SetWhenPresent<f::prep_vad_process_rate, double>(m, "prep_vad_process_rate",
                                                   record);
  SetWhenPresent<f::prep_vad_process_power_rate, double>(
      m, "prep_vad_process_power_rate", record);
  SetWhenPresent<f::prep_vad_rtf, double>(m, "prep_vad_rtf", record);
  SetWhenPresent<f::prep_channel_select, int32_t>(m, "prep_channel_select",
                                                  record);
  SetWhenPresent<f::peltra_ns_model_state, int32_t>(m, "peltra_ns_model_state",
                                                    record);
  SetWhenPresent<f::screen_user_volume, double>(m, "screen_user_volume",
                                                record);
  SetWhenPresent<f::screen_level, double>(m, "screen_level", record);
  SetWhenPresent<f::screen_total_energy, double>(m, "screen_total_energy",
                                                 record);
  SetWhenPresent<f::screen_total_duration, double>(m, "screen_total_duration",
                                                   record);
  SetWhenPresent<f::mic_volume, int32_t>(m, "mic_volume", record);
  SetWhenPresent<f::mic_mute, int32_t>(m, "mic_mute", record);
  SetWhenPresent<f::adm_share_capture_started, bool>(
      m, "adm_share_capture_started", record);
  SetWhenPresent<f::adm_share_capture_duration, double>(
      m, "adm_share_capture_duration", record);
  SetWhenPresent<f::screen_input_level, double>(m, "screen_input_level",
                                                record);
  SetWhenPresent<f::aagc_volume, int32_t>(m, "aagc_volume", record);
  SetWhenPresent<f::rnnoise_level, double>(m, "rnnoise_level", record);
  SetWhenPresent<f::playback_level, double>(m, "playback_level", record);
  SetWhenPresent<f::echo_check_enable, bool>(m, "echo_check_enable", record);
  SetWhenPresent<f::mic_anr_enable, bool>(m, "mic_anr_enable", record);
  SetWhenPresent<f::declipper_count, int32_t>(m, "declipper_count", record);
  SetWhenPresent<f::declipper_time, int32_t>(m, "declipper_time", record);
  SetWhenPresent<f::prep_hs_enable, bool>(m, "prep_hs_enable", record);
  SetFloatWhenPresent<f::prep_hs_status_total, int32_t>(
      m, "prep_hs_status_total", record);
  SetWhenPresent<f::prep_hs_suppress_enable, bool>(m, "prep_hs_suppress_enable",
                                                   record);
  SetWhenPresent<f::prep_hs_suppress_status_total, int32_t>(
      m, "prep_hs_suppress_status_total", record);
  SetWhenPresent<f::aec_type_switch_enable, bool>(m, "aec_type_switch_enable",
                                                  record);
  SetWhenPresent<f::aec_type_switched, bool>(m, "aec_type_switched", record);
  SetFloatWhenPresent<f::quality_score, double>(m, "quality_score", record);
  SetWhenPresent<f::is_share, bool>(m, "is_share", record);
  SetWhenPresent<f::mic_noise_level, double>(m, "mic_noise_level", record);
  SetWhenPresent<f::mic_speech_level, double>(m, "mic_speech_level", record);
  SetWhenPresent<f::mic_snr, double>(m, "mic_snr", record);
  if (std::optional<uint32_t> type = Read<uint32_t>(m, "mic_dagc_type"))
    record->Set<f::mic_dagc_type>(MicDagcType(*type));
  if (std::optional<uint32_t> type = Read<uint32_t>(m, "mic_aagc_type"))
    record->Set<f::mic_aagc_type>(MicAagcType(*type));
  if (std::optional<uint32_t> type = Read<uint32_t>(m, "mic_ainr_type"))
    record->Set<f::mic_ainr_type>(MicAinrType(*type));
  SetWhenPresent<f::mic_noise_level_ns, double>(m, "mic_noise_level_ns",
                                                record);
  SetWhenPresent<f::divergent_filter_fraction, double>(
      m, "divergent_filter_fraction", record);
  SetWhenPresent<f::diagnose_delay, int32_t>(m, "diagnose_delay", record);
  SetWhenPresent<f::aec_delay_change, int32_t>(m, "aec_delay_change", record);
  SetWhenPresent<f::aec_delay_estimate, int32_t>(m, "aec_delay_estimate",
                                                 record);
  SetWhenPresent<f::diagnose_delay_change, int32_t>(m, "diagnose_delay_change",
                                                    record);
  SetWhenPresent<f::delay_diff, int32_t>(m, "delay_diff", record);
  SetFloatWhenPresent<f::nlp_db, double>(m, "nlp_db", record);
  SetWhenPresent<f::echo_delay_used, int32_t>(m, "echo_delay_used", record);
  SetWhenPresent<f::ref_duration, int32_t>(m, "ref_duration", record);
  SetWhenPresent<f::ref_miss_num, int32_t>(m, "ref_miss_num", record);
  record->Set<f::audio_device_mode>(TextValue(m, "audio_device_mode"));
}

}  // namespace vexo
