// Network quality detection of an engine: checks a detection request and
// keeps whether one runs. The probe connections that would measure the
// uplink and downlink need the signaling link, which this platform does not
// open yet; a request that passes the checks is answered "not supported".
#ifndef STATS_NETWORK_PROBE_MANAGER_H_
#define STATS_NETWORK_PROBE_MANAGER_H_

#include <memory>
#include <mutex>
#include <string>

#include "base/engine/vexo_basic_engine_context.h"

namespace vexo {

class NetworkProbeManager {
 public:
  static constexpr int kStarted = 0;
  static constexpr int kBadArguments = 1;
  static constexpr int kDisabled = 2;
  static constexpr int kAlreadyRunning = 3;
  static constexpr int kNotSupported = 4;
  static constexpr int kDefaultBitrate = 1000;
  static constexpr int kMinBitrate = 100;
  static constexpr int kMaxBitrate = 10000;

  NetworkProbeManager(const std::string& app_id,
                      const EngineContextRef& engine);

  // The signaling manager that would carry the probe signaling.
  void SetSignalingManager(std::weak_ptr<void> signaling_manager);
  // Stops a running detection; later requests are still checked.
  void Shutdown();
  // 3 while a detection runs; 1 when neither direction is asked or a bitrate
  // (0 meaning 1000) lies outside 100..10000; 2 once detection was disabled;
  // otherwise 4, as no probe can run here.
  int StartNetworkDetection(bool uplink,
                            int expected_uplink_bitrate,
                            bool downlink,
                            int expected_downlink_bitrate);
  void StopNetworkDetection();
  // Detection disabled by an engine event.
  void SetDetectionDisabled(bool disabled);
  bool running();

 private:
  std::string app_id_;
  EngineContextRef engine_;
  std::mutex mutex_;
  bool running_ = false;
  bool disabled_ = false;
  std::weak_ptr<void> signaling_manager_;
};

}  // namespace vexo

#endif  // STATS_NETWORK_PROBE_MANAGER_H_
