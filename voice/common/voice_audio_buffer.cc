#include "voice/common/voice_audio_buffer.h"

#include <string.h>

#include <algorithm>
#include <atomic>

#include "base/rtc/logging.h"

namespace nbr {

namespace voice_audio_buffer_internal {

constexpr size_t kSamplesPerBand = 160;

size_t BandsFor(size_t frames) {
  if (frames == 3 * kSamplesPerBand)
    return 3;
  if (frames == 2 * kSamplesPerBand)
    return 2;
  return 1;
}

// One line per kind of refused input for the life of the process: the
// input comes from the application's settings and devices, once per frame.
std::atomic<bool> short_frame_logged{false};
std::atomic<bool> channel_index_logged{false};
std::atomic<bool> store_format_logged{false};

}  // namespace voice_audio_buffer_internal

VoiceAudioBuffer::VoiceAudioBuffer(size_t input_frames,
                                   size_t input_channels,
                                   size_t frames,
                                   size_t proc_channels,
                                   size_t output_frames)
    : input_frames_(input_frames),
      input_channels_(input_channels),
      frames_(frames),
      proc_channels_(proc_channels),
      output_frames_(output_frames),
      channels_(proc_channels),
      bands_(voice_audio_buffer_internal::BandsFor(frames)),
      frames_per_band_(frames / bands_) {
  full_store_ =
      std::make_unique<nimbra::IntFloatChannelBuffer>(frames_, proc_channels_);
  output_staging_ = std::make_unique<nimbra::IntFloatChannelBuffer>(
      output_frames_, channels_);
  // Resamplers need frames on both sides; without them the stores stay
  // silent.
  if (input_frames_ != frames_ && input_frames_ > 0 && frames_ > 0) {
    for (size_t i = 0; i < proc_channels_; ++i) {
      input_resamplers_.push_back(
          std::make_unique<PushSincResampler>(input_frames_, frames_));
    }
  }
  if (frames_ != output_frames_ && frames_ > 0 && output_frames_ > 0) {
    for (size_t i = 0; i < proc_channels_; ++i) {
      output_resamplers_.push_back(
          std::make_unique<PushSincResampler>(frames_, output_frames_));
    }
  }
  if (bands_ > 1) {
    split_store_ = std::make_unique<nimbra::IntFloatChannelBuffer>(
        frames_, proc_channels_, bands_);
    splitter_ =
        std::make_unique<SplittingFilter>(proc_channels_, bands_, frames_);
  }
}

VoiceAudioBuffer::~VoiceAudioBuffer() = default;

size_t VoiceAudioBuffer::ChannelCount() const {
  return channels_;
}

void VoiceAudioBuffer::SetChannelCount(size_t channels) {
  if (channels > proc_channels_) {
    RTC_LOG(LS_ERROR) << "[VexoVoice][VoiceAudioBuffer][::SetChannelCount] "
                      << channels << " channels above the " << proc_channels_
                      << " allocated";
    return;
  }
  channels_ = channels;
  full_store_->set_num_channels(channels);
  if (split_store_)
    split_store_->set_num_channels(channels);
}

size_t VoiceAudioBuffer::FrameCount() const {
  return frames_;
}

size_t VoiceAudioBuffer::FramesPerBand() const {
  return frames_per_band_;
}

size_t VoiceAudioBuffer::InputFrameCount() const {
  return input_frames_;
}

size_t VoiceAudioBuffer::BandCount() const {
  return bands_;
}

int16_t* const* VoiceAudioBuffer::FullBandI16() {
  mono_low_band_valid_ = false;
  return full_store_->ibuf()->Channels();
}

const int16_t* const* VoiceAudioBuffer::FullBandI16Const() const {
  return full_store_->ibuf_const()->ChannelsConst();
}

float* const* VoiceAudioBuffer::FullBandF() {
  mono_low_band_valid_ = false;
  return full_store_->fbuf()->Channels();
}

const float* const* VoiceAudioBuffer::FullBandFConst() const {
  return full_store_->fbuf_const()->ChannelsConst();
}

int16_t* const* VoiceAudioBuffer::BandsOfChannelI16(size_t channel) {
  mono_low_band_valid_ = false;
  nimbra::IntFloatChannelBuffer* store =
      split_store_ ? split_store_.get() : full_store_.get();
  return store->ibuf()->BandsOfChannel(channel);
}

const int16_t* const* VoiceAudioBuffer::BandsOfChannelI16Const(
    size_t channel) const {
  const nimbra::IntFloatChannelBuffer* store =
      split_store_ ? split_store_.get() : full_store_.get();
  return store->ibuf_const()->BandsOfChannelConst(channel);
}

float* const* VoiceAudioBuffer::BandsOfChannelF(size_t channel) {
  mono_low_band_valid_ = false;
  nimbra::IntFloatChannelBuffer* store =
      split_store_ ? split_store_.get() : full_store_.get();
  return store->fbuf()->BandsOfChannel(channel);
}

const float* const* VoiceAudioBuffer::BandsOfChannelFConst(
    size_t channel) const {
  const nimbra::IntFloatChannelBuffer* store =
      split_store_ ? split_store_.get() : full_store_.get();
  return store->fbuf_const()->BandsOfChannelConst(channel);
}

int16_t* const* VoiceAudioBuffer::ChannelsOfBandI16(size_t band) {
  mono_low_band_valid_ = false;
  if (split_store_)
    return split_store_->ibuf()->ChannelsOfBand(band);
  return band == 0 ? full_store_->ibuf()->Channels() : nullptr;
}

const int16_t* const* VoiceAudioBuffer::ChannelsOfBandI16Const(
    size_t band) const {
  if (split_store_)
    return split_store_->ibuf_const()->ChannelsOfBandConst(band);
  return band == 0 ? full_store_->ibuf_const()->ChannelsConst() : nullptr;
}

float* const* VoiceAudioBuffer::ChannelsOfBandF(size_t band) {
  mono_low_band_valid_ = false;
  if (split_store_)
    return split_store_->fbuf()->ChannelsOfBand(band);
  return band == 0 ? full_store_->fbuf()->Channels() : nullptr;
}

const float* const* VoiceAudioBuffer::ChannelsOfBandFConst(size_t band) const {
  if (split_store_)
    return split_store_->fbuf_const()->ChannelsOfBandConst(band);
  return band == 0 ? full_store_->fbuf_const()->ChannelsConst() : nullptr;
}

nimbra::ChannelBuffer<int16_t>* VoiceAudioBuffer::StoreI16() {
  mono_low_band_valid_ = false;
  return full_store_->ibuf();
}

const nimbra::ChannelBuffer<int16_t>* VoiceAudioBuffer::StoreI16Const() const {
  return full_store_->ibuf_const();
}

nimbra::ChannelBuffer<float>* VoiceAudioBuffer::StoreF() {
  mono_low_band_valid_ = false;
  return full_store_->fbuf();
}

const nimbra::ChannelBuffer<float>* VoiceAudioBuffer::StoreFConst() const {
  return full_store_->fbuf_const();
}

nimbra::ChannelBuffer<int16_t>* VoiceAudioBuffer::SplitStoreI16() {
  mono_low_band_valid_ = false;
  return split_store_ ? split_store_->ibuf() : full_store_->ibuf();
}

const nimbra::ChannelBuffer<int16_t>* VoiceAudioBuffer::SplitStoreI16Const()
    const {
  return split_store_ ? split_store_->ibuf_const() : full_store_->ibuf_const();
}

nimbra::ChannelBuffer<float>* VoiceAudioBuffer::SplitStoreF() {
  mono_low_band_valid_ = false;
  return split_store_ ? split_store_->fbuf() : full_store_->fbuf();
}

const nimbra::ChannelBuffer<float>* VoiceAudioBuffer::SplitStoreFConst() const {
  return split_store_ ? split_store_->fbuf_const() : full_store_->fbuf_const();
}

const int16_t* VoiceAudioBuffer::MonoLowBand() {
  if (proc_channels_ == 1)
    return BandsOfChannelI16Const(0)[0];
  if (!mono_low_band_valid_) {
    if (!mono_low_band_) {
      mono_low_band_ =
          std::make_unique<nimbra::ChannelBuffer<int16_t>>(frames_per_band_, 1);
    }
    int16_t* mono = mono_low_band_->Channels()[0];
    const int16_t* const* low = ChannelsOfBandI16Const(0);
    const int32_t count = static_cast<int32_t>(channels_);
    for (size_t k = 0; k < frames_per_band_; ++k) {
      int32_t sum = 0;
      for (size_t c = 0; c < channels_; ++c)
        sum += low[c][k];
      mono[k] = count > 0 ? static_cast<int16_t>(sum / count) : 0;
    }
    mono_low_band_valid_ = true;
  }
  return mono_low_band_->ChannelsConst()[0];
}

const int16_t* VoiceAudioBuffer::LowBandReference(size_t channel) const {
  if (!low_band_reference_valid_ || !low_band_reference_ ||
      channel >= proc_channels_) {
    return nullptr;
  }
  return low_band_reference_->ChannelsConst()[channel];
}

const float* VoiceAudioBuffer::KeyboardChannel() const {
  return keyboard_channel_;
}

void VoiceAudioBuffer::SetVadActivity(int32_t activity) {
  vad_activity_ = activity;
}

int32_t VoiceAudioBuffer::VadActivity() const {
  return vad_activity_;
}

void VoiceAudioBuffer::ResetFrameState() {
  keyboard_channel_ = nullptr;
  mono_low_band_valid_ = false;
  low_band_reference_valid_ = false;
  vad_activity_ = NBRAudioFrame::kVadUnknown;
  channels_ = proc_channels_;
  full_store_->set_num_channels(proc_channels_);
  if (split_store_)
    split_store_->set_num_channels(proc_channels_);
}

int16_t VoiceAudioBuffer::SampleAt(const int16_t* samples,
                                   size_t available,
                                   size_t i) {
  return i < available ? samples[i] : 0;
}

void VoiceAudioBuffer::LoadFrame(const NBRAudioFrame& frame,
                                 int channel_index) {
  namespace internal = voice_audio_buffer_internal;
  ResetFrameState();
  const bool resample = input_frames_ != frames_;
  if (resample && !input_staging_) {
    input_staging_ = std::make_unique<nimbra::IntFloatChannelBuffer>(
        input_frames_, proc_channels_);
  }
  vad_activity_ = frame.vad_activity();

  // Only the samples the frame holds are read; the rest loads as silence.
  const int16_t* samples = frame.data();
  size_t available = 0;
  if (samples != nullptr) {
    available = std::min(frame.samples_per_channel() * frame.num_channels(),
                         frame.capacity() / sizeof(int16_t));
  }
  if (available < input_frames_ * input_channels_ &&
      !internal::short_frame_logged.exchange(true)) {
    RTC_LOG(LS_WARNING) << "[VexoVoice][VoiceAudioBuffer][::LoadFrame] frame "
                           "holds "
                        << available << " int16 samples of the "
                        << input_frames_ * input_channels_
                        << " expected; the rest loads as silence";
  }

  int16_t* const* target = resample ? input_staging_->ibuf()->Channels()
                                    : full_store_->ibuf()->Channels();
  if (proc_channels_ == 1) {
    const int32_t count = static_cast<int32_t>(input_channels_);
    for (size_t k = 0; k < input_frames_; ++k) {
      int32_t sum = 0;
      for (size_t c = 0; c < input_channels_; ++c)
        sum += SampleAt(samples, available, k * input_channels_ + c);
      target[0][k] = count > 0 ? static_cast<int16_t>(sum / count) : 0;
    }
  } else {
    if (channel_index != -1 &&
        (channel_index < 0 ||
         static_cast<size_t>(channel_index) >= input_channels_ ||
         static_cast<size_t>(channel_index) >= frame.num_channels())) {
      if (!internal::channel_index_logged.exchange(true)) {
        RTC_LOG(LS_WARNING)
            << "[VexoVoice][VoiceAudioBuffer][::LoadFrame] channel index "
            << channel_index << " outside the frame's " << frame.num_channels()
            << " channels; all channels load";
      }
      channel_index = -1;
    }
    for (size_t i = 0; i < proc_channels_; ++i) {
      const size_t first =
          channel_index == -1 ? i : static_cast<size_t>(channel_index);
      for (size_t k = 0; k < input_frames_; ++k)
        target[i][k] = SampleAt(samples, available, k * proc_channels_ + first);
    }
  }

  if (resample) {
    const float* const* staged = input_staging_->fbuf_const()->ChannelsConst();
    float* const* full = full_store_->fbuf()->Channels();
    for (size_t i = 0; i < input_resamplers_.size(); ++i)
      input_resamplers_[i]->Resample(staged[i], input_frames_, full[i],
                                     frames_);
  }
}

void VoiceAudioBuffer::StoreFrame(NBRAudioFrame* frame, bool data_changed) {
  if (frame == nullptr)
    return;
  frame->set_vad_activity(vad_activity_);
  if (!data_changed)
    return;
  if (frame->sample_rate_hz() == 8000) {
    frame->set_sample_rate_hz(16000);
    frame->set_samples_per_channel(output_frames_);
  }
  if (frame->sample_rate_hz() == 44100) {
    frame->set_sample_rate_hz(48000);
    frame->set_samples_per_channel(output_frames_);
  }

  const nimbra::IntFloatChannelBuffer* source = full_store_.get();
  if (frames_ != output_frames_) {
    const float* const* full = full_store_->fbuf_const()->ChannelsConst();
    float* const* out = output_staging_->fbuf()->Channels();
    const size_t count = std::min({channels_, output_resamplers_.size(),
                                   output_staging_->num_channels()});
    for (size_t i = 0; i < count; ++i)
      output_resamplers_[i]->Resample(full[i], frames_, out[i], output_frames_);
    source = output_staging_.get();
  }

  const size_t frame_channels = frame->num_channels();
  if (frame_channels < 1)
    return;
  if (frame->format() != NBRAudioFrame::kInt16) {
    if (!voice_audio_buffer_internal::store_format_logged.exchange(true)) {
      RTC_LOG(LS_WARNING) << "[VexoVoice][VoiceAudioBuffer][::StoreFrame] "
                             "frame format "
                          << frame->format() << " is not int16; left as is";
    }
    return;
  }
  const size_t needed = frame_channels * output_frames_ * sizeof(int16_t);
  if (frame->capacity() < needed)
    frame->ReserveWithoutZeroing(needed);
  if (frame->capacity() < needed || frame->mutable_data() == nullptr)
    return;
  int16_t* out = frame->mutable_data();
  const int16_t* const* in = source->ibuf_const()->ChannelsConst();
  if (frame_channels == channels_) {
    for (size_t c = 0; c < frame_channels; ++c) {
      for (size_t k = 0; k < output_frames_; ++k)
        out[k * frame_channels + c] = in[c][k];
    }
  } else {
    for (size_t k = 0; k < output_frames_; ++k) {
      for (size_t c = 0; c < frame_channels; ++c)
        out[k * frame_channels + c] = in[0][k];
    }
  }
}

void VoiceAudioBuffer::LoadFloatChannels(const float* const* channels) {
  ResetFrameState();
  if (channels == nullptr)
    return;
  float* const* full = full_store_->fbuf()->Channels();
  for (size_t i = 0; i < proc_channels_; ++i) {
    if (channels[i] != nullptr)
      memcpy(full[i], channels[i], frames_ * sizeof(float));
  }
}

void VoiceAudioBuffer::SnapshotLowBand() {
  low_band_reference_valid_ = true;
  // Made once with every processing channel, so a lowered channel count
  // needs no new store.
  if (!low_band_reference_) {
    low_band_reference_ = std::make_unique<nimbra::ChannelBuffer<int16_t>>(
        frames_per_band_, proc_channels_);
  }
  int16_t* const* reference = low_band_reference_->Channels();
  for (size_t c = 0; c < proc_channels_; ++c) {
    memcpy(reference[c], BandsOfChannelI16Const(c)[0],
           frames_per_band_ * sizeof(int16_t));
  }
}

void VoiceAudioBuffer::SplitBands() {
  if (!splitter_)
    return;
  mono_low_band_valid_ = false;
  splitter_->Analysis(full_store_.get(), split_store_.get());
}

void VoiceAudioBuffer::MergeBands() {
  if (!splitter_)
    return;
  mono_low_band_valid_ = false;
  splitter_->Synthesis(split_store_.get(), full_store_.get());
}

}  // namespace nbr
