#include "video/encoder/nbr_video_bitrate_adjuster_factory.h"

#include <utility>

#include "base/rtc/logging.h"

namespace nbr {

namespace bitrate_adjuster_factory_internal {

std::unique_ptr<BitrateAdjusterExternalVBV> MakeVbv(
    const BitrateAdjusterParams& p,
    const AdjusterClock& clock) {
  return std::make_unique<BitrateAdjusterExternalVBV>(p.vbv_buffer_ms,
                                                      p.vbv_max_drop_ms, clock);
}

std::unique_ptr<NBRVideoBitrateAdjuster> MakeFixed(
    const BitrateAdjusterParams& p,
    const AdjusterClock& clock,
    std::unique_ptr<BitrateAdjusterExternalVBV> inner) {
  RTC_LOG_M(LM_VIDEO, LS_WARNING)
      << "create NBRVideoBitrateAdjusterFixedFramerate, "
      << "fps_monitor ? " << p.fps_monitor;
  auto fixed = std::make_unique<NBRVideoBitrateAdjusterFixedFramerate>();
  if (p.fps_monitor)
    fixed->set_source(std::make_unique<BitrateAdjusterMonitorFps>(clock));
  fixed->set_inner(std::move(inner));
  return fixed;
}

}  // namespace bitrate_adjuster_factory_internal

std::unique_ptr<NBRVideoBitrateAdjuster> CreateBitrateAdjuster(
    const BitrateAdjusterParams& p,
    AdjusterClock clock) {
  using namespace bitrate_adjuster_factory_internal;  // NOLINT
  const std::string& name = p.implementation_name;
  if (name == "Vexovc1SccEnc" || (name == "Vexovc1Enc" && p.stream_kind == 1)) {
    RTC_LOG_M(LM_VIDEO, LS_INFO) << "create BitrateAdjusterExternalVBV";
    return MakeVbv(p, clock);
  }
  if (name == "OpenH264" && p.stream_kind == 1 && p.external_vbv) {
    RTC_LOG_M(LM_VIDEO, LS_WARNING) << "create BitrateAdjusterExternalVBV";
    return MakeVbv(p, clock);
  }
  if (name == "OpenH264" && p.stream_kind == 0) {
    RTC_LOG_M(LM_VIDEO, LS_INFO) << "create BitrateAdjusterMonitorFps";
    return std::make_unique<BitrateAdjusterMonitorFps>(clock);
  }
  if (name == "Qsvenc" && p.stream_kind == 1 &&
      (p.external_vbv || p.fixed_framerate)) {
    std::unique_ptr<BitrateAdjusterExternalVBV> vbv;
    if (p.external_vbv) {
      RTC_LOG_M(LM_VIDEO, LS_WARNING)
          << "create BitrateAdjusterExternalVBV" << p.vbv_buffer_ms << ","
          << p.vbv_max_drop_ms;
      vbv = MakeVbv(p, clock);
      if (!p.fixed_framerate)
        return vbv;
    }
    return MakeFixed(p, clock, std::move(vbv));
  }
  if (name == "Qsvenc" && p.stream_kind != 1 && p.fixed_framerate)
    return MakeFixed(p, clock, nullptr);
  if ((name == "FFmpegVavenc" || name == "FFmpegNvenc") &&
      p.hardware_fixed_framerate) {
    RTC_LOG_M(LM_VIDEO, LS_WARNING)
        << "create NBRVideoBitrateAdjusterFixedFramerate, with fps_monitor ";
    if (!p.external_vbv) {
      auto fixed = std::make_unique<NBRVideoBitrateAdjusterFixedFramerate>();
      fixed->set_min_framerate(20);
      fixed->set_hysteresis(8);
      fixed->set_source(std::make_unique<BitrateAdjusterMonitorFps>(clock));
      return fixed;
    }
    auto vbv = MakeVbv(p, clock);
    vbv->set_override_mode(true);
    return vbv;
  }
  return std::make_unique<NBRVideoBitrateAdjuster>();
}

}  // namespace nbr
