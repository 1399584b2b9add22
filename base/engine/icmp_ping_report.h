#ifndef BASE_ENGINE_ICMP_PING_REPORT_H_
#define BASE_ENGINE_ICMP_PING_REPORT_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace vexo {

class EngineContextRef;

// One ICMP ping telemetry event ("RtcIcmpPingEventMessage"): the ping
// state, the pinged host and its address, the round-trip time and the loss
// rate.
struct IcmpPingEvent {
  int state = 0;
  std::string host;
  std::string ping_ip;
  int64_t rtt_ms = 0;
  float loss_rate = 0.0f;
};

// Writes the event with the telemetry writer of the engine's log report
// component (context slot 8). `log_report` is that component.
using IcmpPingEventWriter =
    std::function<void(const std::shared_ptr<void>& log_report,
                       const IcmpPingEvent& event)>;

// Installed by the log report component; empty until then.
void SetIcmpPingEventWriter(IcmpPingEventWriter writer);

// Hands the values to the engine's log report as one ICMP ping event; does
// nothing when the engine, its log report or the writer is missing.
void ReportIcmpPing(const EngineContextRef& engine,
                    int state,
                    const std::string& host,
                    const std::string& ping_ip,
                    int64_t rtt_ms,
                    float loss_rate);

}  // namespace vexo

#endif  // BASE_ENGINE_ICMP_PING_REPORT_H_
