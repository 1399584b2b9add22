// The factories that pick a codec implementation for a format or an encoder
// configuration.
#include "audio/codec/nbr_audio_aac.h"
#include "audio/codec/nbr_audio_codec.h"
#include "audio/codec/nbr_audio_decoder_opus.h"
#include "audio/codec/nbr_audio_encoder_opus.h"
#include "audio/codec/nbr_audio_encoder_tarsi.h"
#include "audio/codec/nbr_audio_g711.h"

namespace nbr {

std::unique_ptr<NBRAudioDecoder> CreateAudioDecoder(
    const AudioCodecFormat& format) {
  switch (format.type) {
    case kAudioCodecPcm:
      return std::make_unique<NBRAudioDecoderPcmImpl>(
          format.type, format.sample_rate, format.channels);
    case kAudioCodecOpus:
      if (format.use_tarsi) {
        return std::make_unique<NBRAudioDecoderTarsiImpl>(format.sample_rate,
                                                          format.channels);
      }
      return std::make_unique<NBRAudioDecoderOpusImpl>(format.sample_rate,
                                                       format.channels);
    case kAudioCodecPcma:
    case kAudioCodecPcmu:
      if (format.sample_rate != 8000 || format.channels > 2 ||
          format.channels < 1) {
        return nullptr;
      }
      return std::make_unique<NBRAudioDecoderG711Impl>(
          format.type, format.sample_rate, format.channels);
    case kAudioCodecAac:
      return std::make_unique<NBRAudioDecoderAacImpl>(format);
    default:
      return nullptr;
  }
}

std::unique_ptr<NBRAudioEncoder> CreateAudioEncoder(
    const AudioEncoderConfig& config) {
  switch (config.enc_codec_type) {
    case kAudioCodecPcm:
      return std::make_unique<NBRAudioEncoderPcmImpl>(config);
    case kAudioCodecOpus:
      if (config.use_tarsi &&
          (config.enc_opus_io_mode == 1 || !config.prefer_opus)) {
        return std::make_unique<NBRAudioEncoderTarsiImpl>(config);
      }
      return std::make_unique<NBRAudioEncoderOpusImpl>(config);
    case kAudioCodecPcma:
    case kAudioCodecPcmu:
      return std::make_unique<NBRAudioEncoderG711Impl>(config);
    case kAudioCodecAac:
      return std::make_unique<NBRAudioEncoderAacImpl>(config);
    default:
      return nullptr;
  }
}

}  // namespace nbr
