// The statistics component of one engine. The stats report controller owns
// it and, on every gather tick, refreshes its list of streams, hands it the
// statistics report of the peer connections and asks it to publish the
// system figures ("OnSysStats"). Between ticks it keeps the per-stream state
// and the latest performance values, and it runs its own queue,
// "rtc_task_statistics_queue", with two repeating timers: the 5 s task-queue
// check and the 10 s flush of the data-channel message statistics.
#ifndef STATS_STATS_CACHE_H_
#define STATS_STATS_CACHE_H_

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
#include "base/engine/vexo_basic_timer.h"
#include "base/rtc/scoped_refptr.h"
#include "stats/room_transport_stats.h"
#include "stats/rtc_stats_report.h"
#include "stats/stream_quality.h"
#include "stats/stream_stats_entry.h"
#include "stats/stream_stats_record.h"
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
  // Published only.
  float sent_frame_rate = 0;
  float target_frame_rate = 0;
  uint32_t target_kbitrate = 0;
  uint32_t encode_bitrate = 0;
  // Subscribed only.
  float received_frame_rate = 0;
  float decoded_frame_rate = 0;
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

// What the cache keeps of one stream between cycles.
struct StreamStatsState {
  StreamStatsEntry entry;
  uint32_t interval_ms = 0;
  bool mode_flag = false;
  bool second_flag = false;
  // The figures the latest report gave for the stream's RTP objects; the
  // octet counters of the previous report turn into bit rates when an
  // object carries no rate of its own. Bit rates are the sent ones of a
  // published stream and the received ones of a subscribed stream.
  float audio_bandwidth = 0;
  float video_bandwidth = 0;
  uint32_t audio_bitrate = 0;
  uint32_t video_bitrate = 0;
  // The octet counters as the latest report gave them.
  uint64_t audio_octets = 0;
  uint64_t video_octets = 0;
  // What the counters grew by since the report before (the whole counter
  // on the first report and after a counter went back); 0 in a cycle
  // without a report.
  uint64_t audio_period_octets = 0;
  uint64_t video_period_octets = 0;
  // Fraction of packets lost after repair, as the remote side (published)
  // or this side (subscribed) counts them; a stream's video object wins
  // over its audio object.
  double send_net_loss_ratio = 0;
  double recv_net_loss_ratio = 0;
  // Queue-delay jitter of the stream's link; video wins over audio.
  int32_t qdelay_jitter = 0;
  // Quality levels as the RTP objects carry them (clamped when read).
  int32_t audio_network_quality = 0;
  int32_t video_network_quality = 0;
  int32_t audio_local_tx_quality = 0;
  int32_t video_local_tx_quality = 0;
  int32_t audio_remote_tx_qoe_quality = 0;
  int32_t video_remote_tx_qoe_quality = 0;
  int32_t audio_remote_tx_quality = 0;
  int32_t video_remote_tx_quality = 0;
  int32_t audio_remote_rx_quality = 0;
  int32_t video_remote_rx_quality = 0;
  int32_t local_tx_bwe_kbps = 0;
  int32_t local_tx_bwe_status = 0;
  int32_t local_rx_bwe_kbps = 0;
  int32_t local_rx_bwe_status = 0;
  // Half the total round-trip time of a subscribed video stream, in ms.
  uint32_t half_total_rtt_ms = 0;
  // Concealed samples of a subscribed audio stream in the latest period,
  // the cumulative counter they come from, and the playout sample rate.
  uint64_t concealed_samples = 0;
  uint64_t concealed_samples_total = 0;
  uint32_t playout_sample_rate = 0;
  // The capture rate of a published stream's audio, the playout rate of a
  // subscribed stream's.
  int32_t audio_sample_rate = 0;
  // What the encoder's error counter grew by in the latest period; no
  // report object carries that counter yet, so it stays 0.
  uint32_t encode_error_increase = 0;
  int32_t audio_rtt_ms = 0;
  int32_t video_rtt_ms = 0;
  float audio_fraction_lost = 0;
  float video_fraction_lost = 0;
  int32_t audio_jitter = 0;
  int32_t video_jitter = 0;
  float frame_rate = 0;
  float decoded_frame_rate = 0;
  float target_frame_rate = 0;
  uint32_t target_bitrate = 0;
  uint32_t encode_bitrate = 0;
  std::string audio_codec = "H264";
  std::string video_codec = "H264";
  // Whether the stream's records go into media statistics events: the
  // entry's media-statistics flag. Entries do not carry that flag yet, so
  // every stream is reported.
  bool media_statistics = true;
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
  explicit StatsCache(const EngineContextRef& engine);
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
  // share of concealed samples in the period.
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
  void CollectStreams(const RTCStatsReport& report);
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
  RepeatingTimer task_check_timer_;
  RepeatingTimer dc_timer_;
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

#endif  // STATS_STATS_CACHE_H_
