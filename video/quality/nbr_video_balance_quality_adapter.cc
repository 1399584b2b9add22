#include "video/quality/nbr_video_balance_quality_adapter.h"

#include <math.h>

#include <algorithm>
#include <optional>

#include "base/rtc/logging.h"
#include "media_engine/config/vexortc_engine_configure.h"
#include "media_engine/context/nbr_global_config.h"

namespace nbr {

namespace nbr_video_balance_quality_adapter {

int32_t RoundUpToEven(int64_t x) {
  return static_cast<int32_t>((x + 1) & ~int64_t{1});
}

const GradeMap* BuiltInMap(int32_t stream_type) {
  switch (stream_type) {
    case NBRVideoBalanceQualityAdapter::kStreamCamera:
      return DefaultCameraGradeMap();
    case NBRVideoBalanceQualityAdapter::kStreamScreenShare:
      return DefaultScreenShareGradeMap();
    case NBRVideoBalanceQualityAdapter::kStreamScreenCast:
      return DefaultScreenCastGradeMap();
    default:
      return DefaultScreenCastP2pGradeMap();
  }
}

std::optional<GradeMap>* ConfiguredMap(NBRVpmConfig* config,
                                       int32_t stream_type) {
  switch (stream_type) {
    case NBRVideoBalanceQualityAdapter::kStreamCamera:
      return &config->camera;
    case NBRVideoBalanceQualityAdapter::kStreamScreenShare:
      return &config->screen_share;
    case NBRVideoBalanceQualityAdapter::kStreamScreenCast:
      return &config->screen_cast;
    default:
      return &config->screen_cast_p2p;
  }
}

const std::optional<GradeMap>* SettingsMap(const NBRVideoSettings& settings,
                                           int32_t stream_type) {
  switch (stream_type) {
    case NBRVideoBalanceQualityAdapter::kStreamCamera:
      return &settings.camera_grades;
    case NBRVideoBalanceQualityAdapter::kStreamScreenShare:
      return &settings.screen_share_grades;
    case NBRVideoBalanceQualityAdapter::kStreamScreenCast:
      return &settings.screen_cast_grades;
    default:
      return &settings.screen_cast_p2p_grades;
  }
}

}  // namespace nbr_video_balance_quality_adapter

NBRVideoBalanceQualityAdapter::NBRVideoBalanceQualityAdapter(
    int32_t stream_type,
    int32_t grade_mode)
    : stream_type_(stream_type), grade_mode_(grade_mode) {}

void NBRVideoBalanceQualityAdapter::Reset() {
  grade_config_ = nullptr;
}

void NBRVideoBalanceQualityAdapter::Configure(NBRVpmConfig* config) {
  using namespace nbr_video_balance_quality_adapter;  // NOLINT
  if (stream_type_ == 4) {
    RTC_LOG(LS_WARNING) << "balance adapter warning: stream type is invalid";
    return;
  }
  if (stream_type_ < 0 || stream_type_ >= 5) {
    RTC_LOG(LS_WARNING) << "balance adapter warning: stream type is unknown";
    return;
  }
  const GradeConfig* selected = nullptr;
  if (config != nullptr) {
    std::optional<GradeMap>* map = ConfiguredMap(config, stream_type_);
    GradeConfig* found = nullptr;
    if (map->has_value()) {
      auto it = (*map)->find(grade_mode_);
      if (it != (*map)->end() && !it->second.table.empty())
        found = &it->second;
    }
    if (found != nullptr) {
      std::stable_sort(
          found->table.begin(), found->table.end(),
          [](const GradeRow& a, const GradeRow& b) { return a[0] > b[0]; });
      selected = found;
    } else {
      RTC_LOG(LS_WARNING) << "balance adapter error: send grade config map is "
                             "empty or grade table is empty"
                          << ", stream type: " << stream_type_
                          << ", grade mode: " << grade_mode_;
    }
  }
  if (selected == nullptr) {
    const GradeMap* built_in = BuiltInMap(stream_type_);
    auto it = built_in->find(grade_mode_);
    if (it != built_in->end())
      selected = &it->second;
  }
  grade_config_ = selected;
  if (grade_config_ != nullptr && !grade_config_->table.empty())
    min_pixels_ = grade_config_->table.back()[0];
}

void NBRVideoBalanceQualityAdapter::ConfigureFromSettings(
    const NBRVideoSettings* settings) {
  using namespace nbr_video_balance_quality_adapter;  // NOLINT
  if (stream_type_ < 0 || stream_type_ >= 4) {
    RTC_LOG(LS_WARNING) << "balance adapter warning: stream type is invalid";
    return;
  }
  const GradeConfig* found = nullptr;
  if (settings != nullptr) {
    const std::optional<GradeMap>* map = SettingsMap(*settings, stream_type_);
    if (map->has_value()) {
      auto it = (*map)->find(grade_mode_);
      if (it != (*map)->end() && !it->second.table.empty())
        found = &it->second;
    }
    if (found == nullptr) {
      RTC_LOG(LS_WARNING) << "balance adapter error: send grade config map is "
                             "empty or grade table is empty"
                          << ", stream type: " << stream_type_
                          << ", grade mode: " << grade_mode_;
    }
  }
  if (found != nullptr) {
    own_config_ = *found;
    std::stable_sort(
        own_config_.table.begin(), own_config_.table.end(),
        [](const GradeRow& a, const GradeRow& b) { return a[0] > b[0]; });
    grade_config_ = &own_config_;
  } else {
    const GradeMap* built_in = BuiltInMap(stream_type_);
    auto it = built_in->find(grade_mode_);
    grade_config_ = it != built_in->end() ? &it->second : nullptr;
  }
  if (grade_config_ != nullptr && !grade_config_->table.empty())
    min_pixels_ = grade_config_->table.back()[0];
}

const GradeRow& NBRVideoBalanceQualityAdapter::GradeOf(int64_t pixels) const {
  for (const GradeRow& row : grade_config_->table) {
    if (row[0] <= pixels)
      return row;
  }
  return grade_config_->table.back();
}

int32_t NBRVideoBalanceQualityAdapter::Downgrade(int32_t* width,
                                                 int32_t* height,
                                                 int32_t* framerate) {
  using nbr_video_balance_quality_adapter::RoundUpToEven;
  if (width == nullptr || height == nullptr || framerate == nullptr)
    return kNothingChanged;
  const int32_t w = *width;
  const int32_t h = *height;
  const int32_t f = *framerate;
  RTC_LOG(LS_INFO) << "balance adapter input width: " << w << ", height: " << h
                   << ", framerate: " << f;
  if (grade_config_ == nullptr || grade_config_->table.empty()) {
    RTC_LOG(LS_WARNING) << "balance adapter error: grade table is empty, "
                           "stream_type: "
                        << stream_type_ << ", grade mode: " << grade_mode_;
    return kNothingChanged;
  }
  const int64_t pixels = static_cast<int64_t>(w) * h;
  const GradeRow& row = GradeOf(pixels);
  const int32_t floor_fps = row[2];
  if (floor_fps < f) {
    const int32_t lowered =
        std::max(static_cast<int32_t>(static_cast<float>(f) *
                                      grade_config_->fps_adaption_rate),
                 floor_fps);
    RTC_LOG(LS_INFO) << "balance adapter: input framerate is:" << f
                     << ", the framerate downscaling result is: " << lowered;
    *framerate = lowered;
    return kFramerateChanged;
  }
  if (min_pixels_ >= pixels) {
    RTC_LOG(LS_INFO) << "balance adapter: resolution or fps has been reduced "
                        "to the lowest level, no need to downgrade";
    return kNothingChanged;
  }
  int64_t new_w = static_cast<int64_t>(static_cast<float>(w) *
                                       grade_config_->pixel_adaption_rate);
  int64_t new_h = static_cast<int64_t>(static_cast<float>(h) *
                                       grade_config_->pixel_adaption_rate);
  if (new_w * new_h < min_pixels_ && w > 0 && h > 0) {
    RTC_LOG(LS_INFO) << "balance adapter: the value after the resolution "
                        "downgrade is less than the minimum value, so directly "
                        "replace it with the minimum value.";
    const int64_t m = min_pixels_;
    new_w = static_cast<int64_t>(sqrt(static_cast<double>(m * w / h)));
    new_h = static_cast<int64_t>(sqrt(static_cast<double>(m * h / w)));
  }
  const int32_t even_w = RoundUpToEven(new_w);
  const int32_t even_h = RoundUpToEven(new_h);
  if (even_w == w || even_h == h ||
      static_cast<int64_t>(even_w) * even_h == pixels) {
    return kNothingChanged;
  }
  RTC_LOG(LS_INFO) << "balance adapter: input resolution is: " << w << "x" << h
                   << ", the resolution downscaling result is: " << even_w
                   << "x" << even_h;
  *width = even_w;
  *height = even_h;
  return kResolutionChanged;
}

int32_t NBRVideoBalanceQualityAdapter::Upgrade(int32_t* width,
                                               int32_t* height,
                                               int32_t* framerate,
                                               int32_t framerate_limit) {
  using nbr_video_balance_quality_adapter::RoundUpToEven;
  if (width == nullptr || height == nullptr || framerate == nullptr)
    return kNothingChanged;
  const int32_t w = *width;
  const int32_t h = *height;
  const int32_t f = *framerate;
  RTC_LOG(LS_INFO) << "balance adapter input width: " << w << ", height: " << h
                   << ", framerate: " << f
                   << " ,framerate_limit: " << framerate_limit;
  if (grade_config_ == nullptr || grade_config_->table.empty()) {
    RTC_LOG(LS_WARNING) << "balance adapter grade table is empty, stream_type: "
                        << stream_type_ << ", balance mode: " << grade_mode_;
    return kNothingChanged;
  }
  // Configured step factors of 0 or less would divide by zero.
  if (!(grade_config_->fps_adaption_rate > 0.0f) ||
      !(grade_config_->pixel_adaption_rate > 0.0f)) {
    RTC_LOG(LS_WARNING) << "balance adapter: invalid adaption rates, fps: "
                        << grade_config_->fps_adaption_rate
                        << ", pixel: " << grade_config_->pixel_adaption_rate;
    return kNothingChanged;
  }
  const GradeRow& row = GradeOf(static_cast<int64_t>(w) * h);
  const int32_t cap = row[1];
  const int32_t limit = framerate_limit == 0 ? cap : framerate_limit;
  if (f < std::min(limit, cap)) {
    const int32_t raised =
        std::min(static_cast<int32_t>(ceil(static_cast<double>(f) /
                                           grade_config_->fps_adaption_rate)),
                 cap);
    RTC_LOG(LS_INFO) << "balance adapter: input framerate is: " << f
                     << ", the framerate upscaling result is: " << raised;
    *framerate = std::min(limit, raised);
    return kFramerateChanged;
  }
  const int32_t new_w = RoundUpToEven(static_cast<int64_t>(
      static_cast<float>(w) / grade_config_->pixel_adaption_rate));
  const int32_t new_h = RoundUpToEven(static_cast<int64_t>(
      static_cast<float>(h) / grade_config_->pixel_adaption_rate));
  RTC_LOG(LS_INFO) << "balance adapter: input resolution is: " << w << "x" << h
                   << "\xEF\xBC\x8C the resolution upscaling result is: "
                   << new_w << "x" << new_h;
  *width = new_w;
  *height = new_h;
  return kResolutionChanged;
}

}  // namespace nbr
