#include "media_engine/session/rtp_parameters.h"

namespace vexo {

std::vector<int> CryptoOptions::SupportedSrtpSuites() const {
  std::vector<int> suites;
  if (gcm_suites) {
    suites.push_back(8);  // AEAD AES-256-GCM
    suites.push_back(7);  // AEAD AES-128-GCM
  }
  if (aes128_sha1_32_suite)
    suites.push_back(2);  // AES-128-CM, 32-bit HMAC-SHA1
  suites.push_back(1);    // AES-128-CM, 80-bit HMAC-SHA1
  return suites;
}

bool RtpCodecCapability::operator==(const RtpCodecCapability& o) const {
  return name == o.name && kind == o.kind && clock_rate == o.clock_rate &&
         preferred_payload_type == o.preferred_payload_type &&
         extra_int_a == o.extra_int_a && extra_int_b == o.extra_int_b &&
         num_channels == o.num_channels && rtcp_feedback == o.rtcp_feedback &&
         parameters == o.parameters && extra_parameters == o.extra_parameters &&
         extra_int_c == o.extra_int_c && extra_int_d == o.extra_int_d &&
         extra_flag == o.extra_flag;
}

bool RtpEncodingParameters::operator==(const RtpEncodingParameters& o) const {
  return ssrc == o.ssrc && extra_int_0 == o.extra_int_0 && fec == o.fec &&
         rtx == o.rtx && extra_int_1 == o.extra_int_1 &&
         bitrate_priority == o.bitrate_priority &&
         extra_priority == o.extra_priority && extra_int_2 == o.extra_int_2 &&
         max_bitrate_bps == o.max_bitrate_bps &&
         min_bitrate_bps == o.min_bitrate_bps &&
         max_framerate == o.max_framerate &&
         num_temporal_layers == o.num_temporal_layers &&
         extra_double_0 == o.extra_double_0 &&
         extra_double_1 == o.extra_double_1 && width == o.width &&
         height == o.height && stream_setting_0 == o.stream_setting_0 &&
         stream_setting_1 == o.stream_setting_1 &&
         layer_setting_0 == o.layer_setting_0 &&
         layer_setting_1 == o.layer_setting_1 &&
         layer_setting_2 == o.layer_setting_2 &&
         layer_setting_3 == o.layer_setting_3 && active == o.active &&
         extra_text == o.extra_text && extra_text_list == o.extra_text_list &&
         layer_flag_0 == o.layer_flag_0 && layer_flag_1 == o.layer_flag_1 &&
         codec_name == o.codec_name && stream_mode == o.stream_mode &&
         degradation_preference == o.degradation_preference &&
         layer_index == o.layer_index && engine_flag == o.engine_flag;
}

}  // namespace vexo
