#ifndef BASE_ENGINE_ICMP_PING_TASK_H_
#define BASE_ENGINE_ICMP_PING_TASK_H_

#include <memory>
#include <string>
#include <vector>

#include "base/engine/icmp_pinger.h"
#include "base/engine/vexo_basic_engine_context.h"

namespace vexo {

// Pings a short list of hosts with the engine's ICMP pinger (created on first
// use) and reports each result as an ICMP ping telemetry event. Must outlive
// the pings it queued.
class IcmpPingTask {
 public:
  explicit IcmpPingTask(std::shared_ptr<EngineContextRef> engine);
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

  std::unique_ptr<IcmpPinger> pinger_;
  std::shared_ptr<EngineContextRef> engine_;
};

}  // namespace vexo

#endif  // BASE_ENGINE_ICMP_PING_TASK_H_
