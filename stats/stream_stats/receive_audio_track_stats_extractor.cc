// The extractor of the "track" object of a receiving audio stream: playout,
// jitter buffer, decoder, concealment and post-processing figures go into
// the stream's audio record and state, with the stall rate of the received
// audio, the concealed samples of the interval and the total end-to-end
// delay derived from them.
#include <cstdint>
#include <string>

#include "stats/stream_stats/stream_stats_parser.h"

namespace vexo {
namespace {

// A share of concealed samples above this marks an interval as stalled.
constexpr double kAudioStallShare = 0.4;
constexpr uint32_t kDefaultStallStepMs = 2000;

// The stall rate and the concealed samples of the interval, from the
// playout sample rate and the concealed-samples counter.
void UpdateAudioStall(uint32_t sample_rate,
                      uint64_t concealed,
                      StreamStatsState* state) {
  if (sample_rate != 0 && concealed != 0) {
    if (!state->audio_stall_rate_enabled) {
      state->audio_stall_percent = 0;
    } else {
      const uint32_t step =
          state->stats_interval_ms > 0
              ? static_cast<uint32_t>(state->stats_interval_ms)
              : kDefaultStallStepMs;
      const double share =
          static_cast<double>(concealed - state->last_concealed_samples) *
          1000.0 / static_cast<double>(sample_rate * 2000u);
      if (share > kAudioStallShare)
        state->audio_stall_total_ms += step;
      state->audio_stall_window_ms += step;
      // A window that wrapped to 0 gives a rate of 0.
      state->audio_stall_percent = state->audio_stall_window_ms == 0
                                       ? 0
                                       : state->audio_stall_total_ms * 100u /
                                             state->audio_stall_window_ms;
    }
  }
  const uint32_t low = static_cast<uint32_t>(concealed);
  state->interval_concealed_samples = low - state->last_concealed_samples;
  state->last_concealed_samples = low;
}

}  // namespace

void ExtractReceiveAudioTrackStats(const RTCStats& stats,
                                   StreamStatsState* state,
                                   StreamStatsRecord* record) {
  namespace f = stream_field;
  using stream_stats_rules::Read;
  using stream_stats_rules::ReadOrZero;
  using stream_stats_rules::SetFloatWhenPresent;
  using stream_stats_rules::SetWhenPresent;
  using stream_stats_rules::TextValue;
  using stream_stats_rules::TruncatedToInt64;
  // Of the two members named "totalSamplesDuration" the map keeps the later
  // one when it is defined.
  const StatsMemberMap m = DefinedMemberMap(stats);

  const uint32_t sample_rate = ReadOrZero<uint32_t>(m, "playoutSampleRate");
  record->Set<f::playoutSampleRate>(sample_rate);
  state->audio_sample_rate = static_cast<int32_t>(sample_rate);
  // A counter that went back (a restarted receiver) restarts the interval.
  const uint64_t concealed = ReadOrZero<uint64_t>(m, "concealedSamples");
  if (concealed < state->last_concealed_samples)
    state->last_concealed_samples = static_cast<uint32_t>(concealed);
  record->Set<f::audioLayer>(TextValue(m, "audioLayer"));
  UpdateAudioStall(sample_rate, concealed, state);

  state->jitter_buffer_delay_ms = static_cast<int32_t>(
      TruncatedToInt64(ReadOrZero<double>(m, "jitterBufferDelay")));
  state->audio_channels = ReadOrZero<uint32_t>(m, "playoutChannels");
  // The track type has no member "id": the report id is always empty.
  record->Set<f::reportId>(TextValue(m, "id"));
  if (std::optional<double> delay = Read<double>(m, "jitterBufferDelay"))
    record->Set<f::currentDelayMS>(
        static_cast<uint32_t>(TruncatedToInt64(*delay)));
  record->Set<f::codecName>(TextValue(m, "codecName"));
  record->Set<f::audioLevel>(ReadOrZero<double>(m, "audioLevel"));
  record->Set<f::audioLevelRight>(ReadOrZero<double>(m, "audioLevelRight"));
  record->Set<f::volume>(
      static_cast<uint32_t>(TruncatedToInt64(ReadOrZero<double>(m, "volume"))));
  SetWhenPresent<f::play_started, bool>(m, "play_started", record);
  SetWhenPresent<f::playoutChannels, uint32_t>(m, "playoutChannels", record);
  SetWhenPresent<f::play_out_gain, int32_t>(m, "play_out_gain", record);
  SetWhenPresent<f::post_filter_input_level, int32_t>(
      m, "post_filter_input_level", record);
  SetWhenPresent<f::post_filter_rtf, double>(m, "post_filter_rtf", record);
  SetWhenPresent<f::post_enable_eq, bool>(m, "post_enable_eq", record);
  SetWhenPresent<f::post_enable_drc, bool>(m, "post_enable_drc", record);
  SetWhenPresent<f::post_sample_rate, uint32_t>(m, "post_sample_rate", record);
  SetWhenPresent<f::post_channel_num, uint32_t>(m, "post_channel_num", record);
  SetWhenPresent<f::post_filter_output_level, int32_t>(
      m, "post_filter_output_level", record);
  SetWhenPresent<f::premix_filter_rtf, double>(m, "premix_filter_rtf", record);
  SetWhenPresent<f::premix_filter_input_level, double>(
      m, "premix_filter_input_level", record);
  SetWhenPresent<f::premix_filter_output_level, double>(
      m, "premix_filter_output_level", record);
  SetWhenPresent<f::headset_monitor_gain, int32_t>(m, "headset_monitor_gain",
                                                   record);
  SetWhenPresent<f::decodingMutedOutput, uint32_t>(m, "decodingMutedOutput",
                                                   record);
  record->Set<f::totalAudioEnergy>(ReadOrZero<double>(m, "totalAudioEnergy"));
  state->concealed_samples = concealed;
  state->concealment_events = ReadOrZero<uint64_t>(m, "concealmentEvents");
  state->dec_sample_rate = ReadOrZero<uint32_t>(m, "decSampleRate");
  state->dec_duration = ReadOrZero<uint32_t>(m, "decDuration");

  // The total end-to-end delay adds the playout side's delay to the two
  // delays of the network extractor, in 32-bit arithmetic that wraps.
  const uint32_t post_delay = ReadOrZero<uint32_t>(m, "post_delay");
  record->Set<f::post_delay>(static_cast<int32_t>(post_delay));
  const uint32_t total_e2e = state->audio_e2e_delay_ms == 0
                                 ? 0u
                                 : post_delay + state->audio_e2e_delay_ms +
                                       state->audio_cap_to_enc_elapse;
  record->Set<f::total_delay>(static_cast<int32_t>(total_e2e));

  SetWhenPresent<f::down_stream_num, uint32_t>(m, "down_stream_num", record);
  SetWhenPresent<f::playoutTotalSamplesDuration, double>(
      m, "totalSamplesDuration", record);
  SetWhenPresent<f::decSampleRate, uint32_t>(m, "decSampleRate", record);
  SetWhenPresent<f::decChannels, uint32_t>(m, "decChannels", record);
  SetWhenPresent<f::decFrameLength, uint32_t>(m, "decFrameLength", record);
  SetFloatWhenPresent<f::decDuration, uint32_t>(m, "decDuration", record);
  SetWhenPresent<f::decOutputSample, uint32_t>(m, "decOutputSample", record);
  SetWhenPresent<f::dtxCnt, uint32_t>(m, "decDtxCnt", record);
  SetWhenPresent<f::jitterBufferEmittedCount, uint64_t>(
      m, "jitterBufferEmittedCount", record);
  SetWhenPresent<f::jitterBufferFlushes, uint64_t>(m, "jitterBufferFlushes",
                                                   record);
  SetWhenPresent<f::secondDecRate, double>(m, "secondDecRate", record);
  SetWhenPresent<f::secondDiscardRate, double>(m, "secondDiscardRate", record);
  SetWhenPresent<f::accelerateRate, double>(m, "accelerateRate", record);
  record->Set<f::preemptiveExpandRate>(TextValue(m, "preemptiveExpandRate"));
  SetWhenPresent<f::decodingNormalCount, uint32_t>(m, "decodingNormalCount",
                                                   record);
  SetWhenPresent<f::decodingPlcCount, uint32_t>(m, "decodingPlcCount", record);
  SetWhenPresent<f::expandRate, double>(m, "expandRate", record);
  SetWhenPresent<f::delayedPacketOutageSamples, uint64_t>(
      m, "delayedPacketOutageSamples", record);
  SetWhenPresent<f::decodingSilenceGenerator, uint32_t>(
      m, "decodingSilenceGenerator", record);
  SetWhenPresent<f::decodingNeteqCount, uint32_t>(m, "decodingNeteqCount",
                                                  record);
  SetWhenPresent<f::speechExpandRate, double>(m, "speechExpandRate", record);
  SetWhenPresent<f::decodingCng, uint32_t>(m, "decodingCng", record);
  SetWhenPresent<f::decodingPlcCng, uint32_t>(m, "decodingPlcCng", record);
  SetWhenPresent<f::concealedSamples, uint64_t>(m, "concealedSamples", record);
  SetWhenPresent<f::concealmentEvents, uint64_t>(m, "concealmentEvents",
                                                 record);
  SetWhenPresent<f::totalSamplesReceived, uint64_t>(m, "totalSamplesReceived",
                                                    record);
  SetWhenPresent<f::delayEstimateMs, uint32_t>(m, "delayEstimateMs", record);
  SetWhenPresent<f::recvAudioLevel, double>(m, "recvAudioLevel", record);
  SetWhenPresent<f::avgJitterBufferDelayMs, double>(m, "avgJitterBufferDelayMs",
                                                    record);
  SetWhenPresent<f::fecDecodedRate, double>(m, "fecDecodedRate", record);
  SetWhenPresent<f::decodingInbandfecCount, uint32_t>(
      m, "decodingInbandfecCount", record);
  SetWhenPresent<f::fecDiscardedRate, double>(m, "fecDiscardedRate", record);
  SetWhenPresent<f::recvAudioEnergy, double>(m, "recvAudioEnergy", record);
  SetWhenPresent<f::recvAudioDuration, double>(m, "recvAudioDuration", record);
  SetWhenPresent<f::rtxDecodedRate, double>(m, "rtxDecodedRate", record);
  SetWhenPresent<f::rtxDiscardedRate, double>(m, "rtxDiscardedRate", record);
  SetWhenPresent<f::jbTargetLevel, int32_t>(m, "jbTargetLevel", record);
  SetWhenPresent<f::jbMinDelay, uint32_t>(m, "audioJbMinDelay", record);
  SetWhenPresent<f::playback_volume, int32_t>(m, "playback_volume", record);
  SetWhenPresent<f::aux_level, int32_t>(m, "aux_level", record);
  SetWhenPresent<f::aux_duration, double>(m, "aux_duration", record);
  SetWhenPresent<f::playout_frame_rate, double>(m, "playout_frame_rate",
                                                record);
  SetWhenPresent<f::decoder_rtf, double>(m, "decoder_rtf", record);
  SetWhenPresent<f::tarsiDec1StreamCnt, uint32_t>(m, "tarsiDec1StreamCnt",
                                                  record);
  SetWhenPresent<f::tarsiDec2StreamCnt, uint32_t>(m, "tarsiDec2StreamCnt",
                                                  record);
  SetWhenPresent<f::speaker_sys_volume, int32_t>(m, "speaker_sys_volume",
                                                 record);
  SetWhenPresent<f::speaker_app_volume, int32_t>(m, "speaker_app_volume",
                                                 record);
  SetWhenPresent<f::speaker_mute, int32_t>(m, "speaker_mute", record);
  SetWhenPresent<f::is_share, bool>(m, "is_share", record);
  SetWhenPresent<f::jb_base_delay, uint32_t>(m, "jb_base_delay", record);
  SetWhenPresent<f::jb_max_peak_delay, uint32_t>(m, "jb_max_peak_delay",
                                                 record);
  SetWhenPresent<f::jb_disorder_delay, uint32_t>(m, "jb_disorder_delay",
                                                 record);
  SetFloatWhenPresent<f::jb_pkt_lost_ratio, double>(m, "jb_pkt_lost_ratio",
                                                    record);
  SetFloatWhenPresent<f::jb_pkt_late_ratio, double>(m, "jb_pkt_late_ratio",
                                                    record);
  SetWhenPresent<f::jb_overflows, uint64_t>(m, "jb_overflows", record);
  SetWhenPresent<f::jb_starvation_cnt, uint32_t>(m, "jb_starvation_cnt",
                                                 record);
  SetWhenPresent<f::conceal_ms, uint64_t>(m, "conceal_ms", record);
  SetWhenPresent<f::accelerate_ms, uint64_t>(m, "accelerate_ms", record);
  SetWhenPresent<f::preemptive_ms, uint64_t>(m, "preemptive_ms", record);
  SetWhenPresent<f::ducking_rtf, double>(m, "ducking_rtf", record);
  SetWhenPresent<f::ducking_aux_input_level, int32_t>(
      m, "ducking_aux_input_level", record);
  SetWhenPresent<f::ducking_aux_output_level, int32_t>(
      m, "ducking_aux_output_level", record);
  SetWhenPresent<f::ducking_speech_input_level, int32_t>(
      m, "ducking_speech_input_level", record);
  SetWhenPresent<f::ducking_speech_output_level, int32_t>(
      m, "ducking_speech_output_level", record);
  SetWhenPresent<f::playback_post_enable, bool>(m, "playback_post_enable",
                                                record);
  SetWhenPresent<f::playback_downmix_enable, bool>(m, "playback_downmix_enable",
                                                   record);
  SetWhenPresent<f::playback_post_input_level, int32_t>(
      m, "playback_post_input_level", record);
  SetWhenPresent<f::playback_post_output_level, int32_t>(
      m, "playback_post_output_level", record);
}

}  // namespace vexo
