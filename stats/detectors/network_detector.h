// The network detectors the ICE connection manager starts when its signaling
// connection looks interrupted: an HTTPS reachability detector over a list of
// URLs and a LAN traceroute detector towards the server node. The built-in
// factory makes those of http_detector.h and lan_traceroute_detector.h;
// without an HTTP client factory its HTTPS detector refuses every start
// (false, logged once as not available).
#ifndef STATS_DETECTORS_NETWORK_DETECTOR_H_
#define STATS_DETECTORS_NETWORK_DETECTOR_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/engine/vexo_basic_engine_context.h"
#include "rtc/util/logsdk/rtc_proxy_info.h"

namespace vexo {

class AsyncHttpClientFactory;
class HttpIoThread;
class TaskQueue;

class HttpsDetector {
 public:
  virtual ~HttpsDetector() = default;
  // Probes every URL within `timeout_ms`, through `proxy` when given. False
  // when the detector cannot start.
  virtual bool Start(int32_t timeout_ms,
                     const std::vector<std::string>& urls,
                     std::shared_ptr<const RtcProxyInfo> proxy) = 0;
};

class LanTracerouteDetector {
 public:
  virtual ~LanTracerouteDetector() = default;
  virtual void Start() = 0;
};

// The "lanNetDetectInfo" values a LAN detector works with.
struct LanDetectSettings {
  // "enable_net_detect": the detector opens its sockets and traces at once.
  bool enable = true;
  int32_t send_packets = 3;
  int32_t max_ttl = 3;
  int32_t qos_threshold = 3;
};

class NetworkDetectorFactory {
 public:
  virtual ~NetworkDetectorFactory() = default;
  virtual std::unique_ptr<HttpsDetector> CreateHttpsDetector(
      const EngineContextRef& engine,
      std::shared_ptr<TaskQueue> queue,
      AsyncHttpClientFactory* http_client_factory,
      HttpIoThread* http_io_thread,
      int32_t interval_ms);
  // `target_ip` may be empty when the node has no public address.
  virtual std::unique_ptr<LanTracerouteDetector> CreateLanDetector(
      const EngineContextRef& engine,
      const LanDetectSettings& settings,
      const std::string& target_ip);
};

}  // namespace vexo

#endif  // STATS_DETECTORS_NETWORK_DETECTOR_H_
