/*
 * NBRAudioEncoderController: the encoding stage the audio encoder node owns
 * on its encode thread. It owns one encoder made by CreateAudioEncoder,
 * keeps the configuration that encoder was built from and applies
 * configuration changes with the least disruption: the encoder is recreated
 * only when its format changes, otherwise only the setters of changed
 * fields run. AdaptToBitrate derives the bitrate-dependent settings (rate,
 * internal bandwidth, FEC, frame duration, multiple-description feature)
 * from the allocated and target bitrates. EncodeFrame turns one raw audio
 * buffer into at most one encoded-audio buffer: gain, level metering, mute,
 * conversion to the encoder's format, timestamping and encoding.
 *
 * Used by one thread only.
 */
#ifndef AUDIO_CODEC_NBR_AUDIO_ENCODER_CONTROLLER_H_
#define AUDIO_CODEC_NBR_AUDIO_ENCODER_CONTROLLER_H_

#include <stdint.h>

#include <memory>

#include "audio/codec/nbr_audio_codec.h"
#include "base/media/nbr_metrics.h"
#include "media_engine/framework/nbr_buffer.h"
#include "voice/base/audio_level_meter.h"
#include "voice/base/audio_rtf_meter.h"
#include "voice/base/nbr_audio_frame.h"
#include "voice/base/rms_level.h"
#include "voice/signal/multi_channel_resampler.h"
#include "voice/signal/nbr_audio_volume_controller.h"

namespace nbr {

// Statistics of the encoding stage, refreshed after every encoded frame.
struct EncoderStats {
  double rms_level_db = 127.0;
  int16_t peak_level = 0;
  double total_duration = 0.0;
  double total_energy = 0.0;
  int32_t input_sample_rate = 0;
  int32_t input_channels = 0;
  int32_t codec_type = 0;
  bool is_tarsi = false;
  int32_t encoder_sample_rate = 0;
  int32_t encoder_channels = 0;
  int32_t frame_ms = 0;
  int32_t bitrate = 0;
  int32_t dtx_frames = 0;
  int32_t measured_bitrate = 0;
  int32_t fec_level = 0;
  double encode_rtf = 0.0;
  double flagged_ratio = 0.0;
  int32_t stall_count = 0;
};

class NBRAudioEncoderController {
 public:
  enum Result : int32_t {
    kOk = 0,
    kNoEncoder = 10000,
    kInvalid = 10001,
    kEncoderFailed = 10004,
  };

  explicit NBRAudioEncoderController(const AudioEncoderConfig& config);
  ~NBRAudioEncoderController();
  NBRAudioEncoderController(const NBRAudioEncoderController&) = delete;
  NBRAudioEncoderController& operator=(const NBRAudioEncoderController&) =
      delete;

  // Applies `config`: 0, 10000 (no encoder could be made) or 10001 (invalid
  // configuration, the previous one stays in force).
  int32_t ApplyConfig(const AudioEncoderConfig& config);
  // Rewrites the bitrate-dependent fields of `config` in place from its
  // allocated and target bitrates; 0 or 10001.
  int32_t AdaptToBitrate(AudioEncoderConfig* config) const;
  // Encodes the frame carried by the raw-audio buffer `in` (changed in place:
  // gain, mute, conversion, timestamp). When a packet is produced, `out`
  // receives a new encoded-audio buffer; otherwise it is left alone.
  // 0, 10000 (no encoder), 10001 (invalid input) or 10004 (encoder failed).
  int32_t EncodeFrame(NBRBuffer* in, std::unique_ptr<NBRBuffer>* out);

  double gain() const { return gain_; }
  void set_gain(double gain) { gain_ = gain; }
  bool muted() const { return muted_; }
  void set_muted(bool muted) { muted_ = muted; }
  void set_aux_flag(bool on) { aux_flag_ = on; }
  void set_force_low_complexity(bool on) { force_low_complexity_ = on; }
  void set_route_tag(uint16_t tag) { route_tag_ = tag; }
  void set_dtx_suspended(bool on) { dtx_suspended_ = on; }
  const EncoderStats& stats() const { return stats_; }
  // Audio level (0..127 below full scale, 127 silence) of the last packet,
  // over every frame since the packet before it.
  int packet_audio_level() const { return packet_audio_level_; }

  const AudioEncoderConfig& config() const { return config_; }
  NBRAudioEncoder* encoder() const { return encoder_.get(); }
  bool was_muted() const { return was_muted_; }
  bool aux_flag() const { return aux_flag_; }
  bool force_low_complexity() const { return force_low_complexity_; }
  bool dtx_suspended() const { return dtx_suspended_; }
  uint16_t route_tag() const { return route_tag_; }
  const AudioLevelMeter& level_meter() const { return level_meter_; }
  const AudioRtfMeter& rtf_meter() const { return rtf_meter_; }
  const NbrRateStatistics& bitrate_meter() const { return bitrate_meter_; }
  uint64_t frames_encoded() const { return frames_encoded_; }
  uint64_t flagged_frames() const { return flagged_frames_; }

 private:
  int32_t AdaptTarsiVoice(AudioEncoderConfig* c) const;
  int32_t AdaptOpusVoice(AudioEncoderConfig* c) const;

  std::unique_ptr<NBRAudioEncoder> encoder_;
  AudioEncoderConfig config_;
  double gain_ = 1.0;
  bool muted_ = false;
  bool aux_flag_ = false;
  bool force_low_complexity_ = false;
  uint16_t route_tag_ = 0;
  bool dtx_suspended_ = false;
  bool was_muted_ = false;
  NBRAudioVolumeController volume_;
  MultiChannelResampler resampler_;
  NBRAudioFrame work_frame_;
  AudioLevelMeter level_meter_;
  AudioRmsLevel rms_level_;
  AudioRtfMeter rtf_meter_;
  // Encoded bits in 100 ms buckets over a 2 s window.
  NbrRateStatistics bitrate_meter_{100, 20};
  uint64_t timestamp_ = 0;
  uint64_t frames_encoded_ = 0;
  uint64_t flagged_frames_ = 0;
  int packet_audio_level_ = 127;
  EncoderStats stats_;
};

}  // namespace nbr

#endif  // AUDIO_CODEC_NBR_AUDIO_ENCODER_CONTROLLER_H_
