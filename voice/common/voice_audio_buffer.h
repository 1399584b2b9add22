/*
 * VoiceAudioBuffer: one 10 ms frame of one audio stream on its way through
 * the voice-processing chain. The pre-processor loads an NBRAudioFrame into
 * it, hands it to the echo cancellers, gain control, noise suppressors and
 * voice-activity modules, and stores the result back into the frame.
 *
 * The samples are kept as int16 and as float (in the int16 scale), converted
 * lazily, in two layouts: full band and, at 32 and 48 kHz processing rates
 * (320 and 480 frames), split into bands of 160 samples. Loading mixes down
 * to mono or picks a channel and resamples from the stream's frame length
 * to the processing length; storing resamples to the output length and
 * follows the 8 -> 16 kHz and 44.1 -> 48 kHz rate rules.
 *
 * Every store, resampler and the splitting filter is made in the
 * constructor; the mono low band, the low-band snapshot and the input
 * staging store are made on first need and reused. Mutable views mark the
 * mono low band stale. A frame shorter than its configured shape is read
 * only as far as it goes (the rest loads as silence) and a channel index the
 * frame does not have loads as -1; each is logged once. Used by one thread
 * at a time (the pre-processor's capture or render path).
 */
#ifndef VOICE_COMMON_VOICE_AUDIO_BUFFER_H_
#define VOICE_COMMON_VOICE_AUDIO_BUFFER_H_

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <vector>

#include "voice/base/int_float_channel_buffer.h"
#include "voice/base/nbr_audio_frame.h"
#include "voice/common/channel_buffer.h"
#include "voice/preprocess/splitting_filter.h"
#include "voice/signal/push_sinc_resampler.h"

namespace nbr {

class VoiceAudioBuffer {
 public:
  VoiceAudioBuffer(size_t input_frames,
                   size_t input_channels,
                   size_t frames,
                   size_t proc_channels,
                   size_t output_frames);
  VoiceAudioBuffer(const VoiceAudioBuffer&) = delete;
  VoiceAudioBuffer& operator=(const VoiceAudioBuffer&) = delete;
  virtual ~VoiceAudioBuffer();

  virtual size_t ChannelCount() const;
  // At most the processing channels (a larger count is reported and kept
  // out of the stores).
  virtual void SetChannelCount(size_t channels);
  virtual size_t FrameCount() const;
  virtual size_t FramesPerBand() const;
  virtual size_t InputFrameCount() const;
  virtual size_t BandCount() const;

  virtual int16_t* const* FullBandI16();
  virtual const int16_t* const* FullBandI16Const() const;
  virtual float* const* FullBandF();
  virtual const float* const* FullBandFConst() const;
  // The bands of one channel, from the split store, or the full band when
  // the buffer is not split.
  virtual int16_t* const* BandsOfChannelI16(size_t channel);
  virtual const int16_t* const* BandsOfChannelI16Const(size_t channel) const;
  virtual float* const* BandsOfChannelF(size_t channel);
  virtual const float* const* BandsOfChannelFConst(size_t channel) const;
  // The channels of one band; without a split store the full band for
  // band 0 and null for any other band.
  virtual int16_t* const* ChannelsOfBandI16(size_t band);
  virtual const int16_t* const* ChannelsOfBandI16Const(size_t band) const;
  virtual float* const* ChannelsOfBandF(size_t band);
  virtual const float* const* ChannelsOfBandFConst(size_t band) const;
  virtual nimbra::ChannelBuffer<int16_t>* StoreI16();
  virtual const nimbra::ChannelBuffer<int16_t>* StoreI16Const() const;
  virtual nimbra::ChannelBuffer<float>* StoreF();
  virtual const nimbra::ChannelBuffer<float>* StoreFConst() const;
  // The split store, or the full store when the buffer is not split.
  virtual nimbra::ChannelBuffer<int16_t>* SplitStoreI16();
  virtual const nimbra::ChannelBuffer<int16_t>* SplitStoreI16Const() const;
  virtual nimbra::ChannelBuffer<float>* SplitStoreF();
  virtual const nimbra::ChannelBuffer<float>* SplitStoreFConst() const;
  // Band 0 mixed to mono (FramesPerBand() samples). A one-channel buffer
  // returns its own band-0 storage.
  virtual const int16_t* MonoLowBand();
  // The band-0 snapshot of `channel`, or null when none was taken since the
  // last load.
  virtual const int16_t* LowBandReference(size_t channel) const;
  // Always null: no keyboard channel is ever set.
  virtual const float* KeyboardChannel() const;
  virtual void SetVadActivity(int32_t activity);
  virtual int32_t VadActivity() const;

  // Loads `frame` (InputFrameCount() x input_channels interleaved int16).
  // A one-channel buffer mixes the frame down; otherwise `channel_index` -1
  // deinterleaves and any other index copies that input channel into every
  // processing channel.
  virtual void LoadFrame(const NBRAudioFrame& frame, int channel_index);
  // Writes the VAD activity into `frame` and, when `data_changed`, the
  // samples (resampled to the output length, 8 kHz frames become 16 kHz and
  // 44.1 kHz frames 48 kHz).
  virtual void StoreFrame(NBRAudioFrame* frame, bool data_changed);
  // Resets the per-frame state and copies FrameCount() floats of each of the
  // processing channels' arrays into the full band.
  virtual void LoadFloatChannels(const float* const* channels);
  virtual void SnapshotLowBand();
  virtual void SplitBands();
  virtual void MergeBands();

 private:
  void ResetFrameState();
  // The frame's int16 sample `index`, 0 past what the frame holds.
  static int16_t SampleAt(const int16_t* samples, size_t available, size_t i);

  const size_t input_frames_;
  const size_t input_channels_;
  const size_t frames_;
  const size_t proc_channels_;
  const size_t output_frames_;
  size_t channels_;
  const size_t bands_;
  const size_t frames_per_band_;
  bool mono_low_band_valid_ = false;
  bool low_band_reference_valid_ = false;
  int32_t vad_activity_ = NBRAudioFrame::kVadUnknown;
  const float* keyboard_channel_ = nullptr;

  std::unique_ptr<nimbra::IntFloatChannelBuffer> full_store_;
  std::unique_ptr<nimbra::IntFloatChannelBuffer> split_store_;
  std::unique_ptr<SplittingFilter> splitter_;
  std::unique_ptr<nimbra::ChannelBuffer<int16_t>> mono_low_band_;
  std::unique_ptr<nimbra::ChannelBuffer<int16_t>> low_band_reference_;
  std::unique_ptr<nimbra::IntFloatChannelBuffer> input_staging_;
  std::unique_ptr<nimbra::IntFloatChannelBuffer> output_staging_;
  std::vector<std::unique_ptr<PushSincResampler>> input_resamplers_;
  std::vector<std::unique_ptr<PushSincResampler>> output_resamplers_;
};

}  // namespace nbr

#endif  // VOICE_COMMON_VOICE_AUDIO_BUFFER_H_
