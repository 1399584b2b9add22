#include "voice/aec/live/va_aeclive_impl.h"

#include <string.h>

#include <algorithm>
#include <chrono>
#include <new>
#include <vector>

#include "voice/aec/live/frame_fifo.h"
#include "voice/base/voice_checks.h"
#include "voice/base/voice_log.h"
#include "voice/base/voice_mutex.h"
#include "voice/common/voice_audio_buffer.h"
#include "voice/dsp/dual_mic_combiner.h"
#include "voice/dsp/speech_leveler.h"
#include "voice/ns/rnnoise_suppression_impl.h"

namespace nbr {

namespace {

constexpr char kLiveClass[] = "VAAecLiveImpl";
constexpr char kLiveSource[] = "va_aeclive_impl";
constexpr double kLiveBlockNs = 10000000.0;

// Leveler parameter ids.
constexpr int32_t kLiveLevelerTarget = 0;
constexpr int32_t kLiveLevelerGate = 1;
constexpr int32_t kLiveLevelerMaxGain = 2;
constexpr int32_t kLiveLevelerFullScale = 5;

void LiveLogError(const char* operation, const char* what, int32_t value) {
  nimbra::VoiceLogPrintf(nimbra::GetVoiceLogHandler(), 0,
                         nimbra::kVoiceLogError, "[%s][%s][::%s] %s: %d",
                         nimbra::kVoiceLogModule, kLiveClass, operation, what,
                         value);
}

int64_t LiveNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool LiveTouchesSecondChannel(int32_t mode) {
  return mode >= 2 && mode <= 7;
}

}  // namespace

int32_t VAAecLiveImpl::ChannelsForMode(int32_t mode, int32_t channel_num) {
  static const int32_t kChannels[7] = {1, 1, 1, 2, 2, 1, 2};
  if (mode >= 1 && mode <= 7)
    return kChannels[mode - 1];
  return channel_num;
}

VAAecLiveImpl::VAAecLiveImpl(pthread_mutex_t* capture_lock,
                             pthread_mutex_t* render_lock)
    : capture_lock_(capture_lock), render_lock_(render_lock) {
  stats_.aec_rtf.reset(new AudioRtfMeter());
  stats_.ns_rtf.reset(new AudioRtfMeter());
  stats_.agc_rtf.reset(new AudioRtfMeter());
}

VAAecLiveImpl::~VAAecLiveImpl() {
  Release();
}

int32_t VAAecLiveImpl::EffectiveMode() const {
  const int32_t mode = config_.aec_channel_mode;
  if (config_.channel_num < 2 && LiveTouchesSecondChannel(mode))
    return 1;
  return mode;
}

void VAAecLiveImpl::SetNoCancellerStats() {
  stats_.delay_ms = -1;
  stats_.erle_db = -1.0f;
  stats_.capture_to_render_db = -1.0f;
  stats_.selected_channel = 0;
}

void VAAecLiveImpl::ReleaseLocked() {
  initialised_ = false;
  if (combiner_ != nullptr) {
    combiner_free(combiner_);
    combiner_ = nullptr;
  }
  if (aec_) {
    VexoAecFree(aec_.get());
    aec_.reset();
  }
  if (leveler_ != nullptr) {
    leveler_free(leveler_);
    leveler_ = nullptr;
  }
  fifo_.reset();
  render_mono_.reset();
  near_in_.reset();
  aec_out_.reset();
  far_frame_.reset();
  rnnoise_.reset();
  aec_created_ = false;
  agc_active_ = false;
  ns_active_ = false;
  selected_channel_ = 0;
  SetNoCancellerStats();
}

void VAAecLiveImpl::Release() {
  nimbra::ScopedMutexLock render(render_lock_);
  nimbra::ScopedMutexLock capture(capture_lock_);
  ReleaseLocked();
}

bool VAAecLiveImpl::init_with_config(AecLiveConfig& config) {
  nimbra::ScopedMutexLock render(render_lock_);
  nimbra::ScopedMutexLock capture(capture_lock_);
  ReleaseLocked();

  if (config.agc_target_level_dbfs > 0)
    config.agc_target_level_dbfs = 0;
  config_ = config;
  const AecLiveConfig& c = config_;
  if ((c.sample_rate != 48000 && c.sample_rate != 16000) ||
      c.channel_num <= 0 || c.aec_level < -1 || c.ans_level < 0 ||
      c.agc_max_gain_db < 0) {
    nimbra::VoiceLogPrintf(
        nimbra::GetVoiceLogHandler(), 0, nimbra::kVoiceLogError,
        "[%s][%s][::%s] aec live param invalid, sample_rate=%d, "
        "channel_num=%d, aec_enable=%d, aec_level=%d, aec_delay_mode=%d, "
        "ans_enable=%d, ans_level=%d, agc_enable=%d, "
        "agc_target_level_dbfs=%d, agc_max_gain_db=%d",
        nimbra::kVoiceLogModule, kLiveClass, "init_with_config",
        config.sample_rate, config.channel_num, config.aec_enable ? 1 : 0,
        config.aec_level, config.aec_delay_mode, config.ans_enable ? 1 : 0,
        config.ans_level, config.agc_enable ? 1 : 0,
        config.agc_target_level_dbfs, config.agc_max_gain_db);
    return false;
  }

  frame_length_internal_ = c.sample_rate / 100;
  mode_ = EffectiveMode();
  aec_channels_ = ChannelsForMode(mode_, c.channel_num);

  VexoAecSettings settings;
  settings.sample_rate_hz = c.sample_rate;
  settings.capture_channels = aec_channels_;
  settings.render_channels = 1;
  settings.output_channels = aec_channels_;
  settings.delay_mode = c.aec_delay_mode;
  settings.aec_enable = c.aec_enable ? 1 : 0;
  settings.aec_level = c.aec_level;
  settings.ans_enable = (c.ans_enable && c.ans_level != 0) ? 1 : 0;
  settings.ans_level = c.ans_level;
  settings.two_mic_select = mode_ == 5 ? 1 : 0;

  if (mode_ == 6) {
    combiner_ = combiner_create();
    if (combiner_ == nullptr) {
      LiveLogError("init_with_config", "aec live combiner create error", -1);
      ReleaseLocked();
      return false;
    }
    combiner_set_param(combiner_, 0, 32767.0f);
    combiner_set_mode(combiner_, 1);
  }

  if (c.aec_enable || c.ans_enable) {
    VexoAecConfig aec_config;
    const int32_t r = VexoAecBuildConfig(settings, 10, &aec_config);
    if (r != 0) {
      LiveLogError("init_with_config", "aec live set param error", r);
      ReleaseLocked();
      return false;
    }
    aec_.reset(new (std::nothrow) VexoAecState());
    const int32_t init =
        aec_ ? VexoAecInit(&aec_config, aec_.get()) : kVexoAecInitNoMemory;
    if (init != 0) {
      // A canceller that could not be built is not run half-built.
      LiveLogError("init_with_config", "aec live init error", init);
      ReleaseLocked();
      return false;
    }
    aec_created_ = true;
  }

  if (c.rnnoise_enable) {
    rnnoise_.reset(new RNNoiseSuppressionImpl(capture_lock_));
    rnnoise_->SetEnabled(true);
    rnnoise_->Initialize(static_cast<uint64_t>(aec_channels_));
    rnnoise_->SetLevel(2);
    ns_active_ = true;
  }

  if (c.agc_enable) {
    leveler_ = leveler_create(static_cast<size_t>(aec_channels_),
                              static_cast<float>(c.sample_rate));
    if (leveler_ == nullptr) {
      LiveLogError("init_with_config", "aec live leveler create error", -1);
      ReleaseLocked();
      return false;
    }
    leveler_set_param(leveler_, kLiveLevelerFullScale, 32768.0f);
    leveler_set_param(leveler_, kLiveLevelerTarget,
                      static_cast<float>(c.agc_target_level_dbfs));
    leveler_set_param(leveler_, kLiveLevelerMaxGain,
                      static_cast<float>(c.agc_max_gain_db));
    if (c.agc_mode != 0) {
      leveler_set_param(leveler_, kLiveLevelerGate,
                        c.agc_mode == 1 ? -50.0f : -40.0f);
      agc_active_ = true;
    }
  }

  fifo_.reset(new FrameFifo(frame_length_internal_, c.render_fifo_depth, 2,
                            true, false, c.render_fifo_drain));
  if (!fifo_->valid()) {
    LiveLogError("init_with_config", "aec live render queue error",
                 c.render_fifo_depth);
    ReleaseLocked();
    return false;
  }

  const size_t frame = static_cast<size_t>(frame_length_internal_);
  const size_t channels = static_cast<size_t>(aec_channels_);
  render_mono_.reset(new int16_t[frame]());
  near_in_.reset(new int16_t[frame * channels]());
  far_frame_.reset(new int16_t[frame]());
  aec_out_.reset(new int16_t[frame * channels]());

  stats_.after_aec_level.Clear();
  stats_.after_ns_level.Clear();
  stats_.output_level.Clear();
  stats_.mic0_level.Clear();
  stats_.selected_mic_level.Clear();
  stats_.aec_rtf.reset(new AudioRtfMeter());
  stats_.ns_rtf.reset(new AudioRtfMeter());
  stats_.agc_rtf.reset(new AudioRtfMeter());
  render_cut_logged_ = false;
  initialised_ = true;
  return true;
}

void VAAecLiveImpl::ProcessRender(VoiceAudioBuffer* buffer) {
  nimbra::ScopedMutexLock render(render_lock_);
  if (!initialised_ || buffer == nullptr)
    return;
  int32_t n = static_cast<int32_t>(buffer->FrameCount());
  const int32_t c = static_cast<int32_t>(buffer->ChannelCount());
  if (n > frame_length_internal_) {
    if (!render_cut_logged_) {
      nimbra::VoiceLogPrintf(
          nimbra::GetVoiceLogHandler(), 0, nimbra::kVoiceLogWarning,
          "[%s][%s][::%s] far-end frame of %d samples cut to %d",
          nimbra::kVoiceLogModule, kLiveClass, "ProcessRender", n,
          frame_length_internal_);
      render_cut_logged_ = true;
    }
    n = frame_length_internal_;
  }
  int16_t* mono = render_mono_.get();
  if (n > 0) {
    if (c <= 0) {
      memset(mono, 0, static_cast<size_t>(n) * sizeof(int16_t));
    } else {
      const int16_t* const* channels = buffer->FullBandI16Const();
      for (int32_t i = 0; i < n; ++i) {
        int32_t sum = 0;
        for (int32_t ch = 0; ch < c; ++ch)
          sum += channels[ch][i];
        mono[i] = static_cast<int16_t>(sum / c);
      }
    }
  }
  fifo_->Push(mono, n);
}

void VAAecLiveImpl::FillNearInput(VoiceAudioBuffer* buffer,
                                  int32_t mode,
                                  int32_t n) {
  const bool two = buffer->ChannelCount() >= 2;
  int16_t* near = near_in_.get();
  if (two && mode == 6) {
    float* const* f = buffer->FullBandF();
    const float* inputs[2] = {f[0], f[1]};
    combiner_process(combiner_, inputs, f[0], static_cast<size_t>(n));
    memcpy(near, buffer->FullBandI16Const()[0],
           static_cast<size_t>(n) * sizeof(int16_t));
    return;
  }
  const int16_t* const* ch = buffer->FullBandI16Const();
  if (two && (mode == 2 || mode == 3)) {
    memcpy(near, ch[mode == 3 ? 1 : 0],
           static_cast<size_t>(n) * sizeof(int16_t));
    return;
  }
  const int32_t cc = aec_channels_;
  for (int32_t j = 0; j < cc; ++j) {
    for (int32_t k = 0; k < n; ++k)
      near[k * cc + j] = ch[j][k];
  }
}

void VAAecLiveImpl::UpdateMeter(AudioLevelMeter* meter,
                                VoiceAudioBuffer* buffer,
                                int n) {
  meter->ComputeLevelFullBand(*buffer, 0.01);
  meter->UpdateRmsLevel(buffer->FullBandI16Const()[0], static_cast<size_t>(n));
}

void VAAecLiveImpl::aec_live_process_capture(VoiceAudioBuffer* buffer) {
  nimbra::ScopedMutexLock capture(capture_lock_);
  if (!initialised_ || buffer == nullptr)
    return;
  using nimbra::voice_checks_internal::CheckOp;
  const int32_t c = static_cast<int32_t>(buffer->ChannelCount());
  const int32_t n = static_cast<int32_t>(buffer->FrameCount());
  // A frame of another shape cannot be processed as configured: it passes
  // unchanged.
  if (!CheckOp(c == config_.channel_num, kLiveSource, 283,
               "num_channels == config_.channel_num", c, config_.channel_num))
    return;
  if (!CheckOp(n == frame_length_internal_, kLiveSource, 284,
               "num_frames == frame_length_internal_", n,
               frame_length_internal_))
    return;

  fifo_->Pop(far_frame_.get(), n);
  const int32_t mode = mode_;

  int64_t aec_ns = 0;
  if (aec_created_) {
    FillNearInput(buffer, mode, n);
    const int64_t start = LiveNowNs();
    const int32_t ret = VexoAecProcess(near_in_.get(), far_frame_.get(),
                                       aec_out_.get(), n, aec_.get());
    if (!CheckOp(ret == 0, kLiveSource, 311, "ret == 0", ret, 0))
      return;
    stats_.erle_db = aec_->erle_db[0];
    stats_.capture_to_render_db = aec_->capture_to_render_db[0];
    aec_ns = LiveNowNs() - start;
    VexoAecGetSpeechFlag(aec_.get());

    if (mode == 5) {
      const int32_t choice = VexoAecGetSelectedMic(aec_.get());
      if (choice != selected_channel_) {
        nimbra::VoiceLogPrintf(
            nimbra::GetVoiceLogHandler(), 0, nimbra::kVoiceLogInfo,
            "[%s][%s][::%s] aec_live_get_mic_selected_channel frome %d to %d",
            nimbra::kVoiceLogModule, "NBRAudioPreProcessImpl",
            "aec_live_process_capture", selected_channel_, choice);
      }
      selected_channel_ = choice;
      const int16_t* const* ch = buffer->FullBandI16Const();
      const int32_t sel = std::min(std::max(choice, 0), c - 1);
      stats_.mic0_level.UpdateRmsLevel(ch[0], static_cast<size_t>(n));
      stats_.selected_mic_level.UpdateRmsLevel(ch[sel], static_cast<size_t>(n));
    }

    int16_t* const* out = buffer->FullBandI16();
    const int32_t cc = aec_channels_;
    const int16_t* processed = aec_out_.get();
    for (int32_t j = 0; j < cc; ++j) {
      for (int32_t k = 0; k < n; ++k)
        out[j][k] = processed[k * cc + j];
    }
  }
  UpdateMeter(&stats_.after_aec_level, buffer, n);

  int64_t ns_ns = 0;
  if (ns_active_) {
    const int64_t start = LiveNowNs();
    const bool split =
        config_.sample_rate == 48000 || config_.sample_rate == 32000;
    if (split)
      buffer->SplitBands();
    rnnoise_->Process(buffer);
    if (split)
      buffer->MergeBands();
    ns_ns = LiveNowNs() - start;
  }
  UpdateMeter(&stats_.after_ns_level, buffer, n);

  int64_t agc_ns = 0;
  if (agc_active_) {
    const int64_t start = LiveNowNs();
    leveler_set_activity(leveler_, 1);
    float* const* f = buffer->FullBandF();
    leveler_process(leveler_, f, f,
                    static_cast<size_t>(frame_length_internal_));
    agc_ns = LiveNowNs() - start;
  }

  if ((mode == 2 || mode == 3 || mode == 6) && c >= 2) {
    int16_t* const* ch = buffer->FullBandI16();
    memcpy(ch[1], ch[0], static_cast<size_t>(n) * sizeof(int16_t));
  }

  stats_.aec_rtf->AddSample(aec_ns, kLiveBlockNs);
  stats_.ns_rtf->AddSample(ns_ns, kLiveBlockNs);
  stats_.agc_rtf->AddSample(agc_ns, kLiveBlockNs);
  UpdateMeter(&stats_.output_level, buffer, n);

  stats_.channel_mode = config_.aec_channel_mode;
  stats_.selected_channel = (config_.aec_enable && aec_created_)
                                ? VexoAecGetSelectedMic(aec_.get())
                                : 0;
  stats_.delay_ms = aec_created_ ? VexoAecGetDelayMs(aec_.get()) : -1;
}

int32_t VAAecLiveImpl::GetChannelMode() const {
  return config_.aec_channel_mode;
}

bool VAAecLiveImpl::SetChannelMode(int32_t mode) {
  nimbra::ScopedMutexLock render(render_lock_);
  nimbra::ScopedMutexLock capture(capture_lock_);
  config_.aec_channel_mode = mode;
  AecLiveConfig copy = config_;
  return init_with_config(copy);
}

bool VAAecLiveImpl::Reconfigure() {
  nimbra::ScopedMutexLock render(render_lock_);
  nimbra::ScopedMutexLock capture(capture_lock_);
  AecLiveConfig copy = config_;
  return init_with_config(copy);
}

int32_t VAAecLiveImpl::GetSelectedChannel() {
  nimbra::ScopedMutexLock capture(capture_lock_);
  return aec_ ? VexoAecGetSelectedMic(aec_.get()) : 0;
}

}  // namespace nbr
