#include "voice/preprocess/voice_pre_processor.h"

#include <stdarg.h>
#include <stdio.h>

#include <algorithm>
#include <chrono>

#include "voice/aec/aecx/aecx_config.h"
#include "voice/aec/aecx/audio_processor.h"
#include "voice/aec/live/va_aeclive_impl.h"
#include "voice/agc/agc_manager_direct.h"
#include "voice/agc/gain_control_impl.h"
#include "voice/base/audio_frame_queue.h"
#include "voice/base/voice_log.h"
#include "voice/base/voice_mutex.h"
#include "voice/common/capture_delay_ring.h"
#include "voice/common/voice_activity_gate.h"
#include "voice/common/voice_audio_buffer.h"
#include "voice/ns/rnnoise_suppression_impl.h"
#include "voice/preprocess/va_select_mic_impl.h"
#include "voice/vad/voice_detection_impl.h"

namespace nbr {
namespace {

constexpr char kPrepTag[] = "VXDefaultPreProcessImpl";
// The far-end report keeps the historical tag of the library.
constexpr char kPrepReportTag[] = "VXDefaultPrePorcessImpl";
constexpr int32_t kCaptureRefusedLogEvery = 500;
constexpr int32_t kRenderRefusedLogEvery = 1000;
constexpr int32_t kFarReportFrames = 500;
constexpr int32_t kDelayLineFrames = 10;
constexpr int32_t kMaxStreamDelayMs = 500;
constexpr double kBlockSeconds = 0.01;
constexpr double kBlockNs = 10000000.0;

void PrepLog(int level,
             const char* tag,
             const char* function,
             const char* format,
             ...) __attribute__((format(printf, 4, 5)));

void PrepLog(int level,
             const char* tag,
             const char* function,
             const char* format,
             ...) {
  char message[960];
  va_list args;
  va_start(args, format);
  vsnprintf(message, sizeof(message), format, args);
  va_end(args);
  nimbra::VoiceLogPrintf(nimbra::GetVoiceLogHandler(), 0, level,
                         "[%s][%s][::%s] %s", nimbra::kVoiceLogModule, tag,
                         function, message);
}

bool SupportedRate(int32_t rate) {
  return rate == 8000 || rate == 16000 || rate == 32000 || rate == 44100 ||
         rate == 48000;
}

int64_t SteadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int32_t RmsDbfsOf(const AudioLevelMeter& meter) {
  return static_cast<int32_t>(meter.RmsLevelDb());
}

float NsLevelDbForLevel(int32_t level) {
  switch (level) {
    case 0:
      return 6.0f;
    case 1:
      return 12.0f;
    case 2:
      return 16.0f;
    case 3:
      return 20.0f;
    default:
      return -1.0f;
  }
}

// RMS of the buffer's channel 0 into `meter`.
void MeterChannelZero(AudioLevelMeter* meter, VoiceAudioBuffer* buffer) {
  meter->UpdateRmsLevel(buffer->FullBandI16Const()[0], buffer->FrameCount());
}

}  // namespace

int32_t VXDefaultPreProcessImpl::CaptureProcessingRate(int32_t rate) {
  if (rate == 44100)
    return 48000;
  if (rate == 8000)
    return 16000;
  return rate;
}

VXDefaultPreProcessImpl::VXDefaultPreProcessImpl() {
  nimbra::InitRecursiveMutex(&render_lock_);
  nimbra::InitRecursiveMutex(&capture_lock_);
  front_aec_.enable = false;
  front_aec_.bgm_level = 1;
  front_live_ = std::make_unique<VAAecLiveImpl>(&capture_lock_, &render_lock_);
  main_live_ = std::make_unique<VAAecLiveImpl>(&capture_lock_, &render_lock_);
  // Both wrappers start at 48 kHz stereo with AEC level 2, delay mode 2,
  // NS level 3 and gain control to -16 dBFS with 20 dB at most.
  for (VAAecLiveImpl* live : {front_live_.get(), main_live_.get()}) {
    AecLiveConfig config;
    config.sample_rate = 48000;
    config.channel_num = 2;
    config.aec_enable = true;
    config.aec_level = 2;
    config.aec_delay_mode = 2;
    config.ans_enable = true;
    config.ans_level = 3;
    config.agc_enable = true;
    config.agc_target_level_dbfs = -16;
    config.agc_max_gain_db = 20;
    live->init_with_config(config);
  }
  select_mic_ =
      std::make_unique<VASelectMicImpl>(&capture_lock_, &render_lock_);
  rnnoise_ = std::make_unique<RNNoiseSuppressionImpl>(&capture_lock_);
  gain_control_ = std::make_unique<nimbra::GainControlImpl>(&capture_lock_);
  spectrum_analyzer_ = std::make_unique<VoiceActivityGate>();
  delay_line_ = std::make_unique<CaptureDelayRing>();
  analog_level_ =
      std::make_unique<nimbra::GainControlVolumeProxy>(gain_control_.get());
  voice_detection_ = std::make_unique<VoiceDetectionImpl>(&capture_lock_);
  for (AudioLevelMeter* meter :
       {&input_meter_, &after_front_meter_, &after_aec_meter_, &after_ns_meter_,
        &after_agc_meter_, &mic_before_meter_}) {
    meter->ResetRmsLevel();
  }
  mic_before_meter_.Clear();
  mic_after_meter_.Clear();
  PrepLog(nimbra::kVoiceLogError, kPrepTag, "VXDefaultPreProcessImpl",
          "VXDefaultPreProcessImpl init success");
}

VXDefaultPreProcessImpl::~VXDefaultPreProcessImpl() {
  {
    nimbra::ScopedMutexLock render(&render_lock_);
    nimbra::ScopedMutexLock capture(&capture_lock_);
    front_live_.reset();
    main_live_.reset();
    agc_manager_.reset();
    analog_level_.reset();
    PrepLog(nimbra::kVoiceLogDebug, kPrepTag, "~VXDefaultPreProcessImpl",
            "unit success");
    aecx_.reset();
    rnnoise_.reset();
    delay_line_.reset();
    select_mic_.reset();
    voice_detection_.reset();
    spectrum_analyzer_.reset();
    gain_control_.reset();
    capture_buffer_.reset();
    far_a_ = FarEnd();
    far_b_ = FarEnd();
  }
  nimbra::DestroyMutex(&capture_lock_);
  nimbra::DestroyMutex(&render_lock_);
}

int32_t VXDefaultPreProcessImpl::prep_initialize() {
  nimbra::ScopedMutexLock render(&render_lock_);
  nimbra::ScopedMutexLock capture(&capture_lock_);
  PrepLog(nimbra::kVoiceLogVerbose, kPrepTag, "prep_initialize",
          "prep_initialize start");
  CreateAudioBuff();
  ApplyConfiguration();
  if (agc_manager_ == nullptr) {
    agc_manager_ = std::make_unique<nimbra::AgcManagerDirect>(
        nullptr, gain_control_.get(), analog_level_.get(), 0, 70, false, false);
  }
  agc_manager_->Initialize(agc_.digital_gain_db);
  agc_manager_->SetMuted(false);
  analog_level_->Initialize();
  PrepLog(nimbra::kVoiceLogInfo, kPrepTag, "prep_initialize",
          "PreProcess Init finished");
  return kPrepOk;
}

// Configuration --------------------------------------------------------------

void VXDefaultPreProcessImpl::ApplyConfiguration() {
  if (front_live_ != nullptr) {
    AecLiveConfig config = front_live_->config();
    config.sample_rate = capture_proc_.rate;
    config.channel_num = capture_proc_.channels;
    config.aec_enable = front_aec_.enable;
    config.aec_channel_mode = 2;
    config.aec_level = front_aec_.level;
    config.aec_delay_mode = front_aec_.delay_mode;
    config.ans_enable = false;
    config.rnnoise_enable = false;
    config.agc_enable = false;
    config.peltra.enable = false;
    front_live_->init_with_config(config);
  }
  if (main_live_ != nullptr) {
    AecLiveConfig config = main_live_->config();
    config.sample_rate = capture_proc_.rate;
    config.channel_num = capture_proc_.channels;
    config.aec_enable = aec_.enable;
    config.aec_channel_mode = aec_.channel_mode;
    config.aec_level = aec_.level;
    config.aec_delay_mode = aec_.delay_mode;
    config.ans_enable = ans_.enable;
    config.ans_level = ans_.level;
    config.agc_enable = agc_.agc_enable;
    config.agc_target_level_dbfs = -agc_.target_gain_db;
    config.agc_max_gain_db = agc_.digital_gain_db;
    main_live_->init_with_config(config);
  }
  CreateAecx();
  rnnoise_->SetEnabled(true);
  rnnoise_->Initialize(1);
  rnnoise_->SetLevel(ans_.level);
  const bool mono = aecx_enabled_ || ans_.enable;
  gain_control_->initialize(
      mono ? 1 : static_cast<size_t>(std::max(capture_proc_.channels, 1)),
      capture_proc_.rate);
}

void VXDefaultPreProcessImpl::CreateAecx() {
  AecxConfig config;
  AecxOverrides overrides;
  overrides.fft_option = aec_.fft_using_neon;
  overrides.two_channel_render = aec_.ref_stereo;
  overrides.aec_delay_mode = aec_.delay_mode;
  overrides.aec_level = aec_.level;
  overrides.bgm_aec_level = aec_.bgm_level;
  ApplyAecxOverrides(overrides, &config);
  aecx_ = std::make_unique<AudioProcessor>(config, capture_proc_.rate);
  aecx_enabled_ = aec_.enable;
  aecx_->SetProcessingEnabled(aec_.enable);
  aecx_->SetEchoSuppressionLevel(aec_.level);
  aecx_->SetDelayMode(aec_.delay_mode);
  aecx_->SetNoiseSuppressionEnabled(ans_.enable && ans_.mode != 1);
  aecx_->SetNoiseSuppressionMode(ans_.mode != 0 ? 1 : 0);
  aecx_->SetNoiseSuppressionLevel(ans_.level);
  aecx_->SetVadEnabled(vad_.prep_vad_enable);
  aecx_->SetVadLevel(vad_.prep_vad_level);
}

void VXDefaultPreProcessImpl::set_front_aec_config(const AecConfig* config) {
  if (config == nullptr)
    return;
  nimbra::ScopedMutexLock render(&render_lock_);
  nimbra::ScopedMutexLock capture(&capture_lock_);
  if (front_live_ != nullptr && (config->enable != front_aec_.enable ||
                                 config->level != front_aec_.level ||
                                 config->delay_mode != front_aec_.delay_mode)) {
    AecLiveConfig live = front_live_->config();
    live.aec_enable = config->enable;
    live.aec_level = config->level;
    live.aec_delay_mode = config->delay_mode;
    front_live_->init_with_config(live);
  }
  front_aec_ = *config;
  PrepLog(nimbra::kVoiceLogInfo, kPrepTag, "set_front_aec_config",
          "front_aec_enable=%d,front_aec_mode=%d,front_aec_delay_mode=%d,"
          "front_aec_level=%d",
          front_aec_.enable, front_aec_.type, front_aec_.delay_mode,
          front_aec_.level);
}

void VXDefaultPreProcessImpl::set_aec_config(const AecConfig* config) {
  if (config == nullptr)
    return;
  nimbra::ScopedMutexLock render(&render_lock_);
  nimbra::ScopedMutexLock capture(&capture_lock_);
  if (main_live_ != nullptr &&
      (config->enable != aec_.enable || config->level != aec_.level ||
       config->delay_mode != aec_.delay_mode ||
       config->channel_mode != main_live_->GetChannelMode())) {
    AecLiveConfig live = main_live_->config();
    live.aec_enable = config->enable;
    live.aec_level = config->level;
    live.aec_delay_mode = config->delay_mode;
    live.aec_channel_mode = config->channel_mode;
    main_live_->init_with_config(live);
  }
  if (config->enable) {
    aec_ = *config;
    CreateAecx();
  } else {
    if (aecx_ != nullptr)
      aecx_->SetProcessingEnabled(false);
    aecx_enabled_ = false;
  }
  aec_ = *config;
  PrepLog(nimbra::kVoiceLogInfo, kPrepTag, "set_aec_config",
          "aec_enable=%d, aec_mode=%d, aec_channel_mode=%d, aec_delay_mode=%d, "
          "aec_level=%d, bgm_aec_level=%d",
          aec_.enable, aec_.type, aec_.channel_mode, aec_.delay_mode,
          aec_.level, aec_.bgm_level);
}

void VXDefaultPreProcessImpl::set_ans_config(const AnsConfig* config) {
  if (config == nullptr)
    return;
  nimbra::ScopedMutexLock render(&render_lock_);
  nimbra::ScopedMutexLock capture(&capture_lock_);
  if (main_live_ != nullptr && (config->mode == 1 || config->mode == 3)) {
    AecLiveConfig live = main_live_->config();
    live.ans_enable = config->enable;
    live.rnnoise_enable = config->enable && config->mode == 1;
    live.ans_level = config->level;
    main_live_->init_with_config(live);
  }
  if (config->enable) {
    ans_.level = config->level;
    ans_.enable = true;
    ans_.mode = config->mode;
    if (config->mode == 1) {
      rnnoise_->SetEnabled(true);
      rnnoise_->Initialize(1);
      rnnoise_->SetLevel(config->level);
      if (aecx_ != nullptr)
        aecx_->SetNoiseSuppressionEnabled(false);
    } else if (aecx_ != nullptr) {
      aecx_->SetNoiseSuppressionEnabled(true);
      aecx_->SetNoiseSuppressionMode(config->mode != 0 ? 1 : 0);
      aecx_->SetNoiseSuppressionLevel(config->level);
    } else {
      CreateAecx();
    }
  } else {
    ans_.enable = false;
    if (aecx_ != nullptr)
      aecx_->SetNoiseSuppressionEnabled(false);
  }
  ans_ = *config;
  PrepLog(nimbra::kVoiceLogInfo, kPrepTag, "set_ans_config",
          "ans_enable%d,ans_mode=%d", ans_.enable, ans_.mode);
}

void VXDefaultPreProcessImpl::set_agc_config(const AgcConfig* config) {
  if (config == nullptr)
    return;
  nimbra::ScopedMutexLock render(&render_lock_);
  nimbra::ScopedMutexLock capture(&capture_lock_);
  if (main_live_ != nullptr &&
      (config->agc_enable != agc_.agc_enable ||
       config->target_gain_db != agc_.target_gain_db ||
       config->digital_gain_db != agc_.digital_gain_db ||
       // The wrapper's own gain control follows agc_mode 2.
       (config->agc_mode == 2) != main_live_->config().agc_enable)) {
    AecLiveConfig live = main_live_->config();
    live.agc_enable = config->agc_mode == 2 && config->agc_enable;
    live.agc_target_level_dbfs = -config->target_gain_db;
    live.agc_max_gain_db = config->digital_gain_db;
    main_live_->init_with_config(live);
  }
  if (config->agc_enable) {
    if (config->agc_mode != agc_.agc_mode) {
      agc_.agc_mode = config->agc_mode;
      if (agc_manager_ != nullptr)
        agc_manager_->SetAnalogMode(config->agc_mode);
    }
    if (config->digital_gain_db != agc_.digital_gain_db) {
      agc_.digital_gain_db = config->digital_gain_db;
      if (agc_manager_ != nullptr)
        agc_manager_->SetMaxGainBase(config->digital_gain_db);
    }
    if (config->target_gain_db != agc_.target_gain_db) {
      agc_.target_gain_db = config->target_gain_db;
      // The gain control takes its target as dB below full scale.
      gain_control_->set_target_level(-config->target_gain_db);
    }
    if (config->limiter_enable != agc_.limiter_enable) {
      agc_.limiter_enable = config->limiter_enable;
      gain_control_->set_limiter_enabled(config->limiter_enable);
    }
  }
  agc_ = *config;
}

void VXDefaultPreProcessImpl::set_vad_config(const VadConfig* config) {
  if (config == nullptr)
    return;
  nimbra::ScopedMutexLock render(&render_lock_);
  nimbra::ScopedMutexLock capture(&capture_lock_);
  vad_ = *config;
  if (vad_.prep_vad_enable || aecx_ != nullptr) {
    if (aecx_ != nullptr) {
      aecx_->SetVadEnabled(vad_.prep_vad_enable);
      aecx_->SetVadLevel(vad_.prep_vad_level);
    } else {
      CreateAecx();
    }
  }
}

void VXDefaultPreProcessImpl::set_peltra_ns_config(
    const PeltraNsConfig* config) {
  if (config == nullptr)
    return;
  nimbra::ScopedMutexLock render(&render_lock_);
  nimbra::ScopedMutexLock capture(&capture_lock_);
  if (main_live_ != nullptr) {
    const AecLiveConfig& current = main_live_->config();
    if (current.peltra.enable != config->prep_peltra_ns_config ||
        current.peltra.wait_time != config->prep_peltra_wait_time ||
        current.peltra_domain != config->prep_peltra_ns_download_domain) {
      AecLiveConfig live = current;
      live.peltra.enable = config->prep_peltra_ns_config;
      live.peltra.wait_time = config->prep_peltra_wait_time;
      live.peltra_domain = config->prep_peltra_ns_download_domain;
      main_live_->init_with_config(live);
      peltra_ = *config;
    }
    return;
  }
  if (config->prep_peltra_ns_config &&
      (!peltra_.prep_peltra_ns_config ||
       peltra_.prep_peltra_wait_time != config->prep_peltra_wait_time ||
       peltra_.prep_peltra_ns_download_domain !=
           config->prep_peltra_ns_download_domain)) {
    peltra_ = *config;
  }
}

void VXDefaultPreProcessImpl::set_path_config(const PathConfig* config) {
  if (config == nullptr)
    return;
  nimbra::ScopedMutexLock render(&render_lock_);
  nimbra::ScopedMutexLock capture(&capture_lock_);
  if (config->enable)
    path_ = *config;
}

void VXDefaultPreProcessImpl::set_aecx_reset(bool reset) {
  nimbra::ScopedMutexLock capture(&capture_lock_);
  aecx_reset_ = reset;
}

int32_t VXDefaultPreProcessImpl::set_stream_delay_ms(int32_t delay_ms) {
  nimbra::ScopedMutexLock capture(&capture_lock_);
  stream_delay_ms_ = std::clamp(delay_ms, 0, kMaxStreamDelayMs);
  stream_delay_set_ = true;
  return (delay_ms < 0 || delay_ms > kMaxStreamDelayMs) ? kPrepFailed : kPrepOk;
}

void VXDefaultPreProcessImpl::set_capture_scenario(const int32_t& scenario) {
  scenario_ = scenario;
}

void VXDefaultPreProcessImpl::set_device_kind(const std::string& kind) {
  nimbra::ScopedMutexLock capture(&capture_lock_);
  device_kind_ = kind;
}

std::string VXDefaultPreProcessImpl::get_device_kind() const {
  nimbra::ScopedMutexLock capture(const_cast<pthread_mutex_t*>(&capture_lock_));
  return device_kind_;
}

void VXDefaultPreProcessImpl::reset() {
  nimbra::ScopedMutexLock capture(&capture_lock_);
}

int32_t VXDefaultPreProcessImpl::get_vad_activity() {
  nimbra::ScopedMutexLock capture(&capture_lock_);
  if (capture_buffer_ == nullptr)
    return -1;
  switch (capture_buffer_->VadActivity()) {
    case NBRAudioFrame::kVadActive:
      return 1;
    case NBRAudioFrame::kVadPassive:
      return 0;
    default:
      return -1;
  }
}

size_t VXDefaultPreProcessImpl::far_queue_size_a() const {
  return far_a_.queue != nullptr ? far_a_.queue->size() : 0;
}

size_t VXDefaultPreProcessImpl::far_queue_size_b() const {
  return far_b_.queue != nullptr ? far_b_.queue->size() : 0;
}

int32_t VXDefaultPreProcessImpl::ChannelChoice(size_t frame_channels) const {
  int32_t choice = mic_channel_.load();
  if ((choice == 255 || choice == 111) && frame_channels > 1)
    return -1;
  // A channel the frame does not have would make the copy read past it.
  if (choice != -1 &&
      (choice < 0 || static_cast<size_t>(choice) >= frame_channels))
    return -1;
  return choice;
}

// Statistics -----------------------------------------------------------------

const VoicePreProcessStats* VXDefaultPreProcessImpl::get_stats() {
  nimbra::ScopedMutexLock capture(&capture_lock_);
  VoicePreProcessStats s;
  s.scenario = scenario_.load();
  s.front_aec_enable = front_aec_.enable;
  s.front_aec_type = front_aec_.type;
  s.front_aec_level = front_aec_.level;
  if (front_aec_.enable && front_aec_.type == 8 && front_live_ != nullptr)
    s.front_aec_state = front_live_->GetStats()->delay_ms;
  s.aec_enable = aec_.enable;
  s.aec_type = aec_.type;
  s.aec_level = aec_.level;
  s.ans_enable = ans_.enable;
  s.ans_mode = ans_.mode;
  s.ans_level = ans_.level;
  s.agc_enable = agc_.agc_enable;
  s.agc_mode = agc_.agc_mode;
  const bool live_chain = aec_.type == 8;
  if (live_chain) {
    if (main_live_ != nullptr)
      s.aec_delay = main_live_->GetStats()->delay_ms;
  } else if (aecx_ != nullptr) {
    AecxStatistics aecx;
    aecx_->GetStatistics(&aecx);
    s.erl = static_cast<float>(aecx.echo_return_loss);
    s.erle = static_cast<float>(aecx.echo_return_loss_enhancement);
    s.aec_delay = aecx.delay_ms;
    s.aec_third_metric = aecx.reserved;
  }
  if (!live_chain) {
    if (ans_.mode == 0 || ans_.mode == 2)
      s.ns_level_db = NsLevelDbForLevel(ans_.level);
    else if (ans_.mode == 1)
      s.ns_level_db = rnnoise_->GetSuppressionDb();
    s.agc_gain_db = static_cast<float>(gain_control_->compression_gain());
  }
  s.input_rms_dbfs = RmsDbfsOf(input_meter_);
  s.input_duration = input_meter_.TotalDuration();
  s.input_energy = input_meter_.TotalEnergy();
  if (live_chain && main_live_ != nullptr) {
    AecLiveStats* live = main_live_->GetStats();
    s.aec_output_rms_dbfs = RmsDbfsOf(live->after_aec_level);
    s.aec_output_peak = live->after_aec_level.LevelFullRange();
    s.aec_output_duration = live->after_aec_level.TotalDuration();
    s.aec_output_energy = live->after_aec_level.TotalEnergy();
    s.ns_output_rms_dbfs = RmsDbfsOf(live->after_ns_level);
    s.ns_output_duration = live->after_ns_level.TotalDuration();
    s.ns_output_energy = live->after_ns_level.TotalEnergy();
    s.agc_output_rms_dbfs = RmsDbfsOf(live->output_level);
    s.agc_output_duration = live->output_level.TotalDuration();
    s.agc_output_energy = live->output_level.TotalEnergy();
    s.mic_rms_before = RmsDbfsOf(live->mic0_level);
    s.mic_rms_after = RmsDbfsOf(live->selected_mic_level);
    s.selected_mic_channel = live->selected_channel;
    s.aec_rtf = live->aec_rtf != nullptr ? live->aec_rtf->GetRtf() : 0.0;
    s.ns_rtf = live->ns_rtf != nullptr ? live->ns_rtf->GetRtf() : 0.0;
    s.agc_rtf = live->agc_rtf != nullptr ? live->agc_rtf->GetRtf() : 0.0;
    s.live_statistic = live->channel_mode;
  } else {
    s.aec_rtf = aec_rtf_.GetRtf();
    s.ns_rtf = ns_rtf_.GetRtf();
    s.agc_rtf = agc_rtf_.GetRtf();
    if (aecx_ != nullptr) {
      s.aec_output_rms_dbfs = RmsDbfsOf(after_aec_meter_);
      s.aec_output_peak = after_aec_meter_.LevelFullRange();
      s.aec_output_duration = after_aec_meter_.TotalDuration();
      s.aec_output_energy = after_aec_meter_.TotalEnergy();
    }
    if (ans_.enable) {
      s.ns_output_rms_dbfs = RmsDbfsOf(after_ns_meter_);
      s.ns_output_duration = after_ns_meter_.TotalDuration();
      s.ns_output_energy = after_ns_meter_.TotalEnergy();
    }
    if (agc_.agc_enable) {
      s.agc_output_rms_dbfs = RmsDbfsOf(after_agc_meter_);
      s.agc_output_duration = after_agc_meter_.TotalDuration();
      s.agc_output_energy = after_agc_meter_.TotalEnergy();
    }
    const int32_t setting = mic_channel_.load();
    s.selected_mic_channel =
        setting == 111 ? delay_line_->SelectedChannel() : setting;
    s.mic_rms_before = RmsDbfsOf(mic_before_meter_);
    s.mic_rms_after = RmsDbfsOf(mic_after_meter_);
  }
  s.mic_channel_setting = mic_channel_.load();
  s.prep_vad_enable = vad_.prep_vad_enable;
  s.prep_vad_enable_process = vad_.prep_vad_enable_process;
  s.prep_vad_level = vad_.prep_vad_level;
  if (spectrum_analyzer_ != nullptr) {
    s.analysis_ratio_1 = std::min(
        1.0, static_cast<double>(spectrum_analyzer_->GatedFrameRatio()));
    s.analysis_ratio_2 = std::min(
        1.0, static_cast<double>(spectrum_analyzer_->GatedLevelRatio()));
  }
  stats_ = s;
  return &stats_;
}

// Streams and buffers --------------------------------------------------------

void VXDefaultPreProcessImpl::CreateFarEnd(FarEnd* far,
                                           const PrepStreamFormat& proc,
                                           bool mono_processing) {
  if (far->format.channels <= 0) {
    far->buffer.reset();
    far->queue.reset();
    far->frame.reset();
    return;
  }
  const size_t frames = static_cast<size_t>(far->format.frames);
  const size_t channels = static_cast<size_t>(far->format.channels);
  far->buffer = std::make_unique<VoiceAudioBuffer>(
      frames, channels, static_cast<size_t>(proc.frames),
      mono_processing ? 1 : channels, frames);
  far->frame = std::make_unique<NBRAudioFrame>();
  far->queue = std::make_unique<nimbra::AudioFrameQueue>(
      static_cast<size_t>(std::max(aec_.render_reset_threshold, 1)));
  far->queue->Configure(frames, far->format.rate, channels);
}

void VXDefaultPreProcessImpl::CreateAudioBuff() {
  CreateFarEnd(&far_a_, far_proc_a_, false);
  CreateFarEnd(&far_b_, far_proc_b_, true);
  PrepLog(nimbra::kVoiceLogInfo, kPrepTag, "CreateAudioBuff",
          "CapStream num_frames %d, CapStream num_channels %d, "
          "capture_nonlocked_ num_frames %d, capture_nonlocked_ num_channels "
          "%d",
          capture_.frames, capture_.channels, capture_proc_.frames,
          capture_proc_.channels);
  capture_buffer_ = std::make_unique<VoiceAudioBuffer>(
      static_cast<size_t>(capture_.frames),
      static_cast<size_t>(capture_.channels),
      static_cast<size_t>(capture_proc_.frames),
      static_cast<size_t>(capture_.channels),
      static_cast<size_t>(capture_proc_.frames));
  buffers_created_ = true;
}

void VXDefaultPreProcessImpl::update_state(const PrepStreamFormat& capture,
                                           const PrepStreamFormat& far_a,
                                           const PrepStreamFormat& far_b) {
  capture_ = capture;
  far_a_.format = far_a;
  far_b_.format = far_b;
  const PrepStreamFormat old_proc = capture_proc_;
  const int32_t old_far_rate = far_proc_b_.rate;
  const int32_t old_split = split_rate_;
  capture_proc_.rate = CaptureProcessingRate(capture.rate);
  capture_proc_.channels = capture.channels;
  capture_proc_.frames = capture_proc_.rate / 100;
  PrepStreamFormat far_proc;
  far_proc.rate = capture_proc_.rate < 16001 ? 16000 : capture_proc_.rate;
  far_proc.channels = 1;
  far_proc.frames = far_proc.rate / 100;
  far_proc_a_ = far_proc;
  far_proc_b_ = far_proc;
  split_rate_ = (capture_proc_.rate == 32000 || capture_proc_.rate == 48000)
                    ? 16000
                    : capture_proc_.rate;
  const int w = nimbra::kVoiceLogWarning;
  PrepLog(w, kPrepTag, "update_state", "cap_proc_rate %d", capture.rate);
  PrepLog(w, kPrepTag, "update_state",
          "capture_nonlocked_ cap_proc_format sample_rate_hz %d",
          old_proc.rate);
  PrepLog(w, kPrepTag, "update_state", "ReverseProcStream sample_rate_hz %d",
          old_far_rate);
  PrepLog(w, kPrepTag, "update_state",
          "ReverseProcStream sample_rate_hz final %d", far_proc_b_.rate);
  PrepLog(w, kPrepTag, "update_state", "capture_nonlocked_ split_rate %d",
          old_split);
  PrepLog(w, kPrepTag, "update_state", "capture_nonlocked_ split_rate final %d",
          split_rate_);
  CreateAudioBuff();
}

// Render entries -------------------------------------------------------------

int32_t VXDefaultPreProcessImpl::RenderEntry(const NBRAudioFrame* frame,
                                             bool front) {
  if (frame == nullptr)
    return kPrepFailed;
  const int32_t scenario = scenario_.load();
  if (front && scenario != 1 && scenario != 2)
    return kPrepFailed;
  const int32_t rate = frame->sample_rate_hz();
  if (!SupportedRate(rate)) {
    int32_t& refused = front ? refused_front_ : refused_render_;
    if (++refused >= kRenderRefusedLogEvery) {
      PrepLog(nimbra::kVoiceLogWarning, kPrepTag,
              front ? "prep_process_front_render_frame"
                    : "prep_process_render_frame",
              front ? "front_render::not supported sample rate"
                    : ",render::not supported sample rate");
      refused = 0;
    }
    return kPrepFailed;
  }
  if (frame->num_channels() < 1)
    return kPrepFailed;
  FarEnd& far = front ? far_a_ : far_b_;
  PrepStreamFormat incoming;
  incoming.rate = rate;
  incoming.channels = static_cast<int32_t>(frame->num_channels());
  incoming.frames = rate / 100;
  if (incoming != far.format || !buffers_created_) {
    nimbra::ScopedMutexLock capture(&capture_lock_);
    if (front)
      update_state(capture_, incoming, far_b_.format);
    else
      update_state(capture_, far_a_.format, incoming);
    if (front) {
      PrepLog(nimbra::kVoiceLogDebug, kPrepTag,
              "prep_process_front_render_frame",
              "Stream change and update state;ret:%d", 0);
    }
  }
  if (static_cast<int32_t>(frame->samples_per_channel()) != far.format.frames)
    return kPrepWrongFrameLength;
  const AecConfig& config = front ? front_aec_ : aec_;
  VAAecLiveImpl* live = front ? front_live_.get() : main_live_.get();
  // The queue route follows the main canceller's type: it feeds AEC3X.
  if (aec_.type == 3) {
    if (far.queue == nullptr)
      return kPrepOk;
    far.queue->Push(frame);
  } else if (config.type != 8) {
    return kPrepOk;
  } else {
    if (far.buffer == nullptr)
      return kPrepFailed;
    far.buffer->LoadFrame(*frame, -1);
    if (config.enable && live != nullptr)
      live->ProcessRender(far.buffer.get());
  }
  (front ? far_a_seen_ : far_b_seen_) = true;
  return kPrepOk;
}

int32_t VXDefaultPreProcessImpl::prep_process_front_render_frame(
    const NBRAudioFrame* frame) {
  nimbra::ScopedMutexLock render(&render_lock_);
  return RenderEntry(frame, true);
}

int32_t VXDefaultPreProcessImpl::prep_process_render_frame(
    const NBRAudioFrame* frame) {
  nimbra::ScopedMutexLock render(&render_lock_);
  return RenderEntry(frame, false);
}

// Capture entry --------------------------------------------------------------

void VXDefaultPreProcessImpl::PopFarEnd(FarEnd* far,
                                        const PrepStreamFormat& proc,
                                        bool seen,
                                        bool* underrun,
                                        int32_t* max_fill,
                                        bool is_front) {
  if (far->queue == nullptr || aec_.type != 3 || far->buffer == nullptr)
    return;
  const int32_t fill = static_cast<int32_t>(far->queue->size());
  if (fill > *max_fill)
    *max_fill = fill;
  far->queue->Pop(far->frame.get());
  *underrun = far->queue->underrun();
  far->buffer->LoadFrame(*far->frame, -1);
  if (aec_.enable && seen && aecx_ != nullptr) {
    if (proc.rate == 48000 || proc.rate == 32000)
      far->buffer->SplitBands();
    aecx_->FeedRender(*far->buffer, is_front);
  }
}

void VXDefaultPreProcessImpl::AdjustLiveChannelModes(size_t channels) {
  const int32_t scenario = scenario_.load();
  const bool any_stage = aec_.enable || ans_.enable || agc_.agc_enable;
  if (main_live_ != nullptr && any_stage) {
    const int32_t mode = main_live_->GetChannelMode();
    if (channels == 1) {
      if (mode != 1)
        main_live_->SetChannelMode(1);
    } else if (channels == 2) {
      if (device_kind_ == "usb-headset") {
        if (mode == 0 || mode == 1 || mode == 5)
          main_live_->SetChannelMode(6);
      } else if (device_kind_ == "headset") {
        if (mode == 0 || mode == 1 || mode == 4 || mode == 5)
          main_live_->SetChannelMode(6);
      } else if (device_kind_ == "speakerphone") {
        if (mode == 0 || mode == 1 || mode == 4)
          main_live_->SetChannelMode(2);
      }
    }
  }
  if ((scenario == 1 || scenario == 2) && front_aec_.type == 8 &&
      front_aec_.enable && front_live_ != nullptr && channels == 1 &&
      front_live_->GetChannelMode() != 1) {
    front_live_->SetChannelMode(1);
  }
}

int32_t VXDefaultPreProcessImpl::prep_process_capture_frame(
    NBRAudioFrame* frame) {
  if (frame == nullptr)
    return kPrepFailed;
  const int32_t rate = frame->sample_rate_hz();
  if (!SupportedRate(rate)) {
    nimbra::ScopedMutexLock capture(&capture_lock_);
    if (refused_capture_ == 0) {
      PrepLog(nimbra::kVoiceLogWarning, kPrepTag, "prep_process_capture_frame",
              "capture::not supported sample rate %d", rate);
    }
    if (++refused_capture_ >= kCaptureRefusedLogEvery)
      refused_capture_ = 0;
    return kPrepFailed;
  }
  PrepStreamFormat incoming;
  incoming.rate = rate;
  incoming.channels = static_cast<int32_t>(frame->num_channels());
  incoming.frames = rate / 100;
  if (incoming.channels < 1)
    return kPrepFailed;
  {
    nimbra::ScopedMutexLock render(&render_lock_);
    nimbra::ScopedMutexLock capture(&capture_lock_);
    if (incoming != capture_ || !buffers_created_) {
      update_state(incoming, far_a_.format, far_b_.format);
      ApplyConfiguration();
    }
    // The wrappers' channel modes follow the frame. Changing one takes the
    // render-side lock, so it happens here, where that lock is already held
    // ahead of the capture-side lock.
    if (static_cast<int32_t>(frame->samples_per_channel()) == capture_.frames)
      AdjustLiveChannelModes(frame->num_channels());
  }
  nimbra::ScopedMutexLock capture(&capture_lock_);
  if (static_cast<int32_t>(frame->samples_per_channel()) != capture_.frames)
    return kPrepFailed;
  if (capture_buffer_ == nullptr)
    return kPrepFailed;
  if (aecx_reset_ && aec_.type == 3) {
    NBRAudioFrame discard;
    if (far_a_.queue != nullptr) {
      while (far_a_.queue->size() > 0)
        far_a_.queue->Pop(&discard);
    }
    if (far_b_.queue != nullptr) {
      while (far_b_.queue->size() > 0)
        far_b_.queue->Pop(&discard);
    }
    CreateAecx();
    PrepLog(nimbra::kVoiceLogWarning, kPrepTag, "prep_process_capture_frame",
            "aecx is reseted");
    aecx_reset_ = false;
  }
  ++frames_since_report_;
  PopFarEnd(&far_a_, far_proc_a_, far_a_seen_, &underrun_a_, &max_fill_a_,
            true);
  PopFarEnd(&far_b_, far_proc_b_, far_b_seen_, &underrun_b_, &max_fill_b_,
            false);
  if (frames_since_report_ >= kFarReportFrames) {
    PrepLog(nimbra::kVoiceLogError, kPrepReportTag,
            "prep_process_capture_frame",
            "[aecX]: first max render frame: %d, second max render frame: %d, "
            "aec_render_rst_thld: %d",
            max_fill_a_, max_fill_b_, aec_.render_reset_threshold);
    max_fill_a_ = 0;
    max_fill_b_ = 0;
    frames_since_report_ = 0;
  }
  const int32_t scenario = scenario_.load();
  if (aec_.enable && far_a_seen_ && scenario == 2)
    delay_line_->DelayFrame(frame, kDelayLineFrames);

  capture_buffer_->LoadFrame(*frame, ChannelChoice(frame->num_channels()));
  const int32_t result = aec_.type == 8 ? RunLiveChain() : RunModularChain();
  if (result != kPrepOk)
    return kPrepFailed;
  capture_buffer_->StoreFrame(frame, true);
  stream_delay_set_ = false;
  return kPrepOk;
}

int32_t VXDefaultPreProcessImpl::RunLiveChain() {
  VoiceAudioBuffer* buffer = capture_buffer_.get();
  modular_stage_ran_ = false;
  input_meter_.ComputeLevelFullBand(*buffer, kBlockSeconds);
  MeterChannelZero(&input_meter_, buffer);
  const int32_t scenario = scenario_.load();
  int64_t front_ns = 0;
  int64_t main_ns = 0;
  if ((scenario == 1 || scenario == 2) && front_aec_.type == 8 &&
      front_aec_.enable && front_live_ != nullptr) {
    const int64_t start = SteadyNs();
    front_live_->aec_live_process_capture(buffer);
    front_ns = SteadyNs() - start;
  }
  after_front_meter_.ComputeLevelFullBand(*buffer, kBlockSeconds);
  if (main_live_ != nullptr &&
      (aec_.enable || ans_.enable || agc_.agc_enable)) {
    const int64_t start = SteadyNs();
    main_live_->aec_live_process_capture(buffer);
    main_ns = SteadyNs() - start;
  }
  front_rtf_.AddSample(front_ns, kBlockNs);
  aec_rtf_.AddSample(main_ns, kBlockNs);
  ns_rtf_.AddSample(0, kBlockNs);
  agc_rtf_.AddSample(0, kBlockNs);
  return kPrepOk;
}

int32_t VXDefaultPreProcessImpl::RunModularChain() {
  VoiceAudioBuffer* buffer = capture_buffer_.get();
  modular_stage_ran_ = true;
  const int32_t proc_rate = capture_proc_.rate;
  const bool split_rate = proc_rate == 48000 || proc_rate == 32000;
  const bool agc_analysis =
      agc_.agc_enable && (agc_.agc_mode == 0 || agc_.agc_mode == 1);

  if (buffer->ChannelCount() == 2 && aec_.enable &&
      mic_combine_enable_.load()) {
    MeterChannelZero(&mic_before_meter_, buffer);
    select_mic_->select_mic_combine_capture(buffer);
    MeterChannelZero(&mic_after_meter_, buffer);
  }
  const bool run_aecx =
      aec_.enable || (ans_.enable && ans_.mode != 1) || vad_.prep_vad_enable;
  if (aec_.enable && aec_.type == 3 && aecx_ != nullptr)
    aecx_->CheckSaturation(*buffer);
  if (agc_analysis && agc_manager_ != nullptr) {
    agc_manager_->AnalyzeClipping(buffer->FullBandI16Const()[0],
                                  buffer->ChannelCount(),
                                  static_cast<size_t>(capture_proc_.frames));
  }
  if (aec_.enable || ans_.enable)
    buffer->SetChannelCount(1);
  int64_t agc_ns = 0;
  bool merge = false;
  if (agc_.agc_enable || aec_.enable || ans_.enable || vad_.prep_vad_enable) {
    if (split_rate)
      buffer->SplitBands();
    merge = true;
    if (agc_analysis) {
      const int64_t start = SteadyNs();
      gain_control_->analyze_capture(buffer);
      agc_ns += SteadyNs() - start;
    }
  }
  input_meter_.ComputeLevelLowBand(*buffer, kBlockSeconds);
  int64_t aec_ns = 0;
  if (run_aecx && aecx_ != nullptr) {
    const int64_t start = SteadyNs();
    aecx_->ProcessCapture(buffer, far_a_seen_, far_b_seen_, underrun_a_,
                          underrun_b_);
    aec_ns = SteadyNs() - start;
    after_aec_meter_.ComputeLevelLowBand(*buffer, kBlockSeconds);
  }
  int64_t ns_ns = 0;
  rnnoise_values_.clear();
  if (ans_.enable && ans_.mode == 1) {
    const int64_t start = SteadyNs();
    // Into the kept vector: no allocation per frame.
    rnnoise_->ProcessInto(buffer, &rnnoise_values_);
    ns_ns = SteadyNs() - start;
    after_ns_meter_.ComputeLevelLowBand(*buffer, kBlockSeconds);
  }
  if (vad_.prep_vad_enable && aecx_ != nullptr) {
    buffer->SetVadActivity(aecx_->GetVadState() != 2
                               ? NBRAudioFrame::kVadActive
                               : NBRAudioFrame::kVadPassive);
  }
  if (agc_.agc_enable) {
    const int64_t start = SteadyNs();
    if (agc_manager_ != nullptr) {
      agc_manager_->Process(buffer->ChannelsOfBandI16Const(0)[0],
                            buffer->FramesPerBand(), split_rate_);
    }
    const int32_t gain_result = gain_control_->process_capture(
        buffer, aecx_ != nullptr && aecx_->echo_started());
    agc_ns += SteadyNs() - start;
    if (gain_result != 0)
      return kPrepFailed;
    after_agc_meter_.ComputeLevelLowBand(*buffer, kBlockSeconds);
  }
  if (merge && split_rate)
    buffer->MergeBands();
  if (spectrum_analyzer_ != nullptr && vad_.prep_vad_enable_process) {
    bool flag = false;
    if (vad_.prep_vad_enable && aecx_ != nullptr) {
      spectrum_analyzer_->SetDelay(4);
      flag = aecx_->GetVadState() == 0;
    }
    spectrum_analyzer_->Process(buffer, rnnoise_values_, flag);
  }
  front_rtf_.AddSample(0, kBlockNs);
  aec_rtf_.AddSample(aec_ns, kBlockNs);
  ns_rtf_.AddSample(ns_ns, kBlockNs);
  agc_rtf_.AddSample(agc_ns, kBlockNs);
  return kPrepOk;
}

}  // namespace nbr
