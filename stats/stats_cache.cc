#include "stats/stats_cache.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/engine/message_bus.h"
#include "base/engine/not_available.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "rtc/util/logsdk/persistent_cache.h"
#include "stats/dc_message_stats.h"
#include "stats/rtcstats_objects.h"
#include "stats/traces/callback_names.h"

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

std::shared_ptr<BusParam> DoubleParam(double value) {
  return NumberParam<double>(value, std::to_string(value));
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

// The codec name of an RTP object: the subtype of its codec object's MIME
// type ("video/H264" gives "H264"); empty when the report lacks it.
template <typename Rtp>
std::string CodecName(const RTCStatsReport& report, const Rtp& rtp) {
  if (!rtp.codec_id.is_defined())
    return std::string();
  const RTCStats* object = report.Get(*rtp.codec_id);
  const RTCCodecStats* codec =
      object ? object->cast_to<RTCCodecStats>() : nullptr;
  if (!codec || !codec->mime_type.is_defined())
    return std::string();
  const std::string& mime = *codec->mime_type;
  size_t slash = mime.find('/');
  return slash == std::string::npos ? mime : mime.substr(slash + 1);
}

// Bits per second from an octet counter's growth over `interval_ms`; 0 on
// the first report, a counter that went back (a new track) or no interval.
uint32_t RateFromOctets(uint64_t previous,
                        uint64_t current,
                        uint32_t interval_ms) {
  if (previous == 0 || current <= previous || interval_ms == 0)
    return 0;
  uint64_t bits = (current - previous) * 8 * 1000 / interval_ms;
  return bits > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(bits);
}

// The figures of one stream's RTP objects in `report`: the objects whose
// "trackId" names one of the tracks of the stream's media-stream object.
// Returns false (and changes nothing) when the report has no media-stream
// object for the stream.
bool IntegrateStream(const RTCStatsReport& report, StreamStatsState* state) {
  const RTCStats* object =
      report.Get("RTCMediaStream_" + state->entry.media_stream_id);
  const RTCMediaStreamStats* stream =
      object ? object->cast_to<RTCMediaStreamStats>() : nullptr;
  if (!stream || !stream->track_ids.is_defined())
    return false;
  const std::vector<std::string>& tracks = *stream->track_ids;
  auto belongs = [&tracks](const RTCRtpStreamStats& rtp) {
    return rtp.track_id.is_defined() &&
           std::find(tracks.begin(), tracks.end(), *rtp.track_id) !=
               tracks.end();
  };
  const bool received = state->entry.direction == 1;
  for (const RTCStats& stats : report) {
    if (received) {
      const RTCInboundRtpStreamStats* in =
          stats.cast_to<RTCInboundRtpStreamStats>();
      if (!in || !belongs(*in))
        continue;
      const bool audio = ValueOrZero(in->media_type) == "audio";
      uint64_t octets = ValueOrZero(in->bytes_received);
      uint32_t rate = static_cast<uint32_t>(
          std::max<int32_t>(0, ValueOrZero(in->recv_media_bitratebps)) +
          std::max<int32_t>(0, ValueOrZero(in->recv_fec_bitratebps)) +
          std::max<int32_t>(0, ValueOrZero(in->recv_retransmit_bitratebps)));
      uint64_t& previous = audio ? state->audio_octets : state->video_octets;
      if (rate == 0)
        rate = RateFromOctets(previous, octets, state->interval_ms);
      previous = octets;
      const float loss = static_cast<float>(ValueOrZero(in->fraction_lost));
      const int32_t rtt = static_cast<int32_t>(ValueOrZero(in->rttms));
      const int32_t jitter = static_cast<int32_t>(ValueOrZero(in->jitter));
      std::string codec = CodecName(report, *in);
      if (audio) {
        state->audio_bitrate = rate;
        state->audio_bandwidth = static_cast<float>(ValueOrZero(in->bandwidth));
        state->audio_fraction_lost = loss;
        state->audio_rtt_ms = rtt;
        state->audio_jitter = jitter;
        if (!codec.empty())
          state->audio_codec = codec;
      } else {
        state->video_bitrate = rate;
        state->video_bandwidth = static_cast<float>(ValueOrZero(in->bandwidth));
        state->video_fraction_lost = loss;
        state->video_rtt_ms = rtt;
        state->video_jitter = jitter;
        state->frame_rate = static_cast<float>(ValueOrZero(in->framerate_rcvd));
        state->decoded_frame_rate =
            static_cast<float>(ValueOrZero(in->framerate_decoded));
        if (!codec.empty())
          state->video_codec = codec;
      }
      continue;
    }
    const RTCOutboundRtpStreamStats* out =
        stats.cast_to<RTCOutboundRtpStreamStats>();
    if (!out || !belongs(*out))
      continue;
    const bool audio = ValueOrZero(out->media_type) == "audio";
    uint64_t octets = ValueOrZero(out->bytes_sent);
    uint32_t rate = ValueOrZero(out->sent_bitrate);
    uint64_t& previous = audio ? state->audio_octets : state->video_octets;
    if (rate == 0)
      rate = RateFromOctets(previous, octets, state->interval_ms);
    previous = octets;
    const float loss = static_cast<float>(ValueOrZero(out->fraction_lost));
    const int32_t rtt = static_cast<int32_t>(ValueOrZero(out->rtt));
    const int32_t jitter = static_cast<int32_t>(ValueOrZero(out->net_jitter));
    std::string codec = CodecName(report, *out);
    if (audio) {
      state->audio_bitrate = rate;
      state->audio_bandwidth = static_cast<float>(ValueOrZero(out->bandwidth));
      state->audio_fraction_lost = loss;
      state->audio_rtt_ms = rtt;
      state->audio_jitter = jitter;
      if (!codec.empty())
        state->audio_codec = codec;
    } else {
      state->video_bitrate = rate;
      state->video_bandwidth = static_cast<float>(ValueOrZero(out->bandwidth));
      state->video_fraction_lost = loss;
      state->video_rtt_ms = rtt;
      state->video_jitter = jitter;
      state->frame_rate = static_cast<float>(ValueOrZero(out->framerate_sent));
      state->target_frame_rate =
          static_cast<float>(ValueOrZero(out->enc_target_framerate));
      state->target_bitrate = static_cast<uint32_t>(
          std::max<int32_t>(0, ValueOrZero(out->target_media_bitratebps)));
      state->encode_bitrate = static_cast<uint32_t>(
          std::max<int32_t>(0, ValueOrZero(out->enc_bitratebps)));
      if (!codec.empty())
        state->video_codec = codec;
    }
  }
  return true;
}

}  // namespace stats_cache

StatsCache::StatsCache(const EngineContextRef& engine)
    : engine_(engine),
      queue_(std::make_shared<TaskQueue>(-1, "rtc_task_statistics_queue")) {
  queue_->Start();
  task_check_timer_.SetTaskQueue(queue_);
  task_check_timer_.Start(Wrap([this] { CheckTaskQueues(); }),
                          stats_cache::kTaskCheckIntervalMs, false);
  dc_timer_.SetTaskQueue(queue_);
  dc_timer_.Start(Wrap([this] { FlushDcMessageStats(); }),
                  stats_cache::kDcFlushIntervalMs, false);
}

StatsCache::~StatsCache() {
  FlushDcMessageStats();
  task_check_timer_.Stop();
  dc_timer_.Stop();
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
    CollectStreams(*report);
    CollectPerformance(*report);
    CollectPerfController(*report);
  }
  CollectTransport();
}

void StatsCache::CollectStreams(const RTCStatsReport& report) {
  std::lock_guard<std::mutex> lock(streams_mutex_);
  for (auto& entry : stream_states_)
    stats_cache::IntegrateStream(report, &entry.second);
}

void StatsCache::CollectTransport() {
  std::vector<std::pair<std::string, StreamStatsSummary>> summaries;
  {
    std::lock_guard<std::mutex> lock(streams_mutex_);
    for (const auto& entry : stream_states_) {
      StreamStatsSummary summary;
      if (GetStreamSummaryLocked(entry.first, &summary))
        summaries.emplace_back(entry.second.entry.room_id, summary);
    }
  }
  // Held while the observers run, so that a room that removes itself
  // waits for the cycle to end.
  std::lock_guard<std::recursive_mutex> lock(observers_mutex_);
  for (const auto& item : summaries) {
    for (StatsObserver* observer : observers_)
      observer->OnStreamStats(item.first, item.second);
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
  summary->stream_id = state.entry.stream_id;
  summary->interval_ms = state.interval_ms;
  summary->audio_bandwidth = static_cast<int32_t>(state.audio_bandwidth);
  summary->video_bandwidth = static_cast<int32_t>(state.video_bandwidth);
  summary->audio_rtt_ms = state.audio_rtt_ms;
  summary->video_rtt_ms = state.video_rtt_ms;
  summary->audio_loss = state.audio_fraction_lost;
  summary->video_loss = state.video_fraction_lost;
  summary->audio_bitrate = state.audio_bitrate;
  summary->video_bitrate = state.video_bitrate;
  summary->audio_jitter = state.audio_jitter;
  summary->video_jitter = state.video_jitter;
  summary->is_screen = state.entry.is_screen;
  if (state.entry.direction == 0) {
    summary->codec_name = state.video_codec;
    summary->sent_frame_rate = state.frame_rate;
    summary->target_frame_rate = state.target_frame_rate;
    summary->target_kbitrate = state.target_bitrate / 1000;
    summary->encode_bitrate = state.encode_bitrate;
  } else {
    summary->second_codec_name = state.video_codec;
    summary->received_frame_rate = state.frame_rate;
    summary->decoded_frame_rate = state.decoded_frame_rate;
  }
  return true;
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
    StreamStatsState& state = stream_states_[key];
    state.entry = entry;
    state.interval_ms = interval_ms;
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
  record.AddParam("cpu_app_usage", stats_cache::DoubleParam(app_cpu));
  record.AddParam("cpu_total_usage", stats_cache::DoubleParam(total_cpu));
  record.AddParam("memory_usage", stats_cache::DoubleParam(app_memory));
  record.AddParam("full_memory",
                  stats_cache::NumberParam(full, std::to_string(full)));
  record.AddParam(
      "total_memoroy_usage",
      stats_cache::NumberParam(total_usage, std::to_string(total_usage)));
  record.AddParam("free_memory",
                  stats_cache::NumberParam(free, std::to_string(free)));
  record.AddParam("memory_ratio",
                  stats_cache::DoubleParam(v.app_memory_ratio.value_or(0)));
  record.AddParam("total_memory_raito",
                  stats_cache::DoubleParam(v.total_memory_ratio.value_or(0)));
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
  // Draining the counters without a telemetry event to carry them would
  // lose them; they stay counted until the event writer exists.
  NotAvailableVoid("StatsCache", "report message statistics");
}

void StatsCache::CheckTaskQueues() {
  NotAvailableVoid("StatsCache", "check task queues");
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
