#include "media_engine/video_quality/nbr_video_quality_controller_impl.h"

#include <math.h>

#include <algorithm>

#include "base/rtc/logging.h"
#include "media_engine/context/nbr_global_config.h"

namespace nbr {

namespace nbr_video_quality_controller_impl {

constexpr float kPerformanceRatio = 1.1f;
constexpr float kResolutionRatio = 1.4f;
constexpr int64_t kSpreadWindowMs = 5000;
constexpr int64_t kAverageWindowMs = 3000;
constexpr size_t kBitrateSampleCapacity = 300;
constexpr float kFramerateStep = 0.8f;

// (pixels, frame rate, kbps)
const BitrateTableEntry kDefaultBitrateTable[] = {
    {921600, 15, 1600}, {921600, 12, 1400}, {518400, 15, 1200},
    {518400, 12, 1000}, {518400, 9, 800},   {230400, 15, 600},
    {230400, 12, 400},  {129600, 12, 200},  {57600, 12, 100},
    {36864, 8, 50},     {36864, 6, 20},     {14400, 6, 0},
};

// (pixels, minimum frame rate, maximum frame rate)
const ContentTableEntry kDefaultContentTable[] = {
    {2073600, 15, 30}, {921600, 12, 25}, {518400, 12, 20}, {230400, 10, 15},
    {129600, 8, 15},   {57600, 6, 12},   {36864, 6, 10},   {14400, 4, 8},
};

int64_t Pixels(const QpTableRow& row) {
  return static_cast<int64_t>(row.key);
}

}  // namespace nbr_video_quality_controller_impl

NBRVideoQualityControllerImpl::NBRVideoQualityControllerImpl(
    int32_t mode,
    const QualityScalerSettings& settings)
    : mode_(mode),
      settings_(settings),
      samples_(nbr_video_quality_controller_impl::kBitrateSampleCapacity) {
  using namespace nbr_video_quality_controller_impl;  // NOLINT
  if (mode_ == kQualityModeBalance) {
    bitrate_table_.assign(std::begin(kDefaultBitrateTable),
                          std::end(kDefaultBitrateTable));
    content_table_.assign(std::begin(kDefaultContentTable),
                          std::end(kDefaultContentTable));
  }
  RTC_LOG(LS_INFO) << "Quality Controller use quality mode: "
                   << QualityControllerModeName(mode_)
                   << ", scaler{min_qp: " << settings_.low_qp_threshold
                   << ", max_qp: " << settings_.high_qp_threshold << "}";
  own_scaler_.Configure(settings_);
}

NBRVideoQualityControllerImpl::~NBRVideoQualityControllerImpl() = default;

int32_t NBRVideoQualityControllerImpl::EvenRoot(double x) {
  if (!(x > 0.0))
    return 0;
  const int64_t root = static_cast<int64_t>(floor(sqrt(x))) + 1;
  return static_cast<int32_t>(root & ~int64_t{1});
}

float NBRVideoQualityControllerImpl::Ratio(float a, float b) {
  return a > b ? a / b : b / a;
}

void NBRVideoQualityControllerImpl::ApplyQualityConfig(
    const VideoQualityConfig& config) {
  row_index_ = -1;
  samples_.Reset();
  const QualityModePreference& preference = PreferenceOfMode(config, mode_);
  if (preference.bitrate_table)
    bitrate_table_ = *preference.bitrate_table;
  if (preference.content_table)
    content_table_ = *preference.content_table;
  vc1_ratio_ = config.vc1_birate_ratio.value_or(1.3f);
}

void NBRVideoQualityControllerImpl::OnEncodedFrame(
    const EncodeFrameResult& info,
    int64_t now_ms) {
  if (info.width != last_width_ || info.height != last_height_) {
    own_scaler_.Reset();
    RTC_LOG(LS_INFO) << "resolution changed, reset quality scaler! resolution ("
                     << last_width_ << "x" << last_height_ << " -> "
                     << info.width << "x" << info.height << ").";
    last_width_ = info.width;
    last_height_ = info.height;
  }
  own_scaler_.ReportFrame(info, now_ms);
}

// kbps x 1000; for VexoVC1 divided by its ratio in single precision and
// truncated.
int32_t NBRVideoQualityControllerImpl::RowBitrate(size_t index) const {
  const int64_t bps = static_cast<int64_t>(bitrate_table_[index].second) * 1000;
  if (codec_type_ == kVideoCodecVexoVC1 && vc1_ratio_ > 0.0f)
    return static_cast<int32_t>(static_cast<float>(bps) / vc1_ratio_);
  return static_cast<int32_t>(bps);
}

bool NBRVideoQualityControllerImpl::ResolutionFor(
    const QualityControllerInput& input,
    double pixels,
    QualityControllerResult* result) {
  if (input.width <= 0 || input.height <= 0) {
    RTC_LOG(LS_WARNING) << "current resolution is " << input.width << "x"
                        << input.height << ", no resolution step";
    return false;
  }
  const double w = static_cast<double>(input.width);
  const double h = static_cast<double>(input.height);
  result->width = EvenRoot(w * pixels / h);
  result->height = EvenRoot(h * pixels / w);
  return true;
}

QualityControllerResult NBRVideoQualityControllerImpl::Update(
    const QualityControllerInput& input) {
  using nbr_video_quality_controller_impl::kPerformanceRatio;
  QualityControllerResult result;
  samples_.now_ms = input.now_ms;
  const int64_t product = input.wanted_pixels * input.wanted_framerate;
  const int64_t max_pixels = input.max_width * input.max_height;
  const bool product_changed = last_product_ != 0 && last_product_ != product;
  if (last_product_ == 0 || last_product_ != product)
    last_product_ = product;

  if (product_changed || input.wanted_pixels < max_pixels ||
      input.wanted_framerate < input.max_framerate) {
    int64_t target =
        std::max(std::min(input.wanted_pixels, max_pixels), input.min_pixels);
    if (max_pixels < target ||
        Ratio(static_cast<float>(target), static_cast<float>(max_pixels)) <
            kPerformanceRatio) {
      target = max_pixels;
    }
    const int64_t current = input.width * input.height;
    const int64_t chosen =
        Ratio(static_cast<float>(target), static_cast<float>(current)) >=
                kPerformanceRatio
            ? target
            : current;
    ResolutionFor(input, static_cast<double>(chosen), &result);
    result.framerate =
        std::max(std::min(input.max_framerate, input.wanted_framerate),
                 input.min_framerate);
    RTC_LOG(LS_INFO) << "performance changed, adjust resolution(" << input.width
                     << "x" << input.height << "->" << result.width.value_or(0)
                     << "x" << result.height.value_or(0) << "), fps("
                     << input.framerate << "->" << *result.framerate << ")";
    row_index_ = -1;
  }

  BitrateAdapt(input, &result);
  if (result.any())
    return result;
  if (mode_ == kQualityModeBalance)
    BalanceQpAdapt(input, &result);
  else if (mode_ == kQualityModeMaintainResolution)
    ClearQpAdapt(input, &result);
  return result;
}

bool NBRVideoQualityControllerImpl::BitrateTableValid(
    int64_t max_width,
    int64_t max_height,
    int32_t max_framerate,
    int32_t max_bitrate) const {
  using nbr_video_quality_controller_impl::kPerformanceRatio;
  using nbr_video_quality_controller_impl::Pixels;
  if (bitrate_table_.empty()) {
    RTC_LOG(LS_WARNING) << "bitrate table is null!";
    return false;
  }
  const int64_t pixels = max_width * max_height;
  const bool matched = std::any_of(
      bitrate_table_.begin(), bitrate_table_.end(),
      [pixels](const BitrateTableEntry& row) {
        return Ratio(static_cast<float>(Pixels(row)),
                     static_cast<float>(pixels)) < kPerformanceRatio;
      });
  if (!matched) {
    RTC_LOG(LS_WARNING) << "bitrate table is mismatch!";
    return false;
  }
  if (pixels > Pixels(bitrate_table_[0])) {
    RTC_LOG(LS_WARNING) << "not in bitrate working range, max_width: "
                        << max_width << ", max_height: " << max_height
                        << ", but bitrate_table_[0].pixels: "
                        << Pixels(bitrate_table_[0]);
    return false;
  }
  int64_t closest = -1;
  if (Pixels(bitrate_table_[0]) >= pixels) {
    closest = 0;
  } else {
    for (size_t i = 0; i < bitrate_table_.size(); ++i) {
      if (Pixels(bitrate_table_[i]) <= pixels) {
        closest = static_cast<int64_t>(i);
        break;
      }
    }
  }
  if (closest < 0) {
    RTC_LOG(LS_WARNING) << "cann't found pixels position in bitrate table!";
    return false;
  }
  if (bitrate_table_[closest].first < max_framerate) {
    RTC_LOG(LS_WARNING) << "not in bitrate working range, max_framerate: "
                        << max_framerate
                        << ", but bitrate_table_[closest_index].framerate: "
                        << bitrate_table_[closest].first;
    return false;
  }
  int64_t fps_closest = -1;
  for (size_t i = 0; i < bitrate_table_.size(); ++i) {
    if (bitrate_table_[i].key == bitrate_table_[closest].key)
      fps_closest = static_cast<int64_t>(i);
  }
  if (fps_closest < 0) {
    RTC_LOG(LS_WARNING) << "cann't found framerate position in bitrate table!";
    return false;
  }
  if (max_bitrate < RowBitrate(fps_closest)) {
    RTC_LOG(LS_WARNING)
        << "not in bitrate working range, max_bitrate: " << max_bitrate
        << ", but bitrate_table_[fps_closest_index].bitrate_bps: "
        << RowBitrate(fps_closest);
    return false;
  }
  return true;
}

void NBRVideoQualityControllerImpl::BitrateAdapt(
    const QualityControllerInput& input,
    QualityControllerResult* result) {
  using nbr_video_quality_controller_impl::kAverageWindowMs;
  using nbr_video_quality_controller_impl::kResolutionRatio;
  using nbr_video_quality_controller_impl::kSpreadWindowMs;
  using nbr_video_quality_controller_impl::Pixels;
  codec_type_ = input.codec.codec_type;
  if (!BitrateTableValid(input.max_width, input.max_height, input.max_framerate,
                         input.max_bitrate_bps)) {
    return;
  }
  samples_.Add(input.target_bitrate_bps);
  int64_t available = input.target_bitrate_bps;
  const int32_t k = row_index_;
  const size_t rows = bitrate_table_.size();
  if (k > 0 && available >= RowBitrate(k)) {
    // Up: only when the target minus the recent spread reaches the row
    // above, and then exactly one row.
    const int64_t spread = std::max<int64_t>(
        0, static_cast<int64_t>(samples_.Max(kSpreadWindowMs)) -
               samples_.Min(kSpreadWindowMs));
    if (available - spread < RowBitrate(k - 1))
      return;
    available = RowBitrate(k - 1);
  } else if (k >= 0 && available < RowBitrate(k)) {
    // Down: only when the recent average fell below the midpoint of this
    // row and the next.
    if (static_cast<size_t>(k) + 1 >= rows)
      return;
    const double midpoint =
        (static_cast<double>(RowBitrate(k)) + RowBitrate(k + 1)) / 2.0;
    if (!(samples_.Average(kAverageWindowMs) < midpoint))
      return;
  }

  int32_t i = -1;
  for (size_t row = 0; row < rows; ++row) {
    if (RowBitrate(row) <= available) {
      i = static_cast<int32_t>(row);
      break;
    }
  }
  if (i < 0 || i == k)
    return;

  const int64_t max_pixels = input.max_width * input.max_height;
  const int64_t current = input.width * input.height;
  const int64_t cap = std::min(input.wanted_pixels, max_pixels);
  const int64_t row_pixels = Pixels(bitrate_table_[i]);
  const int64_t target = std::max(std::min(cap, row_pixels), input.min_pixels);
  int64_t reference = current;
  if (k >= 0) {
    reference = Pixels(bitrate_table_[k]);
  } else {
    for (size_t row = rows; row-- > 0;) {
      const int64_t p = Pixels(bitrate_table_[row]);
      if (Ratio(static_cast<float>(p), static_cast<float>(current)) <
              kResolutionRatio ||
          p > current) {
        reference = p;
        break;
      }
    }
  }
  int64_t chosen = cap;
  if (reference > 0) {
    const int64_t scaled = static_cast<int64_t>(static_cast<float>(target) /
                                                static_cast<float>(reference) *
                                                static_cast<float>(current));
    if (scaled <= cap && Ratio(static_cast<float>(target),
                               static_cast<float>(cap)) >= kResolutionRatio) {
      chosen = scaled;
    }
  }
  ResolutionFor(input, static_cast<double>(chosen), result);

  int64_t f = bitrate_table_[i].first;
  if (target > 0 && target < row_pixels)
    f = f * row_pixels / target;
  const int64_t capped = std::min<int64_t>(
      std::min<int64_t>(input.max_framerate, input.wanted_framerate), f);
  result->framerate =
      static_cast<int32_t>(std::max<int64_t>(capped, input.min_framerate));
  RTC_LOG(LS_INFO) << "bitrate changed (target_bps: "
                   << input.target_bitrate_bps << "), adjust resolution("
                   << input.width << "x" << input.height << "->"
                   << result->width.value_or(0) << "x"
                   << result->height.value_or(0) << "), fps(" << input.framerate
                   << "->" << *result->framerate
                   << ") max_fps: " << input.max_framerate
                   << ", perf_max_fps: " << input.wanted_framerate;
  row_index_ = i;
}

int NBRVideoQualityControllerImpl::CheckQp(
    const QualityControllerInput& input) {
  NBRQualityScaler* scaler = bound_scaler_ ? bound_scaler_ : &own_scaler_;
  return scaler->CheckQp(input.now_ms, input.target_bitrate_bps / 1000);
}

void NBRVideoQualityControllerImpl::BalanceQpAdapt(
    const QualityControllerInput& input,
    QualityControllerResult* result) {
  using nbr_video_quality_controller_impl::kFramerateStep;
  using nbr_video_quality_controller_impl::kResolutionRatio;
  using nbr_video_quality_controller_impl::Pixels;
  const int64_t max_pixels = input.max_width * input.max_height;
  const int64_t cap = std::min(max_pixels, input.wanted_pixels);
  const int32_t cap_fps = std::min(input.max_framerate, input.wanted_framerate);
  if (content_table_.empty()) {
    RTC_LOG(LS_WARNING) << "degrade table is null!";
    return;
  }
  if (Pixels(content_table_[0]) < max_pixels) {
    RTC_LOG(LS_WARNING) << "not in content working range, max_width: "
                        << input.max_width
                        << ", max_height: " << input.max_height
                        << ", but content_table_[0].pixels: "
                        << Pixels(content_table_[0]);
    return;
  }
  if (content_table_[0].second < input.max_framerate) {
    RTC_LOG(LS_WARNING) << "not in content working range, max_framerate: "
                        << input.max_framerate
                        << ", but content_table_[0].max_framerate: "
                        << content_table_[0].second;
    return;
  }
  const int verdict = CheckQp(input);
  if (verdict != 1 && verdict != 2)
    return;

  const int64_t current = input.width * input.height;
  const size_t last = content_table_.size() - 1;
  size_t r = 0;
  for (size_t row = last; row >= 1; --row) {
    const int64_t p = Pixels(content_table_[row]);
    if (Ratio(static_cast<float>(p), static_cast<float>(current)) <
            kResolutionRatio ||
        p > current) {
      r = row;
      break;
    }
  }
  const int32_t cur_fps = input.framerate;
  int64_t target = 0;
  if (verdict == 2) {
    if (current < cap && r > 0 &&
        std::min(content_table_[r].second, cap_fps) <= cur_fps) {
      target = cap;
      if (r != 1)
        target = std::max(std::min(Pixels(content_table_[r - 1]), cap),
                          input.min_pixels);
      if (row_index_ > 1 && bitrate_table_.size() > 1 &&
          static_cast<size_t>(row_index_) <= bitrate_table_.size()) {
        target = std::min(target, Pixels(bitrate_table_[row_index_ - 1]));
      }
    } else {
      if (current < cap || cur_fps < cap_fps) {
        const int32_t raised = static_cast<int32_t>(
            ceil(static_cast<double>(cur_fps) / kFramerateStep));
        const int32_t fps =
            std::max(std::min(raised, cap_fps), input.min_framerate);
        RTC_LOG(LS_INFO) << "[balance]encode complexity changed, adjust "
                            "framerate("
                         << cur_fps << "->" << fps << ")";
        result->framerate = fps;
      }
      return;
    }
  } else {
    const int32_t floor_fps =
        std::max(content_table_[r].first, input.min_framerate);
    if (r == last && cur_fps <= floor_fps) {
      RTC_LOG(LS_INFO) << "current is lowest level, cann't degrade!";
      return;
    }
    if (floor_fps < cur_fps) {
      const int32_t lowered =
          static_cast<int32_t>(static_cast<float>(cur_fps) * kFramerateStep);
      const int32_t fps = std::max(
          std::min(std::max(lowered, content_table_[r].first), cap_fps),
          input.min_framerate);
      if (fps != cur_fps) {
        RTC_LOG(LS_INFO) << "[balance]encode complexity changed, adjust "
                            "framerate("
                         << cur_fps << "->" << fps << ")";
        result->framerate = fps;
      }
      return;
    }
    if (current <= input.min_pixels || r + 1 > last)
      return;
    target = std::max(std::min(Pixels(content_table_[r + 1]), cap),
                      input.min_pixels);
  }

  if (target == current)
    return;
  const int64_t row_pixels = Pixels(content_table_[r]);
  int64_t chosen = cap;
  if (row_pixels > 0) {
    const int64_t scaled = static_cast<int64_t>(static_cast<float>(target) /
                                                static_cast<float>(row_pixels) *
                                                static_cast<float>(current));
    if (!(scaled > cap || Ratio(static_cast<float>(target),
                                static_cast<float>(cap)) < kResolutionRatio)) {
      chosen = scaled;
    }
  }
  if (ResolutionFor(input, static_cast<double>(chosen), result)) {
    RTC_LOG(LS_INFO) << "[balance]encode complexity changed, adjust resolution("
                     << input.width << "x" << input.height << "->"
                     << *result->width << "x" << *result->height << ")";
  }
}

void NBRVideoQualityControllerImpl::ClearQpAdapt(
    const QualityControllerInput& input,
    QualityControllerResult* result) {
  using nbr_video_quality_controller_impl::kFramerateStep;
  const int verdict = CheckQp(input);
  if (verdict != 1 && verdict != 2)
    return;
  const int32_t cap_fps = std::min(input.max_framerate, input.wanted_framerate);
  const double x =
      verdict == 1
          ? static_cast<double>(input.framerate) * kFramerateStep
          : ceil(static_cast<double>(input.framerate) / kFramerateStep);
  const int32_t fps =
      std::max(std::min(static_cast<int32_t>(x), cap_fps), input.min_framerate);
  RTC_LOG(LS_INFO) << "[clear]encode complexity changed, adjust framerate("
                   << input.framerate << "->" << fps << ")";
  result->framerate = fps;
}

}  // namespace nbr
