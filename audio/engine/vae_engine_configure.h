/*
 * VexoAudioEngineConfigure: the audio engine's configuration record. It is
 * made with built-in values when the engine is initialised and overwritten
 * from the JSON text the service pushes (set_configure_from_json). A text
 * whose `config_level` is below the stored one is ignored as a whole; an
 * accepted text first resets the reset-managed fields and then applies its
 * sections, each value only when its key is present and in range.
 *
 * A plain record without a lock: the engine's worker thread writes it, the
 * device manager reads it on its device thread when told to reconfigure.
 */
#ifndef AUDIO_ENGINE_VAE_ENGINE_CONFIGURE_H_
#define AUDIO_ENGINE_VAE_ENGINE_CONFIGURE_H_

#include <stdint.h>

#include <map>
#include <optional>
#include <string>

namespace vexo {

// A setting that may be absent: absence reaches the audio nodes.
template <typename T>
struct VaeOptional {
  bool has = false;
  T value{};
  bool is(const T& wanted) const { return has && value == wanted; }
  bool operator==(const VaeOptional& other) const {
    return has == other.has && (!has || value == other.value);
  }
};

template <typename T>
VaeOptional<T> vae_set(T value) {
  return VaeOptional<T>{true, value};
}

// Device mode per route and microphone state: 0 "media", other "voice".
struct VaeAudioModeStrategy {
  VaeAudioModeStrategy() = default;
  explicit VaeAudioModeStrategy(int32_t fill)
      : build_in{fill, fill},
        wired_headset{fill, fill},
        bt_headset{fill, fill} {}
  struct Pair {
    int32_t mic_on;
    int32_t mic_off;
    bool operator==(const Pair& o) const {
      return mic_on == o.mic_on && mic_off == o.mic_off;
    }
  };
  Pair build_in{1, 0};
  Pair wired_headset{0, 0};
  Pair bt_headset{0, 0};
  bool operator==(const VaeAudioModeStrategy& o) const {
    return build_in == o.build_in && wired_headset == o.wired_headset &&
           bt_headset == o.bt_headset;
  }
};

// The loudness-normalisation settings (engine_VAC.loudnorm).
struct VaeLoudnormConfig {
  bool enable = false;
  bool enable_configured = false;
  int32_t vocal_target_loudness = -16;
  int32_t aux_target_loudness = -20;
  int32_t vocal_noise_level = -40;
  int32_t vocal_peak_limit = -1;
  int32_t vocal_max_gain = 20;
  int32_t vocal_min_gain = -10;
  int32_t vocal_gain_increase = 3;
  int32_t vocal_gain_decrease = -3;
  int32_t vocal_window_duration = 30;
  int32_t aux_max_gain = 6;
  int32_t aux_min_gain = -12;
};

// The ducking settings (engine_VAC.ducking).
struct VaeDuckingConfig {
  VaeOptional<bool> enable = vae_set(false);
  VaeOptional<bool> enable_configured = vae_set(false);
  VaeOptional<float> speech_thres_dbfs = vae_set(-20.0f);
  VaeOptional<float> gain_db = vae_set(-30.0f);
  VaeOptional<float> hold_time_s = vae_set(2.0f);
  VaeOptional<float> attack_time_s = vae_set(0.1f);
  VaeOptional<float> release_time_s = vae_set(1.0f);
};

// "(11)kMacAudioUnitAudio" and the like; "unknown_audio_layer" otherwise.
const char* vae_audio_layer_numbered_name(int32_t layer);
// "MacAudioUnitAudio" and the like; "unknown" otherwise.
const char* vae_audio_layer_name(int32_t layer);

struct VexoAudioEngineConfigure {
  const char* name = "VexoAudioEngineConfigure";

  struct Adm {
    int32_t audio_layer = 0;
    struct Record {
      int32_t sr = 48000;
      int32_t chn = 1;
      int32_t mic_select = -1;
      int32_t framesize_ms = -1;
      int32_t sr_voip = 48000;
      int32_t chn_voip = 1;
    } record;
    struct Play {
      int32_t sr = 48000;
      int32_t chn = 2;
      int32_t gain = 100;
      int32_t mix_nums = 6;
    } play;
  } adm;

  struct Aec {
    VaeOptional<bool> hw = vae_set(true);
    VaeOptional<bool> sw = vae_set(true);
    VaeOptional<bool> fft_using_neon = vae_set(false);
    VaeOptional<int32_t> level = vae_set(2);
    VaeOptional<int32_t> headset_level = vae_set(1);
    VaeOptional<int32_t> headsetusb_level;
    VaeOptional<int32_t> aec_channel_mode = vae_set(1);
    VaeOptional<int32_t> aec_headset_channel_mode = vae_set(6);
    VaeOptional<int32_t> aec_headsetusb_channel_mode = vae_set(6);
    VaeOptional<int32_t> delay_mode = vae_set(1);
    VaeOptional<int32_t> type = vae_set(3);
    VaeOptional<bool> causal = vae_set(false);
    VaeOptional<int32_t> hres = vae_set(0);
    VaeOptional<int32_t> render_reset_thld = vae_set(5);
    VaeOptional<bool> ref_stereo = vae_set(false);
    VaeOptional<int32_t> bgm_aec_level = vae_set(1);
  } aec;
  VaeOptional<int32_t> aec_scene = vae_set(0);

  struct FrontAec {
    VaeOptional<bool> sw = vae_set(false);
    VaeOptional<bool> fft_using_neon = vae_set(false);
    VaeOptional<int32_t> type = vae_set(3);
    VaeOptional<int32_t> delay_mode = vae_set(1);
    VaeOptional<int32_t> render_reset_thld = vae_set(5);
    VaeOptional<bool> ref_stereo = vae_set(false);
    VaeOptional<int32_t> level = vae_set(0);
    VaeOptional<int32_t> headset_level = vae_set(0);
    VaeOptional<int32_t> headsetusb_level;
  } front_aec;

  struct Ans {
    VaeOptional<bool> hw = vae_set(false);
    VaeOptional<bool> sw = vae_set(true);
    VaeOptional<int32_t> type = vae_set(2);
    VaeOptional<int32_t> level = vae_set(2);
    VaeOptional<int32_t> headset_level = vae_set(0);
    VaeOptional<int32_t> headsetusb_level;
    VaeOptional<bool> tns = vae_set(false);
    VaeOptional<bool> rnn = vae_set(false);
    VaeOptional<int32_t> ainr_type = vae_set(0);
    VaeOptional<bool> anr = vae_set(false);
    VaeOptional<int32_t> nrmode = vae_set(0);
    VaeOptional<bool> pitchfilter = vae_set(false);
    VaeOptional<bool> playback_nsx = vae_set(false);
    VaeOptional<bool> nsx_enhance = vae_set(false);
  } ans;

  struct Agc {
    VaeOptional<bool> hw = vae_set(true);
    VaeOptional<bool> sw = vae_set(true);
    VaeOptional<int32_t> type = vae_set(0);
    VaeOptional<int32_t> target_level = vae_set(3);
    VaeOptional<int32_t> headset_target_level;
    VaeOptional<int32_t> headsetusb_target_level;
    VaeOptional<int32_t> level = vae_set(1);
    VaeOptional<int32_t> headset_level = vae_set(1);
    VaeOptional<int32_t> headsetusb_level;
    VaeOptional<int32_t> digital_gain = vae_set(9);
    VaeOptional<int32_t> headset_digital_gain;
    VaeOptional<int32_t> headsetusb_digital_gain;
    VaeOptional<bool> limiter_enable = vae_set(true);
    VaeOptional<int32_t> mode = vae_set(0);
    VaeOptional<int32_t> target_dbov = vae_set(0);
    VaeOptional<bool> aagc_enable = vae_set(false);
    VaeOptional<int32_t> aagc_target = vae_set(-31);
    VaeOptional<int32_t> dagc_platform_gain = vae_set(8);
    VaeOptional<int32_t> limiter_target = vae_set(-3);
    VaeOptional<bool> playback_dagc = vae_set(false);
  } agc;

  struct Vad {
    bool enable = false;
    bool enable_process = false;
    int32_t level = 0;
  } vad;

  struct PeltraNs {
    bool enable = false;
    uint16_t wait_time = 60;
    std::string download_domain;
  } peltra_ns;

  struct Dfx {
    VaeOptional<bool> cap_clip = vae_set(false);
    VaeOptional<bool> leak_echo = vae_set(false);
    VaeOptional<bool> echo_check = vae_set(false);
    VaeOptional<bool> messy_check = vae_set(false);
    VaeOptional<bool> cap_lowsnr = vae_set(false);
    VaeOptional<bool> cap_sil = vae_set(false);
    VaeOptional<bool> cap_mute = vae_set(false);
    VaeOptional<int32_t> report_mute_time = vae_set(0);
    VaeOptional<int32_t> report_mute_thres = vae_set(0);
    VaeOptional<bool> audio_curve = vae_set(false);
    VaeOptional<bool> ipx_echocheck = vae_set(false);
  } dfx;

  struct HowlDetect {
    VaeOptional<int32_t> type = vae_set(0);
    VaeOptional<bool> enable = vae_set(false);
    VaeOptional<int32_t> level = vae_set(0);
    VaeOptional<bool> hs_enable = vae_set(false);
    VaeOptional<int32_t> hs_thres = vae_set(0);
  } howl_detect;

  VaeOptional<bool> quality_score_enable = vae_set(false);
  VaeOptional<bool> declipper_enable = vae_set(false);
  VaeOptional<bool> aec_type_switch_enable = vae_set(false);
  VaeOptional<bool> noused_three_band_QMF = vae_set(true);
  VaeOptional<bool> preprocess_subthread_enable = vae_set(false);

  struct ScreenAudio {
    struct Aec {
      bool hw = false;
      bool sw = true;
      bool fft_using_neon = false;
      int32_t type = 3;
      int32_t level = 1;
      int32_t headset_level = 1;
      int32_t delay_mode = 2;
    } aec;
    bool detect_vsc = false;
  } screen_audio;

  struct ApmDump {
    bool enable = false;
    int32_t length = -1;
  } engine_APM_dump;

  struct Codec {
    struct Opus {
      int32_t complexity = 9;
      int32_t packet_size = 20;
      VaeOptional<int32_t> enc_fs = vae_set(48000);
      VaeOptional<int32_t> dec_fs = vae_set(48000);
    } opus;
    int32_t cng_type = 0;
    bool enc_fixed_fec = false;
    int32_t enc_internal_sr = 48000;
    int32_t dtx_intervals = 20;
    int32_t encode_priority = 3;
    bool enc_low_comp_dtx = true;
    int32_t enc_loss_rate = 0;
    struct Tarsi {
      int32_t mdc_feature = 0;
      int32_t fec_offset = 1;
      int32_t opus_io_mode = 0;
      bool enc_enable = false;
      bool dec_enable = false;
    } tarsi;
  } codec;

  struct AdmEnhancement {
    bool enable = false;
    bool disable_playout_sysfx = false;
  } engine_ADM_enhancement;

  VaeLoudnormConfig loudnorm;

  struct PlaybackPost {
    bool enable = true;
    bool downmix = false;
    int32_t cut_freq = 600;
    int32_t makeup_db = 0;
    int32_t cmp1_thd = -30;
    int32_t cmp1_ratio = 15;
    int32_t cmp2_thd = -20;
    int32_t cmp2_ratio = 15;
  } playback_post;

  struct AdmDoctor {
    bool enable = true;
    int32_t report_threshold = 2000;
  } engine_ADM_doctor;

  VaeDuckingConfig ducking;
  bool enable_report_stall_after_seconds = false;
  int32_t ear_monitor_queue_size = 2;
  VaeAudioModeStrategy default_strategy;
  VaeAudioModeStrategy server_strategy;
  bool server_audio_mode_present = false;
  std::map<std::string, std::string> device_map_a;
  std::map<std::string, std::string> device_map_b;
  int32_t config_level = 0;

  struct Preprocess {
    bool has_server_update_configuration = false;
    int32_t sr_voip = 16000;
    int32_t sr_media = 48000;
    int32_t chn_voip = 1;
    int32_t chn_media = 1;
  } preprocess;

  int32_t mic_src = -2;
  std::optional<int32_t> preferred_mic_src;

  // Vendor 0 parses the text (analyze_va_json); vendors 1 and 2 answer -1
  // without parsing; any other vendor is logged and answered 0 unparsed.
  int set_configure_from_json(int32_t vendor_id, const std::string& text);
  // 0, or -1 (record unchanged) for an empty or broken text or one without
  // engine_VAC.
  int analyze_va_json(const std::string& text);
  int set_config_level(int32_t level) {
    config_level = level;
    return 0;
  }
  void set_mic_src(int32_t value) { mic_src = value; }
  // The preferred microphone source when configured, else mic_src.
  int32_t mic_source() const {
    return preferred_mic_src ? *preferred_mic_src : mic_src;
  }
  static int32_t default_audio_layer() { return 11; }
  // The device mode of a route kind with the microphone on or off.
  int32_t lookup(int32_t route, bool mic_on) const;

  std::string adm_to_text() const;
  std::string preprocess_to_text() const;
  std::string adm_doctor_to_text() const;
  std::string adm_enhancement_to_text() const;
  std::string report_stall_to_text() const;
  std::string apm_dump_to_text() const;
  std::string ear_monitor_to_text() const;

 private:
  void reset_defaults();
};

}  // namespace vexo

#endif  // AUDIO_ENGINE_VAE_ENGINE_CONFIGURE_H_
