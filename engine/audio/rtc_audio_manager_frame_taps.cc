#include "engine/audio/rtc_audio_manager_frame_taps.h"

#include <memory>
#include <utility>

#include "audio/engine/vae_engine_impl.h"
#include "base/engine/engine_clock.h"
#include "base/media/vae_audio_types.h"
#include "engine/frames/vexo_rtc_encoded_frame.h"
#include "vexortc/vexo_rtc_audio_frame.h"

namespace vexo {

namespace frame_taps_internal {

constexpr int32_t kPcm16 = 10000;
constexpr int32_t kAac = 10004;
constexpr int32_t kEncodedCodecAac = 2;

std::shared_ptr<VexoAudioEngineImp> AudioEngineOf(EngineContextRef& context) {
  return context.GetComponentAs<VexoAudioEngineImp>(kSlotAudioEngine);
}

// A public frame over samples lent for one call: no copy and no
// allocation; it lives on the caller's stack, so release() does nothing.
class BorrowedAudioFrame final : public vexortc::IAudioFrame {
 public:
  BorrowedAudioFrame(uint8_t* data,
                     size_t length,
                     int32_t sample_rate,
                     int32_t channels)
      : data_(data),
        length_(static_cast<int>(length)),
        sample_rate_(sample_rate),
        channels_(channels) {}
  ~BorrowedAudioFrame() override = default;
  int64_t timestampUs() const override { return 0; }
  int sampleRate() const override { return sample_rate_; }
  int channel() const override { return channels_; }
  uint8_t* data() const override { return data_; }
  int dataSize() const override { return length_; }
  int frameType() const override { return 0; }
  void release() override {}
  bool isMuted() const override { return false; }

 private:
  uint8_t* const data_;
  const int length_;
  const int32_t sample_rate_;
  const int32_t channels_;
};

BorrowedAudioFrame FrameOf(::VexoAudioStreamBuffer* buffer) {
  return BorrowedAudioFrame(reinterpret_cast<uint8_t*>(buffer->data),
                            buffer->length, buffer->format.sample_rate,
                            buffer->format.channel_num);
}

}  // namespace frame_taps_internal

CallbackRateCounter::CallbackRateCounter() : since_ms_(MonotonicNowMs()) {}

void CallbackRateCounter::Add(int32_t elapsed_ms) {
  count_.fetch_add(1);
  total_ms_.fetch_add(elapsed_ms);
}

void CallbackRateCounter::Read(Rates* out) {
  const int64_t now = MonotonicNowMs();
  int64_t elapsed = now - since_ms_;
  if (elapsed == 0)
    elapsed = 1;
  if (out) {
    out->calls_per_second =
        static_cast<int32_t>(count_.load() * int64_t{1000} / elapsed);
    out->busy_ratio = static_cast<int32_t>(total_ms_.load() / elapsed);
  }
  count_ = 0;
  total_ms_ = 0;
  since_ms_ = now;
}

AudioObserverStream::AudioObserverStream(const EngineContextRef& context,
                                         const std::string& name,
                                         int32_t type,
                                         int32_t mode)
    : type_(type), mode_(mode), name_(name), context_(context) {}

AudioObserverStream::~AudioObserverStream() {
  CloseStream();
}

bool AudioObserverStream::has_stream() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return stream_ != nullptr;
}

void AudioObserverStream::SetFrameObserver(IAudioFrameTap* observer) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    frame_observer_ = observer;
  }
  if (!observer)
    CloseStream();
  else if (started_)
    OpenStream();
}

void AudioObserverStream::SetEncodedConsumer(
    AudioEncodedFrameConsumer* consumer) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    encoded_consumer_ = consumer;
  }
  if (!consumer)
    CloseStream();
  else if (started_)
    OpenStream();
}

void AudioObserverStream::SetFormat(int32_t sample_rate, int32_t channels) {
  if (sample_rate == sample_rate_ && channels == channels_)
    return;
  sample_rate_ = sample_rate;
  channels_ = channels;
  format_changed_ = true;
}

void AudioObserverStream::SetFormatA(int32_t value) {
  if (mode_ != 1 || value == format_a_)
    return;
  format_a_ = value;
  format_changed_ = true;
}

void AudioObserverStream::Start() {
  started_ = true;
  OpenStream();
}

void AudioObserverStream::Stop() {
  started_ = false;
  CloseStream();
}

void AudioObserverStream::CloseStream() {
  VexoAudioInputStream* stream = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stream = stream_;
    stream_ = nullptr;
  }
  if (!stream)
    return;
  stream->set_input_stream_sink(nullptr);
  stream->stop_stream();
  if (std::shared_ptr<VexoAudioEngineImp> engine =
          frame_taps_internal::AudioEngineOf(context_))
    engine->destroy_input_stream(stream);
}

void AudioObserverStream::OpenStream() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const bool has_consumer = mode_ == 0   ? frame_observer_ != nullptr
                              : mode_ == 1 ? encoded_consumer_ != nullptr
                                           : false;
    if (!has_consumer || !started_)
      return;
  }
  if (format_changed_ && has_stream()) {
    format_changed_ = false;
    CloseStream();
  }
  if (sample_rate_ < 1 || channels_ < 1 || has_stream())
    return;
  std::shared_ptr<VexoAudioEngineImp> engine =
      frame_taps_internal::AudioEngineOf(context_);
  if (!engine)
    return;
  VexoAudioInputStream* stream = engine->create_input_stream(name_.c_str());
  if (!stream)
    return;
  auto set = [stream](int32_t key, bool value) {
    stream->set_value(key, VaeValue(value));
  };
  set(10012, false);
  switch (type_) {
    case kAudioObserverCapture:
      set(10002, false);
      break;
    case kAudioObserverPlayback:
      set(10002, true);
      set(10003, false);
      break;
    case kAudioObserverMixed:
      set(10002, true);
      break;
    case kAudioObserverScreenCapture:
      set(10012, true);
      set(10002, false);
      set(10003, false);
      set(10004, true);
      break;
    case kAudioObserverRecorder:
      set(10001, true);
      break;
    default:
      break;
  }
  set(10012, false);
  VaeAudioFormat format;
  format.sample_rate = sample_rate_;
  format.channel_num = channels_;
  // The engine checks the encoder bitrate field (6000 to 510000): the
  // tap's bitrate goes there, the allocation field stays 0.
  format.alloc_bitrate_bps = 0;
  format.bitrate_bps = sample_rate_ * channels_ * 2;
  format.frame_duration_ms = 20;
  if (mode_ == 0) {
    format.aac_trans_type = 5;
    format.aac_aot = -1;
    format.codec_type = frame_taps_internal::kPcm16;
  } else if (mode_ == 1) {
    format.aac_trans_type = format_a_;
    format.aac_aot = format_b_;
    format.codec_type = frame_taps_internal::kAac;
  } else {
    format.aac_trans_type = 5;
    format.aac_aot = -1;
    format.codec_type = 0;
  }
  format.dtx = false;
  stream->set_stream_format(format);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stream_ = stream;
  }
  stream->set_input_stream_sink(this);
  stream->start_stream();
}

int32_t AudioObserverStream::on_push_audio_buffer(
    VexoAudioInputStream* stream,
    const VaeAudioBuffer& buffer) {
  (void)stream;
  std::lock_guard<std::mutex> lock(mutex_);
  if (mode_ == 0 && frame_observer_) {
    const frame_taps_internal::BorrowedAudioFrame frame(
        buffer.payload, buffer.length, buffer.format.sample_rate,
        buffer.format.channel_num);
    switch (type_) {
      case kAudioObserverCapture:
        frame_observer_->OnRecordAudioFrame(frame);
        break;
      case kAudioObserverPlayback:
        frame_observer_->OnPlaybackAudioFrame(frame);
        break;
      case kAudioObserverMixed:
        frame_observer_->OnMixedAudioFrame(frame);
        break;
      case kAudioObserverScreenCapture:
        frame_observer_->OnRecordScreenAudioFrame(frame);
        break;
      default:
        break;
    }
  } else if (mode_ == 1 && encoded_consumer_) {
    EncodedAudioFrameImpl frame;
    vexortc::EncodedFrameData data;
    data.data = buffer.payload;
    data.size = buffer.length;
    frame.setData(data);
    frame.setCodecType(frame_taps_internal::kEncodedCodecAac);
    frame.setSampleRate(buffer.format.sample_rate);
    frame.setChannel(buffer.format.channel_num);
    encoded_consumer_->OnEncodedAudioFrame(0, frame);
  }
  return 0;
}

AudioProcessFilter::AudioProcessFilter(vexortc::IAudioProcessor* processor,
                                       vexortc::AudioFormat format)
    : sample_rate_(processor ? format.sample_rate : -1),
      channels_(processor ? format.channel : -1),
      processor_(processor) {}

AudioProcessFilter::~AudioProcessFilter() {
  std::lock_guard<std::mutex> lock(mutex_);
  processor_ = nullptr;
}

int32_t AudioProcessFilter::process_audio_buffer(
    ::VexoAudioStreamBuffer* buffer) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!processor_ || !buffer)
    return 0;
  const frame_taps_internal::BorrowedAudioFrame frame =
      frame_taps_internal::FrameOf(buffer);
  const int64_t start = MonotonicNowMs();
  const int32_t result = processor_->processAudioFrame(frame);
  counter_.Add(static_cast<int32_t>(MonotonicNowMs() - start));
  return result;
}

void AudioProcessFilter::ReadStats(AudioFilterStats* out) {
  CallbackRateCounter::Rates rates;
  counter_.Read(&rates);
  if (out) {
    out->calls_per_second = rates.calls_per_second;
    out->busy_ratio = rates.busy_ratio;
  }
}

AudioFrameProcessorFilter::AudioFrameProcessorFilter(
    vexortc::IAudioFrameProcessor* processor,
    vexortc::AudioFormat format,
    int32_t mode,
    const EngineContextRef& context)
    : sample_rate_(processor ? format.sample_rate : -1),
      channels_(processor ? format.channel : -1),
      mode_(mode),
      processor_(processor),
      context_(context) {}

AudioFrameProcessorFilter::~AudioFrameProcessorFilter() {
  std::lock_guard<std::mutex> lock(mutex_);
  processor_ = nullptr;
}

int32_t AudioFrameProcessorFilter::process_audio_buffer(
    ::VexoAudioStreamBuffer* buffer) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!processor_ || !buffer)
    return 0;
  const frame_taps_internal::BorrowedAudioFrame frame =
      frame_taps_internal::FrameOf(buffer);
  const int64_t start = MonotonicNowMs();
  // The stream of the buffer's stream id is found through the media
  // manager; the media manager keeps no such lookup yet, so the key stays
  // empty.
  vexortc::RemoteStreamKey key;
  int32_t result = -1;
  switch (mode_) {
    case kProcessRemoteUserAudio:
      result = processor_->onProcessRemoteUserAudioFrame(key, frame);
      break;
    case kProcessPlaybackAudio:
      result = processor_->onProcessPlayBackAudioFrame(frame);
      break;
    case kProcessRecordAudio:
      result = processor_->onProcessRecordAudioFrame(frame);
      break;
    default:
      break;
  }
  counter_.Add(static_cast<int32_t>(MonotonicNowMs() - start));
  return result;
}

void AudioFrameProcessorFilter::ReadStats(AudioFilterStats* out) {
  CallbackRateCounter::Rates rates;
  counter_.Read(&rates);
  if (out) {
    out->calls_per_second = rates.calls_per_second;
    out->busy_ratio = rates.busy_ratio;
  }
}

}  // namespace vexo
