/*
 * Records of the audio pipelines in the global context: the send and receive
 * sub-pipeline contexts with their statistics, and the two engine-wide audio
 * settings blocks. Created and destroyed on the media engine's thread; the
 * FEC blocks are read and written only under their own mutexes.
 */
#ifndef MEDIA_ENGINE_CONTEXT_NBR_AUDIO_SUBPIPELINE_H_
#define MEDIA_ENGINE_CONTEXT_NBR_AUDIO_SUBPIPELINE_H_

#include <stdint.h>

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "media_engine/audio_jitter_buffer/neteq_stats.h"
#include "media_engine/context/nbr_send_side_records.h"
#include "media_engine/estimators/nbr_receive_statistics.h"
#include "media_engine/estimators/residual_loss_estimator.h"
#include "media_engine/session/codec.h"

namespace nbr {

constexpr int32_t kDefaultAudioCodecId = 10001;

struct NBRFecParameters {
  int32_t fec_rate = 0;
  int32_t second = 0;
  int32_t third = 0;
  int32_t fourth = 1;
  int32_t fifth = 0;
  int32_t max_fec_rate = 765;  // 3 x 255
};

// A FEC block with the mutex its users copy it under.
class NBRGuardedFecParameters {
 public:
  NBRFecParameters Get() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return params_;
  }
  void Set(const NBRFecParameters& params) {
    std::lock_guard<std::mutex> lock(mutex_);
    params_ = params;
  }

 private:
  NBRFecParameters params_;
  mutable std::mutex mutex_;
};

// A negotiated audio codec entry.
struct NBRNegotiatedCodec {
  std::string name;
  int32_t payload_type = 0;
  int32_t clock_rate = 0;
  int32_t channels = 0;
  std::map<std::string, std::string> parameters;
};

struct NBRAudioEncoderParams {
  int32_t enc_codec_type = kDefaultAudioCodecId;
  int32_t reserved_a = 0;
  int32_t encoder_mode = 1;
  int32_t encoder_option = 2;
  int32_t enc_sample_rate = 48000;
  int32_t second_rate = 48000;
  int32_t third_rate = 48000;
  int32_t enc_channel_num = 1;
  int32_t frame_duration_ms = 20;
  int32_t samples_per_frame = 960;
  int32_t reserved_b = 0;
  int32_t target_bitrate = 32000;
  int16_t reserved_c = 0;
  bool dtx = false;
  int32_t packet_time_ms = 20;
  bool switch_a = true;
  bool switch_b = true;
  int32_t count_a = 5;
  int32_t count_b = 0;
  bool switch_c = true;
  int32_t rate_limit = 57600;
  bool switch_d = false;
  int32_t values[4] = {0, 0, 3, 0};
  int64_t counter = 1;
  bool switch_e = false;
  // Read by the audio send pipeline.
  int32_t aac_trans_type = 5;
  int32_t aac_aot = -1;
  bool use_fec = false;
  int32_t packet_loss_rate = -1;  // negative: not set
  int32_t input_option_10015 = 0;
  bool mute = false;
  // What the codec selection of the media parameter adaptors chose.
  bool stereo = false;
  int32_t latm_mode = 0;
  int32_t bitrate_b = 0;
  int32_t bitrate_c = 0;
  int32_t inband_fec_mode = 0;  // value A of the configuration
  int32_t value_b = 0;
  int32_t value_c = 0;
  int32_t payload_type = -1;
  // Cleared when opus is selected.
  bool non_opus_flag = true;
};

class NBRAudioSendSubpipelineContext {
 public:
  NBRAudioEncoderParams audio_enc_params;
  std::atomic<bool> audio_send_on{false};
  int32_t bitrate_a = 32000;
  int32_t bitrate_b = 32000;
  uint8_t level = 255;
  NBRGuardedFecParameters fec_parameters_1;
  NBRGuardedFecParameters fec_parameters_2;
  // Set by NBRGlobalContext::set_audio_codec; consumed by the send pipeline.
  std::atomic<bool> codec_fallback{false};
  std::vector<NBRNegotiatedCodec> codec_list;
  // RTP clock rate (Hz) and the loss the remote receivers report (written
  // by the RTCP receive node, read by the send pipeline's sink).
  uint32_t sample_rate = 48000;
  std::atomic<uint32_t> loss_percent{0};
  uint32_t max_loss_percent = 0;
  // Written by the audio send track's mute; read by the send pipeline.
  std::atomic<bool> send_muted{false};
  // The description's codecs as given, compared on each refresh.
  std::vector<vexo::AudioCodec> description_codecs;
  // The allocation's encoder target, written by the send-side node.
  NBRSendSideEncoderTarget send_side_target;
};

// One entry of an audio receive pipeline's decoder table.
struct NBRAudioDecoderEntry {
  int32_t codec_id = kDefaultAudioCodecId;
  int32_t sample_rate = 48000;
  int32_t channels = 1;
  int32_t latm_mode = 0;
  int32_t object_type = 2;
  std::map<std::string, std::string> parameters;
};

struct NBRAudioSendStatistics {
  uint8_t state_a = 1;
  uint8_t state_b = 0;
  int64_t zeroed_a[4] = {};
  int32_t codec_id = kDefaultAudioCodecId;
  int64_t zeroed_b[4] = {};
  int32_t value_100 = 100;
  int64_t zeroed_c[8] = {};
  int64_t last = 0;
  // Written by the send-side congestion-control node.
  NBRSendSideStatistics send_side{1};
};

struct NBRAudioPlayoutTiming {
  int64_t time_a = 0;
  int32_t value_a = 0;
  std::array<int64_t, 6> block{};
  int32_t value_b = 0;
  int64_t time_b = 0;
};

class NBRAudioRecvSubpipelineContext {
 public:
  int32_t sample_rate = 16000;
  int32_t channels = 1;
  bool switch_a = false;
  double factor = 1.0;
  bool switch_b = true;
  std::set<uint32_t> ssrc_set;
  NBRAudioPlayoutTiming playout_timing;
  bool switch_c = true;
  std::array<uint8_t, 32> further_timing{};
  bool switch_d = false;
  // Playout volume of the stream (1.0 = 100 %).
  double playout_volume = 1.0;
  // The playout volume is (nearly) zero; written with it by the track.
  std::atomic<bool> silent{false};
  // Guards playout_timing between the audio receive side and the video
  // jitter buffer, and the sender report below (the RTCP receive node writes
  // it, the audio jitter buffer and the A/V synchronisation read it).
  mutable std::mutex timing_mutex;
  // The remote sender's last report, written by the RTCP receive node.
  uint32_t last_sr_ntp_seconds = 0;
  uint32_t last_sr_ntp_fraction = 0;
  uint32_t last_sr_rtp_timestamp = 0;
  // Synchronisation data the audio jitter buffer publishes for the video
  // jitter buffer (steady-clock ms, sender-clock ms), and what the A/V
  // synchronisation writes back. Each value is read whole.
  std::atomic<int64_t> latest_arrival_ms{-1};
  std::atomic<uint32_t> latest_rtp_timestamp{0};
  std::atomic<int64_t> latest_capture_ms{-1};
  std::atomic<int64_t> latest_capture_local_ms{-1};
  std::atomic<int32_t> current_delay_ms{0};
  std::atomic<int32_t> fraction_lost{0};
  std::atomic<bool> remote_ntp_offset_valid{false};
  std::atomic<int64_t> remote_ntp_offset_ms{0};
  std::atomic<int64_t> dtx_duration_ms{0};
  std::atomic<int32_t> audio_delay_target_ms{0};
  std::atomic<int32_t> min_target_delay_ms{0};
  std::atomic<bool> playback_muted{false};
  // The description's codecs and the decoders by payload type, written by
  // the media parameter adaptors under `decoder_mutex` (a renegotiation may
  // add decoders while the jitter buffer reads them).
  std::mutex decoder_mutex;
  std::vector<vexo::AudioCodec> codec_list;
  std::map<uint8_t, NBRAudioDecoderEntry> decoder_table;
};

class NBRAudioRecvStatistics {
 public:
  NBRAudioRecvStatistics() : arrivals(500, 1000) {}
  NBRSequenceArrivalTracker arrivals;
  int64_t counters_64[4] = {};
  int32_t counters_32[4] = {};
  std::vector<int32_t> values_a;
  std::vector<int64_t> values_b;
  // The jitter buffer's loss ratio that the RTCP sender's MLOS carries.
  float mlos_ratio = 0;
  // Written by the audio jitter buffer at every packet and pull.
  TimeWindowLossEstimator time_window_loss;
  int64_t expand_count = 0;
  int32_t base_level_ms = 0;
  int32_t current_level_ms = 0;
  int32_t target_delay_ms = 0;
  int32_t base_target_ms = 0;
  int32_t minimum_delay_ms = 0;
  uint64_t packet_length_samples = 0;
  // The jitter buffer's report, refreshed on request (message 11).
  NetEqLifetimeStats lifetime;
  double mean_delay_ms = 0;
  NetEqOperationsStats operations;
  NetEqNetworkStats network;
  bool long_term_mute = false;
};

struct NBRAudioSendSettings {
  std::array<int32_t, 8> zeroed{};
  std::optional<uint8_t> options_8[5];
  std::optional<int32_t> options_32[5];
  int32_t audio_codec_id = kDefaultAudioCodecId;
  uint8_t audio_codec_changed = 0;
  int32_t second_audio_codec_id = 0;
  uint8_t mline_mode = 1;
  uint8_t fec_value = 0;
  // The configuration's default audio codec (0: none, opus is taken) and
  // its encoder overrides, which replace what an opus description says.
  int32_t default_audio_codec_id = kDefaultAudioCodecId;
  std::optional<int32_t> override_mode;
  std::optional<int32_t> override_bitrate;
  std::optional<int32_t> override_sample_rate;
  std::optional<int32_t> override_channels;
  std::optional<bool> override_dtx;
  std::optional<bool> override_inband_fec;
  std::optional<int32_t> override_inband_fec_mode;
  std::optional<int32_t> override_value_b;
  std::optional<int32_t> override_value_c;
  // The audio codecs the media engine announces (payload types, format
  // parameters, RTX, RED and kvfec codecs), built once when it starts.
  std::vector<vexo::AudioCodec> supported_audio_codecs;
  std::unordered_map<int32_t, std::unique_ptr<NBRAudioSendSubpipelineContext>>
      contexts;
  NBRAudioSendSettings() { contexts.max_load_factor(1.0f); }
};

struct NBRAudioRecvSettings {
  std::array<int32_t, 4> zeroed{};
  // Channel count every opus decoder uses when set.
  std::optional<int32_t> channel_override;
  int32_t v150 = 150;
  int32_t v1280 = 1280;
  int32_t v80 = 80;
  int32_t v12 = 12;
  bool flag_a = false;
  int32_t v4 = 4;
  uint8_t flags_b[2] = {0, 0};
  int32_t delays[8] = {4000, 10000, 5000, 8000, 20000, 400, 30000, 50000};
  int32_t v200 = 200;
  bool flag_c = false;
  int32_t v0 = 0;
  float factor_a = 0.99f;
  float factor_b = 0.995f;
  int32_t group_a[4] = {8, 24, 8, 32};
  int32_t group_b[4] = {2, 0, 10000, 120};
  int32_t v8 = 8;
  bool flag_d = false;
  float factor_c = 0.97f;
  int32_t v2000 = 2000;
  int32_t v15 = 15;
  bool flag_e = false;
  int32_t v100 = 100;
  int32_t v80_a = 80;
  int32_t v80_b = 80;
  bool flag_f = true;
  int32_t zero_a = 0;
  int32_t v2560 = 2560;
  int32_t v1000 = 1000;
  uint8_t flags_g[2] = {0, 0};
  int32_t v10 = 10;
  bool flag_h = false;
  int32_t zero_b = 0;
  bool flag_i = false;
  int32_t group_c[4] = {0, 0, 0, 6};
  int32_t zero_c = 0;
  int16_t zero_d = 0;
  int32_t zero_e = 0;
  bool flag_j = false;
  std::unordered_map<int32_t, std::unique_ptr<NBRAudioRecvSubpipelineContext>>
      contexts;
  NBRAudioRecvSettings() { contexts.max_load_factor(1.0f); }
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_CONTEXT_NBR_AUDIO_SUBPIPELINE_H_
