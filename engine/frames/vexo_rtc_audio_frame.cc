#include "engine/frames/vexo_rtc_audio_frame.h"

#include <cstring>
#include <utility>

#include "base/engine/engine_log.h"
#include "media_engine/framework/nbr_memory.h"

namespace vexo {

int32_t NormalizeAudioSampleRate(int32_t sample_rate) {
  switch (sample_rate) {
    case 8000:
    case 16000:
    case 32000:
    case 44100:
    case -1:
      return sample_rate;
    default:
      return 48000;
  }
}

int32_t NormalizeAudioChannel(int32_t channel) {
  return (channel == -1 || channel == 1) ? channel : 2;
}

bool IsValidAudioSampleRate(int32_t sample_rate) {
  return sample_rate == 8000 || sample_rate == 16000 || sample_rate == 32000 ||
         sample_rate == 44100 || sample_rate == 48000;
}

bool IsValidAudioChannel(int32_t channel) {
  return channel == 1 || channel == 2;
}

AudioFrameImpl::AudioFrameImpl()
    : unit_(std::make_unique<nbr::NBRAudioUnit>()) {}

AudioFrameImpl::AudioFrameImpl(std::unique_ptr<nbr::NBRAudioUnit> unit)
    : unit_(std::move(unit)) {}

AudioFrameImpl::~AudioFrameImpl() = default;

bool AudioFrameImpl::FillFromBuilder(
    const vexortc::AudioFrameBuilder& builder) {
  if (!unit_ || unit_->empty())
    return false;
  unit_->set_sample_rate(builder.sample_rate);
  unit_->set_channels(builder.channel);
  unit_->set_timestamp_us(builder.timestamp_us);
  const uint64_t size =
      builder.data_size > 0 ? static_cast<uint64_t>(builder.data_size) : 0;
  auto memory = std::make_shared<nbr::NBRCpuMemory>(size);
  if (size > 0) {
    if (!memory->data() || !builder.data)
      return false;
    std::memcpy(memory->mutable_data(), builder.data, size);
  }
  memory->set_size(size);
  unit_->set_data(memory);
  return true;
}

int64_t AudioFrameImpl::timestampUs() const {
  return unit_ && !unit_->empty() ? unit_->timestamp_us() : 0;
}

int AudioFrameImpl::sampleRate() const {
  return unit_ && !unit_->empty()
             ? NormalizeAudioSampleRate(unit_->sample_rate())
             : 48000;
}

int AudioFrameImpl::channel() const {
  return unit_ && !unit_->empty() ? NormalizeAudioChannel(unit_->channels())
                                  : 1;
}

uint8_t* AudioFrameImpl::data() const {
  return unit_ && !unit_->empty() ? unit_->mutable_data() : nullptr;
}

int AudioFrameImpl::dataSize() const {
  return unit_ && !unit_->empty() ? static_cast<int>(unit_->size()) : 0;
}

bool AudioFrameImpl::isMuted() const {
  return !unit_ || unit_->empty() || !unit_->flag();
}

}  // namespace vexo

vexortc::IAudioFrame* buildAudioFrame(
    const vexortc::AudioFrameBuilder* builder) {
  if (!builder)
    return nullptr;
  if (builder->data_size < 0 ||
      builder->data_size > vexo::kMaxAudioFrameOctets ||
      (builder->data_size > 0 && !builder->data)) {
    VEXO_ENGINE_LOG(vexo::kEngineLogError, "AudioFrame")
        << "buildAudioFrame refused: data_size " << builder->data_size
        << (builder->data ? "" : " with null data") << " (0 to "
        << vexo::kMaxAudioFrameOctets << " octets)";
    return nullptr;
  }
  if (!builder->deep_copy)
    return new vexo::AudioFrameView(*builder);
  auto* frame = new vexo::AudioFrameImpl();
  if (!frame->FillFromBuilder(*builder)) {
    delete frame;
    return nullptr;
  }
  return frame;
}
