/*
 * AudioDumpConfig: which of the fifteen points of the voice chain an audio
 * dump records. The octet order is the dumper's sample-type order, so switch
 * i turns on sample type i.
 */
#ifndef AUDIO_ENGINE_VAE_AUDIO_DUMP_CONFIG_H_
#define AUDIO_ENGINE_VAE_AUDIO_DUMP_CONFIG_H_

#include <stdint.h>

#include <string>

namespace vexo {

struct AudioDumpConfig {
  bool aec_near_in_enable = false;
  bool aec_far_in_enable = false;
  bool aec_far_in_ref_enable = false;
  bool aec_out_enable = false;
  bool agc_out_enable = false;
  bool ns_out_enable = false;
  bool ainr_out_enable = false;
  bool mix_out_enable = false;
  bool send2encoder_enable = false;
  bool audio_share_in_enable = false;
  bool audio_share_win_ref_enable = false;
  bool audio_share_out_enable = false;
  bool external_audio_in_enable = false;
  bool pitchfilter_out_enable = false;
  bool decoder_out_enable = false;

  static constexpr int32_t kSwitches = 15;

  // Every switch on (the server-requested dump).
  static AudioDumpConfig All();
  // Switch `index` in octet order; false outside 0..14.
  bool Switch(int32_t index) const;
  bool operator==(const AudioDumpConfig& other) const;
  bool operator!=(const AudioDumpConfig& other) const {
    return !(*this == other);
  }
};

// The log form: " [\t", then "field_name, " and " on \t" or "off\t" per switch
// in the log's own order, then "]\n".
std::string AudioDumpConfigToString(const AudioDumpConfig& config);

// The notification the engine calls for dump results (user data, code, text).
using AudioSampleNotification = void (*)(void* user_data,
                                         int32_t code,
                                         const char* text);

}  // namespace vexo

#endif  // AUDIO_ENGINE_VAE_AUDIO_DUMP_CONFIG_H_
