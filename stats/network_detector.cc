#include "stats/network_detector.h"

#include "base/engine/not_available.h"
#include "stats/lan_traceroute_detector.h"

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
    const EngineContextRef&,
    std::shared_ptr<TaskQueue>,
    HttpClientFactory*,
    HttpIoThread*,
    int32_t) {
  return std::make_unique<network_detector::UnavailableHttpsDetector>();
}

std::unique_ptr<LanTracerouteDetector>
NetworkDetectorFactory::CreateLanDetector(const EngineContextRef& engine,
                                          const LanDetectSettings& settings,
                                          const std::string& target_ip) {
  return std::make_unique<LanTracerouteDetectorImpl>(engine, settings,
                                                     target_ip);
}

}  // namespace vexo
