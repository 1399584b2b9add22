#include "stats/stream_stats/stats_cache.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "base/engine/bus_param_makers.h"
#include "base/engine/engine_log.h"
#include "base/engine/message_bus.h"
#include "base/engine/persistent_cache.h"
#include "base/engine/process_parameter_table.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "base/engine/vexo_rtc_engine_properties.h"
#include "rtc/util/logsdk/log_report.h"
#include "stats/dc_message_stats.h"
#include "stats/model/rtcstats_objects.h"
#include "stats/stream_stats/stream_stats_parser.h"
#include "stats/stream_stats/task_stall_check.h"
#include "stats/traces/callback_names.h"
#include "stats/traces/event_reports.h"

namespace vexo {
namespace stats_cache {

constexpr char kSourceFile[] = "rtc_stats_cache";
constexpr int32_t kBusEngineDataCallback = 0x10008;
constexpr int kTaskCheckIntervalMs = 5000;
constexpr int kDcFlushIntervalMs = 10000;

// A member's value, or 0 of its type when the object lacks it.
template <typename T>
T ValueOrZero(const RTCStatsMember<T>& member) {
  return member.is_defined() ? *member : T();
}

template <typename T>
std::shared_ptr<BusParam> NumberParam(T value, std::string text) {
  return std::make_shared<BusParam>(std::make_shared<T>(value),
                                    std::make_shared<std::string>(text));
}

// 1.0 when the value was collected, 0.0 when it never was.
template <typename T>
float Present(const std::optional<T>& value) {
  return value.has_value() ? 1.0f : 0.0f;
}

bool AutoTestEnabled() {
  std::shared_ptr<const bool> enabled = ProcessParameterTable::GetAutoTest();
  return enabled && *enabled;
}

std::string MediaServerIp(const EngineContextRef& engine) {
  std::shared_ptr<EngineProperties> properties = GetEngineProperties(engine);
  return properties ? properties->GetMediaServerIp() : std::string();
}

std::string RoomKey(const EngineContextRef& engine) {
  std::shared_ptr<EngineProperties> properties = GetEngineProperties(engine);
  return properties ? properties->GetRoomKey() : std::string();
}

// The first object of type T in the report's order, or null.
template <typename T>
const T* FirstOfType(const RTCStatsReport& report) {
  for (const RTCStats& stats : report) {
    if (const T* typed = stats.cast_to<T>())
      return typed;
  }
  return nullptr;
}

// A stream's period octets: what its counter grew by since the previous
// report; a sender whose counter went back counts nothing.
uint64_t PeriodOctets(int64_t delta) {
  return delta > 0 ? static_cast<uint64_t>(delta) : 0;
}

}  // namespace stats_cache

StatsCache::StatsCache(const EngineContextRef& engine,
                       std::shared_ptr<StatsCacheClock> clock)
    : engine_(engine),
      queue_(std::make_shared<TaskQueue>(-1, "rtc_task_statistics_queue")),
      clock_(clock ? std::move(clock) : MakeQueueStatsCacheClock()) {
  // Automated tests may arm the stall abort from the server configuration
  // or from their "rtc.auto_test_params".
  if (stats_cache::AutoTestEnabled()) {
    if (std::shared_ptr<LogReport> report = GetLogReportComponent(engine_)) {
      LogReportServerConfig config = report->server_config();
      if (config.enable_abort_deadlock)
        SetDeadlockAbort(true, config.abort_after_deadlock_times);
    }
    if (IsAbortOnDeadlockEnabled())
      SetDeadlockAbort(true, GetAbortAfterDeadlockTimes());
  }
  queue_->Start();
  clock_->StartRepeating(queue_, stats_cache::kTaskCheckIntervalMs,
                         Wrap([this] { CheckTaskQueues(); }));
  clock_->StartRepeating(queue_, stats_cache::kDcFlushIntervalMs,
                         Wrap([this] { FlushDcMessageStats(); }));
}

StatsCache::~StatsCache() {
  FlushDcMessageStats();
  clock_->StopAll();
  queue_->Quit();
  queue_->Stop(false);
  Invalidate();
}

void StatsCache::AddObserver(StatsObserver* observer) {
  std::lock_guard<std::recursive_mutex> lock(observers_mutex_);
  if (std::find(observers_.begin(), observers_.end(), observer) ==
      observers_.end())
    observers_.push_back(observer);
}

void StatsCache::RemoveObserver(StatsObserver* observer) {
  std::lock_guard<std::recursive_mutex> lock(observers_mutex_);
  auto found = std::find(observers_.begin(), observers_.end(), observer);
  if (found != observers_.end())
    observers_.erase(found);
}

size_t StatsCache::observer_count() {
  std::lock_guard<std::recursive_mutex> lock(observers_mutex_);
  return observers_.size();
}

void StatsCache::OnStatsReport(
    const rtc::scoped_refptr<const RTCStatsReport>& report) {
  if (report) {
    CollectStreams(report);
    CollectPerformance(*report);
    CollectPerfController(*report);
    ReportMediaStatistics();
  } else {
    // A cycle without a report measured no octets: the rooms add the
    // period's octets to their totals, so the last ones must not count
    // twice.
    stream_records_.clear();
    std::lock_guard<std::mutex> lock(streams_mutex_);
    for (auto& entry : stream_states_) {
      entry.second.audio_octets_delta = 0;
      entry.second.video_octets_delta = 0;
    }
  }
  CollectTransport(report.get());
  NotifyStreamStates();
}

void StatsCache::CollectStreams(
    const rtc::scoped_refptr<const RTCStatsReport>& shared) {
  std::map<std::string, std::vector<StreamQualityInfo>> quality;
  std::map<std::string, StreamStatsState> states;
  {
    std::lock_guard<std::mutex> lock(streams_mutex_);
    stream_records_.clear();
    for (auto& [key, state] : stream_states_) {
      // Only the objects of this report count towards the period's octets:
      // a stream the report lacks measured none.
      state.audio_octets_delta = 0;
      state.video_octets_delta = 0;
      StreamStatsRecord audio;
      if (StreamStatsParser::IntegrateAudioStreamStatsReport(shared, &audio,
                                                             &state))
        stream_records_.emplace_back(key, std::move(audio));
      StreamStatsRecord video;
      if (StreamStatsParser::IntegrateVideoStreamStatsReport(shared, &video,
                                                             &state))
        stream_records_.emplace_back(key, std::move(video));
      StreamQualityInfo info;
      if (GetStreamQualityInfoLocked(key, &info))
        quality[state.entry.room_id].push_back(info);
    }
    states = stream_states_;
  }
  // Each observer computes the network quality of the first room it owns;
  // the levels go into the records of that room's streams.
  std::map<std::string, std::pair<int32_t, int32_t>> levels;
  {
    std::lock_guard<std::recursive_mutex> lock(observers_mutex_);
    for (StatsObserver* observer : observers_) {
      for (const auto& [room_id, infos] : quality) {
        uintptr_t word = 0;
        if (!observer->OnRoomQualityInfos(room_id, infos, &word))
          continue;
        int32_t tx = 0;
        int32_t rx = 0;
        observer->GetRoomNetworkQuality(room_id, &tx, &rx, word);
        levels[room_id] = {tx, rx};
        break;
      }
      observer->OnStreamsUpdated(states);
    }
  }
  for (auto& [key, record] : stream_records_) {
    auto state = states.find(key);
    if (state == states.end())
      continue;
    auto room = levels.find(state->second.entry.room_id);
    if (room == levels.end())
      continue;
    record.Set<stream_field::local_tx_qoe_qos_network_quality>(
        room->second.first);
    record.Set<stream_field::local_rx_qoe_qos_network_quality>(
        room->second.second);
  }
}

void StatsCache::CollectTransport(const RTCStatsReport* report) {
  // The device's cellular bit rates: the first "transport" object's.
  float tx_cellular = 0;
  float rx_cellular = 0;
  if (report) {
    if (const RTCTransportStats* transport =
            stats_cache::FirstOfType<RTCTransportStats>(*report)) {
      tx_cellular = static_cast<float>(
          stats_cache::ValueOrZero(transport->tx_cellular_kbitrate));
      rx_cellular = static_cast<float>(
          stats_cache::ValueOrZero(transport->rx_cellular_kbitrate));
    }
  }
  std::vector<std::pair<std::string, StreamStatsSummary>> summaries;
  std::map<std::string, RoomTransportStats> rooms;
  {
    std::lock_guard<std::mutex> lock(streams_mutex_);
    for (const auto& [key, state] : stream_states_) {
      StreamStatsSummary summary;
      if (GetStreamSummaryLocked(key, &summary))
        summaries.emplace_back(state.entry.room_id, summary);
      // The room's record starts with its first stream (sums 0, losses -1).
      RoomTransportStats& room = rooms[state.entry.room_id];
      const bool screen = state.entry.is_screen;
      const uint64_t octets =
          stats_cache::PeriodOctets(state.audio_octets_delta) +
          stats_cache::PeriodOctets(state.video_octets_delta);
      auto add_bandwidth = [](uint32_t* total, float bandwidth) {
        *total = static_cast<uint32_t>(static_cast<float>(*total) + bandwidth);
      };
      // A stream carries a kind of media when the kind has a bandwidth or,
      // since the media engine gives no stream bandwidth, a bit rate.
      const bool audio_flows =
          state.audio_bandwidth != 0 ||
          (state.entry.direction == 1 ? state.audio_recv_bitrate
                                      : state.audio_sent_bitrate) != 0;
      const bool video_flows =
          state.bandwidth != 0 ||
          (state.entry.direction == 1 ? state.recv_bitrate
                                      : state.sent_bitrate) != 0;
      auto add_rtt = [&room](int32_t rtt) {
        if (rtt == 0)
          return;
        room.rtt_sum += rtt;
        room.rtt_samples += 1;
      };
      if (state.entry.direction == 1) {
        add_bandwidth(
            screen ? &room.screen_rx_bandwidth : &room.video_rx_bandwidth,
            state.bandwidth);
        (screen ? room.rx_screen_kbitrate : room.rx_video_kbitrate) +=
            state.recv_bitrate / 1000;
        // Bit 0 of the media mask: the stream carries audio.
        if (state.entry.stream_kind & 1) {
          add_bandwidth(&room.audio_rx_bandwidth, state.audio_bandwidth);
          room.rx_audio_kbitrate += state.audio_recv_bitrate / 1000;
          if (audio_flows) {
            room.audio_rx_loss_sum +=
                static_cast<float>(state.recv_fraction_net_loss_ratio);
            room.audio_rx_loss_count += 1;
          }
          add_rtt(state.audio_rtt_ms);
        }
        room.received_octets += octets;
        if (video_flows)
          room.rx_lost_rate =
              static_cast<float>(state.recv_fraction_net_loss_ratio);
        add_rtt(state.rtt_ms);
        if (room.rx_jitter == 0)
          room.rx_jitter = state.qos_qdelay_jitter;
      } else if (state.entry.direction == 0) {
        add_bandwidth(
            screen ? &room.screen_tx_bandwidth : &room.video_tx_bandwidth,
            state.bandwidth);
        (screen ? room.tx_screen_kbitrate : room.tx_video_kbitrate) +=
            state.sent_bitrate / 1000;
        add_bandwidth(&room.audio_tx_bandwidth, state.audio_bandwidth);
        room.tx_audio_kbitrate += state.audio_sent_bitrate / 1000;
        room.sent_octets += octets;
        if (video_flows)
          room.tx_lost_rate =
              static_cast<float>(state.send_fraction_net_loss_ratio);
        if (audio_flows) {
          room.audio_tx_loss_sum +=
              static_cast<float>(state.send_fraction_net_loss_ratio);
          room.audio_tx_loss_count += 1;
        }
        add_rtt(state.rtt_ms);
        add_rtt(state.audio_rtt_ms);
        if (room.tx_jitter == 0)
          room.tx_jitter = state.qos_qdelay_jitter;
      }
    }
  }
  // Held while the observers run, so that a room that removes itself
  // waits for the cycle to end.
  std::lock_guard<std::recursive_mutex> lock(observers_mutex_);
  for (const auto& item : summaries) {
    for (StatsObserver* observer : observers_)
      observer->OnStreamStats(item.first, item.second);
  }
  for (auto& [room_id, room] : rooms) {
    room.tx_cellular_kbitrate = tx_cellular;
    room.rx_cellular_kbitrate = rx_cellular;
    for (StatsObserver* observer : observers_)
      observer->OnTransportStats(room_id, room);
  }
}

void StatsCache::NotifyStreamStates() {
  struct Value {
    bool local;
    std::string room_id;
    std::string stream;
    uint32_t value;
  };
  std::vector<Value> values;
  {
    std::lock_guard<std::mutex> lock(streams_mutex_);
    for (const auto& [key, state] : stream_states_) {
      if (state.entry.direction == 0 && state.encode_error_increase != 0)
        values.push_back({true, state.entry.room_id, key,
                          static_cast<uint32_t>(state.encode_error_increase)});
      else if (state.entry.direction == 1)
        values.push_back({false, state.entry.room_id, state.entry.stream_id,
                          state.half_total_rtt_ms});
    }
  }
  std::lock_guard<std::recursive_mutex> lock(observers_mutex_);
  for (const Value& v : values) {
    for (StatsObserver* observer : observers_) {
      if (v.local)
        observer->OnLocalStreamValue(v.room_id, v.stream, v.value);
      else
        observer->OnRemoteStreamValue(v.room_id, v.stream, v.value);
    }
  }
}

bool StatsCache::GetStreamSummary(const std::string& key,
                                  StreamStatsSummary* summary) {
  std::lock_guard<std::mutex> lock(streams_mutex_);
  return GetStreamSummaryLocked(key, summary);
}

bool StatsCache::GetStreamSummaryLocked(const std::string& key,
                                        StreamStatsSummary* summary) {
  auto found = stream_states_.find(key);
  if (found == stream_states_.end())
    return false;
  const StreamStatsState& state = found->second;
  const bool published = state.entry.direction == 0;
  summary->stream_id = state.entry.stream_id;
  summary->interval_ms = static_cast<uint32_t>(state.stats_interval_ms);
  summary->audio_bandwidth = static_cast<int32_t>(state.audio_bandwidth);
  summary->video_bandwidth = static_cast<int32_t>(state.bandwidth);
  summary->audio_rtt_ms = state.audio_rtt_ms;
  summary->video_rtt_ms = state.rtt_ms;
  summary->audio_loss = state.audio_fraction_lost;
  summary->video_loss = state.fraction_lost;
  summary->sample_rate = state.audio_sample_rate;
  summary->audio_channels = state.audio_channels;
  summary->is_screen = state.entry.is_screen;
  summary->quality = GetStreamQualityLevelLocked(key);
  if (published) {
    summary->audio_bitrate = state.audio_sent_bitrate;
    summary->video_bitrate = state.sent_bitrate;
    summary->audio_jitter = state.audio_net_jitter_ms;
    summary->video_jitter = state.net_jitter_ms;
    summary->codec_name = state.first_codec_name;
    summary->sent_frame_rate = static_cast<float>(state.framerate_sent);
    summary->target_frame_rate = static_cast<float>(state.enc_target_framerate);
    summary->target_kbitrate =
        static_cast<uint32_t>(std::max(0, state.target_media_bitrate_bps)) /
        1000;
    summary->encode_bitrate =
        static_cast<uint32_t>(std::max(0, state.enc_bitrate_kbps)) * 1000;
    summary->frame_width =
        static_cast<uint32_t>(std::max(0, state.enc_cfg_width));
    summary->frame_height =
        static_cast<uint32_t>(std::max(0, state.enc_cfg_height));
    summary->input_frame_rate =
        static_cast<float>(state.source_input_framerate);
    summary->encoded_frame_count = state.encoded_frame_count;
    summary->encoder_sample_rate = state.encoder_sample_rate;
  } else {
    summary->audio_bitrate = state.audio_recv_bitrate;
    summary->video_bitrate = state.recv_bitrate;
    summary->audio_jitter = state.audio_jitter_ms;
    summary->video_jitter = state.jitter_ms;
    summary->second_codec_name = state.codec_name;
    summary->decoded_frame_rate = static_cast<float>(state.framerate_decoded);
    summary->frame_width = state.frame_width;
    summary->frame_height = state.frame_height;
    summary->audio_total_rtt_ms = state.audio_total_rtt_ms;
    summary->audio_e2e_delay_ms = state.audio_e2e_delay_ms;
    summary->audio_stall_count = state.audio_stall_count;
    summary->audio_stall_time_ms = state.audio_stall_time_ms;
    summary->jitter_buffer_delay_ms = state.jitter_buffer_delay_ms;
    summary->video_e2e_delay_ms = state.e2e_delay_ms;
    summary->video_stall_count = state.video_receive_values.stall_count;
    summary->video_stall_time_ms =
        state.video_receive_values.video_stall_time_ms;
    summary->video_stall_percent = state.stall_percent;
    // The audio level when it is known, else the video one; only 1..5 are
    // levels.
    auto level = [](int32_t audio, int32_t video) {
      int32_t value = audio != 0 ? audio : video;
      return value >= 1 && value <= 5 ? value : 0;
    };
    summary->remote_rx_level =
        level(state.audio_remote_rx_quality, state.remote_rx_quality);
    summary->remote_tx_level =
        level(state.audio_remote_tx_quality, state.remote_tx_quality);
  }
  return true;
}

bool StatsCache::GetStreamQualityInfo(const std::string& key,
                                      StreamQualityInfo* info) {
  std::lock_guard<std::mutex> lock(streams_mutex_);
  return GetStreamQualityInfoLocked(key, info);
}

bool StatsCache::GetStreamQualityInfoLocked(const std::string& key,
                                            StreamQualityInfo* info) {
  auto found = stream_states_.find(key);
  if (found == stream_states_.end())
    return false;
  const StreamStatsState& state = found->second;
  auto clamp = [](int32_t level) { return std::min(std::max(level, 0), 5); };
  info->stream_id = state.entry.stream_id;
  info->audio_fraction_lost = state.audio_fraction_lost;
  info->video_fraction_lost = state.fraction_lost;
  info->audio_rtt_ms = state.audio_rtt_ms;
  info->video_rtt_ms = state.rtt_ms;
  info->audio_bandwidth = static_cast<int32_t>(state.audio_bandwidth);
  info->video_bandwidth = static_cast<int32_t>(state.bandwidth);
  info->audio_network_quality = clamp(state.audio_network_quality);
  info->video_network_quality = clamp(state.network_quality);
  info->audio_local_tx_quality = state.audio_local_tx_quality;
  info->video_local_tx_quality = state.local_tx_quality;
  info->audio_remote_tx_qoe_quality = clamp(state.audio_remote_tx_qoe_quality);
  info->audio_remote_rx_quality = clamp(state.audio_remote_rx_quality);
  info->video_remote_tx_qoe_quality = clamp(state.remote_tx_qoe_quality);
  info->video_remote_rx_quality = clamp(state.remote_rx_quality);
  info->is_screen = state.entry.is_screen;
  info->local_tx_bwe_kbps = state.local_tx_bwe_kbps;
  info->local_tx_bwe_status = state.local_tx_bwe_status;
  info->local_rx_bwe_kbps = state.local_rx_bwe_kbps;
  info->local_rx_bwe_status = state.local_rx_bwe_status;
  return true;
}

int32_t StatsCache::GetStreamQualityLevel(const std::string& key) {
  std::lock_guard<std::mutex> lock(streams_mutex_);
  return GetStreamQualityLevelLocked(key);
}

int32_t StatsCache::GetStreamQualityLevelLocked(const std::string& key) {
  const int32_t code = quality_state_.load();
  if (code != 2 && code != 3)
    return 5;
  auto found = stream_states_.find(key);
  if (found == stream_states_.end())
    return 0;
  const StreamStatsState& state = found->second;
  if (state.entry.direction == 0)
    return PublishQualityLevel(state.audio_rtt_ms);
  if (state.entry.direction == 1) {
    // The share of the samples concealed in the latest interval (not the
    // raw counter), with 44.1 kHz when the playout rate is unknown.
    const double rate = state.audio_sample_rate > 0
                            ? static_cast<double>(state.audio_sample_rate)
                            : 44100.0;
    const double ratio = static_cast<double>(state.interval_concealed_samples) *
                         1000.0 / (rate * 2000.0);
    return SubscribeQualityLevel(ratio);
  }
  return 0;
}

void StatsCache::CollectPerformance(const RTCStatsReport& report) {
  const RTCPerformanceStats* p =
      stats_cache::FirstOfType<RTCPerformanceStats>(report);
  if (!p)
    return;
  using stats_cache::ValueOrZero;
  PerformanceValues v;
  v.cpu_app_usage = static_cast<float>(ValueOrZero(p->cpu_app_usage));
  v.cpu_total_usage = static_cast<float>(ValueOrZero(p->cpu_total_usage));
  v.app_memory_usage = static_cast<float>(ValueOrZero(p->app_memory_usage));
  v.cpu_cores = ValueOrZero(p->cpu_cores);
  v.thread_count = ValueOrZero(p->thread_count);
  v.charge_status = ValueOrZero(p->charge_status);
  v.battery_save_status = ValueOrZero(p->battery_save_status);
  v.battery_level = ValueOrZero(p->battery_level);
  v.battery_temperature = ValueOrZero(p->battery_temperature);
  v.full_memory = ValueOrZero(p->full_memory);
  v.total_memory_usage = ValueOrZero(p->total_memory_usage);
  v.free_memory = ValueOrZero(p->free_memory);
  v.app_memory_ratio = static_cast<float>(ValueOrZero(p->app_memory_ratio));
  v.total_memory_ratio = static_cast<float>(ValueOrZero(p->total_memory_ratio));
  v.thermal_state = ValueOrZero(p->thermal_state);
  v.device_time_cpu_app_usage = ValueOrZero(p->device_time_cpu_app_usage);
  v.device_time_cpu_total_usage = ValueOrZero(p->device_time_cpu_total_usage);
  v.gpu_app_usage = static_cast<float>(ValueOrZero(p->gpu_app_usage));
  v.gpu_total_usage = static_cast<float>(ValueOrZero(p->gpu_total_usage));
  v.screen_brightness = ValueOrZero(p->screen_brightness);
  v.cpu_cur_frequency = ValueOrZero(p->cpu_cur_frequency);
  v.bad_alloc_count = ValueOrZero(p->bad_alloc_count);
  std::lock_guard<std::mutex> lock(cache_mutex_);
  performance_ = v;
}

void StatsCache::CollectPerfController(const RTCStatsReport& report) {
  const RTCPerfControllerStats* p =
      stats_cache::FirstOfType<RTCPerfControllerStats>(report);
  if (!p)
    return;
  using stats_cache::ValueOrZero;
  PerfControllerStates s;
  s.unit_limit_state = ValueOrZero(p->unit_limit_state);
  s.unit_global_state = ValueOrZero(p->unit_global_state);
  s.unit_local_state = ValueOrZero(p->unit_local_state);
  std::lock_guard<std::mutex> lock(cache_mutex_);
  perf_controller_ = s;
}

void StatsCache::SetQualityState(int32_t code) {
  quality_state_ = code;
}

void StatsCache::UpdateStreams(
    const std::map<std::string, StreamStatsEntry>& entries,
    uint32_t interval_ms,
    bool mode_flag,
    bool second_flag) {
  std::lock_guard<std::mutex> lock(streams_mutex_);
  for (auto it = stream_states_.begin(); it != stream_states_.end();) {
    if (entries.count(it->first) == 0)
      it = stream_states_.erase(it);
    else
      ++it;
  }
  for (const auto& [key, entry] : entries) {
    auto found = stream_states_.find(key);
    if (found == stream_states_.end()) {
      found = stream_states_.emplace(key, StreamStatsState()).first;
      found->second.entry = entry;
    } else {
      // A known stream keeps the identity and direction it was created
      // with; its figures are refreshed.
      StreamStatsEntry refreshed = entry;
      const StreamStatsEntry& kept = found->second.entry;
      refreshed.room_id = kept.room_id;
      refreshed.user_id = kept.user_id;
      refreshed.stream_id = kept.stream_id;
      refreshed.media_stream_id = kept.media_stream_id;
      refreshed.stream_user_id = kept.stream_user_id;
      refreshed.direction = kept.direction;
      refreshed.is_screen = kept.is_screen;
      found->second.entry = std::move(refreshed);
    }
    StreamStatsState& state = found->second;
    state.stats_interval_ms = interval_ms;
    state.mode_flag = mode_flag;
    state.second_flag = second_flag;
  }
}

std::map<std::string, StreamStatsState> StatsCache::stream_states() {
  std::lock_guard<std::mutex> lock(streams_mutex_);
  return stream_states_;
}

void StatsCache::SetDcMessageStats(std::shared_ptr<DcMessageStats> stats) {
  std::lock_guard<std::recursive_mutex> lock(observers_mutex_);
  dc_message_stats_ = std::move(stats);
}

void StatsCache::SetPerformanceObserver(PerformanceObserver* observer) {
  std::lock_guard<std::recursive_mutex> lock(observers_mutex_);
  performance_observer_ = observer;
}

PerformanceValues StatsCache::performance_values() {
  std::lock_guard<std::mutex> lock(cache_mutex_);
  return performance_;
}

PerfControllerStates StatsCache::perf_controller_states() {
  std::lock_guard<std::mutex> lock(cache_mutex_);
  return perf_controller_;
}

void StatsCache::ReportSystemStats() {
  PerformanceValues v = performance_values();
  double app_cpu = v.cpu_app_usage.value_or(0);
  double total_cpu = v.cpu_total_usage.value_or(0);
  double app_memory = v.app_memory_usage.value_or(0);
  if (std::isnan(app_cpu))
    app_cpu = 0;
  if (std::isnan(total_cpu))
    total_cpu = 0;
  if (std::isnan(app_memory))
    app_memory = 0;
  {
    // The observer clears itself through SetPerformanceObserver before it
    // goes, under the same lock.
    std::lock_guard<std::recursive_mutex> lock(observers_mutex_);
    if (performance_observer_)
      performance_observer_->OnPerformanceStats(app_cpu, total_cpu, app_memory);
  }
  uint32_t cores = v.cpu_cores.value_or(0);
  uint64_t full = v.full_memory.value_or(0);
  uint64_t total_usage = v.total_memory_usage.value_or(0);
  uint64_t free = v.free_memory.value_or(0);
  BusMessage record(stats_cache::kBusEngineDataCallback,
                    SourceLocation(stats_cache::kSourceFile, 393));
  record.AddParam("callback_name",
                  stats_cache::NumberParam<int32_t>(
                      kOnSysStats, CallbackIdName(kOnSysStats)));
  record.AddParam("cpu_cores",
                  stats_cache::NumberParam(cores, std::to_string(cores)));
  record.AddParam("cpu_app_usage", MakeDoubleParam(app_cpu));
  record.AddParam("cpu_total_usage", MakeDoubleParam(total_cpu));
  record.AddParam("memory_usage", MakeDoubleParam(app_memory));
  record.AddParam("full_memory", MakeUInt64Param(full));
  record.AddParam("total_memoroy_usage", MakeUInt64Param(total_usage));
  record.AddParam("free_memory", MakeUInt64Param(free));
  record.AddParam("memory_ratio",
                  MakeDoubleParam(v.app_memory_ratio.value_or(0)));
  record.AddParam("total_memory_raito",
                  MakeDoubleParam(v.total_memory_ratio.value_or(0)));
  record.Post(engine_);
}

void StatsCache::SetDeadlockAbort(bool enable, int32_t times) {
  deadlock_abort_ = enable;
  int32_t threshold = std::max(times, 1);
  int32_t current = deadlock_threshold_.load();
  while (threshold < current &&
         !deadlock_threshold_.compare_exchange_weak(current, threshold)) {
  }
}

void StatsCache::PersistValue(const std::string& key,
                              const std::string& value) {
  queue_->PostTask(
      SourceLocation(stats_cache::kSourceFile, 409),
      Wrap([key, value] { persistentcache_set_value(key, value, 0, -1.0); }));
}

void StatsCache::WaitForIdleForTesting() {
  queue_->PostTaskAndWait(SourceLocation(stats_cache::kSourceFile, __LINE__),
                          [] {});
}

void StatsCache::FlushDcMessageStats() {
  std::shared_ptr<DcMessageStats> stats;
  {
    std::lock_guard<std::recursive_mutex> lock(observers_mutex_);
    stats = dc_message_stats_;
  }
  if (!stats)
    return;
  std::vector<DcUserMessageEntry> users;
  std::vector<DcRoomMessageEntry> rooms;
  stats->GetDocObject(&users, &rooms);
  if (users.empty() && rooms.empty())
    return;
  ReportRtcMessageStatistics(engine_, users, rooms,
                             stats_cache::MediaServerIp(engine_));
}

void StatsCache::ReportMediaStatistics() {
  PerformanceValues performance;
  PerfControllerStates perf_controller;
  {
    std::lock_guard<std::mutex> lock(cache_mutex_);
    performance = performance_;
    perf_controller = perf_controller_;
  }
  const float app_cpu = stats_cache::Present(performance.cpu_app_usage);
  const float total_cpu = stats_cache::Present(performance.cpu_total_usage);
  const float app_memory = stats_cache::Present(performance.app_memory_usage);
  std::map<std::string, bool> wanted;
  {
    std::lock_guard<std::mutex> lock(streams_mutex_);
    for (const auto& [key, state] : stream_states_)
      wanted[key] = state.media_statistics;
  }
  for (const auto& [key, record] : stream_records_) {
    auto found = wanted.find(key);
    if (found == wanted.end() || !found->second)
      continue;
    ReportRtcMediaStatistics(engine_, record, performance, perf_controller,
                             stats_cache::MediaServerIp(engine_), app_cpu,
                             total_cpu, app_memory);
  }
}

void StatsCache::CheckTaskQueues() {
  TaskStallSettings settings;
  settings.abort_enabled = deadlock_abort_.load();
  settings.abort_threshold = deadlock_threshold_.load();
  const bool auto_test = stats_cache::AutoTestEnabled();
  TaskCheckResult result = CheckTaskQueueStalls(
      settings, [this, auto_test](const TaskStallWarning& warning) {
        {
          EngineLogMessage line(kEngineLogError,
                                SourceLocation(stats_cache::kSourceFile, 252),
                                "TaskReports", "RtcUtil");
          line << "rtc deadlock warning, error_type: deadlock warning, "
                  "taskqueue_id: "
               << warning.queue_id << ", taskqueue_name: " << warning.queue_name
               << ", deadlock_from: " << warning.location
               << ", lasting_times: " << warning.lasting_times;
          line.Flush();
        }
        if (warning.past_abort_point && auto_test) {
          // Automated test runs ask for a stalled engine to end the process
          // so that the stall is caught where it happened.
          std::abort();
        }
        if (warning.first_past_abort_point) {
          VEXO_ENGINE_LOG(kEngineLogError, "RtcUtil")
              << "task queue " << warning.queue_name
              << " is stalled past the abort point (" << warning.lasting_times
              << " checks); not aborting outside automated tests";
        }
        ReportRtcError(engine_, stats_cache::RoomKey(engine_), warning.document,
                       9991);
      });
  std::lock_guard<std::mutex> lock(cache_mutex_);
  ReportRtcTaskStatistics(engine_, result.records, result.worst,
                          result.worst_pickup_ms, result.worst_execute_ms,
                          stats_cache::MediaServerIp(engine_),
                          stats_cache::Present(performance_.cpu_app_usage),
                          stats_cache::Present(performance_.cpu_total_usage),
                          stats_cache::Present(performance_.app_memory_usage));
}

namespace stats_cache {

std::mutex& ReaderMutex() {
  static auto* mutex = new std::mutex();
  return *mutex;
}

StatsCacheReader& Reader() {
  static auto* reader = new StatsCacheReader();
  return *reader;
}

}  // namespace stats_cache

void SetStatsCacheReader(StatsCacheReader reader) {
  std::lock_guard<std::mutex> lock(stats_cache::ReaderMutex());
  stats_cache::Reader() = std::move(reader);
}

std::weak_ptr<StatsCache> ReadStatsCache(const EngineContextRef& engine) {
  StatsCacheReader reader;
  {
    std::lock_guard<std::mutex> lock(stats_cache::ReaderMutex());
    reader = stats_cache::Reader();
  }
  return reader ? reader(engine) : std::weak_ptr<StatsCache>();
}

}  // namespace vexo
