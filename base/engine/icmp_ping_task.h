#ifndef BASE_ENGINE_ICMP_PING_TASK_H_
#define BASE_ENGINE_ICMP_PING_TASK_H_

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/engine/icmp_pinger.h"
#include "base/engine/vexo_basic_engine_context.h"

namespace vexo {

// Pings a short list of hosts with the engine's ICMP pinger (created on first
// use, limited to 10 sessions) and reports each result as an ICMP ping
// telemetry event. Each host gets 5 probes, 1000 ms apart, each waiting
// 1000 ms for its reply. Must outlive the pings it queued.
class IcmpPingTask {
 public:
  using PingServiceFactory = std::function<std::unique_ptr<IcmpPingService>()>;

  // The factory makes the ping service on first use; by default an
  // IcmpPinger.
  explicit IcmpPingTask(std::shared_ptr<EngineContextRef> engine,
                        PingServiceFactory factory = nullptr);
  ~IcmpPingTask();
  IcmpPingTask(const IcmpPingTask&) = delete;
  IcmpPingTask& operator=(const IcmpPingTask&) = delete;

  // Queues at most the first five hosts; returns how many were queued.
  int PingHosts(const std::vector<std::string>& hosts);

  // The event a result turns into; false for results that report nothing.
  static bool ResultToEvent(const IcmpPingResult& result,
                            int* state,
                            int64_t* rtt_ms,
                            float* loss_rate);

 private:
  void OnResult(const IcmpPingResult& result);

  PingServiceFactory factory_;
  std::unique_ptr<IcmpPingService> pinger_;
  std::shared_ptr<EngineContextRef> engine_;
};

}  // namespace vexo

#endif  // BASE_ENGINE_ICMP_PING_TASK_H_
