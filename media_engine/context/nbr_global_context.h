/*
 * NBRGlobalContext: the shared state of one media engine (there is no
 * process-wide instance). It holds the engine-wide settings blocks, the
 * per-pipeline records keyed by pipeline id, the registered pipeline ids by
 * kind, run-time values and a lazily created worker thread pool.
 *
 * Registration and removal run on the media engine's thread and take the
 * context's reader/writer lock on the writer side; lookups take the reader
 * side and return a pointer that stays valid until that id is removed (null
 * when absent; lookups never log).
 */
#ifndef MEDIA_ENGINE_CONTEXT_NBR_GLOBAL_CONTEXT_H_
#define MEDIA_ENGINE_CONTEXT_NBR_GLOBAL_CONTEXT_H_

#include <stdint.h>

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/media/nbr_moving_sum.h"
#include "base/media/nbr_thread_pool.h"
#include "media_engine/audio_jitter_buffer/receive_sequence_tracker.h"
#include "media_engine/context/nbr_audio_subpipeline.h"
#include "media_engine/context/nbr_global_config.h"
#include "media_engine/context/nbr_network_context.h"
#include "media_engine/context/nbr_send_side_records.h"
#include "media_engine/context/nbr_video_recv_subpipeline.h"
#include "media_engine/context/nbr_video_send_subpipeline.h"
#include "media_engine/framework/nbr_memory.h"

namespace vexo {
class ResourceManager;
}

namespace nbr {

enum PipelineKind : int32_t {
  kPipelineAudioSend = 0,
  kPipelineAudioRecv = 1,
  kPipelineVideoSend = 2,
  kPipelineVideoRecv = 3,
};

// Pipeline ids of the network probe's streams.
constexpr int32_t kProbeAudioSendPipelineId = 43981;
constexpr int32_t kProbeAudioRecvPipelineId = 43982;

struct NBRPerfControlSettings {
  bool manual_enabled = true;
  bool auto_enabled = false;
  double target_high_threshold = 0.75;
  double target_low_threshold = 0.45;
  int32_t skip_first = 3;
  int32_t high_count = 2;
  int32_t low_count = 10;
  int32_t start_delay_s = 0;
  // Seconds after a global upgrade before underuse is evaluated again; read
  // live by the controller at every use.
  int32_t upgrade_min_interval_s = 0;
  // Degrade order front to back, upgrade order back to front: subscribed
  // camera, published camera, subscribed screen, published screen.
  std::list<int32_t> adjust_order = {4, 1, 5, 2};
};

struct NBRPerformanceReadings {
  double cpu_pair_a[2] = {0.0, 0.0};
  double cpu_usage = 0.0;
  double cpu_pair_b[2] = {0.0, 0.0};
  double cpu_every_20s = 0.0;
  double cpu_total = 0.0;
  int32_t resource_32[8] = {-1, -1, -1, -1, 0, 0, 0, 0};
  int64_t resource_64[6] = {0, 0, 0, 0, -1, -1};
  double values[3] = {-1.0, -1.0, 0.0};
  // Read and reset in one atomic exchange by the report manager.
  std::atomic<int32_t> counter{0};
  int64_t further[2] = {0, 0};
};

// The machine's and the process's figures, filled by the performance
// collector at each collection and copied by the report manager; figures
// the machine cannot give keep their sentinels (-1, -1.0, 4, 0 for memory).
struct NBRPerformanceRecord {
  double cpu_app_usage = 0;
  double cpu_total_usage = 0;
  double device_time_cpu_app_usage = 0;
  double device_time_cpu_total_usage = 0;
  double app_memory_usage = 0;
  uint32_t cpu_cores = 0;
  uint32_t thread_count = 0;
  int32_t charge_status = -1;
  int32_t thermal_state = 4;
  int32_t battery_level = -1;
  int32_t battery_save_status = -1;
  int32_t battery_temperature = -1;
  uint64_t full_memory = 0;
  uint64_t total_memory_usage = 0;
  uint64_t free_memory = 0;
  double app_memory_ratio = 0;
  double total_memory_ratio = 0;
  double gpu_app_usage = -1.0;
  double gpu_total_usage = -1.0;
  int32_t screen_brightness = -1;
  int64_t cpu_cur_frequency = -1;
};

struct NBRThreadPoolSettings {
  bool on = false;
  float max_thread_percent = 30.0f;
  int32_t min_thread_count = 1;
  int32_t max_thread_count = 3;
  std::unique_ptr<NbrThreadPool> pool;
  std::once_flag created_once;

  // Thread count for `processors` under the settings.
  int32_t ThreadCountFor(unsigned processors) const;
};

class NBRGlobalContext {
 public:
  explicit NBRGlobalContext(int32_t construction_value);
  virtual ~NBRGlobalContext();

  NBRGlobalContext(const NBRGlobalContext&) = delete;
  NBRGlobalContext& operator=(const NBRGlobalContext&) = delete;

  // Registration (emplace: an id registered before keeps its records).
  void add_audio_send_pipeline(int32_t pipeline_id);
  void add_audio_recv_pipeline(int32_t pipeline_id);
  void add_video_send_pipeline(int32_t pipeline_id,
                               int32_t stream_count,
                               int32_t layer_count);
  void add_video_recv_pipeline(int32_t pipeline_id, bool with_statistics);
  void add_network_pipeline(int32_t pipeline_id,
                            bool send,
                            int32_t stream_count);
  void remove_pipeline(int32_t kind, int32_t pipeline_id);
  // The statistics records of a parked video receive track: removed when it
  // is parked, made fresh when it becomes active again.
  void remove_video_receive_statistics(int32_t pipeline_id);
  void remove_network_statistics(int32_t pipeline_id);
  void add_video_receive_statistics(int32_t pipeline_id);
  void add_network_statistics(int32_t pipeline_id, bool send, bool fresh);

  // Lookups.
  NBRNetworkContext* find_network_context(uint32_t pipeline_id) const;
  NBRNetworkStatistics* find_network_statistics(uint32_t pipeline_id) const;
  // The transport's record of one received track; created on first use.
  NBRTransportTrackContext* add_transport_track_context(uint32_t pipeline_id);
  NBRTransportTrackContext* find_transport_track_context(
      uint32_t pipeline_id) const;
  NBRAudioSendSubpipelineContext* find_audio_send_subpipeline_context(
      int32_t pipeline_id) const;
  NBRAudioSendStatistics* find_audio_send_statistics(int32_t pipeline_id) const;
  NBRAudioRecvSubpipelineContext* find_audio_recv_subpipeline_context(
      int32_t pipeline_id) const;
  NBRAudioRecvStatistics* find_audio_recv_statistics(int32_t pipeline_id) const;
  NBRVideoSendSubpipelineContext* find_video_send_subpipeline_context(
      int32_t pipeline_id) const;
  NBRSubPipelineStatistics* find_sub_pipeline_statistics(
      int32_t pipeline_id) const;
  NBRVideoRecvSubpipelineContext* find_video_recv_subpipeline_context(
      int32_t pipeline_id) const;
  NBRVideoReceiveTrackStatisticsGroup*
  find_video_receive_track_statistics_group(int32_t pipeline_id) const;

  // Copies of the registered ids, for iteration.
  std::set<int32_t> video_send_pipeline_ids() const;
  std::set<int32_t> video_recv_pipeline_ids() const;
  std::set<int32_t> audio_send_pipeline_ids() const;
  std::set<int32_t> audio_recv_pipeline_ids() const;
  size_t audio_recv_context_count() const;
  // The map itself, for iteration on the media engine's thread (or while no
  // registration can run); for_each_audio_send_statistics locks.
  const std::unordered_map<int32_t, std::unique_ptr<NBRAudioSendStatistics>>&
  audio_send_statistics_map() const {
    return audio_send_statistics_;
  }
  // Calls fn for every audio send statistics record under the reader lock.
  template <typename Fn>
  void for_each_audio_send_statistics(Fn fn) const {
    std::shared_lock<std::shared_mutex> lock(mutex_);
    for (const auto& entry : audio_send_statistics_)
      fn(entry.first, *entry.second);
  }

  void set_audio_codec(int32_t codec_id);
  void set_video_codec(const std::string& codec_name);
  void set_screen_codec(const std::string& codec_name);
  int32_t audio_codec() const;
  bool audio_codec_changed() const;

  // Created on the first call with the thread-pool settings.
  NbrThreadPool* thread_pool();

  // Setters of the media engine.
  void set_channel_profile(int32_t profile, int32_t client_role);
  int32_t channel_profile() const { return channel_profile_; }
  int32_t client_role() const { return client_role_; }
  // Stores 1..99999, anything else as 0.
  void set_min_jb_ms_by_sdk(int32_t ms);
  int32_t min_jb_ms_by_sdk() const { return min_jb_ms_by_sdk_; }
  void set_screen_cast_p2p(bool on) { screen_cast_p2p_.exchange(on); }
  bool screen_cast_p2p() const { return screen_cast_p2p_.load(); }
  void set_p2p_connected(bool on) { p2p_connected_.exchange(on); }
  bool p2p_connected() const { return p2p_connected_.load(); }
  // The link's network state: the ICE connection state the peer connection
  // last reported for its media transport (0 new, 1 checking, 2 connected,
  // 3 completed, 4 failed, 5 disconnected, 6 closed). The report cycle rates
  // the streams' network quality only while it is 2 or 3.
  std::atomic<int32_t> network_state{0};
  // The video stall threshold (ms) the receive side counts stalls with;
  // the video jitter buffer copies the engine's setting here per frame.
  std::atomic<int32_t> current_stall_threshold_ms{500};
  // The engine-wide minimum jitter-buffer delay (ms) that the receive
  // tracks set; one value for every receive stream.
  std::atomic<uint16_t> min_jitter_buffer_delay_ms{0};
  // The local microphone is muted (read by the audio jitter buffer).
  std::atomic<bool> local_audio_muted{false};
  // The remote audio streams' states (a muted flag each), kept by the room
  // side of the engine; the video A/V sync raises its delay floor while
  // every one is muted.
  struct RemoteAudioStreamState {
    uint32_t pipeline_id = 0;
    bool muted = false;
  };
  void set_remote_audio_stream_states(
      std::vector<RemoteAudioStreamState> states);
  // True when every remote audio stream is muted, also when there is none.
  bool all_remote_audio_muted() const;
  // The global flag of the video send encodings (last one given).
  std::atomic<bool> encoding_global_flag{false};
  // The engine parameters are loaded; configuration reloads wait for it.
  std::atomic<bool> config_valid{true};
  int32_t ice_inactive_timeout() const { return ice_inactive_timeout_ms; }

  NBRGlobalConfig& config() { return config_; }
  const NBRGlobalConfig& config() const { return config_; }
  NBRNetworkStatisticsGroup& network_statistics_group() {
    return network_statistics_group_;
  }
  NBRAudioSendSettings& audio_send_settings() { return audio_send_settings_; }
  NBRAudioRecvSettings& audio_recv_settings() { return audio_recv_settings_; }
  NBRVideoSettings& video_settings() { return video_settings_; }
  NBRVideoRecvSettings& video_recv_settings() { return video_recv_settings_; }
  NBRPerfControlSettings& perf_control() { return perf_control_; }
  NBRPerformanceReadings& performance_readings() {
    return performance_readings_;
  }
  NBRThreadPoolSettings& thread_pool_settings() {
    return thread_pool_settings_;
  }
  const std::shared_ptr<void>& creation_handle() const { return shared_handle; }

  // The audio receive statistics record, which is also the jitter buffer's
  // statistics record.
  NBRAudioRecvStatistics* find_audio_jitter_buffer_statistics(
      int32_t pipeline_id) const {
    return find_audio_recv_statistics(pipeline_id);
  }

  // Stored by the performance collector (fractions and MB), read by the
  // RTCP system-information feedback.
  std::atomic<double> process_cpu_usage{0.0};
  std::atomic<double> system_cpu_usage{0.0};
  std::atomic<double> memory_footprint_mb{0.0};
  // Published by the engine perf controller after each evaluated sample
  // (its limit, global and local masks) and read by the report manager;
  // the active flag is only ever set, and while it is set the perf manager
  // and the video quality control leave CPU adaptation to the controller.
  std::atomic<uint64_t> unit_limit_state{0};
  std::atomic<uint64_t> unit_global_state{0};
  std::atomic<uint64_t> unit_local_state{0};
  std::atomic<uint8_t> engine_perf_active{0};
  // Written by the collector on the statistics thread, copied by the report
  // manager on the report thread: both under the mutex.
  std::mutex performance_record_mutex;
  NBRPerformanceRecord performance_record;
  // Packet buffers that could not be allocated.
  std::atomic<int64_t> failed_packet_allocations{0};
  // The RTP transports' running counts of RTCP and RTP packets their SRTP
  // layer failed to unprotect, stored by the transport node.
  std::atomic<int32_t> rtcp_unprotect_failures{0};
  std::atomic<int32_t> rtp_unprotect_failures{0};

  // Plain run-time and creation values.
  bool collect_cpu_usage = true;
  bool collect_cpu_detail = true;
  bool collect_resource_usage = true;
  bool reserved_configuration_flag = false;
  std::optional<uint8_t> creation_flag;
  bool adaptive_collection = true;
  int32_t ice_inactive_timeout_ms = 0;
  bool rts_pull_mode = false;
  int32_t decode_hold_flag = 0;
  std::optional<int32_t> optional_value;
  std::shared_ptr<NBRHwDeviceContext> video_hw_context;
  std::string first_creation_text;
  std::string second_creation_text;
  int32_t creation_number = 2;
  bool reserved_flag = false;
  // The creation handle of the media engine's parameters.
  std::shared_ptr<void> shared_handle;
  const int32_t construction_value;
  // Engine-wide values of the send-side controller and the pipeline kinds.
  std::atomic<int32_t> estimated_send_bandwidth{0};
  std::atomic<int32_t> network_score{0};
  std::atomic<int32_t> sender_target_bitrate{0};
  // Written by the send-side congestion-control node: the encoder rates of
  // the last allocations, the pacer queue sizes and the send rate of the
  // packets it sent (both under send_side_mutex), the network detector's
  // bandwidth (kbit/s) and score, and the congestion-control figures.
  NbrMovingSum encoder_rate_window{20};
  std::mutex send_side_mutex;
  NbrWindowedSamples pacer_queue_samples{200};
  NbrRateStatistics send_side_rate{100, 20};
  std::atomic<int32_t> detector_bandwidth_kbps{0};
  std::atomic<int32_t> detector_score{0};
  NBRCongestionControlStatistics cc_statistics;
  // Receive side: the transport-wide sequence numbers seen, the last
  // receive-side estimate (bps, unclamped) and the send-side node's
  // statistic the feedback interval factor compares with its threshold.
  ReceiveSequenceTracker receive_sequence_tracker;
  std::atomic<uint32_t> remote_estimate_bps{0};
  std::atomic<uint32_t> send_side_statistic{0};
  int32_t probe_value = 0;
  std::optional<bool> psnr_switch;
  std::optional<bool> screen_psnr_switch;
  bool predefined_codecs = false;

  // Values of the media engine object (its options and settings).
  // Bandwidth thresholds given by the application, in kbps.
  uint32_t bandwidth_ex_low_kbps = 0;
  uint32_t bandwidth_low_kbps = 0;
  uint32_t bandwidth_addition_kbps = 0;
  bool bandwidth_control_given = false;
  // The application's view of the local network quality (uplink, downlink),
  // as last given; unset until then.
  std::optional<int32_t> local_network_quality_tx;
  std::optional<int32_t> local_network_quality_rx;
  // The value pair; while it was not given the report manager derives it.
  int32_t global_pair_first = 0;
  int32_t global_pair_second = 0;
  bool global_pair_given = false;
  // Copied from the factory options.
  bool global_switch = false;
  std::shared_ptr<void> service_b;
  // The engine's resource manager (model downloads); may be empty.
  std::shared_ptr<vexo::ResourceManager> resource_manager;
  // Written by the RTP transmission manager; audio send tracks read it.
  bool mline_mode = true;
  // The audio engine's value 40, set by the performance monitor step.
  int32_t audio_engine_value_40 = 0;
  // The performance manager runs only while on and not busy.
  std::atomic<bool> perf_manager_on{false};
  std::atomic<bool> perf_manager_busy{false};
  // Packets the tracks' RTP transports sent.
  std::atomic<int64_t> sent_packets{0};
  // The media engine's own file log.
  bool media_engine_file_log = false;
  // The negotiable codec lists stored by the media engine's Init.
  std::vector<std::string> audio_codec_names;
  std::vector<uint32_t> video_codec_configs;

 private:
  // The record under `key` in one of the maps, found under the reader lock.
  template <typename Map>
  typename Map::mapped_type::element_type* LockedFind(
      const Map& map,
      typename Map::key_type key) const;

  NBRNetworkContext* AddNetworkContextLocked(int32_t pipeline_id,
                                             int32_t stream_count);
  void AddNetworkStatisticsLocked(int32_t pipeline_id,
                                  bool send,
                                  int32_t stream_count);

  NBRGlobalConfig config_;
  NBRNetworkStatisticsGroup network_statistics_group_;
  NBRAudioSendSettings audio_send_settings_;
  NBRAudioRecvSettings audio_recv_settings_;
  NBRPerfControlSettings perf_control_;
  NBRPerformanceReadings performance_readings_;
  std::unordered_map<int32_t, std::unique_ptr<NBRAudioSendStatistics>>
      audio_send_statistics_;
  std::unordered_map<int32_t, std::unique_ptr<NBRAudioRecvStatistics>>
      audio_recv_statistics_;
  NBRThreadPoolSettings thread_pool_settings_;
  NBRVideoSettings video_settings_;
  NBRVideoRecvSettings video_recv_settings_;
  std::unordered_map<int32_t, std::unique_ptr<NBRSubPipelineStatistics>>
      sub_pipeline_statistics_;
  std::unordered_map<int32_t,
                     std::unique_ptr<NBRVideoReceiveTrackStatisticsGroup>>
      video_receive_track_statistics_;
  int32_t channel_profile_ = 0;
  int32_t client_role_ = 0;
  int32_t min_jb_ms_by_sdk_ = 0;
  std::atomic<bool> screen_cast_p2p_{false};
  std::atomic<bool> p2p_connected_{false};
  std::unordered_map<uint32_t, std::unique_ptr<NBRTransportTrackContext>>
      transport_track_contexts_;
  std::set<int32_t> video_send_ids_;
  std::set<int32_t> video_recv_ids_;
  std::set<int32_t> audio_send_ids_;
  std::set<int32_t> audio_recv_ids_;
  // Guards every map and id set above.
  mutable std::shared_mutex mutex_;
  mutable std::mutex remote_audio_mutex_;
  std::vector<RemoteAudioStreamState> remote_audio_stream_states_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_CONTEXT_NBR_GLOBAL_CONTEXT_H_
