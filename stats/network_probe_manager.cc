#include "stats/network_probe_manager.h"

#include <utility>

#include "base/engine/not_available.h"

namespace vexo {
namespace network_probe_manager {

bool BitrateAccepted(int bitrate) {
  if (bitrate == 0)
    bitrate = NetworkProbeManager::kDefaultBitrate;
  return bitrate >= NetworkProbeManager::kMinBitrate &&
         bitrate <= NetworkProbeManager::kMaxBitrate;
}

}  // namespace network_probe_manager

NetworkProbeManager::NetworkProbeManager(const std::string& app_id,
                                         const EngineContextRef& engine)
    : app_id_(app_id), engine_(engine) {}

void NetworkProbeManager::SetSignalingManager(
    std::weak_ptr<void> signaling_manager) {
  std::lock_guard<std::mutex> lock(mutex_);
  signaling_manager_ = std::move(signaling_manager);
}

void NetworkProbeManager::Shutdown() {
  std::lock_guard<std::mutex> lock(mutex_);
  running_ = false;
}

int NetworkProbeManager::StartNetworkDetection(bool uplink,
                                               int expected_uplink_bitrate,
                                               bool downlink,
                                               int expected_downlink_bitrate) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (running_)
    return kAlreadyRunning;
  if ((!uplink && !downlink) ||
      (uplink &&
       !network_probe_manager::BitrateAccepted(expected_uplink_bitrate)) ||
      (downlink &&
       !network_probe_manager::BitrateAccepted(expected_downlink_bitrate)))
    return kBadArguments;
  if (disabled_)
    return kDisabled;
  ReportNotAvailable("NetworkProbeManager", "StartNetworkDetection");
  return kNotSupported;
}

void NetworkProbeManager::StopNetworkDetection() {
  std::lock_guard<std::mutex> lock(mutex_);
  running_ = false;
}

void NetworkProbeManager::SetDetectionDisabled(bool disabled) {
  std::lock_guard<std::mutex> lock(mutex_);
  disabled_ = disabled;
}

bool NetworkProbeManager::running() {
  std::lock_guard<std::mutex> lock(mutex_);
  return running_;
}

}  // namespace vexo
