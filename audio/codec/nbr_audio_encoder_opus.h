/*
 * Encoders of the Opus family (codec type 10001): the standard Opus library
 * (NBRAudioEncoderOpusImpl) and the system's own Tarsi codec
 * (NBRAudioEncoderTarsiImpl, audio/codec/nbr_audio_encoder_tarsi.h). Both
 * accumulate interleaved PCM until one frame is present and encode it as one
 * packet; they differ in their library, their DTX rule and a few setters, so
 * the common part lives in NBRAudioEncoderOpusFamily.
 */
#ifndef AUDIO_CODEC_NBR_AUDIO_ENCODER_OPUS_H_
#define AUDIO_CODEC_NBR_AUDIO_ENCODER_OPUS_H_

#include <vector>

#include "audio/codec/nbr_audio_codec.h"
#include "audio/codec/opus_extended_requests.h"

struct OpusEncoder;

namespace nbr {

class NBRAudioEncoderOpusFamily : public NBRAudioEncoder {
 public:
  explicit NBRAudioEncoderOpusFamily(const AudioEncoderConfig& config);

  int Encode(uint32_t timestamp,
             const int16_t* pcm,
             size_t sample_count,
             std::unique_ptr<NBRCpuMemory>* out,
             EncodedAudioInfo* info) override;
  bool SetBitrate(int bps) override;
  bool SetPacketLossRate(int percent) override;
  bool SetComplexity(int complexity) override;
  bool SetFec(bool on) override;
  bool SetDtx(bool on) override;
  bool SetCbr(bool on) override;
  bool SetInternalSampleRate(int rate) override;
  int sample_rate() const override { return config_.enc_sample_rate; }
  int channels() const override { return config_.enc_channel_num; }
  bool frame_flag() const override { return false; }
  void SetDtxSuspended(bool on) override { dtx_suspended_ = on; }
  const AudioEncoderConfig& config() const override { return config_; }

  int32_t dtx_total() const { return dtx_total_; }
  bool dtx_suspended() const { return dtx_suspended_; }
  bool dtx_suspended_applied() const { return dtx_suspended_applied_; }
  int32_t no_memory_count() const { return no_memory_count_; }
  int32_t encode_error_count() const { return encode_error_count_; }
  size_t accumulated_samples() const { return accumulator_.size(); }

 protected:
  virtual bool HasCodec() const = 0;
  // A set request with one value: 0 or a negative library error.
  virtual int Request(int request, int32_t value) = 0;
  virtual int ClearSilkState() = 0;
  // One library encode of `frame` samples per channel.
  virtual int32_t LibraryEncode(const int16_t* pcm,
                                int frame,
                                uint8_t* data,
                                int32_t max_bytes) = 0;
  virtual const char* LibraryError(int error) const = 0;
  virtual uint64_t OutputCapacity() const = 0;
  // Applies the codec's DTX rule; returns the size that goes out.
  virtual int32_t ApplyDtxRule(int32_t size) = 0;
  virtual int32_t InfoCodecType() const = 0;
  virtual void ApplyPendingWishes();
  virtual void MarkWishesApplied();

  void ResetAccumulator();

  AudioEncoderConfig config_;
  std::vector<int16_t> accumulator_;
  uint32_t first_timestamp_ = 0;
  int32_t in_dtx_ = 0;
  int32_t dtx_total_ = 0;
  bool dtx_suspended_ = false;
  bool dtx_suspended_applied_ = false;
  int32_t no_memory_count_ = 0;
  int32_t encode_error_count_ = 0;
};

class NBRAudioEncoderOpusImpl : public NBRAudioEncoderOpusFamily {
 public:
  explicit NBRAudioEncoderOpusImpl(const AudioEncoderConfig& config);
  ~NBRAudioEncoderOpusImpl() override;

  bool ResetEncoder() override;
  bool SetDtxIntervalEnable(bool on) override;
  bool SetFrameDurationMs(int ms) override;
  bool SetLowComplexity(bool on) override;
  int fec_level() const override { return 1; }

  const OpusExtendedEncoderState& extended_state() const { return ext_; }
  bool low_complexity() const { return low_complexity_; }
  bool low_complexity_applied() const { return low_complexity_applied_; }
  OpusEncoder* codec_for_testing() const { return codec_; }

 protected:
  bool HasCodec() const override { return codec_ != nullptr; }
  int Request(int request, int32_t value) override;
  int ClearSilkState() override;
  int32_t LibraryEncode(const int16_t* pcm,
                        int frame,
                        uint8_t* data,
                        int32_t max_bytes) override;
  const char* LibraryError(int error) const override;
  uint64_t OutputCapacity() const override;
  int32_t ApplyDtxRule(int32_t size) override;
  int32_t InfoCodecType() const override { return kAudioCodecOpus; }
  void ApplyPendingWishes() override;
  void MarkWishesApplied() override;

 private:
  void DestroyCodec();

  OpusEncoder* codec_ = nullptr;
  OpusExtendedEncoderState ext_;
  bool low_complexity_ = false;
  bool low_complexity_applied_ = false;
};

}  // namespace nbr

#endif  // AUDIO_CODEC_NBR_AUDIO_ENCODER_OPUS_H_
