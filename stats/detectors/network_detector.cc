#include "stats/detectors/network_detector.h"

#include <utility>

#include "base/engine/not_available.h"
#include "stats/detectors/http_detector.h"
#include "stats/detectors/lan_traceroute_detector.h"

namespace vexo {
namespace network_detector {

class UnavailableHttpsDetector : public HttpsDetector {
 public:
  bool Start(int32_t,
             const std::vector<std::string>&,
             std::shared_ptr<const RtcProxyInfo>) override {
    return NotAvailable<bool>("HttpsDetector", "Start");
  }
};

}  // namespace network_detector

std::unique_ptr<HttpsDetector> NetworkDetectorFactory::CreateHttpsDetector(
    const EngineContextRef& engine,
    std::shared_ptr<TaskQueue> queue,
    AsyncHttpClientFactory* http_client_factory,
    HttpIoThread* http_io_thread,
    int32_t interval_ms) {
  if (!http_client_factory)
    return std::make_unique<network_detector::UnavailableHttpsDetector>();
  return std::make_unique<HttpDetector>(engine, std::move(queue),
                                        http_client_factory, http_io_thread,
                                        interval_ms);
}

std::unique_ptr<LanTracerouteDetector>
NetworkDetectorFactory::CreateLanDetector(const EngineContextRef& engine,
                                          const LanDetectSettings& settings,
                                          const std::string& target_ip) {
  return std::make_unique<LanTracerouteDetectorImpl>(engine, settings,
                                                     target_ip);
}

}  // namespace vexo
