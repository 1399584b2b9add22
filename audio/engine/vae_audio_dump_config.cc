#include "audio/engine/vae_audio_dump_config.h"

#include <utility>

namespace vexo {

AudioDumpConfig AudioDumpConfig::All() {
  AudioDumpConfig config;
  bool* switches[] = {&config.aec_near_in_enable,
                      &config.aec_far_in_enable,
                      &config.aec_far_in_ref_enable,
                      &config.aec_out_enable,
                      &config.agc_out_enable,
                      &config.ns_out_enable,
                      &config.ainr_out_enable,
                      &config.mix_out_enable,
                      &config.send2encoder_enable,
                      &config.audio_share_in_enable,
                      &config.audio_share_win_ref_enable,
                      &config.audio_share_out_enable,
                      &config.external_audio_in_enable,
                      &config.pitchfilter_out_enable,
                      &config.decoder_out_enable};
  for (bool* value : switches)
    *value = true;
  return config;
}

bool AudioDumpConfig::Switch(int32_t index) const {
  const bool switches[kSwitches] = {aec_near_in_enable,
                                    aec_far_in_enable,
                                    aec_far_in_ref_enable,
                                    aec_out_enable,
                                    agc_out_enable,
                                    ns_out_enable,
                                    ainr_out_enable,
                                    mix_out_enable,
                                    send2encoder_enable,
                                    audio_share_in_enable,
                                    audio_share_win_ref_enable,
                                    audio_share_out_enable,
                                    external_audio_in_enable,
                                    pitchfilter_out_enable,
                                    decoder_out_enable};
  return index >= 0 && index < kSwitches && switches[index];
}

bool AudioDumpConfig::operator==(const AudioDumpConfig& other) const {
  for (int32_t i = 0; i < kSwitches; ++i) {
    if (Switch(i) != other.Switch(i))
      return false;
  }
  return true;
}

std::string AudioDumpConfigToString(const AudioDumpConfig& config) {
  const std::pair<const char*, bool> order[] = {
      {"aec_near_in_enable", config.aec_near_in_enable},
      {"aec_far_in_enable", config.aec_far_in_enable},
      {"aec_far_in_ref_enable", config.aec_far_in_ref_enable},
      {"aec_out_enable", config.aec_out_enable},
      {"agc_out_enable", config.agc_out_enable},
      {"ainr_out_enable", config.ainr_out_enable},
      {"audio_share_in_enable", config.audio_share_in_enable},
      {"audio_share_out_enable", config.audio_share_out_enable},
      {"audio_share_win_ref_enable", config.audio_share_win_ref_enable},
      {"external_audio_in_enable", config.external_audio_in_enable},
      {"mix_out_enable", config.mix_out_enable},
      {"ns_out_enable", config.ns_out_enable},
      {"pitchfilter_out_enable", config.pitchfilter_out_enable},
      {"send2encoder_enable", config.send2encoder_enable},
      {"decoder_out_enable", config.decoder_out_enable}};
  std::string text = " [\t";
  for (const auto& entry : order) {
    text += entry.first;
    text += ", ";
    text += entry.second ? " on \t" : "off\t";
  }
  text += "]\n";
  return text;
}

}  // namespace vexo
