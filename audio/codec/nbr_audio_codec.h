/*
 * The codec layer of the media engine's audio: codec type numbers, the
 * records describing a decoder format, an encoder format and an encoder
 * configuration, the two codec interfaces (NBRAudioEncoder: PCM in, one
 * encoded frame out; NBRAudioDecoder: one packet in, interleaved 16-bit PCM
 * appended to a DecodedAudio record), the factories that pick an
 * implementation, the configuration check shared by every encoder, the format
 * lists the engine advertises and the in-band FEC test of Opus packets.
 *
 * Codec objects are used by one thread at a time and hold no locks.
 */
#ifndef AUDIO_CODEC_NBR_AUDIO_CODEC_H_
#define AUDIO_CODEC_NBR_AUDIO_CODEC_H_

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "media_engine/framework/nbr_memory.h"

namespace nbr {

enum AudioCodecType : int32_t {
  kAudioCodecPcm = 10000,
  kAudioCodecOpus = 10001,  // standard Opus or the Tarsi codec
  kAudioCodecPcma = 10002,  // G.711 A-law
  kAudioCodecPcmu = 10003,  // G.711 mu-law
  kAudioCodecAac = 10004,
  kAudioCodecReserved = 10005,  // valid in a configuration, no codec exists
};

// MPEG-4 audio object types of AAC.
constexpr int32_t kAacObjectLc = 2;
constexpr int32_t kAacObjectHe = 5;
constexpr int32_t kAacObjectHeV2 = 29;

// A codec format on the decoding side; also the key of the decoder bank.
struct AudioCodecFormat {
  int32_t type = kAudioCodecOpus;
  int32_t sample_rate = 48000;
  int32_t channels = 1;
  int32_t bitrate = 0;
  int32_t aac_object_type = kAacObjectLc;
  std::map<std::string, std::string> params;
  bool use_tarsi = false;
};

// Same format: type, rate and channels (and use_tarsi for the Opus family);
// bitrate, object type and parameters never take part.
bool IsSameAudioFormat(const AudioCodecFormat& a, const AudioCodecFormat& b);

// An entry of the encoder format lists.
struct AudioEncoderFormat {
  int32_t type = 0;
  int32_t sample_rate = 0;
  int32_t channels = 0;
  int32_t bitrate = 0;
  int32_t aac_object_type = 0;
  int32_t aac_format_code = 0;
  std::map<std::string, std::string> params;
};

// The whole configuration of one encoder, copied into it at creation.
struct AudioEncoderConfig {
  int32_t enc_codec_type = kAudioCodecOpus;
  int32_t mode = 0;           // 0 voice, 1 music
  int32_t aac_transport = 1;  // AAC: 1 puts an ADTS header before each frame
  int32_t aac_object_type = kAacObjectLc;
  int32_t enc_sample_rate = 48000;
  int32_t enc_internal_sr = 48000;
  int32_t rtp_clock_rate = 48000;
  int32_t enc_channel_num = 1;
  int32_t frame_ms = 20;
  int32_t frame_samples = 960;
  int32_t alloc_bitrate_bps = 0;
  int32_t enc_bitrate = 32000;
  bool enc_use_fec = false;
  bool fec_at_full_rate = false;
  bool enc_use_dtx = false;
  int32_t dtx_intervals = 20;
  bool dtx_interval_enable = true;
  bool enc_cbr_enable = true;
  int32_t enc_complexy = 5;
  int32_t enc_loss_rate = 0;
  bool reserved_flag = true;
  int32_t target_bitrate_bps = 57600;
  bool prefer_opus = false;
  int32_t reserved_percent = 0;
  int32_t reserved_switch = 0;
  int32_t encode_thread_priority = 3;
  int32_t enc_mdc_feature = 0;
  int32_t enc_fec_offset = 1;
  int32_t enc_opus_io_mode = 0;
  bool use_tarsi = false;
};

// The output record a decoder appends to; owned by the caller. Every
// operation appends at `length` and advances it, never beyond `capacity`.
struct DecodedAudio {
  int32_t sample_rate = 0;
  int32_t channels = 0;
  int32_t capacity = 0;  // size of `samples` in int16 samples
  int32_t length = 0;    // samples already written (all channels)
  int16_t* samples = nullptr;
  bool is_cng = false;

  // Free room in samples (all channels).
  int32_t room() const { return capacity > length ? capacity - length : 0; }
  // Where the next sample goes; null without a buffer.
  int16_t* write_position() const {
    return samples ? samples + length : nullptr;
  }
  // Advances `length` by n samples, bounded by `capacity`.
  void Advance(int64_t n);
  void SetFormat(int32_t rate, int32_t ch) {
    sample_rate = rate;
    channels = ch;
  }
};

// Filled by Encode; the caller clears it first (ClearEncodedAudioInfo).
struct EncodedAudioInfo {
  uint64_t size = 0;
  uint32_t timestamp = 0;
  bool is_speech = true;
  int32_t codec_type = -1;
  int32_t dtx_frames = 0;
};

class NBRAudioDecoder {
 public:
  virtual ~NBRAudioDecoder() = default;
  virtual int channels() const = 0;
  virtual int sample_rate() const = 0;
  virtual void Reset() = 0;
  virtual int dtx_packet_count() const { return 0; }
  virtual bool in_dtx() const { return false; }
  // Samples per channel produced, negative on failure.
  virtual int Conceal(DecodedAudio* out) = 0;
  // Samples per channel, 0 when nothing was decoded, negative on error.
  // `description_sizes` (up to three) and `description_layout` tell the
  // Tarsi decoder which multiple-description parts the payload holds.
  virtual int Decode(const uint8_t* payload,
                     size_t size,
                     DecodedAudio* out,
                     bool fec,
                     const int* description_sizes,
                     int description_layout) = 0;
  virtual int DecodeDtxFrame(DecodedAudio* out) = 0;
  virtual bool ConcealmentIsSilent(const DecodedAudio* out) const = 0;
  virtual void set_decoder_flag(bool) {}
  virtual void set_cng_mode(int) {}
  virtual void update_cng_mode(int) {}
  virtual void set_frame_duration_ms(int ms) = 0;
  virtual void set_input_timestamp(uint32_t) {}
  virtual uint32_t output_timestamp() const { return 0; }
  virtual bool is_tarsi() const { return false; }
};

class NBRAudioEncoder {
 public:
  virtual ~NBRAudioEncoder() = default;
  // (Re)creates the codec from the stored configuration.
  virtual bool ResetEncoder() = 0;
  // `sample_count` counts interleaved samples (all channels). Returns 0 when
  // a frame was produced or more input is needed (info->size 0), -1 on error.
  virtual int Encode(uint32_t timestamp,
                     const int16_t* pcm,
                     size_t sample_count,
                     std::unique_ptr<NBRCpuMemory>* out,
                     EncodedAudioInfo* info) = 0;
  virtual bool SetBitrate(int bps) = 0;
  virtual bool SetPacketLossRate(int percent) = 0;
  virtual bool SetComplexity(int complexity) = 0;
  virtual bool SetFec(bool on) = 0;
  virtual bool SetDtx(bool on) = 0;
  virtual bool SetDtxIntervalEnable(bool) { return false; }
  virtual bool SetCbr(bool on) = 0;
  virtual bool SetFrameDurationMs(int ms) = 0;
  virtual bool SetInternalSampleRate(int) { return false; }
  virtual int sample_rate() const = 0;
  virtual int channels() const = 0;
  virtual bool frame_flag() const = 0;
  virtual bool SetLowComplexity(bool) { return false; }
  virtual bool SetFecOffset(int) { return false; }
  virtual bool is_tarsi() const { return false; }
  virtual void SetDtxSuspended(bool) {}
  virtual bool SetMdcFeature(int) { return false; }
  virtual int fec_level() const { return 0; }

  // The stored configuration (tests and the encoder controller read it).
  virtual const AudioEncoderConfig& config() const = 0;
};

void ClearEncodedAudioInfo(EncodedAudioInfo* info);

// Samples (all channels) of one accumulated frame:
// (frame_ms / 10) x channels x (rate / 100).
size_t EncoderFrameSamples(const AudioEncoderConfig& config);

bool IsValidEncoderConfig(const AudioEncoderConfig& config);

std::unique_ptr<NBRAudioDecoder> CreateAudioDecoder(
    const AudioCodecFormat& format);
std::unique_ptr<NBRAudioEncoder> CreateAudioEncoder(
    const AudioEncoderConfig& config);

std::vector<AudioCodecFormat> SupportedDecoderFormats();
std::vector<AudioEncoderFormat> SupportedEncoderFormats();
std::vector<AudioEncoderFormat> SupportedEncoderFormatsShort();

// True when an Opus packet (type 10001) carries in-band FEC (LBRR) data.
bool OpusPacketHasFec(int type, const uint8_t* payload, int size);

// The throttle of "audio encoder stream out of memory": true when the
// failure counted `count_before` earlier failures should be logged.
bool ShouldLogEncoderNoMemory(int32_t count_before);

// Maximum-bandwidth request value (1101..1105) for a rate.
int32_t OpusBandwidthForRate(int32_t rate);

}  // namespace nbr

#endif  // AUDIO_CODEC_NBR_AUDIO_CODEC_H_
