/*
 * The Tarsi encoder of the Opus family (codec type 10001): the system's own
 * Opus-derived codec with multiple-description coding, an FEC offset and an
 * input/output mode. Its DTX rule sends one DTX packet out of
 * dtx_intervals + 1 during a silence.
 */
#ifndef AUDIO_CODEC_NBR_AUDIO_ENCODER_TARSI_H_
#define AUDIO_CODEC_NBR_AUDIO_ENCODER_TARSI_H_

#include "audio/codec/nbr_audio_encoder_opus.h"

struct TarsiEncoder;

namespace nbr {

class NBRAudioEncoderTarsiImpl : public NBRAudioEncoderOpusFamily {
 public:
  explicit NBRAudioEncoderTarsiImpl(const AudioEncoderConfig& config);
  ~NBRAudioEncoderTarsiImpl() override;

  bool ResetEncoder() override;
  bool SetFrameDurationMs(int ms) override;
  bool SetFecOffset(int offset) override;
  bool is_tarsi() const override { return true; }
  bool SetMdcFeature(int feature) override;
  int fec_level() const override;

  int32_t dtx_gap() const { return dtx_gap_; }

 protected:
  bool HasCodec() const override { return codec_ != nullptr; }
  int Request(int request, int32_t value) override;
  int ClearSilkState() override;
  int32_t LibraryEncode(const int16_t* pcm,
                        int frame,
                        uint8_t* data,
                        int32_t max_bytes) override;
  const char* LibraryError(int error) const override;
  uint64_t OutputCapacity() const override { return 1500; }
  int32_t ApplyDtxRule(int32_t size) override;
  int32_t InfoCodecType() const override { return config_.enc_codec_type; }

 private:
  void DestroyCodec();
  int Query(int request, int32_t* value) const;

  TarsiEncoder* codec_ = nullptr;
  int32_t dtx_gap_ = 0;
};

}  // namespace nbr

#endif  // AUDIO_CODEC_NBR_AUDIO_ENCODER_TARSI_H_
