#include "media_engine/perf/nbr_perf_manager.h"

#include <cmath>
#include <shared_mutex>
#include <string>

#include "base/rtc/logging.h"
#include "media_engine/context/nbr_global_context.h"

namespace nbr {

namespace nbr_perf_manager {

// A failed probe's -1 and NaN say nothing about the load.
bool IsCpuReading(double cpu) {
  return !std::isnan(cpu) && cpu >= 0.0;
}

int64_t CeilDiv(int64_t value, int64_t divisor) {
  return static_cast<int64_t>(
      std::ceil(static_cast<double>(value) / static_cast<double>(divisor)));
}

int64_t Pixels(const PerfMngrPipeline::Layer& layer) {
  return static_cast<int64_t>(layer.width) * layer.height;
}

}  // namespace nbr_perf_manager

namespace npm = nbr_perf_manager;

PerfMngr::PerfMngr(NBRGlobalContext* context, int64_t interval_ms)
    : context_(context), interval_ms_(interval_ms > 0 ? interval_ms : 2000) {}

bool PerfMngr::run_if_enabled(int64_t now_ms) {
  if (!context_)
    return false;
  if (context_->perf_manager_on.load() &&
      context_->engine_perf_active.load() == 0) {
    run(now_ms);
  }
  return true;
}

bool PerfMngr::check_cpu_underuse(double cpu) {
  underload_count_ =
      npm::IsCpuReading(cpu) && settings_.low_cpu_threshold >= cpu
          ? underload_count_ + 1
          : 0;
  const int64_t limit =
      npm::CeilDiv(settings_.cpu_underload_threshold_ms, interval_ms_);
  if (underload_count_ > limit) {
    underload_count_ = 0;
    return true;
  }
  return false;
}

bool PerfMngr::check_cpu_overuse(double cpu) {
  overload_count_ =
      npm::IsCpuReading(cpu) && cpu >= settings_.high_cpu_threshold
          ? overload_count_ + 1
          : 0;
  const int64_t limit =
      npm::CeilDiv(settings_.cpu_overload_threshold_ms, interval_ms_);
  if (overload_count_ > limit) {
    overload_count_ = 0;
    return true;
  }
  return false;
}

bool PerfMngr::run(int64_t now_ms) {
  ++run_count_;
  double cpu = -1.0;
  if (context_) {
    cpu = context_->system_cpu_usage.load();
    std::shared_lock<std::shared_mutex> lock(context_->config().lock());
    const NBRVideoSettings& video = context_->video_settings();
    settings_.enable_cpu_usage = video.enable_cpu_usage != 0;
    settings_.low_cpu_threshold = video.low_cpu_threshold;
    settings_.high_cpu_threshold = video.high_cpu_threshold;
    settings_.cpu_overload_threshold_ms = video.cpu_overload_threshold_ms;
    settings_.cpu_underload_threshold_ms = video.cpu_underload_threshold_ms;
    settings_.sim_downgrade_min_pixels = video.sim_downgrade_min_pixels;
  }
  bool underload = false;
  bool overload = false;
  if (settings_.enable_cpu_usage) {
    underload = check_cpu_underuse(cpu);
    overload = check_cpu_overuse(cpu);
  }

  PerfMngrPipeline* camera = nullptr;
  PerfMngrPipeline* screen = nullptr;
  int32_t camera_action = 0, screen_action = 0;
  int32_t camera_usage = 0, screen_usage = 0;
  bool camera_big_layer = false;
  const std::vector<PerfMngrPipeline*> pipelines =
      source_ ? source_->local_video_pipelines()
              : std::vector<PerfMngrPipeline*>();
  for (PerfMngrPipeline* record : pipelines) {
    if (!record)
      continue;
    const std::vector<PerfMngrPipeline::Layer> layers = record->layers;
    if (layers.empty()) {
      RTC_LOG_M(LM_ENGINE, LS_DEBUG) << "PerfMngr: layerState";
      continue;
    }
    std::string text;
    int top = -1, bottom = -1;
    for (size_t i = 0; i < layers.size(); ++i) {
      const PerfMngrPipeline::Layer& layer = layers[i];
      text += "{layerId: " + std::to_string(i) +
              ",resolution: " + std::to_string(layer.width) + "-" +
              std::to_string(layer.height) +
              ",maxEncBps: " + std::to_string(layer.max_encode_bitrate) +
              ",encodeEnabled: " + (layer.encode_enabled ? "1" : "0") +
              ",targetFps: " + std::to_string(layer.target_fps) +
              ",targetBps: " + std::to_string(layer.target_bitrate) + "}";
      if (record->on_demand_streams != 0 && layer.max_encode_bitrate != 0 &&
          layer.encode_enabled &&
          (top < 0 || npm::Pixels(layer) > npm::Pixels(layers[top]))) {
        top = static_cast<int>(i);
      }
      if (bottom < 0 || npm::Pixels(layer) < npm::Pixels(layers[bottom]))
        bottom = static_cast<int>(i);
    }
    if (top < 0 || bottom < 0 || !layers[top].detector) {
      RTC_LOG_M(LM_ENGINE, LS_DEBUG) << "PerfMngr: layerState" << text;
      continue;
    }
    const int32_t detector_action = layers[top].detector->step(now_ms);
    const int32_t usage = layers[top].detector->encode_usage();
    int32_t action;
    if (overload) {
      action = 1;
    } else if (underload) {
      action =
          0.8f * static_cast<float>(settings_.high_encode_usage_threshold) >=
                  static_cast<float>(usage)
              ? 2
              : detector_action;
    } else {
      action = detector_action;
      if (action == 2 && settings_.enable_cpu_usage &&
          cpu > static_cast<double>(0.9f) * settings_.high_cpu_threshold) {
        action = 0;
      }
    }
    if (record->content_type == 0) {
      camera = record;
      camera_action = action;
      camera_usage = usage;
      if (top != bottom &&
          npm::Pixels(layers[top]) > settings_.sim_downgrade_min_pixels) {
        camera_big_layer = true;
      }
    } else if (record->content_type == 1) {
      if (action == 2) {
        if (layers[0].target_fps < record->first_entry_fps ||
            record->higher_level_available) {
          screen_action = 2;
        } else {
          RTC_LOG_M(LM_ENGINE, LS_DEBUG)
              << "screen has reached the highest level, no need to upgrade";
          screen_action = 0;
        }
      } else {
        screen_action = action;
      }
      screen = record;
      screen_usage = usage;
    }
    text += ",AdaptAction: " + std::to_string(action) +
            ",EncodeUsage: " + std::to_string(usage) +
            ",ContentType: " + std::to_string(record->content_type);
    RTC_LOG_M(LM_ENGINE, LS_DEBUG) << "PerfMngr: layerState" << text;
  }

  if (!screen) {
    last_screen_downgrade_ms_ = -1;
  } else if (screen_action == 1) {
    last_screen_downgrade_ms_ = now_ms;
    if (camera_big_layer && camera) {
      RTC_LOG_M(LM_ENGINE, LS_INFO)
          << "PerfMngr: screen report performance overused, and camera "
             "stream downgrade. cpu_usage: "
          << cpu << ", encode_usage: " << screen_usage;
      camera->adaptation_request = 1;
    } else {
      RTC_LOG_M(LM_ENGINE, LS_INFO)
          << "PerfMngr: screen report performance overused, and screen "
             "stream downgrade. cpu_usage: "
          << cpu << ", encode_usage: " << screen_usage;
      screen->adaptation_request = 1;
    }
    return true;
  }
  if (camera_big_layer && camera && camera_action == 1) {
    RTC_LOG_M(LM_ENGINE, LS_INFO)
        << "PerfMngr: camera report performance overused, and camera stream "
           "downgrade. cpu_usage: "
        << cpu << ", encode_usage: " << camera_usage;
    camera->adaptation_request = 1;
    return true;
  }
  if (screen && screen_action == 2) {
    RTC_LOG_M(LM_ENGINE, LS_INFO)
        << "PerfMngr: screen report performance underused, and screen stream "
           "upgrade. cpu_usage: "
        << cpu << ", encode_usage: " << screen_usage;
    screen->adaptation_request = 2;
    return true;
  }
  if (camera_action == 2) {
    const bool allowed =
        screen_usage < settings_.min_screen_usage &&
        (last_screen_downgrade_ms_ == -1 ||
         now_ms - last_screen_downgrade_ms_ >=
             int64_t{settings_.video_upgrade_constraints_sec} * 1000);
    if (allowed && camera) {
      RTC_LOG_M(LM_ENGINE, LS_INFO)
          << "PerfMngr: camera report performance underused, and camera "
             "stream upgrade. cpu_usage: "
          << cpu << ", encode_usage: " << camera_usage;
      camera->adaptation_request = 2;
    } else if (!allowed) {
      RTC_LOG_M(LM_ENGINE, LS_INFO)
          << "PerfMngr: cann't upgrade camera stream because of screen just "
             "downgrading,"
          << " or usage too high, screen encode_usage: " << screen_usage
          << ", cpu_usage: " << cpu;
    }
  }
  return true;
}

}  // namespace nbr
