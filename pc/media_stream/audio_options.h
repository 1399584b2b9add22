// Optional media-processing switches of an audio sender or source and of a
// video sender or track. An unset field expresses no preference: the
// receiving side keeps what it has. Plain values.
#ifndef PC_MEDIA_STREAM_AUDIO_OPTIONS_H_
#define PC_MEDIA_STREAM_AUDIO_OPTIONS_H_

#include <cstdint>
#include <optional>
#include <string>

namespace vexo {

struct AudioOptions {
  AudioOptions() = default;
  bool operator==(const AudioOptions& o) const;
  bool operator!=(const AudioOptions& o) const { return !(*this == o); }
  // Takes every field that `change` sets.
  void SetAll(const AudioOptions& change);

  std::optional<bool> aec;
  std::optional<bool> agc;
  std::optional<bool> ns;
  std::optional<bool> hf;
  std::optional<bool> swap;
  std::optional<int32_t> audio_jitter_buffer_max_packets;
  std::optional<bool> audio_jitter_buffer_fast_accelerate;
  std::optional<int32_t> audio_jitter_buffer_min_delay_ms;
  std::optional<bool> audio_jitter_buffer_enable_rtx_handling;
  std::optional<bool> typing;
  std::optional<bool> experimental_agc;
  std::optional<bool> extended_filter_aec;
  std::optional<bool> delay_agnostic_aec;
  std::optional<bool> experimental_ns;
  std::optional<bool> residual_echo_detector;
  std::optional<uint16_t> tx_agc_target_dbov;
  std::optional<uint16_t> tx_agc_digital_compression_gain;
  std::optional<bool> tx_agc_limiter;
  std::optional<bool> combined_audio_video_bwe;
  std::optional<bool> audio_network_adaptor;
  std::optional<std::string> audio_network_adaptor_config;
};

struct VideoOptions {
  VideoOptions() = default;
  bool operator==(const VideoOptions& o) const {
    return video_noise_reduction == o.video_noise_reduction &&
           screencast_min_bitrate_kbps == o.screencast_min_bitrate_kbps &&
           is_screencast == o.is_screencast;
  }
  bool operator!=(const VideoOptions& o) const { return !(*this == o); }

  std::optional<bool> video_noise_reduction;
  std::optional<int32_t> screencast_min_bitrate_kbps;
  std::optional<bool> is_screencast;
};

}  // namespace vexo

#endif  // PC_MEDIA_STREAM_AUDIO_OPTIONS_H_
