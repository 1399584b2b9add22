#include "media_engine/perf/nbr_performance_collector.h"

#include <numeric>

#include "base/media/nbr_clock.h"
#include "base/rtc/logging.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/perf/nbr_system_probe.h"

namespace nbr {

NBRPerformanceCollector::NBRPerformanceCollector(
    std::unique_ptr<NBRSystemProbe> probe,
    NBRGlobalContext* context,
    NbrClock* clock)
    : probe_(probe ? std::move(probe) : std::make_unique<NBRSystemProbe>()),
      context_(context),
      clock_(clock),
      own_clock_(clock ? nullptr : std::make_unique<NbrSteadyClock>()) {}

NBRPerformanceCollector::~NBRPerformanceCollector() = default;

int64_t NBRPerformanceCollector::NowMs() {
  return (clock_ ? clock_ : own_clock_.get())->NowNs() / 1000000;
}

bool NBRPerformanceCollector::collection_due() {
  const bool adaptive = context_ ? context_->adaptive_collection : true;
  if (!adaptive)
    return true;
  if (!durations_ms_.empty()) {
    if (durations_ms_.back() >= 2001) {
      slow_ = true;
    } else if (durations_ms_.size() == 3) {
      const double mean =
          std::accumulate(durations_ms_.begin(), durations_ms_.end(), 0.0) /
          3.0;
      if (mean > 500)
        slow_ = true;
      else if (mean < 200)
        slow_ = false;
    }
  }
  return !slow_ || NowMs() - last_start_ms_ > 9999;
}

void NBRPerformanceCollector::update() {
  if (!context_)
    return;
  const bool cpu_and_memory = context_->collect_cpu_usage;
  const bool details = context_->collect_cpu_detail;
  const bool device_time = context_->collect_resource_usage;
  if (collection_due()) {
    const int64_t start = NowMs();
    NBRPerformanceRecord record;
    {
      std::lock_guard<std::mutex> lock(context_->performance_record_mutex);
      record = context_->performance_record;
    }
    if (cpu_and_memory) {
      record.cpu_app_usage = probe_->process_cpu_usage();
      record.cpu_total_usage = probe_->system_cpu_usage();
      if (device_time)
        record.device_time_cpu_app_usage = probe_->device_time_cpu_app_usage();
      record.app_memory_usage = probe_->process_memory_mb();
      context_->process_cpu_usage.store(record.cpu_app_usage);
      context_->system_cpu_usage.store(record.cpu_total_usage);
      context_->memory_footprint_mb.store(record.app_memory_usage);
    }
    if (details) {
      record.cpu_cores = static_cast<uint32_t>(probe_->cpu_count());
      record.thread_count = static_cast<uint32_t>(probe_->thread_count());
      record.charge_status = probe_->on_external_power();
      record.thermal_state = probe_->thermal_state();
      record.battery_level = probe_->battery_level();
      record.battery_save_status = probe_->battery_save_status();
      record.battery_temperature = probe_->battery_temperature();
      record.full_memory = probe_->physical_memory_mb();
      record.total_memory_usage = probe_->used_memory_mb();
      record.free_memory = probe_->free_memory_mb();
      record.app_memory_ratio = probe_->process_memory_percent();
      record.total_memory_ratio = probe_->system_memory_percent();
      record.gpu_app_usage = probe_->process_gpu_usage();
      record.gpu_total_usage = probe_->gpu_utilization();
      record.screen_brightness = probe_->display_brightness();
      record.cpu_cur_frequency = probe_->cpu_cur_frequency();
      RTC_LOG_M(LM_ENGINE, LS_INFO)
          << "Performance top n thread: " << probe_->top_threads();
    }
    {
      std::lock_guard<std::mutex> lock(context_->performance_record_mutex);
      context_->performance_record = record;
    }
    ++collections_;
    if (durations_ms_.size() == 3)
      durations_ms_.pop_front();
    durations_ms_.push_back(NowMs() - start);
    last_start_ms_ = start;
  }
  if (cpu_and_memory && device_time) {
    const int64_t now = NowMs();
    if (!twenty_second_taken_ || now - last_twenty_second_ms_ >= 20001) {
      twenty_second_taken_ = true;
      last_twenty_second_ms_ = now;
      const double total = probe_->device_time_cpu_total_usage();
      std::lock_guard<std::mutex> lock(context_->performance_record_mutex);
      context_->performance_record.device_time_cpu_total_usage = total;
    }
  }
}

}  // namespace nbr
