#include "media_engine/congestion_control/nbr_network_bwa.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "base/rtc/logging.h"
#include "media_engine/net/nbr_session_observer.h"

namespace nbr {

namespace nbr_network_bwa {

constexpr int64_t kLogIntervalMs = 2001;
constexpr uint32_t kMinimumTotalCapBps = 130000;

std::string SetText(const ResilienceParameterSet& set) {
  return std::to_string(set.minimum_limit_switch) + "/" +
         std::to_string(set.maximum_limit_switch) + "/" +
         std::to_string(set.payload_ratio);
}

}  // namespace nbr_network_bwa

ResilienceParameterChoice ResilienceParametersFor(
    const DesiredBwaConfig& config,
    int32_t media_type,
    std::optional<int32_t> content_type) {
  enum class Which { kAudio, kVideo, kScreen, kDefault };
  Which which = Which::kDefault;
  if (media_type == 2) {
    which = Which::kVideo;
  } else if (media_type == 1 || media_type == 5) {
    which = Which::kAudio;
  } else if (media_type == 4) {
    if (!content_type || *content_type == 1)
      which = Which::kScreen;
    else if (*content_type == 0)
      which = Which::kVideo;
  }
  ResilienceParameterChoice choice;
  int fallback = 0;
  switch (which) {
    case Which::kAudio:
      choice.set = config.audio_set;
      fallback = 3;
      break;
    case Which::kVideo:
      choice.set = config.video_set;
      fallback = 2;
      break;
    case Which::kScreen:
      choice.set = config.screen_set;
      fallback = 1;
      break;
    case Which::kDefault:
      break;
  }
  choice.raw_mode = choice.set.strategy_mode;
  choice.strategy_mode = (choice.raw_mode >= 1 && choice.raw_mode <= 4)
                             ? choice.raw_mode
                             : fallback;
  return choice;
}

NBRNetworkBwa::NBRNetworkBwa(
    const DesiredBwaConfig& config,
    std::shared_ptr<ReportBlockStatistics> report_block_statistics,
    std::shared_ptr<NetworkStatistics> network_statistics,
    ControllerFactory factory)
    : config_(config),
      report_block_statistics_(report_block_statistics),
      factory_(
          factory
              ? std::move(factory)
              : [](int mode, std::shared_ptr<NBRSessionObserver> observer) {
                  return CreateResilienceController(mode, std::move(observer));
                }) {
  strategy_ = CreateBwaStrategy(
      config_.desired_bwa, std::move(report_block_statistics),
      std::move(network_statistics), config_.proportional_switch,
      config_.capacity_cap_switch);
  RTC_LOG(LS_INFO) << "desired_bwa:" << static_cast<int>(config_.desired_bwa)
                   << " enable_rate_calibration:"
                   << static_cast<int>(config_.enable_rate_calibration)
                   << " audio min/max/ratio:"
                   << nbr_network_bwa::SetText(config_.audio_set)
                   << " video min/max/ratio:"
                   << nbr_network_bwa::SetText(config_.video_set)
                   << " screen min/max/ratio:"
                   << nbr_network_bwa::SetText(config_.screen_set);
}

NBRNetworkBwa::~NBRNetworkBwa() = default;

std::unique_ptr<NBRNetworkBwa> CreateNBRNetworkBwa(
    const DesiredBwaConfig& config,
    std::shared_ptr<ReportBlockStatistics> report_block_statistics,
    std::shared_ptr<NetworkStatistics> network_statistics) {
  return std::make_unique<NBRNetworkBwa>(config,
                                         std::move(report_block_statistics),
                                         std::move(network_statistics));
}

void NBRNetworkBwa::Reconfigure(
    const DesiredBwaConfig& config,
    std::shared_ptr<ReportBlockStatistics> report_block_statistics,
    std::shared_ptr<NetworkStatistics> network_statistics) {
  config_ = config;
  strategy_ = CreateBwaStrategy(
      config_.desired_bwa, std::move(report_block_statistics),
      std::move(network_statistics), config_.proportional_switch,
      config_.capacity_cap_switch);
}

std::unique_ptr<ResilienceController> NBRNetworkBwa::MakeController(
    uint32_t id,
    const ResilienceParameterChoice& choice,
    std::shared_ptr<NBRSessionObserver> observer) {
  // The observer measures the sub-pipeline's peak rate over the set's window.
  if (observer)
    observer->SetMediaWindow(choice.set.rate_window_ms);
  std::unique_ptr<ResilienceController> controller =
      factory_(choice.strategy_mode, std::move(observer));
  if (!controller)
    return nullptr;
  controller->SetParameters(choice.set);
  controller->SetSubPipelineId(id);
  return controller;
}

void NBRNetworkBwa::AddSubPipeline(
    uint32_t id,
    int32_t media_type,
    std::shared_ptr<NBRSessionObserver> observer) {
  if (resilience_controller_map_.count(id))
    return;
  const ResilienceParameterChoice choice =
      ResilienceParametersFor(config_, media_type, std::nullopt);
  std::unique_ptr<ResilienceController> controller =
      MakeController(id, choice, std::move(observer));
  if (!controller)
    return;
  RTC_LOG(LS_INFO) << "subpipeline id:" << id
                   << " use resilience strategy:" << choice.strategy_mode
                   << " media_type:" << media_type << " added";
  if (choice.set.statistics_switch)
    controller->SetStatisticsSource(report_block_statistics_);
  controller->SetRateCalibration(config_.enable_rate_calibration != 0);
  calibration_switches_[id] = choice.set.calibration_switch;
  resilience_controller_map_[id] = std::move(controller);
}

void NBRNetworkBwa::UpdateSubPipeline(
    uint32_t id,
    int32_t media_type,
    std::optional<int32_t> content_type,
    std::shared_ptr<NBRSessionObserver> observer) {
  auto found = resilience_controller_map_.find(id);
  if (found == resilience_controller_map_.end()) {
    RTC_LOG(LS_WARNING) << " pipeline_id: " << id
                        << " not found in resilience_controller_map_";
    return;
  }
  const ResilienceParameterChoice choice =
      ResilienceParametersFor(config_, media_type, content_type);
  std::unique_ptr<ResilienceController> controller =
      MakeController(id, choice, std::move(observer));
  if (!controller)
    return;
  RTC_LOG(LS_INFO) << "subpipeline id:" << id
                   << " use resilience strategy:" << choice.strategy_mode
                   << " media_type:" << media_type
                   << " content_type:" << content_type.value_or(5)
                   << " updated";
  if (choice.set.statistics_switch)
    controller->SetStatisticsSource(report_block_statistics_);
  controller->SetRateCalibration(config_.enable_rate_calibration != 0);
  calibration_switches_[id] = choice.set.calibration_switch;
  found->second = std::move(controller);
}

bool NBRNetworkBwa::RemoveSubPipeline(uint32_t id) {
  calibration_switches_.erase(id);
  return resilience_controller_map_.erase(id) > 0;
}

void NBRNetworkBwa::SetSubPipelineFlag(bool flag1, bool flag2, uint32_t id) {
  auto found = resilience_controller_map_.find(id);
  if (found != resilience_controller_map_.end())
    found->second->SetHold(flag1 || flag2);
}

std::pair<std::array<uint32_t, 7>, int32_t> NBRNetworkBwa::GetSubPipelineState(
    uint32_t id) const {
  auto found = resilience_controller_map_.find(id);
  if (found == resilience_controller_map_.end())
    return {std::array<uint32_t, 7>{}, 100};
  return {found->second->GetStatistics(),
          static_cast<int32_t>(calibration_factor_ * 100.0f)};
}

BwaAllocationMap NBRNetworkBwa::Update(const TargetRateRecord& target,
                                       int64_t now_ms) {
  // 1. Whether this round is logged.
  bool logged = false;
  if (now_ms - last_logged_time_ms_ >= nbr_network_bwa::kLogIntervalMs) {
    const double bitrate = target.target_bitrate_bps;
    const double bitrate_change =
        std::fabs(bitrate - last_logged_target_.target_bitrate_bps);
    const double rtt = target.link_quality.rtt_ms;
    const double rtt_change =
        std::fabs(rtt - last_logged_target_.link_quality.rtt_ms);
    const double loss_change = std::fabs(target.link_quality.loss -
                                         last_logged_target_.link_quality.loss);
    logged = (bitrate_change > 10 && bitrate_change > 0.1 * (bitrate + 1)) ||
             (rtt_change > 50 && rtt_change > 0.2 * (rtt + 1)) ||
             loss_change >= 0.1;
    if (logged) {
      last_logged_time_ms_ = now_ms;
      last_logged_target_ = target;
      if (!resilience_controller_map_.empty()) {
        RTC_LOG(LS_INFO) << " bwa info, loss: " << target.link_quality.loss
                         << ", rtt: " << target.link_quality.rtt_ms
                         << ", bw: " << target.target_bitrate_bps
                         << ", pacer_ms: " << target.pacer_queue_time_ms;
      }
    }
  }

  // 2. Requests, in id order.
  std::vector<BwaAllocationRequest> requests;
  BwaLogTexts texts;
  for (auto& [id, controller] : resilience_controller_map_) {
    controller->Update(target.link_quality, target.target_bitrate_bps, now_ms);
    BwaAllocationRequest request = controller->GetAllocationRequest(now_ms);
    if (request.maximum_request_bps != 0)
      requests.push_back(request);
    if (logged) {
      texts[id] +=
          " bwa info, sub_id: " + std::to_string(id) +
          ", bps: { bt/mi/be/ma: " + std::to_string(request.bt) + "/" +
          std::to_string(request.mi) + "/" + std::to_string(request.be) + "/" +
          std::to_string(request.ma) +
          ", send: " + std::to_string(request.realsend) +
          ", m/r(_f)/fw/fec: " + std::to_string(request.m) + "/" +
          std::to_string(request.r) + "(" + std::to_string(request.f_) + ")/" +
          std::to_string(request.fw) + "/" + std::to_string(request.fec) + " }";
    }
  }

  // 3. The strategy's split.
  BwaAllocationMap result;
  if (strategy_) {
    strategy_->SetTarget(target);
    result = strategy_->Allocate(requests, now_ms, logged, &texts);
  }

  // 4. Tiered mode: the controllers split each total, then calibration,
  // the screen rate factor and the limits.
  if (config_.desired_bwa == 1) {
    for (auto& [id, entry] : result) {
      auto found = resilience_controller_map_.find(id);
      if (found != resilience_controller_map_.end())
        found->second->MediaRateFor(entry);
    }
    Calibrate(target.pacer_queue_time_ms, result);
    for (auto& [id, entry] : result) {
      if (entry.media_type == 4) {
        entry.encoder_rate = static_cast<uint32_t>(
            static_cast<float>(entry.encoder_rate) * target.rate_factor);
      }
    }
    UpdateAllocLimits(now_ms, logged);
  }

  // 5. Per-sub-pipeline log lines.
  if (logged) {
    for (auto& [id, entry] : result) {
      std::string& text = texts[id];
      text += ", t/m/r: " + std::to_string(entry.total) + "/" +
              std::to_string(entry.encoder_rate) + "/" +
              std::to_string(entry.second_budget) +
              ", fw_cnt: " + std::to_string(entry.fw_cnt) +
              " fec: " + std::to_string(entry.fec1.level) +
              " type: " + std::to_string(entry.media_type) +
              " spare: " + std::to_string(entry.spare / 1000);
    }
    for (const auto& [id, text] : texts)
      RTC_LOG(LS_INFO) << text;
  }
  return result;
}

void NBRNetworkBwa::Calibrate(int32_t pacer_queue_ms,
                              BwaAllocationMap& result) {
  const float goal =
      pacer_queue_ms <= 100
          ? 1.0f
          : 1.0f -
                (static_cast<float>(std::min(pacer_queue_ms, 1000)) - 100.0f) /
                    1000.0f;
  const float step = std::clamp(goal - calibration_factor_, -0.1f, 0.1f);
  calibration_factor_ = std::max(0.7f, calibration_factor_ + step);
  for (auto& [id, entry] : result) {
    auto found = calibration_switches_.find(id);
    if (found == calibration_switches_.end() || !found->second)
      continue;
    const float rate = static_cast<float>(entry.encoder_rate);
    const uint32_t cut =
        static_cast<uint32_t>((1.0f - calibration_factor_) * rate);
    const uint32_t calibrated =
        static_cast<uint32_t>(calibration_factor_ * rate);
    entry.remainder += cut;
    if (entry.flag)
      entry.second_budget += cut;
    entry.encoder_rate = calibrated;
  }
}

void NBRNetworkBwa::UpdateAllocLimits(int64_t now_ms, bool log) {
  std::string text = " UpdateAllocLimits, (type: min/max): ";
  uint32_t minimum = 0;
  uint32_t maximum = 0;
  uint32_t reported = 0;
  bool audio_only = true;
  for (auto& [id, controller] : resilience_controller_map_) {
    const BwaAllocationRequest request =
        controller->GetAllocationRequest(now_ms);
    text += " [" + std::to_string(request.media_type) + ": " +
            std::to_string(request.mi) + "/" + std::to_string(request.ma) +
            "], is_muted: " + (request.sendable ? "0" : "1") +
            ", is_received: " + std::to_string(request.is_received);
    minimum += request.minimum_request_bps;
    maximum += request.ma;
    reported += request.maximum_request_bps;
    if ((request.media_type == 2 || request.media_type == 4) &&
        request.maximum_request_bps != 0 && !request.excluded &&
        request.is_received) {
      audio_only = false;
    }
  }
  minimum = std::min(minimum, nbr_network_bwa::kMinimumTotalCapBps);
  if (limits_set_ && *limits_.minimum_total_bps == minimum &&
      *limits_.maximum_total_bps == maximum &&
      limits_.reported_total_bps == reported &&
      limits_.audio_only == audio_only) {
    return;
  }
  limits_set_ = true;
  limits_.minimum_total_bps = minimum;
  limits_.maximum_total_bps = maximum;
  limits_.reported_total_bps = reported;
  limits_.audio_only = audio_only;
  if (log) {
    RTC_LOG(LS_INFO) << text << ", is_audio_only: " << (audio_only ? 1 : 0);
  }
}

BwaLimits NBRNetworkBwa::GetAllocLimits() {
  limits_.strategy_flag = strategy_ ? strategy_->StrategyFlag() : false;
  return limits_;
}

}  // namespace nbr
