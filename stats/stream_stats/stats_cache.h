// The statistics component of one engine. The stats report controller owns
// it and, on every gather tick, refreshes its list of streams, hands it the
// statistics report of the peer connections and asks it to publish the
// system figures ("OnSysStats"). Between ticks it keeps the per-stream state
// and the latest performance values, and it runs its own queue,
// "rtc_task_statistics_queue", with two repeating timers: the 5 s task-queue
// check and the 10 s flush of the data-channel message statistics.
#ifndef STATS_STREAM_STATS_STATS_CACHE_H_
#define STATS_STREAM_STATS_STATS_CACHE_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/engine/lifetime_guard.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "base/rtc/scoped_refptr.h"
#include "stats/model/rtc_stats_report.h"
#include "stats/stream_stats/room_transport_stats.h"
#include "stats/stream_stats/stats_cache_clock.h"
#include "stats/stream_stats/stream_quality.h"
#include "stats/stream_stats/stream_stats_entry.h"
#include "stats/stream_stats/stream_stats_record.h"
#include "stats/traces/event_report_args.h"

namespace vexo {

class DcMessageStats;
class TaskQueue;

// One stream's figures of one collection cycle, as the rooms show them to
// the application. Bit rates in bit/s, loss as a fraction (0..1), times in
// ms. Published streams fill the send figures, subscribed streams the
// receive figures; the rest keep their defaults.
struct StreamStatsSummary {
  std::string stream_id;
  int32_t kind = 2;
  uint32_t interval_ms = 0;
  int32_t audio_bandwidth = 0;
  int32_t video_bandwidth = 0;
  int32_t audio_rtt_ms = 0;
  int32_t video_rtt_ms = 0;
  float audio_loss = 0;
  float video_loss = 0;
  int32_t sample_rate = 0;
  uint32_t audio_bitrate = 0;
  uint32_t video_bitrate = 0;
  int32_t audio_jitter = 0;
  int32_t video_jitter = 0;
  bool is_screen = false;
  // The sent codec (published) and the received codec (subscribed).
  std::string codec_name = "H264";
  std::string second_codec_name = "H264";
  int32_t remote_rx_level = 0;
  int32_t remote_tx_level = 0;
  int32_t quality = 0;
  // The capture channels (published) or the playout channels (subscribed).
  uint32_t audio_channels = 0;
  // Published only.
  float sent_frame_rate = 0;
  float target_frame_rate = 0;
  uint32_t target_kbitrate = 0;
  uint32_t encode_bitrate = 0;
  float input_frame_rate = 0;
  int32_t encoded_frame_count = 0;
  int32_t encoder_sample_rate = 0;
  // Subscribed only: the audio's total round trip, end-to-end delay, stalls
  // and jitter buffer delay, the video's end-to-end delay, the stream
  // layer's video stalls and the stalled share of the stall window (%).
  float received_frame_rate = 0;
  float decoded_frame_rate = 0;
  uint32_t audio_total_rtt_ms = 0;
  uint32_t audio_e2e_delay_ms = 0;
  uint32_t audio_stall_count = 0;
  uint32_t audio_stall_time_ms = 0;
  int32_t jitter_buffer_delay_ms = 0;
  uint32_t video_e2e_delay_ms = 0;
  uint32_t video_stall_count = 0;
  uint32_t video_stall_time_ms = 0;
  uint32_t video_stall_percent = 0;
  // The configured encoder size (published) or the decoded size
  // (subscribed).
  uint32_t frame_width = 0;
  uint32_t frame_height = 0;
};

// Receives the process's resource usage after every cycle (the engine's
// internal event handler).
class PerformanceObserver {
 public:
  virtual ~PerformanceObserver() = default;
  virtual void OnPerformanceStats(double app_cpu_usage,
                                  double total_cpu_usage,
                                  double app_memory_usage) = 0;
};

// One auxiliary audio stream of a stream, as the stream layer describes it
// in the stream's state; the audio copy turns each member into one element
// of a list field of the audio record.
struct AuxStreamEntry {
  std::string name;
  int32_t unused_value = 0;
  std::string address;
  int32_t item_1492 = 0;
  // The stream's type code: 0, 1 and 2 are reported as 1, 2 and 3.
  int32_t type_code = 0;
  bool option_20007 = false;
  uint32_t item_1510 = 0;
  bool option_20001 = false;
  uint32_t option_20003 = 0;
  bool option_20002 = false;
  uint32_t option_20004 = 0;
  double meter1_peak = 0;
  double meter1_energy = 0;
  double meter1_duration = 0;
  double meter2_peak = 0;
  double meter2_energy = 0;
  double meter2_duration = 0;
  uint32_t item_1511 = 0;
  uint32_t option_20008 = 0;
  int32_t option_20009 = 0;
  std::string unused_text;
  double rtf = 0;
  double rate = 0;
  uint32_t item_1497 = 0;
  uint32_t item_1496 = 0;
};

// The stream layer's audio values of a stream (a1 to a5) and its auxiliary
// audio streams, copied into the audio record.
struct AudioStreamValues {
  uint32_t stream_state_1241 = 0;
  uint32_t stream_state_1242 = 0;
  int32_t stream_state_924 = 0;
  // Reported as 0 or 1.
  int32_t remote_user_mute_state = 0;
  int32_t mute_state = 0;
  std::vector<AuxStreamEntry> aux_streams;
};

// The stream layer's values of a receiving video stream (r1 to r31, in this
// order), copied into the video record.
struct VideoReceiveValues {
  // The stall time of the latest interval in ms; it also feeds the video
  // stall window.
  uint32_t video_stall_time_ms = 0;
  uint32_t stall_count = 0;
  uint32_t video_recv_state_440 = 0;
  uint32_t video_recv_state_376 = 0;
  uint32_t video_recv_state_1002 = 0;
  uint32_t video_recv_state_1003 = 0;
  // All bits set (0xffffffff) means no value: the field is left unset.
  uint32_t video_recv_state_1556 = 0;
  uint32_t video_recv_state_1555 = 0;
  uint32_t video_recv_state_1554 = 0;
  uint32_t video_recv_state_1553 = 0;
  uint32_t receive_stream_sync_info_count = 0;
  int32_t video_recv_state_452 = 0;
  // Reported as 0 or 1.
  int32_t stream_index = 0;
  int32_t remote_user_mute_state = 0;
  int32_t remote_user_capture_state = 0;
  int32_t mute_state = 0;
  int32_t video_state_922 = 0;
  int32_t video_state_923 = 0;
  int32_t stream_state_924 = 0;
  int32_t video_recv_state_929 = 0;
  int32_t video_recv_state_930 = 0;
  int32_t video_recv_state_931 = 0;
  int32_t video_recv_state_932 = 0;
  int32_t video_state_1012 = 0;
  int32_t video_state_1011 = 0;
  int32_t video_state_1013 = 0;
  // Also added into the total delay of the inbound video extractor.
  int32_t video_recv_state_1015 = 0;
  uint32_t video_recv_state_1033 = 0;
  uint32_t video_recv_state_1171 = 0;
  int32_t video_recv_state_1265 = 0;
  int32_t video_recv_state_1266 = 0;
};

// The stream layer's values of a sending video stream (s1 to s39, in this
// order), copied into the video record.
struct VideoSendValues {
  uint32_t stream_sync_info_count = 0;
  // Reported as 0 or 1.
  int32_t stream_index = 0;
  // Reported when 1 to 3, else as 0.
  int32_t video_source_type = 0;
  // Reported as 0 or 1.
  int32_t mute_state = 0;
  int32_t capture_state = 0;
  int64_t video_send_state_918 = 0;
  int32_t video_send_state_919 = 0;
  int32_t video_send_state_920 = 0;
  int32_t video_send_state_921 = 0;
  // Reported when 1 to 14 and 1 to 12, else as 0.
  int32_t pixel_format = 0;
  int32_t memory_type = 0;
  int32_t video_state_922 = 0;
  int32_t video_state_923 = 0;
  int32_t stream_state_924 = 0;
  int32_t video_send_state_925 = 0;
  int64_t video_send_state_926 = 0;
  int32_t video_send_state_1008 = 0;
  int32_t crop_and_scale_method = 0;
  int32_t video_send_state_1010 = 0;
  int32_t video_send_state_1448 = 0;
  std::vector<int32_t> video_send_state_1449;
  std::vector<int32_t> video_send_state_1551;
  int32_t video_send_state_1552 = 0;
  int32_t video_state_1011 = 0;
  int32_t video_state_1012 = 0;
  int32_t video_state_1013 = 0;
  uint32_t video_send_state_1170 = 0;
  uint32_t stream_state_1241 = 0;
  uint32_t stream_state_1242 = 0;
  std::vector<int32_t> video_send_state_1263;
  std::vector<int32_t> video_send_state_1264;
  // Reported plus 1.
  int32_t frame_mirror_type = 0;
  int32_t video_send_state_1394 = 0;
  int64_t video_send_state_1395 = 0;
  float video_send_state_938 = 0;
  float video_send_state_939 = 0;
  uint32_t video_send_state_936 = 0;
  uint32_t video_send_state_937 = 0;
  std::string high_dynamic_range_model_info;
};

// What the cache keeps of one stream between cycles. The cache fills the
// entry copy, the interval and the flags before each report; the stream
// layer's values and identity texts are copied into the records as they
// stand (the rooms' entries do not carry them yet, so they stay 0 and
// empty). The stream statistics extractors write the rest (the figures of
// the latest report and the counters of the previous one), and the
// summaries, quality figures and room totals are read from those.
struct StreamStatsState {
  StreamStatsEntry entry;
  // The statistics interval of the latest UpdateStreams in ms.
  int64_t stats_interval_ms = 0;
  bool mode_flag = false;
  bool second_flag = false;
  // Identity texts of the stream's telemetry (fields 457, 954 and 1463) and
  // the connection flags the record reports (fields 933 and 934).
  std::string rtc_vid;
  std::string rtc_session_id;
  std::string sync_audio_user_id;
  bool signaling_connected = false;
  bool network_connected = false;
  // Whether the stream's records go into media statistics events: the
  // entry's media-statistics flag. Entries do not carry that flag yet, so
  // every stream is reported.
  bool media_statistics = true;
  // Switch the stall-rate windows of the received video and audio on.
  bool stall_rate_enabled = false;
  bool audio_stall_rate_enabled = false;
  // The stream layer's values copied into the records.
  AudioStreamValues audio_values;
  VideoReceiveValues video_receive_values;
  VideoSendValues video_send_values;
  // Two values of a sending audio stream copied into fields 1571 and 1572.
  int32_t audio_send_state_1571 = 0;
  int32_t audio_send_state_1572 = 0;

  // Audio network figures (inbound or outbound RTP object of the audio):
  // the octet counter of the previous report with the growth since it
  // (never negative for a receiving stream, negative for a sending one
  // whose counter went back) and the link figures of the latest report.
  uint64_t audio_last_octets = 0;
  int64_t audio_octets_delta = 0;
  float audio_bandwidth = 0;
  int32_t audio_rtt_ms = 0;
  float audio_fraction_lost = 0;
  int32_t audio_network_quality = 0;
  int32_t audio_local_tx_quality = 0;
  int32_t audio_local_rx_quality = 0;
  int32_t audio_remote_tx_qoe_quality = 0;
  int32_t audio_remote_tx_quality = 0;
  int32_t audio_remote_rx_quality = 0;
  float audio_downlink_lost_rate = 0;
  float audio_uplink_lost_rate = 0;
  uint32_t audio_total_rtt_ms = 0;
  uint32_t audio_e2e_delay_ms = 0;
  uint32_t audio_stall_time_ms = 0;
  uint32_t audio_stall_count = 0;
  uint32_t audio_cap_to_enc_elapse = 0;
  // Receiving: "jitter" in ms, rounded; sending: "net_jitter", rounded.
  int32_t audio_jitter_ms = 0;
  int32_t audio_net_jitter_ms = 0;
  uint32_t audio_recv_bitrate = 0;
  uint32_t audio_sent_bitrate = 0;
  // Shared by the audio and video network extractors; the video one runs
  // later and its values stay.
  int32_t qos_qdelay_jitter = 0;
  int32_t local_tx_bwe_kbps = 0;
  int32_t local_tx_bwe_status = 0;
  int32_t local_rx_bwe_kbps = 0;
  int32_t local_rx_bwe_status = 0;
  uint32_t downlink_send_side_bwe = 0;
  double recv_fraction_net_loss_ratio = 0;
  double send_fraction_net_loss_ratio = 0;
  uint32_t gcc_available_bandwidth = 0;

  // Audio track figures: playout (receiving) or capture (sending) rate and
  // channels, decoder figures, the raw concealed-samples counter and the
  // concealed samples of the latest interval, and the audio stall window.
  int32_t audio_sample_rate = 0;
  uint32_t audio_channels = 0;
  int32_t jitter_buffer_delay_ms = 0;
  uint64_t concealed_samples = 0;
  uint64_t concealment_events = 0;
  uint32_t dec_sample_rate = 0;
  uint32_t dec_duration = 0;
  uint32_t last_concealed_samples = 0;
  uint32_t interval_concealed_samples = 0;
  uint32_t audio_stall_window_ms = 0;
  uint32_t audio_stall_total_ms = 0;
  uint32_t audio_stall_percent = 0;
  int32_t encoder_sample_rate = 0;

  // Video network figures (inbound or outbound RTP object of the video).
  uint64_t video_last_octets = 0;
  int64_t video_octets_delta = 0;
  float bandwidth = 0;
  int32_t rtt_ms = 0;
  float fraction_lost = 0;
  int32_t network_quality = 0;
  int32_t local_tx_quality = 0;
  int32_t local_rx_quality = 0;
  int32_t remote_rx_quality = 0;
  int32_t remote_tx_quality = 0;
  int32_t remote_tx_qoe_quality = 0;
  float downlink_lost_rate = 0;
  float uplink_lost_rate = 0;
  uint32_t framerate_decoded = 0;
  uint32_t e2e_delay_ms = 0;
  // Half the total round-trip time of a receiving video stream, in ms.
  uint32_t half_total_rtt_ms = 0;
  uint32_t cap_to_enc_elapse = 0;
  int32_t jitter_ms = 0;
  int32_t net_jitter_ms = 0;
  uint32_t recv_bitrate = 0;
  uint32_t sent_bitrate = 0;
  bool remote_video_decreased = false;
  bool local_downlink_decreased = false;
  int32_t enc_target_framerate = 0;
  uint32_t framerate_sent = 0;
  int32_t target_media_bitrate_bps = 0;
  int32_t enc_bitrate_kbps = 0;

  // Video track figures of a receiving stream: the received codec (the
  // second codec name), the decoded size and the video stall window.
  std::string codec_name = "H264";
  uint32_t frame_width = 0;
  uint32_t frame_height = 0;
  uint32_t stall_window_ms = 0;
  uint32_t stall_total_ms = 0;
  uint32_t stall_percent = 0;

  // Video track figures of a sending stream: the sent codec (the first
  // codec name), the configured encoder size, the frames encoded since the
  // stream's first report with the frame counters they come from, the
  // encoder's error counter with its growth in the latest interval, and the
  // simulcast stream counts.
  std::string first_codec_name = "H264";
  int32_t enc_cfg_width = 0;
  int32_t enc_cfg_height = 0;
  int32_t encoded_frame_count = 0;
  uint64_t prev_iframe_count = 0;
  uint64_t prev_pframe_count = 0;
  uint32_t source_input_framerate = 0;
  int32_t last_encode_error_count = 0;
  int32_t encode_error_increase = 0;
  uint32_t on_demand_streams = 0;
  uint32_t active_sim_streams = 0;
  uint32_t perf_active_streams = 0;
};

// Implemented by the rooms; every operation runs in the collection cycle on
// the worker queue and ignores rooms other than the observer's own.
class StatsObserver {
 public:
  virtual ~StatsObserver() = default;
  // One stream's summary of the cycle.
  virtual void OnStreamStats(const std::string& room_id,
                             const StreamStatsSummary& summary) = 0;
  // One room's totals of the cycle.
  virtual void OnTransportStats(const std::string& /*room_id*/,
                                const RoomTransportStats& /*stats*/) {}
  // The quality figures of one room's streams; true when the observer owns
  // the room, and then `word` is handed back to GetRoomNetworkQuality.
  virtual bool OnRoomQualityInfos(const std::string& /*room_id*/,
                                  const std::vector<StreamQualityInfo>&,
                                  uintptr_t* /*word*/) {
    return false;
  }
  // The room's transmit and receive quality as its OnRoomQualityInfos
  // computed them.
  virtual void GetRoomNetworkQuality(const std::string& /*room_id*/,
                                     int32_t* /*tx_level*/,
                                     int32_t* /*rx_level*/,
                                     uintptr_t /*word*/) {}
  // Once per cycle after the quality step.
  virtual void OnStreamsUpdated(
      const std::map<std::string, StreamStatsState>& /*states*/) {}
  // A subscribed stream's half total round-trip time in ms.
  virtual void OnRemoteStreamValue(const std::string& /*room_id*/,
                                   const std::string& /*stream_id*/,
                                   uint32_t /*value*/) {}
  // A published stream's increase of encode errors.
  virtual void OnLocalStreamValue(const std::string& /*room_id*/,
                                  const std::string& /*stream_key*/,
                                  uint32_t /*value*/) {}
};

class StatsCache : public LifetimeGuard {
 public:
  // Starts the statistics queue and the two repeating checks on `clock`
  // (the queue's own timers when null).
  explicit StatsCache(const EngineContextRef& engine,
                      std::shared_ptr<StatsCacheClock> clock = nullptr);
  ~StatsCache() override;
  StatsCache(const StatsCache&) = delete;
  StatsCache& operator=(const StatsCache&) = delete;

  // Registration (AddObserver, RemoveObserver, SetPerformanceObserver) takes
  // the observer list's own lock, which every step of a cycle that calls
  // observers holds too: a registration never overlaps a gather task or
  // ReportSystemStats, and a room that removes itself waits for the cycle.
  void AddObserver(StatsObserver* observer);
  void RemoveObserver(StatsObserver* observer);
  // One collection cycle; `report` may be null. With a report the stream
  // states take its figures and the rooms are asked for their network
  // quality; always, also without a report (the figures kept from the last
  // one), every stream's summary goes to every observer's OnStreamStats and
  // every room's totals to its OnTransportStats.
  void OnStatsReport(const rtc::scoped_refptr<const RTCStatsReport>& report);
  // The summary of one stream; false when the key has no state.
  bool GetStreamSummary(const std::string& key, StreamStatsSummary* summary);
  // The quality figures of one stream; false when the key has no state.
  bool GetStreamQualityInfo(const std::string& key, StreamQualityInfo* info);
  // 5 unless the quality state is 2 or 3; 0 for an unknown key; a published
  // stream is rated by its audio round-trip time, a subscribed one by the
  // share of samples concealed in the latest interval.
  int32_t GetStreamQualityLevel(const std::string& key);
  void SetQualityState(int32_t code);
  // Drops the states of streams missing from `entries`, adds new ones and
  // refreshes the rest with the interval and the two flags.
  void UpdateStreams(const std::map<std::string, StreamStatsEntry>& entries,
                     uint32_t interval_ms,
                     bool mode_flag,
                     bool second_flag);
  void SetDcMessageStats(std::shared_ptr<DcMessageStats> stats);
  void SetPerformanceObserver(PerformanceObserver* observer);
  // Tells the performance observer and publishes "OnSysStats".
  void ReportSystemStats();
  // The threshold only decreases; times below 1 count as 1.
  void SetDeadlockAbort(bool enable, int32_t times);
  // Stores the pair in the persistent cache from the statistics queue.
  void PersistValue(const std::string& key, const std::string& value);

  // Drains the data-channel message statistics into one message statistics
  // event; nothing is written (and nothing reset) when they hold nothing.
  void FlushDcMessageStats();
  // Checks every task queue of the process for stalls, logs and reports
  // each stall ("rtc deadlock warning", error event 9991) and writes one
  // task statistics event. A stall past the abort point ends the process
  // only when "rtc.enable_auto_test" is set; otherwise it is logged once
  // more as an error.
  void CheckTaskQueues();

  // Returns once the statistics queue has run what was posted before.
  void WaitForIdleForTesting();

  int32_t quality_state() const { return quality_state_.load(); }
  bool deadlock_abort_enabled() const { return deadlock_abort_.load(); }
  int32_t deadlock_abort_threshold() const {
    return deadlock_threshold_.load();
  }
  size_t observer_count();
  std::map<std::string, StreamStatsState> stream_states();
  PerformanceValues performance_values();
  PerfControllerStates perf_controller_states();

 private:
  // The cycle's stream records and the rooms' network quality.
  void CollectStreams(const rtc::scoped_refptr<const RTCStatsReport>& report);
  // Hands every stream's summary and every room's totals to the observers;
  // `report` (may be null) gives the cellular bit rates.
  void CollectTransport(const RTCStatsReport* report);
  void NotifyStreamStates();
  bool GetStreamSummaryLocked(const std::string& key,
                              StreamStatsSummary* summary);
  bool GetStreamQualityInfoLocked(const std::string& key,
                                  StreamQualityInfo* info);
  int32_t GetStreamQualityLevelLocked(const std::string& key);
  void CollectPerformance(const RTCStatsReport& report);
  void CollectPerfController(const RTCStatsReport& report);
  // One media statistics event per stream record of the cycle.
  void ReportMediaStatistics();

  EngineContextRef engine_;
  std::atomic<int32_t> quality_state_{0};
  std::mutex streams_mutex_;
  std::map<std::string, StreamStatsState> stream_states_;
  // The stream records of the latest cycle with a report (gather task only).
  std::vector<std::pair<std::string, StreamStatsRecord>> stream_records_;
  std::recursive_mutex observers_mutex_;
  std::vector<StatsObserver*> observers_;
  PerformanceObserver* performance_observer_ = nullptr;
  std::shared_ptr<DcMessageStats> dc_message_stats_;
  // Guards the performance values and the perf-controller states.
  std::mutex cache_mutex_;
  PerformanceValues performance_;
  PerfControllerStates perf_controller_;
  std::shared_ptr<TaskQueue> queue_;
  // Runs the task-queue check and the data-channel flush.
  std::shared_ptr<StatsCacheClock> clock_;
  std::atomic<bool> deadlock_abort_{false};
  std::atomic<int32_t> deadlock_threshold_{2147483647};
};

// The engine's statistics cache as the room library finds it: the engine
// installs the reader (its stats report controller owns the cache).
using StatsCacheReader =
    std::function<std::weak_ptr<StatsCache>(const EngineContextRef&)>;
void SetStatsCacheReader(StatsCacheReader reader);
// Empty without a reader or when the engine has no statistics.
std::weak_ptr<StatsCache> ReadStatsCache(const EngineContextRef& engine);

}  // namespace vexo

#endif  // STATS_STREAM_STATS_STATS_CACHE_H_
