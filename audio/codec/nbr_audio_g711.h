/*
 * The simple codecs: G.711 A-law (10002) and mu-law (10003) at 8000 Hz with
 * the Appendix I concealment on every channel, and uncompressed interleaved
 * 16-bit PCM (10000).
 */
#ifndef AUDIO_CODEC_NBR_AUDIO_G711_H_
#define AUDIO_CODEC_NBR_AUDIO_G711_H_

#include <vector>

#include "audio/codec/g711_loss_concealer.h"
#include "audio/codec/nbr_audio_codec.h"

namespace nbr {

// Accumulating encoder without codec handle; G.711 and PCM differ only in
// the accepted type and the frame conversion.
class NBRAudioEncoderSimple : public NBRAudioEncoder {
 public:
  explicit NBRAudioEncoderSimple(const AudioEncoderConfig& config);

  bool ResetEncoder() override;
  int Encode(uint32_t timestamp,
             const int16_t* pcm,
             size_t sample_count,
             std::unique_ptr<NBRCpuMemory>* out,
             EncodedAudioInfo* info) override;
  bool SetBitrate(int) override { return false; }
  bool SetPacketLossRate(int) override { return false; }
  bool SetComplexity(int) override { return false; }
  bool SetFec(bool) override { return false; }
  bool SetDtx(bool) override { return false; }
  bool SetCbr(bool) override { return false; }
  bool SetFrameDurationMs(int ms) override;
  int sample_rate() const override { return config_.enc_sample_rate; }
  int channels() const override { return config_.enc_channel_num; }
  bool frame_flag() const override { return false; }
  const AudioEncoderConfig& config() const override { return config_; }

 protected:
  virtual bool TypeMatches() const = 0;
  // Output bytes for `samples` accumulated samples of which `frame` make
  // one frame.
  virtual uint64_t OutputBytes(size_t samples, size_t frame) const = 0;
  // Writes the encoded bytes; returns the count written.
  virtual uint64_t Convert(const int16_t* samples,
                           size_t count,
                           size_t frame,
                           uint8_t* out) const = 0;

  AudioEncoderConfig config_;
  std::vector<int16_t> accumulator_;
  uint32_t first_timestamp_ = 0;
  int32_t no_memory_count_ = 0;
};

class NBRAudioEncoderG711Impl : public NBRAudioEncoderSimple {
 public:
  explicit NBRAudioEncoderG711Impl(const AudioEncoderConfig& config);

 protected:
  bool TypeMatches() const override;
  uint64_t OutputBytes(size_t samples, size_t frame) const override;
  uint64_t Convert(const int16_t* samples,
                   size_t count,
                   size_t frame,
                   uint8_t* out) const override;
};

class NBRAudioEncoderPcmImpl : public NBRAudioEncoderSimple {
 public:
  explicit NBRAudioEncoderPcmImpl(const AudioEncoderConfig& config);

 protected:
  bool TypeMatches() const override;
  uint64_t OutputBytes(size_t samples, size_t frame) const override;
  uint64_t Convert(const int16_t* samples,
                   size_t count,
                   size_t frame,
                   uint8_t* out) const override;
};

class NBRAudioDecoderG711Impl : public NBRAudioDecoder {
 public:
  NBRAudioDecoderG711Impl(int codec_type, int sample_rate, int channels);

  int channels() const override { return channels_; }
  int sample_rate() const override { return sample_rate_; }
  void Reset() override;
  int Conceal(DecodedAudio* out) override;
  int Decode(const uint8_t* payload,
             size_t size,
             DecodedAudio* out,
             bool fec,
             const int* description_sizes,
             int description_layout) override;
  int DecodeDtxFrame(DecodedAudio*) override { return 0; }
  bool ConcealmentIsSilent(const DecodedAudio* out) const override;
  void set_frame_duration_ms(int ms) override { frame_ms_ = ms; }
  int codec_type() const { return codec_type_; }

 private:
  int codec_type_;
  int sample_rate_;
  int channels_;
  int frame_ms_ = 10;
  std::vector<std::unique_ptr<G711LossConcealer>> concealers_;
};

class NBRAudioDecoderPcmImpl : public NBRAudioDecoder {
 public:
  NBRAudioDecoderPcmImpl(int codec_type, int sample_rate, int channels);

  int channels() const override { return channels_; }
  int sample_rate() const override { return sample_rate_; }
  void Reset() override {}
  int Conceal(DecodedAudio*) override { return 0; }
  int Decode(const uint8_t* payload,
             size_t size,
             DecodedAudio* out,
             bool fec,
             const int* description_sizes,
             int description_layout) override;
  int DecodeDtxFrame(DecodedAudio*) override { return 0; }
  bool ConcealmentIsSilent(const DecodedAudio*) const override { return false; }
  void set_frame_duration_ms(int) override {}
  int codec_type() const { return codec_type_; }

 private:
  int codec_type_;
  int sample_rate_;
  int channels_;
};

}  // namespace nbr

#endif  // AUDIO_CODEC_NBR_AUDIO_G711_H_
