/*
 * AAC (codec type 10004) through the platform audio converter
 * (audio_converter.h): NBRAudioEncoderAacImpl turns 16-bit PCM into AAC
 * frames, optionally each behind a 7-byte ADTS header; NBRAudioDecoderAacImpl
 * turns raw AAC packets into PCM and passes every decoded block through an
 * ExpandInterface, which delays it slightly and fills lost packets.
 */
#ifndef AUDIO_CODEC_NBR_AUDIO_AAC_H_
#define AUDIO_CODEC_NBR_AUDIO_AAC_H_

#include <memory>
#include <vector>

#include "audio/codec/audio_converter.h"
#include "audio/codec/expand_interface.h"
#include "audio/codec/nbr_audio_codec.h"

namespace nbr {

// Writes the 7-byte ADTS header (no CRC) of a frame with `payload` bytes.
void WriteAdtsHeader(int sample_rate,
                     int channels,
                     int aac_object_type,
                     size_t payload,
                     uint8_t* out);

class NBRAudioEncoderAacImpl : public NBRAudioEncoder {
 public:
  explicit NBRAudioEncoderAacImpl(const AudioEncoderConfig& config);
  ~NBRAudioEncoderAacImpl() override;

  bool ResetEncoder() override;
  int Encode(uint32_t timestamp,
             const int16_t* pcm,
             size_t sample_count,
             std::unique_ptr<NBRCpuMemory>* out,
             EncodedAudioInfo* info) override;
  bool SetBitrate(int bps) override;
  bool SetPacketLossRate(int) override { return false; }
  bool SetComplexity(int complexity) override;
  bool SetFec(bool) override { return false; }
  bool SetDtx(bool) override { return false; }
  bool SetCbr(bool) override { return false; }
  bool SetFrameDurationMs(int) override { return false; }
  int sample_rate() const override { return config_.enc_sample_rate; }
  int channels() const override { return config_.enc_channel_num; }
  bool frame_flag() const override { return false; }
  const AudioEncoderConfig& config() const override { return config_; }

  bool has_converter() const { return converter_ != nullptr; }
  uint32_t max_packet_bytes() const { return max_packet_bytes_; }
  uint32_t output_timestamp() const { return output_timestamp_; }
  uint32_t ring_filled_bytes() const;
  uint32_t quality_for_testing() const;

 private:
  static OSStatus SupplyInput(AudioConverterRef converter,
                              uint32_t* packets,
                              AudioBufferList* data,
                              AudioStreamPacketDescription** descriptions,
                              void* user);
  void DisposeConverter();
  void ClearRing();

  AudioEncoderConfig config_;
  AudioConverterRef converter_ = nullptr;
  uint32_t max_packet_bytes_ = 51200;
  std::vector<uint8_t> ring_;
  uint32_t read_ = 0;
  uint32_t write_ = 0;
  bool started_ = false;
  uint32_t last_timestamp_ = 0;
  uint32_t output_timestamp_ = 0;
  int32_t no_memory_count_ = 0;
};

class NBRAudioDecoderAacImpl : public NBRAudioDecoder {
 public:
  explicit NBRAudioDecoderAacImpl(const AudioCodecFormat& format);
  ~NBRAudioDecoderAacImpl() override;

  int channels() const override { return format_.channels; }
  int sample_rate() const override { return format_.sample_rate; }
  void Reset() override;
  int Conceal(DecodedAudio* out) override;
  int Decode(const uint8_t* payload,
             size_t size,
             DecodedAudio* out,
             bool fec,
             const int* description_sizes,
             int description_layout) override;
  int DecodeDtxFrame(DecodedAudio*) override { return 0; }
  bool ConcealmentIsSilent(const DecodedAudio*) const override { return false; }
  void set_frame_duration_ms(int ms) override;
  void set_input_timestamp(uint32_t t) override { input_timestamp = t; }
  uint32_t output_timestamp() const override { return output_timestamp_; }

  bool has_converter() const { return converter_ != nullptr; }
  int conceal_chunk() const { return conceal_chunk_; }
  int frames_per_packet() const { return frames_per_packet_; }
  const std::vector<uint8_t>& cookie() const { return cookie_; }
  const AudioCodecFormat& format() const { return format_; }
  // conceal_chunk from a packet's frame count and the frame duration.
  static int ConcealChunkFor(int frames_per_packet,
                             int sample_rate,
                             int frame_ms);

 private:
  static OSStatus SupplyPacket(AudioConverterRef converter,
                               uint32_t* packets,
                               AudioBufferList* data,
                               AudioStreamPacketDescription** descriptions,
                               void* user);

  AudioCodecFormat format_;
  AudioConverterRef converter_ = nullptr;
  int frames_per_packet_ = 0;
  int frame_ms_ = 10;
  int conceal_chunk_;
  bool conceal_pending = false;
  std::vector<uint8_t> cookie_;
  std::unique_ptr<ExpandInterface> expand_;
  uint32_t input_timestamp = 0;
  uint32_t output_timestamp_ = 0;
  // The packet handed to the converter by SupplyPacket.
  const uint8_t* packet_ = nullptr;
  uint32_t packet_size_ = 0;
  bool packet_given_ = false;
  AudioStreamPacketDescription packet_description_;
};

}  // namespace nbr

#endif  // AUDIO_CODEC_NBR_AUDIO_AAC_H_
