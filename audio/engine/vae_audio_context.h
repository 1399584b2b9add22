/*
 * VaeAudioContext: the record the audio engine shares with the device
 * manager and every audio node. The processing settings are copied from the
 * configuration after each server configuration; options, the route
 * strategy and the stream updates write further fields. Optionals pass the
 * absence of a setting on to the nodes.
 *
 * Fields are plain values written whole by the engine's worker thread and
 * the device thread. A writer of the processing settings writes all fields
 * of a change under `settings_mutex`, then raises `context_updated` with an
 * atomic exchange; the nodes read those settings under the same mutex.
 */
#ifndef AUDIO_ENGINE_VAE_AUDIO_CONTEXT_H_
#define AUDIO_ENGINE_VAE_AUDIO_CONTEXT_H_

#include <stdint.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "audio/codec/nbr_audio_codec.h"
#include "audio/codec/nbr_audio_encoder_controller.h"
#include "audio/engine/vae_engine_configure.h"
#include "audio/vae_mixing_context.h"
#include "base/media/nbr_metrics.h"

namespace vexo {

// The capture side.
struct VaeAudioInputPipelineContext {
  std::string route_kind;
  bool enable_sw_apm = true;
  // Written by the device thread, read by the capture nodes.
  std::atomic<int32_t> capture_sample_rate{16000};
  std::atomic<int32_t> capture_channels{1};
  std::atomic<bool> context_updated{false};

  VaeOptional<bool> aec_hw, aec_sw, aec_fft_using_neon;
  VaeOptional<int32_t> aec_channel_mode, aec_headset_channel_mode,
      aec_headsetusb_channel_mode;
  VaeOptional<int32_t> aec_level, aec_bgm_aec_level, aec_headset_level,
      aec_headsetusb_level, aec_delay_mode, aec_type;
  VaeOptional<int32_t> aech_level = vae_set(0);
  VaeOptional<bool> aech_enable = vae_set(false);
  VaeOptional<bool> aech_delay_mode = vae_set(false);
  VaeOptional<bool> aec_causal;
  VaeOptional<int32_t> aec_hres;
  VaeOptional<int32_t> aec_render_rst_thld = vae_set(5);
  VaeOptional<bool> aec_ref_stereo = vae_set(false);
  VaeOptional<int32_t> ui_aec_option = vae_set(1);
  VaeOptional<int32_t> aec_scene;

  VaeOptional<bool> front_aec_sw, front_aec_fft_using_neon;
  VaeOptional<int32_t> front_aec_type, front_aec_delay_mode,
      front_aec_render_rst_thld;
  VaeOptional<bool> front_aec_ref_stereo = vae_set(false);
  VaeOptional<int32_t> front_aec_level, front_aec_headset_level,
      front_aec_headsetusb_level;

  VaeOptional<bool> ans_hw, ans_sw;
  VaeOptional<int32_t> ans_type, ans_level, ans_headset_level,
      ans_headset_levelusb;
  VaeOptional<bool> ans_tns, ans_rnn;
  VaeOptional<int32_t> ans_ainr_type;
  VaeOptional<bool> ans_anr;
  VaeOptional<int32_t> ans_nrmode;
  VaeOptional<bool> ans_pitchfilter, ans_nsx_enhance;
  VaeOptional<std::string> noise_model_path;
  VaeOptional<std::string> aecainr_model_path;
  VaeOptional<std::string> crn_model_path;
  int32_t ui_ns_option = 0;

  VaeOptional<bool> agc_hw, agc_sw;
  VaeOptional<int32_t> agc_type, agc_level, agc_headset_level,
      agc_headsetusb_level;
  VaeOptional<int32_t> agc_target_level, agc_headset_target_level,
      agc_headsetusb_target_level;
  VaeOptional<bool> agc_limiter_enable;
  VaeOptional<int32_t> agc_mode, agc_target_dbov;
  VaeOptional<int32_t> agc_digital_gain, agc_headset_digital_gain,
      agc_headsetusb_digital_gain;
  bool mic_aagc = false;
  VaeOptional<bool> agc_aagc_enable = vae_set(false);
  VaeOptional<int32_t> agc_aagc_target, agc_dagc_platform_gain,
      agc_limiter_target;

  VexoAudioEngineConfigure::Dfx dfx = unset_dfx();
  VexoAudioEngineConfigure::HowlDetect howl_detect;
  VaeOptional<bool> quality_score_enable = vae_set(false);
  VaeOptional<bool> pre_meeting_echo_detect = vae_set(false);
  bool pre_meeting_echo_detect_changed = false;
  VaeOptional<int32_t> test_file_length = vae_set(0);
  bool howl_detect_switch = true;
  VaeOptional<bool> declipper_enable, aec_type_switch_enable,
      noused_three_band_QMF;
  bool vad_enable = false;
  bool vad_enable_process = false;
  int32_t vad_level = 2;
  bool peltra_ns_enable = false;
  uint16_t peltra_ns_wait_time = 60;
  std::string peltra_ns_download_domain;
  bool rnn_noise_switch = true;
  bool whitelist_applied = false;
  int32_t record_volume = 100;
  int32_t vocal_volume = 100;
  int32_t ear_back_factor = 100;
  int32_t ear_back_volume = 100;
  bool loudnorm_enable = false;
  bool loudnorm_enable_aux = false;
  VaeLoudnormConfig loudnorm;
  int32_t vocal_pitch_shift = 0;
  // The device strategy's real-local-capture flag: the capture is the
  // local device's, so the voice processing runs (with enable_sw_apm).
  std::atomic<bool> process_strategy{false};
  int32_t device_record_volume = 0;
  int32_t device_record_volume_changed = 0;
  bool audio_session_deactive = false;
  bool music_mode = false;
  bool capture_format_changed = false;
  // Written by the device thread, read by the capture thread.
  std::atomic<bool> fake_device_running{false};
  int32_t effect_type = 0;
  bool spectrum_indication = false;
  bool vad_indication = false;
  float indication_interval = 0.1f;
  bool soft_mute = false;
  bool usb_headset_ui_enable = false;
  // What the pre-processing reads of the route besides the mixing part's
  // headset flag: the route text ("usb-headset", "speakerphone", ...) is
  // `route_kind`; the router-changed flag is raised by the route's writer
  // and cleared by the pre-process node; the microphone selection comes
  // from the device reconfiguration (-1: none).
  std::atomic<bool> router_changed{false};
  std::atomic<int32_t> mic_select{-1};
  // The echo canceller's far end is the screen-share audio instead of the
  // playout (the screen reference input instead of the reference input).
  std::atomic<bool> screen_share_reference{false};
  // The ear monitor hears the capture before processing also without a
  // headset.
  std::atomic<bool> ear_monitor_without_headset{false};
  bool preprocess_subthread_option = false;
  bool preprocess_subthread_enable = false;

  // Sets `context_updated` after a group of settings was written.
  void raise_updated() { context_updated.exchange(true); }

 private:
  static VexoAudioEngineConfigure::Dfx unset_dfx() {
    return VexoAudioEngineConfigure::Dfx{{}, {}, {}, {}, {}, {},
                                         {}, {}, {}, {}, {}};
  }
};

// The playout side.
struct VaeAudioOutputPipelineContext {
  bool screen_audio_configured = false;
  VexoAudioEngineConfigure::ScreenAudio screen_audio;
  int32_t screen_volume = 100;
  // Written by the device thread when the device is reconfigured, read by
  // the playout nodes on the playout thread.
  std::atomic<int32_t> play_sample_rate{16000};
  std::atomic<int32_t> play_channels{1};
  std::atomic<int32_t> play_mix_count{6};
  int32_t playback_volume = 100;
  std::atomic<int32_t> play_gain{100};
  VaeOptional<bool> agc_playback_dagc;
  VaeOptional<bool> ans_playback_nsx;
  int32_t headset_monitor_gain = 100;
  bool loudnorm_enable = false;
  VaeLoudnormConfig loudnorm;
  VexoAudioEngineConfigure::PlaybackPost playback_post;
  int32_t ear_monitor_queue_size = 2;
  VaeDuckingConfig ducking = VaeDuckingConfig{{}, {}, {}, {}, {}, {}, {}};
  std::atomic<bool> context_updated{false};
};

// The encoder and decoder settings shared by the stream pipelines.
struct VaeCodecContext {
  int32_t cng_type = 0;
  VaeOptional<int32_t> dec_fs = vae_set(48000);
  bool render_flag = false;
  bool spatial_audio_enable = false;
  bool spectrum_indication = false;
  bool vad_indication = false;
  float indication_interval = 0.1f;
  bool tarsi_dec_enable = false;
  bool report_stall = false;
  int32_t encoder_option = 0;
  std::atomic<int32_t> encoder_counter{0};
  float spectrum_smoothing_factor = 0.0f;
};

// Time-stretch ratio counters of a playout stream. The decode-side nodes
// add; the output stream's report takes a snapshot. While a snapshot runs
// the adders do nothing.
class VaeRatioStats {
 public:
  VaeRatioStats() = default;
  virtual ~VaeRatioStats() = default;
  VaeRatioStats(const VaeRatioStats& other) { *this = other; }
  VaeRatioStats& operator=(const VaeRatioStats& other);

  // Adds duration x rate / 1000 samples; past one minute of samples every
  // counter starts again from 0 (the ratios stay).
  void add_total(int32_t duration_ms, int32_t sample_rate);
  void add_accelerate(uint32_t count);
  void add_preemptive_expand(uint32_t count);
  void add_speech_expand(uint32_t count);
  void add_noise_expand(uint32_t count);
  // r0 accelerate, r1 preemptive expand, r2 speech + noise expand, r3
  // speech expand, each over the total; the counters start again.
  void snapshot();

  float ratio(int index) const { return ratios_[index]; }
  uint32_t total() const { return total_; }

 private:
  float ratios_[4] = {0, 0, 0, 0};
  std::atomic<bool> busy_{false};
  // Atomic: the nodes add on their threads while a report reads.
  std::atomic<uint32_t> total_{0};
  std::atomic<uint32_t> accelerate_{0};
  std::atomic<uint32_t> preemptive_expand_{0};
  std::atomic<uint32_t> speech_expand_{0};
  std::atomic<uint32_t> noise_expand_{0};
};

// The settings the decode-side nodes read for one output stream.
struct OutputStreamDecodeConfig {
  int32_t sample_rate = 16000;
  int32_t channels = 1;
  bool mute = false;
  double gain = 1.0;
  int32_t fade_interval = 0;
  bool flag = true;
  float spatial_position[4] = {0, 0, 0, 0};
  // The decoder node stretches time on the jitter buffer's request.
  uint8_t time_stretch_enable = 1;
};

// The playout statistics of one output stream.
struct OutputStreamStatistics {
  float accelerate_rate = 0;
  float preemptive_expand_rate = 0;
  float expand_rate = 0;
  float speech_expand_rate = 0;
  int32_t last_value = -1;
  VaeRatioStats ratio_stats;
  // Written by the receive observer node while its reports are on: the
  // smoothed spectrum (null when not reported) and the voice activity (-1
  // not reported, 0 passive, 1 active).
  const std::vector<float>* spectrum = nullptr;
  int32_t voice_activity = -1;
};

// The settings the encoder node of one send pipeline reads on every pass.
// The engine writes the settings, then sets `changed` to 1; the node
// consumes the change with one compare-and-exchange from 1 to 0.
struct InputStreamEncodeConfig {
  std::atomic<int32_t> changed{0};
  // Guards `config`: the engine writes it, the encoder node takes and
  // adapts it and the input mix reads its format, each on its own thread.
  std::mutex config_mutex;
  nbr::AudioEncoderConfig config;
  // The engine writes these at any time; the node reads them on every pass.
  std::atomic<bool> mute{false};
  std::atomic<bool> aux{false};
  // Derive the bitrate-dependent settings before applying them.
  std::atomic<bool> derive_first{false};
  std::atomic<bool> dtx_suspend{false};
  // Volume / 100.
  std::atomic<double> gain{1.0};
  // Publish event session id of the encoded stream.
  std::atomic<uint16_t> route_tag{0};
};

// What the encoder node of one send pipeline reports back.
struct InputStreamEncodeStats {
  bool mute = false;
  int32_t gain = 1;
  nbr::EncoderStats encoder;
};

// What the decoder node of one receive pipeline reports back, refreshed on
// every pull.
struct OutputStreamDecodeStats {
  int32_t silent_frames = 0;
  bool mute = false;
  double volume = 1.0;
  // One minute of played samples and what stretching and concealment did
  // to them; nothing is added while `window_disabled` is set.
  bool window_disabled = false;
  uint64_t window_played = 0;
  uint64_t window_removed = 0;
  uint64_t window_added = 0;
  uint64_t window_silent_conceal = 0;
  uint64_t window_audible_conceal = 0;
  // From the decoder bank and the time stretcher.
  int32_t conceal_episodes = 0;
  int32_t concealed_samples = 0;
  int32_t dtx_packets = 0;
  int32_t dtx_calls = 0;
  int32_t conceal_calls = 0;
  int32_t normal_calls = 0;
  int32_t fec_calls = 0;
  int32_t last_decoded_samples = 0;
  int32_t codec_type = 0;
  int32_t sample_rate = 0;
  int32_t channels = 0;
  bool is_tarsi = false;
  uint32_t total_removed = 0;
  uint32_t total_added = 0;
  double seconds_played = 0.0;
  // The level meter.
  int16_t peak_level = 0;
  double rms_level_db = 127.0;
  double total_energy = 0.0;
  double total_duration = 0.0;
  int32_t instant_level = 0;
  uint64_t samples_played = 0;
  double decode_rtf = 0.0;
  int32_t tarsi_packets_1 = 0;
  int32_t tarsi_packets_2 = 0;
  // The stall tracker's snapshot.
  int64_t stall_count = 0;
  int64_t stall_total_ms = 0;
  int64_t good_play_total_ms = 0;
  int64_t abnormal_total_ms = 0;
  int32_t buffered_ms = 0;
  // End-to-end delays (ms) sampled from the received packets.
  nbr::NbrWindowedSamples e2e_delay{100};
};

// The state of the capture or the playout device.
struct VaeAudioDeviceState {
  // -1 until the device manager configures a device.
  int32_t audio_layer = -1;
  // Levels and statistics the device nodes write: two int32 values, the
  // peak level (sample units, 0..32767) and two further values.
  // `level_value_a` is the device node's metered level of the signal it
  // captures or plays (0..32767; the level meter's published peak, held
  // for 11 blocks and then decayed), written on the device thread and read
  // by the streams' level queries on other threads.
  std::atomic<int32_t> level_value_a{0};
  int32_t level_value_b = 0;
  double peak_level = 0;
  double statistics_a = 0;
  double statistics_b = 0;
  // The device's system volume (0..100, -1 until reported) and the mute
  // flag reported with it.
  int32_t system_volume = -1;
  bool volume_flag = false;
  std::string device_name;
  std::string device_id;
  // Delivered data (500 ms buckets, 4 buckets).
  nbr::NbrRateStatistics data_rate{500, 4};
  bool running = false;
  // Capture side: screen capture runs on the platform screen device.
  bool screen_on_platform_device = false;
};

// What the screen input node reports about the screen audio it delivers.
struct VaeScreenAudioStats {
  float gain = 1.0f;
  int16_t peak_level = 0;
  double rms_level_db = 127.0;
  double total_energy = 0.0;
  double total_duration = 0.0;
  // Delivered blocks; the frame rate is read from it.
  std::atomic<uint64_t> frames{0};
};

// Where one remote stream is rendered in spatial audio.
struct VaeSpatialSettings {
  float direction[3] = {0, 0, 0};
  float fourth = 0;
};

// The spatial audio area: the per-stream records and the switches that hold
// for all streams.
struct VaeSpatialArea {
  std::map<int32_t, VaeSpatialSettings> streams;
  bool user_enable_spatializer = false;
  bool is_spatial_render_media_mode = false;
};

// The per-pipeline record of an encode pipeline.
struct VaePipelineRecord {
  int32_t encode_priority = 3;
  // The stream's current frame carries stream sync text.
  bool sync_info_mark = false;
};

class VaeAudioContext {
 public:
  virtual ~VaeAudioContext() = default;

  // Copies the processing settings of `configure` into the capture and
  // playout sides and raises the capture side's updated flag.
  void copy_configuration_to_context(const VexoAudioEngineConfigure& configure);
  // The part of a stream state update that refreshes the codec, screen
  // audio, loudness, ducking and playback post-processing settings.
  void refresh_for_stream_update(const VexoAudioEngineConfigure& configure);

  // Held by the writers of the processing settings above and by the nodes
  // while they read them on the media threads.
  std::mutex settings_mutex;

  VaeAudioInputPipelineContext audio_input_pipeline_context;
  VaeAudioOutputPipelineContext audio_output_pipeline_context;
  VaeAudioDeviceState capture_device_state;
  VaeAudioDeviceState playout_device_state;
  VaeScreenAudioStats screen_audio_stats;
  std::map<int32_t, VaePipelineRecord> pipelines;
  VaeCodecContext codec;
  // Written by the option on the worker thread, read by callers of
  // set_server_configure.
  std::atomic<int32_t> vendor_id{0};
  std::set<int32_t> input_stream_ids;
  std::set<int32_t> output_stream_ids;
  std::map<int32_t, OutputStreamDecodeConfig> output_stream_entries;
  std::map<int32_t, OutputStreamStatistics> output_stream_statistics;
  // One entry per send pipeline id, read and written by its encoder node.
  std::map<int32_t, InputStreamEncodeConfig> input_stream_encode_configs;
  std::map<int32_t, InputStreamEncodeStats> input_stream_encode_stats;
  // One entry per receive pipeline id, written by its decoder node (the
  // settings it reads are `output_stream_entries`).
  std::map<int32_t, OutputStreamDecodeStats> output_stream_decode_stats;
  // The metered level (0..32767) of each receive pipeline's decoded audio,
  // written by its decoder node on the decoding thread and read by the
  // output stream's level query (key 30002); entries go with the pipeline.
  // Guarded by `output_levels_mutex`, a leaf lock.
  std::mutex output_levels_mutex;
  std::map<int32_t, int32_t> output_stream_levels;
  VaeSpatialArea spatial_area;
  // What the mixing nodes read and write.
  VaeMixingPipelineContext mixing;
};

// The audio nodes know the engine's context under this name.
using AudioPipelineContext = VaeAudioContext;

}  // namespace vexo

#endif  // AUDIO_ENGINE_VAE_AUDIO_CONTEXT_H_
