/*
 * VaeAuxInterface: one auxiliary audio source of the audio engine (a local
 * audio file, PCM pulled from the application's sink, or PCM the
 * application pushes), mixed into what the local user sends (the publish
 * path) and/or hears (the playout path).
 *
 * A producer (the "VaeAuxFileThread" for files, the "VaeAuxPcmThread" for
 * pulled PCM, the caller's thread for pushes) writes 16-bit interleaved PCM
 * into one sample ring per path; the aux stream manager's pull thread reads
 * one 10 ms block per path (read_playout, read_publish), applies dual-mono
 * conversion, loudness gain, time-pitch change, volume, the publish delay and
 * level metering, and converts to the caller's format.
 *
 * Locks: `state_mutex_` guards the state and is released before any other
 * lock is taken; `buffer_mutex_` guards both rings and the producers' wait
 * (`buffer_cond_` is notified after every read and by stop);
 * `reader_mutex_` guards the file reader and is never held while waiting.
 * Options read by other threads are atomics.
 */
#ifndef AUDIO_VA_AUDIO_AUX_INTERFACE_H_
#define AUDIO_VA_AUDIO_AUX_INTERFACE_H_

#include <stdint.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_file_reader_apple.h"
#include "audio/vexo_audio_aux_types.h"
#include "base/media/nbr_metrics.h"
#include "base/media/sample_ring_buffer.h"
#include "base/media/vae_audio_types.h"
#include "voice/base/audio_level_meter.h"
#include "voice/base/audio_rtf_meter.h"
#include "voice/base/nbr_audio_frame.h"
#include "voice/dsp/audio_delay_processor.h"
#include "voice/dsp/loudness_gain_processor.h"
#include "voice/dsp/vv_time_pitch_modifier.h"
#include "voice/signal/multi_channel_resampler.h"
#include "voice/signal/nbr_audio_volume_controller.h"

namespace nbr {

class VaeAuxManager;

enum VaeAuxStreamType : int32_t {
  kAuxStreamFile = 0,
  kAuxStreamPcmPull = 1,
  kAuxStreamPcmPush = 2,
};

enum VaeAuxStreamState : int32_t {
  kAuxStateNotInitialised = -1,
  kAuxStateReady = 0,
  kAuxStatePlaying = 1,
  kAuxStatePaused = 2,
  kAuxStateStopped = 3,
};

enum VaeAuxStreamOption : int32_t {
  kAuxOptStreamType = 20000,
  kAuxOptPublish = 20001,
  kAuxOptPlayout = 20002,
  kAuxOptPublishVolume = 20003,
  kAuxOptPlayoutVolume = 20004,
  kAuxOptPosition = 20005,
  kAuxOptDuration = 20006,
  kAuxOptHold = 20007,
  kAuxOptPlayCount = 20008,
  kAuxOptTrack = 20009,
  kAuxOptPreloaded = 20010,
  kAuxOptCallerFlagA = 20011,
  kAuxOptLoudness = 20012,
  kAuxOptPlayoutBufferedMs = 20013,
  kAuxOptPublishBufferedMs = 20014,
  kAuxOptPlaying = 20015,
  kAuxOptDualMonoMode = 20016,
  kAuxOptTrackCount = 20017,
  kAuxOptProgressInterval = 20018,
  kAuxOptPitch = 20019,
  kAuxOptSpeed = 20020,
  kAuxOptCallerFlagB = 20021,
  kAuxOptCallerValue = 20022,
};

// The statistics record of get_aux_stream_stats.
struct VaeAuxStreamStats {
  int32_t state = 0;
  int32_t gain_percent = 100;
  double publish_level = 0;
  double publish_energy = 0;
  double publish_duration = 0;
  double playout_level = 0;
  double playout_energy = 0;
  double playout_duration = 0;
  int32_t publish_delay_ms = 0;
  float loudness = 1.0f;
  std::string sink_address;
  double pull_rtf = 0;
  double pull_rate = 0;
  int32_t reserved_a = 0;
  int32_t reserved_b = 0;
};

class VaeAuxInterface {
 public:
  // Samples of the 500 ms ring wait of a push.
  static constexpr int64_t kPushWaitMs = 500;
  static constexpr size_t kPullDataOctets = 19200;
  static constexpr int64_t kRingBlocks = 24;
  // Preloads take files up to this length.
  static constexpr int32_t kMaxPreloadMs = 20000;
  static constexpr int64_t kMaxPreloadSamples = 1920000;

  // `track` is 1-based. A local file is opened now; an online one by the
  // file thread.
  VaeAuxInterface(const std::string& path,
                  int32_t type,
                  VexoAudioAuxStream* owner,
                  int32_t track);
  ~VaeAuxInterface();
  VaeAuxInterface(const VaeAuxInterface&) = delete;
  VaeAuxInterface& operator=(const VaeAuxInterface&) = delete;

  // 0, -1 (refused or failed) or -3 (not initialised).
  int32_t start_aux_stream();
  int32_t stop_aux_stream();
  void pause_aux_stream();
  void resume_aux_stream();
  bool is_aux_stream_playing();
  // 0, -1 (refused), -2 (no ring) or -3 (wrong state).
  int32_t preload_aux_stream();
  int32_t unload_aux_stream();
  void set_aux_stream_sink(IVexoAudioAuxSink* sink);
  void set_aux_stream_gain(int32_t percent) { gain_percent_.store(percent); }
  int32_t get_aux_stream_gain() const { return gain_percent_.load(); }
  int32_t set_aux_stream_format(const VexoAudioStreamFormat& format);
  VexoAudioStreamFormat get_aux_stream_format() const;
  void add_input_stream_name_for_mix(const std::string& name);
  void clear_input_stream_name_for_mix();
  std::set<std::string> input_stream_names_for_mix() const;
  int32_t set_value(int32_t key, const VaeValue& value);
  VaeValue get_value(int32_t key);
  // 0 queued, -1 refused or timed out.
  int32_t push_pcm(const VexoAudioStreamBuffer& buffer);
  // One block into `frame` (whose rate and channels name the wanted
  // format); zero samples per channel when nothing could be read.
  void read_playout(NBRAudioFrame* frame);
  void read_publish(NBRAudioFrame* frame);
  bool is_publish_enabled() const { return publish_enabled_.load(); }
  VaeAuxStreamStats get_aux_stream_stats();
  // Sets the loudness switch and configures both loudness stages.
  void apply_loudnorm_settings(const VaeLoudnormSettings& settings);

  int32_t state();
  int32_t type() const { return type_; }

  // Tests replace the steady clock of the progress reports and shorten the
  // push wait.
  void set_clock_for_testing(std::function<int64_t()> now_ms) {
    now_ms_ = std::move(now_ms);
  }
  void set_push_wait_ms_for_testing(int64_t ms) { push_wait_ms_ = ms; }
  // Ring contents, for tests: readable samples of each ring (-1 without).
  int64_t playout_ring_samples();
  int64_t publish_ring_samples();
  // Drops reported by the drop rule.
  int64_t drop_count() const { return drop_count_.load(); }

 private:
  // One path's objects, so both readers share one implementation.
  struct PathRefs {
    vexo::SampleRingBuffer*& ring;
    std::atomic<bool>& enabled;
    NBRAudioFrame& scratch;
    MultiChannelResampler& resampler;
    VVTimePitchConfig& tpm_config;
    std::unique_ptr<VVTimePitchModifier>& tpm;
    std::atomic<int32_t>& volume_percent;
    std::unique_ptr<NBRAudioVolumeController>& volume;
    std::unique_ptr<LoudnessGainProcessor>& loudnorm;
    AudioLevelMeter& level;
    std::atomic<int32_t>& buffered_avg;
    int32_t& buffered_sum;
    int32_t& buffered_count;
    std::atomic<int32_t>& loops;
    bool publish;
  };
  PathRefs playout_refs();
  PathRefs publish_refs();

  void read_block(PathRefs path, NBRAudioFrame* frame);
  void file_thread_loop();
  void pcm_thread_loop();
  // Under buffer_mutex_.
  void grow_rings(int64_t n);
  bool apply_drop_rule();
  // Waits until both enabled rings have room for `count` samples; false
  // when the stream stopped. Under `lock`.
  bool wait_for_room(std::unique_lock<std::mutex>& lock, int64_t count);
  void write_rings(int16_t* data, int64_t count);
  void seek_to(int32_t ms);
  int64_t position_ms();
  void apply_dual_mono(int16_t* data, int64_t count, int32_t channels) const;
  int32_t state_locked_read();
  int64_t now_ms() const;

  std::atomic<int32_t> opaque_value_{-1};
  std::atomic<int32_t> play_count_{1};
  std::atomic<int32_t> playout_loops_{1};
  std::atomic<int32_t> publish_loops_{1};
  std::atomic<bool> hold_{false};
  std::atomic<bool> publish_enabled_{false};
  std::atomic<bool> playout_enabled_{false};
  std::atomic<bool> preloaded_{false};
  std::atomic<bool> opaque_flag_b_{false};
  std::atomic<bool> started_once_{false};
  std::atomic<bool> opaque_flag_a_{false};
  std::string path_;
  int32_t track_ = 1;
  std::atomic<bool> online_opened_{false};
  std::atomic<int32_t> seek_position_ms_{0};
  mutable std::mutex names_mutex_;
  std::set<std::string> input_stream_names_for_mix_;
  int32_t state_ = kAuxStateNotInitialised;
  std::mutex state_mutex_;
  std::atomic<int64_t> frame_samples_{960};
  std::atomic<int32_t> sample_rate_{48000};
  std::atomic<int32_t> channels_{2};
  vexo::SampleRingBuffer* publish_frame_buf_ = nullptr;
  vexo::SampleRingBuffer* playout_frame_buf_ = nullptr;
  int32_t stats_reserved_a_ = 0;
  int32_t stats_reserved_b_ = 0;
  NBRAudioFrame publish_frame_;
  NBRAudioFrame playout_frame_;
  MultiChannelResampler publish_resampler_;
  MultiChannelResampler playout_resampler_;
  std::atomic<int32_t> gain_percent_{100};
  std::atomic<int32_t> publish_volume_percent_{100};
  std::atomic<int32_t> playout_volume_percent_{100};
  std::unique_ptr<NBRAudioVolumeController> publish_volume_;
  std::unique_ptr<NBRAudioVolumeController> playout_volume_;
  int32_t type_;
  std::atomic<IVexoAudioAuxSink*> sink_{nullptr};
  std::unique_ptr<AudioRtfMeter> pull_rtf_meter_;
  std::mutex pull_rate_mutex_;
  std::unique_ptr<NbrRateStatistics> pull_rate_;
  std::thread producer_thread_;
  std::condition_variable buffer_cond_;
  std::mutex buffer_mutex_;
  VaeAuxManager* manager_ = nullptr;
  std::atomic<bool> done_{false};
  vexo::AudioFileReaderRef reader_;
  std::mutex reader_mutex_;
  std::vector<uint8_t> pull_data_buf_;
  std::atomic<bool> end_notified_{false};
  VexoAudioAuxStream* owner_;
  std::atomic<bool> loudnorm_enabled_{false};
  std::unique_ptr<LoudnessGainProcessor> publish_loudnorm_;
  std::unique_ptr<LoudnessGainProcessor> playout_loudnorm_;
  std::unique_ptr<AudioDelayProcessor> publish_delay_;
  std::atomic<int32_t> pitch_semitones_{0};
  std::atomic<int32_t> speed_percent_{100};
  VVTimePitchConfig publish_tpm_config_{48000, 1, 0, 100};
  std::unique_ptr<VVTimePitchModifier> publish_tpm_;
  VVTimePitchConfig playout_tpm_config_{48000, 1, 0, 100};
  std::unique_ptr<VVTimePitchModifier> playout_tpm_;
  std::atomic<int32_t> playout_buffered_ms_avg_{0};
  int32_t playout_buffered_ms_sum_ = 0;
  int32_t playout_buffered_count_ = 0;
  std::atomic<int32_t> publish_buffered_ms_avg_{0};
  int32_t publish_buffered_ms_sum_ = 0;
  int32_t publish_buffered_count_ = 0;
  AudioLevelMeter publish_level_;
  AudioLevelMeter playout_level_;
  std::atomic<int32_t> preloaded_duration_ms_{0};
  std::atomic<int32_t> dual_mono_mode_{0};
  std::atomic<int64_t> progress_interval_ms_{0};
  std::atomic<int64_t> last_progress_ms_{0};

  std::function<int64_t()> now_ms_;
  int64_t push_wait_ms_ = kPushWaitMs;
  std::atomic<int64_t> drop_count_{0};
  // Scratch of the pull thread's dual-mono conversion.
  std::vector<int16_t> write_scratch_;
};

}  // namespace nbr

#endif  // AUDIO_VA_AUDIO_AUX_INTERFACE_H_
