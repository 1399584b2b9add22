#include "video/quality/nbr_screen_bitrate_adjuster.h"

#include <math.h>

#include <algorithm>
#include <limits>

#include "base/media/nbr_metrics.h"

namespace nbr {

namespace nbr_screen_bitrate_adjuster {
// 0.1^(1/30): a rising encoded bitrate is followed within a second.
constexpr float kRisingAlpha = 0.92611873f;

float PeriodAlpha(int32_t period_ms) {
  const double seconds = ceil(std::max(period_ms, 1) / 1000.0);
  return static_cast<float>(pow(0.1, 1.0 / (30.0 * seconds)));
}
}  // namespace nbr_screen_bitrate_adjuster

NBRScreenBitrateAdjuster::NBRScreenBitrateAdjuster(
    const ScreenBitrateAdjusterParams& params)
    : params_(params),
      qp_(params.default_qp),
      framerate_limit_(std::numeric_limits<int32_t>::max()),
      alpha_(nbr_screen_bitrate_adjuster::PeriodAlpha(params.update_period_ms)),
      encoded_filter_(alpha_),
      dropped_filter_(alpha_),
      encode_fps_filter_(alpha_),
      target_filter_(alpha_) {}

NBRScreenBitrateAdjuster::~NBRScreenBitrateAdjuster() = default;

int64_t NBRScreenBitrateAdjuster::NowMs() {
  return NbrSteadyNowMs();
}

void NBRScreenBitrateAdjuster::Update(
    const ScreenBitrateMeasurement& measurement) {
  const int64_t now = NowMs();
  // Filter steps of 1/30 s, fractional: whole steps alone would leave the
  // filters standing still when updates come faster than every 34 ms.
  const float power =
      last_update_ms_ < 0
          ? 1.0f
          : static_cast<float>(now - last_update_ms_) * 30.0f / 1000.0f;
  last_update_ms_ = now;
  encode_fps_ = encode_fps_filter_.Apply(
      power, static_cast<float>(measurement.encode_fps));
  dropped_fps_ =
      dropped_filter_.Apply(power, static_cast<float>(measurement.dropped_fps));
  target_bps_ =
      target_filter_.Apply(power, static_cast<float>(measurement.target_bps));
  // The encoded bitrate follows rises faster than falls.
  const float sample = static_cast<float>(measurement.encoded_bps);
  const bool seeded = encoded_filter_.filtered() != ExpFilter::kValueUndefined;
  encoded_filter_.Reset(sample >= encoded_bps_ && seeded
                            ? nbr_screen_bitrate_adjuster::kRisingAlpha
                            : alpha_);
  if (seeded)
    encoded_filter_.Apply(1.0f, encoded_bps_);
  encoded_bps_ = encoded_filter_.Apply(power, sample);
}

std::pair<int32_t, int32_t> NBRScreenBitrateAdjuster::Decide() {
  const int64_t now = NowMs();
  if (last_decision_ms_ < 0) {
    last_decision_ms_ = now;
    return {framerate_limit_, qp_};
  }
  if (now - last_decision_ms_ < params_.update_period_ms)
    return {framerate_limit_, qp_};
  last_decision_ms_ = now;
  const float over = 1.0f + params_.overuse_ratio;
  const bool dropping = dropped_fps_ > 0.0f;
  if ((dropping && encode_fps_ < params_.min_fps) ||
      encoded_bps_ > over * target_bps_) {
    qp_ = std::min(qp_ + params_.qp_inc_step, params_.max_qp);
    framerate_limit_ = params_.mid_fps;
  } else if (target_bps_ > over * encoded_bps_ &&
             (!dropping || encode_fps_ >= params_.mid_fps - 1)) {
    qp_ = std::max(qp_ - params_.qp_dec_step, params_.min_qp);
    if (qp_ <= params_.default_qp)
      framerate_limit_ = std::numeric_limits<int32_t>::max();
  }
  return {framerate_limit_, qp_};
}

}  // namespace nbr
