#include "stats/network_detector.h"

#include "base/engine/not_available.h"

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

class UnavailableLanDetector : public LanTracerouteDetector {
 public:
  void Start() override { NotAvailableVoid("LanTracerouteDetector", "Start"); }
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
NetworkDetectorFactory::CreateLanDetector(const EngineContextRef&,
                                          const LanDetectSettings&,
                                          const std::string&) {
  return std::make_unique<network_detector::UnavailableLanDetector>();
}

}  // namespace vexo
