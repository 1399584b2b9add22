#include "voice/aec/aecx/audio_processor.h"

#include <string.h>

#include <algorithm>

#include "voice/base/voice_log.h"
#include "voice/ns/ns_core.h"

namespace nbr {

namespace {

const char kAudioProcessorClass[] = "AudioProcessor";

// Bands of a supported rate; 0 for any other rate.
int64_t ProcessorBandCount(int32_t rate) {
  switch (rate) {
    case 8000:
    case 16000:
      return 1;
    case 32000:
    case 44100:
      return 2;
    case 48000:
      return 3;
    default:
      return 0;
  }
}

// The classic suppressor works on the 160-sample lowest band of every
// supported rate: it is initialised for the rate with that band layout
// (44.1 kHz has the two bands of 32 kHz, 8 kHz frames are processed in the
// 16 kHz band).
int ProcessorNsRate(int32_t rate) {
  switch (rate) {
    case 8000:
      return 16000;
    case 44100:
      return 32000;
    default:
      return rate;
  }
}

}  // namespace

void CallJitterStats::RecordRender() {
  if (last_was_render) {
    run_length += 1;
  } else {
    if (proper_call_seen) {
      capture_run_max = std::max(capture_run_max, run_length);
      capture_run_min = std::min(capture_run_min, run_length);
    }
    run_length = 1;
  }
  last_was_render = true;
}

void CallJitterStats::RecordCapture() {
  if (last_was_render) {
    if (proper_call_seen) {
      render_run_max = std::max(render_run_max, run_length);
      render_run_min = std::min(render_run_min, run_length);
    }
    run_length = 1;
    last_was_render = false;
    proper_call_seen = true;
  } else {
    run_length += 1;
  }
  if (!proper_call_seen)
    return;
  frames += 1;
  if (frames >= kWindowFrames)
    Reset();
}

CaptureDelayLine::CaptureDelayLine(int64_t bands,
                                   int64_t frame_length,
                                   int64_t length)
    : frame_length_(frame_length),
      length_(std::max<int64_t>(length, 0)),
      lines_(static_cast<size_t>(std::max<int64_t>(bands, 0)),
             std::vector<float>(static_cast<size_t>(length_), 0.0f)) {}

void CaptureDelayLine::Run(float* const* bands,
                           int64_t band_count,
                           int64_t count) {
  if (length_ <= 0 || bands == nullptr)
    return;
  const int64_t n = std::min(count, frame_length_);
  const int64_t used = std::min<int64_t>(band_count, lines_.size());
  int64_t position = index_;
  for (int64_t b = 0; b < used; ++b) {
    float* samples = bands[b];
    if (samples == nullptr)
      continue;
    std::vector<float>& line = lines_[b];
    position = index_;
    for (int64_t i = 0; i < n; ++i) {
      std::swap(samples[i], line[position]);
      position = position + 1 == length_ ? 0 : position + 1;
    }
  }
  index_ = position;
}

AudioProcessor::AudioProcessor(const AecxConfig& config, int32_t rate)
    : config_(config), rate_(rate), band_count_(ProcessorBandCount(rate)) {
  if (band_count_ == 0) {
    nimbra::VoiceLogPrintf(
        nimbra::GetVoiceLogHandler(), 0, nimbra::kVoiceLogError,
        "[%s][%s][::%s] unsupported sample rate %d: the canceller stays "
        "inert",
        nimbra::kVoiceLogModule, kAudioProcessorClass, "AudioProcessor",
        static_cast<int>(rate));
    return;
  }
  render_slots_ = config_.two_channel_render ? 2 : 1;
  const size_t bands = static_cast<size_t>(band_count_);
  band_framer_.reset(new BlockFramer(1, band_count_));
  front_bands_.assign(bands,
                      std::vector<float>(render_slots_ * kFrameLength, 0.0f));
  main_bands_ = front_bands_;
  capture_bands_.assign(bands, std::vector<float>(kFrameLength, 0.0f));
  capture_views_.assign(bands, BandView());
  capture_delay_.reset(new CaptureDelayLine(
      band_count_, kFrameLength, config_.delay.capture_delay_samples));
  call_stats_.Reset();
  fft_.Init(kTransformLength);
  overlap_.assign(bands * kTransformLength, 0.0f);
  analysis_frame_.assign(kTransformLength, 0.0f);
  time_frame_.assign(kTransformLength, 0.0f);
  activity_detector_.reset(new SpeechActivityDetector());
  main_delay_buffer_.reset(new RenderDelayBufferImplX(config_, band_count_));
  echo_remover_.reset(new EchoRemoverImplX(config_, rate_));
  noise_suppressor_ = nimbra::NsCoreCreate();
  if (noise_suppressor_ != nullptr) {
    nimbra::NsCoreInit(noise_suppressor_, ProcessorNsRate(rate_));
    nimbra::NsCoreSetMode(noise_suppressor_, 1);
    nimbra::NsCoreSetPolicy(noise_suppressor_, 2);
  }
  activity_detector_->SetLevel(vad_level_);
}

AudioProcessor::~AudioProcessor() {
  if (noise_suppressor_ != nullptr)
    nimbra::NsCoreFree(noise_suppressor_);
}

void AudioProcessor::SetProcessingEnabled(bool enabled) {
  processing_enabled_ = enabled;
}

void AudioProcessor::SetEchoSuppressionLevel(int32_t level) {
  if (echo_remover_)
    echo_remover_->SetSuppressionLevel(std::min(std::max(level, 0), 5));
}

void AudioProcessor::SetDelayMode(int32_t mode) {
  delay_mode_ = mode == 0 ? 1 : mode;
}

void AudioProcessor::SetNoiseSuppressionEnabled(bool enabled) {
  noise_suppression_enabled_ = enabled;
}

void AudioProcessor::SetNoiseSuppressionMode(int32_t mode) {
  if (noise_suppressor_ != nullptr)
    nimbra::NsCoreSetMode(noise_suppressor_, mode);
}

void AudioProcessor::SetNoiseSuppressionLevel(int32_t level) {
  if (level == 4 || level == 5)
    vad_forced_ = true;
  if (noise_suppressor_ != nullptr)
    nimbra::NsCoreSetPolicy(noise_suppressor_, level);
}

void AudioProcessor::SetVadEnabled(bool enabled) {
  vad_enabled_ = enabled;
}

void AudioProcessor::SetVadLevel(int32_t level) {
  vad_level_ = level;
  if (activity_detector_)
    activity_detector_->SetLevel(level);
}

void AudioProcessor::FeedRender(const VoiceAudioBuffer& buffer, bool is_front) {
  if (!usable())
    return;
  // Only as many channels as the band vectors hold.
  int32_t channels = 1;
  if (config_.two_channel_render) {
    channels = static_cast<int32_t>(
        std::min<size_t>(buffer.ChannelCount(), render_slots_));
    channels = std::max(channels, 1);
  }
  (is_front ? front_channels_ : main_channels_) = channels;
  std::vector<std::vector<float>>& bands =
      is_front ? front_bands_ : main_bands_;
  if (buffer.BandCount() != static_cast<size_t>(band_count_) ||
      buffer.ChannelCount() == 0) {
    // A frame of another shape: silence in its place, never the previous
    // frame again.
    for (std::vector<float>& band : bands)
      std::fill(band.begin(), band.end(), 0.0f);
    if (dropped_render_frames_ % kDropLogInterval == 0) {
      nimbra::VoiceLogPrintf(
          nimbra::GetVoiceLogHandler(), 0, nimbra::kVoiceLogWarning,
          "[%s][%s][::%s] render frame with %d bands dropped (%d expected), "
          "%lld so far",
          nimbra::kVoiceLogModule, kAudioProcessorClass, "FeedRender",
          static_cast<int>(buffer.BandCount()), static_cast<int>(band_count_),
          static_cast<long long>(dropped_render_frames_ + 1));
    }
    dropped_render_frames_ += 1;
    return;
  }
  const size_t count = std::min<size_t>(buffer.FramesPerBand(), kFrameLength);
  for (int32_t c = 0; c < channels; ++c) {
    const float* const* source = buffer.BandsOfChannelFConst(c);
    for (int64_t b = 0; b < band_count_; ++b) {
      float* out = bands[b].data() + c * kFrameLength;
      const float* in = source != nullptr ? source[b] : nullptr;
      if (in == nullptr) {
        std::fill(out, out + kFrameLength, 0.0f);
        continue;
      }
      std::copy(in, in + count, out);
      std::fill(out + count, out + kFrameLength, 0.0f);
    }
  }
}

void AudioProcessor::CheckSaturation(const VoiceAudioBuffer& buffer) {
  saturated_ = false;
  if (!usable())
    return;
  const float* const* channels = buffer.FullBandFConst();
  if (channels == nullptr)
    return;
  const size_t frames = buffer.FrameCount();
  for (size_t c = 0; c < buffer.ChannelCount() && !saturated_; ++c) {
    const float* x = channels[c];
    if (x == nullptr)
      continue;
    for (size_t i = 0; i < frames; ++i) {
      if (x[i] >= kSaturationLevel || x[i] <= -kSaturationLevel) {
        saturated_ = true;
        break;
      }
    }
  }
}

void AudioProcessor::BufferRender() {
  call_stats_.RecordRender();
  if (front_delay_buffer_)
    front_delay_buffer_->Insert(front_bands_, front_channels_);
  if (!front_started_ && !front_queue_underrun_)
    front_started_ = true;
  front_active_ = front_active_ && front_started_;
  if (!main_started_)
    main_active_ = false;
  call_stats_.RecordRender();
  main_delay_buffer_->Insert(main_bands_, main_channels_);
  front_active_ = front_active_ && front_started_;
  if (!main_started_) {
    if (!main_queue_underrun_)
      main_started_ = true;
    else
      main_active_ = false;
  }
}

void AudioProcessor::ProcessCapture(VoiceAudioBuffer* buffer,
                                    bool front_active,
                                    bool main_active,
                                    bool front_queue_underrun,
                                    bool main_queue_underrun) {
  if (!usable() || buffer == nullptr)
    return;
  if (buffer->BandCount() != static_cast<size_t>(band_count_) ||
      buffer->ChannelCount() == 0 || buffer->BandsOfChannelF(0) == nullptr) {
    if (!capture_shape_logged_) {
      capture_shape_logged_ = true;
      nimbra::VoiceLogPrintf(
          nimbra::GetVoiceLogHandler(), 0, nimbra::kVoiceLogError,
          "[%s][%s][::%s] capture frame with %d bands left unprocessed (%d "
          "expected)",
          nimbra::kVoiceLogModule, kAudioProcessorClass, "ProcessCapture",
          static_cast<int>(buffer->BandCount()), static_cast<int>(band_count_));
    }
    return;
  }
  front_active_ = front_active;
  main_active_ = main_active;
  front_queue_underrun_ = front_queue_underrun;
  main_queue_underrun_ = main_queue_underrun;
  if (front_active_ && !front_delay_buffer_) {
    front_delay_buffer_.reset(new RenderDelayBufferImplX(config_, band_count_));
  }
  if (device_changed_) {
    if (front_delay_buffer_)
      front_delay_buffer_->Clear();
    main_delay_buffer_->Clear();
    echo_remover_->ResetDelayEstimators();
    echo_remover_->HandleDeviceChange();
    nimbra::VoiceLogPrintf(
        nimbra::GetVoiceLogHandler(), 0, nimbra::kVoiceLogWarning,
        "[%s][%s][::%s] Device changed, reset aecx", nimbra::kVoiceLogModule,
        kAudioProcessorClass, "ProcessCapture");
    device_changed_ = false;
  }
  call_stats_.RecordCapture();
  float* const* bands = buffer->BandsOfChannelF(0);
  const size_t count = std::min<size_t>(buffer->FramesPerBand(), kFrameLength);
  if (config_.delay.capture_delay_samples != 0)
    capture_delay_->Run(bands, band_count_, static_cast<int64_t>(count));
  if (processing_enabled_)
    BufferRender();
  for (int64_t b = 0; b < band_count_; ++b)
    capture_views_[b] = BandView{bands[b], bands[b] != nullptr ? count : 0};
  band_framer_->Copy(capture_views_, &capture_bands_);
  // The stage works on whole 160-sample bands; a shorter band (8 kHz) is
  // padded with silence and written back as far as it goes.
  for (std::vector<float>& band : capture_bands_)
    band.resize(kFrameLength, 0.0f);
  CaptureStage();
  for (int64_t b = 0; b < band_count_; ++b) {
    if (bands[b] != nullptr)
      std::copy(capture_bands_[b].begin(), capture_bands_[b].begin() + count,
                bands[b]);
  }
}

void AudioProcessor::GetStatistics(AecxStatistics* statistics) const {
  if (statistics == nullptr)
    return;
  if (!echo_remover_) {
    *statistics = AecxStatistics();
    return;
  }
  echo_remover_->GetMetrics(statistics);
}

}  // namespace nbr
