/*
 * Decoders of the Opus family (codec type 10001): the standard Opus library
 * (NBRAudioDecoderOpusImpl) and the Tarsi codec (NBRAudioDecoderTarsiImpl).
 * Both keep DTX and concealment bookkeeping around their library; the Opus
 * decoder can also make comfort noise itself (CNG mode 1) at a level that
 * follows the decoded speech.
 */
#ifndef AUDIO_CODEC_NBR_AUDIO_DECODER_OPUS_H_
#define AUDIO_CODEC_NBR_AUDIO_DECODER_OPUS_H_

#include "audio/codec/nbr_audio_codec.h"

struct OpusDecoder;
struct TarsiDecoder;

namespace nbr {

class NBRAudioDecoderOpusFamily : public NBRAudioDecoder {
 public:
  NBRAudioDecoderOpusFamily(int sample_rate, int channels);

  int channels() const override { return channels_; }
  int sample_rate() const override { return sample_rate_; }
  int dtx_packet_count() const override { return dtx_packets_; }
  bool in_dtx() const override { return in_dtx_ != 0; }
  int Conceal(DecodedAudio* out) override;
  int DecodeDtxFrame(DecodedAudio* out) override;
  bool ConcealmentIsSilent(const DecodedAudio* out) const override;
  void set_decoder_flag(bool flag) override { decoder_flag_ = flag; }
  void set_cng_mode(int mode) override { cng_mode_ = mode; }
  void set_frame_duration_ms(int ms) override { frame_ms_ = ms; }

  bool has_codec() const { return HasCodec(); }
  int last_frame_samples() const { return last_frame_samples_; }
  int cng_mode() const { return cng_mode_; }
  int32_t dtx_run() const { return dtx_run_; }
  int32_t conceal_run() const { return conceal_run_; }
  int32_t decode_error_count() const { return decode_error_count_; }

 protected:
  virtual bool HasCodec() const = 0;
  // Library concealment of `frame` samples per channel into `pcm`.
  virtual int LibraryConceal(int16_t* pcm, int frame) = 0;
  // The voice activity of the last decoded packet (request 4053): 0 with
  // *vad set, else an error.
  virtual int LastPacketVoiceActivity(int* vad) = 0;
  virtual const char* LibraryError(int error) const = 0;
  // Comfort noise of the wrapper itself; only the Opus decoder has it.
  virtual void WriteComfortNoise(DecodedAudio*, int) {}
  virtual bool ConcealReturnsFrameWhenSilent() const = 0;

  // Accounts `frame` samples per channel without writing and sets the format.
  void AccountFrame(DecodedAudio* out, int frame);
  // Samples per channel that fit in the output's free room.
  int FitFrame(const DecodedAudio* out, int frame) const;
  void ResetBookkeeping();
  // Steps after a library result: errors, DTX bookkeeping, output update.
  int FinishDecode(const uint8_t* payload,
                   size_t size,
                   DecodedAudio* out,
                   bool fec,
                   int result);

  int sample_rate_;
  int channels_;
  int frame_ms_ = 10;
  int last_frame_samples_;
  int32_t in_dtx_ = 0;
  int32_t dtx_packets_ = 0;
  int32_t dtx_run_ = 0;
  int32_t conceal_run_ = 0;
  bool decoder_flag_ = false;
  int cng_mode_ = 0;
  int32_t decode_error_count_ = 0;
};

class NBRAudioDecoderOpusImpl : public NBRAudioDecoderOpusFamily {
 public:
  NBRAudioDecoderOpusImpl(int sample_rate, int channels);
  ~NBRAudioDecoderOpusImpl() override;

  void Reset() override;
  int Decode(const uint8_t* payload,
             size_t size,
             DecodedAudio* out,
             bool fec,
             const int* description_sizes,
             int description_layout) override;
  void update_cng_mode(int mode) override { cng_mode_ = mode; }

  int32_t noise_level() const { return noise_level_; }

 protected:
  bool HasCodec() const override { return codec_ != nullptr; }
  int LibraryConceal(int16_t* pcm, int frame) override;
  int LastPacketVoiceActivity(int* vad) override;
  const char* LibraryError(int error) const override;
  void WriteComfortNoise(DecodedAudio* out, int frame) override;
  bool ConcealReturnsFrameWhenSilent() const override { return false; }

 private:
  void UpdateNoiseLevel(const int16_t* samples, int n);

  OpusDecoder* codec_ = nullptr;
  int32_t noise_level_ = 0;
  float noise_y1_ = 0.f;
  float noise_y2_ = 0.f;
  float noise_w1_ = 0.f;
  float noise_w2_ = 0.f;
  int last_vad_result_ = -1;  // request 4053 result of the last packet
  int last_vad_ = 0;
};

class NBRAudioDecoderTarsiImpl : public NBRAudioDecoderOpusFamily {
 public:
  NBRAudioDecoderTarsiImpl(int sample_rate, int channels);
  ~NBRAudioDecoderTarsiImpl() override;

  void Reset() override;
  int Decode(const uint8_t* payload,
             size_t size,
             DecodedAudio* out,
             bool fec,
             const int* description_sizes,
             int description_layout) override;
  bool is_tarsi() const override { return true; }

 protected:
  bool HasCodec() const override { return codec_ != nullptr; }
  int LibraryConceal(int16_t* pcm, int frame) override;
  int LastPacketVoiceActivity(int* vad) override;
  const char* LibraryError(int error) const override;
  bool ConcealReturnsFrameWhenSilent() const override { return true; }

 private:
  TarsiDecoder* codec_ = nullptr;
};

}  // namespace nbr

#endif  // AUDIO_CODEC_NBR_AUDIO_DECODER_OPUS_H_
