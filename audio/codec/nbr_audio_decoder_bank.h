/*
 * NBRAudioDecoderBank: the decoding stage the audio decoder node drives once
 * per output frame. One entry per supported decoder format; an entry's
 * decoder is created when a packet of its format arrives and destroyed when
 * the stream switches to another format. Performs the decode, concealment
 * or DTX step the node asks for and keeps statistics the node reads after
 * every call. Used by the decoder node's thread only.
 */
#ifndef AUDIO_CODEC_NBR_AUDIO_DECODER_BANK_H_
#define AUDIO_CODEC_NBR_AUDIO_DECODER_BANK_H_

#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "audio/codec/nbr_audio_codec.h"
#include "voice/base/audio_rtf_meter.h"

namespace nbr {

// The fields of one received encoded-audio packet that the bank reads (the
// node fills it from the packet's encoded-audio info and first memory
// block). `timestamp` is written back for AAC (the decoder's output
// timestamp).
struct AudioDecodePacket {
  int32_t codec_type = 0;
  int32_t sample_rate = 0;
  int32_t channels = 0;
  int32_t bitrate = 0;
  int32_t aac_object_type = kAacObjectLc;
  std::map<std::string, std::string> params;
  uint32_t timestamp = 0;
  bool fec = false;
  int description_sizes[3] = {0, 0, 0};
  int32_t description_layout = 0;
  int32_t redundancy = 0;
  const uint8_t* payload = nullptr;
  size_t payload_size = 0;
};

// Decode operations of the node.
enum AudioDecodeOperation : int32_t {
  kAudioDecodeNone = -1,
  kAudioDecodeNormal = 0,
  kAudioDecodeExpand = 1,
  kAudioDecodeDtx = 4,
};

struct DecoderBankStats {
  bool is_tarsi = false;
  int32_t conceal_episodes = 0;
  int32_t last_decoded_samples = 0;
  int32_t total_samples = 0;
  int32_t concealed_samples = 0;
  int32_t normal_samples = 0;
  int32_t dtx_samples = 0;
  int32_t fec_samples = 0;
  bool new_conceal_episode = false;
  int32_t silent_conceal_samples = 0;
  int32_t audible_conceal_samples = 0;
  int32_t consecutive_conceals = 0;
  int32_t dtx_calls = 0;
  int32_t conceal_calls = 0;
  int32_t normal_calls = 0;
  int32_t fec_calls = 0;
  int32_t dtx_packets = 0;
  bool in_dtx = false;
  uint32_t last_timestamp = 0;
  int32_t dtx_run_samples = 0;
  double decode_rtf = 0.0;
  int32_t tarsi_packets_1 = 0;
  int32_t tarsi_packets_2 = 0;
  int32_t last_operation = kAudioDecodeNone;
};

class NBRAudioDecoderBank {
 public:
  struct Entry {
    AudioCodecFormat format;
    std::unique_ptr<NBRAudioDecoder> decoder;
    int frame_ms = 10;
    bool decoder_flag = false;
    bool param_copy_flag = false;
    int cng_mode = 0;
  };

  NBRAudioDecoderBank();
  virtual ~NBRAudioDecoderBank();

  virtual bool empty() const { return entries_.empty(); }
  virtual size_t size() const { return entries_.size(); }
  virtual AudioCodecFormat current_format() const { return current_format_; }
  virtual void Clear();
  virtual void AddFormat(const AudioCodecFormat& format);
  virtual int RemoveFormat(const AudioCodecFormat& format);
  virtual void RemoveAll();
  virtual Entry* FindEntry(const AudioCodecFormat& format);
  virtual int SwitchFormat(const AudioCodecFormat& format, bool* changed);
  virtual NBRAudioDecoder* CurrentDecoder();

  void set_frame_duration_ms(int ms);
  void set_decoder_flag(bool flag);
  void set_cng_mode(int mode);
  void set_param_copy_flag(bool flag);
  void update_cng_mode(int mode) { cng_mode_ = mode; }
  void set_cng_mode_per_packet(bool on) { cng_mode_per_packet = on; }
  void set_use_tarsi(bool on) { use_tarsi_ = on; }
  bool SetOpusDecodeRate(bool enable, int rate);
  int last_packet_sample_rate() const { return last_packet_rate; }
  NBRAudioDecoder* DecoderFor(const AudioCodecFormat& format);

  // Returns 0, -3 (output filled to capacity), -5 (unknown format or no
  // decoder), -7 (DTX frame), -8 (concealment), -9 (decode) or -10 (FEC
  // decode).
  int Decode(AudioDecodePacket* packet,
             DecodedAudio* out,
             int operation,
             bool exclude_from_conceal_stats);

  const DecoderBankStats& stats() const { return stats_; }

 private:
  void Rebuild();
  NBRAudioDecoder* EnsureDecoder(Entry* entry);

  std::vector<std::unique_ptr<Entry>> entries_;
  AudioCodecFormat current_format_;
  AudioCodecFormat switched_format_;
  int frame_ms_ = 10;
  bool decoder_flag_ = false;
  int cng_mode_ = 0;
  bool param_copy_flag_ = false;
  bool cng_mode_per_packet = false;
  bool use_tarsi_ = false;
  bool opus_rate_override = false;
  int opus_rate_ = 48000;
  int last_packet_rate = 48000;
  DecoderBankStats stats_;
  std::unique_ptr<AudioRtfMeter> rtf_meter_;
};

}  // namespace nbr

#endif  // AUDIO_CODEC_NBR_AUDIO_DECODER_BANK_H_
