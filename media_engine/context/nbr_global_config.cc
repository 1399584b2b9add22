#include "media_engine/context/nbr_global_config.h"

#include <algorithm>

#include "media_engine/context/nbr_video_codec_config.h"

namespace nbr {

uint8_t VideoCodecIdFromName(const std::string& name) {
  return VideoCodecTypeFromName(name.c_str());
}

void NBRGlobalConfig::ApplyNetworkKeys(const NBRNetworkConfigKeys& keys,
                                       const NBRVideoSettings& video) {
  enable_lossbwe = keys.enable_lossbwe.value_or(1);
  enable_delaybwe = keys.enable_delaybwe.value_or(0);
  enable_congestion_report = keys.enable_congestion_report.value_or(1);
  audio_video_passratio_thresh =
      keys.audio_video_passratio_thresh.value_or(0.92f);
  audio_only_passratio_thresh =
      keys.audio_only_passratio_thresh.value_or(0.85f);
  enable_netest = keys.enable_netest.value_or(0);
  enable_losskeep = keys.enable_losskeep.value_or(0);
  inbandwidth_enabled = keys.inbandwidth_enabled.value_or(0);
  disable_nack_in_white_box_test =
      keys.disable_nack_in_white_box_test.value_or(0);
  if (keys.enable_support_low_bandwidth)
    enable_support_low_bandwidth = *keys.enable_support_low_bandwidth;
  if (keys.tcc_min_bwe)
    tcc_min_bwe = *keys.tcc_min_bwe;

  // Derived bitrates (kbit/s).
  min_bitrate_kbps =
      keys.tcc_min_bwe && *keys.tcc_min_bwe >= 200 ? *keys.tcc_min_bwe : 200;
  max_bitrate_kbps =
      keys.tcc_max_bwe ? std::max<uint16_t>(*keys.tcc_max_bwe, min_bitrate_kbps)
                       : 20000;
  if (enable_support_low_bandwidth == 1)
    min_bitrate_kbps = keys.tcc_min_bwe ? *keys.tcc_min_bwe : 30;

  static const struct {
    const char* key;
    int32_t kind;
  } kPriorityKinds[] = {{"audio", 0}, {"audio_retrans", 1}, {"audio_fec", 2},
                        {"video", 3}, {"video_retrans", 4}, {"video_fec", 5},
                        {"share", 6}, {"share_retrans", 7}, {"share_fec", 8}};
  for (const auto& entry : kPriorityKinds) {
    auto it = keys.send_priority.find(entry.key);
    if (it != keys.send_priority.end() && it->second >= 0 && it->second <= 5)
      send_priority[entry.kind] = it->second;
  }

  if (video.enc_adaptiveref_enable && *video.enc_adaptiveref_enable)
    enable_ltr = keys.enable_ltr.value_or(1);
  else if (keys.enable_ltr)
    enable_ltr = *keys.enable_ltr;
}

}  // namespace nbr
