#include "engine/audio/audio_source.h"

#include <cmath>
#include <cstring>

#include "audio/device/audio_device_parameters.h"
#include "audio/engine/vae_engine_impl.h"
#include "audio/engine/vae_input_stream_impl.h"
#include "base/engine/engine_log.h"
#include "base/engine/not_available.h"
#include "base/media/vae_audio_types.h"
#include "engine/bus/vexo_rtc_bus_params.h"
#include "stats/traces/callback_names.h"

namespace vexo {

namespace audio_source_internal {

constexpr int32_t kWarnPitchOutOfRange = -5011;
constexpr int32_t kPcm16 = 10000;

// Linear volume 0..255 and volume in dB (-127..0) of a level on the 16-bit
// sample scale.
void FillVolumes(double level, AudioSourceProperties* out) {
  const int32_t whole = static_cast<int32_t>(level);
  out->linear_volume = static_cast<int32_t>(255.0 * whole / 32767.0);
  int32_t db = static_cast<int32_t>(20.0 * std::log10(whole / 32767.0 + 1e-20));
  if (db <= -127)
    db = -127;
  out->volume_db = db;
}

}  // namespace audio_source_internal

AudioSourceStatsReader MakeAudioPropertiesReader(
    std::weak_ptr<VexoAudioEngineImp> engine) {
  return [engine](AudioSourceEngineStats* out) {
    std::shared_ptr<VexoAudioEngineImp> held = engine.lock();
    VaeEngineLevelStats figures;
    if (!held || !out || !held->get_engine_stats(&figures))
      return false;
    out->capture_level = figures.capture_level;
    out->pushed_capture_level = figures.pushed_capture_level;
    out->screen_capture_level = figures.screen_capture_level;
    out->has_spectrum = figures.has_spectrum;
    static_assert(sizeof(out->spectrum) == sizeof(figures.spectrum),
                  "the spectrum block holds 257 floats");
    if (figures.has_spectrum)
      memcpy(out->spectrum, figures.spectrum.data(), sizeof(out->spectrum));
    out->vad = figures.vad;
    return true;
  };
}

AudioSource::AudioSource(const EngineContextRef& context,
                         int32_t kind,
                         IVexoAudioEngine* engine,
                         AudioCaptureDelegate* delegate)
    : context_(context), engine_(engine), delegate_(delegate), kind_(kind) {}

AudioSource::~AudioSource() {
  if (stream_) {
    stream_->stop_stream();
    stream_.reset();
  }
}

int32_t AudioSource::SetVolume(int32_t volume) {
  int32_t key = 0;
  if (kind_ == 0)
    key = kEngineOptRecordVolume;
  else if (kind_ == 1)
    key = kEngineOptScreenVolume;
  else
    return kind_;
  if (engine_)
    engine_->set_value(key, VaeValue(volume));
  return 0;
}

void AudioSource::SetPitch(int32_t semitones) {
  if (semitones < -12 || semitones > 12)
    PublishWarning(audio_source_internal::kWarnPitchOutOfRange, "audio_source");
  if (engine_)
    engine_->set_value(kEngineOptVocalPitchShiftSemitone, VaeValue(semitones));
}

bool AudioSource::PushExternalAudioFrame(vexortc::IAudioFrame* frame) {
  return delegate_ ? delegate_->PushAudioFrame(frame) : false;
}

bool AudioSource::PullExternalAudioFrame(vexortc::IAudioFrame* frame) {
  return delegate_ ? delegate_->PullAudioFrame(frame) : false;
}

std::shared_ptr<VexoAudioInputStream> AudioSource::MakeStream(
    const char* name) {
  if (!engine_)
    return nullptr;
  VexoAudioInputStream* made = engine_->create_input_stream(name);
  if (!made)
    return nullptr;
  IVexoAudioEngine* engine = engine_;
  return std::shared_ptr<VexoAudioInputStream>(
      made, [engine](VexoAudioInputStream* stream) {
        engine->destroy_input_stream(stream);
      });
}

void AudioSource::ApplyStreamFormat(VexoAudioInputStream* stream) {
  VaeAudioFormat format;
  format.sample_rate = 48000;
  format.channel_num = 1;
  // The engine checks the encoder bitrate field (6000 to 510000): the
  // source's 96 kb/s go there, the allocation field stays 0.
  format.alloc_bitrate_bps = 0;
  format.bitrate_bps = 96000;
  format.frame_duration_ms = 20;
  format.aac_trans_type = 5;
  format.aac_aot = -1;
  format.codec_type = audio_source_internal::kPcm16;
  format.dtx = false;
  stream->set_stream_format(format);
}

void AudioSource::Start() {
  if (!stream_) {
    stream_ = MakeStream(kind_ == 0 ? "rtc_main_capture_stream"
                                    : "rtc_screen_capture_stream");
    if (stream_) {
      ApplyStreamFormat(stream_.get());
      stream_->set_value(kStreamOptNeedsRecordingDevice, VaeValue(false));
      if (kind_ == 0)
        stream_->set_value(kStreamOptMixScreenAudio,
                           VaeValue(MixesScreenAudio()));
    }
  }
  if (kind_ == 0 && stream_)
    stream_->start_stream();
  started_ = true;
}

void AudioSource::Stop() {
  if (((kind_ == 0 && !active_) || kind_ == 1) && stream_) {
    stream_->stop_stream();
    stream_.reset();
  }
  started_ = false;
}

int32_t AudioSource::setAudioShareDevice(const std::string& device_id) {
  if (kind_ != 1 || !engine_)
    return -1;
  return engine_->set_screen_device_id(device_id.c_str());
}

int32_t AudioSource::EnableScreenCapture(bool enable) {
  if (kind_ != 1 || !engine_)
    return -1;
  if (active_ == enable)
    return 0;
  const int32_t result = engine_->enable_screen_capture(enable, !IsInternal());
  if (result == 0)
    active_ = enable;
  return result;
}

void AudioSource::ApplyScreenAudioStreamIndex(int32_t index) {
  if (kind_ != 0)
    return;
  screen_index_set_ = true;
  screen_index_ = index;
  if (stream_)
    stream_->set_value(kStreamOptMixScreenAudio, VaeValue(index == 0));
}

int32_t AudioSource::SendStreamSyncInfo(
    const uint8_t* data,
    int32_t length,
    const vexortc::StreamSycnInfoConfig* info) {
  if (length > 255)
    return -1;
  if (!data || length <= 0)
    return -2;
  if (!started_)
    return -3;
  auto* stream = dynamic_cast<VexoAudioInputStreamImpl*>(stream_.get());
  if (!stream)
    return -5;
  return stream->send_stream_sync_info(data, length,
                                       info ? info->repeat_count : 0);
}

bool AudioSource::GetAudioProperties(AudioSourceProperties* out) {
  if (!out)
    return false;
  out->kind = kind_;
  if (kind_ != 0 && kind_ != 1)
    return false;
  if (kind_ == 0 && !IsInternal() && !active_)
    return false;
  if (kind_ == 1 && !active_)
    return false;
  AudioSourceEngineStats stats;
  if (!stats_reader_ || !stats_reader_(&stats)) {
    ReportNotAvailable("audio engine statistics", "GetAudioProperties");
    return false;
  }
  if (kind_ == 1) {
    audio_source_internal::FillVolumes(stats.screen_capture_level, out);
    return true;
  }
  audio_source_internal::FillVolumes(
      IsInternal() ? stats.capture_level : stats.pushed_capture_level, out);
  if (stats.has_spectrum)
    memcpy(out->spectrum, stats.spectrum, sizeof(out->spectrum));
  out->vad = stats.vad;
  return true;
}

void AudioSource::NotifyCaptureDelegate(bool value) {
  if (kind_ == 0 && engine_ && delegate_)
    delegate_->SetCaptureFlag(value);
}

void AudioSource::PublishWarning(int32_t warn, const char* location) {
  BusMessage message(kBusEngineCallback, VEXO_FROM_HERE);
  message.AddParam("callback_name", MakeCallbackNameParam(kOnWarning));
  message.AddParam("warn", MakeIntParam(warn));
  message.Post(context_);
  VEXO_ENGINE_LOG(2, "Media") << location << ": warning " << warn;
}

VaeAudioBuffer AudioSource::BufferOf(uint8_t* data,
                                     size_t length,
                                     int32_t sample_rate,
                                     int32_t channels) {
  VaeAudioBuffer buffer;
  buffer.payload = data;
  buffer.length = length;
  buffer.capacity = length;
  buffer.format.sample_rate = sample_rate;
  buffer.format.channel_num = channels;
  buffer.format.codec_type = audio_source_internal::kPcm16;
  buffer.format.alloc_bitrate_bps = 64000;
  buffer.format.bitrate_bps = sample_rate * channels * 2;
  buffer.format.frame_duration_ms = 20;
  buffer.format.aac_trans_type = 0;
  buffer.format.aac_aot = 0;
  buffer.format.dtx = false;
  return buffer;
}

ExternalAudioSource::ExternalAudioSource(const EngineContextRef& context,
                                         int32_t kind,
                                         IVexoAudioEngine* engine,
                                         AudioCaptureDelegate* delegate)
    : AudioSource(context, kind, engine, delegate) {}

bool ExternalAudioSource::PushExternalAudioFrame(vexortc::IAudioFrame* frame) {
  if (kind_ != 0 || !engine_ || !frame)
    return false;
  if (delegate_)
    return delegate_->PushAudioFrame(frame);
  VaeAudioBuffer buffer =
      BufferOf(frame->data(), static_cast<size_t>(frame->dataSize()),
               frame->sampleRate(), frame->channel());
  return engine_->push_external_record_frame(&buffer) == 0;
}

bool ExternalAudioSource::PullExternalAudioFrame(vexortc::IAudioFrame* frame) {
  if (kind_ != 0 || !engine_ || !frame)
    return false;
  if (delegate_)
    return delegate_->PullAudioFrame(frame);
  VaeAudioBuffer buffer =
      BufferOf(frame->data(), static_cast<size_t>(frame->dataSize()),
               frame->sampleRate(), frame->channel());
  return engine_->push_external_playout_frame(&buffer) == 0;
}

bool ExternalAudioSource::SetSourceType(int32_t type) {
  if (kind_ != 0 || !engine_)
    return false;
  if (delegate_) {
    if (!delegate_->SetSourceType(type))
      return false;
    active_ = type == 0;
    return true;
  }
  if (engine_->set_external_audio_device(kDeviceTypeRecord, type == 0) != 0)
    return false;
  active_ = type == 0;
  return true;
}

bool ExternalAudioSource::SetRenderType(int32_t type) {
  if (kind_ != 0 || !engine_)
    return false;
  if (delegate_)
    return delegate_->SetRenderType(type);
  return engine_->set_external_audio_device(kDeviceTypePlayout, type == 0) == 0;
}

int32_t ExternalAudioSource::PushScreenAudioFrame(vexortc::IAudioFrame* frame) {
  if (!frame || kind_ != 1 || !engine_)
    return -1;
  VaeAudioBuffer buffer =
      BufferOf(frame->data(), static_cast<size_t>(frame->dataSize()),
               frame->sampleRate(), frame->channel());
  return engine_->push_external_screen_buffer(&buffer);
}

int32_t ExternalAudioSource::PushScreenAudioPcm(const int16_t* data,
                                                int32_t samples_per_channel,
                                                int32_t ignored,
                                                int32_t channels,
                                                int32_t sample_rate) {
  (void)ignored;
  if (kind_ != 1 || !data || !engine_ || samples_per_channel <= 0 ||
      channels <= 0)
    return -1;
  VaeAudioBuffer buffer = BufferOf(
      reinterpret_cast<uint8_t*>(const_cast<int16_t*>(data)),
      static_cast<size_t>(samples_per_channel) * channels * sizeof(int16_t),
      sample_rate, channels);
  return engine_->push_external_screen_buffer(&buffer);
}

}  // namespace vexo
