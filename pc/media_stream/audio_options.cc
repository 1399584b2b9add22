#include "pc/media_stream/audio_options.h"

namespace vexo {

bool AudioOptions::operator==(const AudioOptions& o) const {
  return aec == o.aec && agc == o.agc && ns == o.ns && hf == o.hf &&
         swap == o.swap &&
         audio_jitter_buffer_max_packets == o.audio_jitter_buffer_max_packets &&
         audio_jitter_buffer_fast_accelerate ==
             o.audio_jitter_buffer_fast_accelerate &&
         audio_jitter_buffer_min_delay_ms ==
             o.audio_jitter_buffer_min_delay_ms &&
         audio_jitter_buffer_enable_rtx_handling ==
             o.audio_jitter_buffer_enable_rtx_handling &&
         typing == o.typing && experimental_agc == o.experimental_agc &&
         extended_filter_aec == o.extended_filter_aec &&
         delay_agnostic_aec == o.delay_agnostic_aec &&
         experimental_ns == o.experimental_ns &&
         residual_echo_detector == o.residual_echo_detector &&
         tx_agc_target_dbov == o.tx_agc_target_dbov &&
         tx_agc_digital_compression_gain == o.tx_agc_digital_compression_gain &&
         tx_agc_limiter == o.tx_agc_limiter &&
         combined_audio_video_bwe == o.combined_audio_video_bwe &&
         audio_network_adaptor == o.audio_network_adaptor &&
         audio_network_adaptor_config == o.audio_network_adaptor_config;
}

void AudioOptions::SetAll(const AudioOptions& change) {
  if (change.aec)
    aec = change.aec;
  if (change.agc)
    agc = change.agc;
  if (change.ns)
    ns = change.ns;
  if (change.hf)
    hf = change.hf;
  if (change.swap)
    swap = change.swap;
  if (change.audio_jitter_buffer_max_packets)
    audio_jitter_buffer_max_packets = change.audio_jitter_buffer_max_packets;
  if (change.audio_jitter_buffer_fast_accelerate)
    audio_jitter_buffer_fast_accelerate =
        change.audio_jitter_buffer_fast_accelerate;
  if (change.audio_jitter_buffer_min_delay_ms)
    audio_jitter_buffer_min_delay_ms = change.audio_jitter_buffer_min_delay_ms;
  if (change.audio_jitter_buffer_enable_rtx_handling)
    audio_jitter_buffer_enable_rtx_handling =
        change.audio_jitter_buffer_enable_rtx_handling;
  if (change.typing)
    typing = change.typing;
  if (change.experimental_agc)
    experimental_agc = change.experimental_agc;
  if (change.extended_filter_aec)
    extended_filter_aec = change.extended_filter_aec;
  if (change.delay_agnostic_aec)
    delay_agnostic_aec = change.delay_agnostic_aec;
  if (change.experimental_ns)
    experimental_ns = change.experimental_ns;
  if (change.residual_echo_detector)
    residual_echo_detector = change.residual_echo_detector;
  if (change.tx_agc_target_dbov)
    tx_agc_target_dbov = change.tx_agc_target_dbov;
  if (change.tx_agc_digital_compression_gain)
    tx_agc_digital_compression_gain = change.tx_agc_digital_compression_gain;
  if (change.tx_agc_limiter)
    tx_agc_limiter = change.tx_agc_limiter;
  if (change.combined_audio_video_bwe)
    combined_audio_video_bwe = change.combined_audio_video_bwe;
  if (change.audio_network_adaptor)
    audio_network_adaptor = change.audio_network_adaptor;
  if (change.audio_network_adaptor_config)
    audio_network_adaptor_config = change.audio_network_adaptor_config;
}

}  // namespace vexo
