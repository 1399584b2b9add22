#include "audio/engine/vae_pipeline_manager.h"

#include <string.h>

#include <algorithm>
#include <deque>
#include <utility>

#include "audio/codec/nbr_audio_codec.h"
#include "audio/device/audio_device_impl.h"
#include "audio/engine/vae_audio_context.h"
#include "audio/engine/vae_input_stream_impl.h"
#include "audio/engine/vae_output_stream_impl.h"
#include "base/rtc/logging.h"
#include "media_engine/nbr_buffer.h"
#include "media_engine/nbr_memory.h"

namespace vexo {

const char* vae_state_name(int32_t state) {
  switch (state) {
    case kNull:
      return "kNull";
    case kReady:
      return "kReady";
    case kPlaying:
      return "kPlaying";
    case kPaused:
      return "kPaused";
    default:
      return "unknown";
  }
}

namespace vae_pipeline_internal {

// The pipeline reads the description during its construction only.
const nbr::NBRPipelineDescription* DescriptionOf(
    const nbr::NBRPipelineDescription& description) {
  return &description;
}

}  // namespace vae_pipeline_internal

VaeAudioPipeline::VaeAudioPipeline(VaeAudioContext* context,
                                   const std::string& name,
                                   int32_t pipeline_id,
                                   int32_t pipeline_type)
    : nbr::NBRPipeline(
          nullptr,
          nullptr,
          name,
          nullptr,
          vae_pipeline_internal::DescriptionOf(
              nbr::NBRPipelineDescription{pipeline_id, pipeline_type})),
      audio_context_(context) {}

void VaeAudioPipeline::set_stream_active(bool active) {
  stream_active_ = active;
  RTC_LOG(LS_INFO) << "set_stream_active set linked_input_port active "
                   << (active ? "true" : "false") << " success!";
}

namespace vae_pipeline_internal {

// Interleaved 16-bit PCM from one rate and channel count to another: the
// channels are copied, duplicated (mono to many) or averaged (many to
// mono); the rate changes by linear interpolation that carries its phase
// and last frame from one block to the next.
class PcmConverter {
 public:
  void Convert(const int16_t* in,
               size_t frames,
               int in_channels,
               int in_rate,
               int out_channels,
               int out_rate,
               std::vector<int16_t>* out) {
    out->clear();
    if (!in || frames == 0 || in_channels <= 0 || out_channels <= 0 ||
        in_rate <= 0 || out_rate <= 0)
      return;
    if (in_rate != rate_in_ || out_rate != rate_out_ ||
        out_channels != channels_) {
      rate_in_ = in_rate;
      rate_out_ = out_rate;
      channels_ = out_channels;
      phase_ = 0.0;
      last_.assign(out_channels, 0);
      have_last_ = false;
    }
    mapped_.resize(frames * out_channels);
    for (size_t f = 0; f < frames; ++f) {
      const int16_t* frame = in + f * in_channels;
      for (int c = 0; c < out_channels; ++c) {
        int32_t value;
        if (in_channels == out_channels) {
          value = frame[c];
        } else if (out_channels == 1) {
          int32_t sum = 0;
          for (int k = 0; k < in_channels; ++k)
            sum += frame[k];
          value = sum / in_channels;
        } else {
          value = frame[std::min(c, in_channels - 1)];
        }
        mapped_[f * out_channels + c] = static_cast<int16_t>(value);
      }
    }
    if (in_rate == out_rate) {
      out->swap(mapped_);
      return;
    }
    if (!have_last_) {
      std::copy(mapped_.begin(), mapped_.begin() + out_channels, last_.begin());
      have_last_ = true;
    }
    // Position p runs over [last, mapped...]: index 0 is the last frame of
    // the previous block.
    const double step = static_cast<double>(in_rate) / out_rate;
    double p = phase_;
    while (p < static_cast<double>(frames)) {
      const size_t i = static_cast<size_t>(p);
      const double t = p - static_cast<double>(i);
      for (int c = 0; c < out_channels; ++c) {
        const double a =
            i == 0 ? last_[c] : mapped_[(i - 1) * out_channels + c];
        const double b = mapped_[i * out_channels + c];
        out->push_back(static_cast<int16_t>(a + (b - a) * t));
      }
      p += step;
    }
    phase_ = p - static_cast<double>(frames);
    std::copy(mapped_.end() - out_channels, mapped_.end(), last_.begin());
  }

 private:
  int rate_in_ = 0;
  int rate_out_ = 0;
  int channels_ = 0;
  double phase_ = 0.0;
  bool have_last_ = false;
  std::vector<int16_t> last_;
  std::vector<int16_t> mapped_;
};

int16_t Saturate(int32_t value) {
  return static_cast<int16_t>(std::min(32767, std::max(-32768, value)));
}

}  // namespace vae_pipeline_internal

// "audio_encode": encodes the stream's PCM and pushes each frame to the
// input stream's node. Runs on the capture thread under the flow mutex.
class VaeAudioEncodeNode : public nbr::NBRNode {
 public:
  VaeAudioEncodeNode() { set_name("audio_encode"); }

  // -2 when no encoder takes the format.
  int32_t configure(const VaeAudioFormat& format) {
    nbr::AudioEncoderConfig config;
    config.enc_codec_type = format.codec_type;
    config.enc_sample_rate = format.sample_rate;
    config.enc_internal_sr = format.sample_rate;
    config.rtp_clock_rate = format.sample_rate;
    config.enc_channel_num = format.channel_num;
    config.frame_ms =
        format.frame_duration_ms > 0 ? format.frame_duration_ms : 20;
    config.frame_samples = format.sample_rate / 1000 * config.frame_ms;
    config.alloc_bitrate_bps = format.alloc_bitrate_bps;
    if (format.bitrate_bps > 0)
      config.enc_bitrate = format.bitrate_bps;
    config.enc_use_dtx = format.dtx;
    std::unique_ptr<nbr::NBRAudioEncoder> encoder =
        nbr::IsValidEncoderConfig(config) ? nbr::CreateAudioEncoder(config)
                                          : nullptr;
    if (!encoder) {
      RTC_LOG(LS_ERROR) << "audio_encode: no encoder for codec "
                        << format.codec_type << " " << format.sample_rate << "/"
                        << format.channel_num;
      return -2;
    }
    encoder_ = std::move(encoder);
    format_ = format;
    format_.frame_duration_ms = config.frame_ms;
    return 0;
  }

  void set_gain(double gain, bool mute) {
    gain_ = gain;
    mute_ = mute;
  }
  // Told once per run of failed encodes (message 2001).
  void set_failure_report(std::function<void(int32_t pipeline_id)> report) {
    failure_report_ = std::move(report);
  }
  void reset_first_event() { first_frame_sent_ = false; }
  bool first_frame_sent() const { return first_frame_sent_; }
  void set_output_port(nbr::NBROutputPort* port) { output_port_ = port; }
  nbr::NBROutputPort* output_port() const { return output_port_; }

  void feed(const int16_t* samples, size_t frames, int channels, int rate) {
    if (state() != nbr::kPlaying || !encoder_ || !output_port_)
      return;
    converter_.Convert(samples, frames, channels, rate, format_.channel_num,
                       format_.sample_rate, &block_);
    if (block_.empty())
      return;
    if (mute_) {
      std::fill(block_.begin(), block_.end(), 0);
    } else if (gain_ != 1.0) {
      for (int16_t& s : block_)
        s = vae_pipeline_internal::Saturate(static_cast<int32_t>(s * gain_));
    }
    const size_t frame_samples = static_cast<size_t>(format_.sample_rate) /
                                 1000 * format_.frame_duration_ms *
                                 format_.channel_num;
    pending_.insert(pending_.end(), block_.begin(), block_.end());
    while (pending_.size() >= frame_samples) {
      std::unique_ptr<nbr::NBRCpuMemory> memory;
      nbr::EncodedAudioInfo info;
      nbr::ClearEncodedAudioInfo(&info);
      const int result = encoder_->Encode(timestamp_, pending_.data(),
                                          frame_samples, &memory, &info);
      pending_.erase(pending_.begin(), pending_.begin() + frame_samples);
      timestamp_ += static_cast<uint32_t>(frame_samples / format_.channel_num);
      if (result != 0) {
        if (!failing_ && failure_report_ && pipeline())
          failure_report_(pipeline()->pipeline_id());
        failing_ = true;
        continue;
      }
      failing_ = false;
      if (!memory || info.size == 0)
        continue;
      auto buffer = std::make_unique<nbr::NBRBuffer>(4);
      nbr::NBREncodedAudioInfo* encoded = buffer->encoded_audio_info();
      encoded->codec_id = format_.codec_type;
      encoded->sample_rate = format_.sample_rate;
      encoded->channels = format_.channel_num;
      encoded->rtp_timestamp = info.timestamp;
      encoded->voice_flag = info.is_speech ? 1 : 0;
      encoded->payload_size = static_cast<int32_t>(info.size);
      encoded->parameters["bitrate_bps"] = std::to_string(format_.bitrate_bps);
      encoded->parameters["alloc_bitrate_bps"] =
          std::to_string(format_.alloc_bitrate_bps);
      encoded->parameters["frame_size_ms"] =
          std::to_string(format_.frame_duration_ms);
      memory->set_size(info.size);
      buffer->append_memory(std::move(memory));
      output_port_->push(buffer);
      first_frame_sent_ = true;
    }
  }

 private:
  std::unique_ptr<nbr::NBRAudioEncoder> encoder_;
  VaeAudioFormat format_;
  double gain_ = 1.0;
  bool mute_ = false;
  bool first_frame_sent_ = false;
  bool failing_ = false;
  std::function<void(int32_t)> failure_report_;
  uint32_t timestamp_ = 0;
  nbr::NBROutputPort* output_port_ = nullptr;
  vae_pipeline_internal::PcmConverter converter_;
  std::vector<int16_t> block_;
  std::vector<int16_t> pending_;
};

// "audio_decode": pulls encoded frames from the output stream's node,
// decodes them and hands out PCM in the device's format. Runs on the
// playout thread under the flow mutex.
class VaeAudioDecodeNode : public nbr::NBRNode {
 public:
  VaeAudioDecodeNode() { set_name("audio_decode"); }

  void set_input_port(nbr::NBRInputPort* port) { input_port_ = port; }
  // The stream whose frame observer sees each decoded frame.
  void set_stream(VexoAudioOutputStreamImpl* stream) { stream_ = stream; }
  nbr::NBRInputPort* input_port() const { return input_port_; }
  void set_gain(double gain, bool mute) {
    gain_ = gain;
    mute_ = mute;
  }

  // Adds `frames` frames of the stream's audio in (`channels`, `rate`)
  // into `mix`; false (nothing added) while not playing.
  bool render(size_t frames, int channels, int rate, int32_t* mix) {
    if (state() != nbr::kPlaying || !input_port_ || mute_)
      return false;
    const size_t wanted = frames * channels;
    int misses = 0;
    while (ready_.size() < wanted && misses < 4) {
      if (!pull_one(channels, rate))
        ++misses;
    }
    const size_t available = std::min(wanted, ready_.size());
    for (size_t i = 0; i < available; ++i)
      mix[i] += static_cast<int32_t>(ready_[i] * gain_);
    ready_.erase(ready_.begin(), ready_.begin() + available);
    return available > 0;
  }

 private:
  bool pull_one(int channels, int rate) {
    std::unique_ptr<nbr::NBRBuffer> buffer;
    VaeOutputPullRequest request;
    request.pull.sample_rate = rate;
    request.pull.channel_num = channels;
    if (input_port_->pull(buffer, request) != 0 || !buffer ||
        buffer->kind() != 4 || buffer->memories().empty())
      return false;
    nbr::NBREncodedAudioInfo* info = buffer->encoded_audio_info();
    nbr::NBRCpuMemory* memory = buffer->memory(0)->as_cpu_memory();
    if (!info || !memory || memory->size() == 0)
      return false;
    if (!decoder_ || info->codec_id != codec_ ||
        info->sample_rate != decoder_rate_ ||
        info->channels != decoder_channels_) {
      nbr::AudioCodecFormat format;
      format.type = info->codec_id;
      format.sample_rate = info->sample_rate;
      format.channels = info->channels;
      decoder_ = nbr::CreateAudioDecoder(format);
      codec_ = info->codec_id;
      decoder_rate_ = info->sample_rate;
      decoder_channels_ = info->channels;
      if (!decoder_) {
        RTC_LOG(LS_ERROR) << "audio_decode: no decoder for codec "
                          << info->codec_id;
        return false;
      }
      decoder_->set_frame_duration_ms(20);
    }
    decoded_.resize(11520);
    nbr::DecodedAudio out;
    out.samples = decoded_.data();
    out.capacity = static_cast<int32_t>(decoded_.size());
    out.SetFormat(decoder_rate_, decoder_channels_);
    const int spc =
        decoder_->Decode(memory->data(), static_cast<size_t>(memory->size()),
                         &out, false, nullptr, 0);
    if (spc <= 0)
      return false;
    if (stream_) {
      VaeAudioFrame frame;
      frame.data = decoded_.data();
      frame.size = spc * decoder_channels_ * 2;
      frame.sample_rate = decoder_rate_;
      frame.channels = decoder_channels_;
      frame.timestamp_ms = static_cast<int32_t>(
          info->rtp_timestamp / static_cast<uint32_t>(decoder_rate_ / 1000));
      stream_->deliver_decoded_frame(frame);
    }
    converter_.Convert(decoded_.data(), static_cast<size_t>(spc),
                       decoder_channels_, decoder_rate_, channels, rate,
                       &converted_);
    ready_.insert(ready_.end(), converted_.begin(), converted_.end());
    return true;
  }

  nbr::NBRInputPort* input_port_ = nullptr;
  VexoAudioOutputStreamImpl* stream_ = nullptr;
  std::unique_ptr<nbr::NBRAudioDecoder> decoder_;
  int32_t codec_ = 0;
  int32_t decoder_rate_ = 0;
  int32_t decoder_channels_ = 0;
  double gain_ = 1.0;
  bool mute_ = false;
  std::vector<int16_t> decoded_;
  std::vector<int16_t> converted_;
  std::deque<int16_t> ready_;
  vae_pipeline_internal::PcmConverter converter_;
};

class VexoAudioPipelineManager::CaptureTransport : public AudioInputTransport {
 public:
  explicit CaptureTransport(VexoAudioPipelineManager* manager)
      : manager_(manager) {}
  int32_t RecordedDataIsAvailable(const void* samples,
                                  size_t samples_per_channel,
                                  size_t,
                                  size_t channels,
                                  uint32_t sample_rate,
                                  uint32_t,
                                  int32_t,
                                  uint32_t,
                                  bool,
                                  uint32_t&,
                                  bool) override {
    manager_->on_recorded(static_cast<const int16_t*>(samples),
                          samples_per_channel, channels, sample_rate);
    return 0;
  }
  void on_recording_state(bool) override {}

 private:
  VexoAudioPipelineManager* const manager_;
};

class VexoAudioPipelineManager::RenderTransport : public AudioOutputTransport {
 public:
  explicit RenderTransport(VexoAudioPipelineManager* manager)
      : manager_(manager) {}
  int32_t FillPlayoutData(size_t samples_per_channel,
                          size_t,
                          size_t channels,
                          uint32_t sample_rate,
                          void* buffer,
                          size_t& samples_out,
                          int64_t*,
                          int64_t*,
                          bool) override {
    samples_out =
        manager_->on_playout(static_cast<int16_t*>(buffer), samples_per_channel,
                             channels, sample_rate);
    return 0;
  }
  void on_playout_state(bool) override {}

 private:
  VexoAudioPipelineManager* const manager_;
};

namespace vae_pipeline_internal {

std::vector<VaeCodecCapabilityEntry> EncoderTable(
    const std::vector<nbr::AudioEncoderFormat>& formats,
    bool with_parameters) {
  std::vector<VaeCodecCapabilityEntry> table;
  for (const nbr::AudioEncoderFormat& f : formats) {
    VaeCodecCapabilityEntry entry;
    entry.codec_id = f.type;
    entry.sample_rate = f.sample_rate;
    entry.channels = f.channels;
    entry.bitrate = f.bitrate;
    if (with_parameters) {
      entry.first_parameter = f.aac_object_type;
      entry.second_parameter = f.aac_format_code;
    }
    table.push_back(entry);
  }
  return table;
}

std::vector<VaeCodecCapabilityEntry> DecoderTable() {
  std::vector<VaeCodecCapabilityEntry> table;
  for (const nbr::AudioCodecFormat& f : nbr::SupportedDecoderFormats()) {
    VaeCodecCapabilityEntry entry;
    entry.codec_id = f.type;
    entry.sample_rate = f.sample_rate;
    entry.channels = f.channels;
    entry.bitrate = f.bitrate;
    table.push_back(entry);
  }
  return table;
}

}  // namespace vae_pipeline_internal

VexoAudioPipelineManager::VexoAudioPipelineManager()
    : VexoAudioPipelineManager(nullptr, nullptr) {}

VexoAudioPipelineManager::VexoAudioPipelineManager(
    VaeAudioContext* context,
    AudioDeviceModuleImpl* device,
    MessageObserver observer)
    : context_(context), device_(device), observer_(std::move(observer)) {
  capabilities_[kVaeEncoderTable] = vae_pipeline_internal::EncoderTable(
      nbr::SupportedEncoderFormats(), false);
  capabilities_[kVaeEncoderTable2] = vae_pipeline_internal::EncoderTable(
      nbr::SupportedEncoderFormatsShort(), true);
  capabilities_[kVaeDecoderTable] = vae_pipeline_internal::DecoderTable();
  if (device_) {
    capture_ = std::make_unique<CaptureTransport>(this);
    render_ = std::make_unique<RenderTransport>(this);
    device_->attach_audio_input(capture_.get());
    device_->attach_audio_output(render_.get());
  }
}

VexoAudioPipelineManager::~VexoAudioPipelineManager() {
  if (device_) {
    device_->dettach_audio_input();
    device_->dettach_audio_output();
  }
  std::lock_guard<std::mutex> lock(flow_mutex_);
  for (auto& entry : encode_pipelines_)
    entry.second.pipeline->set_state(kNull);
  for (auto& entry : decode_pipelines_)
    entry.second.pipeline->set_state(kNull);
  encode_pipelines_.clear();
  decode_pipelines_.clear();
}

AudioInputTransport* VexoAudioPipelineManager::capture_transport() {
  return capture_.get();
}

AudioOutputTransport* VexoAudioPipelineManager::render_transport() {
  return render_.get();
}

void VexoAudioPipelineManager::set_audio_input_state(int32_t state) {
  RTC_LOG(LS_INFO)
      << "VexoAudioPipelineManager set_audio_input_state id:0 state:"
      << vae_state_name(state);
  input_state_ = state;
}

void VexoAudioPipelineManager::set_audio_output_state(int32_t state) {
  RTC_LOG(LS_INFO)
      << "VexoAudioPipelineManager set_audio_output_state id:0 state:"
      << vae_state_name(state);
  output_state_ = state;
}

int32_t VexoAudioPipelineManager::add_audio_encode_stream(int32_t stream_id) {
  AudioEncodePipelineConfig config;
  config.stream_id = stream_id;
  return add_audio_encode_stream(config, nullptr);
}

int32_t VexoAudioPipelineManager::add_audio_encode_stream(
    const AudioEncodePipelineConfig& config,
    VexoAudioInputStreamImpl* stream) {
  const int32_t id = config.stream_id;
  RTC_LOG(LS_INFO) << "VexoAudioPipelineManager add_audio_encode_stream id:"
                   << id;
  if (!encode_.emplace(id, kNull).second)
    return -1;
  EncodeEntry entry;
  entry.pipeline = std::make_unique<VaeAudioPipeline>(
      context_, "audio_encode_pipeline_" + std::to_string(id), id,
      config.pipeline_type);
  auto node = std::make_unique<VaeAudioEncodeNode>();
  entry.node = node.get();
  node->set_failure_report([this](int32_t pipeline_id) {
    nbr::NBRMessage message(2001);
    message.fields().set(3, nbr::NbrMessageValue::FromUint32(
                                static_cast<uint32_t>(pipeline_id)));
    on_pipeline_message(message);
  });
  entry.pipeline->add_node(std::move(node));
  if (stream) {
    nbr::NBRPortParams params;
    params[0] = nbr::NbrMessageValue::FromInt32(id);
    nbr::NBROutputPort* out = entry.node->create_output_port(params);
    nbr::NBRInputPort* in = stream->create_input_port(nbr::NBRPortParams());
    if (out && in) {
      nbr::NBRPort::link(out, in);
      entry.node->set_output_port(out);
    }
  }
  std::lock_guard<std::mutex> lock(flow_mutex_);
  encode_pipelines_[id] = std::move(entry);
  return 0;
}

int32_t VexoAudioPipelineManager::remove_audio_encode_stream(
    int32_t stream_id) {
  RTC_LOG(LS_INFO) << "VexoAudioPipelineManager remove_audio_encode_stream id:"
                   << stream_id;
  set_input_stream_state(kNull, stream_id);
  std::lock_guard<std::mutex> lock(flow_mutex_);
  encode_pipelines_.erase(stream_id);
  return encode_.erase(stream_id) ? 0 : -1;
}

int32_t VexoAudioPipelineManager::add_audio_decode_stream(int32_t stream_id) {
  AudioDecodePipelineConfig config;
  config.stream_id = stream_id;
  return add_audio_decode_stream(&config, nullptr);
}

int32_t VexoAudioPipelineManager::add_audio_decode_stream(
    AudioDecodePipelineConfig* config,
    VexoAudioOutputStreamImpl* stream) {
  const int32_t id = config->stream_id;
  RTC_LOG(LS_INFO) << "VexoAudioPipelineManager add_audio_decode_stream id:"
                   << id;
  if (!decode_.emplace(id, kNull).second)
    return -1;
  if (!scratch_a_)
    scratch_a_ = std::make_shared<SharedAudioScratch>(48000, 1, 11520);
  if (!scratch_b_)
    scratch_b_ = std::make_shared<SharedAudioScratch>(48000, 1, 3840);
  config->scratch_a = scratch_a_;
  config->scratch_b = scratch_b_;
  DecodeEntry entry;
  entry.pipeline = std::make_unique<VaeAudioPipeline>(
      context_, "audio_decode_pipeline_" + std::to_string(id), id,
      config->pipeline_type);
  auto node = std::make_unique<VaeAudioDecodeNode>();
  entry.node = node.get();
  node->set_stream(stream);
  entry.pipeline->add_node(std::move(node));
  if (stream) {
    stream->set_decode_pipeline(entry.pipeline.get());
    nbr::NBRPortParams params;
    params[0] = nbr::NbrMessageValue::FromInt32(id);
    nbr::NBRInputPort* in = entry.node->create_input_port(params);
    nbr::NBROutputPort* out = stream->create_output_port(nbr::NBRPortParams());
    if (out && in) {
      nbr::NBRPort::link(out, in);
      entry.node->set_input_port(in);
    }
  }
  std::lock_guard<std::mutex> lock(flow_mutex_);
  decode_pipelines_[id] = std::move(entry);
  return 0;
}

int32_t VexoAudioPipelineManager::remove_audio_decode_stream(
    int32_t stream_id) {
  RTC_LOG(LS_INFO) << "VexoAudioPipelineManager remove_audio_decode_stream id:"
                   << stream_id;
  set_output_stream_state(kNull, stream_id);
  std::lock_guard<std::mutex> lock(flow_mutex_);
  decode_pipelines_.erase(stream_id);
  return decode_.erase(stream_id) ? 0 : -1;
}

int32_t VexoAudioPipelineManager::set_input_stream_state(int32_t state,
                                                         int32_t stream_id) {
  RTC_LOG(LS_INFO) << "VexoAudioPipelineManager set_input_stream_state id:"
                   << stream_id << " state:" << vae_state_name(state);
  auto found = encode_.find(stream_id);
  if (found == encode_.end()) {
    RTC_LOG(LS_WARNING) << "set audio send pipeline(" << stream_id
                        << ") state failed";
    return -1;
  }
  found->second = state;
  std::lock_guard<std::mutex> lock(flow_mutex_);
  auto pipeline = encode_pipelines_.find(stream_id);
  if (pipeline != encode_pipelines_.end())
    pipeline->second.pipeline->set_state(state);
  return 0;
}

int32_t VexoAudioPipelineManager::set_output_stream_state(int32_t state,
                                                          int32_t stream_id) {
  RTC_LOG(LS_INFO) << "VexoAudioPipelineManager set_output_stream_state id:"
                   << stream_id << " state:" << vae_state_name(state);
  auto found = decode_.find(stream_id);
  if (found == decode_.end()) {
    RTC_LOG(LS_WARNING) << "set audio receive pipeline(" << stream_id
                        << ") failed";
    return -1;
  }
  found->second = state;
  std::lock_guard<std::mutex> lock(flow_mutex_);
  auto pipeline = decode_pipelines_.find(stream_id);
  if (pipeline != decode_pipelines_.end())
    pipeline->second.pipeline->set_state(state);
  return 0;
}

int32_t VexoAudioPipelineManager::set_encode_format(
    int32_t stream_id,
    const VaeAudioFormat& format) {
  std::lock_guard<std::mutex> lock(flow_mutex_);
  auto found = encode_pipelines_.find(stream_id);
  if (found == encode_pipelines_.end())
    return -1;
  return found->second.node->configure(format);
}

void VexoAudioPipelineManager::set_input_stream_mix_flags(int32_t stream_id,
                                                          int32_t flags) {
  std::lock_guard<std::mutex> lock(flow_mutex_);
  auto found = encode_pipelines_.find(stream_id);
  if (found != encode_pipelines_.end())
    found->second.mix_flags = flags;
}

int32_t VexoAudioPipelineManager::input_stream_mix_flags(
    int32_t stream_id) const {
  std::lock_guard<std::mutex> lock(flow_mutex_);
  auto found = encode_pipelines_.find(stream_id);
  return found == encode_pipelines_.end() ? -1 : found->second.mix_flags;
}

void VexoAudioPipelineManager::set_input_stream_gain(int32_t stream_id,
                                                     double gain,
                                                     bool mute) {
  std::lock_guard<std::mutex> lock(flow_mutex_);
  auto found = encode_pipelines_.find(stream_id);
  if (found != encode_pipelines_.end())
    found->second.node->set_gain(gain, mute);
}

void VexoAudioPipelineManager::set_output_stream_gain(int32_t stream_id,
                                                      double gain,
                                                      bool mute) {
  std::lock_guard<std::mutex> lock(flow_mutex_);
  auto found = decode_pipelines_.find(stream_id);
  if (found != decode_pipelines_.end())
    found->second.node->set_gain(gain, mute);
}

void VexoAudioPipelineManager::enable_input_stream_smartmix(int32_t stream_id,
                                                            bool enable) {
  RTC_LOG(LS_INFO) << " pipeline " << stream_id << " smartmix enable is "
                   << enable;
}

void VexoAudioPipelineManager::enable_input_stream_loudnorm(int32_t stream_id,
                                                            bool enable) {
  RTC_LOG(LS_INFO) << " pipeline " << stream_id << " loudnorm enable is "
                   << enable;
}

int32_t VexoAudioPipelineManager::on_pipeline_message(
    const nbr::NBRMessage& message) {
  switch (message.type()) {
    case 2000:
    case 2001:
    case 2002:
    case 2003:
    case 2006:
    case 2106:
    case 2109:
    case 2200:
    case 2300:
      break;
    default:
      return 0;
  }
  if (!observer_)
    return 0;
  return observer_(std::make_unique<nbr::NBRMessage>(message));
}

void VexoAudioPipelineManager::reset_encode_first_events(int32_t stream_id) {
  std::lock_guard<std::mutex> lock(flow_mutex_);
  auto found = encode_pipelines_.find(stream_id);
  if (found != encode_pipelines_.end())
    found->second.node->reset_first_event();
}

VaeAudioPipeline* VexoAudioPipelineManager::encode_pipeline(
    int32_t stream_id) const {
  std::lock_guard<std::mutex> lock(flow_mutex_);
  auto found = encode_pipelines_.find(stream_id);
  return found == encode_pipelines_.end() ? nullptr
                                          : found->second.pipeline.get();
}

VaeAudioPipeline* VexoAudioPipelineManager::decode_pipeline(
    int32_t stream_id) const {
  std::lock_guard<std::mutex> lock(flow_mutex_);
  auto found = decode_pipelines_.find(stream_id);
  return found == decode_pipelines_.end() ? nullptr
                                          : found->second.pipeline.get();
}

void VexoAudioPipelineManager::on_recorded(const int16_t* samples,
                                           size_t samples_per_channel,
                                           size_t channels,
                                           uint32_t sample_rate) {
  if (!samples || input_state_.load() != kPlaying)
    return;
  std::lock_guard<std::mutex> lock(flow_mutex_);
  for (auto& entry : encode_pipelines_) {
    if ((entry.second.mix_flags & 1) == 0)
      continue;
    entry.second.node->feed(samples, samples_per_channel,
                            static_cast<int>(channels),
                            static_cast<int>(sample_rate));
  }
}

size_t VexoAudioPipelineManager::on_playout(int16_t* out,
                                            size_t samples_per_channel,
                                            size_t channels,
                                            uint32_t sample_rate) {
  const size_t total = samples_per_channel * channels;
  if (!out)
    return 0;
  memset(out, 0, total * sizeof(int16_t));
  if (output_state_.load() != kPlaying)
    return total;
  std::lock_guard<std::mutex> lock(flow_mutex_);
  mix_.assign(total, 0);
  for (auto& entry : decode_pipelines_) {
    if (!entry.second.pipeline->stream_active())
      continue;
    entry.second.node->render(samples_per_channel, static_cast<int>(channels),
                              static_cast<int>(sample_rate), mix_.data());
  }
  for (size_t i = 0; i < total; ++i)
    out[i] = vae_pipeline_internal::Saturate(mix_[i]);
  return total;
}

std::vector<VaeCodecCapabilityEntry>
VexoAudioPipelineManager::codec_capabilities(int32_t table) const {
  auto found = capabilities_.find(table);
  return found == capabilities_.end() ? std::vector<VaeCodecCapabilityEntry>()
                                      : found->second;
}

void VexoAudioPipelineManager::set_codec_capabilities(
    int32_t table,
    std::vector<VaeCodecCapabilityEntry> entries) {
  capabilities_[table] = std::move(entries);
}

}  // namespace vexo
