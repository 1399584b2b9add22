#include "audio/engine/vae_engine_configure.h"

#include <sstream>

#include <json/json.h>

#include "audio/engine/vae_json_text.h"
#include "base/rtc/json.h"
#include "base/rtc/logging.h"

namespace vexo {

namespace vae_configure_internal {

constexpr const char* kNumberedLayerNames[] = {
    "(0)kPlatformDefaultAudio",
    "(1)kWindowsCoreAudio",
    "(2)kWindowsCoreAudio2(not supported)",
    "(3)kLinuxAlsaAudio(not supported)",
    "(4)kLinuxPulseAudio(not supported)",
    "(5)kAndroidJavaAudio",
    "(6)kAndroidOpenSLESAudio",
    "(7)kAndroidJavaInputAndOpenSLESOutputAudio(deprecated)",
    "(8)kAndroidAAudioAudio(not supported)",
    "(9)kAndroidJavaInputAndAAudioOutputAudio(deprected)",
    "(10)kMacHALAudio(deprecated)",
    "(11)kMacAudioUnitAudio",
    "(12)kIOSAudioSoloUnitAudio",
    "(13)kIOSAudioDualUnitAudio",
    "(14)kDummyAudio",
    "(15)kPlatformExternalAudio",
};

constexpr const char* kLayerNames[] = {
    "PlatformDefaultAudio",
    "WindowsCoreAudio",
    "WindowsCoreAudio2",
    "LinuxAlsaAudio",
    "LinuxPulseAudio",
    "AndroidJavaAudio",
    "AndroidOpenSLESAudio",
    "AndroidJavaInputAndOpenSLESOutputAudio",
    "AndroidAAudioAudio",
    "AndroidJavaInputAndAAudioOutputAudio",
    "MacHALAudio",
    "MacAudioUnitAudio",
    "IOSAudioSoloUnitAudio",
    "IOSAudioDualUnitAudio",
    "DummyAudio",
    "PlatformExternalAudio",
};

bool IsRate(int value) {
  return value == 8000 || value == 16000 || value == 32000 || value == 44100 ||
         value == 48000;
}

bool IsChannels(int value) {
  return value == 1 || value == 2;
}

// Reads `key` of `section` into `out` when present and within lo..hi.
bool ReadInt(const Json::Value& section,
             const char* key,
             int lo,
             int hi,
             int32_t* out) {
  int value = 0;
  if (!rtc::GetIntFromJsonObject(section, key, &value) || value < lo ||
      value > hi)
    return false;
  *out = value;
  return true;
}

bool ReadInt(const Json::Value& section,
             const char* key,
             int lo,
             int hi,
             VaeOptional<int32_t>* out) {
  int32_t value = 0;
  if (!ReadInt(section, key, lo, hi, &value))
    return false;
  *out = vae_set(value);
  return true;
}

bool ReadAnyInt(const Json::Value& section, const char* key, int32_t* out) {
  int value = 0;
  if (!rtc::GetIntFromJsonObject(section, key, &value))
    return false;
  *out = value;
  return true;
}

bool ReadBool(const Json::Value& section, const char* key, bool* out) {
  return rtc::GetBoolFromJsonObject(section, key, out);
}

bool ReadBool(const Json::Value& section,
              const char* key,
              VaeOptional<bool>* out) {
  bool value = false;
  if (!rtc::GetBoolFromJsonObject(section, key, &value))
    return false;
  *out = vae_set(value);
  return true;
}

bool ReadFloat(const Json::Value& section,
               const char* key,
               VaeOptional<float>* out) {
  float value = 0;
  if (!rtc::GetFloatFromJsonObject(section, key, &value))
    return false;
  *out = vae_set(value);
  return true;
}

bool Section(const Json::Value& parent, const char* key, Json::Value* out) {
  return rtc::GetValueFromJsonObject(parent, key, out) && out->isObject();
}

}  // namespace vae_configure_internal

const char* vae_audio_layer_numbered_name(int32_t layer) {
  if (layer < 0 || layer > 15)
    return "unknown_audio_layer";
  return vae_configure_internal::kNumberedLayerNames[layer];
}

const char* vae_audio_layer_name(int32_t layer) {
  if (layer < 0 || layer > 15)
    return "unknown";
  return vae_configure_internal::kLayerNames[layer];
}

int VexoAudioEngineConfigure::set_configure_from_json(int32_t vendor_id,
                                                      const std::string& text) {
  if (vendor_id == 0)
    return analyze_va_json(text);
  if (vendor_id == 1 || vendor_id == 2)
    return -1;
  RTC_LOG(LS_WARNING) << "set_configure_from_json, unsupport vendor_id: "
                      << vendor_id;
  return 0;
}

void VexoAudioEngineConfigure::reset_defaults() {
  const VexoAudioEngineConfigure fresh;
  adm = fresh.adm;
  aec = fresh.aec;
  aec_scene = fresh.aec_scene;
  front_aec = fresh.front_aec;
  front_aec.render_reset_thld = vae_set(10);
  ans = fresh.ans;
  agc = fresh.agc;
  peltra_ns = fresh.peltra_ns;
  screen_audio = fresh.screen_audio;
  screen_audio.detect_vsc = true;
  codec = fresh.codec;
  codec.opus.enc_fs = VaeOptional<int32_t>();
  codec.opus.dec_fs = VaeOptional<int32_t>();
  loudnorm = fresh.loudnorm;
  playback_post = fresh.playback_post;
  ducking = fresh.ducking;
  preprocess = fresh.preprocess;
  preprocess.sr_voip = 48000;
}

int32_t VexoAudioEngineConfigure::lookup(int32_t route, bool mic_on) const {
  const VaeAudioModeStrategy& strategy =
      server_audio_mode_present ? server_strategy : default_strategy;
  const VaeAudioModeStrategy::Pair* pair = &strategy.build_in;
  if (route == 1 || route == 5 || route == -1)
    pair = &strategy.wired_headset;
  else if (route == 4)
    pair = &strategy.bt_headset;
  return mic_on ? pair->mic_on : pair->mic_off;
}

namespace vae_configure_internal {

// The adm section with its one summary line.
void ExtractAdm(const Json::Value& vac, VexoAudioEngineConfigure* c) {
  Json::Value adm;
  if (!Section(vac, "adm", &adm)) {
    RTC_LOG(LS_WARNING) << "extract_adm, fail, no adm section";
    return;
  }
  std::ostringstream line;
  line << "extract_adm";
  int layer = 0;
  if (rtc::GetIntFromJsonObject(adm, "audio_layer", &layer)) {
    if (layer == 11 || layer == 15) {
      line << ", {audio_layer <update>: "
           << vae_audio_layer_numbered_name(c->adm.audio_layer) << " -> "
           << vae_audio_layer_numbered_name(layer) << "}";
      c->adm.audio_layer = layer;
    } else {
      line << ", {audio_layer <invalid>: "
           << vae_audio_layer_numbered_name(layer) << ", default audio_layer: "
           << vae_audio_layer_numbered_name(c->adm.audio_layer) << "}";
    }
  } else {
    line << ", {audio_layer <empty>: default audio_layer: "
         << vae_audio_layer_numbered_name(c->adm.audio_layer) << "}";
  }

  auto keep_or_update = [&line](const char* label, int32_t* stored, int value) {
    if (*stored == value) {
      line << ", {" << label << " <keep>, " << value << "}";
    } else {
      line << ", {" << label << " <update>, " << *stored << " -> " << value
           << "}";
      *stored = value;
    }
  };

  Json::Value record;
  if (!Section(adm, "record", &record)) {
    line << ", {record <empty>}";
  } else {
    VexoAudioEngineConfigure::Adm::Record& r = c->adm.record;
    int sr = 0, chn = 0;
    const bool has_sr = rtc::GetIntFromJsonObject(record, "sr", &sr);
    const bool has_chn = rtc::GetIntFromJsonObject(record, "chn", &chn);
    if (has_sr && has_chn) {
      if (IsRate(sr) && IsChannels(chn)) {
        keep_or_update("record->sr", &r.sr, sr);
        keep_or_update("record->chn", &r.chn, chn);
      } else {
        line << ", {record <invalid>, sr[" << sr << "(" << IsRate(sr)
             << ")] chn[" << chn << "(" << IsChannels(chn) << ")]"
             << ", default record sr[" << r.sr << "] record chn[" << r.chn
             << "]}";
      }
      int mic_select = 0;
      if (rtc::GetIntFromJsonObject(record, "mic_select", &mic_select)) {
        if (mic_select >= 0 && mic_select <= 255 && chn == 2) {
          line << ", {record->mic_select <update>, " << r.mic_select << " -> "
               << mic_select << "}";
          r.mic_select = mic_select;
        } else {
          line << ", {record->mic_select <invalid>, mic_select: " << mic_select
               << ", num_of_channels: " << chn
               << ", default record->mic_select: " << r.mic_select << "}";
        }
      } else {
        line << ", {record->mic_select <empty>, default mic_select: "
             << r.mic_select << "}";
      }
    } else {
      line << ", {record <empty(sr or chn)>"
           << ", default record sr[" << r.sr << "] chn[" << r.chn << "]}";
    }
    int sr_voip = 0, chn_voip = 0;
    const bool has_sr_voip =
        rtc::GetIntFromJsonObject(record, "sr_voip", &sr_voip);
    const bool has_chn_voip =
        rtc::GetIntFromJsonObject(record, "chn_voip", &chn_voip);
    if (has_sr_voip && has_chn_voip && IsRate(sr_voip) &&
        IsChannels(chn_voip)) {
      keep_or_update("record->sr_voip", &r.sr_voip, sr_voip);
      keep_or_update("record->chn_voip", &r.chn_voip, chn_voip);
    } else {
      r.sr_voip = r.sr;
      r.chn_voip = r.chn;
      if (has_sr_voip && has_chn_voip) {
        line << ", {record <invalid>, sr_voip[" << sr_voip << "("
             << IsRate(sr_voip) << ")] chn_voip[" << chn_voip << "("
             << IsChannels(chn_voip) << ")]";
      } else {
        line << ", {record <empty(sr_voip or chn_voip)>";
      }
      line << ", default record sr_voip[" << r.sr_voip << "] chn_voip["
           << r.chn_voip << "]}";
    }
    int framesize = 0;
    if (rtc::GetIntFromJsonObject(record, "framesize_ms", &framesize)) {
      if (framesize > 0 && framesize % 10 == 0) {
        keep_or_update("record->framesize_ms", &r.framesize_ms, framesize);
      } else {
        line << ", {record->framesize_ms <invalid>, " << framesize
             << ", default record->framesize_ms: " << r.framesize_ms << "}";
      }
    } else {
      line << ", {record->frame_size <empty>, default framesize_ms"
           << r.framesize_ms << "}";
    }
  }

  Json::Value play;
  if (!Section(adm, "play", &play)) {
    line << ", {play <empty>}";
  } else {
    VexoAudioEngineConfigure::Adm::Play& p = c->adm.play;
    int sr = 0, chn = 0;
    const bool has_sr = rtc::GetIntFromJsonObject(play, "sr", &sr);
    const bool has_chn = rtc::GetIntFromJsonObject(play, "chn", &chn);
    if (has_sr && has_chn && IsRate(sr) && IsChannels(chn)) {
      keep_or_update("play->sr", &p.sr, sr);
      keep_or_update("play->chn", &p.chn, chn);
    } else {
      if (has_sr && has_chn) {
        line << ", {play <invalid>, sr[" << sr << "(" << IsRate(sr) << ")] chn["
             << chn << "(" << IsChannels(chn) << ")]";
      } else {
        line << ", {play <empty(sr or chn)>";
      }
      line << ", default sr[" << p.sr << "] chn[" << p.chn << "]}";
    }
    int gain = 0;
    if (rtc::GetIntFromJsonObject(play, "gain", &gain)) {
      if (gain >= 0 && gain <= 100) {
        line << ", {play->gain <update>, " << p.gain << " -> " << gain << "}";
        p.gain = gain;
      } else {
        line << ", {play->gain <invalid> " << gain
             << ", default gain: " << p.gain << "}";
      }
    } else {
      line << ", {play->gain <empty>, default gain: " << p.gain << "}";
    }
    int mix_nums = 0;
    if (rtc::GetIntFromJsonObject(play, "mix_nums", &mix_nums)) {
      if (mix_nums >= 3 && mix_nums <= 20) {
        line << ", {play->mix_nums <update>, " << p.mix_nums << " -> "
             << mix_nums << "}";
        p.mix_nums = mix_nums;
      } else {
        line << ", {play->mix_nums <invalid>, " << mix_nums
             << ", default mix_num: " << p.mix_nums << "}";
      }
    } else {
      line << ", {play->play_mix_nums <empty>, default play_mix_nums: "
           << p.mix_nums << "}";
    }
  }
  std::string version;
  if (rtc::GetStringFromJsonObject(adm, "version", &version))
    line << ", verison: " << version;
  RTC_LOG(LS_INFO) << line.str();
}

void ExtractCodec(const Json::Value& vac, VexoAudioEngineConfigure* c) {
  Json::Value codec;
  if (!Section(vac, "codec", &codec)) {
    RTC_LOG(LS_WARNING) << "extract_codec fail, no codec section";
    return;
  }
  VexoAudioEngineConfigure::Codec& k = c->codec;
  ReadAnyInt(codec, "encode_priority", &k.encode_priority);
  Json::Value opus;
  if (Section(codec, "opus", &opus)) {
    ReadInt(opus, "complexity", 0, 10, &k.opus.complexity);
    int packet = 0;
    if (rtc::GetIntFromJsonObject(opus, "packet_size", &packet) &&
        (packet == 20 || packet == 40 || packet == 60 || packet == 120))
      k.opus.packet_size = packet;
    int fs = 0;
    if (rtc::GetIntFromJsonObject(opus, "enc_fs", &fs) &&
        (fs == 16000 || fs == 48000))
      k.opus.enc_fs = vae_set(fs);
    if (rtc::GetIntFromJsonObject(opus, "dec_fs", &fs) &&
        (fs == 16000 || fs == 48000))
      k.opus.dec_fs = vae_set(fs);
  }
  Json::Value tarsi;
  if (Section(codec, "tarsi", &tarsi)) {
    ReadInt(tarsi, "mdc_feature", 0, 2, &k.tarsi.mdc_feature);
    ReadInt(tarsi, "fec_offset", 1, 16, &k.tarsi.fec_offset);
    ReadInt(tarsi, "opus_io_mode", 0, 1, &k.tarsi.opus_io_mode);
    ReadBool(tarsi, "enc_enable", &k.tarsi.enc_enable);
    ReadBool(tarsi, "dec_enable", &k.tarsi.dec_enable);
  }
  ReadInt(codec, "cng_type", 0, 2, &k.cng_type);
  ReadBool(codec, "enc_fixed_fec", &k.enc_fixed_fec);
  ReadAnyInt(codec, "enc_internal_sr", &k.enc_internal_sr);
  ReadInt(codec, "dtx_intervals", 20, 1000, &k.dtx_intervals);
  ReadBool(codec, "low_comp_dtx", &k.enc_low_comp_dtx);
  ReadInt(codec, "enc_loss_rate", 0, 100, &k.enc_loss_rate);
}

// Logs "<prefix><value>" for an accepted int.
void LogTo(const char* prefix, bool accepted, const VaeOptional<int32_t>& v) {
  if (accepted)
    RTC_LOG(LS_INFO) << prefix << v.value;
}

void ExtractAec(const Json::Value& vac, VexoAudioEngineConfigure* c) {
  Json::Value aec;
  if (!Section(vac, "aec", &aec))
    return;
  VexoAudioEngineConfigure::Aec& a = c->aec;
  const VaeOptional<bool> old_hw = a.hw;
  if (ReadBool(aec, "hw", &a.hw))
    RTC_LOG(LS_INFO) << "va aec cfg -> hw enable: from " << old_hw.value
                     << " to " << a.hw.value;
  const VaeOptional<bool> old_sw = a.sw;
  if (ReadBool(aec, "sw", &a.sw))
    RTC_LOG(LS_INFO) << "va aec cfg -> sw enable: from " << old_sw.value
                     << " to " << a.sw.value;
  LogTo("va aec cfg -> spk level: to ", ReadInt(aec, "level", -1, 5, &a.level),
        a.level);
  LogTo("va aec cfg -> headset level: to ",
        ReadInt(aec, "headset_level", -1, 5, &a.headset_level),
        a.headset_level);
  LogTo("va aec cfg -> headsetusb_level: to ",
        ReadInt(aec, "headsetusb_level", -1, 5, &a.headsetusb_level),
        a.headsetusb_level);
  ReadInt(aec, "aec_channel_mode", 1, 7, &a.aec_channel_mode);
  ReadInt(aec, "aec_headset_channel_mode", 1, 7, &a.aec_headset_channel_mode);
  ReadInt(aec, "aec_headsetusb_channel_mode", 1, 7,
          &a.aec_headsetusb_channel_mode);
  LogTo("va aec cfg -> delay type: to ",
        ReadInt(aec, "delay_mode", 0, 2, &a.delay_mode), a.delay_mode);
  LogTo("va aec cfg -> sw type: to ", ReadInt(aec, "type", 0, 8, &a.type),
        a.type);
  ReadInt(aec, "render_reset_thld", 0, 30, &a.render_reset_thld);
  ReadBool(aec, "ref_stereo", &a.ref_stereo);
  ReadInt(aec, "bgm_aec_level", -1, 5, &a.bgm_aec_level);
}

void ExtractFrontAec(const Json::Value& vac, VexoAudioEngineConfigure* c) {
  Json::Value front;
  if (!Section(vac, "front_aec", &front))
    return;
  VexoAudioEngineConfigure::FrontAec& f = c->front_aec;
  ReadBool(front, "sw", &f.sw);
  ReadInt(front, "type", 0, 8, &f.type);
  ReadInt(front, "delay_mode", 0, 2, &f.delay_mode);
  ReadInt(front, "render_reset_thld", 0, 30, &f.render_reset_thld);
  ReadBool(front, "ref_stereo", &f.ref_stereo);
  ReadInt(front, "level", -1, 4, &f.level);
  ReadInt(front, "headset_level", -1, 4, &f.headset_level);
  ReadInt(front, "headsetusb_level", -1, 4, &f.headsetusb_level);
}

void ExtractAns(const Json::Value& vac, VexoAudioEngineConfigure* c) {
  Json::Value ans;
  if (!Section(vac, "ans", &ans))
    return;
  VexoAudioEngineConfigure::Ans& n = c->ans;
  ReadBool(ans, "hw", &n.hw);
  if (ReadBool(ans, "sw", &n.sw))
    RTC_LOG(LS_INFO) << "va ns cfg -> sw enable: to " << n.sw.value;
  LogTo("va ns cfg -> type: to ", ReadInt(ans, "type", 0, 3, &n.type), n.type);
  LogTo("va ns cfg -> spk level: to ", ReadInt(ans, "level", 0, 5, &n.level),
        n.level);
  LogTo("va ns cfg -> headset level: to ",
        ReadInt(ans, "headset_level", 0, 3, &n.headset_level), n.headset_level);
  LogTo("va ns cfg -> headsetusb level: to ",
        ReadInt(ans, "headsetusb_level", 0, 3, &n.headsetusb_level),
        n.headsetusb_level);
}

void ExtractAgc(const Json::Value& vac, VexoAudioEngineConfigure* c) {
  Json::Value agc;
  if (!Section(vac, "agc", &agc))
    return;
  VexoAudioEngineConfigure::Agc& g = c->agc;
  ReadBool(agc, "hw", &g.hw);
  if (ReadBool(agc, "sw", &g.sw))
    RTC_LOG(LS_INFO) << "va agc cfg -> sw enable: to " << g.sw.value;
  LogTo("va agc cfg -> type: to ", ReadInt(agc, "type", 0, 2, &g.type), g.type);
  LogTo("va agc cfg -> target db: to ",
        ReadInt(agc, "target_dbov", 0, 30, &g.target_level), g.target_level);
  LogTo("va agc cfg -> headset target db: to ",
        ReadInt(agc, "headset_target_dbov", 0, 30, &g.headset_target_level),
        g.headset_target_level);
  LogTo(
      "va agc cfg -> headsetusb target db: to ",
      ReadInt(agc, "headsetusb_target_dbov", 0, 30, &g.headsetusb_target_level),
      g.headsetusb_target_level);
  LogTo("va agc cfg -> spk level: to ", ReadInt(agc, "level", 0, 2, &g.level),
        g.level);
  LogTo("va agc cfg -> headset level: to ",
        ReadInt(agc, "headset_level", 0, 2, &g.headset_level), g.headset_level);
  LogTo("va agc cfg -> headsetusb level: to ",
        ReadInt(agc, "headsetusb_level", 0, 2, &g.headsetusb_level),
        g.headsetusb_level);
  LogTo("va agc cfg -> spk digigal gain: to ",
        ReadInt(agc, "digital_gain", -30, 30, &g.digital_gain), g.digital_gain);
  LogTo("va agc cfg -> headset digigal gain: to ",
        ReadInt(agc, "headset_digital_gain", -30, 30, &g.headset_digital_gain),
        g.headset_digital_gain);
  LogTo("va agc cfg -> headsetusb digigal gain: to ",
        ReadInt(agc, "headsetusb_digital_gain", -30, 30,
                &g.headsetusb_digital_gain),
        g.headsetusb_digital_gain);
  ReadBool(agc, "limiter_enable", &g.limiter_enable);
  ReadBool(agc, "playback_dagc", &g.playback_dagc);
}

void ExtractPlaybackPost(const Json::Value& vac, VexoAudioEngineConfigure* c) {
  Json::Value post;
  if (!Section(vac, "playback_post", &post))
    return;
  VexoAudioEngineConfigure::PlaybackPost& p = c->playback_post;
  if (ReadBool(post, "enable", &p.enable))
    RTC_LOG(LS_INFO) << "va play cfg play enable to " << p.enable;
  if (ReadBool(post, "downmix", &p.downmix))
    RTC_LOG(LS_INFO) << "va play cfg downmix enable to " << p.downmix;
  const struct {
    const char* key;
    const char* label;
    int32_t* field;
  } ints[] = {{"makeup_db", "make up db", &p.makeup_db},
              {"cut_freq", "cut freq", &p.cut_freq},
              {"cmp1_thd", "comp1 thd", &p.cmp1_thd},
              {"cmp1_ratio", "comp1 ratio", &p.cmp1_ratio},
              {"cmp2_thd", "comp2 thd", &p.cmp2_thd},
              {"cmp2_ratio", "comp2 ratio", &p.cmp2_ratio}};
  for (const auto& item : ints) {
    if (ReadAnyInt(post, item.key, item.field))
      RTC_LOG(LS_INFO) << "va play cfg" << item.label << " to " << *item.field;
  }
}

void ExtractLoudnorm(const Json::Value& vac, VaeLoudnormConfig* l) {
  Json::Value section;
  if (!Section(vac, "loudnorm", &section))
    return;
  if (ReadBool(section, "enable", &l->enable))
    l->enable_configured = true;
  ReadInt(section, "vocal_target_loudness", -40, -10,
          &l->vocal_target_loudness);
  ReadInt(section, "aux_target_loudness", -40, -10, &l->aux_target_loudness);
  ReadInt(section, "vocal_noise_level", -70, -20, &l->vocal_noise_level);
  ReadInt(section, "vocal_peak_limit", -6, 0, &l->vocal_peak_limit);
  ReadInt(section, "vocal_max_gain", 3, 50, &l->vocal_max_gain);
  ReadInt(section, "vocal_min_gain", -50, -3, &l->vocal_min_gain);
  ReadInt(section, "vocal_gain_increase", 1, 6, &l->vocal_gain_increase);
  ReadInt(section, "vocal_gain_decrease", -6, -1, &l->vocal_gain_decrease);
  ReadInt(section, "vocal_window_duration", 10, 1000,
          &l->vocal_window_duration);
  ReadInt(section, "aux_max_gain", 3, 50, &l->aux_max_gain);
  ReadInt(section, "aux_min_gain", -50, -3, &l->aux_min_gain);
}

void ExtractDucking(const Json::Value& vac, VaeDuckingConfig* d) {
  Json::Value section;
  if (!Section(vac, "ducking", &section))
    return;
  if (ReadBool(section, "enable", &d->enable))
    d->enable_configured = vae_set(true);
  ReadFloat(section, "speech_thres_dbfs", &d->speech_thres_dbfs);
  ReadFloat(section, "gain_db", &d->gain_db);
  ReadFloat(section, "hold_time_s", &d->hold_time_s);
  ReadFloat(section, "attack_time_s", &d->attack_time_s);
  ReadFloat(section, "release_time_s", &d->release_time_s);
}

void ExtractAudioMode(const Json::Value& vac, VexoAudioEngineConfigure* c) {
  c->server_audio_mode_present = false;
  Json::Value adm;
  Json::Value mode;
  if (!Section(vac, "adm", &adm) || !Section(adm, "audio_mode", &mode))
    return;
  c->server_strategy = VaeAudioModeStrategy();
  c->server_audio_mode_present = true;
  const struct {
    const char* key;
    VaeAudioModeStrategy::Pair* pair;
  } routes[] = {{"build_in", &c->server_strategy.build_in},
                {"wired_headset", &c->server_strategy.wired_headset},
                {"bt_headset", &c->server_strategy.bt_headset}};
  for (const auto& route : routes) {
    Json::Value pair;
    if (!Section(mode, route.key, &pair))
      continue;
    int value = 0;
    if (rtc::GetIntFromJsonObject(pair, "mic_on", &value))
      route.pair->mic_on = value != 0 ? 1 : 0;
    if (rtc::GetIntFromJsonObject(pair, "mic_off", &value))
      route.pair->mic_off = value != 0 ? 1 : 0;
  }
}

void ExtractPreprocess(const Json::Value& vac, VexoAudioEngineConfigure* c) {
  VexoAudioEngineConfigure::Preprocess& p = c->preprocess;
  p.has_server_update_configuration = false;
  Json::Value section;
  if (rtc::GetValueFromJsonObject(vac, "preprocess", &section)) {
    int sr_voip = 0, sr_media = 0, chn_voip = 0, chn_media = 0;
    if (rtc::GetIntFromJsonObject(section, "sr_voip", &sr_voip) &&
        rtc::GetIntFromJsonObject(section, "sr_media", &sr_media) &&
        rtc::GetIntFromJsonObject(section, "chn_voip", &chn_voip) &&
        rtc::GetIntFromJsonObject(section, "chn_media", &chn_media)) {
      if (IsRate(sr_voip) && IsRate(sr_media) && IsChannels(chn_voip) &&
          IsChannels(chn_media)) {
        p.sr_voip = sr_voip;
        p.sr_media = sr_media;
        p.chn_voip = chn_voip;
        p.chn_media = chn_media;
        p.has_server_update_configuration = true;
      } else {
        RTC_LOG(LS_WARNING)
            << "analyze_va_jsonp reprocess server configuration is wrong, "
               "sr_voip = "
            << sr_voip << ", chn_voip = " << chn_voip
            << ", sr_media = " << sr_media << ", chn_media = " << chn_media;
      }
    }
  } else {
    p.sr_voip = c->adm.record.sr_voip;
    p.chn_voip = c->adm.record.chn_voip;
    p.sr_media = c->adm.record.sr;
    p.chn_media = c->adm.record.chn;
  }
  RTC_LOG(LS_INFO) << "json config to analyze, " << c->preprocess_to_text();
}

}  // namespace vae_configure_internal

int VexoAudioEngineConfigure::analyze_va_json(const std::string& text) {
  namespace in = vae_configure_internal;
  if (text.empty()) {
    RTC_LOG(LS_ERROR) << "configure string is empty";
    return -1;
  }
  Json::Value root;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::istringstream stream(text);
  if (!Json::parseFromStream(builder, stream, &root, &errors)) {
    RTC_LOG(LS_ERROR) << "Failed Parse VexoAudio-Engine " << errors;
    return -1;
  }
  Json::Value fixed;
  if (rtc::GetValueFromJsonObject(root, "fix_config_test", &fixed) &&
      fixed.size() > 0) {
    root = fixed;
    RTC_LOG(LS_INFO) << "fix_config_test(va) config set!";
  }
  Json::Value vac;
  if (!rtc::GetValueFromJsonObject(root, "engine_VAC", &vac)) {
    RTC_LOG(LS_ERROR) << "Failed to find engine_VAC";
    return -1;
  }
  int level = 0;
  rtc::GetIntFromJsonObject(vac, "config_level", &level);
  if (level < config_level) {
    RTC_LOG(LS_INFO) << "Current config level is: " << config_level;
    return 0;
  }
  RTC_LOG(LS_INFO) << "Update config level from " << config_level << " to "
                   << level;
  config_level = level;

  reset_defaults();

  bool neon = false;
  in::ReadBool(vac, "fft_using_neon", &neon);
  Json::Value section;
  if (in::Section(vac, "aec", &section))
    aec.fft_using_neon = vae_set(neon);
  if (in::Section(vac, "front_aec", &section))
    front_aec.fft_using_neon = vae_set(neon);
  Json::Value screen;
  Json::Value screen_aec;
  const bool has_screen_aec = in::Section(vac, "screen_audio", &screen) &&
                              in::Section(screen, "aec", &screen_aec);
  if (has_screen_aec)
    screen_audio.aec.fft_using_neon = neon;

  in::ExtractAdm(vac, this);
  in::ExtractCodec(vac, this);
  if (in::ReadBool(vac, "enable_report_stall_after_seconds",
                   &enable_report_stall_after_seconds)) {
    RTC_LOG(LS_INFO) << "json config to analyze, " << report_stall_to_text();
  }
  int32_t scene = 0;
  if (in::ReadAnyInt(vac, "aec_scene", &scene))
    aec_scene = vae_set(scene);
  in::ExtractFrontAec(vac, this);
  in::ExtractAec(vac, this);
  in::ExtractAns(vac, this);
  in::ExtractAgc(vac, this);
  in::ExtractPlaybackPost(vac, this);
  if (in::Section(vac, "vad", &section)) {
    in::ReadBool(section, "enable", &vad.enable);
    in::ReadBool(section, "enable_process", &vad.enable_process);
    in::ReadInt(section, "level", 0, 3, &vad.level);
  }
  if (in::Section(vac, "peltra_ns", &section)) {
    in::ReadBool(section, "enable", &peltra_ns.enable);
    int32_t wait = 0;
    if (in::ReadInt(section, "wait_time", 0, 300, &wait))
      peltra_ns.wait_time = static_cast<uint16_t>(wait);
    rtc::GetStringFromJsonObject(section, "download_domain",
                                 &peltra_ns.download_domain);
  }
  if (has_screen_aec) {
    ScreenAudio::Aec& s = screen_audio.aec;
    in::ReadBool(screen_aec, "hw", &s.hw);
    in::ReadBool(screen_aec, "sw", &s.sw);
    in::ReadInt(screen_aec, "type", -1, 10, &s.type);
    in::ReadInt(screen_aec, "level", 0, 5, &s.level);
    in::ReadInt(screen_aec, "headset_level", 0, 5, &s.headset_level);
    in::ReadInt(screen_aec, "delay_mode", 0, 3, &s.delay_mode);
    in::ReadBool(screen_aec, "detect_vsc", &screen_audio.detect_vsc);
  }
  in::ExtractLoudnorm(vac, &loudnorm);
  in::ExtractDucking(vac, &ducking);
  in::ExtractAudioMode(vac, this);
  in::ExtractPreprocess(vac, this);

  Json::Value mic;
  if (rtc::GetValueFromJsonObject(vac, "mic_src", &mic)) {
    int value = 0;
    if (rtc::GetIntFromJsonObject(vac, "mic_src", &value))
      preferred_mic_src = value;
    else
      RTC_LOG(LS_ERROR) << "read mic_preferred_source from json error!";
  }

  if (in::Section(root, "engine_ADM_doctor", &section)) {
    in::ReadBool(section, "enable", &engine_ADM_doctor.enable);
    in::ReadInt(section, "report_threshold", 100, 3600000,
                &engine_ADM_doctor.report_threshold);
    RTC_LOG(LS_INFO) << "json config to analyze, " << adm_doctor_to_text();
  } else {
    RTC_LOG(LS_WARNING) << "extract_adm_doctor fail";
  }
  if (in::Section(root, "engine_ADM_enhancement", &section)) {
    in::ReadBool(section, "enable", &engine_ADM_enhancement.enable);
    in::ReadBool(section, "disable_playout_sysfx",
                 &engine_ADM_enhancement.disable_playout_sysfx);
    RTC_LOG(LS_INFO) << "json config to analyze, " << adm_enhancement_to_text();
  } else {
    RTC_LOG(LS_WARNING) << "extract_adm_enhancement fail";
  }
  bool global_switch = false;
  if (in::Section(root, "engine_APM_dump_api_global_switch", &section))
    in::ReadBool(section, "enable", &global_switch);
  bool dump_enable = false;
  if (in::Section(root, "engine_APM_dump", &section)) {
    int length = 0;
    const bool has_enable = in::ReadBool(section, "enable", &dump_enable);
    if (has_enable && rtc::GetIntFromJsonObject(section, "length", &length))
      engine_APM_dump.length =
          length >= -1 && length <= 1000000000 ? length : -1;
  }
  engine_APM_dump.enable = dump_enable || global_switch;
  RTC_LOG(LS_INFO) << "json config to analyze, " << apm_dump_to_text()
                   << ", engine_APM_dump_api_global_switch: " << global_switch
                   << " , engine_APM_dump: " << dump_enable;
  if (in::Section(vac, "engine_APM_ear_monitor", &section)) {
    in::ReadAnyInt(section, "queue_size", &ear_monitor_queue_size);
    RTC_LOG(LS_INFO) << "json config to analyze, " << ear_monitor_to_text();
  }
  return 0;
}

std::string VexoAudioEngineConfigure::adm_to_text() const {
  VaeOrderedJson record;
  record.add("sr", adm.record.sr)
      .add("chn", adm.record.chn)
      .add("mic_select", adm.record.mic_select)
      .add("sr_voip", adm.record.sr_voip)
      .add("chn_voip", adm.record.chn_voip)
      .add("framesize_ms", adm.record.framesize_ms);
  VaeOrderedJson play;
  play.add("sr", adm.play.sr)
      .add("chn", adm.play.chn)
      .add("gain", adm.play.gain)
      .add("mix_nums", adm.play.mix_nums);
  VaeOrderedJson inner;
  inner.add("audio_layer", adm.audio_layer)
      .add_raw("record", record.text())
      .add_raw("play", play.text());
  return VaeOrderedJson().add_raw("adm", inner.text()).text();
}

std::string VexoAudioEngineConfigure::preprocess_to_text() const {
  return "VAE preprocess configuration: " +
         VaeOrderedJson()
             .add("has_server_update_configuration",
                  preprocess.has_server_update_configuration)
             .add("sr_voip", preprocess.sr_voip)
             .add("sr_media", preprocess.sr_media)
             .add("chn_voip", preprocess.chn_voip)
             .add("chn_media", preprocess.chn_media)
             .text();
}

std::string VexoAudioEngineConfigure::adm_doctor_to_text() const {
  return "engien_ADM_doctor: " +
         VaeOrderedJson()
             .add("enable", engine_ADM_doctor.enable)
             .add("report_threshold", engine_ADM_doctor.report_threshold)
             .text();
}

std::string VexoAudioEngineConfigure::adm_enhancement_to_text() const {
  return "engien_ADM_enhancement:" +
         VaeOrderedJson()
             .add("enable", engine_ADM_enhancement.enable)
             .add("disable_playout_sysfx",
                  engine_ADM_enhancement.disable_playout_sysfx)
             .text();
}

std::string VexoAudioEngineConfigure::report_stall_to_text() const {
  return "report_stall_after_seconds: " +
         VaeOrderedJson()
             .add("enable", enable_report_stall_after_seconds)
             .text();
}

std::string VexoAudioEngineConfigure::apm_dump_to_text() const {
  return "engine_APM_dump: " + VaeOrderedJson()
                                   .add("enable", engine_APM_dump.enable)
                                   .add("length", engine_APM_dump.length)
                                   .text();
}

std::string VexoAudioEngineConfigure::ear_monitor_to_text() const {
  return "engine_APM_ear_monitor:" +
         VaeOrderedJson().add("queue_size", ear_monitor_queue_size).text();
}

}  // namespace vexo
